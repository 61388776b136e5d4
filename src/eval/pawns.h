// Pawn-structure scoring and the process-wide pawn hash table that caches it,
// keyed by the Board's pawn key.
#pragma once

#include <cstdint>

#include "core/util.h"

struct Board;

struct PawnEntry {
    uint64_t key;  // pawn key the score was computed for; 0 in an entry never written
    int16_t score;
};

// Per-file penalties and per-rank passed-pawn bonuses (rank 1 first).
extern const int16_t isolated_penalty[8];
extern const int16_t backward_penalty[8];
extern const int16_t doubled_penalty[8];
extern const int16_t passed_bonus[2][8];

class PawnHash {
public:
    static constexpr uint64_t DEFAULT_SIZE = uint64_t(1) << 20;

    // Entries come zero-filled from the system and are only touched when used.
    explicit PawnHash(uint64_t entry_count = DEFAULT_SIZE);
    ~PawnHash();
    PawnHash(const PawnHash&) = delete;
    PawnHash& operator=(const PawnHash&) = delete;

    uint64_t index(uint64_t key) const { return size == DEFAULT_SIZE ? key & 0xFFFFF : key % size; }

    // The slot of colour c for a key. The two colours of one index sit side by
    // side, so white and black of one pawn structure never evict each other.
    PawnEntry& entry(Color c, uint64_t key) { return entries[index(key) * 2 + (c == WHITE ? 0 : 1)]; }

    // True, with the stored score, when colour c's slot holds the key (a hit);
    // counts a hit or a miss.
    bool probe(Color c, uint64_t key, int& score) { return probe(entry(c, key), c, key, score); }
    // The same for colour c's slot e of the key, found by the caller.
    bool probe(const PawnEntry& e, Color c, uint64_t key, int& score)
    {
        if (e.key == key && (key != 0 || zero_key_stored[c == WHITE ? 0 : 1])) {
            ++hits;
            score = e.score;
            return true;
        }
        ++misses;
        return false;
    }

    // Writes colour c's slot, counting a collision when it held another key.
    void store(Color c, uint64_t key, int score)
    {
        PawnEntry& e = entry(c, key);
        ++stores;
        if (e.key != 0 && e.key != key)
            ++collisions;
        e.key = key;
        e.score = int16_t(score);
        if (index(key) == 0)
            zero_key_stored[c == WHITE ? 0 : 1] = key == 0;
    }

    uint64_t size;
    PawnEntry* entries;  // 2 × size: [index][colour]
    uint64_t hits = 0;
    uint64_t misses = 0;
    uint64_t stores = 0;
    uint64_t collisions = 0;

private:
    // The key 0 (no pawns at all) always lands on index 0, and a slot never
    // written also reads key 0: these tell whether colour c's slot 0 really
    // holds a score stored for key 0.
    bool zero_key_stored[2] = {false, false};
};

// The one table of the program; lives until the process ends, never cleared.
extern PawnHash pawn_hash_table;

// The pawn score of colour c on board b, computed without the table
// (isolated, backward, doubled and passed pawns; positive is good for c).
int pawn_structure_score(const Board& b, Color c);
