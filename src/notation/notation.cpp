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

// Drops castling rights whose king or rook does not stand where the right
// says (the king on its first rank, the rook beside it on the right's wing;
// for the rights in `standard`, the king on the e-file and the rook in the
// corner), and an en-passant square that no double push of the side not to
// move can have produced.
void drop_unsupported_rights(Board& b, unsigned standard)
{
    auto has = [&b](Color c, Kind k, int s) { return (b.pieces(c, k) & masks_0[s]) != 0; };
    for (int i = 0; i < 4; ++i) {
        const Color c = i < 2 ? WHITE : BLACK;
        Bitboard empty;
        const bool misplaced = (standard & CASTLE_RIGHT_BITS[i]) && !has(c, KING, c == WHITE ? 4 : 60);
        if (b.has_castle_right(i) && (misplaced || castle_move(b, c, i & 1, empty) == NULL_MOVE))
            b.set_castle_right(i, false);
    }

    const int ep = b.ep_square;
    if (!ep)
        return;
    const bool white = b.to_move == WHITE;
    const int rank = ep >> 3;
    const int pawn_sq = white ? ep - 8 : ep + 8;
    const int behind = white ? ep + 8 : ep - 8;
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

// The file of c's king on its first rank; the e-file when it stands elsewhere.
int home_king_file(const Board& b, Color c)
{
    const Bitboard kings = b.pieces(c, KING) & (c == WHITE ? 0xFFULL : 0xFFULL << 56);
    return kings ? lsb_index(kings) & 7 : 4;
}

// One letter of the castling field: K, Q, k, q for the corner rook in the
// standard game and for the outermost rook of the wing in Chess960 (the
// corner when there is none), or a rook's file, A-H for white and a-h for
// black (Shredder-FEN, and X-FEN where the rook is not the outermost); the
// wing is the side of the king the file lies on. A second right for a wing
// is passed over. Returns the castle_flags bit of a right that a standard
// game's letter set, else 0.
unsigned read_castle_right(Board& b, char ch, bool chess960)
{
    const bool white = std::isupper(static_cast<unsigned char>(ch));
    const Color c = white ? WHITE : BLACK;
    const char up = char(std::toupper(static_cast<unsigned char>(ch)));
    const int rank = white ? 0 : 56, king = home_king_file(b, c);
    const Bitboard rooks = b.pieces(c, ROOK);
    int file = -1;
    if (up == 'K' || up == 'Q') {
        const bool kingside = up == 'K';
        if (!chess960) {
            const int right = castle_right_index(c, kingside);
            if (b.has_castle_right(right))
                return 0;
            b.set_castle_right(right, true);
            return CASTLE_RIGHT_BITS[right];
        }
        const int step = kingside ? -1 : 1;
        file = kingside ? 7 : 0;
        for (int f = file; f != king; f += step)
            if (rooks & masks_0[rank + f]) {
                file = f;
                break;
            }
    } else if (up >= 'A' && up <= 'H') {
        file = up - 'A';
    } else {
        return 0;
    }
    if (file == king)
        return 0;
    const int right = castle_right_index(c, file > king);
    if (!b.has_castle_right(right))
        b.set_castle_right(right, true, rank + file);
    return 0;
}

// The letter of a right held: K, Q, k or q for a right of the standard game
// (the rook in the corner, the king on the e-file, or off its first rank
// where the right is of no use), otherwise the rook's file as Shredder-FEN
// writes it; either is read back in both kinds of game.
char castle_right_letter(const Board& b, int right)
{
    const bool white = right < 2, kingside = right & 1;
    const int square = b.castle_rook[right];
    const Bitboard kings = b.pieces(white ? WHITE : BLACK, KING) & (white ? 0xFFULL : 0xFFULL << 56);
    const bool standard = square == STANDARD_CASTLE_ROOKS[right] && !(kings & ~masks_0[white ? 4 : 60]);
    const char letter = standard ? (kingside ? 'K' : 'Q') : char('A' + (square & 7));
    return white ? letter : char(std::tolower(letter));
}

// from_fen, with the rights that the standard game's letters set.
Board read_fen(const WordList& words, bool epd_mode, bool chess960, unsigned& standard_rights)
{
    standard_rights = 0;
    Board b;
    if (words.empty())
        return b;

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
    for (int i = 0; i < 4; ++i)
        b.set_castle_right(i, false);
    if (words.size() == 2)
        return b;

    for (const char ch : words[2])
        standard_rights |= read_castle_right(b, ch, chess960);
    if (words.size() == 3) {
        b.set_ep_square(0);
        return b;
    }
    if (words[3][0] != '-') {
        const int ep = parse_square(words[3]);
        b.set_ep_square(ep > 0 ? ep : 0);
    }
    if (epd_mode)
        return b;

    if (words.size() > 4)
        b.half_move_clock = clock_word(words[4]);
    if (words.size() > 5)
        b.full_move_number = clock_word(words[5]);
    return b;
}

} // namespace

