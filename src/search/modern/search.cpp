// The modern search: iterative deepening over the root moves (MultiPV), the
// principal-variation search below them and the quiescence search.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "core/genmoves.h"
#include "eval/modern/eval.h"
#include "search/modern/modern.h"
#include "search/modern/movepick.h"
#include "search/modern/params.h"
#include "search/modern/tablebase.h"

namespace modern {

namespace {

int reductions[64][64];

void build_reductions()
{
    for (int d = 0; d < 64; ++d)
        for (int m = 0; m < 64; ++m)
            reductions[d][m] = d == 0 || m == 0 ? 0
                                                : int(LmrBase / 100.0 + std::log(double(d)) * std::log(double(m)) /
                                                                            (LmrDivisor / 100.0));
}

struct ReductionsInit {
    ReductionsInit() { build_reductions(); }
} reductions_init;

inline int mate_in(int ply) { return MATE - ply; }
inline int mated_in(int ply) { return ply - MATE; }
inline bool is_mate_score(int s) { return std::abs(s) > MATE_BOUND; }
static_assert(TABLE_WIN_BOUND == TABLE_WIN - MAX_PLY, "a table win found at any ply stays above TABLE_WIN_BOUND");

// The null move: the other side to move, no en-passant square. Its clock
// starts again, so that no repetition is looked for across it.
Board null_child(const Board& b)
{
    Board n = b;
    if (n.ep_square)
        n.set_ep_square(0);
    n.set_to_move(other_color(b.side()));
    n.half_move_clock = 0;
    n.last_move = NULL_MOVE;
    return n;
}

// Whether a side has a piece besides pawns and king (null-move zugzwang guard).
bool has_pieces(const Board& b, Color c)
{
    return (b.pieces(c) & ~(b.by_kind[PAWN] | b.by_kind[KING])) != 0;
}

} // namespace

int reduction(int depth, int move_number) { return reductions[std::min(depth, 63)][std::min(move_number, 63)]; }

namespace {

// A history's step toward delta, slowing as the entry nears +-limit (gravity).
template <class Entry>
void apply_gravity(Entry& entry, int delta, int limit)
{
    entry = Entry(entry + delta - int(int64_t(entry) * std::abs(delta) / limit));
}

// The history bonus of a cut-off at depth.
int history_bonus(int depth) { return std::min(HistoryBonusMul * depth * depth / 16, HistoryBonusMax); }

} // namespace

void params_changed() { build_reductions(); }

Searcher& searcher()
{
    static Searcher s;
    return s;
}

// The helpers wait on `wake` for a new search (a new `generation`) or the end;
// the caller's thread waits on `done` until none is running.
struct Searcher::Helpers {
    std::mutex mutex;
    std::condition_variable wake, done, resume;
    std::vector<std::unique_ptr<Searcher>> searchers;
    std::vector<std::thread> threads;
    uint64_t generation = 0;
    int running = 0;
    int active = 0; // the helpers of the search in progress
    bool quit = false;
    // The search the helpers join, as the caller's thread gave it.
    const Board* root = nullptr;
    const RepetitionTable* history = nullptr;
    Limits limits;
    // The caller's thread has completed its first iteration: a node limit may
    // stop the search from now on.
    std::atomic<bool> main_completed{false};
    // A pause of the caller's thread: the helpers wait on `resume`.
    std::atomic<bool> held{false};

    void loop(int index)
    {
        Searcher& s = *searchers[size_t(index)];
        uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return quit || (generation != seen && index < active); });
            if (quit)
                return;
            seen = generation;
            lock.unlock();
            s.helper_search(*root, *history, limits);
            lock.lock();
            if (--running == 0)
                done.notify_all();
        }
    }
};

namespace {

// At the program's end, which may come in the middle of a search (quit, the
// input gone): the helpers stop before anything they read goes away.
void end_search_threads() { searcher().end_threads(); }

} // namespace

Searcher::Searcher() : helpers_(std::make_unique<Helpers>()), tt(own_table_), stopped(own_stop_)
{
    for (auto& row : countermoves)
        for (Move& m : row)
            m = NULL_MOVE;
}

Searcher::Searcher(Searcher& main) : main_(&main), tt(main.tt), stopped(main.stopped)
{
    for (auto& row : countermoves)
        for (Move& m : row)
            m = NULL_MOVE;
}

Searcher::~Searcher()
{
    if (is_main())
        end_threads();
}

void Searcher::end_threads()
{
    if (!helpers_)
        return;
    {
        std::lock_guard<std::mutex> lock(helpers_->mutex);
        helpers_->quit = true;
        helpers_->held = false;
    }
    stopped = true;
    helpers_->wake.notify_all();
    helpers_->resume.notify_all();
    for (std::thread& t : helpers_->threads)
        t.join();
    helpers_->threads.clear();
    helpers_->searchers.clear();
    helpers_->quit = false;
}

void Searcher::hold_helpers(bool held)
{
    if (!helpers_)
        return;
    {
        std::lock_guard<std::mutex> lock(helpers_->mutex);
        helpers_->held = held;
    }
    helpers_->resume.notify_all();
}

int Searcher::threads() const { return helpers_ ? int(helpers_->threads.size()) + 1 : 1; }

int Searcher::set_threads(int n)
{
    if (!helpers_)
        return 1;
    n = std::max(n, 1);
    if (n == threads())
        return n;
    end_threads();
    static bool end_registered = false;
    if (!end_registered && n > 1)
        end_registered = std::atexit(end_search_threads) == 0;
    Helpers& h = *helpers_;
    // The searchers first, then their threads, which index them.
    try {
        while (int(h.searchers.size()) < n - 1)
            h.searchers.push_back(std::unique_ptr<Searcher>(new Searcher(*this)));
    } catch (const std::bad_alloc&) {
    }
    for (int i = 0; i < int(h.searchers.size()); ++i) {
        try {
            h.threads.emplace_back([&h, i] { h.loop(i); });
        } catch (const std::system_error&) {
            break;
        }
    }
    h.searchers.resize(h.threads.size());
    return threads();
}

