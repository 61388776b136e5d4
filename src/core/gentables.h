// Constant tables of the chess core, built once by init_tables() at start-up:
// square masks in four orientations, diagonal geometry, attack tables (sliding
// pieces indexed by a rotated occupancy byte), attack counts, pawn masks and
// the Zobrist keys.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/util.h"

// Every table lives in one structure, so that code reaching several of them
// needs one base address (one register in position-independent code) rather
// than one per table; the usual names below refer into it.
struct CoreTables {
    Bitboard masks_0[64];
    Bitboard masks_45[64];
    Bitboard masks_90[64];
    Bitboard masks_135[64];
    // Each square's four masks side by side, in the order of the Board's
    // occupancies, so that a move updates them two at a time.
    alignas(16) Bitboard square_masks[64][4];

    uint64_t zobrist_turn;
    uint64_t zobrist_pieces[768];
    uint64_t zobrist_ep[64];
    uint64_t zobrist_castle[4];

    Bitboard rook_rays[64];
    Bitboard bishop_rays[64];
    Bitboard pawn_captures[2][64];
    int8_t piece_square_values[768];
    Bitboard knight_attacks[64];
    Bitboard king_attacks[64];

    uint8_t file_shift_90[64];
    uint8_t diag_shift_45[64];
    uint8_t diag_pos_45[64];
    uint8_t diag_len_45[64];
    uint8_t diag_shift_135[64];
    uint8_t diag_pos_135[64];
    uint8_t diag_len_135[64];
    uint8_t knight_moves_count[64];
    uint8_t king_moves_count[64];

    // Indexed [colour][square]; "ahead" is towards rank 8 for white, rank 1 for black.
    Bitboard attack_span[2][64];
    Bitboard ranks_ahead[2][64];
    Bitboard neighbour_files[64];

    Bitboard rank_attacks[64][256];
    Bitboard file_attacks[64][256];
    Bitboard diag_45_attacks[64][256];
    Bitboard diag_135_attacks[64][256];

    uint8_t rank_attacks_count[64][256];
    uint8_t file_attacks_count[64][256];
    uint8_t diag_45_attacks_count[64][256];
    uint8_t diag_135_attacks_count[64][256];
};

extern CoreTables core_tables;

// Square at each position of the rotated orders (the Board reaches them as
// Board::rot_45, rot_90, rot_135).
extern int rotation_45[64];
extern int rotation_90[64];
extern int rotation_135[64];

inline constexpr Bitboard (&masks_0)[64] = core_tables.masks_0;
inline constexpr Bitboard (&masks_45)[64] = core_tables.masks_45;
inline constexpr Bitboard (&masks_90)[64] = core_tables.masks_90;
inline constexpr Bitboard (&masks_135)[64] = core_tables.masks_135;
inline constexpr Bitboard (&square_masks)[64][4] = core_tables.square_masks;

// The bit offset of each square's file in occupied_90, (s & 7) * 8: looked
// up, it takes one instruction fewer than worked out.
inline constexpr uint8_t (&file_shift_90)[64] = core_tables.file_shift_90;
inline constexpr uint8_t (&diag_shift_45)[64] = core_tables.diag_shift_45;
inline constexpr uint8_t (&diag_pos_45)[64] = core_tables.diag_pos_45;
inline constexpr uint8_t (&diag_len_45)[64] = core_tables.diag_len_45;
inline constexpr uint8_t (&diag_shift_135)[64] = core_tables.diag_shift_135;
inline constexpr uint8_t (&diag_pos_135)[64] = core_tables.diag_pos_135;
inline constexpr uint8_t (&diag_len_135)[64] = core_tables.diag_len_135;

inline constexpr Bitboard (&knight_attacks)[64] = core_tables.knight_attacks;
inline constexpr Bitboard (&king_attacks)[64] = core_tables.king_attacks;
inline constexpr Bitboard (&rank_attacks)[64][256] = core_tables.rank_attacks;
inline constexpr Bitboard (&file_attacks)[64][256] = core_tables.file_attacks;
inline constexpr Bitboard (&diag_45_attacks)[64][256] = core_tables.diag_45_attacks;
inline constexpr Bitboard (&diag_135_attacks)[64][256] = core_tables.diag_135_attacks;

inline constexpr uint8_t (&knight_moves_count)[64] = core_tables.knight_moves_count;
inline constexpr uint8_t (&king_moves_count)[64] = core_tables.king_moves_count;
inline constexpr uint8_t (&rank_attacks_count)[64][256] = core_tables.rank_attacks_count;
inline constexpr uint8_t (&file_attacks_count)[64][256] = core_tables.file_attacks_count;
inline constexpr uint8_t (&diag_45_attacks_count)[64][256] = core_tables.diag_45_attacks_count;
inline constexpr uint8_t (&diag_135_attacks_count)[64][256] = core_tables.diag_135_attacks_count;

