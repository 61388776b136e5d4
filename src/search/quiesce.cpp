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

    // Best exchange first; equal values keep their generation order. A
    // capture's exchange value is at most what it takes, so the values are
    // found lazily: each turn the highest of the known values and the bounds
    // of the unknown (the earliest among equals) is found exactly until it is
    // a known value, which then no other move can pass. A cut-off leaves the
    // rest of the list unvalued; the order tried is that of a full sort.
    int keys[MoveVector::CAPACITY];
    bool exact[MoveVector::CAPACITY];
    for (int i = 0; i < n; ++i) {
        keys[i] = piece_value(captures.moves[i].captured());
        exact[i] = false;
    }

    int k = n;
    const Bitboard exposing = exposing_squares(b, b.side());
    for (int i = 0; i < n; ++i) {
        // Moves i.. stay in generation order; the best of them comes to i.
        int j;
        for (;;) {
            j = i;
            for (int q = i + 1; q < n; ++q)
                if (keys[q] > keys[j])
                    j = q;
            if (exact[j])
                break;
            keys[j] = see(b, captures.moves[j]);
            exact[j] = true;
        }
        const Move m = captures.moves[j];
        const int key = keys[j];
        for (; j > i; --j) {
            captures.moves[j] = captures.moves[j - 1];
            keys[j] = keys[j - 1];
            exact[j] = exact[j - 1];
        }
        captures.moves[i] = m;
        keys[i] = key;
        exact[i] = true;

        Board c = b;
        if (!c.apply(m, exposing))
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
