// The modern search's static evaluation: tapered between middle game and
// endgame, from material, placement, mobility, pawn structure with passed
// pawns, bishops, rooks on open files and king safety. Seen from the side to
// move, in centipawns.
#pragma once

#include "core/board.h"

namespace modern_eval {

int evaluate(const Board& b);

} // namespace modern_eval
