/*
 * Translates between the engine's boards and moves and their text forms: FEN or EPD positions,
 * coordinate moves and printed diagrams. Reading comes in two strengths. from_fen and from_coord
 * build a value from text they mostly take as given, while read_position and find_legal_move test
 * the input and report failure through their result, writing their output argument only on
 * success. Squares run from 0 for a1 to 63 for h8, and an en-passant square of 0 means there is
 * none.
 */
#include "notation/notation.h"

#include <cctype>
#include <cstdio>
#include <ostream>
#include <string>

#include "core/genmoves.h"

// Accepts either case, as colour is the caller's concern. The cast keeps toupper defined for
// characters with a negative value. Any other letter throws a std::string, so callers must filter
// the text or be ready to catch it.
Kind to_kind(char ch)
{
    switch (std::toupper(static_cast<unsigned char>(ch))) {
    case 'P': return PAWN;
    case 'R': return ROOK;
    case 'N': return KNIGHT;
    case 'B': return BISHOP;
    case 'Q': return QUEEN;
    case 'K': return KING;
    default: throw std::string("Failure in to_kind");
    }
}

// Expects 0 to 63. Square 28 gives file 28 & 7 = 4 and rank index 28 >> 3 = 3, hence "e4".
std::string square_name(int square)
{
    return std::string{char('a' + (square & 7)), char('1' + (square >> 3))};
}

namespace {

// A 16-bit clock word: its value when every character is a digit, else 0.
uint16_t clock_word(const std::string& w)
{
    if (w.empty())
        return 0;
    uint16_t v = 0;
    for (const char ch : w) {
        if (ch < '0' || ch > '9')
            return 0;
        v = uint16_t(v * 10 + (ch - '0'));
    }
    return v;
}

// Square of a two-character name, or -1.
int parse_square(const std::string& w, size_t at = 0)
{
    // Needs two characters from position `at`; text after them is ignored, which lets
    // find_legal_move read both halves of "e2e4".
    if (w.size() < at + 2)
        return -1;
    const int f = w[at] - 'a', r = w[at + 1] - '1';
    if (f < 0 || f > 7 || r < 0 || r > 7)
        return -1;
    return r * 8 + f;
}

// Requires eight ranks of exactly eight squares, using piece letters and the digits 1 to 8. In
// "4k3" the count goes 4, 5, 8. Kings and material are left to read_position.
bool placement_is_well_formed(const std::string& p)
{
    int ranks = 1, squares = 0;
    for (const char ch : p) {
        if (ch == '/') {
            // A slash closes a rank, so a short one fails here; the last rank has no slash and is
            // tested by the return.
            if (squares != 8)
                return false;
            ++ranks;
            squares = 0;
        } else if (ch >= '1' && ch <= '8') {
            squares += ch - '0';
        } else if (std::string("pnbrqkPNBRQK").find(ch) != std::string::npos) {
            ++squares;
        } else {
            return false;
        }
        if (squares > 8)
            return false;
    }
    return ranks == 8 && squares == 8;
}

// Drops castling rights whose king or rook has left home, and an en-passant
// square that no double push of the side not to move can have produced.
void drop_unsupported_rights(Board& b)
{
    auto has = [&b](Color c, Kind k, int s) { return (b.pieces(c, k) & masks_0[s]) != 0; };
    if (!has(WHITE, KING, 4) || !has(WHITE, ROOK, 0))
        b.set_castle_right(WHITE_QUEENSIDE_RIGHT, false);
    if (!has(WHITE, KING, 4) || !has(WHITE, ROOK, 7))
        b.set_castle_right(WHITE_KINGSIDE_RIGHT, false);
    if (!has(BLACK, KING, 60) || !has(BLACK, ROOK, 56))
        b.set_castle_right(BLACK_QUEENSIDE_RIGHT, false);
    if (!has(BLACK, KING, 60) || !has(BLACK, ROOK, 63))
        b.set_castle_right(BLACK_KINGSIDE_RIGHT, false);

    // En passant for white to move on e6 (44): the rank index is 5, a black pawn must stand on e5
    // (36), and both e6 and e7 (52) must be empty, as the pawn has just crossed them.
    const int ep = b.ep_square;
    if (!ep)
        return;
    const bool white = b.to_move == WHITE;
    const int rank = ep >> 3;
    const int pawn_sq = white ? ep - 8 : ep + 8;
    const int behind = white ? ep + 8 : ep - 8;
    // The rank test comes first: it keeps pawn_sq and behind on the board before they index
    // masks_0.
    const bool ok = rank == (white ? 5 : 2) && has(other_color(b.side()), PAWN, pawn_sq) &&
                    !(b.occupied & (masks_0[ep] | masks_0[behind]));
    if (!ok)
        b.set_ep_square(0);
}

// The material of one side could have come from the initial set: at most 16
// men and 8 pawns, and no more pieces beyond the initial two rooks, knights and
// bishops and one queen than there are pawns missing to have promoted.
bool material_is_reachable(const Board& b, Color c)
{
    const uint8_t* n = b.piece_count[c];
    int men = 0;
    for (int k = PAWN; k <= KING; ++k)
        men += n[k];
    if (men > 16 || n[PAWN] > 8)
        return false;
    auto extra = [](int count, int initial) { return count > initial ? count - initial : 0; };
    // Three queens with otherwise initial pieces give promoted = 2, so at most six pawns may
    // remain. Missing pieces count as zero and never offset a surplus elsewhere.
    const int promoted = extra(n[QUEEN], 1) + extra(n[ROOK], 2) + extra(n[BISHOP], 2) + extra(n[KNIGHT], 2);
    return promoted <= 8 - n[PAWN];
}

} // namespace