inline constexpr uint64_t& zobrist_turn = core_tables.zobrist_turn;
inline constexpr uint64_t (&zobrist_pieces)[768] = core_tables.zobrist_pieces;
inline constexpr uint64_t (&zobrist_ep)[64] = core_tables.zobrist_ep;
inline constexpr uint64_t (&zobrist_castle)[4] = core_tables.zobrist_castle;

inline constexpr Bitboard (&attack_span)[2][64] = core_tables.attack_span;
inline constexpr Bitboard (&ranks_ahead)[2][64] = core_tables.ranks_ahead;
inline constexpr Bitboard (&neighbour_files)[64] = core_tables.neighbour_files;

// Rook and bishop targets from each square on an empty board: the lines a
// slider must stand on to reach the square at all (a cheap screen before the
// occupancy lookups).
inline constexpr Bitboard (&rook_rays)[64] = core_tables.rook_rays;
inline constexpr Bitboard (&bishop_rays)[64] = core_tables.bishop_rays;

// [colour][square]: the squares a pawn of that colour on that square attacks.
inline constexpr Bitboard (&pawn_captures)[2][64] = core_tables.pawn_captures;

// The piece-square table entry of every (colour, kind, square), laid out as
// zobrist_pieces (see piece_index), so that make-move finds a piece's key and
// its table value at one index.
inline constexpr int8_t (&piece_square_values)[768] = core_tables.piece_square_values;

// Builds every table above, in order. Called once before the first Board exists.
void init_tables();

// Index of a piece in zobrist_pieces and piece_square_values: black's entries
// come first, then white's, each by kind and square.
inline int piece_index(Color c, Kind k, int idx) { return (c == WHITE ? 1 : 0) * 384 + k * 64 + idx; }

// Zobrist key of a piece.
inline uint64_t piece_key(Color c, Kind k, int idx)
{
    TORVIK_ASSERT(c != NULL_COLOR);
    TORVIK_ASSERT(k != NULL_KIND);
    TORVIK_ASSERT(idx < 64);
    const int i = c == WHITE ? 1 : 0;
    const int j = k;
    TORVIK_ASSERT((i * (64 * 6) + j * (64) + idx) < 2 * 6 * 64);
    return zobrist_pieces[piece_index(c, k, idx)];
}

// Sliding targets up to and including the first occupied square in each direction.
// The square is an unsigned index: a generator holding it as a 64-bit number
// passes it with no extension.
// The occupancy byte of the line through s, from the board of its orientation.
inline unsigned rank_byte(std::size_t s, Bitboard occupied) { return unsigned(occupied >> (s & 56)) & 255; }
inline unsigned file_byte(std::size_t s, Bitboard occupied_90)
{
    return unsigned(occupied_90 >> file_shift_90[s]) & 255;
}
inline unsigned diag_45_byte(std::size_t s, Bitboard occupied_45)
{
    return unsigned(occupied_45 >> diag_shift_45[s]) & 255;
}
inline unsigned diag_135_byte(std::size_t s, Bitboard occupied_135)
{
    return unsigned(occupied_135 >> diag_shift_135[s]) & 255;
}

inline Bitboard rank_targets(std::size_t s, Bitboard occupied)
{
    return rank_attacks[s][rank_byte(s, occupied)];
}
inline Bitboard file_targets(std::size_t s, Bitboard occupied_90)
{
    return file_attacks[s][file_byte(s, occupied_90)];
}
inline Bitboard diag_45_targets(std::size_t s, Bitboard occupied_45)
{
    return diag_45_attacks[s][diag_45_byte(s, occupied_45)];
}
inline Bitboard diag_135_targets(std::size_t s, Bitboard occupied_135)
{
    return diag_135_attacks[s][diag_135_byte(s, occupied_135)];
}

// A rook's targets (rank and file) and a bishop's (both diagonals) from s.
inline Bitboard straight_targets(std::size_t s, Bitboard occupied, Bitboard occupied_90)
{
    return rank_targets(s, occupied) | file_targets(s, occupied_90);
}
inline Bitboard diagonal_targets(std::size_t s, Bitboard occupied_45, Bitboard occupied_135)
{
    return diag_45_targets(s, occupied_45) | diag_135_targets(s, occupied_135);
}
