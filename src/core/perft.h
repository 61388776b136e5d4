// Walks of the legal move tree that check the chess core.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/board.h"

class Progress;

// Number of legal move sequences of exactly `depth` moves (1 at depth 0 or below).
uint64_t perft(const Board& b, int depth);

// Each legal first move in generation order with the perft of the rest (DIV);
// empty for depths below 1.
std::vector<std::pair<Move, uint64_t>> divide(const Board& b, int depth);

// The same, adding to `progress` as the count grows: each subtree two moves
// down adds its leaves when it is done, so the counting below is untouched.
uint64_t perft(const Board& b, int depth, Progress& progress);
std::vector<std::pair<Move, uint64_t>> divide(const Board& b, int depth, Progress& progress);

// Compares the incremental hash with a recomputation at every node down to
// `depth`; writes "FAIL at depth: N" for each failing node and returns the
// number of nodes whose hash agreed (every leaf counts).
uint32_t test_hashing(const Board& b, int depth);
