/*
 * Counts legal move sequences by depth, so a faulty move rule shows as a wrong total.
 */
#include <gtest/gtest.h>

#include "core/perft.h"
#include "notation/notation.h"

TEST(Perft, StartPosition)
{
    const Board b = from_fen(START_FEN);
    // The index is the depth; depth 0 counts the root alone.
    const uint64_t expected[] = {1, 20, 400, 8902, 197281};
    for (int d = 0; d < 5; ++d)
        EXPECT_EQ(perft(b, d), expected[d]) << "depth " << d;
}

TEST(Perft, Kiwipete)
{
    const Board b = from_fen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    EXPECT_EQ(perft(b, 1), 48u);
    EXPECT_EQ(perft(b, 2), 2039u);
    EXPECT_EQ(perft(b, 3), 97862u);
}
