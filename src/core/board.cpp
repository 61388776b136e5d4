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
    std::memcpy(castle_rook, STANDARD_CASTLE_ROOKS, sizeof castle_rook);
    castle_rooks = 0x8100000000000081ULL;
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

// Castling by one rule for every start position (see is_castle). The king's
// squares from its own to its destination must be unattacked: those it
// leaves or crosses with the pieces as they stand, its destination once king
// and rook have moved (the rook may have shielded it, or may shield it now).
[[gnu::noinline]] bool castle(Board& b, Color c, const Move& m)
{
    const Color o = other_color(c);
    const int king_from = m.from, king_to = castle_king_to(m);
    const int rook_from = castle_rook_from(m), rook_to = castle_rook_to(m);
    for (Bitboard path = (rank_span(king_from, king_to) & ~masks_0[king_to]) | masks_0[king_from]; path;
         path &= path - 1)
        if (attacked_by(b, lsb_index(path), o))
            return false;
    b.clear_piece(king_from, c, KING);
    b.clear_piece(rook_from, c, ROOK);
    b.set_piece(KING, c, king_to);
    b.set_piece(ROOK, c, rook_to);
    b.set_to_move(o);
    const bool kingside = m.to > m.from;
    if (c == WHITE)
        b.castle_flags |= kingside ? WHITE_CASTLED_KINGSIDE : WHITE_CASTLED_QUEENSIDE;
    else
        b.castle_flags |= kingside ? BLACK_CASTLED_KINGSIDE : BLACK_CASTLED_QUEENSIDE;
    return !in_check(b, c);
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
        lost |= rights_on(masks_0[from] | masks_0[to]);
    if (castle_flags & lost) [[unlikely]]
        remove_castle_rights(lost);

    if (kind == KING && is_castle(m)) [[unlikely]] {
        hash ^= key;
        return castle(*this, c, m);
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
    Bitboard rooks = 0;
    for (int i = 0; i < 4; ++i)
        if (castle_flags & CASTLE_RIGHT_BITS[i])
            rooks |= masks_0[castle_rook[i]];
    return rooks == castle_rooks && o45 == occupied_45 && o90 == occupied_90 && o135 == occupied_135 &&
           hash == hash_from_scratch() && pawns == pawn_hash && std::memcmp(mat, material, sizeof mat) == 0 &&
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
