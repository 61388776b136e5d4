#include "session/mateline.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/genmoves.h"
#include "search/modern/modern.h"

namespace {

// What the search of the rest of a line may spend: it runs on the clock of
// the move, so little.
constexpr uint64_t REST_SEARCH_NODES = 200000;
constexpr uint64_t REST_SEARCH_MS = 50;

// The legal move of b equal to m, or NULL_MOVE.
Move legal_in(const Board& b, const Move& m)
{
    if (m == NULL_MOVE)
        return NULL_MOVE;
    MoveVector moves(b);
    for (const Move& candidate : moves)
        if (candidate == m) {
            Board c = b;
            return c.apply(candidate) ? candidate : NULL_MOVE;
        }
    return NULL_MOVE;
}

// The classic table's move for b, when its slot holds b.
Move table_move(const Board& b)
{
    const TTEntry& e = the_search().slot(b.hash);
    return e.key == b.hash ? legal_in(b, e.move) : NULL_MOVE;
}

} // namespace

int mate_plies(Score score)
{
    const int magnitude = std::abs(int(score));
    return magnitude > MATE_BOUND ? MATE - magnitude : 0;
}

bool is_checkmate(const Board& b) { return count_legal_moves(b) == 0 && in_check(b, b.side()); }

void complete_mate_line(const Board& root, const RepetitionTable& game, Score score, MoveVector& pv)
{
    const int plies = mate_plies(score);
    if (plies == 0 || pv.count >= plies || plies > modern::MAX_PLY / 2)
        return;
    Board b = root;
    std::vector<uint64_t> seen{b.hash};
    for (const Move& m : pv) {
        if (!b.apply(m))
            return;
        seen.push_back(b.hash);
    }
    const auto repeats = [&](uint64_t key) {
        const auto g = game.find(key);
        return (g != game.end() && g->second > 0) || std::find(seen.begin(), seen.end(), key) != seen.end();
    };
    MoveVector line = pv;
    // From the table while it knows the way.
    while (line.count < plies) {
        const Move m = table_move(b);
        if (m == NULL_MOVE)
            break;
        Board c = b;
        c.apply(m);
        if (repeats(c.hash))
            break;
        b = c;
        seen.push_back(b.hash);
        line.push(m);
    }
    // The rest, searched: the game and the line so far count for repetitions.
    if (line.count < plies && !is_checkmate(b)) {
        RepetitionTable history = game;
        for (size_t i = 0; i + 1 < seen.size(); ++i)
            ++history[seen[i]];
        modern::Searcher& searcher = modern::searcher();
        SearchReporter* const reporter = searcher.reporter;
        const bool show = searcher.show_thinking;
        searcher.reporter = nullptr;
        searcher.show_thinking = false;
        modern::Limits limits;
        limits.depth = std::min(plies - line.count + 2, modern::MAX_PLY - 1);
        limits.nodes = REST_SEARCH_NODES;
        limits.hard_ms = REST_SEARCH_MS;
        const MoveVector rest = searcher.think(b, history, limits);
        searcher.reporter = reporter;
        searcher.show_thinking = show;
        for (const Move& m : rest) {
            if (line.count >= plies || !b.apply(m))
                break;
            line.push(m);
        }
    }
    if (line.count == plies && is_checkmate(b))
        pv = line;
}