uint64_t Searcher::total(NodeCounter Searcher::*count) const
{
    uint64_t n = this->*count;
    if (helpers_)
        for (int i = 0; i < helpers_->active; ++i)
            n += (*helpers_->searchers[size_t(i)]).*count;
    return n;
}

void Searcher::new_game()
{
    if (tt.size_mb() == 0)
        tt.resize(DEFAULT_TABLE_MB);
    tt.clear();
    clear_memories();
    if (helpers_)
        for (auto& helper : helpers_->searchers)
            helper->clear_memories();
}

void Searcher::clear_memories()
{
    std::memset(history, 0, sizeof history);
    std::memset(continuation, 0, sizeof continuation);
    std::memset(capture_history, 0, sizeof capture_history);
    std::memset(correction, 0, sizeof correction);
    std::memset(non_pawn_correction, 0, sizeof non_pawn_correction);
    std::memset(continuation_correction, 0, sizeof continuation_correction);
    for (auto& row : countermoves)
        for (Move& m : row)
            m = NULL_MOVE;
    for (Frame& f : stack)
        f = Frame{};
}

bool Searcher::resize_table(uint64_t mb) { return tt.resize(mb); }

int Searcher::evaluate(const Board& b, int ply)
{
    return limits_.network ? nnue::evaluate(sums(ply), b) : modern_eval::evaluate(b);
}

const nnue::Accumulator& Searcher::sums(int ply)
{
    int from = ply;
    while (!acc_ready[from])
        --from; // the root's are always made
    for (int i = from + 1; i <= ply; ++i) {
        nnue::update(*line[i - 1], *line[i], acc[i - 1], acc[i]);
        acc_ready[i] = true;
    }
#if defined(__SANITIZE_ADDRESS__) // the sanitizer build checks each against a refresh
    nnue::Accumulator fresh;
    nnue::refresh(*line[ply], fresh);
    TORVIK_ASSERT(std::memcmp(&fresh, &acc[ply], sizeof fresh) == 0);
#endif
    return acc[ply];
}

void Searcher::set_time(uint64_t soft_ms, uint64_t hard_ms)
{
    limits_.soft_ms = soft_ms;
    limits_.hard_ms = hard_ms;
}

bool Searcher::is_repetition(const Board& b, int ply) const
{
    const int reach = std::min<int>(b.half_move_clock, ply);
    for (int i = ply - 4; i >= ply - reach; i -= 2)
        if (keys[i] == b.hash)
            return true;
    // Before the root: the game's positions.
    if (b.half_move_clock >= ply && (game_filter[(b.hash >> 6) & 63] >> (b.hash & 63) & 1))
        return std::binary_search(game_keys.begin(), game_keys.end(), b.hash);
    return false;
}

void Searcher::check_time()
{
    if (!is_main()) {
        // A helper: the caller's thread keeps the clock; a node limit, which
        // counts every thread's nodes, is also looked at here.
        Helpers& h = *main_->helpers_;
        if (h.held.load(std::memory_order_relaxed)) {
            std::unique_lock<std::mutex> lock(h.mutex);
            h.resume.wait(lock, [&] { return !h.held.load(std::memory_order_relaxed) || stopped; });
        }
        // Past the limit before the caller's thread has its first line, the
        // helper waits for it (the shared stop would cut that line short).
        if (limits_.nodes && main_->total_nodes() >= limits_.nodes) {
            while (!h.main_completed.load(std::memory_order_relaxed) && !stopped)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            stopped = true;
        }
        return;
    }
    if (completed_depth == 0)
        return; // the first iteration always completes
    const uint64_t now = now_ms();
    if (reporter && now != last_poll) {
        last_poll = now;
        if (reporter->stop_requested()) {
            stopped = true;
            return;
        }
    }
    if (limits_.nodes && total_nodes() >= limits_.nodes)
        stopped = true;
    // The clock read again: a pause may have held the search in the poll.
    if (limits_.hard_ms && now_ms() - start_ms >= limits_.hard_ms)
        stopped = true;
}

int Searcher::move_order_score(const Board& b, const Move& m, uint16_t tt_move, int ply, const Move& counter) const
{
    if (TranspositionTable::same(tt_move, m))
        return TT_MOVE_SCORE;
    if (!is_quiet(m)) {
        const int victim = m.is_capture() ? value_of(m.captured()) : 0;
        const int promo = m.promotion() != NULL_KIND ? value_of(m.promotion()) : 0;
        const int mvv = (victim + promo) * 8 - value_of(m.piece()) / 100 + capture_score(m) / 16;
        return see_not_losing(b, m) ? GOOD_CAPTURE + mvv : BAD_CAPTURE + mvv;
    }
    const Frame& f = stack[ply];
    if (m == f.killers[0])
        return KILLER_1;
    if (m == f.killers[1])
        return KILLER_2;
    if (m == counter)
        return COUNTER;
    return quiet_history(b, m, ply);
}

int Searcher::capture_score(const Move& m) const
{
    return m.is_capture() ? capture_history[piece_index(m)][m.to][m.captured()] : 0;
}

void Searcher::update_capture_stats(const Move& best, const Move* tried, int count, int depth)
{
    const int bonus = history_bonus(depth);
    const auto gravity = [](int16_t& h, int delta) { apply_gravity(h, delta, HistoryMax); };
    if (best.is_capture())
        gravity(capture_history[piece_index(best)][best.to][best.captured()], bonus);
    for (int i = 0; i < count; ++i)
        if (tried[i].is_capture() && tried[i] != best)
            gravity(capture_history[piece_index(tried[i])][tried[i].to][tried[i].captured()], -bonus);
}

