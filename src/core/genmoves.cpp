#include "core/genmoves.h"

#include <cstddef>
#include <cstring>

namespace {

constexpr Bitboard RANK_1 = 0xFFULL;
constexpr Bitboard RANK_8 = 0xFFULL << 56;
constexpr int CAPACITY = MoveVector::CAPACITY;

// Appends to a MoveVector through a pointer kept in a local while generating
// (so it can live in a register); the count is written back at the end.
// Refuses, like MoveVector::push, to write past the array.
class Appender {
public:
    explicit Appender(MoveVector& mv) : mv_(mv), next_(mv.moves + mv.count), end_(mv.moves + CAPACITY) {}
    ~Appender() { mv_.count = uint16_t(next_ - mv_.moves); }
    Appender(const Appender&) = delete;
    Appender& operator=(const Appender&) = delete;

    // Whether n slots are left in the list: one comparison of pointers.
    bool has_room(std::ptrdiff_t n) const { return next_ <= end_ - n; }

    void push(const Move& m)
    {
        check_room();
        *next_++ = m;
    }
    // A move given as its two words (see move_bits).
    void push_bits(uint64_t bits)
    {
        check_room();
        put(bits);
    }
    // The same without the check, for a caller that has made sure of the room.
    void put(uint64_t bits) { std::memcpy(static_cast<void*>(next_++), &bits, sizeof bits); }
    // One of the two, as the caller found the room.
    void add(uint64_t bits, bool roomy)
    {
        if (roomy) [[likely]]
            put(bits);
        else
            push_bits(bits);
    }

private:
    void check_room() const
    {
        [[maybe_unused]] const std::ptrdiff_t count = next_ - mv_.moves;
        TORVIK_ASSERT(count < CAPACITY);
    }

