// Time control arithmetic: the commands' settings, the deadline of a search,
// the depth limit and the clock after the engine's move.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "search/search.h"

namespace {

constexpr uint64_t NOW = 5000000; // a fake clock reading

} // namespace

TEST(TimeControl, DeadlineRule)
{
    struct Case {
        const char* name;
        std::vector<WordList> commands;
        int64_t budget;
    } cases[] = {
        // Nothing set: one millisecond before the start.
        {"new", {}, -1},
        {"st 5", {{"st", "5"}}, 5000},
        // 40 moves in 5 minutes: time_remaining / (40 + 5).
        {"level 40 5 0", {{"level", "40", "5", "0"}}, 300000 / 45},
        // Sudden death with increment: (time_remaining - 1000) / 25.
        {"level 0 2 12", {{"level", "0", "2", "12"}}, (120000 - 1000) / 25},
        {"level 0 5 0 + time 3000", {{"level", "0", "5", "0"}, {"time", "3000"}}, 29000 / 25},
        // Less than a second left in sudden death: the deadline is already past.
        {"level 0 5 0 + time 50", {{"level", "0", "5", "0"}, {"time", "50"}}, (500 - 1000) / 25},
        // A clock mode whose clock was never given: a fixed budget.
        {"level 0 0 0", {{"level", "0", "0", "0"}}, Search::UNKNOWN_CLOCK_BUDGET_MS},
        // Every number at its limit: budgets in 64 bits, no overflow. A move
        // count longer than any game is a control that never comes round.
        {"level 2147483648 22 38", {{"level", "2147483648", "22", "38"}}, (1320000 - 1000) / 25},
        {"level 6000 22 0", {{"level", "6000", "22", "0"}}, 1320000 / 6005},
        {"level 1 2147483647 0", {{"level", "1", "2147483647", "0"}}, int64_t(2147483647) * 60000 / 6},
        {"level 1 :2147483647 0", {{"level", "1", ":2147483647", "0"}}, int64_t(2147483647) * 1000 / 6},
        {"time 2147483647", {{"level", "0", "1", "0"}, {"time", "2147483647"}},
         (int64_t(2147483647) * 10 - 1000) / 25},
        {"time -2147483648", {{"level", "0", "1", "0"}, {"time", "-2147483648"}}, Search::UNKNOWN_CLOCK_BUDGET_MS},
        {"st 2147483647", {{"st", "2147483647"}}, int64_t(2147483647) * 1000},
        // A budget below the clock's zero is a deadline already past, not one
        // wrapped round into the far future.
        {"st -2147483648", {{"st", "-2147483648"}}, 1 - int64_t(NOW)},
        // A fixed time wins over a clock.
        {"level then fixed", {{"level", "40", "5", "0"}, {"st", "2"}}, 2000},
        // Fractions of a second, to the millisecond.
        {"st 0.5", {{"st", "0.5"}}, 500},
        {"st 1.25", {{"st", "1.25"}}, 1250},
        {"st .75", {{"st", ".75"}}, 750},
        {"st 2.0019", {{"st", "2.0019"}}, 2001},
        {"st -0.5", {{"st", "-0.5"}}, -500},
        {"st 3.x", {{"st", "3.x"}}, 3000},
        // A depth limit leaves a time control as it is.
        {"sd with st", {{"sd", "6"}, {"st", "2"}}, 2000},
        {"sd with level", {{"sd", "6"}, {"level", "40", "5", "0"}}, 300000 / 45},
        {"sd 0 alone", {{"sd", "0"}}, -1},
    };
    for (const Case& c : cases) {
        auto s = std::make_unique<Search>();
        for (const WordList& w : c.commands) {
            if (w[0] == "st")
                s->st_command(w);
            else if (w[0] == "sd")
                s->sd_command(w);
            else if (w[0] == "level")
                s->level_command(w);
            else
                s->time_command(w);
        }
        s->set_deadline(NOW);
        EXPECT_EQ(int64_t(s->deadline - NOW), c.budget) << c.name;
    }
}

