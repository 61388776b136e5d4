// The chances of a win, a draw and a loss shown with UCI_ShowWDL: per mille
// summing to 1000 for every score and material, symmetric between the sides,
// rising with the score, certain at a mate; the material as the model counts it.
#include <gtest/gtest.h>

#include "notation/notation.h"
#include "session/wdl.h"

TEST(Wdl, EveryScoreAndMaterial)
{
    for (int material = 0; material <= 104; ++material) {
        Wdl previous{-1, 0, 1001};
        for (int score = -MATE_BOUND; score <= MATE_BOUND; score += score > -1000 && score < 1000 ? 1 : 97) {
            const Wdl w = wdl_of(Score(score), material);
            ASSERT_GE(w.win, 0);
            ASSERT_GE(w.draw, 0);
            ASSERT_GE(w.loss, 0);
            ASSERT_EQ(w.win + w.draw + w.loss, 1000) << score << " " << material;
            ASSERT_GE(w.win, previous.win) << score << " " << material;
            ASSERT_LE(w.loss, previous.loss) << score << " " << material;
            const Wdl mirrored = wdl_of(Score(-score), material);
            ASSERT_EQ(w.win, mirrored.loss) << score << " " << material;
            previous = w;
        }
    }
}

TEST(Wdl, Landmarks)
{
    // Even in a middlegame: as many wins as losses, draws the most likely; a
    // queen up: won.
    const Wdl even = wdl_of(0, 40);
    EXPECT_EQ(even.win, even.loss);
    EXPECT_GT(even.draw, even.win);
    EXPECT_GT(wdl_of(900, 60).win, 950);
    EXPECT_GT(wdl_of(-900, 60).loss, 950);
    // Mates, given and taken, at any distance.
    for (int plies : {1, 2, 9, 200}) {
        const Wdl mating = wdl_of(Score(MATE - plies), 40);
        const Wdl mated = wdl_of(Score(plies - MATE), 40);
        EXPECT_EQ(mating.win, 1000);
        EXPECT_EQ(mated.loss, 1000);
        EXPECT_EQ(mating.draw + mating.loss + mated.win + mated.draw, 0);
    }
}

TEST(Wdl, Material)
{
    const struct {
        const char* fen;
        int material;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 78},  // 2 * (8 + 6 + 6 + 10 + 9)
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 17},                              // bare kings: the least
        {"4k3/8/8/8/8/8/8/QQQQKQQQ w - - 0 1", 63},                         // seven queens
        {"qqqqkqqq/8/8/8/8/8/8/QQQQKQQQ w - - 0 1", 78},                    // fourteen: the most
        {"r3k3/pp6/8/8/8/8/PPP5/1N2K2R b - - 0 1", 5 + 2 + 3 + 3 + 5},      // a count within the range
    };
    for (const auto& c : cases)
        EXPECT_EQ(wdl_material(from_fen(c.fen)), c.material) << c.fen;
}