namespace {

// A key of one side's pieces other than pawns (their squares by kind).
uint64_t non_pawn_key(const Board& b, Color c)
{
    uint64_t h = 0;
    for (int k = ROOK; k <= KING; ++k)
        h = (h ^ (b.by_color[c] & b.by_kind[k])) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
}

} // namespace

Searcher::CorrectionEntries Searcher::correction_entries(const Board& b, int ply)
{
    const Color us = b.side();
    CorrectionEntries e;
    e.pawns = &correction[us][b.pawn_hash & (CORRECTION_SIZE - 1)];
    for (int c = 0; c < 2; ++c)
        e.non_pawn[c] = &non_pawn_correction[us][c][non_pawn_key(b, Color(c)) & (CORRECTION_SIZE - 1)];
    e.continuation = nullptr;
    if (ply >= 2 && stack[ply - 1].piece >= 0 && stack[ply - 2].piece >= 0)
        e.continuation = &continuation_correction[stack[ply - 2].piece][stack[ply - 2].move.to]
                                                 [stack[ply - 1].piece][stack[ply - 1].move.to];
    return e;
}

int Searcher::corrected_eval(const Board& b, int raw, int ply)
{
    const CorrectionEntries e = correction_entries(b, ply);
    int64_t sum = int64_t(*e.pawns) * CorrPawnWeight +
                  int64_t(*e.non_pawn[WHITE] + *e.non_pawn[BLACK]) * CorrNonPawnWeight;
    if (e.continuation)
        sum += int64_t(*e.continuation) * CorrContWeight;
    return std::clamp(raw + int(sum / (256 * 256)), -TABLE_WIN_BOUND + 1, TABLE_WIN_BOUND - 1);
}

void Searcher::update_correction(const Board& b, int ply, int corrected, int score, int depth)
{
    // Each entry takes a step toward what the corrected evaluation missed.
    const int bonus = std::clamp(score - corrected, -CorrectionMax, CorrectionMax) *
                      std::min(depth + 1, CorrectionWeightMax);
    const auto gravity = [&](int32_t& c) { apply_gravity(c, bonus, CorrectionMax * 256); };
    const CorrectionEntries e = correction_entries(b, ply);
    gravity(*e.pawns);
    gravity(*e.non_pawn[WHITE]);
    gravity(*e.non_pawn[BLACK]);
    if (e.continuation)
        gravity(*e.continuation);
}

int Searcher::quiet_history(const Board& b, const Move& m, int ply) const
{
    int h = history[b.side()][m.from][m.to];
    const int p = piece_index(m);
    for (int back = 1; back <= 2 && back <= ply; ++back) {
        const Frame& up = stack[ply - back];
        if (up.piece >= 0)
            h += continuation[up.piece][up.move.to][p][m.to];
    }
    return h;
}

void Searcher::update_quiet_stats(const Board& b, int ply, const Move& best, const Move* quiets, int quiet_count,
                                  int depth)
{
    Frame& f = stack[ply];
    if (f.killers[0] != best) {
        f.killers[1] = f.killers[0];
        f.killers[0] = best;
    }
    if (ply > 0 && stack[ply - 1].piece >= 0)
        countermoves[stack[ply - 1].piece][stack[ply - 1].move.to] = best;
    const int bonus = history_bonus(depth);
    const auto gravity = [](int16_t& h, int delta) { apply_gravity(h, delta, HistoryMax); };
    const Color us = b.side();
    const auto update = [&](const Move& m, int delta) {
        gravity(history[us][m.from][m.to], delta);
        for (int back = 1; back <= 2 && back <= ply; ++back) {
            const Frame& up = stack[ply - back];
            if (up.piece >= 0)
                gravity(continuation[up.piece][up.move.to][piece_index(m)][m.to], delta);
        }
    };
    update(best, bonus);
    for (int i = 0; i < quiet_count; ++i)
        if (quiets[i] != best)
            update(quiets[i], -bonus);
}

bool Searcher::enter_node(int ply, bool pv)
{
    if ((nodes.increment() & poll_mask_) == 0)
        check_time();
    if (stopped)
        return false;
    if (pv)
        pv_length[ply] = ply;
    seldepth = std::max(seldepth, ply);
    return true;
}

