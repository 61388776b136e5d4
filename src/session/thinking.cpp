/*
 * Prints a search's progress and answers input while it runs. The searches call in through the
 * reporter methods: a header first, then lines that all pass through print_line, and statistics at
 * the end of a classic search. The root and leading line are kept on the way, because the modern
 * form of stat01 is built from them. The session brackets a search with begin_watch and end_watch;
 * polls between the two handle arrived lines and say whether to stop, while the session's paused
 * flag carries a pause across both sides.
 */
#include "session/thinking.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "core/genmoves.h"
#include "core/util.h"
#include "eval/pawns.h"
#include "notation/notation.h"
#include "notation/san.h"
#include "search/modern/modern.h"
#include "session/input.h"
#include "session/session.h"

namespace {

// Used as an inclusive index into the per-depth arrays, which therefore need 257 entries.
constexpr int MAX_DEPTH = 256;
// Xboard's mate scores: 100000 + N for a mate in N moves, negative when mated.
constexpr int XBOARD_MATE = 100000;

// A zero whole gives 0, so counters that never moved print 0.00% instead of dividing by zero.
double percent(uint64_t part, uint64_t whole) { return whole ? 100.0 * double(part) / double(whole) : 0.0; }

} // namespace

ThinkingOutput& thinking_output()
{
    static ThinkingOutput output;
    return output;
}

namespace {

void print_header(int format, const Board& root)
{
    std::printf("%s\n", to_fen(root).c_str());
    std::puts(format == 2 ? "Ply    Eval    Time     Nodes   Principal Variation"
                          : "Ply    Eval    Time     Nodes    QNodes   Principal Variation");
}

} // namespace

void ThinkingOutput::search_begins(const Search& s, const Board& root) { print_header(s.output_format, root); }

void ThinkingOutput::lines_begin(const Board& root) { print_header(the_search().output_format, root); }

// The modern search's time and node columns are those of the whole search so far.
void ThinkingOutput::line_done(const LineReport& line)
{
    // With several lines per depth, only the first is remembered: stat01 names its first move as
    // the best.
    if (line.multipv == 1) {
        last_root = line.root;
        last_pv = line.pv;
    }
    // The node count includes the quiescence nodes, so they are taken out here: 1000 with 400 of
    // them go on as 600 and 400, which the xboard form adds up to 1000 again.
    print_line(the_search().output_format, line.root, line.depth, line.score, line.time_ms, line.nodes - line.qnodes,
               line.qnodes, line.pv);
}

void ThinkingOutput::iteration_done(const Search& s, const IterationReport& it)
{
    last_root = it.root;
    last_pv = it.pv;
    print_thinking(s, it.root, it.depth, it.score, it.pv);
}

void ThinkingOutput::search_ends(const Search& s)
{
    // Taken before the statistics are printed, so their output does not count as search time.
    ended_at = now_ms();
    print_statistics(s);
}

void ThinkingOutput::begin_watch(Watch w)
{
    // move_now is not reset here: engine_move_now sets it before the turn begins its watch, and
    // clearing it would lose the request.
    watch_ = w;
    stopped_ = false;
    line_kept_ = false;
}

bool ThinkingOutput::end_watch()
{
    watch_ = Watch::NONE;
    return stopped_;
}

