// Making moves: every field a move touches, castling, the corner rule, en
// passant, promotion and the legality answer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/board.h"
#include "core/genmoves.h"
#include "notation/notation.h"
#include "tools/pgn.h"
#include "support.h"

namespace {

using test_support::sq;

// The generated move written as `coord` (e2e4, e7e8N).
Move generated(const Board& b, const std::string& coord)
{
    for (const Move& m : MoveVector(b))
        if (to_coord(m) == coord)
            return m;
    ADD_FAILURE() << coord << " is not generated in " << to_fen(b);
    return NULL_MOVE;
}

// Makes a generated move on a copy; the copy must then be consistent.
Board after(const Board& b, const std::string& coord, bool expect_legal = true)
{
    Board copy = b;
    EXPECT_EQ(copy.apply(generated(b, coord)), expect_legal) << coord << " in " << to_fen(b);
    if (expect_legal) {
        EXPECT_TRUE(copy.is_consistent()) << coord << " in " << to_fen(b);
    }
    return copy;
}

const char* const KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

// Positions walked two plies deep: castling either way, en passant,
// promotions with and without capture, rook captures on the corners, checks
// and a quiet middle game.
const char* const TWO_PLY_FENS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    KIWIPETE,
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "r3k2r/1P4P1/8/2pP4/8/8/1p4p1/R3K2R w KQkq c6 0 1",
};

} // namespace

TEST(CoreMakeMove, DoublePushFromTheInitialPosition)
{
    const Board start = from_fen(START_FEN);
    const Move m = generated(start, "e2e4");
    const Board b = after(start, "e2e4");
    EXPECT_EQ(b.ep_square, sq("e3"));
    EXPECT_EQ(b.half_move_clock, 0);
    EXPECT_EQ(b.full_move_number, start.full_move_number);
    EXPECT_EQ(b.to_move, BLACK);
    EXPECT_EQ(b.hash, b.hash_from_scratch());
    EXPECT_EQ(b.kind_at(sq("e4")), PAWN);
    EXPECT_EQ(b.kind_at(sq("e2")), NULL_KIND);
    EXPECT_EQ(b.last_move, m);
    EXPECT_EQ(b.last_move.piece(), PAWN);
    EXPECT_EQ(b.last_move.mover(), WHITE);
    EXPECT_EQ(b.pawn_file_count[WHITE][4], 1);

    // The square is cleared by the next move, and set again by a black double push.
    const Board b2 = after(b, "c7c5");
    EXPECT_EQ(b2.ep_square, sq("c6"));
    EXPECT_EQ(after(b2, "g1f3").ep_square, 0);
    EXPECT_EQ(after(b, "c7c6").ep_square, 0);
}

TEST(CoreMakeMove, Clocks)
{
    const Board start = from_fen(START_FEN);
    const Board b1 = after(start, "g1f3");
    EXPECT_EQ(b1.half_move_clock, 1);
    EXPECT_EQ(b1.full_move_number, 1);
    const Board b2 = after(b1, "g8f6");
    EXPECT_EQ(b2.half_move_clock, 2);
    EXPECT_EQ(b2.full_move_number, 2);

    // A capture or a pawn move resets the half-move clock.
    const Board mid = from_fen("4k3/8/8/3p4/8/2N5/4P3/4K3 w - - 17 40");
    EXPECT_EQ(after(mid, "c3d5").half_move_clock, 0);
    EXPECT_EQ(after(mid, "e2e3").half_move_clock, 0);
    EXPECT_EQ(after(mid, "c3b5").half_move_clock, 18);
    EXPECT_EQ(after(mid, "c3b5").full_move_number, 40);
}

