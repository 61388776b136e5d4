// The static exchange evaluation of the modern search.
#include <algorithm>

#include "core/gentables.h"
#include "search/modern/modern.h"

namespace modern {

namespace {

// The king's value makes taking it back a loss no exchange can outweigh.
constexpr int SEE_VALUE[6] = {100, 600, 400, 400, 1200, 20000};

// Every piece of either colour that attacks t through the occupancy given.
Bitboard attackers_to(const Board& b, int t, Bitboard occ, Bitboard occ_45, Bitboard occ_90, Bitboard occ_135)
{
    const Bitboard straight = b.by_kind[ROOK] | b.by_kind[QUEEN];
    const Bitboard diagonal = b.by_kind[BISHOP] | b.by_kind[QUEEN];
    return ((pawn_captures[BLACK][t] & b.pieces(WHITE, PAWN)) | (pawn_captures[WHITE][t] & b.pieces(BLACK, PAWN)) |
            (knight_attacks[t] & b.by_kind[KNIGHT]) | (king_attacks[t] & b.by_kind[KING]) |
            (straight_targets(t, occ, occ_90) & straight) | (diagonal_targets(t, occ_45, occ_135) & diagonal)) &
           occ;
}

} // namespace

int see(const Board& b, const Move& m)
{
    // A castling written as the king taking its rook takes nothing, and its
    // king's destination is tested by make-move.
    if (m.castle)
        return 0;
    const int t = m.to;
    Bitboard occ = b.occupied, occ_45 = b.occupied_45, occ_90 = b.occupied_90, occ_135 = b.occupied_135;
    const auto lift = [&](int s) {
        occ &= ~masks_0[s];
        occ_45 &= ~masks_45[s];
        occ_90 &= ~masks_90[s];
        occ_135 &= ~masks_135[s];
    };

    int gains[34];
    int n = 0;
    Kind on_target = m.piece();
    gains[0] = m.is_capture() ? SEE_VALUE[m.captured()] : 0;
    if (m.promotion() != NULL_KIND) {
        gains[0] += SEE_VALUE[m.promotion()] - SEE_VALUE[PAWN];
        on_target = m.promotion();
    }
    if (m.en_passant) {
        // The pawn taken stands beside the target, on the mover's rank.
        lift((m.from & 56) | (t & 7));
    }
    lift(m.from);
    Bitboard attackers = attackers_to(b, t, occ, occ_45, occ_90, occ_135);
    const Bitboard straight = b.by_kind[ROOK] | b.by_kind[QUEEN];
    const Bitboard diagonal = b.by_kind[BISHOP] | b.by_kind[QUEEN];
    Color side = other_color(b.side());
    while (n < 32) {
        const Bitboard own = attackers & b.by_color[side];
        if (!own)
            break;
        // The least valuable attacker.
        int from = -1;
        Kind kind = PAWN;
        for (const Kind k : {PAWN, KNIGHT, BISHOP, ROOK, QUEEN, KING}) {
            const Bitboard x = own & b.by_kind[k];
            if (x) {
                from = first_square(x);
                kind = k;
                break;
            }
        }
        ++n;
        gains[n] = SEE_VALUE[on_target] - gains[n - 1];
        // A capture by the king into an attacked square cannot be made.
        if (kind == KING && (attackers & b.by_color[other_color(side)] & ~masks_0[from]))
            --n;
        if (kind == KING)
            break;
        on_target = kind;
        lift(from);
        // Only a slider behind the piece that took can join: on a diagonal
        // behind a pawn, bishop or queen, on a line behind a rook or queen (a
        // knight stands on no line through the square).
        if (kind == PAWN || kind == BISHOP || kind == QUEEN)
            attackers |= diagonal_targets(t, occ_45, occ_135) & diagonal;
        if (kind == ROOK || kind == QUEEN)
            attackers |= straight_targets(t, occ, occ_90) & straight;
        attackers &= occ;
        side = other_color(side);
    }
    // From the last capture back: a side takes only when it gains.
    while (n > 0) {
        gains[n - 1] = -std::max(-gains[n - 1], gains[n]);
        --n;
    }
    return gains[0];
}

} // namespace modern
