// The whole position as one flat, copyable value. Every piece change goes
// through set_piece / clear_piece, which keep the rotated occupancies, the
// hash keys and the evaluation's running sums up to date.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/gentables.h"
#include "core/move.h"
#include "core/util.h"
#include "core/psqt.h"

// Make-move's screens for moves that no generator makes (a mover of no kind,
// a move from an empty square, a king capture, a capture without its kind)
// and its cross-checks: on in unoptimized and sanitizer builds. Moves from
// outside the engine (coordinates, SAN, PGN, EPD) are matched against the
// generated ones before they are made, so the optimized build leaves them out.
#ifndef TORVIK_SCREEN_MOVES
#if !defined(__OPTIMIZE__) || defined(__SANITIZE_ADDRESS__)
#define TORVIK_SCREEN_MOVES
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TORVIK_SCREEN_MOVES
#endif
#endif
#endif

// A square's occupancy masks as the two pairs of the board's occupancies,
// (occupied, occupied_45) and (occupied_90, occupied_135), so that a move
// updates each pair with one vector operation.
typedef uint64_t BitboardPair __attribute__((vector_size(16)));
inline BitboardPair straight_45_masks(uint64_t s)
{
    BitboardPair p;
    std::memcpy(&p, &square_masks[s][0], sizeof p);
    return p;
}
inline BitboardPair rotated_90_135_masks(uint64_t s)
{
    BitboardPair p;
    std::memcpy(&p, &square_masks[s][2], sizeof p);
    return p;
}

// castle_flags bits
enum : uint8_t {
    WHITE_CASTLED_KINGSIDE = 0x01,
    WHITE_CASTLED_QUEENSIDE = 0x02,
    WHITE_MAY_CASTLE_QUEENSIDE = 0x04,
    WHITE_MAY_CASTLE_KINGSIDE = 0x08,
    BLACK_CASTLED_KINGSIDE = 0x10,
    BLACK_CASTLED_QUEENSIDE = 0x20,
    BLACK_MAY_CASTLE_QUEENSIDE = 0x40,
    BLACK_MAY_CASTLE_KINGSIDE = 0x80,
};

// Castling right indices (zobrist_castle and set_castle_right).
enum : int { WHITE_QUEENSIDE_RIGHT = 0, WHITE_KINGSIDE_RIGHT = 1, BLACK_QUEENSIDE_RIGHT = 2, BLACK_KINGSIDE_RIGHT = 3 };

// The castle_flags bit of each right, by index.
inline constexpr uint8_t CASTLE_RIGHT_BITS[4] = {WHITE_MAY_CASTLE_QUEENSIDE, WHITE_MAY_CASTLE_KINGSIDE,
                                                 BLACK_MAY_CASTLE_QUEENSIDE, BLACK_MAY_CASTLE_KINGSIDE};
// The rook's square of each right in the standard game: the corners.
inline constexpr uint8_t STANDARD_CASTLE_ROOKS[4] = {0, 7, 56, 63};
inline constexpr int castle_right_index(Color c, bool kingside) { return (c == WHITE ? 0 : 2) + (kingside ? 1 : 0); }

struct Board {
    Bitboard by_color[2];
    Bitboard by_kind[6];
    Bitboard occupied;
    Bitboard occupied_45;
    Bitboard occupied_90;
    Bitboard occupied_135;
    int8_t to_move;
    uint8_t ep_square;
    uint8_t castle_flags;
    uint16_t half_move_clock;
    uint16_t full_move_number;
    Move last_move;
    uint64_t hash;
    uint64_t pawn_hash;
    int16_t material[2];
    int16_t psq_sum[2];
    uint8_t piece_count[2][6];
    uint8_t pawn_file_count[2][8];
    // The square of each castling right's rook, by right index (in the
    // standard game the corners); meaningful while the right is held.
    uint8_t castle_rook[4];
    // The squares of the rooks whose right is held, both colours.
    Bitboard castle_rooks;

    // Square at each position of the rotated orders (built by init_tables).
    static constexpr int (&rot_45)[64] = rotation_45;
    static constexpr int (&rot_90)[64] = rotation_90;
    static constexpr int (&rot_135)[64] = rotation_135;

    // The empty state every set-up starts from.
    Board();
    // A board left unset, for make_from to fill in.
    struct Unset {};
    explicit Board(Unset) {}