template <bool PV>
int Searcher::qsearch(const Board& b, int ply, int alpha, int beta)
{
    line[ply] = &b;
    ++qnodes;
    if (!enter_node(ply, PV))
        return 0;

    const bool in_chk = in_check(b, b.side());
    if (b.half_move_clock >= 100 && !in_chk)
        return 0;
    if (ply >= MAX_PLY)
        return in_chk ? 0 : evaluate(b, ply);

    TTData e;
    const bool hit = tt.probe(b.hash, e);
    const int tt_score = hit ? TranspositionTable::score_from_tt(e.score, ply) : 0;
    if (hit && !PV &&
        (e.bound == TT_EXACT || (e.bound == TT_LOWER && tt_score >= beta) || (e.bound == TT_UPPER && tt_score <= alpha)))
        return tt_score;

    int best, stand_pat = 0, raw_eval = 0;
    if (in_chk) {
        best = mated_in(ply);
    } else {
        raw_eval = hit ? e.eval : evaluate(b, ply);
        stand_pat = corrected_eval(b, raw_eval, ply);
        // A stored bound may be better than the static score (not on the
        // principal variation, whose score must come with its line).
        if (!PV && hit &&
            ((e.bound == TT_LOWER && tt_score > stand_pat) || (e.bound == TT_UPPER && tt_score < stand_pat)))
            best = tt_score;
        else
            best = stand_pat;
        if (best >= beta) {
            if (!hit)
                tt.store(b.hash, 0, TranspositionTable::score_to_tt(best, ply), raw_eval, 0, TT_LOWER);
            return best;
        }
        alpha = std::max(alpha, best);
    }
    const int alpha_in = alpha;

    MovePicker mp(b, hit ? e.move : 0, in_chk, history[b.side()]);

    const Bitboard screen = screened_squares(b, b.side(), in_chk);
    uint16_t best_move = 0;
    int legal = 0;
    Move m;
    int ms;
    while (mp.next(m, ms)) {
        if (!in_chk) {
            // Delta pruning: even winning the piece would not reach alpha.
            if (m.promotion() == NULL_KIND && stand_pat + value_of(m.captured()) + QsDeltaMargin <= alpha)
                continue;
            // Exchanges that lose material.
            if (!see_not_losing(b, m))
                continue;
        }
        Board c{Board::Unset{}};
        if (!c.make_from<SIDE_TO_MOVE>(b, m, screen))
            continue;
        ++legal;
        tt.prefetch(c.hash);
        acc_ready[ply + 1] = false;
        stack[ply].move = m;
        stack[ply].piece = piece_index(m);
        const int s = -qsearch<PV>(c, ply + 1, -beta, -alpha);
        if (stopped)
            return 0;
        if (s > best) {
            best = s;
            if (s > alpha) {
                best_move = TranspositionTable::pack(m);
                alpha = s;
                if (PV) {
                    pv_table[ply][ply] = m;
                    for (int j = ply + 1; j < pv_length[ply + 1]; ++j)
                        pv_table[ply][j] = pv_table[ply + 1][j];
                    pv_length[ply] = pv_length[ply + 1];
                }
                if (s >= beta)
                    break;
            }
        }
        // Out of check, the first escape found is enough to leave mate behind.
    }
    if (in_chk && legal == 0)
        return mated_in(ply);

    const Bound bound = best >= beta ? TT_LOWER : best > alpha_in ? TT_EXACT : TT_UPPER;
    tt.store(b.hash, best_move, TranspositionTable::score_to_tt(best, ply), raw_eval, 0, bound);
    return best;
}

