// Positions and moves as text: FEN, coordinate notation, pictures of the board
// and of square sets.
#pragma once

#include <iosfwd>
#include <string>

#include "core/board.h"
#include "core/move.h"
#include "core/util.h"

inline const std::string START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Piece letter in either case to its kind; throws "Failure in to_kind" otherwise.
Kind to_kind(char ch);

// Reads a FEN word list as the engine's own texts need it: nothing is checked.
// In epd_mode the clocks are not read and stay 0.
Board from_fen(const WordList& words, bool epd_mode);
Board from_fen(const std::string& text);

// Reads a FEN that comes from outside (a user, a file). Refuses (returns false,
// `out` untouched) a placement that is not eight ranks of eight squares of piece
// letters, a side without exactly one king, a pawn on the first or last rank,
// material no game can reach (over 16 men or 8 pawns a side, more promoted
// pieces than missing pawns allow), or the side not to move in check. Castling
// rights without their king and rook at home, and an en-passant square no
// double push can have made, are dropped.
bool read_position(const WordList& words, bool epd_mode, Board& out);

std::string to_fen(const Board& b);

// Coordinate notation: e2e4, e7e8q. Builds the move from the board without
// checking legality.
Move from_coord(const Board& b, const std::string& text);
std::string to_coord(const Move& m);

// A move typed by a user, accepted only when it is a legal move of the side to
// move; a promotion letter (q, r, b, n in either case) is required exactly when a
// pawn reaches the last rank, and a fifth character is ignored on other moves.
bool find_legal_move(const Board& b, const std::string& text, Move& out);

// The picture of the position: a header line and eight ranks, no final newline.
std::string board_to_text(const Board& b);
std::ostream& operator<<(std::ostream& os, const Board& b);

// Map of a square set, to the error stream.
void print_bitboard(Bitboard b);

std::string square_name(int square);
