// The main search below the root: alpha-beta with a zero-window scheme, the
// transposition table, mate-distance bounds, a null move, one-ply extensions,
// futility pruning and razoring, and the quiescence search at depth 0.
#include <algorithm>

#include "core/genmoves.h"
#include "core/psqt.h"
#include "search/search.h"

namespace {

// Stored entries are not trusted this close to the fifty-move limit: the
// position they were stored for may have had more moves to go.
constexpr int TT_DISTRUST_CLOCK = 95;

} // namespace

void Search::check_clock()
{
    if (((nodes + qnodes) & 63) != 0)
        return;
    // Whoever started the search may end it; they are asked at most once a
    // millisecond.
    if (reporter) {
        const uint64_t now = now_ms();
        if (now != last_poll) {
            last_poll = now;
            if (reporter->stop_requested())
                throw SearchAborted{};
        }
    }
    if (node_limit != 0 && search_nodes + search_qnodes + nodes + qnodes >= node_limit)
        throw SearchAborted{};
    if (deadline == 0)
        return;
    // The first iteration runs past the deadline until it has had its floor
    // of time: a normal position completes it, an extreme one is cut short.
    const uint64_t now = now_ms();
    if (now >= deadline && (clock_armed || now >= iteration_start + FIRST_ITERATION_FLOOR_MS)) {
        timed_out = true;
        throw SearchAborted{};
    }
}

// 2^d for the depths that occur, as a sign-extended 32-bit shift in general.
void Search::add_history(const Move& m, int depth)
{
    const uint64_t inc = uint64_t(int64_t(int32_t(uint32_t(1) << (unsigned(depth) & 31))));
    uint64_t& h = history[m.from][m.to];
    h += inc;
    history_max = std::max(history_max, h);
}

Score Search::alpha_beta(const Board& b, int d, int p, MoveVector& pv, Score alpha, Score beta, bool null_ok)
{
    ++nodes;
    check_clock();

    // A stored result may settle the node, or narrow its window, when it is
    // deep enough and the position is not on the game or the current line.
    bool hit;
    const TTEntry& e = probe(b, hit);
    if (hit && e.depth >= d && b.half_move_clock < TT_DISTRUST_CLOCK && rt.find(b.hash) == rt.end()) {
        const Score s = score_from_tt(e.score, p);
        switch (e.bound) {
        case TT_EXACT:
            if (e.move != NULL_MOVE)
                pv.push(e.move);
            return s;
        case TT_LOWER:
            if (s >= alpha)
                alpha = s;
            break;
        case TT_UPPER:
            if (s < beta)
                beta = s;
            break;
        case TT_EMPTY: break;
        }
    }
    if (alpha >= beta)
        return alpha;

    visit(b);
    const Score r = alpha_beta_body(b, d, p, pv, alpha, beta, null_ok);
    unvisit(b);
    TORVIK_ASSERT(alpha <= beta);

    // A node with a best move always replaces the slot; one without only
    // fills a slot never written.
    if (pv.count > 0 || slot(b.hash).key == 0)
        store(b, pv.count > 0 ? pv.moves[0] : NULL_MOVE, r, d, bound_of(r, alpha, beta), p);
    if (pv.count > 0)
        add_history(pv.moves[0], d);
    return r;
}

