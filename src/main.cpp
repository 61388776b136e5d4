// Program entry: start-up in its fixed order, then the session loop; or, for
// `torvik bench`, the fixed benchmark alone.
#include <cstdio>
#include <string>

#include "core/gentables.h"
#include "session/loop.h"
#include "session/session.h"
#include "tools/benchmark.h"

int main(int argc, char** argv)
{
    try {
        session.program_path = argc > 0 && argv[0] ? argv[0] : "";
        init_tables();
        if (argc > 1 && argv[1] && std::string(argv[1]) == "bench")
            return command_line_bench();
        session_init();
        session_loop();
    } catch (const std::string& error) {
        // Last resort: the session catches the errors of its commands itself.
        std::fprintf(stderr, "Caught exception at top level: %s\n", error.c_str());
    }
    return 0;
}
