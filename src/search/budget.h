// The time budget of one move when the interface keeps the clock and tells it
// with each search (UCI's go): the engine spends its whole clock over the game
// without ever running it out.
#pragma once

#include <cstdint>

struct GameClock {
    int64_t time_left = -1;  // ms on the engine's clock; below 0: not given
    int64_t increment = 0;   // ms added after each move
    int64_t moves_to_go = 0; // moves to the next time control; 0: the rest of the game
    int64_t overhead = 0;    // ms the interface's own lag takes from each move (UCI's Move Overhead)
};

// The least a move leaves on the clock (ms): the interface's own delays and
// the search's lateness past its deadline come out of it. A clock living on
// its increment late in a game stays this far from zero.
inline constexpr int64_t CLOCK_RESERVE_MS = 100;
// The share of the clock one move spends when no moves to go are given.
inline constexpr int64_t SHARE_OF_GAME = 25;
// A year: the longest a clock, an increment or a move time counts for. The
// interface may send numbers of 18 digits; taken as at most this, no budget
// arithmetic comes near the limits of 64 bits.
inline constexpr int64_t LONGEST_CLOCK_MS = int64_t(365) * 24 * 3600 * 1000;

// The clock as budgets count it: its times at most LONGEST_CLOCK_MS, the
// overhead (within 0 and that) taken off the time left (never below 0), a
// negative increment as none. A clock not given stays not given.
GameClock usable_clock(const GameClock& c);

// Milliseconds to spend on the move: the clock's share for this move plus the
// increment, never more than the clock less its overhead and a reserve; at
// least 1.
int64_t move_budget(const GameClock& c);

// A fixed time for the move (UCI's movetime) less the interface's overhead;
// at least 1.
int64_t fixed_move_budget(int64_t movetime, int64_t overhead);
