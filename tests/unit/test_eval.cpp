#include <gtest/gtest.h>

#include <string>

#include "eval/eval.h"
#include "eval/pawns.h"
#include "notation/notation.h"

// Every expected value below is worked out by hand from the evaluation rules;
// the comment of each case shows the arithmetic.

namespace {

int evaluate(const std::string& fen)
{
    Eval e(from_fen(fen));
    return e.evaluate();
}

struct FenScore {
    const char* fen;
    int score;
};

}  // namespace

// Whole evaluations, including the tempo bonus and the side-to-move sign.
TEST(Eval, WholePositions)
{
    const FenScore cases[] = {
        // Every term cancels; the side to move gets 10.
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 10},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", 10},
        // After 1.e4: psq e2 -25 -> e4 +13 = +38; mobility Bf1 2 -> 6 squares (+4 x 8),
        // Qd1 sees e2..h5 instead of e2 only (+3 x 4): +44. Pawns, rooks, bishops, queens,
        // kings unchanged. S = 82: black to move -82 + 10, white to move 82 + 10.
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", -72},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1", 92},
        // KNN v K is not a dead draw: material 800, psq Nb1 -40 Ng1 -40, mobility 3 x 6 + 3 x 6,
        // endgame kings e1 and e8 both read 30, no rights. S = 800 - 80 + 36 = 756.
        {"4k3/8/8/8/8/8/8/1N2K1N1 w - - 0 1", 766},
        {"4k3/8/8/8/8/8/8/1N2K1N1 b - - 0 1", -746},
        // KP v K: material 100, psq e2 -25, pawn e2 isolated -5 and passed on rank 2 +10,
        // endgame kings e1 30 and e6 (black's third rank) 50. S = 100 - 25 + 5 - 20 = 60.
        {"8/8/4k3/8/8/8/4P3/4K3 w - - 0 1", 70},
        // Dead draws score 0 with no tempo: K v K, KN v K, KB v KN (either side to move).
        {"8/8/4k3/8/8/4K3/8/8 w - - 0 1", 0},
        {"8/8/4k3/8/8/4K3/8/6N1 b - - 0 1", 0},
        {"8/2n5/4k3/8/8/4K3/8/2B5 w - - 0 1", 0},
        {"8/2n5/4k3/8/8/4K3/8/2B5 b - - 0 1", 0},
    };
    for (const FenScore& c : cases)
        EXPECT_EQ(evaluate(c.fen), c.score) << c.fen;
}

TEST(Eval, InsufficientMaterial)
{
    const struct {
        const char* fen;
        bool dead;
    } cases[] = {
        {"8/8/4k3/8/8/4K3/8/8 w - - 0 1", true},        // K v K
        {"8/8/4k3/8/8/4K3/8/6N1 w - - 0 1", true},      // KN v K
        {"8/2n5/4k3/8/8/4K3/8/2B5 w - - 0 1", true},    // KB v KN
        {"8/8/4k3/8/8/4K3/8/1N4N1 w - - 0 1", false},   // KNN v K
        {"8/8/4k3/8/8/4K3/8/2B2B2 w - - 0 1", false},   // KBB v K
        {"8/8/4k3/8/8/4K3/7p/8 w - - 0 1", false},      // K v KP
        {"8/8/4k3/8/8/4K3/8/7R w - - 0 1", false},      // KR v K
        {"8/8/4k3/8/8/4K3/8/3Q4 w - - 0 1", false},     // KQ v K
    };
    for (const auto& c : cases) {
        Eval e(from_fen(c.fen));
        EXPECT_EQ(e.insufficient_material(), c.dead) << c.fen;
    }
}

