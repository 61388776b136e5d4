#include "session/play.h"

#include <cstdio>

#include "core/genmoves.h"
#include "notation/notation.h"
#include "search/search.h"
#include "session/analysis.h"
#include "session/game.h"
#include "session/session.h"
#include "session/thinking.h"

GameStatus game_status()
{
    const Board& b = session.position;
    const bool moves_left = count_legal_moves(b) != 0;
    // A mate stands even when it falls on the hundredth half move.
    if (!moves_left && in_check(b, b.side()))
        return b.to_move == BLACK ? GAME_WIN_WHITE : GAME_WIN_BLACK;
    if (the_search().is_draw_by_rule(b) || !moves_left)
        return GAME_DRAW;
    return GAME_IN_PROGRESS;
}

void report_result(GameStatus status)
{
    switch (status) {
    case GAME_WIN_WHITE: std::fputs("1-0 {White mates}\n", stdout); break;
    case GAME_WIN_BLACK: std::fputs("0-1 {Black mates}\n", stdout); break;
    case GAME_DRAW: std::fputs("1/2-1/2 {Draw}\n", stdout); break;
    case GAME_IN_PROGRESS: break;
    }
    session.engine_running = false;
}

bool engine_due()
{
    const Session& s = session;
    // Paused, or analysing, it makes no move of its own.
    if (s.paused || s.analyzing)
        return false;
    // An interface that believes in a position the engine refused gets no moves from it.
    if (!s.engine_running || s.setboard_refused || s.position.to_move != s.engine_color)
        return false;
    return !the_search().is_draw_by_rule(s.position) && count_legal_moves(s.position) != 0;
}

modern::Searcher& session_modern_search()
{
    modern::Searcher& m = modern::searcher();
    m.reporter = the_search().reporter;
    m.show_thinking = the_search().show_thinking;
    return m;
}

Move engine_move(const Board& b)
{
    Search& search = the_search();
    if (session.search_mode == SearchMode::MODERN)
        return session_modern_search().choose_move(b, search.rt, search);
    return search.choose_move(b);
}

void new_game_searches()
{
    the_search().reset();
    modern::searcher().new_game();
}

void engine_turn()
{
    Session& s = session;
    Search& search = the_search();
    if (s.paused)
        return;
    if (s.analyzing) {
        analysis_turn();
        return;
    }
    if (!engine_due())
        return;

    // While it thinks on its move, an interface may ask for the move now.
    thinking_output().begin_watch(Watch::OWN_MOVE);
    const Move m = engine_move(s.position);
    thinking_output().end_watch();
    thinking_output().move_now = false;
    TORVIK_ASSERT(m != NULL_MOVE);
    const Board before = s.position;
    const bool applied = s.position.apply(m);
    TORVIK_ASSERT(applied);
    search.record_position(s.position);
    remember_move(before, true);
    std::printf("move %s\n", session_move_text(m).c_str());

    const GameStatus status = game_status();
    if (status != GAME_IN_PROGRESS)
        report_result(status);
}

bool engine_move_now()
{
    if (!engine_due())
        return false;
    thinking_output().move_now = true;
    engine_turn();
    return true;
}

void cmd_move(const WordList& words)
{
    const std::string word = words.size() > 1 ? words[1] : std::string();
    Move m;
    if (session.setboard_refused || !find_session_move(session.position, word, m)) {
        std::printf("Illegal move: %s\n", word.c_str());
        return;
    }
    const Board before = session.position;
    session.position.apply(m);
    the_search().record_position(session.position);
    remember_move(before, true);
    // In analysis mode the engine plays no game, so it claims no result.
    const GameStatus status = game_status();
    if (status != GAME_IN_PROGRESS && !session.analyzing)
        report_result(status);
}

void cmd_new(const WordList&)
{
    session.chess960 = false;
    session.position = from_fen(START_FEN);
    session.setboard_refused = false;
    forget_moves();
    new_game_searches();
    // The table's pages are touched now rather than during the first move.
    the_search().touch_table();
    session.engine_color = BLACK;
    session.engine_running = true;
    session.paused = false;
}

void cmd_pause(const WordList&) { session.paused = true; }

void cmd_resume(const WordList&) { session.paused = false; }

SetAsideRepetitions::SetAsideRepetitions(Search& search) : search_(search) { saved_.swap(search_.rt); }

SetAsideRepetitions::~SetAsideRepetitions() { saved_.swap(search_.rt); }

void cmd_playself(const WordList&)
{
    Session& s = session;
    Search& search = the_search();
    s.position = from_fen(START_FEN);
    s.setboard_refused = false;
    forget_moves();
    s.engine_running = true;
    search.set_fixed_time(1000);
    const SetAsideRepetitions fresh_history(search);
    // The moves are not recorded, so the game ends by mate, stalemate or the fifty-move rule.
    while (game_status() == GAME_IN_PROGRESS) {
        std::printf("%s\n\n", board_to_text(s.position).c_str());
        s.position.apply(engine_move(s.position));
    }
    std::printf("%s\n\n", board_to_text(s.position).c_str());
    report_result(game_status());
    s.engine_running = false;
}
