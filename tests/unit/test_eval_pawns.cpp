#include <gtest/gtest.h>

#include "eval/eval.h"
#include "eval/pawns.h"
#include "notation/notation.h"

// Expected scores worked out by hand: isolated -5, backward -4, doubled -5 per
// pawn, passed +0 10 10 25 75 125 175 0 by rank from the owner's side.
TEST(PawnStructure, Cases)
{
    const struct {
        const char* fen;
        int white;
        int black;
    } cases[] = {
        // No pawns at all.
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0, 0},
        // Lone e4: isolated -5, passed on rank 4 +25 (not backward: rank 4).
        {"4k3/8/8/8/4P3/8/8/4K3 w - - 0 1", 20, 0},
        // d2 + d3 against d5: each white pawn isolated -5 and doubled -5, none passed
        // and none backward (the d-file holds a black pawn). d5: isolated -5, not
        // passed (d3 ahead of it).
        {"4k3/8/8/3p4/8/3P4/3P4/4K3 w - - 0 1", -20, -5},
        // d2 + d3 against c4: d2's stop square d3 lies in c4's attack span (b3..b1,
        // d3..d1) and no white pawn attacks it, so d2 is also backward: -5 -4 -5;
        // d3 (stop d4, out of the span): -5 -5. c4: isolated -5.
        {"4k3/8/8/8/2p5/3P4/3P4/4K3 w - - 0 1", -24, -5},
        // Lone d3 against e5: stop d4 in e5's span, unguarded: backward -4, isolated -5,
        // not passed. e5: isolated -5, not passed (d3), not backward (rank 5).
        {"4k3/8/8/4p3/8/3P4/8/4K3 w - - 0 1", -9, -5},
        // c3 added guards d4 (and d3 guards c4): nobody backward. c3 is passed
        // (no black pawn on b, c, d ahead) +10; d3 scores nothing. e5 as before.
        {"4k3/8/8/4p3/8/2PP4/8/4K3 w - - 0 1", 10, -5},
        // d2 against d5 with e4 covering d3: the d-file holds a black pawn, so d2 is
        // never backward: isolated -5 only. d5 and e4 support each other; neither
        // is passed (d2 on the d-file, and on e4's neighbour file behind it).
        {"4k3/8/8/3p4/4p3/8/3P4/4K3 w - - 0 1", -5, 0},
        // The same for black, mirrored: d6 against white e4 is backward -4, isolated -5.
        {"4k3/8/3p4/8/4P3/8/8/4K3 w - - 0 1", -5, -9},
        // Black passed pawn on b2 (its seventh rank) +175, isolated -5.
        {"4k3/8/8/8/8/8/1p6/4K3 w - - 0 1", 0, 170},
        // Start position: every pawn faces an enemy pawn on its file and is
        // supported: nothing either side.
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0, 0},
        // a7 is supported by b2's file (not isolated) and passed on rank 7 +175; b2 and
        // c2 guard each other's stop squares and are passed on rank 2, +10 each.
        {"4k3/P7/8/8/8/8/1PP5/4K3 w - - 0 1", 195, 0},
        // Tripled h-pawns against g5: each isolated -5 and doubled -5; h2 and h3 have
        // their stop squares h3, h4 in g5's span (f4..f1, h4..h1) and unguarded (an
        // h-pawn guards only the g-file): backward -4 each; g5 stands ahead of all
        // three on a neighbour file, so none is passed: -30 - 8. g5: isolated -5.
        {"4k3/8/8/6p1/7P/7P/7P/4K3 w - - 0 1", -38, -5},
    };
    for (const auto& c : cases) {
        const Board b = from_fen(c.fen);
        EXPECT_EQ(pawn_structure_score(b, WHITE), c.white) << c.fen;
        EXPECT_EQ(pawn_structure_score(b, BLACK), c.black) << c.fen;
        // Through the table (cached or not) the score is the same.
        Eval e(b);
        EXPECT_EQ(e.pawn_structure(WHITE), c.white) << c.fen;
        EXPECT_EQ(e.pawn_structure(BLACK), c.black) << c.fen;
        EXPECT_EQ(e.pawn_structure(WHITE), c.white) << c.fen;
        EXPECT_EQ(e.pawn_structure(BLACK), c.black) << c.fen;
    }
}

// Two probes of one key for both colours on an empty table are two misses and
// two stores; afterwards each colour finds its own score.
TEST(PawnHash, ColoursKeepTheirOwnScores)
{
    PawnHash table;
    const uint64_t key = 0x123456789ABCDEFULL;
    int score = 0;
    EXPECT_FALSE(table.probe(WHITE, key, score));
    table.store(WHITE, key, 20);
    EXPECT_FALSE(table.probe(BLACK, key, score));
    table.store(BLACK, key, -9);
    EXPECT_EQ(table.misses, 2u);
    EXPECT_EQ(table.stores, 2u);
    EXPECT_EQ(table.collisions, 0u);

    ASSERT_TRUE(table.probe(WHITE, key, score));
    EXPECT_EQ(score, 20);
    ASSERT_TRUE(table.probe(BLACK, key, score));
    EXPECT_EQ(score, -9);
    EXPECT_EQ(table.hits, 2u);
    EXPECT_EQ(table.misses, 2u);
}

