// Trains the small network of the modern evaluation on scored positions and
// writes it in the quantized form the engine reads. Standalone: no engine code.
//
//   torvik_nnue_train --out net.bin [--epochs 20] [--lr 0.001] [--batch 16384]
//                     [--lambda 0.3] [--wdl-scale 160] [--threads 8] [--seed 1]
//                     [--max-positions N] [--hidden 256] [--output-buckets 1]
//                     [--mirror] [--king-buckets] data1.bin [data2.txt ...]
//   torvik_nnue_train --eval net.bin "<FEN>" [--float net.bin.float]
//
// Data: files of train/datagen.cpp, packed (train/packed.h: known by the
// header they start with) or text, one position a line, `<FEN> | <score> |
// <result>`, the score in centipawns and the result (1.0, 0.5, 0.0) both from
// white's point of view. Positions with |score| > 3000 and records or lines
// that do not read are skipped and counted. The files' positions are taken
// together: the validation positions and the order of training are drawn from
// all of them. --max-positions keeps the first N positions, in the files' order.
// Memory: 32 bytes a position, 28 for the position itself (its board as a
// packed record holds it, its score, side to move and result: the features
// are worked out from it each time it is used) and 4 for the order of
// training; files are read 8 MB at a time. At most 4294967295 positions.
//
// The file, little-endian, with no header: int16 feature weights [768][H]
// (feature major) and int16 biases [H], both times 255; int16 output weights
// [B][2H] (bucket major, each bucket's side to move's half first) times 1024;
// int32 output biases [B] times 255 * 1024. Its size, (768H + H + 2HB) * 2 + 4B
// bytes, tells its shape: 394756 for the default one. A network of mirrored
// inputs (--mirror) has 16 bytes more, a trailer: "TORVIKNN", its version
// (uint32, 1) and its inputs (uint32, 1: mirrored; 0 would say plain, as a
// file without a trailer is). A network of king buckets (--king-buckets) has
// feature weights [4][768][H] (each king bucket's in turn), so 4 * 768 * H * 2
// bytes more, and the trailer with inputs 2. The float file holds the same
// numbers in the same order as 32-bit floats, unscaled, and the same trailer.
//
// The network: 768 inputs (piece kind in the order pawn, rook, knight,
// bishop, queen, king; the colour relative to the perspective; the square,
// mirrored vertically for black), one feature transformer of H outputs
// (--hidden: 256, 512, 768 or 1024) shared by both perspectives, SCReLU
// (clamp to [0, 1], squared), and B output layers (--output-buckets: 1 or 8),
// each over the side to move's accumulator then the other's. A position takes
// the layer (pieces - 2) / 4, clamped to [0, B - 1], with pieces the men on
// the board, kings and pawns included (with 8: 2 to 5 men take the first
// layer, 30 to 32 the last). Its output times 400 is the evaluation in
// centipawns for the side to move. With --mirror, a perspective whose own
// king stands on the e- to h-files (after the vertical mirroring for black)
// sees every square across the d/e line (square ^ 7): the same 768 inputs
// learn one picture for a king on either wing. With --king-buckets (mirrored
// too), each perspective's features take the rows of one of 4 buckets by its
// own king's square as it sees the board, after the mirroring (files a-d): 0
// on a1-b1 (a king castled short, as g1-h1 turns over), 1 on c1-d1, 2 on the
// second rank, 3 on the others; feature f of bucket b is input b * 768 + f.
// They are trained with a factoriser: a row for each of the 768 features
// shared by the buckets is added to each bucket's own row (which starts at
// zero), both learn, and the file holds their sums, each clipped as below.
// Each shape is trained by code of its own, compiled for its sizes. The
// engine reads the shape from the file's size when it is built (see the
// README).
//
// Training: the squared error between sigmoid(eval / W) and a blend of the
// game result and sigmoid(score / W) (--lambda is the weight of the result;
// W, --wdl-scale, the centipawns of one unit of the logistic: the engine's
// scores turn into expected results at about W = 160),
// Adam (0.9, 0.999), the learning rate divided by 10 for the epochs after the
// first three quarters (rounded), every weight but the output biases clipped to
// [-1.98, 1.98] after each step so that it fits the quantized form. One
// position in a hundred is held out for validation, in runs of consecutive
// positions (whole games, nearly) picked with the seed; the others are
// shuffled every epoch. The seed alone decides the run: the same
// seed gives the same network whatever the threads. Each epoch prints its
// training and validation errors, positions per second and the time since
// training began. After every epoch the network is written to --out (and its
// float weights to --out with ".float" appended), each through a temporary
// file and a rename.
//
// --eval prints the quantized network's evaluation of a position, exactly as
// integer inference computes it, and with --float the float network's beside
// it; the network may be of any of the shapes, known from its size, of any
// inputs, known from its trailer, and the float file must be of the same.
#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <chrono>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "packed.h"

namespace
{

constexpr int FEATURES = 768;
constexpr int MAX_PIECES = 32;
constexpr int QA = 255;
constexpr int QB = 1024;
constexpr float CLIP = 1.98f;
constexpr double SCALE = 400.0;
constexpr int MAX_SCORE = 3000;
// A batch is cut into this many fixed slices, each with its own gradient, that
// the threads take one at a time: a thread the system holds up does not hold up
// the others, and the sums, always added in the same order, make a run
// depend on the seed alone, not on the threads or their timing.
constexpr int SLOTS = 32;

// The shapes a network may have: the hidden units of each perspective and the
// output layers (buckets), one of which a position's count of pieces picks.
constexpr int HIDDEN_SIZES[] = {256, 512, 768, 1024};
constexpr int BUCKET_COUNTS[] = {1, 8};

// The king buckets of a network of king buckets (--king-buckets): each
// perspective's features have their rows in the bucket of its own king's square.
constexpr int KING_BUCKETS = 4;

// The network file's bytes and the float file's numbers, for a shape (the
// weights alone, without a trailer); king_buckets is 1 or KING_BUCKETS.
constexpr size_t net_bytes(int hidden, int buckets, int king_buckets = 1)
{
    return (size_t(FEATURES) * king_buckets * hidden + hidden + 2 * size_t(hidden) * buckets) * 2 +
           4 * size_t(buckets);
}
constexpr size_t float_count(int hidden, int buckets, int king_buckets = 1)
{
    return size_t(FEATURES) * king_buckets * hidden + hidden + 2 * size_t(hidden) * buckets + buckets;
}

// The output layer of a position with `pieces` pieces on the board, kings and
// pawns included: (pieces - 2) / 4 within the layers there are.
constexpr int output_bucket(int pieces, int buckets)
{
    const int bucket = (pieces - 2) / 4;
    return bucket < 0 ? 0 : bucket >= buckets ? buckets - 1 : bucket;
}

// A position as the trainer holds it, 28 bytes: its board as a packed record
// has it (train/packed.h: the occupancy, then a 4-bit code a piece in the
// order of the squares), its score, side to move and result. Its features are
// worked out from it each time it is used.
struct Position {
    uint8_t board[24];   // bytes 0-23 of a packed record
    int16_t score;       // centipawns, white's point of view
    uint8_t black_moves; // 1 when black is to move
    uint8_t result2;     // twice white's result: 0, 1, 2
};
static_assert(sizeof(Position) == 28);

// Pawn, knight, bishop, rook, queen, king (the record's order) in the features' order.
constexpr int FEATURE_KIND[6] = {0, 2, 3, 1, 4, 5};

// The white-perspective features of a position, in a FEN's order (the eighth
// rank first, each rank from the a-file): the order the accumulator's sums
// were always taken in. Returns their number.
int white_features(const Position& p, uint16_t* feats)
{
    uint64_t occupancy = 0;
    for (int i = 0; i < 8; ++i)
        occupancy |= uint64_t(p.board[i]) << (8 * i);
    int count = 0;
    for (int rank = 7; rank >= 0; --rank) {
        // The rank's first piece is the record's n-th: n pieces stand below it.
        int n = std::popcount(occupancy & ((uint64_t(1) << (8 * rank)) - 1));
        for (unsigned bits = unsigned(occupancy >> (8 * rank)) & 0xff; bits; bits &= bits - 1, ++n) {
            const int code = p.board[8 + n / 2] >> (4 * (n % 2)) & 15;
            const int square = rank * 8 + std::countr_zero(bits);
            feats[count++] = uint16_t((code >> 3) * 384 + FEATURE_KIND[code & 7] * 64 + square);
        }
    }
    return count;
}

// All the positions, in blocks of a fixed size that stay where they are as
// more come: growing needs no room for a copy. Indexed by 32 bits (the order
// of training), so at most UINT32_MAX of them.
class Positions
{
  public:
    static constexpr size_t MAX = UINT32_MAX;

