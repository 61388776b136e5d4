// The modern search: its table, exchange evaluation, clock use, mates and
// their lines, the root's restrictions and several lines, draws by rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/genmoves.h"
#include "notation/notation.h"
#include "search/modern/modern.h"
#include "search/modern/tt.h"
#include "support.h"

namespace {

using modern::Limits;
using modern::TranspositionTable;
using test_support::find;

// Collects the lines a search reports.
struct Lines : SearchReporter {
    struct Line {
        int depth, multipv;
        int score;
        MoveVector pv;
    };
    std::vector<Line> lines, last;
    void search_begins(const Search&, const Board&) override {}
    void iteration_done(const Search&, const IterationReport&) override {}
    void search_ends(const Search&) override {}
    void line_done(const LineReport& r) override { lines.push_back({r.depth, r.multipv, r.score, r.pv}); }
    void lines_end(const LineReport& r) override { last.push_back({r.depth, r.multipv, r.score, r.pv}); }
};

MoveVector search(const std::string& fen, Limits limits, Lines* lines = nullptr,
                  const RepetitionTable& game = RepetitionTable())
{
    modern::Searcher& s = modern::searcher();
    s.new_game();
    s.reporter = lines;
    s.show_thinking = true;
    const MoveVector pv = s.think(from_fen(fen), game, limits);
    s.reporter = nullptr;
    return pv;
}

Limits to_depth(int depth)
{
    Limits l;
    l.depth = depth;
    return l;
}

bool is_legal(const Board& b, const Move& m)
{
    MoveVector moves(b);
    for (const Move& g : moves)
        if (g == m && move_bits(g) == move_bits(m)) {
            Board c = b;
            return c.apply(m);
        }
    return false;
}

TEST(ModernTable, MateScoresAreStoredRelativeToTheirNode)
{
    // A mate in 5 plies seen at ply 3 is a mate in 2 plies from the node.
    const int at_root = MATE - 5;
    const int stored = TranspositionTable::score_to_tt(at_root, 3);
    EXPECT_EQ(MATE - 2, stored);
    // Found again at ply 7, it is a mate 9 plies from the root.
    EXPECT_EQ(MATE - 9, TranspositionTable::score_from_tt(stored, 7));
    EXPECT_EQ(-(MATE - 9), TranspositionTable::score_from_tt(TranspositionTable::score_to_tt(-at_root, 3), 7));
    EXPECT_EQ(123, TranspositionTable::score_from_tt(TranspositionTable::score_to_tt(123, 3), 7));

    TranspositionTable tt;
    ASSERT_TRUE(tt.resize(1));
    const Board b = from_fen(START_FEN);
    const Move e4 = find(b, "e2e4");
    tt.store(b.hash, TranspositionTable::pack(e4), stored, 17, 6, TT_LOWER);
    modern::TTData e;
    ASSERT_TRUE(tt.probe(b.hash, e));
    EXPECT_TRUE(TranspositionTable::same(e.move, e4));
    EXPECT_EQ(stored, e.score);
    EXPECT_EQ(17, e.eval);
    EXPECT_EQ(6, e.depth);
    EXPECT_EQ(TT_LOWER, e.bound);
    EXPECT_FALSE(tt.probe(b.hash ^ 1, e));
    // A result without a move keeps the position's move.
    tt.store(b.hash, 0, 40, 17, 7, TT_UPPER);
    ASSERT_TRUE(tt.probe(b.hash, e));
    EXPECT_TRUE(TranspositionTable::same(e.move, e4));
    EXPECT_EQ(TT_UPPER, e.bound);
    EXPECT_GT(tt.hashfull(), -1);
    tt.clear();
    EXPECT_FALSE(tt.probe(b.hash, e));
}

TEST(ModernTable, AFullBucketKeepsItsDeepEntries)
{
    TranspositionTable tt;
    ASSERT_TRUE(tt.resize(1));
    // Keys that differ only above the index bits share a bucket.
    const auto key = [](uint64_t i) { return (i + 1) << 40 | 5; };
    for (uint64_t i = 0; i < TranspositionTable::ENTRIES; ++i)
        tt.store(key(i), 0, 0, 0, i == 2 ? 1 : 20, TT_EXACT);
    tt.store(key(99), 0, 0, 0, 10, TT_EXACT);
    modern::TTData e;
    EXPECT_FALSE(tt.probe(key(2), e)); // the shallowest made room
    EXPECT_TRUE(tt.probe(key(99), e));
    for (uint64_t i : {0, 1, 3, 4})
        EXPECT_TRUE(tt.probe(key(i), e)) << i;
}

TEST(ModernTable, ConcurrentWritersLeaveNoTornEntry)
{
    TranspositionTable tt;
    ASSERT_TRUE(tt.resize(1));
    // 40 positions in 4 buckets, each written by every thread with data of
    // its own: a store nearly always replaces another thread's entry.
    const auto key = [](uint64_t i) { return ((i + 1) * 0x9E3779B97F4A7C15ull & ~0xFFFFFFFFull) | (i & 3); };
    const auto move_of = [](int i, int t) { return uint16_t(i * 31 + t); };
    const auto score_of = [](int i, int t) { return i * 7 + t * 1000; };
    constexpr int THREADS = 4, ROUNDS = 200000;
    std::atomic<int> torn{0}, hits{0};
    std::vector<std::thread> threads;
    for (int t = 1; t <= THREADS; ++t)
        threads.emplace_back([&, t] {
            std::mt19937 rng(t);
            for (int r = 0; r < ROUNDS; ++r) {
                const int i = int(rng() % 40);
                tt.store(key(i), move_of(i, t), score_of(i, t), -score_of(i, t), t, TT_EXACT);
                const int j = int(rng() % 40);
                modern::TTData e;
                if (!tt.probe(key(j), e))
                    continue;
                ++hits;
                // The depth names the writer; every other field must be its.
                const int w = e.depth;
                if (w < 1 || w > THREADS || e.move != move_of(j, w) || e.score != score_of(j, w) ||
                    e.eval != -score_of(j, w) || e.bound != TT_EXACT)
                    ++torn;
            }
        });
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(0, torn.load());
    EXPECT_GT(hits.load(), ROUNDS / 4);
}

TEST(ModernSee, Exchanges)
{
    const struct {
        const char* fen;
        const char* move;
        int value;
    } cases[] = {
        {"1k1r4/1pp4p/p7/4p3/8/P5P1/1PP4P/2K1R3 w - - 0 1", "e1e5", 100},        // a pawn left alone
        {"4k3/8/3p4/4p3/8/8/8/4QK2 w - - 0 1", "e1e5", 100 - 1200},              // a queen for a guarded pawn
        {"4k3/8/5p2/4n3/3P4/8/8/4K3 w - - 0 1", "d4e5", 400 - 100},             // pawn takes a guarded knight
        {"4k3/4r3/8/4p3/8/8/4R3/4R1K1 w - - 0 1", "e2e5", 100},                 // the rook behind backs it up
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 100},                     // en passant
        {"4k3/8/8/8/8/8/1p6/4K3 b - - 0 1", "b2b1q", 1100},                     // a promotion
        {"4k3/8/8/8/8/2n5/1p6/R3K3 w - - 0 1", "a1a8", 0},                      // a quiet move to a safe square
        // Pieces that join once the one in front of them has taken.
        {"4r1k1/4r3/8/4n3/8/8/4R3/4R1K1 w - - 0 1", "e2e5", 400 - 600},         // a rook behind a rook
        {"6k1/2q5/3b4/4p3/8/5N2/8/4R1K1 w - - 0 1", "f3e5", 100 - 400},         // a queen behind a bishop
        {"6k1/2b5/3p4/4p3/8/5N2/8/4R1K1 w - - 0 1", "f3e5", 100 - 400},         // a bishop behind a pawn
    };
    for (const auto& c : cases) {
        const Board b = from_fen(c.fen);
        EXPECT_EQ(c.value, modern::see(b, find(b, c.move))) << c.fen << " " << c.move;
    }
}