// Keys with the same low 20 bits share a slot: the second store replaces the
// first and counts a collision; re-storing the same key does not.
TEST(PawnHash, CollisionsOnTheSameSlot)
{
    PawnHash table;
    const uint64_t a = 0xABC00000ULL | 0x12345;
    const uint64_t b = 0xDEF00000ULL | 0x12345;
    int score = 0;
    table.store(WHITE, a, 5);
    table.store(WHITE, a, 5);
    EXPECT_EQ(table.collisions, 0u);
    table.store(BLACK, b, 7);  // the other colour's slot: no collision
    EXPECT_EQ(table.collisions, 0u);
    table.store(WHITE, b, 7);
    EXPECT_EQ(table.stores, 4u);
    EXPECT_EQ(table.collisions, 1u);
    EXPECT_FALSE(table.probe(WHITE, a, score));
    ASSERT_TRUE(table.probe(WHITE, b, score));
    EXPECT_EQ(score, 7);
}

// Scores are kept as signed 16-bit values and come back sign-extended.
TEST(PawnHash, NegativeScores)
{
    PawnHash table;
    int score = 0;
    table.store(BLACK, 77, -24);
    ASSERT_TRUE(table.probe(BLACK, 77, score));
    EXPECT_EQ(score, -24);
}

// A table of another size indexes by the modulo.
TEST(PawnHash, OtherSizesUseModulo)
{
    PawnHash table(1000);
    EXPECT_EQ(table.index(123456), 456u);
    EXPECT_EQ(pawn_hash_table.size, PawnHash::DEFAULT_SIZE);
    EXPECT_EQ(pawn_hash_table.index(0xFFFFFFFFFFF12345ULL), 0xF12345u & 0xFFFFFu);
    int score = 0;
    table.store(WHITE, 1456, 3);
    table.store(WHITE, 2456, 4);  // same slot, 456
    EXPECT_EQ(table.collisions, 1u);
    EXPECT_FALSE(table.probe(WHITE, 1456, score));
}

// Positions without pawns have the key 0, which an unwritten slot also holds:
// the first probe must still be a miss that stores, and only then hit.
TEST(PawnHash, KeyZeroIsStoredBeforeItHits)
{
    PawnHash table;
    int score = 1;
    EXPECT_FALSE(table.probe(WHITE, 0, score));
    table.store(WHITE, 0, 0);
    ASSERT_TRUE(table.probe(WHITE, 0, score));
    EXPECT_EQ(score, 0);
    EXPECT_FALSE(table.probe(BLACK, 0, score));
    // Another key on slot 0 replaces it; key 0 misses again.
    table.store(WHITE, 0x100000, -5);
    EXPECT_EQ(table.collisions, 0u);  // the slot held key 0
    EXPECT_FALSE(table.probe(WHITE, 0, score));
}

// The evaluation probes white then black on the process-wide table: a new
// pawn structure costs two misses and two stores, and evaluating it again two hits.
TEST(PawnHash, EvaluationUsesTheGlobalTable)
{
    // A pawn structure no other test uses.
    const Board b = from_fen("4k3/1p3p2/8/2P3p1/8/6P1/P7/4K3 w - - 0 1");
    // Clear whatever an earlier run in this process left in these two slots.
    pawn_hash_table.entry(WHITE, b.pawn_hash) = PawnEntry{};
    pawn_hash_table.entry(BLACK, b.pawn_hash) = PawnEntry{};
    const uint64_t hits = pawn_hash_table.hits, misses = pawn_hash_table.misses;
    const uint64_t stores = pawn_hash_table.stores;

    const int first = Eval(b).evaluate();
    EXPECT_EQ(pawn_hash_table.misses - misses, 2u);
    EXPECT_EQ(pawn_hash_table.stores - stores, 2u);
    EXPECT_EQ(pawn_hash_table.hits - hits, 0u);

    EXPECT_EQ(Eval(b).evaluate(), first);
    EXPECT_EQ(pawn_hash_table.hits - hits, 2u);
    EXPECT_EQ(pawn_hash_table.misses - misses, 2u);

    // An insufficient-material position returns before the pawn term.
    const uint64_t probes = pawn_hash_table.hits + pawn_hash_table.misses;
    Eval(from_fen("8/8/4k3/8/8/4K3/8/6N1 w - - 0 1")).evaluate();
    EXPECT_EQ(pawn_hash_table.hits + pawn_hash_table.misses, probes);
}
