/*
 * Fills the lookup tables with which the engine finds attacks, hash keys and piece-square values
 * without computing them per move. It first numbers the squares along ranks, files and both
 * diagonal directions, so that each line's occupancy is a run of adjacent bits. The slider tables
 * walk those runs for every occupancy byte, and counts and ray masks are then derived from the
 * results. The builders write through the header's references into the one shared core_tables and
 * read what earlier builders left there, so their order matters.
 */
#include "core/gentables.h"

#include <boost/random/mersenne_twister.hpp>

#include "core/psqt.h"

// Static storage starts zeroed, so a lookup made before init_tables() reads zeros.
CoreTables core_tables;

int rotation_45[64];
int rotation_90[64];
int rotation_135[64];

namespace {

// First bit of each diagonal in a rotated board. Both directions run through lengths 1, 2, ..., 8,
// ..., 2, 1, so one table serves both: diagonal 7 starts at 28 and, being 8 long, puts diagonal 8
// at 36.
constexpr int DIAG_BEGIN[15] = {0, 1, 3, 6, 10, 15, 21, 28, 36, 43, 49, 54, 58, 61, 63};

int sq(int rank, int file) { return rank * 8 + file; }
bool on_board(int rank, int file) { return rank >= 0 && rank < 8 && file >= 0 && file < 8; }

// Records both directions of the mapping: square to its rotated bit, and rotated position back to
// square.
void place(Bitboard* masks, int* order, int pos, int square)
{
    masks[square] = Bitboard(1) << pos;
    order[pos] = square;
}

void build_rotations()
{
    for (int s = 0; s < 64; ++s) {
        masks_0[s] = Bitboard(1) << s;
        file_shift_90[s] = uint8_t((s & 7) << 3);
    }

    // 90 degrees: files a..h, each from rank 8 down to rank 1.
    int pos = 0;
    for (int f = 0; f < 8; ++f)
        for (int r = 7; r >= 0; --r)
            place(masks_90, rotation_90, pos++, sq(r, f));

    // 45 degrees: diagonals of constant file + rank, each from its lowest file (square - 7 per step).
    pos = 0;
    // Past the main diagonal the start moves along rank 8: d = 8 begins at f = 1, r = 7 (b8) and
    // runs to h2, filling positions 36 to 42.
    for (int d = 0; d < 15; ++d)
        for (int f = d < 8 ? 0 : d - 7, r = d - f; f < 8 && r >= 0; ++f, --r)
            place(masks_45, rotation_45, pos++, sq(r, f));

    // 135 degrees: diagonals of constant rank - file from 7 down to -7, each from its highest rank.
    pos = 0;
    for (int c = 7; c >= -7; --c)
        for (int r = c >= 0 ? 7 : 7 + c, f = r - c; r >= 0 && f >= 0; --r, --f)
            place(masks_135, rotation_135, pos++, sq(r, f));

    for (int s = 0; s < 64; ++s) {
        square_masks[s][0] = masks_0[s];
        square_masks[s][1] = masks_45[s];
        square_masks[s][2] = masks_90[s];
        square_masks[s][3] = masks_135[s];
    }
}

// Inverts a rotated order into per-square shift, index and length; `order` must already be filled.
void build_diagonal_geometry(const int* order, uint8_t* shift, uint8_t* index, uint8_t* length)
{
    for (int d = 0; d < 15; ++d) {
        // The length is 8 - |d - 7|, so d = 9 gives 6, matching 49 - 43 in DIAG_BEGIN.
        const int len = 8 - (d > 7 ? d - 7 : 7 - d);
        for (int k = 0; k < len; ++k) {
            const int s = order[DIAG_BEGIN[d] + k];
            shift[s] = uint8_t(DIAG_BEGIN[d]);
            index[s] = uint8_t(k);
            length[s] = uint8_t(len);
        }
    }
}

void build_leaper_attacks()
{
    static const int knight_steps[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
    for (int s = 0; s < 64; ++s) {
        const int r = s >> 3, f = s & 7;
        Bitboard n = 0, k = 0;
        // Rank and file are tested separately because a bare square offset would wrap from the
        // h-file to the a-file.
        for (const auto& st : knight_steps)
            if (on_board(r + st[0], f + st[1]))
                n |= masks_0[sq(r + st[0], f + st[1])];
        for (int dr = -1; dr <= 1; ++dr)
            for (int df = -1; df <= 1; ++df)
                if ((dr || df) && on_board(r + dr, f + df))
                    k |= masks_0[sq(r + dr, f + df)];
        knight_attacks[s] = n;
        king_attacks[s] = k;
    }
}

// Walks a line of squares from index `start`: up to `len - 1`, then down to 0,
// stopping in each direction after the first index whose bit is set in `occ`.
template <typename SquareAt>
Bitboard slide(int start, int len, unsigned occ, SquareAt square_at)
{
    // The start's own bit is never tested, so the occupancy may include the slider itself. With
    // start 3, len 8 and occ 0x42 the walk collects 4, 5, 6 and 2, 1.
    Bitboard b = 0;
    for (int i = start + 1; i < len; ++i) {
        b |= masks_0[square_at(i)];
        if (occ & (1u << i))
            break;
    }
    for (int i = start - 1; i >= 0; --i) {
        b |= masks_0[square_at(i)];
        if (occ & (1u << i))
            break;
    }
    return b;
}

void build_slider_attacks()
{
    for (int s = 0; s < 64; ++s) {
        const int r = s >> 3, f = s & 7;
        for (unsigned j = 0; j < 256; ++j) {
            // Rank: bit f stands for file f.
            rank_attacks[s][j] = slide(f, 8, j, [&](int i) { return sq(r, i); });
            // File: bit p stands for rank 8 - p, i.e. rank index 7 - p.
            file_attacks[s][j] = slide(7 - r, 8, j, [&](int p) { return sq(7 - p, f); });
            // Diagonals: bit k stands for the k-th square of the diagonal in its rotated order.
            const int b45 = diag_shift_45[s];
            // Passing the real length matters: the byte read for a short diagonal also holds bits
            // of the following ones. For length 3, bits 3 to 7 are foreign, and entries differing
            // only there are equal.
            diag_45_attacks[s][j] =
                slide(diag_pos_45[s], diag_len_45[s], j, [&](int k) { return rotation_45[b45 + k]; });
            const int b135 = diag_shift_135[s];
            diag_135_attacks[s][j] =
                slide(diag_pos_135[s], diag_len_135[s], j, [&](int k) { return rotation_135[b135 + k]; });
        }
    }
}

void build_counts()
{
    for (int s = 0; s < 64; ++s) {
        knight_moves_count[s] = uint8_t(pop_count(knight_attacks[s]));
        king_moves_count[s] = uint8_t(pop_count(king_attacks[s]));
        for (int j = 0; j < 256; ++j) {
            // Blockers count as targets whatever their colour.
            rank_attacks_count[s][j] = uint8_t(pop_count(rank_attacks[s][j]));
            file_attacks_count[s][j] = uint8_t(pop_count(file_attacks[s][j]));
            diag_45_attacks_count[s][j] = uint8_t(pop_count(diag_45_attacks[s][j]));
            diag_135_attacks_count[s][j] = uint8_t(pop_count(diag_135_attacks[s][j]));
        }
    }
}

void build_zobrist()
{
    // The keys must be the same in every run: MT19937 with its default seed 5489.
    boost::random::mt19937 gen;
    // Two separate statements fix which 32-bit output becomes the low half; within one expression
    // the order of the calls would be unspecified.
    auto next_key = [&gen]() {
        const uint64_t lo = gen();
        const uint64_t hi = gen();
        return lo + (hi << 32);
    };
    // The order of these draws determines every key: inserting, removing or moving one changes all
    // keys after it.
    zobrist_turn = next_key();
    for (auto& k : zobrist_pieces)
        k = next_key();
    zobrist_ep[0] = 0;
    // Starts at 1, so slot 0 uses up no generator output.
    for (int i = 1; i < 64; ++i)
        zobrist_ep[i] = next_key();
    for (auto& k : zobrist_castle)
        k = next_key();
}

void build_pawn_masks()
{
    for (int s = 0; s < 64; ++s) {
        const int r = s >> 3, f = s & 7;
        Bitboard files = 0;
        for (int rr = 0; rr < 8; ++rr) {
            if (f > 0)
                files |= masks_0[sq(rr, f - 1)];
            if (f < 7)
                files |= masks_0[sq(rr, f + 1)];
        }
        neighbour_files[s] = files;
        // The square's own rank is excluded, and a square on the last rank gets an empty mask.
        // White's attack_span from e4 is thus d5-d8 and f5-f8.
        Bitboard ahead_w = 0, ahead_b = 0;
        for (int rr = r + 1; rr < 8; ++rr)
            ahead_w |= Bitboard(0xFF) << (rr * 8);
        for (int rr = r - 1; rr >= 0; --rr)
            ahead_b |= Bitboard(0xFF) << (rr * 8);
        ranks_ahead[WHITE][s] = ahead_w;
        ranks_ahead[BLACK][s] = ahead_b;
        attack_span[WHITE][s] = ahead_w & files;
        attack_span[BLACK][s] = ahead_b & files;
    }
}

// Tables derived from the ones above for the speed of the check test and
// make-move.
void build_derived()
{
    constexpr Bitboard FILE_A = 0x0101010101010101ULL;
    constexpr Bitboard FILE_H = FILE_A << 7;
    for (int s = 0; s < 64; ++s) {
        // Entry 0 is the empty line, so the walks run to the board's edge.
        rook_rays[s] = rank_attacks[s][0] | file_attacks[s][0];
        bishop_rays[s] = diag_45_attacks[s][0] | diag_135_attacks[s][0];
        const Bitboard p = masks_0[s];
        // The edge file is masked off before shifting; otherwise a2 (8) shifted by 7 would land on
        // h2 (15).
        pawn_captures[WHITE][s] = ((p & ~FILE_A) << 7) | ((p & ~FILE_H) << 9);
        pawn_captures[BLACK][s] = ((p & ~FILE_H) >> 7) | ((p & ~FILE_A) >> 9);
        for (const Color c : {WHITE, BLACK})
            for (int k = PAWN; k <= KING; ++k)
                piece_square_values[piece_index(c, Kind(k), s)] =
                    PieceSquareTables::piece_square_table[k][relative_square(c, s)];
    }
}

} // namespace

// Rotations come first, since they supply masks_0 and the orders; diagonal geometry must precede
// the sliders, and the sliders must precede the counts and derived rays.
void init_tables()
{
    build_rotations();
    build_diagonal_geometry(rotation_45, diag_shift_45, diag_pos_45, diag_len_45);
    build_diagonal_geometry(rotation_135, diag_shift_135, diag_pos_135, diag_len_135);
    build_leaper_attacks();
    build_slider_attacks();
    build_counts();
    build_zobrist();
    build_pawn_masks();
    build_derived();
}
