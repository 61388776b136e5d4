// Rotated orders, diagonal geometry, attack tables, pawn masks and hash keys.
#include <gtest/gtest.h>

#include <initializer_list>
#include <random>

#include "core/board.h"
#include "core/gentables.h"
#include "notation/notation.h"
#include "support.h"

namespace {

using test_support::sq;
using test_support::squares;

// Checks the board core's precomputed tables against values written out by hand and against a slow
// ray walk. Squares are numbered rank * 8 + file, so a1 is bit 0 and h8 is bit 63. The rotated
// orders and the diagonal geometry say where a square lies in a turned occupancy word; the sliding
// test then fills whole boards and compares the lookups with the walk. Leaper attacks, pawn masks
// and hash keys are checked on their own, and the tests share no mutable state.
constexpr Bitboard FILE_B = 0x0202020202020202ULL;

// Sliding targets by walking rays square by square, as a reference for the rotated lookups.
Bitboard walk(int s, Bitboard occupied, std::initializer_list<std::pair<int, int>> dirs)
{
    Bitboard b = 0;
    for (const auto& [dr, df] : dirs) {
        // The ray starts one step away from s, so s is neither a target nor a blocker. Rank and
        // file are bounded separately to stop wrapping: from h1 (7) the step {0, 1} gives file 8
        // and ends the ray, where adding 1 to the square number would land on a2.
        for (int r = (s >> 3) + dr, f = (s & 7) + df; r >= 0 && r < 8 && f >= 0 && f < 8; r += dr, f += df) {
            b |= Bitboard(1) << (r * 8 + f);
            // The blocker's bit is already set when the ray stops, so the first occupied square
            // counts as reached whatever its colour.
            if (occupied & (Bitboard(1) << (r * 8 + f)))
                break;
        }
    }
    return b;
}

} // namespace

TEST(CoreTables, RotatedOrders)
{
    // This order runs down each file from rank 8, files a to h: position = file * 8 + 7 - rank,
    // with ranks counted from 0. So a1 is at 0 * 8 + 7 - 0 = 7 and h1 at 7 * 8 + 7 - 0 = 63.
    EXPECT_EQ(Board::rot_90[0], sq("a8"));
    EXPECT_EQ(Board::rot_90[7], sq("a1"));
    EXPECT_EQ(Board::rot_90[8], sq("b8"));
    EXPECT_EQ(Board::rot_90[63], sq("h1"));
    EXPECT_EQ(masks_90[sq("a1")], Bitboard(1) << 7);
    // Position 35 is the last of the eight squares of the long diagonal, which begins at 28: a8 to
    // h1 in rot_45, h8 to a1 in rot_135.
    EXPECT_EQ(Board::rot_45[35], sq("h1"));
    EXPECT_EQ(Board::rot_135[35], sq("a1"));
    EXPECT_EQ(Board::rot_45[63], sq("h8"));
    EXPECT_EQ(Board::rot_135[63], sq("h1"));
    EXPECT_EQ(Board::rot_45[1], sq("a2"));
    EXPECT_EQ(Board::rot_45[2], sq("b1"));
    EXPECT_EQ(Board::rot_135[1], sq("b8"));
    EXPECT_EQ(Board::rot_135[2], sq("a7"));

    // Each order is a permutation, and its mask table is the inverse.
    const int* orders[3] = {Board::rot_45, Board::rot_90, Board::rot_135};
    const Bitboard* masks[3] = {masks_45, masks_90, masks_135};
    for (int o = 0; o < 3; ++o) {
        Bitboard seen = 0;
        for (int p = 0; p < 64; ++p) {
            const int s = orders[o][p];
            // Must come before the shift, which is undefined for a count outside 0 to 63; the
            // ASSERT form leaves the test at once.
            ASSERT_TRUE(s >= 0 && s < 64);
            seen |= Bitboard(1) << s;
            EXPECT_EQ(masks[o][s], Bitboard(1) << p) << "order " << o << " position " << p;
        }
        // 64 positions can fill all 64 bits only if no square turns up twice.
        EXPECT_EQ(seen, ~Bitboard(0));
    }
    for (int s = 0; s < 64; ++s)
        EXPECT_EQ(masks_0[s], Bitboard(1) << s);
}

