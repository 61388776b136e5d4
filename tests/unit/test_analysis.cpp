// HINT: the move the last search expects in the game position, else the best
// move of a short search; the game is left as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "notation/notation.h"
#include "search/search.h"
#include "session/analysis.h"
#include "session/game.h"
#include "session/session.h"
#include "session/thinking.h"
#include "support.h"

namespace {

// The command works on state that outlives a test (the search, the session's game and the thinking
// output), so the fixture clears it on both sides of the test and nothing leaks into or out of it.
class Hint : public ::testing::Test {
protected:
    void SetUp() override { fresh(); }
    void TearDown() override { fresh(); }

    static void fresh()
    {
        the_search().reset();
        game_init();
        // An empty line and an empty board stand for "no earlier search"; the cases without a
        // searched root start from exactly this.
        thinking_output().last_pv.clear();
        thinking_output().last_root = Board();
    }
};

} // namespace

TEST_F(Hint, FromTheLastSearchOrAShortOne)
{
    // A short search finds the queen's capture at any depth, however slow the build.
    const char* FREE_QUEEN = "7k/8/8/8/8/8/q7/R6K w - - 0 1";
    const char* OPENING = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    const char* AFTER_E4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";
    struct Case {
        const char* what;
        const char* searched; // the root of the last search shown
        std::vector<const char*> pv;
        const char* position; // the game position
        bool refused;
        // The exact output expected. An empty string means that nothing is printed; null accepts
        // any hint, since the choice of a short search in an open position is not pinned down.
        const char* reply;
    } cases[] = {
        {"searched here: its best move", OPENING, {"g1f3", "d7d5"}, OPENING, false, "Hint: g1f3\n"},
        {"searched before the engine's move: its reply", OPENING, {"e2e4", "c7c5"}, AFTER_E4, false,
         "Hint: c7c5\n"},
        {"searched elsewhere: a short search", OPENING, {"g1f3", "d7d5"}, FREE_QUEEN, false, "Hint: a1a2\n"},
        {"never searched", nullptr, {}, FREE_QUEEN, false, "Hint: a1a2\n"},
        {"a line of one move after it", OPENING, {"e2e4"}, AFTER_E4, false, nullptr},
        {"mated: no hint", nullptr, {}, "R5k1/5ppp/8/8/8/8/8/7K b - - 1 1", false, ""},
        {"a refused position: no hint", OPENING, {"g1f3"}, OPENING, true, ""},
    };
    for (const Case& c : cases) {
        fresh();
        ThinkingOutput& out = thinking_output();
        if (c.searched) {
            out.last_root = from_fen(c.searched);
            Board b = out.last_root;
            for (const char* m : c.pv) {
                // Each move is looked up on the board where it is played: c7c5 exists only once
                // e2e4 has been applied.
                const Move mv = test_support::find(b, m);
                out.last_pv.push(mv);
                b.apply(mv);
            }
        }
        session.position = from_fen(c.position);
        // The refused case shares its position with the recorded root, so this flag is all that
        // separates it from the first case, which does get g1f3.
        session.setboard_refused = c.refused;
        the_search().record_position(session.position);
        // A copy taken before the command runs, so a position that a short search records and does
        // not take back shows up in the comparison below.
        const RepetitionTable rt = the_search().rt;
        testing::internal::CaptureStdout();
        cmd_hint({"hint"});
        const std::string reply = testing::internal::GetCapturedStdout();
        if (c.reply)
            EXPECT_EQ(reply, c.reply) << c.what;
        else
            EXPECT_EQ(reply.substr(0, 6), "Hint: ") << c.what;
        EXPECT_EQ(to_fen(session.position), c.position) << c.what;
        EXPECT_TRUE(the_search().rt == rt) << c.what;
        // A short search needs a limit of its own, and none of it may remain in the search's
        // clock.
        EXPECT_EQ(the_search().time_remaining, -1) << c.what << ": the clock is the game's";
    }
}
