// The static evaluation: material and placement from the Board's running sums,
// plus mobility, pawn structure, rooks, bishops, queens and king safety, seen
// from the side to move.
#pragma once

#include "core/board.h"
#include "core/util.h"
#include "eval/tables.h"

class Eval : public EvalTables {
public:
    enum Phase { MIDDLE_GAME = 0, ENDGAME = 1 };

    // Copies the board and counts each side's major and minor pieces.
    explicit Eval(const Board& b);

    // Score for the side to move, in centipawns; the side to move gets 10 for
    // having the move. Positions that cannot be won score 0.
    int evaluate();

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

    Board board;
    int majors[2];  // rooks + queens
    int minors[2];  // knights + bishops
    Phase phase;
};
