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
// chess960: K, Q, k and q name the outermost rook of their wing (X-FEN),
// not the corner's.
Board from_fen(const WordList& words, bool epd_mode, bool chess960 = false);
Board from_fen(const std::string& text);

// The castling field: the files of the castling rooks (Shredder-FEN, HAha),
// and K, Q, k, q: the corner rooks, with the king on the e-file, in the
// standard game; in Chess960 (X-FEN) the outermost rook of the wing, a file
// naming one with another beyond it. to_fen writes KQkq for the standard
// game's rights and the rook's file for every other.

// Reads a FEN that comes from outside (a user, a file). Refuses (returns false,
// `out` untouched) a placement that is not eight ranks of eight squares of piece
// letters, a side without exactly one king, a pawn on the first or last rank,
// material no game can reach (over 16 men or 8 pawns a side, more promoted
// pieces than missing pawns allow), or the side not to move in check. Castling
// rights without their king on its first rank and their rook beside it on the
// right's wing (for K, Q, k and q in the standard game: the king on the
// e-file and the rook in the corner), and an en-passant square no double push
// can have made, are dropped.
bool read_position(const WordList& words, bool epd_mode, Board& out, bool chess960 = false);

std::string to_fen(const Board& b);

// Coordinate notation: e2e4, e7e8q. Builds the move from the board without
// checking legality.
Move from_coord(const Board& b, const std::string& text);
std::string to_coord(const Move& m);

// Coordinates as UCI writes them: castling as the king's move to its
// destination (e1g1, b1c1, and g1g1 for a king that stays), or, chess960,
// as the king taking its own rook (e1h1, b1a1).
std::string to_uci(const Move& m, bool chess960);

// What else a move's text may be, beyond its coordinates.
struct MoveTextRules {
    bool king_takes_rook = false; // e1h1 also for a castling written e1g1
    bool castle_words = false;    // O-O and O-O-O (or 0-0 and 0-0-0)
};

// A move typed by a user, accepted only when it is a legal move of the side to
// move; a promotion letter (q, r, b, n in either case) is required exactly when a
// pawn reaches the last rank, and a fifth character is ignored on other moves.
// A castling written as the king taking its rook (to_coord) may also be given
// as the king's move to its destination where no other move is written so;
// `rules` allows more.
bool find_legal_move(const Board& b, const std::string& text, Move& out, MoveTextRules rules = {});

// The picture of the position: a header line and eight ranks, no final newline.
std::string board_to_text(const Board& b);
std::ostream& operator<<(std::ostream& os, const Board& b);

// Map of a square set, to the error stream.
void print_bitboard(Bitboard b);

std::string square_name(int square);
