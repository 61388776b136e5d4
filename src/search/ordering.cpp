// Move ordering, the static exchange evaluation and the killer tables.
#include "search/search.h"

#include <algorithm>

#include "core/psqt.h"

namespace {

constexpr int KILLER_PLIES = 256;

// The exchange on one square, played out on bitboards: the pieces still
// standing (`live`), the occupancy in its four orientations and every live
// piece of either colour that attacks the square (`attackers`). Only the
// capturers' origins change (the lines are only ever read from the square,
// and a line's targets do not depend on its own square's bit, so an empty
// target needs no marking); lifting a piece can only open the line it stood
// on, whose sliders behind it then join the attackers.
struct Exchange {
    const Board& b;
    const int t;
    Bitboard live;
    Bitboard occ, occ_45, occ_90, occ_135;
    Bitboard straight_sliders, diagonal_sliders;
    Bitboard attackers;

    Exchange(const Board& board, int target, int from)
        : b(board), t(target), live(~masks_0[from]), occ(b.occupied & live),
          occ_45(b.occupied_45 & ~masks_45[from]), occ_90(b.occupied_90 & ~masks_90[from]),
          occ_135(b.occupied_135 & ~masks_135[from]),
          straight_sliders(b.by_kind[ROOK] | b.by_kind[QUEEN]), diagonal_sliders(b.by_kind[BISHOP] | b.by_kind[QUEEN])
    {
        // Attacks are symmetric: a pawn attacks t from where a pawn of the
        // other colour on t would attack.
        const Bitboard pawns = b.by_kind[PAWN];
        attackers = (pawn_captures[BLACK][t] & pawns & b.by_color[WHITE]) |
                    (pawn_captures[WHITE][t] & pawns & b.by_color[BLACK]) | (knight_attacks[t] & b.by_kind[KNIGHT]) |
                    (king_attacks[t] & b.by_kind[KING]) |
                    (straight_targets(t, occ, occ_90) & straight_sliders) |
                    (diagonal_targets(t, occ_45, occ_135) & diagonal_sliders);
        attackers &= live;
    }

    void lift(int s)
    {
        const Bitboard sb = masks_0[s];
        live &= ~sb;
        attackers &= ~sb;
        occ &= ~sb;
        occ_45 &= ~masks_45[s];
        occ_90 &= ~masks_90[s];
        occ_135 &= ~masks_135[s];
        // The lines through t on an empty board are its targets at occupancy 0.
        if (rank_attacks[t][0] & sb)
            attackers |= rank_targets(t, occ) & straight_sliders & live;
        else if (file_attacks[t][0] & sb)
            attackers |= file_targets(t, occ_90) & straight_sliders & live;
        else if (diag_45_attacks[t][0] & sb)
            attackers |= diag_45_targets(t, occ_45) & diagonal_sliders & live;
        else if (diag_135_attacks[t][0] & sb)
            attackers |= diag_135_targets(t, occ_135) & diagonal_sliders & live;
    }

    // The least valuable piece of colour c attacking t: its square and kind,
    // or -1 when there is none. Pawns first (for white the one towards h,
    // the higher square, then towards a; for black towards a, the lower
    // square, then towards h), then knight, bishop, rook, queen, king, each
    // the lowest square first.
    int least_valuable(Color c, Kind& kind) const
    {
        const Bitboard own = attackers & b.by_color[c];
        if (!own)
            return -1;
        Bitboard a = own & b.by_kind[PAWN];
        kind = PAWN;
        if (a)
            return c == WHITE ? 63 - __builtin_clzll(a) : first_square(a);
        for (const Kind k : {KNIGHT, BISHOP, ROOK, QUEEN}) {
            kind = k;
            if ((a = own & b.by_kind[k]))
                return first_square(a);
        }
        kind = KING;
        return first_square(own);
    }
};

} // namespace

