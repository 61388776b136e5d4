/*
 * Checks how the chess program reads and writes text: command words, FEN, board pictures and
 * coordinate moves. The FEN tests read a text into a Board, write it back with to_fen and compare
 * the stored hash with hash_from_scratch. Two readers are kept apart: from_fen takes loose input
 * and fills gaps with defaults, while read_position refuses impossible positions and drops
 * castling rights and en passant squares that the pieces do not support.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/move.h"
#include "notation/notation.h"

namespace {

// Plays one coordinate move from a FEN; the move must be legal there. The checks are EXPECT
// because ASSERT cannot be used in a function that returns a value.
Board after(const std::string& fen, const std::string& move)
{
    Board b = from_fen(fen);
    Move m;
    EXPECT_TRUE(find_legal_move(b, move, m)) << move;
    EXPECT_TRUE(b.apply(m));
    return b;
}

void expect_same_move(const Move& a, const Move& b)
{
    EXPECT_EQ(a.from, b.from);
    EXPECT_EQ(a.to, b.to);
    EXPECT_EQ(a.color, b.color);
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.capture, b.capture);
    EXPECT_EQ(a.promote, b.promote);
    EXPECT_EQ(a.en_passant, b.en_passant);
}

} // namespace

// Whitespace and semicolons separate words, except inside quotes. Quotes are removed without
// ending the word, so a"b c"d gives the single word ab cd. An empty pair of quotes yields no word,
// and a quote left open runs to the end of the text.
TEST(Tokenize, WordsQuotesAndSeparators)
{
    const struct {
        const char* text;
        std::vector<std::string> words;
    } cases[] = {
        {"", {}},
        {"  go ; ", {"go"}},
        {"\"\" ; ;\t", {}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"new\"", {"new"}},
        {"\"a\"\"b\"", {"ab"}},
        {"ping \"a;b\"", {"ping", "a;b"}},
        {"x \"open ; quote", {"x", "open ; quote"}},
        {"a\tb\nc\vd\fe\rf;g", {"a", "b", "c", "d", "e", "f", "g"}},
        {"setboard 8/8/8/8/8/8/8/8 w - -", {"setboard", "8/8/8/8/8/8/8/8", "w", "-", "-"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tokenize(c.text), c.words) << '[' << c.text << ']';
}

// Each text is already in the form to_fen writes, so it must come back unchanged, partial castling
// rights and large clocks included.
TEST(Fen, WrittenAsRead)
{
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "8/8/8/8/8/8/8/8 w - - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 57",
        "r3k3/8/8/8/8/8/8/4K2R b Kq - 99 200",
    };
    for (const char* fen : fens) {
        const Board b = from_fen(fen);
        EXPECT_EQ(to_fen(b), fen);
        EXPECT_EQ(b.hash, b.hash_from_scratch()) << fen;
        EXPECT_TRUE(b.is_consistent()) << fen;
    }
    EXPECT_EQ(START_FEN, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
}

TEST(Fen, AfterDoublePush)
{
    // The square e3 is written although no black pawn stands where it could capture there. The
    // full move number stays 1 because it rises only after Black's move.
    EXPECT_EQ(to_fen(after(START_FEN, "e2e4")), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
}

TEST(Fen, EmptyRanks)
{
    const Board b = from_fen("8/8/8/8/8/8/8/8 w - - 0 1");
    EXPECT_EQ(b.occupied, 0u);
    EXPECT_EQ(b.side(), WHITE);
    EXPECT_EQ(b.castle_flags, 0);
    // Square 0 is a1, which can never be an en passant target, so 0 can mean none.
    EXPECT_EQ(b.ep_square, 0);
    EXPECT_EQ(b.half_move_clock, 0);
    EXPECT_EQ(b.full_move_number, 1);
}

TEST(Fen, MissingWordsKeepTheEmptyBoardDefaults)
{
    // Placement only: white to move, all four rights, clocks 0.
    const Board one = from_fen("8/8/8/8/8/8/8/8");
    EXPECT_EQ(one.castle_flags, 0xCC);
    EXPECT_EQ(one.hash, Board().hash);
    EXPECT_EQ(to_fen(one), "8/8/8/8/8/8/8/8 w KQkq - 0 0");

    // Placement and side: the rights are cleared.
    const Board two = from_fen("8/8/8/8/8/8/8/8 b");
    EXPECT_EQ(two.side(), BLACK);
    EXPECT_EQ(to_fen(two), "8/8/8/8/8/8/8/8 b - - 0 0");
    EXPECT_EQ(two.hash, two.hash_from_scratch());

    EXPECT_EQ(to_fen(from_fen(WordList{}, false)), "8/8/8/8/8/8/8/8 w KQkq - 0 0");
}

// Naming a right twice must have no further effect. The hash is compared as well as the flags: if
// each letter toggled a hash key, the second KQkq would cancel the first while the flags still
// matched.
TEST(Fen, RepeatedCastlingLetters)
{
    const Board once = from_fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    const Board twice = from_fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkqKQkq - 0 1");
    EXPECT_EQ(once.castle_flags, twice.castle_flags);
    EXPECT_EQ(once.hash, twice.hash);
}

// A clock word counts only if it is all digits: 5a, -3 and +4 give 0, and the word after a bad one
// is still read, so "5a 7" gives 0 and 7. A missing word also gives 0. In EPD mode both clocks
// stay 0 whatever follows.
TEST(Fen, Clocks)
{
    const struct {
        const char* fen;
        bool epd_mode;
        int half_move, full_move;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - - 12 34", false, 12, 34},
        {"4k3/8/8/8/8/8/8/4K3 w - - 12 34", true, 0, 0},  // EPD: operations follow, no clocks
        {"4k3/8/8/8/8/8/8/4K3 w - - bm Ke2; id \"x\";", true, 0, 0},
        {"4k3/8/8/8/8/8/8/4K3 w - - 5a 7", false, 0, 7},
        {"4k3/8/8/8/8/8/8/4K3 w - - 12", false, 12, 0},
        {"4k3/8/8/8/8/8/8/4K3 w - - -3 +4", false, 0, 0},
    };
    for (const auto& c : cases) {
        const Board b = from_fen(tokenize(c.fen), c.epd_mode);
        EXPECT_EQ(b.half_move_clock, c.half_move) << c.fen;
        EXPECT_EQ(b.full_move_number, c.full_move) << c.fen;
    }
}

// Words beginning with w in either case mean White; the others here, even x, mean Black and raise
// no error.
TEST(Fen, SideWord)
{
    const struct {
        const char* side;
        Color color;
    } cases[] = {{"w", WHITE}, {"W", WHITE}, {"white", WHITE}, {"b", BLACK}, {"B", BLACK}, {"x", BLACK}};
    for (const auto& c : cases) {
        const Board b = from_fen(std::string("4k3/8/8/8/8/8/8/4K3 ") + c.side + " - - 0 1");
        EXPECT_EQ(b.side(), c.color) << c.side;
        EXPECT_EQ(b.hash, b.hash_from_scratch()) << c.side;
    }
}

TEST(Fen, UnknownPieceLetterThrows)
{
    EXPECT_EQ(to_kind('n'), KNIGHT);
    EXPECT_EQ(to_kind('Q'), QUEEN);
    // The error is a std::string, not a std::exception, so a caller must catch that type. FAIL
    // catches the case where nothing is thrown.
    try {
        from_fen("4k3/8/8/8/8/8/8/4K2x w - - 0 1");
        FAIL() << "no error";
    } catch (const std::string& e) {
        EXPECT_EQ(e, "Failure in to_kind");
    }
}

TEST(ReadPosition, RefusedPositionsLeaveTheBoardAlone)
{
    // from_fen accepts some of these, such as the board without kings, so the refusal is
    // read_position's own. In the two check rows the attacked king belongs to the side not on
    // move, which no legal move could have left.
    const char* refused[] = {
        "",
        "rnbqkbnr/pppppppp/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",              // seven ranks
        "rnbqkbnr/pppppppp/8/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",          // nine ranks
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNRR w KQkq - 0 1",           // nine squares
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN w KQkq - 0 1",             // seven squares
        "rnbqkbnr/pppppppp/8/8/8/7x/PPPPPPPP/RNBQKBNR w KQkq - 0 1",           // not a piece
        "rnbqkbnr/pppppppp/8/8/8/9/PPPPPPPP/RNBQKBNR w KQkq - 0 1",            // digit 9
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQ1BNR w kq - 0 1",              // no white king
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBKR w KQkq - 0 1",            // two white kings
        "8/8/8/8/8/8/8/8 w - - 0 1",                                           // no kings
        "P3k3/8/8/8/8/8/8/4K3 w - - 0 1",                                      // pawn on rank 8
        "4k3/8/8/8/8/8/8/4K2p b - - 0 1",                                      // pawn on rank 1
        "4k2R/8/8/8/8/8/8/4K3 w - - 0 1",                                      // black in check, white to move
        "4k3/8/8/8/8/8/3p4/4K3 b - - 0 1",                                     // white in check by a pawn
    };
    const Board before = from_fen("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    for (const char* fen : refused) {
        // Each row gets a new copy, so a partial write by one refused text cannot carry over into
        // the next row.
        Board out = before;
        EXPECT_FALSE(read_position(tokenize(fen), false, out)) << fen;
        EXPECT_EQ(to_fen(out), to_fen(before)) << fen;
        EXPECT_EQ(out.hash, before.hash) << fen;
    }
}

// A right survives only with its king and rook on their home squares: with rooks on h1 and a8
// alone, KQkq becomes Kq. An en passant square survives only if an enemy pawn could just have
// passed over it. For White and d6 that means a black pawn on d5 and nothing on d6 or d7.
TEST(ReadPosition, UnsupportedRightsAndEnPassantAreDropped)
{
    const struct {
        const char* fen;
        const char* kept;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/4K2r w - - 0 1", "4k3/8/8/8/8/8/8/4K2r w - - 0 1"},  // side to move in check is fine
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"},
        {"r3k3/8/8/8/8/8/8/4K2R w KQkq - 0 1", "r3k3/8/8/8/8/8/8/4K2R w Kq - 0 1"},
        {"r3k2r/8/8/8/8/8/8/R2K3R b KQkq - 0 1", "r3k2r/8/8/8/8/8/8/R2K3R b kq - 0 1"},
        {"1r2k1r1/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "1r2k1r1/8/8/8/8/8/8/R3K2R w KQ - 0 1"},
        {"r3k2r/8/8/8/8/8/8/R3K2N w KQkq - 0 1", "r3k2r/8/8/8/8/8/8/R3K2N w Qkq - 0 1"},  // a knight is no rook
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2"},
        {"4k3/8/8/3pP3/8/8/8/4K3 b - d6 0 2", "4k3/8/8/3pP3/8/8/8/4K3 b - - 0 2"},   // wrong side's rank
        {"4k3/8/8/4P3/8/8/8/4K3 w - d6 0 2", "4k3/8/8/4P3/8/8/8/4K3 w - - 0 2"},     // no pawn in front
        {"4k3/8/8/3PP3/8/8/8/4K3 w - d6 0 2", "4k3/8/8/3PP3/8/8/8/4K3 w - - 0 2"},   // own pawn there
        {"4k3/3n4/8/3pP3/8/8/8/4K3 w - d6 0 2", "4k3/3n4/8/3pP3/8/8/8/4K3 w - - 0 2"},  // square behind taken
        {"4k3/8/3n4/3pP3/8/8/8/4K3 w - d6 0 2", "4k3/8/3n4/3pP3/8/8/8/4K3 w - - 0 2"},  // square itself taken
        {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 2", "4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 2"},
        {"4k3/8/8/8/3Pp3/8/3B4/4K3 b - d3 0 2", "4k3/8/8/8/3Pp3/8/3B4/4K3 b - - 0 2"},
        {"4k3/8/8/8/8/8/8/4K3 w - d6 0 2", "4k3/8/8/8/8/8/8/4K3 w - - 0 2"},
    };
    for (const auto& c : cases) {
        Board out;
        ASSERT_TRUE(read_position(tokenize(c.fen), false, out)) << c.fen;
        EXPECT_EQ(to_fen(out), c.kept) << c.fen;
        EXPECT_EQ(out.hash, out.hash_from_scratch()) << c.fen;
        // The hash must also equal that of the cleaned text, so that a dropped right leaves no
        // trace in it.
        EXPECT_EQ(out.hash, from_fen(c.kept).hash) << c.fen;
    }
}

// The first line is the FEN without its placement, followed by rank 8 down to rank 1. No newline
// ends the text, so a caller adds its own.
TEST(BoardText, Pictures)
{
    EXPECT_EQ(board_to_text(from_fen(START_FEN)),
              "w KQkq - 0 1\n"
              "r n b q k b n r\n"
              "p p p p p p p p\n"
              ". . . . . . . .\n"
              ". . . . . . . .\n"
              ". . . . . . . .\n"
              ". . . . . . . .\n"
              "P P P P P P P P\n"
              "R N B Q K B N R");
    const Board b = after(START_FEN, "e2e4");
    EXPECT_EQ(board_to_text(b),
              "b KQkq e3 0 1\n"
              "r n b q k b n r\n"
              "p p p p p p p p\n"
              ". . . . . . . .\n"
              ". . . . . . . .\n"
              ". . . . P . . .\n"
              ". . . . . . . .\n"
              "P P P P . P P P\n"
              "R N B Q K B N R");
    std::ostringstream os;
    os << b;
    EXPECT_EQ(os.str(), board_to_text(b));
}

// Unlike board_to_text, print_bitboard writes to stderr, puts a space after the last square of a
// row and ends with an empty line.
TEST(BoardText, EmptySquareSet)
{
    testing::internal::CaptureStderr();
    print_bitboard(0);
    std::string expected;
    for (int r = 0; r < 8; ++r)
        expected += ". . . . . . . . \n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected + "\n");
}

TEST(Coord, ReadAndWritten)
{
    const Board start = from_fen(START_FEN);
    const Move e4 = from_coord(start, "e2e4");
    // Squares count from a1 = 0 along the rank, then upwards: e2 is 4 + 8 * 1 = 12 and e4 is 4 + 8
    // * 3 = 28.
    expect_same_move(e4, Move(12, 28, WHITE, PAWN, NULL_KIND, NULL_KIND, 0));
    EXPECT_EQ(to_coord(e4), "e2e4");

    // A knight ignores a fifth character.
    expect_same_move(from_coord(start, "g1f3q"), from_coord(start, "g1f3"));
    expect_same_move(from_coord(start, "g1f3"), Move(6, 21, WHITE, KNIGHT, NULL_KIND, NULL_KIND, 0));

    // Promotion letters in either case; written upper case.
    const Board promo = from_fen("3k4/4P3/8/8/8/8/8/4K3 w - - 0 1");
    for (const char* text : {"e7e8q", "e7e8Q"}) {
        const Move m = from_coord(promo, text);
        EXPECT_EQ(m.promotion(), QUEEN) << text;
        EXPECT_EQ(to_coord(m), "e7e8Q");
    }
    EXPECT_THROW(from_coord(promo, "e7e8x"), std::string);

    // En passant: the target square is empty, so no capture is recorded.
    const Board ep = from_fen("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2");
    // e5 is 4 + 8 * 4 = 36 and d6 is 3 + 8 * 5 = 43; the last argument marks en passant.
    expect_same_move(from_coord(ep, "e5d6"), Move(36, 43, WHITE, PAWN, NULL_KIND, NULL_KIND, 1));
}

TEST(Coord, CastlingIsTheGeneratorsMove)
{
    const Board b = from_fen("4k3/8/8/8/8/8/8/4K2R w K - 0 1");
    // Only the K right is given, so at most one generated move can match. The castle pointer
    // refers into this list, which must therefore outlive it.
    const MoveVector moves(b);
    const Move* castle = nullptr;
    for (const Move& m : moves)
        if (is_castle_kingside(m))
            castle = &m;
    ASSERT_NE(castle, nullptr);
    expect_same_move(from_coord(b, "e1g1"), *castle);
}
