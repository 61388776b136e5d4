/*
 * Reads PGN files through PgnReader and checks, game by game, the reader's status, the tags, the
 * result and the moves. A file is opened once, and read_game is then called repeatedly; status
 * describes the latest call, so it is looked at after each read. Moves are compared as SAN, made
 * by replaying the list on a board, so a wrong move or a wrong starting position shows up as
 * different text. What the reader prints on stderr is captured around the reads where the messages
 * matter.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "notation/notation.h"
#include "notation/san.h"
#include "tools/pgn.h"

namespace {

std::string pgn_path(const std::string& name) { return std::string(TORVIK_TEST_DATA) + "/pgn/" + name; }

// The game's moves in SAN, each written in the position it was played in.
std::vector<std::string> san_moves(const PgnGame& game, const std::string& fen = START_FEN)
{
    // to_san needs the board as it stands before the move, so the text is made first and apply
    // follows. A game that starts from a FEN tag has to pass that FEN, or its moves would be
    // written on the wrong board.
    std::vector<std::string> out;
    Board b = from_fen(fen);
    for (const Move& m : game.move_list) {
        out.push_back(to_san(b, m));
        EXPECT_TRUE(b.apply(m));
    }
    return out;
}

using Sans = std::vector<std::string>;

} // namespace

TEST(Pgn, FilesWithoutGames)
{
    // An empty file, one without games and one that does not exist all read alike: READ_EOF, an
    // empty game and no message.
    for (const char* name : {"empty.pgn", "comments.pgn", "no such file.pgn"}) {
        PgnReader reader;
        reader.open(pgn_path(name));
        testing::internal::CaptureStderr();
        const PgnGame game = reader.read_game();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << name;
        EXPECT_EQ(reader.status, READ_EOF) << name;
        EXPECT_TRUE(game.move_list.empty() && game.tags.empty()) << name;
        // The end is lasting: reading once more gives READ_EOF again.
        reader.read_game();
        EXPECT_EQ(reader.status, READ_EOF) << name;
    }
}

// A failed open shows only in the status before the first read_game; that call replaces it with
// READ_EOF, as FilesWithoutGames checks for the same name.
TEST(Pgn, UnopenedFileIsTruncated)
{
    PgnReader reader;
    reader.open(pgn_path("no such file.pgn"));
    EXPECT_EQ(reader.status, READ_TRUNCATED);
}

TEST(Pgn, GameWithoutTags)
{
    PgnReader reader;
    reader.open(pgn_path("no_tags.pgn"));
    const PgnGame game = reader.read_game();
    EXPECT_EQ(reader.status, READ_OK);
    EXPECT_EQ(game.result, PgnGame::WHITE_WON);
    EXPECT_TRUE(game.tags.empty());
    EXPECT_EQ(san_moves(game), (Sans{"e4", "e5", "Nf3"}));
    reader.read_game();
    EXPECT_EQ(reader.status, READ_EOF);
}

TEST(Pgn, GameFromFenTag)
{
    PgnReader reader;
    reader.open(pgn_path("fen_tag.pgn"));
    const PgnGame game = reader.read_game();
    EXPECT_EQ(reader.status, READ_OK);
    EXPECT_EQ(game.result, PgnGame::WHITE_WON);
    EXPECT_EQ(game.tags.at("FEN"), "4k3/P7/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(san_moves(game, game.tags.at("FEN")), (Sans{"a8=Q+", "Kd7", "Qb7+"}));
    // The SAN above is produced by to_san, so the promotion piece is also checked on the stored
    // move itself.
    EXPECT_EQ(game.move_list[0].promotion(), QUEEN);
}

TEST(Pgn, CommentsVariationsAndGlyphs)
{
    PgnReader reader;
    reader.open(pgn_path("annotated.pgn"));
    const PgnGame game = reader.read_game();
    EXPECT_EQ(reader.status, READ_OK);
    EXPECT_EQ(game.result, PgnGame::DRAWN);
    EXPECT_EQ(san_moves(game), (Sans{"e4", "e5", "Nf3", "Nc6"}));
    // A repeated tag keeps its last value.
    EXPECT_EQ(game.tags, (std::map<std::string, std::string>{{"Event", "Annotated"}, {"White", "B"}}));
}

TEST(Pgn, LastGameWithoutResultOrNewline)
{
    PgnReader reader;
    reader.open(pgn_path("no_result.pgn"));
    const PgnGame game = reader.read_game();
    EXPECT_EQ(reader.status, READ_OK);
    // A missing result is no error: the status is READ_OK, and the result is a value apart from
    // the three finished ones.
    EXPECT_NE(game.result, PgnGame::WHITE_WON);
    EXPECT_NE(game.result, PgnGame::BLACK_WON);
    EXPECT_NE(game.result, PgnGame::DRAWN);
    EXPECT_EQ(san_moves(game), (Sans{"e4", "e5", "Nf3"}));
    reader.read_game();
    EXPECT_EQ(reader.status, READ_EOF);
}

TEST(Pgn, FileEndingInsideATag)
{
    PgnReader reader;
    reader.open(pgn_path("truncated.pgn"));
    const PgnGame game = reader.read_game();
    EXPECT_EQ(reader.status, READ_TRUNCATED);
    // A tag already read stays in the returned game although the status is READ_TRUNCATED.
    EXPECT_EQ(game.tags, (std::map<std::string, std::string>{{"Event", "Cut"}}));
    reader.read_game();
    EXPECT_EQ(reader.status, READ_EOF);
}

// Each broken game is reported, holds what was read before the error, and the
// reader goes on with the next game.
TEST(Pgn, ReadErrors)
{
    // One broken game: its Event tag, the moves kept from before the error, and the whole stderr
    // text it causes.
    struct Expected {
        const char* event;
        Sans moves;
        std::string report;
    };
    const std::string after_e4_e5 =
        board_to_text(from_fen("rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2"));
    // The order is that of the games in the file, since a single reader goes through them all.
    // Reports are compared whole, so a change of wording in the reader must be made here too.
    const Expected expected[] = {
        {"Star", {"e4", "e5"}, "Parse error reading PGN:Bad result string: *\n"},
        {"Unknown move",
         {"e4", "e5"},
         "Error parsing a SAN string: Ke3\n" + after_e4_e5 + "\nParse error reading PGN:from_san: failed parsing Ke3\n"},
        // Castling is read whatever the position, and then refused as not legal there.
        {"Castling", {}, "Parse error reading PGN:Got bad move: O-O\n"},
        {"Promotion without piece", {}, "Parse error reading PGN:Got bad move: a8\n"},
        {"Bad FEN", {}, "Parse error reading PGN:Illegal position in FEN tag: 4k3/8/8/8/8/8/8/4KK2 w - - 0 1\n"},
        // More queens than promotions can make.
        {"Unreachable FEN",
         {},
         "Parse error reading PGN:Illegal position in FEN tag: qqqqkqqq/qqqqqqqq/qqqqqqqq/3q4/8/8/8/4K3 w - - 0 1\n"},
        // Texts past the reader's bound end their game, not the reading.
        {"Long tag", {}, "Parse error reading PGN:Text longer than 4096 characters:  yyyyyyyyyyyyyyyyyyy...\n"},
        {"Long word", {"e4"}, "Parse error reading PGN:Text longer than 4096 characters: xxxxxxxxxxxxxxxxxxxx...\n"},
    };

    PgnReader reader;
    reader.open(pgn_path("errors.pgn"));
    for (const Expected& e : expected) {
        // Capturing anew for each read ties a report to its own game.
        testing::internal::CaptureStderr();
        const PgnGame game = reader.read_game();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), e.report) << e.event;
        EXPECT_EQ(reader.status, READ_ERROR) << e.event;
        EXPECT_EQ(game.tags.at("Event"), e.event);
        // A refused FEN gives no board to replay on, so for those games the move list is only
        // checked to be empty.
        if (game.tags.count("FEN") == 0)
            EXPECT_EQ(san_moves(game), e.moves) << e.event;
        else
            EXPECT_TRUE(game.move_list.empty()) << e.event;
    }
    testing::internal::CaptureStderr();
    const PgnGame good = reader.read_game();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(reader.status, READ_OK);
    EXPECT_EQ(good.tags.at("Event"), "Good");
    EXPECT_EQ(good.result, PgnGame::BLACK_WON);
    EXPECT_EQ(san_moves(good), (Sans{"d4", "d5"}));
    reader.read_game();
    EXPECT_EQ(reader.status, READ_EOF);
}

TEST(Pgn, ReadsTheEngineGames)
{
    PgnReader reader;
    reader.open(std::string(TORVIK_TEST_DATA) + "/engine-games.pgn");
    int games = 0, results[3] = {0, 0, 0};
    size_t moves = 0;
    testing::internal::CaptureStderr();
    for (;;) {
        const PgnGame game = reader.read_game();
        // The end is known only after a read, and the game returned with it must not be counted.
        if (reader.status == READ_EOF)
            break;
        EXPECT_EQ(reader.status, READ_OK);
        // The result becomes an array index below, so a value outside -1 to 1 has to stop the test
        // here. Adding one maps -1 to slot 0, 0 to slot 1 and 1 to slot 2.
        ASSERT_TRUE(game.result >= -1 && game.result <= 1);
        ++results[game.result + 1];
        ++games;
        moves += game.move_list.size();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(games, 216);
    EXPECT_EQ(results[0], 3);    // drawn
    EXPECT_EQ(results[1], 106);  // WHITE won
    EXPECT_EQ(results[2], 107);  // BLACK won
    // More than 4320 moves, counting each side's separately: over 20 a game on average.
    EXPECT_GT(moves, 216u * 20);
}

TEST(Pgn, Chess960Game)
{
    // X-FEN rights (KQkq: the outermost rooks) and castling by the one rule.
    PgnReader reader;
    reader.open(pgn_path("chess960.pgn"));
    const PgnGame game = reader.read_game();
    EXPECT_EQ(reader.status, READ_OK);
    EXPECT_EQ(to_fen(game.start), "r1k2r2/pppppppp/8/8/8/8/PPPPPPPP/R1K2R2 w FAfa - 0 1");
    // Replayed from the reader's own starting board, where san_moves would build one from a FEN.
    Board b = game.start;
    std::vector<std::string> sans;
    for (const Move& m : game.move_list) {
        sans.push_back(to_san(b, m));
        EXPECT_TRUE(b.apply(m));
    }
    // White's king goes from c1 to g1 while the rook stays on f1; Black's king stays on c8 while
    // the rook goes from a8 to d8.
    EXPECT_EQ(sans, (Sans{"O-O", "O-O-O", "a3", "a6"}));
    EXPECT_EQ(to_fen(b), "2kr1r2/1ppppppp/p7/8/8/P7/1PPPPPPP/R4RK1 w - - 0 3");
}