    Color side() const { return Color(to_move); }

    void set_piece(Kind k, Color c, int idx)
    {
        TORVIK_ASSERT(~occupied & masks_0[idx]);
        TORVIK_ASSERT(k != NULL_KIND);
        TORVIK_ASSERT(c == BLACK || c == WHITE);
        TORVIK_ASSERT(idx < 64);
        toggle(k, c, idx);
        material[c] = int16_t(material[c] + piece_value(k));
        psq_sum[c] = int16_t(psq_sum[c] + psq_entry(k, c, idx));
        ++piece_count[c][k];
        if (k == PAWN)
            ++pawn_file_count[c][idx & 7];
    }

    // Does nothing on an empty square; otherwise trusts the caller's colour and kind.
    void clear_piece(int idx, Color c, Kind k)
    {
        if (!(occupied & masks_0[idx]))
            return;
        TORVIK_ASSERT(k != NULL_KIND);
        TORVIK_ASSERT(c == BLACK || c == WHITE);
        TORVIK_ASSERT(idx < 64);
        toggle(k, c, idx);
        material[c] = int16_t(material[c] - piece_value(k));
        psq_sum[c] = int16_t(psq_sum[c] - psq_entry(k, c, idx));
        --piece_count[c][k];
        if (k == PAWN)
            --pawn_file_count[c][idx & 7];
    }

    Kind kind_at(int idx) const
    {
        if (!(occupied & masks_0[idx]))
            return NULL_KIND;
        return kind_of_piece_on(idx);
    }
    // The same for a square known to hold a piece.
    Kind kind_of_piece_on(uint64_t idx) const
    {
        const Bitboard m = masks_0[idx];
        for (int k = PAWN; k < KING; ++k)
            if (by_kind[k] & m)
                return Kind(k);
        TORVIK_ASSERT(by_kind[KING] & m);
        return KING;
    }
    Kind kind_at(int rank, int file) const { return kind_at(rank * 8 + file); }

    Color color_at(int idx) const
    {
        if (by_color[WHITE] & masks_0[idx])
            return WHITE;
        if (by_color[BLACK] & masks_0[idx])
            return BLACK;
        return NULL_COLOR;
    }
    Color color_at(int rank, int file) const { return color_at(rank * 8 + file); }

    Bitboard pieces(Color c) const
    {
        TORVIK_ASSERT(c == WHITE || c == BLACK);
        return by_color[c];
    }
    Bitboard pieces(Color c, Kind k) const { return by_color[c] & by_kind[k]; }

    void set_to_move(Color c)
    {
        TORVIK_ASSERT(c != NULL_COLOR);
        if (c != to_move) {
            hash ^= zobrist_turn;
            to_move = c;
        }
    }

    int set_ep_square(int square)
    {
        const int old = ep_square;
        hash ^= zobrist_ep[old] ^ zobrist_ep[square];
        ep_square = uint8_t(square);
        return old;
    }

    // Sets or clears a castling right; a right set is tied to the rook on
    // rook_square (the standard game's corner unless given).
    void set_castle_right(int index, bool value, int rook_square = -1)
    {
        const bool has = castle_flags & CASTLE_RIGHT_BITS[index];
        if (has) {
            castle_rooks &= ~masks_0[castle_rook[index]];
            castle_flags ^= CASTLE_RIGHT_BITS[index];
        }
        if (value) {
            castle_rook[index] = uint8_t(rook_square < 0 ? STANDARD_CASTLE_ROOKS[index] : rook_square);
            castle_rooks |= masks_0[castle_rook[index]];
            castle_flags |= CASTLE_RIGHT_BITS[index];
        }
        if (has != value)
            hash ^= zobrist_castle[index];
    }
    bool has_castle_right(int index) const { return castle_flags & CASTLE_RIGHT_BITS[index]; }

    uint64_t hash_from_scratch() const;

    // Squares attacked by colour c, minus c's own pieces.
    Bitboard attack_set(Color c) const;

    // Sliding targets from square s with the current occupancy.
    Bitboard rook_targets(int s) const { return straight_targets(s, occupied, occupied_90); }
    Bitboard bishop_targets(int s) const { return diagonal_targets(s, occupied_45, occupied_135); }

    // Makes a move generated for this position; false when it leaves the mover's
    // king attacked or castles out of or through check (the board is then spoilt).
    inline bool apply(const Move& m);