// Fields may stop after any word: without a placement, or with only that, the rest stays as
// Board's constructor set it. An unknown letter in the placement throws from to_kind.
Board from_fen(const WordList& words, bool epd_mode)
{
    Board b;
    if (words.empty())
        return b;

    // The text starts at a8, square 56, and each slash moves one rank down. In "4k3" on the first
    // rank read, the king lands on 56 + 4 = 60, e8.
    int base = 56, file = 0;
    for (const char ch : words[0]) {
        if (std::isalpha(static_cast<unsigned char>(ch))) {
            const Kind k = to_kind(ch);
            const int s = base + file;
            // A malformed placement never writes outside the board or over a piece.
            if (file < 8 && s >= 0 && s < 64 && !(b.occupied & masks_0[s]))
                b.set_piece(k, std::isupper(static_cast<unsigned char>(ch)) ? WHITE : BLACK, s);
            ++file;
        } else if (ch >= '0' && ch <= '9') {
            file += ch - '0';
        } else if (ch == '/') {
            base -= 8;
            file = 0;
        }
    }
    if (words.size() == 1)
        return b;

    b.set_to_move(std::tolower(static_cast<unsigned char>(words[1][0])) == 'w' ? WHITE : BLACK);
    // All four rights are cleared first, so only those named in the third word hold, and a text
    // ending after the side to move has none.
    for (int i = 0; i < 4; ++i)
        b.set_castle_right(i, false);
    if (words.size() == 2)
        return b;

    for (const char ch : words[2]) {
        switch (ch) {
        case 'K': b.set_castle_right(WHITE_KINGSIDE_RIGHT, true); break;
        case 'Q': b.set_castle_right(WHITE_QUEENSIDE_RIGHT, true); break;
        case 'k': b.set_castle_right(BLACK_KINGSIDE_RIGHT, true); break;
        case 'q': b.set_castle_right(BLACK_QUEENSIDE_RIGHT, true); break;
        default: break;
        }
    }
    if (words.size() == 3) {
        b.set_ep_square(0);
        return b;
    }
    if (words[3][0] != '-') {
        const int ep = parse_square(words[3]);
        // Both a failed parse (-1) and a1 (0) become 0, no en-passant square; a1 can never be one.
        b.set_ep_square(ep > 0 ? ep : 0);
    }
    // In EPD the words after the fourth are operations rather than clocks, so they must not be
    // read as numbers.
    if (epd_mode)
        return b;

    if (words.size() > 4)
        b.half_move_clock = clock_word(words[4]);
    if (words.size() > 5)
        b.full_move_number = clock_word(words[5]);
    return b;
}

Board from_fen(const std::string& text) { return from_fen(tokenize(text), false); }

// Returns false and leaves `out` untouched unless the position can be played from.
bool read_position(const WordList& words, bool epd_mode, Board& out)
{
    // Comes before from_fen, which would throw on a letter that is no piece and skip squares that
    // do not fit.
    if (words.empty() || !placement_is_well_formed(words[0]))
        return false;
    Board b = from_fen(words, epd_mode);
    // Exactly one king each, settled before the check test below, which looks at a king.
    for (int c = WHITE; c <= BLACK; ++c)
        if (b.piece_count[c][KING] != 1)
            return false;
    // The mask covers the first and eighth ranks, where no pawn can stand.
    if (b.by_kind[PAWN] & 0xFF000000000000FFULL)
        return false;
    if (!material_is_reachable(b, WHITE) || !material_is_reachable(b, BLACK))
        return false;
    // The side that has just moved may not be in check, or its king could be captured now.
    if (in_check(b, other_color(b.side())))
        return false;
    // Unsupported rights are repaired and do not cause rejection, so a text with stale castling
    // letters still loads.
    drop_unsupported_rights(b);
    out = b;
    return true;
}

