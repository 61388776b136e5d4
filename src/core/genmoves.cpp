#include "core/genmoves.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr Bitboard RANK_1 = 0xFFULL;
constexpr Bitboard RANK_8 = 0xFFULL << 56;
constexpr int CAPACITY = MoveVector::CAPACITY;

// Appends to a MoveVector with its count kept in a local while generating (so
// it can live in a register) and written back at the end. Refuses, like
// MoveVector::push, to write past the array.
class Appender {
public:
    explicit Appender(MoveVector& mv) : mv_(mv), count(mv.count) {}
    ~Appender() { mv_.count = uint16_t(count); }
    Appender(const Appender&) = delete;
    Appender& operator=(const Appender&) = delete;

    void push(const Move& m)
    {
        TORVIK_ASSERT(count < CAPACITY);
        mv_.moves[count++] = m;
    }
    // A move given as its two words (see move_bits).
    void push_bits(uint64_t bits)
    {
        TORVIK_ASSERT(count < CAPACITY);
        std::memcpy(static_cast<void*>(&mv_.moves[count++]), &bits, sizeof bits);
    }

private:
    MoveVector& mv_;
    int count;
};

// A pawn's move to t: four promotions on the last rank, otherwise a push, an
// en-passant capture (an empty diagonal square) or a capture.
inline void push_pawn_move(const Board& b, Appender& out, Color c, int from, int t)
{
    const Bitboard tb = masks_0[t];
    if (tb & (RANK_1 | RANK_8)) { // the last rank: a pawn's targets never lie on its own first
        const Kind cap = b.kind_at(t);
        out.push(Move(from, t, c, PAWN, cap, ROOK, 0));
        out.push(Move(from, t, c, PAWN, cap, KNIGHT, 0));
        out.push(Move(from, t, c, PAWN, cap, BISHOP, 0));
        out.push(Move(from, t, c, PAWN, cap, QUEEN, 0));
    } else if (!(b.occupied & tb)) {
        if ((t & 7) == (from & 7))
            out.push(Move(from, t, c, PAWN, NULL_KIND, NULL_KIND, 0));
        else
            out.push(Move(from, t, c, PAWN, PAWN, NULL_KIND, 1));
    } else {
        out.push(Move(from, t, c, PAWN, b.kind_at(t), NULL_KIND, 0));
    }
}

// Pawn moves, pawn by pawn from the lowest square, each pawn's targets lowest
// square first. The target sets are computed for all pawns at once; a pawn's
// targets then lie at fixed offsets: 7, 8, 9, 16 ahead for white (the
// diagonals, the push, the double push), and 16, 9, 8, 7 behind for black.
// `captures_only` leaves out the pushes.
inline void gen_pawns(const Board& b, Appender& out, Color c, bool captures_only)
{
    constexpr Bitboard FILE_A = 0x0101010101010101ULL;
    constexpr Bitboard FILE_H = FILE_A << 7;
    constexpr Bitboard RANK_3 = 0xFFULL << 16;
    constexpr Bitboard RANK_6 = 0xFFULL << 40;
    const Bitboard pawns = b.by_color[c] & b.by_kind[PAWN];
    const Bitboard empty = ~b.occupied;
    // Diagonal targets: enemy pieces, and the en-passant square when there is one.
    const Bitboard prey = b.by_color[other_color(c)] | (b.ep_square ? masks_0[b.ep_square] : 0);
    if (c == WHITE) {
        const Bitboard west = ((pawns & ~FILE_A) << 7) & prey;
        const Bitboard east = ((pawns & ~FILE_H) << 9) & prey;
        const Bitboard push = captures_only ? 0 : (pawns << 8) & empty;
        const Bitboard push2 = ((push & RANK_3) << 8) & empty;
        // The same sets seen from the pawns that make the moves.
        const Bitboard west_from = west >> 7, push_from = push >> 8, east_from = east >> 9, push2_from = push2 >> 16;
        for (Bitboard p = west_from | east_from | push_from; p; p &= p - 1) {
            const int s = lsb_index(p);
            const Bitboard sb = p & (0 - p);
            if (west_from & sb)
                push_pawn_move(b, out, c, s, s + 7);
            if (push_from & sb)
                push_pawn_move(b, out, c, s, s + 8);
            if (east_from & sb)
                push_pawn_move(b, out, c, s, s + 9);
            if (push2_from & sb)
                push_pawn_move(b, out, c, s, s + 16);
        }
    } else {
        const Bitboard east = ((pawns & ~FILE_H) >> 7) & prey;
        const Bitboard west = ((pawns & ~FILE_A) >> 9) & prey;
        const Bitboard push = captures_only ? 0 : (pawns >> 8) & empty;
        const Bitboard push2 = ((push & RANK_6) >> 8) & empty;
        const Bitboard push2_from = push2 << 16, west_from = west << 9, push_from = push << 8, east_from = east << 7;
        for (Bitboard p = east_from | west_from | push_from; p; p &= p - 1) {
            const int s = lsb_index(p);
            const Bitboard sb = p & (0 - p);
            if (push2_from & sb)
                push_pawn_move(b, out, c, s, s - 16);
            if (west_from & sb)
                push_pawn_move(b, out, c, s, s - 9);
            if (push_from & sb)
                push_pawn_move(b, out, c, s, s - 8);
            if (east_from & sb)
                push_pawn_move(b, out, c, s, s - 7);
        }
    }
}

