// Board state and its primitives, the running evaluation sums, and attack detection.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "core/board.h"
#include "core/genmoves.h"
#include "core/psqt.h"
#include "notation/notation.h"
#include "support.h"

namespace {

using test_support::sq;
using test_support::squares;

bool same_bytes(const Board& a, const Board& b) { return std::memcmp(&a, &b, sizeof(Board)) == 0; }

constexpr Bitboard RANK_3 = 0xFFULL << 16;
constexpr Bitboard RANK_6 = 0xFFULL << 40;

} // namespace

// Make-move's pairs of occupancy masks, built at compile time, hold the
// bits of the tables init_tables builds.
TEST(CoreBoard, SquareMasksHoldTheOccupancyMasks)
{
    for (int s = 0; s < 64; ++s) {
        EXPECT_EQ(straight_45_masks(s)[0], masks_0[s]) << s;
        EXPECT_EQ(straight_45_masks(s)[1], masks_45[s]) << s;
        EXPECT_EQ(rotated_90_135_masks(s)[0], masks_90[s]) << s;
        EXPECT_EQ(rotated_90_135_masks(s)[1], masks_135[s]) << s;
    }
}

TEST(CoreBoard, EmptyState)
{
    const Board b;
    EXPECT_EQ(b.occupied, 0u);
    EXPECT_EQ(b.to_move, WHITE);
    EXPECT_EQ(b.ep_square, 0);
    EXPECT_EQ(b.castle_flags, 0xCC);
    EXPECT_EQ(b.half_move_clock, 0);
    EXPECT_EQ(b.full_move_number, 0);
    EXPECT_EQ(b.last_move, NULL_MOVE);
    EXPECT_EQ(b.last_move.piece(), NULL_KIND);
    EXPECT_EQ(b.hash, zobrist_turn ^ zobrist_castle[0] ^ zobrist_castle[1] ^ zobrist_castle[2] ^ zobrist_castle[3]);
    EXPECT_EQ(b.hash, b.hash_from_scratch());
    EXPECT_EQ(b.pawn_hash, 0u);
    EXPECT_TRUE(b.is_consistent());
}

TEST(CoreBoard, InitialPosition)
{
    const Board b = from_fen(START_FEN);
    const int counts[6] = {8, 2, 2, 2, 1, 1};
    for (const Color c : {WHITE, BLACK}) {
        EXPECT_EQ(b.material[c], 4800);
        // Pawns -50, knights -80, bishops -20, queen -5, rooks and king 0.
        EXPECT_EQ(b.psq_sum[c], -155);
        for (int k = PAWN; k <= KING; ++k)
            EXPECT_EQ(b.piece_count[c][k], counts[k]) << "colour " << c << " kind " << k;
        for (int f = 0; f < 8; ++f)
            EXPECT_EQ(b.pawn_file_count[c][f], 1);
    }
    EXPECT_EQ(b.castle_flags, 0xCC);
    EXPECT_EQ(b.hash, 8035752306386334587ULL);
    EXPECT_EQ(b.hash, b.hash_from_scratch());
    EXPECT_TRUE(b.is_consistent());
    EXPECT_EQ(b.pieces(WHITE), 0xFFFFULL);
    EXPECT_EQ(b.pieces(BLACK, PAWN), 0xFFULL << 48);
}

TEST(CoreBoard, SquareQueries)
{
    const Board b = from_fen(START_FEN);
    const struct {
        const char* square;
        Kind kind;
        Color color;
    } cases[] = {{"e4", NULL_KIND, NULL_COLOR}, {"a1", ROOK, WHITE},  {"b1", KNIGHT, WHITE}, {"c8", BISHOP, BLACK},
                 {"d8", QUEEN, BLACK},         {"e1", KING, WHITE}, {"h7", PAWN, BLACK}};
    for (const auto& c : cases) {
        const int s = sq(c.square);
        EXPECT_EQ(b.kind_at(s), c.kind) << c.square;
        EXPECT_EQ(b.color_at(s), c.color) << c.square;
        EXPECT_EQ(b.kind_at(s >> 3, s & 7), c.kind) << c.square;
        EXPECT_EQ(b.color_at(s >> 3, s & 7), c.color) << c.square;
    }
}

TEST(CoreBoard, PrimitivesKeepEverySumAndKey)
{
    Board b = from_fen(START_FEN);
    const Board before = b;

    // Clearing an empty square changes nothing at all.
    b.clear_piece(sq("e4"), WHITE, QUEEN);
    EXPECT_TRUE(same_bytes(b, before));

    // Placing and removing a piece keeps everything consistent and comes back exactly.
    b.set_piece(PAWN, BLACK, sq("e3"));
    EXPECT_TRUE(b.is_consistent());
    EXPECT_EQ(b.material[BLACK], 4900);
    EXPECT_EQ(b.pawn_file_count[BLACK][4], 2);
    EXPECT_EQ(b.piece_count[BLACK][PAWN], 9);
    EXPECT_NE(b.pawn_hash, before.pawn_hash);
    b.clear_piece(sq("e3"), BLACK, PAWN);
    EXPECT_TRUE(same_bytes(b, before));

    b.clear_piece(sq("d1"), WHITE, QUEEN);
    EXPECT_TRUE(b.is_consistent());
    EXPECT_EQ(b.material[WHITE], 3600);
    EXPECT_EQ(b.psq_sum[WHITE], -150);
    EXPECT_EQ(b.pawn_hash, before.pawn_hash);
    b.set_piece(QUEEN, WHITE, sq("d1"));
    EXPECT_TRUE(same_bytes(b, before));
}

