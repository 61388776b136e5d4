#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/mstats.h"
#include "tools/psqgen.h"
#include "support.h"

namespace {

using test_support::data_path;
using test_support::lines_of;

} // namespace

TEST(Histogram, CountsAndSmoothing)
{
    Histogram h;
    EXPECT_EQ(h.get(7), 0);
    for (const int64_t key : {-100, -100, 0, 0, 0, 0, 100})
        h.add(key);
    EXPECT_EQ(h.get(0), 4);
    EXPECT_EQ(h.get(-100), 2);

    // Counts 1, 2 and 4, once each: Z is 1, 2/3 and 1/2, the fitted slope on
    // the log-log scale is -1/2, so every count v becomes sqrt(v (v + 1)).
    h.smooth();
    EXPECT_NEAR(h.get(100), std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(h.get(-100), std::sqrt(6.0), 1e-12);
    EXPECT_NEAR(h.get(0), std::sqrt(20.0), 1e-12);
    EXPECT_EQ(h.get(200), 0);

    // Counts 2 and 4 once each: Z is flat, slope 0, every count grows by one.
    Histogram flat;
    for (const int64_t key : {1, 1, 2, 2, 2, 2})
        flat.add(key);
    flat.smooth();
    EXPECT_NEAR(flat.get(1), 3, 1e-12);
    EXPECT_NEAR(flat.get(2), 5, 1e-12);

    // A single distinct count gives no line to fit: the counts are not numbers.
    Histogram single;
    single.add(5);
    single.add(6);
    single.smooth();
    EXPECT_TRUE(std::isnan(single.get(5)));
}

TEST(MaterialStats, OnlyDrawnGamesOrNothingPrintNothing)
{
    for (const char* name : {"pgn/empty.pgn", "pgn/annotated.pgn", "pgn/no such file.pgn"}) {
        std::ostringstream os;
        material_stats(data_path(name), os);
        EXPECT_EQ(os.str(), "") << name;
    }
}

TEST(MaterialStats, EngineGamesProperties)
{
    std::ostringstream os;
    material_stats(data_path("engine-games.pgn"), os);
    const std::vector<std::string> lines = lines_of(os.str());
    ASSERT_FALSE(lines.empty());
    std::map<int, double> share;
    for (const std::string& line : lines) {
        ASSERT_EQ(line.size(), 20u) << line;
        share[std::stoi(line.substr(0, 10))] = std::stod(line.substr(10));
    }
    for (const auto& [balance, value] : share)
        EXPECT_TRUE(balance % 100 == 0 && balance >= -200 && balance <= 200) << balance;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "         0    0.5000"), lines.end());
    // The loser's counts are the winner's seen from the other side.
    for (const auto& [balance, value] : share) {
        if (share.count(-balance)) {
            EXPECT_NEAR(value + share.at(-balance), 1.0, 1e-3) << balance;
        }
    }
}

TEST(PsqGenerator, LogitScore)
{
    EXPECT_EQ(logit_score(0.5), 0);
    EXPECT_NEAR(logit_score(0.75), std::log(3.0) / 0.01182, 1e-9);
    EXPECT_EQ(logit_score(0), -INFINITY);
    EXPECT_TRUE(std::isnan(logit_score(1.5)));
}

