// Random openings, for self-play data (train/datagen.cpp) and for OpenBench's
// data generation (`torvik "genfens N seed S book <None|FILE>" quit`).
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/board.h"
#include "core/move.h"

// The legal moves of the side to move, in the generator's order.
std::vector<Move> legal_moves(const Board& b);

// Plays `plies` random legal moves; false when a position on the way has none.
bool random_plies(Board& b, int plies, std::mt19937_64& rng);

// The positions of a book, one a line, EPD or FEN (the first four fields; the
// clocks start at 0 and 1). Lines that are not a position a game can reach
// are left out and counted in `bad`. False when the file cannot be read.
bool read_book(const std::string& path, std::vector<Board>& book, size_t& bad);

// The command-line word `genfens N seed S book <None|FILE>` (seed and book in
// either order; the book may be left out): N lines `info string genfens FEN`
// on standard output, the same for the same seed. Each is a random opening:
// from the start and eight random plies, or from a random position of the
// book and two; the few a short search of the modern search finds lost for
// one side at once are drawn again. Returns the exit status: 0; 2 for bad
// arguments or book, 1 when too many draws fail (said on standard error).
int command_line_genfens(const std::string& command, const char* program);
