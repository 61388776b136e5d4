// The game state of the session (position, engine colour, running flag), the
// commands that look at or set it, and the engine's turn.
#pragma once

#include "core/board.h"
#include "core/util.h"

// The start position, the engine playing BLACK and frozen.
void game_init();

// The engine's turn, taken by the idle loop whenever no input waits: when the
// engine is running and on move in a game that is not over, it plays its move.
void engine_turn();

// The move just made on the game position from `before` can be taken back;
// `recorded` when it was counted in the repetition table.
void remember_move(const Board& before, bool recorded);
// Nothing before the game position can be taken back (a new game, a set-up).
void forget_moves();

// Game-state commands, each given the word list of its line.
void cmd_black(const WordList& words);
void cmd_white(const WordList& words);
void cmd_force(const WordList& words);
void cmd_go(const WordList& words);
void cmd_playother(const WordList& words);
void cmd_setboard(const WordList& words);
void cmd_fen(const WordList& words);
void cmd_disp(const WordList& words);
// UNDO takes back the last move, REMOVE the last two; the engine's colour and
// running flag stay as they are.
void cmd_undo(const WordList& words);
void cmd_remove(const WordList& words);
