// Move generation: the fixed order, the fields of each move, and captures only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/genmoves.h"
#include "notation/notation.h"

namespace {

// Keeps the order of the list, so comparing two results checks the generation order as well as the
// moves.
std::vector<std::string> coords(const MoveVector& mv)
{
    std::vector<std::string> out;
    for (const Move& m : mv)
        out.push_back(to_coord(m));
    return out;
}

// These moves are not yet tested for legality: a move that leaves the king attacked is listed too,
// and only Board::apply turns it down.
std::vector<std::string> all_moves(const char* fen) { return coords(MoveVector(from_fen(fen))); }

std::vector<std::string> captures(const char* fen)
{
    MoveVector mv;
    gen_captures(from_fen(fen), mv);
    return coords(mv);
}

// Compares the whole text, so a promotion is found only with its piece letter: "e7e8" does not
// match "e7e8Q".
bool contains(const std::vector<std::string>& list, const std::string& m)
{
    for (const auto& x : list)
        if (x == m)
            return true;
    return false;
}

// Shared by the tests that check a property of every generated move rather than a fixed list. The
// last two entries hold an en passant capture for White and for Black.
const char* const POSITIONS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1",
    "4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1",
};

} // namespace

TEST(CoreGenMoves, InitialPositionOrder)
{
    // Squares count from a1 = 0 along the ranks, so a2a3 (to 16) comes before a2a4 (to 24), and
    // the b1 knight comes before the g1 knight.
    const std::vector<std::string> expected = {
        "a2a3", "a2a4", "b2b3", "b2b4", "c2c3", "c2c4", "d2d3", "d2d4", "e2e3", "e2e4",
        "f2f3", "f2f4", "g2g3", "g2g4", "h2h3", "h2h4", "b1a3", "b1c3", "g1f3", "g1h3",
    };
    EXPECT_EQ(all_moves(START_FEN.c_str()), expected);
    // The order follows the square number and not the side's direction: a5 is 32 and a6 is 40, so
    // Black's double step comes first.
    const std::vector<std::string> black = {
        "a7a5", "a7a6", "b7b5", "b7b6", "c7c5", "c7c6", "d7d5", "d7d6", "e7e5", "e7e6", // lowest target first
        "f7f5", "f7f6", "g7g5", "g7g6", "h7h5", "h7h6", "b8a6", "b8c6", "g8f6", "g8h6",
    };
    EXPECT_EQ(all_moves("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1"), black);
}

TEST(CoreGenMoves, KindOrderAndTargetsLowestFirst)
{
    // Pawns, rooks, knights, bishops, queens, king, castling; pieces lowest
    // square first, each piece's targets lowest square first.
    const std::vector<std::string> expected = {
        "h2h3", "h2h4", "d4d5",                                         // pawns: h2 is the lower square
        "h1f1", "h1g1",                                                 // rook
        "b1d2", "b1a3", "b1c3",                                         // knight
        "c1b2", "c1d2", "c1a3", "c1e3", "c1f4", "c1g5", "c1h6",         // bishop
        "d3d1", "d3f1", "d3c2", "d3d2", "d3e2", "d3a3", "d3b3", "d3c3", // queen ...
        "d3e3", "d3f3", "d3g3", "d3h3", "d3c4", "d3e4", "d3b5", "d3f5", //
        "d3a6", "d3g6", "d3h7",                                         // ... h7 is a capture
        "e1d1", "e1f1", "e1d2", "e1e2", "e1f2",                         // king
        "e1g1",                                                         // castling
    };
    // Comparing whole lists also catches a missing or an extra move. Two places are easy to get
    // wrong: the capture on h7 stays where its square number puts it instead of moving to the
    // front, and e1g1 comes last although g1 (6) is below the king's step to d2 (11).
    EXPECT_EQ(all_moves("4k3/7p/8/8/3P4/3Q4/7P/1NB1K2R w K - 0 1"), expected);
}

