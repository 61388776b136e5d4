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
        std::memcpy(&mv_.moves[count++], &m, sizeof m); // one 8-byte store
    }

private:
    MoveVector& mv_;
    int count;
};

inline void push_pawn_targets(const Board& b, Appender& out, Color c, int from, Bitboard targets)
{
    const Bitboard last_rank = c == WHITE ? RANK_8 : RANK_1;
    for (; targets; targets &= targets - 1) {
        const int t = lsb_index(targets);
        const Bitboard tb = masks_0[t];
        if (tb & last_rank) {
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
}

inline void push_targets(const Board& b, Appender& out, Color c, Kind k, int from, Bitboard targets)
{
    for (; targets; targets &= targets - 1) {
        const int t = lsb_index(targets);
        const Kind cap = (b.occupied & masks_0[t]) ? b.kind_at(t) : NULL_KIND;
        out.push(Move(from, t, c, k, cap, NULL_KIND, 0));
    }
}

inline Bitboard ep_target(const Board& b, Color c, int from)
{
    if (!b.ep_square)
        return 0;
    return pawn_attacks(c, masks_0[from]) & masks_0[b.ep_square];
}

// Non-pawn pieces in generation order; `mask` restricts the targets (all but
// own pieces for gen_moves, enemy pieces for gen_captures).
inline void gen_pieces(const Board& b, Appender& out, Color c, Bitboard mask)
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
    const Bitboard enemy = b.by_color[other_color(c)];
    const Bitboard empty = ~b.occupied;

    for (Bitboard p = own & b.by_kind[PAWN]; p; p &= p - 1) {
        const int s = lsb_index(p);
        Bitboard t = pawn_attacks(c, masks_0[s]) & enemy;
        if (c == WHITE) {
            const Bitboard single = masks_0[s + 8] & empty;
            t |= single;
            if (single && (s >> 3) == 1)
                t |= masks_0[s + 16] & empty;
        } else {
            const Bitboard single = masks_0[s - 8] & empty;
            t |= single;
            if (single && (s >> 3) == 6)
                t |= masks_0[s - 16] & empty;
        }
        t |= ep_target(b, c, s);
        push_pawn_targets(b, out, c, s, t);
    }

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
    for (Bitboard p = b.by_color[c] & b.by_kind[PAWN]; p; p &= p - 1) {
        const int s = lsb_index(p);
        push_pawn_targets(b, out, c, s, (pawn_attacks(c, masks_0[s]) & enemy) | ep_target(b, c, s));
    }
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
