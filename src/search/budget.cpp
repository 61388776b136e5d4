#include "search/budget.h"

#include <algorithm>

GameClock usable_clock(const GameClock& c)
{
    GameClock u;
    const int64_t overhead = std::clamp<int64_t>(c.overhead, 0, LONGEST_CLOCK_MS);
    u.time_left = c.time_left < 0 ? c.time_left
                                  : std::max<int64_t>(0, std::min(c.time_left, LONGEST_CLOCK_MS) - overhead);
    u.increment = std::clamp<int64_t>(c.increment, 0, LONGEST_CLOCK_MS);
    u.moves_to_go = std::max<int64_t>(c.moves_to_go, 0);
    return u;
}

int64_t move_budget(const GameClock& clock)
{
    const GameClock c = usable_clock(clock);
    if (c.time_left < 0)
        return 1;
    const int64_t left = c.time_left;
    const int64_t inc = c.increment;
    const int64_t moves = c.moves_to_go > 0 ? std::min<int64_t>(c.moves_to_go, 1000) : SHARE_OF_GAME;
    // Of the clock's share, the whole increment: it comes back after the move.
    const int64_t wanted = left / moves + inc;
    // The reserve: the interface's delays, and a twentieth of the clock.
    const int64_t cap = left - std::max(CLOCK_RESERVE_MS, left / 20);
    return std::max<int64_t>(1, std::min(wanted, cap));
}

int64_t fixed_move_budget(int64_t movetime, int64_t overhead)
{
    const int64_t lag = std::clamp<int64_t>(overhead, 0, LONGEST_CLOCK_MS);
    return std::max<int64_t>(1, std::min(movetime, LONGEST_CLOCK_MS) - lag);
}
