// GENPSQ: derives a piece-square table from a file of games, by how much more
// often winners (and drawn games) put a kind of piece on a square than all
// players do.
#pragma once

#include <iosfwd>
#include <string>

#include "core/board.h"
#include "tools/pgn.h"

// ln(x / (1 - x)) in the engine's score units: 0.5 maps to 0.
double logit_score(double x);

class PsqGenerator {
public:
    explicit PsqGenerator(const std::string& file_name) { reader.open(file_name); }

    // Replays every game of the file from its own start (its FEN tag or the
    // initial position), sampling the position before each move, until the
    // first move that is not legal there.
    void run();
    // One position of a game with this result (PgnGame::WHITE_WON, ...).
    void add_position(const Board& b, int result);

    // Score of kind k on square q of the owner's table (a1 = 0 as WHITE sees it).
    double value(Kind k, int q) const;
    // The whole table as source text, and one kind's part of it. The stream is
    // left in fixed notation with no decimals.
    void print(std::ostream& os) const;
    void print_kind(std::ostream& os, Kind k) const;

    PgnReader reader;
    double all_weight = 0, win_weight = 0, draw_weight = 0;
    double all_counts[6][64] = {};
    double win_counts[6][64] = {};
    double draw_counts[6][64] = {};
};

// GENPSQ <file>: prints the generated table on standard output.
void generate_psq(const std::string& file_name);
