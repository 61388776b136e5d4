/*
 * Reads chess games one character at a time and replays their moves on a board, so that each move
 * in the text is resolved against the position it was played in. All input comes through get(),
 * with one character of pushback. A parse problem is thrown as a string, caught in read_game() and
 * turned into READ_ERROR, and the next call then skips ahead to a '[' before it reads. Callers
 * repeat read_game() until status is READ_EOF, as the dump at the end does.
 */
#include "tools/pgn.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "core/genmoves.h"
#include "core/progress.h"
#include "core/util.h"
#include "notation/notation.h"
#include "notation/san.h"

namespace {

bool is_space(int ch) { return ch != EOF && std::isspace(static_cast<unsigned char>(ch)); }
bool is_digit(int ch) { return ch >= '0' && ch <= '9'; }

std::string trim(const std::string& s)
{
    const char* blanks = " \n\t\r";
    const size_t first = s.find_first_not_of(blanks);
    if (first == std::string::npos)
        return "";
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// Only whole tokens are dropped: "!" standing alone goes, while "Nf3!" is passed on to from_san().
bool is_dropped_glyph(const std::string& token)
{
    static const char* const glyphs[] = {"", "=", "!", "?", "+=", "=+", "+/-", "-/+", "+-", "-+"};
    for (const char* g : glyphs)
        if (token == g)
            return true;
    return false;
}

} // namespace

bool match_legal_move(const Board& b, const Move& m, Move& out)
{
    MoveVector moves;
    gen_moves(b, moves);
    for (const Move& g : moves) {
        if (g.from != m.from || g.to != m.to || g.kind != m.kind || g.capture != m.capture ||
            g.promote != m.promote || g.en_passant != m.en_passant)
            continue;
        // A generated move may still be illegal, so the match is tried on a copy; out is written
        // only on success.
        Board copy = b;
        if (!copy.apply(g))
            return false;
        out = g;
        return true;
    }
    return false;
}

void PgnReader::open(const std::string& file_name)
{
    close();
    binary = false;
    file = std::fopen(file_name.c_str(), "r");
    // A directory opens for reading but has no bytes to give.
    struct stat st;
    if (file && fstat(fileno(file), &st) == 0 && S_ISDIR(st.st_mode)) {
        close();
        // Set after close(), whose fclose may change errno, so that the message below names the
        // right cause.
        errno = EISDIR;
    }
    if (!file) {
        progress_clear_line();
        std::fprintf(stderr, "Error: cannot open %s: %s\n", file_name.c_str(), std::strerror(errno));
    }
    // Without a file get() returns EOF, so the first read_game() turns this status into READ_EOF.
    status = file ? READ_OK : READ_TRUNCATED;
}

void PgnReader::close()
{
    if (file)
        std::fclose(file);
    file = nullptr;
}

int PgnReader::get()
{
    if (!file || binary)
        return EOF;
    const int ch = std::getc(file);
    if (ch != 0)
        return ch;
    // Text never holds a NUL byte; reading on (/dev/zero) would never end.
    progress_clear_line();
    std::fputs("Parse error reading PGN:the file holds a NUL byte; reading stops\n", stderr);
    // Stays set until the next open(), so later calls return EOF at once and the message is not
    // repeated.
    binary = true;
    return EOF;
}

// Bounds each tag name, tag value and word, so that text such as an unclosed quote cannot grow
// without limit. The throw ends the current game with READ_ERROR.
void PgnReader::keep(std::string& text, int ch)
{
    if (text.size() >= MAX_TEXT)
        throw std::string("Text longer than " + std::to_string(MAX_TEXT) + " characters: " + text.substr(0, 20) +
                          "...");
    text += char(ch);
}

void PgnReader::unget(int ch)
{
    // The C library guarantees a single character of pushback, so callers must read again before a
    // second unget().
    if (ch != EOF && file)
        std::ungetc(ch, file);
}

bool PgnReader::at_end()
{
    const int ch = get();
    unget(ch);
    return ch == EOF;
}

// Drops white space and brace comments; stops before the first other character.
void PgnReader::skip()
{
    for (;;) {
        int ch = get();
        // Comments end at the first '}', so they do not nest. After an unclosed one the next get()
        // gives EOF again, which ends the outer loop.
        if (ch == '{') {
            do
                ch = get();
            while (ch != '}' && ch != EOF);
        } else if (!is_space(ch)) {
            unget(ch);
            return;
        }
    }
}

PgnGame PgnReader::read_game()
{
    PgnGame game;
    if (status == READ_ERROR) {
        // Resume at the next tag section.
        int ch;
        do
            ch = get();
        while (ch != '[' && ch != EOF);
        unget(ch);
        status = ch == EOF ? READ_EOF : READ_OK;
    }
    skip();
    if (at_end()) {
        status = READ_EOF;
        return game;
    }
    try {
        read_tags(game);
        skip();
        // An end of file inside a tag also lands here, as read_tags() returns with the input used
        // up.
        if (at_end()) {
            status = READ_TRUNCATED;
            return game;
        }
        read_movetext(game);
    } catch (const std::string& message) {
        progress_clear_line();
        std::fprintf(stderr, "Parse error reading PGN:%s\n", message.c_str());
        // The game returned keeps the tags and moves read before the error, so callers must check
        // status.
        status = READ_ERROR;
    }
    return game;
}

void PgnReader::read_tags(PgnGame& game)
{
    for (;;) {
        skip();
        int ch = get();
        if (ch != '[') {
            unget(ch);
            return;
        }
        std::string name, value;
        for (ch = get(); ch != EOF && !is_space(ch); ch = get())
            keep(name, ch);
        if (ch == EOF) {
            status = READ_TRUNCATED;
            return;
        }
        unget(ch);
        for (ch = get(); ch != ']'; ch = get()) {
            if (ch == EOF) {
                status = READ_TRUNCATED;
                return;
            }
            // Inside quotes a ']' is part of the value: [Event "A [b] c"] gives A [b] c. The
            // quotes themselves are dropped, and a repeated tag keeps its last value.
            if (ch == '"') {
                for (ch = get(); ch != '"'; ch = get()) {
                    if (ch == EOF) {
                        status = READ_TRUNCATED;
                        return;
                    }
                    keep(value, ch);
                }
            } else {
                keep(value, ch);
            }
        }
        game.tags[trim(name)] = trim(value);
    }
}

std::string PgnReader::read_word(int first)
{
    std::string word(1, char(first));
    for (int ch = get();; ch = get()) {
        if (ch == EOF || is_space(ch)) {
            unget(ch);
            return word;
        }
        keep(word, ch);
    }
}

void PgnReader::read_movetext(PgnGame& game)
{
    const auto fen = game.tags.find("FEN");
    // A Chess960 game's FEN may write its castling rights as X-FEN.
    const auto variant = game.tags.find("Variant");
    const bool chess960 = variant != game.tags.end() && (lower_case(variant->second) == "chess960" ||
                                                         lower_case(variant->second) == "fischerandom");
    if (fen == game.tags.end())
        board = from_fen(START_FEN);
    else if (!read_position(tokenize(fen->second), false, board, chess960))
        throw std::string("Illegal position in FEN tag: " + fen->second);
    game.start = board;

    std::string result;
    for (;;) {
        skip();
        const int ch = get();
        if (ch == EOF)
            return;  // no result

        if (ch == '(') {
            // A variation, nested ones included; comments inside are not looked at.
            for (int depth = 1; depth > 0;) {
                const int c = get();
                if (c == EOF)
                    break;
                // For "(a (b) c)" depth goes through 1, 2, 1 and 0.
                depth += c == '(' ? 1 : c == ')' ? -1 : 0;
            }
            continue;
        }
        if (ch == '*') {
            result.assign(1, char(ch));
            break;
        }
        if (is_digit(ch)) {
            // One more character tells a result from a move number. In "1/2-1/2" the '/' follows
            // at once and the word is read whole; in "12.e4" the '2' goes back, the loop below
            // drops "2." and the 'e' is left to start the next token.
            const int next = get();
            if (next == '-' || next == '/') {
                unget(next);
                result = read_word(ch);
                break;
            }
            // A move number and its dots.
            unget(next);
            int c;
            do
                c = get();
            while (is_digit(c) || c == '.');
            unget(c);
            continue;
        }

        const std::string token = read_word(ch);
        if (is_dropped_glyph(token))
            continue;
        Move legal;
        // The token must be resolved before apply(), since SAN has meaning only in the position
        // before the move. The generator's own move is the one stored.
        if (!match_legal_move(board, from_san(board, token), legal))
            throw std::string("Got bad move: " + token);
        board.apply(legal);
        game.move_list.push_back(legal);
    }

    // Nothing after the result token belongs to this game.
    if (result == "1-0")
        game.result = PgnGame::WHITE_WON;
    else if (result == "0-1")
        game.result = PgnGame::BLACK_WON;
    else if (result == "1/2-1/2")
        game.result = PgnGame::DRAWN;
    else
        throw std::string("Bad result string: " + result);
}

void dump_pgn()
{
    PgnReader reader;
    reader.open("all.pgn");
    // Each game writes to standard output: a terminal line of progress would
    // be broken by it, so the line is shown only when that output goes elsewhere.
    Progress progress("DUMPPGN", "games", progress_mode(true));
    PgnGame game;
    for (;;) {
        std::fputs("Reading a game...\n", stdout);
        const auto event = game.tags.find("Event");
        if (event != game.tags.end())
            std::fputs(event->second.c_str(), stdout);
        game = reader.read_game();
        // Only READ_EOF ends the loop; a game with an error or cut short is counted too, and the
        // next call carries on or reaches the end.
        if (reader.status == READ_EOF) {
            std::fputs("Null game.\n", stdout);
            reader.close();
            return;
        }
        std::fputs("Finished a game.\n\n", stdout);
        progress.add(1);
    }
}