template <bool PV>
int Searcher::negamax(const Board& b, int depth, int ply, int alpha, int beta, bool cut_node)
{
    line[ply] = &b;
    const Color us = b.side();
    const bool in_chk = in_check(b, us);
    // Check extension.
    if (in_chk)
        ++depth;
    if (depth <= 0)
        return qsearch<PV>(b, ply, alpha, beta);

    if (!enter_node(ply, PV))
        return 0;
    keys[ply] = b.hash;

    // Draws by rule; a mate on the hundredth half move stands.
    if (b.half_move_clock >= 100) {
        if (!in_chk || count_legal_moves(b) > 0)
            return 0;
        return mated_in(ply);
    }
    if (is_repetition(b, ply))
        return 0;
    if (ply >= MAX_PLY)
        return in_chk ? 0 : evaluate(b, ply);

    // Mate-distance pruning: no line here beats mating at once.
    alpha = std::max(alpha, mated_in(ply));
    beta = std::min(beta, mate_in(ply + 1));
    if (alpha >= beta)
        return alpha;

    Frame& f = stack[ply];
    stack[ply + 1].killers[0] = stack[ply + 1].killers[1] = NULL_MOVE;

    // The table (not while a move is left out: its entry is the whole node's).
    const bool excluding = f.excluded != NULL_MOVE;
    TTData e;
    const bool hit = !excluding && tt.probe(b.hash, e);
    const int tt_score = hit ? TranspositionTable::score_from_tt(e.score, ply) : 0;
    const uint16_t tt_move = hit ? e.move : 0;
    if (!PV && hit && e.depth >= depth && b.half_move_clock < 90 &&
        (e.bound == TT_EXACT || (e.bound == TT_LOWER && tt_score >= beta) || (e.bound == TT_UPPER && tt_score <= alpha)))
        return tt_score;

    // The tablebases, after a capture or a pawn move: a draw, or a bound that
    // holds, ends the node; in a PV node the others bound what it returns.
    int tb_floor = -INF, tb_ceiling = INF;
    if (!excluding && tablebase::worth_probing(b, depth)) {
        int wdl;
        if (tablebase::probe_wdl(b, wdl)) {
            ++tb_hits;
            const tablebase::NodeValue v = tablebase::node_value(wdl, ply);
            if (v.bound == TT_EXACT || (v.bound == TT_LOWER ? v.score >= beta : v.score <= alpha)) {
                tt.store(b.hash, 0, TranspositionTable::score_to_tt(v.score, ply),
                         in_chk ? 0 : hit ? e.eval : evaluate(b, ply), std::min(MAX_PLY - 1, depth + 6), v.bound);
                return v.score;
            }
            if (PV && v.bound == TT_LOWER)
                alpha = std::max(alpha, tb_floor = v.score);
            else if (PV)
                tb_ceiling = v.score;
        }
    }

    // The static evaluation, and whether it improves on two plies ago.
    int eval, raw_eval = 0;
    if (in_chk) {
        eval = f.static_eval = -INF;
    } else {
        raw_eval = hit ? e.eval : evaluate(b, ply);
        f.static_eval = corrected_eval(b, raw_eval, ply);
        eval = f.static_eval;
        if (hit && ((e.bound == TT_LOWER && tt_score > eval) || (e.bound == TT_UPPER && tt_score < eval)))
            eval = tt_score;
    }
    const bool improving = !in_chk && ply >= 2 && stack[ply - 2].static_eval != -INF &&
                           f.static_eval > stack[ply - 2].static_eval;

    if (!PV && !in_chk && !excluding) {
        // Reverse futility pruning: far above beta, a shallow search stays there.
        if (depth <= RfpMaxDepth && eval - (RfpMargin * depth - improving * RfpImproving) >= beta &&
            std::abs(beta) < MATE_BOUND)
            return eval;

        // Razoring: far below alpha, only captures can save it.
        if (depth <= RazorMaxDepth && eval + RazorMargin * depth < alpha) {
            const int s = qsearch<false>(b, ply, alpha - 1, alpha);
            if (stopped)
                return 0;
            if (s < alpha)
                return s;
        }

        // Null move: if passing still holds beta, the node is good enough.
        if (depth >= NullMinDepth && eval >= beta && !f.null_move && ply > 0 &&
            has_pieces(b, us) && std::abs(beta) < MATE_BOUND) {
            const int r = NullBase + depth / NullDepthDiv + std::min(3, (eval - beta) / NullEvalDiv);
            const Board n = null_child(b);
            acc_ready[ply + 1] = false;
            f.move = NULL_MOVE;
            f.piece = -1;
            stack[ply + 1].null_move = true;
            const int s = -negamax<false>(n, depth - 1 - r, ply + 1, -beta, -beta + 1, !cut_node);
            stack[ply + 1].null_move = false;
            if (stopped)
                return 0;
            if (s >= beta)
                return s >= TABLE_WIN_BOUND ? beta : s;
        }
    }

    // Internal iterative reduction: no stored move, a shallower search first.
    if (!tt_move && depth >= IirMinDepth && (PV || cut_node))
        --depth;

    const Move counter = ply > 0 && stack[ply - 1].piece >= 0
                             ? countermoves[stack[ply - 1].piece][stack[ply - 1].move.to]
                             : NULL_MOVE;
    const auto continuation_row = [&](int back) -> PieceToHistory {
        return ply >= back && stack[ply - back].piece >= 0
                   ? continuation[stack[ply - back].piece][stack[ply - back].move.to]
                   : nullptr;
    };
    MovePicker mp(b, tt_move, f.killers, counter, history[us], capture_history, continuation_row(1),
                  continuation_row(2));

    const Bitboard screen = screened_squares(b, us, in_chk);
    const int alpha_in = alpha;
    int best = tb_floor;
    Move best_move = NULL_MOVE;
    int legal = 0;
    Move quiets[64], captures[32];
    int quiet_count = 0, capture_count = 0;
    bool skip_quiets = false;
    Move m;
    int ms;
    while (mp.next(m, ms, skip_quiets)) {
        const bool quiet = is_quiet(m);
        if (skip_quiets && quiet)
            continue;
        if (m == f.excluded)
            continue;

        // Pruning of late moves, once a line that is not mated is in hand.
        if (ply > 0 && best > -MATE_BOUND && legal > 0) {
            if (quiet && !in_chk) {
                const int lmr_depth = std::max(0, depth - 1 - reduction(depth, legal + 1));
                // Late-move pruning.
                if (!PV && depth <= 8 && quiet_count >= (LmpBase + depth * depth) / (improving ? 1 : 2)) {
                    skip_quiets = true;
                    continue;
                }
                // Futility pruning.
                if (lmr_depth <= FutilityMaxDepth &&
                    f.static_eval + FutilityBase + FutilityMargin * lmr_depth <= alpha) {
                    skip_quiets = true;
                    continue;
                }
                // Quiet moves that lose material.
                if (lmr_depth <= SeePruneMaxDepth && see(b, m) < -SeeQuietMargin * lmr_depth)
                    continue;
            } else if (!quiet && depth <= SeePruneMaxDepth && ms < GOOD_CAPTURE &&
                       see(b, m) < -SeeCaptureMargin * depth) {
                continue;
            }
        }

        // Singular extension: when every other move falls well short of the
        // table's score, the table's move is searched deeper; when even
        // without it the node holds beta, it is cut at once (multi-cut).
        int extension = 0;
        if (ply > 0 && !excluding && depth >= SeMinDepth && TranspositionTable::same(tt_move, m) &&
            e.depth >= depth - 3 && e.bound != TT_UPPER && std::abs(tt_score) < MATE_BOUND &&
            ply < 2 * root_depth) {
            const int singular_beta = tt_score - SeMargin * depth / 16;
            f.excluded = m;
            const int s = negamax<false>(b, (depth - 1) / 2, ply, singular_beta - 1, singular_beta, cut_node);
            f.excluded = NULL_MOVE;
            if (stopped)
                return 0;
            if (s < singular_beta)
                extension = !PV && s < singular_beta - SeDoubleMargin ? 2 : 1;
            else if (singular_beta >= beta)
                return singular_beta;
            else if (tt_score >= beta)
                extension = -1;
        }

        Board c{Board::Unset{}};
        if (!c.make_from<SIDE_TO_MOVE>(b, m, screen))
            continue;
        tt.prefetch(c.hash);
        acc_ready[ply + 1] = false;
        ++legal;
        f.move = m;
        f.piece = piece_index(m);

        int s;
        const int new_depth = depth - 1 + extension;
        if (legal == 1) {
            s = -negamax<PV>(c, new_depth, ply + 1, -beta, -alpha, false);
        } else {
            // Late-move reductions for the quiet moves after the first few.
            int r = 0;
            if (depth >= 3 && legal > 1 + 2 * PV && quiet) {
                r = reduction(depth, legal);
                r += !PV;
                r += !improving;
                r += cut_node;
                if (ms >= COUNTER)
                    --r; // killers and the countermove
                else
                    r -= ms / LmrHistoryDiv;
                if (in_chk || in_check(c, c.side()))
                    --r;
                r = std::clamp(r, 0, new_depth - 1);
            }
            s = -negamax<false>(c, new_depth - r, ply + 1, -alpha - 1, -alpha, true);
            if (r > 0 && s > alpha)
                s = -negamax<false>(c, new_depth, ply + 1, -alpha - 1, -alpha, !cut_node);
            // In a PV node every move that beats alpha gets its own line.
            if (PV && s > alpha)
                s = -negamax<true>(c, new_depth, ply + 1, -beta, -alpha, false);
        }
        if (stopped)
            return 0;

        if (s > best) {
            best = s;
            if (s > alpha) {
                best_move = m;
                alpha = s;
                if (PV) {
                    pv_table[ply][ply] = m;
                    for (int j = ply + 1; j < pv_length[ply + 1]; ++j)
                        pv_table[ply][j] = pv_table[ply + 1][j];
                    pv_length[ply] = pv_length[ply + 1];
                }
                if (s >= beta) {
                    if (quiet)
                        update_quiet_stats(b, ply, m, quiets, quiet_count, depth);
                    update_capture_stats(m, captures, capture_count, depth);
                    break;
                }
            }
        }
        if (quiet && quiet_count < 64)
            quiets[quiet_count++] = m;
        else if (!quiet && capture_count < 32)
            captures[capture_count++] = m;
    }

    if (legal == 0)
        return excluding ? alpha : in_chk ? mated_in(ply) : 0;
    best = std::min(best, tb_ceiling);
    if (excluding)
        return best;

    const Bound bound = best >= beta ? TT_LOWER : PV && best > alpha_in ? TT_EXACT : TT_UPPER;
    tt.store(b.hash, TranspositionTable::pack(best_move), TranspositionTable::score_to_tt(best, ply), raw_eval,
             depth, bound);
    // What the search found beyond the static evaluation, where the result
    // is a quiet one and its bound says on which side of it the truth lies.
    if (!in_chk && (best_move == NULL_MOVE || is_quiet(best_move)) && !is_mate_score(best) &&
        !(bound == TT_LOWER && best <= f.static_eval) && !(bound == TT_UPPER && best >= f.static_eval))
        update_correction(b, ply, f.static_eval, best, depth);
    return best;
}