TEST(CoreGenMoves, PromotionOrder)
{
    const std::vector<std::string> m = all_moves("3r3k/4P3/8/8/8/8/8/K7 w - - 0 1");
    // Pawns are generated before the king, so the first eight moves are the promotions: four on d8
    // (59), then four on e8 (60).
    const std::vector<std::string> first8(m.begin(), m.begin() + 8);
    const std::vector<std::string> expected = {"e7d8R", "e7d8N", "e7d8B", "e7d8Q",
                                               "e7e8R", "e7e8N", "e7e8B", "e7e8Q"};
    EXPECT_EQ(first8, expected);

    const MoveVector mv(from_fen("3r3k/4P3/8/8/8/8/8/K7 w - - 0 1"));
    // Indices 0 to 3 are the captures on d8 and 4 to 7 the pushes to e8, each group in the order
    // rook, knight, bishop, queen. Index 3 is therefore a queen and index 5 a knight.
    EXPECT_EQ(mv[0].captured(), ROOK);
    EXPECT_EQ(mv[0].piece(), PAWN);
    EXPECT_EQ(mv[3].promotion(), QUEEN);
    EXPECT_EQ(mv[4].captured(), NULL_KIND);
    EXPECT_EQ(mv[5].promotion(), KNIGHT);

    const std::vector<std::string> black = all_moves("7k/8/8/8/8/8/3p4/2N1K3 b - - 0 1");
    const std::vector<std::string> bfirst8(black.begin(), black.begin() + 8);
    const std::vector<std::string> bexpected = {"d2c1R", "d2c1N", "d2c1B", "d2c1Q",
                                                "d2d1R", "d2d1N", "d2d1B", "d2d1Q"};
    EXPECT_EQ(bfirst8, bexpected);
}

TEST(CoreGenMoves, EnPassantAndBoardEdges)
{
    const MoveVector mv(from_fen("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1"));
    bool found = false;
    for (const Move& m : mv)
        if (m.from == 36 && m.to == 43) {
            found = true;
            EXPECT_EQ(m.mover(), WHITE);
            EXPECT_EQ(m.piece(), PAWN);
            EXPECT_EQ(m.captured(), PAWN);
            EXPECT_EQ(m.promotion(), NULL_KIND);
            EXPECT_EQ(int(m.en_passant), 1);
        } else {
            EXPECT_EQ(int(m.en_passant), 0);
        }
    // Without this check the loop would pass even if the capture were never generated.
    EXPECT_TRUE(found);

    // The same capture with a pawn on the h-file and with a target on the a-file, where a wrong
    // edge mask would lose it.
    EXPECT_TRUE(contains(all_moves("4k3/8/8/6pP/8/8/8/4K3 w - g6 0 1"), "h5g6"));
    EXPECT_TRUE(contains(all_moves("4k3/8/8/8/Pp6/8/8/4K3 b - a3 0 1"), "b4a3"));
    // The board of the first case without its en passant square: the pawns alone do not allow the
    // capture.
    EXPECT_FALSE(contains(all_moves("4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1"), "e5d6")); // no square, no capture

    // No pawn capture wraps round the board edge, by capture or by en passant.
    const struct {
        const char* fen;
        const char* pawn;
    } edges[] = {
        {"4k3/8/8/P6p/8/8/8/4K3 w - h6 0 1", "a5"},
        {"4k3/8/7n/P6p/8/8/8/4K3 w - - 0 1", "a5"},
        {"4k3/n7/8/7P/8/8/8/4K3 w - - 0 1", "h5"},
        {"4k3/8/8/8/N6p/8/8/4K3 b - - 0 1", "h4"},
        {"4k3/8/8/8/p7/8/7N/4K3 b - - 0 1", "a4"},
    };
    // On plain square numbers a capture could run over the edge: from h5 (39) a step of 9 lands on
    // a7 (48), where the third position has a black knight. From a4 (24) Black's step of -9 lands
    // on h2 (15), where the last one has a white knight.
    for (const auto& e : edges)
        for (const std::string& m : all_moves(e.fen))
            if (m.compare(0, 2, e.pawn) == 0) {
                // In "a5b6" the third character is the target file; a pawn may stay on its file or
                // move to a neighbouring one.
                const char file = m[2];
                EXPECT_TRUE(file >= e.pawn[0] - 1 && file <= e.pawn[0] + 1) << e.fen << " " << m;
            }
}

