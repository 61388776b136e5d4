#include "eval/eval.h"

#include <cstdlib>

#include "core/gentables.h"
#include "eval/pawns.h"

namespace {

inline int rank_count(int s, Bitboard occupied) { return rank_attacks_count[s][rank_byte(s, occupied)]; }
inline int file_count(int s, Bitboard occupied_90) { return file_attacks_count[s][file_byte(s, occupied_90)]; }
inline int diag_45_count(int s, Bitboard occupied_45)
{
    return diag_45_attacks_count[s][diag_45_byte(s, occupied_45)];
}
inline int diag_135_count(int s, Bitboard occupied_135)
{
    return diag_135_attacks_count[s][diag_135_byte(s, occupied_135)];
}

// A bishop on one of these squares with an enemy pawn on the paired square is
// shut in: [colour][case] = {bishop square, pawn square, penalty}.
struct BishopTrap {
    int bishop;
    int pawn;
    int penalty;
};
constexpr BishopTrap BISHOP_TRAPS[2][4] = {
    {{48, 41, 150}, {55, 46, 150}, {40, 33, 75}, {47, 38, 75}},  // a7/b6, h7/g6, a6/b5, h6/g5
    {{8, 17, 150}, {15, 22, 150}, {16, 25, 75}, {23, 30, 75}},   // a2/b3, h2/g3, a3/b4, h3/g4
};
constexpr Bitboard BISHOP_TRAP_SQUARES[2] = {
    (1ULL << 48) | (1ULL << 55) | (1ULL << 40) | (1ULL << 47),
    (1ULL << 8) | (1ULL << 15) | (1ULL << 16) | (1ULL << 23),
};

// Rooks and queens like files without pawns of their own colour: 2 for
// none, 1 for one, 0 for more (a file holds at most 8).
constexpr int8_t FILE_OPENNESS[9] = {2, 1, 0, 0, 0, 0, 0, 0, 0};
inline int file_openness(int pawns_on_file) { return FILE_OPENNESS[pawns_on_file]; }

// The castling bonus by a colour's four castle_flags bits (white's low four,
// black's high four, in the same order): 65 castled king side, else 25
// castled queen side, else 10 with any right left, else 0.
constexpr int8_t CASTLING_BONUS[16] = {0, 65, 25, 65, 10, 65, 25, 65, 10, 65, 25, 65, 10, 65, 25, 65};
static_assert(WHITE_CASTLED_KINGSIDE == 1 && WHITE_CASTLED_QUEENSIDE == 2 && WHITE_MAY_CASTLE_QUEENSIDE == 4 &&
              WHITE_MAY_CASTLE_KINGSIDE == 8 && BLACK_CASTLED_KINGSIDE == 16 && BLACK_CASTLED_QUEENSIDE == 32 &&
              BLACK_MAY_CASTLE_QUEENSIDE == 64 && BLACK_MAY_CASTLE_KINGSIDE == 128);

// Each colour's seventh rank.
constexpr Bitboard SEVENTH_RANK[2] = {0xFFULL << 48, 0xFFULL << 8};

// What one piece of kind k on s adds to its side's mobility on board b:
// rooks 4 per square along rank and file, knights 6 per move, bishops 8 per
// diagonal square, queens 4 per square; other kinds nothing.
[[gnu::always_inline]] inline int piece_mobility(const Board& b, Kind k, int s)
{
    switch (k) {
    case ROOK: return 4 * (rank_count(s, b.occupied) + file_count(s, b.occupied_90));
    case KNIGHT: return 6 * knight_moves_count[s];
    case BISHOP: return 8 * (diag_45_count(s, b.occupied_45) + diag_135_count(s, b.occupied_135));
    case QUEEN:
        return 4 * (rank_count(s, b.occupied) + file_count(s, b.occupied_90) + diag_45_count(s, b.occupied_45) +
                    diag_135_count(s, b.occupied_135));
    default: return 0;
    }
}

// Eval::mobility, inlined where every score needs it.
[[gnu::always_inline]] inline int mobility_of(const Board& board, Color c)
{
    const Bitboard own = board.by_color[c];
    int sum = 0;
    for (Bitboard b = own & board.by_kind[ROOK]; b; b &= b - 1)
        sum += piece_mobility(board, ROOK, lsb_index(b));
    for (Bitboard b = own & board.by_kind[KNIGHT]; b; b &= b - 1)
        sum += piece_mobility(board, KNIGHT, lsb_index(b));
    for (Bitboard b = own & board.by_kind[BISHOP]; b; b &= b - 1)
        sum += piece_mobility(board, BISHOP, lsb_index(b));
    for (Bitboard b = own & board.by_kind[QUEEN]; b; b &= b - 1)
        sum += piece_mobility(board, QUEEN, lsb_index(b));
    return sum;
}

}  // namespace

