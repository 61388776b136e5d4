#include "session/thinking.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "core/util.h"
#include "eval/pawns.h"
#include "notation/notation.h"
#include "notation/san.h"
#include "session/input.h"
#include "session/session.h"

namespace {

constexpr int MAX_DEPTH = 256;
// Xboard's mate scores: 100000 + N for a mate in N moves, negative when mated.
constexpr int XBOARD_MATE = 100000;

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
    print_line(the_search().output_format, line.root, line.depth, line.score, line.time_ms, line.nodes - line.qnodes,
               line.qnodes, line.pv);
}

void ThinkingOutput::iteration_done(const Search& s, const IterationReport& it)
{
    print_thinking(s, it.root, it.depth, it.score, it.pv);
}

void ThinkingOutput::search_ends(const Search& s) { print_statistics(s); }

bool ThinkingOutput::stop_requested()
{
    if (!watch_input || !session.xboard_mode)
        return false;
    bool move_now = false;
    answer_arrived_lines([&](const std::string& line) {
        const WordList words = tokenize(line);
        if (words.empty())
            return false;
        if (words[0] == "?") {
            move_now = true;
            return true;
        }
        if (upper_case(words[0]) == "QUIT")
            std::exit(0);
        return false;
    });
    return move_now;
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
    if (magnitude > MATE_BOUND && format == 2)
        std::printf("%8d", score > 0 ? XBOARD_MATE + (mate_plies + 1) / 2 : -XBOARD_MATE - (mate_plies + 1) / 2);
    else if (magnitude > MATE_BOUND)
        std::printf("%2s%4s%2d", score > 0 ? "+" : "-", "Mate", mate_plies);
    else
        std::printf("%8d", int(score));
    const double seconds = double(ms) / 1000.0;
    if (format == 2)
        std::printf("%8.0f%10" PRIu64, seconds * 100, nodes + qnodes);
    else
        std::printf("%8.2f%10" PRIu64 "%10" PRIu64, seconds, nodes, qnodes);
    std::printf("   ");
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
    sum = 0;
    std::printf("\nqpv hist: ");
    for (const uint64_t h : s.qpv_hist)
        sum += h;
    for (const uint64_t h : s.qpv_hist)
        std::printf("%.2f%% ", percent(h, sum));
    std::printf("\n");

    const PawnHash& ph = pawn_hash_table;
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
    std::printf("dlt: %" PRIu64, s.dlt_count);
    if (total_time == 0)
        std::printf("? knps.\n");
    else
        std::printf(", %.2f knps.\n", double(float(total_nodes) / float(total_time)));
}