TEST(CoreGenMoves, CastlingConditions)
{
    // Emitted with the right and empty squares even when the king is attacked.
    const Board attacked = from_fen("4r1k1/8/8/8/8/8/8/4K2R w K - 0 1");
    const MoveVector mv(attacked);
    ASSERT_TRUE(contains(coords(mv), "e1g1"));
    for (const Move& m : mv)
        if (is_castle_kingside(m)) {
            // Castling is recorded as the king's own move from e1 (4) to g1 (6); the rook does not
            // appear in it.
            EXPECT_EQ(m, Move(4, 6, WHITE, KING, NULL_KIND, NULL_KIND, 0));
            EXPECT_EQ(m.piece(), KING);
            EXPECT_EQ(m.captured(), NULL_KIND);
            // Played on a copy, because the list and the loop still belong to the untouched
            // position. The rook on e8 attacks e1, so apply has to refuse the move.
            Board b = attacked;
            EXPECT_FALSE(b.apply(m));
        }

    // Each refused case breaks one condition: a piece between king and rook, or the right missing.
    // A piece on b1 counts as well, although the king never crosses that square, because the rook
    // has to pass it.
    const struct {
        const char* fen;
        const char* move;
        bool generated;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", true},
        {"4k3/8/8/8/8/8/8/RN2K3 w Q - 0 1", "e1c1", false}, // b1 occupied
        {"4k3/8/8/8/8/8/8/R1n1K3 w Q - 0 1", "e1c1", false},
        {"4k3/8/8/8/8/8/8/R2nK3 w Q - 0 1", "e1c1", false},
        {"4k3/8/8/8/8/8/8/R3K3 w K - 0 1", "e1c1", false},  // no right
        {"4k3/8/8/8/8/8/8/4K1NR w K - 0 1", "e1g1", false},
        {"4k3/8/8/8/8/8/8/4KB1R w K - 0 1", "e1g1", false},
        {"r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1", "e8g8", true},
        {"r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1", "e8c8", true},
        {"rn2k2r/8/8/8/8/8/8/4K3 b kq - 0 1", "e8c8", false},
        {"r3k1nr/8/8/8/8/8/8/4K3 b kq - 0 1", "e8g8", false},
        {"r3k2r/8/8/8/8/8/8/4K3 b q - 0 1", "e8g8", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(contains(all_moves(c.fen), c.move), c.generated) << c.fen << " " << c.move;
}

TEST(CoreGenMoves, CapturesOnly)
{
    EXPECT_TRUE(captures(START_FEN.c_str()).empty());
    // Only the captures on d8 belong here; the push to e8 promotes too but takes nothing.
    const std::vector<std::string> promo = {"e7d8R", "e7d8N", "e7d8B", "e7d8Q"};
    EXPECT_EQ(captures("3r3k/4P3/8/8/8/8/8/K7 w - - 0 1"), promo);
    // En passant is a capture even though its target square is empty, so it must not be found by
    // looking at the target alone.
    const std::vector<std::string> ep = {"e5d6"};
    EXPECT_EQ(captures("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1"), ep);
}

TEST(CoreGenMoves, CapturesAreTheCapturingMovesInTheSameOrder)
{
    for (const char* fen : POSITIONS) {
        std::vector<std::string> expected;
        // The full list filtered by the capture field is the reference, so a promotion without a
        // capture has to be absent from the captures too.
        for (const Move& m : MoveVector(from_fen(fen)))
            if (m.capture != NULL_KIND)
                expected.push_back(to_coord(m));
        EXPECT_EQ(captures(fen), expected) << fen;
    }
}

TEST(CoreGenMoves, AnyOrderGivesTheSameMovesBitForBit)
{
    // Perft's generator makes the same words in another order: en passant,
    // promotions with and without captures, castling, checks.
    std::vector<const char*> fens(std::begin(POSITIONS), std::end(POSITIONS));
    fens.insert(fens.end(), {
                                "4k3/8/8/8/8/8/p1p5/1N2K3 b - - 0 1",
                                "1n2k3/P1P5/8/8/8/8/8/4K3 w - - 0 1",
                                "4k3/8/8/8/8/8/4q3/R3K2R w KQ - 0 1",
                                "r3k2r/8/8/1B6/8/8/8/4K3 b kq - 0 1",
                                "4k3/8/8/2pP4/8/8/8/4K3 w - c6 0 1",
                                "Q6k/1Q6/2Q5/3Q4/4Q3/5Q2/6Q1/K6Q w - - 0 1",
                            });
    for (const char* fen : fens) {
        const Board b = from_fen(fen);
        // The packed words are compared because they hold what the coordinates leave out, such as
        // the captured kind and the en passant mark.
        std::vector<uint64_t> fixed, any;
        for (const Move& m : MoveVector(b))
            fixed.push_back(move_bits(m));
        MoveVector mv;
        // The colour is a template argument of this generator, so the side to move has to pick the
        // instance at run time.
        if (b.side() == WHITE)
            gen_moves_as<WHITE, MoveOrder::ANY>(b, mv);
        else
            gen_moves_as<BLACK, MoveOrder::ANY>(b, mv);
        for (const Move& m : mv)
            any.push_back(move_bits(m));
        // Sorting removes the order but keeps duplicates, so a move generated twice still makes
        // the lists differ.
        std::sort(fixed.begin(), fixed.end());
        std::sort(any.begin(), any.end());
        EXPECT_EQ(any, fixed) << fen;
    }
}

TEST(CoreGenMoves, EveryMoveDescribesItsPosition)
{
    for (const char* fen : POSITIONS) {
        const Board b = from_fen(fen);
        for (const Move& m : MoveVector(b)) {
            SCOPED_TRACE(std::string(fen) + " " + to_coord(m));
            EXPECT_EQ(m.mover(), b.to_move);
            EXPECT_EQ(m.piece(), b.kind_at(m.from));
            EXPECT_EQ(b.color_at(m.from), b.to_move);
            // The target may be empty or hold an enemy piece, but not one of the mover's own.
            EXPECT_NE(b.color_at(m.to), b.to_move);
            // En passant needs its own branch: the target is empty, so comparing with the kind
            // found there would expect no capture at all.
            if (m.en_passant) {
                EXPECT_EQ(int(m.to), b.ep_square);
                EXPECT_EQ(m.captured(), PAWN);
            } else {
                // This covers quiet moves as well, since an empty square reads as NULL_KIND.
                EXPECT_EQ(m.captured(), b.kind_at(m.to));
            }
            const bool last_rank = (m.to >> 3) == (b.to_move == WHITE ? 7 : 0);
            // An equality, so it checks both directions: every pawn move to the last rank
            // promotes, and nothing else does. For White e8 is 60, and 60 >> 3 is 7.
            EXPECT_EQ(m.promote != NULL_KIND, m.kind == PAWN && last_rank);
        }
    }
}

TEST(CoreGenMoves, CountLegalMoves)
{
    // The zero rows separate legal moves from generated ones: in the mated position a2a3 can be
    // generated, but it leaves the king in check from h4.
    const struct {
        const char* fen;
        int count;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 20},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 48},
        {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", 0}, // mated
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 0},                                 // stalemate
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(count_legal_moves(from_fen(c.fen)), c.count) << c.fen;
}

TEST(CoreGenMovesDeathTest, GeneratorsRefuseToOverfillTheList)
{
    // In this style the child process starts the test program afresh and runs up to the death
    // statement, instead of only forking.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The generators append to what the list holds; past 256 moves they stop
    // the program rather than write beyond the array.
    EXPECT_DEATH(
        {
            MoveVector mv;
            for (int i = 0; i < 250; ++i)
                mv.push(NULL_MOVE);
            gen_moves(from_fen(START_FEN), mv);
        },
        "Assertion failed: count < CAPACITY");
    // 255 moves leave room for one more, so the first of the four capturing promotions fits and
    // the second must stop the program.
    EXPECT_DEATH(
        {
            MoveVector mv;
            for (int i = 0; i < 255; ++i)
                mv.push(NULL_MOVE);
            gen_captures(from_fen("3r3k/4P3/8/8/8/8/8/K7 w - - 0 1"), mv);
        },
        "Assertion failed: count < CAPACITY");
    // Filling exactly to the capacity is allowed.
    MoveVector mv;
    // 236 plus the 20 opening moves make exactly 256, so the last index in use is 255 and holds
    // g1h3, the final move of the opening list.
    for (int i = 0; i < 236; ++i)
        mv.push(NULL_MOVE);
    gen_moves(from_fen(START_FEN), mv);
    EXPECT_EQ(mv.count, 256);
    EXPECT_EQ(to_coord(mv[255]), "g1h3");
}
