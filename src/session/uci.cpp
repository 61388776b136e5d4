#include "session/uci.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "core/genmoves.h"
#include "core/perft.h"
#include "notation/notation.h"
#include "search/budget.h"
#include "search/modern/modern.h"
#include "search/modern/params.h"
#include "search/modern/tablebase.h"
#include "search/search.h"
#include "session/input.h"
#include "session/mateline.h"
#include "session/play.h"
#include "session/session.h"
#include "session/strength.h"
#include "session/wdl.h"

namespace {

constexpr uint64_t MIB = uint64_t(1) << 20;
constexpr int64_t HASH_MIN_MB = 1;
constexpr int64_t HASH_MAX_MB = 4096;
// A whole game fits in a line; a longer one is refused whole.
constexpr size_t UCI_MAX_LINE = size_t(1) << 20;
constexpr int MAX_GO_DEPTH = 99;
// What every clock-based budget keeps back for the interface's own lag (ms),
// unless Move Overhead says otherwise.
constexpr int64_t MOVE_OVERHEAD_DEFAULT_MS = 10;
constexpr int64_t MOVE_OVERHEAD_MAX_MS = 5000;
constexpr int64_t MULTIPV_MAX = 64;
constexpr int SYZYGY_DEPTH_MAX = 100;
constexpr int64_t THREADS_MAX = 1024;
// The classic table's fill is sampled from its first slots.
constexpr uint64_t HASHFULL_SAMPLE = 1000;

// The options beyond the table's and the search's.
struct UciOptions {
    int multipv = 1;
    // Chess960: X-FEN castling fields, and castling written as the king
    // taking its rook.
    bool chess960 = false;
    bool limit_strength = false;
    int elo = strength::ELO_MAX;
    int64_t move_overhead = MOVE_OVERHEAD_DEFAULT_MS;
    bool show_wdl = false;

    // Play at a level below full strength.
    bool limited() const { return limit_strength && elo < strength::ELO_MAX; }
};

UciOptions uci_options;

// Words joined by single spaces.
void append_word(std::string& text, const std::string& w)
{
    if (!text.empty())
        text += ' ';
    text += w;
}

void info_string(const std::string& text) { std::printf("info string %s\n", text.c_str()); }

// A move as UCI writes it: e2e4, e7e8q, e1g1 (e1h1 with UCI_Chess960).
std::string uci_move(const Move& m) { return lower_case(to_uci(m, uci_options.chess960)); }

// The moves UCI reads: with UCI_Chess960 castling as the king taking its rook too.
bool find_uci_move(const Board& b, const std::string& text, Move& m)
{
    return find_legal_move(b, text, m, MoveTextRules{uci_options.chess960, false});
}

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
    bool modern = false;           // the modern search runs
    uint64_t modern_soft_ms = 0;   // the same for the modern search: its limits
    uint64_t modern_hard_ms = 0;
};

GoState go_state;

// One line of the modern search, kept.
struct KeptLine {
    int depth;
    int seldepth;
    Score score;
    MoveVector pv;
};

class UciReporter : public SearchReporter {
public:
    void search_begins(const Search&, const Board&) override {}
    void search_ends(const Search&) override {}
    void iteration_done(const Search& s, const IterationReport& it) override;
    void line_done(const LineReport& line) override;
    void lines_end(const LineReport& line) override;
    bool stop_requested() override;

    // Play at a level: the lines of the last iteration are kept to choose
    // from, only the first `shown` are printed, and the last line is left to
    // whoever chooses (with the figures of the search's end).
    bool choosing = false;
    int shown = 1;
    std::vector<KeptLine> candidates;
    uint64_t end_nodes = 0, end_ms = 0;
    int end_hashfull = 0;
    uint64_t end_tbhits = 0;
};

UciReporter uci_reporter;
int64_t hash_mb = 0;
bool discarding_long_line = false;
// The start of the game the last good position command set up.
RepetitionTable game_history;

