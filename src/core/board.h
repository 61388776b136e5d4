// The whole position as one flat, copyable value. Every piece change goes
// through set_piece / clear_piece, which keep the rotated occupancies, the
// hash keys and the evaluation's running sums up to date.
#pragma once

#include <cstdint>

#include "core/gentables.h"
#include "core/move.h"
#include "core/util.h"
#include "eval/tables.h"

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

    // Square at each position of the rotated orders (built by init_tables).
    static int rot_45[64];
    static int rot_90[64];
    static int rot_135[64];

    // The empty state every set-up starts from.
    Board();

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
        const Bitboard m = masks_0[idx];
        if (!(occupied & m))
            return NULL_KIND;
        for (int k = PAWN; k <= KING; ++k)
            if (by_kind[k] & m)
                return Kind(k);
        TORVIK_ASSERT(false);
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

    void set_castle_right(int index, bool value)
    {
        static constexpr uint8_t bits[4] = {WHITE_MAY_CASTLE_QUEENSIDE, WHITE_MAY_CASTLE_KINGSIDE,
                                            BLACK_MAY_CASTLE_QUEENSIDE, BLACK_MAY_CASTLE_KINGSIDE};
        const bool has = castle_flags & bits[index];
        if (has != value) {
            hash ^= zobrist_castle[index];
            castle_flags ^= bits[index];
        }
    }

    uint64_t hash_from_scratch() const;

    // Squares attacked by colour c, minus c's own pieces.
    Bitboard attack_set(Color c) const;

    // Sliding targets from square s with the current occupancy.
    Bitboard rook_targets(int s) const { return rank_targets(s, occupied) | file_targets(s, occupied_90); }
    Bitboard bishop_targets(int s) const
    {
        return diag_45_targets(s, occupied_45) | diag_135_targets(s, occupied_135);
    }

    // Makes a move generated for this position; false when it leaves the mover's
    // king attacked or castles out of or through check (the board is then spoilt).
    bool apply(const Move& m);

    // Consistency of every derived field with the pieces (for tests and debugging).
    bool is_consistent() const;

private:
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

// Squares attacked by the pawns of colour c (diagonal captures only).
inline Bitboard pawn_attacks(Color c, Bitboard pawns)
{
    constexpr Bitboard FILE_A = 0x0101010101010101ULL;
    constexpr Bitboard FILE_H = FILE_A << 7;
    if (c == WHITE)
        return ((pawns & ~FILE_A) << 7) | ((pawns & ~FILE_H) << 9);
    return ((pawns & ~FILE_H) >> 7) | ((pawns & ~FILE_A) >> 9);
}
