// Reading chess games from PGN files, one game at a time.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/board.h"
#include "core/move.h"

// One game as read: its tags, its moves (each legal where it was played) and
// its result.
struct PgnGame {
    static constexpr int WHITE_WON = 0;
    static constexpr int BLACK_WON = 1;
    static constexpr int DRAWN = -1;
    static constexpr int NO_RESULT = 2;  // no result token was read

    int result = NO_RESULT;
    Board start;  // where move_list begins: the FEN tag's position or the initial one
    std::vector<Move> move_list;
    std::map<std::string, std::string> tags;
};

enum : int { READ_OK = 0, READ_EOF = 1, READ_ERROR = 2, READ_TRUNCATED = 3 };

// Reads the common export form of PGN: tag pairs, movetext with move numbers,
// SAN moves, brace comments, skipped variations, a few glyphs and the result.
// Errors are reported on the error stream and leave READ_ERROR; the next read
// then resumes at the next "[".
class PgnReader {
public:
    PgnReader() = default;
    ~PgnReader() { close(); }
    PgnReader(const PgnReader&) = delete;
    PgnReader& operator=(const PgnReader&) = delete;

    // The longest word, tag name or tag value kept; a longer one is a read
    // error of its game, so no input can make the reader grow without bound.
    static constexpr size_t MAX_TEXT = 4096;

    // A file that cannot be opened (missing, unreadable, a directory) reads as
    // an empty one (status READ_TRUNCATED); the reason goes to the error stream.
    void open(const std::string& file_name);
    PgnGame read_game();
    void close();

    // READ_OK: the last read went through; READ_EOF: no further game;
    // READ_ERROR: the last read stopped on an error; READ_TRUNCATED: the file
    // ended in or right after a tag section, or could not be opened.
    int status = READ_OK;

private:
    int get();
    void keep(std::string& text, int ch);  // appends ch within MAX_TEXT
    void unget(int ch);
    bool at_end();
    void skip();
    std::string read_word(int first);  // `first` and what follows up to white space
    void read_tags(PgnGame& game);
    void read_movetext(PgnGame& game);

    Board board;  // where the next move of the current game is played
    std::FILE* file = nullptr;
    bool binary = false;  // a NUL byte was read: the file is not text and ends there
};

// The legal move of the board that is `m` in every field (piece, capture,
// promotion, en passant), in `out`; false when there is none. Moves read or
// recorded for one position are only ever played on a board through this.
bool match_legal_move(const Board& b, const Move& m, Move& out);

// DUMPPGN: reads "all.pgn" in the working directory and reports each game.
void dump_pgn();