// A score of a search from `root` as UCI writes it: "cp N" or "mate N", with
// UCI_ShowWDL its chances ("wdl W D L"), then its bound.
std::string uci_score(Score s, Bound bound, const Board& root)
{
    const int magnitude = std::abs(int(s));
    std::string score = magnitude > MATE_BOUND ? "mate " : "cp ";
    const int moves = (MATE - magnitude + 1) / 2;
    score += std::to_string(magnitude > MATE_BOUND ? (s > 0 ? moves : -moves) : int(s));
    if (uci_options.show_wdl) {
        const Wdl wdl = wdl_of(s, wdl_material(root));
        score += " wdl " + std::to_string(wdl.win) + " " + std::to_string(wdl.draw) + " " + std::to_string(wdl.loss);
    }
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

uint64_t nps(uint64_t nodes, uint64_t ms) { return ms ? nodes * 1000 / ms : nodes * 1000; }

// A line with a seldepth (0: none known), a MultiPV index (shown only when
// several lines are asked for) and a score (empty: none known).
// tbhits are shown for the modern search's lines only (tbhits < 0: none).
std::string info_text(int depth, int seldepth, int multipv, int multipv_count, const std::string& score,
                      uint64_t nodes, uint64_t ms, int hashfull, const MoveVector& pv, int64_t tbhits = -1)
{
    std::string text = "info depth " + std::to_string(depth);
    if (seldepth > 0)
        text += " seldepth " + std::to_string(seldepth);
    if (multipv_count > 1)
        text += " multipv " + std::to_string(multipv);
    if (!score.empty())
        text += " score " + score;
    text += " nodes " + std::to_string(nodes) + " nps " + std::to_string(nps(nodes, ms)) + " hashfull " +
            std::to_string(hashfull);
    if (tbhits >= 0)
        text += " tbhits " + std::to_string(tbhits);
    return text + " time " + std::to_string(ms) + " pv " + uci_line(pv);
}

// The last line of a search, written just before its bestmove: a search that
// waits for stop or ponderhit says nothing more until then.
std::string last_line;

// The classic table's fill in permill, from its first slots.
int classic_hashfull()
{
    const Search& s = the_search();
    const uint64_t sample = std::min(HASHFULL_SAMPLE, s.tt_size);
    uint64_t used = 0;
    for (uint64_t i = 0; i < sample; ++i)
        used += s.tt[i].key != 0;
    return int(used * 1000 / sample);
}

// A classic iteration's line, as the console has it but for a mating line,
// which is carried on to the mate.
void UciReporter::iteration_done(const Search& s, const IterationReport& it)
{
    const uint64_t nodes = s.search_nodes + s.search_qnodes;
    MoveVector pv = it.pv;
    complete_mate_line(it.root, game_history, it.score, pv);
    const uint64_t ms = now_ms() - s.search_start;
    std::printf("info depth %d score %s nodes %" PRIu64 " nps %" PRIu64 " time %" PRIu64 " pv %s\n", it.depth,
                uci_score(it.score, it.bound, it.root).c_str(), nodes, nps(nodes, ms), ms, uci_line(pv).c_str());
}

// The modern search's lines: the MultiPV index only when several are asked for.
void UciReporter::line_done(const LineReport& line)
{
    if (choosing) {
        if (line.multipv == 1)
            candidates.clear();
        candidates.push_back(KeptLine{line.depth, line.seldepth, line.score, line.pv});
        if (line.multipv > shown)
            return;
    }
    // Several lines asked for: each carries its index, even when the position has fewer.
    const std::string text = info_text(line.depth, line.seldepth, line.multipv, uci_options.multipv,
                                       uci_score(line.score, line.bound, line.root), line.nodes, line.time_ms,
                                       line.hashfull, line.pv, int64_t(line.tbhits));
    if (line.last)
        last_line = text;
    else
        std::printf("%s\n", text.c_str());
}

// The last line: the one the move played comes from.
void UciReporter::lines_end(const LineReport& line)
{
    if (!choosing) {
        line_done(line);
        return;
    }
    end_nodes = line.nodes;
    end_ms = line.time_ms;
    end_hashfull = line.hashfull;
    end_tbhits = line.tbhits;
}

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
        if (go_state.modern) {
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
    std::printf("option name Threads type spin default 1 min 1 max %" PRId64 "\n", THREADS_MAX);
    std::printf("option name Move Overhead type spin default %" PRId64 " min 0 max %" PRId64 "\n",
                MOVE_OVERHEAD_DEFAULT_MS, MOVE_OVERHEAD_MAX_MS);
    std::puts("option name Ponder type check default false");
    std::puts("option name Search type combo default classic var classic var modern");
    std::printf("option name MultiPV type spin default 1 min 1 max %" PRId64 "\n", MULTIPV_MAX);
    std::puts("option name UCI_Chess960 type check default false");
    std::puts("option name UCI_LimitStrength type check default false");
    std::printf("option name UCI_Elo type spin default %d min %d max %d\n", strength::ELO_MAX,
                strength::ELO_MIN, strength::ELO_MAX);
    std::puts("option name UCI_ShowWDL type check default false");
    if (modern::tablebase::supported()) {
        std::puts("option name SyzygyPath type string default <empty>");
        std::printf("option name SyzygyProbeDepth type spin default 1 min 1 max %d\n", SYZYGY_DEPTH_MAX);
        std::puts("option name Syzygy50MoveRule type check default true");
        std::puts("option name SyzygyProbeLimit type spin default 7 min 0 max 7");
    } else {
        info_string("no tablebase support in this build");
    }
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

// The classic search is the specified one, on one thread whatever Threads says.
void say_classic_threads()
{
    if (session.search_mode == SearchMode::CLASSIC && modern::searcher().threads() > 1)
        info_string("the classic search uses one thread; Threads is for the modern search");
}

void set_threads(const std::string& value)
{
    int64_t n;
    if (value.empty() || !parse_number(value, n)) {
        info_string("Threads needs a number of threads, not '" + value + "'");
        return;
    }
    n = std::clamp<int64_t>(n, 1, THREADS_MAX);
    const int got = modern::searcher().set_threads(int(n));
    if (got < n)
        info_string("Threads: only " + std::to_string(got) + " threads could be started");
    say_classic_threads();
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
        else
            say_classic_threads();
    } else if (key == "threads") {
        set_threads(value);
    } else if (key == "move overhead") {
        int64_t ms;
        if (value.empty() || !parse_number(value, ms))
            info_string("Move Overhead needs a number of milliseconds, not '" + value + "'");
        else
            uci_options.move_overhead = std::clamp<int64_t>(ms, 0, MOVE_OVERHEAD_MAX_MS);
    } else if (key == "ponder") {
        if (lower_case(value) != "true" && lower_case(value) != "false")
            info_string("Ponder is true or false, not '" + value + "'");
    } else if (key == "multipv") {
        int64_t n;
        if (value.empty() || !parse_number(value, n))
            info_string("MultiPV needs a number of lines, not '" + value + "'");
        else
            uci_options.multipv = int(std::clamp<int64_t>(n, 1, MULTIPV_MAX));
    } else if (key == "uci_chess960") {
        if (lower_case(value) != "true" && lower_case(value) != "false")
            info_string("UCI_Chess960 is true or false, not '" + value + "'");
        else
            uci_options.chess960 = lower_case(value) == "true";
    } else if (key == "uci_limitstrength") {
        if (lower_case(value) != "true" && lower_case(value) != "false")
            info_string("UCI_LimitStrength is true or false, not '" + value + "'");
        else
            uci_options.limit_strength = lower_case(value) == "true";
    } else if (key == "uci_showwdl") {
        if (lower_case(value) != "true" && lower_case(value) != "false")
            info_string("UCI_ShowWDL is true or false, not '" + value + "'");
        else
            uci_options.show_wdl = lower_case(value) == "true";
    } else if (key == "uci_elo") {
        int64_t elo;
        if (value.empty() || !parse_number(value, elo))
            info_string("UCI_Elo needs a number, not '" + value + "'");
        else
            uci_options.elo = int(std::clamp<int64_t>(elo, strength::ELO_MIN, strength::ELO_MAX));
    } else if (key == "syzygypath" && modern::tablebase::supported()) {
        modern::tablebase::set_path(value, info_string);
    } else if (key == "syzygyprobedepth" && modern::tablebase::supported()) {
        int64_t n;
        if (value.empty() || !parse_number(value, n))
            info_string("SyzygyProbeDepth needs a depth, not '" + value + "'");
        else
            modern::tablebase::settings.probe_depth = int(std::clamp<int64_t>(n, 1, SYZYGY_DEPTH_MAX));
    } else if (key == "syzygy50moverule" && modern::tablebase::supported()) {
        if (lower_case(value) != "true" && lower_case(value) != "false")
            info_string("Syzygy50MoveRule is true or false, not '" + value + "'");
        else
            modern::tablebase::settings.rule50 = lower_case(value) == "true";
    } else if (key == "syzygyprobelimit" && modern::tablebase::supported()) {
        int64_t n;
        if (value.empty() || !parse_number(value, n))
            info_string("SyzygyProbeLimit needs a number of men, not '" + value + "'");
        else
            modern::tablebase::set_probe_limit(int(std::clamp<int64_t>(n, 0, 7)));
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
        if (fen.empty() || !read_position(fen, false, b, uci_options.chess960)) {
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
        if (!find_uci_move(b, words[i], m)) {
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
    std::vector<Move> searchmoves; // empty: every move

    bool clock_given() const { return own_clock || other_clock || movetime >= 0; }
};

// The words of go that take a number.
constexpr const char* GO_NUMBERS[] = {"wtime",    "btime", "winc",  "binc", "movestogo",
                                      "movetime", "depth", "nodes", "mate"};

// The place of `key` among GO_NUMBERS; their count when it is none of them.
size_t go_number(const std::string& key)
{
    size_t i = 0;
    while (i < std::size(GO_NUMBERS) && key != GO_NUMBERS[i])
        ++i;
    return i;
}

bool is_go_keyword(const std::string& word)
{
    const std::string w = lower_case(word);
    return w == "infinite" || w == "ponder" || w == "searchmoves" || go_number(w) < std::size(GO_NUMBERS);
}

// The words of go; a word it does not know, a number it cannot read or a
// move it cannot play is named in one info string and passed over.
GoLimits parse_go(const WordList& words, const Board& b)
{
    GoLimits go;
    const bool white = b.side() == WHITE;
    int64_t ignored = 0; // the increment of the opponent
    int64_t* const fields[] = {
        white ? &go.clock.time_left : &go.other_time,
        white ? &go.other_time : &go.clock.time_left,
        white ? &go.clock.increment : &ignored,
        white ? &ignored : &go.clock.increment,
        &go.clock.moves_to_go,
        &go.movetime,
        &go.depth,
        &go.nodes,
        &go.mate,
    };
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string key = lower_case(words[i]);
        if (key == "infinite" || key == "ponder") {
            (key == "infinite" ? go.infinite : go.ponder) = true;
            continue;
        }
        if (key == "searchmoves") {
            // The moves run to the next word of go.
            for (; i + 1 < words.size() && !is_go_keyword(words[i + 1]); ++i) {
                Move m;
                if (!find_uci_move(b, words[i + 1], m))
                    info_string("go searchmoves: '" + words[i + 1] + "' is not a legal move here; left out");
                else if (std::find(go.searchmoves.begin(), go.searchmoves.end(), m) == go.searchmoves.end())
                    go.searchmoves.push_back(m);
            }
            continue;
        }
        const size_t number = go_number(key);
        if (number == std::size(GO_NUMBERS)) {
            info_string("go: unknown word '" + words[i] + "'");
            continue;
        }
        int64_t value;
        if (i + 1 >= words.size() || !parse_number(words[i + 1], value)) {
            info_string("go: " + key + " needs a number" +
                        (i + 1 < words.size() ? ", not '" + words[i + 1] + "'" : std::string()));
            // The word that is not a number went with it, unless it begins the next part.
            if (i + 1 < words.size() && !is_go_keyword(words[i + 1]))
                ++i;
            continue;
        }
        int64_t* const field = fields[number];
        *field = value;
        go.own_clock = go.own_clock || field == &go.clock.time_left;
        go.other_clock = go.other_clock || field == &go.other_time;
        ++i;
    }
    go.mate = std::clamp<int64_t>(go.mate, 0, MAX_GO_DEPTH);
    return go;
}

// The classic search's last line, for the move it plays: its last completed
// iteration, or, when the first was cut short, the best root move it had
// (its score a bound) or the first legal move (no score).
void classic_last_line(const Search& s, const Board& b, const MoveVector& pv)
{
    if (pv.count == 0)
        return;
    const uint64_t nodes = s.search_nodes + s.search_qnodes + (s.cut_short ? s.nodes + s.qnodes : 0);
    const uint64_t ms = now_ms() - s.search_start;
    MoveVector line = pv;
    int depth = 1;
    std::string score;
    if (s.completed_depth > 0) {
        depth = s.completed_depth;
        score = uci_score(s.completed_score, TT_EXACT, b);
        complete_mate_line(b, game_history, s.completed_score, line);
    } else if (s.root_line.count > 0 && s.root_line[0] == pv[0]) {
        score = uci_score(s.root_score, TT_LOWER, b);
    }
    last_line = info_text(depth, 0, 1, 1, score, nodes, ms, classic_hashfull(), line);
}

// A search by the modern search, which also serves several lines, chosen
// root moves and play at a level whichever search the session has.
MoveVector modern_go(const Board& b, const GoLimits& go, int depth)
{
    modern::Limits limits;
    limits.depth = depth;
    limits.nodes = go.nodes > 0 ? uint64_t(go.nodes) : 0;
    limits.mate = int(go.mate);
    limits.multipv = uci_options.multipv;
    limits.searchmoves = go.searchmoves;
    modern::Limits timed = limits;
    if (go.movetime >= 0)
        modern::set_move_time(timed, go.movetime, go.clock.overhead);
    else if (go.clock_given())
        modern::set_clock_limits(timed, go.clock);
    go_state.modern = true;
    go_state.modern_soft_ms = timed.soft_ms;
    go_state.modern_hard_ms = timed.hard_ms;
    const bool limited = uci_options.limited();
    if (limited) {
        // A level: fewer nodes, a few lines to choose from, and the evaluation
        // by terms that the levels were fitted with.
        const strength::Level level = strength::level_for(uci_options.elo);
        for (modern::Limits* l : {&limits, &timed}) {
            l->nodes = l->nodes ? std::min(l->nodes, level.nodes) : level.nodes;
            l->multipv = std::max(l->multipv, level.candidates);
            l->depth = std::min(l->depth, level.depth);
            l->network = false;
            l->threads = 1; // a level's node counts are a single thread's
        }
        uci_reporter.choosing = true;
        uci_reporter.shown = uci_options.multipv;
        uci_reporter.candidates.clear();
    }
    modern::Searcher& searcher = session_modern_search();
    MoveVector pv = searcher.think(b, game_history, go.ponder || go.infinite ? limits : timed);
    uci_reporter.choosing = false;
    if (!limited || uci_reporter.candidates.empty())
        return pv;
    std::vector<int> scores;
    for (const KeptLine& line : uci_reporter.candidates)
        scores.push_back(line.score);
    const strength::Level level = strength::level_for(uci_options.elo);
    const uint64_t seed = b.hash ^ uint64_t(uci_options.elo);
    const KeptLine& chosen = uci_reporter.candidates[size_t(strength::pick(scores, level.noise_cp, seed))];
    last_line = info_text(chosen.depth, chosen.seldepth, 1, uci_options.multipv,
                          uci_score(chosen.score, TT_EXACT, b), uci_reporter.end_nodes, uci_reporter.end_ms,
                          uci_reporter.end_hashfull, chosen.pv, int64_t(uci_reporter.end_tbhits));
    return chosen.pv;
}

// The search's last line, then its move (and the move it expects in reply).
void print_bestmove(const MoveVector& pv)
{
    if (!last_line.empty())
        std::printf("%s\n", last_line.c_str());
    if (pv.count > 1)
        std::printf("bestmove %s ponder %s\n", uci_move(pv[0]).c_str(), uci_move(pv[1]).c_str());
    else
        std::printf("bestmove %s\n", uci_move(pv[0]).c_str());
}

// go perft N: each legal move with the count of its subtree, in generation
// order, then the sum; no bestmove follows.
void cmd_go_perft(const WordList& words)
{
    int64_t depth = 0;
    if (words.size() < 3 || !parse_number(words[2], depth) || depth < 1 || depth > MAX_GO_DEPTH) {
        info_string("go perft needs a depth from 1 to " + std::to_string(MAX_GO_DEPTH));
        return;
    }
    uint64_t total = 0;
    for (const auto& [move, count] : divide(session.position, int(depth))) {
        std::printf("%s: %" PRIu64 "\n", uci_move(move).c_str(), count);
        total += count;
    }
    std::printf("\nNodes searched: %" PRIu64 "\n\n", total);
}

void cmd_go(const WordList& words)
{
    if (words.size() > 1 && lower_case(words[1]) == "perft") {
        cmd_go_perft(words);
        return;
    }
    Search& search = the_search();
    const Board& b = session.position;
    GoLimits go = parse_go(words, b);

    // A clock given is a clock, even a run-out one; with only the opponent's
    // given, the engine's is taken to be the same.
    if (!go.own_clock)
        go.clock.time_left = go.other_time;
    go.clock.time_left = std::max<int64_t>(go.clock.time_left, 0);
    go.clock.overhead = uci_options.move_overhead;
    uint64_t budget = 0;
    if (go.movetime >= 0)
        budget = uint64_t(fixed_move_budget(go.movetime, go.clock.overhead));
    else if (go.clock_given())
        budget = uint64_t(move_budget(go.clock));
    const bool limited = go.clock_given() || go.nodes > 0 || go.depth != MAX_GO_DEPTH;
    go_state = GoState{};
    go_state.pondering = go.ponder;
    // A go for a mate ends by itself once it is found.
    go_state.waiting_for_stop = go.ponder || go.infinite || (!limited && go.mate == 0);
    go_state.budget_ms = budget;

    // The game's history counts in the search, as in a game played move by move.
    search.rt = game_history;
    search.node_limit = go.nodes > 0 ? uint64_t(go.nodes) : 0;
    search.mate_moves = int(go.mate);
    search.show_thinking = true;
    MoveVector pv;
    last_line.clear();
    const int depth = int(std::clamp<int64_t>(go.depth, 1, MAX_GO_DEPTH));
    bool mate_found;
    // The classic search has one line and every root move.
    if (session.search_mode == SearchMode::MODERN || uci_options.multipv > 1 || !go.searchmoves.empty() ||
        uci_options.limit_strength) {
        pv = modern_go(b, go, depth);
        const modern::Searcher& searcher = session_modern_search();
        mate_found = searcher.completed_depth > 0 && mates_within(searcher.best_score, int(go.mate));
    } else {
        search.think(b, depth, go.ponder || go.infinite ? 0 : budget, pv);
        classic_last_line(search, b, pv);
        mate_found = search.completed_depth > 0 && mates_within(search.completed_score, int(go.mate));
    }
    search.node_limit = 0;
    search.mate_moves = 0;
    // A mate asked for and not found, with no other limit: the search has
    // nothing more to look at, and waits for stop as an infinite one does.
    if (go.mate > 0 && !limited && !mate_found && pv.count > 0)
        go_state.waiting_for_stop = true;

    // infinite and ponder end only with stop (or ponderhit), whenever the search ended.
    if (go_state.waiting_for_stop && !go_state.stop_seen) {
        answer_lines_until(answer_while_thinking, [] { return go_state.stop_seen || !go_state.waiting_for_stop; });
        if (!go_state.stop_seen && go_state.waiting_for_stop)
            end_if_input_ended();
    }
    if (pv.count == 0)
        std::puts("bestmove 0000");
    else
        print_bestmove(pv);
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
