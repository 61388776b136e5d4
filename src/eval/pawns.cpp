#include "eval/pawns.h"

#include <cstdlib>
#include <new>

#include "core/board.h"
#include "core/gentables.h"

const int16_t isolated_penalty[8] = {5, 5, 5, 5, 5, 5, 5, 5};
const int16_t backward_penalty[8] = {4, 4, 4, 4, 4, 4, 4, 4};
const int16_t doubled_penalty[8] = {5, 5, 5, 5, 5, 5, 5, 5};
const int16_t passed_bonus[2][8] = {
    {0, 10, 10, 25, 75, 125, 175, 0},  // WHITE, rank 1..8
    {0, 175, 125, 75, 25, 10, 10, 0},  // BLACK
};

PawnHash pawn_hash_table;

PawnHash::PawnHash(uint64_t entry_count) : size(entry_count)
{
    // calloc hands a table this large over as fresh zero pages: start-up does
    // not pay for touching them.
    entries = static_cast<PawnEntry*>(std::calloc(size_t(size) * 2, sizeof(PawnEntry)));
    if (!entries)
        throw std::bad_alloc();
}

PawnHash::~PawnHash() { std::free(entries); }

namespace {

constexpr Bitboard FILE_A = 0x0101010101010101ULL;
constexpr Bitboard RANK_2 = 0x000000000000FF00ULL;
constexpr Bitboard RANK_3 = 0x0000000000FF0000ULL;
constexpr Bitboard RANK_6 = 0x0000FF0000000000ULL;
constexpr Bitboard RANK_7 = 0x00FF000000000000ULL;

Bitboard fill_north(Bitboard b)
{
    b |= b << 8;
    b |= b << 16;
    b |= b << 32;
    return b;
}

Bitboard fill_south(Bitboard b)
{
    b |= b >> 8;
    b |= b >> 16;
    b |= b >> 32;
    return b;
}

// Whole files that hold at least one of the given squares.
Bitboard file_fill(Bitboard b) { return fill_north(b) | fill_south(b); }

// One rank towards the colour's far rank, and back.
Bitboard step_ahead(Color c, Bitboard b) { return c == WHITE ? b << 8 : b >> 8; }
Bitboard step_back(Color c, Bitboard b) { return c == WHITE ? b >> 8 : b << 8; }

// Own pawns whose stop square no own pawn guards and an enemy pawn can attack
// now or after advancing, on a file without enemy pawns, still on the home
// side (second or third rank).
Bitboard backward_pawns(Color c, Bitboard own, Bitboard opp)
{
    const Color them = other_color(c);
    const Bitboard open = own & ~file_fill(opp);
    Bitboard stops = step_ahead(c, open & (c == WHITE ? RANK_2 | RANK_3 : RANK_7 | RANK_6));
    stops &= ~pawn_attacks(c, own);
    // The union of the enemy pawns' attack spans: their attack squares and
    // every square behind those, seen from the enemy's side.
    const Bitboard attacks = pawn_attacks(them, opp);
    const Bitboard spans = them == WHITE ? fill_north(attacks) : fill_south(attacks);
    stops &= spans;
    return step_back(c, stops);
}

}  // namespace

int pawn_structure_score(const Board& b, Color c)
{
    const Bitboard own = b.pieces(c, PAWN);
    const Bitboard opp = b.pieces(other_color(c), PAWN);
    const Bitboard backward = backward_pawns(c, own, opp);

    int sum = 0;
    for (Bitboard rest = own; rest; rest &= rest - 1) {
        const int sq = lsb_index(rest);
        const int file = sq & 7;
        const int rank = sq >> 3;
        if (!(own & neighbour_files[sq]))
            sum -= isolated_penalty[file];
        if (backward & masks_0[sq])
            sum -= backward_penalty[file];
        if (b.pawn_file_count[c][file] > 1)
            sum -= doubled_penalty[file];
        if (!(opp & ((FILE_A << file) | neighbour_files[sq]) & ranks_ahead[c][sq]))
            sum += passed_bonus[c][rank];
    }
    return sum;
}
