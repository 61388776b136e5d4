// Playing games: the user's moves, the engine's turn, the end of a game, new
// games and self-play.
#pragma once

#include "core/util.h"
#include "search/modern/modern.h"
#include "search/search.h"

enum GameStatus { GAME_IN_PROGRESS = 0, GAME_WIN_WHITE = 1, GAME_WIN_BLACK = 2, GAME_DRAW = 3 };

// Status of the game position: a draw by rule, a game going on, mate or stalemate.
GameStatus game_status();

// Writes the result line of a finished game and freezes the engine.
void report_result(GameStatus status);

// True when the engine's turn would search: the engine runs, is on move in a
// game still going, and the position is not one the interface was refused.
bool engine_due();

// The engine's turn with the move asked for at once ("?" under xboard); false,
// doing nothing, when the engine is not due to move.
bool engine_move_now();

// MOVE and USERMOVE: a legal move of the side to move, made, recorded and followed
// by the game-status check; anything else is refused with "Illegal move: %s".
void cmd_move(const WordList& words);

// NEW: the start position, a reset search, the engine playing black and
// running, not paused.
void cmd_new(const WordList& words);

// PAUSE and RESUME. A pause while the engine searches holds that search and
// its clock where they stand (see ThinkingOutput); one at any other time keeps
// the engine from searching or moving until RESUME or NEW.
void cmd_pause(const WordList& words);
void cmd_resume(const WordList& words);

// The engine's move in a game on the console or under xboard, by the search
// the session's switch picks, on the game's clock.
Move engine_move(const Board& b);

// The modern search, with the session's reporter and thinking setting.
modern::Searcher& session_modern_search();

// NEW and UCI's ucinewgame: both searches start a new game.
void new_game_searches();

// PLAYSELF: one whole game of the engine against itself at one second a move.
void cmd_playself(const WordList& words);

// Self-play games (PLAYSELF, DUMPPAWNS) have a history of their own: the
// positions of the game played before them are set aside while they run and
// given back afterwards, so a position that game repeated neither ends a
// self-play game at once nor scores as a draw in its searches.
class SetAsideRepetitions {
public:
    explicit SetAsideRepetitions(Search& search);
    ~SetAsideRepetitions();
    SetAsideRepetitions(const SetAsideRepetitions&) = delete;
    SetAsideRepetitions& operator=(const SetAsideRepetitions&) = delete;

private:
    Search& search_;
    RepetitionTable saved_;
};