    // *this becomes `parent` with m made: byte for byte the board that a byte
    // copy of parent and then apply make, with the same result. It is how
    // perft and the search make their moves. `screen` is screened_squares
    // (below) of the parent: a move that touches none of those squares is a
    // plain one that cannot leave the king attacked, so it is made without
    // the tests for the rarer moves and without the check test (it is still
    // made in full), and its occupancies are written from the parent's rather
    // than copied first. SIDE is the parent's side to move, WHITE or BLACK
    // where the caller knows it (perft's walk, at every level), or
    // SIDE_TO_MOVE to read it from the board. `parent` is another board.
    template <Color SIDE>
    inline bool make_from(const Board& parent, const Move& m, Bitboard screen);

    // Consistency of every derived field with the pieces (for tests and debugging).
    bool is_consistent() const;

private:
    // The make-move in place behind apply and make_from.
    template <Color SIDE>
    inline bool make(const Move& m);

    // The steps of a move that is neither castling, a promotion nor en
    // passant and that changes no castling right (the caller has made sure),
    // the check test aside. The occupancies are written from those of `src`,
    // which is this board or the one it is being made from.
    template <Color SIDE>
    inline void make_plain(const Board& src, uint64_t bits, uint64_t from, uint64_t to, Bitboard from_bit,
                           Bitboard to_bit);

    // The occupancies of `src` with the squares of the two pairs toggled.
    void occupancies_from(const Board& src, BitboardPair straight_45, BitboardPair rotated_90_135)
    {
        BitboardPair a, b;
        std::memcpy(&a, &src.occupied, sizeof a);
        std::memcpy(&b, &src.occupied_90, sizeof b);
        a ^= straight_45;
        b ^= rotated_90_135;
        std::memcpy(&occupied, &a, sizeof a);
        std::memcpy(&occupied_90, &b, sizeof b);
    }

    // A move that no generator makes: a mover of no kind, a move from an
    // empty square, a king capture, a capture without its kind.
    bool is_foreign(uint64_t bits, Bitboard from_bit, Bitboard to_bit) const
    {
        const unsigned capture = (bits >> MOVE_CAPTURE_SHIFT) & 15;
        const bool takes = occupied & to_bit;
        constexpr uint64_t NULL_KIND_BIT = uint64_t(8) << MOVE_KIND_SHIFT; // the top bit of the kind field
        return (bits & NULL_KIND_BIT) || !(occupied & from_bit) || capture == KING ||
               (takes && capture == NO_KIND_BITS && !(bits & MOVE_CASTLE_BIT));
    }

    // Every step of apply, for the moves its short path leaves out: promotions,
    // en passant, castling, and moves that break the rules of a generated move
    // (caught there by the assertions).
    [[gnu::noinline]] bool apply_in_full(const Move& m);

    // Removes every castling right whose castle_flags bit is in `lost`, each
    // right's key toggled once. Inline and without a loop or a call, so that
    // make-move keeps its registers.
    void remove_castle_rights(unsigned lost)
    {
        const unsigned held = castle_flags & lost;
        castle_flags = uint8_t(castle_flags ^ held);
        castle_rooks &= ~((held & WHITE_MAY_CASTLE_QUEENSIDE ? masks_0[castle_rook[WHITE_QUEENSIDE_RIGHT]] : 0) |
                          (held & WHITE_MAY_CASTLE_KINGSIDE ? masks_0[castle_rook[WHITE_KINGSIDE_RIGHT]] : 0) |
                          (held & BLACK_MAY_CASTLE_QUEENSIDE ? masks_0[castle_rook[BLACK_QUEENSIDE_RIGHT]] : 0) |
                          (held & BLACK_MAY_CASTLE_KINGSIDE ? masks_0[castle_rook[BLACK_KINGSIDE_RIGHT]] : 0));
        hash ^= (held & WHITE_MAY_CASTLE_QUEENSIDE ? zobrist_castle[WHITE_QUEENSIDE_RIGHT] : 0) ^
                (held & WHITE_MAY_CASTLE_KINGSIDE ? zobrist_castle[WHITE_KINGSIDE_RIGHT] : 0) ^
                (held & BLACK_MAY_CASTLE_QUEENSIDE ? zobrist_castle[BLACK_QUEENSIDE_RIGHT] : 0) ^
                (held & BLACK_MAY_CASTLE_KINGSIDE ? zobrist_castle[BLACK_KINGSIDE_RIGHT] : 0);
    }

