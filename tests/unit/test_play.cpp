// Playing games: the game status by rule, mate and stalemate; the user's moves
// with their refusals; the conditions of the engine's turn and what a move of
// it leaves behind; NEW; and a whole self-play game.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/genmoves.h"
#include "notation/notation.h"
#include "search/search.h"
#include "session/game.h"
#include "session/play.h"
#include "session/session.h"

namespace {

// Each test starts from the program's start-up state, with a quiet search, and
// leaves that state behind for the tests that follow.
class Play : public ::testing::Test {
protected:
    void SetUp() override { fresh(); }
    void TearDown() override { fresh(); }

    static void fresh()
    {
        the_search().reset();
        the_search().output_format = 0;
        game_init();
    }

    static Search& search() { return the_search(); }

    static void set_position(const std::string& fen) { session.position = from_fen(fen); }
};

TEST_F(Play, GameStatusByRuleMateAndStalemate)
{
    struct Case {
        const char* fen;
        int repetitions; // count of the position in the repetition table
        GameStatus status;
    };
    const std::vector<Case> cases = {
        {"R5k1/5ppp/8/8/8/8/5PPP/6K1 b - - 1 1", 0, GAME_WIN_WHITE},
        {"6k1/5ppp/8/8/8/8/5PPP/r5K1 w - - 1 2", 0, GAME_WIN_BLACK},
        {"7k/8/5KQ1/8/8/8/8/8 b - - 1 1", 0, GAME_DRAW}, // stalemate
        {"7k/8/5K2/6Q1/8/8/8/8 w - - 0 1", 0, GAME_IN_PROGRESS},
        // Fifty moves by each side: 100 half moves, not 50 or 99.
        {"k7/8/8/8/8/8/8/K6R b - - 50 80", 0, GAME_IN_PROGRESS},
        {"k7/8/8/8/8/8/8/K6R b - - 99 80", 0, GAME_IN_PROGRESS},
        {"k7/8/8/8/8/8/8/K6R b - - 100 80", 0, GAME_DRAW},
        {"k7/8/8/8/8/8/8/K6R b - - 150 105", 0, GAME_DRAW},
        // A mate given on the hundredth half move is still a mate.
        {"R5k1/5ppp/8/8/8/8/5PPP/6K1 b - - 100 60", 0, GAME_WIN_WHITE},
        // Threefold repetition; any higher count is a draw too.
        {"k7/8/8/8/8/8/8/K6R b - - 8 80", 2, GAME_IN_PROGRESS},
        {"k7/8/8/8/8/8/8/K6R b - - 8 80", 3, GAME_DRAW},
        {"k7/8/8/8/8/8/8/K6R b - - 8 80", 4, GAME_DRAW},
        {"k7/8/8/8/8/8/8/K6R b - - 8 80", 1000, GAME_DRAW},
    };
    for (const Case& c : cases) {
        set_position(c.fen);
        search().rt.clear();
        if (c.repetitions)
            search().rt[session.position.hash] = c.repetitions;
        EXPECT_EQ(game_status(), c.status) << c.fen << " seen " << c.repetitions << " times";
    }
}

TEST_F(Play, ResultLinesFreezeTheEngine)
{
    struct Case {
        GameStatus status;
        const char* line;
    };
    for (const Case& c : {Case{GAME_WIN_WHITE, "1-0 {White mates}\n"}, Case{GAME_WIN_BLACK, "0-1 {Black mates}\n"},
                          Case{GAME_DRAW, "1/2-1/2 {Draw}\n"}}) {
        session.engine_running = true;
        testing::internal::CaptureStdout();
        report_result(c.status);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
        EXPECT_FALSE(session.engine_running);
    }
}

// A refused move changes nothing: not the position, not the repetition table,
// not whether the engine runs.
TEST_F(Play, RefusedUserMovesChangeNothing)
{
    cmd_new({"new"});
    const std::string before = to_fen(session.position);
    for (const std::string word : {"e2e5", "e7e5", "e3e4", "e1e2", "e2", "z9e4", "e7e8q"}) {
        testing::internal::CaptureStdout();
        cmd_move({"usermove", word});
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Illegal move: " + word + "\n");
        EXPECT_EQ(to_fen(session.position), before) << word;
        EXPECT_TRUE(search().rt.empty()) << word;
        EXPECT_TRUE(session.engine_running) << word;
        EXPECT_EQ(session.engine_color, BLACK) << word;
    }
    testing::internal::CaptureStdout();
    cmd_move({"move"});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Illegal move: \n");
    EXPECT_EQ(to_fen(session.position), before);
}

// An accepted move is made and recorded silently; one that ends the game
// writes the result and freezes the engine.
TEST_F(Play, UserMovesAreRecordedAndEndTheGame)
{
    cmd_new({"new"});
    testing::internal::CaptureStdout();
    cmd_move({"move", "g1f3"});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(search().rt.at(session.position.hash), 1);
    EXPECT_TRUE(session.engine_running);

    set_position("6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1");
    testing::internal::CaptureStdout();
    cmd_move({"usermove", "a1a8"});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "1-0 {White mates}\n");
    EXPECT_EQ(search().rt.at(session.position.hash), 1);
    EXPECT_FALSE(session.engine_running);
}

