// The modern evaluation: colour symmetry and the terms that decide games.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "eval/modern/eval.h"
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

TEST(ModernEval, TheSameForEitherColour)
{
    for (const char* fen : {
             "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
             "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
             "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
             "r1bq1rk1/pp2bppp/2n1pn2/2pp4/2PP4/2NBPN2/PP3PPP/R1BQ1RK1 b - - 0 1",
             "6k1/5p2/6p1/8/3P4/8/5PPP/6K1 w - - 0 1",
         }) {
        const std::string m = mirrored(fen);
        EXPECT_EQ(modern_eval::evaluate(from_fen(fen)), modern_eval::evaluate(from_fen(m))) << fen << " / " << m;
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

} // namespace
