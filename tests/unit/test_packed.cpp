// The packed training record of train/packed.h: what datagen writes is what
// the trainer and the converter read back.
#include <gtest/gtest.h>

#include <string>

#include "notation/notation.h"
#include "packed.h"

TEST(PackedRecord, RoundTripsPositionScoreAndResult)
{
    const struct {
        const char* fen;
        int score;
        int result2;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0, 1},
        // Black to move after a double push, en passant on; some castling rights.
        {"rnbqkbnr/pppp1ppp/8/8/3pP3/8/PPP2PPP/RNBQKBNR b Kq e3 0 3", -32768, 0},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 32767, 2},
        {"rnbqkb1r/ppp1pppp/5n2/3pP3/8/8/PPPP1PPP/RNBQKBNR w Qk d6 0 3", 55, 2},
        // Promotions: more queens, rooks, bishops and knights than a side starts with.
        {"QQQ1k3/8/8/8/8/8/5qqq/4K3 b - - 7 60", -1200, 0},
        {"NNNNk3/BBB5/8/8/8/8/3bbb2/4Knnn w - - 99 200", 3000, 1},
        // 32 men, the most a record holds, and the longest clocks it keeps.
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 255 65535", 1, 1},
        {"8/8/8/8/8/8/8/K6k w - - 0 1", -1, 1},
        {"7k/8/8/8/8/8/8/K7 b - - 0 0", 0, 2},
    };
    for (const auto& c : cases) {
        packed::Position p;
        ASSERT_TRUE(packed::from_fen(c.fen, p)) << c.fen;
        p.score = c.score;
        p.result2 = c.result2;
        const packed::Record r = packed::pack(p);
        EXPECT_FALSE(packed::is_mark(r));
        packed::Position back;
        ASSERT_TRUE(packed::unpack(r, back)) << c.fen;
        EXPECT_EQ(packed::to_fen(back), c.fen);
        EXPECT_EQ(back.score, c.score) << c.fen;
        EXPECT_EQ(back.result2, c.result2) << c.fen;
        // The engine writes the same FEN for it: datagen's positions come through whole.
        EXPECT_EQ(to_fen(from_fen(std::string(c.fen))), c.fen);
    }
}

TEST(PackedRecord, LayoutIsFixed)
{
    packed::Position p;
    ASSERT_TRUE(packed::from_fen("4k3/8/8/8/4Pp2/8/8/4K3 b - e3 0 42", p));
    p.score = -2;
    p.result2 = 2;
    const packed::Record r = packed::pack(p);
    // e1, e4, f4, e8: white king, white pawn, black pawn, black king.
    // Codes 5, 0, 8, 13 two to a byte, the first in the low half.
    const packed::Record want = {0x10, 0, 0, 0x10 | 0x20, 0, 0, 0, 0x10, 0x05, 0xd8, 0, 0,  0, 0,    0,    0,
                                 0,    0, 0, 0,           0, 0, 0, 0,    0x01, 20,   0, 42, 0, 0xfe, 0xff, 2};
    EXPECT_EQ(r, want);
}

TEST(PackedRecord, RefusesWhatItCannotHold)
{
    const char* bad[] = {
        "",
        "8/8/8/8/8/8/8/8 w - - 0 1",                                  // no piece: a mark's occupancy
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1",   // side
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkqK - 0 1",  // a right twice
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w A - 0 1",      // castling by file
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e4 0 1",  // en passant on the fourth rank
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 256 1", // clock past its byte
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0",     // one clock
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 x", // a field too many
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN w KQkq - 0 1",    // a short rank
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNRR w KQkq - 0 1",  // a long one
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w KQkq - 0 1",   // no such piece
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1",            // seven ranks
        "rnbqkbnr/pppppppp/p7/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",  // 33 men
    };
    for (const char* fen : bad) {
        packed::Position p;
        EXPECT_FALSE(packed::from_fen(fen, p)) << fen;
    }
    // Records that break the layout, and the marks, are no positions.
    packed::Position p;
    ASSERT_TRUE(packed::from_fen("4k3/8/8/8/8/8/8/4K3 w - - 0 1", p));
    const packed::Record good = packed::pack(p);
    const struct {
        size_t byte;
        uint8_t value;
    } breaks[] = {{8, 0x65}, {8, 0x7d}, {9, 0x10}, {24, 32}, {25, 65}, {31, 3}};
    for (const auto& b : breaks) {
        packed::Record r = good;
        r[b.byte] = b.value;
        EXPECT_FALSE(packed::unpack(r, p)) << b.byte;
    }
    EXPECT_FALSE(packed::unpack(packed::header(1, 2, false), p));
    EXPECT_FALSE(packed::unpack(packed::game_end(3, 4), p));
    EXPECT_TRUE(packed::is_header(packed::header(1, 2, false)));
    EXPECT_TRUE(packed::is_mark_of(packed::game_end(3, 4), packed::GAME_END));
    EXPECT_FALSE(packed::is_header(packed::game_end(3, 4)));
}
