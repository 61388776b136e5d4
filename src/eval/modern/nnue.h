// The modern search's network evaluation: 768 inputs (a piece of a colour and
// kind on a square, seen from each side; with king buckets, in the rows of the
// view's king's bucket), one hidden layer of HIDDEN units for each side's view
// with shared weights, squared clipped activations and one output, taken from
// one of OUTPUT_BUCKETS output layers by the number of pieces on the board.
// The hidden layer's sums (the accumulator) are kept for each position of a
// search and brought from a parent to its child by the few inputs a move
// changes. The weights are built into the program (train/nnue_train.cpp
// trains them from train/datagen.cpp's positions); the build reads the shape
// from the file's size, and how the inputs are read from its trailer, and sets
// the four macros below.
//
// Mirrored inputs: while a view's own king stands on the e- to h-files (as
// that view sees the board), all of the view's squares are turned over across
// the d/e line (a-file <-> h-file), so that the weights learn one picture for
// a king on either wing. A king move across the line rebuilds that view.
//
// King buckets (mirrored inputs too): each view's 768 inputs have their
// weights in one of KING_BUCKETS sets of rows, picked by its own king's
// square (KING_BUCKET), so that a piece may weigh otherwise behind a castled
// king than before a king in the open. A king move into another bucket
// rebuilds that view, as a move across the line does.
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
#if defined(TORVIK_NETWORK_KING_BUCKETS)
inline constexpr int KING_BUCKETS = TORVIK_NETWORK_KING_BUCKETS;
#else
inline constexpr int KING_BUCKETS = 1;
#endif
static_assert(HIDDEN % 16 == 0 && (OUTPUT_BUCKETS == 1 || OUTPUT_BUCKETS == 8));
static_assert(KING_BUCKETS == 1 || (KING_BUCKETS == 4 && MIRRORED));
// The rows of hidden weights: INPUTS for each king bucket.
inline constexpr int INPUT_ROWS = KING_BUCKETS * INPUTS;

// The files where a view's own king turns its squares over, with mirrored inputs.
inline constexpr Bitboard FILES_E_TO_H = 0xF0F0F0F0F0F0F0F0ULL;

// A view's king bucket, with king buckets, by its own king's square as that
// view sees the board (black's upside down), the same on either wing (as the
// mirroring leaves the king on files a-d): 0 the corner where a king castles
// (a1-b1, g1-h1), 1 the rest of the first rank, 2 the second, 3 the others.
inline constexpr int8_t KING_BUCKET[64] = {
    0, 0, 1, 1, 1, 1, 0, 0, //
    2, 2, 2, 2, 2, 2, 2, 2, //
    3, 3, 3, 3, 3, 3, 3, 3, //
    3, 3, 3, 3, 3, 3, 3, 3, //
    3, 3, 3, 3, 3, 3, 3, 3, //
    3, 3, 3, 3, 3, 3, 3, 3, //
    3, 3, 3, 3, 3, 3, 3, 3, //
    3, 3, 3, 3, 3, 3, 3, 3, //
};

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