// The moves of a piece of kind k from `from` to each target, lowest first:
// one word per piece, into which each target and captured kind is written.
inline void push_targets(const Board& b, Appender& out, Color c, Kind k, int from, Bitboard targets)
{
    const uint64_t base = uint64_t(from) | uint64_t(c & 3) << 12 | uint64_t(k) << MOVE_KIND_SHIFT |
                          uint64_t(NO_KIND_BITS) << MOVE_CAPTURE_SHIFT | uint64_t(NO_KIND_BITS) << MOVE_PROMOTE_SHIFT;
    for (; targets; targets &= targets - 1) {
        const int t = lsb_index(targets);
        uint64_t bits = base | uint64_t(t) << 6;
        if (b.occupied & masks_0[t])
            bits ^= uint64_t(NO_KIND_BITS ^ unsigned(b.kind_at(t))) << MOVE_CAPTURE_SHIFT;
        out.push_bits(bits);
    }
}

// Non-pawn pieces in generation order; `mask` restricts the targets (all but
// own pieces for gen_moves, enemy pieces for gen_captures).
[[gnu::always_inline]] inline void gen_pieces(const Board& b, Appender& out, Color c, Bitboard mask)
{
    const Bitboard own = b.by_color[c];
    for (Bitboard p = own & b.by_kind[ROOK]; p; p &= p - 1) {
        const int s = lsb_index(p);
        push_targets(b, out, c, ROOK, s, b.rook_targets(s) & mask);
    }
    for (Bitboard p = own & b.by_kind[KNIGHT]; p; p &= p - 1) {
        const int s = lsb_index(p);
        push_targets(b, out, c, KNIGHT, s, knight_attacks[s] & mask);
    }
    for (Bitboard p = own & b.by_kind[BISHOP]; p; p &= p - 1) {
        const int s = lsb_index(p);
        push_targets(b, out, c, BISHOP, s, b.bishop_targets(s) & mask);
    }
    for (Bitboard p = own & b.by_kind[QUEEN]; p; p &= p - 1) {
        const int s = lsb_index(p);
        push_targets(b, out, c, QUEEN, s, (b.rook_targets(s) | b.bishop_targets(s)) & mask);
    }
    for (Bitboard p = own & b.by_kind[KING]; p; p &= p - 1) {
        const int s = lsb_index(p);
        push_targets(b, out, c, KING, s, king_attacks[s] & mask);
    }
}

} // namespace

void gen_moves(const Board& b, MoveVector& mv)
{
    Appender out(mv);
    const Color c = b.side();
    const Bitboard own = b.by_color[c];

    gen_pawns(b, out, c, false);
    gen_pieces(b, out, c, ~own);

    if (c == WHITE) {
        if ((b.castle_flags & WHITE_MAY_CASTLE_KINGSIDE) && !(b.occupied & 0x60ULL))
            out.push(Move(4, 6, WHITE, KING, NULL_KIND, NULL_KIND, 0));
        if ((b.castle_flags & WHITE_MAY_CASTLE_QUEENSIDE) && !(b.occupied & 0x0EULL))
            out.push(Move(4, 2, WHITE, KING, NULL_KIND, NULL_KIND, 0));
    } else {
        if ((b.castle_flags & BLACK_MAY_CASTLE_KINGSIDE) && !(b.occupied & (0x60ULL << 56)))
            out.push(Move(60, 62, BLACK, KING, NULL_KIND, NULL_KIND, 0));
        if ((b.castle_flags & BLACK_MAY_CASTLE_QUEENSIDE) && !(b.occupied & (0x0EULL << 56)))
            out.push(Move(60, 58, BLACK, KING, NULL_KIND, NULL_KIND, 0));
    }
}

void gen_captures(const Board& b, MoveVector& mv)
{
    Appender out(mv);
    const Color c = b.side();
    const Bitboard enemy = b.by_color[other_color(c)];
    gen_pawns(b, out, c, true);
    gen_pieces(b, out, c, enemy);
}

void missing_king(const Board& b, Color c)
{
    const Bitboard kings = b.pieces(c) & b.by_kind[KING];
    const int k = lsb_index(kings);
    std::printf("%" PRIu64 "\n%s\n%" PRIu64 "\n%d\n", b.by_kind[KING], color_name(c), kings, k);
    TORVIK_ASSERT(k >= 0);
    std::abort(); // not reached: k is -1 here
}

int count_legal_moves(const Board& b)
{
    MoveVector mv(b);
    int n = 0;
    for (const Move& m : mv) {
        Board copy = b;
        if (copy.apply(m))
            ++n;
    }
    return n;
}

MoveVector::MoveVector(const Board& b) : count(0) { gen_moves(b, *this); }
