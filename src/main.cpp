// Program entry: the command-line arguments, start-up in its fixed order, then
// the session loop; or, for `torvik bench` and `torvik "genfens ..." quit`,
// those commands alone.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/gentables.h"
#include "search/modern/tablebase.h"
#include "session/loop.h"
#include "session/session.h"
#include "tools/benchmark.h"
#include "tools/openings.h"

namespace {

// Exit status for a bad command line; both returns that use it come before init_tables, so no
// command has run by then.
constexpr int USAGE_ERROR = 2;

void print_help(const char* program)
{
    std::printf("Usage: %s [--search=classic|modern] [bench]\n"
                "\n"
                "  --search=classic   play with the classic search (the default)\n"
                "  --search=modern    play with the modern search\n"
                "  --help             print this text and exit\n"
                "  bench              search the fixed benchmark positions with both searches and\n"
                "                     print the node count and speed, then exit\n"
                "\n"
                "Without bench, the engine reads commands from standard input: console commands\n"
                "(\"help\" lists them), xboard (\"xboard\") or UCI (\"uci\").\n",
                program);
    if (!modern::tablebase::supported())
        std::printf("\nThis build has no tablebase support (it was built without libfathom-dev).\n");
}

} // namespace

// The whole command line is read before any command runs, so bench, genfens and quit may come in
// any order. Help and errors act at the first such argument: "--help junk" exits with 0 and never
// looks at junk.
int main(int argc, char** argv)
{
    // The handler below takes std::string, the type that to_kind throws; exceptions of other types
    // pass through it.
    try {
        session.program_path = argc > 0 && argv[0] ? argv[0] : "";
        // This points into session.program_path, so that string must stay unchanged while program
        // is in use.
        const char* program = session.program_path.empty() ? "torvik" : session.program_path.c_str();
        bool bench = false;
        // OpenBench's data generation passes `genfens ...` as one word.
        std::string genfens;
        bool quit = false;
        for (int i = 1; i < argc; ++i) {
            // A null or empty argument becomes "", which matches no branch and ends as a usage
            // error.
            const std::string arg = argv[i] ? argv[i] : "";
            const std::string search_prefix = "--search=";
            if (arg == "bench") {
                bench = true;
            } else if (arg.compare(0, 8, "genfens ") == 0 || arg == "genfens") {
                // The word is kept whole, command name included, so a bare "genfens" is not empty
                // and still reaches its command.
                genfens = arg;
            } else if (arg == "quit") {
                quit = true; // no session after the command line's commands
            } else if (arg == "--help" || arg == "-h") {
                print_help(program);
                return 0;
            } else if (arg.compare(0, search_prefix.size(), search_prefix) == 0) {
                if (!parse_search_mode(arg.substr(search_prefix.size()), session.search_mode)) {
                    std::fprintf(stderr, "%s: --search is classic or modern, not '%s'\n", program,
                                 arg.substr(search_prefix.size()).c_str());
                    return USAGE_ERROR;
                }
            } else {
                std::fprintf(stderr, "%s: unknown argument '%s' (try --help)\n", program, arg.c_str());
                return USAGE_ERROR;
            }
        }
        // Genfens and bench run without session_init, so the tables have to be ready before
        // either.
        init_tables();
        if (!genfens.empty()) {
            // A successful genfens goes on to bench when both are given; otherwise its status ends
            // the program, with or without quit.
            const int status = command_line_genfens(genfens, program);
            if (status != 0 || !bench)
                return status;
        }
        if (bench)
            return command_line_bench();
        // Reached only without genfens and bench: quit alone ends here, before the session starts.
        if (quit)
            return 0;
        session_init();
        session_loop();
    } catch (const std::string& error) {
        // Last resort: the session catches the errors of its commands itself.
        std::fprintf(stderr, "Caught exception at top level: %s\n", error.c_str());
    }
    return 0;
}