TEST(CoreTables, DiagonalGeometry)
{
    struct Case {
        const char* square;
        int shift, pos, len;
    };
    const Case d45[] = {{"a1", 0, 0, 1}, {"h1", 28, 7, 8}, {"a2", 1, 0, 2}, {"b1", 1, 1, 2},
                        {"h8", 63, 0, 1}, {"a8", 28, 0, 8}, {"e4", 28, 4, 8}, {"h7", 61, 1, 2}};
    // The shift is where the diagonal begins in the rotated order and pos is the offset along it,
    // so their sum is the square's position: h1 has 28 + 7 = 35, in agreement with rot_45[35]
    // above.
    for (const Case& c : d45) {
        const int s = sq(c.square);
        EXPECT_EQ(diag_shift_45[s], c.shift) << c.square;
        EXPECT_EQ(diag_pos_45[s], c.pos) << c.square;
        EXPECT_EQ(diag_len_45[s], c.len) << c.square;
    }
    const Case d135[] = {{"a8", 0, 0, 1}, {"h8", 28, 0, 8}, {"a1", 28, 7, 8},
                         {"h1", 63, 0, 1}, {"b8", 1, 0, 2}, {"a7", 1, 1, 2}};
    for (const Case& c : d135) {
        const int s = sq(c.square);
        EXPECT_EQ(diag_shift_135[s], c.shift) << c.square;
        EXPECT_EQ(diag_pos_135[s], c.pos) << c.square;
        EXPECT_EQ(diag_len_135[s], c.len) << c.square;
    }
}

TEST(CoreTables, RankAttacksByOccupancyByte)
{
    // The second index is the occupancy of the square's own rank, with file a in bit 0.
    EXPECT_EQ(rank_attacks[sq("a1")][0], squares({"b1", "c1", "d1", "e1", "f1", "g1", "h1"}));
    // Bits of a1, b1, d1 (the piece itself, ignored) and f1.
    EXPECT_EQ(rank_attacks[sq("d1")][0x01 | 0x02 | 0x08 | 0x20], squares({"b1", "c1", "e1", "f1"}));
    EXPECT_EQ(rank_attacks[sq("h8")][0xFF], squares({"g8"}));
    // The counts mirror the sets.
    EXPECT_EQ(rank_attacks_count[sq("a1")][0], 7);
    // 0x2B is 0x01 | 0x02 | 0x08 | 0x20, the occupancy used for d1 above: two squares to the left
    // and two to the right.
    EXPECT_EQ(rank_attacks_count[sq("d1")][0x2B], 4);
}

TEST(CoreTables, SlidingLookupsMatchRayWalks)
{
    // Random occupancies put through the rotated boards must reach exactly the
    // squares a ray walk reaches, for every square.
    std::mt19937_64 rng(12345);
    // The fixed seed makes a failing trial repeatable. Boards are all black on even trials and all
    // white on odd ones, as the targets must not depend on colour.
    for (int trial = 0; trial < 300; ++trial) {
        Board b;
        Bitboard occ = rng() & rng(); // about a quarter of the squares
        for (Bitboard o = occ; o; o &= o - 1)
            b.set_piece(KNIGHT, (trial & 1) ? WHITE : BLACK, lsb_index(o));
        for (int s = 0; s < 64; ++s) {
            const Bitboard rook = walk(s, occ, {{1, 0}, {-1, 0}, {0, 1}, {0, -1}});
            const Bitboard bishop = walk(s, occ, {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}});
            ASSERT_EQ(b.rook_targets(s), rook) << "square " << s << " occupancy " << std::hex << occ;
            ASSERT_EQ(b.bishop_targets(s), bishop) << "square " << s << " occupancy " << std::hex << occ;
            // Each index is one byte of an occupancy word. For e4 (28), s & 56 = 24 selects rank
            // 4, and (s & 7) * 8 = 32 selects the e-file in the 90-degree word.
            ASSERT_EQ(rank_attacks_count[s][(occ >> (s & 56)) & 255] +
                          file_attacks_count[s][(b.occupied_90 >> ((s & 7) * 8)) & 255],
                      pop_count(rook));
            // A diagonal shorter than eight squares leaves bits of the following diagonals in the
            // byte. For a1 the shift is 0 and the length 1, so bits 1 to 7 belong to other
            // diagonals and must not change the count.
            ASSERT_EQ(diag_45_attacks_count[s][(b.occupied_45 >> diag_shift_45[s]) & 255] +
                          diag_135_attacks_count[s][(b.occupied_135 >> diag_shift_135[s]) & 255],
                      pop_count(bishop));
        }
    }
}

