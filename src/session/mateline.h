// Mating lines that reach the mate, for the UCI lines of the classic search:
// a line whose score announces a mate but stops short of it is carried on
// from the classic table, and where the table has nothing, by a short search
// of the rest (a few milliseconds) by a second classic search with a table of
// its own, so the search that plays, and its moves, stay as they are.
#pragma once

#include "core/board.h"
#include "core/move.h"
#include "search/search.h"

// The number of plies a line with `score` (from the side to move at the root)
// takes to the mate: 2N - 1 for a mate in N, 2N for being mated in N; 0 for
// a score that is no mate.
int mate_plies(Score score);

// True when b's side to move is mated.
bool is_checkmate(const Board& b);

// Carries `pv`, a line from `root` scored `score`, on to the mate where it
// stops short: legal moves only, never into a position seen before on the
// line or in `game`. The line is left as it was when no continuation to the
// mate is found.
void complete_mate_line(const Board& root, const RepetitionTable& game, Score score, MoveVector& pv);
