// Pseudo-legal move generation in the engine's fixed order, the check test,
// and the legal-move count.
#pragma once

#include "core/board.h"
#include "core/move.h"

// Appends every pseudo-legal move of the side to move: pawns, rooks, knights,
// bishops, queens, king, castling; each piece lowest square first, each piece's
// targets lowest square first.
void gen_moves(const Board& b, MoveVector& moves);

// Appends the captures only (en passant and capturing promotions included).
void gen_captures(const Board& b, MoveVector& moves);

// Reports a colour without a king (the check test cannot be made) and stops.
[[noreturn]] void missing_king(const Board& b, Color c);

// True when the king of colour c is attacked. Runs after every move made, so
// it is inline and exits early; a slider is looked up only when an enemy
// rook, bishop or queen stands on a line through the king at all.
inline bool in_check(const Board& b, Color c)
{
    const Bitboard kings = b.pieces(c) & b.by_kind[KING];
    if (!kings)
        missing_king(b, c);
    const int k = lsb_index(kings);
    const Bitboard e = b.pieces(other_color(c));
    // The short-range attackers in one test (fewer branches to predict). An
    // enemy pawn attacks k exactly when a pawn of c on k would attack it.
    const Bitboard near = (b.by_kind[KNIGHT] & knight_attacks[k]) | (b.by_kind[KING] & king_attacks[k]) |
                          (b.by_kind[PAWN] & pawn_captures[c][k]);
    if (near & e)
        return true;
    const Bitboard straight = (b.by_kind[ROOK] | b.by_kind[QUEEN]) & e;
    if ((straight & rook_rays[k]) && (straight & b.rook_targets(k)))
        return true;
    const Bitboard diagonal = (b.by_kind[QUEEN] | b.by_kind[BISHOP]) & e;
    return (diagonal & bishop_rays[k]) && (diagonal & b.bishop_targets(k));
}

// Number of legal moves of the side to move.
int count_legal_moves(const Board& b);
