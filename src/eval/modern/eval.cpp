#include "eval/modern/eval.h"

#include <algorithm>
#include <cstdlib>

#include "core/gentables.h"
#include "eval/modern/params.h"

namespace modern_eval {

namespace {

constexpr Bitboard FILE_A = 0x0101010101010101ULL;

// A middle-game and endgame pair being summed.
struct Score {
    int mg = 0, eg = 0;
    void add(const Weight& w, int times = 1)
    {
        mg += w.mg * times;
        eg += w.eg * times;
    }
    void add(int m, int e)
    {
        mg += m;
        eg += e;
    }
};

inline int rank_of(int s) { return s >> 3; }
inline int file_of(int s) { return s & 7; }
// The rank as colour c sees it: 0 is its first rank.
inline int relative_rank(Color c, int s) { return c == WHITE ? rank_of(s) : 7 - rank_of(s); }
// Steps from the four centre squares: 0 in the centre, 3 in a corner.
inline int centre_distance(int s)
{
    const int f = file_of(s), r = rank_of(s);
    return std::max(f < 4 ? 3 - f : f - 4, r < 4 ? 3 - r : r - 4);
}
inline int distance(int a, int b)
{
    return std::max(std::abs(file_of(a) - file_of(b)), std::abs(rank_of(a) - rank_of(b)));
}
inline Bitboard file_mask(int s) { return FILE_A << file_of(s); }

// Placement tables, [kind][colour-relative square] with square 0 on the
// colour's own a-file corner; built once from the shapes of params.h.
struct Placement {
    Weight table[6][64];
    Placement()
    {
        for (int s = 0; s < 64; ++s) {
            const int f = file_of(s), r = rank_of(s), centre = 3 - centre_distance(s);
            const int pawn_file = f == 3 || f == 4 ? 2 : f == 2 || f == 5 ? 1 : 0;
            table[PAWN][s] = {r >= 1 && r <= 6 ? PAWN_ADVANCE_CENTRE_MG * pawn_file * (r - 1) / 2 : 0,
                              r >= 1 && r <= 6 ? PAWN_ADVANCE_EG * (r - 1) : 0};
            table[KNIGHT][s] = {KNIGHT_CENTRE.mg * centre - 15, KNIGHT_CENTRE.eg * centre - 12};
            table[BISHOP][s] = {BISHOP_CENTRE.mg * centre - 8, BISHOP_CENTRE.eg * centre - 8};
            table[ROOK][s] = r == 6 ? ROOK_SEVENTH : Weight{f == 3 || f == 4 ? 5 : 0, 0};
            table[QUEEN][s] = {QUEEN_CENTRE.mg * centre - 3, QUEEN_CENTRE.eg * centre - 9};
            const int home = r == 0 ? (f <= 1 || f >= 6 ? KING_HOME_CORNER_MG : f == 2 ? 10 : 0)
                                    : -KING_ADVANCE_MG * r + (f <= 1 || f >= 6 ? 10 : 0);
            table[KING][s] = {home, KING_CENTRE_EG * centre - 18};
        }
    }
};
Placement placement;

inline const Weight& placed(Kind k, Color c, int s) { return placement.table[k][c == WHITE ? s : s ^ 56]; }

// The pawns of both colours (material, placement, structure), cached by the
// pawn key.
struct PawnScore {
    uint64_t key;
    int mg, eg;
    Bitboard passed[2];
};
PawnScore pawn_cache[1 << 14];

Score pawns_of(const Board& b, Color c, Bitboard& passed)
{
    Score s;
    const Color them = other_color(c);
    const Bitboard own = b.pieces(c, PAWN), opp = b.pieces(them, PAWN);
    const Bitboard own_attacks = pawn_attacks(c, own);
    const Bitboard opp_attacks = pawn_attacks(them, opp);
    s.add(PIECE_VALUE[PAWN], pop_count(own));
    for (Bitboard x = own; x; x &= x - 1) {
        const int sq = first_square(x);
        s.add(placed(PAWN, c, sq));
        const int rr = relative_rank(c, sq);
        const Bitboard file = file_mask(sq);
        if (own & file & ranks_ahead[c][sq])
            s.add(DOUBLED);
        if (!(own & neighbour_files[sq]))
            s.add(ISOLATED);
        else {
            // Backward: no own pawn beside or behind it, and its stop square
            // is watched by an enemy pawn.
            const int stop = c == WHITE ? sq + 8 : sq - 8;
            const Bitboard support = own & neighbour_files[sq] & ~ranks_ahead[c][sq];
            if (!support && (opp_attacks & masks_0[stop]) && !(own_attacks & masks_0[stop]))
                s.add(BACKWARD);
        }
        if (!(opp & (file | neighbour_files[sq]) & ranks_ahead[c][sq]) && !(own & file & ranks_ahead[c][sq])) {
            passed |= masks_0[sq];
            s.add(PASSED[rr]);
        }
    }
    return s;
}

const PawnScore& pawn_structure(const Board& b)
{
    PawnScore& e = pawn_cache[b.pawn_hash & ((1 << 14) - 1)];
    if (e.key == b.pawn_hash && e.key != 0)
        return e;
    e.passed[WHITE] = e.passed[BLACK] = 0;
    const Score w = pawns_of(b, WHITE, e.passed[WHITE]);
    const Score k = pawns_of(b, BLACK, e.passed[BLACK]);
    e.mg = w.mg - k.mg;
    e.eg = w.eg - k.eg;
    e.key = b.pawn_hash;
    return e;
}

// Everything but the pawn structure, for colour c.
template <Color c>
Score pieces_of(const Board& b, Bitboard passed)
{
    Score s;
    const Color them = other_color(c);
    const Bitboard own = b.pieces(c), own_pawns = b.pieces(c, PAWN), opp_pawns = b.pieces(them, PAWN);
    const Bitboard safe = ~own & ~pawn_attacks(them, opp_pawns);
    const int their_king = first_square(b.pieces(them, KING));
    const int our_king = first_square(b.pieces(c, KING));
    // The enemy king's zone: its square, its neighbours and the ranks ahead of them.
    Bitboard zone = king_attacks[their_king] | masks_0[their_king];
    zone |= them == WHITE ? zone << 8 : zone >> 8;
    int attack_units = 0, attackers = 0;

    // The pawns' material and placement come with their structure.
    s.add(placed(KING, c, our_king));
#pragma GCC unroll 4
    for (int k = ROOK; k <= QUEEN; ++k)
        for (Bitboard x = b.pieces(c, Kind(k)); x; x &= x - 1) {
            const int sq = first_square(x);
            s.add(placed(Kind(k), c, sq));
            s.add(PIECE_VALUE[k]);
            Bitboard reach = 0;
            switch (k) {
            case KNIGHT:
                reach = knight_attacks[sq];
                s.add(KNIGHT_MOBILITY, pop_count(reach & safe) - KNIGHT_MOBILITY_MID);
                break;
            case BISHOP:
                reach = b.bishop_targets(sq);
                s.add(BISHOP_MOBILITY, pop_count(reach & safe) - BISHOP_MOBILITY_MID);
                break;
            case ROOK: {
                reach = b.rook_targets(sq);
                s.add(ROOK_MOBILITY, pop_count(reach & safe) - ROOK_MOBILITY_MID);
                const Bitboard file = file_mask(sq);
                if (!(file & own_pawns))
                    s.add(file & opp_pawns ? ROOK_HALF_OPEN_FILE : ROOK_OPEN_FILE);
                break;
            }
            case QUEEN:
                reach = b.bishop_targets(sq) | b.rook_targets(sq);
                s.add(QUEEN_MOBILITY, pop_count(reach & safe) - QUEEN_MOBILITY_MID);
                break;
            }
            if (reach & zone) {
                ++attackers;
                attack_units += KING_ATTACK_UNITS[k] * pop_count(reach & zone);
            }
        }
    if (b.piece_count[c][BISHOP] >= 2)
        s.add(BISHOP_PAIR);

    // The attack on the enemy king counts once two pieces take part.
    if (attackers >= 2 && b.pieces(c, QUEEN))
        s.add(std::min(KING_ATTACK_MAX, attack_units * attack_units / KING_ATTACK_SCALE), 0);

    // The shelter of our own king: pawns on the three files around it, one
    // or two ranks ahead.
    const Bitboard shelter_files = file_mask(our_king) | (neighbour_files[our_king] & ~(file_mask(our_king)));
    const Bitboard near = king_attacks[our_king] | (c == WHITE ? king_attacks[our_king] << 8 : king_attacks[our_king] >> 8);
    s.add(PAWN_SHELTER_MG * pop_count(own_pawns & shelter_files & near & ranks_ahead[c][our_king]), 0);

    // Passed pawns in the endgame: the kings' distances from the square in
    // front, and a free path.
    for (Bitboard x = passed; x; x &= x - 1) {
        const int sq = first_square(x);
        const int rr = relative_rank(c, sq);
        const int stop = c == WHITE ? sq + 8 : sq - 8;
        s.add(0, PASSED_KING_DISTANCE[rr] * (distance(stop, their_king) * 2 - distance(stop, our_king)));
        if (!(b.occupied & file_mask(sq) & ranks_ahead[c][sq]))
            s.add(PASSED_FREE);
    }
    return s;
}

// Pieces counted as players do: minor 3, rook 5, queen 9.
int piece_points(const Board& b, Color c)
{
    return 3 * (b.piece_count[c][KNIGHT] + b.piece_count[c][BISHOP]) + 5 * b.piece_count[c][ROOK] +
           9 * b.piece_count[c][QUEEN];
}

} // namespace

void weights_changed()
{
    placement = Placement();
    for (PawnScore& e : pawn_cache)
        e.key = 0;
}

int evaluate(const Board& b)
{
    // No side can mate: no pawns, no rooks or queens, at most a minor piece each.
    if (!(b.by_kind[PAWN] | b.by_kind[ROOK] | b.by_kind[QUEEN]) &&
        b.piece_count[WHITE][KNIGHT] + b.piece_count[WHITE][BISHOP] <= 1 &&
        b.piece_count[BLACK][KNIGHT] + b.piece_count[BLACK][BISHOP] <= 1)
        return 0;

    const PawnScore& p = pawn_structure(b);
    Score s;
    s.add(p.mg, p.eg);
    const Score w = pieces_of<WHITE>(b, p.passed[WHITE]);
    const Score k = pieces_of<BLACK>(b, p.passed[BLACK]);
    s.add(w.mg - k.mg, w.eg - k.eg);

    int phase = 0;
    for (int k2 = ROOK; k2 <= QUEEN; ++k2)
        phase += PHASE_WEIGHT[k2] * (b.piece_count[WHITE][k2] + b.piece_count[BLACK][k2]);
    phase = std::min(phase, PHASE_TOTAL);
    int score = (s.mg * phase + s.eg * (PHASE_TOTAL - phase)) / PHASE_TOTAL;

    // A side without pawns wins only with more than a minor piece to spare.
    const Color strong = score > 0 ? WHITE : BLACK;
    if (b.piece_count[strong][PAWN] == 0 && piece_points(b, strong) - piece_points(b, other_color(strong)) <= 3)
        score /= 8;
    return (b.side() == WHITE ? score : -score) + TEMPO;
}

} // namespace modern_eval