    size_t size() const { return count_; }
    const Position& operator[](size_t i) const { return blocks_[i / BLOCK][i % BLOCK]; }
    void push_back(const Position& p)
    {
        if (count_ % BLOCK == 0)
            blocks_.emplace_back(new Position[BLOCK]);
        blocks_.back()[count_ % BLOCK] = p;
        ++count_;
    }

  private:
    static constexpr size_t BLOCK = size_t(1) << 20;
    std::vector<std::unique_ptr<Position[]>> blocks_;
    size_t count_ = 0;
};

int black_feature(int f)
{
    return ((f + 384) % 768) ^ 56;
}

// The trailer of a network of mirrored inputs, after its weights (in the
// network file and in the float file): "TORVIKNN", version 1, inputs 1, or 2
// for mirrored inputs with king buckets. Without one, the inputs are plain.
// The engine's build reads it too.
constexpr size_t TRAILER_BYTES = 16;
constexpr char TRAILER_MAGIC[8] = {'T', 'O', 'R', 'V', 'I', 'K', 'N', 'N'};
constexpr uint32_t TRAILER_VERSION = 1;
enum TrailerInputs : uint32_t { PLAIN_INPUTS = 0, MIRRORED_INPUTS = 1, KING_BUCKET_INPUTS = 2 };

std::string trailer(TrailerInputs inputs)
{
    std::string t(TRAILER_MAGIC, sizeof TRAILER_MAGIC);
    for (uint32_t v : {TRAILER_VERSION, uint32_t(inputs)})
        for (int i = 0; i < 4; ++i)
            t.push_back(char((v >> (8 * i)) & 0xff));
    return t;
}

// Whether t is a trailer of a version and inputs this program reads, and
// then its inputs.
bool read_trailer(std::string_view t, TrailerInputs& inputs)
{
    for (TrailerInputs kind : {PLAIN_INPUTS, MIRRORED_INPUTS, KING_BUCKET_INPUTS})
        if (t == trailer(kind)) {
            inputs = kind;
            return true;
        }
    return false;
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The board and side to move of a FEN (the other fields are not read), into
// p; false when it does not parse.
bool parse_fen(std::string_view fen, Position& p)
{
    fen = trim(fen);
    size_t space = fen.find(' ');
    if (space == std::string_view::npos)
        return false;
    std::string_view board = fen.substr(0, space);
    std::string_view rest = trim(fen.substr(space + 1));
    if (rest.empty() || (rest[0] != 'w' && rest[0] != 'b') || (rest.size() > 1 && rest[1] != ' '))
        return false;
    packed::Position squares;
    std::memset(squares.piece, -1, sizeof squares.piece);
    int count = 0;
    int rank = 7, file = 0;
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
            const char* at = c == '\0' ? nullptr : std::strchr(packed::PIECE_LETTERS, c);
            if (at == nullptr || *at == '?' || file >= 8 || count == MAX_PIECES)
                return false;
            squares.piece[rank * 8 + file] = int8_t(at - packed::PIECE_LETTERS);
            ++count;
            ++file;
        }
    }
    if (rank != 0 || file != 8)
        return false;
    const packed::Record r = packed::pack(squares);
    std::memcpy(p.board, r.data(), sizeof p.board);
    p.black_moves = rest[0] == 'b' ? 1 : 0;
    return true;
}

enum class Parsed { ok, bad, big_score };

// A packed record: a position, a mark (skip) or a bad record.
Parsed parse_record(const packed::Record& r, Position& p, bool& mark)
{
    packed::Position pos;
    mark = packed::is_mark(r);
    if (mark || !packed::unpack(r, pos))
        return Parsed::bad;
    if (pos.score > MAX_SCORE || pos.score < -MAX_SCORE)
        return Parsed::big_score;
    std::memcpy(p.board, r.data(), sizeof p.board);
    p.score = int16_t(pos.score);
    p.black_moves = pos.black_to_move ? 1 : 0;
    p.result2 = uint8_t(pos.result2);
    return Parsed::ok;
}

Parsed parse_line(std::string_view line, Position& p)
{
    size_t bar1 = line.find('|');
    if (bar1 == std::string_view::npos)
        return Parsed::bad;
    size_t bar2 = line.find('|', bar1 + 1);
    if (bar2 == std::string_view::npos)
        return Parsed::bad;
    if (!parse_fen(line.substr(0, bar1), p))
        return Parsed::bad;
    std::string_view score_text = trim(line.substr(bar1 + 1, bar2 - bar1 - 1));
    std::string_view result_text = trim(line.substr(bar2 + 1));
    long score = 0;
    auto [end, ec] = std::from_chars(score_text.data(), score_text.data() + score_text.size(), score);
    if (ec != std::errc() || end != score_text.data() + score_text.size())
        return Parsed::bad;
    int result2;
    if (result_text == "1.0" || result_text == "1")
        result2 = 2;
    else if (result_text == "0.5")
        result2 = 1;
    else if (result_text == "0.0" || result_text == "0")
        result2 = 0;
    else
        return Parsed::bad;
    if (score > MAX_SCORE || score < -MAX_SCORE)
        return Parsed::big_score;
    p.score = int16_t(score);
    p.result2 = uint8_t(result2);
    return Parsed::ok;
}

// Runs f(0) .. f(threads - 1), each on its own thread (f(0) on this one).
template <class F> void parallel(int threads, F f)
{
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(f, t);
    f(0);
    for (auto& th : pool)
        th.join();
}

