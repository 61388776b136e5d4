// The modern search, beside the classic one: iterative deepening with
// aspiration windows and several principal variations (MultiPV), a
// principal-variation search with the usual prunings and reductions, a
// quiescence search with exchange pruning, a bucketed transposition table and
// move-ordering memories (killers, history, countermoves) kept for the whole
// game. It reports through the classic search's reporter seam.
//
// Several threads may search at once (Lazy SMP): the caller's thread and
// helpers, each a Searcher with its own memories, stacks and counters, all on
// one transposition table and one stop flag. The caller's thread keeps the
// clock, reads the input (through the reporter) and reports; its line is the
// one played. The helpers are made once and wait between searches.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/board.h"
#include "core/move.h"
#include "eval/modern/nnue.h"
#include "search/budget.h"
#include "search/modern/tablebase.h"
#include "search/modern/tt.h"
#include "search/search.h"
#include "search/timecontrol.h"

namespace modern {

inline constexpr int MAX_PLY = 128;
inline constexpr int INF = 30000;
// The table's size until the session sets one.
inline constexpr uint64_t DEFAULT_TABLE_MB = 64;

// What one search may do.
struct Limits {
    int depth = MAX_PLY - 1; // iterations at most
    uint64_t nodes = 0;      // main and quiescence nodes at most; 0: no limit
    uint64_t soft_ms = 0;    // no iteration begins after this; 0: none
    uint64_t hard_ms = 0;    // the search ends at this, wherever it is; 0: none
    int mate = 0;            // ends once the best line mates in at most this many moves; 0: never
    int multipv = 1;         // lines searched and reported, best first
    std::vector<Move> searchmoves; // the root moves searched; empty: every legal one
    // The network's evaluation; false: the evaluation by terms (the playing
    // levels were fitted with it).
    bool network = true;
    // The search threads at most (the caller's one included); 0: all the
    // searcher has. A search that must be repeatable (bench, play at a
    // level) takes 1.
    int threads = 0;
};

// The search's stop, read by every thread at every node, set by any. A cache
// line of its own: no write to a neighbour makes the readers fetch it again.
class alignas(64) StopFlag {
public:
    operator bool() const { return value_.load(std::memory_order_relaxed); }
    StopFlag& operator=(bool v)
    {
        value_.store(v, std::memory_order_relaxed);
        return *this;
    }

private:
    std::atomic<bool> value_{false};
};

// A thread's node count: written by its own thread only (a plain increment),
// read by the caller's for the totals of all threads.
class NodeCounter {
public:
    NodeCounter() = default;
    NodeCounter(const NodeCounter& o) : value_(uint64_t(o)) {}
    operator uint64_t() const { return value_.load(std::memory_order_relaxed); }
    NodeCounter& operator=(uint64_t v)
    {
        value_.store(v, std::memory_order_relaxed);
        return *this;
    }
    NodeCounter& operator=(const NodeCounter& o) { return *this = uint64_t(o); }
    NodeCounter& operator++()
    {
        increment();
        return *this;
    }
    // The count after one more.
    uint64_t increment()
    {
        const uint64_t n = value_.load(std::memory_order_relaxed) + 1;
        value_.store(n, std::memory_order_relaxed);
        return n;
    }

private:
    std::atomic<uint64_t> value_{0};
};

// The time of a game on a clock the interface keeps (UCI's go): a budget of
// the clock over the moves to go (or a twentieth of it and three quarters of
// the increment); the soft limit a share of it, the hard one a few budgets,
// never past the clock less its overhead and a reserve.
void set_clock_limits(Limits& limits, const GameClock& clock);
// A fixed time for the move (the game's own controls).
void set_move_time(Limits& limits, int64_t ms);
// The interface's fixed time for the move (UCI's movetime) less its overhead.
void set_move_time(Limits& limits, int64_t ms, int64_t overhead);
// The limits of the game's own time control (console, xboard: LEVEL, ST,
// TIME, SD).
Limits limits_for(const TimeControl& tc);

// The static exchange evaluation of a capture (or any move): what the mover
// wins on the target square when both sides capture there in turn with their
// least valuable piece, each only while it gains.
int see(const Board& b, const Move& m);

class Searcher {
public:
    Searcher();
    ~Searcher();
    Searcher(const Searcher&) = delete;
    Searcher& operator=(const Searcher&) = delete;

