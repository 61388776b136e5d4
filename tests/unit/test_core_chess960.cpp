// Chess960: the castling rule on crafted positions, FEN in and out, the
// texts of castling moves, and perft over the 960 start positions and over
// positions from random games (counts from another rules library).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/genmoves.h"
#include "core/perft.h"
#include "notation/notation.h"
#include "notation/san.h"

namespace {

Board position(const std::string& fen, bool chess960 = false)
{
    Board b;
    EXPECT_TRUE(read_position(tokenize(fen), false, b, chess960)) << fen;
    return b;
}

// The legal castling moves, as the king taking its rook, in generation order.
std::vector<std::string> legal_castlings(const Board& b)
{
    std::vector<std::string> out;
    for (const Move& m : MoveVector(b)) {
        Board copy = b;
        if (is_castle(m) && copy.apply(m))
            out.push_back(to_uci(m, true));
    }
    return out;
}

struct CastleCase {
    const char* name;
    const char* fen;
    std::vector<std::string> castlings; // legal ones, king takes rook
    const char* after;                  // the FEN after the first, or null
};

const CastleCase CASTLE_CASES[] = {
    {"standard", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {"e1h1", "e1a1"},
     "r3k2r/8/8/8/8/8/8/R4RK1 b kq - 1 1"},
    {"king stays on g1", "4k3/8/8/8/8/8/8/6KR w H - 0 1", {"g1h1"}, "4k3/8/8/8/8/8/8/5RK1 b - - 1 1"},
    {"king stays on c1", "4k3/8/8/8/8/8/8/R1K5 w A - 0 1", {"c1a1"}, "4k3/8/8/8/8/8/8/2KR4 b - - 1 1"},
    {"rook stays on f1", "4k3/8/8/8/8/8/8/1K3R2 w F - 0 1", {"b1f1"}, "4k3/8/8/8/8/8/8/5RK1 b - - 1 1"},
    {"rook stays on d1", "4k3/8/8/8/8/8/8/3RK3 w D - 0 1", {"e1d1"}, "4k3/8/8/8/8/8/8/2KR4 b - - 1 1"},
    {"rook between king and destination", "4k3/8/8/8/8/8/8/1KR5 w C - 0 1", {"b1c1"},
     "4k3/8/8/8/8/8/8/5RK1 b - - 1 1"},
    {"rook on the king's destination", "4k3/8/8/8/8/8/8/4K1R1 w G - 0 1", {"e1g1"},
     "4k3/8/8/8/8/8/8/5RK1 b - - 1 1"},
    {"king and rook change places", "4k3/8/8/8/8/8/8/5KR1 w G - 0 1", {"f1g1"},
     "4k3/8/8/8/8/8/8/5RK1 b - - 1 1"},
    {"king on the rook's destination", "4k3/8/8/8/8/8/8/R2K4 w A - 0 1", {"d1a1"},
     "4k3/8/8/8/8/8/8/2KR4 b - - 1 1"},
    {"black, both wings", "1r2k1r1/8/8/8/8/8/8/4K3 b bg - 0 1", {"e8g8", "e8b8"},
     "1r3rk1/8/8/8/8/8/8/4K3 w - - 1 2"},
    {"attacked square on the king's path", "4r1k1/8/8/8/8/8/8/1K5R w H - 0 1", {}, nullptr},
    {"castling out of check, the king staying", "4k3/8/8/8/8/8/8/r5KR w H - 0 1", {}, nullptr},
    {"destination shielded only by the rook that leaves", "4k3/8/8/8/8/8/8/rR1K4 w B - 0 1", {}, nullptr},
    {"the rook's path blocked", "4k3/8/8/8/8/8/8/RK1N4 w A - 0 1", {}, nullptr},
    {"the king's path blocked", "4k3/8/8/8/8/8/8/1K1N3R w H - 0 1", {}, nullptr},
    {"a piece on the king's destination", "4k3/8/8/8/8/8/8/R1NK4 w A - 0 1", {}, nullptr},
    {"the rook attacked, the king's path not", "4k2r/8/8/8/8/8/8/1K5R w H - 0 1", {"b1h1"},
     "4k2r/8/8/8/8/8/8/5RK1 b - - 1 1"},
};

} // namespace

TEST(Chess960, CastlingRule)
{
    for (const CastleCase& c : CASTLE_CASES) {
        const Board b = position(c.fen);
        EXPECT_EQ(legal_castlings(b), c.castlings) << c.name;
        if (!c.after)
            continue;
        Move m;
        ASSERT_TRUE(find_legal_move(b, c.castlings[0], m, {true, false})) << c.name;
        Board after = b;
        ASSERT_TRUE(after.apply(m)) << c.name;
        EXPECT_EQ(to_fen(after), c.after) << c.name;
        EXPECT_TRUE(after.is_consistent()) << c.name;
        EXPECT_EQ(to_san(b, m), is_castle_kingside(m) ? "O-O" : "O-O-O") << c.name;
        // make_from, with the screen perft and the search use, makes the same board.
        Board made{Board::Unset{}};
        if (b.side() == WHITE)
            made.make_from<WHITE>(b, m, screened_squares(b, WHITE));
        else
            made.make_from<BLACK>(b, m, screened_squares(b, BLACK));
        EXPECT_EQ(to_fen(made), c.after) << c.name;
        EXPECT_EQ(made.hash, after.hash) << c.name;
    }
}

