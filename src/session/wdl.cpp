#include "session/wdl.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/util.h"

namespace {

// Fitted by train/fit_wdl.py to 1.56M positions of the modern search's
// self-play (see the README): a(m) is the score that wins half the games with
// material m, b(m) how fast the chance grows around it, both cubics of m / 58.
constexpr double WDL_A[4] = {-649.379, 1785.008, -1619.286, 601.802};
constexpr double WDL_B[4] = {-144.739, 334.734, -197.923, 121.578};
constexpr int MATERIAL_MIN = 17, MATERIAL_MAX = 78;
constexpr double MATERIAL_SCALE = 58.0;
// Beyond this a score wins or loses for certain; it keeps exp() finite.
constexpr int SCORE_LIMIT = 4000;

double cubic(const double (&c)[4], double t) { return ((c[0] * t + c[1]) * t + c[2]) * t + c[3]; }

// The chance, in per mille, that a side scored `x` wins.
int win_per_mille(double x, double a, double b) { return int(std::lround(1000.0 / (1.0 + std::exp((a - x) / b)))); }

} // namespace

int wdl_material(const Board& b)
{
    int m = 0;
    for (Color c : {WHITE, BLACK})
        m += pop_count(b.pieces(c, PAWN)) + 3 * pop_count(b.pieces(c, KNIGHT)) + 3 * pop_count(b.pieces(c, BISHOP)) +
             5 * pop_count(b.pieces(c, ROOK)) + 9 * pop_count(b.pieces(c, QUEEN));
    return std::clamp(m, MATERIAL_MIN, MATERIAL_MAX);
}

Wdl wdl_of(Score score, int material)
{
    if (std::abs(int(score)) > MATE_BOUND)
        return score > 0 ? Wdl{1000, 0, 0} : Wdl{0, 0, 1000};
    const double t = std::clamp(material, MATERIAL_MIN, MATERIAL_MAX) / MATERIAL_SCALE;
    const double a = cubic(WDL_A, t), b = cubic(WDL_B, t);
    const double x = std::clamp<double>(score, -SCORE_LIMIT, SCORE_LIMIT);
    const int win = win_per_mille(x, a, b);
    const int loss = std::min(win_per_mille(-x, a, b), 1000 - win);
    return Wdl{win, 1000 - win - loss, loss};
}