int Searcher::root_search(const Board& b, int depth, int alpha, int beta, int pv_index)
{
    ++nodes;
    pv_length[0] = 0;
    keys[0] = b.hash;
    const Color us = b.side();
    const bool in_chk = in_check(b, us);
    if (in_chk)
        ++depth;
    stack[1].killers[0] = stack[1].killers[1] = NULL_MOVE;
    Frame& f = stack[0];
    const int raw_eval = in_chk ? 0 : evaluate(b, 0);
    f.static_eval = in_chk ? -INF : corrected_eval(b, raw_eval, 0);
    const Bitboard screen = screened_squares(b, us, in_chk);
    int best = -INF;
    Move best_move = NULL_MOVE;
    const int alpha_in = alpha;
    for (int i = pv_index; i < pv_end_; ++i) {
        RootMove& rm = root_moves[i];
        const Move m = rm.move;
        Board c{Board::Unset{}};
        c.make_from<SIDE_TO_MOVE>(b, m, screen); // the root moves are legal
        acc_ready[1] = false;
        f.move = m;
        f.piece = piece_index(m);
        const int before = seldepth;
        seldepth = 0;
        const uint64_t nodes_before = nodes;
        int s;
        if (i == pv_index) {
            s = -negamax<true>(c, depth - 1, 1, -beta, -alpha, false);
        } else {
            int r = 0;
            if (depth >= 3 && i - pv_index >= 4 && is_quiet(m) && !in_chk && !in_check(c, c.side()))
                r = std::clamp(reduction(depth, i - pv_index + 1) - 1, 0, depth - 2);
            s = -negamax<false>(c, depth - 1 - r, 1, -alpha - 1, -alpha, true);
            if (r > 0 && s > alpha)
                s = -negamax<false>(c, depth - 1, 1, -alpha - 1, -alpha, false);
            if (s > alpha)
                s = -negamax<true>(c, depth - 1, 1, -beta, -alpha, false);
        }
        rm.nodes += uint64_t(nodes) - nodes_before;
        const int line_seldepth = seldepth;
        seldepth = std::max(before, seldepth);
        if (stopped)
            return 0;
        if (s > alpha || i == pv_index) {
            rm.score = s;
            rm.seldepth = line_seldepth;
            rm.pv.clear();
            rm.pv.push(m);
            if (s > alpha)
                for (int j = 1; j < pv_length[1]; ++j)
                    rm.pv.push(pv_table[1][j]);
        } else {
            rm.score = -INF;
        }
        if (s > best) {
            best = s;
            if (s > alpha) {
                best_move = m;
                alpha = s;
                if (s >= beta)
                    break;
            }
        }
    }
    if (best_move != NULL_MOVE && std::abs(best) < INF)
        tt.store(b.hash, TranspositionTable::pack(best_move), TranspositionTable::score_to_tt(best, 0),
                 raw_eval, depth, best >= beta ? TT_LOWER : best > alpha_in ? TT_EXACT : TT_UPPER);
    return best;
}

void Searcher::complete_mate_line(const Board& root, int score, MoveVector& pv)
{
    if (!is_mate_score(score))
        return;
    const int plies = MATE - std::abs(score);
    if (pv.count >= plies || plies > MAX_PLY / 2)
        return;
    Board b = root;
    std::vector<uint64_t> seen{b.hash};
    for (const Move& m : pv) {
        keys[seen.size() - 1] = b.hash;
        b.apply(m);
        seen.push_back(b.hash);
    }
    // The legal move of b whose squares are `packed`, or NULL_MOVE.
    const auto legal_move = [](const Board& at, uint16_t packed) {
        MoveVector moves(at);
        for (const Move& m : moves)
            if (TranspositionTable::same(packed, m)) {
                Board c = at;
                return c.apply(m) ? m : NULL_MOVE;
            }
        return NULL_MOVE;
    };
    bool searched = false;
    while (pv.count < plies) {
        // The table's move, else (once) a search of the rest of the line.
        TTData e;
        Move found = tt.probe(b.hash, e) ? legal_move(b, e.move) : NULL_MOVE;
        if (found == NULL_MOVE) {
            if (searched || stopped)
                return;
            searched = true;
            const int ply = pv.count;
            keys[ply] = b.hash;
            stack[ply].null_move = false;
            stack[ply].static_eval = -INF;
            nnue::refresh(b, acc[ply]);
            acc_ready[ply] = true;
            negamax<true>(b, plies - ply, ply, -INF, INF, false);
            if (stopped || pv_length[ply] <= ply)
                return;
            found = pv_table[ply][ply];
        }
        keys[pv.count] = b.hash;
        b.apply(found);
        if (std::find(seen.begin(), seen.end(), b.hash) != seen.end())
            return;
        seen.push_back(b.hash);
        pv.push(found);
    }
}

