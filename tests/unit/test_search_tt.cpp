// The search object's state, its transposition table and the repetition table.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "notation/notation.h"
#include "search/search.h"

namespace {

// Only the hash is set; the rest of the board stays as its default constructor leaves it. That is
// enough for the table and repetition tests, which pick their keys directly and need no real
// position.
Board with_key(uint64_t key)
{
    Board b;
    b.hash = key;
    return b;
}

// Every field that reset must bring back, compared with a fresh object.
void expect_same_state(const Search& a, const Search& b)
{
    EXPECT_EQ(a.tt_size, b.tt_size);
    EXPECT_EQ(a.tt_hits, b.tt_hits);
    EXPECT_EQ(a.tt_misses, b.tt_misses);
    EXPECT_EQ(a.tt_stores, b.tt_stores);
    EXPECT_EQ(a.tt_collisions, b.tt_collisions);
    // Only the number of positions is compared, not their keys or counts. Against a fresh object
    // that is enough, since equal sizes then mean both tables are empty.
    EXPECT_EQ(a.rt.size(), b.rt.size());
    EXPECT_EQ(a.mode, b.mode);
    EXPECT_EQ(a.moves_ptc, b.moves_ptc);
    EXPECT_EQ(a.time_ptc, b.time_ptc);
    EXPECT_EQ(a.increment, b.increment);
    EXPECT_EQ(a.fixed_time, b.fixed_time);
    EXPECT_EQ(a.fixed_depth, b.fixed_depth);
    EXPECT_EQ(a.time_remaining, b.time_remaining);
    EXPECT_EQ(a.moves_remaining, b.moves_remaining);
    EXPECT_EQ(a.deadline, b.deadline);
    EXPECT_EQ(a.timed_out, b.timed_out);
    EXPECT_EQ(a.show_thinking, b.show_thinking);
    EXPECT_EQ(a.qnodes, b.qnodes);
    EXPECT_EQ(a.nodes, b.nodes);
    // The array members are compared byte by byte over their full sizeof, so one changed element
    // anywhere in them fails the check.
    EXPECT_EQ(0, std::memcmp(a.iteration_nodes, b.iteration_nodes, sizeof a.iteration_nodes));
    EXPECT_EQ(0, std::memcmp(a.iteration_time, b.iteration_time, sizeof a.iteration_time));
    EXPECT_EQ(0, std::memcmp(a.pv_hist, b.pv_hist, sizeof a.pv_hist));
    EXPECT_EQ(0, std::memcmp(a.qpv_hist, b.qpv_hist, sizeof a.qpv_hist));
    EXPECT_EQ(a.asp_count, b.asp_count);
    EXPECT_EQ(a.dlt_count, b.dlt_count);
    EXPECT_EQ(a.ext_count, b.ext_count);
    EXPECT_EQ(a.xft_count, b.xft_count);
    EXPECT_EQ(a.fut_count, b.fut_count);
    EXPECT_EQ(a.lmr_count, b.lmr_count);
    EXPECT_EQ(a.null_count, b.null_count);
    EXPECT_EQ(a.rzr_count, b.rzr_count);
    EXPECT_EQ(0, std::memcmp(a.history, b.history, sizeof a.history));
    EXPECT_EQ(a.history_max, b.history_max);
    EXPECT_EQ(0, std::memcmp(a.killers, b.killers, sizeof a.killers));
    EXPECT_EQ(0, std::memcmp(a.killers2, b.killers2, sizeof a.killers2));
    EXPECT_EQ(0, std::memcmp(a.mate_killers, b.mate_killers, sizeof a.mate_killers));
    // The byte length comes from a's tt_size, so both tables must have the same number of entries
    // for this comparison to be valid.
    EXPECT_EQ(0, std::memcmp(a.tt, b.tt, a.tt_size * sizeof(TTEntry)));
}

} // namespace

TEST(SearchState, ConstructedDefaults)
{
    auto s = std::make_unique<Search>();
    // 4194304 is 2^22, a power of two, so hash & (tt_size - 1) keeps the low 22 bits of a key.
    EXPECT_EQ(s->tt_size, 4194304u);
    EXPECT_EQ(s->mode, EXACT);
    EXPECT_EQ(s->fixed_time, -1);
    EXPECT_EQ(s->time_remaining, -1);
    EXPECT_EQ(s->deadline, 0u);
    EXPECT_TRUE(s->show_thinking);
    EXPECT_EQ(s->killers[7].from, 0u);
    EXPECT_EQ(s->killers[7].to, 0u);
    EXPECT_TRUE(s->rt.empty());
}

