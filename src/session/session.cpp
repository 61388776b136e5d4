#include "session/session.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>

#include "search/search.h"
#include "session/commands.h"
#include "session/game.h"

Session session;

namespace {


void write_prompt()
{
    if (!session.quiet && session.prompt)
        std::fputs(session.prompt, stdout);
}

// One poll of standard input that never blocks.
bool stdin_ready()
{
    pollfd p{STDIN_FILENO, POLLIN, 0};
    for (;;) {
        const int n = poll(&p, 1, 0);
        if (n >= 0)
            return n > 0;  // any revents: readable, hung up, error or closed
        if (errno != EINTR)
            return true;   // a failed test lets the next read report the failure
    }
}

// The idle pause of 100 ms. It ends early when input arrives, so a move sent by
// an interface is read at once instead of after the rest of the pause (at fast
// time controls a whole pause per move would cost the game on time).
void idle_pause()
{
    pollfd p{STDIN_FILENO, POLLIN, 0};
    poll(&p, 1, 100);
}

} // namespace

void session_init()
{
    game_init();
    // The one search, constructed by this first use.
    Search& search = the_search();
    search.show_thinking = true;
    search.output_format = 0;
    // Unbuffered input: a buffered stream could hold a whole line that poll no
    // longer sees, and the engine would think while a command waits.
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::ios::sync_with_stdio(true);
    session.xboard_mode = false;
    session.quiet = false;
    session.output_format = 0;
    session.prompt = "> ";
}

std::string banner()
{
    char buf[2048];
    std::snprintf(buf, sizeof buf, "%s (svn r%s)\n\n%s\n%s", ENGINE_TITLE, ENGINE_VERSION,
                  "Torvik comes with ABSOLUTELY NO WARRANTY.",
                  "Type \"help\" for the user commands, \"quit\" to leave.");
    return buf;
}

bool input_waiting()
{
    // At a console before XBOARD the question is whether a key press waits;
    // under an interface, whether its pipe (or the console) holds input. On
    // POSIX one poll answers both.
    if (session.xboard_mode)
        return stdin_ready();
    return stdin_ready();
}

void session_loop()
{
    if (!session.quiet)
        std::printf("%s\n", banner().c_str());
    write_prompt();
    for (;;) {
        // At most 4095 characters: a longer line arrives as several.
        if (!std::fgets(session.line_buffer, sizeof session.line_buffer, stdin))
            return;
        const size_t n = std::strlen(session.line_buffer);
        if (n && session.line_buffer[n - 1] == '\n')
            session.line_buffer[n - 1] = '\0';

        std::string line;
        try {
            line = session.line_buffer;
        } catch (const std::bad_alloc&) {
            return;
        }

        // An error raised inside a command ends that command only.
        bool go_on = true;
        try {
            go_on = dispatch(line);
        } catch (const std::string& error) {
            std::fprintf(stderr, "Error: %s\n", error.c_str());
        }
        if (!go_on)
            return;
        write_prompt();

        // Pending input always goes before the engine's turn.
        while (!input_waiting()) {
            engine_turn();
            idle_pause();
        }
    }
}
