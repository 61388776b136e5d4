#include "session/analysis.h"

#include <cstdio>

#include "core/genmoves.h"
#include "notation/notation.h"
#include "search/modern/modern.h"
#include "search/search.h"
#include "session/session.h"
#include "session/thinking.h"

namespace {

constexpr int ANALYSIS_DEPTH = 99;
constexpr uint64_t HINT_SEARCH_MS = 100;

// The position whose analysis ran to its last iteration, when `finished`.
bool finished = false;
uint64_t finished_key = 0;

// The session's one search that plays no move: up to ANALYSIS_DEPTH
// iterations, for `budget_ms` (0: until a line stops it), the thinking shown
// or not.
void think_about(const Board& b, uint64_t budget_ms, bool shown, MoveVector& pv)
{
    Search& search = the_search();
    if (session.search_mode == SearchMode::MODERN) {
        modern::Searcher& m = modern::searcher();
        m.reporter = search.reporter;
        m.show_thinking = shown;
        modern::Limits limits;
        limits.soft_ms = limits.hard_ms = budget_ms;
        pv = m.think(b, search.rt, limits);
        m.show_thinking = search.show_thinking;
        return;
    }
    const bool was_shown = search.show_thinking;
    search.show_thinking = shown;
    search.think(b, ANALYSIS_DEPTH, budget_ms, pv);
    search.show_thinking = was_shown;
}

} // namespace

void analysis_turn()
{
    const Session& s = session;
    // An interface that believes in a position the engine refused gets no analysis of it.
    if (s.uci_mode || s.setboard_refused || (finished && finished_key == s.position.hash))
        return;
    ThinkingOutput& out = thinking_output();
    out.begin_watch(Watch::ANALYSIS);
    MoveVector pv;
    think_about(s.position, 0, true, pv);
    finished = !out.end_watch();
    finished_key = s.position.hash;
}

void cmd_analyze(const WordList&)
{
    session.analyzing = true;
    session.engine_running = false;
    finished = false;
}

void cmd_exit(const WordList&)
{
    session.analyzing = false;
    session.engine_running = false;
}

void cmd_stat(const WordList&)
{
    ThinkingOutput::print_stat01(the_search(), session.position, thinking_output().ended_at);
}

void cmd_hint(const WordList&)
{
    const Board& b = session.position;
    if (session.setboard_refused || count_legal_moves(b) == 0)
        return;
    const ThinkingOutput& out = thinking_output();
    Move expected = NULL_MOVE;
    if (out.last_pv.count > 0 && out.last_root.hash == b.hash) {
        expected = out.last_pv[0];
    } else if (out.last_pv.count > 1) {
        Board after = out.last_root;
        if (after.apply(out.last_pv[0]) && after.hash == b.hash)
            expected = out.last_pv[1];
    }
    Move m;
    if (expected == NULL_MOVE || !find_legal_move(b, to_coord(expected), m)) {
        MoveVector pv;
        think_about(b, HINT_SEARCH_MS, false, pv);
        m = pv[0];
    }
    std::printf("Hint: %s\n", session_move_text(m).c_str());
}