TEST(CoreTables, SlidersOfTheInitialPosition)
{
    const Board b = from_fen(START_FEN);
    // Targets include squares held by the side's own pieces, so a boxed-in rook still reports a2
    // and b1.
    EXPECT_EQ(b.rook_targets(sq("a1")), squares({"a2", "b1"}));
    EXPECT_EQ(b.bishop_targets(sq("c1")), squares({"b2", "d2"}));
    EXPECT_EQ(b.rook_targets(sq("d1")) | b.bishop_targets(sq("d1")),
              squares({"c1", "e1", "d2", "c2", "e2"}));
}

TEST(CoreTables, LeaperAttacks)
{
    struct Case {
        const char* square;
        Bitboard knight, king;
    } cases[] = {
        {"a1", squares({"b3", "c2"}), squares({"a2", "b1", "b2"})},
        {"h8", squares({"g6", "f7"}), squares({"g8", "g7", "h7"})},
        {"e4", squares({"d2", "f2", "c3", "g3", "c5", "g5", "d6", "f6"}),
         squares({"d3", "e3", "f3", "d4", "f4", "d5", "e5", "f5"})},
        {"b7", squares({"a5", "c5", "d6", "d8"}), squares({"a8", "b8", "c8", "a7", "c7", "a6", "b6", "c6"})},
    };
    // The corner and edge squares would show a jump that wraps round to the other side of the
    // board.
    for (const Case& c : cases) {
        const int s = sq(c.square);
        EXPECT_EQ(knight_attacks[s], c.knight) << c.square;
        EXPECT_EQ(king_attacks[s], c.king) << c.square;
        EXPECT_EQ(knight_moves_count[s], pop_count(c.knight)) << c.square;
        EXPECT_EQ(king_moves_count[s], pop_count(c.king)) << c.square;
    }
}

TEST(CoreTables, PawnMasks)
{
    // The span covers the neighbouring files on the ranks in front of the pawn, its own rank
    // excluded; on the last rank it is empty.
    EXPECT_EQ(attack_span[WHITE][sq("a2")], squares({"b3", "b4", "b5", "b6", "b7", "b8"}));
    EXPECT_EQ(attack_span[BLACK][sq("a2")], squares({"b1"}));
    EXPECT_EQ(attack_span[WHITE][sq("e8")], 0u);
    EXPECT_EQ(attack_span[BLACK][sq("e1")], 0u);
    EXPECT_EQ(attack_span[BLACK][sq("e6")],
              squares({"d5", "f5", "d4", "f4", "d3", "f3", "d2", "f2", "d1", "f1"}));
    EXPECT_EQ(neighbour_files[sq("a4")], FILE_B);
    EXPECT_EQ(neighbour_files[sq("c7")], FILE_B | (FILE_B << 2));
    EXPECT_EQ(ranks_ahead[WHITE][sq("c6")], 0xFFFF000000000000ULL);
    EXPECT_EQ(ranks_ahead[BLACK][sq("c6")], 0x000000FFFFFFFFFFULL);
    EXPECT_EQ(ranks_ahead[WHITE][sq("h8")], 0u);
}

TEST(CoreTables, HashKeys)
{
    EXPECT_EQ(zobrist_turn, 2499109626135559004ULL);
    EXPECT_EQ(zobrist_ep[0], 0u);
    // White's keys are the second half of zobrist_pieces.
    EXPECT_EQ(piece_key(BLACK, PAWN, 0), zobrist_pieces[0]);
    // Within one colour the index is kind * 64 + square, so the king on 63 ends the first half at
    // 5 * 64 + 63 = 383.
    EXPECT_EQ(piece_key(BLACK, KING, 63), zobrist_pieces[383]);
    EXPECT_EQ(piece_key(WHITE, PAWN, 0), zobrist_pieces[384]);
    EXPECT_EQ(piece_key(WHITE, ROOK, 7), zobrist_pieces[384 + 64 + 7]);
    // The start position's key pins every key it uses and the order they were drawn in.
    EXPECT_EQ(from_fen(START_FEN).hash, 8035752306386334587ULL);
}