    MoveVector& mv_;
    Move* next_;
    Move* const end_;
};

// The lowest square of a non-empty set as a 64-bit number, for the loops
// over pieces and targets. On x86-64 it is one tzcnt (which a processor
// without it runs as bsf, the same for a non-empty set; bsf itself is slow on
// some); GCC's own count of trailing zeros adds a zeroing and a sign
// extension to every square.
inline uint64_t lowest_square(Bitboard set)
{
#if defined(__x86_64__) && defined(__GNUC__)
    uint64_t s;
    asm("tzcntq %1, %0" : "=r"(s) : "rm"(set) : "cc");
    return s;
#else
    return uint64_t(first_square(set));
#endif
}

// The most moves one piece can have: a queen in the middle of an empty
// board; a pawn, with three targets on the last rank and four promotions each.
constexpr std::ptrdiff_t MAX_PIECE_MOVES = 27;
constexpr std::ptrdiff_t MAX_PAWN_MOVES = 12;

// The word of a move of a piece of kind k and colour c from `from`, with no
// target yet, no capture and no promotion (see move_bits).
constexpr uint64_t move_word(Color c, Kind k, uint64_t from)
{
    return from | uint64_t(c & 3) << 12 | uint64_t(k) << MOVE_KIND_SHIFT |
           uint64_t(NO_KIND_BITS) << MOVE_CAPTURE_SHIFT | uint64_t(NO_KIND_BITS) << MOVE_PROMOTE_SHIFT;
}

// The same word with the kind on t as its capture. t holds a piece, so the
// square needs no test of its own, and each kind's change of the word is a constant.
inline uint64_t with_capture(const Board& b, uint64_t bits, uint64_t t)
{
    return bits ^ uint64_t(NO_KIND_BITS ^ unsigned(b.kind_of_piece_on(t))) << MOVE_CAPTURE_SHIFT;
}

// The four promotions of a pawn move given as its word: rook, knight, bishop, queen.
inline void push_promotions(Appender& out, uint64_t bits, bool roomy)
{
    for (const Kind k : {ROOK, KNIGHT, BISHOP, QUEEN})
        out.add(bits ^ uint64_t(NO_KIND_BITS ^ unsigned(k)) << MOVE_PROMOTE_SHIFT, roomy);
}

// A pawn's push to the empty square t (`pawn` is the pawn's word): four
// promotions on the last rank, else one move. A pawn's targets never lie on
// its own first rank.
inline void push_pawn_step(Appender& out, uint64_t pawn, uint64_t t, bool roomy)
{
    const uint64_t bits = pawn | t << 6;
    if (masks_0[t] & (RANK_1 | RANK_8))
        push_promotions(out, bits, roomy);
    else
        out.add(bits, roomy);
}

// A pawn's diagonal move to t: four promotions on the last rank, an
// en-passant capture when t is empty, otherwise a capture.
inline void push_pawn_diagonal(const Board& b, Appender& out, uint64_t pawn, uint64_t t, bool roomy)
{
    const Bitboard tb = masks_0[t];
    const uint64_t bits = pawn | t << 6;
    if (tb & (RANK_1 | RANK_8))
        push_promotions(out, with_capture(b, bits, t), roomy);
    else if (!(b.occupied & tb))
        out.add(bits ^ (uint64_t(NO_KIND_BITS ^ unsigned(PAWN)) << MOVE_CAPTURE_SHIFT | uint64_t(1) << MOVE_EP_SHIFT),
                roomy);
    else
        out.add(with_capture(b, bits, t), roomy);
}

// The moves of pawns of one colour to each target t, from t - offset, for
// targets off the last rank that need no capture (pushes and double pushes):
// a move's word is then pawn_word | (t - offset) | t << 6, which is
// pawn_word - offset + 65 t.
inline void push_pawn_set(Appender& out, uint64_t pawn_word, int offset, Bitboard targets, bool roomy)
{
    const uint64_t base = pawn_word - uint64_t(int64_t(offset));
    for (; targets; targets &= targets - 1)
        out.add(base + 65 * lowest_square(targets), roomy);
}

// The pawn moves of colour c in any order, set by set: the pushes off the
// last rank and the double pushes, then each pawn's moves onto the last rank
// and diagonals.
[[gnu::always_inline]] inline void gen_pawns_any_order(const Board& b, Appender& out, Color c)
{
    constexpr Bitboard FILE_A = 0x0101010101010101ULL;
    constexpr Bitboard FILE_H = FILE_A << 7;
    const bool white = c == WHITE;
    const Bitboard pawns = b.by_color[c] & b.by_kind[PAWN];
    const Bitboard empty = ~b.occupied;
    const Bitboard prey = b.by_color[other_color(c)] | (b.ep_square ? masks_0[b.ep_square] : 0);
    const Bitboard last_rank = white ? RANK_8 : RANK_1;
    const Bitboard double_rank = white ? 0xFFULL << 24 : 0xFFULL << 32;
    // Targets and the offsets back to their pawns.
    const int forward = white ? 8 : -8, west = white ? 7 : -9, east = white ? 9 : -7;
    const Bitboard push = (white ? pawns << 8 : pawns >> 8) & empty;
    const Bitboard push2 = (white ? push << 8 : push >> 8) & empty & double_rank;
    const Bitboard west_to = (white ? (pawns & ~FILE_A) << 7 : (pawns & ~FILE_A) >> 9) & prey;
    const Bitboard east_to = (white ? (pawns & ~FILE_H) << 9 : (pawns & ~FILE_H) >> 7) & prey;
    const uint64_t pawn_word = move_word(c, PAWN, 0);
    // Room for two moves from every square: no slot needs checking.
    const bool roomy = out.has_room(2 * 64);
    push_pawn_set(out, pawn_word, forward, push & ~last_rank, roomy);
    push_pawn_set(out, pawn_word, 2 * forward, push2, roomy);
    for (Bitboard t = push & last_rank; t; t &= t - 1) {
        const uint64_t s = lowest_square(t);
        push_pawn_step(out, pawn_word | (s - forward), s, roomy);
    }
    for (Bitboard t = west_to; t; t &= t - 1) {
        const uint64_t s = lowest_square(t);
        push_pawn_diagonal(b, out, pawn_word | (s - west), s, roomy);
    }
    for (Bitboard t = east_to; t; t &= t - 1) {
        const uint64_t s = lowest_square(t);
        push_pawn_diagonal(b, out, pawn_word | (s - east), s, roomy);
    }
}

// Pawn moves, pawn by pawn from the lowest square, each pawn's targets lowest
// square first. The target sets are computed for all pawns at once; a pawn's
// targets then lie at fixed offsets: 7, 8, 9, 16 ahead for white (the
// diagonals, the push, the double push), and 16, 9, 8, 7 behind for black.
// `captures_only` leaves out the pushes.
[[gnu::always_inline]] inline void gen_pawns(const Board& b, Appender& out, Color c, bool captures_only)
{
    constexpr Bitboard FILE_A = 0x0101010101010101ULL;
    constexpr Bitboard FILE_H = FILE_A << 7;
    constexpr Bitboard RANK_2 = 0xFFULL << 8;
    constexpr Bitboard RANK_3 = 0xFFULL << 16;
    constexpr Bitboard RANK_6 = 0xFFULL << 40;
    constexpr Bitboard RANK_7 = 0xFFULL << 48;
    const Bitboard pawns = b.by_color[c] & b.by_kind[PAWN];
    const Bitboard empty = ~b.occupied;
    // Diagonal targets: enemy pieces, and the en-passant square when there is one.
    const Bitboard prey = b.by_color[other_color(c)] | (b.ep_square ? masks_0[b.ep_square] : 0);
    const uint64_t pawn_word = move_word(c, PAWN, 0);
    // Room for two moves from every square: the pushes need no check one by one.
    const bool plenty = out.has_room(2 * 64);
    if (c == WHITE) {
        const Bitboard west = ((pawns & ~FILE_A) << 7) & prey;
        const Bitboard east = ((pawns & ~FILE_H) << 9) & prey;
        const Bitboard push = captures_only ? 0 : (pawns << 8) & empty;
        const Bitboard push2 = ((push & RANK_3) << 8) & empty;
        // The same sets seen from the pawns that make the moves.
        const Bitboard west_from = west >> 7, push_from = push >> 8, east_from = east >> 9, push2_from = push2 >> 16;
        // Pawns that only push, short of the last rank, take the short way.
        const Bitboard plain = push_from & ~(west_from | east_from) & ~RANK_7;
        for (Bitboard p = west_from | east_from | push_from; p; p &= p - 1) {
            const uint64_t s = lowest_square(p);
            const Bitboard sb = p & (0 - p);
            const uint64_t pawn = pawn_word | s;
            if (plain & sb) {
                out.add(pawn | (s + 8) << 6, plenty);
                if (push2_from & sb)
                    out.add(pawn | (s + 16) << 6, plenty);
                continue;
            }
            const bool roomy = out.has_room(MAX_PAWN_MOVES);
            if (west_from & sb)
                push_pawn_diagonal(b, out, pawn, s + 7, roomy);
            if (push_from & sb)
                push_pawn_step(out, pawn, s + 8, roomy);
            if (east_from & sb)
                push_pawn_diagonal(b, out, pawn, s + 9, roomy);
            if (push2_from & sb)
                out.add(pawn | (s + 16) << 6, roomy);
        }
    } else {
        const Bitboard east = ((pawns & ~FILE_H) >> 7) & prey;
        const Bitboard west = ((pawns & ~FILE_A) >> 9) & prey;
        const Bitboard push = captures_only ? 0 : (pawns >> 8) & empty;
        const Bitboard push2 = ((push & RANK_6) >> 8) & empty;
        const Bitboard push2_from = push2 << 16, west_from = west << 9, push_from = push << 8, east_from = east << 7;
        const Bitboard plain = push_from & ~(west_from | east_from) & ~RANK_2;
        for (Bitboard p = east_from | west_from | push_from; p; p &= p - 1) {
            const uint64_t s = lowest_square(p);
            const Bitboard sb = p & (0 - p);
            const uint64_t pawn = pawn_word | s;
            if (plain & sb) {
                if (push2_from & sb)
                    out.add(pawn | (s - 16) << 6, plenty);
                out.add(pawn | (s - 8) << 6, plenty);
                continue;
            }
            const bool roomy = out.has_room(MAX_PAWN_MOVES);
            if (push2_from & sb)
                out.add(pawn | (s - 16) << 6, roomy);
            if (west_from & sb)
                push_pawn_diagonal(b, out, pawn, s - 9, roomy);
            if (push_from & sb)
                push_pawn_step(out, pawn, s - 8, roomy);
            if (east_from & sb)
                push_pawn_diagonal(b, out, pawn, s - 7, roomy);
        }
    }
}

// The board's four occupancies, read once: as far as the compiler knows, the
// moves written while generating could overwrite the board.
struct Lines {
    Bitboard occupied, occupied_45, occupied_90, occupied_135;

