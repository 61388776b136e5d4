// The modern search's move picker: table moves checked against the position,
// and every move of a node given once, in the order of its stages.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/genmoves.h"
#include "notation/notation.h"
#include "search/modern/movepick.h"
#include "search/modern/tt.h"

namespace {

using modern::MovePicker;
using modern::TranspositionTable;

// Positions with castling both ways, en passant, promotions (quiet and
// capturing, with a blocked pawn beside them), checks, and those of random
// games from the start.
std::vector<Board> positions()
{
    std::vector<Board> out;
    for (const char* fen : {
             "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
             "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
             "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1",
             "rn2k3/1P4P1/8/8/8/8/1p4pP/RN2K2R b KQ - 0 1",
             "rn2k3/1P4P1/8/8/8/8/1p4pP/RN2K2R w KQ - 0 1",
             "4k3/8/8/8/1b6/8/3P4/4K2R w K - 0 1",
             "4k3/8/8/8/1b6/8/8/4K2R w K - 0 1", // in check, castling pseudo-legal
             "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
         })
        out.push_back(from_fen(fen));
    // The fixed seed makes the random games, and so the whole list of positions, the same on each
    // run.
    std::mt19937 rng(11);
    for (int game = 0; game < 8; ++game) {
        Board b = from_fen(START_FEN);
        // A legal move must exist before the body runs: otherwise the retry loop below would never
        // end, or would take a remainder by zero. A position where the game is over is therefore
        // not added.
        for (int ply = 0; ply < 90 && count_legal_moves(b) > 0; ++ply) {
            out.push_back(b);
            const MoveVector moves(b);
            // The moves are only pseudo-legal, so apply() may refuse one. Setting c back to b
            // after a refusal lets the next try start from the unchanged position.
            Board c = b;
            while (!c.apply(moves[int(rng() % moves.count)]))
                c = b;
            b = c;
        }
    }
    return out;
}

TEST(ModernMovePicker, TableMovesAreTheGeneratedOnesOnly)
{
    // One slot for each 16-bit packed move. The slots point into the current board's move list, so
    // they are cleared for each board before that list's moves are entered.
    std::vector<const Move*> generated(1 << 16);
    for (const Board& b : positions()) {
        const MoveVector moves(b);
        std::fill(generated.begin(), generated.end(), nullptr);
        for (const Move& g : moves)
            generated[TranspositionTable::pack(g)] = &g;
        // The counter is wider than 16 bits on purpose: a uint16_t would wrap from 65535 to 0 and
        // the loop would not end.
        for (uint32_t packed = 0; packed < 1 << 16; ++packed) {
            const Move m = modern::pseudo_legal_move(b, uint16_t(packed));
            if (const Move* g = generated[packed]) {
                // Comparing all the move's bits, not just the packed ones, shows that whatever
                // packing dropped has been restored from the position.
                ASSERT_EQ(move_bits(*g), move_bits(m)) << to_fen(b) << " " << to_coord(*g);
            } else {
                ASSERT_TRUE(m == NULL_MOVE) << to_fen(b) << " " << to_coord(m);
            }
        }
    }
}

// Every move a picker gives, with its score.
struct Given {
    // Parallel vectors: scores[i] belongs to moves[i], in the order given.
    std::vector<Move> moves;
    std::vector<int> scores;
};

// The skip flag is worked out anew before each call from the number of moves already given. With
// skip_after 2 the first two calls pass false and the later ones true; 0 skips from the start, and
// -1 never does.
Given drain(MovePicker& mp, int skip_after = -1)
{
    Given out;
    Move m;
    int s;
    while (mp.next(m, s, skip_after >= 0 && int(out.moves.size()) >= skip_after)) {
        out.moves.push_back(m);
        out.scores.push_back(s);
    }
    return out;
}

// Sorting removes the order but keeps duplicates, so comparing two results fails on a missing, an
// extra or a repeated move.
std::vector<uint64_t> sorted_bits(const Move* begin, const Move* end)
{
    std::vector<uint64_t> v;
    for (const Move* m = begin; m != end; ++m)
        v.push_back(move_bits(*m));
    std::sort(v.begin(), v.end());
    return v;
}

TEST(ModernMovePicker, GivesEveryMoveOnceInStageOrder)
{
    std::mt19937 rng(5);
    static int16_t butterfly[64][64], capture_history[12][64][6], cont[12][64];
    // All the histories get values from -2000 to 2000, so a quiet move's sum of one butterfly and
    // at most two continuation values stays within 6000 either way. The score checks below need
    // COUNTER to lie above that.
    for (auto& row : butterfly)
        for (int16_t& h : row)
            h = int16_t(int(rng() % 4001) - 2000);
    for (auto& a : capture_history)
        for (auto& row : a)
            for (int16_t& h : row)
                h = int16_t(int(rng() % 4001) - 2000);
    for (auto& row : cont)
        for (int16_t& h : row)
            h = int16_t(int(rng() % 4001) - 2000);

    const std::vector<Board> all = positions();
    for (size_t i = 0; i < all.size(); ++i) {
        const Board& b = all[i];
        const MoveVector moves(b);
        // The table's move, killers and countermove: this node's moves, or
        // moves of another position, which may not be this one's.
        const auto any_move = [&]() {
            const Board& other = rng() % 2 ? b : all[rng() % all.size()];
            const MoveVector om(other);
            // A position without moves gives NULL_MOVE, which also avoids a remainder by zero.
            return om.count ? om[int(rng() % om.count)] : NULL_MOVE;
        };
        const Move table = any_move(), killers[2] = {any_move(), any_move()}, counter = any_move();
        // About one node in eight is tried with 0, that is, without a table move.
        const uint16_t tt = rng() % 8 ? TranspositionTable::pack(table) : 0;

        // The same continuation table is passed a second time or left out as null, so its value
        // must count twice or once in the quiet scores.
        const bool two_up = rng() % 2;
        MovePicker mp(b, tt, killers, counter, butterfly, capture_history, cont, two_up ? cont : nullptr);
        const Given g = drain(mp);
        // Killers, countermove and table move may coincide or belong to another position; neither
        // may add, repeat or lose a move.
        EXPECT_EQ(sorted_bits(moves.begin(), moves.end()),
                  sorted_bits(g.moves.data(), g.moves.data() + g.moves.size()))
            << to_fen(b);
        const Move in_table = modern::pseudo_legal_move(b, tt);
        // A packed move from another position may not fit this one; it then comes back as
        // NULL_MOVE and no first move is demanded.
        if (in_table != NULL_MOVE) {
            EXPECT_EQ(move_bits(in_table), move_bits(g.moves[0])) << to_fen(b);
            EXPECT_EQ(modern::TT_MOVE_SCORE, g.scores[0]);
        }
        for (size_t k = 0; k < g.moves.size(); ++k) {
            const Move& m = g.moves[k];
            if (k > 0) {
                EXPECT_LE(g.scores[k], g.scores[k - 1]) << to_fen(b) << " " << to_coord(m);
            }
            const int s = g.scores[k];
            if (s == modern::TT_MOVE_SCORE)
                continue;
            if (!modern::is_quiet(m)) {
                // Checked in both directions: a capture that does not lose material must reach
                // GOOD_CAPTURE, and a losing one must stay below it.
                EXPECT_EQ(modern::see_not_losing(b, m), s >= modern::GOOD_CAPTURE)
                    << to_fen(b) << " " << to_coord(m);
            } else if (s >= modern::COUNTER) {
                // A quiet move scored this high must be the very move its score names; a score
                // that is neither killer's is held against the countermove.
                const Move& expected = s == modern::KILLER_1   ? killers[0]
                                       : s == modern::KILLER_2 ? killers[1]
                                                               : counter;
                EXPECT_TRUE(m == expected) << to_fen(b) << " " << to_coord(m);
            } else {
                const int p = modern::piece_index(m);
                // With a butterfly value of 1500 and a continuation value of -300, the score is
                // 900 when two_up is set and 1200 otherwise.
                EXPECT_EQ(butterfly[m.from][m.to] + cont[p][m.to] * (two_up ? 2 : 1), s);
            }
        }

        // Told to pass over the quiet moves after a few, it still gives every
        // capture and queen promotion.
        const int few = int(rng() % 4);
        MovePicker skipping(b, tt, killers, counter, butterfly, capture_history, cont,
                            two_up ? cont : nullptr);
        const Given h = drain(skipping, few);
        // The first few moves are taken from the full run whatever their kind, since a picker
        // built from the same inputs starts alike; after them only the non-quiet ones remain. The
        // minimum covers nodes with fewer moves than that.
        std::vector<Move> expected(g.moves.begin(), g.moves.begin() + std::min<size_t>(few, g.moves.size()));
        for (size_t k = few; k < g.moves.size(); ++k)
            if (!modern::is_quiet(g.moves[k]))
                expected.push_back(g.moves[k]);
        EXPECT_EQ(sorted_bits(expected.data(), expected.data() + expected.size()),
                  sorted_bits(h.moves.data(), h.moves.data() + h.moves.size()))
            << to_fen(b);

        // The quiescence search's: the captures, every move in check; the
        // table's move only where it is one of them.
        const bool checked = in_check(b, b.side());
        MoveVector qmoves;
        if (checked)
            gen_moves(b, qmoves);
        else
            gen_captures(b, qmoves);
        MovePicker q(b, tt, checked, butterfly);
        const Given qg = drain(q);
        // A quiet table move let through when not in check would show up here as an extra move.
        EXPECT_EQ(sorted_bits(qmoves.begin(), qmoves.end()),
                  sorted_bits(qg.moves.data(), qg.moves.data() + qg.moves.size()))
            << to_fen(b);
        for (size_t k = 1; k < qg.moves.size(); ++k) {
            EXPECT_LE(qg.scores[k], qg.scores[k - 1]) << to_fen(b);
        }
    }
}

} // namespace
