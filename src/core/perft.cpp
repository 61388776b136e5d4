#include "core/perft.h"

#include <cinttypes>
#include <cstdio>

#include "core/genmoves.h"
#include "core/progress.h"

namespace {
// Makes the compiler treat the board as read here, whatever it can prove.
inline void keep(const Board& b) { asm volatile("" : : "m"(b) : "memory"); }

// perft with the side to move fixed at each level: the sides alternate, so
// every make-move is compiled for its colour.
template <Color SIDE>
uint64_t perft_as(const Board& b, int depth)
{
    if (depth <= 0)
        return 1;
    constexpr Color NEXT = SIDE == WHITE ? BLACK : WHITE;
    MoveVector mv;
    gen_moves_as<SIDE, MoveOrder::ANY>(b, mv); // counts only: the order does not matter
    uint64_t sum = 0;
    const Bitboard screen = screened_squares(b, SIDE);
    if (depth == 1) {
        // The last level: each legal move is a leaf. Every move is still made
        // in full, by make_from on a board of its own; keep() stops the
        // compiler from leaving out the stores that nothing reads afterwards.
        for (const Move& m : mv) {
            Board copy{Board::Unset{}};
            const bool legal = copy.make_from<SIDE>(b, m, screen);
            keep(copy);
            sum += legal;
        }
        return sum;
    }
    for (const Move& m : mv) {
        Board copy{Board::Unset{}};
        if (copy.make_from<SIDE>(b, m, screen))
            sum += perft_as<NEXT>(copy, depth - 1);
    }
    return sum;
}
} // namespace

uint64_t perft(const Board& b, int depth)
{
    return b.side() == WHITE ? perft_as<WHITE>(b, depth) : perft_as<BLACK>(b, depth);
}

std::vector<std::pair<Move, uint64_t>> divide(const Board& b, int depth)
{
    Progress silent("", "", ProgressMode::OFF);
    return divide(b, depth, silent);
}

uint64_t perft(const Board& b, int depth, Progress& progress)
{
    if (depth <= 2) {
        const uint64_t n = perft(b, depth);
        progress.add(n);
        return n;
    }
    uint64_t sum = 0;
    MoveVector mv(b);
    for (const Move& m : mv) {
        Board child = b;
        if (!child.apply(m))
            continue;
        MoveVector replies(child);
        for (const Move& r : replies) {
            Board grandchild = child;
            if (!grandchild.apply(r))
                continue;
            const uint64_t n = perft(grandchild, depth - 2);
            progress.add(n);
            sum += n;
        }
    }
    return sum;
}

std::vector<std::pair<Move, uint64_t>> divide(const Board& b, int depth, Progress& progress)
{
    std::vector<std::pair<Move, uint64_t>> lines;
    if (depth < 1)
        return lines;
    MoveVector mv(b);
    for (const Move& m : mv) {
        Board copy = b;
        if (copy.apply(m))
            lines.emplace_back(m, perft(copy, depth - 1, progress));
    }
    return lines;
}

uint32_t test_hashing(const Board& b, int depth)
{
    MoveVector mv(b);
    uint32_t count = 1;
    if (b.hash_from_scratch() != b.hash) {
        count = 0;
        std::printf("FAIL at depth: %d\n", depth);
    }
    if (depth <= 0)
        return 1;
    for (const Move& m : mv) {
        Board copy = b;
        if (copy.apply(m))
            count += test_hashing(copy, depth - 1);
    }
    return count;
}
