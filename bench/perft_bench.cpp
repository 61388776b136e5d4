// Perft speed from one position: runs perft several times, checks the count on
// every run and prints the median speed in leaf nodes per second.
//
//   torvik_perft_bench <label> <depth> <expected count> <runs> <fen...>
//
// Prints: "perft <label> depth <d>: <count> nodes, median <s> s of <runs>, <M> M nodes/s"
// and exits 1 when a count differs from the expected one.

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/gentables.h"
#include "core/perft.h"
#include "notation/notation.h"

int main(int argc, char** argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s <label> <depth> <expected> <runs> <fen...>\n", argv[0]);
        return 2;
    }
    const std::string label = argv[1];
    const int depth = std::atoi(argv[2]);
    const uint64_t expected = std::strtoull(argv[3], nullptr, 10);
    const int runs = std::max(1, std::atoi(argv[4]));
    std::string fen;
    for (int i = 5; i < argc; ++i) {
        if (i > 5)
            fen += ' ';
        fen += argv[i];
    }

    init_tables();
    const Board b = from_fen(fen);
    std::vector<double> seconds;
    for (int r = 0; r < runs; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        const uint64_t n = perft(b, depth);
        const auto t1 = std::chrono::steady_clock::now();
        if (n != expected) {
            std::printf("perft %s depth %d: %" PRIu64 " nodes, expected %" PRIu64 "\n", label.c_str(), depth, n,
                        expected);
            return 1;
        }
        seconds.push_back(std::chrono::duration<double>(t1 - t0).count());
    }
    std::sort(seconds.begin(), seconds.end());
    const double median = seconds[seconds.size() / 2];
    std::printf("perft %s depth %d: %" PRIu64 " nodes, median %.3f s of %d, %.1f M nodes/s\n", label.c_str(), depth,
                expected, median, runs, double(expected) / median / 1e6);
    return 0;
}
