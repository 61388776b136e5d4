// The network's weights, built in from the file TORVIK_NETWORK_FILE of
// TORVIK_NETWORK_SIZE bytes, the last TORVIK_NETWORK_TRAILER of them its
// trailer (all set by the build, which works out the shape from the size and
// reads the trailer: cmake/TorvikNetwork.cmake), and its arithmetic on
// integers: the hidden weights are the trained ones times QA, the output
// weights times QB.
#include "eval/modern/nnue.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__AVX2__)
#include <immintrin.h>
#endif

#define TORVIK_TEXT_OF(x) #x
#define TORVIK_NUMBER_TEXT(x) TORVIK_TEXT_OF(x)
#define TORVIK_NETWORK_SIZE_TEXT TORVIK_NUMBER_TEXT(TORVIK_NETWORK_SIZE)

// The file's bytes, as the assembler copies them into the program; a file
// that has changed size since the build worked out its shape stops the build.
asm(".section .rodata\n"
    ".balign 64\n"
    ".global torvik_network_data\n"
    "torvik_network_data:\n"
    ".incbin \"" TORVIK_NETWORK_FILE "\"\n"
    ".global torvik_network_end\n"
    "torvik_network_end:\n"
    ".if torvik_network_end - torvik_network_data - " TORVIK_NETWORK_SIZE_TEXT "\n"
    ".error \"" TORVIK_NETWORK_FILE ": not the size the build was configured for (run cmake again)\"\n"
    ".endif\n"
    ".byte 0\n"
    ".previous\n");
extern "C" const unsigned char torvik_network_data[];
extern "C" const unsigned char torvik_network_end[];

namespace nnue {

namespace {

constexpr int QA = 255;
constexpr int QB = 1024;
constexpr int SCALE = 400;
// The trainer clips every output weight to [-1.98, 1.98]; the file's are
// held to the same bound when read, which keeps the output sum from overflowing.
constexpr int OUTPUT_WEIGHT_MAX = 2028;

// The file's layout, little-endian: hidden weights by input (with king
// buckets, the 768 inputs of each bucket in turn), hidden biases,
// each output layer's weights (the side to move's view, then the other's),
// the output layers' biases; then the trailer, if any, which the build has read.
struct Network {
    alignas(64) int16_t hidden_weights[INPUT_ROWS][HIDDEN];
    alignas(64) int16_t hidden_bias[HIDDEN];
    alignas(64) int16_t output_weights[OUTPUT_BUCKETS][2][HIDDEN];
    int32_t output_bias[OUTPUT_BUCKETS];