TEST(ModernClock, LimitsStayWithinTheClock)
{
    const struct {
        int64_t left, inc, moves_to_go;
    } clocks[] = {{10000, 100, 0}, {60000, 0, 40}, {100, 100, 0}, {5000, 0, 1}, {0, 0, 0}, {300000, 2000, 0}};
    for (const auto& c : clocks) {
        Limits l;
        modern::set_clock_limits(l, GameClock{c.left, c.inc, c.moves_to_go});
        EXPECT_GE(l.soft_ms, 1u);
        EXPECT_LE(l.soft_ms, l.hard_ms);
        if (c.left > 100) {
            EXPECT_LT(int64_t(l.hard_ms), c.left) << c.left;
        }
    }
    // Ten seconds and a tenth: about a twentieth of the clock and most of the increment.
    Limits l;
    modern::set_clock_limits(l, GameClock{10000, 100, 0});
    EXPECT_GT(l.hard_ms, 400u);
    EXPECT_LT(l.hard_ms, 2600u);

    // The game's own controls: ST, LEVEL with TIME, SD alone.
    TimeControl tc;
    tc.set_fixed_time(2000);
    EXPECT_LE(modern::limits_for(tc).hard_ms, 2000u);
    EXPECT_GE(modern::limits_for(tc).hard_ms, 1950u);
    tc.level_command({"level", "40", "5", "0"});
    tc.time_command({"time", "30000"});
    EXPECT_LT(modern::limits_for(tc).hard_ms, 300000u);
    EXPECT_GT(modern::limits_for(tc).soft_ms, 1000u);
    TimeControl depth_only;
    depth_only.clear_time_control();
    depth_only.sd_command({"sd", "6"});
    EXPECT_EQ(6, modern::limits_for(depth_only).depth);
    EXPECT_EQ(0u, modern::limits_for(depth_only).hard_ms);
}

