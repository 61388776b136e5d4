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
    // Under xboard, while the engine thinks on its move: "?" (move now) ends
    // the search, QUIT or the end of input ends the program, other lines wait
    // for the move.
    bool stop_requested() override;

    // The line of a completed iteration (its time and node columns are those
    // of the iteration just finished) and the statistics after a search.
    static void print_thinking(const Search& s, const Board& b, int depth, Score score, const MoveVector& pv);
    static void print_statistics(const Search& s);

    // Set while the engine thinks on its move in a game.
    bool watch_input = false;
    // Set when "?" has asked for the move now; the engine's turn clears it.
    bool move_now = false;
};

// The session's one thinking output.
ThinkingOutput& thinking_output();