    Network()
    {
        const unsigned char* p = torvik_network_data;
        const auto take = [&p](void* to, size_t bytes) {
            std::memcpy(to, p, bytes);
            p += bytes;
        };
        take(hidden_weights, sizeof hidden_weights);
        take(hidden_bias, sizeof hidden_bias);
        take(output_weights, sizeof output_weights);
        take(output_bias, sizeof output_bias);
        for (auto& bucket : output_weights)
            for (auto& half : bucket)
                for (int16_t& w : half)
                    w = int16_t(std::clamp<int>(w, -OUTPUT_WEIGHT_MAX, OUTPUT_WEIGHT_MAX));
    }
};

constexpr size_t NETWORK_BYTES = sizeof Network::hidden_weights + sizeof Network::hidden_bias +
                                 sizeof Network::output_weights + sizeof Network::output_bias;
static_assert(NETWORK_BYTES ==
              (size_t(INPUT_ROWS) * HIDDEN + HIDDEN + 2 * HIDDEN * OUTPUT_BUCKETS) * 2 + 4 * OUTPUT_BUCKETS);
static_assert(NETWORK_BYTES + TORVIK_NETWORK_TRAILER == TORVIK_NETWORK_SIZE,
              "the build's shape and the file's size disagree");

const Network network;

// How `view` reads b: its squares turned over by `flip` (square ^ flip),
// black's upside down, and with mirrored inputs across the d/e line too while
// the view's king stands on the e- to h-files (the same files upside down);
// its inputs' weights in the rows from `first_row`, its king bucket's.
struct Frame {
    int flip, first_row;
    bool operator==(const Frame&) const = default;
};

// With king buckets, the frame of each view by its king's square (as white
// sees the board), worked out from KING_BUCKET once.
constexpr auto KING_FRAMES = [] {
    std::array<std::array<Frame, 64>, 2> frames{};
    for (int view = 0; view < 2; ++view)
        for (int square = 0; square < 64; ++square) {
            const int upside_down = view == WHITE ? 0 : 56, seen = square ^ upside_down;
            frames[view][square] = {upside_down ^ (seen & 4 ? 7 : 0), KING_BUCKET[seen] * INPUTS};
        }
    return frames;
}();

inline Frame frame_of(const Board& b, Color view)
{
    if constexpr (KING_BUCKETS > 1) {
        return KING_FRAMES[view][first_square(b.by_color[view] & b.by_kind[KING])];
    } else {
        int flip = view == WHITE ? 0 : 56;
        if constexpr (MIRRORED)
            if (b.by_color[view] & b.by_kind[KING] & FILES_E_TO_H)
                flip ^= 7;
        return {flip, 0};
    }
}

// The input of a piece of colour c and kind k on square s, for `view`'s side
// whose squares turn over by `flip`.
inline int input(Color view, Color c, int k, int s, int flip)
{
    return (c == view ? 0 : 384) + k * 64 + (s ^ flip);
}

void add_row(int16_t* acc, int in)
{
    const int16_t* w = network.hidden_weights[in];
    for (int j = 0; j < HIDDEN; ++j)
        acc[j] = int16_t(acc[j] + w[j]);
}

void sub_row(int16_t* acc, int in)
{
    const int16_t* w = network.hidden_weights[in];
    for (int j = 0; j < HIDDEN; ++j)
        acc[j] = int16_t(acc[j] - w[j]);
}

// The sum over the hidden units of (clip(x)^2 >> 1) * weight. clip(x)^2 is
// at most 65025, so its half fits a signed 16-bit lane and is multiplied by the
// weight exactly (the bit dropped moves the value by a hundredth of a
// centipawn a unit at most); the output weights are too fine to multiply
// clip(x) by first, as that product would not fit 16 bits.
int64_t output_sum(const int16_t* acc, const int16_t* weights)
{
#if defined(__AVX2__)
    // Each 32-bit lane sums 2 * CHUNK / 16 products of at most 32512 * 2028
    // before it is widened to 64 bits.
    constexpr int CHUNK = 256;
    static_assert(HIDDEN % CHUNK == 0);
    static_assert(int64_t(2 * CHUNK / 16) * (QA * QA / 2) * OUTPUT_WEIGHT_MAX <= INT32_MAX);
    const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi16(QA);
    __m256i total = _mm256_setzero_si256();
    for (int chunk = 0; chunk < HIDDEN; chunk += CHUNK) {
        __m256i sum = _mm256_setzero_si256();
        for (int j = chunk; j < chunk + CHUNK; j += 16) {
            const __m256i x =
                _mm256_min_epi16(_mm256_max_epi16(_mm256_load_si256((const __m256i*)(acc + j)), zero), top);
            const __m256i half_square = _mm256_srli_epi16(_mm256_mullo_epi16(x, x), 1);
            const __m256i w = _mm256_load_si256((const __m256i*)(weights + j));
            sum = _mm256_add_epi32(sum, _mm256_madd_epi16(half_square, w));
        }
        total = _mm256_add_epi64(total, _mm256_cvtepi32_epi64(_mm256_castsi256_si128(sum)));
        total = _mm256_add_epi64(total, _mm256_cvtepi32_epi64(_mm256_extracti128_si256(sum, 1)));
    }
    alignas(32) int64_t lanes[4];
    _mm256_store_si256((__m256i*)lanes, total);
    return lanes[0] + lanes[1] + lanes[2] + lanes[3];
#else
    int64_t total = 0;
    for (int j = 0; j < HIDDEN; ++j) {
        const int x = std::clamp<int>(acc[j], 0, QA);
        total += int64_t((x * x) >> 1) * weights[j];
    }
    return total;
#endif
}

// The sums of one view of b, from its pieces. Kept out of update, where it
// is the rare path (a king across the d/e line or into another bucket).
[[gnu::noinline]] void refresh_view(const Board& b, Color view, int16_t* acc)
{
    const Frame frame = frame_of(b, view);
    std::memcpy(acc, network.hidden_bias, sizeof network.hidden_bias);
    for (int c = 0; c < 2; ++c)
        for (int k = PAWN; k <= KING; ++k)
            for (Bitboard bb = b.by_color[c] & b.by_kind[k]; bb; bb &= bb - 1)
                add_row(acc, frame.first_row + input(view, Color(c), k, first_square(bb), frame.flip));
}

// One view's sums brought from `in` to `out` by the pieces that left a
// square and those that came to one (white's inputs; seen(i) is the view's).
template <class Seen>
inline void update_view(const int16_t* in, int16_t* out, const int* gone, int gone_count, const int* came,
                        int came_count, Seen seen)
{
    if (gone_count == 1 && came_count == 1) {
        const int16_t* a = network.hidden_weights[seen(came[0])];
        const int16_t* s = network.hidden_weights[seen(gone[0])];
        for (int j = 0; j < HIDDEN; ++j)
            out[j] = int16_t(in[j] + a[j] - s[j]);
    } else if (gone_count == 2 && came_count == 1) {
        const int16_t* a = network.hidden_weights[seen(came[0])];
        const int16_t* s1 = network.hidden_weights[seen(gone[0])];
        const int16_t* s2 = network.hidden_weights[seen(gone[1])];
        for (int j = 0; j < HIDDEN; ++j)
            out[j] = int16_t(in[j] + a[j] - s1[j] - s2[j]);
    } else {
        std::memcpy(out, in, sizeof(int16_t) * HIDDEN);
        for (int i = 0; i < came_count; ++i)
            add_row(out, seen(came[i]));
        for (int i = 0; i < gone_count; ++i)
            sub_row(out, seen(gone[i]));
    }
}

// Both views of `child` from `from`: each rebuilt, or brought along by the
// pieces that moved.
template <class WhiteSeen, class BlackSeen>
inline void update_views(const Board& child, const Accumulator& from, Accumulator& to, const int* gone,
                         int gone_count, const int* came, int came_count, bool rebuild_white,
                         bool rebuild_black, WhiteSeen white_seen, BlackSeen black_seen)
{
    if (rebuild_white) [[unlikely]]
        refresh_view(child, WHITE, to.view[WHITE]);
    else
        update_view(from.view[WHITE], to.view[WHITE], gone, gone_count, came, came_count, white_seen);
    if (rebuild_black) [[unlikely]]
        refresh_view(child, BLACK, to.view[BLACK]);
    else
        update_view(from.view[BLACK], to.view[BLACK], gone, gone_count, came, came_count, black_seen);
}

} // namespace

void refresh(const Board& b, Accumulator& acc)
{
    for (int view = 0; view < 2; ++view)
        refresh_view(b, Color(view), acc.view[view]);
}

void update(const Board& parent, const Board& child, const Accumulator& from, Accumulator& to)
{
    // The pieces that left a square and those that came to one, as white sees them.
    int gone[4], came[4], gone_count = 0, came_count = 0;
    for (int c = 0; c < 2; ++c)
        for (int k = PAWN; k <= KING; ++k) {
            const Bitboard before = parent.by_color[c] & parent.by_kind[k];
            const Bitboard after = child.by_color[c] & child.by_kind[k];
            if (before == after)
                continue;
            for (Bitboard bb = before & ~after; bb; bb &= bb - 1) {
                if (gone_count == 4)
                    return refresh(child, to);
                gone[gone_count++] = input(WHITE, Color(c), k, first_square(bb), 0);
            }
            for (Bitboard bb = after & ~before; bb; bb &= bb - 1) {
                if (came_count == 4)
                    return refresh(child, to);
                came[came_count++] = input(WHITE, Color(c), k, first_square(bb), 0);
            }
        }
    // How each view reads the child (as frame_of). With mirrored inputs, a
    // king that crossed the d/e line has moved every input of its view, and
    // so has one that went into another bucket, with king buckets: that view
    // is rebuilt, the other brought along. White's input for a piece is, for
    // black, the other colour on the turned square.
    if constexpr (KING_BUCKETS > 1) {
        const Frame white = frame_of(child, WHITE), black = frame_of(child, BLACK);
        bool rebuild_white = false, rebuild_black = false;
        if (parent.by_kind[KING] != child.by_kind[KING]) [[unlikely]] {
            rebuild_white = frame_of(parent, WHITE) != white;
            rebuild_black = frame_of(parent, BLACK) != black;
        }
        const auto white_seen = [white](int in) { return white.first_row + (in ^ white.flip); };
        const auto black_seen = [black](int in) {
            return black.first_row + (((in + 384) % INPUTS) ^ black.flip);
        };
        update_views(child, from, to, gone, gone_count, came, came_count, rebuild_white, rebuild_black,
                     white_seen, black_seen);
    } else {
        int white_flip = 0, black_flip = 56;
        bool rebuild_white = false, rebuild_black = false;
        if constexpr (MIRRORED) {
            const Bitboard wing_before = parent.by_kind[KING] & FILES_E_TO_H;
            const Bitboard wing_after = child.by_kind[KING] & FILES_E_TO_H;
            const bool white_after = child.by_color[WHITE] & wing_after;
            const bool black_after = child.by_color[BLACK] & wing_after;
            white_flip ^= white_after ? 7 : 0;
            black_flip ^= black_after ? 7 : 0;
            if (wing_before != wing_after) [[unlikely]] {
                rebuild_white = bool(parent.by_color[WHITE] & wing_before) != white_after;
                rebuild_black = bool(parent.by_color[BLACK] & wing_before) != black_after;
            }
        }
        const auto white_seen = [white_flip](int in) { return in ^ white_flip; };
        const auto black_seen = [black_flip](int in) { return ((in + 384) % INPUTS) ^ black_flip; };
        update_views(child, from, to, gone, gone_count, came, came_count, rebuild_white, rebuild_black,
                     white_seen, black_seen);
    }
}

int evaluate(const Accumulator& acc, const Board& b)
{
    const Color side = b.side();
    const int bucket = OUTPUT_BUCKETS == 1 ? 0 : output_bucket(pop_count(b.occupied));
    const int64_t sum = output_sum(acc.view[side], network.output_weights[bucket][0]) +
                        output_sum(acc.view[other_color(side)], network.output_weights[bucket][1]);
    const int64_t v = 2 * sum / QA + network.output_bias[bucket];
    return int(v * SCALE / (QA * QB));
}

int evaluate(const Board& b)
{
    Accumulator acc;
    refresh(b, acc);
    return evaluate(acc, b);
}

} // namespace nnue
