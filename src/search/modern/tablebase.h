// Syzygy endgame tablebases for the modern search, read through Debian's
// Fathom library: the tables of a path, checked before the library sees them;
// win-draw-loss probes inside the tree (after a capture or a pawn move) and
// the ranking of the root moves by distance to zeroing. A build without the
// library has no tables: every probe fails and the search plays on.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/board.h"
#include "core/move.h"
#include "core/util.h"
#include "search/modern/tt.h"

namespace modern::tablebase {

inline constexpr uint8_t CASTLING_RIGHTS =
    WHITE_MAY_CASTLE_QUEENSIDE | WHITE_MAY_CASTLE_KINGSIDE | BLACK_MAY_CASTLE_QUEENSIDE | BLACK_MAY_CASTLE_KINGSIDE;

// What the session sets between searches.
struct Settings {
    int cardinality = 0; // the most men probed: the probe limit, at most the largest table's
    int probe_depth = 1; // the least depth probed with that many men
    bool rule50 = true;  // wins and losses past the fifty-move rule count as draws
    int probe_limit = 7;
};
inline Settings settings;

// Whether this build reads tables at all.
bool supported();

// Loads the tables of `path`, folders joined by ':' (empty or "<empty>":
// none), in place of those loaded before; only between searches. Each folder
// or file left out, and what was found, is said to `say` in one line.
void set_path(const std::string& path, const std::function<void(const std::string&)>& say);
// The men of the largest table loaded (0: none).
int largest();
// Sets the probe limit (0 to 7) and with it the cardinality.
void set_probe_limit(int men);

// Whether a node of the search at `depth` is worth a probe: the fifty-move
// counter at zero, no castling rights, few enough men.
inline bool worth_probing(const Board& b, int depth)
{
    if (settings.cardinality == 0 || b.half_move_clock != 0 || (b.castle_flags & CASTLING_RIGHTS) != 0)
        return false;
    const int men = pop_count(b.occupied);
    return men < settings.cardinality || (men == settings.cardinality && depth >= settings.probe_depth);
}

// The value of b for its side to move, -2 (loss) to 2 (win), -1 and 1 for a
// loss or a win that the fifty-move rule turns into a draw; false when the
// position is not in the tables. Safe from any thread.
bool probe_wdl(const Board& b, int& wdl);

// A node's table value at `ply`: a win above every evaluation, shorter paths
// to it higher (a lower bound: a mate may be better), a loss its negation (an
// upper bound), a draw 0 (exact).
struct NodeValue {
    int score;
    Bound bound;
};
NodeValue node_value(int wdl, int ply);

// The root: each of `moves` (legal moves of b) ranked by the tables, higher
// better (moves of equal rank are left to the search), and the score to show
// for it; false when b is not in the tables or a probe fails. Main thread only.
struct RootRank {
    int rank;
    int score;
};
bool rank_root_moves(const Board& b, const std::vector<Move>& moves, std::vector<RootRank>& out);

} // namespace modern::tablebase
