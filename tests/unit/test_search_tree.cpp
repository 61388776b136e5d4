// The search tree: quiescence, draws and mates, the null move, futility and
// razoring, extensions, the transposition table inside the tree, and the
// entry points with their deadline and output.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/genmoves.h"
#include "eval/eval.h"
#include "notation/notation.h"
#include "search/search.h"
#include "session/thinking.h"
#include "support.h"

namespace {

using test_support::find;

std::unique_ptr<Search> quiet_search()
{
    auto s = std::make_unique<Search>();
    s->show_thinking = false;
    return s;
}

bool is_legal(const Board& b, const Move& m)
{
    MoveVector v;
    gen_moves(b, v);
    for (const Move& g : v) {
        Board c = b;
        if (g == m && c.apply(g))
            return true;
    }
    return false;
}

uint64_t hist_sum(const uint64_t (&h)[10])
{
    uint64_t sum = 0;
    for (const uint64_t x : h)
        sum += x;
    return sum;
}

// The FEN, header and thinking lines of a search's output (the statistics
// that follow the empty line are left out), with each line's time column
// (console form: characters 11 to 18) masked.
std::string thinking_lines(const std::string& out)
{
    std::string result;
    size_t pos = 0;
    for (int n = 0; pos < out.size(); ++n) {
        const size_t end = out.find('\n', pos);
        std::string line = out.substr(pos, end - pos);
        pos = end == std::string::npos ? out.size() : end + 1;
        if (line.empty())
            break;
        if (n >= 2 && line.size() > 19)
            line.replace(11, 8, "    TIME");
        result += line + "\n";
    }
    return result;
}

std::string thinking_of(Search& s, const std::string& fen, int depth)
{
    s.reporter = &thinking_output();
    testing::internal::CaptureStdout();
    s.choose_move(from_fen(fen), depth);
    return thinking_lines(testing::internal::GetCapturedStdout());
}

} // namespace

TEST(Quiescence, StandPatAndNoCaptures)
{
    auto s = quiet_search();
    const Board start = from_fen(START_FEN); // evaluates to 10
    EXPECT_EQ(s->quiesce(start, -1, 0, -100, 5), 10);   // at beta: no captures tried
    EXPECT_EQ(s->quiesce(start, -1, 0, -100, 100), 10); // no captures at all
    EXPECT_EQ(s->quiesce(start, -1, 0, 50, 100), 50);   // never below alpha
    EXPECT_EQ(s->qnodes, 3u);
    EXPECT_EQ(hist_sum(s->qpv_hist), 0u);
}

TEST(Quiescence, CapturesBestExchangeFirst)
{
    // Qxe5 wins the queen (1200), Qxa4 a pawn (100), Qxc5 loses the queen (-1100).
    const Board b = from_fen("4k3/8/8/2p1q3/p2Q4/8/8/7K w - - 0 1");
    ASSERT_LT(Eval(b).evaluate(), 300);

    // The winning capture reaches beta at once: the loop stops at index 0.
    auto s = quiet_search();
    EXPECT_GE(s->quiesce(b, -1, 0, -30000, 300), 300);
    EXPECT_EQ(s->qpv_hist[0], 1u);
    EXPECT_EQ(hist_sum(s->qpv_hist), 1u);

    // No capture reaches beta: all three are tried.
    s = quiet_search();
    const Score v = s->quiesce(b, -1, 0, -30000, 5000);
    EXPECT_LT(v, 5000);
    EXPECT_GT(v, 800); // a queen up after Qxe5
    EXPECT_EQ(s->qpv_hist[3], 1u);
}

TEST(AlphaBeta, DrawsAndMates)
{
    struct Case {
        const char* fen;
        int depth, ply;
        int expected;
    } cases[] = {
        // Stalemate.
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 3, 0, 0},
        // Checkmated at ply 3.
        {"6Qk/5K2/8/8/8/8/8/8 b - - 0 1", 2, 3, 3 - MATE},
        // Mate in one, found at depth 2.
        {"6k1/5ppp/8/8/8/8/8/3R2K1 w - - 0 1", 2, 0, MATE - 1},
        // Fifty moves by each side: drawn even with the mate available.
        {"6k1/5ppp/8/8/8/8/8/3R2K1 w - - 100 80", 2, 0, 0},
        {"6k1/5ppp/8/8/8/8/8/3R2K1 w - - 98 80", 2, 0, MATE - 1},
        // A mate given on the hundredth half move is a mate.
        {"6k1/5ppp/8/8/8/8/8/3R2K1 w - - 99 80", 2, 0, MATE - 1},
        {"3R2k1/5ppp/8/8/8/8/8/6K1 b - - 100 80", 2, 4, 4 - MATE},
    };
    for (const Case& c : cases) {
        auto s = quiet_search();
        MoveVector pv;
        EXPECT_EQ(s->alpha_beta(from_fen(c.fen), c.depth, c.ply, pv, -INFINITE_SCORE, INFINITE_SCORE, true),
                  c.expected)
            << c.fen;
        EXPECT_TRUE(s->rt.empty());
    }
}

