// The modern search's network evaluation: 768 inputs (a piece of a colour and
// kind on a square, seen from each side), one hidden layer of HIDDEN units
// for each side's view with shared weights, squared clipped activations and
// one output, taken from one of OUTPUT_BUCKETS output layers by the number of
// pieces on the board. The hidden layer's sums (the accumulator) are kept for
// each position of a search and brought from a parent to its child by the few
// inputs a move changes. The weights are built into the program
// (train/nnue_train.cpp trains them from train/datagen.cpp's positions); the
// build reads the shape from the file's size, and whether the inputs are
// mirrored from its trailer, and sets the three macros below.
//
// Mirrored inputs: while a view's own king stands on the e- to h-files (as
// that view sees the board), all of the view's squares are turned over across
// the d/e line (a-file <-> h-file), so that the weights learn one picture for
// a king on either wing. A king move across the line rebuilds that view.
#pragma once

#include <cstdint>

#include "core/board.h"

namespace nnue {

inline constexpr int INPUTS = 768;
#if defined(TORVIK_NETWORK_HIDDEN)
inline constexpr int HIDDEN = TORVIK_NETWORK_HIDDEN;
#else
inline constexpr int HIDDEN = 256;
#endif
#if defined(TORVIK_NETWORK_BUCKETS)
inline constexpr int OUTPUT_BUCKETS = TORVIK_NETWORK_BUCKETS;
#else
inline constexpr int OUTPUT_BUCKETS = 1;
#endif
#if defined(TORVIK_NETWORK_MIRRORED)
inline constexpr bool MIRRORED = TORVIK_NETWORK_MIRRORED;
#else
inline constexpr bool MIRRORED = false;
#endif
static_assert(HIDDEN % 16 == 0 && (OUTPUT_BUCKETS == 1 || OUTPUT_BUCKETS == 8));

// The files where a view's own king turns its squares over, with mirrored inputs.
inline constexpr Bitboard FILES_E_TO_H = 0xF0F0F0F0F0F0F0F0ULL;

// The output layer of a position with `pieces` on the board, kings and pawns
// included: (pieces - 2) / 4 within the layers there are (with eight, 2 to 5
// pieces take the first and 30 to 32 the last).
constexpr int output_bucket(int pieces)
{
    const int bucket = (pieces - 2) / 4;
    return bucket < 0 ? 0 : bucket >= OUTPUT_BUCKETS ? OUTPUT_BUCKETS - 1 : bucket;
}

// The hidden layer's sums for white's view and black's.
struct alignas(64) Accumulator {
    int16_t view[2][HIDDEN];
};

// The sums of b, from its pieces.
void refresh(const Board& b, Accumulator& acc);
// The sums of `child`, a position one move (or a null move) from `parent`
// whose sums are `from`.
void update(const Board& parent, const Board& child, const Accumulator& from, Accumulator& to);
// The evaluation of the position b whose sums are `acc`, for the side to move,
// in centipawns.
int evaluate(const Accumulator& acc, const Board& b);
// The same from the pieces alone.
int evaluate(const Board& b);

} // namespace nnue
