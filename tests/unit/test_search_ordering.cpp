// Move ordering, the static exchange evaluation and the killer tables.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/genmoves.h"
#include "notation/notation.h"
#include "search/search.h"
#include "support.h"

namespace {

using test_support::find;

std::string coords(const MoveVector& v, int n)
{
    std::string s;
    for (int i = 0; i < n && i < v.count; ++i)
        s += to_coord(v[i]) + " ";
    return s;
}

int placement(const Board& b, const Move& m)
{
    return PieceSquareTables::piece_square_table[m.piece()][relative_square(b.side(), m.to)] -
           PieceSquareTables::piece_square_table[m.piece()][relative_square(b.side(), m.from)];
}

// The exchange evaluation as its definition reads: the move on a copy of the
// board, then the least valuable recapture, recursively.
Score reference_see(const Board& b, const Move& m)
{
    const Color us = b.side(), them = other_color(us);
    const int to = m.to;
    const Score gain = Score(piece_value(m.captured()));
    Board c = b;
    c.clear_piece(m.from, us, m.piece());
    if (c.occupied & masks_0[to])
        c.clear_piece(to, c.color_at(to), c.kind_at(to));
    c.set_piece(m.piece(), us, to);
    c.set_to_move(them);
    const int file = to & 7, rank = to >> 3;
    const Bitboard pawns = c.pieces(them, PAWN);
    int from = -1;
    Kind kind = NULL_KIND;
    const int pawn_squares[2][2] = {{to - 7, to - 9}, {to + 7, to + 9}};
    const bool pawn_ok[2][2] = {{rank > 0 && file < 7, rank > 0 && file > 0},
                                {rank < 7 && file > 0, rank < 7 && file < 7}};
    for (int i = 0; i < 2 && from < 0; ++i)
        if (pawn_ok[them][i] && (pawns & masks_0[pawn_squares[them][i]]))
            from = pawn_squares[them][i], kind = PAWN;
    const Bitboard attackers[4] = {knight_attacks[to], c.bishop_targets(to), c.rook_targets(to),
                                   c.bishop_targets(to) | c.rook_targets(to)};
    const Kind kinds[4] = {KNIGHT, BISHOP, ROOK, QUEEN};
    for (int i = 0; i < 4 && from < 0; ++i)
        if (const Bitboard a = attackers[i] & c.pieces(them, kinds[i]))
            from = lsb_index(a), kind = kinds[i];
    if (from < 0)
        if (const Bitboard a = king_attacks[to] & c.pieces(them, KING))
            from = lsb_index(a), kind = KING;
    if (from < 0)
        return gain;
    const Score r = reference_see(c, Move(from, to, them, kind, m.piece(), NULL_KIND, 0));
    return r > 0 ? Score(gain - r) : gain;
}

} // namespace

