#include "session/uci.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/genmoves.h"
#include "notation/notation.h"
#include "search/budget.h"
#include "search/modern/modern.h"
#include "search/modern/params.h"
#include "search/search.h"
#include "session/input.h"
#include "session/play.h"
#include "session/session.h"

namespace {

constexpr uint64_t MIB = uint64_t(1) << 20;
constexpr int64_t HASH_MIN_MB = 1;
constexpr int64_t HASH_MAX_MB = 4096;
// A whole game fits in a line; a longer one is refused whole.
constexpr size_t UCI_MAX_LINE = size_t(1) << 20;
constexpr int MAX_GO_DEPTH = 99;
// What a fixed move time keeps back for the interface's own delays (ms).
constexpr int64_t MOVETIME_MARGIN_MS = 10;

// Words joined by single spaces.
void append_word(std::string& text, const std::string& w)
{
    if (!text.empty())
        text += ' ';
    text += w;
}

void info_string(const std::string& text) { std::printf("info string %s\n", text.c_str()); }

// A move as UCI writes it: e2e4, e7e8q, e1g1.
std::string uci_move(const Move& m) { return lower_case(to_coord(m)); }

// A whole number of at most 18 digits with an optional sign.
bool parse_number(const std::string& text, int64_t& out)
{
    size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (i == text.size() || text.size() - i > 18)
        return false;
    for (size_t j = i; j < text.size(); ++j)
        if (!std::isdigit(static_cast<unsigned char>(text[j])))
            return false;
    out = std::strtoll(text.c_str(), nullptr, 10);
    return true;
}

// The default table, in whole megabytes.
int64_t default_hash_mb() { return int64_t(the_search().tt_size * sizeof(TTEntry) / MIB); }

// The state of a search started by go, as the input seen while it runs changes it.
struct GoState {
    bool waiting_for_stop = false; // infinite or ponder: bestmove only after stop or ponderhit
    bool pondering = false;
    bool stop_seen = false;
    uint64_t budget_ms = 0;        // the move's budget once the ponder move was played
    uint64_t modern_soft_ms = 0;   // the same for the modern search: its limits
    uint64_t modern_hard_ms = 0;
};

GoState go_state;

class UciReporter : public SearchReporter {
public:
    void search_begins(const Search&, const Board&) override {}
    void search_ends(const Search&) override {}
    void iteration_done(const Search& s, const IterationReport& it) override;
    void line_done(const LineReport& line) override;
    void lines_end(const LineReport& line) override;
    bool stop_requested() override;
};

UciReporter uci_reporter;
int64_t hash_mb = 0;
bool discarding_long_line = false;
// The start of the game the last good position command set up.
RepetitionTable game_history;

// A score as UCI writes it: "cp N" or "mate N", with its bound.
std::string uci_score(Score s, Bound bound)
{
    const int magnitude = std::abs(int(s));
    std::string score = magnitude > MATE_BOUND ? "mate " : "cp ";
    const int moves = (MATE - magnitude + 1) / 2;
    score += std::to_string(magnitude > MATE_BOUND ? (s > 0 ? moves : -moves) : int(s));
    if (bound == TT_LOWER)
        score += " lowerbound";
    else if (bound == TT_UPPER)
        score += " upperbound";
    return score;
}

std::string uci_line(const MoveVector& moves)
{
    std::string pv;
    for (const Move& m : moves)
        append_word(pv, uci_move(m));
    return pv;
}

void UciReporter::iteration_done(const Search& s, const IterationReport& it)
{
    const uint64_t nodes = s.search_nodes + s.search_qnodes;
    const uint64_t ms = now_ms() - s.search_start;
    std::printf("info depth %d score %s nodes %" PRIu64 " nps %" PRIu64 " time %" PRIu64 " pv %s\n", it.depth,
                uci_score(it.score, it.bound).c_str(), nodes, ms ? nodes * 1000 / ms : nodes * 1000, ms,
                uci_line(it.pv).c_str());
}

// The modern search's lines: the MultiPV index only when several are asked for.
void UciReporter::line_done(const LineReport& line)
{
    const std::string multipv = line.multipv_count > 1 ? " multipv " + std::to_string(line.multipv) : std::string();
    const uint64_t ms = line.time_ms;
    std::printf("info depth %d seldepth %d%s score %s nodes %" PRIu64 " nps %" PRIu64 " hashfull %d time %" PRIu64
                " pv %s\n",
                line.depth, line.seldepth, multipv.c_str(), uci_score(line.score, line.bound).c_str(), line.nodes,
                ms ? line.nodes * 1000 / ms : line.nodes * 1000, line.hashfull, ms, uci_line(line.pv).c_str());
}

// The last line: the one the move played comes from.
void UciReporter::lines_end(const LineReport& line) { line_done(line); }

// A line that arrives while a search runs or waits for stop: answered at once
// when it is about the search, kept for afterwards otherwise.
bool answer_while_thinking(const std::string& line)
{
    if (go_state.stop_seen)
        return false; // after stop, everything waits for bestmove
    const WordList words = tokenize(line);
    const std::string command = words.empty() ? std::string() : lower_case(words[0]);
    if (command == "isready") {
        std::puts("readyok");
        return true;
    }
    if (command == "quit")
        std::exit(0);
    if (command == "stop") {
        go_state.stop_seen = true;
        return true;
    }
    if (command == "ponderhit" && go_state.pondering) {
        // The time since go ponder counts as thinking already done.
        go_state.pondering = false;
        go_state.waiting_for_stop = false;
        if (session.search_mode == SearchMode::MODERN) {
            modern::searcher().set_time(go_state.modern_soft_ms, go_state.modern_hard_ms);
            return true;
        }
        Search& s = the_search();
        s.deadline = s.search_start + go_state.budget_ms;
        return true;
    }
    return false;
}

// The interface has gone (its lines all answered or kept): the search and the
// program end as at quit.
void end_if_input_ended()
{
    if (input_ended())
        std::exit(0);
}

bool UciReporter::stop_requested()
{
    answer_arrived_lines(answer_while_thinking);
    if (go_state.stop_seen)
        return true;
    end_if_input_ended();
    return false;
}

void cmd_uci()
{
    std::printf("id name Torvik %s\n", ENGINE_VERSION);
    std::puts("id author the Torvik developers");
    std::printf("option name Hash type spin default %" PRId64 " min %" PRId64 " max %" PRId64 "\n", default_hash_mb(),
                HASH_MIN_MB, HASH_MAX_MB);
    std::puts("option name Clear Hash type button");
    std::puts("option name Threads type spin default 1 min 1 max 1");
    std::puts("option name Ponder type check default false");
    std::puts("option name Search type combo default classic var classic var modern");
    int tunables = 0;
    const modern::TunableParam* params = modern::tunable_params(tunables);
    for (int i = 0; i < tunables; ++i)
        std::printf("option name %s type spin default %d min %d max %d\n", params[i].name, params[i].default_value,
                    params[i].min, params[i].max);
    std::puts("uciok");
}

void set_hash(const std::string& value)
{
    int64_t mb;
    if (value.empty() || !parse_number(value, mb)) {
        info_string("Hash needs a number of megabytes, not '" + value + "'");
        return;
    }
    mb = std::clamp(mb, HASH_MIN_MB, HASH_MAX_MB);
    // The largest power of two of slots that fits.
    uint64_t slots = 1;
    while (slots * 2 * sizeof(TTEntry) <= uint64_t(mb) * MIB)
        slots *= 2;
    if (!the_search().resize_table(slots)) {
        info_string("Hash: cannot allocate " + std::to_string(mb) + " MB; the table stays at " +
                    std::to_string(hash_mb) + " MB");
        return;
    }
    if (!modern::searcher().resize_table(uint64_t(mb))) {
        info_string("Hash: cannot allocate " + std::to_string(mb) + " MB for the modern search; its table stays at " +
                    std::to_string(modern::searcher().table_mb()) + " MB");
    }
    hash_mb = mb;
    the_search().fill_table();
}

// A tuning build's parameter; false when `key` names none.
bool set_tunable(const std::string& key, const std::string& name, const std::string& value)
{
    int count = 0;
    const modern::TunableParam* params = modern::tunable_params(count);
    for (int i = 0; i < count; ++i) {
        if (lower_case(params[i].name) != key)
            continue;
        int64_t v;
        if (value.empty() || !parse_number(value, v)) {
            info_string(name + " needs a number, not '" + value + "'");
            return true;
        }
        *params[i].value = int(std::clamp<int64_t>(v, params[i].min, params[i].max));
        modern::params_changed();
        return true;
    }
    return false;
}

void cmd_setoption(const WordList& words)
{
    // setoption name <words> [value <words>]
    if (words.size() < 3 || lower_case(words[1]) != "name") {
        info_string("setoption needs: setoption name <name> [value <value>]");
        return;
    }
    std::string name, value;
    size_t i = 2;
    for (; i < words.size() && lower_case(words[i]) != "value"; ++i)
        append_word(name, words[i]);
    for (++i; i < words.size(); ++i)
        append_word(value, words[i]);
    const std::string key = lower_case(name);
    if (key == "hash")
        set_hash(value);
    else if (key == "clear hash") {
        the_search().clear_table();
        modern::searcher().clear_table();
    } else if (key == "search") {
        if (!parse_search_mode(value, session.search_mode))
            info_string("Search is classic or modern, not '" + value + "'");
    }
    else if (key == "threads") {
        if (value != "1")
            info_string("Threads: only 1 is supported");
    } else if (key == "ponder") {
        if (lower_case(value) != "true" && lower_case(value) != "false")
            info_string("Ponder is true or false, not '" + value + "'");
    } else if (!set_tunable(key, name, value)) {
        info_string("unknown option: " + name);
    }
}

void new_game()
{
    new_game_searches();
    session.position = from_fen(START_FEN);
    session.setboard_refused = false;
    session.engine_running = false;
    game_history.clear();
}

// position startpos|fen <FEN> [moves m1 m2 ...]: all of it, or nothing.
void cmd_position(const WordList& words)
{
    const std::string how = lower_case(word(words, 1));
    size_t i = 2;
    Board b;
    if (how == "startpos") {
        b = from_fen(START_FEN);
    } else if (how == "fen") {
        WordList fen;
        for (; i < words.size() && lower_case(words[i]) != "moves"; ++i)
            fen.push_back(words[i]);
        std::string text;
        for (const std::string& w : fen)
            append_word(text, w);
        if (fen.empty() || !read_position(fen, false, b)) {
            info_string("illegal position: " + text + "; the position stays as it was");
            return;
        }
    } else {
        info_string("position needs startpos or fen, not '" + word(words, 1) + "'");
        return;
    }
    if (i < words.size() && lower_case(words[i]) != "moves") {
        info_string("position: 'moves' expected, not '" + words[i] + "'; the position stays as it was");
        return;
    }
    // The moves are the game: each position they reach counts for repetitions.
    RepetitionTable history;
    for (++i; i < words.size(); ++i) {
        Move m;
        if (!find_legal_move(b, words[i], m)) {
            info_string("illegal move: " + words[i] + "; the position stays as it was");
            return;
        }
        b.apply(m);
        ++history[b.hash];
    }
    session.position = b;
    session.setboard_refused = false;
    game_history.swap(history);
}

// What a go command asks for.
struct GoLimits {
    GameClock clock;           // the engine's clock, increment and moves to go
    bool own_clock = false;    // the engine's time was given
    bool other_clock = false;  // the opponent's time was given
    int64_t other_time = 0;    // the opponent's time, should the engine's be missing
    int64_t movetime = -1;
    int64_t depth = MAX_GO_DEPTH;
    int64_t nodes = 0;
    int64_t mate = 0;
    bool infinite = false;
    bool ponder = false;

