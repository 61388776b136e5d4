// The modern search's use of the clock.
#include <algorithm>

#include "search/modern/modern.h"
#include "search/modern/params.h"

namespace modern {

namespace {

// What the interface's own delays and the search's lateness past its hard
// limit take (ms), beyond the overhead the interface asks for (UCI's Move
// Overhead).
constexpr int64_t MOVE_OVERHEAD_MS = 30;
// A time control without a time (console NEW, LEVEL without a base): a
// second a move.
constexpr int64_t NO_CLOCK_MS = 1000;

} // namespace

void set_move_time(Limits& limits, int64_t ms)
{
    const int64_t t = std::max<int64_t>(1, ms - std::min<int64_t>(MOVE_OVERHEAD_MS / 3, ms / 10));
    limits.soft_ms = limits.hard_ms = uint64_t(t);
}

void set_move_time(Limits& limits, int64_t ms, int64_t overhead)
{
    limits.soft_ms = limits.hard_ms = uint64_t(fixed_move_budget(ms, overhead));
}

void set_clock_limits(Limits& limits, const GameClock& given)
{
    // Every time at most a year, the overhead already off: no product below
    // comes near 64 bits.
    const GameClock clock = usable_clock(given);
    const int64_t left = std::max<int64_t>(clock.time_left, 0);
    const int64_t inc = clock.increment;
    const int64_t usable = std::max<int64_t>(1, left - MOVE_OVERHEAD_MS);
    const int64_t moves = clock.moves_to_go > 0 ? std::min<int64_t>(clock.moves_to_go, 50) : 0;
    const int64_t budget = moves ? usable / moves : usable / 20 + inc * 3 / 4;
    // Never past the clock less its reserve; with no moves to go, never more
    // than a quarter of what is left.
    int64_t hard = std::min(budget * TimeHardMul, usable - std::min<int64_t>(usable / 10, 1000));
    if (!moves)
        hard = std::min(hard, usable / 4 + inc / 2);
    hard = std::max<int64_t>(1, std::min(hard, usable));
    const int64_t soft = std::max<int64_t>(1, std::min(hard, budget * TimeSoftPercent / 100));
    limits.soft_ms = uint64_t(soft);
    limits.hard_ms = uint64_t(hard);
}

Limits limits_for(const TimeControl& tc)
{
    Limits limits;
    if (tc.fixed_depth > 0)
        limits.depth = std::min(limits.depth, int(tc.fixed_depth));
    if (tc.mode == EXACT || tc.fixed_time >= 0) {
        if (tc.fixed_time > 0)
            set_move_time(limits, tc.fixed_time);
        else if (tc.fixed_depth <= 0)
            set_move_time(limits, NO_CLOCK_MS);
        return limits;
    }
    if (tc.time_remaining < 0) {
        set_move_time(limits, NO_CLOCK_MS);
        return limits;
    }
    GameClock clock;
    clock.time_left = tc.time_remaining;
    clock.increment = tc.mode == ICS && tc.increment > 0 ? int64_t(tc.increment) * 1000 : 0;
    clock.moves_to_go = tc.moves_remaining > 0 && tc.moves_remaining <= TimeControl::LONGEST_GAME_MOVES
                            ? tc.moves_remaining
                            : 0;
    set_clock_limits(limits, clock);
    return limits;
}

} // namespace modern
