#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "notation/notation.h"
#include "search/search.h"
#include "session/commands.h"
#include "session/session.h"
#include "tools/pawndump.h"
#include "support.h"

namespace {

using test_support::data_path;
using test_support::lines_of;

std::string run_command(const std::string& line)
{
    testing::internal::CaptureStdout();
    dispatch(line);
    return testing::internal::GetCapturedStdout();
}

bool ends_with(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

// Every record of the suite through the EPD command: one PASS line with the
// published count for each D operation, nothing else.
TEST(Epd, PerftSuitePasses)
{
    std::ifstream in(data_path("perft.epd"));
    ASSERT_TRUE(in) << data_path("perft.epd");
    int records = 0;
    for (std::string record; std::getline(in, record);) {
        if (record.empty())
            continue;
        ++records;
        std::vector<std::string> expected;
        const WordList words = tokenize(record);
        for (size_t i = 4; i + 1 < words.size(); i += 2)
            if (words[i][0] == 'D')
                expected.push_back("PASS " + words[i + 1]);
        ASSERT_FALSE(expected.empty()) << record;
        EXPECT_EQ(lines_of(run_command("EPD " + record)), expected) << record;
    }
    EXPECT_GT(records, 0);
}

// The bm test searches the record's position, not the game's, compares the move
// found with the operand and goes on with the next opcode. It leaves one second
// per move, the thinking shown and the engine stopped.
TEST(Epd, BestMoveTest)
{
    const std::string mate_in_one = "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - -";
    Search& search = the_search();
    search.reset();
    search.fixed_depth = 2;
    session.position = from_fen(START_FEN);

    struct Case {
        std::string operand, verdict;
    };
    for (const Case& c : {Case{"Ra8", "PASS: " + mate_in_one + " bm Ra8#"},
                          Case{"Ra7", "FAIL: " + mate_in_one + " bm Ra7"}}) {
        session.engine_running = true;
        search.show_thinking = false;
        search.set_fixed_time(5000);
        const std::string out = run_command("epd " + mate_in_one + " bm " + c.operand + " D1 20");
        const std::vector<std::string> lines = lines_of(out);
        ASSERT_GE(lines.size(), 3u) << out;
        EXPECT_EQ(lines[0], "Trying " + mate_in_one + " bm " + (c.operand == "Ra8" ? "Ra8#" : "Ra7"));
        EXPECT_EQ(lines[1], "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 0") << "the thinking shows the position";
        EXPECT_TRUE(ends_with(out, "\n" + c.verdict + "\n\nPASS 20\n")) << out;

        EXPECT_FALSE(session.engine_running);
        EXPECT_TRUE(search.show_thinking);
        EXPECT_EQ(search.mode, EXACT);
        EXPECT_EQ(search.fixed_time, 1000);
        EXPECT_EQ(search.fixed_depth, 2);
        EXPECT_EQ(to_fen(session.position), START_FEN);
    }
    search.reset();
}

TEST(PawnDump, PawnVectorOrder)
{
    // White pawns on b2 (9) and h3 (23), black pawns on a7 (48) and g5 (38).
    const Board b = from_fen("4k3/p7/8/6p1/8/7P/1P6/4K3 w - - 0 1");
    std::string expected;
    for (int i = 0; i < 128; ++i)
        expected += i == 9 || i == 23 || i == 64 + 48 || i == 64 + 38 ? "1 " : "0 ";
    EXPECT_EQ(pawn_vector(b), expected);
}

// DUMPPAWNS plays until a line arrives on standard input: run it in a child
// process in a directory of its own, with its input on a pipe kept open, wait
// for the first line of "pawn_struct", then send a line; the command returns
// and leaves only whole lines in the file.
TEST(PawnDump, FirstLineIsTheInitialPositionAndInputEndsIt)
{
    char dir_template[] = "/tmp/torvik-pawns-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::string dir = dir_template;
    const std::string file = dir + "/pawn_struct";
    int input[2];
    ASSERT_EQ(pipe(input), 0);

    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(input[1]);
        if (chdir(dir.c_str()) != 0 || !std::freopen("/dev/null", "w", stdout) || dup2(input[0], 0) != 0)
            _exit(2);
        // Whatever the game position, the games start from the initial one.
        dispatch("setboard 4k3/8/8/8/8/8/8/4K3 w - - 0 1");
        dispatch("sd 1");
        dispatch("dumppawns");
        _exit(3);
    }
    close(input[0]);

    auto file_text = [&file] {
        std::ifstream in(file);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    };
    std::string first;
    int status = 0;
    bool exited = false;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < give_up) {
        const std::string text = file_text();
        const size_t end = text.find('\n');
        if (end != std::string::npos) {
            first = text.substr(0, end);
            break;
        }
        if (waitpid(child, &status, WNOHANG) == child) {
            exited = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_FALSE(exited) << "DUMPPAWNS returned before a line arrived";

    // A line of input ends the command.
    EXPECT_EQ(write(input[1], "quit\n", 5), 5);
    while (!exited && std::chrono::steady_clock::now() < give_up) {
        if (waitpid(child, &status, WNOHANG) == child)
            exited = true;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!exited) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    close(input[1]);
    const std::string text = file_text();
    std::remove(file.c_str());
    rmdir(dir.c_str());

    ASSERT_TRUE(exited) << "DUMPPAWNS did not end when a line arrived";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << "a line written in part";
    std::string expected;
    for (int i = 0; i < 128; ++i)
        expected += (i >= 8 && i < 16) || (i >= 64 + 48 && i < 64 + 56) ? "1 " : "0 ";
    EXPECT_EQ(first, expected);
}

// Where the file cannot be created nothing is played: the command ends with an
// error text.
TEST(PawnDump, FileThatCannotBeCreated)
{
    char dir_template[] = "/tmp/torvik-pawns-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::string dir = dir_template;
    const std::string blocker = dir + "/pawn_struct";
    ASSERT_EQ(mkdir(blocker.c_str(), 0700), 0);
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);

    std::string error;
    testing::internal::CaptureStdout();
    try {
        dispatch("dumppawns");
    } catch (const std::string& e) {
        error = e;
    }
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(chdir(here), 0);
    rmdir(blocker.c_str());
    rmdir(dir.c_str());
    EXPECT_EQ(error, "Cannot create pawn_struct");
    EXPECT_EQ(out, "");
}