TEST(CoreBoard, SideEnPassantAndCastlingKeys)
{
    Board b = from_fen(START_FEN);
    const uint64_t h = b.hash;

    b.set_to_move(WHITE); // already to move: nothing changes
    EXPECT_EQ(b.hash, h);
    b.set_to_move(BLACK);
    EXPECT_EQ(b.to_move, BLACK);
    EXPECT_EQ(b.hash, h ^ zobrist_turn);
    b.set_to_move(WHITE);
    EXPECT_EQ(b.hash, h);

    EXPECT_EQ(b.set_ep_square(sq("e3")), 0);
    EXPECT_EQ(b.hash, h ^ zobrist_ep[sq("e3")]);
    EXPECT_EQ(b.hash, b.hash_from_scratch());
    EXPECT_EQ(b.set_ep_square(0), sq("e3"));
    EXPECT_EQ(b.ep_square, 0);
    EXPECT_EQ(b.hash, h);

    b.set_castle_right(WHITE_KINGSIDE_RIGHT, false);
    EXPECT_EQ(b.castle_flags, 0xC4);
    EXPECT_EQ(b.hash, h ^ zobrist_castle[1]);
    b.set_castle_right(WHITE_KINGSIDE_RIGHT, false); // no such right any more: a no-op
    EXPECT_EQ(b.hash, h ^ zobrist_castle[1]);
    b.set_castle_right(BLACK_QUEENSIDE_RIGHT, false);
    EXPECT_EQ(b.castle_flags, 0x84);
    EXPECT_EQ(b.hash, b.hash_from_scratch());
    b.set_castle_right(WHITE_KINGSIDE_RIGHT, true);
    b.set_castle_right(BLACK_QUEENSIDE_RIGHT, true);
    EXPECT_EQ(b.castle_flags, 0xCC);
    EXPECT_EQ(b.hash, h);
}

TEST(CoreBoard, PieceValuesAndSquareTables)
{
    const struct {
        Kind k;
        int value;
    } values[] = {{PAWN, 100}, {ROOK, 600}, {KNIGHT, 400}, {BISHOP, 400}, {QUEEN, 1200}, {KING, 0}, {NULL_KIND, 0}};
    for (const auto& v : values)
        EXPECT_EQ(piece_value(v.k), v.value) << v.k;

    // A lone piece's psq_sum is its table entry as its owner reads the board.
    const struct {
        Kind k;
        Color c;
        const char* square;
        int psq;
    } cases[] = {
        {PAWN, WHITE, "d2", -25},  {PAWN, BLACK, "d7", -25},  {PAWN, WHITE, "e7", 70},   {PAWN, BLACK, "e2", 70},
        {KNIGHT, WHITE, "a1", -50}, {KNIGHT, BLACK, "a8", -50}, {QUEEN, WHITE, "h4", -5}, {QUEEN, WHITE, "a4", 0},
        {QUEEN, BLACK, "h5", -5},  {QUEEN, BLACK, "a5", 0},   {BISHOP, WHITE, "b2", 5},  {ROOK, BLACK, "d4", 0},
        {KING, WHITE, "g1", 0},    {KING, BLACK, "e4", 0},
    };
    for (const auto& c : cases) {
        Board b;
        b.set_piece(c.k, c.c, sq(c.square));
        EXPECT_EQ(b.psq_sum[c.c], c.psq) << c.k << " " << c.c << " " << c.square;
        EXPECT_EQ(b.psq_sum[other_color(c.c)], 0);
        EXPECT_EQ(b.material[c.c], piece_value(c.k));
        EXPECT_EQ(b.psq_sum[c.c], PieceSquareTables::piece_square_table[c.k][relative_square(c.c, sq(c.square))]);
    }
}

TEST(CoreBoardDeathTest, PrimitivesRefuseBadArguments)
{
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_DEATH(
        {
            Board b = from_fen(START_FEN);
            b.set_piece(QUEEN, WHITE, sq("e2"));
        },
        "Assertion failed: ~occupied & masks_0\\[idx\\]");
    EXPECT_DEATH(
        {
            Board b;
            b.set_piece(NULL_KIND, WHITE, sq("e2"));
        },
        "Assertion failed: k != NULL_KIND");
    EXPECT_DEATH(
        {
            Board b;
            b.set_piece(PAWN, NULL_COLOR, sq("e2"));
        },
        "Assertion failed: c == BLACK \\|\\| c == WHITE");
}

