#include "session/commands.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <iomanip>
#include <iostream>

#include "core/genmoves.h"
#include "core/perft.h"
#include "core/progress.h"
#include "eval/eval.h"
#include "notation/notation.h"
#include "notation/san.h"
#include "tools/epd.h"
#include "tools/mstats.h"
#include "tools/pawndump.h"
#include "tools/pgn.h"
#include "tools/psqgen.h"
#include "search/modern/tablebase.h"
#include "search/search.h"
#include "session/analysis.h"
#include "session/game.h"
#include "session/input.h"
#include "session/play.h"
#include "session/session.h"
#include "session/uci.h"

namespace {

constexpr int QUIT_CODE = 14;
// The most that CORES and MEMORY take (as UCI's Threads and Hash).
constexpr int MAX_CORES = 1024;
constexpr int MAX_MEMORY_MB = 4096;

// ---- Glue: each action reads its words, calls its subsystem and prints. ----

// Accepted and ignored: writes nothing, changes nothing.
void ignored(const WordList&) {}

void cmd_help(const WordList&);

void cmd_apply(const WordList& words)
{
    const std::string& text = word(words, 1);
    Move m;
    if (!find_session_move(session.position, text, m)) {
        std::printf("Illegal move: %s\n", text.c_str());
        return;
    }
    session.engine_running = false;
    const Board before = session.position;
    session.position.apply(m);
    remember_move(before, false);
}

void cmd_attacks(const WordList&)
{
    print_bitboard(session.position.attack_set(other_color(session.position.side())));
}

// DIV: one line per legal first move on the error stream.
void cmd_div(const WordList& words)
{
    const int depth = to_number(word(words, 1));
    std::vector<std::pair<Move, uint64_t>> lines;
    {
        Progress progress("DIV " + std::to_string(depth), "nodes");
        lines = divide(session.position, depth, progress);
    } // the progress line ends before the results
    for (const auto& [move, count] : lines)
        std::fprintf(stderr, "%s %" PRIu64 "\n", to_coord(move).c_str(), count);
}

void cmd_moves(const WordList&)
{
    MoveVector moves;
    gen_moves(session.position, moves);
    for (const Move& m : moves)
        std::printf("%s\n", to_san(session.position, m).c_str());
}

void cmd_dumppgn(const WordList&) { dump_pgn(); }

// EPD <record>: the runner gets the words after the command word and the
// game's running flag, which a bm test leaves clear.
void cmd_epd(const WordList& words)
{
    run_epd(WordList(words.begin() + 1, words.end()), session.engine_running);
}

// DUMPPAWNS plays on the game position and ends its games as the game does; a
// line arriving on standard input ends it, and the line is the next command.
// Like PLAYSELF, its games do not count the game's repetitions.
void cmd_dumppawns(const WordList&)
{
    const SetAsideRepetitions fresh_history(the_search());
    dump_pawns(session.position, [] { return game_status() == GAME_IN_PROGRESS; },
               [] { report_result(game_status()); }, input_waiting);
}

// Without a file name the generators do nothing.
void cmd_genmstats(const WordList& words)
{
    if (words.size() > 1)
        generate_mstats(words[1]);
}

void cmd_genpsq(const WordList& words)
{
    if (words.size() > 1)
        generate_psq(words[1]);
}

// The static evaluation of the game position, as a 16-bit score.
void cmd_eval(const WordList&) { std::printf("%i\n", int(int16_t(Eval(session.position).evaluate()))); }

void cmd_hash(const WordList&) { std::printf("%" PRIu64 "\n", session.position.hash); }

void cmd_perft(const WordList& words)
{
    int depth = to_number(word(words, 1));
    if (depth < 0)
        depth = 0;
    std::printf("Computing perft to depth %i...\n", depth);
    const uint64_t start = now_ms();
    uint64_t n;
    {
        Progress progress("PERFT " + std::to_string(depth), "nodes");
        n = progress.enabled() ? perft(session.position, depth, progress) : perft(session.position, depth);
    }
    const uint64_t elapsed = now_ms() - start;
    std::printf("moves = %" PRIu64 "\n", n);
    std::printf("%.2f seconds elapsed.\n", double(elapsed) / 1000.0);
}

void cmd_testhashing(const WordList&) { std::printf("%" PRIu32 "\n", test_hashing(session.position, 5)); }

void cmd_ping(const WordList& words) { std::printf("pong %s\n", word(words, 1).c_str()); }

void cmd_protover(const WordList&)
{
    std::fputs("feature ping=1\n"
               "feature setboard=1\n"
               "feature playother=1\n"
               "feature san=0\n"
               "feature usermove=1\n"
               "feature time=1\n"
               "feature draw=1\n"
               "feature sigint=0\n"
               "feature sigterm=1\n"
               "feature reuse=1\n"
               "feature analyze=1\n"
               "feature variants=\"normal,fischerandom\"\n"
               "feature smp=1\n"
               "feature memory=1\n",
               stdout);
    if (modern::tablebase::supported())
        std::puts("feature egt=\"syzygy\"");
    std::printf("feature myname=\"%s\"\n", session.program_path.c_str());
    std::fputs("feature colors=0\n"
               "feature ics=1\n"
               "feature name=1\n"
               "feature pause=1\n"
               "feature done=1\n",
               stdout);
}

// VARIANT fischerandom plays Chess960 until NEW or VARIANT normal; other
// variants are not played, and the command changes nothing for them.
void cmd_variant(const WordList& words)
{
    const std::string name = lower_case(word(words, 1));
    if (name == "fischerandom")
        session.chess960 = true;
    else if (name == "normal")
        session.chess960 = false;
}

void cmd_xboard(const WordList&)
{
    session.xboard_mode = true;
    session.output_format = 2;
    the_search().output_format = 2; // the search keeps its own copy of the output form
    session.quiet = true;
    std::printf("tellicsnoalias set 1 %s v%s\n", ENGINE_TITLE, ENGINE_VERSION);
    std::printf("tellicsnoalias kibitz Torvik! v%s says hello!\n", ENGINE_VERSION);
    // The table's pages are touched now, while the interface sets up, rather
    // than during the engine's first move.
    the_search().touch_table();
}

// The time commands and BENCH belong to the search.
// DTC: the time-control settings, one a line.
void cmd_dtc(const WordList&)
{
    const TimeControl& tc = the_search();
    std::printf("mode:            ");
    switch (tc.mode) {
    case CONVENTIONAL: std::printf("CONVENTIONAL"); break;
    case ICS: std::printf("ICS"); break;
    case EXACT: std::printf("EXACT"); break;
    }
    std::printf("\n");
    std::printf("moves_ptc:       %i\n", tc.moves_ptc);
    std::printf("time_ptc:        %" PRId64 "\n", tc.time_ptc);
    std::printf("increment:       %i\n", tc.increment);
    std::printf("fixed_time:      %" PRId64 "\n", tc.fixed_time);
    std::printf("fixed_depth:     %i\n", tc.fixed_depth);
    std::printf("time_remaining:  %" PRId64 "\n", tc.time_remaining);
    std::printf("moves_remaining: %i\n", tc.moves_remaining);
}
void cmd_level(const WordList& words) { the_search().level_command(words); }
void cmd_sd(const WordList& words) { the_search().sd_command(words); }
void cmd_st(const WordList& words) { the_search().st_command(words); }
void cmd_time(const WordList& words) { the_search().time_command(words); }
void cmd_bench(const WordList& words)
{
    if (session.search_mode != SearchMode::MODERN) {
        the_search().bench(session.position, words);
        return;
    }
    // The modern search to the same fixed depth, its thinking shown.
    modern::Limits limits;
    limits.depth = words.size() > 1 && all_digits(words[1]) ? std::max(1, to_number(words[1])) : 6;
    limits.threads = 1; // the same count every run
    session_modern_search().think(session.position, the_search().rt, limits);
}

// SEARCH [classic|modern]: the search the engine plays with, shown or set. It
// stands beside the command table, whose HELP lists the table's user commands only.
void cmd_search(const WordList& words)
{
    if (words.size() < 2) {
        std::printf("search %s\n", search_mode_name(session.search_mode));
        return;
    }
    SearchMode mode;
    if (!parse_search_mode(words[1], mode)) {
        std::printf("Error (search is classic or modern): %s\n", words[1].c_str());
        return;
    }
    session.search_mode = mode;
    std::printf("search %s\n", search_mode_name(mode));
}

// EGTPATH syzygy <path>: the modern search's tablebases (xboard sends it
// after feature egt). It stands beside the command table, as SEARCH does.
void cmd_egtpath(const WordList& words)
{
    const auto say = [](const std::string& text) {
        if (!session.xboard_mode)
            std::printf("%s\n", text.c_str());
        else if (text.compare(0, 6, "found ") == 0)
            std::printf("# %s\n", text.c_str());
        else
            std::printf("telluser %s\n", text.c_str());
    };
    if (lower_case(word(words, 1)) != "syzygy") {
        say("egtpath: only syzygy tables are read, not '" + word(words, 1) + "'");
        return;
    }
    std::string path;
    for (size_t i = 2; i < words.size(); ++i)
        path += (i > 2 ? " " : "") + words[i];
    modern::tablebase::set_path(path, say);
}

// CORES N: the modern search's threads (the classic search keeps to one).
void cmd_cores(const WordList& words)
{
    if (words.size() < 2 || !all_digits(words[1])) {
        std::printf("Error (cores needs a number of threads): %s\n", word(words, 1).c_str());
        return;
    }
    modern::searcher().set_threads(std::clamp(to_number(words[1]), 1, MAX_CORES));
}

// MEMORY N: the modern search's table at N megabytes. The classic search's
// table keeps its one size, which its play and its lines depend on.
void cmd_memory(const WordList& words)
{
    if (words.size() < 2 || !all_digits(words[1])) {
        std::printf("Error (memory needs a number of megabytes): %s\n", word(words, 1).c_str());
        return;
    }
    const uint64_t mb = uint64_t(std::clamp(to_number(words[1]), 1, MAX_MEMORY_MB));
    if (!modern::searcher().resize_table(mb))
        std::printf("Error (cannot allocate the table): %s\n", words[1].c_str());
}

} // namespace

