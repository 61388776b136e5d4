#include "search/modern/tablebase.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>

#ifdef TORVIK_SYZYGY
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "notation/notation.h"

#include <tbprobe.h>
#endif

namespace modern::tablebase {

namespace {

// Ranks as distances to zeroing allow: every certain win above every cursed
// one, every draw at 0, losses below.
constexpr int MAX_RANK = 1 << 18;

int largest_men = 0;

// The score shown for a root move of rank r (as Stockfish shows them): a
// certain win or loss as a table win or loss, a win or loss that the
// fifty-move rule spoils as a few centipawns, growing as it nears a real one.
int root_score(int r)
{
    const int bound = settings.rule50 ? MAX_RANK - 100 : 1; // a win within the rule, or any
    if (r >= bound)
        return TABLE_WIN;
    if (r > 0)
        return std::max(3, r - (MAX_RANK - 200)) * 100 / 200;
    if (r == 0)
        return 0;
    if (r <= -bound)
        return -TABLE_WIN;
    return std::min(-3, r + (MAX_RANK - 200)) * 100 / 200;
}

} // namespace

NodeValue node_value(int wdl, int ply)
{
    const int draw_band = settings.rule50 ? 1 : 0;
    if (wdl > draw_band)
        return {TABLE_WIN - ply, TT_LOWER};
    if (wdl < -draw_band)
        return {-TABLE_WIN + ply, TT_UPPER};
    return {0, TT_EXACT};
}

int largest() { return largest_men; }

void set_probe_limit(int men)
{
    settings.probe_limit = std::clamp(men, 0, 7);
    settings.cardinality = std::min(settings.probe_limit, largest_men);
}

#ifndef TORVIK_SYZYGY

bool supported() { return false; }

void set_path(const std::string& path, const std::function<void(const std::string&)>& say)
{
    if (!path.empty() && path != "<empty>")
        say("no tablebase support in this build");
}

bool probe_wdl(const Board&, int&) { return false; }

bool rank_root_moves(const Board&, const std::vector<Move>&, std::vector<RootRank>&) { return false; }

#else

namespace {

// The first bytes of a win-draw-loss table and of a distance-to-zero one.
constexpr unsigned char WDL_MAGIC[4] = {0x71, 0xE8, 0x23, 0x5D};
constexpr unsigned char DTZ_MAGIC[4] = {0xD7, 0x66, 0x0C, 0xA5};
// A table's size is 16 more than a multiple of 64 (the data is padded so);
// a file cut short almost never is.
constexpr off_t SIZE_MODULUS = 64, SIZE_REMAINDER = 16;
// Positions probed in each table's trial, and the time it may take.
constexpr int CHECK_PROBES = 250;
constexpr unsigned CHECK_SECONDS = 20;

// The private folder of links to the files that passed, which the library
// reads; removed when the tables change and at exit.
std::string link_folder;
std::vector<std::string> links;

void remove_link_folder()
{
    for (const std::string& l : links)
        unlink(l.c_str());
    links.clear();
    if (!link_folder.empty())
        rmdir(link_folder.c_str());
    link_folder.clear();
}

void free_tables()
{
    // An empty path unloads the tables; the library's tb_free would leave it
    // unable to load others. It complains of unmapping tables that it mapped
    // in part (messages of its own state, not the user's): they are let go.
    std::fflush(stderr);
    const int saved = dup(2), quiet = open("/dev/null", O_WRONLY);
    if (saved >= 0 && quiet >= 0)
        dup2(quiet, 2);
    tb_init("");
    if (saved >= 0 && quiet >= 0)
        dup2(saved, 2);
    for (const int fd : {saved, quiet})
        if (fd >= 0)
            close(fd);
    remove_link_folder();
    largest_men = 0;
    set_probe_limit(settings.probe_limit);
}

// The men of a table's name (KQvKR: 4), or 0 when the name is none of the
// library's: a king a side, then queens, rooks, bishops, knights and pawns.
int men_of_name(const std::string& stem)
{
    const size_t v = stem.find('v');
    if (v == std::string::npos || stem.find('v', v + 1) != std::string::npos)
        return 0;
    int men = 0;
    for (const std::string& side : {stem.substr(0, v), stem.substr(v + 1)}) {
        if (side.empty() || side[0] != 'K')
            return 0;
        const std::string order = "QRBNP";
        size_t at = 0;
        for (size_t i = 1; i < side.size(); ++i) {
            const size_t k = order.find(side[i]);
            if (k == std::string::npos || k < at)
                return 0;
            at = k;
        }
        men += int(side.size());
    }
    return men <= 7 ? men : 0;
}

// Why the file at `file` is no table of its kind; empty when it looks like one.
std::string check_file(const std::string& file, bool wdl)
{
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::string("cannot open it: ") + std::strerror(errno);
    struct stat st;
    std::string why;
    unsigned char head[4] = {};
    if (fstat(fd, &st) != 0)
        why = std::string("cannot read it: ") + std::strerror(errno);
    else if (!S_ISREG(st.st_mode))
        why = "not a regular file";
    else if (st.st_size == 0)
        why = "empty";
    else if (st.st_size % SIZE_MODULUS != SIZE_REMAINDER)
        why = "truncated or damaged (" + std::to_string(st.st_size) + " bytes, no table's size)";
    else if (pread(fd, head, sizeof head, 0) != ssize_t(sizeof head) ||
             std::memcmp(head, wdl ? WDL_MAGIC : DTZ_MAGIC, sizeof head) != 0)
        why = "not a Syzygy table (wrong header)";
    close(fd);
    return why;
}

std::string temp_root()
{
    const char* t = std::getenv("TMPDIR");
    return t && *t ? t : "/tmp";
}

// Bitboards in the library's order of arguments.
struct Pieces {
    uint64_t white, black, kings, queens, rooks, bishops, knights, pawns;
    unsigned ep;
    bool white_to_move;
};

Pieces pieces_of(const Board& b)
{
    return Pieces{b.by_color[WHITE], b.by_color[BLACK], b.by_kind[KING],   b.by_kind[QUEEN],
                  b.by_kind[ROOK],   b.by_kind[BISHOP], b.by_kind[KNIGHT], b.by_kind[PAWN],
                  b.ep_square,       b.side() == WHITE};
}

// A random legal position of a table's material (its name's letters), either
// side with the first half.
bool random_position(const std::string& stem, std::mt19937_64& rng, Board& out)
{
    char squares[64];
    std::memset(squares, '.', sizeof squares);
    const size_t v = stem.find('v');
    const bool white_first = rng() & 1;
    for (size_t i = 0; i < stem.size(); ++i) {
        if (i == v)
            continue;
        const bool white = (i < v) == white_first;
        const char piece = char(white ? stem[i] : std::tolower(stem[i]));
        int sq;
        do
            sq = int(rng() % 64);
        while (squares[sq] != '.' || (std::toupper(piece) == 'P' && (sq < 8 || sq >= 56)));
        squares[sq] = piece;
    }
    std::string fen;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const char c = squares[rank * 8 + file];
            if (c == '.') {
                ++empty;
                continue;
            }
            if (empty)
                fen += char('0' + empty);
            empty = 0;
            fen += c;
        }
        if (empty)
            fen += char('0' + empty);
        if (rank)
            fen += '/';
    }
    fen += rng() & 1 ? " w - - 0 1" : " b - - 0 1";
    Board b = from_fen(fen);
    if (in_check(b, other_color(b.side()))) // kings side by side among them
        return false;
    out = b;
    return true;
}