    explicit Lines(const Board& b)
        : occupied(b.occupied), occupied_45(b.occupied_45), occupied_90(b.occupied_90),
          occupied_135(b.occupied_135)
    {
    }
    Bitboard rook(uint64_t s) const { return straight_targets(s, occupied, occupied_90); }
    Bitboard bishop(uint64_t s) const { return diagonal_targets(s, occupied_45, occupied_135); }
};

// The moves of a piece of kind k from `from` to each target: one word per
// piece, into which each target and captured kind is written. In the fixed
// order the targets come lowest first; in any order the empty ones come first.
// CAPTURES: every target holds a piece (the captures only), and the
// captures need no test of their square.
template <MoveOrder ORDER, bool CAPTURES>
inline void push_targets(const Board& b, const Lines& lines, Appender& out, Color c, Kind k, uint64_t from,
                         Bitboard targets)
{
    if (!targets) // often so for the captures only: nothing to set up
        return;
    const uint64_t base = move_word(c, k, from);
    // With room for any piece's moves the slots are not checked one by one.
    const bool roomy = out.has_room(MAX_PIECE_MOVES);
    if constexpr (ORDER == MoveOrder::ANY && !CAPTURES) {
        for (Bitboard t = targets & ~lines.occupied; t; t &= t - 1)
            out.add(base | lowest_square(t) << 6, roomy);
        targets &= lines.occupied;
    }
    constexpr bool ALL_CAPTURES = CAPTURES || ORDER == MoveOrder::ANY;
    for (; targets; targets &= targets - 1) {
        const uint64_t t = lowest_square(targets);
        uint64_t bits = base | t << 6;
        if (ALL_CAPTURES || (lines.occupied & masks_0[t]))
            bits = with_capture(b, bits, t);
        out.add(bits, roomy);
    }
}

// Non-pawn pieces in generation order, to every square but the side's own
// or, CAPTURES, to the enemy's pieces only.
template <MoveOrder ORDER, bool CAPTURES>
[[gnu::always_inline]] inline void gen_pieces(const Board& b, Appender& out, Color c)
{
    const Lines lines(b);
    const Bitboard own = b.by_color[c];
    const Bitboard mask = CAPTURES ? b.by_color[other_color(c)] : ~own;
    // For the captures only, a slider with no enemy piece on its lines is
    // passed over before its targets are looked up.
    const auto may_reach = [mask](Bitboard empty_board_lines) { return !CAPTURES || (empty_board_lines & mask); };
    for (Bitboard p = own & b.by_kind[ROOK]; p; p &= p - 1) {
        const uint64_t s = lowest_square(p);
        if (may_reach(rook_rays[s]))
            push_targets<ORDER, CAPTURES>(b, lines, out, c, ROOK, s, lines.rook(s) & mask);
    }
    for (Bitboard p = own & b.by_kind[KNIGHT]; p; p &= p - 1) {
        const uint64_t s = lowest_square(p);
        push_targets<ORDER, CAPTURES>(b, lines, out, c, KNIGHT, s, knight_attacks[s] & mask);
    }
    for (Bitboard p = own & b.by_kind[BISHOP]; p; p &= p - 1) {
        const uint64_t s = lowest_square(p);
        if (may_reach(bishop_rays[s]))
            push_targets<ORDER, CAPTURES>(b, lines, out, c, BISHOP, s, lines.bishop(s) & mask);
    }
    for (Bitboard p = own & b.by_kind[QUEEN]; p; p &= p - 1) {
        const uint64_t s = lowest_square(p);
        if (may_reach(rook_rays[s] | bishop_rays[s]))
            push_targets<ORDER, CAPTURES>(b, lines, out, c, QUEEN, s, (lines.rook(s) | lines.bishop(s)) & mask);
    }
    for (Bitboard p = own & b.by_kind[KING]; p; p &= p - 1) {
        const uint64_t s = lowest_square(p);
        push_targets<ORDER, CAPTURES>(b, lines, out, c, KING, s, king_attacks[s] & mask);
    }
}

} // namespace