// A file read a piece at a time. Its size is taken when it opens: what is
// written to it later is not read.
class FileReader
{
  public:
    bool open(const std::string& path)
    {
        in_.open(path, std::ios::binary);
        if (!in_)
            return false;
        in_.seekg(0, std::ios::end);
        const std::streamoff size = in_.tellg();
        if (size < 0)
            return false;
        in_.seekg(0, std::ios::beg);
        left_ = uint64_t(size);
        return bool(in_);
    }
    bool done() const { return left_ == 0; }
    // Appends up to n more bytes of the file to bytes; false when they do not
    // read (a folder, a file cut short meanwhile).
    bool append(std::string& bytes, size_t n)
    {
        n = size_t(std::min<uint64_t>(n, left_));
        const size_t at = bytes.size();
        bytes.resize(at + n);
        in_.read(bytes.data() + at, std::streamsize(n));
        left_ -= n;
        return bool(in_);
    }

  private:
    std::ifstream in_;
    uint64_t left_ = 0;
};

// The whole of a file.
bool read_file(const std::string& path, std::string& bytes)
{
    FileReader file;
    if (!file.open(path))
        return false;
    while (!file.done())
        if (!file.append(bytes, size_t(1) << 24))
            return false;
    return true;
}

struct LoadCounts {
    uint64_t bad = 0, big_score = 0;
};

enum class Loaded { ok, unreadable, too_many };

// Files are read in pieces of this many bytes (whole records), each parsed by
// several threads, so that loading holds little more than the positions.
constexpr size_t PIECE = size_t(8) << 20;
static_assert(PIECE % packed::RECORD == 0);

// The positions of whole lines or records, cut among the threads: parts[t]
// gets thread t's.
void parse_piece(std::string_view piece, bool is_packed, int threads,
                 std::vector<std::vector<Position>>& parts, std::vector<LoadCounts>& part_counts)
{
    // Chunks that end at line ends, or at records.
    std::vector<size_t> cut{0};
    for (int t = 1; t < threads; ++t) {
        size_t at = std::max(cut.back(), piece.size() * size_t(t) / size_t(threads));
        if (is_packed) {
            cut.push_back(std::min(piece.size(), at / packed::RECORD * packed::RECORD));
            continue;
        }
        size_t nl = piece.find('\n', at);
        cut.push_back(nl == std::string::npos ? piece.size() : nl + 1);
    }
    cut.push_back(piece.size());
    parallel(threads, [&](int t) {
        std::vector<Position>& d = parts[t];
        size_t pos = cut[t], stop = cut[t + 1];
        auto keep = [&](Parsed parsed, const Position& p) {
            switch (parsed) {
            case Parsed::ok: d.push_back(p); break;
            case Parsed::bad: ++part_counts[t].bad; break;
            case Parsed::big_score: ++part_counts[t].big_score; break;
            }
        };
        if (is_packed) {
            // The header is a mark too; a record cut short at the end counts as one bad.
            for (; pos < stop; pos += packed::RECORD) {
                packed::Record r{};
                if (stop - pos < r.size()) {
                    ++part_counts[t].bad;
                    break;
                }
                std::memcpy(r.data(), piece.data() + pos, r.size());
                Position p{};
                bool mark = false;
                const Parsed parsed = parse_record(r, p, mark);
                if (!mark)
                    keep(parsed, p);
            }
            return;
        }
        while (pos < stop) {
            size_t nl = piece.find('\n', pos);
            if (nl == std::string_view::npos || nl > stop)
                nl = stop;
            std::string_view line = piece.substr(pos, nl - pos);
            pos = nl + 1;
            if (trim(line).empty())
                continue;
            Position p{};
            keep(parse_line(line, p), p);
        }
    });
}

// Appends the positions of one file, up to `limit` positions in all (the
// records or lines past it are still read and their skips counted).
Loaded load_file(const std::string& path, int threads, uint64_t limit, Positions& data, LoadCounts& counts)
{
    FileReader file;
    std::string bytes;
    if (!file.open(path) || !file.append(bytes, PIECE))
        return Loaded::unreadable;
    packed::Record first{};
    std::memcpy(first.data(), bytes.data(), std::min(bytes.size(), first.size()));
    const bool is_packed = bytes.size() >= first.size() && packed::is_header(first);
    std::vector<std::vector<Position>> parts(threads);
    std::vector<LoadCounts> part_counts(threads);
    for (;;) {
        // Whole lines (whole records) now, and the rest with the next piece.
        size_t end = bytes.size();
        if (!file.done() && !is_packed) {
            const size_t nl = bytes.rfind('\n');
            end = nl == std::string::npos ? 0 : nl + 1;
        }
        parse_piece(std::string_view(bytes).substr(0, end), is_packed, threads, parts, part_counts);
        for (auto& part : parts) {
            for (const Position& p : part) {
                if (data.size() >= limit)
                    break;
                if (data.size() == Positions::MAX)
                    return Loaded::too_many;
                data.push_back(p);
            }
            part.clear();
        }
        if (file.done())
            break;
        bytes.erase(0, end);
        if (!file.append(bytes, PIECE))
            return Loaded::unreadable;
    }
    for (const LoadCounts& c : part_counts) {
        counts.bad += c.bad;
        counts.big_score += c.big_score;
    }
    return Loaded::ok;
}

float sigmoid(float x)
{
    return 1.0f / (1.0f + std::exp(-x));
}

// The centipawns of one unit of the logistic that turns an evaluation into an
// expected score (--wdl-scale): the output, whose unit is SCALE centipawns, is
// multiplied by SCALE / wdl_scale before it.
float wdl_scale = float(SCALE);

// Whether the network's inputs are mirrored (--mirror; for --eval, the file's
// trailer), and whether they are by king bucket too (--king-buckets).
bool mirror_inputs = false;
bool king_bucket_inputs = false;

// The king bucket of a perspective whose own king stands on `square`, as the
// perspective sees the board after the mirroring (on files a-d): 0 on a1 or
// b1, where a castled king stands, 1 on c1 or d1, 2 on the second rank, 3
// further up.
int king_bucket(int square)
{
    const int rank = square / 8, file = square % 8;
    if (rank >= 2)
        return 3;
    if (rank == 1)
        return 2;
    return file <= 1 ? 0 : 1;
}

