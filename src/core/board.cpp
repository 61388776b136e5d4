#include "core/board.h"

#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

Board::Board()
{
    std::memset(static_cast<void*>(this), 0, sizeof(Board));
    to_move = WHITE;
    castle_flags = WHITE_MAY_CASTLE_QUEENSIDE | WHITE_MAY_CASTLE_KINGSIDE | BLACK_MAY_CASTLE_QUEENSIDE |
                   BLACK_MAY_CASTLE_KINGSIDE;
    last_move = NULL_MOVE;
    hash = zobrist_turn ^ zobrist_castle[0] ^ zobrist_castle[1] ^ zobrist_castle[2] ^ zobrist_castle[3] ^
           zobrist_ep[0];
}

uint64_t Board::hash_from_scratch() const
{
    uint64_t h = to_move == WHITE ? zobrist_turn : 0;
    if (castle_flags & WHITE_MAY_CASTLE_QUEENSIDE)
        h ^= zobrist_castle[0];
    if (castle_flags & WHITE_MAY_CASTLE_KINGSIDE)
        h ^= zobrist_castle[1];
    if (castle_flags & BLACK_MAY_CASTLE_QUEENSIDE)
        h ^= zobrist_castle[2];
    if (castle_flags & BLACK_MAY_CASTLE_KINGSIDE)
        h ^= zobrist_castle[3];
    h ^= zobrist_ep[ep_square];
    for (int s = 0; s < 64; ++s) {
        const Kind k = kind_at(s);
        const Color c = color_at(s);
        if (k != NULL_KIND && c != NULL_COLOR)
            h ^= piece_key(c, k, s);
    }
    return h;
}

Bitboard Board::attack_set(Color c) const
{
    TORVIK_ASSERT(c == WHITE || c == BLACK);
    const Bitboard own = by_color[c];
    Bitboard a = pawn_attacks(c, own & by_kind[PAWN]);
    for (Bitboard b = own & by_kind[ROOK]; b; b &= b - 1)
        a |= rook_targets(lsb_index(b));
    for (Bitboard b = own & by_kind[KNIGHT]; b; b &= b - 1)
        a |= knight_attacks[lsb_index(b)];
    for (Bitboard b = own & by_kind[BISHOP]; b; b &= b - 1)
        a |= bishop_targets(lsb_index(b));
    for (Bitboard b = own & by_kind[QUEEN]; b; b &= b - 1)
        a |= rook_targets(lsb_index(b)) | bishop_targets(lsb_index(b));
    for (Bitboard b = own & by_kind[KING]; b; b &= b - 1)
        a |= king_attacks[lsb_index(b)];
    return a & ~own;
}

namespace {

constexpr int A1 = 0, C1 = 2, D1 = 3, E1 = 4, F1 = 5, G1 = 6, H1 = 7;

// The king's squares (home, crossed, landing) must all be unattacked.
[[gnu::noinline]] bool castle(Board& b, Color c, bool kingside)
{
    const Color o = other_color(c);
    const int rank = c == WHITE ? 0 : 56;
    for (const int s : kingside ? std::array<int, 3>{E1, F1, G1} : std::array<int, 3>{C1, D1, E1})
        if (attacked_by(b, rank + s, o))
            return false;
    b.clear_piece(rank + E1, c, KING);
    if (kingside) {
        b.clear_piece(rank + H1, c, ROOK);
        b.set_piece(KING, c, rank + G1);
        b.set_piece(ROOK, c, rank + F1);
    } else {
        b.clear_piece(rank + A1, c, ROOK);
        b.set_piece(KING, c, rank + C1);
        b.set_piece(ROOK, c, rank + D1);
    }
    b.set_to_move(o);
    if (c == WHITE)
        b.castle_flags |= kingside ? WHITE_CASTLED_KINGSIDE : WHITE_CASTLED_QUEENSIDE;
    else
        b.castle_flags |= kingside ? BLACK_CASTLED_KINGSIDE : BLACK_CASTLED_QUEENSIDE;
    return true;
}

} // namespace

