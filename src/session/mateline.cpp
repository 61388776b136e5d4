#include "session/mateline.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/genmoves.h"

namespace {

// The search of the rest of a line runs on the clock of the move: it may
// spend little, with a small table of its own.
constexpr uint64_t REST_SEARCH_NODES = 200000;
constexpr uint64_t REST_SEARCH_MS = 50;
constexpr uint64_t REST_TABLE_SLOTS = uint64_t(1) << 16;
constexpr int MAX_LINE_PLIES = 128;

// A classic search beside the one that plays: it shares nothing with it but
// the pawn cache, whose hits never change a score, so the game's search and
// its moves stay as they are.
Search& rest_search()
{
    static Search* search = [] {
        Search* s = new Search;
        s->resize_table(REST_TABLE_SLOTS);
        s->reporter = nullptr;
        s->show_thinking = false;
        return s;
    }();
    return *search;
}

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

// The move `search`'s table holds for b, when its slot holds b.
Move table_move(Search& search, const Board& b)
{
    const TTEntry& e = search.slot(b.hash);
    return e.key == b.hash ? legal_in(b, e.move) : NULL_MOVE;
}

// A line being carried on from `b`, its last position, towards `plies` plies.
struct Extension {
    const RepetitionTable& game;
    int plies;
    Board b;
    MoveVector line;
    std::vector<uint64_t> seen; // the positions of the line, from the root

    bool repeats(uint64_t key) const
    {
        const auto g = game.find(key);
        return (g != game.end() && g->second > 0) || std::find(seen.begin(), seen.end(), key) != seen.end();
    }
    // Plays m unless it is illegal or, as a move of the extension, returns
    // to a position seen before (the search's own line may).
    bool play(const Move& m, bool own = false)
    {
        Board c = b;
        if (!c.apply(m) || (!own && repeats(c.hash)))
            return false;
        b = c;
        seen.push_back(b.hash);
        line.push(m);
        return true;
    }
    // On from `search`'s table while it knows the way.
    void follow(Search& search)
    {
        while (line.count < plies) {
            const Move m = table_move(search, b);
            if (m == NULL_MOVE || !play(m))
                return;
        }
    }
};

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
    if (plies == 0 || pv.count >= plies || plies > MAX_LINE_PLIES)
        return;
    Extension x{game, plies, root, MoveVector(), {root.hash}};
    for (const Move& m : pv)
        if (!x.play(m, true))
            return;
    x.follow(the_search());
    // The rest, searched: the game and the line so far count for repetitions.
    if (x.line.count < plies && !is_checkmate(x.b)) {
        Search& rest = rest_search();
        rest.clear_table();
        rest.rt = game;
        for (size_t i = 0; i + 1 < x.seen.size(); ++i)
            ++rest.rt[x.seen[i]];
        rest.node_limit = REST_SEARCH_NODES;
        MoveVector found;
        rest.think(x.b, std::min(plies - x.line.count + 2, 99), REST_SEARCH_MS, found);
        rest.node_limit = 0;
        for (const Move& m : found)
            if (x.line.count >= plies || !x.play(m))
                break;
        x.follow(rest);
    }
    if (x.line.count == plies && is_checkmate(x.b))
        pv = x.line;
}
