// The time budget of one move when the interface keeps the clock and tells it
// with each search (UCI's go): the engine spends its whole clock over the game
// without ever running it out.
#pragma once

#include <cstdint>

struct GameClock {
    int64_t time_left = -1;  // ms on the engine's clock; below 0: not given
    int64_t increment = 0;   // ms added after each move
    int64_t moves_to_go = 0; // moves to the next time control; 0: the rest of the game
};

// The least a move leaves on the clock (ms): the interface's own delays and
// the search's lateness past its deadline come out of it. A clock living on
// its increment late in a game stays this far from zero.
inline constexpr int64_t CLOCK_RESERVE_MS = 100;
// The share of the clock one move spends when no moves to go are given.
inline constexpr int64_t SHARE_OF_GAME = 25;

// Milliseconds to spend on the move: the clock's share for this move plus the
// increment, never more than the clock less a reserve; at least 1.
int64_t move_budget(const GameClock& c);