bool Board::apply_in_full(const Move& move)
{
    const Move m = move; // one load; the fields come out of a register
    const Color c = Color(to_move);
    const Color o = other_color(c);
    const int from = m.from, to = m.to;
    const Kind kind = m.piece(), capture = m.captured(), promote = m.promotion();
    TORVIK_ASSERT(capture != KING);

    // In order: clocks and record; the en-passant capture; the en-passant
    // square; castling rights (king move, corner rule); castling; side to
    // move; the piece itself; the check test. Pawn and piece moves share one
    // path, each step testing only what it depends on.

    // Clocks and record: a capture or a pawn move resets the half-move clock.
    half_move_clock = capture != NULL_KIND || kind == PAWN ? uint16_t(0) : uint16_t(half_move_clock + 1);
    full_move_number = uint16_t(full_move_number + (c == BLACK ? 1 : 0));
    last_move = m;

    // En passant: the captured pawn stands behind the target square.
    if (kind == PAWN && m.en_passant) [[unlikely]] {
        if (c == WHITE)
            clear_piece(ep_square - 8, BLACK, PAWN);
        else
            clear_piece(ep_square + 8, WHITE, PAWN);
    }
    // A double push sets the square it passed over; every other move clears it.
    // The hash changes of this move are gathered in `key` and applied once at
    // the end (the rarer steps in between update the hash themselves).
    const bool double_push =
        kind == PAWN && (from >> 3) == (c == WHITE ? 1 : 6) && (to >> 3) == (c == WHITE ? 3 : 4);
    const int new_ep = double_push ? (c == WHITE ? from + 8 : from - 8) : 0;
    uint64_t key = zobrist_ep[ep_square] ^ zobrist_ep[new_ep]; // as set_ep_square (new_ep)
    ep_square = uint8_t(new_ep);

    // Castling rights: a king move loses both of the mover's; a rook move or a
    // rook capture loses the rights of the corners it starts or ends on.
    uint8_t lost = 0;
    if (kind == KING)
        lost = c == WHITE ? WHITE_MAY_CASTLE_QUEENSIDE | WHITE_MAY_CASTLE_KINGSIDE
                          : BLACK_MAY_CASTLE_QUEENSIDE | BLACK_MAY_CASTLE_KINGSIDE;
    if (kind == ROOK || capture == ROOK)
        lost |= CORNER_RIGHTS[from] | CORNER_RIGHTS[to];
    if (castle_flags & lost) [[unlikely]]
        remove_castle_rights(lost);

    if (kind == KING) {
        const bool kingside = is_castle_kingside(m);
        if (kingside || is_castle_queenside(m)) [[unlikely]] {
            hash ^= key;
            return castle(*this, c, kingside);
        }
    }

    // Side to move: as set_to_move (o), which always changes the side here.
    to_move = o;
    key ^= zobrist_turn;

    // Leave the origin, remove the captured piece, arrive.
    if (promote == NULL_KIND && (occupied & masks_0[from]) && from != to) [[likely]] {
        // The usual case, a piece that stays what it is: the same steps with
        // the mover's two squares updated together.
        if (occupied & masks_0[to])
            clear_piece(to, o, capture);
        key ^= move_piece(kind, c, from, to);
    } else {
        // Promotions (and moves from an empty square, which only clear the target).
        leave_capture_arrive(m, c);
    }
    hash ^= key;
    return !in_check(*this, c);
}

void Board::leave_capture_arrive(const Move& m, Color c)
{
    const Color o = other_color(c);
    clear_piece(m.from, c, m.piece());
    if (occupied & masks_0[m.to])
        clear_piece(m.to, o, m.captured());
    set_piece(m.promotion() != NULL_KIND ? m.promotion() : m.piece(), c, m.to);
}

bool Board::is_consistent() const
{
    if (by_color[WHITE] & by_color[BLACK])
        return false;
    Bitboard all = 0, o45 = 0, o90 = 0, o135 = 0;
    for (int k = 0; k < 6; ++k) {
        if (all & by_kind[k])
            return false;
        all |= by_kind[k];
    }
    if (all != occupied || (by_color[WHITE] | by_color[BLACK]) != occupied)
        return false;
    int16_t mat[2] = {0, 0}, psq[2] = {0, 0};
    uint8_t count[2][6] = {}, files[2][8] = {};
    uint64_t pawns = 0;
    for (int s = 0; s < 64; ++s) {
        if (!(occupied & masks_0[s]))
            continue;
        o45 |= masks_45[s];
        o90 |= masks_90[s];
        o135 |= masks_135[s];
        const Kind k = kind_at(s);
        const Color c = color_at(s);
        if (c == NULL_COLOR)
            return false;
        mat[c] = int16_t(mat[c] + piece_value(k));
        psq[c] = int16_t(psq[c] + PieceSquareTables::piece_square_table[k][relative_square(c, s)]);
        ++count[c][k];
        if (k == PAWN) {
            ++files[c][s & 7];
            pawns ^= piece_key(c, k, s);
        }
    }
    return o45 == occupied_45 && o90 == occupied_90 && o135 == occupied_135 && hash == hash_from_scratch() &&
           pawns == pawn_hash && std::memcmp(mat, material, sizeof mat) == 0 &&
           std::memcmp(psq, psq_sum, sizeof psq) == 0 && std::memcmp(count, piece_count, sizeof count) == 0 &&
           std::memcmp(files, pawn_file_count, sizeof files) == 0;
}

void missing_king(const Board& b, Color c)
{
    const Bitboard kings = b.pieces(c) & b.by_kind[KING];
    const int k = lsb_index(kings);
    std::printf("%" PRIu64 "\n%s\n%" PRIu64 "\n%d\n", b.by_kind[KING], color_name(c), kings, k);
    TORVIK_ASSERT(k >= 0);
    std::abort(); // not reached: k is -1 here
}