    // The rights whose rook stands on one of `squares`, as castle_flags bits.
    unsigned rights_on(Bitboard squares) const
    {
        const auto on = [&](int i) {
            return (squares & masks_0[castle_rook[i]]) ? unsigned(CASTLE_RIGHT_BITS[i]) : 0u;
        };
        return castle_flags & (on(0) | on(1) | on(2) | on(3));
    }

    // The last steps of apply for a move that is not a plain piece move: leave
    // the origin, remove the captured piece, arrive (promoted or not); c is the mover.
    [[gnu::noinline]] void leave_capture_arrive(const Move& m, Color c);

    // The table entry of a piece of kind k and colour c on idx:
    // piece_square_table[k][relative_square(c, idx)], kept at the piece's key index.
    static int psq_entry(Kind k, Color c, int idx) { return piece_square_values[piece_index(c, k, idx)]; }

    void toggle(Kind k, Color c, int idx)
    {
        const Bitboard m = masks_0[idx];
        by_color[c] ^= m;
        by_kind[k] ^= m;
        occupied ^= m;
        occupied_45 ^= masks_45[idx];
        occupied_90 ^= masks_90[idx];
        occupied_135 ^= masks_135[idx];
        const uint64_t key = piece_key(c, k, idx);
        hash ^= key;
        if (k == PAWN)
            pawn_hash ^= key;
    }

    // A piece of colour c and kind k goes from `from` to the empty square `to`:
    // exactly clear_piece (from, c, k) followed by set_piece (k, c, to), with
    // the same checks, but every field is touched once, and the change of
    // `hash` is returned for the caller to apply. Material and the piece count
    // do not change.
    [[nodiscard]] uint64_t move_piece(Kind k, Color c, int from, int to)
    {
        TORVIK_ASSERT(~occupied & masks_0[to]);
        TORVIK_ASSERT(k != NULL_KIND);
        TORVIK_ASSERT(c == BLACK || c == WHITE);
        TORVIK_ASSERT(from < 64 && to < 64);
        const Bitboard m = masks_0[from] | masks_0[to];
        by_color[c] ^= m;
        by_kind[k] ^= m;
        occupied ^= m;
        occupied_45 ^= masks_45[from] ^ masks_45[to];
        occupied_90 ^= masks_90[from] ^ masks_90[to];
        occupied_135 ^= masks_135[from] ^ masks_135[to];
        const uint64_t key = piece_key(c, k, from) ^ piece_key(c, k, to);
        psq_sum[c] = int16_t(psq_sum[c] - psq_entry(k, c, from) + psq_entry(k, c, to));
        if (k == PAWN) {
            pawn_hash ^= key;
            if ((from ^ to) & 7) { // a capture changes the file; a push leaves the counts alone
                --pawn_file_count[c][from & 7];
                ++pawn_file_count[c][to & 7];
            }
        }
        return key;
    }
};

// occupancies_from updates the occupancies in pairs of neighbours.
static_assert(offsetof(Board, occupied_45) == offsetof(Board, occupied) + 8 &&
              offsetof(Board, occupied_135) == offsetof(Board, occupied_90) + 8);

// Squares attacked by the pawns of colour c (diagonal captures only).
inline Bitboard pawn_attacks(Color c, Bitboard pawns)
{
    constexpr Bitboard FILE_A = 0x0101010101010101ULL;
    constexpr Bitboard FILE_H = FILE_A << 7;
    if (c == WHITE)
        return ((pawns & ~FILE_A) << 7) | ((pawns & ~FILE_H) << 9);
    return ((pawns & ~FILE_H) >> 7) | ((pawns & ~FILE_A) >> 9);
}

// The check test. It is defined in this header so that make-move, which ends
// with it, can be inlined into its callers.

// Reports a colour without a king (the check test cannot be made) and stops.
[[noreturn]] void missing_king(const Board& b, Color c);