std::string to_fen(const Board& b)
{
    std::string s;
    for (int r = 7; r >= 0; --r) {
        // Counts the empty squares since the last piece; it is written before the next piece and
        // at the rank's end, giving "4k3" for a lone king on the e-file.
        int run = 0;
        for (int f = 0; f < 8; ++f) {
            const Kind k = b.kind_at(r, f);
            if (k == NULL_KIND) {
                ++run;
                continue;
            }
            if (run) {
                s += char('0' + run);
                run = 0;
            }
            const char ch = to_char(k);
            s += b.color_at(r, f) == WHITE ? ch : char(std::tolower(ch));
        }
        if (run)
            s += char('0' + run);
        if (r)
            s += '/';
    }
    s += b.to_move == WHITE ? " w " : " b ";
    std::string rights;
    if (b.castle_flags & WHITE_MAY_CASTLE_KINGSIDE)
        rights += 'K';
    if (b.castle_flags & WHITE_MAY_CASTLE_QUEENSIDE)
        rights += 'Q';
    if (b.castle_flags & BLACK_MAY_CASTLE_KINGSIDE)
        rights += 'k';
    if (b.castle_flags & BLACK_MAY_CASTLE_QUEENSIDE)
        rights += 'q';
    s += rights.empty() ? "-" : rights;
    s += ' ';
    s += b.ep_square ? square_name(b.ep_square) : "-";
    s += ' ' + std::to_string(b.half_move_clock) + ' ' + std::to_string(b.full_move_number);
    return s;
}

// Needs at least four characters naming real squares, as nothing here tests them; find_legal_move
// is the one for unchecked text.
Move from_coord(const Board& b, const std::string& text)
{
    const int from = (text[0] - 'a') + 8 * (text[1] - '1');
    const int to = (text[2] - 'a') + 8 * (text[3] - '1');
    const Kind kind = b.kind_at(from);
    const Kind capture = b.kind_at(to);
    const Kind promote = kind == PAWN && text.size() > 4 ? to_kind(text[4]) : NULL_KIND;
    // A pawn that changes file onto an empty square can only be capturing en passant.
    const bool ep = kind == PAWN && (from & 7) != (to & 7) && capture == NULL_KIND;
    return Move(from, to, b.to_move, kind, capture, promote, ep ? 1 : 0);
}

// The promotion letter keeps the case to_char gives it; both readers of coordinate moves accept
// either case.
std::string to_coord(const Move& m)
{
    std::string s = square_name(m.from) + square_name(m.to);
    if (m.promote != NULL_KIND)
        s += to_char(m.promotion());
    return s;
}

bool find_legal_move(const Board& b, const std::string& text, Move& out)
{
    const int from = parse_square(text, 0);
    const int to = parse_square(text, 2);
    if (from < 0 || to < 0)
        return false;
    // Only an own pawn reaching the last rank needs a fifth character; for other moves, extra text
    // is ignored.
    const bool promotes = b.kind_at(from) == PAWN && b.color_at(from) == b.side() &&
                          (masks_0[to] & (b.to_move == WHITE ? 0xFFULL << 56 : 0xFFULL));
    Kind promote = NULL_KIND;
    if (promotes) {
        if (text.size() < 5)
            return false;
        switch (std::tolower(static_cast<unsigned char>(text[4]))) {
        case 'q': promote = QUEEN; break;
        case 'r': promote = ROOK; break;
        case 'b': promote = BISHOP; break;
        case 'n': promote = KNIGHT; break;
        default: return false;
        }
    }
    // Only squares, side and promotion are known here, so the match relies on Move's comparison
    // passing over the kinds and the en-passant flag. `out` receives the generated move, which has
    // them filled in.
    const Move wanted(from, to, b.to_move, NULL_KIND, NULL_KIND, promote, 0);
    for (const Move& m : MoveVector(b)) {
        if (m != wanted)
            continue;
        // A generated move may still be refused by apply, so it is tried on a copy and b stays
        // unchanged.
        Board copy = b;
        if (!copy.apply(m))
            return false;
        out = m;
        return true;
    }
    return false;
}

// The last rank ends without a newline, which is left to the caller.
std::string board_to_text(const Board& b)
{
    std::string s = to_fen(b);
    // The header is the FEN without its placement.
    s = s.substr(s.find(' ') + 1) + '\n';
    for (int r = 7; r >= 0; --r) {
        for (int f = 0; f < 8; ++f) {
            const Kind k = b.kind_at(r, f);
            char ch = '.';
            if (k != NULL_KIND)
                ch = b.color_at(r, f) == WHITE ? to_char(k) : char(std::tolower(to_char(k)));
            s += ch;
            if (f < 7)
                s += ' ';
        }
        if (r)
            s += '\n';
    }
    return s;
}

std::ostream& operator<<(std::ostream& os, const Board& b) { return os << board_to_text(b); }

// Prints the eighth rank first, as a board is seen from white's side, and writes to standard
// error, apart from the engine's replies.
void print_bitboard(Bitboard bb)
{
    std::string s;
    for (int r = 7; r >= 0; --r) {
        for (int f = 0; f < 8; ++f) {
            s += (bb & masks_0[r * 8 + f]) ? 'X' : '.';
            s += ' ';
        }
        s += '\n';
    }
    s += '\n';
    std::fputs(s.c_str(), stderr);
}
