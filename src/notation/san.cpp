#include "notation/san.h"

#include <cstdio>

#include "core/genmoves.h"
#include "notation/notation.h"

namespace {

bool same_move(const Move& a, const Move& b)
{
    return a.from == b.from && a.to == b.to && a.kind == b.kind && a.capture == b.capture &&
           a.promote == b.promote && a.en_passant == b.en_passant;
}

[[noreturn]] void san_failure(const Board& b, const std::string& text)
{
    const std::string report = "Error parsing a SAN string: " + text + "\n" + board_to_text(b) + "\n";
    std::fputs(report.c_str(), stderr);
    throw std::string("from_san: failed parsing " + text);
}

} // namespace

std::string to_san(const Board& b, const Move& m)
{
    if (m == NULL_MOVE)
        return "<null>";
    if (m.piece() == NULL_KIND)
        return "<san?>";

    MoveVector moves;
    gen_moves(b, moves);

    std::string s;
    if (is_castle_kingside(m)) {
        s = "O-O";
    } else if (is_castle_queenside(m)) {
        s = "O-O-O";
    } else {
        if (m.piece() != PAWN)
            s += to_char(m.piece());

        // Another piece of the kind that can reach the square asks for the
        // from-file, or for the from-rank when it stands on the same file.
        // Moves that would leave the king in check count too.
        bool file_needed = false, rank_needed = false;
        for (const Move& g : moves) {
            if (g.kind != m.kind || g.to != m.to || g.from == m.from)
                continue;
            if ((g.from & 7) == (m.from & 7))
                rank_needed = true;
            if ((g.from >> 3) == (m.from >> 3) || !rank_needed)
                file_needed = true;
        }
        if (file_needed || (m.piece() == PAWN && m.is_capture()))
            s += char('a' + (m.from & 7));
        if (rank_needed)
            s += char('1' + (m.from >> 3));
        if (m.is_capture())
            s += 'x';
        s += square_name(m.to);
        if (m.promotion() != NULL_KIND) {
            s += '=';
            s += to_char(m.promotion());
        }
    }

    // Only a move the generator makes in this position is tried on the copy;
    // anything else (a castling the position does not allow, a move of another
    // position) cannot be legal here and would spoil the copy.
    bool generated = false;
    for (const Move& g : moves)
        generated = generated || same_move(g, m);
    Board copy = b;
    if (!generated || !copy.apply(m))
        return s + " <illegal>";
    if (in_check(copy, copy.side()))
        s += count_legal_moves(copy) ? "+" : "#";
    return s;
}

Move from_san(const Board& b, const std::string& text)
{
    const Color us = b.side();
    // The castling of the right held, else the standard game's.
    const bool long_castle = text.rfind("O-O-O", 0) == 0;
    if (long_castle || text.rfind("O-O", 0) == 0) {
        Bitboard empty;
        const Move held = castle_move(b, us, !long_castle, empty);
        if (held != NULL_MOVE)
            return held;
        const int home = us == WHITE ? 4 : 60;
        return Move(home, home + (long_castle ? -2 : 2), us, KING, NULL_KIND, NULL_KIND, 0);
    }

    if (text.empty())
        san_failure(b, text);
    size_t at = 0;
    auto more = [&] { return at < text.size(); };
    auto cur = [&] { return text[at]; };

    // Piece letter, or a pawn move.
    Kind kind = PAWN;
    if (cur() >= 'A' && cur() <= 'Z') {
        kind = to_kind(cur());
        ++at;
    }
    if (!more())
        san_failure(b, text);

    bool capture = false;
    int file = -1, rank = -1, hint_file = -1, hint_rank = -1;
    if (more() && cur() == 'x') {
        capture = true;
        ++at;
    }
    if (more() && cur() >= 'a' && cur() <= 'h')
        file = cur() - 'a', ++at;
    if (more() && cur() >= '1' && cur() <= '8')
        rank = cur() - '1', ++at;
    if (more() && cur() == 'x') {
        capture = true;
        ++at;
    }
    // A second square: what was read so far only tells where the piece comes from.
    if (more() && cur() >= 'a' && cur() <= 'h') {
        hint_file = file;
        hint_rank = rank;
        file = cur() - 'a', ++at;
        if (more() && cur() >= '1' && cur() <= '8')
            rank = cur() - '1', ++at;
    }
    Kind promote = NULL_KIND;
    if (more() && cur() == '=') {
        ++at;
        if (!more())
            san_failure(b, text);
        promote = to_kind(cur());
        ++at;
    }
    // Check and mate marks, and anything after them, are not looked at.

    if (file < 0 || rank < 0)
        san_failure(b, text);
    const int to = file + 8 * rank;

    MoveVector moves;
    gen_moves(b, moves);
    for (const Move& g : moves) {
        if (g.piece() != kind || int(g.to) != to)
            continue;
        if ((hint_file >= 0 && int(g.from & 7) != hint_file) || (hint_rank >= 0 && int(g.from >> 3) != hint_rank))
            continue;
        Board copy = b;
        if (!copy.apply(g))
            continue;
        Move found = g;
        found.promote = promote;
        if (capture && !found.is_capture())
            san_failure(b, text);
        return found;
    }
    san_failure(b, text);
}