// The two perspectives' features of a position, the side to move's first;
// returns their number. With king buckets, a perspective's features are
// bucket * 768 + feature: the rows of its king's bucket.
int perspectives(const Position& p, uint16_t* us, uint16_t* them)
{
    uint16_t white[MAX_PIECES];
    const int count = white_features(p, white);
    // Mirrored inputs: a perspective whose king is on the e- to h-files sees
    // the files turned over. The kings' features are colour * 384 + 5 * 64 + square.
    int white_flip = 0, black_flip = 0, white_rows = 0, black_rows = 0;
    if (mirror_inputs)
        for (int i = 0; i < count; ++i)
            if (white[i] % 384 / 64 == 5 && white[i] % 8 >= 4)
                (white[i] < 384 ? white_flip : black_flip) = 7;
    if (king_bucket_inputs)
        for (int i = 0; i < count; ++i)
            if (white[i] % 384 / 64 == 5) {
                // The king as its own side sees it, turned over as its side's features are.
                const int own =
                    white[i] < 384 ? (white[i] % 64) ^ white_flip : (white[i] % 64) ^ 56 ^ black_flip;
                (white[i] < 384 ? white_rows : black_rows) = king_bucket(own) * FEATURES;
            }
    for (int i = 0; i < count; ++i) {
        const uint16_t w = uint16_t(white_rows + (white[i] ^ white_flip));
        const uint16_t b = uint16_t(black_rows + (black_feature(white[i]) ^ black_flip));
        us[i] = p.black_moves ? b : w;
        them[i] = p.black_moves ? w : b;
    }
    return count;
}

// The side to move's target: a blend of the result and the score.
float target(const Position& p, float lambda)
{
    float score = p.black_moves ? -float(p.score) : float(p.score);
    float result = float(p.result2) * 0.5f;
    if (p.black_moves)
        result = 1.0f - result;
    return lambda * result + (1.0f - lambda) * sigmoid(score / wdl_scale);
}

struct AdamConstants {
    static constexpr float beta1 = 0.9f, beta2 = 0.999f, eps = 1e-8f;
};

// Adam's move of n weights x by their gradient sum.
void adam_update(float* __restrict x, float* __restrict m, float* __restrict v, const float* __restrict sum,
                 size_t n, float lr_hat, float bc2, bool clip)
{
    using A = AdamConstants;
    for (size_t i = 0; i < n; ++i) {
        m[i] = A::beta1 * m[i] + (1.0f - A::beta1) * sum[i];
        v[i] = A::beta2 * v[i] + (1.0f - A::beta2) * sum[i] * sum[i];
        x[i] -= lr_hat * m[i] / (std::sqrt(v[i] * bc2) + A::eps);
    }
    if (clip)
        for (size_t i = 0; i < n; ++i)
            x[i] = std::min(std::max(x[i], -CLIP), CLIP);
}

void put16(std::string& out, long v)
{
    v = std::min(std::max(v, -32768L), 32767L);
    uint16_t u = uint16_t(int16_t(v));
    out.push_back(char(u & 0xff));
    out.push_back(char(u >> 8));
}

void put32(std::string& out, int64_t v)
{
    v = std::min<int64_t>(std::max<int64_t>(v, INT32_MIN), INT32_MAX);
    uint32_t u = uint32_t(int32_t(v));
    for (int i = 0; i < 4; ++i)
        out.push_back(char((u >> (8 * i)) & 0xff));
}

bool write_atomically(const std::string& path, const std::string& bytes)
{
    std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(bytes.data(), std::streamsize(bytes.size()));
        out.close();
        if (!out)
            return false;
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

std::string floats(const std::vector<float>& w)
{
    std::string out;
    out.reserve(w.size() * 4);
    for (float f : w) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        for (int i = 0; i < 4; ++i)
            out.push_back(char((u >> (8 * i)) & 0xff));
    }
    return out;
}

int usage(const char* message)
{
    std::fprintf(stderr,
                 "torvik_nnue_train: %s\n"
                 "usage: torvik_nnue_train --out net.bin [--epochs 20] [--lr 0.001] [--batch 16384]\n"
                 "         [--lambda 0.3] [--wdl-scale 160] [--threads 8] [--seed 1] [--max-positions N]\n"
                 "         [--hidden 256|512|768|1024] [--output-buckets 1|8] [--mirror] [--king-buckets]\n"
                 "         data.txt...\n"
                 "       torvik_nnue_train --eval net.bin \"<FEN>\" [--float net.bin.float]\n",
                 message);
    return 2;
}

struct Options {
    std::string out;
    long long epochs = 20;
    double lr = 0.001;
    long long batch = 16384;
    double lambda = 0.3;
    double wdl_scale = 160; // where the engine's scores meet its results (a Texel fit)
    long long threads = 8;
    long long seed = 1;
    long long max_positions = 0; // 0: all
    long long hidden = 256;
    long long buckets = 1;
    bool mirror = false;
    bool king_buckets = false; // mirror too
    std::vector<std::string> files;
};