// The engine's turn: nothing at all unless it runs, is on move, believes the
// position, and the game is not over.
TEST_F(Play, EngineTurnWaitsUnlessItsGameGoesOn)
{
    struct Case {
        const char* what;
        const char* fen;
        bool running;
        Color engine;
        bool refused;
        int repetitions;
    };
    const std::string open = "k7/8/8/8/8/8/8/K6R b - - 8 80";
    const std::vector<Case> cases = {
        {"frozen", open.c_str(), false, BLACK, false, 0},
        {"not on move", open.c_str(), true, WHITE, false, 0},
        {"after a refused SETBOARD", open.c_str(), true, BLACK, true, 0},
        {"fifty moves", "k7/8/8/8/8/8/8/K6R b - - 100 80", true, BLACK, false, 0},
        {"threefold repetition", open.c_str(), true, BLACK, false, 3},
        {"mated", "R5k1/5ppp/8/8/8/8/5PPP/6K1 b - - 1 1", true, BLACK, false, 0},
        {"stalemated", "7k/8/5KQ1/8/8/8/8/8 b - - 1 1", true, BLACK, false, 0},
    };
    for (const Case& c : cases) {
        set_position(c.fen);
        session.engine_running = c.running;
        session.engine_color = c.engine;
        session.setboard_refused = c.refused;
        search().rt.clear();
        if (c.repetitions)
            search().rt[session.position.hash] = c.repetitions;
        testing::internal::CaptureStdout();
        engine_turn();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.what;
        EXPECT_EQ(to_fen(session.position), c.fen) << c.what;
        EXPECT_EQ(session.engine_running, c.running) << c.what;
        EXPECT_EQ(search().rt.size(), c.repetitions ? 1u : 0u) << c.what;
    }
    // Fifty moves and repetitions reached earlier: the engine still plays.
    set_position("k7/8/8/8/8/8/8/K6R b - - 99 80");
    session.engine_running = true;
    session.engine_color = BLACK;
    session.setboard_refused = false;
    search().rt.clear();
    search().rt[session.position.hash] = 2;
    search().show_thinking = false;
    testing::internal::CaptureStdout();
    engine_turn();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.substr(0, 5), "move ") << out;
    EXPECT_EQ(out.substr(out.find('\n') + 1), "1/2-1/2 {Draw}\n") << out;
    EXPECT_EQ(search().rt.at(session.position.hash), 1);
}

// The engine's move is made, recorded and announced, and the status check
// after it writes the result of the game it ends.
TEST_F(Play, EngineMoveIsMadeRecordedAndJudged)
{
    search().show_thinking = false;
    search().set_fixed_time(10000);
    search().fixed_depth = 2;
    set_position("r5k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1");
    session.engine_color = BLACK;
    session.engine_running = true;
    testing::internal::CaptureStdout();
    engine_turn();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "move a8a1\n0-1 {Black mates}\n");
    EXPECT_EQ(to_fen(session.position), "6k1/5ppp/8/8/8/8/5PPP/r5K1 w - - 1 2");
    EXPECT_EQ(search().rt.at(session.position.hash), 1);
    EXPECT_FALSE(session.engine_running);
    EXPECT_EQ(search().moves_remaining, -1) << "the clock was run down";
    EXPECT_LT(search().time_remaining, 0);
}

