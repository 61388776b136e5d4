// The search: one process-wide object that owns the transposition table, the
// repetition table, the time control (its TimeControl part), the move-ordering
// memories (history and killers) and the statistics of the thinking output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <utility>

#include <boost/unordered_map.hpp>

#include "core/board.h"
#include "core/move.h"
#include "core/util.h"
#include "search/timecontrol.h"

// Scores are 16-bit, a pawn is 100, always from the side to move at the node.
using Score = int16_t;
inline constexpr Score MATE = 20000;       // mated at ply p scores p - MATE
inline constexpr Score MATE_BOUND = 19744; // |s| above this is a mate within 256 plies
inline constexpr Score INFINITE_SCORE = 30000;

// Whether `s` mates in at most `moves` moves for the side it belongs to
// (false for moves 0).
inline bool mates_within(int s, int moves) { return moves > 0 && s > MATE_BOUND && (MATE - s + 1) / 2 <= moves; }

enum Bound : uint8_t { TT_EMPTY = 0, TT_LOWER = 1, TT_UPPER = 2, TT_EXACT = 3 };

struct TTEntry {
    uint64_t key; // 0 in a slot never written
    Move move;    // best move found, or NULL_MOVE
    Score score;  // mate scores relative to the node that stored them
    int8_t depth; // remaining depth of the search that stored it
    Bound bound;
};


// The position key is already a uniform hash: use it as it is.
struct PositionKeyHash {
    size_t operator()(uint64_t key) const { return size_t(key ^ (key >> 32)); }
};

// Every main-search node adds its position to the repetition table and takes
// it out again. Entries come and go in nesting order, so their nodes are kept
// on a free list and reused instead of going back to the heap each time.
template <class T>
struct RecyclingAllocator {
    using value_type = T;

    RecyclingAllocator() = default;
    template <class U>
    RecyclingAllocator(const RecyclingAllocator<U>&)
    {
    }

    T* allocate(size_t n)
    {
        if (n != 1)
            return static_cast<T*>(::operator new(n * sizeof(T)));
        if (!free_list)
            return reinterpret_cast<T*>(new Free);
        Free* f = free_list;
        free_list = f->next;
        return reinterpret_cast<T*>(f);
    }
    void deallocate(T* p, size_t n)
    {
        if (n != 1) {
            ::operator delete(p);
            return;
        }
        Free* f = reinterpret_cast<Free*>(p);
        f->next = free_list;
        free_list = f;
    }

    bool operator==(const RecyclingAllocator&) const { return true; }
    bool operator!=(const RecyclingAllocator&) const { return false; }

private:
    union Free {
        Free* next;
        alignas(T) unsigned char storage[sizeof(T)];
    };
    static inline Free* free_list = nullptr;
};

using RepetitionTable = boost::unordered_map<uint64_t, int, PositionKeyHash, std::equal_to<uint64_t>,
                                             RecyclingAllocator<std::pair<const uint64_t, int>>>;

// Thrown by the clock check deep in the tree; caught by Search::iterate.
struct SearchAborted {
};

class Search;
struct Mobility;

// A completed iteration: its score is exact, from the side to move at the root.
struct IterationReport {
    const Board& root;
    int depth;
    Score score;
    Bound bound;
    const MoveVector& pv;
};

// One line of the modern search's thinking: a root move's score and line at
// one depth (MultiPV: one report per line, best first), or, with `last` set,
// the line the search ends with, whose first move is the move it plays.
struct LineReport {
    const Board& root;
    int depth;
    int seldepth;      // the deepest ply reached
    int multipv;       // 1 for the best line, 2 for the second best, ...
    int multipv_count; // the lines asked for (at most the root moves)
    Score score;       // from the side to move at the root
    Bound bound;       // TT_EXACT, or TT_LOWER / TT_UPPER for a line that failed high / low
    const MoveVector& pv;
    uint64_t nodes;    // main-search and quiescence nodes since the search began
    uint64_t qnodes;   // of them, quiescence nodes
    uint64_t time_ms;  // since the search began
    int hashfull;      // permill of the transposition table in use
    bool last;
    uint64_t tbhits = 0; // positions found in the tablebases
};