TEST(SearchState, ResetEqualsConstructed)
{
    // This object is left untouched as the baseline; everything below changes only s.
    auto fresh = std::make_unique<Search>();
    auto s = std::make_unique<Search>();
    const Board start = from_fen(START_FEN);
    // Squares count from a1 = 0 along the ranks: e2 is 8 + 4 = 12 and e4 is 3 * 8 + 4 = 28.
    const Move e4(12, 28, WHITE, PAWN, NULL_KIND, NULL_KIND, 0);

    s->store(start, e4, 25, 5, TT_EXACT, 0);
    s->store(with_key(12345), NULL_MOVE, -7, 2, TT_UPPER, 3);
    bool hit;
    s->probe(start, hit);
    s->record_position(start);
    // This moves mode away from its constructed value EXACT, so the reset has to restore it along
    // with the clock fields.
    s->level_command({"level", "40", "5", "2"});
    s->sd_command({"sd", "7"});
    s->deadline = 99;
    s->timed_out = true;
    s->show_thinking = false;
    s->nodes = s->qnodes = 10;
    s->iteration_nodes[3] = s->iteration_time[3] = 4;
    s->pv_hist[2] = s->qpv_hist[9] = 1;
    s->asp_count = s->dlt_count = s->ext_count = s->xft_count = 1;
    s->fut_count = s->lmr_count = s->null_count = s->rzr_count = 1;
    s->history[12][28] = s->history_max = 64;
    s->killers[3] = s->killers2[3] = s->mate_killers[3] = e4;

    s->reset();
    // The comparison comes before the probe below, because a probe that misses raises tt_misses
    // and the two objects would no longer match.
    expect_same_state(*s, *fresh);
    // The comma operator runs the probe first and then yields the hit flag it wrote. The inner
    // parentheses keep the macro from reading the comma as an argument separator.
    EXPECT_FALSE((s->probe(start, hit), hit));
}

TEST(TranspositionTable, CountsAndReplacement)
{
    auto s = std::make_unique<Search>();
    const Board a = with_key(0x1234567890ABCDEFULL);
    const Board b = with_key(0x7777000000ABCDEFULL); // same low 22 bits as a
    // Fatal on purpose: if the two keys fell into different slots, the replacement checks below
    // would mean nothing.
    ASSERT_EQ(a.hash & (s->tt_size - 1), b.hash & (s->tt_size - 1));
    const Move m(12, 28, WHITE, PAWN, NULL_KIND, NULL_KIND, 0);
    bool hit;

    // A fresh table misses, and a first store is no collision.
    s->probe(a, hit);
    EXPECT_FALSE(hit);
    s->store(a, m, 30, 4, TT_LOWER, 0);
    EXPECT_EQ(s->tt_stores, 1u);
    EXPECT_EQ(s->tt_collisions, 0u);
    TTEntry& e = s->probe(a, hit);
    EXPECT_TRUE(hit);
    EXPECT_EQ(e.move, m);
    EXPECT_EQ(e.score, 30);
    EXPECT_EQ(e.depth, 4);
    EXPECT_EQ(e.bound, TT_LOWER);

    // The same position again: another store, still no collision.
    s->store(a, m, 31, 5, TT_EXACT, 0);
    EXPECT_EQ(s->tt_stores, 2u);
    EXPECT_EQ(s->tt_collisions, 0u);

    // Another position in the same slot replaces it and counts a collision.
    s->store(b, NULL_MOVE, 0, 1, TT_UPPER, 0);
    // The entry being replaced has depth 5 and this one depth 1, so a shallower result does push
    // out a deeper one.
    EXPECT_EQ(s->tt_stores, 3u);
    EXPECT_EQ(s->tt_collisions, 1u);
    s->probe(a, hit);
    EXPECT_FALSE(hit);
    s->probe(b, hit);
    EXPECT_TRUE(hit);
    // Four probes so far: a missed on the fresh table, hit after its first store and missed once b
    // had replaced it, and b hit. That makes two of each.
    EXPECT_EQ(s->tt_hits, 2u);
    EXPECT_EQ(s->tt_misses, 2u);

    // A slot with the right key but no bound is no hit.
    s->slot(a.hash) = TTEntry{a.hash, m, 0, 3, TT_EMPTY};
    s->probe(a, hit);
    EXPECT_FALSE(hit);
}

