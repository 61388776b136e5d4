// Levels and mating lines for UCI: what a level limits as it rises, how the
// move is picked among the lines, and mating lines carried on to the mate
// from the classic table or, where it knows nothing, by a search of the rest.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/genmoves.h"
#include "notation/notation.h"
#include "search/modern/modern.h"
#include "search/search.h"
#include "session/mateline.h"
#include "session/strength.h"

namespace {

TEST(Levels, RiseWithTheEloAndEndAtFullStrength)
{
    const strength::Level low = strength::level_for(strength::ELO_MIN);
    EXPECT_GE(low.depth, 1);
    EXPECT_EQ(strength::level_for(strength::KNEE_ELO).depth, strength::DEPTH_AT_KNEE);
    EXPECT_EQ(low.noise_cp, strength::NOISE_AT_MIN_CP);
    EXPECT_EQ(low.candidates, strength::CANDIDATES);
    // Below the lowest is the lowest; the highest limits nothing.
    const strength::Level below = strength::level_for(0);
    EXPECT_EQ(below.nodes, low.nodes);
    EXPECT_EQ(below.depth, low.depth);
    for (const int elo : {strength::ELO_MAX, strength::ELO_MAX + 500}) {
        const strength::Level full = strength::level_for(elo);
        EXPECT_EQ(full.nodes, 0u);
        EXPECT_EQ(full.depth, 0);
        EXPECT_EQ(full.noise_cp, 0);
        EXPECT_EQ(full.candidates, 1);
    }
    // Each step up: more nodes, no shallower, less noise.
    strength::Level prev = low;
    for (int elo = strength::ELO_MIN + 100; elo < strength::ELO_MAX; elo += 100) {
        const strength::Level l = strength::level_for(elo);
        EXPECT_GT(l.nodes, prev.nodes) << elo;
        EXPECT_GE(l.depth, prev.depth) << elo;
        EXPECT_LT(l.noise_cp, prev.noise_cp) << elo;
        prev = l;
    }
    // A node budget doubles every ELO_PER_DOUBLING.
    const int doubled = strength::ELO_MIN + int(strength::ELO_PER_DOUBLING);
    const double ratio = double(strength::level_for(doubled).nodes) / double(low.nodes);
    EXPECT_NEAR(ratio, 2.0, 0.01);
}

TEST(Levels, PickTheBestWithoutNoiseAndVaryWithIt)
{
    const std::vector<int> scores = {50, 40, 30, -20};
    for (uint64_t seed = 0; seed < 50; ++seed)
        EXPECT_EQ(strength::pick(scores, 0, seed), 0);
    EXPECT_EQ(strength::pick({}, 100, 1), 0);
    // With noise: the same seed, the same pick; over many seeds the close
    // lines are all played, a line further below than the noise never.
    std::vector<int> picked(scores.size());
    for (uint64_t seed = 0; seed < 400; ++seed) {
        const int k = strength::pick(scores, 60, seed);
        EXPECT_EQ(k, strength::pick(scores, 60, seed));
        ++picked[size_t(k)];
    }
    EXPECT_GT(picked[0], picked[1]);
    EXPECT_GT(picked[1], 0);
    EXPECT_GT(picked[2], 0);
    EXPECT_EQ(picked[3], 0);
}

// The line of `moves` (coordinates) from b.
MoveVector line_of(const Board& b, const std::vector<std::string>& moves)
{
    MoveVector pv;
    Board c = b;
    for (const std::string& text : moves) {
        Move m;
        EXPECT_TRUE(find_legal_move(c, text, m)) << text;
        pv.push(m);
        c.apply(m);
    }
    return pv;
}

Board end_of(const Board& root, const MoveVector& pv)
{
    Board b = root;
    for (const Move& m : pv)
        b.apply(m);
    return b;
}

class MateLines : public ::testing::Test {
protected:
    void SetUp() override
    {
        the_search().reset();
        modern::searcher().new_game();
    }
    void TearDown() override { SetUp(); }
};

TEST_F(MateLines, PliesOfAMateScore)
{
    EXPECT_EQ(mate_plies(Score(MATE - 1)), 1);
    EXPECT_EQ(mate_plies(Score(MATE - 5)), 5);
    EXPECT_EQ(mate_plies(Score(4 - MATE)), 4);
    EXPECT_EQ(mate_plies(Score(300)), 0);
    EXPECT_EQ(mate_plies(Score(-MATE_BOUND)), 0);
}

// A mate in 3 whose line stops after one move, with nothing in the classic
// table: the rest is searched, and the line ends in mate after 5 plies.
TEST_F(MateLines, CarriedOnToTheMate)
{
    const Board root = from_fen("8/8/8/8/8/8/2k5/K5RR w - - 0 1");
    const RepetitionTable game;
    MoveVector pv = line_of(root, {"g1g3"});
    complete_mate_line(root, game, Score(MATE - 5), pv);
    ASSERT_EQ(pv.count, 5);
    EXPECT_EQ(pv[0], line_of(root, {"g1g3"})[0]);
    EXPECT_TRUE(is_checkmate(end_of(root, pv)));

    // Being mated in 2 (4 plies), from the side that is mated.
    const Board mated = end_of(root, line_of(root, {"g1g3"}));
    MoveVector defence;
    complete_mate_line(mated, game, Score(4 - MATE), defence);
    ASSERT_EQ(defence.count, 4);
    EXPECT_TRUE(is_checkmate(end_of(mated, defence)));
}

// Lines already whole, scores that are no mate, and a promise the position
// does not keep are left as they are.
TEST_F(MateLines, LeftAloneWhenNothingIsToBeDone)
{
    const Board root = from_fen("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1");
    const RepetitionTable game;
    MoveVector whole = line_of(root, {"d1d8"});
    complete_mate_line(root, game, Score(MATE - 1), whole);
    EXPECT_EQ(whole.count, 1);
    MoveVector none;
    complete_mate_line(root, game, Score(250), none);
    EXPECT_EQ(none.count, 0);
    // The start position holds no mate in 2: the line stays as it was.
    const Board start = from_fen(START_FEN);
    MoveVector short_line = line_of(start, {"e2e4"});
    complete_mate_line(start, game, Score(MATE - 3), short_line);
    EXPECT_EQ(short_line.count, 1);
}

} // namespace
