/*
 * Turns an Elo level into search limits, and separately picks one line from a search's scores. The
 * two share no state: the noise_cp that level_for computes is what pick takes.
 */
#include "session/strength.h"

#include <algorithm>
#include <cmath>

namespace strength {

namespace {

// A well-mixed 64-bit value of x (splitmix64's finaliser).
uint64_t mix(uint64_t x)
{
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

} // namespace

Level level_for(int elo)
{
    elo = std::clamp(elo, ELO_MIN, ELO_MAX);
    if (elo >= ELO_MAX)
        return Level{0, 0, 1, 0};
    const double nodes = NODES_AT_MIN * std::exp2(double(elo - ELO_MIN) / ELO_PER_DOUBLING);
    const int noise =
        int(std::lround(double(NOISE_AT_MIN_CP) * double(ELO_MAX - elo) / double(ELO_MAX - ELO_MIN)));
    // 1500 gives 100 / 80 = 1.25, rounded to 1, so depth 5; 1000 gives -400 / 200 = -2, so depth
    // 2.
    const double plies = double(elo - KNEE_ELO) / (elo >= KNEE_ELO ? ELO_PER_PLY : ELO_PER_PLY_BELOW);
    const int depth = std::max(1, DEPTH_AT_KNEE + int(std::lround(plies)));
    return Level{uint64_t(std::llround(nodes)), depth, CANDIDATES, noise};
}

int pick(const std::vector<int>& scores, int noise_cp, uint64_t seed)
{
    if (noise_cp <= 0 || scores.empty())
        return 0;
    int best = 0;
    int64_t best_total = 0;
    for (size_t i = 0; i < scores.size(); ++i) {
        // The + 1 lets a share reach noise_cp itself. A line trailing the first by noise_cp or
        // more can't win, since ties keep the earlier line.
        const int64_t share = int64_t(mix(seed + i) % uint64_t(noise_cp + 1));
        const int64_t total = int64_t(scores[i]) + share;
        if (i == 0 || total > best_total) {
            best = int(i);
            best_total = total;
        }
    }
    return best;
}

} // namespace strength