// A table file that passed the header checks.
struct Candidate {
    std::string name, file; // KQvKR.rtbw, its path
    std::string stem() const { return name.substr(0, name.size() - 5); }
    bool dtz() const { return name.back() == 'z'; }
};

// Whether the library reads `tables` without fault. It trusts a table's
// contents, and damage past a sound header sends it astray; so a child
// process loads them alone and probes positions of each one's material, and
// only the child dies of it.
bool reads_cleanly(const std::vector<Candidate>& tables)
{
    std::string folder = temp_root() + "/torvik-syzygy-check-XXXXXX";
    if (!mkdtemp(folder.data()))
        return true; // no place to try them: the header checks stand
    std::vector<std::string> made;
    for (const Candidate& t : tables) {
        char* full = realpath(t.file.c_str(), nullptr);
        const std::string link = folder + "/" + t.name;
        if (full && symlink(full, link.c_str()) == 0)
            made.push_back(link);
        std::free(full);
    }
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        alarm(CHECK_SECONDS);
        // What the library or a fault says of a damaged table is the child's alone.
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0)
            dup2(quiet, 2);
        if (!tb_init(folder.c_str()))
            _exit(1);
        for (const Candidate& t : tables) {
            std::mt19937_64 rng(std::hash<std::string>{}(t.name));
            for (int tries = 0, probes = 0; tries < 20 * CHECK_PROBES && probes < CHECK_PROBES; ++tries) {
                Board b;
                if (!random_position(t.stem(), rng, b))
                    continue;
                ++probes;
                const Pieces p = pieces_of(b);
                if (t.dtz())
                    tb_probe_root(p.white, p.black, p.kings, p.queens, p.rooks, p.bishops, p.knights, p.pawns, 0, 0,
                                  0, p.white_to_move, nullptr);
                else
                    tb_probe_wdl(p.white, p.black, p.kings, p.queens, p.rooks, p.bishops, p.knights, p.pawns, 0, 0,
                                 0, p.white_to_move);
            }
        }
        _exit(0);
    }
    int status = 0;
    const bool clean = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                       WEXITSTATUS(status) == 0;
    for (const std::string& l : made)
        unlink(l.c_str());
    rmdir(folder.c_str());
    return clean || child < 0;
}

