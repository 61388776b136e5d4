#include "search/budget.h"

#include <algorithm>

int64_t move_budget(const GameClock& c)
{
    if (c.time_left < 0)
        return 1;
    const int64_t left = c.time_left;
    const int64_t inc = std::max<int64_t>(c.increment, 0);
    const int64_t moves = c.moves_to_go > 0 ? std::min<int64_t>(c.moves_to_go, 1000) : SHARE_OF_GAME;
    // Of the clock's share, the whole increment: it comes back after the move.
    const int64_t wanted = left / moves + inc;
    // The reserve: the interface's delays, and a twentieth of the clock.
    const int64_t cap = left - std::max(CLOCK_RESERVE_MS, left / 20);
    return std::max<int64_t>(1, std::min(wanted, cap));
}
