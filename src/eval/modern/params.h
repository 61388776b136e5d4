// Every weight of the modern evaluation, in one place: a middle-game and an
// endgame value each (centipawns), blended by the material left on the board.
// A tuning build (TORVIK_TUNE) keeps them as variables, for the fit of
// train/texel_tune.cpp; call weights_changed() after changing them.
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
EVAL_WEIGHT int PAWN_ADVANCE_CENTRE_MG = 3;  // per rank, d and e files (c and f half)
EVAL_WEIGHT int PAWN_ADVANCE_EG = -3;        // per rank
EVAL_WEIGHT Weight KNIGHT_CENTRE = {16, 27}; // per step towards the centre
EVAL_WEIGHT Weight BISHOP_CENTRE = {1, 3};
EVAL_WEIGHT Weight QUEEN_CENTRE = {-21, 18};
EVAL_WEIGHT Weight ROOK_SEVENTH = {26, 21};
EVAL_WEIGHT int KING_CENTRE_EG = 17;
EVAL_WEIGHT int KING_HOME_CORNER_MG = 30; // on the back rank, on a wing
EVAL_WEIGHT int KING_ADVANCE_MG = 6;      // less per rank off the back rank

// Mobility per square reached (not held by an own piece nor attacked by an
// enemy pawn), around each kind's usual count.
EVAL_WEIGHT Weight KNIGHT_MOBILITY = {12, 4};
EVAL_WEIGHT Weight BISHOP_MOBILITY = {9, 6};
EVAL_WEIGHT Weight ROOK_MOBILITY = {7, 10};
EVAL_WEIGHT Weight QUEEN_MOBILITY = {5, 4};
EVAL_WEIGHT int KNIGHT_MOBILITY_MID = 4, BISHOP_MOBILITY_MID = 6, ROOK_MOBILITY_MID = 7,
                     QUEEN_MOBILITY_MID = 13;

// Pawn structure.
EVAL_WEIGHT Weight DOUBLED = {-32, -6};
EVAL_WEIGHT Weight ISOLATED = {-23, -14};
EVAL_WEIGHT Weight BACKWARD = {-30, -23};
// Passed pawns by relative rank (0 is the first rank).
EVAL_WEIGHT Weight PASSED[8] = {{0, 0}, {-6, -3}, {-16, -8}, {-9, 6}, {6, 23}, {65, 71}, {119, 96}, {0, 0}};
// A passed pawn's endgame: per square of distance of each king from the
// square in front of it (the enemy's far is good), by relative rank.
EVAL_WEIGHT int PASSED_KING_DISTANCE[8] = {0, 0, 1, 8, 13, 14, 14, 0};
// Nothing stands in the passed pawn's way.
EVAL_WEIGHT Weight PASSED_FREE = {-19, -4};
// From the fourth rank on, per rank past the third: the square in front is
// not attacked by the enemy, nor is any square on the way, the square in
// front is defended.
EVAL_WEIGHT Weight PASSED_SAFE_STOP = {-5, 6};
EVAL_WEIGHT Weight PASSED_SAFE_PATH = {7, 8};
EVAL_WEIGHT Weight PASSED_DEFENDED_STOP = {11, 12};
// An own rook or queen behind the passed pawn on its file.
EVAL_WEIGHT Weight ROOK_BEHIND_PASSER = {-4, 19};
// The enemy has only its king and pawns, and its king is outside the passed
// pawn's square: the pawn promotes unless the enemy promotes first.
EVAL_WEIGHT int UNSTOPPABLE_PASSER = 500;

// Pieces.
EVAL_WEIGHT Weight BISHOP_PAIR = {38, 97};
EVAL_WEIGHT Weight ROOK_OPEN_FILE = {42, 15};
EVAL_WEIGHT Weight ROOK_HALF_OPEN_FILE = {27, 27};

// King safety: attack units of the pieces that reach the king's zone, of
// the safe squares each kind could check from and of the zone's weak squares
// (attacked, and defended at most once, by the king or the queen only); the
// penalty grows with their square. Each own pawn sheltering the king.
EVAL_WEIGHT int KING_ATTACK_UNITS[5] = {0, 5, 4, 3, 3};   // by kind
EVAL_WEIGHT int SAFE_CHECK_UNITS[5] = {0, 14, 9, 9, 12};  // by kind, once a kind can check
EVAL_WEIGHT int KING_WEAK_SQUARE_UNITS = 4;
EVAL_WEIGHT int KING_ATTACK_WEIGHT = 39; // units * units * this / 256, middle game
EVAL_WEIGHT int KING_ATTACK_MAX = 500;
EVAL_WEIGHT int PAWN_SHELTER_MG = 7;

// Threats. An enemy piece attacked by a pawn that is itself safe (defended
// or not attacked), by kind of the piece attacked; pieces attacked by a minor
// piece (unless weak and not worth it) or by a rook when weakly defended, by
// kind; weak pieces next to the king; hanging pieces (attacked and not
// defended, or a piece attacked twice and defended once); a safe pawn push
// that would attack a piece.
EVAL_WEIGHT Weight THREAT_BY_SAFE_PAWN[5] = {{0, 0}, {48, 54}, {66, 34}, {51, 48}, {48, 31}};
EVAL_WEIGHT Weight THREAT_BY_MINOR[5] = {{2, 25}, {32, 35}, {34, 29}, {34, 32}, {40, 47}};
EVAL_WEIGHT Weight THREAT_BY_ROOK[5] = {{11, 29}, {7, 1}, {11, 29}, {21, 48}, {39, 18}};
EVAL_WEIGHT Weight THREAT_BY_KING = {7, 56};
EVAL_WEIGHT Weight HANGING = {26, 13};
EVAL_WEIGHT Weight THREAT_BY_PAWN_PUSH = {20, 14};

// Having the move.
EVAL_WEIGHT int TEMPO = 12;

// The placement tables and the pawn cache follow the weights again.
void weights_changed();

} // namespace modern_eval
