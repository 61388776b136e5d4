// The modern evaluation: colour symmetry and the terms that decide games.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/genmoves.h"
#include "eval/modern/eval.h"
#include "eval/modern/nnue.h"
#include "notation/notation.h"

namespace {

// The position with the colours swapped and the board turned over.
std::string mirrored(const std::string& fen)
{
    const WordList w = tokenize(fen);
    std::string ranks = w[0], out;
    std::vector<std::string> rows;
    for (size_t i = 0, j; i <= ranks.size(); i = j + 1) {
        j = ranks.find('/', i);
        if (j == std::string::npos)
            j = ranks.size();
        rows.push_back(ranks.substr(i, j - i));
    }
    std::reverse(rows.begin(), rows.end());
    for (size_t i = 0; i < rows.size(); ++i) {
        for (char& ch : rows[i])
            ch = std::isupper(static_cast<unsigned char>(ch)) ? char(std::tolower(ch)) : char(std::toupper(ch));
        out += (i ? "/" : "") + rows[i];
    }
    std::string castling;
    for (char ch : w[2])
        castling += ch == '-' ? '-' : std::isupper(static_cast<unsigned char>(ch)) ? char(std::tolower(ch))
                                                                                   : char(std::toupper(ch));
    std::string ep = w[3];
    if (ep != "-")
        ep[1] = ep[1] == '3' ? '6' : '3';
    return out + (w[1] == "w" ? " b " : " w ") + castling + " " + ep + " 0 1";
}

// Positions with every kind of term on the board.
const char* const VARIED_POSITIONS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r1bq1rk1/pp2bppp/2n1pn2/2pp4/2PP4/2NBPN2/PP3PPP/R1BQ1RK1 b - - 0 1",
    "6k1/5p2/6p1/8/3P4/8/5PPP/6K1 w - - 0 1",
    // Threats: pieces attacked by pawns, minors and rooks, hanging
    // pieces, pawn pushes that attack, safe checks on both kings.
    "r2q1rk1/pp1b1ppp/2n1pn2/3p4/1bPP4/2NBPN2/PPQ2PPP/R1B2RK1 w - - 0 1",
    "2kr3r/ppp2ppp/2n5/3qp1B1/1b1P2n1/2N2N2/PPP1QPPP/R3K2R b KQ - 0 1",
    "r1b1k2r/ppq2ppp/2n1p3/3pP3/1b1P1B2/2N2N2/PP3PPP/R2QKB1R w KQkq - 0 1",
    "6k1/pp3ppp/4p3/2q5/8/1P2Q3/P4PPP/3R2K1 b - - 0 1",
    // Passed pawns: a rook behind, a free and a blocked way, a pawn
    // ending with a pawn outside the enemy king's square.
    "8/1R3pk1/6p1/P7/8/r7/5PPP/6K1 w - - 0 1",
    "8/5k2/8/3P4/3r4/8/3R1K2/8 b - - 0 1",
    "8/8/k7/4P3/8/8/6K1/8 w - - 0 1",
    "8/p7/8/8/8/7k/8/K7 b - - 0 1",
};

TEST(ModernEval, TheSameForEitherColour)
{
    for (const char* fen : VARIED_POSITIONS) {
        const std::string m = mirrored(fen);
        EXPECT_EQ(modern_eval::evaluate(from_fen(fen)), modern_eval::evaluate(from_fen(m))) << fen << " / " << m;
        EXPECT_EQ(nnue::evaluate(from_fen(fen)), nnue::evaluate(from_fen(m))) << fen << " / " << m;
    }
}