// True when a piece of colour `by` attacks square s, on which none of by's
// pieces stands. It is the check test, run after every move made, so it is
// inline and exits early; a slider is looked up only when a rook, bishop or
// queen of `by` stands on a line through s at all.
inline bool attacked_by(const Board& b, int s, Color by)
{
    const Bitboard e = b.pieces(by);
    // The short-range attackers in one test (fewer branches to predict). A
    // pawn of `by` attacks s exactly when a pawn of the other colour on s
    // would attack it.
    const Bitboard near = (b.by_kind[KNIGHT] & knight_attacks[s]) | (b.by_kind[KING] & king_attacks[s]) |
                          (b.by_kind[PAWN] & pawn_captures[other_color(by)][s]);
    if (near & e)
        return true;
    // The sliders on the lines through s, in one test; only then are their
    // targets looked up.
    const Bitboard straight = (b.by_kind[ROOK] | b.by_kind[QUEEN]) & e & rook_rays[s];
    const Bitboard diagonal = (b.by_kind[QUEEN] | b.by_kind[BISHOP]) & e & bishop_rays[s];
    if (!(straight | diagonal))
        return false;
    return (straight & b.rook_targets(s)) || (diagonal & b.bishop_targets(s));
}

// True when the king of colour c is attacked.
inline bool in_check(const Board& b, Color c)
{
    const Bitboard kings = b.pieces(c) & b.by_kind[KING];
    if (!kings)
        missing_king(b, c);
    return attacked_by(b, lsb_index(kings), other_color(c));
}

// The squares of a rank from a to b, both included.
inline Bitboard rank_span(int a, int b)
{
    const int lo = a < b ? a : b, hi = a < b ? b : a;
    return (Bitboard(2) << hi) - (Bitboard(1) << lo); // hi = 63 wraps to the right mask
}

// The castling move of colour c on one wing as the generator writes it (see
// is_castle), with in `empty` the squares it needs free: those between the
// king and its destination and between the rook and its, and both
// destinations, the king and rook themselves aside. NULL_MOVE without the
// right, or where the king and rook do not stand as it says.
inline Move castle_move(const Board& b, Color c, bool kingside, Bitboard& empty)
{
    const int i = castle_right_index(c, kingside);
    const int rank = c == WHITE ? 0 : 56;
    const Bitboard kings = b.pieces(c, KING) & (Bitboard(0xFF) << rank);
    if (!b.has_castle_right(i) || !kings)
        return NULL_MOVE;
    const int k = lsb_index(kings), r = b.castle_rook[i];
    if (!(b.pieces(c, ROOK) & masks_0[r]) || (r > k) != kingside)
        return NULL_MOVE;
    const int king_to = rank + (kingside ? 6 : 2), rook_to = rank + (kingside ? 5 : 3);
    empty = (rank_span(k, king_to) | rank_span(r, rook_to)) & ~(masks_0[k] | masks_0[r]);
    const bool standard = k == rank + 4 && r == STANDARD_CASTLE_ROOKS[i];
    Move m(k, standard ? king_to : r, c, KING, NULL_KIND, NULL_KIND, 0);
    m.castle = !standard;
    return m;
}

// The same move when its squares are free (make-move tests the king's path).
inline Move castle_move_if_free(const Board& b, Color c, bool kingside)
{
    Bitboard empty = 0;
    const Move m = castle_move(b, c, kingside, empty);
    return m != NULL_MOVE && !(b.occupied & empty) ? m : NULL_MOVE;
}

// The castling rights a king move of each colour loses.
inline constexpr uint8_t KING_RIGHTS[2] = {WHITE_MAY_CASTLE_QUEENSIDE | WHITE_MAY_CASTLE_KINGSIDE,
                                           BLACK_MAY_CASTLE_QUEENSIDE | BLACK_MAY_CASTLE_KINGSIDE};

