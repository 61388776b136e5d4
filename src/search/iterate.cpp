// The top of the search: the entry points that return a move, iterative
// deepening with its aspiration window and full root search, the thinking
// lines and statistics, and BENCH.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/genmoves.h"
#include "eval/pawns.h"
#include "notation/notation.h"
#include "notation/san.h"
#include "search/search.h"

namespace {

constexpr int PLAY_DEPTH = 99;
constexpr int MAX_DEPTH = 256;
constexpr int ASPIRATION = 15;

double percent(uint64_t part, uint64_t whole) { return whole ? 100.0 * double(part) / double(whole) : 0.0; }

} // namespace

Move Search::choose_move(const Board& b)
{
    const uint64_t begin = now_ms();
    MoveVector pv;
    start(b, PLAY_DEPTH, pv);
    if (pv.count == 0)
        return NULL_MOVE; // no legal move: nothing to play
    const Move m = pv.moves[0];
    update_clock(now_ms() - begin);
    return m;
}

Move Search::choose_move(const Board& b, int depth)
{
    MoveVector pv;
    start(b, std::clamp(depth, 1, MAX_DEPTH), pv);
    return pv.count > 0 ? pv.moves[0] : NULL_MOVE;
}

void Search::start(const Board& b, int max_depth, MoveVector& pv_out)
{
    std::memset(history, 0, sizeof history);
    history_max = 0;
    for (int i = 0; i < 256; ++i)
        killers[i] = killers2[i] = mate_killers[i] = Move();
    clear_statistics();
    search_nodes = search_qnodes = 0;
    timed_out = false;
    set_deadline(now_ms());
    iterate(b, depth_limit(max_depth), pv_out);
}

void Search::iterate(const Board& b, int max_depth, MoveVector& pv_out)
{
    // The search adds and removes its own visits; whatever happens, the table
    // goes back to the game's positions.
    const RepetitionTable snapshot = rt;
    pv_out.clear();

    if (show_thinking) {
        std::printf("%s\n", to_fen(b).c_str());
        std::puts(output_format == 2 ? "Ply    Eval    Time     Nodes   Principal Variation"
                                     : "Ply    Eval    Time     Nodes    QNodes   Principal Variation");
    }

    Score prev = 0;
    bool mate_seen = false;
    int mate_max = 0;
    // The deadline counts from the second iteration on: the first always
    // completes, so there is a move to play.
    clock_armed = false;
    // A position without a legal move has nothing to search.
    if (count_legal_moves(b) == 0)
        max_depth = 0;

    MoveVector pv, moves, cpv;
    try {
        for (int depth = 1; depth <= max_depth; ++depth) {
            pv.clear();
            nodes = qnodes = 0;
            iteration_start = now_ms();
            ++nodes;

            // Aspiration search around the last score.
            Score score = alpha_beta(b, depth, 0, pv, Score(prev - ASPIRATION), Score(prev + ASPIRATION), true);
            if (prev - ASPIRATION < score && score < prev + ASPIRATION && pv.count > 0) {
                ++asp_count;
            } else {
                // Full root search: every move, a zero window first from the
                // second generated move on; no cut-off, no killers.
                pv.clear();
                moves.clear();
                gen_moves(b, moves);
                order_moves(b, 0, moves);
                Score best = Score(-INFINITE_SCORE);
                for (int j = 0; j < moves.count; ++j) {
                    const Move& m = moves.moves[j];
                    Board c = b;
                    cpv.clear();
                    if (!c.apply(m))
                        continue;
                    const int cd = depth + extension(b, m) - 1;
                    Score s;
                    if (j >= 1) {
                        s = Score(-alpha_beta(c, cd, 1, cpv, Score(-best - 1), Score(-best), true));
                        if (s <= best)
                            continue;
                        cpv.clear();
                    }
                    s = Score(-alpha_beta(c, cd, 1, cpv, Score(-INFINITE_SCORE), Score(-best), true));
                    if (s <= best)
                        continue;
                    best = s;
                    pv.clear();
                    pv.push(m);
                    for (const Move& cm : cpv)
                        pv.push(cm);
                    add_history(m, depth);
                }
                score = best;
            }

            // The iteration is complete: keep it.
            store(b, pv[0], score, depth, TT_EXACT, 0);
            pv_out = pv;
            iteration_nodes[depth] = nodes + qnodes;
            search_nodes += nodes;
            search_qnodes += qnodes;
            prev = score;
            iteration_time[depth] = now_ms() - iteration_start;
            clock_armed = true;

            // A mate already reported is not reported again unless it is shorter.
            const int magnitude = std::abs(int(score));
            if (mate_seen && magnitude <= mate_max)
                continue;
            if (magnitude > MATE_BOUND) {
                mate_seen = true;
                mate_max = std::max(mate_max, magnitude);
            }
            if (pv.count == 0) {
                std::fprintf(stderr, "%s\n%" PRIu64 "\n%" PRIu64 "\n%d\n%d\n%d\n%" PRIu64 "\n%d\n%" PRIu64 "\n%d\n",
                             to_fen(b).c_str(), nodes, qnodes, depth, score, score, now_ms(), timed_out, deadline,
                             mate_seen);
                TORVIK_ASSERT(pv.count > 0);
            }
            if (show_thinking)
                print_thinking(b, depth, score, pv);
        }
    } catch (const SearchAborted&) {
        // The iteration in progress is dropped.
    } catch (...) {
        rt = snapshot;
        throw;
    }
    clock_armed = false;

    if (show_thinking)
        print_statistics();
    rt = snapshot;
}

