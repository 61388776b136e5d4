#include "tools/pawndump.h"

#include <cstdio>
#include <memory>

#include "notation/notation.h"
#include "search/search.h"

std::string pawn_vector(const Board& b)
{
    std::string line;
    line.reserve(256);
    for (const Color c : {WHITE, BLACK}) {
        const Bitboard pawns = b.pieces(c, PAWN);
        for (int s = 0; s < 64; ++s)
            line += (pawns >> s) & 1 ? "1 " : "0 ";
    }
    return line;
}

void dump_pawns(Board& position, bool (*game_in_progress)(), void (*report_result)(), bool (*stop_requested)())
{
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen("pawn_struct", "w"), std::fclose);
    if (!file)
        throw std::string("Cannot create pawn_struct");

    Search& search = the_search();
    // Asked before every game as well, so that games ending at once (a drawn
    // start) cannot keep it from ending.
    while (!stop_requested()) {
        position = from_fen(START_FEN);
        while (game_in_progress()) {
            if (stop_requested())
                return;
            // Each line is flushed so the file is usable while the games go on.
            std::fprintf(file.get(), "%s\n", pawn_vector(position).c_str());
            std::fflush(file.get());
            std::printf("%s\n\n", board_to_text(position).c_str());
            position.apply(search.choose_move(position));
        }
        // The final position is shown but not dumped.
        std::printf("%s\n\n", board_to_text(position).c_str());
        report_result();
    }
}
