// A Texel-style fit of the modern evaluation's weights to game results:
// positions from PGN files, each labelled with its game's result, and the
// weights moved one step at a time while the squared error between the
// result and a logistic of the evaluation falls. Built in tuning builds only
// (TORVIK_TUNE), where the weights are variables.
//
//   torvik_texel_tune <max positions> <passes> <file.pgn>...
//
// Positions: from the ninth ply of each game on, quiet ones only (not in
// check, no capture that wins material), each position once. One game in ten
// is held out, whole, for validation: positions of one game are alike, so a
// fit is judged on games it has not seen. A pass moves every weight once;
// the fit stops when TEXEL_PATIENCE passes in a row (default 3) have not
// lowered the validation error, and keeps the weights of the pass with the
// lowest.
//
// Prints the fitted weights, one a line. With TEXEL_KEEP_MATERIAL=1 in the
// environment the piece values stay as they are (the scale of the
// evaluation, which the search's margins assume, then stays too).
// TEXEL_THREADS sets the threads that evaluate (default 4).
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "core/genmoves.h"
#include "core/gentables.h"
#include "eval/modern/eval.h"
#include "eval/modern/params.h"
#include "notation/notation.h"
#include "search/modern/modern.h"
#include "tools/pgn.h"

using namespace modern_eval;

namespace {

struct Sample {
    Board board;
    double result; // for white: 1, 0.5, 0
};

struct Param {
    std::string name;
    int* value;
};

std::vector<Param> params;

void add(const std::string& name, int& v) { params.push_back({name, &v}); }
void add(const std::string& name, Weight& w)
{
    add(name + ".mg", w.mg);
    add(name + ".eg", w.eg);
}
// The entries of a table by piece kind, from kind `first` on.
template <typename T>
void add_by_kind(const char* name, T (&table)[5], int first)
{
    static const char* const kinds[5] = {"P", "R", "N", "B", "Q"};
    for (int k = first; k < 5; ++k)
        add(std::string(name) + "[" + kinds[k] + "]", table[k]);
}

void list_params()
{
    const char* keep = std::getenv("TEXEL_KEEP_MATERIAL");
    if (!keep || std::string(keep) != "1")
        add_by_kind("PIECE_VALUE", PIECE_VALUE, 0);
    add("PAWN_ADVANCE_CENTRE_MG", PAWN_ADVANCE_CENTRE_MG);
    add("PAWN_ADVANCE_EG", PAWN_ADVANCE_EG);
    add("KNIGHT_CENTRE", KNIGHT_CENTRE);
    add("BISHOP_CENTRE", BISHOP_CENTRE);
    add("QUEEN_CENTRE", QUEEN_CENTRE);
    add("ROOK_SEVENTH", ROOK_SEVENTH);
    add("KING_CENTRE_EG", KING_CENTRE_EG);
    add("KING_HOME_CORNER_MG", KING_HOME_CORNER_MG);
    add("KING_ADVANCE_MG", KING_ADVANCE_MG);
    add("KNIGHT_MOBILITY", KNIGHT_MOBILITY);
    add("BISHOP_MOBILITY", BISHOP_MOBILITY);
    add("ROOK_MOBILITY", ROOK_MOBILITY);
    add("QUEEN_MOBILITY", QUEEN_MOBILITY);
    add("DOUBLED", DOUBLED);
    add("ISOLATED", ISOLATED);
    add("BACKWARD", BACKWARD);
    for (int r = 1; r < 7; ++r)
        add("PASSED[" + std::to_string(r) + "]", PASSED[r]);
    for (int r = 2; r < 7; ++r)
        add("PASSED_KING_DISTANCE[" + std::to_string(r) + "]", PASSED_KING_DISTANCE[r]);
    add("PASSED_FREE", PASSED_FREE);
    add("BISHOP_PAIR", BISHOP_PAIR);
    add("ROOK_OPEN_FILE", ROOK_OPEN_FILE);
    add("ROOK_HALF_OPEN_FILE", ROOK_HALF_OPEN_FILE);
    add("PASSED_SAFE_STOP", PASSED_SAFE_STOP);
    add("PASSED_SAFE_PATH", PASSED_SAFE_PATH);
    add("PASSED_DEFENDED_STOP", PASSED_DEFENDED_STOP);
    add("ROOK_BEHIND_PASSER", ROOK_BEHIND_PASSER);
    add_by_kind("KING_ATTACK_UNITS", KING_ATTACK_UNITS, 1);
    add_by_kind("SAFE_CHECK_UNITS", SAFE_CHECK_UNITS, 1);
    add("KING_WEAK_SQUARE_UNITS", KING_WEAK_SQUARE_UNITS);
    add("KING_ATTACK_WEIGHT", KING_ATTACK_WEIGHT);
    add("PAWN_SHELTER_MG", PAWN_SHELTER_MG);
    add_by_kind("THREAT_BY_SAFE_PAWN", THREAT_BY_SAFE_PAWN, 1);
    add_by_kind("THREAT_BY_MINOR", THREAT_BY_MINOR, 0);
    add_by_kind("THREAT_BY_ROOK", THREAT_BY_ROOK, 0);
    add("THREAT_BY_KING", THREAT_BY_KING);
    add("HANGING", HANGING);
    add("THREAT_BY_PAWN_PUSH", THREAT_BY_PAWN_PUSH);
    add("TEMPO", TEMPO);
}

// Quiet enough to judge by the static evaluation: not in check, and no
// capture that wins material.
bool quiet(const Board& b)
{
    if (in_check(b, b.side()))
        return false;
    MoveVector captures;
    gen_captures(b, captures);
    for (const Move& m : captures)
        if (modern::see(b, m) > 0)
            return false;
    return true;
}

double error_of(const Sample* begin, const Sample* end, double k)
{
    double sum = 0;
    for (const Sample* s = begin; s != end; ++s) {
        const int e = evaluate(s->board);
        const double white = s->board.side() == WHITE ? e : -e;
        const double p = 1.0 / (1.0 + std::pow(10.0, -k * white / 400.0));
        sum += (s->result - p) * (s->result - p);
    }
    return sum;
}

int threads = 4;
int patience = 3;

// The mean squared error over the samples, from fresh threads (each with a
// fresh pawn cache, so that the weights just set are the ones seen).
double error(const std::vector<Sample>& samples, double k)
{
    std::vector<double> sums(threads, 0.0);
    std::vector<std::thread> workers;
    const size_t n = samples.size(), chunk = (n + threads - 1) / threads;
    for (int t = 0; t < threads; ++t) {
        const size_t from = std::min(n, t * chunk), to = std::min(n, from + chunk);
        workers.emplace_back(
            [&, t, from, to] { sums[t] = error_of(samples.data() + from, samples.data() + to, k); });
    }
    double sum = 0;
    for (int t = 0; t < threads; ++t) {
        workers[t].join();
        sum += sums[t];
    }
    return sum / double(n);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <max positions> <passes> <file.pgn>...\n", argv[0]);
        return 2;
    }
    init_tables();
    if (const char* t = std::getenv("TEXEL_THREADS"))
        threads = std::max(1, std::atoi(t));
    if (const char* t = std::getenv("TEXEL_PATIENCE"))
        patience = std::max(1, std::atoi(t));
    const size_t max_positions = size_t(std::atol(argv[1]));
    const int passes = std::atoi(argv[2]);
    std::vector<Sample> samples, validation;
    std::unordered_set<uint64_t> seen;
    size_t games = 0;
    for (int i = 3; i < argc; ++i) {
        PgnReader reader;
        reader.open(argv[i]);
        for (;;) {
            PgnGame g = reader.read_game();
            if (reader.status == READ_EOF || reader.status == READ_TRUNCATED)
                break;
            if (reader.status != READ_OK || g.result == PgnGame::NO_RESULT)
                continue;
            const double result = g.result == PgnGame::WHITE_WON ? 1.0 : g.result == PgnGame::BLACK_WON ? 0.0 : 0.5;
            std::vector<Sample>& into = games++ % 10 == 9 ? validation : samples;
            Board b = g.start;
            int ply = 0;
            for (const Move& m : g.move_list) {
                b.apply(m);
                if (++ply >= 8 && quiet(b) && seen.insert(b.hash).second)
                    into.push_back({b, result});
            }
        }
    }
    std::shuffle(samples.begin(), samples.end(), std::mt19937(1));
    if (samples.size() > max_positions)
        samples.resize(max_positions);
    std::fprintf(stderr, "%zu games, %zu positions, %zu held out\n", games, samples.size(),
                 validation.size());
    if (samples.empty() || validation.empty())
        return 1;