// The mover goes to the target with its own kind (promotion, en passant and
// castling are not modelled, check is ignored); then the sides take turns
// capturing there with their least valuable piece. Each capture is worth what
// it takes less what the other side then wins, where a side takes back only
// when that gains.
Score Search::see(const Board& b, const Move& m)
{
    Exchange x(b, m.to, m.from);

    // gains[i]: the value the i-th capture on the square takes.
    int gains[34];
    int n = 0;
    gains[0] = piece_value(m.captured());
    Kind on_target = m.piece();
    Color side = other_color(b.side());
    Kind kind;
    for (int from; n < 33 && (from = x.least_valuable(side, kind)) >= 0; side = other_color(side)) {
        gains[++n] = piece_value(on_target);
        x.lift(from);
        on_target = kind;
    }
    // From the last capture back: each side's result is its gain less the
    // other side's result when that is positive.
    int r = gains[n];
    while (n > 0) {
        --n;
        r = gains[n] - std::max(r, 0);
    }
    return Score(r);
}

namespace {

// What makes moves equal (operator==: from, to and promotion), as one word of
// move_bits. No generated move has the identity 0 (it would go nowhere), so 0
// stands for a mark that is not looked for.
constexpr uint64_t IDENTITY_BITS = 0xFFFULL | (uint64_t(NO_KIND_BITS) << MOVE_PROMOTE_SHIFT);
inline uint64_t identity(const Move& m) { return move_bits(m) & IDENTITY_BITS; }

} // namespace

Search::OrderingMarks Search::ordering_marks(int ply, const Move& hash_move) const
{
    OrderingMarks marks{identity(hash_move), 0, 0, 0, 0, 0};
    if (ply < 0 || ply >= KILLER_PLIES)
        return marks;
    marks.mate_killer = identity(mate_killers[ply]);
    marks.killer = identity(killers[ply]);
    marks.killer2 = identity(killers2[ply]);
    // Killers of two plies up (same side to move).
    if (ply >= 3) {
        marks.older_killer = identity(killers[ply - 2]);
        marks.older_killer2 = identity(killers2[ply - 2]);
    }
    return marks;
}

int Search::order_score(const Board& b, int ply, const Move& m, const Move& hash_move)
{
    return order_score(b, ordering_marks(ply, hash_move), m);
}

int Search::order_score(const Board& b, const OrderingMarks& marks, const Move& m)
{
    const uint64_t id = identity(m);
    if (id == marks.hash)
        return 150000;
    if (id == marks.mate_killer)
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

    // Killers of this ply, then those of two plies up.
    if (id == marks.killer)
        return base + 25000;
    if (id == marks.older_killer)
        return base + 24999;
    if (id == marks.killer2)
        return base + 10000;
    if (id == marks.older_killer2)
        return base + 9999;

    // History, scaled to 0..100, and what the move gains in placement.
    const uint64_t entry = history[m.from][m.to];
    const int h = entry && history_max ? int(entry * 100 / history_max) : 0;
    int placement = 0;
    if (m.piece() != KING) {
        const Color us = b.side();
        placement = PieceSquareTables::piece_square_table[m.piece()][relative_square(us, m.to)] -
                    PieceSquareTables::piece_square_table[m.piece()][relative_square(us, m.from)];
    }
    return base + h + placement;
}

void Search::score_moves(const Board& b, int ply, const MoveVector& v, int* scores)
{
    bool hit;
    const TTEntry& e = probe(b, hit);
    const OrderingMarks marks = ordering_marks(ply, hit ? e.move : NULL_MOVE);

    const int n = v.count;
    for (int i = 0; i < n; ++i)
        scores[i] = order_score(b, marks, v.moves[i]);
}

void Search::order_moves(const Board& b, int ply, MoveVector& v)
{
    int scores[MoveVector::CAPACITY];
    score_moves(b, ply, v, scores);
    sort_by_score(v, scores, v.count);
}

void Search::sort_by_score(MoveVector& v, int* scores, int n) { sort_by_score(v.moves, scores, n); }

void Search::sort_by_score(Move* moves, int* scores, int n)
{
    // Insertion sort: stable, and the lists are short.
    for (int i = 1; i < n; ++i) {
        const Move m = moves[i];
        const int s = scores[i];
        int j = i - 1;
        while (j >= 0 && scores[j] < s) {
            moves[j + 1] = moves[j];
            scores[j + 1] = scores[j];
            --j;
        }
        moves[j + 1] = m;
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
