/*
 * Turns decided games into a table of winning shares by material balance. Games come one at a time
 * from a PgnReader and are replayed on a board, feeding two histograms, one seen from the winner
 * and one from the loser. Both are smoothed after the last game and before the shares are divided
 * out.
 */
#include "tools/mstats.h"

#include <cmath>
#include <iomanip>
#include <iostream>
#include <vector>

#include "core/board.h"
#include "core/progress.h"
#include "notation/notation.h"
#include "tools/pgn.h"

void Histogram::smooth()
{
    // How many keys have each (rounded) count.
    std::map<int64_t, double> count_of_counts;
    for (const auto& [key, v] : counts)
        count_of_counts[std::llround(v)] += 1;
    std::vector<double> r, z;
    for (const auto& [rj, n] : count_of_counts) {
        r.push_back(double(rj));
        z.push_back(n);
    }
    const size_t m = r.size();

    // Spread each count of counts over the gap to its neighbours.
    if (m >= 2) {
        // With counts 1, 1, 1, 2, 2, 5, r is 1, 2, 5 and z is 3, 2, 1; the spread values become
        // 3/1 = 3, 2*2/(5-1) = 1 and 1/(5-2) = 0.33. The map yields r in ascending order, so no
        // gap is zero or negative.
        std::vector<double> spread(m);
        spread[0] = z[0] / (r[1] - r[0]);
        for (size_t j = 1; j + 1 < m; ++j)
            spread[j] = 2 * z[j] / (r[j + 1] - r[j - 1]);
        spread[m - 1] = z[m - 1] / (r[m - 1] - r[m - 2]);
        z = spread;
    }

    // Least-squares line through (ln r, ln Z).
    double mean_x = 0, mean_y = 0;
    for (size_t j = 0; j < m; ++j) {
        mean_x += std::log(r[j]);
        mean_y += std::log(z[j]);
    }
    mean_x /= double(m);
    mean_y /= double(m);
    double sxy = 0, sxx = 0;
    for (size_t j = 0; j < m; ++j) {
        const double dx = std::log(r[j]) - mean_x;
        sxy += dx * (std::log(z[j]) - mean_y);
        sxx += dx * dx;
    }
    const double slope = sxy / sxx;

    // With a slope of -2 the exponent is -1, so a count of 1 drops to 0.5 while a count of 10 only
    // drops to about 9.09.
    for (auto& [key, v] : counts)
        v = v * std::pow(1 + 1 / v, slope + 1);
}

void material_stats(const std::string& file_name, std::ostream& os)
{
    Histogram winner_balance, loser_balance;
    PgnReader reader;
    reader.open(file_name);
    Progress progress("GENMSTATS", "games");
    for (;;) {
        const PgnGame game = reader.read_game();
        if (reader.status == READ_EOF)
            break;
        progress.add(1);
        if (game.result == PgnGame::DRAWN)
            continue;
        // Each game is replayed from its own start (its FEN tag or the initial
        // position), up to the first move that is not legal on the board here.
        Board b = game.start;
        int quiet = 0;
        for (const Move& m : game.move_list) {
            if (m.is_capture()) {
                quiet = 0;
            } else if (++quiet >= 5) {
                const int16_t d = int16_t(b.material[WHITE] - b.material[BLACK]);
                if (game.result == PgnGame::WHITE_WON) {
                    // The loser's key is the winner's negated, so the two histograms mirror each
                    // other.
                    winner_balance.add(d);
                    loser_balance.add(-d);
                } else if (game.result == PgnGame::BLACK_WON) {
                    winner_balance.add(-d);
                    loser_balance.add(d);
                }
            }
            Move legal;
            if (!match_legal_move(b, m, legal))
                break;
            b.apply(legal);
        }
    }
    reader.close();

    winner_balance.smooth();
    loser_balance.smooth();
    os << std::fixed << std::setprecision(4);
    for (int i = -200; i <= 200; ++i) {
        const double a = winner_balance.get(i);
        const double t = a + loser_balance.get(i);
        // Balances without a winner's sample are left out, which also avoids 0/0. Smoothed values
        // of 30 and 10 print as 0.7500.
        if (t > 0 && a > 0)
            os << std::setw(10) << i << std::setw(10) << a / t << "\n";
    }
}

void generate_mstats(const std::string& file_name) { material_stats(file_name, std::cout); }
