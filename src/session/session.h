// The session: the one program-wide record of the console frame and of the game
// being played, which every command reads (the loop that runs the commands is
// session/loop).
#pragma once

#include <string>
#include <vector>

#include "core/board.h"
#include "core/util.h"

// The search the engine plays with: the classic one (the default) or the
// modern one.
enum class SearchMode { CLASSIC, MODERN };

inline constexpr const char* ENGINE_TITLE = "Torvik the Chess Engine!";
inline constexpr const char* ENGINE_VERSION = "268_QZ";

struct Session {
    // Frame. Only XBOARD changes xboard_mode, quiet and output_format, and
    // nothing sets them back.
    bool xboard_mode = false;   // selects how input_waiting tests for input
    bool quiet = false;         // no banner and no prompt
    int output_format = 0;      // 0 console, 2 xboard (form of the thinking lines)
    const char* prompt = "> ";  // written after each command line; null writes nothing
    std::string program_path;   // argv[0] as typed; PROTOVER sends it as myname
    char line_buffer[4096] = {};

    // Game.
    Board position;                // the game; every position command works on it
    Color engine_color = BLACK;    // the side the engine plays
    bool engine_running = false;   // false: the engine never starts a search on its own

    // Set when SETBOARD refused a FEN, cleared by NEW and by a SETBOARD that
    // succeeds. While set, MOVE and USERMOVE answer "Illegal move: %s" and the
    // engine makes no move of its own: the interface believes in a position the
    // engine does not have.
    bool setboard_refused = false;

    // Chess960, from VARIANT fischerandom to NEW or VARIANT normal: FEN
    // castling fields read as X-FEN, castling read as O-O, O-O-O or the king
    // taking its rook, and written as O-O and O-O-O.
    bool chess960 = false;

    // Set by the console line "uci": every line from then on is a UCI command.
    bool uci_mode = false;

    // Analysis mode, from ANALYZE to EXIT: the engine's turn is an endless
    // search of the game position, begun again after every command, and the
    // engine makes no move of its own.
    bool analyzing = false;
    // From PAUSE to RESUME (or NEW): the engine neither thinks nor moves, and
    // its clock stands.
    bool paused = false;

    // The search every entry point that searches uses: set by the command
    // line (--search=), the console (SEARCH) and UCI (the Search option).
    SearchMode search_mode = SearchMode::CLASSIC;

    // The moves that UNDO and REMOVE can take back, oldest first: the position
    // before each, the key of the position it led to (a step whose key is not
    // the position's is stale) and whether it was recorded as a repetition.
    struct Step {
        Board before;
        uint64_t after_hash;
        bool recorded;
    };
    std::vector<Step> history;
};

extern Session session;

// The start-up banner (no final newline).
std::string banner();

// A move as the console and xboard write it: coordinates, and in Chess960
// castling as O-O or O-O-O.
std::string session_move_text(const Move& m);

// The legal move a user or xboard typed (see find_legal_move), in Chess960
// castling as O-O, O-O-O or the king taking its rook too.
bool find_session_move(const Board& b, const std::string& text, Move& m);

// A search mode's name ("classic", "modern"), and the mode of a name (either
// case); false for a name that is none.
const char* search_mode_name(SearchMode mode);
bool parse_search_mode(const std::string& name, SearchMode& mode);
