// Every weight of the modern evaluation, in one place: a middle-game and an
// endgame value each (centipawns), blended by the material left on the board.
#pragma once

namespace modern_eval {

struct Weight {
    int mg, eg;
};

// Material, by kind in the Kind order: pawn, rook, knight, bishop, queen.
inline constexpr Weight PIECE_VALUE[5] = {{90, 120}, {470, 530}, {330, 300}, {345, 320}, {980, 960}};
// The game phase each piece stands for, and the phase of the opening set.
inline constexpr int PHASE_WEIGHT[5] = {0, 2, 1, 1, 4};
inline constexpr int PHASE_TOTAL = 24;

// Placement, built from a few shapes (see eval.cpp): pawns advancing (more
// in the centre), knights and bishops centralised, rooks on the seventh, the
// king sheltered in the middle game and central in the endgame.
inline constexpr int PAWN_ADVANCE_CENTRE_MG = 5; // per rank, d and e files (c and f half)
inline constexpr int PAWN_ADVANCE_EG = 4;        // per rank
inline constexpr Weight KNIGHT_CENTRE = {10, 8}; // per step towards the centre
inline constexpr Weight BISHOP_CENTRE = {5, 5};
inline constexpr Weight QUEEN_CENTRE = {2, 6};
inline constexpr Weight ROOK_SEVENTH = {20, 15};
inline constexpr int KING_CENTRE_EG = 12;
inline constexpr int KING_HOME_CORNER_MG = 25; // on the back rank, on a wing
inline constexpr int KING_ADVANCE_MG = 30;     // less per rank off the back rank

// Mobility per square reached (not held by an own piece nor attacked by an
// enemy pawn), around each kind's usual count.
inline constexpr Weight KNIGHT_MOBILITY = {4, 4};
inline constexpr Weight BISHOP_MOBILITY = {5, 5};
inline constexpr Weight ROOK_MOBILITY = {2, 4};
inline constexpr Weight QUEEN_MOBILITY = {1, 2};
inline constexpr int KNIGHT_MOBILITY_MID = 4, BISHOP_MOBILITY_MID = 6, ROOK_MOBILITY_MID = 7,
                     QUEEN_MOBILITY_MID = 13;

// Pawn structure.
inline constexpr Weight DOUBLED = {-10, -20};
inline constexpr Weight ISOLATED = {-10, -15};
inline constexpr Weight BACKWARD = {-6, -8};
// Passed pawns by relative rank (0 is the first rank).
inline constexpr Weight PASSED[8] = {{0, 0}, {5, 10}, {8, 15}, {15, 30}, {30, 55}, {50, 95}, {80, 150}, {0, 0}};
// A passed pawn's endgame: per square of distance of each king from the
// square in front of it (the enemy's far is good), by relative rank.
inline constexpr int PASSED_KING_DISTANCE[8] = {0, 0, 1, 2, 4, 6, 8, 0};
// Nothing stands in the passed pawn's way.
inline constexpr Weight PASSED_FREE = {5, 20};

// Pieces.
inline constexpr Weight BISHOP_PAIR = {30, 50};
inline constexpr Weight ROOK_OPEN_FILE = {25, 10};
inline constexpr Weight ROOK_HALF_OPEN_FILE = {12, 6};

// King safety: attack units of the pieces that reach the king's zone, the
// penalty growing with their square; each own pawn sheltering the king.
inline constexpr int KING_ATTACK_UNITS[5] = {0, 3, 2, 2, 5}; // by kind
inline constexpr int KING_ATTACK_SCALE = 4;                  // units * units / this, middle game
inline constexpr int KING_ATTACK_MAX = 500;
inline constexpr int PAWN_SHELTER_MG = 12;

// Having the move.
inline constexpr int TEMPO = 10;

} // namespace modern_eval
