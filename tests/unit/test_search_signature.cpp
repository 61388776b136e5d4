// The bench signature: what BENCH 7 finds in four positions (the ones of
// bench/positions.epd), iteration by iteration: score, nodes, quiescence
// nodes and principal variation, and the search's counters. Any change to
// the search shows here; speed work must leave all of it as it is.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "notation/notation.h"
#include "search/search.h"
#include "session/thinking.h"

namespace {

// Replaces the text between `from` and the next `to` (exclusive) with `mask`.
void mask_between(std::string& line, const std::string& from, const std::string& to, const std::string& mask)
{
    const size_t a = line.find(from);
    // A line without the marker stays as it is, so the caller can pass every line without knowing
    // which one holds the statistics.
    if (a == std::string::npos)
        return;
    // The search starts behind the marker. In the hash line, percent signs of the tt and coll
    // rates come before "ph hit ", and a search from the start of the line would stop at one of
    // those.
    const size_t b = line.find(to, a + from.size());
    // Both markers stay and only the text between them goes: "ph hit 12.34%" becomes "ph hit -%".
    line.replace(a + from.size(), b - a - from.size(), mask);
}

// The output of BENCH: FEN, header, one line per iteration with its time
// column masked, then the statistics with the clock and the pawn hash (whose
// table outlives a search) masked.
std::string signature(const std::string& fen, int depth)
{
    // A new Search for each position keeps the counters of one signature out of the next.
    auto s = std::make_unique<Search>();
    // The figures repeat only if the depth ends the search. A run cut short by the clock would
    // give node counts that depend on the machine.
    s->set_fixed_time(1048576);
    s->reporter = &thinking_output();
    // The capture must be open before choose_move, as the iteration lines are printed while it
    // runs.
    testing::internal::CaptureStdout();
    s->choose_move(from_fen(fen), depth);
    const std::string out = testing::internal::GetCapturedStdout();
    std::string result;
    // True between the header that starts with "Ply" and the next blank line, that is, while the
    // lines are rows of the iteration table.
    bool thinking = false;
    for (size_t pos = 0; pos < out.size();) {
        const size_t end = out.find('\n', pos);
        std::string line = out.substr(pos, end - pos);
        pos = end + 1;
        // Comes before the masking: on the blank line that ends the table, replace at column 11
        // would throw std::out_of_range.
        if (thinking && line.empty())
            thinking = false;
        // A row starts with 3 characters of ply and 8 of score, so the time fills columns 11 to
        // 18. The mask is 8 wide as well, which keeps the node columns in place.
        if (thinking)
            line.replace(11, 8, "    TIME");
        // rfind with position 0 tests only the start of the line. As the flag is set after the
        // masking step, the header keeps its own "Time" column.
        if (line.rfind("Ply", 0) == 0)
            thinking = true;
        mask_between(line, "ph hit ", "%", "-");
        mask_between(line, "ph coll ", "%", "-");
        // The marker includes the zero count, so a search reporting another dlt value keeps its
        // speed unmasked and fails the comparison on both.
        mask_between(line, "dlt: 0, ", " knps", "-");
        result += line + "\n";
    }
    return result;
}

} // namespace

