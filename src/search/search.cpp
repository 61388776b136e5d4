#include "search/search.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

// Zero-filled memory straight from the system: the pages are only touched when
// the search first writes them, so start-up stays fast. Where the system
// offers large pages, the table asks for them: a probe then seldom misses the
// address translation cache, and filling the table takes far fewer faults.
TTEntry* try_allocate_table(uint64_t size)
{
    const size_t bytes = size_t(size) * sizeof(TTEntry);
    void* p = std::calloc(bytes, 1);
    if (!p)
        return nullptr;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t LARGE = uintptr_t(1) << 21;
    const uintptr_t begin = (uintptr_t(p) + LARGE - 1) & ~(LARGE - 1);
    const uintptr_t end = (uintptr_t(p) + bytes) & ~(LARGE - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
    return static_cast<TTEntry*>(p);
}

TTEntry* allocate_table(uint64_t size)
{
    TTEntry* t = try_allocate_table(size);
    if (!t) {
        std::fputs("Cannot allocate the transposition table\n", stderr);
        std::exit(EXIT_FAILURE);
    }
    return t;
}

} // namespace

Search::Search() : rt(50)
{
    tt = allocate_table(tt_size);
    for (int i = 0; i < 256; ++i)
        killers[i] = killers2[i] = mate_killers[i] = Move();
}

Search::~Search() { std::free(tt); }

bool Search::resize_table(uint64_t slots)
{
    if (slots == tt_size) {
        clear_tt();
        return true;
    }
    TTEntry* t = try_allocate_table(slots);
    if (!t)
        return false;
    std::free(tt);
    tt = t;
    tt_size = slots;
    tt_dirty = false;
    tt_touched = false;
    return true;
}

Search& the_search()
{
    static Search search;
    return search;
}

void Search::clear_statistics()
{
    tt_hits = tt_misses = tt_stores = tt_collisions = 0;
    asp_count = qnodes = nodes = 0;
    dlt_count = ext_count = xft_count = fut_count = lmr_count = null_count = rzr_count = 0;
    std::memset(iteration_nodes, 0, sizeof iteration_nodes);
    std::memset(iteration_time, 0, sizeof iteration_time);
    std::memset(pv_hist, 0, sizeof pv_hist);
    std::memset(qpv_hist, 0, sizeof qpv_hist);
}

void Search::clear_tt()
{
    // A table never written since the last clear is still all zero. Otherwise
    // writing zeros over it (a few milliseconds) is cheaper than handing the
    // pages back and faulting fresh ones in again during the next search.
    if (!tt_dirty)
        return;
    std::memset(static_cast<void*>(tt), 0, size_t(tt_size) * sizeof(TTEntry));
    tt_dirty = false;
    tt_touched = true;
}

void Search::fill_table()
{
    std::memset(static_cast<void*>(tt), 0, size_t(tt_size) * sizeof(TTEntry));
    tt_dirty = false;
    tt_touched = true;
}

void Search::touch_table()
{
    if (!tt_touched)
        fill_table();
}

void Search::reset()
{
    clear_statistics();
    search_nodes = search_qnodes = 0;
    clear_time_control();
    timed_out = false;
    node_limit = 0;
    mate_moves = 0;
    clear_tt();
    rt.clear();
    show_thinking = true;
    iteration_start = 0;
    std::memset(history, 0, sizeof history);
    history_max = 0;
    for (int i = 0; i < 256; ++i)
        killers[i] = killers2[i] = mate_killers[i] = Move();
    clock_armed = false;
}

// ---- Transposition table ----

Score Search::score_to_tt(Score s, int ply)
{
    if (s > MATE_BOUND)
        return Score(s + ply);
    if (s < -MATE_BOUND)
        return Score(s - ply);
    return s;
}

Score Search::score_from_tt(Score s, int ply)
{
    if (s > MATE_BOUND)
        return Score(s - ply);
    if (s < -MATE_BOUND)
        return Score(s + ply);
    return s;
}

TTEntry& Search::probe(const Board& b, bool& hit)
{
    TTEntry& e = slot(b.hash);
    hit = e.key == b.hash && e.bound != TT_EMPTY;
    if (hit)
        ++tt_hits;
    else
        ++tt_misses;
    return e;
}

void Search::store(const Board& b, const Move& m, Score s, int depth, Bound bound, int ply)
{
    TTEntry& e = slot(b.hash);
    ++tt_stores;
    if (e.key != 0 && e.key != b.hash)
        ++tt_collisions;
    e.key = b.hash;
    e.move = m;
    e.score = score_to_tt(s, ply);
    e.depth = int8_t(depth); // modulo 256 for the deepest fixed-depth searches
    e.bound = bound;
    tt_dirty = true;
}

// ---- Repetitions ----

void Search::record_position(const Board& b) { ++rt[b.hash]; }

bool Search::is_triple_rep(const Board& b) const
{
    const auto i = rt.find(b.hash);
    return i != rt.end() && i->second >= 3;
}

bool Search::is_draw_by_rule(const Board& b) const { return b.half_move_clock >= 100 || is_triple_rep(b); }

void Search::visit(const Board& b) { ++rt[b.hash]; }

void Search::unvisit(const Board& b)
{
    const auto i = rt.find(b.hash);
    // clang-format off
    TORVIK_ASSERT(i != rt.end ());
    // clang-format on
    if (--i->second == 0)
        rt.erase(i);
}
