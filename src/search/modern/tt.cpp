#include "search/modern/tt.h"

#include <cstdlib>
#include <cstring>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace modern {

namespace {

constexpr uint64_t MIB = uint64_t(1) << 20;
// The table starts on a boundary of this, the size of a large page, so that
// the system can map it with large pages where it does so on request: the
// probes, which go all over it, then miss the address cache far less often.
constexpr uintptr_t PAGE_ALIGN = uintptr_t(2) * MIB;

} // namespace

TranspositionTable::~TranspositionTable() { std::free(memory_); }

bool TranspositionTable::resize(uint64_t mb)
{
    uint64_t count = 1;
    while (count * 2 * sizeof(Bucket) <= mb * MIB)
        count *= 2;
    if (count == count_ && buckets_) {
        clear();
        return true;
    }
    // Zero-filled pages from the system, touched only as the search writes
    // them; the buckets start on a large page (and so on a cache line).
    const size_t bytes = size_t(count * sizeof(Bucket));
    void* p = std::calloc(bytes + PAGE_ALIGN, 1);
    if (!p)
        return false;
    std::free(memory_);
    memory_ = p;
    buckets_ = reinterpret_cast<Bucket*>((uintptr_t(p) + PAGE_ALIGN - 1) & ~(PAGE_ALIGN - 1));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    madvise(static_cast<void*>(buckets_), bytes, MADV_HUGEPAGE); // a hint: the table works without it
#endif
    count_ = count;
    mb_ = mb;
    generation_ = 0;
    dirty_.store(false, std::memory_order_relaxed);
    return true;
}

void TranspositionTable::clear()
{
    // Between searches only: no search thread touches the table meanwhile.
    if (buckets_ && dirty_.load(std::memory_order_relaxed))
        std::memset(static_cast<void*>(buckets_), 0, size_t(count_ * sizeof(Bucket)));
    dirty_.store(false, std::memory_order_relaxed);
    generation_ = 0;
}

int TranspositionTable::score_to_tt(int s, int ply)
{
    return s >= TABLE_WIN_BOUND ? s + ply : s <= -TABLE_WIN_BOUND ? s - ply : s;
}

int TranspositionTable::score_from_tt(int s, int ply)
{
    return s >= TABLE_WIN_BOUND ? s - ply : s <= -TABLE_WIN_BOUND ? s + ply : s;
}

TranspositionTable::Entry TranspositionTable::read(const Bucket& b, int i)
{
    const uint64_t data = std::atomic_ref<const uint64_t>(b.data[i]).load(std::memory_order_relaxed);
    const uint32_t check = std::atomic_ref<const uint32_t>(b.check[i]).load(std::memory_order_relaxed);
    Entry e;
    e.key = check ^ fold(data);
    e.move = uint16_t(data);
    e.score = int16_t(uint16_t(data >> 16));
    e.eval = int16_t(uint16_t(data >> 32));
    e.depth = int8_t(uint8_t(data >> 48));
    e.gen_bound = uint8_t(data >> 56);
    return e;
}

void TranspositionTable::write(Bucket& b, int i, const Entry& e)
{
    const uint64_t data = data_of(e);
    std::atomic_ref<uint64_t>(b.data[i]).store(data, std::memory_order_relaxed);
    std::atomic_ref<uint32_t>(b.check[i]).store(e.key ^ fold(data), std::memory_order_relaxed);
}

bool TranspositionTable::probe(uint64_t key, TTData& out) const
{
    const Bucket& b = buckets_[index(key)];
    const uint32_t check = check_of(key);
    for (int i = 0; i < ENTRIES; ++i) {
        const Entry e = read(b, i);
        if (e.key == check && (e.gen_bound & 3) != TT_EMPTY) {
            out = TTData{e.move, e.score, e.eval, e.depth, Bound(e.gen_bound & 3)};
            return true;
        }
    }
    return false;
}

void TranspositionTable::store(uint64_t key, uint16_t move, int score, int eval, int depth, Bound bound)
{
    Bucket& b = buckets_[index(key)];
    const uint32_t check = check_of(key);
    // The entry of this position, else the one least worth keeping: the
    // shallowest, counting each generation of age as eight plies less.
    int victim = 0;
    Entry old = read(b, 0);
    int worst = 1 << 30;
    for (int i = 0; i < ENTRIES; ++i) {
        const Entry e = i == 0 ? old : read(b, i);
        if (e.key == check || (e.gen_bound & 3) == TT_EMPTY) {
            victim = i;
            old = e;
            break;
        }
        const int age = (generation_ - (e.gen_bound >> 2)) & 63;
        const int worth = e.depth - 8 * age;
        if (worth < worst) {
            worst = worth;
            victim = i;
            old = e;
        }
    }
    // The same position keeps its move when the new result has none, and a
    // deeper result unless the new one is exact.
    if (old.key == check && (old.gen_bound & 3) != TT_EMPTY) {
        if (move == 0)
            move = old.move;
        if (bound != TT_EXACT && depth + 3 < old.depth && (old.gen_bound >> 2) == generation_)
            return;
    }
    if (!dirty_.load(std::memory_order_relaxed))
        dirty_.store(true, std::memory_order_relaxed);
    write(b, victim, Entry{check, uint16_t(move), int16_t(score), int16_t(eval), int8_t(depth),
                           uint8_t(generation_ << 2 | bound)});
}

int TranspositionTable::hashfull() const
{
    int used = 0, seen = 0;
    for (uint64_t i = 0; i < count_ && seen < 1000; ++i)
        for (int k = 0; k < ENTRIES && seen < 1000; ++k) {
            const Entry e = read(buckets_[i], k);
            ++seen;
            used += (e.gen_bound & 3) != TT_EMPTY && (e.gen_bound >> 2) == generation_;
        }
    return seen ? used * 1000 / seen : 0;
}

} // namespace modern