// Rook +40 on a file without own pawns, +20 with one, and +50 on the seventh rank.
TEST(Eval, RookTerm)
{
    const struct {
        const char* fen;
        Color c;
        int score;
    } cases[] = {
        {"4k3/R7/8/8/8/8/8/4K3 w - - 0 1", WHITE, 90},        // a7, no a-pawn: 40 + 50
        {"4k3/7p/8/8/8/8/7r/4K3 b - - 0 1", BLACK, 70},       // h2, one h-pawn: 20 + 50
        {"4k3/8/8/8/8/P7/P7/R3K3 w - - 0 1", WHITE, 0},       // two own a-pawns
        {"4k3/p7/8/8/8/8/8/R3K3 w - - 0 1", WHITE, 40},       // only enemy pawns on the file
        {"4k3/R6R/8/8/8/8/7P/4K3 w - - 0 1", WHITE, 160},     // a7 40 + 50, h7 20 + 50
        {"4k3/8/8/8/8/8/r7/4K3 w - - 0 1", WHITE, 0},         // black rook is not white's
    };
    for (const auto& c : cases) {
        Eval e(from_fen(c.fen));
        EXPECT_EQ(e.rooks(c.c), c.score) << c.fen;
    }
}

// Trapped-bishop penalties and the pair bonus (+50 once, whatever the count).
TEST(Eval, BishopTerm)
{
    const struct {
        const char* fen;
        Color c;
        int score;
    } cases[] = {
        {"4k3/B7/1p6/8/8/8/8/4K3 w - - 0 1", WHITE, -150},     // a7 with black b6
        {"4k3/B7/8/8/8/8/8/4K3 w - - 0 1", WHITE, 0},          // a7, no b6 pawn
        {"4k3/B7/1P6/8/8/8/8/4K3 w - - 0 1", WHITE, 0},        // b6 pawn is white's own
        {"4k3/8/1B6/p1p5/8/8/8/4K3 w - - 0 1", WHITE, 0},      // b6 is never a trap square
        {"4k3/8/7B/6p1/8/8/8/4K3 w - - 0 1", WHITE, -75},      // h6 with g5
        {"4k3/8/8/8/8/6P1/7b/4K3 b - - 0 1", BLACK, -150},     // h2 with white g3
        {"4k3/8/8/8/1P6/b7/8/4K3 b - - 0 1", BLACK, -75},      // a3 with white b4
        {"4k3/B6B/1p4p1/8/8/8/8/4K3 w - - 0 1", WHITE, -250},  // -150 - 150 + pair 50
        {"4k3/8/8/8/8/8/8/1BBBK3 w - - 0 1", WHITE, 50},       // three bishops: pair once
        {"4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1", WHITE, 50},       // the usual pair
    };
    for (const auto& c : cases) {
        Eval e(from_fen(c.fen));
        EXPECT_EQ(e.bishops(c.c), c.score) << c.fen;
    }
}

// Queen +20 on a file without own pawns, +10 with one.
TEST(Eval, QueenTerm)
{
    const struct {
        const char* fen;
        Color c;
        int score;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/Q3K3 w - - 0 1", WHITE, 20},
        {"4k3/8/8/8/8/8/P7/Q3K3 w - - 0 1", WHITE, 10},
        {"4k3/8/8/8/8/P7/P7/Q3K3 w - - 0 1", WHITE, 0},
        {"3qk3/3p4/8/8/8/8/8/4K2q b - - 0 1", BLACK, 30},  // d8 with one d-pawn 10, h1 20
    };
    for (const auto& c : cases) {
        Eval e(from_fen(c.fen));
        EXPECT_EQ(e.queens(c.c), c.score) << c.fen;
    }
}