    bool clock_given() const { return own_clock || other_clock || movetime >= 0; }
};

// The words of go; a word it does not know, or a number it cannot read, is
// named in an info string and passed over.
GoLimits parse_go(const WordList& words, bool white)
{
    GoLimits go;
    int64_t ignored = 0; // the increment of the opponent
    const struct {
        const char* key;
        int64_t* field;
    } numbers[] = {
        {"wtime", white ? &go.clock.time_left : &go.other_time},
        {"btime", white ? &go.other_time : &go.clock.time_left},
        {"winc", white ? &go.clock.increment : &ignored},
        {"binc", white ? &ignored : &go.clock.increment},
        {"movestogo", &go.clock.moves_to_go},
        {"movetime", &go.movetime},
        {"depth", &go.depth},
        {"nodes", &go.nodes},
        {"mate", &go.mate},
    };
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string key = lower_case(words[i]);
        if (key == "infinite" || key == "ponder") {
            (key == "infinite" ? go.infinite : go.ponder) = true;
            continue;
        }
        if (key == "searchmoves") {
            info_string("searchmoves is not supported; searching every move");
            while (i + 1 < words.size() && words[i + 1].size() >= 4 &&
                   std::isdigit(static_cast<unsigned char>(words[i + 1][1])))
                ++i;
            continue;
        }
        const auto number = std::find_if(std::begin(numbers), std::end(numbers),
                                         [&](const auto& n) { return key == n.key; });
        if (number == std::end(numbers)) {
            info_string("go: unknown word '" + words[i] + "'");
            continue;
        }
        int64_t value;
        if (i + 1 >= words.size() || !parse_number(words[i + 1], value)) {
            info_string("go: " + key + " needs a number" +
                        (i + 1 < words.size() ? ", not '" + words[i + 1] + "'" : std::string()));
            continue;
        }
        *number->field = value;
        go.own_clock = go.own_clock || number->field == &go.clock.time_left;
        go.other_clock = go.other_clock || number->field == &go.other_time;
        ++i;
    }
    if (go.mate > 0)
        go.depth = std::min<int64_t>(go.depth, 2 * go.mate);
    return go;
}