Mobility Mobility::of_board(const Board& b) { return {{mobility_of(b, WHITE), mobility_of(b, BLACK)}}; }

Mobility Mobility::after(const Board& before, const Board& after, const Move& m) const
{
    // En passant, promotions and quiet moves change more squares: worked out in full.
    if (!m.is_capture() || m.en_passant || m.promotion() != NULL_KIND)
        return of_board(after);
    // A capture empties its origin and leaves the target occupied: besides
    // the mover and the piece taken, only the sliders that saw the origin
    // change, and only along the line through it, where each now also sees
    // what the origin sees on its far side: the origin's count on that line
    // less the squares from the origin to the slider.
    const int f = m.from, t = m.to;
    const Color us = m.mover();
    Mobility next = *this;
    next.of[us] += piece_mobility(after, m.piece(), t) - piece_mobility(before, m.piece(), f);
    next.of[other_color(us)] -= piece_mobility(before, m.captured(), t);
    const Bitboard others = ~masks_0[t];
    const Bitboard straight = (before.by_kind[ROOK] | before.by_kind[QUEEN]) & others;
    const Bitboard diagonal = (before.by_kind[BISHOP] | before.by_kind[QUEEN]) & others;
    const Bitboard bishops = before.by_kind[BISHOP], black = before.by_color[BLACK];
    const int file = f & 7, rank = f >> 3;
    // The sliders in x, on one line through the origin, each gain its
    // weight for every square the origin sees beyond it on that line (`seen`
    // less the slider's distance, counted in files along a rank, else in ranks).
    const auto gain = [&](Bitboard x, int seen, bool along_rank) {
        for (; x; x &= x - 1) {
            const int s = lsb_index(x);
            const int distance = along_rank ? std::abs((s & 7) - file) : std::abs((s >> 3) - rank);
            const int weight = bishops & masks_0[s] ? 8 : 4;
            next.of[(black >> s) & 1] += weight * (seen - distance);
        }
    };
    if (const Bitboard x = rank_targets(f, before.occupied) & straight)
        gain(x, rank_count(f, before.occupied), true);
    if (const Bitboard x = file_targets(f, before.occupied_90) & straight)
        gain(x, file_count(f, before.occupied_90), false);
    if (const Bitboard x = diag_45_targets(f, before.occupied_45) & diagonal)
        gain(x, diag_45_count(f, before.occupied_45), false);
    if (const Bitboard x = diag_135_targets(f, before.occupied_135) & diagonal)
        gain(x, diag_135_count(f, before.occupied_135), false);
    return next;
}

Eval::Eval(const Board& b) : board(b) { count_pieces(); }

void Eval::count_pieces()
{
    for (int c = WHITE; c <= BLACK; ++c) {
        majors[c] = board.piece_count[c][ROOK] + board.piece_count[c][QUEEN];
        minors[c] = board.piece_count[c][KNIGHT] + board.piece_count[c][BISHOP];
    }
    phase = game_phase();
}

