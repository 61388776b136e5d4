// The modern search's network: its value as the file's bytes say, its sums
// brought along lines of moves, colour symmetry, and, for a network of
// mirrored inputs, the left-right symmetry that mirroring gives. Built three
// times: with the engine's network, with the same weights marked mirrored and
// with them made into king buckets (tests/network_files.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/genmoves.h"
#include "eval/modern/nnue.h"
#include "notation/notation.h"
#include "support.h"

namespace {

// Kings on either wing and in the middle, castling rights, many and few pieces.
const char* const POSITIONS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r1bq1rk1/pp2bppp/2n1pn2/2pp4/2PP4/2NBPN2/PP3PPP/R1BQ1RK1 b - - 0 1",
    "2kr3r/ppp2ppp/2n5/3qp1B1/1b1P2n1/2N2N2/PPP1QPPP/R3K2R b KQ - 0 1",
    "2r2rk1/pp3ppp/2n1b3/3p4/3P4/2NB1N2/PP3PPP/1K1R3R w - - 0 1",
    "8/1R3pk1/6p1/P7/8/r7/5PPP/6K1 w - - 0 1",
    "8/5k2/8/3P4/3r4/8/3R1K2/8 b - - 0 1",
    "8/8/4k3/8/8/3K4/8/8 w - - 0 1",
    "3k4/8/8/8/8/8/8/4K3 b - - 0 1",
};

// The board of a FEN turned over left to right (a-file <-> h-file), with no
// castling rights.
std::string files_reversed(const std::string& fen)
{
    const WordList w = tokenize(fen);
    std::string board = w[0];
    for (size_t i = 0, j; i <= board.size(); i = j + 1) {
        j = std::min(board.find('/', i), board.size());
        std::reverse(board.begin() + long(i), board.begin() + long(j));
    }
    std::string ep = w[3];
    if (ep != "-")
        ep[0] = char('h' - (ep[0] - 'a'));
    return board + " " + w[1] + " - " + ep + " 0 1";
}

