/*
 * Checks how moves become SAN text and how such text is read back, on positions given as FEN.
 * Writing starts from a coordinate like e2e4: generated() finds the move among those of gen_moves,
 * and to_san puts it into words. Reading runs the other way, from text through from_san to a move
 * that must equal the generated one. Castling is compared with explicit king squares instead,
 * because it is read even where the position forbids it. The last tests fix what a refusal looks
 * like: the thrown std::string and the exact text on stderr.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "core/genmoves.h"
#include "notation/notation.h"
#include "notation/san.h"

namespace {

// to_coord writes the promotion piece as a capital, so without lowering it a table entry such as
// e7e8q would find no match.
std::string lower_coord(const Move& m)
{
    std::string c = to_coord(m);
    // std::tolower is defined only for EOF and unsigned char values, hence the cast before the
    // call.
    for (char& ch : c)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return c;
}

// The generated move of the position written as e2e4 / e7e8q.
Move generated(const Board& b, const std::string& coord)
{
    MoveVector mv;
    // The list also holds moves that leave the mover's king in check. The rows of WritesMoves
    // marked illegal depend on that: a legality filter here would make them fail.
    gen_moves(b, mv);
    for (const Move& m : mv)
        if (lower_coord(m) == coord)
            return m;
    // ADD_FAILURE records the failure and goes on; FAIL could not stand here, as it returns from a
    // function without a value. A mistyped coordinate is thus reported together with its position.
    ADD_FAILURE() << coord << " is not generated in " << to_fen(b);
    return NULL_MOVE;
}

} // namespace

TEST(San, WritesMoves)
{
    struct Case {
        const char* fen;
        const char* coord;
        const char* san;
    };
    // The file is preferred, then the rank, then both. For a3c3 the queen on a1 shares the file
    // but none shares rank 3, giving Q3c3; for a1c3 the file is shared with a3 and the rank with
    // c1, giving Qa1c3. The promotions to a queen differ only in the pawns on g7 and h7: without
    // them the king on h8 can step out of the check, with them it is mate.
    const Case cases[] = {
        {START_FEN.c_str(), "e2e4", "e4"},
        {START_FEN.c_str(), "g1f3", "Nf3"},
        // Knights b1 and f3 reach d2: the file tells them apart.
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "b1d2", "Nbd2"},
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "f3d2", "Nfd2"},
        // Rooks a1 and a5 on one file reach a3: the rank does.
        {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", "a1a3", "R1a3"},
        {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", "a5a3", "R5a3"},
        // Queens a1, a3, c1 reach c3: one shares the file, one the rank.
        {"4k3/8/8/8/8/Q7/8/Q1Q1K3 w - - 0 1", "a1c3", "Qa1c3"},
        {"4k3/8/8/8/8/Q7/8/Q1Q1K3 w - - 0 1", "a3c3", "Q3c3"},
        {"7k/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8q", "e8=Q+"},
        {"7k/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8n", "e8=N"},
        {"7k/4P1pp/8/8/8/8/8/4K3 w - - 0 1", "e7e8q", "e8=Q#"},
        {"7k/4P1pp/8/8/8/8/8/4K3 w - - 0 1", "e7e8r", "e8=R#"},
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", "exd5"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", "exd6"},
        {"4k3/8/8/8/8/5N2/8/4K3 w - - 0 1", "f3e5", "Ne5"},
        {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", "O-O+"},
        {"r3k3/8/8/8/8/8/8/4K3 b q - 0 1", "e8c8", "O-O-O"},
        // The knight is pinned; the king may not walk into the rook's file.
        {"4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", "e2c3", "Nc3 <illegal>"},
        {"4k3/4r3/8/8/8/8/8/3K4 w - - 0 1", "d1e1", "Ke1 <illegal>"},
    };
    for (const Case& c : cases) {
        const Board b = from_fen(c.fen);
        EXPECT_EQ(to_san(b, generated(b, c.coord)), c.san) << c.fen << " " << c.coord;
    }
}

TEST(San, WritesMovesWithoutAPlace)
{
    const Board b = from_fen(START_FEN);
    EXPECT_EQ(to_san(b, NULL_MOVE), "<null>");
    // Squares count from a1 = 0, eight to a rank, so 12 is e2 and 28 is e4. The squares are
    // ordinary; the missing piece kind is what leads to the placeholder.
    EXPECT_EQ(to_san(b, Move(12, 28, WHITE, NULL_KIND, NULL_KIND, NULL_KIND, 0)), "<san?>");
    // A castling the position does not allow is marked, and the copy it would
    // be tried on is never spoilt (f1 and g1 are occupied).
    EXPECT_EQ(to_san(b, from_san(b, "O-O")), "O-O <illegal>");
}

TEST(San, ReadsMoves)
{
    struct Case {
        const char* fen;
        const char* san;
        const char* coord;
    };
    // The reader takes more than the writer produces: a needless origin (Ng1f3, N1f3), trailing
    // marks, and even a wrong check sign, as the knight on e8 in e8=N+ does not attack h8.
    const Case cases[] = {
        {START_FEN.c_str(), "e4", "e2e4"},
        {START_FEN.c_str(), "Nf3", "g1f3"},
        {START_FEN.c_str(), "Ng1f3", "g1f3"},
        {START_FEN.c_str(), "N1f3", "g1f3"},
        {START_FEN.c_str(), "Nf3+!?", "g1f3"},
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "Nbd2", "b1d2"},
        {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", "R5a3", "a5a3"},
        {"4k3/8/8/3p4/2P1P3/8/8/4K3 w - - 0 1", "exd5", "e4d5"},
        {"4k3/8/8/3p4/2P1P3/8/8/4K3 w - - 0 1", "cxd5", "c4d5"},
        {"7k/4P3/8/8/8/8/8/4K3 w - - 0 1", "e8=Q", "e7e8q"},
        {"7k/4P3/8/8/8/8/8/4K3 w - - 0 1", "e8=N+", "e7e8n"},
        // A capture read without its "x" is still the capture.
        {"4k3/8/8/8/4p3/8/5N2/4K3 w - - 0 1", "Ne4", "f2e4"},
        // The pinned knight on e2 cannot go; the one on b1 can.
        {"4k3/4r3/8/8/8/8/4N3/1N2K3 w - - 0 1", "Nc3", "b1c3"},
    };
    for (const Case& c : cases) {
        const Board b = from_fen(c.fen);
        const Move m = from_san(b, c.san);
        EXPECT_EQ(lower_coord(m), c.coord) << c.fen << " " << c.san;
        // Equal coordinates are not enough: comparing the whole move also covers the data it
        // carries besides its squares.
        EXPECT_EQ(m, generated(b, c.coord)) << c.san;
    }

    const Board b = from_fen("4k3/8/8/8/4p3/8/5N2/4K3 w - - 0 1");
    // The text has no "x", so the captured pawn can only have come from the board.
    EXPECT_EQ(from_san(b, "Ne4").captured(), PAWN);
}

TEST(San, ReadsCastlingWhateverThePosition)
{
    const Board start = from_fen(START_FEN);
    // Bishop and knight still stand on f1 and g1, yet the text is read. Whether the castling is
    // possible is left to the caller, unlike the pinned knight in RefusesTexts.
    const Move m = from_san(start, "O-O");
    EXPECT_EQ(m, Move(4, 6, WHITE, KING, NULL_KIND, NULL_KIND, 0));
    EXPECT_EQ(m.piece(), KING);
    EXPECT_FALSE(m.is_capture());
    // Black must be to move here: the text names no side, so the side to move decides between e1
    // (4) and e8 (60).
    const Board black = from_fen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    EXPECT_EQ(from_san(black, "O-O-O+"), Move(60, 58, BLACK, KING, NULL_KIND, NULL_KIND, 0));
    EXPECT_EQ(from_san(black, "O-O"), Move(60, 62, BLACK, KING, NULL_KIND, NULL_KIND, 0));
}

TEST(San, RefusesTexts)
{
    struct Case {
        const char* fen;
        const char* san;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/5N2/4K3 w - - 0 1", "Nxe4"},  // not a capture
        {START_FEN.c_str(), "e8=Q"},                   // no pawn reaches e8
        {START_FEN.c_str(), "e5"},
        {START_FEN.c_str(), "Nd2"},                    // own piece there
        {"4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", "Nc3"},  // pinned
        {START_FEN.c_str(), "N"},
        {START_FEN.c_str(), "Nf"},
        {START_FEN.c_str(), "e4="},
        {START_FEN.c_str(), ""},
    };
    for (const Case& c : cases) {
        const Board b = from_fen(c.fen);
        // A capture has to be closed by GetCapturedStderr before the next one starts, so each
        // round of the loop opens and closes its own.
        testing::internal::CaptureStderr();
        try {
            from_san(b, c.san);
            ADD_FAILURE() << c.san << " was read in " << c.fen;
        } catch (const std::string& e) {
            // For the empty text the message simply ends after "parsing" and its space.
            EXPECT_EQ(e, std::string("from_san: failed parsing ") + c.san);
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("Error parsing a SAN string: ") + c.san + "\n" + board_to_text(b) + "\n");
    }
}

// RefusesTexts builds its expected report with board_to_text and would follow a change in it; here
// the board is spelled out, so such a change shows.
TEST(San, FailureReportIsExact)
{
    const Board b = from_fen(START_FEN);
    testing::internal::CaptureStderr();
    EXPECT_THROW(from_san(b, "e8=Q"), std::string);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error parsing a SAN string: e8=Q\n"
              "w KQkq - 0 1\n"
              "r n b q k b n r\n"
              "p p p p p p p p\n"
              ". . . . . . . .\n"
              ". . . . . . . .\n"
              ". . . . . . . .\n"
              ". . . . . . . .\n"
              "P P P P P P P P\n"
              "R N B Q K B N R\n");
}

TEST(San, UnknownPieceLetter)
{
    const Board b = from_fen(START_FEN);
    // No pawn reaches e8 from the start position, yet e8=Z fails on its letter and not like e8=Q
    // above: the letter is converted before the search for a pawn gives up.
    for (const char* text : {"Zf3", "e8=Z"}) {
        testing::internal::CaptureStderr();
        try {
            from_san(b, text);
            ADD_FAILURE() << text << " was read";
        } catch (const std::string& e) {
            EXPECT_EQ(e, "Failure in to_kind") << text;
        }
        // A bad letter leaves by its own exception, without the board report of the other
        // refusals.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << text;
    }
}
