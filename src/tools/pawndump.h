// DUMPPAWNS: endless self-play that writes the pawn placement of every position
// played to the file "pawn_struct", one line per position.
#pragma once

#include <string>

#include "core/board.h"

// One line of the dump without its newline: for squares a1 to h8 "1 " where a
// white pawn stands, else "0 ", then the same 64 tokens for black pawns.
std::string pawn_vector(const Board& b);

// Plays game after game on `position`, each from the initial position, until
// `stop_requested` answers true (it is asked before every move; the game then
// ends where it stands). `game_in_progress` tells whether the game on
// `position` goes on; `report_result` writes the result line of a finished one.
// Each move is searched under the time control in force. Every line is written
// whole and flushed, so the file is complete up to the last position written.
// A file that cannot be created is thrown as an error text before anything is
// played.
void dump_pawns(Board& position, bool (*game_in_progress)(), void (*report_result)(), bool (*stop_requested)());
