// The budget of one move from the clock an interface sends (UCI's go): the
// typical clocks of the usual time controls, the last move before a time
// control, tiny and missing clocks, and whole games played on the budget; the
// interface's overhead; every number go accepts, in both searches.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "search/budget.h"
#include "search/modern/modern.h"

TEST(MoveBudget, Table)
{
    struct Case {
        const char* name;
        GameClock clock;
        int64_t budget;
    } cases[] = {
        // 10 s + 0.1 s: a 25th of the clock plus the increment.
        {"10+0.1 first move", {10000, 100, 0}, 10000 / 25 + 100},
        {"10+0.1 move 60", {860, 100, 0}, 860 / 25 + 100},
        // Less left than the increment: the reserve bounds it.
        {"10+0.1 clock near the increment", {150, 100, 0}, 150 - 100},
        {"60+0.6 first move", {60000, 600, 0}, 60000 / 25 + 600},
        {"60+0.6 move 60", {5200, 600, 0}, 5200 / 25 + 600},
        // 40 moves in 60 s: an even share of the moves to go.
        {"40/60 first move", {60000, 0, 40}, 60000 / 40},
        {"40/60 move 30", {16000, 0, 11}, 16000 / 11},
        // The last move of a time control may use all but the reserve.
        {"movestogo 1", {1500, 0, 1}, 1500 - 100},
        {"movestogo 1, much left", {60000, 0, 1}, 60000 - 60000 / 20},
        {"movestogo 1, little left", {400, 0, 1}, 400 - 100},
        {"movestogo 1 with increment", {2000, 500, 1}, 2000 - 100},
        {"1+0.01 first move", {1000, 10, 0}, 1000 / 25 + 10},
        {"1+0.01 late", {130, 10, 0}, 130 / 25 + 10},
        {"1+0.01 living on the increment", {105, 10, 0}, 105 - 100},
        // Tiny clocks: at least a millisecond, even past the reserve.
        {"100 ms left", {100, 0, 0}, 1},
        {"1 ms left", {1, 0, 0}, 1},
        {"nothing left", {0, 0, 0}, 1},
        {"nothing left, with increment", {0, 1000, 0}, 1},
        // A clock below zero, or none given: move at once.
        {"negative clock", {-500, 100, 0}, 1},
        {"no clock", GameClock{}, 1},
        // A negative increment counts as none; an absurd moves to go is capped.
        {"negative increment", {10000, -100, 0}, 10000 / 25},
        {"movestogo 5000", {60000, 0, 5000}, 60000 / 1000},
        {"negative movestogo", {10000, 0, -3}, 10000 / 25},
    };
    for (const Case& c : cases)
        EXPECT_EQ(move_budget(c.clock), c.budget) << c.name;
}

// Never more than the clock less its reserve, whatever the clock.
TEST(MoveBudget, KeepsTheReserve)
{
    for (int64_t left = 0; left <= 200000; left += left < 2000 ? 1 : 997)
        for (int64_t inc : {0, 10, 100, 600, 5000})
            for (int64_t mtg : {0, 1, 2, 40}) {
                const int64_t b = move_budget({left, inc, mtg});
                ASSERT_GE(b, 1);
                ASSERT_LE(b, std::max<int64_t>(1, left - std::max(CLOCK_RESERVE_MS, left / 20)))
                    << left << " " << inc << " " << mtg;
            }
}

// Whole games on the budget, each move taking its budget and a few
// milliseconds more (the interface's and the search's own delays): the clock
// keeps a margin for a slower interface after every move, and little of it is
// left when the game is long.
TEST(MoveBudget, Games)
{
    constexpr int64_t LATE_MS = 5;
    constexpr int64_t MARGIN_MS = 50;
    struct Case {
        const char* name;
        int64_t base, inc, period; // period: moves per time control, 0: the whole game
        int moves;
        int64_t most_left; // the clock after the last move at most
    } cases[] = {
        {"10+0.1, 60 moves", 10000, 100, 0, 60, 2000},
        {"10+0.1, 150 moves", 10000, 100, 0, 150, 2000},
        {"60+0.6, 60 moves", 60000, 600, 0, 60, 12000},
        {"40/60, 40 moves", 60000, 0, 40, 40, 1000},
        {"40/60, 120 moves", 60000, 0, 40, 120, 1000},
        {"1+0.01, 60 moves", 1000, 10, 0, 60, 200},
        {"1+0.01, 200 moves", 1000, 10, 0, 200, 200},
    };
    for (const Case& c : cases) {
        int64_t left = c.base;
        for (int move = 0; move < c.moves; ++move) {
            const int64_t to_go = c.period ? c.period - move % c.period : 0;
            left -= move_budget({left, c.inc, to_go}) + LATE_MS;
            ASSERT_GE(left, MARGIN_MS) << c.name << ": " << left << " ms left after move " << move + 1;
            if (c.period && (move + 1) % c.period == 0 && move + 1 < c.moves)
                left += c.base;
            left += c.inc;
        }
        EXPECT_LE(left, c.most_left) << c.name;
    }
}