// What a search tells whoever started it, and what it asks them. The session
// supplies one for each of its protocols; the search itself writes nothing.
class SearchReporter {
public:
    virtual ~SearchReporter() = default;
    // With the thinking shown: a search of `root` begins, an iteration has
    // completed, the search has ended.
    virtual void search_begins(const Search& s, const Board& root) = 0;
    virtual void iteration_done(const Search& s, const IterationReport& it) = 0;
    virtual void search_ends(const Search& s) = 0;
    // The same for the modern search, which reports each line of an
    // iteration and then the line it ends with.
    virtual void lines_begin(const Board&) {}
    virtual void line_done(const LineReport&) {}
    virtual void lines_end(const LineReport&) {}
    // Asked at the clock checks, at most once a millisecond: true ends the
    // search now (its best move so far is played).
    virtual bool stop_requested() { return false; }
};

// The search: its clock settings and rules are its TimeControl.
class Search : public TimeControl {
public:
    Search();
    ~Search();
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;

    // Back to the constructed state (NEW).
    void reset();

    // A table of `slots` entries (a power of two), empty; false, with the
    // table as it was, when the memory cannot be had.
    bool resize_table(uint64_t slots);
    // Every slot of the table empty again.
    void clear_table() { clear_tt(); }
    // The same, writing every slot, so that the memory is there before a
    // search needs it.
    void fill_table();
    // fill_table, unless every slot has been written since the table was made.
    void touch_table();

    // ---- Transposition table ----
    // The slot of b's position; `hit` when it holds that position with a bound.
    // Counts tt_hits or tt_misses.
    TTEntry& probe(const Board& b, bool& hit);
    // Overwrites b's slot; mate scores are made relative to the node at `ply`.
    void store(const Board& b, const Move& m, Score s, int depth, Bound bound, int ply);
    TTEntry& slot(uint64_t key) { return tt[key & (tt_size - 1)]; }
    static Score score_to_tt(Score s, int ply);
    static Score score_from_tt(Score s, int ply);
    static Bound bound_of(Score r, Score alpha, Score beta)
    {
        return r >= beta ? TT_LOWER : r <= alpha ? TT_UPPER : TT_EXACT;
    }

    // ---- Repetitions and draws by rule ----
    // A position reached by a move of the game.
    void record_position(const Board& b);
    // Three or more occurrences (game and current line of play together).
    bool is_triple_rep(const Board& b) const;
    // Fifty moves by each side, or a threefold repetition.
    bool is_draw_by_rule(const Board& b) const;
    // The search's own count of a node on the current line.
    void visit(const Board& b);
    void unvisit(const Board& b);

    // ---- Move ordering and exchange evaluation ----
    void order_moves(const Board& b, int ply, MoveVector& v);
    // The ordering scores of order_moves, without the sort.
    void score_moves(const Board& b, int ply, const MoveVector& v, int* scores);
    // Sorts the first n moves of v by their scores, highest first; a move passes
    // an earlier one only with a strictly greater score, so ties keep their order.
    static void sort_by_score(MoveVector& v, int* scores, int n);
    static void sort_by_score(Move* moves, int* scores, int n);
    // The ordering score of one move at a node whose stored move is hash_move.
    int order_score(const Board& b, int ply, const Move& m, const Move& hash_move);
    // The moves the ordering of a node looks for, each as the bits that make
    // moves equal; 0 for one not looked for at that ply.
    struct OrderingMarks {
        uint64_t hash, mate_killer, killer, older_killer, killer2, older_killer2;
    };
    OrderingMarks ordering_marks(int ply, const Move& hash_move) const;
    // order_score with the marks of its node found once.
    int order_score(const Board& b, const OrderingMarks& marks, const Move& m);
    Score see(const Board& b, const Move& m);
    void update_killers(int ply, const Move& m, Score s, int i);

    // ---- The search ----
    Score quiesce(const Board& b, int d, int p, Score alpha, Score beta);
    // The same for a board whose mobility is known.
    Score quiesce(const Board& b, const Mobility& mobility, int d, int p, Score alpha, Score beta);
    Score alpha_beta(const Board& b, int d, int p, MoveVector& pv, Score alpha, Score beta, bool null_ok);
    Score alpha_beta_body(const Board& b, int d, int p, MoveVector& pv, Score alpha, Score beta, bool null_ok);
    int extension(const Board& b, const Move& m);
    // The same, told whether b's side to move is in check.
    int extension(const Board& b, const Move& m, bool in_chk);
    // For play: up to 99 iterations, then the clock of the game is run down.
    Move choose_move(const Board& b);
    // To a fixed depth (1 to 256 iterations); the clock is left alone.
    Move choose_move(const Board& b, int depth);
    void start(const Board& b, int max_depth, MoveVector& pv_out);
    // For an interface that keeps the clock itself: up to max_depth iterations
    // (1 to 99), ending `budget_ms` after the start (0: only when stopped, at
    // node_limit or at the last iteration); the thinking is reported as always.
    void think(const Board& b, int max_depth, uint64_t budget_ms, MoveVector& pv_out);
    void iterate(const Board& b, int max_depth, MoveVector& pv_out);
    // The search in progress was held for `ms` (a pause): its deadline and its
    // start times move on by that much, so the pause costs it no time, and the
    // clock of the game does not count it.
    void hold_clock(uint64_t ms);
    // BENCH [depth]: a fixed-depth search of b with the thinking shown (depth 6
    // unless the word is digits only); leaves a fixed 1,048,576 ms per move set.
    void bench(const Board& b, const WordList& words);