TEST(CoreAttacks, AttackSetOfTheInitialPosition)
{
    const Board b = from_fen(START_FEN);
    EXPECT_EQ(b.attack_set(WHITE), RANK_3);
    EXPECT_EQ(b.attack_set(BLACK), RANK_6);
}

TEST(CoreAttacks, AttackSetCoversEveryPieceKind)
{
    // One white piece of each kind; every attacked square outside white's own counts.
    const Board b = from_fen("R6k/8/8/8/4P3/8/P4N2/1B2K2Q w - - 0 1");
    const Bitboard expected = squares({"b3", "d5", "f5"})                                         // pawns
                              | (squares({"b8", "c8", "d8", "e8", "f8", "g8", "h8"}) |            // rook a8
                                 squares({"a7", "a6", "a5", "a4", "a3"}))                         // (a2 own)
                              | squares({"d1", "h1", "d3", "h3", "e4", "g4"})                     // knight f2
                              | squares({"a2", "c2", "d3", "e4"})                                 // bishop b1
                              | squares({"g1", "f1", "e1", "h2", "h3", "h4", "h5", "h6", "h7", "h8", // queen h1
                                         "g2", "f3", "e4"})
                              | squares({"d1", "f1", "d2", "e2", "f2"});                          // king e1
    const Bitboard own = b.pieces(WHITE);
    EXPECT_EQ(b.attack_set(WHITE), expected & ~own);
}

TEST(CoreAttacks, InCheck)
{
    const struct {
        const char* fen;
        Color c;
        bool check;
    } cases[] = {
        {"4r2k/8/8/8/8/8/8/4K3 w - - 0 1", WHITE, true},    // rook down an open file
        {"4q2k/8/8/8/8/8/8/4K3 w - - 0 1", WHITE, true},    // queen likewise
        {"7k/8/8/8/8/8/8/r3K3 w - - 0 1", WHITE, true},     // along the rank
        {"7k/8/8/8/b7/8/8/4K3 w - - 0 1", WHITE, false},    // bishop a4 is off the diagonal
        {"7k/8/8/b7/8/8/8/4K3 w - - 0 1", WHITE, true},     // bishop a5
        {"7k/8/8/8/8/8/8/4K2q w - - 0 1", WHITE, true},     // queen on the rank
        {"7k/8/8/8/8/3n4/8/4K3 w - - 0 1", WHITE, true},    // knight d3
        {"7k/8/8/8/8/8/3k4/4K3 w - - 0 1", WHITE, true},    // adjacent king
        {"7k/8/8/8/8/8/3p4/4K3 w - - 0 1", WHITE, true},    // black pawn d2 attacks e1
        {"7k/8/8/8/8/8/3p4/2K5 w - - 0 1", WHITE, true},    // ... and c1
        {"7k/8/8/8/8/8/3P4/4K3 w - - 0 1", WHITE, false},   // a white pawn never does
        {"7k/8/8/8/8/8/4p3/4K3 w - - 0 1", WHITE, false},   // nor a pawn straight ahead
        {"7k/8/8/8/8/8/8/p3K3 w - - 0 1", WHITE, false},    // a pawn is no rook
        {"7k/8/8/8/8/4R3/8/4K3 b - - 0 1", BLACK, false},   // tested colour's king only
        {"4k3/8/8/8/8/8/5P2/4K3 b - - 0 1", BLACK, false},
        {"4k3/3P4/8/8/8/8/8/4K3 b - - 0 1", BLACK, true},   // white pawn d7 attacks e8
        {"4k3/4P3/8/8/8/8/8/4K3 b - - 0 1", BLACK, false},
        {"7k/6P1/8/8/8/8/8/4K3 b - - 0 1", BLACK, true},    // g7 attacks h8
        {"P6k/8/8/8/8/8/8/4K3 b - - 0 1", BLACK, false},    // no wrap from the a-file
        {"7k/P7/8/8/8/8/8/4K3 b - - 0 1", BLACK, false},
        {"k7/7P/8/8/8/8/8/4K3 b - - 0 1", BLACK, false},    // nor from the h-file
        {"4k3/8/8/8/8/8/8/K6p w - - 0 1", WHITE, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(in_check(from_fen(c.fen), c.c), c.check) << c.fen;
}

TEST(CoreAttacks, BlockersStopTheRook)
{
    // King e1, enemy rook e8: in check unless any piece of either colour stands between.
    const Board open = from_fen("4r2k/8/8/8/8/8/8/4K3 w - - 0 1");
    ASSERT_TRUE(in_check(open, WHITE));
    for (int s = sq("e2"); s <= sq("e7"); s += 8)
        for (const Color c : {WHITE, BLACK}) {
            Board b = open;
            b.set_piece(KNIGHT, c, s);
            EXPECT_FALSE(in_check(b, WHITE)) << "blocker on square " << s << " colour " << c;
        }
}