double seconds_since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The network of one shape and its training. Each shape is its own code, so
// that the loops over the hidden units run over a constant count, which the
// compiler turns into vector code. KBUCKETS: 1, or KING_BUCKETS for a network
// of king buckets.
//
// A network of king buckets is trained with a factoriser: besides the rows of
// each bucket, each of the 768 features has a row shared by the buckets, and
// the row a position uses is its bucket's row plus the shared one; both are
// trained (the shared row by the gradients of all four), so that what a
// feature means whatever the king's square is learnt from all the positions
// and each bucket learns only how it differs. The file holds the sums.
template <int HIDDEN, int BUCKETS, int KBUCKETS> struct Network {
    static_assert(HIDDEN % 16 == 0 && (KBUCKETS == 1 || KBUCKETS == KING_BUCKETS));
    static constexpr bool FACTORISED = KBUCKETS > 1;
    static constexpr int ROWS = FEATURES * KBUCKETS;

    // Offsets of the parts of the network in one flat array of weights, in
    // the file's order; with king buckets, the shared rows after them (the
    // weights trained, of which the network's are worked out).
    static constexpr size_t FT_W = 0;
    static constexpr size_t FT_B = FT_W + size_t(ROWS) * HIDDEN;
    static constexpr size_t OUT_W = FT_B + HIDDEN;
    static constexpr size_t OUT_B = OUT_W + 2 * size_t(HIDDEN) * BUCKETS;
    static constexpr size_t PARAMS = OUT_B + BUCKETS;
    static constexpr size_t SHARED_W = PARAMS;
    static constexpr size_t TRAINED = PARAMS + (FACTORISED ? size_t(FEATURES) * HIDDEN : 0);
    static constexpr size_t NET_BYTES = net_bytes(HIDDEN, BUCKETS, KBUCKETS);
    static_assert(PARAMS == float_count(HIDDEN, BUCKETS, KBUCKETS));

    // The inner loops, over one row of HIDDEN values. Each loop has at most one
    // comparison, which the compiler turns into vector code.
    static void add_row(float* __restrict dst, const float* __restrict src)
    {
        for (int j = 0; j < HIDDEN; ++j)
            dst[j] += src[j];
    }

    // c = the accumulator clamped to [0, 1].
    static void clamp_row(float* __restrict c, const float* __restrict acc)
    {
        for (int j = 0; j < HIDDEN; ++j)
            c[j] = acc[j] > 0.0f ? acc[j] : 0.0f;
        for (int j = 0; j < HIDDEN; ++j)
            c[j] = c[j] < 1.0f ? c[j] : 1.0f;
    }

    // dst += scale * SCReLU, from the clamped accumulator.
    static void add_screlu_row(float* __restrict dst, const float* __restrict c, float scale)
    {
        for (int j = 0; j < HIDDEN; ++j)
            dst[j] += scale * c[j] * c[j];
    }

    // SCReLU's slope (2x inside (0, 1), nothing outside) times the output weight.
    static void slope_row(float* __restrict dst, const float* __restrict acc, const float* __restrict c,
                          const float* __restrict out_w, float scale)
    {
        for (int j = 0; j < HIDDEN; ++j)
            dst[j] = (acc[j] < 1.0f ? 2.0f * c[j] : 0.0f) * scale * out_w[j];
    }

    // acc = a + b, and acc += a + b: the accumulator takes its rows two at a time.
    static void set_sum_row(float* __restrict acc, const float* __restrict a, const float* __restrict b)
    {
        for (int j = 0; j < HIDDEN; ++j)
            acc[j] = a[j] + b[j];
    }

    static void add_two_rows(float* __restrict acc, const float* __restrict a, const float* __restrict b)
    {
        for (int j = 0; j < HIDDEN; ++j)
            acc[j] += a[j] + b[j];
    }

    static void accumulate(const float* w, const uint16_t* feats, int count, float* acc)
    {
        auto row = [&](int i) { return w + FT_W + size_t(feats[i]) * HIDDEN; };
        int i = 0;
        if (count % 2) {
            set_sum_row(acc, w + FT_B, row(0));
            i = 1;
        } else {
            std::memcpy(acc, w + FT_B, sizeof(float) * HIDDEN);
        }
        for (; i < count; i += 2)
            add_two_rows(acc, row(i), row(i + 1));
    }

    // The output weights of a bucket: the side to move's half, then the other's.
    static size_t out_w(int bucket) { return OUT_W + size_t(bucket) * 2 * HIDDEN; }

    // The output of a bucket's layer from the clamped accumulators.
    static float output(const float* w, int bucket, const float* __restrict c_us,
                        const float* __restrict c_them)
    {
        // Sums in lanes, so that the compiler may keep them in vector registers.
        constexpr int LANES = 16;
        const float* __restrict ow = w + out_w(bucket);
        float part[LANES] = {};
        for (int j = 0; j < HIDDEN; j += LANES)
            for (int k = 0; k < LANES; ++k)
                part[k] += c_us[j + k] * c_us[j + k] * ow[j + k] +
                           c_them[j + k] * c_them[j + k] * ow[HIDDEN + j + k];
        float sum = w[OUT_B + size_t(bucket)];
        for (float x : part)
            sum += x;
        return sum;
    }

    // One thread's gradient: dense over the network, with the rows of the
    // feature weights it has written marked.
    struct Gradient {
        std::vector<float> g = std::vector<float>(PARAMS, 0.0f);
        std::vector<uint8_t> touched = std::vector<uint8_t>(ROWS, 0);
        double loss = 0;
    };

    // One position's forward pass: its inputs from each side, its output
    // layer, the hidden sums, the clipped sums and the output.
    struct Forward {
        int count, bucket;
        uint16_t us[MAX_PIECES], them[MAX_PIECES];
        alignas(64) float acc_us[HIDDEN], acc_them[HIDDEN];
        alignas(64) float c_us[HIDDEN], c_them[HIDDEN];
        float out;
    };

    static void forward(const float* w, const Position& p, Forward& f)
    {
        f.count = perspectives(p, f.us, f.them);
        f.bucket = output_bucket(f.count, BUCKETS);
        accumulate(w, f.us, f.count, f.acc_us);
        accumulate(w, f.them, f.count, f.acc_them);
        clamp_row(f.c_us, f.acc_us);
        clamp_row(f.c_them, f.acc_them);
        f.out = output(w, f.bucket, f.c_us, f.c_them);
    }

    // Adds one position's gradient (scaled by `scale`) to g; returns its error.
    static float backprop(const float* w, const Position& p, float lambda, float scale, Gradient& grad)
    {
        Forward f;
        forward(w, p, f);
        const float k = float(SCALE) / wdl_scale;
        float s = sigmoid(f.out * k);
        float err = s - target(p, lambda);
        float d = 2.0f * err * s * (1.0f - s) * k * scale;

        float* g = grad.g.data();
        const size_t ow = out_w(f.bucket);
        alignas(64) float d_us[HIDDEN], d_them[HIDDEN];
        add_screlu_row(g + ow, f.c_us, d);
        add_screlu_row(g + ow + HIDDEN, f.c_them, d);
        slope_row(d_us, f.acc_us, f.c_us, w + ow, d);
        slope_row(d_them, f.acc_them, f.c_them, w + ow + HIDDEN, d);
        add_row(g + FT_B, d_us);
        add_row(g + FT_B, d_them);
        g[OUT_B + size_t(f.bucket)] += d;
        // A feature row's gradient is written afresh the first time the
        // slot touches it after a step (the step reads only the rows touched).
        const auto into_row = [&](int r, const float* d_row) {
            float* row = g + FT_W + size_t(r) * HIDDEN;
            if (grad.touched[r]) {
                add_row(row, d_row);
            } else {
                std::memcpy(row, d_row, sizeof(float) * HIDDEN);
                grad.touched[r] = 1;
            }
        };
        for (int i = 0; i < f.count; ++i) {
            into_row(f.us[i], d_us);
            into_row(f.them[i], d_them);
        }
        return err * err;
    }

    static float forward_error(const float* w, const Position& p, float lambda)
    {
        Forward f;
        forward(w, p, f);
        float err = sigmoid(f.out * float(SCALE) / wdl_scale) - target(p, lambda);
        return err * err;
    }

    struct Adam : AdamConstants {
        std::vector<float> m = std::vector<float>(TRAINED, 0.0f);
        std::vector<float> v = std::vector<float>(TRAINED, 0.0f);
        long step = 0;
    };

    // One optimiser step over the feature-weight rows (only the gradients that
    // wrote a row are summed), then the rest of the network. Every weight but
    // the output biases is clipped, so that it fits the quantized form. With
    // king buckets, a feature's shared row takes the sum of the gradients of
    // its rows in the four buckets, and each of those rows is clipped so that
    // its sum with the shared row fits; `net`, the network's weights, gets
    // the new sums (and the rest of the network).
    static void adam_step(std::vector<float>& weights, std::vector<float>& net, Adam& adam,
                          std::vector<Gradient>& grads, float lr, int threads)
    {
        ++adam.step;
        float bc1 = 1.0f - float(std::pow(double(Adam::beta1), double(adam.step)));
        float bc2 = 1.0f / (1.0f - float(std::pow(double(Adam::beta2), double(adam.step))));
        float lr_hat = lr / bc1;
        auto update = [&](size_t begin, size_t n, const float* sum, bool clip) {
            adam_update(weights.data() + begin, adam.m.data() + begin, adam.v.data() + begin, sum, n, lr_hat,
                        bc2, clip);
        };
        // The gradients' sum for row r of the network, into sum; the rows are
        // marked untouched (the next gradient writes them afresh).
        auto row_sum = [&](int r, float* __restrict sum) {
            size_t begin = FT_W + size_t(r) * HIDDEN;
            std::fill(sum, sum + HIDDEN, 0.0f);
            for (auto& grad : grads) {
                if (!grad.touched[r])
                    continue;
                add_row(sum, grad.g.data() + begin);
                grad.touched[r] = 0;
            }
        };
        // Rows are handed out one at a time (with king buckets, the rows of a
        // feature), so that a thread the system holds up does not hold up the
        // others; the first thread done with rows takes the rest.
        std::atomic<int> next_row{0};
        std::atomic<bool> tail{false};
        parallel(threads, [&](int) {
            std::vector<float> sum(PARAMS - FT_B);
            if constexpr (!FACTORISED) {
                for (int r; (r = next_row.fetch_add(1)) < FEATURES;) {
                    row_sum(r, sum.data());
                    update(FT_W + size_t(r) * HIDDEN, HIDDEN, sum.data(), true);
                }
            } else {
                std::vector<float> bucket_sums(static_cast<size_t>(KBUCKETS) * HIDDEN);
                for (int f; (f = next_row.fetch_add(1)) < FEATURES;) {
                    std::fill(sum.begin(), sum.begin() + HIDDEN, 0.0f);
                    for (int b = 0; b < KBUCKETS; ++b) {
                        float* __restrict bucket_sum = bucket_sums.data() + size_t(b) * HIDDEN;
                        row_sum(b * FEATURES + f, bucket_sum);
                        add_row(sum.data(), bucket_sum);
                    }
                    const size_t shared_at = SHARED_W + size_t(f) * HIDDEN;
                    update(shared_at, HIDDEN, sum.data(), true);
                    const float* __restrict shared = weights.data() + shared_at;
                    for (int b = 0; b < KBUCKETS; ++b) {
                        const size_t at = FT_W + size_t(b * FEATURES + f) * HIDDEN;
                        update(at, HIDDEN, bucket_sums.data() + size_t(b) * HIDDEN, false);
                        float* __restrict x = weights.data() + at;
                        float* __restrict y = net.data() + at;
                        for (int j = 0; j < HIDDEN; ++j) {
                            x[j] = std::min(std::max(x[j], -CLIP - shared[j]), CLIP - shared[j]);
                            y[j] = x[j] + shared[j];
                        }
                    }
                }
            }
            if (tail.exchange(true))
                return;
            std::fill(sum.begin(), sum.end(), 0.0f);
            for (auto& grad : grads) {
                float* __restrict g = grad.g.data() + FT_B;
                for (size_t i = 0; i < sum.size(); ++i) {
                    sum[i] += g[i];
                    g[i] = 0.0f;
                }
            }
            update(FT_B, OUT_B - FT_B, sum.data(), true);
            update(OUT_B, BUCKETS, sum.data() + (OUT_B - FT_B), false);
            if constexpr (FACTORISED)
                std::copy(weights.begin() + long(FT_B), weights.begin() + long(PARAMS),
                          net.begin() + long(FT_B));
        });
    }

    static std::string quantized(const std::vector<float>& w)
    {
        std::string out;
        out.reserve(NET_BYTES);
        for (size_t i = FT_W; i < OUT_W; ++i) // feature weights then their biases
            put16(out, std::lround(double(w[i]) * QA));
        for (size_t i = OUT_W; i < OUT_B; ++i)
            put16(out, std::lround(double(w[i]) * QB));
        for (size_t i = OUT_B; i < PARAMS; ++i)
            put32(out, std::llround(double(w[i]) * QA * QB));
        return out;
    }

    // --eval: the quantized network's value of a position, as integer
    // inference computes it, and the float network's beside it when its file
    // is named; `tail`, the network file's bytes after its weights (its
    // trailer, or none), must end the float file too.
    static int evaluate(const std::string& bytes, const std::string& tail, const Position& position,
                        const std::string& float_path)
    {
        const auto byte = [&](size_t at) { return uint32_t(static_cast<unsigned char>(bytes[at])); };
        const auto i16 = [&](size_t index) {
            return int32_t(int16_t(uint16_t(byte(2 * index) | byte(2 * index + 1) << 8)));
        };
        uint16_t us[MAX_PIECES], them[MAX_PIECES];
        const int count = perspectives(position, us, them);
        const int bucket = output_bucket(count, BUCKETS);
        const size_t ow = out_w(bucket),
                     ob = 2 * OUT_B + 4 * size_t(bucket); // in bytes: the biases are int32
        const int32_t out_b = int32_t(byte(ob) | byte(ob + 1) << 8 | byte(ob + 2) << 16 | byte(ob + 3) << 24);
        int64_t sum = 0;
        for (int side = 0; side < 2; ++side) {
            const uint16_t* feats = side == 0 ? us : them;
            for (int j = 0; j < HIDDEN; ++j) {
                int32_t acc = i16(FT_B + size_t(j));
                for (int i = 0; i < count; ++i)
                    acc += i16(FT_W + size_t(feats[i]) * HIDDEN + size_t(j));
                int64_t c = std::min(std::max(acc, 0), QA);
                sum += ((c * c) >> 1) * i16(ow + size_t(side) * HIDDEN + size_t(j));
            }
        }
        int64_t v = 2 * sum / QA + out_b;
        int64_t cp = v * 400 / (QA * QB);
        if (float_path.empty()) {
            std::printf("%" PRId64 "\n", cp);
            return 0;
        }
        std::string fb;
        if (!read_file(float_path, fb))
            return usage(("cannot read '" + float_path + "'").c_str());
        if (fb.size() != PARAMS * 4 + tail.size() || fb.compare(PARAMS * 4, std::string::npos, tail) != 0)
            return usage(("'" + float_path + "' is not the float network of a network of this shape" +
                          (tail.empty() ? "" : " and trailer"))
                             .c_str());
        std::vector<float> w(PARAMS);
        for (size_t i = 0; i < PARAMS; ++i) {
            const unsigned char* b = reinterpret_cast<const unsigned char*>(fb.data()) + 4 * i;
            uint32_t u = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
            std::memcpy(&w[i], &u, 4);
        }
        alignas(64) float acc_us[HIDDEN], acc_them[HIDDEN];
        accumulate(w.data(), us, count, acc_us);
        accumulate(w.data(), them, count, acc_them);
        alignas(64) float c_us[HIDDEN], c_them[HIDDEN];
        clamp_row(c_us, acc_us);
        clamp_row(c_them, acc_them);
        std::printf("%" PRId64 " (float %.2f)\n", cp, double(output(w.data(), bucket, c_us, c_them)) * SCALE);
        return 0;
    }

    // Trains on `data`, writing the network after every epoch.
    static int train(const Options& o, const Positions& data, std::mt19937_64& rng,
                     std::vector<uint32_t>& train, const std::vector<uint32_t>& valid)
    {
        const int threads = int(o.threads);
        std::vector<float> w(TRAINED, 0.0f);
        {
            // The feature rows drawn: the network's, or with king buckets the
            // shared ones (the buckets' start at zero, all alike).
            const size_t rows = FACTORISED ? SHARED_W : FT_W;
            std::uniform_real_distribution<float> ft(-0.1f, 0.1f), out(-0.05f, 0.05f);
            for (size_t i = rows; i < rows + size_t(FEATURES) * HIDDEN; ++i)
                w[i] = ft(rng);
            for (size_t i = OUT_W; i < OUT_B; ++i)
                w[i] = out(rng);
            // Pawns never stand on the first or last rank: their rows stay zero.
            for (int colour = 0; colour < 2; ++colour)
                for (int s : {0, 56})
                    for (int file = 0; file < 8; ++file)
                        std::fill_n(w.begin() + long(rows + size_t(colour * 384 + s + file) * HIDDEN), HIDDEN,
                                    0.0f);
        }
        // The network's weights: with king buckets, worked out from those
        // trained (each bucket's row plus the shared one), which each step
        // keeps up to date; else the weights trained themselves.
        std::vector<float> net;
        if constexpr (FACTORISED) {
            net.assign(w.begin(), w.begin() + long(PARAMS));
            for (int r = 0; r < ROWS; ++r)
                add_row(net.data() + FT_W + size_t(r) * HIDDEN,
                        w.data() + SHARED_W + size_t(r % FEATURES) * HIDDEN);
        }
        const std::vector<float>& network = FACTORISED ? net : w;
        Adam adam;
        std::vector<Gradient> grads(SLOTS);
        const float lambda = float(o.lambda);
        const long long drop_after = std::llround(0.75 * double(o.epochs));
        std::printf(
            "train %zu, validation %zu, hidden %d, output buckets %d%s, batch %lld, lr %g (x0.1 after epoch "
            "%lld), lambda %g, wdl scale %g, threads %d, seed %lld\n",
            train.size(), valid.size(), HIDDEN, BUCKETS,
            FACTORISED ? ", mirrored inputs, 4 king buckets (factorised)"
            : o.mirror ? ", mirrored inputs"
                       : "",
            o.batch, o.lr, drop_after, o.lambda, o.wdl_scale, threads, o.seed);
        std::fflush(stdout);

        auto train_start = std::chrono::steady_clock::now();
        for (long long epoch = 1; epoch <= o.epochs; ++epoch) {
            auto epoch_start = std::chrono::steady_clock::now();
            float lr = float(epoch > drop_after ? o.lr * 0.1 : o.lr);
            std::shuffle(train.begin(), train.end(), rng);
            double train_loss = 0;
            for (size_t b0 = 0; b0 < train.size(); b0 += size_t(o.batch)) {
                size_t b1 = std::min(train.size(), b0 + size_t(o.batch));
                float scale = 1.0f / float(b1 - b0);
                std::atomic<int> next{0};
                parallel(threads, [&](int) {
                    for (int slot; (slot = next.fetch_add(1)) < SLOTS;) {
                        Gradient& g = grads[size_t(slot)];
                        size_t i1 = b0 + (b1 - b0) * size_t(slot + 1) / SLOTS;
                        for (size_t i = b0 + (b1 - b0) * size_t(slot) / SLOTS; i < i1; ++i)
                            g.loss += backprop(network.data(), data[train[i]], lambda, scale, g);
                    }
                });
                adam_step(w, net, adam, grads, lr, threads);
            }
            for (auto& g : grads) {
                train_loss += g.loss;
                g.loss = 0;
            }
            train_loss /= double(train.size());
            double train_seconds = seconds_since(epoch_start);

            std::vector<double> valid_loss(SLOTS, 0.0);
            std::atomic<int> next{0};
            parallel(threads, [&](int) {
                for (int slot; (slot = next.fetch_add(1)) < SLOTS;) {
                    size_t i1 = valid.size() * size_t(slot + 1) / SLOTS;
                    for (size_t i = valid.size() * size_t(slot) / SLOTS; i < i1; ++i)
                        valid_loss[size_t(slot)] += forward_error(network.data(), data[valid[i]], lambda);
                }
            });
            double vl = 0;
            for (double v : valid_loss)
                vl += v;
            char vtext[32] = "-";
            if (!valid.empty())
                std::snprintf(vtext, sizeof vtext, "%.6f", vl / double(valid.size()));

            const std::string tail = FACTORISED ? trailer(KING_BUCKET_INPUTS)
                                     : o.mirror ? trailer(MIRRORED_INPUTS)
                                                : "";
            if (!write_atomically(o.out, quantized(network) + tail) ||
                !write_atomically(o.out + ".float", floats(network) + tail)) {
                std::fprintf(stderr, "torvik_nnue_train: cannot write '%s'\n", o.out.c_str());
                return 1;
            }
            std::printf("epoch %lld  train %.6f  valid %s  %.0f pos/s  %.1f s\n", epoch, train_loss, vtext,
                        double(train.size()) / train_seconds, seconds_since(train_start));
            std::fflush(stdout);
        }
        std::printf("wrote %s (%zu bytes)\n", o.out.c_str(), NET_BYTES + (o.mirror ? TRAILER_BYTES : 0));
        return 0;
    }
};

