// Shared vocabulary of the engine: colours, piece kinds, bitboards, bit helpers,
// the millisecond clock and the always-on assertion.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

using Bitboard = uint64_t;

enum Color : int8_t { NULL_COLOR = -1, WHITE = 0, BLACK = 1 };

// Rook comes second: every per-kind table is laid out in this order.
enum Kind : int8_t { NULL_KIND = -1, PAWN = 0, ROOK = 1, KNIGHT = 2, BISHOP = 3, QUEEN = 4, KING = 5 };

inline Color other_color(Color c) { return c == WHITE ? BLACK : WHITE; }

char to_char(Kind k);
const char* kind_name(Kind k);
const char* color_name(Color c);
std::ostream& operator<<(std::ostream& os, Kind k);
std::ostream& operator<<(std::ostream& os, Color c);

inline int lsb_index(Bitboard b) { return b ? __builtin_ctzll(b) : -1; }
// The same for a set known to be non-empty, without the test.
inline int first_square(Bitboard b) { return __builtin_ctzll(b); }
inline int pop_count(Bitboard b) { return __builtin_popcountll(b); }

// A command line or FEN split into words (see tokenize).
using WordList = std::vector<std::string>;

// Splits on white space and ';' outside double quotes; quotes group and vanish;
// empty words are never produced.
WordList tokenize(const std::string& text);

// The word in upper or lower case (ASCII letters only).
std::string upper_case(std::string word);
std::string lower_case(std::string word);

// Word i of a word list, empty when the list is shorter.
const std::string& word(const WordList& words, size_t i);

// Decimal conversion of a numeric argument: optional leading white space and
// sign, then digits up to the first non-digit; 0 when there are none.
int to_number(const std::string& word);

// True when the word is non-empty and made of decimal digits only.
bool all_digits(const std::string& word);

// Monotonic clock in whole milliseconds; its readings are far above zero.
uint64_t now_ms();

[[noreturn]] void assertion_failed(const char* expr, const char* file, int line);

#define TORVIK_ASSERT(expr) \
    ((expr) ? (void)0 : assertion_failed(#expr, __FILE__, __LINE__))
