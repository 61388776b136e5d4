// Pseudo-legal move generation in the engine's fixed order and the legal-move
// count. (The check test, which make-move ends with, lives beside it in board.h.)
#pragma once

#include "core/board.h"
#include "core/move.h"

// Appends every pseudo-legal move of the side to move: pawns, rooks, knights,
// bishops, queens, king, castling; each piece lowest square first, each piece's
// targets lowest square first.
void gen_moves(const Board& b, MoveVector& moves);

// The order of a generator's moves: the fixed order above, on which the search
// and everything shown depend, or any order, for a caller that only counts
// them (perft), which is spared the capture test of each quiet move.
enum class MoveOrder { FIXED, ANY };

// The same for a board whose side to move, SIDE (WHITE or BLACK), is known
// where it is called; with MoveOrder::ANY, the same moves in some order.
template <Color SIDE, MoveOrder ORDER = MoveOrder::FIXED>
void gen_moves_as(const Board& b, MoveVector& moves);

// Appends the captures only (en passant and capturing promotions included).
void gen_captures(const Board& b, MoveVector& moves);

// Number of legal moves of the side to move.
int count_legal_moves(const Board& b);