TEST_F(Play, NewStartsAFreshGame)
{
    set_position("6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1");
    session.engine_color = WHITE;
    session.engine_running = false;
    session.setboard_refused = true;
    search().rt[session.position.hash] = 3;
    search().level_command({"level", "40", "5", "0"});
    search().fixed_depth = 4;
    search().output_format = 2;

    cmd_new({"new"});
    EXPECT_EQ(to_fen(session.position), START_FEN);
    EXPECT_EQ(session.engine_color, BLACK);
    EXPECT_TRUE(session.engine_running);
    EXPECT_FALSE(session.setboard_refused);
    EXPECT_TRUE(search().rt.empty());
    EXPECT_EQ(search().mode, EXACT);
    EXPECT_EQ(search().fixed_time, -1);
    EXPECT_EQ(search().fixed_depth, -1);
    EXPECT_EQ(search().time_remaining, -1);
    EXPECT_EQ(search().moves_remaining, -1);
    EXPECT_EQ(search().output_format, 2) << "the output form belongs to the session";
}

// A whole self-play game at depth 1: a picture before every move, the final
// picture, an empty line and the result; no move lines; the moves are not
// recorded. Positions the previous game repeated neither end it at once nor
// count in it, and its table is there again afterwards.
TEST_F(Play, PlaySelfPlaysAWholeGame)
{
    search().fixed_depth = 1;
    const Board start = from_fen(START_FEN);
    search().rt[start.hash] = 3;
    const RepetitionTable before = search().rt;

    testing::internal::CaptureStdout();
    cmd_playself({"playself"});
    const std::string out = testing::internal::GetCapturedStdout();

    const GameStatus status = game_status();
    ASSERT_NE(status, GAME_IN_PROGRESS);
    EXPECT_NE(to_fen(session.position), START_FEN);
    EXPECT_EQ(out.find(board_to_text(start) + "\n\n" + START_FEN + "\n"), 0u);
    const char* result = status == GAME_WIN_WHITE   ? "1-0 {White mates}\n"
                         : status == GAME_WIN_BLACK ? "0-1 {Black mates}\n"
                                                    : "1/2-1/2 {Draw}\n";
    const std::string tail = board_to_text(session.position) + "\n\n" + result;
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    EXPECT_EQ(out.find("\nmove "), std::string::npos);

    EXPECT_TRUE(search().rt == before);
    EXPECT_FALSE(session.engine_running);
    EXPECT_EQ(search().mode, EXACT);
    EXPECT_EQ(search().fixed_time, 1000);
    EXPECT_EQ(search().fixed_depth, 1) << "the search is not reset";
}

// UNDO and REMOVE give back the game exactly as it was before the moves taken
// back: the position with its clocks and rights, and the repetition counts
// (entries of positions no longer reached are gone); the engine keeps its side
// and running flag. A game position changed by other means cuts the chain.
TEST_F(Play, TakeBackRestoresTheGameAndItsCounts)
{
    auto counts = [] {
        std::map<uint64_t, int> m(search().rt.begin(), search().rt.end());
        return m;
    };
    search().show_thinking = false;
    search().fixed_depth = 1;
    cmd_new({"new"});
    session.engine_running = false;
    std::vector<std::string> fens{to_fen(session.position)};
    std::vector<std::map<uint64_t, int>> tables{counts()};
    for (const char* m : {"g1f3", "g8f6", "f3g1", "f6g8", "e2e4"}) {
        cmd_move({"move", m});
        fens.push_back(to_fen(session.position));
        tables.push_back(counts());
    }
    // The engine's own move is taken back as well.
    session.engine_color = BLACK;
    session.engine_running = true;
    testing::internal::CaptureStdout();
    engine_turn();
    testing::internal::GetCapturedStdout();
    session.engine_color = WHITE;

    testing::internal::CaptureStdout();
    cmd_remove({"remove"});
    EXPECT_EQ(to_fen(session.position), fens[4]);
    EXPECT_EQ(counts(), tables[4]);
    cmd_undo({"undo"});
    EXPECT_EQ(to_fen(session.position), fens[3]);
    EXPECT_EQ(counts(), tables[3]);
    cmd_remove({"remove"});
    cmd_undo({"undo"});
    EXPECT_EQ(to_fen(session.position), fens[0]);
    EXPECT_TRUE(search().rt.empty());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(session.engine_color, WHITE);
    EXPECT_TRUE(session.engine_running);

    // Nothing left, or a position set from outside: refused, nothing changes.
    testing::internal::CaptureStdout();
    cmd_undo({"undo"});
    cmd_move({"move", "e2e4"});
    set_position("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    cmd_undo({"UNDO"});
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error (command not legal now): undo\nError (command not legal now): UNDO\n");
    EXPECT_EQ(to_fen(session.position), "4k3/8/8/8/8/8/8/4K3 w - - 0 1");
}

} // namespace
