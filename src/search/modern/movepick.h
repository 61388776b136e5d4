// The modern search's move picker: a node's moves in stages, each stage made
// only when the one before it is used up, so that a cut-off by an early move
// spares the generation and scoring of the rest. The main search's order: the
// table's move (made without generating anything), the captures and queen
// promotions by the piece taken and their history (each exchange looked at
// only when its move comes up, the losing ones put off), the two killers, the
// countermove, the quiet moves by their histories, the losing captures last.
// The quiescence search's: the table's move, the captures by the piece taken,
// and out of check the quiet evasions by their history.
#pragma once

#include <cstdint>

#include "core/board.h"
#include "core/move.h"
#include "search/modern/modern.h"

namespace modern {

// Ordering classes, highest first: the score given with each move.
inline constexpr int TT_MOVE_SCORE = 1 << 30;
inline constexpr int GOOD_CAPTURE = 1 << 28;
inline constexpr int KILLER_1 = 1 << 27;
inline constexpr int KILLER_2 = KILLER_1 - 1;
inline constexpr int COUNTER = KILLER_1 - 2;
inline constexpr int BAD_CAPTURE = -(1 << 28);

// The piece values the pruning margins and the ordering see.
inline constexpr int VALUE[7] = {100, 600, 400, 400, 1200, 0, 0};
inline int value_of(Kind k) { return k >= PAWN && k <= KING ? VALUE[k] : 0; }

inline bool is_quiet(const Move& m) { return !m.is_capture() && m.promotion() != QUEEN; }
inline int piece_index(const Move& m) { return m.color * 6 + m.kind; }

// Whether the exchange the move starts wins at least nothing: at once when it
// takes a piece worth as much as the mover, which is all it can lose.
inline bool see_not_losing(const Board& b, const Move& m)
{
    if (m.is_capture() && value_of(m.captured()) >= value_of(m.piece()) && m.piece() != KING)
        return true;
    return see(b, m) >= 0;
}

// The move of b with the squares and promotion of a packed table move
// (TranspositionTable::pack), bit for bit as the generator makes it, when it
// is one of b's pseudo-legal moves; NULL_MOVE otherwise (a stored move may
// come from another position with the same key bits).
Move pseudo_legal_move(const Board& b, uint16_t packed);

// A history row by the piece (colour * 6 + kind) and target of a move.
using PieceToHistory = const int16_t (*)[64];

class MovePicker {
public:
    // The main search's moves. `killers` and `counter` are tried where they
    // are quiet moves of b; the quiet moves are scored by `butterfly` (the
    // side to move's history by from and to) plus the continuation rows of
    // the moves one and two plies up (nullptr: none), the captures by
    // `capture_history`.
    MovePicker(const Board& b, uint16_t tt_move, const Move killers[2], const Move& counter,
               const int16_t (*butterfly)[64], const int16_t (*capture_history)[64][6], PieceToHistory cont1,
               PieceToHistory cont2);
    // The quiescence search's: the captures only, every move when in check.
    MovePicker(const Board& b, uint16_t tt_move, bool in_check, const int16_t (*butterfly)[64]);

    // The next move and its ordering score; false once none is left.
    // `skip_quiets` passes over the quiet moves not yet given.
    bool next(Move& m, int& score, bool skip_quiets = false);

private:
    enum Stage { TABLE, GEN_NOISY, NOISY, KILLER1, KILLER2, COUNTERMOVE, GEN_QUIET, QUIET, BAD_NOISY, DONE };

    void generate_noisy();
    void generate_quiet();
    // The best of moves_[cur_, end_) moved to cur_.
    void select_best();
    // moves_[cur_, end_) sorted, best first.
    void sort_rest();
    // A killer or the countermove as a quiet move of b that is not the table's move; NULL_MOVE if not.
    Move quiet_special(const Move& m) const;

    const Board& b_;
    Stage stage_ = TABLE;
    const bool main_;     // the main search (else the quiescence search)
    const bool evasions_; // the quiescence search in check
    Move tt_;
    Move killers_[2] = {NULL_MOVE, NULL_MOVE};
    Move counter_ = NULL_MOVE;
    const int16_t (*butterfly_)[64];
    const int16_t (*capture_history_)[64][6] = nullptr;
    PieceToHistory cont1_ = nullptr, cont2_ = nullptr;

    int cur_ = 0, end_ = 0;
    int quiet_picks_ = 0;
    // Losing captures, put off until the quiet moves are done.
    static constexpr int BAD_CAPACITY = 32;
    int bad_count_ = 0, bad_next_ = 0;
    union { // left unwritten until used
        Move bad_[BAD_CAPACITY];
    };
    int bad_scores_[BAD_CAPACITY];
    MoveVector moves_;
    int scores_[MoveVector::CAPACITY];
};

} // namespace modern