bool ThinkingOutput::stop_requested()
{
    if (watch_ == Watch::NONE || (watch_ == Watch::OWN_MOVE && !session.xboard_mode))
        return false;
    // A "?" read with the user's move, before this search began.
    if (watch_ == Watch::OWN_MOVE && move_now)
        return true;
    // The lambda below returns true for a line dealt with here and false for one left to the
    // session; whether the search ends is told separately, through stop.
    const bool analysis = watch_ == Watch::ANALYSIS;
    bool stop = false;
    const auto answer = [&](const std::string& line) {
        const WordList words = tokenize(line);
        if (words.empty())
            return analysis; // nothing to do, and no reason to search again
        const std::string command = upper_case(words[0]);
        if (command == "QUIT")
            std::exit(0);
        // The analysis has stopped for a line: the rest follow it in order.
        if (analysis && line_kept_)
            return false;
        // Once a line is kept, a direct reply would overtake it, so PING and "." then lose their
        // immediate answer.
        const bool reply_now = !line_kept_ && (command == "PING" || (analysis && command == "."));
        // RESUME is used up by ending the pause, while other lines fall through and act as if
        // there had been none: "?" during a paused own move clears the pause and then sets stop.
        if (session.paused && command != "PAUSE" && !reply_now) {
            session.paused = false;
            if (command == "RESUME")
                return true;
        }
        if (command == "PAUSE") {
            session.paused = true;
            return true;
        }
        if (command == "RESUME")
            return true;
        if (command == "?") {
            stop = stop || !analysis;
            return true;
        }
        // A PING during an unpaused own move is not answered here; it falls through and is kept,
        // so its pong follows the move.
        if (reply_now && (analysis || session.paused)) {
            if (command == "PING")
                std::printf("pong %s\n", word(words, 1).c_str());
            else
                print_stat01(the_search(), session.position, now_ms());
            return true;
        }
        line_kept_ = true;
        stop = stop || analysis;
        return false;
    };
    answer_arrived_lines(answer);
    // A "?" followed by PAUSE in one batch sets both flags; the search then ends without waiting,
    // and the pause stays on for the session.
    if (session.paused && !stop) {
        const uint64_t held_from = now_ms();
        const bool modern = session.search_mode == SearchMode::MODERN;
        if (modern)
            modern::searcher().hold_helpers(true);
        answer_lines_until(answer, [&] { return !session.paused || stop; });
        if (modern)
            modern::searcher().hold_helpers(false);
        // The length of the wait is handed to the running search, so a pause of 3000 ms is not
        // charged to its move.
        const uint64_t held = now_ms() - held_from;
        if (session.search_mode == SearchMode::MODERN)
            modern::searcher().hold_clock(held);
        else
            the_search().hold_clock(held);
    }
    if (input_ended()) {
        // The interface has gone: an analysis just stops, a move in play ends
        // the program as QUIT does (unless "?" asked for the move first).
        if (!analysis && !stop)
            std::exit(0);
        stop = true;
    }
    // stop covers this poll alone; stopped_ gathers it over the whole watch for end_watch.
    stopped_ = stopped_ || stop;
    return stop;
}

void ThinkingOutput::print_stat01(const Search& s, const Board& root, uint64_t now)
{
    const int total = count_legal_moves(root);
    if (session.search_mode == SearchMode::MODERN) {
        // The modern search: its nodes so far, the iteration in progress and
        // the best move of the last one shown (the moves left are not known).
        const modern::Searcher& m = modern::searcher();
        const ThinkingOutput& out = thinking_output();
        // The remembered line must belong to this root, or its first move would be put into SAN on
        // the wrong board; the count test protects the access to element 0.
        if (out.last_root.hash != root.hash || out.last_pv.count == 0) {
            std::printf("stat01: 0 0 0 %d %d\n", total, total);
            return;
        }
        // The times are unsigned, so a start later than now would wrap to a huge value without
        // this test.
        const uint64_t centiseconds = (now > m.start_ms ? now - m.start_ms : 0) / 10;
        std::printf("stat01: %" PRIu64 " %" PRIu64 " %d %d %d %s\n", centiseconds, m.total_nodes(), m.completed_depth + 1,
                    total, total, to_san(root, out.last_pv[0]).c_str());
        return;
    }
    if (s.root_key != root.hash || s.iteration_depth == 0) {
        std::printf("stat01: 0 0 0 %d %d\n", total, total);
        return;
    }
    // An iteration in progress has not yet added its nodes to the search's; a
    // search that ended with its last iteration names its best move.
    const bool ended = s.iteration_nodes[s.iteration_depth] != 0;
    uint64_t nodes = s.search_nodes + s.search_qnodes;
    // With 5000 nodes in finished iterations and 800 in the current one this gives 5800; after the
    // end, adding them would count the last iteration twice.
    if (!ended)
        nodes += s.nodes + s.qnodes;
    const Move named = ended && s.root_line.count > 0 ? s.root_line[0] : s.root_move;
    const uint64_t centiseconds = (now > s.search_start ? now - s.search_start : 0) / 10;
    // With 30 legal moves and 12 searched, 18 are left; the clamp keeps the figure from going
    // negative.
    std::printf("stat01: %" PRIu64 " %" PRIu64 " %d %d %d", centiseconds, nodes, s.iteration_depth,
                ended ? 0 : std::max(0, total - s.root_moves_searched), total);
    if (named != NULL_MOVE)
        std::printf(" %s", to_san(root, named).c_str());
    std::printf("\n");
}

