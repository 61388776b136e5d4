// Standard algebraic notation: writing a move against the position it is
// played in, and reading one back.
#pragma once

#include <string>

#include "core/board.h"
#include "core/move.h"

// The SAN text of a move of this position: piece letter, the from-file and/or
// from-rank where another piece of the kind could go to the same square, "x",
// the to-square, "=" and the promotion, then "+" or "#". A move that is not a
// legal move of the position gets " <illegal>"; NULL_MOVE is "<null>" and a
// move without a piece "<san?>". Never fails.
std::string to_san(const Board& b, const Move& m);

// The legal move of the position that the text names. "O-O" and "O-O-O" give
// the castling move of the side to move's right, or without the right the
// standard game's, without looking whether it can be made. On
// failure writes a report and the position to the error stream and throws
// "from_san: failed parsing <text>"; a bad piece letter throws "Failure in to_kind".
Move from_san(const Board& b, const std::string& text);
