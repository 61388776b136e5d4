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

// True when the king of colour c is attacked.
bool in_check(const Board& b, Color c);

// Number of legal moves of the side to move.
int count_legal_moves(const Board& b);
