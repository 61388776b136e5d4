#include "session/game.h"

#include <cstdio>

#include "notation/notation.h"
#include "session/session.h"

void game_init()
{
    session.position = from_fen(START_FEN);
    session.engine_color = BLACK;
    session.engine_running = false;
    session.setboard_refused = false;
}

void cmd_black(const WordList&)
{
    session.position.set_to_move(BLACK);
    session.engine_color = WHITE;
}

void cmd_white(const WordList&)
{
    session.position.set_to_move(WHITE);
    session.engine_color = BLACK;
}

void cmd_force(const WordList&) { session.engine_running = false; }

void cmd_go(const WordList&)
{
    session.engine_color = session.position.side();
    session.engine_running = true;
}

void cmd_playother(const WordList&) { session.engine_color = other_color(session.engine_color); }

void cmd_setboard(const WordList& words)
{
    // A FEN from outside is checked first. A refused one leaves the game as it
    // was, but the interface now believes in another position: moves are
    // refused until a new game or a good SETBOARD.
    const WordList fen(words.begin() + 1, words.end());
    Board b;
    if (!read_position(fen, false, b)) {
        std::fputs("tellusererror Illegal position\n", stdout);
        session.setboard_refused = true;
        return;
    }
    session.position = b;
    session.setboard_refused = false;
}

void cmd_fen(const WordList&) { std::printf("%s\n", to_fen(session.position).c_str()); }

void cmd_disp(const WordList&) { std::printf("%s\n", board_to_text(session.position).c_str()); }
