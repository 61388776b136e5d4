// The quiescence search: stand pat on the static evaluation or try the
// captures, best exchange first, until no capture improves the score.
#include <algorithm>

#include "core/genmoves.h"
#include "eval/eval.h"
#include "search/search.h"

Score Search::quiesce(const Board& b, int d, int p, Score alpha, Score beta)
{
    check_clock();
    ++qnodes;

    // Stand pat: the side to move may keep the static score (in check too).
    const Score e = Score(Eval(b).evaluate());
    Score best = std::max(e, alpha);
    if (best >= beta)
        return best;

    MoveVector captures;
    gen_captures(b, captures);
    const int n = captures.count;
    if (n == 0)
        return best;

    // Best exchange first; equal values keep their generation order.
    int values[MoveVector::CAPACITY];
    for (int i = 0; i < n; ++i)
        values[i] = see(b, captures.moves[i]);
    sort_by_score(captures, values, n);

    int k = n;
    const Bitboard exposing = exposing_squares(b, b.side());
    for (int i = 0; i < n; ++i) {
        Board c = b;
        if (!c.apply(captures.moves[i], exposing))
            continue;
        const Score v = Score(-quiesce(c, d - 1, p + 1, Score(-beta), Score(-best)));
        if (v >= best)
            best = v;
        if (best >= beta) {
            k = i;
            break;
        }
    }
    ++qpv_hist[std::min(k, 9)];
    return best;
}
