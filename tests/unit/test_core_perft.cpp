// Perft over the standard test positions, divide's lines and the hash self-test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/genmoves.h"
#include "core/perft.h"
#include "core/progress.h"
#include "notation/notation.h"

namespace {

struct PerftCase {
    const char* name;
    const char* fen;
    std::vector<uint64_t> counts; // perft 1, 2, 3, ...
};

// Published counts of the usual test positions, to depths that keep the
// sanitizer build quick.
const PerftCase CASES[] = {
    {"initial", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {20, 400, 8902, 197281, 4865609}},
    // Castling both ways, en passant and promotions.
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", {48, 2039, 97862}},
    // En passant that exposes the king along a rank, checks by pawns.
    {"rook endgame", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", {14, 191, 2812, 43238, 674624}},
    // Promotions with capture, castling out of reach, checks.
    {"promotions", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", {6, 264, 9467, 422333}},
    {"promotions mirrored", "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
     {6, 264, 9467, 422333}},
    // Discovered checks and a pawn about to promote.
    {"discovered checks", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", {44, 1486, 62379, 2103487}},
    {"middle game", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
     {46, 2079, 89890}},
};

} // namespace

TEST(CorePerft, StandardPositions)
{
    for (const PerftCase& c : CASES) {
        const Board b = from_fen(c.fen);
        EXPECT_EQ(perft(b, 0), 1u) << c.name;
        for (size_t d = 1; d <= c.counts.size(); ++d)
            EXPECT_EQ(perft(b, int(d)), c.counts[d - 1]) << c.name << " depth " << d;
    }
}

TEST(CorePerft, WalksLeaveTheBoardUnchanged)
{
    const Board b = from_fen(CASES[1].fen);
    const Board copy = b;
    perft(b, 2);
    test_hashing(b, 1);
    EXPECT_EQ(std::memcmp(&b, &copy, sizeof(Board)), 0);
}

TEST(CorePerft, MatedAndStalemated)
{
    const Board mated = from_fen("rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3");
    EXPECT_EQ(perft(mated, 1), 0u);
    EXPECT_EQ(perft(mated, 3), 0u);
    EXPECT_EQ(perft(from_fen("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"), 1), 0u);
    EXPECT_TRUE(divide(mated, 1).empty());
}

TEST(CorePerft, NegativeDepthCountsAsZero)
{
    const Board b = from_fen(START_FEN);
    EXPECT_EQ(perft(b, -1), 1u);
    EXPECT_EQ(perft(b, -100), 1u);
}

// The lines of DIV as "move count", in generation order.
std::string divide_text(const Board& b, int depth)
{
    std::string text;
    for (const auto& [move, count] : divide(b, depth))
        text += to_coord(move) + " " + std::to_string(count) + "\n";
    return text;
}

TEST(CorePerft, DivideLines)
{
    const Board b = from_fen(START_FEN);
    const char* const moves[] = {"a2a3", "a2a4", "b2b3", "b2b4", "c2c3", "c2c4", "d2d3", "d2d4", "e2e3", "e2e4",
                                 "f2f3", "f2f4", "g2g3", "g2g4", "h2h3", "h2h4", "b1a3", "b1c3", "g1f3", "g1h3"};
    std::string one, two;
    for (const char* m : moves) {
        one += std::string(m) + " 1\n";
        two += std::string(m) + " 20\n";
    }
    EXPECT_EQ(divide_text(b, 1), one);
    EXPECT_EQ(divide_text(b, 2), two);

    // Depths below 1 give nothing; promotions carry their letter.
    EXPECT_TRUE(divide(b, 0).empty());
    EXPECT_TRUE(divide(b, -3).empty());
    const std::string promo = divide_text(from_fen("3r3k/4P3/8/8/8/8/8/K7 w - - 0 1"), 2);
    EXPECT_EQ(promo.substr(0, promo.find("a1b1")),
              "e7d8R 2\ne7d8N 3\ne7d8B 3\ne7d8Q 2\ne7e8R 3\ne7e8N 13\ne7e8B 14\ne7e8Q 3\n");
}

// The walks that report progress count as the plain ones, at every depth
// (the top two levels are theirs, the rest the plain walk's), and the count
// they report is the total.
TEST(CorePerft, WalksWithProgressCountTheSame)
{
    for (const PerftCase& c : CASES) {
        const Board b = from_fen(c.fen);
        for (int d = 0; d <= int(std::min<size_t>(c.counts.size(), 4)); ++d) {
            Progress progress("PERFT", "nodes", ProgressMode::OFF);
            EXPECT_EQ(perft(b, d, progress), perft(b, d)) << c.name << " depth " << d;
            Progress div_progress("DIV", "nodes", ProgressMode::OFF);
            const auto lines = divide(b, d, div_progress);
            EXPECT_EQ(lines, divide(b, d)) << c.name << " depth " << d;
            uint64_t sum = 0;
            for (const auto& line : lines)
                sum += line.second;
            EXPECT_EQ(div_progress.count(), sum) << c.name << " depth " << d;
        }
    }
}

TEST(CoreProgress, LineText)
{
    EXPECT_EQ(progress_line("PERFT 7", 3000000, "nodes", 1500, false),
              "PERFT 7: 3000000 nodes, 2000000 nodes/s, 1.5 s");
    EXPECT_EQ(progress_line("DUMPPGN", 12, "games", 2049, true), "DUMPPGN: 12 games, 5 games/s, 2.0 s, done");
    // No time elapsed yet: the rate is taken over one millisecond.
    EXPECT_EQ(progress_line("GENPSQ", 3, "games", 0, false), "GENPSQ: 3 games, 3000 games/s, 0.0 s");
}

TEST(CorePerft, HashSelfTest)
{
    // Without failures the answer is the number of nodes at all depths.
    testing::internal::CaptureStdout();
    EXPECT_EQ(test_hashing(from_fen(START_FEN), 4), 1u + 20 + 400 + 8902 + 197281);
    EXPECT_EQ(test_hashing(from_fen(CASES[1].fen), 2), 1u + 48 + 2039);
    EXPECT_EQ(test_hashing(from_fen(CASES[2].fen), 3), 1u + 14 + 191 + 2812);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // A spoilt key fails at the root and at every child; failing leaves still count.
    Board bad = from_fen(START_FEN);
    bad.hash ^= 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(test_hashing(bad, 1), 20u);
    std::string expected = "FAIL at depth: 1\n";
    for (int i = 0; i < 20; ++i)
        expected += "FAIL at depth: 0\n";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
}
