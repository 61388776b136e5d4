// Playing at a level (UCI_LimitStrength, UCI_Elo): the modern search with a
// node budget that grows exponentially with the level, and a move picked
// among its best few lines with a random allowance that shrinks as the level
// rises. The constants were fitted by matches against Stockfish 15.1 at the
// same UCI_Elo; they live here and nowhere else.
#pragma once

#include <cstdint>
#include <vector>

namespace strength {

// The levels offered: ELO_MAX is the engine's full strength on Stockfish's
// UCI_Elo scale, as measured at 10 s + 0.1 s; at it nothing is limited.
inline constexpr int ELO_MIN = 1000;
inline constexpr int ELO_MAX = 2000;

// Nodes a move at ELO_MIN, and the levels that double them. The search
// checks its node count every thousand nodes or so, so the lower levels are
// held by a depth as well: DEPTH_AT_KNEE iterations at KNEE_ELO, one more
// every ELO_PER_PLY above it, one fewer every ELO_PER_PLY_BELOW below it
// (rounded, at least one). Stockfish's levels end at 1350: below the knee
// the levels were fitted against Torvik's own.
inline constexpr double NODES_AT_MIN = 700;
inline constexpr double ELO_PER_DOUBLING = 150;
inline constexpr int KNEE_ELO = 1400;
inline constexpr int DEPTH_AT_KNEE = 4;
inline constexpr int ELO_PER_PLY = 80;
inline constexpr int ELO_PER_PLY_BELOW = 200;
// The lines a limited search compares, and the allowance in centipawns at
// ELO_MIN: each line's score gains a random share of it, and the highest
// total is played. The allowance falls linearly to nothing at ELO_MAX.
inline constexpr int CANDIDATES = 4;
inline constexpr int NOISE_AT_MIN_CP = 260;

struct Level {
    uint64_t nodes; // the node budget of a move; 0: none
    int depth;      // iterations at most; 0: no limit
    int candidates; // lines searched to choose from
    int noise_cp;   // the allowance
};

// The level of `elo`, clamped to the levels offered.
Level level_for(int elo);

// The line played among lines with `scores` (centipawns from the mover's
// side, best first): the highest score plus its random share of `noise_cp`,
// drawn from `seed`. 0 when the noise is 0.
int pick(const std::vector<int>& scores, int noise_cp, uint64_t seed);

} // namespace strength
