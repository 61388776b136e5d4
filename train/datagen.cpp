// Training positions from self-play of the modern search, for the network
// trainer (train/nnue_train.cpp):
//
//   torvik_datagen [--text] <out> <games> <nodes a move> <seed> [book.epd]
//   torvik_datagen --convert <in> <out>
//
// Game g (from 0) starts from a random position of the book (when given) and
// two random plies, or from the start and eight random plies, drawn by a
// generator seeded with (seed, g) alone, and is played by the modern search at
// a fixed node count a move, from a cleared table: the same arguments give the
// same bytes. A position is kept when it is quiet: not in check, its best
// move neither a capture nor a promotion, its score no mate; with the
// search's score and the game's result, both for white. A game ends by the
// rules (mate, stalemate, threefold repetition, fifty moves, no mating
// material), or is adjudicated: won once both sides' scores have agreed on
// more than ADJUDICATE_WIN for several moves, drawn after MAX_PLIES.
//
// The file is packed (train/packed.h: 32 bytes a position, an end-of-game
// mark after each game) and holds games 0 to <games> - 1. Run again with
// the same arguments on a file it stopped writing, datagen drops the
// unfinished game at its end and goes on from the next one. With --text
// each position is appended as a line `<FEN> | <score> | <result>` (result
// 1.0, 0.5, 0.0), and nothing is resumed. A progress line goes to standard
// error every few seconds.
//
// --convert turns a text file into a packed one, or a packed one into text
// (lines that do not read, and an unfinished last line, are left out and
// counted); it does not write over an existing file.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/genmoves.h"
#include "core/gentables.h"
#include "notation/notation.h"
#include "packed.h"
#include "search/modern/modern.h"
#include "search/search.h"
#include "tools/openings.h"