// The squares a move must start from or go to for make-move to need more
// than its plain steps and for the check test to be able to fail: every
// square when c's king is in check; otherwise c's pieces nearest the king on
// each line that holds an enemy slider moving along it, c's kings, c's pawns
// one step from promotion, the en-passant square, and the rooks whose
// castling right is still held. A move touching none of them is made without
// the check test. `checked` tells whether that king is in check.
inline Bitboard screened_squares(const Board& b, Color c, bool checked)
{
    if (checked)
        return ~Bitboard(0);
    const int k = lsb_index(b.pieces(c) & b.by_kind[KING]);
    const Bitboard e = b.pieces(other_color(c));
    const Bitboard straight = (b.by_kind[ROOK] | b.by_kind[QUEEN]) & e;
    const Bitboard diagonal = (b.by_kind[QUEEN] | b.by_kind[BISHOP]) & e;
    constexpr Bitboard RANK_2 = 0xff00, RANK_7 = RANK_2 << 40;
    Bitboard s = b.by_kind[KING] | (b.by_kind[PAWN] & (c == WHITE ? RANK_7 : RANK_2));
    // The lines on an empty board are the targets at occupancy 0.
    if (straight & rook_rays[k]) {
        if (straight & rank_attacks[k][0])
            s |= rank_targets(k, b.occupied);
        if (straight & file_attacks[k][0])
            s |= file_targets(k, b.occupied_90);
    }
    if (diagonal & bishop_rays[k]) {
        if (diagonal & diag_45_attacks[k][0])
            s |= diag_45_targets(k, b.occupied_45);
        if (diagonal & diag_135_attacks[k][0])
            s |= diag_135_targets(k, b.occupied_135);
    }
    s &= b.pieces(c);
    if (b.ep_square)
        s |= masks_0[b.ep_square];
    return s | b.castle_rooks;
}
inline Bitboard screened_squares(const Board& b, Color c) { return screened_squares(b, c, in_check(b, c)); }

// The material a capture takes away, by the capture field (15 is NULL_KIND).
inline constexpr auto CAPTURE_VALUE = [] {
    std::array<int16_t, 16> v{};
    for (int k = PAWN; k <= KING; ++k)
        v[k] = int16_t(piece_value(Kind(k)));
    return v;
}();

// The side to move of make_from, read from the board.
inline constexpr Color SIDE_TO_MOVE = NULL_COLOR;

[[gnu::always_inline]] inline bool Board::apply(const Move& move) { return make<SIDE_TO_MOVE>(move); }

template <Color SIDE>
[[gnu::always_inline]] inline bool Board::make_from(const Board& parent, const Move& move, Bitboard screen)
{
    const uint64_t bits = move_bits(move);
    const uint64_t from = bits & 63, to = (bits >> 6) & 63;
    const Bitboard from_bit = masks_0[from], to_bit = masks_0[to];
    bool plain = !((from_bit | to_bit) & screen);
#ifdef TORVIK_SCREEN_MOVES
    plain = plain && !parent.is_foreign(bits, from_bit, to_bit);
#endif
    if (!plain) [[unlikely]] {
        std::memcpy(static_cast<void*>(this), &parent, sizeof(Board)); // padding too
        return make<SIDE>(move);
    }
    // Every byte but the occupancies', padding included.
    constexpr size_t OCCUPANCIES = offsetof(Board, occupied), REST = offsetof(Board, to_move);
    std::memcpy(static_cast<void*>(this), &parent, OCCUPANCIES);
    std::memcpy(reinterpret_cast<char*>(this) + REST, reinterpret_cast<const char*>(&parent) + REST, sizeof(Board) - REST);
    make_plain<SIDE>(parent, bits, from, to, from_bit, to_bit);
#ifdef TORVIK_SCREEN_MOVES
    TORVIK_ASSERT(!in_check(*this, Color(SIDE == SIDE_TO_MOVE ? other_color(Color(to_move)) : SIDE)));
#endif
    return true;
}

template <Color SIDE>
[[gnu::always_inline]] inline bool Board::make(const Move& move)
{
    // Most moves are a piece going to an empty square or taking a piece, with
    // no castling right at stake. They are told apart before anything changes
    // and made here, all fields read from the move's bits as unsigned numbers;
    // the others take every step in full.
    const uint64_t bits = move_bits(move);
    const uint64_t from = bits & 63, to = (bits >> 6) & 63;
    const Bitboard from_bit = masks_0[from], to_bit = masks_0[to];

#ifdef TORVIK_SCREEN_MOVES
    // The errors, which the full path's assertions report.
    if (is_foreign(bits, from_bit, to_bit))
        return apply_in_full(move);
#endif
    {
        const unsigned kind = (bits >> MOVE_KIND_SHIFT) & 15, capture = (bits >> MOVE_CAPTURE_SHIFT) & 15;
        const unsigned c = SIDE == SIDE_TO_MOVE ? unsigned(to_move) & 1 : unsigned(SIDE);
        // To the full path: a promotion and en passant.
        constexpr uint64_t PROMOTE_BITS = uint64_t(15) << MOVE_PROMOTE_SHIFT, EP_BITS = uint64_t(63) << MOVE_EP_SHIFT;
        if ((bits & (PROMOTE_BITS | EP_BITS)) != PROMOTE_BITS) [[unlikely]]
            return apply_in_full(move);
        // A right can be lost only by a king move or by a move from or to the
        // square of a rook that holds one; castling (a king move of two
        // files, or one with the castle bit) takes the full path.
        if (kind == KING || ((from_bit | to_bit) & castle_rooks)) [[unlikely]] {
            if (kind == KING && ((((to - from + 2) & ~uint64_t(4)) == 0) || (bits & MOVE_CASTLE_BIT)))
                return apply_in_full(move);
            // A king move loses both of the mover's rights; a rook move or a
            // rook capture loses the rights of the rook squares it starts or ends on.
            const unsigned lost = (kind == KING ? KING_RIGHTS[c] : 0u) |
                                  (kind == ROOK || capture == ROOK ? rights_on(from_bit | to_bit) : 0u);
            if (castle_flags & lost)
                remove_castle_rights(lost);
        }
        make_plain<SIDE>(*this, bits, from, to, from_bit, to_bit);
        return !in_check(*this, Color(c));
    }
}

