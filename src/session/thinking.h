// The thinking output of the console and of xboard: the position and header
// when a search begins, one line per completed iteration and the statistics at
// the end, in the form the search's output_format selects (2 is xboard's).
// While the session searches it also watches the input: under xboard while the
// engine thinks on its move, and in analysis mode.
#pragma once

#include "search/search.h"

// What the input is watched for while a search runs.
enum class Watch {
    NONE,     // nothing: no line ends the search
    OWN_MOVE, // the engine thinks on its move (under xboard only)
    ANALYSIS, // the endless search of analysis mode
};

class ThinkingOutput : public SearchReporter {
public:
    void search_begins(const Search& s, const Board& root) override;
    void iteration_done(const Search& s, const IterationReport& it) override;
    void search_ends(const Search& s) override;
    // The modern search's lines, in the same form.
    void lines_begin(const Board& root) override;
    void line_done(const LineReport& line) override;
    // The lines that arrived, while the input is watched. On its move: "?"
    // (move now) ends the search, QUIT or the end of input ends the program,
    // other lines wait for the move. In analysis mode: "." is answered with
    // the search's state and PING with its pong at once (unless a line waits
    // before them), "?" has nothing to hurry, QUIT ends the program, the end
    // of the input ends the search, and any other line ends the search and
    // waits for the session.
    // In both, PAUSE holds the search and its clock here until RESUME; PING
    // is answered meanwhile, and any other line (only RESUME belongs in a
    // pause) ends the pause and is taken as usual.
    bool stop_requested() override;

    // The line of a completed iteration (its time and node columns are those
    // of the iteration just finished) and the statistics after a search.
    static void print_thinking(const Search& s, const Board& b, int depth, Score score, const MoveVector& pv);
    // A line in the form `format` selects, given its time and node columns.
    static void print_line(int format, const Board& b, int depth, Score score, uint64_t ms, uint64_t nodes,
                           uint64_t qnodes, const MoveVector& pv);
    static void print_statistics(const Search& s);
    // Xboard's "stat01: TIME NODES PLY MVLEFT MVTOT MVNAME" for a search of
    // `root` as it stands at `now` (centiseconds since its start, all its
    // nodes, the depth of its iteration in progress, the root moves that
    // iteration has still to take up, the legal moves, the move it searches in
    // SAN; once the search has ended, none left and its best move). When the
    // search's root is another position: zeros but the moves.
    static void print_stat01(const Search& s, const Board& root, uint64_t now);

    // Set when "?" has asked for the move now; the engine's turn clears it.
    bool move_now = false;
    // Watching begins with a search (whose lines none has yet ended) and ends
    // after it; end_watch tells whether a line ended that search.
    void begin_watch(Watch w);
    bool end_watch();

    // When the last search shown ended.
    uint64_t ended_at = 0;
    // The root and principal variation of the last iteration shown.
    Board last_root;
    MoveVector last_pv;

private:
    Watch watch_ = Watch::NONE;
    bool stopped_ = false;
    bool line_kept_ = false; // a line waits for the session: replies to later ones wait too
};

// The session's one thinking output.
ThinkingOutput& thinking_output();