namespace
{

constexpr int USAGE_ERROR = 2;
constexpr int ADJUDICATE_WIN = 2000;
constexpr int ADJUDICATE_PLIES = 6;
constexpr int MAX_PLIES = 400;
constexpr double PROGRESS_SECONDS = 5.0;

int fail(const std::string& why)
{
    std::fprintf(stderr, "torvik_datagen: %s\n", why.c_str());
    return USAGE_ERROR;
}

int usage(const std::string& why)
{
    std::fprintf(stderr,
                 "torvik_datagen: %s\n"
                 "usage: torvik_datagen [--text] <out> <games> <nodes a move> <seed> [book.epd]\n"
                 "       torvik_datagen --convert <in> <out>\n",
                 why.c_str());
    return USAGE_ERROR;
}

std::string trim_text(const std::string& s)
{
    const size_t first = s.find_first_not_of(" \t\r");
    return first == std::string::npos ? "" : s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

bool parse_number(const char* text, uint64_t max, uint64_t& v)
{
    const std::string s = text;
    if (!all_digits(s) || s.size() > 19)
        return false;
    v = std::strtoull(s.c_str(), nullptr, 10);
    return v <= max;
}

// Neither side can mate: kings alone, or one minor piece beside them.
bool no_mating_material(const Board& b)
{
    if (b.by_kind[PAWN] | b.by_kind[ROOK] | b.by_kind[QUEEN])
        return false;
    const Bitboard minors = b.by_kind[KNIGHT] | b.by_kind[BISHOP];
    return (minors & (minors - 1)) == 0;
}

// A random opening position with legal moves left; false when the plies lead nowhere.
bool opening(std::mt19937_64& rng, const std::vector<Board>& book, Board& b)
{
    int plies = 8;
    b = from_fen(START_FEN);
    if (!book.empty() && rng() % 2) {
        b = book[rng() % book.size()];
        plies = 2;
    }
    return random_plies(b, plies, rng) && !legal_moves(b).empty();
}

std::mt19937_64 game_rng(uint64_t seed, uint64_t game)
{
    std::seed_seq seq{uint32_t(seed), uint32_t(seed >> 32), uint32_t(game), uint32_t(game >> 32)};
    return std::mt19937_64(seq);
}

struct Kept {
    std::string fen;
    int score; // white's side
};

// One game from `b`: its quiet positions and twice white's result. `tick`
// is called after every move with the positions kept so far.
int play_game(modern::Searcher& s, Board b, uint64_t nodes, std::vector<Kept>& kept,
              const std::function<void(size_t)>& tick)
{
    s.new_game();
    RepetitionTable seen;
    ++seen[b.hash];
    int result2 = 1;
    int winning_plies = 0, last_sign = 0;
    for (int ply = 0; ply < MAX_PLIES; ++ply) {
        if (legal_moves(b).empty()) {
            if (in_check(b, b.side()))
                result2 = b.side() == WHITE ? 0 : 2;
            break;
        }
        if (b.half_move_clock >= 100 || no_mating_material(b))
            break;
        modern::Limits limits;
        limits.nodes = nodes;
        const MoveVector pv = s.think(b, seen, limits);
        const Move m = pv.moves[0];
        const int score = s.best_score;
        const int white_score = b.side() == WHITE ? score : -score;
        if (!in_check(b, b.side()) && !m.is_capture() && m.promotion() == NULL_KIND &&
            std::abs(score) <= MATE_BOUND)
            kept.push_back({to_fen(b), white_score});
        // Adjudication: both sides agree the game is won.
        const int sign = white_score > ADJUDICATE_WIN ? 1 : white_score < -ADJUDICATE_WIN ? -1 : 0;
        winning_plies = sign != 0 && sign == last_sign ? winning_plies + 1 : sign != 0;
        last_sign = sign;
        if (winning_plies >= ADJUDICATE_PLIES) {
            result2 = sign > 0 ? 2 : 0;
            break;
        }
        b.apply(m);
        tick(kept.size());
        if (++seen[b.hash] >= 3)
            break;
    }
    return result2;
}

bool write_record(std::FILE* out, const packed::Record& r)
{
    return std::fwrite(r.data(), 1, r.size(), out) == r.size();
}

bool read_record(std::FILE* in, packed::Record& r)
{
    return std::fread(r.data(), 1, r.size(), in) == r.size();
}

// Where a packed file of these arguments stopped: its complete games and the
// bytes they fill. An error text when the file is not one to go on with.
std::string scan_for_resume(const std::string& path, uint64_t seed, uint32_t nodes, uint64_t& games,
                            uint64_t& positions, uint64_t& end_offset)
{
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
        return "cannot read '" + path + "'";
    packed::Record r;
    std::string error;
    if (!read_record(in, r) || !packed::is_header(r)) {
        error = "'" + path + "' is not a packed file of this version";
    } else if (r[19]) {
        error = "'" + path + "' was converted from text: it has no games to go on with";
    } else if (packed::get_le(r, 20, 8) != seed || packed::get_le(r, 28, 4) != nodes) {
        error = "'" + path + "' was made with seed " + std::to_string(packed::get_le(r, 20, 8)) + " and " +
                std::to_string(packed::get_le(r, 28, 4)) + " nodes a move, not these";
    }
    games = positions = 0;
    end_offset = packed::RECORD;
    uint64_t record = 1, in_game = 0;
    packed::Position p;
    while (error.empty() && read_record(in, r)) {
        if (packed::is_mark_of(r, packed::GAME_END) && packed::get_le(r, 20, 8) == games &&
            packed::get_le(r, 28, 4) == in_game) {
            ++games;
            positions += in_game;
            in_game = 0;
            end_offset = (record + 1) * packed::RECORD;
        } else if (packed::unpack(r, p)) {
            ++in_game;
        } else {
            error = "'" + path + "' is damaged at byte " + std::to_string(record * packed::RECORD) +
                    " (not a position nor the end of game " + std::to_string(games) + ")";
        }
        ++record;
    }
    std::fclose(in);
    return error;
}

int convert(const std::string& in_path, const std::string& out_path)
{
    std::error_code ec;
    if (std::filesystem::exists(out_path, ec))
        return fail("'" + out_path + "' exists: not written over");
    std::ifstream in(in_path, std::ios::binary);
    if (!in)
        return fail("cannot read '" + in_path + "'");
    packed::Record r{};
    in.read(reinterpret_cast<char*>(r.data()), r.size());
    const bool from_packed = in.gcount() == std::streamsize(r.size()) && packed::is_header(r);
    in.clear();
    in.seekg(0);
    std::FILE* out = std::fopen(out_path.c_str(), "wb");
    if (!out)
        return fail("cannot write '" + out_path + "'");
    uint64_t positions = 0, skipped = 0;
    bool ok = true;
    if (from_packed) {
        in.read(reinterpret_cast<char*>(r.data()), r.size());
        packed::Position p;
        while (in.read(reinterpret_cast<char*>(r.data()), r.size())) {
            if (packed::unpack(r, p)) {
                ok &= std::fprintf(out, "%s | %d | %.1f\n", packed::to_fen(p).c_str(), p.score,
                                   p.result2 / 2.0) > 0;
                ++positions;
            } else if (!packed::is_mark(r)) {
                ++skipped;
            }
        }
        skipped += in.gcount() != 0; // a record cut short
    } else {
        ok = write_record(out, packed::header(0, 0, true));
        for (std::string line; std::getline(in, line);) {
            if (in.eof()) { // no line end: a line still being written
                ++skipped;
                break;
            }
            const size_t bar1 = line.find('|'), bar2 = line.find('|', bar1 + 1);
            packed::Position p;
            int score = 0;
            std::string result;
            if (bar2 != std::string::npos && packed::from_fen(line.substr(0, bar1), p) &&
                packed::detail::read_int(trim_text(line.substr(bar1 + 1, bar2 - bar1 - 1)), INT16_MIN,
                                         INT16_MAX, score)) {
                result = trim_text(line.substr(bar2 + 1));
            }
            p.result2 = result == "1.0" || result == "1"   ? 2
                        : result == "0.5"                  ? 1
                        : result == "0.0" || result == "0" ? 0
                                                           : -1;
            if (p.result2 < 0) {
                if (!trim_text(line).empty())
                    ++skipped;
                continue;
            }
            p.score = score;
            ok &= write_record(out, packed::pack(p));
            ++positions;
        }
    }
    ok &= std::fclose(out) == 0;
    if (!ok)
        return fail("cannot write '" + out_path + "'");
    std::fprintf(stderr, "%" PRIu64 " positions, %" PRIu64 " left out\n", positions, skipped);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--convert") {
        if (args.size() != 3)
            return usage("--convert takes a file in and a file out");
        return convert(args[1], args[2]);
    }
    const bool text = !args.empty() && args[0] == "--text";
    if (text)
        args.erase(args.begin());
    if (args.size() < 4 || args.size() > 5)
        return usage(args.size() < 4 ? "too few arguments" : "too many arguments");
    const std::string path = args[0];
    uint64_t games = 0, nodes = 0, seed = 0;
    if (!parse_number(args[1].c_str(), UINT32_MAX, games))
        return usage("bad number of games '" + args[1] + "'");
    if (!parse_number(args[2].c_str(), UINT32_MAX, nodes) || nodes == 0)
        return usage("bad nodes a move '" + args[2] + "'");
    if (!parse_number(args[3].c_str(), UINT64_MAX, seed))
        return usage("bad seed '" + args[3] + "'");
    init_tables();
    std::vector<Board> book;
    if (args.size() == 5) {
        size_t bad = 0;
        if (!read_book(args[4], book, bad))
            return fail("cannot read the book '" + args[4] + "'");
        if (book.empty())
            return fail("no position in the book '" + args[4] + "'");
        if (bad)
            std::fprintf(stderr, "torvik_datagen: %zu book lines left out (no position)\n", bad);
    }

    uint64_t first = 0, positions = 0;
    std::FILE* out = nullptr;
    std::error_code ec;
    if (text) {
        if (std::FILE* in = std::fopen(path.c_str(), "rb")) {
            packed::Record r{};
            const bool is_packed = read_record(in, r) && packed::is_header(r);
            std::fclose(in);
            if (is_packed)
                return fail("'" + path + "' is packed: no text is added to it");
        }
        out = std::fopen(path.c_str(), "a");
    } else if (std::filesystem::exists(path, ec) && std::filesystem::file_size(path, ec) > 0) {
        uint64_t end_offset = 0;
        const std::string error = scan_for_resume(path, seed, uint32_t(nodes), first, positions, end_offset);
        if (!error.empty())
            return fail(error);
        const uint64_t size = std::filesystem::file_size(path, ec);
        if (size > end_offset) {
            std::filesystem::resize_file(path, end_offset, ec);
            if (ec)
                return fail("cannot cut the unfinished game off '" + path + "'");
        }
        std::fprintf(stderr, "torvik_datagen: %s holds %" PRIu64 " games, %" PRIu64 " positions%s\n",
                     path.c_str(), first, positions,
                     size > end_offset ? " (an unfinished game dropped)" : "");
        out = std::fopen(path.c_str(), "ab");
    } else {
        out = std::fopen(path.c_str(), "wb");
        if (out && !write_record(out, packed::header(seed, uint32_t(nodes), false)))
            return fail("cannot write '" + path + "'");
    }
    if (!out)
        return fail("cannot open '" + path + "'");

    modern::Searcher& s = modern::searcher();
    s.show_thinking = false;
    s.resize_table(16);
    const auto start = std::chrono::steady_clock::now();
    auto last_report = start;
    uint64_t new_positions = 0;
    // Games and positions written, and the positions a second of this run.
    auto report = [&](uint64_t done, size_t pending) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::fprintf(stderr, "games %" PRIu64 "/%" PRIu64 ", positions %" PRIu64 ", %.0f positions/s\n", done,
                     games, positions + pending,
                     seconds > 0 ? double(new_positions + pending) / seconds : 0.0);
    };
    bool ok = true;
    for (uint64_t g = first; g < games && ok; ++g) {
        std::mt19937_64 rng = game_rng(seed, g);
        Board b;
        std::vector<Kept> kept;
        int result2 = 1;
        auto tick = [&](size_t pending) {
            const auto now = std::chrono::steady_clock::now();
            if (std::chrono::duration<double>(now - last_report).count() >= PROGRESS_SECONDS) {
                last_report = now;
                report(g, pending);
            }
        };
        if (opening(rng, book, b))
            result2 = play_game(s, b, nodes, kept, tick);
        uint32_t written = 0;
        for (const auto& [fen, score] : kept) {
            if (text) {
                ok &= std::fprintf(out, "%s | %d | %.1f\n", fen.c_str(), score, result2 / 2.0) > 0;
                ++written;
                continue;
            }
            packed::Position p;
            if (!packed::from_fen(fen, p))
                continue; // a clock past what the record holds
            p.score = score;
            p.result2 = result2;
            ok &= write_record(out, packed::pack(p));
            ++written;
        }
        if (!text)
            ok &= write_record(out, packed::game_end(g, written));
        ok &= std::fflush(out) == 0;
        positions += written;
        new_positions += written;
    }
    ok &= std::fclose(out) == 0;
    if (!ok)
        return fail("cannot write '" + path + "'");
    report(std::max(first, games), 0);
    return 0;
}