// f.template operator()<HIDDEN, BUCKETS, KING_BUCKETS>() for a supported
// shape (king_buckets: whether the network is of king buckets).
template <class F> int with_shape(int hidden, int buckets, bool king_buckets, F&& f)
{
    const auto by_kings = [&]<int H, int B>() {
        return king_buckets ? f.template operator()<H, B, KING_BUCKETS>() : f.template operator()<H, B, 1>();
    };
    const auto by_buckets = [&]<int H>() {
        return buckets == 8 ? by_kings.template operator()<H, 8>() : by_kings.template operator()<H, 1>();
    };
    switch (hidden) {
    case 512: return by_buckets.template operator()<512>();
    case 768: return by_buckets.template operator()<768>();
    case 1024: return by_buckets.template operator()<1024>();
    default: return by_buckets.template operator()<256>();
    }
}

// The shape of the weights of a network file, `size` bytes (king_buckets: 1,
// or KING_BUCKETS); false when no shape has that size.
bool shape_of(size_t size, int king_buckets, int& hidden, int& buckets)
{
    for (int h : HIDDEN_SIZES)
        for (int b : BUCKET_COUNTS)
            if (net_bytes(h, b, king_buckets) == size) {
                hidden = h;
                buckets = b;
                return true;
            }
    return false;
}