// Rooks 4 per square along rank and file, knights 6 per empty-board move,
// bishops 8 per diagonal square, queens 4 per square; the first occupied
// square of a line counts whatever its colour.
TEST(Eval, Mobility)
{
    Eval e(from_fen("3qk3/8/8/8/3B4/8/8/R3K1N1 w - - 0 1"));
    // Ra1: b1 c1 d1 e1(K) + a2..a8 = 11 x 4 = 44. Ng1: e2 f3 h3 = 3 x 6 = 18.
    // Bd4: c3 b2 a1 e5 f6 g7 h8 + c5 b6 a7 e3 f2 g1(N) = 13 x 8 = 104. Total 166.
    EXPECT_EQ(e.mobility(WHITE), 166);
    // Qd8: c8 b8 a8 e8(K) + d7 d6 d5 d4(B) + c7 b6 a5 + e7 f6 g5 h4 = 15 x 4 = 60.
    EXPECT_EQ(e.mobility(BLACK), 60);

    // Knight counts do not depend on the position: Na1 has 2 moves, Nd4 8.
    Eval knights(from_fen("4k3/8/8/8/3N4/8/8/N3K3 w - - 0 1"));
    EXPECT_EQ(knights.mobility(WHITE), (2 + 8) * 6);
}

namespace {

// Every move of a walk to `depth` plies: the mobility carried over each move
// is the mobility worked out afresh.
void expect_carried_mobility(const Board& b, const Mobility& mobility, int depth)
{
    for (const Move& m : MoveVector(b)) {
        Board c = b;
        if (!c.apply(m))
            continue;
        const Mobility carried = mobility.after(b, c, m);
        const Mobility fresh = Mobility::of_board(c);
        ASSERT_EQ(carried.of[WHITE], fresh.of[WHITE]) << to_fen(b) << " " << m.from << "-" << m.to;
        ASSERT_EQ(carried.of[BLACK], fresh.of[BLACK]) << to_fen(b) << " " << m.from << "-" << m.to;
        if (depth > 1)
            expect_carried_mobility(c, fresh, depth - 1);
    }
}

}  // namespace

// Captures, en passant, promotions and castling of both colours, three plies deep.
TEST(Eval, MobilityCarriedOverMoves)
{
    const char* fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "rnbqkb1r/pp1p1ppp/4pn2/2pP4/2P5/8/PP2PPPP/RNBQKBNR w KQkq c6 0 4",
    };
    for (const char* fen : fens) {
        const Board b = from_fen(fen);
        expect_carried_mobility(b, Mobility::of_board(b), 3);
        EXPECT_EQ(Mobility::of_board(b).of[WHITE], Eval(b).mobility(WHITE)) << fen;
        EXPECT_EQ(Mobility::of_board(b).of[BLACK], Eval(b).mobility(BLACK)) << fen;
    }
}

// King placement by phase plus the castling bonus: 65 castled king side, 25
// castled queen side, 10 with any right left, 0 otherwise.
TEST(Eval, KingSafety)
{
    const struct {
        const char* fen;
        uint8_t extra_flags;
        Color c;
        int score;
    } cases[] = {
        // Start position: e1 reads 0 in the middle-game table; rights 10.
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0, WHITE, 10},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w Kkq - 0 1", 0, WHITE, 10},
        // Castled king side, king g1 reads 40: 65 + 40.
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQ1RK1 w kq - 0 1", WHITE_CASTLED_KINGSIDE, WHITE, 105},
        // Castled queen side, king c1 reads 40: 25 + 40.
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/2KR1BNR w kq - 0 1", WHITE_CASTLED_QUEENSIDE, WHITE, 65},
        // King side castling wins over queen side and over rights left.
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQ1RK1 w Qkq - 0 1",
         WHITE_CASTLED_KINGSIDE | WHITE_CASTLED_QUEENSIDE, WHITE, 105},
        // Black castled king side, king g8 reads 40: 65 + 40.
        {"rnbq1rk1/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQ - 0 1", BLACK_CASTLED_KINGSIDE, BLACK, 105},
        // No rights, not castled: e1 0, f1 -20, e2 (second rank) -20.
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w kq - 0 1", 0, WHITE, 0},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQ1KNR w kq - 0 1", 0, WHITE, -20},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPKPPP/RNBQ1BNR w kq - 0 1", 0, WHITE, -20},
        // Endgame table: lone kings, e4 reads 60, a1 0; black a8 (its a1) 0, d5 (its d4) 60.
        {"8/8/8/8/4K3/8/8/k7 w - - 0 1", 0, WHITE, 60},
        {"8/8/8/8/8/8/8/K6k w - - 0 1", 0, WHITE, 0},
        {"k7/8/8/8/8/8/8/7K w - - 0 1", 0, BLACK, 0},
        {"8/8/8/3k4/8/8/8/7K w - - 0 1", 0, BLACK, 60},
        // No king: nothing.
        {"8/8/8/8/8/8/8/7K w - - 0 1", 0, BLACK, 0},
    };
    for (const auto& c : cases) {
        Board b = from_fen(c.fen);
        b.castle_flags |= c.extra_flags;
        Eval e(b);
        e.phase = e.game_phase();
        EXPECT_EQ(e.king_safety(c.c), c.score) << c.fen;
    }
}