    // A new game: the table and every memory (of every thread) cleared.
    void new_game();
    // A table of `mb` megabytes; false, with the table as it was, when it
    // cannot be had.
    bool resize_table(uint64_t mb);
    uint64_t table_mb() const { return tt.size_mb(); }
    void clear_table() { tt.clear(); }

    // `n` search threads from now on (the caller's one and n - 1 helpers,
    // made now and kept waiting between searches). Returns the number it
    // has: fewer when the system gives no more threads or memory.
    int set_threads(int n);
    int threads() const;
    // The helpers end (at the program's end).
    void end_threads();

    // Searches `root` within `limits`; `history` holds the positions of the
    // game before it (each with its count), for repetitions. Returns the
    // best line (empty when the position has no legal move).
    MoveVector think(const Board& root, const RepetitionTable& history, const Limits& limits);
    // A move for a game played on `tc`'s clock, which it keeps.
    Move choose_move(const Board& root, const RepetitionTable& history, TimeControl& tc);
    // While a search runs (for ponderhit): its time limits from now on,
    // counted from its start.
    void set_time(uint64_t soft_ms, uint64_t hard_ms);
    // While a search runs (xboard's pause): `ms` held count neither for its
    // limits nor on the game's clock.
    void hold_clock(uint64_t ms)
    {
        start_ms += ms;
        held_ms += ms;
    }
    // While a search runs (the same pause): the helpers wait from now until
    // the hold is released, searching nothing meanwhile.
    void hold_helpers(bool held);

    // Where the thinking goes and whom the clock checks ask (none: silent).
    SearchReporter* reporter = nullptr;
    bool show_thinking = true;

    // Of the last search: this thread's counts (total_nodes(), total_qnodes():
    // all threads').
    NodeCounter nodes, qnodes;
    NodeCounter tb_hits; // positions found in the tablebases
    uint64_t total_nodes() const { return total(&Searcher::nodes); }
    uint64_t total_qnodes() const { return total(&Searcher::qnodes); }
    uint64_t total_tb_hits() const { return total(&Searcher::tb_hits); }
    // A count summed over this thread and the helpers of the search.
    uint64_t total(NodeCounter Searcher::*count) const;
    int completed_depth = 0;
    int best_score = 0;
    uint64_t start_ms = 0;
    uint64_t held_ms = 0; // of the search in progress, by hold_clock

    const TranspositionTable& table() const { return tt; }

private:
    // The helpers and what they share with the caller's thread.
    struct Helpers;
    // A helper of `main`, on its table.
    explicit Searcher(Searcher& main);
    // What every thread does before its iterations: the game's keys, the
    // root moves (searchmoves) and their first order, the stacks.
    void prepare(const Board& root, const RepetitionTable& history, const Limits& limits);
    // The iterations, until the limits or the stop end them.
    void iterate(const Board& root);
    // A helper's search of the root that the caller's thread searches.
    void helper_search(const Board& root, const RepetitionTable& history, const Limits& limits);
    void start_helpers(const Board& root, const RepetitionTable& history, const Limits& limits);
    // Every helper stopped and waiting again.
    void stop_helpers();
    // The move-ordering memories forgotten.
    void clear_memories();
    bool is_main() const { return main_ == nullptr; }

    // The table and the stop of this thread's own, used by the caller's thread
    // and shared with its helpers (a helper's are unused). Each on cache
    // lines of its own, apart from the counters this thread writes.
    alignas(64) TranspositionTable own_table_;
    StopFlag own_stop_;
    Searcher* main_ = nullptr;          // the caller's thread's Searcher, for a helper
    std::unique_ptr<Helpers> helpers_; // of the caller's thread
    uint64_t poll_mask_ = 1023;        // the clock is looked at once in this many nodes, plus one

    struct RootMove {
        Move move;
        int score = -INF;
        int previous_score = -INF;
        int seldepth = 0;
        MoveVector pv;
        int tb_rank = 0;  // by the tablebases at the root: the moves of the best rank are searched first
        int tb_score = 0; // the score shown for it unless the search finds a mate
        uint64_t nodes = 0; // searched below it in the iteration in progress (this thread's)
    };
    struct Frame {
        int static_eval = 0;
        Move move = NULL_MOVE;       // the move made from this node (NULL_MOVE: none or the null move)
        int piece = -1;              // colour * 6 + kind of its mover
        Move killers[2] = {NULL_MOVE, NULL_MOVE};
        bool null_move = false;
        Move excluded = NULL_MOVE;   // left out of the search of this node (singular extension)
    };