// The sizes of the networks of every shape, for a message.
std::string shape_sizes()
{
    std::string text;
    for (int h : HIDDEN_SIZES)
        for (int b : BUCKET_COUNTS)
            text += (text.empty() ? "" : ", ") + std::to_string(net_bytes(h, b)) + " (hidden " +
                    std::to_string(h) + ", output buckets " + std::to_string(b) + "; " +
                    std::to_string(net_bytes(h, b, KING_BUCKETS) + TRAILER_BYTES) + " with king buckets)";
    return text + "; " + std::to_string(TRAILER_BYTES) + " more with a trailer";
}

// --eval: the quantized network's value, as integer inference computes it.
int eval_command(int argc, char** argv)
{
    std::string net_path, fen, float_path;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--float") {
            if (i + 1 >= argc)
                return usage("--float needs a file");
            float_path = argv[++i];
        } else if (net_path.empty()) {
            net_path = a;
        } else if (fen.empty()) {
            fen = a;
        } else {
            return usage(("unexpected argument '" + a + "'").c_str());
        }
    }
    if (net_path.empty() || fen.empty())
        return usage("--eval needs a network file and a FEN");
    Position position{};
    if (!parse_fen(fen, position))
        return usage(("not a FEN: '" + fen + "'").c_str());
    std::string bytes;
    if (!read_file(net_path, bytes))
        return usage(("cannot read '" + net_path + "'").c_str());
    // The weights alone (plain inputs), or the weights and a trailer, which
    // a network of king buckets must have.
    int hidden = 0, buckets = 0;
    std::string tail;
    TrailerInputs inputs = PLAIN_INPUTS;
    if (!shape_of(bytes.size(), 1, hidden, buckets)) {
        const size_t weights = bytes.size() < TRAILER_BYTES ? 0 : bytes.size() - TRAILER_BYTES;
        const bool kings = shape_of(weights, KING_BUCKETS, hidden, buckets);
        if (!kings && !shape_of(weights, 1, hidden, buckets))
            return usage(("'" + net_path + "' has " + std::to_string(bytes.size()) +
                          " bytes, not the size of a network: " + shape_sizes())
                             .c_str());
        tail = bytes.substr(weights);
        if (!read_trailer(tail, inputs))
            return usage(("'" + net_path + "' ends in " + std::to_string(TRAILER_BYTES) +
                          " bytes that are not a trailer of a version and inputs this program reads")
                             .c_str());
        if (kings != (inputs == KING_BUCKET_INPUTS))
            return usage(("'" + net_path + "' has " + std::to_string(bytes.size()) +
                          " bytes, the size of a network " + (kings ? "of" : "without") +
                          " king buckets, but its trailer says " + (kings ? "otherwise" : "king buckets"))
                             .c_str());
    }
    mirror_inputs = inputs != PLAIN_INPUTS;
    king_bucket_inputs = inputs == KING_BUCKET_INPUTS;
    return with_shape(hidden, buckets, king_bucket_inputs, [&]<int H, int B, int K>() {
        return Network<H, B, K>::evaluate(bytes, tail, position, float_path);
    });
}