// The has-castled mark set by making the castling move is what earns the bonus.
TEST(Eval, CastlingMoveEarnsBonus)
{
    Board b = from_fen("r3k2r/pppppppp/2nbqn2/8/8/2NBQN2/PPPPPPPP/R3K2R w KQkq - 0 1");
    Move castle;
    ASSERT_TRUE(find_legal_move(b, "e1g1", castle));
    ASSERT_TRUE(b.apply(castle));
    Eval e(b);
    e.evaluate();
    EXPECT_EQ(e.phase, Eval::MIDDLE_GAME);
    EXPECT_EQ(e.king_safety(WHITE), 65 + 40);  // king g1
    EXPECT_EQ(e.king_safety(BLACK), 10 + 0);   // rights left, king e8
}

// Endgame exactly when both sides have at most three pieces besides pawns and
// king; four on one side keep the middle game for both.
TEST(Eval, GamePhase)
{
    const struct {
        const char* fen;
        Eval::Phase phase;
        int black_king;  // king_safety(BLACK): e8 reads 0 in the middle game, 30 in the endgame
    } cases[] = {
        {"r1b1k3/pppp4/8/8/8/8/PPPP4/R1B1K2N w - - 0 1", Eval::ENDGAME, 30},       // 3 v 2
        {"rnb1k3/8/8/8/8/8/8/R1B1K2N w - - 0 1", Eval::ENDGAME, 30},               // 3 v 3
        {"rnb1k3/8/8/8/8/8/8/RQB1K2N w - - 0 1", Eval::MIDDLE_GAME, 0},            // 4 v 3
        {"4k3/8/8/8/8/8/8/RQBNK3 w - - 0 1", Eval::MIDDLE_GAME, 0},                // 4 v 0
        {"4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1", Eval::ENDGAME, 30},        // pawns do not count
    };
    for (const auto& c : cases) {
        Eval e(from_fen(c.fen));
        e.evaluate();
        EXPECT_EQ(e.phase, c.phase) << c.fen;
        EXPECT_EQ(e.game_phase(), c.phase) << c.fen;
        EXPECT_EQ(e.king_safety(BLACK), c.black_king) << c.fen;
    }
}

TEST(Eval, MajorsAndMinors)
{
    Eval e(from_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN1 w Qkq - 0 1"));
    EXPECT_EQ(e.majors[WHITE], 2);  // Ra1 + Qd1
    EXPECT_EQ(e.minors[WHITE], 4);
    EXPECT_EQ(e.majors[BLACK], 3);
    EXPECT_EQ(e.minors[BLACK], 4);
}

// Making an Eval and evaluating leaves the caller's board alone.
TEST(Eval, BoardUntouched)
{
    const Board b = from_fen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    const Board copy = b;
    Eval e(b);
    e.evaluate();
    EXPECT_EQ(to_fen(b), to_fen(copy));
    EXPECT_EQ(b.hash, copy.hash);
    EXPECT_EQ(b.castle_flags, copy.castle_flags);
}
