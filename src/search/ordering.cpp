// Move ordering, the static exchange evaluation and the killer tables.
#include "search/search.h"

#include "eval/tables.h"

namespace {

constexpr int KILLER_PLIES = 256;

// The least valuable piece of colour c attacking square `to`, as a capture of
// whatever now stands there; NULL_MOVE when there is none.
Move least_valuable_capturer(const Board& b, Color c, int to, Kind victim)
{
    const int file = to & 7;
    const int rank = to >> 3;
    const Bitboard pawns = b.pieces(c, PAWN);
    // Pawns: the one towards h first, then the one towards a.
    if (c == WHITE) {
        if (rank > 0 && file < 7 && (pawns & masks_0[to - 7]))
            return Move(to - 7, to, c, PAWN, victim, NULL_KIND, 0);
        if (rank > 0 && file > 0 && (pawns & masks_0[to - 9]))
            return Move(to - 9, to, c, PAWN, victim, NULL_KIND, 0);
    } else {
        if (rank < 7 && file > 0 && (pawns & masks_0[to + 7]))
            return Move(to + 7, to, c, PAWN, victim, NULL_KIND, 0);
        if (rank < 7 && file < 7 && (pawns & masks_0[to + 9]))
            return Move(to + 9, to, c, PAWN, victim, NULL_KIND, 0);
    }
    // Then knight, bishop, rook, queen, king, each the lowest square first.
    // Sliding attacks are symmetric: look outward from the target.
    Bitboard a = knight_attacks[to] & b.pieces(c, KNIGHT);
    if (a)
        return Move(lsb_index(a), to, c, KNIGHT, victim, NULL_KIND, 0);
    const Bitboard diagonal = b.bishop_targets(to);
    a = diagonal & b.pieces(c, BISHOP);
    if (a)
        return Move(lsb_index(a), to, c, BISHOP, victim, NULL_KIND, 0);
    const Bitboard straight = b.rook_targets(to);
    a = straight & b.pieces(c, ROOK);
    if (a)
        return Move(lsb_index(a), to, c, ROOK, victim, NULL_KIND, 0);
    a = (diagonal | straight) & b.pieces(c, QUEEN);
    if (a)
        return Move(lsb_index(a), to, c, QUEEN, victim, NULL_KIND, 0);
    a = king_attacks[to] & b.pieces(c, KING);
    if (a)
        return Move(lsb_index(a), to, c, KING, victim, NULL_KIND, 0);
    return NULL_MOVE;
}

} // namespace

Score Search::see(const Board& b, const Move& m)
{
    const Color us = b.side();
    const Color them = other_color(us);
    const int to = m.to;
    const Score gain = Score(piece_value(m.captured()));

    // The piece moves to the target with its own kind; promotion, en passant
    // and castling are not modelled, and check is ignored.
    Board c = b;
    c.clear_piece(m.from, us, m.piece());
    if (c.occupied & masks_0[to])
        c.clear_piece(to, c.color_at(to), c.kind_at(to));
    c.set_piece(m.piece(), us, to);
    c.set_to_move(them);

    const Move lvc = least_valuable_capturer(c, them, to, m.piece());
    if (lvc.piece() == NULL_KIND)
        return gain;
    // clang-format off
    TORVIK_ASSERT(lvc.to == m.to);
    // clang-format on
    // The defender recaptures only when that gains.
    const Score r = see(c, lvc);
    return r > 0 ? Score(gain - r) : gain;
}

int Search::order_score(const Board& b, int ply, const Move& m, const Move& hash_move)
{
    if (m == hash_move)
        return 150000;
    const bool killers_known = ply >= 0 && ply < KILLER_PLIES;
    if (killers_known && m == mate_killers[ply])
        return 125000;

    // Captures by their exchange value; a losing one keeps it as its base.
    int base = 0;
    if (m.is_capture()) {
        const int s = see(b, m);
        if (s > 0)
            return 100000 + s;
        if (s == 0)
            return 50000;
        base = s;
    } else if (m.promotion() == QUEEN) {
        return 75000;
    }

    // Killers of this ply, then those of two plies up (same side to move).
    const bool older_killers = killers_known && ply >= 3;
    if (killers_known && m == killers[ply])
        return base + 25000;
    if (older_killers && m == killers[ply - 2])
        return base + 24999;
    if (killers_known && m == killers2[ply])
        return base + 10000;
    if (older_killers && m == killers2[ply - 2])
        return base + 9999;

    // History, scaled to 0..100, and what the move gains in placement.
    const int h = history_max ? int(history[m.from][m.to] * 100 / history_max) : 0;
    int placement = 0;
    if (m.piece() != KING) {
        const Color us = b.side();
        placement = EvalTables::piece_square_table[m.piece()][relative_square(us, m.to)] -
                    EvalTables::piece_square_table[m.piece()][relative_square(us, m.from)];
    }
    return base + h + placement;
}

void Search::order_moves(const Board& b, int ply, MoveVector& v)
{
    bool hit;
    const TTEntry& e = probe(b, hit);
    const Move hash_move = hit ? e.move : NULL_MOVE;

    int scores[MoveVector::CAPACITY];
    const int n = v.count;
    for (int i = 0; i < n; ++i)
        scores[i] = order_score(b, ply, v.moves[i], hash_move);

    // Stable insertion sort, highest first: a move passes an earlier one only
    // with a strictly greater score.
    for (int i = 1; i < n; ++i) {
        const Move m = v.moves[i];
        const int s = scores[i];
        int j = i - 1;
        while (j >= 0 && scores[j] < s) {
            v.moves[j + 1] = v.moves[j];
            scores[j + 1] = scores[j];
            --j;
        }
        v.moves[j + 1] = m;
        scores[j + 1] = s;
    }
}

void Search::update_killers(int ply, const Move& m, Score s, int i)
{
    if (i <= 0 || ply < 0 || ply >= KILLER_PLIES)
        return;
    if (s > MATE_BOUND && m != mate_killers[ply]) {
        mate_killers[ply] = m;
        return;
    }
    if (m.is_capture() || m.promotion() == QUEEN)
        return;
    if (m == killers[ply])
        return;
    killers2[ply] = killers[ply];
    killers[ply] = m;
    // clang-format off
    TORVIK_ASSERT(killers[ply] != killers2[ply]);
    // clang-format on
}