void cmd_go(const WordList& words)
{
    Search& search = the_search();
    const Board& b = session.position;
    GoLimits go = parse_go(words, b.side() == WHITE);

    // A clock given is a clock, even a run-out one; with only the opponent's
    // given, the engine's is taken to be the same.
    if (!go.own_clock)
        go.clock.time_left = go.other_time;
    go.clock.time_left = std::max<int64_t>(go.clock.time_left, 0);
    uint64_t budget = 0;
    if (go.movetime >= 0)
        budget = uint64_t(std::max<int64_t>(1, go.movetime - MOVETIME_MARGIN_MS));
    else if (go.clock_given())
        budget = uint64_t(move_budget(go.clock));
    const bool limited = go.clock_given() || go.nodes > 0 || go.depth != MAX_GO_DEPTH;
    go_state = GoState{};
    go_state.pondering = go.ponder;
    go_state.waiting_for_stop = go.ponder || go.infinite || !limited;
    go_state.budget_ms = budget;

    // The game's history counts in the search, as in a game played move by move.
    search.rt = game_history;
    search.node_limit = go.nodes > 0 ? uint64_t(go.nodes) : 0;
    search.show_thinking = true;
    MoveVector pv;
    const int depth = int(std::clamp<int64_t>(go.depth, 1, MAX_GO_DEPTH));
    if (session.search_mode == SearchMode::MODERN) {
        modern::Limits limits;
        limits.depth = depth;
        limits.nodes = go.nodes > 0 ? uint64_t(go.nodes) : 0;
        modern::Limits timed = limits;
        if (go.movetime >= 0)
            modern::set_move_time(timed, go.movetime);
        else if (go.clock_given())
            modern::set_clock_limits(timed, go.clock);
        go_state.modern_soft_ms = timed.soft_ms;
        go_state.modern_hard_ms = timed.hard_ms;
        pv = session_modern_search().think(b, game_history, go.ponder || go.infinite ? limits : timed);
    } else {
        search.think(b, depth, go.ponder || go.infinite ? 0 : budget, pv);
    }
    search.node_limit = 0;

    // infinite and ponder end only with stop (or ponderhit), whenever the search ended.
    if (go_state.waiting_for_stop && !go_state.stop_seen) {
        answer_lines_until(answer_while_thinking, [] { return go_state.stop_seen || !go_state.waiting_for_stop; });
        if (!go_state.stop_seen && go_state.waiting_for_stop)
            end_if_input_ended();
    }
    if (pv.count == 0)
        std::puts("bestmove 0000");
    else if (pv.count > 1)
        std::printf("bestmove %s ponder %s\n", uci_move(pv[0]).c_str(), uci_move(pv[1]).c_str());
    else
        std::printf("bestmove %s\n", uci_move(pv[0]).c_str());
}

} // namespace