// The tables the library reads without fault: all of them in one trial, or,
// when that fails, each WDL table alone and then each DTZ table with its
// WDL one (a DTZ table is read after it). The others are named to `say`.
std::vector<Candidate> sound_tables(const std::vector<Candidate>& found,
                                    const std::function<void(const std::string&)>& say)
{
    if (reads_cleanly(found))
        return found;
    std::vector<Candidate> sound;
    for (int pass = 0; pass < 2; ++pass)
        for (const Candidate& t : found) {
            if (t.dtz() != (pass == 1))
                continue;
            std::vector<Candidate> trial{t};
            for (const Candidate& w : sound)
                if (t.dtz() && w.stem() == t.stem())
                    trial.push_back(w);
            if (reads_cleanly(trial))
                sound.push_back(t);
            else
                say("SyzygyPath: " + t.file + ": damaged (the library cannot read it); left out");
        }
    return sound;
}

} // namespace

bool supported() { return true; }

void set_path(const std::string& path, const std::function<void(const std::string&)>& say)
{
    free_tables();
    if (path.empty() || path == "<empty>")
        return;

    // The files that look like tables, the first of each name.
    std::vector<Candidate> found;
    std::set<std::string> names;
    int wdl_files = 0, dtz_files = 0, fewest = 8, most = 0, folders_read = 0;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string folder = path.substr(start, end - start);
        start = end + 1;
        if (folder.empty())
            continue;
        DIR* dir = opendir(folder.c_str());
        if (!dir) {
            say("SyzygyPath: cannot read the folder " + folder + ": " + std::strerror(errno) + "; left out");
            continue;
        }
        ++folders_read;
        std::vector<std::string> entries;
        while (const dirent* e = readdir(dir))
            entries.push_back(e->d_name);
        closedir(dir);
        std::sort(entries.begin(), entries.end());
        for (const std::string& name : entries) {
            if (name.size() < 6)
                continue;
            const std::string ext = name.substr(name.size() - 5);
            if (ext != ".rtbw" && ext != ".rtbz")
                continue;
            const int men = men_of_name(name.substr(0, name.size() - 5));
            if (men == 0 || names.count(name))
                continue;
            const std::string file = folder + "/" + name;
            const std::string why = check_file(file, ext == ".rtbw");
            if (!why.empty()) {
                say("SyzygyPath: " + file + ": " + why + "; left out");
                continue;
            }
            names.insert(name);
            found.push_back(Candidate{name, file});
        }
    }
    if (!found.empty())
        found = sound_tables(found, say);
    for (const Candidate& t : found) {
        ++(t.dtz() ? dtz_files : wdl_files);
        fewest = std::min(fewest, men_of_name(t.stem()));
        most = std::max(most, men_of_name(t.stem()));
    }
    if (found.empty()) {
        // A path of folders that could not be read has been told already.
        if (folders_read > 0)
            say("SyzygyPath: no tablebase files found in " + path);
        return;
    }

    // The library reads one private folder of links to the files that passed.
    std::string pattern = temp_root() + "/torvik-syzygy-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        say("SyzygyPath: cannot make a folder for the tables in " + temp_root() + ": " + std::strerror(errno) +
            "; no tables");
        return;
    }
    link_folder = pattern;
    static const bool cleanup_registered = std::atexit(remove_link_folder) == 0;
    (void)cleanup_registered;
    for (const Candidate& t : found) {
        char* full = realpath(t.file.c_str(), nullptr);
        const std::string link = link_folder + "/" + t.name;
        if (full && symlink(full, link.c_str()) == 0)
            links.push_back(link);
        std::free(full);
    }
    if (!tb_init(link_folder.c_str()) || TB_LARGEST == 0) {
        free_tables();
        say("SyzygyPath: the tables of " + path + " could not be read; no tables");
        return;
    }
    largest_men = int(TB_LARGEST);
    set_probe_limit(settings.probe_limit);
    say("found " + (fewest == most ? std::to_string(most) : std::to_string(fewest) + "-" + std::to_string(most)) +
        " men tablebases: " + std::to_string(wdl_files) + " WDL and " + std::to_string(dtz_files) + " DTZ files");
}

