// Training positions from self-play of the modern search, for the network
// trainer (bench/nnue_train.cpp):
//
//   torvik_datagen <out.txt> <games> <nodes a move> <seed> [book.epd]
//
// Each game starts from a random position of the book (when given) and two
// random plies, or from the start and eight random plies, and is played by
// the modern search at a fixed node count a move. A position is written as
//   <FEN> | <score> | <result>
// (the search's score and the game's result, both for white) when it is
// quiet: not in check, its best move neither a capture nor a promotion, its
// score no mate. A game ends by the rules (mate, stalemate, threefold
// repetition, fifty moves, no mating material), or is adjudicated: won once
// both sides' scores have agreed on more than ADJUDICATE_WIN for several
// moves, drawn after MAX_PLIES.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/genmoves.h"
#include "core/gentables.h"
#include "notation/notation.h"
#include "search/modern/modern.h"
#include "search/search.h"

namespace {

constexpr int ADJUDICATE_WIN = 2000;
constexpr int ADJUDICATE_PLIES = 6;
constexpr int MAX_PLIES = 400;
constexpr const char* START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

std::vector<Move> legal_moves(const Board& b)
{
    std::vector<Move> out;
    MoveVector moves(b);
    for (const Move& m : moves) {
        Board c = b;
        if (c.apply(m))
            out.push_back(m);
    }
    return out;
}

// Neither side can mate: kings alone, or one minor piece beside them.
bool no_mating_material(const Board& b)
{
    if (b.by_kind[PAWN] | b.by_kind[ROOK] | b.by_kind[QUEEN])
        return false;
    const Bitboard minors = b.by_kind[KNIGHT] | b.by_kind[BISHOP];
    return (minors & (minors - 1)) == 0;
}

// A random opening position with legal moves left; false when the plies lead nowhere.
bool opening(std::mt19937_64& rng, const std::vector<std::string>& book, Board& b)
{
    int plies = 8;
    b = from_fen(std::string(START_FEN));
    if (!book.empty() && rng() % 2) {
        b = from_fen(book[rng() % book.size()] + " 0 1");
        plies = 2;
    }
    for (int i = 0; i < plies; ++i) {
        const std::vector<Move> moves = legal_moves(b);
        if (moves.empty())
            return false;
        b.apply(moves[rng() % moves.size()]);
    }
    return !legal_moves(b).empty();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: torvik_datagen <out.txt> <games> <nodes a move> <seed> [book.epd]\n");
        return 2;
    }
    init_tables();
    const int games = std::atoi(argv[2]);
    const uint64_t nodes = std::strtoull(argv[3], nullptr, 10);
    std::mt19937_64 rng(std::strtoull(argv[4], nullptr, 10));
    std::vector<std::string> book;
    if (argc > 5) {
        std::ifstream in(argv[5]);
        for (std::string line; std::getline(in, line);) {
            // The board, side, castling and en-passant fields.
            size_t end = 0;
            for (int field = 0; field < 4 && end != std::string::npos; ++field)
                end = line.find(' ', end + (field > 0));
            book.push_back(line.substr(0, end));
        }
    }
    std::FILE* out = std::fopen(argv[1], "a");
    if (!out) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 2;
    }

    modern::Searcher& s = modern::searcher();
    s.show_thinking = false;
    s.resize_table(16);
    uint64_t positions = 0;
    for (int g = 0; g < games; ++g) {
        Board b;
        if (!opening(rng, book, b))
            continue;
        s.new_game();
        RepetitionTable seen;
        ++seen[b.hash];
        std::vector<std::pair<std::string, int>> kept;
        double result = 0.5;
        int winning_plies = 0, last_sign = 0;
        for (int ply = 0; ply < MAX_PLIES; ++ply) {
            if (legal_moves(b).empty()) {
                if (in_check(b, b.side()))
                    result = b.side() == WHITE ? 0.0 : 1.0;
                break;
            }
            if (b.half_move_clock >= 100 || no_mating_material(b))
                break;
            modern::Limits limits;
            limits.nodes = nodes;
            const MoveVector pv = s.think(b, seen, limits);
            const Move m = pv.moves[0];
            const int score = s.best_score;
            const int white_score = b.side() == WHITE ? score : -score;
            if (!in_check(b, b.side()) && !m.is_capture() && m.promotion() == NULL_KIND &&
                std::abs(score) <= MATE_BOUND)
                kept.push_back({to_fen(b), white_score});
            // Adjudication: both sides agree the game is won.
            const int sign = white_score > ADJUDICATE_WIN ? 1 : white_score < -ADJUDICATE_WIN ? -1 : 0;
            winning_plies = sign != 0 && sign == last_sign ? winning_plies + 1 : sign != 0;
            last_sign = sign;
            if (winning_plies >= ADJUDICATE_PLIES) {
                result = sign > 0 ? 1.0 : 0.0;
                break;
            }
            b.apply(m);
            if (++seen[b.hash] >= 3)
                break;
        }
        for (const auto& [fen, score] : kept)
            std::fprintf(out, "%s | %d | %.1f\n", fen.c_str(), score, result);
        positions += kept.size();
        std::fflush(out);
    }
    std::fclose(out);
    std::fprintf(stderr, "%d games, %" PRIu64 " positions\n", games, positions);
    return 0;
}