TEST(AlphaBeta, RepetitionOfAGamePosition)
{
    // A position the game reached twice is a draw as soon as the line reaches it.
    auto s = quiet_search();
    const Board b = from_fen("4k3/8/8/8/8/8/8/3QK3 b - - 0 1");
    s->record_position(b);
    s->record_position(b);
    MoveVector pv;
    EXPECT_EQ(s->alpha_beta(b, 4, 1, pv, -INFINITE_SCORE, INFINITE_SCORE, true), 0);
    EXPECT_EQ(pv.count, 0);
    EXPECT_EQ(s->rt.at(b.hash), 2); // the visit is undone

    // Reached once: a draw only when the line comes back to it.
    s = quiet_search();
    s->record_position(b);
    EXPECT_LT(s->alpha_beta(b, 2, 1, pv, -INFINITE_SCORE, INFINITE_SCORE, true), -500);
}

TEST(AlphaBeta, NullMoveNeedsTwelvePieces)
{
    struct Case {
        const char* fen;
        uint64_t nulls;
    } cases[] = {
        {"4k3/ppppp3/8/8/8/8/PPPP4/3QK3 w - - 0 1", 1},
        {"4k3/pppp4/8/8/8/8/PPPP4/3QK3 w - - 0 1", 0},
    };
    for (const Case& c : cases) {
        auto s = quiet_search();
        MoveVector pv;
        const Score v = s->alpha_beta(from_fen(c.fen), 3, 0, pv, -1000, -500, true);
        EXPECT_GE(v, -500) << c.fen;
        EXPECT_EQ(s->null_count, c.nulls) << c.fen;
    }
}

TEST(AlphaBeta, FutilityAndRazoring)
{
    // White is a knight up (balance 400); the eight legal moves are all quiet,
    // none gives check, none is extended.
    const Board b = from_fen("4k3/8/8/8/8/8/8/1N2K3 w - - 0 1");
    struct Case {
        int depth, alpha;
        uint64_t fut, xft, rzr;
    } cases[] = {
        {1, 701, 8, 0, 0},  // 400 + 300 < 701
        {1, 700, 0, 0, 0},
        {2, 901, 0, 8, 0},  // 400 + 500 < 901
        {2, 900, 0, 0, 0},
        {3, 1200, 0, 7, 1}, // 400 + 800 <= 1200: one razoring, then depth-2 pruning
        {3, 1199, 99, 0, 0}, // (the nodes below prune at their own depth 1)
    };
    for (const Case& c : cases) {
        auto s = quiet_search();
        MoveVector pv;
        s->alpha_beta(b, c.depth, 0, pv, Score(c.alpha), Score(c.alpha + 100), false);
        if (c.fut != 99) {
            EXPECT_EQ(s->fut_count, c.fut) << c.depth << " " << c.alpha;
        }
        EXPECT_EQ(s->xft_count, c.xft) << c.depth << " " << c.alpha;
        EXPECT_EQ(s->rzr_count, c.rzr) << c.depth << " " << c.alpha;
    }
}

