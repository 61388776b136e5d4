// The time control of the game: the settings the time commands make, and the
// rules that turn them into a search's deadline and depth limit and keep the
// engine's clock after its move. All times are milliseconds; -1 in a setting
// means "not set".
#pragma once

#include <cstdint>

#include "core/util.h"

enum TimeMode : int32_t { CONVENTIONAL = 0, ICS = 1, EXACT = 2 };

struct TimeControl {
    // The commands, given the word list of their line.
    void st_command(const WordList& words);
    void sd_command(const WordList& words);
    void time_command(const WordList& words);
    void level_command(const WordList& words);
    // A fixed time per move in milliseconds (ST, BENCH, PLAYSELF, EPD).
    void set_fixed_time(int64_t ms);
    // Every setting unset, a fixed time per move of none (NEW).
    void clear_time_control();
    // The deadline of a search starting at `now`.
    void set_deadline(uint64_t now);
    // The iteration limit of a search whose caller allows max_depth.
    int depth_limit(int max_depth) const;
    // The clock of the game after a move that took `elapsed` milliseconds.
    void update_clock(uint64_t elapsed);

    TimeMode mode = EXACT;
    // Times are 64-bit so that no number a command can give overflows them.
    int32_t moves_ptc = -1;
    int64_t time_ptc = -1;
    int32_t increment = -1;
    int64_t fixed_time = -1;
    int32_t fixed_depth = -1;
    int64_t time_remaining = -1;
    int32_t moves_remaining = -1;
    // When the search in progress must end; 0: never.
    uint64_t deadline = 0;

    // The budget of a clock mode whose remaining time was never given.
    static constexpr int UNKNOWN_CLOCK_BUDGET_MS = 1000;
    // No game lasts more moves than this under the fifty-move rule.
    static constexpr int LONGEST_GAME_MOVES = 6000;
};
