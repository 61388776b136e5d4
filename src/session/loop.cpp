#include "session/loop.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <string>

#include "search/search.h"
#include "session/commands.h"
#include "session/game.h"
#include "session/input.h"
#include "session/session.h"
#include "session/thinking.h"

namespace {

void write_prompt()
{
    if (!session.quiet && session.prompt)
        std::fputs(session.prompt, stdout);
}

} // namespace

void session_init()
{
    game_init();
    // The one search, constructed by this first use.
    Search& search = the_search();
    search.show_thinking = true;
    search.output_format = 0;
    search.reporter = &thinking_output();
    // Unbuffered output, with C stdio and iostreams in step. Input is read
    // with read(2) and never buffered by a stream.
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::ios::sync_with_stdio(true);
    session.xboard_mode = false;
    session.quiet = false;
    session.output_format = 0;
    session.prompt = "> ";
}

void session_loop()
{
    if (!session.quiet)
        std::printf("%s\n", banner().c_str());
    write_prompt();
    std::string line;
    while (read_line(line)) {
        // The program-wide line buffer keeps the line, as the commands knew it.
        std::strncpy(session.line_buffer, line.c_str(), sizeof session.line_buffer - 1);

        // An error raised inside a command ends that command only.
        bool go_on = true;
        try {
            go_on = dispatch(line);
        } catch (const std::string& error) {
            std::fprintf(stderr, "Error: %s\n", error.c_str());
        } catch (const std::bad_alloc&) {
            std::fputs("Error: out of memory\n", stderr);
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
