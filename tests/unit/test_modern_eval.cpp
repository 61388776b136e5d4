// The modern evaluation by terms: colour symmetry and the terms that decide
// games (the network's tests are in test_nnue.cpp).
#include <gtest/gtest.h>

#include <string>

#include "eval/modern/eval.h"
#include "notation/notation.h"
#include "support.h"

namespace {

// Positions with every kind of term on the board.
const char* const VARIED_POSITIONS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r1bq1rk1/pp2bppp/2n1pn2/2pp4/2PP4/2NBPN2/PP3PPP/R1BQ1RK1 b - - 0 1",
    "6k1/5p2/6p1/8/3P4/8/5PPP/6K1 w - - 0 1",
    // Threats: pieces attacked by pawns, minors and rooks, hanging
    // pieces, pawn pushes that attack, safe checks on both kings.
    "r2q1rk1/pp1b1ppp/2n1pn2/3p4/1bPP4/2NBPN2/PPQ2PPP/R1B2RK1 w - - 0 1",
    "2kr3r/ppp2ppp/2n5/3qp1B1/1b1P2n1/2N2N2/PPP1QPPP/R3K2R b KQ - 0 1",
    "r1b1k2r/ppq2ppp/2n1p3/3pP3/1b1P1B2/2N2N2/PP3PPP/R2QKB1R w KQkq - 0 1",
    "6k1/pp3ppp/4p3/2q5/8/1P2Q3/P4PPP/3R2K1 b - - 0 1",
    // Passed pawns: a rook behind, a free and a blocked way, a pawn
    // ending with a pawn outside the enemy king's square.
    "8/1R3pk1/6p1/P7/8/r7/5PPP/6K1 w - - 0 1",
    "8/5k2/8/3P4/3r4/8/3R1K2/8 b - - 0 1",
    "8/8/k7/4P3/8/8/6K1/8 w - - 0 1",
    "8/p7/8/8/8/7k/8/K7 b - - 0 1",
};

TEST(ModernEval, TheSameForEitherColour)
{
    for (const char* fen : VARIED_POSITIONS) {
        const std::string m = test_support::colours_swapped(fen);
        EXPECT_EQ(modern_eval::evaluate(from_fen(fen)), modern_eval::evaluate(from_fen(m))) << fen << " / " << m;
    }
}

TEST(ModernEval, TermsThatDecideGames)
{
    const auto eval = [](const char* fen) { return modern_eval::evaluate(from_fen(fen)); };
    // A piece up is far ahead; bare kings and a lone minor piece are draws.
    EXPECT_EQ(0, eval("4k3/8/8/8/8/8/8/3NK3 w - - 0 1"));
    EXPECT_GT(eval("4k3/pppp4/8/8/8/8/PPPP4/3RK3 w - - 0 1"), 300);
    // A passed pawn on the sixth is worth more than one on the third.
    EXPECT_GT(eval("4k3/8/1P6/8/8/8/8/4K3 w - - 0 1"), eval("4k3/8/8/8/8/1P6/8/4K3 w - - 0 1"));
    // The bishop pair.
    EXPECT_GT(eval("4k3/pppp4/8/8/8/8/PPPP4/2BBK3 w - - 0 1"), eval("4k3/pppp4/8/8/8/8/PPPP4/2BNK3 w - - 0 1"));
}

TEST(ModernEval, RuleOfTheSquare)
{
    // A pawn ending whose passed pawn promotes when the defending king is
    // outside its square, after the move: the side to move decides. Seen
    // from white either way, the two differ by much more than having the move.
    struct Case {
        const char* position; // white's pieces; the side to move is appended
        bool unstoppable_white_to_move, unstoppable_black_to_move;
    };
    for (const Case& c : {
             Case{"8/8/k7/4P3/8/8/8/7K", true, false},   // e5 against a6: e6, Kb7, e7, Kc7, e8
             Case{"8/8/8/1k2P3/8/8/8/7K", false, false}, // b5 reaches d7 in time
             Case{"8/8/6k1/8/8/8/P7/7K", true, false},   // the double step: a4 and four more
             Case{"8/8/5k2/8/8/8/P7/7K", false, false},
             Case{"8/8/7k/8/8/8/P7/7K", true, true},
             Case{"4K3/8/k7/4P3/8/8/8/8", false, false}, // its own king stands in the way
         }) {
        const int white_to_move = modern_eval::evaluate(from_fen(std::string(c.position) + " w - - 0 1"));
        const int black_to_move = -modern_eval::evaluate(from_fen(std::string(c.position) + " b - - 0 1"));
        EXPECT_EQ(white_to_move > 400, c.unstoppable_white_to_move) << c.position << " w: " << white_to_move;
        EXPECT_EQ(black_to_move > 400, c.unstoppable_black_to_move) << c.position << " b: " << black_to_move;
    }
}

} // namespace