TEST(ModernSearch, MatesComeWithTheirWholeLine)
{
    const struct {
        const char* fen;
        int moves;
    } mates[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 1},
        {"7k/8/8/8/8/8/R7/1R4K1 w - - 0 1", 2},
        {"r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1", 3},
        {"8/8/8/8/8/3k4/8/3K1R1R w - - 0 1", 4},
    };
    for (const auto& m : mates) {
        Lines lines;
        // Deep enough for the network on hand to see the shortest mate with two
        // rooks (found at depth 25 by one, 22 by another).
        const MoveVector pv = search(m.fen, to_depth(32), &lines);
        ASSERT_FALSE(lines.lines.empty());
        EXPECT_EQ(MATE - (2 * m.moves - 1), lines.last.back().score) << m.fen;
        // Every line announcing the mate plays it out to the end.
        for (const Lines::Line& l : lines.lines) {
            if (l.score != MATE - (2 * m.moves - 1))
                continue;
            ASSERT_EQ(2 * m.moves - 1, l.pv.count) << m.fen << " depth " << l.depth;
            Board b = from_fen(m.fen);
            for (const Move& mv : l.pv) {
                ASSERT_TRUE(is_legal(b, mv)) << m.fen;
                b.apply(mv);
            }
            EXPECT_TRUE(in_check(b, b.side()) && count_legal_moves(b) == 0) << m.fen;
        }
        EXPECT_EQ(2 * m.moves - 1, pv.count);
    }
}

TEST(ModernSearch, DeepLinesAreLegalAndEndInTheBestMove)
{
    // Deep enough for every pruning, reduction and table cut-off to take part.
    const char* fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    };
    for (const char* fen : fens) {
        Lines lines;
        const MoveVector pv = search(fen, to_depth(11), &lines);
        ASSERT_EQ(11, lines.last.back().depth) << fen;
        for (const Lines::Line& l : lines.lines) {
            Board b = from_fen(fen);
            for (const Move& mv : l.pv) {
                ASSERT_TRUE(is_legal(b, mv)) << fen << " depth " << l.depth;
                b.apply(mv);
            }
        }
        ASSERT_GT(pv.count, 0);
        EXPECT_TRUE(pv[0] == lines.lines.back().pv[0]) << fen;
    }
}

TEST(ModernSearch, SearchMovesRestrictTheRoot)
{
    const Board b = from_fen(START_FEN);
    Limits l = to_depth(6);
    l.searchmoves = {find(b, "a2a3"), find(b, "h2h4")};
    Lines lines;
    const MoveVector pv = search(START_FEN, l, &lines);
    ASSERT_GT(pv.count, 0);
    for (const Lines::Line& line : lines.lines)
        EXPECT_TRUE(line.pv[0] == l.searchmoves[0] || line.pv[0] == l.searchmoves[1]);
    // A winning capture left out is not played.
    const std::string fen = "4k3/8/8/3q4/8/8/8/3RK3 w - - 0 1";
    Limits only_king = to_depth(5);
    only_king.searchmoves = {find(from_fen(fen), "e1e2")};
    EXPECT_TRUE(search(fen, only_king)[0] == only_king.searchmoves[0]);
}

TEST(ModernSearch, MultiPvReportsDistinctLinesBestFirst)
{
    Limits l = to_depth(7);
    l.multipv = 3;
    Lines lines;
    const MoveVector pv = search("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", l, &lines);
    for (int depth = 1; depth <= 7; ++depth) {
        std::vector<Lines::Line> at;
        for (const Lines::Line& line : lines.lines)
            if (line.depth == depth)
                at.push_back(line);
        ASSERT_EQ(3u, at.size()) << depth;
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(k + 1, at[k].multipv);
        EXPECT_TRUE(at[0].pv[0] != at[1].pv[0] && at[0].pv[0] != at[2].pv[0] && at[1].pv[0] != at[2].pv[0]);
        EXPECT_GE(at[0].score, at[1].score);
        EXPECT_GE(at[1].score, at[2].score);
        if (depth == 7) {
            EXPECT_TRUE(pv[0] == at[0].pv[0]);
        }
    }
    // The last line is the best one.
    ASSERT_EQ(1u, lines.last.size());
    EXPECT_TRUE(lines.last[0].pv[0] == pv[0]);
}

