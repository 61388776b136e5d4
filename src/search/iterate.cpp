// The top of the search: the entry points that return a move, iterative
// deepening with its aspiration window and full root search, and BENCH. The
// thinking is told to the reporter.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/genmoves.h"
#include "notation/notation.h"
#include "search/search.h"

namespace {

constexpr int PLAY_DEPTH = 99;
constexpr int MAX_DEPTH = 256;
constexpr int ASPIRATION = 15;

// The first move of generation order that is legal (the position has one).
Move first_legal_move(const Board& b)
{
    MoveVector moves(b);
    for (const Move& m : moves) {
        Board c = b;
        if (c.apply(m))
            return m;
    }
    return NULL_MOVE;
}

} // namespace

Move Search::choose_move(const Board& b)
{
    const uint64_t begin = now_ms();
    MoveVector pv;
    start(b, PLAY_DEPTH, pv);
    if (pv.count == 0)
        return NULL_MOVE; // no legal move: nothing to play
    const Move m = pv.moves[0];
    update_clock(now_ms() - begin - held_ms);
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
    begin_search();
    set_deadline(search_start);
    iterate(b, depth_limit(max_depth), pv_out);
}

void Search::think(const Board& b, int max_depth, uint64_t budget_ms, MoveVector& pv_out)
{
    begin_search();
    deadline = budget_ms ? search_start + budget_ms : 0;
    iterate(b, std::clamp(max_depth, 1, PLAY_DEPTH), pv_out);
}

void Search::begin_search()
{
    std::memset(history, 0, sizeof history);
    history_max = 0;
    for (int i = 0; i < 256; ++i)
        killers[i] = killers2[i] = mate_killers[i] = Move();
    clear_statistics();
    search_nodes = search_qnodes = 0;
    timed_out = false;
    held_ms = 0;
    search_start = now_ms();
}

void Search::hold_clock(uint64_t ms)
{
    if (deadline != 0)
        deadline += ms;
    search_start += ms;
    iteration_start += ms;
    held_ms += ms;
}

void Search::iterate(const Board& b, int max_depth, MoveVector& pv_out)
{
    // The search adds and removes its own visits; whatever happens, the table
    // goes back to the game's positions.
    const RepetitionTable snapshot = rt;
    pv_out.clear();

    const bool thinking = show_thinking && reporter;
    if (thinking)
        reporter->search_begins(*this, b);
    completed_depth = 0;
    completed_score = 0;
    cut_short = false;
    root_score = 0;

    Score prev = 0;
    bool mate_seen = false;
    int mate_max = 0;
    // The deadline counts from the second iteration on: the first always
    // completes, so there is a move to play.
    clock_armed = false;
    root_key = b.hash;
    root_line.clear();
    root_move = NULL_MOVE;
    iteration_depth = root_moves_searched = 0;
    // A position without a legal move has nothing to search.
    if (count_legal_moves(b) == 0)
        max_depth = 0;

    MoveVector pv, moves, cpv;
    try {
        for (int depth = 1; depth <= max_depth; ++depth) {
            pv.clear();
            nodes = qnodes = 0;
            iteration_start = now_ms();
            iteration_depth = depth;
            root_moves_searched = 0;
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
                root_moves_searched = 0;
                for (int j = 0; j < moves.count; ++j) {
                    const Move& m = moves.moves[j];
                    Board c = b;
                    cpv.clear();
                    if (!c.apply(m))
                        continue;
                    root_move = m;
                    ++root_moves_searched;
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
                    root_line = pv;
                    root_score = s;
                    add_history(m, depth);
                }
                score = best;
            }

            // The iteration is complete: keep it.
            store(b, pv[0], score, depth, TT_EXACT, 0);
            pv_out = pv;
            completed_depth = depth;
            completed_score = score;
            iteration_nodes[depth] = nodes + qnodes;
            search_nodes += nodes;
            search_qnodes += qnodes;
            prev = score;
            iteration_time[depth] = now_ms() - iteration_start;
            clock_armed = true;

            // A mate already reported is not reported again unless it is shorter.
            const int magnitude = std::abs(int(score));
            if (!mate_seen || magnitude > mate_max) {
                if (magnitude > MATE_BOUND) {
                    mate_seen = true;
                    mate_max = std::max(mate_max, magnitude);
                }
                if (pv.count == 0) {
                    std::fprintf(stderr,
                                 "%s\n%" PRIu64 "\n%" PRIu64 "\n%d\n%d\n%d\n%" PRIu64 "\n%d\n%" PRIu64 "\n%d\n",
                                 to_fen(b).c_str(), nodes, qnodes, depth, score, score, now_ms(), timed_out,
                                 deadline, mate_seen);
                    TORVIK_ASSERT(pv.count > 0);
                }
                if (thinking)
                    reporter->iteration_done(*this, IterationReport{b, depth, score, TT_EXACT, pv});
            }
            if (mates_within(score, mate_moves))
                break;
        }
    } catch (const SearchAborted&) {
        cut_short = true;
        // The iteration in progress is dropped. When it was the first, the
        // best root move it found is played, or else the first legal one.
        if (pv_out.count == 0 && max_depth > 0) {
            pv_out = root_line;
            if (pv_out.count == 0)
                pv_out.push(first_legal_move(b));
        }
    } catch (...) {
        rt = snapshot;
        throw;
    }
    clock_armed = false;

    if (thinking)
        reporter->search_ends(*this);
    rt = snapshot;
}

void Search::bench(const Board& b, const WordList& words)
{
    const int depth = words.size() > 1 && all_digits(words[1]) ? to_number(words[1]) : 6;
    set_fixed_time(1048576);
    choose_move(b, depth);
}
