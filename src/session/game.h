// The game state of the session (position, engine colour, running flag), the
// commands that look at or set it, and the engine's turn.
#pragma once

#include "core/util.h"

// The start position, the engine playing BLACK and frozen.
void game_init();

// The engine's turn, taken by the idle loop whenever no input waits: when the
// engine is running and on move in a game that is not over, it plays its move.
void engine_turn();

// Game-state commands, each given the word list of its line.
void cmd_black(const WordList& words);
void cmd_white(const WordList& words);
void cmd_force(const WordList& words);
void cmd_go(const WordList& words);
void cmd_playother(const WordList& words);
void cmd_setboard(const WordList& words);
void cmd_fen(const WordList& words);
void cmd_disp(const WordList& words);