bool probe_wdl(const Board& b, int& wdl)
{
    const Pieces p = pieces_of(b);
    const unsigned r = tb_probe_wdl(p.white, p.black, p.kings, p.queens, p.rooks, p.bishops, p.knights, p.pawns, 0,
                                    0, p.ep, p.white_to_move);
    if (r == TB_RESULT_FAILED)
        return false;
    wdl = int(r) - TB_DRAW;
    return true;
}

bool rank_root_moves(const Board& b, const std::vector<Move>& moves, std::vector<RootRank>& out)
{
    out.clear();
    if (largest_men == 0 || (b.castle_flags & CASTLING_RIGHTS) != 0 ||
        pop_count(b.occupied) > std::min(settings.probe_limit, largest_men))
        return false;
    const Pieces p = pieces_of(b);
    unsigned results[TB_MAX_MOVES];
    const unsigned r = tb_probe_root(p.white, p.black, p.kings, p.queens, p.rooks, p.bishops, p.knights, p.pawns,
                                     b.half_move_clock, 0, p.ep, p.white_to_move, results);
    if (r == TB_RESULT_FAILED || r == TB_RESULT_CHECKMATE || r == TB_RESULT_STALEMATE)
        return false;
    // The library's promotion codes by the board's kinds.
    const auto promotes = [](const Move& m) -> unsigned {
        switch (m.promotion()) {
        case QUEEN: return TB_PROMOTES_QUEEN;
        case ROOK: return TB_PROMOTES_ROOK;
        case BISHOP: return TB_PROMOTES_BISHOP;
        case KNIGHT: return TB_PROMOTES_KNIGHT;
        default: return TB_PROMOTES_NONE;
        }
    };
    const int cnt50 = b.half_move_clock;
    for (const Move& m : moves) {
        const unsigned* res = results;
        while (*res != TB_RESULT_FAILED &&
               (TB_GET_FROM(*res) != m.from || TB_GET_TO(*res) != m.to || TB_GET_PROMOTES(*res) != promotes(m)))
            ++res;
        if (*res == TB_RESULT_FAILED)
            return false;
        const int wdl = int(TB_GET_WDL(*res));
        const int dtz = int(TB_GET_DTZ(*res));
        // Wins by their distance to zeroing, the nearer the better (the
        // evaluation knows no way to a bishop and knight mate: left to choose
        // among all wins, the search would find the way only when the rule
        // forces it); losses the longer the better once a draw by the rule is
        // in sight.
        int rank = 0;
        if (wdl > TB_DRAW)
            rank = MAX_RANK - (dtz + cnt50);
        else if (wdl < TB_DRAW)
            rank = 2 * dtz + cnt50 < 100 ? -MAX_RANK : -MAX_RANK + (dtz + cnt50);
        out.push_back(RootRank{rank, root_score(rank)});
    }
    return true;
}

#endif

} // namespace modern::tablebase
