// The probing hash table against std::unordered_map on 32-bit keys, and the
// slab allocator against malloc/free for small objects.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <unordered_map>
#include <vector>

#include "Common/HashTableProbing.h"
#include "Common/SlabAllocator.h"
#include "Common/SlabPool.h"

namespace {

using zel::UInt32;

// Measures inserts, hits and misses on two hash tables, then bulk allocation of small objects. The
// hash benchmarks draw on one fixed-seed KeySets; inserts build a new table in each iteration,
// while hits and misses share a filled table that is built once and only read afterwards.
// RunLookups is the common loop, and the lambda passed to it decides what a lookup adds to the
// sum.
constexpr UInt32 kKeys = 100000;

// Distinct random keys (never the table's empty marker), and as many keys
// that are surely absent.
struct KeySets {
  std::vector<UInt32> present;
  std::vector<UInt32> absent;
  KeySets() {
    std::mt19937 rng(42);
    std::unordered_map<UInt32, bool> seen;
    while (present.size() < kKeys) {
      // Clearing the top bit here and setting it for the absent keys keeps the two sets apart:
      // 0x12345678 can be present, 0x92345678 only absent.
      UInt32 k = rng() & 0x7FFFFFFFu;
      // emplace reports false for a key already drawn, so each present key occurs once. Absent
      // keys are not checked this way and may repeat.
      if (seen.emplace(k, true).second) present.push_back(k);
    }
    while (absent.size() < kKeys) absent.push_back((rng() & 0x7FFFFFFFu) | 0x80000000u);
  }
};

const KeySets& Keys() {
  static const KeySets keys;
  return keys;
}

void HashInsert_Ours(benchmark::State& state) {
  const auto& keys = Keys().present;
  for (auto _ : state) {
    zel::HashTableProbing<UInt32, UInt32> t;
    // Both tables are told the key count before the first insert, and that step is timed for both.
    t.Rehash(kKeys);
    for (UInt32 k : keys) t.FindOrInsert(k) = k;
    benchmark::DoNotOptimize(t.GetKeyCount());
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(HashInsert_Ours);

void HashInsert_Theirs(benchmark::State& state) {
  const auto& keys = Keys().present;
  for (auto _ : state) {
    std::unordered_map<UInt32, UInt32> m;
    m.reserve(kKeys);
    for (UInt32 k : keys) m[k] = k;
    benchmark::DoNotOptimize(m.size());
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(HashInsert_Theirs);

// The lookup is a template parameter, so the compiler can inline it instead of making an indirect
// call for each key. The unsigned sum may wrap, which does no harm as it only keeps the lookups
// alive.
template <typename Lookup>
void RunLookups(benchmark::State& state, const std::vector<UInt32>& probe, Lookup lookup) {
  for (auto _ : state) {
    UInt32 sum = 0;
    for (UInt32 k : probe) sum += lookup(k);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * probe.size());
}

// Filled on the first call, which the benchmarks make before their loops. Later callers get the
// same table, so a lookup must not insert into it.
zel::HashTableProbing<UInt32, UInt32>& OurTable() {
  static zel::HashTableProbing<UInt32, UInt32>* table = [] {
    static zel::HashTableProbing<UInt32, UInt32> t;
    t.Rehash(kKeys);
    for (UInt32 k : Keys().present) t.FindOrInsert(k) = k;
    return &t;
  }();
  return *table;
}

std::unordered_map<UInt32, UInt32>& TheirMap() {
  static std::unordered_map<UInt32, UInt32>* map = [] {
    static std::unordered_map<UInt32, UInt32> m;
    m.reserve(kKeys);
    for (UInt32 k : Keys().present) m[k] = k;
    return &m;
  }();
  return *map;
}

void HashHit_Ours(benchmark::State& state) {
  auto& t = OurTable();
  // The result is dereferenced without a null check, which holds only because every probed key was
  // inserted by OurTable.
  RunLookups(state, Keys().present, [&](UInt32 k) { return *t.Find(k); });
}
BENCHMARK(HashHit_Ours);

void HashHit_Theirs(benchmark::State& state) {
  auto& m = TheirMap();
  RunLookups(state, Keys().present, [&](UInt32 k) { return m.find(k)->second; });
}
BENCHMARK(HashHit_Theirs);

void HashMiss_Ours(benchmark::State& state) {
  auto& t = OurTable();
  // Each miss adds 1, so a pass over the absent keys sums to 100,000.
  RunLookups(state, Keys().absent, [&](UInt32 k) { return t.Find(k) == nullptr ? 1u : 0u; });
}
BENCHMARK(HashMiss_Ours);

void HashMiss_Theirs(benchmark::State& state) {
  auto& m = TheirMap();
  RunLookups(state, Keys().absent, [&](UInt32 k) { return m.find(k) == m.end() ? 1u : 0u; });
}
BENCHMARK(HashMiss_Theirs);

// Small objects of mixed sizes that live and die together, as parser tokens
// and layout nodes do.
constexpr int kObjects = 10000;
// There must be eight sizes, since the loops index with i & 7. One round is 264 bytes, so 10,000
// objects ask for 330,000.
constexpr size_t kSizes[] = {16, 24, 32, 48, 8, 40, 64, 32};

void SlabSmallObjects_Ours(benchmark::State& state) {
  // The pool stands outside the loop and outlives each allocator, which returns its memory there
  // at the end of an iteration.
  zel::SlabPool pool(zel::SlabAllocator::kDefaultSlabSize);
  for (auto _ : state) {
    zel::SlabAllocator alloc(pool);
    for (int i = 0; i < kObjects; ++i) {
      void* p = alloc.Allocate(kSizes[i & 7]);
      benchmark::DoNotOptimize(p);
    }
    // Everything goes back to the pool at once.
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(SlabSmallObjects_Ours);

void SlabSmallObjects_Theirs(benchmark::State& state) {
  // malloc needs every pointer back for free, so they are kept here; the array itself is allocated
  // once, outside the timing.
  std::vector<void*> blocks(kObjects);
  for (auto _ : state) {
    for (int i = 0; i < kObjects; ++i) {
      blocks[i] = std::malloc(kSizes[i & 7]);
      benchmark::DoNotOptimize(blocks[i]);
    }
    for (int i = 0; i < kObjects; ++i) std::free(blocks[i]);
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(SlabSmallObjects_Theirs);

}  // namespace