void Searcher::report_lines(const Board& root, int depth, bool last)
{
    if (!show_thinking || !reporter)
        return;
    const uint64_t ms = now_ms() - start_ms;
    const int hashfull = tt.hashfull();
    const int n = last ? 1 : int(completed.size());
    const uint64_t all_nodes = total_nodes(), all_qnodes = total_qnodes();
    for (int k = 0; k < n; ++k) {
        const RootMove& rm = completed[k];
        const LineReport r{root, depth, std::max(rm.seldepth, 1), k + 1, int(completed.size()), Score(rm.score),
                           TT_EXACT, rm.pv, all_nodes, all_qnodes, ms, hashfull, last, total_tb_hits()};
        if (last)
            reporter->lines_end(r);
        else
            reporter->line_done(r);
    }
}

MoveVector Searcher::think(const Board& root, const RepetitionTable& game, const Limits& limits)
{
    start_ms = now_ms();
    held_ms = 0;
    stopped = false;
    nodes = qnodes = tb_hits = 0;
    if (tt.size_mb() == 0)
        tt.resize(DEFAULT_TABLE_MB);
    tt.new_search();
    prepare(root, game, limits);
    if (show_thinking && reporter)
        reporter->lines_begin(root);
    if (root_moves.empty())
        return MoveVector();
    start_helpers(root, game, limits);
    iterate(root);
    stop_helpers();
    report_lines(root, completed_depth, true);
    return completed[0].pv;
}

void Searcher::start_helpers(const Board& root, const RepetitionTable& game, const Limits& limits)
{
    Helpers& h = *helpers_;
    const int count = limits.threads > 0 ? std::min(int(h.threads.size()), limits.threads - 1) : int(h.threads.size());
    h.main_completed.store(false, std::memory_order_relaxed);
    // With a node limit, every thread looks at the count more often, so that
    // all of them together pass it by little.
    poll_mask_ = count > 0 && limits.nodes ? 127 : 1023;
    std::lock_guard<std::mutex> lock(h.mutex);
    h.active = count;
    if (count == 0)
        return;
    h.root = &root;
    h.history = &game;
    h.limits = limits;
    // The caller's thread keeps the clock.
    h.limits.soft_ms = h.limits.hard_ms = 0;
    for (int i = 0; i < count; ++i) {
        Searcher& s = *h.searchers[size_t(i)];
        s.nodes = s.qnodes = s.tb_hits = 0;
        s.poll_mask_ = poll_mask_;
    }
    h.running = count;
    ++h.generation;
    h.wake.notify_all();
}

void Searcher::stop_helpers()
{
    Helpers& h = *helpers_;
    if (h.active == 0)
        return;
    stopped = true;
    std::unique_lock<std::mutex> lock(h.mutex);
    h.done.wait(lock, [&] { return h.running == 0; });
}

void Searcher::helper_search(const Board& root, const RepetitionTable& game, const Limits& limits)
{
    prepare(root, game, limits);
    if (!root_moves.empty())
        iterate(root);
}

void Searcher::prepare(const Board& root, const RepetitionTable& game, const Limits& limits)
{
    limits_ = limits;
    completed_depth = 0;
    best_score = 0;
    seldepth = 0;
    last_poll = 0;

    // The game before the root, for repetitions.
    game_keys.clear();
    std::memset(game_filter, 0, sizeof game_filter);
    for (const auto& [key, count] : game) {
        if (count <= 0)
            continue;
        game_keys.push_back(key);
        game_filter[(key >> 6) & 63] |= uint64_t(1) << (key & 63);
    }
    std::sort(game_keys.begin(), game_keys.end());
    for (Frame& fr : stack) {
        fr.move = NULL_MOVE;
        fr.piece = -1;
        fr.null_move = false;
        fr.static_eval = 0;
    }

    // The root moves: the legal ones, restricted to those asked for.
    root_moves.clear();
    {
        MoveVector moves(root);
        for (const Move& m : moves) {
            Board c = root;
            if (!c.apply(m))
                continue;
            if (!limits.searchmoves.empty() &&
                std::find(limits.searchmoves.begin(), limits.searchmoves.end(), m) == limits.searchmoves.end())
                continue;
            RootMove rm;
            rm.move = m;
            rm.pv.push(m);
            root_moves.push_back(rm);
        }
    }
    completed.clear();
    if (root_moves.empty())
        return;
    // The root moves in the order of a first look: the table's move, then
    // by the ordering scores.
    {
        TTData e;
        const uint16_t tt_move = tt.probe(root.hash, e) ? e.move : 0;
        std::vector<std::pair<int, int>> order;
        for (int i = 0; i < int(root_moves.size()); ++i)
            order.push_back({-move_order_score(root, root_moves[i].move, tt_move, 0, NULL_MOVE), i});
        std::stable_sort(order.begin(), order.end());
        std::vector<RootMove> sorted;
        for (const auto& o : order)
            sorted.push_back(root_moves[o.second]);
        root_moves.swap(sorted);
    }
    // In the tablebases: the moves that keep the root's value first, each
    // rank searched as a group of its own (only the best for one line).
    {
        std::vector<Move> moves;
        for (const RootMove& rm : root_moves)
            moves.push_back(rm.move);
        // The main thread probes (the root probe is not thread-safe); the
        // helpers take its ranks, which stay as they are until the next search.
        if (is_main()) {
            root_in_tables = tablebase::rank_root_moves(root, moves, root_ranks_);
            root_rank_moves_ = moves;
            if (root_in_tables)
                ++tb_hits;
        } else {
            root_in_tables = main_->root_in_tables;
        }
        const std::vector<Move>& ranked = is_main() ? root_rank_moves_ : main_->root_rank_moves_;
        const std::vector<tablebase::RootRank>& ranks = is_main() ? root_ranks_ : main_->root_ranks_;
        for (size_t i = 0; root_in_tables && i < root_moves.size(); ++i) {
            const size_t at = size_t(std::find(ranked.begin(), ranked.end(), root_moves[i].move) - ranked.begin());
            if (at < ranks.size()) {
                root_moves[i].tb_rank = ranks[at].rank;
                root_moves[i].tb_score = ranks[at].score;
            }
        }
        std::stable_sort(root_moves.begin(), root_moves.end(),
                         [](const RootMove& a, const RootMove& b) { return a.tb_rank > b.tb_rank; });
    }
    multipv_ = std::clamp(limits.multipv, 1, int(root_moves.size()));
    line[0] = &root;
    nnue::refresh(root, acc[0]);
    acc_ready[0] = true;
}