TEST(Chess960, RightsLost)
{
    const struct {
        const char* fen;
        const char* move;
        const char* after;
    } cases[] = {
        // Taking the rook, taking with it, moving it, moving the king.
        {"1r2k1r1/8/8/8/8/8/7b/1R2K1R1 b BGbg - 0 1", "h2g1", "1r2k1r1/8/8/8/8/8/8/1R2K1b1 w Bgb - 0 2"},
        {"1r2k1r1/8/8/8/8/8/8/1R2K1R1 w BGbg - 0 1", "g1g8", "1r2k1R1/8/8/8/8/8/8/1R2K3 b Bb - 0 1"},
        {"1r2k1r1/8/8/8/8/8/8/1R2K1R1 w BGbg - 0 1", "b1b2", "1r2k1r1/8/8/8/8/8/1R6/4K1R1 b Ggb - 1 1"},
        {"1r2k1r1/8/8/8/8/8/8/1R2K1R1 b BGbg - 0 1", "e8d7", "1r4r1/3k4/8/8/8/8/8/1R2K1R1 w GB - 1 2"},
        // A rook that holds no right leaves the rights alone.
        {"rk2r3/8/8/8/8/8/8/RK2R3 w Ee - 0 1", "a1a2", "rk2r3/8/8/8/8/8/R7/1K2R3 b Ee - 1 1"},
    };
    for (const auto& c : cases) {
        Board b = position(c.fen);
        Move m;
        ASSERT_TRUE(find_legal_move(b, c.move, m)) << c.fen << " " << c.move;
        ASSERT_TRUE(b.apply(m));
        EXPECT_EQ(to_fen(b), c.after) << c.fen << " " << c.move;
        EXPECT_TRUE(b.is_consistent()) << c.fen << " " << c.move;
    }
}

