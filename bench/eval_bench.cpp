// Cost of one static evaluation, Eval(board).evaluate(), with the pawn hash
// warm, over a fixed set of middle-game and endgame positions.
//
//   torvik_eval_bench [runs] [modern|network]
//
// Prints: "eval: <ns> ns per evaluation (median of <runs> runs, <n> positions)";
// with `modern`, the modern evaluation's terms, the line starting "modern
// eval:"; with `network`, the network the modern search evaluates with: its
// output from the kept sums ("network eval:") and the bringing of the sums
// from a position to its child ("network update:", per move; with mirrored
// inputs, the moves of a king across the d/e line apart, and with king
// buckets those into another bucket with them).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "core/gentables.h"
#include "eval/eval.h"
#include "core/genmoves.h"
#include "eval/modern/eval.h"
#include "eval/modern/nnue.h"
#include "notation/notation.h"

namespace {

const char* const POSITIONS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R1BQ1RK1 w - - 0 9",
    "r2q1rk1/1b2bppp/p2ppn2/1p6/3BP3/1BN5/PPPQ1PPP/2KR3R w - - 0 12",
    "2rr2k1/pp3pp1/2n1b2p/4P3/2B5/2N5/PP3PPP/3RR1K1 b - - 0 20",
    "4r1k1/1p3ppp/p1n5/3N4/8/1P4P1/P4P1P/3R2K1 b - - 0 25",
    "8/5pk1/6p1/3R4/7P/6P1/r4PK1/8 w - - 0 40",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "6k1/5ppp/8/8/8/2b5/5PPP/3B2K1 w - - 0 30",
    "8/8/3k4/3p4/3K4/8/8/8 w - - 0 1",
};
constexpr int COUNT = sizeof(POSITIONS) / sizeof(POSITIONS[0]);
constexpr int ROUNDS = 200000;  // evaluations of each position per run

}  // namespace

// The median of `runs` timings of `work`, in nanoseconds per item.
template <typename F>
double median_ns(int runs, double items, F&& work)
{
    std::vector<double> ns;
    for (int r = 0; r < runs; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        work();
        const auto t1 = std::chrono::steady_clock::now();
        ns.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / items);
    }
    std::sort(ns.begin(), ns.end());
    return ns[ns.size() / 2];
}

int network_bench(int runs, const std::vector<Board>& boards)
{
    std::vector<nnue::Accumulator> sums(boards.size());
    for (size_t i = 0; i < boards.size(); ++i)
        nnue::refresh(boards[i], sums[i]);
    // Every legal move of every position, with its child.
    std::vector<std::pair<size_t, Board>> children;
    for (size_t i = 0; i < boards.size(); ++i) {
        MoveVector moves(boards[i]);
        for (const Move& m : moves) {
            Board c = boards[i];
            if (c.apply(m))
                children.push_back({i, c});
        }
    }
    volatile int64_t sink = 0;
    const double eval_ns = median_ns(runs, double(ROUNDS) * COUNT, [&] {
        int64_t sum = 0;
        for (int r = 0; r < ROUNDS; ++r)
            for (size_t i = 0; i < boards.size(); ++i)
                sum += nnue::evaluate(sums[i], boards[i]);
        sink = sink + sum;
    });
    // With mirrored inputs, the moves of a king across the d/e line rebuild
    // its view, and with king buckets those into another bucket: they are
    // timed apart from the others.
    std::vector<std::pair<size_t, Board>> crossing;
    if (nnue::MIRRORED) {
        // The wing of c's king, and its bucket as c sees the board.
        const auto frame = [](const Board& b, int c) {
            const Bitboard king = b.by_color[c] & b.by_kind[KING];
            const int bucket =
                nnue::KING_BUCKETS > 1 ? nnue::KING_BUCKET[first_square(king) ^ (c == WHITE ? 0 : 56)] : 0;
            return 2 * bucket + ((king & nnue::FILES_E_TO_H) != 0);
        };
        const auto crosses = [&](const std::pair<size_t, Board>& child) {
            return frame(boards[child.first], WHITE) != frame(child.second, WHITE) ||
                   frame(boards[child.first], BLACK) != frame(child.second, BLACK);
        };
        std::copy_if(children.begin(), children.end(), std::back_inserter(crossing), crosses);
        children.erase(std::remove_if(children.begin(), children.end(), crosses), children.end());
    }
    const int update_rounds = ROUNDS / 20;
    nnue::Accumulator out;
    const auto update_time = [&](const std::vector<std::pair<size_t, Board>>& moves) {
        return median_ns(runs, double(update_rounds) * double(moves.size()), [&] {
            int64_t sum = 0;
            for (int r = 0; r < update_rounds; ++r)
                for (const auto& [i, c] : moves) {
                    nnue::update(boards[i], c, sums[i], out);
                    sum += out.view[0][r % nnue::HIDDEN];
                }
            sink = sink + sum;
        });
    };
    const double update_ns = update_time(children);
    std::printf("network eval: %.1f ns per evaluation from the sums (median of %d runs, %d positions)\n", eval_ns,
                runs, COUNT);
    std::printf("network update: %.1f ns per move (median of %d runs, %zu moves)\n", update_ns, runs,
                children.size());
    if (!crossing.empty())
        std::printf(
            "network update, a king across the d/e line%s: %.1f ns per move (median of %d runs, %zu moves)\n",
            nnue::KING_BUCKETS > 1 ? " or into another bucket" : "", update_time(crossing), runs,
            crossing.size());
    return 0;
}

int main(int argc, char** argv)
{
    const int runs = std::max(1, argc > 1 ? std::atoi(argv[1]) : 5);
    if (argc > 2 && std::strcmp(argv[2], "network") == 0) {
        init_tables();
        std::vector<Board> boards;
        for (const char* fen : POSITIONS)
            boards.push_back(from_fen(fen));
        return network_bench(runs, boards);
    }
    const bool modern = argc > 2 && std::strcmp(argv[2], "modern") == 0;
    const auto evaluate = [modern](const Board& b) { return modern ? modern_eval::evaluate(b) : Eval(b).evaluate(); };
    const char* const name = modern ? "modern eval" : "eval";
    init_tables();
    std::vector<Board> boards;
    for (const char* fen : POSITIONS)
        boards.push_back(from_fen(fen));

    // Warm the pawn hash: every later probe is a hit.
    int64_t check = 0;
    for (const Board& b : boards)
        check += evaluate(b);

    std::vector<double> ns;
    for (int r = 0; r < runs; ++r) {
        int64_t sum = 0;
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < ROUNDS; ++i)
            for (const Board& b : boards)
                sum += evaluate(b);
        const auto t1 = std::chrono::steady_clock::now();
        if (sum != check * ROUNDS) {
            std::printf("%s: results changed between runs\n", name);
            return 1;
        }
        ns.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / (double(ROUNDS) * COUNT));
    }
    std::sort(ns.begin(), ns.end());
    std::printf("%s: %.1f ns per evaluation (median of %d runs, %d positions)\n", name, ns[ns.size() / 2], runs,
                COUNT);
    return 0;
}
