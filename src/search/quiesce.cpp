// The quiescence search: stand pat on the static evaluation or try the
// captures, best exchange first, until no capture improves the score.
#include <algorithm>

#include "core/genmoves.h"
#include "eval/eval.h"
#include "search/search.h"

Score Search::quiesce(const Board& b, int d, int p, Score alpha, Score beta)
{
    return quiesce(b, Mobility::of_board(b), d, p, alpha, beta);
}

Score Search::quiesce(const Board& b, const Mobility& mobility, int d, int p, Score alpha, Score beta)
{
    check_clock();
    ++qnodes;

    // Stand pat: the side to move may keep the static score (in check too).
    const Score e = Score(Eval(b).evaluate(mobility));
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
    // a known value, which then no other move can pass; the last move left
    // needs no value. A cut-off leaves the rest of the list unvalued; the
    // order tried is that of a full sort. Longer lists than a mask can hold
    // are sorted in full.
    int keys[MoveVector::CAPACITY];
    const bool lazy = n <= 64;
    uint64_t left = lazy ? ~uint64_t(0) >> (64 - n) : 0, inexact = left;
    if (lazy) {
        for (int i = 0; i < n; ++i)
            keys[i] = piece_value(captures.moves[i].captured());
    } else {
        for (int i = 0; i < n; ++i)
            keys[i] = see(b, captures.moves[i]);
        sort_by_score(captures, keys, n);
    }

    int k = n;
    const Bitboard screen = screened_squares(b, b.side());
    for (int i = 0; i < n; ++i) {
        int j = i;
        if (lazy) {
            for (;;) {
                j = first_square(left);
                if (!(left & (left - 1)))
                    break;
                for (Bitboard x = left & (left - 1); x; x &= x - 1) {
                    const int q = first_square(x);
                    if (keys[q] > keys[j])
                        j = q;
                }
                if (!(inexact & masks_0[j]))
                    break;
                keys[j] = see(b, captures.moves[j]);
                inexact &= ~masks_0[j];
            }
            left &= ~masks_0[j];
        }
        Board c{Board::Unset{}};
        if (!c.make_from<SIDE_TO_MOVE>(b, captures.moves[j], screen))
            continue;
        const Mobility next = mobility.after(b, c, captures.moves[j]);
        const Score v = Score(-quiesce(c, next, d - 1, p + 1, Score(-beta), Score(-best)));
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