TEST(Chess960, FenCastlingFields)
{
    const struct {
        const char* in;
        bool chess960; // K, Q, k, q as X-FEN
        const char* out;
    } cases[] = {
        // Shredder-FEN and X-FEN of the same rights; the standard game's are KQkq.
        {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 0 1", false,
         "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 0 1"},
        {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w KQkq - 0 1", true,
         "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 0 1"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1", false,
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
        {"rk1r4/8/8/8/8/8/8/RK1R4 w KQkq - 0 1", true, "rk1r4/8/8/8/8/8/8/RK1R4 w DAda - 0 1"},
        // A rook beyond the castling rook: X-FEN names the file.
        {"4k3/8/8/8/8/8/8/R1R1K2R w CH - 0 1", false, "4k3/8/8/8/8/8/8/R1R1K2R w KC - 0 1"},
        {"4k3/8/8/8/8/8/8/R1R1K2R w KQ - 0 1", true, "4k3/8/8/8/8/8/8/R1R1K2R w KQ - 0 1"},
        {"rk1r3r/8/8/8/8/8/8/4K3 b d - 0 1", true, "rk1r3r/8/8/8/8/8/8/4K3 b d - 0 1"},
        // Rights without their rook or king, or with the king outside the
        // rooks, are dropped, and so is a second right for one wing; in the
        // standard game KQkq need the king on the e-file.
        {"rk1r4/8/8/8/8/8/8/RK1R4 w KQkq - 0 1", false, "rk1r4/8/8/8/8/8/8/RK1R4 w - - 0 1"},
        {"4k3/8/8/8/8/8/8/R3K3 w KQkq - 0 1", true, "4k3/8/8/8/8/8/8/R3K3 w Q - 0 1"},
        {"4k3/8/8/8/8/8/8/RR2K3 w BA - 0 1", false, "4k3/8/8/8/8/8/8/RR2K3 w B - 0 1"},
        {"4k3/8/8/8/8/8/4K3/R6R w HA - 0 1", true, "4k3/8/8/8/8/8/4K3/R6R w - - 0 1"},
    };
    for (const auto& c : cases) {
        const Board b = position(c.in, c.chess960);
        EXPECT_EQ(to_fen(b), c.out) << c.in;
        EXPECT_TRUE(b.is_consistent()) << c.in;
        // What to_fen writes reads back the same in either kind of game.
        for (const bool chess960 : {false, true})
            EXPECT_EQ(position(to_fen(b), chess960).hash, b.hash) << c.in;
    }
}

TEST(Chess960, CastlingTexts)
{
    // Queen side: the king stays; king side: the king goes to g1 past its rook.
    const Board b = position("4k3/8/8/8/8/8/8/R1K2R2 w AF - 0 1");
    const struct {
        const char* text;
        MoveTextRules rules;
        const char* found; // to_uci (m, true), or null: refused
    } cases[] = {
        {"c1a1", {}, "c1a1"},
        {"c1f1", {}, "c1f1"},
        {"c1c1", {}, "c1a1"}, // the king to its destination, written nowhere else
        {"c1g1", {}, "c1f1"},
        {"O-O", {}, nullptr},
        {"O-O", {false, true}, "c1f1"},
        {"O-O-O", {false, true}, "c1a1"},
        {"0-0-0+", {false, true}, "c1a1"},
    };
    for (const auto& c : cases) {
        Move m;
        const bool found = find_legal_move(b, c.text, m, c.rules);
        EXPECT_EQ(found, c.found != nullptr) << c.text;
        if (found && c.found) {
            EXPECT_EQ(to_uci(m, true), c.found) << c.text;
        }
    }
    Move m;
    ASSERT_TRUE(find_legal_move(b, "c1a1", m));
    EXPECT_EQ(to_uci(m, false), "c1c1");
    EXPECT_EQ(to_coord(m), "c1a1");
    ASSERT_TRUE(find_legal_move(b, "c1f1", m));
    EXPECT_EQ(to_uci(m, false), "c1g1");
    EXPECT_EQ(from_san(b, "O-O"), m);

    // A king move to the castling king's destination is the king move.
    const Board f = position("4k3/8/8/8/8/8/8/5K1R w H - 0 1");
    ASSERT_TRUE(find_legal_move(f, "f1g1", m));
    EXPECT_FALSE(is_castle(m));
    ASSERT_TRUE(find_legal_move(f, "f1h1", m));
    EXPECT_TRUE(is_castle(m));

    // The standard game's castling as the king taking its rook only where asked.
    const Board s = position("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    EXPECT_FALSE(find_legal_move(s, "e1h1", m));
    ASSERT_TRUE(find_legal_move(s, "e1h1", m, {true, false}));
    EXPECT_EQ(to_coord(m), "e1g1");
    EXPECT_EQ(to_uci(m, true), "e1h1");
    EXPECT_EQ(to_uci(m, false), "e1g1");
}

namespace {

struct PerftRecord {
    std::string id, fen;
    std::vector<uint64_t> counts; // perft 1, 2, ...
};

// Records of "id", "epd" or "fen", and "perft D N" lines; # starts a comment.
std::vector<PerftRecord> read_perft_file(const std::string& path)
{
    std::vector<PerftRecord> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "id") {
            out.emplace_back();
            words >> out.back().id;
        } else if ((key == "epd" || key == "fen") && !out.empty()) {
            std::getline(words >> std::ws, out.back().fen);
        } else if (key == "perft" && !out.empty()) {
            size_t depth = 0;
            uint64_t count = 0;
            words >> depth >> count;
            out.back().counts.resize(std::max(out.back().counts.size(), depth));
            out.back().counts[depth - 1] = count;
        }
    }
    return out;
}

// Each record's counts to `depth`, on the records i with i % shards == shard.
void check_perft(const std::vector<PerftRecord>& records, size_t depth, size_t shard, size_t shards)
{
    for (size_t i = shard; i < records.size(); i += shards) {
        const PerftRecord& r = records[i];
        const Board b = position(r.fen, true);
        for (size_t d = 1; d <= std::min(depth, r.counts.size()); ++d)
            ASSERT_EQ(perft(b, int(d)), r.counts[d - 1]) << r.id << " " << r.fen << " depth " << d;
    }
}

#ifdef TORVIK_SCREEN_MOVES
constexpr size_t START_DEPTH = 4; // the sanitizer and unoptimized builds
#else
constexpr size_t START_DEPTH = 5;
#endif
constexpr size_t START_SHARDS = 8;

class StartPositions : public testing::TestWithParam<size_t> {};

} // namespace

// All 960 start positions against their published counts, in eight parts that
// run side by side.
TEST_P(StartPositions, Perft)
{
    const std::string path = std::string(TORVIK_SHARED_DATA) + "/suites/chess960.perft";
    const std::vector<PerftRecord> records = read_perft_file(path);
    if (records.empty())
        GTEST_SKIP() << "no " << path;
    ASSERT_EQ(records.size(), 960u);
    check_perft(records, START_DEPTH, GetParam(), START_SHARDS);
}
INSTANTIATE_TEST_SUITE_P(Chess960, StartPositions, testing::Range<size_t>(0, START_SHARDS));

// Positions after random moves, castling often among them, with their counts
// from another rules library (tests/gen_960_fixture.py).
TEST(Chess960, RandomPositionsPerft)
{
    const std::vector<PerftRecord> records = read_perft_file(std::string(TORVIK_TEST_DATA) + "/chess960-random.perft");
    ASSERT_GE(records.size(), 100u);
    check_perft(records, 4, 0, 1);
}
