// Analysis mode, as xboard's Analysis Mode and Analyze Game use it: ANALYZE,
// EXIT, ".", the endless search that the engine's turn runs meanwhile, and
// HINT. The searches here never play a move: the game, its repetitions and its
// clock are left as they are.
#pragma once

#include "core/util.h"

// The engine's turn in analysis mode: an endless search of the game position
// with the thinking shown, until a line arrives (see ThinkingOutput). Once a
// search of a position has run to its last iteration, that position is not
// searched again; any other is.
void analysis_turn();

// ANALYZE: analysis mode begins (again), in force mode.
void cmd_analyze(const WordList& words);
// EXIT: analysis mode ends; the engine stays in force mode.
void cmd_exit(const WordList& words);
// ".": the state of the analysis search (xboard's stat01 line).
void cmd_stat(const WordList& words);
// HINT: "Hint: MOVE", the move the last search expects here (its best move
// when it searched this position, its reply when it searched the one before
// its own move), else the best move of a short search. Nothing when there is
// no legal move or the position was refused.
void cmd_hint(const WordList& words);