void Search::print_thinking(const Board& b, int depth, Score score, const MoveVector& pv) const
{
    std::printf("%3d", depth);
    const int magnitude = std::abs(int(score));
    if (magnitude > MATE_BOUND)
        std::printf("%2s%4s%2d", score > 0 ? "+" : "-", "Mate", MATE - magnitude);
    else
        std::printf("%8d", int(score));
    const double seconds = double(iteration_time[depth]) / 1000.0;
    if (output_format == 2)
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

void Search::print_statistics() const
{
    uint64_t sum = 0;
    std::printf("\npv hist: ");
    for (const uint64_t h : pv_hist)
        sum += h;
    for (const uint64_t h : pv_hist)
        std::printf("%.2f%% ", percent(h, sum));
    sum = 0;
    std::printf("\nqpv hist: ");
    for (const uint64_t h : qpv_hist)
        sum += h;
    for (const uint64_t h : qpv_hist)
        std::printf("%.2f%% ", percent(h, sum));
    std::printf("\n");

    const PawnHash& ph = pawn_hash_table;
    std::printf("tt hit rate %.2f%%, coll rate %.2f%%, ph hit %.2f%%, ph coll %.2f%%, asp: %" PRIu64 "\n",
                percent(tt_hits, tt_hits + tt_misses), percent(tt_collisions, tt_stores),
                percent(ph.hits, ph.hits + ph.misses), percent(ph.collisions, ph.stores), asp_count);
    std::printf("null: %" PRIu64 ", ext: %" PRIu64 " rzr: %" PRIu64 ", fut: %" PRIu64 ", xft: %" PRIu64
                ", lmr: %" PRIu64 "\n",
                null_count, ext_count, rzr_count, fut_count, xft_count, lmr_count);

    uint64_t total_time = 0, total_nodes = 0;
    for (int d = 0; d <= MAX_DEPTH; ++d) {
        total_time += iteration_time[d];
        total_nodes += iteration_nodes[d];
    }
    std::printf("dlt: %" PRIu64, dlt_count);
    if (total_time == 0)
        std::printf("? knps.\n");
    else
        std::printf(", %.2f knps.\n", double(float(total_nodes) / float(total_time)));
}

void Search::bench(const Board& b, const WordList& words)
{
    const int depth = words.size() > 1 && all_digits(words[1]) ? to_number(words[1]) : 6;
    set_fixed_time(1048576);
    choose_move(b, depth);
}
