// Piece values and piece-square tables: a leaf below the Board, whose running
// material and placement sums read them; the evaluation reads them from here.
#pragma once

#include <cstdint>

#include "core/util.h"

inline constexpr int PIECE_VALUES[5] = {100, 600, 400, 400, 1200};

constexpr int piece_value(Kind k) { return k >= PAWN && k <= QUEEN ? PIECE_VALUES[k] : 0; }

// Tables list a colour's squares from its far rank (entries 0..7) to its home rank (56..63).
inline int relative_square(Color c, int square) { return c == WHITE ? square ^ 56 : square; }

// Base of the evaluation class; the tables are reached as Eval::piece_square_table
// and Eval::king_table.
struct PieceSquareTables {
    static const int8_t piece_square_table[6][64];
    // [phase][relative square]: phase 0 middle game, 1 endgame.
    static const int8_t king_table[2][64];
};
