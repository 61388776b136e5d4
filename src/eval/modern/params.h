// Every weight of the modern evaluation, in one place: a middle-game and an
// endgame value each (centipawns), blended by the material left on the board.
// A tuning build (TORVIK_TUNE) keeps them as variables, for the fit of
// bench/texel_tune.cpp; call weights_changed() after changing them.
#pragma once

#ifdef TORVIK_TUNE
#define EVAL_WEIGHT inline
#else
#define EVAL_WEIGHT inline constexpr
#endif

namespace modern_eval {

struct Weight {
    int mg, eg;
};

// Material, by kind in the Kind order: pawn, rook, knight, bishop, queen.
EVAL_WEIGHT Weight PIECE_VALUE[5] = {{90, 120}, {470, 530}, {330, 300}, {345, 320}, {980, 960}};
// The game phase each piece stands for, and the phase of the opening set.
inline constexpr int PHASE_WEIGHT[5] = {0, 2, 1, 1, 4};
inline constexpr int PHASE_TOTAL = 24;

// Placement, built from a few shapes (see eval.cpp): pawns advancing (more
// in the centre), knights and bishops centralised, rooks on the seventh, the
// king sheltered in the middle game and central in the endgame.
EVAL_WEIGHT int PAWN_ADVANCE_CENTRE_MG = 3; // per rank, d and e files (c and f half)
EVAL_WEIGHT int PAWN_ADVANCE_EG = 0;        // per rank
EVAL_WEIGHT Weight KNIGHT_CENTRE = {25, 23}; // per step towards the centre
EVAL_WEIGHT Weight BISHOP_CENTRE = {9, 10};
EVAL_WEIGHT Weight QUEEN_CENTRE = {-12, 9};
EVAL_WEIGHT Weight ROOK_SEVENTH = {35, 30};
EVAL_WEIGHT int KING_CENTRE_EG = 26;
EVAL_WEIGHT int KING_HOME_CORNER_MG = 40; // on the back rank, on a wing
EVAL_WEIGHT int KING_ADVANCE_MG = 15;     // less per rank off the back rank

// Mobility per square reached (not held by an own piece nor attacked by an
// enemy pawn), around each kind's usual count.
EVAL_WEIGHT Weight KNIGHT_MOBILITY = {7, 6};
EVAL_WEIGHT Weight BISHOP_MOBILITY = {7, 8};
EVAL_WEIGHT Weight ROOK_MOBILITY = {6, 10};
EVAL_WEIGHT Weight QUEEN_MOBILITY = {4, -1};
EVAL_WEIGHT int KNIGHT_MOBILITY_MID = 4, BISHOP_MOBILITY_MID = 6, ROOK_MOBILITY_MID = 7,
                     QUEEN_MOBILITY_MID = 13;

// Pawn structure.
EVAL_WEIGHT Weight DOUBLED = {-25, -6};
EVAL_WEIGHT Weight ISOLATED = {-24, -5};
EVAL_WEIGHT Weight BACKWARD = {-21, -16};
// Passed pawns by relative rank (0 is the first rank).
EVAL_WEIGHT Weight PASSED[8] = {{0, 0}, {-10, -5}, {-7, 0}, {0, 15}, {15, 32}, {93, 107}, {158, 148}, {0, 0}};
// A passed pawn's endgame: per square of distance of each king from the
// square in front of it (the enemy's far is good), by relative rank.
EVAL_WEIGHT int PASSED_KING_DISTANCE[8] = {0, 0, -3, 9, 17, 14, 23, 0};
// Nothing stands in the passed pawn's way.
EVAL_WEIGHT Weight PASSED_FREE = {-10, 5};

// Pieces.
EVAL_WEIGHT Weight BISHOP_PAIR = {36, 93};
EVAL_WEIGHT Weight ROOK_OPEN_FILE = {36, 13};
EVAL_WEIGHT Weight ROOK_HALF_OPEN_FILE = {27, 21};

// King safety: attack units of the pieces that reach the king's zone, the
// penalty growing with their square; each own pawn sheltering the king.
EVAL_WEIGHT int KING_ATTACK_UNITS[5] = {0, 5, 4, 4, 4}; // by kind
EVAL_WEIGHT int KING_ATTACK_SCALE = 5;                  // units * units / this, middle game
EVAL_WEIGHT int KING_ATTACK_MAX = 500;
EVAL_WEIGHT int PAWN_SHELTER_MG = 6;

// Having the move.
EVAL_WEIGHT int TEMPO = 10;

// The placement tables and the pawn cache follow the weights again.
void weights_changed();

} // namespace modern_eval