TEST(CoreMakeMove, CastlingLegality)
{
    const struct {
        const char* fen;
        const char* move;
        bool legal;
    } cases[] = {
        {"4kr2/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1g1", false}, // f1 attacked
        {"6r1/k7/8/8/8/8/8/R3K2R w KQ - 0 1", "e1g1", false}, // g1 attacked
        {"4r1k1/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1g1", false}, // in check
        {"4r1k1/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1c1", false},
        {"1r2k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1c1", true},  // only b1 attacked
        {"2r1k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1c1", false}, // c1 attacked
        {"3rk3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1c1", false},  // d1 attacked
        {"7k/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1g1", true},
        {"r3k2r/8/8/8/8/8/8/4K1R1 b kq - 0 1", "e8g8", false}, // g8 attacked
        {"r3k2r/8/8/8/8/8/8/4K1R1 b kq - 0 1", "e8c8", true},
        {"r3k2r/8/8/8/8/8/8/1R2K3 b kq - 0 1", "e8c8", true},  // only b8 attacked
        {"r3k2r/8/8/8/8/8/8/3RK3 b kq - 0 1", "e8c8", false},
    };
    for (const auto& c : cases)
        after(from_fen(c.fen), c.move, c.legal);
}

TEST(CoreMakeMove, CastlingMovesKingAndRook)
{
    const Board w = after(from_fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 5 9"), "e1c1");
    EXPECT_EQ(w.castle_flags, 0xC0 | 0x02);
    EXPECT_EQ(w.kind_at(sq("c1")), KING);
    EXPECT_EQ(w.kind_at(sq("d1")), ROOK);
    EXPECT_EQ(w.kind_at(sq("a1")), NULL_KIND);
    EXPECT_EQ(w.kind_at(sq("e1")), NULL_KIND);
    EXPECT_EQ(w.kind_at(sq("h1")), ROOK);
    EXPECT_EQ(w.to_move, BLACK);
    EXPECT_EQ(w.half_move_clock, 6);
    EXPECT_EQ(w.ep_square, 0);

    const Board b = after(w, "e8g8");
    EXPECT_EQ(b.castle_flags, 0x10 | 0x02);
    EXPECT_EQ(b.kind_at(sq("g8")), KING);
    EXPECT_EQ(b.kind_at(sq("f8")), ROOK);
    EXPECT_EQ(b.kind_at(sq("h8")), NULL_KIND);
    EXPECT_EQ(b.kind_at(sq("a8")), ROOK);
    EXPECT_EQ(b.to_move, WHITE);
    EXPECT_EQ(b.full_move_number, 10);

    const Board wk = after(from_fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"), "e1g1");
    EXPECT_EQ(wk.castle_flags, 0xC0 | 0x01);
    EXPECT_EQ(wk.kind_at(sq("f1")), ROOK);
    const Board bq = after(from_fen("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1"), "e8c8");
    EXPECT_EQ(bq.castle_flags, 0x0C | 0x20);
    EXPECT_EQ(bq.kind_at(sq("d8")), ROOK);
}

TEST(CoreMakeMove, CastlingRightsFollowTheCorners)
{
    const char* const both = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
    const char* const both_black = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1";
    const struct {
        const char* fen;
        const char* move;
        int flags;
    } cases[] = {
        {both, "a1a2", 0xC8},       // rook leaves a1: right 0 only
        {both, "h1h2", 0xC4},       // rook leaves h1: right 1 only
        {both, "e1e2", 0xC0},       // king move: both of white's rights
        {both, "e1f1", 0xC0},
        {both, "a1a8", 0x88},       // rook takes rook: both corners
        {both, "h1h8", 0x44},
        {both_black, "e8d7", 0x0C},
        {both_black, "h8h1", 0x44},
        {both_black, "a8a3", 0x8C},
        {"r3k2r/8/6N1/8/8/8/8/R3K2R w KQkq - 0 1", "g6h8", 0x4C},  // knight takes the h8 rook
        {"r3k2r/1P6/8/8/8/8/8/R3K2R w KQkq - 0 1", "b7a8Q", 0x8C}, // promotion takes the a8 rook
        {"r3k2r/8/8/8/8/8/R7/4K2R w Kkq - 0 1", "a2a3", 0xC8},     // a rook off its corner
        {"r3k2b/8/6N1/8/8/8/8/R3K2R w KQkq - 0 1", "g6h8", 0xCC},  // a bishop on h8 is no rook
    };
    for (const auto& c : cases) {
        const Board b = after(from_fen(c.fen), c.move);
        EXPECT_EQ(b.castle_flags, c.flags) << c.fen << " " << c.move;
    }

    // A king move toggles each of the two rights' keys exactly once.
    const Board before = from_fen(both);
    const Board k = after(before, "e1d1");
    EXPECT_EQ(k.hash, before.hash ^ zobrist_turn ^ zobrist_castle[0] ^ zobrist_castle[1] ^
                          piece_key(WHITE, KING, sq("e1")) ^ piece_key(WHITE, KING, sq("d1")));
}

TEST(CoreMakeMove, EnPassant)
{
    const Board w = after(from_fen("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1"), "e5d6");
    EXPECT_EQ(w.kind_at(sq("d6")), PAWN);
    EXPECT_EQ(w.color_at(sq("d6")), WHITE);
    EXPECT_EQ(w.kind_at(sq("d5")), NULL_KIND);
    EXPECT_EQ(w.kind_at(sq("e5")), NULL_KIND);
    EXPECT_EQ(w.ep_square, 0);
    EXPECT_EQ(w.piece_count[BLACK][PAWN], 0);
    EXPECT_EQ(w.material[BLACK], 0);
    EXPECT_EQ(w.pawn_file_count[WHITE][3], 1);
    EXPECT_EQ(w.pawn_file_count[WHITE][4], 0);

    const Board b = after(from_fen("4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1"), "e4d3");
    EXPECT_EQ(b.kind_at(sq("d3")), PAWN);
    EXPECT_EQ(b.kind_at(sq("d4")), NULL_KIND);
    EXPECT_EQ(b.piece_count[WHITE][PAWN], 0);
    EXPECT_EQ(b.ep_square, 0);

    // Taking en passant can open the king's rank.
    after(from_fen("8/8/8/KPp4r/8/8/8/7k w - c6 0 1"), "b5c6", false);
}

TEST(CoreMakeMove, PromotionAndCaptureSums)
{
    const Board start = from_fen("7k/4P3/8/8/8/8/8/4K3 w - - 0 1");
    const Board n = after(start, "e7e8N");
    EXPECT_EQ(n.kind_at(sq("e8")), KNIGHT);
    EXPECT_EQ(n.material[WHITE], 400);
    EXPECT_EQ(start.psq_sum[WHITE], 70);
    EXPECT_EQ(n.psq_sum[WHITE], -30);
    EXPECT_EQ(n.pawn_hash, 0u);
    EXPECT_EQ(n.piece_count[WHITE][PAWN], 0);
    EXPECT_EQ(n.piece_count[WHITE][KNIGHT], 1);
    EXPECT_EQ(n.pawn_file_count[WHITE][4], 0);

    // Capturing and promoting at once.
    const Board q = after(from_fen("3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1"), "e7d8Q");
    EXPECT_EQ(q.kind_at(sq("d8")), QUEEN);
    EXPECT_EQ(q.material[WHITE], 1200);
    EXPECT_EQ(q.material[BLACK], 0);
    EXPECT_EQ(q.psq_sum[BLACK], 0);
    EXPECT_EQ(q.piece_count[BLACK][ROOK], 0);

    // A capture takes the captured piece's value and table entry off its owner.
    const Board cap = from_fen("4k3/8/8/3n4/8/8/6B1/4K3 w - - 0 1");
    const Board x = after(cap, "g2d5");
    EXPECT_EQ(cap.material[BLACK], 400);
    EXPECT_EQ(x.material[BLACK], 0);
    EXPECT_EQ(x.psq_sum[BLACK], 0);
    EXPECT_EQ(x.material[WHITE], 400);
    EXPECT_EQ(x.psq_sum[WHITE], 10); // bishop on d5
}

TEST(CoreMakeMove, MovesThatLeaveTheKingAttacked)
{
    const Board pinned = from_fen("4r2k/8/8/8/8/8/4N3/4K3 w - - 0 1");
    after(pinned, "e2c3", false);
    after(pinned, "e1d1", true);
    const Board king = from_fen("4r2k/8/8/8/8/8/8/3K4 w - - 0 1");
    after(king, "d1e1", false);
    after(king, "d1e2", false);
    after(king, "d1c1", true);
    // A capture that answers the check is legal; a move that ignores it is not.
    const Board check = from_fen("7k/8/8/8/8/8/4q3/4K2R w K - 0 1");
    after(check, "e1e2", true);
    after(check, "h1h2", false);
}

TEST(CoreMakeMoveDeathTest, MovesThatDoNotBelongToThePositionStopTheProgram)
{
#ifndef TORVIK_SCREEN_MOVES
    GTEST_SKIP() << "the optimized build leaves these screens to where moves come in";
#endif
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    // Black to move could take the white king (white left it in check).
    const Board b = from_fen("4k3/8/8/8/8/8/8/r3K3 b - - 0 1");
    Board copy = b;
    EXPECT_DEATH(copy.apply(generated(b, "a1e1")), "Assertion failed: capture != KING");
    // A move onto an occupied square whose capture field is empty.
    const Move no_capture(sq("a1"), sq("e1"), BLACK, ROOK, NULL_KIND, NULL_KIND, 0);
    EXPECT_DEATH(copy.apply(no_capture), "Assertion failed: k != NULL_KIND");
}

// Leaving the check test out for moves off the screened squares must change
// neither a verdict nor a byte of the board made by make_from:
// two plies from each position, with pins on every kind of line, checks and
// en passant among them.
TEST(CoreMakeMove, ScreenedSquaresLeaveOutOnlyTestsThatCannotFail)
{
    std::vector<const char*> fens(std::begin(TWO_PLY_FENS), std::end(TWO_PLY_FENS));
    for (const char* extra : {"4r2k/8/8/8/8/8/4N3/4K3 w - - 0 1", "7k/8/8/8/8/8/4q3/4K1R1 w - - 0 1",
                              "7k/8/8/q7/8/8/3P4/4K3 w - - 0 1", "8/8/8/K2pP2r/8/8/8/7k w - d6 0 2"})
        fens.push_back(extra);
    const auto agree = [](const Board& b, const char* fen) {
        const Bitboard screen = screened_squares(b, b.side());
        for (const Move& m : MoveVector(b)) {
            Board plain = b;
            const bool legal = plain.apply(m);
            // The copy-and-make, on boards whose bytes were something else before.
            Board made{Board::Unset{}}, made_as{Board::Unset{}};
            std::memset(static_cast<void*>(&made), 0xa5, sizeof made);
            std::memset(static_cast<void*>(&made_as), 0x5a, sizeof made_as);
            ASSERT_EQ(made.make_from<SIDE_TO_MOVE>(b, m, screen), legal) << fen << " " << to_coord(m);
            ASSERT_EQ(b.side() == WHITE ? made_as.make_from<WHITE>(b, m, screen)
                                        : made_as.make_from<BLACK>(b, m, screen),
                      legal)
                << fen << " " << to_coord(m);
            for (const Board* other : {&made, &made_as}) {
                const void* plain_bytes = &plain;
                const void* other_bytes = other;
                ASSERT_EQ(std::memcmp(plain_bytes, other_bytes, sizeof plain), 0) << fen << " " << to_coord(m);
            }
        }
    };
    for (const char* fen : fens) {
        const Board root = from_fen(fen);
        agree(root, fen);
        for (const Move& m : MoveVector(root)) {
            Board b = root;
            if (b.apply(m))
                agree(b, fen);
        }
    }
}

// What make-move's screens catch never reaches it from outside: a move is
// made only once matched with a generated one, and a position whose side to
// move could take the king is refused.
TEST(CoreMakeMove, MovesThatDoNotBelongToThePositionAreRefusedWhereTheyComeIn)
{
    const Board start = from_fen(START_FEN);
    Move m;
    for (const char* text : {"e3e4", "e7e5", "a1a2", "e1e2", "g1g3", "e2e5"})
        EXPECT_FALSE(find_legal_move(start, text, m)) << text;
    Board b;
    EXPECT_FALSE(read_position(tokenize("4k3/8/8/8/8/8/8/r3K3 b - - 0 1"), false, b));
    // A capture read from a game must take the piece that stands there.
    const Board rook = from_fen("4k3/8/8/8/8/8/8/3rK3 w - - 0 1");
    const Move no_capture(sq("e1"), sq("d1"), WHITE, KING, NULL_KIND, NULL_KIND, 0);
    const Move wrong_kind(sq("e1"), sq("d1"), WHITE, KING, QUEEN, NULL_KIND, 0);
    for (const Move& bad : {no_capture, wrong_kind})
        EXPECT_FALSE(match_legal_move(rook, bad, m)) << to_coord(bad);
    EXPECT_TRUE(match_legal_move(rook, Move(sq("e1"), sq("d1"), WHITE, KING, ROOK, NULL_KIND, 0), m));
}

TEST(CoreMakeMove, EveryLegalMoveKeepsTheBoardConsistent)
{
    for (const char* fen : TWO_PLY_FENS) {
        const Board root = from_fen(fen);
        for (const Move& m : MoveVector(root)) {
            Board b = root;
            if (!b.apply(m))
                continue;
            ASSERT_TRUE(b.is_consistent()) << fen << " " << to_coord(m);
            ASSERT_EQ(b.last_move, m);
            for (const Move& r : MoveVector(b)) {
                Board c = b;
                if (c.apply(r)) {
                    ASSERT_TRUE(c.is_consistent()) << fen << " " << to_coord(m) << " " << to_coord(r);
                }
            }
        }
    }
}

namespace {

// Make-move step by step through the Board's primitives, as plainly as it can
// be written: the yardstick for the engine's own apply, whose usual moves take
// a shorter road.
bool apply_step_by_step(Board& b, const Move& m)
{
    const Color c = b.side(), o = other_color(c);
    const int from = m.from, to = m.to;
    const Kind kind = m.piece(), capture = m.captured(), promote = m.promotion();
    const auto corner_rule = [&] {
        const int corners[4] = {0, 7, 56, 63};
        for (int i = 0; i < 4; ++i)
            if (from == corners[i] || to == corners[i])
                b.set_castle_right(i, false);
    };
    b.half_move_clock = capture == NULL_KIND ? uint16_t(b.half_move_clock + 1) : uint16_t(0);
    if (c == BLACK)
        ++b.full_move_number;
    b.last_move = m;
    if (kind == PAWN) {
        b.half_move_clock = 0;
        if (m.en_passant)
            b.clear_piece(c == WHITE ? b.ep_square - 8 : b.ep_square + 8, o, PAWN);
        const bool double_push = c == WHITE ? (from >> 3 == 1 && to >> 3 == 3) : (from >> 3 == 6 && to >> 3 == 4);
        b.set_ep_square(double_push ? (c == WHITE ? from + 8 : from - 8) : 0);
        if (capture == ROOK)
            corner_rule();
    } else {
        b.set_ep_square(0);
        if (kind == KING) {
            b.set_castle_right(c == WHITE ? 0 : 2, false);
            b.set_castle_right(c == WHITE ? 1 : 3, false);
            const bool kingside = is_castle_kingside(m), queenside = is_castle_queenside(m);
            if (kingside || queenside) {
                const int rank = c == WHITE ? 0 : 56;
                const Bitboard path = kingside ? Bitboard(0x70) << rank : Bitboard(0x1C) << rank;
                if (b.attack_set(o) & path)
                    return false;
                b.clear_piece(rank + 4, c, KING);
                b.clear_piece(rank + (kingside ? 7 : 0), c, ROOK);
                b.set_piece(KING, c, rank + (kingside ? 6 : 2));
                b.set_piece(ROOK, c, rank + (kingside ? 5 : 3));
                b.set_to_move(o);
                b.castle_flags |= c == WHITE ? (kingside ? 0x01 : 0x02) : (kingside ? 0x10 : 0x20);
                return true;
            }
            if (capture == ROOK)
                corner_rule();
        } else if (kind == ROOK || capture == ROOK) {
            corner_rule();
        }
    }
    b.set_to_move(o);
    b.clear_piece(from, c, kind);
    if (b.occupied & masks_0[to])
        b.clear_piece(to, o, capture);
    b.set_piece(promote != NULL_KIND ? promote : kind, c, to);
    return !in_check(b, c);
}

void expect_same_position(const Board& a, const Board& b, const std::string& where)
{
    EXPECT_EQ(std::memcmp(a.by_color, b.by_color, sizeof a.by_color), 0) << where;
    EXPECT_EQ(std::memcmp(a.by_kind, b.by_kind, sizeof a.by_kind), 0) << where;
    EXPECT_EQ(a.occupied, b.occupied) << where;
    EXPECT_EQ(a.occupied_45, b.occupied_45) << where;
    EXPECT_EQ(a.occupied_90, b.occupied_90) << where;
    EXPECT_EQ(a.occupied_135, b.occupied_135) << where;
    EXPECT_EQ(a.to_move, b.to_move) << where;
    EXPECT_EQ(a.ep_square, b.ep_square) << where;
    EXPECT_EQ(a.castle_flags, b.castle_flags) << where;
    EXPECT_EQ(a.half_move_clock, b.half_move_clock) << where;
    EXPECT_EQ(a.full_move_number, b.full_move_number) << where;
    EXPECT_EQ(std::memcmp(&a.last_move, &b.last_move, sizeof(Move)), 0) << where;
    EXPECT_EQ(a.hash, b.hash) << where;
    EXPECT_EQ(a.pawn_hash, b.pawn_hash) << where;
    EXPECT_EQ(std::memcmp(a.material, b.material, sizeof a.material), 0) << where;
    EXPECT_EQ(std::memcmp(a.psq_sum, b.psq_sum, sizeof a.psq_sum), 0) << where;
    EXPECT_EQ(std::memcmp(a.piece_count, b.piece_count, sizeof a.piece_count), 0) << where;
    EXPECT_EQ(std::memcmp(a.pawn_file_count, b.pawn_file_count, sizeof a.pawn_file_count), 0) << where;
}

} // namespace

TEST(CoreMakeMove, EveryMoveMatchesTheStepByStepMake)
{
    for (const char* fen : TWO_PLY_FENS) {
        std::vector<Board> boards{from_fen(fen)};
        for (const Move& m : MoveVector(boards[0])) {
            Board b = boards[0];
            if (b.apply(m))
                boards.push_back(b);
        }
        for (const Board& root : boards)
            for (const Move& m : MoveVector(root)) {
                Board fast = root, plain = root, fixed{Board::Unset{}};
                const bool legal = fast.apply(m);
                const std::string where = to_fen(root) + " " + to_coord(m);
                ASSERT_EQ(legal, apply_step_by_step(plain, m)) << where;
                // The same move made as perft makes it: from the parent, with
                // the side to move fixed when compiling.
                const Bitboard screen = screened_squares(root, root.side());
                ASSERT_EQ(legal, root.side() == WHITE ? fixed.make_from<WHITE>(root, m, screen)
                                                      : fixed.make_from<BLACK>(root, m, screen))
                    << where;
                if (legal) {
                    expect_same_position(fast, plain, where);
                    expect_same_position(fixed, plain, where);
                    ASSERT_FALSE(HasFailure()) << "stopped at the first difference";
                }
            }
    }
}