void Searcher::iterate(const Board& root)
{
    const int max_depth = std::clamp(limits_.depth, 1, MAX_PLY - 1);
    // The clock's soft limit is stretched or shrunk by how settled the best
    // move is: the iterations it has stayed best, and its share of the nodes.
    Move last_best = NULL_MOVE;
    int stability = 0;
    for (int depth = 1; depth <= max_depth && !stopped; ++depth) {
        root_depth = depth;
        for (RootMove& rm : root_moves) {
            rm.previous_score = rm.score;
            rm.nodes = 0;
        }
        int pv_first = 0;
        pv_end_ = 0;
        for (int pv_index = 0; pv_index < multipv_ && !stopped; ++pv_index) {
            if (pv_index == pv_end_) {
                pv_first = pv_index;
                while (++pv_end_ < int(root_moves.size()) && root_moves[pv_end_].tb_rank == root_moves[pv_first].tb_rank)
                    ;
            }
            // Aspiration window around the line's last score.
            int delta = AspirationWindow;
            const int prev = root_moves[pv_index].previous_score;
            int alpha = -INF, beta = INF;
            if (depth >= AspirationMinDepth && std::abs(prev) < MATE_BOUND) {
                alpha = std::max(prev - delta, -INF);
                beta = std::min(prev + delta, INF);
            }
            for (;;) {
                const int s = root_search(root, depth, alpha, beta, pv_index);
                std::stable_sort(root_moves.begin() + pv_index, root_moves.begin() + pv_end_,
                                 [](const RootMove& a, const RootMove& b) { return a.score > b.score; });
                if (stopped)
                    break;
                if (s <= alpha) {
                    beta = (alpha + beta) / 2;
                    alpha = std::max(s - delta, -INF);
                } else if (s >= beta) {
                    beta = std::min(s + delta, INF);
                } else {
                    break;
                }
                delta += delta / 2;
                if (delta > 1000)
                    alpha = -INF, beta = INF;
            }
            std::stable_sort(root_moves.begin() + pv_first, root_moves.begin() + pv_index + 1,
                             [](const RootMove& a, const RootMove& b) { return a.score > b.score; });
        }
        if (stopped)
            break;
        // The iteration is complete: its lines are kept and reported.
        completed_depth = depth;
        completed.assign(root_moves.begin(), root_moves.begin() + multipv_);
        best_score = completed[0].score;
        if (!is_main())
            continue; // a helper goes on until the depth or the stop
        helpers_->main_completed.store(true, std::memory_order_relaxed);
        for (RootMove& rm : completed) {
            complete_mate_line(root, rm.score, rm.pv);
            if (root_in_tables && !is_mate_score(rm.score))
                rm.score = rm.tb_score;
        }
        best_score = completed[0].score;
        report_lines(root, depth, false);
        if (mates_within(best_score, limits_.mate))
            break;

        stability = completed[0].move == last_best ? std::min(stability + 1, 4) : 0;
        last_best = completed[0].move;
        uint64_t iteration_nodes = 0, best_nodes = 0;
        for (const RootMove& rm : root_moves) {
            iteration_nodes += rm.nodes;
            if (rm.move == last_best)
                best_nodes = rm.nodes;
        }
        double scale = 1.0;
        if (depth >= TmMinDepth && iteration_nodes > 0 && limits_.soft_ms < limits_.hard_ms) {
            static constexpr double STABILITY_SCALE[5] = {2.2, 1.6, 1.3, 1.05, 0.9};
            const double share = double(best_nodes) / double(iteration_nodes);
            scale = STABILITY_SCALE[stability] * std::max(0.5, (1.5 - share) * TmNodeShareMul / 100.0);
        }
        const uint64_t elapsed = now_ms() - start_ms;
        if (limits_.soft_ms && double(elapsed) >= double(limits_.soft_ms) * scale)
            break;
        // A mate in one is the shortest there is; any other mate found may
        // give way to a shorter one in a deeper iteration, while time remains.
        if (best_score == mate_in(1) && limits_.soft_ms)
            break;
    }
}

Move Searcher::choose_move(const Board& root, const RepetitionTable& game, TimeControl& tc)
{
    const uint64_t begin = now_ms();
    const MoveVector pv = think(root, game, limits_for(tc));
    if (pv.count == 0)
        return NULL_MOVE;
    tc.update_clock(now_ms() - begin - held_ms);
    return pv.moves[0];
}

} // namespace modern