Score Search::alpha_beta_body(const Board& b, int d, int p, MoveVector& pv, Score alpha, Score beta,
                              bool null_ok)
{
    TORVIK_ASSERT(pv.count == 0);
    const Color us = b.side();
    const bool in_chk = in_check(b, us);

    // Draws by rule. A mate stands even when it falls on the hundredth half
    // move, as in the game.
    if (b.half_move_clock >= 100 || is_triple_rep(b)) {
        if (in_chk && b.half_move_clock >= 100 && count_legal_moves(b) == 0)
            return Score(p - MATE);
        return 0;
    }

    // No line from here can do better than mating at once or worse than
    // being mated at once.
    alpha = std::max(alpha, Score(p - MATE));
    beta = std::min(beta, Score(MATE - p));
    if (alpha >= beta)
        return alpha;

    if (d <= 0)
        return quiesce(b, -1, p, alpha, beta);

    // Null move: if passing still holds beta, the node is good enough.
    const int R = d >= 6 ? 3 : 2;
    if (null_ok && !in_chk && pop_count(b.occupied) >= 12) {
        Board n = b;
        n.set_to_move(other_color(us));
        MoveVector npv;
        const Score v = Score(-alpha_beta(n, d - R - 1, p, npv, Score(-beta), Score(-beta + 1), false));
        if (v >= beta) {
            ++null_count;
            return v;
        }
    }

    MoveVector moves;
    gen_moves(b, moves);
    // The moves are tried in the order of order_moves: all are scored now,
    // and the best (the earliest among equals) is found by one scan, so that
    // a cut-off there spares sorting; without one, the rest are likely all to
    // be tried, and are sorted once.
    int scores[MoveVector::CAPACITY];
    score_moves(b, p, moves, scores);
    if (moves.count == 0)
        return in_chk ? Score(p - MATE) : Score(0);
    int first = 0;
    for (int q = 1; q < moves.count; ++q)
        if (scores[q] > scores[first])
            first = q;

    Score best = alpha;
    bool raised = false;
    int legal = 0;
    int dd = d;
    int k = moves.count;
    MoveVector cpv;
    const Color them = other_color(us);
    const Bitboard screen = screened_squares(b, us, in_chk);
    for (int i = 0; i < moves.count; ++i) {
        if (i == 1) {
            // The first move goes to the front, the others keep their order.
            std::rotate(moves.moves, moves.moves + first, moves.moves + first + 1);
            std::rotate(scores, scores + first, scores + first + 1);
            sort_by_score(moves.moves + 1, scores + 1, moves.count - 1);
        }
        const int j = i == 0 ? first : i;
        const Move& m = moves.moves[j];
        Board c{Board::Unset{}};
        if (!c.make_from<SIDE_TO_MOVE>(b, m, screen))
            continue;
        // The child's first look is at its table slot: start fetching it now.
        __builtin_prefetch(&slot(c.hash));
        ++legal;
        cpv.clear();
        if (p == 0 && b.hash == root_key) {
            root_move = m;
            root_moves_searched = legal;
        }

        const int16_t bal = int16_t(b.material[us] - b.material[them]);
        const int gain = m.is_capture() ? piece_value(m.captured()) - piece_value(m.piece()) / 10 : 0;
        const bool gives_check = in_check(c, c.side());
        const int ext = extension(b, m, in_chk);

        // Futility pruning at depth 1 and 2, razoring at depth 3, for quiet
        // play only and before any move has raised alpha.
        if (ext == 0 && !in_chk && !gives_check && !raised && m.promotion() == NULL_KIND) {
            if (dd == 1 && Score(bal + gain + 300) < alpha) {
                ++fut_count;
                continue;
            }
            if (dd == 2 && Score(bal + gain + 500) < alpha) {
                ++xft_count;
                continue;
            }
            if (dd == 3 && Score(bal + gain + 800) <= alpha) {
                ++rzr_count;
                dd = 2;
            }
        }

        // The first move with the full window; once alpha is raised, a zero
        // window first and the full one only when the move proves better.
        const int cd = dd + ext - 1;
        Score s;
        if (!raised) {
            s = Score(-alpha_beta(c, cd, p + 1, cpv, Score(-beta), Score(-alpha), true));
        } else {
            s = Score(-alpha_beta(c, cd, p + 1, cpv, Score(-alpha - 1), Score(-alpha), true));
            if (alpha < s && s < beta) {
                cpv.clear();
                s = Score(-alpha_beta(c, cd, p + 1, cpv, Score(-beta), Score(-alpha), true));
            }
        }

        if (s <= alpha)
            continue;
        best = alpha = s;
        pv.clear();
        pv.push(m);
        for (const Move& cm : cpv)
            pv.push(cm);
        if (p == 0 && b.hash == root_key) {
            root_line = pv; // the best root move so far, should the search be cut short
            root_score = s;
        }
        if (s < beta) {
            raised = true;
            continue;
        }
        update_killers(p, m, s, i);
        k = i;
        break;
    }

    // Every generated move left the king attacked: mate or stalemate.
    if (legal == 0)
        return in_chk ? Score(p - MATE) : Score(0);
    if (pv.count > 0 && dd <= 256)
        ++pv_hist[std::min(k, 9)];
    return best;
}

int Search::extension(const Board& b, const Move& m) { return extension(b, m, in_check(b, b.side())); }

int Search::extension(const Board& b, const Move& m, bool in_chk)
{
    int e = 0;
    const Move& last = b.last_move;
    if (in_chk)
        e = 1; // every move out of check
    else if (last.is_capture() && last.color != m.color && m.to == last.to)
        e = 1; // a recapture
    else if (m.piece() == PAWN && ((m.to >> 3) == 1 || (m.to >> 3) == 6))
        e = 1; // a pawn to its seventh rank
    ext_count += e;
    return e;
}