// SD alone, with no time control: no deadline, the depth limit ends the search.
TEST(TimeControl, DepthAloneHasNoDeadline)
{
    auto s = std::make_unique<Search>();
    s->sd_command({"sd", "6"});
    s->deadline = 1;
    s->set_deadline(NOW);
    EXPECT_EQ(s->deadline, 0u);
    EXPECT_EQ(s->depth_limit(99), 6);
}

TEST(TimeControl, LevelWords)
{
    auto s = std::make_unique<Search>();
    s->level_command({"level", "40", "5:30", "0", "extra"});
    EXPECT_EQ(s->mode, CONVENTIONAL);
    EXPECT_EQ(s->moves_ptc, 40);
    EXPECT_EQ(s->time_ptc, 330000);
    EXPECT_EQ(s->time_remaining, 330000);
    EXPECT_EQ(s->moves_remaining, 40);
    EXPECT_EQ(s->increment, 0);
    EXPECT_EQ(s->fixed_time, -1);

    s->level_command({"level", "0", ":45", "3"});
    EXPECT_EQ(s->mode, ICS);
    EXPECT_EQ(s->time_ptc, 45000);
    EXPECT_EQ(s->moves_remaining, 40); // no moves given: kept
    EXPECT_EQ(s->increment, 3);

    // A zero base time keeps the remaining time.
    s->level_command({"level", "30", "0", "0"});
    EXPECT_EQ(s->time_ptc, 0);
    EXPECT_EQ(s->time_remaining, 45000);
    EXPECT_EQ(s->moves_remaining, 30);

    // Too few words, or a move count that is not a number: nothing changes.
    s->level_command({"level", "10", "1"});
    EXPECT_EQ(s->moves_ptc, 30);
    EXPECT_THROW(s->level_command({"level", "4x", "1", "0"}), std::string);
    EXPECT_THROW(s->level_command({"level", "-5", "1", "0"}), std::string);
    EXPECT_EQ(s->moves_ptc, 30);
    EXPECT_EQ(s->time_ptc, 0);

    // ST clears the clock settings but keeps the depth limit.
    s->sd_command({"sd", "4"});
    s->st_command({"st", "3"});
    EXPECT_EQ(s->mode, EXACT);
    EXPECT_EQ(s->fixed_time, 3000);
    EXPECT_EQ(s->moves_ptc, -1);
    EXPECT_EQ(s->time_ptc, -1);
    EXPECT_EQ(s->increment, -1);
    EXPECT_EQ(s->time_remaining, -1);
    EXPECT_EQ(s->moves_remaining, -1);
    EXPECT_EQ(s->fixed_depth, 4);

    // Missing numbers read as 0.
    s->st_command({"st"});
    EXPECT_EQ(s->fixed_time, 0);
    s->time_command({"time"});
    EXPECT_EQ(s->time_remaining, 0);
}

TEST(TimeControl, DepthLimit)
{
    auto s = std::make_unique<Search>();
    for (const auto& [sd, limit] : {std::pair{"4", 4}, {"0", 99}, {"-3", 99}, {"98", 98}, {"99", 99}, {"150", 99}}) {
        s->sd_command({"sd", sd});
        EXPECT_EQ(s->depth_limit(99), limit) << sd;
    }
}

TEST(TimeControl, ClockAfterEngineMoves)
{
    auto s = std::make_unique<Search>();
    s->level_command({"level", "40", "5", "0"});
    // Forty moves count down to 0; the next one starts again at 40.
    for (int move = 1; move <= 40; ++move) {
        s->update_clock(100);
        EXPECT_EQ(s->moves_remaining, 40 - move);
    }
    EXPECT_EQ(s->time_remaining, 300000 - 40 * 100);
    s->update_clock(100);
    EXPECT_EQ(s->moves_remaining, 40);
    // A move that takes longer than the clock leaves it at 0.
    s->update_clock(1000000);
    EXPECT_EQ(s->time_remaining, 0);

    // With a fixed time per move the unset clock keeps running down below -1.
    s->st_command({"st", "5"});
    s->update_clock(250);
    EXPECT_EQ(s->time_remaining, -251);
    EXPECT_EQ(s->moves_remaining, -1);
}