Eval::Phase Eval::game_phase()
{
    return majors[WHITE] + minors[WHITE] <= 3 && majors[BLACK] + minors[BLACK] <= 3 ? ENDGAME : MIDDLE_GAME;
}

bool Eval::insufficient_material()
{
    return board.piece_count[WHITE][PAWN] == 0 && board.piece_count[BLACK][PAWN] == 0 && majors[WHITE] == 0 &&
           majors[BLACK] == 0 && minors[WHITE] <= 1 && minors[BLACK] <= 1;
}

int Eval::evaluate() { return evaluate(Mobility::of_board(board)); }

int Eval::evaluate(const Mobility& mobility)
{
    // `phase` was set by the constructor, from the same board.
    if (insufficient_material())
        return 0;

    int score = (board.material[WHITE] - board.material[BLACK]) + (board.psq_sum[WHITE] - board.psq_sum[BLACK]);
    // White before black in every term: the pawn table's counters see this order.
    // Both colours' slots of a pawn key sit side by side: found once.
    const uint64_t pawn_key = board.pawn_hash;
    const PawnEntry* slots = &pawn_hash_table.entry(WHITE, pawn_key);
    score += pawn_structure(slots[0], WHITE, pawn_key);
    score -= pawn_structure(slots[1], BLACK, pawn_key);
    score += rooks(WHITE);
    score -= rooks(BLACK);
    score += bishops(WHITE);
    score -= bishops(BLACK);
    score += queens(WHITE);
    score -= queens(BLACK);
    score += king_safety(WHITE);
    score -= king_safety(BLACK);

    score += mobility.of[WHITE] - mobility.of[BLACK];

    return (board.to_move == WHITE ? score : -score) + 10;
}

int Eval::mobility(Color c) { return mobility_of(board, c); }

int Eval::pawn_structure(Color c)
{
    const uint64_t key = board.pawn_hash;
    return pawn_structure(pawn_hash_table.entry(c, key), c, key);
}

inline int Eval::pawn_structure(const PawnEntry& slot, Color c, uint64_t key)
{
    int score;
    if (pawn_hash_table.probe(slot, c, key, score))
        return score;
    return score_pawns(c, key);
}

int Eval::score_pawns(Color c, uint64_t key)
{
    const int score = pawn_structure_score(board, c);
    pawn_hash_table.store(c, key, score);
    return score;
}

int Eval::rooks(Color c)
{
    const Bitboard own = board.pieces(c, ROOK);
    int sum = 0;
    for (Bitboard b = own; b; b &= b - 1)
        sum += 20 * file_openness(board.pawn_file_count[c][lsb_index(b) & 7]);
    for (Bitboard b = own & SEVENTH_RANK[c]; b; b &= b - 1)
        sum += 50;
    return sum;
}

int Eval::bishops(Color c)
{
    const Bitboard own = board.pieces(c, BISHOP);
    int sum = 0;
    if (own & BISHOP_TRAP_SQUARES[c]) {
        const Bitboard enemy_pawns = board.pieces(other_color(c), PAWN);
        for (const BishopTrap& t : BISHOP_TRAPS[c])
            if ((own & masks_0[t.bishop]) && (enemy_pawns & masks_0[t.pawn]))
                sum -= t.penalty;
    }
    if (board.piece_count[c][BISHOP] >= 2)
        sum += 50;
    return sum;
}

int Eval::queens(Color c)
{
    int sum = 0;
    for (Bitboard b = board.pieces(c, QUEEN); b; b &= b - 1)
        sum += 10 * file_openness(board.pawn_file_count[c][lsb_index(b) & 7]);
    return sum;
}

int Eval::king_safety(Color c)
{
    const Bitboard king = board.pieces(c, KING);
    if (!king)
        return 0;
    const int square = lsb_index(king);
    const int bonus = CASTLING_BONUS[(board.castle_flags >> (c == WHITE ? 0 : 4)) & 15];
    return bonus + king_table[phase][relative_square(c, square)];
}