// The interface's overhead comes off the clock first: the usual arithmetic
// then runs on what is left, and a fixed move time loses the overhead alone.
TEST(MoveBudget, Overhead)
{
    struct Case {
        const char* name;
        GameClock clock;
        int64_t budget;
    } cases[] = {
        {"10+0.1, the default 10 ms", {10000, 100, 0, 10}, 9990 / 25 + 100},
        {"10+0.1, 100 ms", {10000, 100, 0, 100}, 9900 / 25 + 100},
        {"movestogo 1, 5 s", {10000, 0, 1, 5000}, 5000 - 250},
        {"5 s of a 1 ms clock", {1, 0, 0, 5000}, 1},
        {"5 s of a 1 ms clock with increment", {1, 1000, 0, 5000}, 1},
        {"a negative overhead counts as none", {10000, 100, 0, -50}, 10000 / 25 + 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(move_budget(c.clock), c.budget) << c.name;
    EXPECT_EQ(fixed_move_budget(1000, 10), 990);
    EXPECT_EQ(fixed_move_budget(1000, 0), 1000);
    EXPECT_EQ(fixed_move_budget(1000, 5000), 1);
    EXPECT_EQ(fixed_move_budget(0, 10), 1);

    modern::Limits l;
    modern::set_move_time(l, 1000, 10);
    EXPECT_EQ(l.soft_ms, 990u);
    EXPECT_EQ(l.hard_ms, 990u);
    modern::set_clock_limits(l, GameClock{1, 0, 0, 5000});
    EXPECT_EQ(l.soft_ms, 1u);
    EXPECT_EQ(l.hard_ms, 1u);
    // The overhead is off the hard limit as off the clock.
    modern::set_clock_limits(l, GameClock{3000, 0, 1, 0});
    const uint64_t hard = l.hard_ms;
    modern::set_clock_limits(l, GameClock{3000, 0, 1, 1000});
    EXPECT_LE(l.hard_ms, 2000u);
    EXPECT_LT(l.hard_ms, hard);
}

// Every number go accepts (up to 18 digits, either sign) for the time, the
// increment, the moves to go, the move time and the overhead gives a finite
// budget in both searches: at least 1 ms, never past the clock less the
// overhead (but for that 1 ms), never more than a year.
TEST(MoveBudget, EveryNumberGivesAFiniteBudget)
{
    constexpr int64_t MOST = 999999999999999999;
    const std::vector<int64_t> times = {-MOST, -1, 0, 1, 100, 10000, LONGEST_CLOCK_MS, LONGEST_CLOCK_MS + 1, MOST};
    const std::vector<int64_t> incs = {-MOST, 0, 100, MOST};
    const std::vector<int64_t> to_go = {-MOST, 0, 1, 40, MOST};
    const std::vector<int64_t> overheads = {0, 10, 5000};
    for (int64_t time : times)
        for (int64_t inc : incs)
            for (int64_t mtg : to_go)
                for (int64_t overhead : overheads) {
                    const GameClock clock{time, inc, mtg, overhead};
                    const int64_t most = std::max<int64_t>(1, std::min(time, LONGEST_CLOCK_MS) - overhead);
                    const int64_t b = move_budget(clock);
                    ASSERT_GE(b, 1) << time << " " << inc << " " << mtg << " " << overhead;
                    ASSERT_LE(b, most) << time << " " << inc << " " << mtg << " " << overhead;
                    modern::Limits l;
                    modern::set_clock_limits(l, clock);
                    ASSERT_GE(l.soft_ms, 1u) << time << " " << inc << " " << mtg << " " << overhead;
                    ASSERT_LE(l.soft_ms, l.hard_ms) << time << " " << inc << " " << mtg << " " << overhead;
                    ASSERT_LE(int64_t(l.hard_ms), most) << time << " " << inc << " " << mtg << " " << overhead;
                }
    for (int64_t movetime : times)
        for (int64_t overhead : overheads) {
            const int64_t most = std::max<int64_t>(1, std::min(movetime, LONGEST_CLOCK_MS) - overhead);
            EXPECT_EQ(fixed_move_budget(movetime, overhead), most) << movetime << " " << overhead;
            modern::Limits l;
            modern::set_move_time(l, movetime, overhead);
            EXPECT_EQ(int64_t(l.hard_ms), most) << movetime << " " << overhead;
            EXPECT_EQ(l.soft_ms, l.hard_ms);
        }
    // A clock of the largest number is a clock of a year: a year's budgets.
    EXPECT_EQ(move_budget({MOST, MOST, 0, 0}), move_budget({LONGEST_CLOCK_MS, LONGEST_CLOCK_MS, 0, 0}));
    EXPECT_EQ(move_budget({MOST, 0, 1, 0}), LONGEST_CLOCK_MS - LONGEST_CLOCK_MS / 20);
}
