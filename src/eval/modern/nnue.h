// The modern search's network evaluation: 768 inputs (a piece of a colour and
// kind on a square, seen from each side), one hidden layer of HIDDEN units
// for each side's view with shared weights, squared clipped activations and
// one output. The hidden layer's sums (the accumulator) are kept for each
// position of a search and brought from a parent to its child by the few
// inputs a move changes. The weights are built into the program
// (train/nnue_train.cpp trains them from train/datagen.cpp's positions).
#pragma once

#include <cstdint>

#include "core/board.h"

namespace nnue {

inline constexpr int INPUTS = 768;
inline constexpr int HIDDEN = 256;

// The hidden layer's sums for white's view and black's.
struct alignas(64) Accumulator {
    int16_t view[2][HIDDEN];
};

// The sums of b, from its pieces.
void refresh(const Board& b, Accumulator& acc);
// The sums of `child`, a position one move (or a null move) from `parent`
// whose sums are `from`.
void update(const Board& parent, const Board& child, const Accumulator& from, Accumulator& to);
// The evaluation of the position with sums `acc`, for `side` to move, in centipawns.
int evaluate(const Accumulator& acc, Color side);
// The same from the pieces alone.
int evaluate(const Board& b);

} // namespace nnue