// To wire a command, put its action in the last field (a short glue function
// above, or a function of its subsystem).
const Command commands[COMMAND_COUNT] = {
    {0, 0, "BLACK", "", "Set user to play black.", cmd_black},
    {1, 0, "DISP", "", "Print this position.", cmd_disp},
    {2, 0, "DTC", "", "Print time control settings.", cmd_dtc},
    {3, 0, "EVAL", "", "Print the static evaluation for this position.", cmd_eval},
    {4, 0, "FEN", "", "Print a FEN string for this position.", cmd_fen},
    {5, 0, "FORCE", "", "Freeze the engine.", cmd_force},
    {6, 0, "GO", "", "Set the engine running.", cmd_go},
    {7, 0, "HELP", "", "Print a help message.", cmd_help},
    {8, 0, "LEVEL", "<moves time increment>", "Set time controls", cmd_level},
    {9, 0, "MOVE", "<move>", "Make a move.", cmd_move},
    {10, 0, "MOVES", "", "Print a list of all legal moves.", cmd_moves},
    {11, 0, "NEW", "", "Start a new game.", cmd_new},
    {12, 0, "PLAYOTHER", "", "Swap the sides played by the engine and the user.", cmd_playother},
    {13, 0, "PLAYSELF", "", "Display play a computer vs. computer games.", cmd_playself},
    {14, 0, "QUIT", "", "Quit Torvik.", nullptr},
    {15, 0, "SD", "", "Set a fixed search depth limit.", cmd_sd},
    {16, 0, "SETBOARD", "<fen>", "Set the board from a FEN string.", cmd_setboard},
    {17, 0, "ST", "<time>", "Set a fixed time per move", cmd_st},
    {18, 0, "TIME", "<centiseconds>", "Set time remaining on the clock.", cmd_time},
    {19, 0, "WHITE", "", "Set user to play white.", cmd_white},
    {20, 1, "APPLY", "", "Apply a move.", cmd_apply},
    {21, 1, "ATTACKS", "", "Display a map of attacked squares.", cmd_attacks},
    {22, 1, "BENCH", "<depth>", "Analyze this position to a fixed depth.", cmd_bench},
    {23, 1, "DIV", "<depth>", "Compute div to a fixed depth", cmd_div},
    {24, 1, "DUMPPAWNS", "", "Dump a vector of pawns.", cmd_dumppawns},
    {25, 1, "DUMPPGN", "", "Read and dump a PGN file.", cmd_dumppgn},
    {26, 1, "EPD", "<epd>", "Evaluate an EPD string.", cmd_epd},
    {27, 1, "HASH", "", "Print the current position hash.", cmd_hash},
    {28, 1, "PERFT", "<depth>", "Compute perft to a fixed depth.", cmd_perft},
    {29, 1, "TESTHASHING", "", "Run a test on hash code generation.", cmd_testhashing},
    {30, 2, "GENMSTATS", "", "Generate statistics about material balance.", cmd_genmstats},
    {31, 2, "GENPSQ", "", "Generate piece square tables from a .pgn file.", cmd_genpsq},
    {32, 3, "ACCEPTED", "", "", ignored},
    {33, 3, "ANALYZE", "", "Analyze the position until EXIT.", cmd_analyze},
    {34, 3, "BK", "", "", ignored},
    {35, 3, "COMPUTER", "", "", ignored},
    {36, 3, "DRAW", "", "", ignored},
    {37, 3, "EASY", "", "", ignored},
    {38, 3, "EDIT", "", "", ignored},
    {39, 3, "HARD", "", "", ignored},
    {40, 3, "HINT", "", "Suggest a move.", cmd_hint},
    {41, 3, "ICS", "", "", ignored},
    {42, 3, "NAME", "", "", ignored},
    {43, 3, "NOPOST", "", "", ignored},
    {44, 3, "OTIM", "", "Command ignored.", ignored},
    {45, 3, "PAUSE", "", "Hold thinking and clock.", cmd_pause},
    {46, 3, "PING", "", "", cmd_ping},
    {47, 3, "POST", "", "", ignored},
    {48, 3, "PROTOVER", "", "", cmd_protover},
    {49, 3, "QMARK", "", "", ignored},
    {50, 3, "RANDOM", "", "", ignored},
    {51, 3, "RATING", "", "", ignored},
    {52, 3, "REJECTED", "", "", ignored},
    {53, 3, "REMOVE", "", "Take back the last two moves.", cmd_remove},
    {54, 3, "RESULT", "", "", ignored},
    {55, 3, "RESUME", "", "End a pause.", cmd_resume},
    {56, 3, "USERMOVE", "<move>", "Make a move.", cmd_move},
    {57, 3, "VARIANT", "", "", cmd_variant},
    {58, 3, "XBOARD", "", "Put Torvik in Xboard mode.", cmd_xboard},
    {59, 3, "UNDO", "", "Take back the last move.", cmd_undo},
};

