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

// MOVE and USERMOVE: a legal move of the side to move, made, recorded and followed
// by the game-status check; anything else is refused with "Illegal move: %s".
void cmd_move(const WordList& words);

// NEW: the start position, a reset search, the engine playing black and running.
void cmd_new(const WordList& words);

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
