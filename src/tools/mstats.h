// GENMSTATS: how often the side with a given material balance goes on to win,
// from a file of decisive games.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>

// Sparse counts by a signed key; a key never added reads 0.
class Histogram {
public:
    void add(int64_t key) { counts[key] += 1; }
    double get(int64_t key) const
    {
        const auto it = counts.find(key);
        return it == counts.end() ? 0 : it->second;
    }
    // Replaces every count by its Good-Turing estimate.
    void smooth();

    std::map<int64_t, double> counts;
};

// Samples the balance (WHITE's material minus BLACK's) before every quiet move
// that follows four quiet moves, seen from the winner and from the loser, and
// prints the winner's smoothed share for balances -200 to 200. The stream is
// left in fixed notation with 4 decimals.
void material_stats(const std::string& file_name, std::ostream& os);

// GENMSTATS <file>: the statistics on standard output.
void generate_mstats(const std::string& file_name);