void uci_enter()
{
    // The console prompt may stand at the start of the line: end it, so every
    // reply is a line of its own.
    if (!session.quiet && session.prompt)
        std::fputs("\n", stdout);
    session.uci_mode = true;
    session.quiet = true;
    set_max_line_piece(UCI_MAX_LINE);
    Search& search = the_search();
    search.reporter = &uci_reporter;
    search.show_thinking = true;
    hash_mb = default_hash_mb();
    // The modern search's table has the same size (its pages are touched
    // only as it is written).
    modern::searcher().resize_table(uint64_t(hash_mb));
    new_game();
    // The table's pages are touched now, while the interface waits for uciok,
    // rather than during the first move.
    search.fill_table();
    cmd_uci();
}

bool uci_dispatch(const std::string& line)
{
    // A line longer than any game is refused whole, with its tail.
    if (last_line_cut()) {
        if (!discarding_long_line)
            info_string("line too long (over " + std::to_string(UCI_MAX_LINE) + " characters), ignored");
        discarding_long_line = true;
        return true;
    }
    if (discarding_long_line) {
        discarding_long_line = false;
        return true;
    }
    const WordList words = tokenize(line);
    if (words.empty())
        return true;
    const std::string command = lower_case(words[0]);
    if (command == "quit")
        return false;
    if (command == "uci")
        cmd_uci();
    else if (command == "isready")
        std::puts("readyok");
    else if (command == "setoption")
        cmd_setoption(words);
    else if (command == "ucinewgame")
        new_game();
    else if (command == "position")
        cmd_position(words);
    else if (command == "go")
        cmd_go(words);
    else if (command == "stop" || command == "ponderhit" || command == "debug" || command == "register")
        ; // nothing to stop or to hit; debug output and registration are not offered
    else
        info_string("unknown command: " + words[0]);
    return true;
}