TEST(TranspositionTable, MateDistanceAndDepth)
{
    auto s = std::make_unique<Search>();
    const Board a = with_key(42);
    bool hit;
    struct Case {
        // A mate score counts plies from the root, but the table keeps it relative to the stored
        // node. MATE - 10 stored at ply 4 is written as MATE - 6, and read at ply 2 it becomes
        // MATE - 8. Scores for being mated mirror this. MATE_BOUND itself still counts as an
        // ordinary score and is not shifted.
        int stored, ply, written, read_ply, read;
    } cases[] = {
        {MATE - 10, 4, MATE - 6, 2, MATE - 8},
        {10 - MATE, 4, 6 - MATE, 2, 8 - MATE},
        {MATE_BOUND, 4, MATE_BOUND, 2, MATE_BOUND},
        {-MATE_BOUND, 4, -MATE_BOUND, 2, -MATE_BOUND},
        {MATE_BOUND + 1, 0, MATE_BOUND + 1, 0, MATE_BOUND + 1},
        {123, 9, 123, 1, 123},
    };
    for (const Case& c : cases) {
        s->store(a, NULL_MOVE, Score(c.stored), 3, TT_EXACT, c.ply);
        const TTEntry& e = s->probe(a, hit);
        EXPECT_EQ(e.score, c.written) << c.stored;
        EXPECT_EQ(Search::score_from_tt(e.score, c.read_ply), c.read) << c.stored;
    }
    // Depths beyond 127 plies wrap as a signed byte.
    for (const auto& [depth, stored] : {std::pair{200, -56}, {256, 0}, {127, 127}}) {
        // 200 - 256 = -56 and 256 - 256 = 0, while 127 is the largest depth that survives
        // unchanged.
        s->store(a, NULL_MOVE, 0, depth, TT_EXACT, 0);
        EXPECT_EQ(s->probe(a, hit).depth, stored) << depth;
    }
}

TEST(TranspositionTable, BoundOfResult)
{
    // With alpha 10 and beta 50, a score equal to beta is already a lower bound and one equal to
    // alpha an upper bound. Only scores strictly between them are exact.
    EXPECT_EQ(Search::bound_of(50, 10, 50), TT_LOWER);
    EXPECT_EQ(Search::bound_of(60, 10, 50), TT_LOWER);
    EXPECT_EQ(Search::bound_of(11, 10, 50), TT_EXACT);
    EXPECT_EQ(Search::bound_of(10, 10, 50), TT_UPPER);
    EXPECT_EQ(Search::bound_of(-5, 10, 50), TT_UPPER);
}

TEST(Repetitions, CountsAndDraws)
{
    auto s = std::make_unique<Search>();
    const Board b = from_fen(START_FEN);
    EXPECT_FALSE(s->is_triple_rep(b));
    s->record_position(b);
    s->record_position(b);
    EXPECT_FALSE(s->is_triple_rep(b));
    // The starting position has a half-move clock of 0, so in this test only the repetition count
    // can make is_draw_by_rule true.
    EXPECT_FALSE(s->is_draw_by_rule(b));
    s->record_position(b);
    EXPECT_TRUE(s->is_triple_rep(b));
    EXPECT_TRUE(s->is_draw_by_rule(b));
    // Moves entered after a drawn game: counts past 3 are normal.
    s->record_position(b);
    s->record_position(b);
    EXPECT_EQ(s->rt.at(b.hash), 5);
    EXPECT_TRUE(s->is_triple_rep(b));

    // A search visit nests on top of the game's count and leaves no trace.
    const Board other = with_key(777);
    s->visit(other);
    s->visit(other);
    EXPECT_EQ(s->rt.at(other.hash), 2);
    s->unvisit(other);
    s->unvisit(other);
    // The last unvisit erases the entry instead of leaving a count of 0 behind, so the table's
    // size returns to the one game position.
    EXPECT_EQ(s->rt.count(other.hash), 0u);
    EXPECT_EQ(s->rt.size(), 1u);
}

TEST(Repetitions, ManyPositions)
{
    // A long game holds far more than a thousand positions.
    auto s = std::make_unique<Search>();
    // The multiplier is odd, so the products stay distinct modulo 2^64 and 5000 values of k give
    // exactly 5000 keys.
    for (uint64_t k = 1; k <= 5000; ++k)
        s->record_position(with_key(k * 0x9E3779B97F4A7C15ULL));
    EXPECT_EQ(s->rt.size(), 5000u);
}

TEST(Repetitions, FiftyMoveRule)
{
    auto s = std::make_unique<Search>();
    Board b = from_fen(START_FEN);
    for (const auto& [clock, drawn] : {std::pair{0, false}, {50, false}, {99, false}, {100, true}, {150, true}}) {
        // The clock counts half moves, so 100 is fifty moves by each side: 99 is not yet a draw,
        // 100 is. The position is never recorded here, so repetition plays no part.
        b.half_move_clock = uint16_t(clock);
        EXPECT_EQ(s->is_draw_by_rule(b), drawn) << clock;
    }
}
