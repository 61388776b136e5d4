#include "session/game.h"

#include <cstdio>

#include "core/genmoves.h"
#include "notation/notation.h"
#include "search/search.h"
#include "session/session.h"

void game_init()
{
    session.position = from_fen(START_FEN);
    session.engine_color = BLACK;
    session.engine_running = false;
    session.setboard_refused = false;
    session.history.clear();
}

void remember_move(const Board& before, bool recorded)
{
    std::vector<Session::Step>& h = session.history;
    // A position set by other means since the last step cuts the chain.
    if (!h.empty() && h.back().after_hash != before.hash)
        h.clear();
    h.push_back({before, session.position.hash, recorded});
}

void forget_moves() { session.history.clear(); }

namespace {

void refuse_position()
{
    std::fputs("tellusererror Illegal position\n", stdout);
    session.setboard_refused = true;
}

// WHITE and BLACK: a side to move that would leave the other side's king in
// check makes a position no game can reach; it is refused as SETBOARD refuses
// one, and the game stays as it was.
void set_side(Color side)
{
    Board b = session.position;
    b.set_to_move(side);
    if (in_check(b, other_color(side))) {
        refuse_position();
        return;
    }
    session.position = b;
    session.engine_color = other_color(side);
}

// Takes back the last n moves, or answers that it cannot and changes nothing.
void take_back(size_t n, const std::string& name)
{
    Session& s = session;
    std::vector<Session::Step>& h = s.history;
    bool possible = !s.setboard_refused && h.size() >= n;
    uint64_t key = s.position.hash;
    for (size_t i = 0; possible && i < n; ++i) {
        const Session::Step& step = h[h.size() - 1 - i];
        possible = step.after_hash == key;
        key = step.before.hash;
    }
    if (!possible) {
        std::printf("Error (command not legal now): %s\n", name.c_str());
        return;
    }
    RepetitionTable& rt = the_search().rt;
    for (size_t i = 0; i < n; ++i) {
        const Session::Step& step = h.back();
        if (step.recorded) {
            const auto entry = rt.find(s.position.hash);
            if (entry != rt.end() && --entry->second <= 0)
                rt.erase(entry);
        }
        s.position = step.before;
        h.pop_back();
    }
}

} // namespace

void cmd_black(const WordList&) { set_side(BLACK); }

void cmd_white(const WordList&) { set_side(WHITE); }

void cmd_undo(const WordList& words) { take_back(1, words[0]); }

void cmd_remove(const WordList& words) { take_back(2, words[0]); }

void cmd_force(const WordList&) { session.engine_running = false; }

// GO and PLAYOTHER ask the engine to play: they end analysis mode.
void cmd_go(const WordList&)
{
    session.engine_color = session.position.side();
    session.engine_running = true;
    session.analyzing = false;
}

// The engine takes the side that is not on move and leaves force mode: the
// user moves next and the engine answers.
void cmd_playother(const WordList&)
{
    session.engine_color = other_color(session.position.side());
    session.engine_running = true;
    session.analyzing = false;
}

void cmd_setboard(const WordList& words)
{
    // A FEN from outside is checked first. A refused one leaves the game as it
    // was, but the interface now believes in another position: moves are
    // refused until a new game or a good SETBOARD.
    const WordList fen(words.begin() + 1, words.end());
    Board b;
    if (!read_position(fen, false, b, session.chess960)) {
        refuse_position();
        return;
    }
    session.position = b;
    session.setboard_refused = false;
    forget_moves();
}

void cmd_fen(const WordList&) { std::printf("%s\n", to_fen(session.position).c_str()); }

void cmd_disp(const WordList&) { std::printf("%s\n", board_to_text(session.position).c_str()); }