bool parse_int(const char* s, long long lo, long long hi, long long& v)
{
    std::string_view t(s);
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    return ec == std::errc() && end == t.data() + t.size() && v >= lo && v <= hi;
}

bool parse_double(const char* s, double lo, double hi, double& v)
{
    char* end = nullptr;
    v = std::strtod(s, &end);
    return end != s && *end == '\0' && std::isfinite(v) && v >= lo && v <= hi;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::string(argv[1]) == "--eval")
        return eval_command(argc, argv);

    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--mirror") {
            o.mirror = true;
        } else if (a == "--king-buckets") {
            o.king_buckets = o.mirror = true;
        } else if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            if (i + 1 >= argc)
                return usage((a + " needs a value").c_str());
            const char* v = argv[++i];
            bool ok = true;
            if (a == "--out") {
                o.out = v;
                ok = !o.out.empty();
            } else if (a == "--epochs") {
                ok = parse_int(v, 1, 100000, o.epochs);
            } else if (a == "--lr") {
                ok = parse_double(v, 1e-9, 10.0, o.lr) && o.lr > 0;
            } else if (a == "--batch") {
                ok = parse_int(v, 1, 1LL << 24, o.batch);
            } else if (a == "--lambda") {
                ok = parse_double(v, 0.0, 1.0, o.lambda);
            } else if (a == "--wdl-scale") {
                ok = parse_double(v, 10.0, 10000.0, o.wdl_scale);
            } else if (a == "--threads") {
                ok = parse_int(v, 1, 256, o.threads);
            } else if (a == "--seed") {
                ok = parse_int(v, 0, LLONG_MAX, o.seed);
            } else if (a == "--max-positions") {
                ok = parse_int(v, 1, LLONG_MAX, o.max_positions);
            } else if (a == "--hidden") {
                ok = parse_int(v, 1, 1024, o.hidden) &&
                     std::find(std::begin(HIDDEN_SIZES), std::end(HIDDEN_SIZES), o.hidden) !=
                         std::end(HIDDEN_SIZES);
            } else if (a == "--output-buckets") {
                ok = parse_int(v, 1, 8, o.buckets) &&
                     std::find(std::begin(BUCKET_COUNTS), std::end(BUCKET_COUNTS), o.buckets) !=
                         std::end(BUCKET_COUNTS);
            } else {
                return usage(("unknown option " + a).c_str());
            }
            if (!ok)
                return usage(("bad value '" + std::string(v) + "' for " + a).c_str());
        } else {
            o.files.push_back(a);
        }
    }
    if (o.out.empty())
        return usage("--out is needed");
    if (o.files.empty())
        return usage("no data files");
    const int threads = int(o.threads);

    auto start = std::chrono::steady_clock::now();
    Positions data;
    LoadCounts counts;
    const uint64_t limit = o.max_positions ? uint64_t(o.max_positions) : UINT64_MAX;
    for (const auto& f : o.files) {
        if (data.size() >= limit)
            break;
        switch (load_file(f, threads, limit, data, counts)) {
        case Loaded::ok: break;
        case Loaded::unreadable: return usage(("cannot read '" + f + "'").c_str());
        case Loaded::too_many:
            return usage(("too many positions with '" + f + "': use --max-positions").c_str());
        }
    }
    std::printf("positions %zu, skipped %" PRIu64 " unreadable, %" PRIu64 " with |score| > %d (%.1f s)\n",
                data.size(), counts.bad, counts.big_score, MAX_SCORE, seconds_since(start));
    if (data.size() == 0) {
        std::fprintf(stderr, "torvik_nnue_train: no positions to train on\n");
        return 1;
    }

    // The validation positions are runs of consecutive positions, one run in a
    // hundred: positions of one game are alike, and a network that has learnt
    // a game's other positions would score its held-out ones as if it knew them.
    // A run is 1024 positions (about ten games) once there are a million.
    std::mt19937_64 rng(uint64_t(o.seed));
    const size_t run = std::clamp<size_t>(data.size() / 1000, 1, 1024);
    const size_t runs = (data.size() + run - 1) / run;
    std::vector<uint32_t> run_order(runs);
    for (size_t i = 0; i < runs; ++i)
        run_order[i] = uint32_t(i);
    std::shuffle(run_order.begin(), run_order.end(), rng);
    std::vector<char> held(runs, 0);
    for (size_t i = 0; i < runs / 100; ++i)
        held[run_order[i]] = 1;
    run_order = {};
    std::vector<uint32_t> train, valid;
    train.reserve(data.size());
    for (size_t i = 0; i < data.size(); ++i)
        (held[i / run] ? valid : train).push_back(uint32_t(i));

    wdl_scale = float(o.wdl_scale);
    mirror_inputs = o.mirror;
    king_bucket_inputs = o.king_buckets;
    return with_shape(int(o.hidden), int(o.buckets), o.king_buckets, [&]<int H, int B, int K>() {
        return Network<H, B, K>::train(o, data, rng, train, valid);
    });
}
