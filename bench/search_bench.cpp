// Search speed: BENCH at a fixed depth over the positions of a file, each
// searched from a new game (empty tables), as the BENCH command searches.
//
//   torvik_search_bench <positions.epd> <depth> [runs] [modern]
//
// Prints: "search: depth <d>, <n> positions: <nodes> nodes + <qnodes> qnodes in
// <ms> ms, <nps> nodes/s (main + quiescence; median of <runs> runs)". The node
// counts must be the same in every run. With `modern`, the modern search to
// that depth, each position from a new game, the line starting "modern search:".

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/gentables.h"
#include "notation/notation.h"
#include "search/modern/modern.h"
#include "search/search.h"

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <positions.epd> <depth> [runs]\n", argv[0]);
        return 2;
    }
    const int depth = std::atoi(argv[2]);
    const int runs = std::max(1, argc > 3 ? std::atoi(argv[3]) : 5);
    const bool modern_search = argc > 4 && std::string(argv[4]) == "modern";
    init_tables();

    // One position per line, the four FEN fields of an EPD record first.
    std::vector<Board> boards;
    std::ifstream in(argv[1]);
    for (std::string line; std::getline(in, line);) {
        WordList words = tokenize(line);
        if (words.size() < 4 || words[0][0] == '#')
            continue;
        words.resize(4);
        Board b;
        if (!read_position(words, true, b)) {
            std::fprintf(stderr, "search: bad position: %s\n", line.c_str());
            return 1;
        }
        boards.push_back(b);
    }
    if (boards.empty()) {
        std::fprintf(stderr, "search: no positions in %s\n", argv[1]);
        return 1;
    }

    auto search = std::make_unique<Search>();
    uint64_t nodes = 0, qnodes = 0;
    std::vector<double> ms;
    for (int r = 0; r < runs; ++r) {
        uint64_t n = 0, q = 0;
        const auto t0 = std::chrono::steady_clock::now();
        for (const Board& b : boards) {
            if (modern_search) {
                modern::Searcher& m = modern::searcher();
                m.new_game();
                m.show_thinking = false;
                modern::Limits limits;
                limits.depth = depth;
                limits.threads = 1; // the same count every run
                m.think(b, RepetitionTable(), limits);
                n += m.nodes - m.qnodes;
                q += m.qnodes;
                continue;
            }
            search->reset();
            search->show_thinking = false;
            search->set_fixed_time(1048576);
            search->choose_move(b, depth);
            n += search->search_nodes;
            q += search->search_qnodes;
        }
        const auto t1 = std::chrono::steady_clock::now();
        if (r > 0 && (n != nodes || q != qnodes)) {
            std::printf("search: node counts changed between runs\n");
            return 1;
        }
        nodes = n;
        qnodes = q;
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    std::printf("%ssearch: depth %d, %zu positions: %" PRIu64 " nodes + %" PRIu64
                " qnodes in %.0f ms, %.0f nodes/s (main + quiescence; median of %d runs)\n",
                modern_search ? "modern " : "", depth, boards.size(), nodes, qnodes, median, double(nodes + qnodes) / (median / 1000.0), runs);
    return 0;
}