// psq_small.pgn: 1. e4 e5 0-1 (two positions sampled), then 1. d4 1/2-1/2
// (the initial position only).
TEST(PsqGenerator, WeightsCountsAndValues)
{
    PsqGenerator gen(data_path("pgn/psq_small.pgn"));
    gen.run();
    EXPECT_EQ(gen.all_weight, 3 * 14);
    EXPECT_EQ(gen.win_weight, 2 * 12);
    EXPECT_EQ(gen.draw_weight, 14);
    // e2 (and its mirror d2): 4 + 3 + 4 times in all, 4 for the winner, 4 in the draw.
    EXPECT_EQ(gen.all_counts[PAWN][12], 11);
    EXPECT_EQ(gen.win_counts[PAWN][12], 4);
    EXPECT_EQ(gen.draw_counts[PAWN][12], 4);
    EXPECT_EQ(gen.all_counts[PAWN][28], 1);
    EXPECT_EQ(gen.all_counts[PAWN][27], 1);

    // x = (4/24) 0.5 / (11/42) = 7/22 and y = (4/14) 0.5 / (11/42) = 6/11.
    EXPECT_NEAR(gen.value(PAWN, 12), (2 * std::log(7.0 / 15) + std::log(6.0 / 5)) / 0.01182 / 3, 1e-9);
    // On a2 x = 7/24, and the draws' term is 0: the drawn game has pawns there
    // exactly as often, relative to its weight, as all games do (y = 0.5).
    EXPECT_NEAR(gen.value(PAWN, 8), 2 * std::log(7.0 / 17) / 0.01182 / 3, 1e-9);
    EXPECT_NEAR(gen.value(KING, 4), 2 * std::log(7.0 / 17) / 0.01182 / 3, 1e-9);
    // e4 was never a winner's or a draw's square; empty squares score 0.
    EXPECT_EQ(gen.value(PAWN, 28), -INFINITY);
    EXPECT_EQ(gen.value(PAWN, 36), 0);
    EXPECT_EQ(gen.value(QUEEN, 0), 0);
}

TEST(PsqGenerator, GameFromFenTagIsReplayedFromIt)
{
    // 1. a8=Q+ Kd7 2. Qb7+ 1-0 from its FEN: three positions are sampled, the
    // white pawn on a7 (mirrored to h7) in the first only, then a queen on a8.
    PsqGenerator gen(data_path("pgn/fen_tag.pgn"));
    gen.run();
    EXPECT_EQ(gen.all_weight, 3 * 14);
    EXPECT_EQ(gen.win_weight, 3 * 2);
    EXPECT_EQ(gen.all_counts[PAWN][48], 1);
    EXPECT_EQ(gen.all_counts[PAWN][55], 1);
    EXPECT_EQ(gen.all_counts[PAWN][8], 0);
    EXPECT_EQ(gen.win_counts[QUEEN][56], 2);
    EXPECT_EQ(gen.all_counts[QUEEN][63], 2);
}

TEST(PsqGenerator, EngineGamesTableIsMirrored)
{
    PsqGenerator gen(data_path("engine-games.pgn"));
    gen.run();
    std::ostringstream os;
    gen.print(os);
    const std::vector<std::string> lines = lines_of(os.str());
    // Each kind: its name, "{", eight rows, "}," and an empty line; KING has no empty line.
    ASSERT_EQ(lines.size(), 2 + 6 * 12 - 1 + 1u);
    EXPECT_EQ(lines.front(), "const int Eval::piece_square_table[6][64] =");
    EXPECT_EQ(lines.back(), "};");
    const char* names[] = {"PAWN", "ROOK", "KNIGHT", "BISHOP", "QUEEN", "KING"};
    for (int k = 0; k < 6; ++k) {
        const size_t at = 2 + 12 * k;
        EXPECT_EQ(lines[at], std::string("  // ") + names[k]);
        EXPECT_EQ(lines[at + 1], "  { ");
        EXPECT_EQ(lines[at + 10], k == 5 ? "  }" : "  },");
        for (size_t row = at + 2; row < at + 10; ++row) {
            const std::string& line = lines[row];
            const bool last = row == at + 9;
            ASSERT_EQ(line.size(), 2 + 8 * 6 - (last ? 1 : 0)) << line;
            std::vector<std::string> fields;
            for (int f = 0; f < 8; ++f)
                fields.push_back(line.substr(2 + 6 * f, 5));
            for (int f = 0; f < 4; ++f)
                EXPECT_EQ(fields[f], fields[7 - f]) << line;
        }
    }
}
