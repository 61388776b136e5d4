// Small helpers shared by the unit tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "core/genmoves.h"
#include "notation/notation.h"

namespace test_support {

// Square of a name such as "e4".
inline int sq(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

// The set of the named squares.
inline Bitboard squares(std::initializer_list<const char*> names)
{
    Bitboard b = 0;
    for (const char* n : names)
        b |= Bitboard(1) << sq(n);
    return b;
}

// The generated move of b from..to (coordinates as in "e2e4"), promotion optional.
inline Move find(const Board& b, const std::string& coord)
{
    MoveVector v;
    gen_moves(b, v);
    const Move wanted = from_coord(b, coord);
    for (const Move& m : v)
        if (m == wanted)
            return m;
    ADD_FAILURE() << "no move " << coord;
    return NULL_MOVE;
}

// A file of the tests' data folder.
inline std::string data_path(const std::string& name) { return std::string(TORVIK_TEST_DATA) + "/" + name; }

// The position of a FEN with the colours swapped and the board turned over
// (the same game for the other side).
inline std::string colours_swapped(const std::string& fen)
{
    const WordList w = tokenize(fen);
    std::string ranks = w[0], out;
    std::vector<std::string> rows;
    for (size_t i = 0, j; i <= ranks.size(); i = j + 1) {
        j = ranks.find('/', i);
        if (j == std::string::npos)
            j = ranks.size();
        rows.push_back(ranks.substr(i, j - i));
    }
    std::reverse(rows.begin(), rows.end());
    for (size_t i = 0; i < rows.size(); ++i) {
        for (char& ch : rows[i])
            ch = std::isupper(static_cast<unsigned char>(ch)) ? char(std::tolower(ch)) : char(std::toupper(ch));
        out += (i ? "/" : "") + rows[i];
    }
    std::string castling;
    for (char ch : w[2])
        castling += ch == '-' ? '-' : std::isupper(static_cast<unsigned char>(ch)) ? char(std::tolower(ch))
                                                                                   : char(std::toupper(ch));
    std::string ep = w[3];
    if (ep != "-")
        ep[1] = ep[1] == '3' ? '6' : '3';
    return out + (w[1] == "w" ? " b " : " w ") + castling + " " + ep + " 0 1";
}

inline std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

} // namespace test_support
