// The chances of a win, a draw and a loss that a search's score stands for
// (UCI_ShowWDL): a model fitted to the engine's own games by train/fit_wdl.py.
#pragma once

#include "core/board.h"
#include "search/search.h"

struct Wdl {
    int win, draw, loss; // per mille, from the side to move; they sum to 1000
};

// The material on the board as the model counts it: pawn 1, knight and bishop
// 3, rook 5, queen 9, both sides, within 17 and 78.
int wdl_material(const Board& b);

// The chances for a score in centipawns (from the side to move) with
// `material` on the board. A mate score is a win or a loss for certain.
Wdl wdl_of(Score score, int material);