template <Color SIDE>
[[gnu::always_inline]] inline void Board::make_plain(const Board& src, uint64_t bits, uint64_t from, uint64_t to,
                                                     Bitboard from_bit, Bitboard to_bit)
{
    const uint64_t kind = (bits >> MOVE_KIND_SHIFT) & 15;
    const uint64_t c = SIDE == SIDE_TO_MOVE ? uint64_t(to_move) & 1 : uint64_t(SIDE), o = c ^ 1;

    full_move_number = uint16_t(full_move_number + c);
    std::memcpy(static_cast<void*>(&last_move), &bits, sizeof bits);
    to_move = int8_t(o);

    // The mover: white's keys and table values follow black's.
    const uint64_t mover = o * 384 + kind * 64;
    const Bitboard both = from_bit | to_bit;
    by_color[c] ^= both;
    by_kind[kind] ^= both;
    const uint64_t mover_key = zobrist_pieces[mover + from] ^ zobrist_pieces[mover + to];
    psq_sum[c] = int16_t(psq_sum[c] - piece_square_values[mover + from] + piece_square_values[mover + to]);
    uint64_t key = mover_key ^ zobrist_turn;
    // A capture or a pawn move resets the clock; a pawn changes its file
    // only when it takes (en passant is not made here), and only a double
    // push (from and to two ranks apart on one file) sets the square passed over.
    uint64_t new_ep = 0;
    ++half_move_clock; // set to 0 below for a capture or a pawn move
    if (src.occupied & to_bit) {
        // The taken piece leaves `to`, which stays occupied by the mover.
        const uint64_t capture = (bits >> MOVE_CAPTURE_SHIFT) & 15;
        const uint64_t taken = c * 384 + capture * 64 + to;
        by_color[o] ^= to_bit;
        by_kind[capture] ^= to_bit;
        const uint64_t taken_key = zobrist_pieces[taken];
        key ^= taken_key;
        material[o] = int16_t(material[o] - CAPTURE_VALUE[capture]);
        psq_sum[o] = int16_t(psq_sum[o] - piece_square_values[taken]);
        --piece_count[o][capture];
        if (capture == PAWN) {
            pawn_hash ^= taken_key;
            --pawn_file_count[o][to & 7];
        }
        half_move_clock = 0;
        if (kind == PAWN) {
            pawn_hash ^= mover_key;
            --pawn_file_count[c][from & 7];
            ++pawn_file_count[c][to & 7];
        }
        occupancies_from(src, straight_45_masks(from), rotated_90_135_masks(from));
    } else {
        if (kind == PAWN) {
            pawn_hash ^= mover_key;
            half_move_clock = 0;
            if ((from ^ to) == 16)
                new_ep = (from + to) >> 1;
        }
        occupancies_from(src, straight_45_masks(from) ^ straight_45_masks(to),
                         rotated_90_135_masks(from) ^ rotated_90_135_masks(to));
    }
    // Most positions have no en-passant square before or after: nothing to change then.
    if (ep_square | new_ep) {
        key ^= zobrist_ep[ep_square] ^ zobrist_ep[new_ep];
        ep_square = uint8_t(new_ep);
    }
    hash ^= key;
}