    // The scale of the logistic first, then the weights.
    double k = 1.0, best_k = 1.0, best = error(samples, 1.0);
    for (double step : {0.1, 0.02})
        for (bool improved = true; improved;) {
            improved = false;
            for (const double t : {k + step, k - step}) {
                const double e = error(samples, t);
                if (e < best) {
                    best = e;
                    best_k = t;
                    improved = true;
                }
            }
            k = best_k;
        }
    double best_validation = error(validation, k);
    std::fprintf(stderr, "K %.3f error %.6f validation %.6f\n", k, best, best_validation);

    list_params();
    std::vector<int> kept;
    for (const Param& p : params)
        kept.push_back(*p.value);
    int stale = 0;
    for (int pass = 0; pass < passes; ++pass) {
        bool any = false;
        for (const Param& p : params) {
            const int original = *p.value;
            const int step = std::max(1, std::abs(original) / 20);
            bool moved = false;
            for (const int d : {step, -step}) {
                *p.value = original + d;
                weights_changed();
                const double e = error(samples, k);
                if (e < best) {
                    best = e;
                    moved = true;
                    break;
                }
            }
            if (!moved) {
                *p.value = original;
                weights_changed();
            }
            any = any || moved;
        }
        const double v = error(validation, k);
        std::fprintf(stderr, "pass %d error %.6f validation %.6f\n", pass + 1, best, v);
        if (v < best_validation) {
            best_validation = v;
            stale = 0;
            for (size_t i = 0; i < params.size(); ++i)
                kept[i] = *params[i].value;
        } else if (++stale == patience)
            break;
        if (!any)
            break;
    }
    for (size_t i = 0; i < params.size(); ++i)
        std::printf("%s = %d\n", params[i].name.c_str(), kept[i]);
    return 0;
}
