// The packed training position, written by train/datagen.cpp and read by
// train/nnue_train.cpp: 32 bytes a record, little-endian, a fixed layout.
//
//   bytes  0-7   occupancy: bit s set when square s holds a piece
//                (a1 = 0, b1 = 1, ..., h1 = 7, a2 = 8, ..., h8 = 63)
//   bytes  8-23  the pieces in the order of their squares, a 4-bit code each,
//                the first in the low half of byte 8: 0-5 a white pawn,
//                knight, bishop, rook, queen, king; 8-13 a black one; the
//                codes after the last piece are 0
//   byte  24     bit 0: black to move; bits 1-4: the castling rights K, Q, k, q
//   byte  25     the en-passant square (0-63), 64 for none
//   byte  26     the half-move clock
//   bytes 27-28  the full-move number (uint16)
//   bytes 29-30  the search's score, centipawns from white's side (int16)
//   byte  31     the game's result for white, doubled: 0 a loss, 1 a draw, 2 a win
//
// A record of occupancy 0 is no position (a position has its kings) but a
// mark: bytes 8-15 "TORVIKPK", byte 16 its kind, the rest as the kind says.
//   1, the header, the file's first record: byte 17 the format's version (1),
//      byte 18 the record size (32), byte 19 1 when converted from text (a
//      file of no games), bytes 20-27 datagen's seed, bytes 28-31 its nodes a
//      move (uint64, uint32).
//   2, the end of a game, after its positions: bytes 20-27 the game's index
//      (from 0), bytes 28-31 the number of its positions.
// Readers take the positions and step over the marks; datagen resumes a file
// after its last end of game.
//
// Standalone (the trainer uses no engine code): FEN in, FEN out.
#pragma once

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace packed
{

inline constexpr size_t RECORD = 32;
inline constexpr int VERSION = 1;
inline constexpr int NO_EP = 64;
inline constexpr char MAGIC[8] = {'T', 'O', 'R', 'V', 'I', 'K', 'P', 'K'};
enum MarkKind : uint8_t { HEADER = 1, GAME_END = 2 };
// The castling bits of byte 24.
enum : uint8_t { BLACK_TO_MOVE = 1, CASTLE_K = 2, CASTLE_Q = 4, CASTLE_k = 8, CASTLE_q = 16 };

using Record = std::array<uint8_t, RECORD>;

inline constexpr char PIECE_LETTERS[] = "PNBRQK??pnbrqk??"; // by code

inline uint64_t get_le(const Record& r, size_t at, size_t bytes)
{
    uint64_t v = 0;
    for (size_t i = 0; i < bytes; ++i)
        v |= uint64_t(r[at + i]) << (8 * i);
    return v;
}

inline void put_le(Record& r, size_t at, size_t bytes, uint64_t v)
{
    for (size_t i = 0; i < bytes; ++i)
        r[at + i] = uint8_t(v >> (8 * i));
}

// A position as the record holds it, spread out.
struct Position {
    int8_t piece[64]; // code, -1 for an empty square
    bool black_to_move = false;
    uint8_t castling = 0; // CASTLE_* bits
    int ep = NO_EP;
    int half_move = 0;
    int full_move = 1;
    int score = 0;   // centipawns, white's side
    int result2 = 1; // twice white's result
};

inline bool is_mark(const Record& r)
{
    return get_le(r, 0, 8) == 0;
}

inline bool is_mark_of(const Record& r, MarkKind kind)
{
    return is_mark(r) && std::memcmp(&r[8], MAGIC, 8) == 0 && r[16] == kind;
}

inline Record header(uint64_t seed, uint32_t nodes, bool converted)
{
    Record r{};
    std::memcpy(&r[8], MAGIC, 8);
    r[16] = HEADER;
    r[17] = VERSION;
    r[18] = RECORD;
    r[19] = converted ? 1 : 0;
    put_le(r, 20, 8, seed);
    put_le(r, 28, 4, nodes);
    return r;
}

// A header this code reads (of this version and record size).
inline bool is_header(const Record& r)
{
    return is_mark_of(r, HEADER) && r[17] == VERSION && r[18] == RECORD;
}

inline Record game_end(uint64_t game, uint32_t positions)
{
    Record r{};
    std::memcpy(&r[8], MAGIC, 8);
    r[16] = GAME_END;
    put_le(r, 20, 8, game);
    put_le(r, 28, 4, positions);
    return r;
}

// The position of a record; false for a mark or a record that breaks the layout.
inline bool unpack(const Record& r, Position& p)
{
    const uint64_t occupancy = get_le(r, 0, 8);
    if (occupancy == 0 || r[24] >= 32 || r[25] > NO_EP || r[31] > 2)
        return false;
    int n = 0;
    for (int s = 0; s < 64; ++s) {
        p.piece[s] = -1;
        if (!(occupancy >> s & 1))
            continue;
        if (n == 32)
            return false;
        const int code = r[8 + n / 2] >> (4 * (n % 2)) & 15;
        if (PIECE_LETTERS[code] == '?')
            return false;
        p.piece[s] = int8_t(code);
        ++n;
    }
    for (int rest = n; rest < 32; ++rest)
        if (r[8 + rest / 2] >> (4 * (rest % 2)) & 15)
            return false;
    p.black_to_move = r[24] & BLACK_TO_MOVE;
    p.castling = r[24] & ~BLACK_TO_MOVE;
    p.ep = r[25];
    p.half_move = r[26];
    p.full_move = int(get_le(r, 27, 2));
    p.score = int16_t(get_le(r, 29, 2));
    p.result2 = r[31];
    return true;
}

inline Record pack(const Position& p)
{
    Record r{};
    uint64_t occupancy = 0;
    int n = 0;
    for (int s = 0; s < 64; ++s) {
        if (p.piece[s] < 0)
            continue;
        occupancy |= uint64_t(1) << s;
        r[8 + n / 2] = uint8_t(r[8 + n / 2] | (p.piece[s] & 15) << (4 * (n % 2)));
        ++n;
    }
    put_le(r, 0, 8, occupancy);
    r[24] = uint8_t((p.black_to_move ? BLACK_TO_MOVE : 0) | p.castling);
    r[25] = uint8_t(p.ep);
    r[26] = uint8_t(p.half_move);
    put_le(r, 27, 2, uint64_t(p.full_move));
    put_le(r, 29, 2, uint64_t(uint16_t(int16_t(p.score))));
    r[31] = uint8_t(p.result2);
    return r;
}

namespace detail
{

inline std::string_view next_field(std::string_view& s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    size_t end = 0;
    while (end < s.size() && s[end] != ' ' && s[end] != '\t' && s[end] != '\r' && s[end] != '\n')
        ++end;
    std::string_view field = s.substr(0, end);
    s.remove_prefix(end);
    return field;
}

inline bool read_int(std::string_view s, int lo, int hi, int& v)
{
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && end == s.data() + s.size() && v >= lo && v <= hi;
}

} // namespace detail

// A FEN, read strictly enough for the record to hold it: eight ranks of
// eight squares, at most 32 pieces, the side, castling ("-" or some of KQkq),
// en passant ("-" or a square of the third or sixth rank), and the two clocks
// (absent: 0 and 1) that fit their bytes. Score and result are not touched.
inline bool from_fen(std::string_view fen, Position& p)
{
    using namespace detail;
    const std::string_view board = next_field(fen);
    const std::string_view side = next_field(fen);
    const std::string_view castling = next_field(fen);
    const std::string_view ep = next_field(fen);
    const std::string_view half = next_field(fen);
    const std::string_view full = next_field(fen);
    if (!next_field(fen).empty() || ep.empty() || half.empty() != full.empty())
        return false;
    std::memset(p.piece, -1, sizeof p.piece);
    int rank = 7, file = 0, pieces = 0;
    for (char c : board) {
        if (c == '/') {
            if (file != 8 || rank == 0)
                return false;
            --rank;
            file = 0;
        } else if (c >= '1' && c <= '8') {
            file += c - '0';
            if (file > 8)
                return false;
        } else {
            const char* at = c == '?' ? nullptr : std::strchr(PIECE_LETTERS, c);
            if (at == nullptr || c == '\0' || file == 8 || ++pieces > 32)
                return false;
            p.piece[rank * 8 + file] = int8_t(at - PIECE_LETTERS);
            ++file;
        }
    }
    if (rank != 0 || file != 8 || pieces == 0)
        return false;
    if (side != "w" && side != "b")
        return false;
    p.black_to_move = side == "b";
    p.castling = 0;
    if (castling != "-") {
        if (castling.empty())
            return false;
        for (char c : castling) {
            const char* at = c == '\0' ? nullptr : std::strchr("KQkq", c);
            const uint8_t bit = at ? uint8_t(CASTLE_K << (at - "KQkq")) : 0;
            if (bit == 0 || (p.castling & bit))
                return false;
            p.castling |= bit;
        }
    }
    if (ep == "-") {
        p.ep = NO_EP;
    } else {
        if (ep.size() != 2 || ep[0] < 'a' || ep[0] > 'h' || (ep[1] != '3' && ep[1] != '6'))
            return false;
        p.ep = (ep[1] - '1') * 8 + (ep[0] - 'a');
    }
    p.half_move = 0;
    p.full_move = 1;
    return half.empty() || (read_int(half, 0, 255, p.half_move) && read_int(full, 0, 65535, p.full_move));
}

inline std::string to_fen(const Position& p)
{
    std::string s;
    for (int rank = 7; rank >= 0; --rank) {
        int run = 0;
        for (int file = 0; file < 8; ++file) {
            const int code = p.piece[rank * 8 + file];
            if (code < 0) {
                ++run;
                continue;
            }
            if (run)
                s += char('0' + run);
            run = 0;
            s += PIECE_LETTERS[code];
        }
        if (run)
            s += char('0' + run);
        if (rank)
            s += '/';
    }
    s += p.black_to_move ? " b " : " w ";
    const size_t before = s.size();
    for (int i = 0; i < 4; ++i)
        if (p.castling & (CASTLE_K << i))
            s += "KQkq"[i];
    if (s.size() == before)
        s += '-';
    s += ' ';
    if (p.ep == NO_EP) {
        s += '-';
    } else {
        s += char('a' + p.ep % 8);
        s += char('1' + p.ep / 8);
    }
    s += ' ' + std::to_string(p.half_move) + ' ' + std::to_string(p.full_move);
    return s;
}

} // namespace packed
