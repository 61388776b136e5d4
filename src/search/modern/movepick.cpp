/*
 * Hands out a node's moves one per call of next, which resumes at stage_ and falls through the
 * stages that have nothing to give. The noisy and the quiet moves use the same moves_ and scores_
 * arrays in turn, with cur_ and end_ marking what is left, so losing captures are copied to bad_
 * before the quiet moves overwrite the list. Moves remembered from elsewhere (the table's,
 * killers, countermove) are rebuilt for this board by pseudo_legal_move, given early, and then
 * passed over when the generated lists contain them.
 */
#include "search/modern/movepick.h"

#include <utility>

#include "core/genmoves.h"
#include "search/modern/tt.h"

namespace modern {

namespace {

constexpr Bitboard RANK_1 = 0xFFULL, RANK_2 = RANK_1 << 8, RANK_7 = RANK_1 << 48, RANK_8 = RANK_1 << 56;

// The castling move of the side to move from `from` to `to`, when the
// generator makes it here (make-move tests the king's path).
Move castle_from_to(const Board& b, int from, int to)
{
    for (const bool kingside : {true, false}) {
        const Move m = castle_move_if_free(b, b.side(), kingside);
        if (m != NULL_MOVE && int(m.from) == from && int(m.to) == to)
            return m;
    }
    return NULL_MOVE;
}

} // namespace

// Checks the move by hand instead of searching a generated list: a piece of the side to move must
// stand on the from square and reach the target on this board. Everything but the squares and the
// promotion (piece, kind taken, en passant flag) is read from the board, not from the packed word.
Move pseudo_legal_move(const Board& b, uint16_t packed)
{
    if (packed == 0)
        return NULL_MOVE;
    // Six bits from, six bits to, then the promotion kind plus one, so that 0 there becomes -1, no
    // promotion. For example 1804 = 12 + 28 * 64 gives from 12, to 28 and promo -1, a double step
    // for a white pawn.
    const int from = packed & 63, to = (packed >> 6) & 63, promo = (packed >> 12) - 1;
    const Color us = b.side();
    const Bitboard from_bit = masks_0[from], to_bit = masks_0[to];
    if (!(b.pieces(us) & from_bit))
        return NULL_MOVE;
    const Kind kind = b.kind_of_piece_on(from);
    // Castling is tried first; when neither side's castling has these squares, the move goes on to
    // the king's ordinary reach below.
    if (kind == KING && promo == NULL_KIND) {
        const Move castling = castle_from_to(b, from, to);
        if (castling != NULL_MOVE)
            return castling;
    }
    if (b.pieces(us) & to_bit)
        return NULL_MOVE;
    const bool takes = b.occupied & to_bit;
    const Kind taken = takes ? b.kind_of_piece_on(to) : NULL_KIND;
    if (taken == KING)
        return NULL_MOVE;

    if (kind == PAWN) {
        // A pawn promotes exactly on the last rank, to a rook, knight, bishop or queen.
        const bool last = to_bit & (RANK_1 | RANK_8);
        // Both ways round: reaching the last rank without a promotion is refused, and so is a
        // promotion anywhere else. The range check also rejects kinds that the four stored bits
        // can hold but a pawn cannot become.
        if (last != (promo != NULL_KIND) || (last && (promo < ROOK || promo > QUEEN)))
            return NULL_MOVE;
        const Kind promotion = Kind(promo);
        if (takes)
            return pawn_captures[us][from] & to_bit ? Move(from, to, us, PAWN, taken, promotion, 0)
                                                    : NULL_MOVE;
        const int forward = us == WHITE ? 8 : -8;
        if (to == from + forward)
            return Move(from, to, us, PAWN, NULL_KIND, promotion, 0);
        // The target is already known to be empty, since captures returned above; only the square
        // jumped over remains to be tested. The rank test comes first and keeps from + forward on
        // the board.
        if (to == from + 2 * forward && (from_bit & (us == WHITE ? RANK_2 : RANK_7)) &&
            !(b.occupied & masks_0[from + forward]))
            return Move(from, to, us, PAWN, NULL_KIND, NULL_KIND, 0);
        // The target of an en passant capture is empty, so takes is false here and the pawn taken
        // has to be named explicitly. An ep_square of 0 means there is none.
        if (b.ep_square && to == b.ep_square && (pawn_captures[us][from] & to_bit))
            return Move(from, to, us, PAWN, PAWN, NULL_KIND, 1);
        return NULL_MOVE;
    }
    if (promo != NULL_KIND)
        return NULL_MOVE;
    Bitboard reach = 0;
    switch (kind) {
    case KNIGHT: reach = knight_attacks[from]; break;
    case BISHOP: reach = b.bishop_targets(from); break;
    case ROOK: reach = b.rook_targets(from); break;
    case QUEEN: reach = b.bishop_targets(from) | b.rook_targets(from); break;
    case KING: reach = king_attacks[from]; break;
    default: break;
    }
    return reach & to_bit ? Move(from, to, us, kind, taken, NULL_KIND, 0) : NULL_MOVE;
}

MovePicker::MovePicker(const Board& b, uint16_t tt_move, const Move killers[2], const Move& counter,
                       const int16_t (*butterfly)[64], const int16_t (*capture_history)[64][6],
                       PieceToHistory cont1, PieceToHistory cont2)
    : b_(b), main_(true), evasions_(false),
      tt_(pseudo_legal_move(b, tt_move)), killers_{killers[0], killers[1]}, counter_(counter),
      butterfly_(butterfly), capture_history_(capture_history), cont1_(cont1), cont2_(cont2)
{
}

// Dropping a quiet table move here keeps the stages consistent: out of check this picker never
// generates quiet moves, nor queen promotions that take nothing.
MovePicker::MovePicker(const Board& b, uint16_t tt_move, bool in_check, const int16_t (*butterfly)[64])
    : b_(b), main_(false), evasions_(in_check), tt_(pseudo_legal_move(b, tt_move)), butterfly_(butterfly)
{
    // Out of check only the captures are searched.
    if (!in_check && tt_ != NULL_MOVE && !tt_.is_capture())
        tt_ = NULL_MOVE;
}

void MovePicker::generate_noisy()
{
    moves_.clear();
    gen_captures(b_, moves_);
    // The queen promotions that take nothing, but not in the quiescence
    // search out of check.
    if (main_ || evasions_) {
        const Color us = b_.side();
        const int forward = us == WHITE ? 8 : -8;
        for (Bitboard p = b_.pieces(us, PAWN) & (us == WHITE ? RANK_7 : RANK_2); p; p &= p - 1) {
            const int s = first_square(p);
            if (!(b_.occupied & masks_0[s + forward]))
                moves_.push(Move(s, s + forward, us, PAWN, NULL_KIND, QUEEN, 0));
        }
    }
    for (int i = 0; i < moves_.count; ++i) {
        const Move& m = moves_.moves[i];
        // The piece taken decides and the mover only breaks ties, cheapest first: a pawn taking a
        // queen scores 1200 * 8 - 1 = 9599, a queen taking a pawn 100 * 8 - 12 = 788. The history
        // term is at most 2048 either way, enough to lift a capture past one of a somewhat dearer
        // piece.
        int s = (value_of(m.captured()) + value_of(m.promotion())) * 8 - value_of(m.piece()) / 100;
        if (main_ && m.is_capture())
            s += capture_history_[piece_index(m)][m.to][m.captured()] / 16;
        scores_[i] = GOOD_CAPTURE + s;
    }
    cur_ = 0;
    end_ = moves_.count;
}

void MovePicker::generate_quiet()
{
    moves_.clear();
    gen_moves(b_, moves_);
    // The moves compared by their words: the squares and the promotion, as
    // Move's ==; quiet is no capture and no queen promotion.
    constexpr uint64_t SAME = 0xFFF | uint64_t(15) << MOVE_PROMOTE_SHIFT;
    constexpr uint64_t CAPTURE_BITS = uint64_t(15) << MOVE_CAPTURE_SHIFT;
    constexpr uint64_t QUEEN_BITS = uint64_t(QUEEN) << MOVE_PROMOTE_SHIFT;
    // These have had their own stages, so leaving them out prevents giving a move twice. The piece
    // is not compared, because quiet_special too rebuilds a move from its squares and promotion
    // alone.
    const uint64_t tried[4] = {move_bits(tt_) & SAME, move_bits(killers_[0]) & SAME, move_bits(killers_[1]) & SAME,
                               move_bits(counter_) & SAME};
    int n = 0;
    for (int i = 0; i < moves_.count; ++i) {
        const uint64_t bits = move_bits(moves_.moves[i]);
        const uint64_t same = bits & SAME;
        // All four capture bits set mean that nothing is taken.
        if ((bits & CAPTURE_BITS) != CAPTURE_BITS || (bits & (uint64_t(15) << MOVE_PROMOTE_SHIFT)) == QUEEN_BITS ||
            same == tried[0] || same == tried[1] || same == tried[2] || same == tried[3])
            continue;
        const unsigned from = bits & 63, to = (bits >> 6) & 63;
        const unsigned p = ((bits >> 12) & 3) * 6 + ((bits >> MOVE_KIND_SHIFT) & 15); // colour * 6 + kind
        int h = butterfly_[from][to];
        if (cont1_)
            h += cont1_[p][to];
        if (cont2_)
            h += cont2_[p][to];
        // Compacts in place: n never passes i, so no move is overwritten before it is read. Only
        // end_ marks the new length; moves_.count keeps the old one.
        moves_.moves[n] = moves_.moves[i];
        scores_[n] = h;
        ++n;
    }
    cur_ = 0;
    end_ = n;
}

// Needs cur_ < end_. Among equal scores the first one found wins.
void MovePicker::select_best()
{
    int best = cur_;
    for (int i = cur_ + 1; i < end_; ++i)
        if (scores_[i] > scores_[best])
            best = i;
    std::swap(moves_.moves[best], moves_.moves[cur_]);
    std::swap(scores_[best], scores_[cur_]);
}

// An insertion sort, highest score first, that leaves equal scores in their order.
void MovePicker::sort_rest()
{
    for (int i = cur_ + 1; i < end_; ++i) {
        const Move m = moves_.moves[i];
        const int s = scores_[i];
        int j = i;
        for (; j > cur_ && scores_[j - 1] < s; --j) {
            moves_.moves[j] = moves_.moves[j - 1];
            scores_[j] = scores_[j - 1];
        }
        moves_.moves[j] = m;
        scores_[j] = s;
    }
}

// A killer or countermove comes from another position, where another piece may have stood on its
// squares. Packing and rebuilding it gives the move as it would be here; if it now takes something
// it is refused, as the captures have their own stage.
Move MovePicker::quiet_special(const Move& m) const
{
    const Move found = pseudo_legal_move(b_, TranspositionTable::pack(m));
    return found != NULL_MOVE && is_quiet(found) && found != tt_ ? found : NULL_MOVE;
}

// m may be overwritten with NULL_MOVE while a killer or the countermove is refused, so it and
// score mean something only when true is returned.
bool MovePicker::next(Move& m, int& score, bool skip_quiets)
{
    switch (stage_) {
    case TABLE:
        // The stage advances before the move is returned, so the next call goes straight on to the
        // captures.
        stage_ = GEN_NOISY;
        if (tt_ != NULL_MOVE && !(skip_quiets && is_quiet(tt_))) {
            m = tt_;
            score = TT_MOVE_SCORE;
            return true;
        }
        [[fallthrough]];
    case GEN_NOISY:
        generate_noisy();
        stage_ = NOISY;
        [[fallthrough]];
    case NOISY:
        while (cur_ < end_) {
            select_best();
            const Move c = moves_.moves[cur_];
            const int s = scores_[cur_];
            ++cur_;
            if (c == tt_)
                continue;
            if (main_ && !see_not_losing(b_, c)) {
                // Moves the score from the good class to the bad one and keeps its offset:
                // GOOD_CAPTURE + 788 becomes BAD_CAPTURE + 788. Since moves arrive here in falling
                // order, bad_ is filled best first and needs no sorting later.
                const int bad = s - GOOD_CAPTURE + BAD_CAPTURE;
                if (bad_count_ < BAD_CAPACITY) {
                    bad_[bad_count_] = c;
                    bad_scores_[bad_count_++] = bad;
                    continue;
                }
                // The move comes earlier than its class would, but with its losing score, so the
                // caller can still tell.
                m = c; // no room to put it off
                score = bad;
                return true;
            }
            m = c;
            score = s;
            return true;
        }
        if (!main_ && !evasions_) {
            stage_ = DONE;
            return false;
        }
        stage_ = main_ ? KILLER1 : GEN_QUIET;
        // Evasions have no killers or countermove; the call starts the switch again at GEN_QUIET,
        // which falling through could not reach without passing those stages.
        if (!main_)
            return next(m, score, skip_quiets);
        [[fallthrough]];
    case KILLER1:
        stage_ = KILLER2;
        if (!skip_quiets && (m = quiet_special(killers_[0])) != NULL_MOVE) {
            score = KILLER_1;
            return true;
        }
        [[fallthrough]];
    case KILLER2:
        stage_ = COUNTERMOVE;
        // Equal killers would otherwise be given twice, as quiet_special compares only with the
        // table's move.
        if (!skip_quiets && killers_[1] != killers_[0] && (m = quiet_special(killers_[1])) != NULL_MOVE) {
            score = KILLER_2;
            return true;
        }
        [[fallthrough]];
    case COUNTERMOVE:
        stage_ = GEN_QUIET;
        if (!skip_quiets && counter_ != killers_[0] && counter_ != killers_[1] &&
            (m = quiet_special(counter_)) != NULL_MOVE) {
            score = COUNTER;
            return true;
        }
        [[fallthrough]];
    case GEN_QUIET:
        if (!skip_quiets)
            generate_quiet();
        stage_ = QUIET;
        [[fallthrough]];
    case QUIET:
        // A call with skip_quiets that gets here moves on to BAD_NOISY, which ends the quiet moves
        // for good, even if a later call no longer asks to skip them.
        if (!skip_quiets && cur_ < end_) {
            // The first few by selection, since a cut-off comes early or not
            // at all; past them the rest are sorted once.
            if (quiet_picks_ < 3) {
                ++quiet_picks_;
                select_best();
            } else if (quiet_picks_ == 3) {
                // The count becomes 4, which matches neither branch, so the sort runs once and
                // later calls simply take the move at cur_.
                ++quiet_picks_;
                sort_rest();
            }
            m = moves_.moves[cur_];
            score = scores_[cur_];
            ++cur_;
            return true;
        }
        stage_ = BAD_NOISY;
        [[fallthrough]];
    case BAD_NOISY:
        // Losing captures are given even under skip_quiets. In the quiescence search bad_count_
        // stays 0, so an evasion search ends here.
        if (bad_next_ < bad_count_) {
            m = bad_[bad_next_];
            score = bad_scores_[bad_next_];
            ++bad_next_;
            return true;
        }
        stage_ = DONE;
        [[fallthrough]];
    case DONE: break;
    }
    return false;
}

} // namespace modern