Board from_fen(const WordList& words, bool epd_mode, bool chess960)
{
    unsigned standard_rights;
    return read_fen(words, epd_mode, chess960, standard_rights);
}

Board from_fen(const std::string& text) { return from_fen(tokenize(text), false); }

bool read_position(const WordList& words, bool epd_mode, Board& out, bool chess960)
{
    if (words.empty() || !placement_is_well_formed(words[0]))
        return false;
    unsigned standard_rights;
    Board b = read_fen(words, epd_mode, chess960, standard_rights);
    for (int c = WHITE; c <= BLACK; ++c)
        if (b.piece_count[c][KING] != 1)
            return false;
    if (b.by_kind[PAWN] & 0xFF000000000000FFULL)
        return false;
    if (!material_is_reachable(b, WHITE) || !material_is_reachable(b, BLACK))
        return false;
    if (in_check(b, other_color(b.side())))
        return false;
    drop_unsupported_rights(b, standard_rights);
    out = b;
    return true;
}

std::string to_fen(const Board& b)
{
    std::string s;
    for (int r = 7; r >= 0; --r) {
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
    for (const int right : {WHITE_KINGSIDE_RIGHT, WHITE_QUEENSIDE_RIGHT, BLACK_KINGSIDE_RIGHT, BLACK_QUEENSIDE_RIGHT})
        if (b.has_castle_right(right))
            rights += castle_right_letter(b, right);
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

std::string to_uci(const Move& m, bool chess960)
{
    if (!is_castle(m))
        return to_coord(m);
    return square_name(m.from) + square_name(chess960 ? castle_rook_from(m) : castle_king_to(m));
}

namespace {

// The castling move named by O-O or O-O-O (or 0-0, 0-0-0, with a check mark
// or not); NULL_MOVE for other text or a castling whose squares are not free.
Move castle_word_move(const Board& b, const std::string& text)
{
    std::string t = text;
    while (!t.empty() && (t.back() == '+' || t.back() == '#'))
        t.pop_back();
    for (char& ch : t)
        if (ch == '0')
            ch = 'O';
    if (t != "O-O" && t != "O-O-O")
        return NULL_MOVE;
    return castle_move_if_free(b, b.side(), t == "O-O");
}

// m when it is legal here.
bool legal_here(const Board& b, const Move& m, Move& out)
{
    Board copy = b;
    if (!copy.apply(m))
        return false;
    out = m;
    return true;
}

} // namespace

bool find_legal_move(const Board& b, const std::string& text, Move& out, MoveTextRules rules)
{
    if (rules.castle_words) {
        const Move castling = castle_word_move(b, text);
        if (castling != NULL_MOVE)
            return legal_here(b, castling, out);
    }
    const int from = parse_square(text, 0);
    const int to = parse_square(text, 2);
    if (from < 0 || to < 0)
        return false;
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
    const Move wanted(from, to, b.to_move, NULL_KIND, NULL_KIND, promote, 0);
    for (const Move& m : MoveVector(b))
        if (m == wanted)
            return legal_here(b, m, out);
    // No move is written so: a castling in its other form, the king to its
    // destination for one written as the king taking its rook (then no
    // other move goes there), or the king taking its rook where asked.
    for (const bool kingside : {true, false}) {
        const Move m = castle_move_if_free(b, b.side(), kingside);
        if (m == NULL_MOVE || int(m.from) != from || promote != NULL_KIND)
            continue;
        if ((m.castle && to == castle_king_to(m)) || (rules.king_takes_rook && !m.castle && to == castle_rook_from(m)))
            return legal_here(b, m, out);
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