    // ---- State ----
    uint64_t tt_size = uint64_t(1) << 22;
    TTEntry* tt = nullptr;
    uint64_t tt_hits = 0;
    uint64_t tt_misses = 0;
    uint64_t tt_stores = 0;
    uint64_t tt_collisions = 0;
    RepetitionTable rt;
    bool timed_out = false;
    bool show_thinking = true;
    uint64_t iteration_start = 0;
    uint64_t qnodes = 0;
    uint64_t nodes = 0;
    // By depth, 1 to 256 (entry 0 stays 0).
    uint64_t iteration_nodes[257] = {};
    uint64_t iteration_time[257] = {};
    uint64_t pv_hist[10] = {};
    uint64_t qpv_hist[10] = {};
    uint64_t asp_count = 0;
    uint64_t dlt_count = 0;
    uint64_t ext_count = 0;
    uint64_t xft_count = 0;
    uint64_t fut_count = 0;
    uint64_t lmr_count = 0;
    uint64_t null_count = 0;
    uint64_t rzr_count = 0;
    uint64_t history[64][64] = {};
    uint64_t history_max = 0;
    Move killers[256];
    Move killers2[256];
    Move mate_killers[256];

    // Form of the thinking output: 2 is the xboard form, anything else the
    // console form. The session sets it on XBOARD; reset leaves it alone.
    int output_format = 0;
    // Where the thinking goes and whom the clock checks ask; none: the
    // search is silent. The session sets it; reset leaves it alone.
    SearchReporter* reporter = nullptr;

    // Main-search and quiescence nodes of the completed iterations of the
    // last search, for the benchmark (the thinking output shows them per
    // iteration only).
    uint64_t search_nodes = 0;
    uint64_t search_qnodes = 0;
    // When the last search began.
    uint64_t search_start = 0;
    // Main-search and quiescence nodes after which a search ends; 0: no limit.
    uint64_t node_limit = 0;
    // A search ends after the iteration that finds a mate in at most this
    // many moves for the side to move; 0: no such end.
    int mate_moves = 0;
    // Of the last search: its last completed iteration (0: none), whether it
    // was cut short in the middle of one, and the score of root_line (below):
    // the root's is at least that.
    int completed_depth = 0;
    Score completed_score = 0;
    bool cut_short = false;
    Score root_score = 0;
    // The best line found so far at the root of the current search (the
    // null move's child, which shares its ply, has another key).
    uint64_t root_key = 0;
    MoveVector root_line;
    // The iteration in progress (the last one, once the search has ended), the
    // root move it is searching and how many root moves it has taken up, that
    // one included, for an interface that asks how the search stands.
    int iteration_depth = 0;
    Move root_move;
    int root_moves_searched = 0;

    // The least time the first iteration gets before a passed deadline ends
    // it, so a normal position always completes it.
    static constexpr uint64_t FIRST_ITERATION_FLOOR_MS = 100;

private:
    void begin_search();
    void clear_statistics();
    void clear_tt();
    // The clock check, every 64 nodes; abandons the search past the deadline.
    void check_clock();
    void add_history(const Move& m, int depth);

    // False until the first iteration of a search has completed: that one
    // always runs to its end, so a search always has a move.
    bool clock_armed = false;
    // True while the table may hold a written slot (so a reset must clear it).
    bool tt_dirty = false;
    // True once every slot of this table has been written (its memory is there).
    bool tt_touched = false;
    // The millisecond of the reporter's last stop check.
    uint64_t last_poll = 0;
    // The time the search in progress was held (hold_clock).
    uint64_t held_ms = 0;
};

// The one search of the program.
Search& the_search();