TEST(ModernSearch, DrawsByRule)
{
    // On the hundredth half move nothing but mate counts: a lone rook draws.
    Lines lines;
    search("7k/8/8/8/8/8/8/R5K1 w - - 99 80", to_depth(6), &lines);
    EXPECT_EQ(0, lines.last.back().score);
    // The mate stands.
    search("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 99 80", to_depth(4), &lines);
    EXPECT_EQ(MATE - 1, lines.last.back().score);

    // Down a queen, the side that can go back to a position of the game takes the draw.
    const std::string lost = "6k1/8/8/8/8/8/q7/6K1 w - - 0 1";
    search(lost, to_depth(6), &lines);
    EXPECT_LT(lines.last.back().score, -500);
    Board after = from_fen(lost);
    after.apply(find(after, "g1h1"));
    RepetitionTable game;
    game[after.hash] = 1;
    const MoveVector pv = search(lost, to_depth(6), &lines, game);
    EXPECT_EQ(0, lines.last.back().score);
    EXPECT_TRUE(pv[0] == find(from_fen(lost), "g1h1"));
}

TEST(ModernSearch, ThreadsShareTheSearch)
{
    modern::Searcher& s = modern::searcher();
    const Board b = from_fen("r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 8");
    const auto nodes_to_depth = [&](int threads) {
        s.new_game();
        Limits l = to_depth(9);
        l.threads = threads;
        s.think(b, RepetitionTable(), l);
        return uint64_t(s.nodes);
    };
    const uint64_t alone = nodes_to_depth(0);
    ASSERT_EQ(4, s.set_threads(4));
    EXPECT_EQ(4, s.threads());
    // A search held to one thread (bench, levels) counts as with no helpers.
    EXPECT_EQ(alone, nodes_to_depth(1));
    // Four threads: every line legal, several lines apart, searchmoves kept,
    // a node limit counts them all.
    for (int round = 0; round < 3; ++round) {
        Lines lines;
        Limits l = to_depth(8);
        l.multipv = 3;
        l.searchmoves = {find(b, "c4d5"), find(b, "a2a3"), find(b, "f1d3"), find(b, "h2h3")};
        const MoveVector pv = search(to_fen(b), l, &lines);
        ASSERT_GT(pv.count, 0);
        EXPECT_TRUE(std::find(l.searchmoves.begin(), l.searchmoves.end(), pv[0]) != l.searchmoves.end());
        ASSERT_EQ(1u, lines.last.size());
        std::vector<Move> firsts;
        for (const auto& line : lines.lines)
            if (line.depth == 8) {
                Board c = b;
                for (const Move& m : line.pv) {
                    ASSERT_TRUE(is_legal(c, m)) << to_fen(c);
                    c.apply(m);
                }
                firsts.push_back(line.pv[0]);
            }
        ASSERT_EQ(3u, firsts.size());
        EXPECT_TRUE(firsts[0] != firsts[1] && firsts[1] != firsts[2] && firsts[0] != firsts[2]);
        Limits n;
        n.nodes = 50000;
        s.think(b, RepetitionTable(), n);
        EXPECT_GE(s.total_nodes(), 50000u);
        EXPECT_LE(s.total_nodes(), 65000u);
        EXPECT_LT(s.nodes, s.total_nodes());
    }
    ASSERT_EQ(1, s.set_threads(1));
    EXPECT_EQ(alone, nodes_to_depth(0));
}

TEST(ModernSearch, LegalMovesFromRandomPositions)
{
    std::mt19937 rng(7);
    for (int game = 0; game < 12; ++game) {
        Board b = from_fen(START_FEN);
        modern::searcher().new_game();
        for (int ply = 0; ply < 80; ++ply) {
            if (count_legal_moves(b) == 0 || b.half_move_clock >= 100)
                break;
            Limits l = to_depth(3 + int(rng() % 4));
            l.nodes = 20000;
            const MoveVector pv = modern::searcher().think(b, RepetitionTable(), l);
            ASSERT_GT(pv.count, 0) << to_fen(b);
            ASSERT_TRUE(is_legal(b, pv[0])) << to_fen(b);
            // Play the search's move now and then, a random one otherwise.
            MoveVector moves(b);
            Move m = pv[0];
            if (rng() % 2) {
                do
                    m = moves[int(rng() % moves.count)];
                while (!is_legal(b, m));
            }
            b.apply(m);
        }
    }
}

} // namespace