template <Color SIDE, MoveOrder ORDER>
void gen_moves_as(const Board& b, MoveVector& mv)
{
    TORVIK_ASSERT(b.side() == SIDE);
    Appender out(mv);
    constexpr Color c = SIDE;

    if constexpr (ORDER == MoveOrder::ANY)
        gen_pawns_any_order(b, out, c);
    else
        gen_pawns(b, out, c, false);
    gen_pieces<ORDER, false>(b, out, c);

    // Castling, king side first.
    if (b.castle_rooks & (c == WHITE ? RANK_1 : RANK_8)) {
        for (const bool kingside : {true, false}) {
            const Move m = castle_move_if_free(b, c, kingside);
            if (m != NULL_MOVE)
                out.push(m);
        }
    }
}

template void gen_moves_as<WHITE>(const Board& b, MoveVector& mv);
template void gen_moves_as<BLACK>(const Board& b, MoveVector& mv);
template void gen_moves_as<WHITE, MoveOrder::ANY>(const Board& b, MoveVector& mv);
template void gen_moves_as<BLACK, MoveOrder::ANY>(const Board& b, MoveVector& mv);

void gen_moves(const Board& b, MoveVector& mv)
{
    if (b.side() == WHITE)
        gen_moves_as<WHITE>(b, mv);
    else
        gen_moves_as<BLACK>(b, mv);
}

namespace {
// The captures of SIDE, the side to move, compiled for its colour.
template <Color SIDE>
void gen_captures_as(const Board& b, MoveVector& mv)
{
    Appender out(mv);
    gen_pawns(b, out, SIDE, true);
    gen_pieces<MoveOrder::FIXED, true>(b, out, SIDE);
}
} // namespace

void gen_captures(const Board& b, MoveVector& mv)
{
    if (b.side() == WHITE)
        gen_captures_as<WHITE>(b, mv);
    else
        gen_captures_as<BLACK>(b, mv);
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