namespace {

void cmd_help(const WordList&)
{
    const std::ios::fmtflags flags = std::cout.flags();
    std::cout << std::left << std::setfill('.');
    for (const Command& c : commands)
        if (c.category == 0)
            std::cout << std::setw(15) << c.name << std::setw(10) << c.help << '\n';
    std::cout << std::setfill(' ');
    std::cout.flags(flags);
}

} // namespace

bool dispatch(const std::string& line)
{
    if (session.uci_mode)
        return uci_dispatch(line);
    const WordList words = tokenize(line);
    if (words.empty())
        return true;

    const std::string upper = upper_case(words[0]);
    // At the console, "uci" switches to the Universal Chess Interface for good.
    if (upper == "UCI" && !session.xboard_mode) {
        uci_enter();
        return true;
    }
    // Words of analysis mode only: "." asks how the search stands, EXIT
    // ends the mode, and "?" (move now) has no move to hurry.
    if (session.analyzing) {
        if (words[0] == ".") {
            cmd_stat(words);
            return true;
        }
        if (upper == "EXIT") {
            cmd_exit(words);
            return true;
        }
        if (words[0] == "?")
            return true;
    }

    // Under xboard, "?" sent with the user's move, read before the engine began
    // to think on its reply: the engine moves now, as when "?" comes while it
    // thinks. At any other time "?" is no command.
    if (words[0] == "?" && session.xboard_mode && engine_move_now())
        return true;

    if (upper == "SEARCH") {
        cmd_search(words);
        return true;
    }
    if (upper == "EGTPATH") {
        cmd_egtpath(words);
        return true;
    }
    if (upper == "CORES" || upper == "MEMORY") {
        (upper == "CORES" ? cmd_cores : cmd_memory)(words);
        return true;
    }

    for (int i = 0; i < COMMAND_COUNT; ++i) {
        TORVIK_ASSERT(commands[i].code == i);
        if (upper != commands[i].name)
            continue;
        if (i == QUIT_CODE)
            return false;
        if (commands[i].action)
            commands[i].action(words);
        return true;
    }
    std::printf("Unrecognized command: %s\n", words[0].c_str());
    return true;
}
