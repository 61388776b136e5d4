// The modern search's transposition table: buckets of five entries in one
// cache line, each entry with 32 bits of its key, the best move's squares, the
// score and static evaluation, the depth, the bound and the generation (age)
// of the search that stored it. A store replaces the entry of the same
// position, else the one least worth keeping (shallow and old).
//
// Every search thread probes and stores at once, without locks: an entry is
// one 64-bit data word and a 32-bit check word, each read and written whole
// (relaxed atomics), the check being the key's high half xor'ed with a fold
// of the data. A read that meets halves of two different writes fails the
// check as a miss would (but for one chance in 2^32).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/move.h"
#include "search/search.h"

namespace modern {

// A tablebase win: TABLE_WIN less the ply where the search finds it (up to the
// search's 128 plies), so above every evaluation (below TABLE_WIN_BOUND) and
// below every mate (above MATE_BOUND).
inline constexpr int TABLE_WIN = MATE_BOUND - 1;
inline constexpr int TABLE_WIN_BOUND = TABLE_WIN - 128;

struct TTData {
    uint16_t move; // from | to << 6 | promotion kind + 1 << 12; 0 for none
    int16_t score; // mate scores relative to the node that stored them
    int16_t eval;
    int8_t depth;
    Bound bound;
};

class TranspositionTable {
public:
    TranspositionTable() = default;
    ~TranspositionTable();
    TranspositionTable(const TranspositionTable&) = delete;
    TranspositionTable& operator=(const TranspositionTable&) = delete;

    // A table of at most `mb` megabytes (a power of two of buckets), empty; false,
    // with the table as it was, when the memory cannot be had.
    bool resize(uint64_t mb);
    uint64_t size_mb() const { return mb_; }
    void clear();
    // A new search: entries stored from now on are younger.
    void new_search() { generation_ = uint8_t((generation_ + 1) & 63); }

    // The entry of `key`, if any.
    bool probe(uint64_t key, TTData& out) const;
    void store(uint64_t key, uint16_t move, int score, int eval, int depth, Bound bound);
    void prefetch(uint64_t key) const { __builtin_prefetch(&buckets_[index(key)]); }

    // Permill of the first thousand entries written by this search.
    int hashfull() const;

    // Mate and tablebase scores between a node and the table.
    static int score_to_tt(int s, int ply);
    static int score_from_tt(int s, int ply);

    static uint16_t pack(const Move& m)
    {
        return m == NULL_MOVE ? 0 : uint16_t(m.from | (m.to << 6) | ((m.promote + 1) << 12));
    }
    static bool same(uint16_t packed, const Move& m) { return packed != 0 && packed == pack(m); }

    static constexpr int ENTRIES = 5;

private:
    // An entry's fields, as read from or written to its data word.
    struct Entry {
        uint32_t key; // the key's high half
        uint16_t move;
        int16_t score;
        int16_t eval;
        int8_t depth;
        uint8_t gen_bound; // generation << 2 | bound
    };
    // The data words first, so that each is on its own 8-byte boundary.
    struct alignas(64) Bucket {
        uint64_t data[ENTRIES];
        uint32_t check[ENTRIES]; // key >> 32 ^ fold(data): 0 with the data in an empty entry
        uint32_t padding;
    };
    static_assert(sizeof(Bucket) == 64);

    static uint64_t data_of(const Entry& e)
    {
        return uint64_t(e.move) | uint64_t(uint16_t(e.score)) << 16 | uint64_t(uint16_t(e.eval)) << 32 |
               uint64_t(uint8_t(e.depth)) << 48 | uint64_t(e.gen_bound) << 56;
    }
    static uint32_t fold(uint64_t data) { return uint32_t(data) ^ uint32_t(data >> 32); }
    // Entry i of b as one consistent read (key 0 and an empty bound when its
    // words do not belong together).
    static Entry read(const Bucket& b, int i);
    static void write(Bucket& b, int i, const Entry& e);

    // The bucket from the key's low bits, the check from its high ones.
    uint64_t index(uint64_t key) const { return key & (count_ - 1); }
    static uint32_t check_of(uint64_t key) { return uint32_t(key >> 32); }

    void* memory_ = nullptr;
    Bucket* buckets_ = nullptr;
    uint64_t count_ = 0;
    uint64_t mb_ = 0;
    uint8_t generation_ = 0;
    // True while an entry may be written (so a clear must write the table);
    // set by whichever search thread stores first.
    std::atomic<bool> dirty_{false};
};

} // namespace modern