// The built-in network's file.
std::vector<unsigned char> network_file()
{
    std::ifstream in(TORVIK_NETWORK_FILE, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

TEST(Network, TheSameForEitherColour)
{
    for (const char* fen : POSITIONS) {
        const std::string m = test_support::colours_swapped(fen);
        EXPECT_EQ(nnue::evaluate(from_fen(fen)), nnue::evaluate(from_fen(m))) << fen << " / " << m;
    }
}

// Mirrored inputs see a position and its left-right reflection alike (each
// view's king is on the other wing in the one, so its squares turn over);
// plain ones do not.
TEST(Network, LeftRightReflectionAsTheInputsAre)
{
    int differ = 0;
    for (const char* fen : POSITIONS) {
        const std::string r = files_reversed(fen);
        const int value = nnue::evaluate(from_fen(fen)), reflected = nnue::evaluate(from_fen(r));
        if (nnue::MIRRORED) {
            EXPECT_EQ(value, reflected) << fen << " / " << r;
        }
        differ += value != reflected;
    }
    if (!nnue::MIRRORED) {
        EXPECT_GT(differ, 0);
    }
}

// The network's value worked out from the file's bytes as the trainer lays
// them out: the hidden weights by input, the hidden biases, each output
// layer's weights (side to move, then the other side), the output biases; all
// little-endian; then, in a file that has one, the 16-byte trailer
// ("TORVIKNN", version 1, inputs 0, 1: mirrored, or 2: mirrored with king
// buckets, whose file has 4 * 768 input rows, each bucket's 768 in turn). The
// output layer is the one of (pieces - 2) / 4, clamped. Mirrored, a view whose
// king stands on the e- to h-files reads each square of the other wing; with
// king buckets, in the rows of its king's bucket: 0 for a king on a1-b1 as the
// view sees it (after the mirroring), 1 on c1-d1, 2 on the second rank, 3 above.
TEST(Network, AsItsFileSays)
{
    const std::vector<unsigned char> bytes = network_file();
    const size_t hidden = nnue::HIDDEN, buckets = nnue::OUTPUT_BUCKETS;
    ASSERT_GE(bytes.size(), 16U);
    const unsigned char* trailer = bytes.data() + bytes.size() - 16;
    int inputs = -1; // none: no trailer
    if (std::memcmp(trailer, "TORVIKNN\1\0\0\0", 12) == 0) {
        ASSERT_TRUE(std::all_of(trailer + 13, trailer + 16, [](unsigned char c) { return c == 0; }));
        ASSERT_LE(trailer[12], 2);
        inputs = trailer[12];
    }
    const bool mirrored = inputs >= 1, king_buckets = inputs == 2;
    const size_t rows = king_buckets ? 4 * 768 : 768;
    const size_t weights = (rows * hidden + hidden + 2 * hidden * buckets) * 2 + 4 * buckets;
    ASSERT_EQ(weights + (inputs >= 0 ? 16 : 0), bytes.size());
    EXPECT_EQ(mirrored, nnue::MIRRORED);
    EXPECT_EQ(king_buckets ? 4 : 1, nnue::KING_BUCKETS);
    const auto i16 = [&](size_t at) { return int16_t(bytes[2 * at] | bytes[2 * at + 1] << 8); };
    const size_t bias = rows * hidden, output = bias + hidden, output_bias = output + 2 * hidden * buckets;
    std::vector<std::string> fens(std::begin(POSITIONS), std::end(POSITIONS));
    // With these, every output layer and the edges of a few (2, 5, 6, 29, 30 pieces).
    fens.insert(fens.end(),
                {"8/5k2/6p1/3P4/3r4/8/3R1K2/8 b - - 0 1", "r4rk1/pp3ppp/2n5/8/8/2N5/PP3PPP/R4RK1 w - - 0 1",
                 "r1bq1rk1/pp3ppp/2n5/8/8/2N5/PP3PPP/R1BQ1RK1 w - - 0 1",
                 "rnbqkbnr/pppp1ppp/8/8/8/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1"});
    for (const char* fen : POSITIONS)
        fens.push_back(files_reversed(fen));
    for (const std::string& fen : fens) {
        const Board b = from_fen(fen);
        const int pieces = pop_count(b.occupied);
        const size_t bucket = std::min(size_t(std::max(pieces - 2, 0) / 4), buckets - 1);
        int64_t sum = 0;
        for (int view = 0; view < 2; ++view) { // the side to move's, then the other's
            const Color seen_by = view == 0 ? b.side() : other_color(b.side());
            int king_file = 0, king_rank = 0;
            for (int sq = 0; sq < 64; ++sq)
                if (b.kind_at(sq) == KING && b.color_at(sq) == seen_by) {
                    king_file = sq % 8;
                    king_rank = seen_by == WHITE ? sq / 8 : 7 - sq / 8;
                }
            const int king_file_a_to_d = king_file >= 4 ? 7 - king_file : king_file;
            int king_bucket = 0;
            if (king_buckets)
                king_bucket = king_rank >= 2 ? 3 : king_rank == 1 ? 2 : king_file_a_to_d >= 2 ? 1 : 0;
            std::vector<int> sums(hidden);
            for (size_t j = 0; j < hidden; ++j)
                sums[j] = i16(bias + j);
            for (int sq = 0; sq < 64; ++sq) {
                const Kind k = b.kind_at(sq);
                if (k == NULL_KIND)
                    continue;
                const Color c = b.color_at(sq);
                int rank = sq / 8, file = sq % 8;
                if (seen_by == BLACK)
                    rank = 7 - rank;
                if (mirrored && king_file >= 4)
                    file = 7 - file;
                // The file's kinds: pawn, rook, knight, bishop, queen, king, as Kind numbers them.
                const int input = king_bucket * 768 + (c == seen_by ? 0 : 384) + k * 64 + rank * 8 + file;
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

namespace {

// A move as UCI writes it (the promotion in lower case).
std::string uci_text(const Move& m, bool chess960)
{
    std::string text = to_uci(m, chess960);
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The sums after `move` ("0000": a null move) brought from b's are those
// worked out afresh, and so is the value; b becomes the child.
void step_and_check(Board& b, nnue::Accumulator& acc, const std::string& move, bool chess960,
                    const std::string& line)
{
    Board child = b;
    if (move == "0000") {
        if (child.ep_square)
            child.set_ep_square(0);
        child.set_to_move(other_color(b.side()));
    } else {
        bool found = false;
        for (const Move& m : MoveVector(b)) {
            Board c = b;
            if (uci_text(m, chess960) == move && c.apply(m)) {
                child = c;
                found = true;
                break;
            }
        }
        ASSERT_TRUE(found) << line << ": no legal " << move << " in " << to_fen(b);
    }
    nnue::Accumulator next, fresh;
    nnue::update(b, child, acc, next);
    nnue::refresh(child, fresh);
    ASSERT_EQ(0, std::memcmp(&next, &fresh, sizeof next)) << line << ": " << move << " from " << to_fen(b);
    ASSERT_EQ(nnue::evaluate(next, child), nnue::evaluate(child)) << line << ": " << move;
    b = child;
    acc = next;
}

} // namespace

// Lines with every kind of move the sums must follow: kings that cross the
// d/e line and kings that stay on their wing, kings into each king bucket and
// within one, castling either way (in Chess960 too, with the king staying, or
// taking its rook's square), en passant, promotions with and without a
// capture, null moves.
TEST(Network, SumsFollowEveryKindOfMove)
{
    struct Line {
        const char* name;
        const char* fen;
        bool chess960;
        const char* moves;
    };
    const char* const castle_both = "r3k2r/pppq1ppp/2n1bn2/2b1p3/2B1P3/2N1BN2/PPPQ1PPP/R3K2R w KQkq - 0 1";
    for (const Line& line : {
             Line{"O-O-O across the line, O-O on the wing", castle_both, false,
                  "e1c1 e8g8 c1b1 g8h8 0000 h8g8"},
             Line{"O-O on the wing, O-O-O across the line", castle_both, false, "e1g1 e8c8 g1h1 c8b8"},
             Line{"king steps to and fro, null moves", "8/5k2/8/3p4/3P4/8/5K2/8 w - - 0 1", false,
                  "f2e2 f7e7 e2d2 0000 d2e3 e7d7 0000 d7e6 e3f4 e6d6"},
             Line{"kings through every bucket, across the line and within a bucket",
                  "7k/8/8/4p3/4P3/8/8/7K w - - 0 1", false,
                  "h1g2 h8g7 g2f1 g7f8 f1e1 f8e8 e1d1 e8d8 d1c2 d8c7 c2b1 c7b8 b1a1 b8a8 a1a2 a8a7 a2a3 a7a6 "
                  "a3b4"},
             Line{"en passant, promotions", "4k3/1P6/8/3pP3/8/8/6p1/4K2R w K d6 0 1", false,
                  "e5d6 g2h1q e1d2 e8d8 b7b8n h1e4 d6d7 e4d5 d2e2"},
             Line{"Chess960: to g1 over the rook's square, O-O-O on the wing",
                  "1r1k2r1/pppppppp/8/8/8/8/PPPPPPPP/1R1K2R1 w GBgb - 0 1", true, "d1g1 d8b8 g1h1"},
             Line{"Chess960: king and rook change places, the king staying",
                  "r1k3r1/pppppppp/8/8/8/8/PPPPPPPP/5KR1 w Gga - 0 1", true, "f1g1 c8a8"},
         }) {
        Board b;
        ASSERT_TRUE(read_position(tokenize(line.fen), false, b, line.chess960)) << line.name;
        nnue::Accumulator acc;
        nnue::refresh(b, acc);
        std::istringstream moves(line.moves);
        for (std::string move; moves >> move;) {
            step_and_check(b, acc, move, line.chess960, line.name);
            if (HasFatalFailure())
                return;
        }
    }
}

// The same along random lines from many positions, which reach kings
// stepping to and fro, captures and promotions in every order.
TEST(Network, SumsFollowRandomLines)
{
    std::mt19937 rng(7);
    for (const char* fen : POSITIONS) {
        for (int line = 0; line < 8; ++line) {
            Board b = from_fen(fen);
            nnue::Accumulator acc;
            nnue::refresh(b, acc);
            for (int ply = 0; ply < 60; ++ply) {
                std::vector<Move> legal;
                for (const Move& m : MoveVector(b)) {
                    Board c = b;
                    if (c.apply(m))
                        legal.push_back(m);
                }
                if (legal.empty())
                    break;
                // Promotions, en passant and king moves first when there are any, so that lines reach them.
                std::stable_partition(legal.begin(), legal.end(), [](const Move& m) {
                    return m.promotion() != NULL_KIND || m.en_passant || m.piece() == KING;
                });
                const Move m = legal[rng() % 3 == 0 ? 0 : rng() % legal.size()];
                step_and_check(b, acc, uci_text(m, false), false, fen);
                if (HasFatalFailure())
                    return;
            }
        }
    }
}
