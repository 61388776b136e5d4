// The static evaluation: material and placement from the Board's running sums,
// plus mobility, pawn structure, rooks, bishops, queens and king safety, seen
// from the side to move.
#pragma once

#include <optional>

#include "core/board.h"
#include "core/util.h"
#include "core/psqt.h"

struct PawnEntry;

// Both colours' mobility terms (Eval::mobility), which the quiescence search
// carries from a node to its children.
struct Mobility {
    int of[2];

    // Of board b, worked out in full.
    static Mobility of_board(const Board& b);
    // Of `after`, the board move m made from `before`, whose mobility this is.
    Mobility after(const Board& before, const Board& after, const Move& m) const;
};

class Eval : public PieceSquareTables {
public:
    enum Phase { MIDDLE_GAME = 0, ENDGAME = 1 };

    // Counts each side's major and minor pieces. A board that outlives the
    // evaluation is read where it stands; a temporary one is kept here.
    explicit Eval(const Board& b);
    explicit Eval(const Board&& b) : kept(b), board(*kept) { count_pieces(); }

    // Score for the side to move, in centipawns; the side to move gets 10 for
    // having the move. Positions that cannot be won score 0.
    int evaluate();
    // The same with both colours' mobility given (the quiescence search keeps it).
    int evaluate(const Mobility& mobility);

    // Terms for one colour, positive when good for that colour.
    int mobility(Color c);
    int pawn_structure(Color c);  // cached in pawn_hash_table
    int rooks(Color c);
    int bishops(Color c);
    int queens(Color c);
    int king_safety(Color c);     // reads the king table of `phase`

    // No pawns, no rooks or queens, at most one minor piece a side.
    bool insufficient_material();
    // Endgame once both sides are down to three pieces besides pawns and king.
    Phase game_phase();

private:
    std::optional<Board> kept;  // declared before `board`, which may refer to it

public:
    const Board& board;
    int majors[2];  // rooks + queens
    int minors[2];  // knights + bishops
    Phase phase;

private:
    void count_pieces();
    // pawn_structure, for colour c's slot of the board's pawn key
    int pawn_structure(const PawnEntry& slot, Color c, uint64_t key);
    // A miss: the score worked out and stored.
    [[gnu::noinline]] int score_pawns(Color c, uint64_t key);
};