    template <bool PV>
    int negamax(const Board& b, int depth, int ply, int alpha, int beta, bool cut_node);
    // A node begins: counted, the clock looked at now and then, its line
    // emptied; false once the search has stopped.
    bool enter_node(int ply, bool pv);
    template <bool PV>
    int qsearch(const Board& b, int ply, int alpha, int beta);
    int root_search(const Board& b, int depth, int alpha, int beta, int pv_index);
    bool is_repetition(const Board& b, int ply) const;
    void check_time();
    void report_lines(const Board& root, int depth, bool last);
    // The line, completed from the table where it stops short of a mate it
    // announces.
    void complete_mate_line(const Board& root, int score, MoveVector& pv);
    int move_order_score(const Board& b, const Move& m, uint16_t tt_move, int ply, const Move& counter) const;
    void update_quiet_stats(const Board& b, int ply, const Move& best, const Move* quiets, int quiet_count,
                            int depth);
    // The static evaluation of b, the position at ply of the current line.
    int evaluate(const Board& b, int ply);
    // The network's sums of the position at ply, brought down the line from
    // the last ply that has them.
    const nnue::Accumulator& sums(int ply);

    TranspositionTable& tt;
    Limits limits_;
    std::vector<RootMove> root_moves;
    int multipv_ = 1;
    // The root moves that root_search looks at end here: those of the rank
    // of the line it searches.
    int pv_end_ = 0;
    bool root_in_tables = false;
    // The root's tablebase ranks, as the main thread probed them (by move).
    std::vector<Move> root_rank_moves_;
    std::vector<tablebase::RootRank> root_ranks_;
    StopFlag& stopped;
    uint64_t last_poll = 0;
    int seldepth = 0;
    int root_depth = 1; // the depth of the iteration in progress

    // Game positions before the root, for repetitions: their keys and a
    // filter of their low bits.
    std::vector<uint64_t> game_keys;
    uint64_t game_filter[64] = {};
    // The keys of the positions on the current line, by ply.
    uint64_t keys[MAX_PLY + 2] = {};

    Frame stack[MAX_PLY + 4];
    // The positions of the current line by ply, and their network sums,
    // made only when an evaluation needs them: many nodes end (by the table,
    // a repetition, a pruning) before they evaluate.
    const Board* line[MAX_PLY + 4] = {};
    nnue::Accumulator acc[MAX_PLY + 4];
    bool acc_ready[MAX_PLY + 4] = {};
    Move pv_table[MAX_PLY + 1][MAX_PLY + 1];
    int pv_length[MAX_PLY + 1] = {};

    // Move-ordering memories, kept between the moves of a game.
    int16_t history[2][64][64] = {};
    Move countermoves[12][64];
    // By the piece and target of the move one or two plies up, then the
    // piece and target of the move (colour * 6 + kind, square).
    int16_t continuation[12][64][12][64] = {};
    // By the capturer (colour * 6 + kind), the target and the kind taken.
    int16_t capture_history[12][64][6] = {};
    // Correction histories: what searches found beyond the static evaluation,
    // in 256ths of a centipawn, by the side to move and a part of the
    // position (the pawns; each side's other pieces; the last two moves).
    // The evaluation is corrected by their weighted sum, and each learns
    // what the sum still missed.
    static constexpr int CORRECTION_SIZE = 16384;
    int32_t correction[2][CORRECTION_SIZE] = {};
    int32_t non_pawn_correction[2][2][CORRECTION_SIZE] = {};
    int32_t continuation_correction[12][64][12][64] = {};
    // The entries that correct the position at ply, the last one absent
    // (null) where a null move is among the last two.
    struct CorrectionEntries {
        int32_t* pawns;
        int32_t* non_pawn[2];
        int32_t* continuation;
    };
    CorrectionEntries correction_entries(const Board& b, int ply);
    // The static evaluation with what the entries learned.
    int corrected_eval(const Board& b, int raw, int ply);
    void update_correction(const Board& b, int ply, int corrected, int score, int depth);
    // The history of a quiet move at ply: its own and its two continuations.
    int quiet_history(const Board& b, const Move& m, int ply) const;
    int capture_score(const Move& m) const;
    // After a cut-off: the capture that made it gains, the others tried lose.
    void update_capture_stats(const Move& best, const Move* tried, int count, int depth);

    // The best lines of the last completed iteration.
    std::vector<RootMove> completed;
};

// The program's one modern search.
Searcher& searcher();

// Late-move reductions by depth and move number, in plies.
int reduction(int depth, int move_number);

} // namespace modern