TEST(BenchSignature, Start)
{
    // One string is compared as a whole, down to the space after the last move of each variation.
    // The FEN line is written from the Board that choose_move receives, not copied from the
    // argument.
    EXPECT_EQ(signature("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 7),
              "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n"
              "Ply    Eval    Time     Nodes    QNodes   Principal Variation\n"
              "  1      74    TIME        24        22   Nc3 \n"
              "  2      10    TIME       129        90   Nc3 Nc6 \n"
              "  3      74    TIME       344       282   Nc3 Nc6 Nf3 \n"
              "  4      10    TIME      1750      1353   Nc3 Nc6 Nf3 Nf6 \n"
              "  5      68    TIME      3025      2458   Nc3 Nc6 Nf3 Nf6 d4 \n"
              "  6      10    TIME     16427     14488   Nc3 Nc6 Nf3 Nf6 d4 d5 \n"
              "  7      54    TIME     21525     21341   Nc3 Nc6 Nf3 Nf6 d4 d5 Bf4 \n"
              "\n"
              "pv hist: 92.12% 3.81% 1.17% 0.29% 0.37% 0.40% 0.07% 0.07% 0.11% 1.58% \n"
              "qpv hist: 39.20% 33.31% 21.49% 4.88% 0.88% 0.23% 0.00% 0.00% 0.00% 0.00% \n"
              "tt hit rate 56.06%, coll rate 0.00%, ph hit -%, ph coll -%, asp: 0\n"
              "null: 12167, ext: 171 rzr: 0, fut: 1940, xft: 427, lmr: 0\n"
              "dlt: 0, - knps.\n");
}

TEST(BenchSignature, Kiwipete)
{
    // Each row counts its own iteration and is no running total: QNodes fall from 1433139 at ply 6
    // to 1414405 at ply 7. QNodes are not part of Nodes either, as ply 1 has 481 against 52.
    // Variations may be longer than the depth, with nine moves at ply 6.
    EXPECT_EQ(signature("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 7),
              "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1\n"
              "Ply    Eval    Time     Nodes    QNodes   Principal Variation\n"
              "  1     127    TIME        52       481   Bxa6 \n"
              "  2     101    TIME       538      6545   Bxa6 hxg2 Qxg2 bxc3 \n"
              "  3      90    TIME      1912     16499   Bxa6 exd5 Nxg6 \n"
              "  4      58    TIME     17029    159068   Bxa6 exd5 O-O hxg2 Qxg2 Qxe5 \n"
              "  5      13    TIME     63447    486144   Bxa6 exd5 O-O Qxe5 Nxd5 \n"
              "  6     -14    TIME    250904   1433139   Bxa6 bxc3 Bxc3 exd5 O-O hxg2 Qxg2 Nxe4 Nc6 \n"
              "  7     -14    TIME    313347   1414405   Bxa6 bxc3 Bxc3 exd5 O-O hxg2 Qxg2 Nxe4 Nc6 dxc6 \n"
              "\n"
              "pv hist: 89.87% 4.66% 1.96% 1.15% 0.77% 0.26% 0.14% 0.11% 0.11% 0.97% \n"
              "qpv hist: 40.69% 8.25% 9.74% 9.87% 8.88% 7.42% 5.80% 4.13% 2.89% 2.33% \n"
              "tt hit rate 49.05%, coll rate 0.24%, ph hit -%, ph coll -%, asp: 2\n"
              "null: 154520, ext: 42466 rzr: 515, fut: 532084, xft: 139900, lmr: 0\n"
              "dlt: 0, - knps.\n");
}

TEST(BenchSignature, QueensGambit)
{
    // The first move changes from Qb3 to Ne5, cxd5, Ne5 again and then a3, so a shift in scores or
    // move order is likely to show in the early rows. A variation can also be shorter than its
    // depth: ply 4 gives cxd5 alone.
    EXPECT_EQ(signature("r1bq1rk1/pp2bppp/2n1pn2/2pp4/2PP4/2NBPN2/PP3PPP/R1BQ1RK1 w - - 0 1", 7),
              "r1bq1rk1/pp2bppp/2n1pn2/2pp4/2PP4/2NBPN2/PP3PPP/R1BQ1RK1 w - - 0 1\n"
              "Ply    Eval    Time     Nodes    QNodes   Principal Variation\n"
              "  1      49    TIME        43       315   Qb3 \n"
              "  2      51    TIME       283      2075   Qb3 Qd6 \n"
              "  3      33    TIME      5330     24067   Ne5 Nb4 \n"
              "  4      18    TIME     19261     93684   cxd5 \n"
              "  5      17    TIME     60077    184118   Ne5 Nb4 Be2 Bd7 Bd2 \n"
              "  6      17    TIME    243072    947141   a3 Bd7 Qc2 cxd4 exd4 Qc7 c5 \n"
              "  7      30    TIME    708223   2269910   a3 b6 cxd5 exd5 Qa4 Qc7 Bd2 c4 \n"
              "\n"
              "pv hist: 87.57% 6.67% 1.75% 0.63% 0.41% 0.29% 0.26% 0.20% 0.15% 2.06% \n"
              "qpv hist: 41.82% 15.27% 16.42% 12.32% 7.53% 3.93% 1.79% 0.66% 0.18% 0.09% \n"
              "tt hit rate 31.01%, coll rate 0.57%, ph hit -%, ph coll -%, asp: 4\n"
              "null: 193258, ext: 37850 rzr: 107, fut: 482488, xft: 41435, lmr: 0\n"
              "dlt: 0, - knps.\n");
}

TEST(BenchSignature, RookEndgame)
{
    // The only one of the four positions whose null count is 0; the others have 12167 or more. Its
    // first move holds at Rxf4+ for six iterations and turns to Rc4 in the seventh, so a smaller
    // depth would miss that change.
    EXPECT_EQ(signature("8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 7),
              "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1\n"
              "Ply    Eval    Time     Nodes    QNodes   Principal Variation\n"
              "  1      75    TIME        17        15   Rxf4+ \n"
              "  2     105    TIME        87        97   Rxf4+ Kg3 Rf7 \n"
              "  3     124    TIME       372       326   Rxf4+ Kg3 Rf7 c6 \n"
              "  4      76    TIME      1995      1238   Rxf4+ Kg3 Rf7 c6 Rg7+ \n"
              "  5      52    TIME     10303      4176   Rxf4+ Kg3 Rf7 c6 e4 Rxb5+ \n"
              "  6      28    TIME     26170     13211   Rxf4+ Kg3 Rf7 c6 Rg7+ Kf2 e4 Rxb5+ \n"
              "  7      43    TIME     89037     43457   Rc4 Re5 \n"
              "\n"
              "pv hist: 90.76% 5.22% 1.20% 0.59% 0.28% 0.16% 0.13% 0.11% 0.10% 1.46% \n"
              "qpv hist: 33.47% 46.53% 16.25% 3.21% 0.51% 0.04% 0.00% 0.00% 0.00% 0.00% \n"
              "tt hit rate 66.67%, coll rate 0.11%, ph hit -%, ph coll -%, asp: 0\n"
              "null: 0, ext: 4437 rzr: 1, fut: 12275, xft: 3546, lmr: 0\n"
              "dlt: 0, - knps.\n");
}
