/*
 * Builds random openings by playing random legal moves from the start position or a book entry,
 * and prints those that a short search does not score as lopsided. The command parses its words,
 * loads the book if one is named, then draws candidates until enough pass or the tries run out.
 * One generator, seeded from the command, supplies every random choice, so changing the order of
 * its draws changes a seed's output.
 */
#include "tools/openings.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "core/genmoves.h"
#include "notation/notation.h"
#include "search/modern/modern.h"
#include "search/search.h"

std::vector<Move> legal_moves(const Board& b)
{
    std::vector<Move> out;
    MoveVector moves(b);
    for (const Move& m : moves) {
        Board c = b;
        // apply refuses a move that is not legal and otherwise changes the board, so each move is
        // tried on its own copy.
        if (c.apply(m))
            out.push_back(m);
    }
    return out;
}

bool random_plies(Board& b, int plies, std::mt19937_64& rng)
{
    for (int i = 0; i < plies; ++i) {
        const std::vector<Move> moves = legal_moves(b);
        if (moves.empty())
            return false;
        // Taking the remainder directly, not through a standard distribution, gives the same pick
        // for a seed with any standard library.
        b.apply(moves[rng() % moves.size()]);
    }
    return true;
}

bool read_book(const std::string& path, std::vector<Board>& book, size_t& bad)
{
    std::ifstream in(path);
    if (!in)
        return false;
    for (std::string line; std::getline(in, line);) {
        WordList words = tokenize(line);
        if (words.empty())
            continue;
        // Shorter lines keep their length here, so the size test below still counts them as bad;
        // longer ones lose their clocks or operations.
        words.resize(std::min<size_t>(words.size(), 4));
        Board b;
        if (words.size() < 4 || !read_position(words, true, b)) {
            ++bad;
            continue;
        }
        b.half_move_clock = 0;
        b.full_move_number = 1;
        book.push_back(b);
    }
    return !in.bad();
}

namespace
{

constexpr int USAGE_ERROR = 2;
// The short search that screens an opening: its nodes, and the score past
// which the position counts as lost for one side.
constexpr uint64_t SCREEN_NODES = 1000;
constexpr int SCREEN_MAX_SCORE = 1000;

bool parse_count(const std::string& text, uint64_t& v)
{
    // Eighteen digits stay below 2^64, so strtoull cannot overflow.
    if (!all_digits(text) || text.size() > 18)
        return false;
    v = std::strtoull(text.c_str(), nullptr, 10);
    return true;
}

int usage(const char* program, const std::string& why)
{
    std::fprintf(stderr, "%s: genfens: %s (genfens N seed S book <None|FILE>)\n", program, why.c_str());
    return USAGE_ERROR;
}

} // namespace

int command_line_genfens(const std::string& command, const char* program)
{
    const WordList words = tokenize(command);
    uint64_t count = 0, seed = 0;
    if (!parse_count(word(words, 1), count))
        return usage(program, "the number of positions is not a number: '" + word(words, 1) + "'");
    std::string book_path;
    bool have_seed = false;
    for (size_t i = 2; i < words.size(); i += 2) {
        const std::string key = lower_case(words[i]);
        if (i + 1 >= words.size())
            return usage(program, "'" + words[i] + "' needs a value");
        const std::string& value = words[i + 1];
        if (key == "seed") {
            if (!parse_count(value, seed))
                return usage(program, "the seed is not a number: '" + value + "'");
            // Zero is a valid seed, so a flag rather than the value records that one was given.
            have_seed = true;
        } else if (key == "book") {
            book_path = lower_case(value) == "none" ? "" : value;
        } else {
            return usage(program, "unknown word '" + words[i] + "'");
        }
    }
    if (!have_seed)
        return usage(program, "no seed");
    std::vector<Board> book;
    if (!book_path.empty()) {
        size_t bad = 0;
        if (!read_book(book_path, book, bad))
            return usage(program, "cannot read the book '" + book_path + "'");
        if (book.empty())
            return usage(program, "no position in the book '" + book_path + "'");
    }

    modern::Searcher& s = modern::searcher();
    s.show_thinking = false;
    s.resize_table(1);
    std::mt19937_64 rng(seed);
    // Every draw has some chance: a bound on them keeps a book of lost
    // positions from running for ever.
    const uint64_t max_draws = 1000 + 100 * count;
    uint64_t written = 0;
    for (uint64_t draws = 0; written < count; ++draws) {
        // Rejected candidates count too, since continue still runs ++draws. For 5 positions the
        // bound is 1000 + 100 * 5 = 1500 tries.
        if (draws == max_draws) {
            std::fprintf(stderr, "%s: genfens: %" PRIu64 " positions found in %" PRIu64 " tries\n", program,
                         written, draws);
            return 1;
        }
        Board b = book.empty() ? from_fen(START_FEN) : book[rng() % book.size()];
        // random_plies does not look at the position it ends on, so a mate or stalemate on the
        // last ply is caught by the second test.
        if (!random_plies(b, book.empty() ? 8 : 2, rng) || legal_moves(b).empty())
            continue;
        s.new_game();
        modern::Limits limits;
        limits.nodes = SCREEN_NODES;
        s.think(b, RepetitionTable(), limits);
        // Either sign rejects, and so does exactly 1000; 999 passes.
        if (std::abs(s.best_score) >= SCREEN_MAX_SCORE)
            continue;
        std::printf("info string genfens %s\n", to_fen(b).c_str());
        ++written;
    }
    std::fflush(stdout);
    return 0;
}