TEST(StaticExchange, AgreesWithTheDefinition)
{
    // Every move of the positions along pseudo-random games (a fixed seed).
    auto s = std::make_unique<Search>();
    const char* starts[] = {START_FEN.c_str(), "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                            "r1bq1rk1/pp2bppp/2n1pn2/2pp4/2PP4/2NBPN2/PP3PPP/R1BQ1RK1 w - - 0 1"};
    uint64_t seed = 12345;
    int compared = 0;
    for (const char* fen : starts) {
        for (int game = 0; game < 40; ++game) {
            Board b = from_fen(fen);
            for (int ply = 0; ply < 80; ++ply) {
                MoveVector v;
                gen_moves(b, v);
                MoveVector legal;
                for (const Move& m : v) {
                    ASSERT_EQ(s->see(b, m), reference_see(b, m)) << to_fen(b) << " " << to_coord(m);
                    ++compared;
                    Board c = b;
                    if (c.apply(m))
                        legal.push(m);
                }
                if (legal.empty())
                    break;
                seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
                b.apply(legal[int((seed >> 33) % legal.count)]);
            }
        }
    }
    EXPECT_GT(compared, 100000);
}

TEST(StaticExchange, Examples)
{
    auto s = std::make_unique<Search>();
    struct Case {
        const char* fen;
        const char* move;
        int expected;
    } cases[] = {
        // An undefended knight is worth the knight.
        {"4k3/8/8/3n4/8/8/3R4/4K3 w - - 0 1", "d2d5", 400},
        // Queen takes a pawn that a pawn defends.
        {"4k3/8/4p3/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", 100 - 1200},
        // Knight for knight, a pawn takes back.
        {"4k3/8/4p3/3n4/8/2N5/8/4K3 w - - 0 1", "c3d5", 0},
        // Pawn takes a knight that a pawn defends: the knight less the pawn.
        {"4k3/2p5/3n4/4P3/8/8/8/4K3 w - - 0 1", "e5d6", 400 - 100},
        // The same for black, pawns the other way up.
        {"4k3/8/8/3p4/4N3/5P2/8/4K3 b - - 0 1", "d5e4", 400 - 100},
        // RxP, RxR, QxR: the queen behind the lifted rook joins in.
        {"3rk3/8/8/3p4/8/8/3R4/3QK3 w - - 0 1", "d2d5", 100 - 600 + 600},
        // Quiet knight moves: to an unattacked square; to a square a pawn
        // attacks and nothing defends; the same defended by a pawn.
        {"4k3/8/8/8/8/8/8/1N2K3 w - - 0 1", "b1c3", 0},
        {"4k3/8/8/8/3p4/8/8/1N2K3 w - - 0 1", "b1c3", -400},
        {"4k3/8/8/8/3p4/8/3P4/1N2K3 w - - 0 1", "b1c3", -(400 - 100)},
        // A pawn on the h-file does not attack the a-file.
        {"4k3/8/8/8/8/7p/8/1N2K3 w - - 0 1", "b1a3", 0},
        // The king counts 0: taking a defended rook with it looks free.
        {"3rk3/8/8/8/8/8/3r4/3K4 w - - 0 1", "d1d2", 600},
    };
    for (const Case& c : cases) {
        const Board b = from_fen(c.fen);
        EXPECT_EQ(s->see(b, find(b, c.move)), c.expected) << c.fen << " " << c.move;
    }
}

TEST(Ordering, HashMoveBeatsWinningCapture)
{
    auto s = std::make_unique<Search>();
    const Board b = from_fen("4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1");
    const Move quiet = find(b, "e1d1");
    s->store(b, quiet, 0, 1, TT_UPPER, 0);
    MoveVector v;
    gen_moves(b, v);
    s->order_moves(b, 0, v);
    EXPECT_EQ(coords(v, 2), "e1d1 e4d5 ");
    EXPECT_EQ(s->order_score(b, 0, find(b, "e4d5"), quiet), 100000 + 1200);
    EXPECT_EQ(s->tt_hits, 1u); // ordering probes the table
}

TEST(Ordering, EqualScoresKeepGenerationOrder)
{
    // King moves all score 0 with no history: the order is the generator's.
    auto s = std::make_unique<Search>();
    const Board b = from_fen("4k3/8/8/8/3K4/8/8/8 w - - 0 1");
    MoveVector generated, v;
    gen_moves(b, generated);
    gen_moves(b, v);
    s->order_moves(b, 0, v);
    EXPECT_EQ(coords(v, 8), coords(generated, 8));
}

TEST(Ordering, CapturesPromotionsAndQuietMoves)
{
    // gxh5 wins a rook, b8=Q is a quiet queen promotion, Nxd5 is an even exchange.
    auto s = std::make_unique<Search>();
    const Board b = from_fen("7k/1P6/4p3/3n3r/6P1/2N5/8/K7 w - - 0 1");
    MoveVector v;
    gen_moves(b, v);
    s->order_moves(b, 4, v);
    EXPECT_EQ(coords(v, 3), "g4h5 b7b8Q c3d5 ");
    EXPECT_EQ(s->order_score(b, 4, find(b, "g4h5"), NULL_MOVE), 100600);
    EXPECT_EQ(s->order_score(b, 4, find(b, "b7b8q"), NULL_MOVE), 75000);
    EXPECT_EQ(s->order_score(b, 4, find(b, "c3d5"), NULL_MOVE), 50000);
    // An under-promotion is an ordinary quiet move.
    const Move knight = find(b, "b7b8n");
    EXPECT_EQ(s->order_score(b, 4, knight, NULL_MOVE), placement(b, knight));
}

TEST(Ordering, KillersHistoryAndPlacement)
{
    auto s = std::make_unique<Search>();
    const Board b = from_fen("4k3/8/4p3/3p4/8/8/8/3QK3 w - - 0 1");
    const Move qxd5 = find(b, "d1d5");
    const Move qd3 = find(b, "d1d3");
    const Move qa4 = find(b, "d1a4");

    // A losing capture that is the killer keeps its exchange value as base.
    s->killers[1] = qxd5;
    EXPECT_EQ(s->order_score(b, 1, qxd5, NULL_MOVE), -1100 + 25000);
    s->killers2[1] = qd3;
    EXPECT_EQ(s->order_score(b, 1, qd3, NULL_MOVE), 10000);

    // Killers of two plies up count from ply 3 on only.
    s->killers[0] = qa4;
    s->killers2[0] = qd3;
    EXPECT_EQ(s->order_score(b, 2, qa4, NULL_MOVE), placement(b, qa4));
    EXPECT_EQ(s->order_score(b, 2, qd3, NULL_MOVE), placement(b, qd3));
    s->killers[1] = qa4;
    EXPECT_EQ(s->order_score(b, 3, qa4, NULL_MOVE), 24999);
    EXPECT_EQ(s->order_score(b, 3, qd3, NULL_MOVE), 9999);

    // A mate killer outranks captures; killer slots beyond the table are ignored.
    s->mate_killers[5] = qd3;
    EXPECT_EQ(s->order_score(b, 5, qd3, NULL_MOVE), 125000);
    EXPECT_EQ(s->order_score(b, 300, qd3, NULL_MOVE), placement(b, qd3));

    // History scaled by its maximum, truncating.
    s->history[qd3.from][qd3.to] = 2;
    s->history_max = 3;
    EXPECT_EQ(s->order_score(b, 7, qd3, NULL_MOVE), 66 + placement(b, qd3));
    // King moves have no placement term.
    EXPECT_EQ(s->order_score(b, 7, find(b, "e1f2"), NULL_MOVE), 0);
}

TEST(Killers, Updates)
{
    auto s = std::make_unique<Search>();
    const Board b = from_fen("4k3/8/4p3/3p4/8/8/8/3QK3 w - - 0 1");
    const Move qd3 = find(b, "d1d3");
    const Move qa4 = find(b, "d1a4");
    const Move qxd5 = find(b, "d1d5");
    const Move zero;

    // The first move tried never becomes a killer; captures never do.
    s->update_killers(2, qd3, 10, 0);
    s->update_killers(2, qxd5, 10, 1);
    EXPECT_EQ(s->killers[2], zero);

    s->update_killers(2, qd3, 10, 1);
    EXPECT_EQ(s->killers[2], qd3);
    EXPECT_EQ(s->killers2[2], zero);
    s->update_killers(2, qd3, 10, 3); // the same move again: nothing shifts
    EXPECT_EQ(s->killers2[2], zero);
    s->update_killers(2, qa4, 10, 1);
    EXPECT_EQ(s->killers[2], qa4);
    EXPECT_EQ(s->killers2[2], qd3);

    // A winning mate score goes to the mate killer and stops there ...
    s->update_killers(4, qd3, MATE - 5, 2);
    EXPECT_EQ(s->mate_killers[4], qd3);
    EXPECT_EQ(s->killers[4], zero);
    // ... unless the move already is the mate killer: then it is an ordinary killer.
    s->update_killers(4, qd3, MATE - 5, 2);
    EXPECT_EQ(s->killers[4], qd3);
    // Being mated is no mate-killer score.
    s->update_killers(6, qa4, 5 - MATE, 2);
    EXPECT_EQ(s->mate_killers[6], zero);
    EXPECT_EQ(s->killers[6], qa4);
    // A mate by a capture is a mate killer.
    s->update_killers(8, qxd5, MATE - 3, 1);
    EXPECT_EQ(s->mate_killers[8], qxd5);
}
