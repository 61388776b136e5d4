/*
 * Replays a file of games, tallies where each kind of piece stood and prints the tallies as source
 * text for a score table. The constructor opens the file, run fills the count arrays and their
 * weights, and print gets each square's score from value by way of print_kind. The run has to come
 * before the printing, because value divides by weights that start at zero.
 */
#include "tools/psqgen.h"

#include <cmath>
#include <iomanip>
#include <iostream>

#include "core/progress.h"
#include "notation/notation.h"

// A share of 0.6 gives ln(1.5) / 0.01182, about 34, and 0.4 gives the same below zero. A NaN
// passes through, and value relies on that.
double logit_score(double x) { return std::log(x / (1 - x)) / 0.01182; }

void PsqGenerator::run()
{
    Progress progress("GENPSQ", "games");
    for (;;) {
        const PgnGame game = reader.read_game();
        if (reader.status == READ_EOF)
            return;
        progress.add(1);
        // Each game is replayed from its own start (its FEN tag or the initial
        // position), up to the first move that is not legal on the board here.
        Board b = game.start;
        for (const Move& m : game.move_list) {
            // Sampled before the move is checked, so the position in front of an illegal move
            // still counts, while the one after the last move does not.
            add_position(b, game.result);
            Move legal;
            if (!match_legal_move(b, m, legal))
                break;
            b.apply(legal);
        }
    }
}

void PsqGenerator::add_position(const Board& b, int result)
{
    // A game with NO_RESULT sets none of these flags and adds only to the overall totals.
    const bool white_won = result == PgnGame::WHITE_WON;
    const bool black_won = result == PgnGame::BLACK_WON;
    const bool drawn = result == PgnGame::DRAWN;

    all_weight += 2;
    if (white_won)
        win_weight += 2;
    if (drawn)
        draw_weight += 2;
    for (int k = PAWN; k <= KING; ++k) {
        // White pieces count on their own square and its file mirror.
        for (Bitboard p = b.pieces(WHITE, Kind(k)); p; p &= p - 1) {
            const int s = lsb_index(p);
            // s ^ 7 flips the file: e4 is 28 and its mirror d4 is 27.
            for (const int t : {s, s ^ 7}) {
                all_counts[k][t] += 1;
                if (white_won)
                    win_counts[k][t] += 1;
                if (drawn)
                    draw_counts[k][t] += 1;
            }
        }
        all_weight += 2;
        if (black_won)
            win_weight += 2;
        if (drawn)
            draw_weight += 2;
        // Black pieces count on their square as BLACK sees it, and its mirror.
        for (Bitboard p = b.pieces(BLACK, Kind(k)); p; p &= p - 1) {
            // ^ 56 flips the rank, so a black pawn on e7 (52) counts on e2 (12).
            const int u = lsb_index(p) ^ 56;
            for (const int t : {u, u ^ 7}) {
                all_counts[k][t] += 1;
                if (black_won)
                    win_counts[k][t] += 1;
                if (drawn)
                    draw_counts[k][t] += 1;
            }
        }
    }
}

double PsqGenerator::value(Kind k, int q) const
{
    const double a = all_counts[k][q] / all_weight;
    // Equal shares give 0.5 and so a score of 0; a win share of 0.012 against 0.010 overall gives
    // 0.6, about 34. A square never occupied gives 0 / 0, a NaN that becomes 0 below.
    double w = logit_score((win_counts[k][q] / win_weight) * 0.5 / a);
    if (std::isnan(w))
        w = 0;
    double d = logit_score((draw_counts[k][q] / draw_weight) * 0.5 / a);
    if (std::isnan(d))
        d = 0;
    const double v = (2 * w + d) / 3;
    return std::isnan(v) ? 0 : v;
}

void PsqGenerator::print_kind(std::ostream& os, Kind k) const
{
    os << "  // " << kind_name(k) << "\n";
    os << "  { \n";
    // The first row is the owner's eighth rank.
    for (int n = 7; n >= 0; --n) {
        os << "  ";
        for (int f = 0; f < 8; ++f) {
            os << std::setw(5) << value(k, 8 * n + f);
            if (!(n == 0 && f == 7))
                os << ",";
        }
        os << "\n";
    }
    os << "  }" << (k == KING ? "\n" : ",\n\n");
}

void PsqGenerator::print(std::ostream& os) const
{
    os << std::fixed << std::setprecision(0);
    os << "const int Eval::piece_square_table[6][64] =\n";
    os << "{\n";
    for (int k = PAWN; k <= KING; ++k)
        print_kind(os, Kind(k));
    os << "};\n";
}

void generate_psq(const std::string& file_name)
{
    PsqGenerator gen(file_name);
    gen.run();
    gen.print(std::cout);
    gen.reader.close();
}