void ThinkingOutput::print_thinking(const Search& s, const Board& b, int depth, Score score, const MoveVector& pv)
{
    print_line(s.output_format, b, depth, score, s.iteration_time[depth], s.nodes, s.qnodes, pv);
}

void ThinkingOutput::print_line(int format, const Board& b, int depth, Score score, uint64_t ms, uint64_t nodes,
                                uint64_t qnodes, const MoveVector& pv)
{
    std::printf("%3d", depth);
    const int magnitude = std::abs(int(score));
    const int mate_plies = MATE - magnitude;
    // Xboard counts moves, not plies, hence the rounding up: a mate in 3 plies prints 100002,
    // being mated in 4 prints -100002. The console form below prints the plies themselves.
    if (magnitude > MATE_BOUND && format == 2)
        std::printf("%8d", score > 0 ? XBOARD_MATE + (mate_plies + 1) / 2 : -XBOARD_MATE - (mate_plies + 1) / 2);
    else if (magnitude > MATE_BOUND)
        std::printf("%2s%4s%2d", score > 0 ? "+" : "-", "Mate", mate_plies);
    else
        std::printf("%8d", int(score));
    // 1234 ms prints as 123 centiseconds for xboard and as 1.23 seconds on the console.
    const double seconds = double(ms) / 1000.0;
    if (format == 2)
        std::printf("%8.0f%10" PRIu64, seconds * 100, nodes + qnodes);
    else
        std::printf("%8.2f%10" PRIu64 "%10" PRIu64, seconds, nodes, qnodes);
    std::printf("   ");
    // SAN depends on the position a move is played from, so a copy of the root advances along the
    // line.
    Board c = b;
    for (const Move& m : pv) {
        std::printf("%s ", to_san(c, m).c_str());
        c.apply(m);
    }
    std::printf("\n");
    std::fflush(stdout);
}

void ThinkingOutput::print_statistics(const Search& s)
{
    uint64_t sum = 0;
    std::printf("\npv hist: ");
    for (const uint64_t h : s.pv_hist)
        sum += h;
    for (const uint64_t h : s.pv_hist)
        std::printf("%.2f%% ", percent(h, sum));
    // Without this reset the second histogram's shares would be taken of both sums together.
    sum = 0;
    std::printf("\nqpv hist: ");
    for (const uint64_t h : s.qpv_hist)
        sum += h;
    for (const uint64_t h : s.qpv_hist)
        std::printf("%.2f%% ", percent(h, sum));
    std::printf("\n");

    const PawnHash& ph = pawn_hash_table;
    // Hit rates are shares of lookups, collision rates shares of stores.
    std::printf("tt hit rate %.2f%%, coll rate %.2f%%, ph hit %.2f%%, ph coll %.2f%%, asp: %" PRIu64 "\n",
                percent(s.tt_hits, s.tt_hits + s.tt_misses), percent(s.tt_collisions, s.tt_stores),
                percent(ph.hits, ph.hits + ph.misses), percent(ph.collisions, ph.stores), s.asp_count);
    std::printf("null: %" PRIu64 ", ext: %" PRIu64 " rzr: %" PRIu64 ", fut: %" PRIu64 ", xft: %" PRIu64
                ", lmr: %" PRIu64 "\n",
                s.null_count, s.ext_count, s.rzr_count, s.fut_count, s.xft_count, s.lmr_count);

    uint64_t total_time = 0, total_nodes = 0;
    for (int d = 0; d <= MAX_DEPTH; ++d) {
        total_time += s.iteration_time[d];
        total_nodes += s.iteration_nodes[d];
    }
    // Nodes per millisecond equal thousands per second: 500000 nodes in 250 ms print 2000.00 knps.
    // A total time of 0 prints "?" to avoid the division.
    std::printf("dlt: %" PRIu64, s.dlt_count);
    if (total_time == 0)
        std::printf("? knps.\n");
    else
        std::printf(", %.2f knps.\n", double(float(total_nodes) / float(total_time)));
}
