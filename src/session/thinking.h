// The thinking output of the console and of xboard: the position and header
// when a search begins, one line per completed iteration and the statistics at
// the end, in the form the search's output_format selects (2 is xboard's).
// Under xboard it also watches the input while the engine thinks on its move.
#pragma once

#include "search/search.h"

class ThinkingOutput : public SearchReporter {
public:
    void search_begins(const Search& s, const Board& root) override;
    void iteration_done(const Search& s, const IterationReport& it) override;
    void search_ends(const Search& s) override;
    // The modern search's lines, in the same form.
    void lines_begin(const Board& root) override;
    void line_done(const LineReport& line) override;
    // Under xboard, while the engine thinks on its move: "?" (move now) ends
    // the search, QUIT ends the program, other lines wait for the move.
    bool stop_requested() override;

    // The line of a completed iteration (its time and node columns are those
    // of the iteration just finished) and the statistics after a search.
    static void print_thinking(const Search& s, const Board& b, int depth, Score score, const MoveVector& pv);
    // A line in the form `format` selects, given its time and node columns.
    static void print_line(int format, const Board& b, int depth, Score score, uint64_t ms, uint64_t nodes,
                           uint64_t qnodes, const MoveVector& pv);
    static void print_statistics(const Search& s);

    // Set while the engine thinks on its move in a game.
    bool watch_input = false;
};

// The session's one thinking output.
ThinkingOutput& thinking_output();