TEST(AlphaBeta, Extensions)
{
    auto s = quiet_search();
    // Out of check.
    const Board check = from_fen("4k3/8/8/8/8/8/4r3/4K3 w - - 0 1");
    EXPECT_EQ(s->extension(check, find(check, "e1e2")), 1);
    // Recapture on the square of the last capture, by the other colour.
    Board b = from_fen("3qk3/8/8/3p4/4P3/8/8/4K3 w - - 0 1");
    ASSERT_TRUE(b.apply(find(b, "e4d5")));
    EXPECT_EQ(s->extension(b, find(b, "d8d5")), 1);
    EXPECT_EQ(s->extension(b, find(b, "d8d7")), 0);
    Move same_colour = find(b, "d8d5");
    same_colour.color = WHITE; // as after a null move: the last mover moves again
    EXPECT_EQ(s->extension(b, same_colour), 0);
    // Pawns to their seventh rank, either colour; promotions are not.
    const Board white = from_fen("4k3/8/4P3/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(s->extension(white, find(white, "e6e7")), 1);
    const Board black = from_fen("4k3/8/8/8/8/4p3/8/K7 b - - 0 1");
    EXPECT_EQ(s->extension(black, find(black, "e3e2")), 1);
    const Board advance = from_fen("4k3/8/8/4P3/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(s->extension(advance, find(advance, "e5e6")), 0);
    const Board promote = from_fen("8/4P3/8/8/8/8/8/k3K3 w - - 0 1");
    EXPECT_EQ(s->extension(promote, find(promote, "e7e8q")), 0);
    EXPECT_EQ(s->ext_count, 4u);
}

TEST(AlphaBeta, StoredEntries)
{
    Board b = from_fen("4k3/8/8/8/8/8/8/3QK3 w - - 0 1");
    const Move qd7 = find(b, "d1d7");
    struct Case {
        const char* name;
        Bound bound;
        int score, clock;
        bool on_line;
        int expected; // 9999: searched
    } cases[] = {
        {"exact", TT_EXACT, 123, 0, false, 123},
        {"lower bound above beta", TT_LOWER, 500, 0, false, 500},
        {"upper bound below alpha", TT_UPPER, -300, 0, false, -100}, // fails low: alpha
        {"near the fifty-move limit", TT_EXACT, 123, 95, false, 9999},
        {"just below it", TT_EXACT, 123, 94, false, 123},
        {"position on the line", TT_EXACT, 123, 0, true, 9999},
    };
    for (const Case& c : cases) {
        auto s = quiet_search();
        b.half_move_clock = uint16_t(c.clock);
        s->store(b, qd7, Score(c.score), 5, c.bound, 2);
        if (c.on_line)
            s->record_position(b);
        MoveVector pv;
        const Score v = s->alpha_beta(b, 3, 2, pv, -100, 200, true);
        if (c.expected == 9999) {
            EXPECT_GT(s->nodes, 1u) << c.name;
        } else {
            EXPECT_EQ(v, c.expected) << c.name;
            EXPECT_EQ(s->nodes, 1u) << c.name;
            EXPECT_EQ(pv.count, c.bound == TT_EXACT ? 1 : 0) << c.name;
        }
    }
}

TEST(SearchEntry, AlwaysAMoveToPlay)
{
    const Board start = from_fen(START_FEN);
    const Board after_e4 = from_fen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");

    // After NEW: no time control, the deadline is already past. The first
    // iteration still completes; the second is dropped at its first clock check.
    auto s = quiet_search();
    s->record_position(after_e4);
    s->record_position(start);
    const Move m = s->choose_move(start);
    EXPECT_TRUE(is_legal(start, m));
    EXPECT_TRUE(s->timed_out);
    EXPECT_GT(s->iteration_nodes[1], 0u);
    EXPECT_EQ(s->iteration_nodes[2], 0u);
    EXPECT_EQ(s->rt.size(), 2u); // the game's positions, as before
    EXPECT_EQ(s->rt.at(start.hash), 1);
    EXPECT_LE(s->time_remaining, -1); // no clock: it runs down from -1

    // A clock at zero.
    s = quiet_search();
    s->level_command({"level", "0", "5", "0"});
    s->time_command({"time", "0"});
    EXPECT_TRUE(is_legal(start, s->choose_move(start)));
    EXPECT_EQ(s->time_remaining, 0);

    // A clock mode whose clock was never given, with a depth limit.
    s = quiet_search();
    s->level_command({"level", "0", "0", "0"});
    s->sd_command({"sd", "2"});
    EXPECT_TRUE(is_legal(start, s->choose_move(start)));
    EXPECT_GT(s->iteration_nodes[2], 0u);
    EXPECT_EQ(s->iteration_nodes[3], 0u);

    // Fixed depths below 1 search depth 1.
    s = quiet_search();
    EXPECT_TRUE(is_legal(start, s->choose_move(start, 0)));
    EXPECT_GT(s->iteration_nodes[1], 0u);
    EXPECT_EQ(s->iteration_nodes[2], 0u);

    // A root already drawn by repetition is searched normally.
    s = quiet_search();
    for (int i = 0; i < 3; ++i)
        s->record_position(start);
    EXPECT_TRUE(is_legal(start, s->choose_move(start, 3)));
    EXPECT_EQ(s->rt.at(start.hash), 3);

    // No legal move: nothing to play, nothing breaks.
    s = quiet_search();
    EXPECT_EQ(s->choose_move(from_fen("6Qk/5K2/8/8/8/8/8/8 b - - 0 1"), 4), NULL_MOVE);
    EXPECT_EQ(s->choose_move(from_fen("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1")), NULL_MOVE);
}

// SD alone, with no time control: the depth limit ends the search, and no
// deadline does.
TEST(SearchEntry, DepthLimitAloneHasNoDeadline)
{
    const Board start = from_fen(START_FEN);
    auto s = quiet_search();
    s->sd_command({"sd", "4"});
    EXPECT_TRUE(is_legal(start, s->choose_move(start)));
    EXPECT_FALSE(s->timed_out);
    EXPECT_GT(s->iteration_nodes[4], 0u);
    EXPECT_EQ(s->iteration_nodes[5], 0u);
}

// A search held for a while (a pause) gets its deadline that much later, and
// the clock of the game counts only the time it searched.
TEST(SearchEntry, HeldSearchLosesNoTime)
{
    struct Holder : SearchReporter {
        Search* s = nullptr;
        bool held = false;
        void search_begins(const Search&, const Board&) override {}
        void iteration_done(const Search&, const IterationReport&) override {}
        void search_ends(const Search&) override {}
        bool stop_requested() override
        {
            if (!held) {
                held = true;
                const uint64_t from = now_ms();
                while (now_ms() < from + 300) {
                }
                s->hold_clock(now_ms() - from);
            }
            return false;
        }
    } holder;
    auto s = quiet_search();
    holder.s = s.get();
    s->reporter = &holder;
    s->set_fixed_time(200);
    const uint64_t begin = now_ms();
    s->choose_move(from_fen(START_FEN));
    EXPECT_TRUE(holder.held);
    EXPECT_GE(now_ms() - begin, 500u);
    EXPECT_TRUE(s->timed_out);
    EXPECT_GT(s->time_remaining, -1 - 290) << "the clock counted the time held";
    EXPECT_LE(s->time_remaining, -1 - 200);
}

TEST(SearchOutput, MateReports)
{
    // Mate in two for the side to move: reported once, at the first iteration
    // that sees it; the same mate is not reported again.
    auto s = std::make_unique<Search>();
    s->set_fixed_time(1048576);
    EXPECT_EQ(thinking_of(*s, "1r4k1/5ppp/8/8/8/8/4RPPP/4R1K1 w - - 0 1", 5),
              "1r4k1/5ppp/8/8/8/8/4RPPP/4R1K1 w - - 0 1\n"
              "Ply    Eval    Time     Nodes    QNodes   Principal Variation\n"
              "  1     724    TIME        28        27   Re7 \n"
              "  2 +Mate 3    TIME        86        47   Re8+ Rxe8 \n");

    // A shorter mate than the one reported is reported. The table is primed
    // to make a slow line look like a mate in five at the first iterations;
    // the real mate in two (three plies) comes out as soon as it is searched.
    s = std::make_unique<Search>();
    s->set_fixed_time(1048576);
    Board slow = from_fen("1r4k1/5ppp/8/8/8/8/4RPPP/4R1K1 w - - 0 1");
    ASSERT_TRUE(slow.apply(find(slow, "e2e7")));
    s->store(slow, NULL_MOVE, Score(5 - MATE), 1, TT_EXACT, 1);
    const std::string lines = thinking_of(*s, "1r4k1/5ppp/8/8/8/8/4RPPP/4R1K1 w - - 0 1", 4);
    EXPECT_NE(lines.find("\n  1 +Mate 5    TIME"), std::string::npos) << lines;
    EXPECT_NE(lines.find("\n  2 +Mate 3    TIME"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("\n  3 "), std::string::npos) << lines;

    // Being mated.
    s = std::make_unique<Search>();
    s->set_fixed_time(1048576);
    EXPECT_EQ(thinking_of(*s, "7k/8/5K2/8/8/8/8/6Q1 b - - 0 1", 4),
              "7k/8/5K2/8/8/8/8/6Q1 b - - 0 1\n"
              "Ply    Eval    Time     Nodes    QNodes   Principal Variation\n"
              "  1   -1334    TIME         4         1   Kh7 \n"
              "  2   -1345    TIME        30        27   Kh7 Qe3 \n"
              "  3 -Mate 2    TIME        69        33   Kh7 Qg7# \n");
}

TEST(SearchOutput, ThinkingLineFields)
{
    auto s = std::make_unique<Search>();
    const Board start = from_fen(START_FEN);
    MoveVector pv;
    pv.push(find(start, "e2e4"));
    pv.push(find(from_fen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"), "e7e5"));
    s->nodes = 812;
    s->qnodes = 955;
    s->iteration_time[5] = 120;

    const auto line = [&](int depth, int score) {
        testing::internal::CaptureStdout();
        ThinkingOutput::print_thinking(*s, start, depth, Score(score), pv);
        return testing::internal::GetCapturedStdout();
    };
    EXPECT_EQ(line(5, 34), "  5      34    0.12       812       955   e4 e5 \n");
    EXPECT_EQ(line(5, MATE - 3), "  5 +Mate 3    0.12       812       955   e4 e5 \n");
    EXPECT_EQ(line(5, 4 - MATE), "  5 -Mate 4    0.12       812       955   e4 e5 \n");
    EXPECT_EQ(line(5, MATE_BOUND), "  5   19744    0.12       812       955   e4 e5 \n");

    // The xboard form: centiseconds to the nearest one, one node column, and
    // a mate in N moves as 100000 + N (negative when mated).
    s->output_format = 2;
    s->iteration_time[5] = 987;
    EXPECT_EQ(line(5, -34), "  5     -34      99      1767   e4 e5 \n");
    s->iteration_time[12] = 12346;
    EXPECT_EQ(line(12, MATE - 11), " 12  100006    1235      1767   e4 e5 \n");
    EXPECT_EQ(line(12, MATE - 1), " 12  100001    1235      1767   e4 e5 \n");
    EXPECT_EQ(line(12, 2 - MATE), " 12 -100001    1235      1767   e4 e5 \n");
    EXPECT_EQ(line(12, MATE_BOUND), " 12   19744    1235      1767   e4 e5 \n");
}

TEST(SearchOutput, StatisticsWithNothingCounted)
{
    // Percentages of nothing print as 0.00; no time at all prints "? knps.".
    auto s = std::make_unique<Search>();
    testing::internal::CaptureStdout();
    ThinkingOutput::print_statistics(*s);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string zeros = "0.00% 0.00% 0.00% 0.00% 0.00% 0.00% 0.00% 0.00% 0.00% 0.00% ";
    EXPECT_EQ(out.substr(0, out.find("tt hit")), "\npv hist: " + zeros + "\nqpv hist: " + zeros + "\n");
    EXPECT_NE(out.find("tt hit rate 0.00%, coll rate 0.00%, ph hit "), std::string::npos);
    EXPECT_EQ(out.substr(out.find(", asp")),
              ", asp: 0\nnull: 0, ext: 0 rzr: 0, fut: 0, xft: 0, lmr: 0\ndlt: 0? knps.\n");

    s->pv_hist[0] = 1;
    s->pv_hist[9] = 2;
    s->iteration_time[3] = 8;
    s->iteration_nodes[3] = 1000;
    s->iteration_nodes[4] = 1;
    testing::internal::CaptureStdout();
    ThinkingOutput::print_statistics(*s);
    const std::string counted = testing::internal::GetCapturedStdout();
    EXPECT_NE(counted.find("pv hist: 33.33% 0.00% 0.00% 0.00% 0.00% 0.00% 0.00% 0.00% 0.00% 66.67% \n"),
              std::string::npos);
    EXPECT_NE(counted.find("dlt: 0, 125.12 knps.\n"), std::string::npos);
}

TEST(SearchOutput, XboardHeader)
{
    auto s = std::make_unique<Search>();
    s->set_fixed_time(1048576);
    s->output_format = 2;
    s->reporter = &thinking_output();
    testing::internal::CaptureStdout();
    s->choose_move(from_fen(START_FEN), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.substr(0, out.find("\n  1 ")), START_FEN + "\nPly    Eval    Time     Nodes   Principal Variation");
    EXPECT_NE(out.find("        46   Nc3 \n"), std::string::npos); // one node column
}
