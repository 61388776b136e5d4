// The packed 8-byte move and the fixed-capacity move list.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/util.h"

struct Board;

struct Move {
    // First word: where, who and what.
    uint32_t from : 6;
    uint32_t to : 6;
    int32_t color : 2;
    int32_t kind : 4;
    int32_t capture : 4;
    int32_t promote : 4;
    // A castling written as the king taking its own rook (see is_castle).
    uint32_t castle : 1;
    // The unused bits are named and kept 0, so that every bit of a move is
    // defined: copies and byte comparisons of moves always agree.
    uint32_t spare_low : 5;
    // Second word: the en-passant flag.
    uint32_t en_passant : 6;
    uint32_t spare_high : 26;

    constexpr Move()
        : from(0), to(0), color(0), kind(0), capture(0), promote(0), castle(0), spare_low(0), en_passant(0),
          spare_high(0)
    {
    }
    constexpr Move(int f, int t, int c, int k, int cap, int promo, int ep)
        : from(uint32_t(f) & 63), to(uint32_t(t) & 63), color(c), kind(k), capture(cap), promote(promo), castle(0),
          spare_low(0), en_passant(uint32_t(ep) & 63), spare_high(0)
    {
    }

    Color mover() const { return Color(color); }
    Kind piece() const { return Kind(kind); }
    Kind captured() const { return Kind(capture); }
    Kind promotion() const { return Kind(promote); }
    bool is_capture() const { return capture != NULL_KIND; }
};

static_assert(sizeof(Move) == 8, "a move is two 32-bit words");

// The two words of a move as one number, for code that tests several fields
// at once. The fields lie from the least significant bit in declaration
// order: from 0-5, to 6-11, color 12-13, kind 14-17, capture 18-21, promote
// 22-25, castle 26; en_passant at bits 32-37. A kind field of all ones (15)
// is NULL_KIND.
inline uint64_t move_bits(const Move& m)
{
    uint64_t bits;
    std::memcpy(&bits, &m, sizeof bits);
    return bits;
}
enum : unsigned {
    MOVE_KIND_SHIFT = 14,
    MOVE_CAPTURE_SHIFT = 18,
    MOVE_PROMOTE_SHIFT = 22,
    MOVE_CASTLE_SHIFT = 26,
    MOVE_EP_SHIFT = 32
};
inline constexpr uint64_t MOVE_CASTLE_BIT = uint64_t(1) << MOVE_CASTLE_SHIFT;
inline constexpr unsigned NO_KIND_BITS = 15;

// Moves are equal when they go from the same square to the same square with the same promotion.
inline bool operator==(const Move& a, const Move& b)
{
    return a.from == b.from && a.to == b.to && a.promote == b.promote;
}
inline bool operator!=(const Move& a, const Move& b) { return !(a == b); }

inline constexpr Move NULL_MOVE{0, 0, NULL_COLOR, NULL_KIND, NULL_KIND, NULL_KIND, 0};

// Castling is one rule for every start position: the king ends on the g-file
// (king side) or the c-file (queen side), its rook beside it on the f- or
// d-file. A castling whose king stands on the e-file and whose rook stands in
// the corner (every castling of the standard game) is written as the king's
// move of two files, e1g1; every other one as the king taking its own rook,
// b1a1, with the castle bit set, since the king may move one file or none.
inline bool is_castle(const Move& m)
{
    return m.kind == KING && (m.castle || (m.color == WHITE && m.from == 4 && (m.to == 6 || m.to == 2)) ||
                              (m.color == BLACK && m.from == 60 && (m.to == 62 || m.to == 58)));
}
inline bool is_castle_kingside(const Move& m) { return is_castle(m) && m.to > m.from; }
inline bool is_castle_queenside(const Move& m) { return is_castle(m) && m.to < m.from; }

// The squares a castling move's king and rook start from and end on.
inline int castle_king_to(const Move& m) { return (m.from & 56) + (m.to > m.from ? 6 : 2); }
inline int castle_rook_to(const Move& m) { return (m.from & 56) + (m.to > m.from ? 5 : 3); }
inline int castle_rook_from(const Move& m) { return m.castle ? int(m.to) : (m.from & 56) + (m.to > m.from ? 7 : 0); }

struct MoveVector {
    static constexpr int CAPACITY = 256;
    // In an anonymous union so that a new list leaves its 256 slots unwritten
    // (a Move's constructor would zero all 2 KB at every search node); only
    // slots below `count` are ever read.
    union {
        Move moves[CAPACITY];
    };
    // Wider than a byte so that a full list of 256 can be counted and refused beyond.
    uint16_t count = 0;

    MoveVector() {}
    // All pseudo-legal moves of the board, in generation order.
    explicit MoveVector(const Board& b);

    Move& operator[](int i)
    {
        TORVIK_ASSERT(i < count);
        return moves[i];
    }
    const Move& operator[](int i) const
    {
        TORVIK_ASSERT(i < count);
        return moves[i];
    }
    void push(const Move& m)
    {
        TORVIK_ASSERT(count < CAPACITY);
        moves[count++] = m;
    }
    void clear() { count = 0; }
    bool empty() const { return count == 0; }
    const Move* begin() const { return moves; }
    const Move* end() const { return moves + count; }
};
