#include "tools/benchmark.h"

#include <cinttypes>
#include <cstdio>

#include "notation/notation.h"
#include "search/modern/modern.h"
#include "search/search.h"

namespace {

// An opening, a middle game full of tactics, a closed middle game and a rook
// endgame.
constexpr const char* POSITIONS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r1bq1rk1/pp2bppp/2n1pn2/2pp4/2PP4/2NBPN2/PP3PPP/R1BQ1RK1 w - - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
};
constexpr int DEPTH = 7;
// The modern search goes deeper in the same time.
constexpr int MODERN_DEPTH = 13;

} // namespace

// The nodes of both searches over the positions, so that a change to either
// changes the count.
int command_line_bench()
{
    Search& search = the_search();
    modern::Searcher& modern_search = modern::searcher();
    uint64_t nodes = 0;
    const uint64_t start = now_ms();
    for (const char* fen : POSITIONS) {
        search.reset();
        search.show_thinking = false;
        search.set_fixed_time(1048576);
        search.choose_move(from_fen(fen), DEPTH);
        nodes += search.search_nodes + search.search_qnodes;
    }
    for (const char* fen : POSITIONS) {
        modern_search.new_game();
        modern_search.show_thinking = false;
        modern::Limits limits;
        limits.depth = MODERN_DEPTH;
        limits.threads = 1; // the same count every run
        modern_search.think(from_fen(fen), RepetitionTable(), limits);
        nodes += modern_search.nodes;
    }
    const uint64_t ms = now_ms() - start;
    std::printf("%" PRIu64 " nodes %" PRIu64 " nps\n", nodes, ms ? nodes * 1000 / ms : nodes * 1000);
    return 0;
}