// The network's value worked out from the file's bytes as the trainer lays
// them out: the hidden weights by input, the hidden biases, each output
// layer's weights (side to move, then the other side), the output biases; all
// little-endian. The output layer is the one of (pieces - 2) / 4, clamped.
TEST(ModernEval, NetworkAsItsFileSays)
{
    std::ifstream in(TORVIK_NETWORK_FILE, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t hidden = nnue::HIDDEN, buckets = nnue::OUTPUT_BUCKETS;
    ASSERT_EQ((768 * hidden + hidden + 2 * hidden * buckets) * 2 + 4 * buckets, bytes.size());
    const auto i16 = [&](size_t at) { return int16_t(bytes[2 * at] | bytes[2 * at + 1] << 8); };
    const size_t bias = 768 * hidden, output = bias + hidden, output_bias = output + 2 * hidden * buckets;
    std::vector<const char*> fens(std::begin(VARIED_POSITIONS), std::end(VARIED_POSITIONS));
    // With these, every output layer and the edges of a few (2, 5, 6, 29, 30 pieces).
    fens.insert(fens.end(), {"8/8/4k3/8/8/3K4/8/8 w - - 0 1", "8/5k2/6p1/3P4/3r4/8/3R1K2/8 b - - 0 1",
                             "r4rk1/pp3ppp/2n5/8/8/2N5/PP3PPP/R4RK1 w - - 0 1",
                             "r1bq1rk1/pp3ppp/2n5/8/8/2N5/PP3PPP/R1BQ1RK1 w - - 0 1",
                             "rnbqkbnr/pppp1ppp/8/8/8/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1"});
    for (const char* fen : fens) {
        const Board b = from_fen(fen);
        const int pieces = pop_count(b.occupied);
        const size_t bucket = std::min(size_t(std::max(pieces - 2, 0) / 4), buckets - 1);
        int64_t sum = 0;
        for (int view = 0; view < 2; ++view) { // the side to move's, then the other's
            const Color seen_by = view == 0 ? b.side() : other_color(b.side());
            std::vector<int> sums(hidden);
            for (size_t j = 0; j < hidden; ++j)
                sums[j] = i16(bias + j);
            for (int sq = 0; sq < 64; ++sq) {
                const Kind k = b.kind_at(sq);
                if (k == NULL_KIND)
                    continue;
                const Color c = b.color_at(sq);
                // The file's kinds: pawn, rook, knight, bishop, queen, king, as Kind numbers them.
                const int input = (c == seen_by ? 0 : 384) + k * 64 + (seen_by == WHITE ? sq : sq ^ 56);
                for (size_t j = 0; j < hidden; ++j)
                    sums[j] += i16(size_t(input) * hidden + j);
            }
            for (size_t j = 0; j < hidden; ++j) {
                const int x = std::clamp(sums[j], 0, 255);
                sum += int64_t((x * x) >> 1) * i16(output + (2 * bucket + size_t(view)) * hidden + j);
            }
        }
        const size_t at = output_bias + 2 * bucket;
        const int32_t out_bias = int32_t(uint32_t(uint16_t(i16(at))) | uint32_t(uint16_t(i16(at + 1))) << 16);
        EXPECT_EQ(int((2 * sum / 255 + out_bias) * 400 / (255 * 1024)), nnue::evaluate(b)) << fen;
    }
}

// The network's sums brought along a line move by move are those of the
// position at its end, through castling, en passant and promotions.
TEST(ModernEval, NetworkSumsFollowTheMoves)
{
    std::mt19937 rng(7);
    for (const char* fen : VARIED_POSITIONS) {
        for (int line = 0; line < 8; ++line) {
            Board b = from_fen(fen);
            nnue::Accumulator acc;
            nnue::refresh(b, acc);
            for (int ply = 0; ply < 60; ++ply) {
                std::vector<Move> legal;
                MoveVector moves(b);
                for (const Move& m : moves) {
                    Board c = b;
                    if (c.apply(m))
                        legal.push_back(m);
                }
                if (legal.empty())
                    break;
                // Promotions and captures first when there are any, so that lines reach them.
                std::stable_partition(legal.begin(), legal.end(), [](const Move& m) {
                    return m.promotion() != NULL_KIND || m.en_passant || m.piece() == KING;
                });
                const Move m = legal[rng() % 3 == 0 ? 0 : rng() % legal.size()];
                Board c = b;
                c.apply(m);
                nnue::Accumulator next, fresh;
                nnue::update(b, c, acc, next);
                nnue::refresh(c, fresh);
                ASSERT_EQ(0, std::memcmp(&next, &fresh, sizeof next))
                    << to_fen(b) << " then " << int(m.from) << "-" << int(m.to);
                ASSERT_EQ(nnue::evaluate(next, c), nnue::evaluate(c));
                b = c;
                acc = next;
            }
        }
    }
}

TEST(ModernEval, TermsThatDecideGames)
{
    const auto eval = [](const char* fen) { return modern_eval::evaluate(from_fen(fen)); };
    // A piece up is far ahead; bare kings and a lone minor piece are draws.
    EXPECT_EQ(0, eval("4k3/8/8/8/8/8/8/3NK3 w - - 0 1"));
    EXPECT_GT(eval("4k3/pppp4/8/8/8/8/PPPP4/3RK3 w - - 0 1"), 300);
    // A passed pawn on the sixth is worth more than one on the third.
    EXPECT_GT(eval("4k3/8/1P6/8/8/8/8/4K3 w - - 0 1"), eval("4k3/8/8/8/8/1P6/8/4K3 w - - 0 1"));
    // The bishop pair.
    EXPECT_GT(eval("4k3/pppp4/8/8/8/8/PPPP4/2BBK3 w - - 0 1"), eval("4k3/pppp4/8/8/8/8/PPPP4/2BNK3 w - - 0 1"));
}

TEST(ModernEval, RuleOfTheSquare)
{
    // A pawn ending whose passed pawn promotes when the defending king is
    // outside its square, after the move: the side to move decides. Seen
    // from white either way, the two differ by much more than having the move.
    struct Case {
        const char* position; // white's pieces; the side to move is appended
        bool unstoppable_white_to_move, unstoppable_black_to_move;
    };
    for (const Case& c : {
             Case{"8/8/k7/4P3/8/8/8/7K", true, false},   // e5 against a6: e6, Kb7, e7, Kc7, e8
             Case{"8/8/8/1k2P3/8/8/8/7K", false, false}, // b5 reaches d7 in time
             Case{"8/8/6k1/8/8/8/P7/7K", true, false},   // the double step: a4 and four more
             Case{"8/8/5k2/8/8/8/P7/7K", false, false},
             Case{"8/8/7k/8/8/8/P7/7K", true, true},
             Case{"4K3/8/k7/4P3/8/8/8/8", false, false}, // its own king stands in the way
         }) {
        const int white_to_move = modern_eval::evaluate(from_fen(std::string(c.position) + " w - - 0 1"));
        const int black_to_move = -modern_eval::evaluate(from_fen(std::string(c.position) + " b - - 0 1"));
        EXPECT_EQ(white_to_move > 400, c.unstoppable_white_to_move) << c.position << " w: " << white_to_move;
        EXPECT_EQ(black_to_move > 400, c.unstoppable_black_to_move) << c.position << " b: " << black_to_move;
    }
}

} // namespace
