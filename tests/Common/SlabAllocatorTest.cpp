/*
 * Checks bump allocation out of chained slabs, the reuse of slabs through a pool, and typed
 * objects that die with their allocator. A slab opens with a 16-byte header that counts towards
 * used, so the expected numbers are 16 plus the rounded request sizes. An allocator links a new
 * slab in front of the older ones through next, and on Clear or destruction hands standard-size
 * slabs back to its pool. The pool gives out the slab returned last, which decides the addresses
 * these tests expect.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "Common/Exception.h"
#include "Common/MemoryPoisoning.h"
#include "Common/SlabAllocator.h"
#include "Common/SlabPool.h"
#include "Common/SpecificSlabAllocator.h"

namespace zel {
namespace {

Byte* AsBytes(void* p) { return static_cast<Byte*>(p); }

TEST(SlabAllocator, RoundsToEightAndBumps) {
  SlabAllocator a(4096);
  Byte* first = AsBytes(a.Allocate(0));  // creates the first slab, takes nothing
  ASSERT_NE(nullptr, first);
  ASSERT_NE(nullptr, a.CurrentSlab());
  EXPECT_EQ(16u, a.CurrentSlab()->used);
  EXPECT_EQ(reinterpret_cast<const Byte*>(a.CurrentSlab()) + 16, first);

  struct Step {
    size_t size;
    UInt32 used_after;
  };
  // Sizes round up to a multiple of 8 before they are added: 9 takes 16 bytes and moves used from
  // 32 to 48. A zero request leaves used alone and returns the address that the next block also
  // gets.
  const Step steps[] = {{1, 24}, {8, 32}, {0, 32}, {9, 48}, {15, 64}, {16, 80}};
  Byte* expected = first;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.size);
    Byte* p = AsBytes(a.Allocate(s.size));
    EXPECT_EQ(expected, p);
    EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(p) % 8);
    EXPECT_EQ(s.used_after, a.CurrentSlab()->used);
    // first - 16 is the start of the slab, so used_after is also the offset at which the next
    // block begins.
    expected = first - 16 + s.used_after;
  }
  EXPECT_EQ(1u, a.CountSlabs());
}

TEST(SlabAllocator, FillsSlabExactlyThenStartsAnother) {
  SlabAllocator a(4096);
  // 16 + 510 * 8 = 4096: the last block ends exactly at the end of the slab, so one slab is still
  // enough.
  for (int i = 0; i < 510; ++i) ASSERT_NE(nullptr, a.Allocate(8));
  EXPECT_EQ(1u, a.CountSlabs());
  EXPECT_EQ(4096u, a.CurrentSlab()->used);
  const Slab* full = a.CurrentSlab();
  a.Allocate(8);
  EXPECT_EQ(2u, a.CountSlabs());
  EXPECT_EQ(full, a.CurrentSlab()->next);
  EXPECT_EQ(24u, a.CurrentSlab()->used);
}

TEST(SlabAllocator, OversizedRequestGetsItsOwnSlab) {
  SlabAllocator a(4096);
  a.Allocate(16);
  a.Allocate(5000);
  // 5000 is already a multiple of 8, so with the header the slab is 5016 bytes and is full at
  // once.
  EXPECT_EQ(5016u, a.CurrentSlab()->size);
  EXPECT_EQ(5016u, a.CurrentSlab()->used);
  // Only the newest slab is tried: the big one is full, so a fresh one starts.
  a.Allocate(8);
  EXPECT_EQ(4096u, a.CurrentSlab()->size);
  EXPECT_EQ(3u, a.CountSlabs());
}

TEST(SlabAllocator, RefusesRequestsPastTheBufferLimit) {
  SlabAllocator a(4096);
  a.Allocate(8);
  const Slab* before = a.CurrentSlab();
  // 2^32 + 8 would wrap to 8 bytes if the size were narrowed first.
  const size_t sizes[] = {SlabAllocator::kMaxRequest + 1, size_t{0xFFFFFFFFu},
                          static_cast<size_t>(UInt64{0x100000008} & SIZE_MAX), SIZE_MAX};
  for (size_t size : sizes) {
    // With a 32-bit size_t the masked value shrinks to 8, a legal request that must not be
    // expected to throw.
    if (size <= SlabAllocator::kMaxRequest) continue;  // 32-bit size_t
    SCOPED_TRACE(size);
    EXPECT_THROW(a.Allocate(size), Common::Exception);
    // The size is refused before any state changes: same slab, and used is still 16 + 8.
    EXPECT_EQ(before, a.CurrentSlab());
    EXPECT_EQ(24u, a.CurrentSlab()->used);
  }
  try {
    a.Allocate(SIZE_MAX);
  } catch (const Common::Exception& e) {
    EXPECT_STREQ("size <= kMaxRequest", e.GetCondition());
  }
}

TEST(SlabAllocator, FreeKeepsMemoryAndReallocCopies) {
  SlabAllocator a(4096);
  Byte* p = AsBytes(a.Allocate(100));
  for (int i = 0; i < 100; ++i) p[i] = static_cast<Byte>(i);
  a.Free(p);
  a.TrackedFree(p, 1, 2);
  EXPECT_EQ(99, p[99]);  // still in place
  // Shrinking also takes a new block. The old 100 bytes occupy 104 after rounding, so used ends at
  // 16 + 104 + 40 = 160.
  Byte* q = AsBytes(a.Realloc(p, 100, 40));
  ASSERT_NE(p, q);
  EXPECT_EQ(0, std::memcmp(p, q, 40));
  EXPECT_EQ(16u + 104 + 40, a.CurrentSlab()->used);
  Byte* t = AsBytes(a.TrackedAllocate(3, 7, 9));
  EXPECT_EQ(q + 40, t);
}

TEST(SlabPool, ConstructionChecksTheSlabSize) {
  try {
    // The slab must be strictly larger than its 16-byte header; 17 is the smallest size accepted.
    SlabPool pool(16);
    ADD_FAILURE() << "no exception";
  } catch (const Common::Exception& e) {
    EXPECT_STREQ("slab_size > Slab::SlabSize()", e.GetCondition());
    EXPECT_STREQ("SlabPool", e.GetFunction());
    EXPECT_STREQ("Slab size must be greater than the size of the slab header", e.GetMessage());
  }
  EXPECT_THROW(SlabPool(0), Common::Exception);
  SlabPool ok(17);
  EXPECT_EQ(17u, ok.GetSlabSize());
}

TEST(SlabPool, ReusesStandardSlabsAndFreesOthers) {
  SlabPool pool(4096);
  std::vector<const Slab*> standard;
  {
    SlabAllocator a(pool);
    EXPECT_EQ(4096u, a.GetSlabSize());
    // 4000 + 16 leaves 80 bytes free in the slab, too few for the requests that follow, so three
    // slabs are made.
    a.Allocate(4000);
    standard.push_back(a.CurrentSlab());
    a.Allocate(5000);  // its own 5016-byte slab
    a.Allocate(4000);
    standard.push_back(a.CurrentSlab());
    EXPECT_EQ(3u, a.CountSlabs());
    // The 5016-byte slab does not match the pool's size and is not kept, which leaves two free
    // slabs out of three.
    a.Clear();
    EXPECT_EQ(nullptr, a.CurrentSlab());
    // Newest first back to the pool, so the oldest is on top of the list.
    ASSERT_EQ(2u, pool.CountFreeSlabs());
    EXPECT_EQ(standard[0], pool.FirstFreeSlab());
    for (const Slab* s = pool.FirstFreeSlab(); s != nullptr; s = s->next) {
      // A returned slab has used set back to its header size, so the next owner starts with an
      // empty slab.
      EXPECT_EQ(16u, s->used);
      EXPECT_EQ(4096u, s->size);
    }
    a.Allocate(8);  // still usable after Clear
    EXPECT_EQ(standard[0], a.CurrentSlab());
  }
  // The destructor gave that slab back again.
  EXPECT_EQ(2u, pool.CountFreeSlabs());
  SlabAllocator b(pool);
  Byte* p = AsBytes(b.Allocate(24));
  EXPECT_EQ(standard[0], b.CurrentSlab());
  EXPECT_EQ(reinterpret_cast<const Byte*>(standard[0]) + 16, p);
  // The link to the next free slab must be cut on the way out, or b would take a slab still owned
  // by the pool for its own.
  EXPECT_EQ(nullptr, b.CurrentSlab()->next);
  EXPECT_EQ(1u, pool.CountFreeSlabs());
}

TEST(SlabPool, GetSlabChecksRoomAndChains) {
  SlabPool pool(4096);
  Slab* fresh = nullptr;
  {
    SlabAllocator a(pool);
    a.Allocate(1);
    fresh = const_cast<Slab*>(a.CurrentSlab());
  }
  // A 4096-byte slab has 4080 usable bytes. The refused request leaves the slab in the list, and
  // the next call gets it.
  EXPECT_EQ(nullptr, pool.GetSlab(nullptr, 4081));
  Slab marker{};
  // The first argument becomes the next link of the slab handed out, which is how an allocator
  // builds its chain.
  Slab* s = pool.GetSlab(&marker, 4080);
  ASSERT_EQ(fresh, s);
  EXPECT_EQ(&marker, s->next);
  EXPECT_EQ(16u, s->used);
  EXPECT_EQ(nullptr, pool.GetSlab(nullptr, 8));  // list is empty now
  // Null is ignored; the count of 1 below comes from s alone.
  pool.ReturnSlab(nullptr);
  pool.ReturnSlab(s);
  EXPECT_EQ(1u, pool.CountFreeSlabs());
}

#if defined(ZEL_HAS_ASAN)
TEST(SlabPool, KeptSlabsArePoisonedUntilHandedOutAgain) {
  SlabPool pool(4096);
  Byte* carved = nullptr;
  {
    SlabAllocator a(pool);
    carved = AsBytes(a.Allocate(64));
    EXPECT_FALSE(IsMemoryPoisoned(carved));
  }
  // Only the header stays readable: the pool walks it.
  const Slab* kept = pool.FirstFreeSlab();
  ASSERT_NE(nullptr, kept);
  EXPECT_FALSE(IsMemoryPoisoned(kept));
  EXPECT_TRUE(IsMemoryPoisoned(carved));
  EXPECT_TRUE(IsMemoryPoisoned(reinterpret_cast<const Byte*>(kept) + 4095));
  // The death test runs the read in a child process, so this process goes on. volatile keeps the
  // compiler from dropping a read whose value is unused.
  EXPECT_DEATH((void)*static_cast<volatile Byte*>(carved), "use-after-poison");
  SlabAllocator b(pool);
  Byte* again = AsBytes(b.Allocate(64));
  EXPECT_EQ(carved, again);
  EXPECT_FALSE(IsMemoryPoisoned(again));
  // The whole slab is readable again, up to its last byte, not only the 64 bytes just handed out.
  EXPECT_FALSE(IsMemoryPoisoned(reinterpret_cast<const Byte*>(kept) + 4095));
}
#endif

// Records construction and destruction order.
struct Tracked {
  // Must point to a living vector whenever a Tracked is destroyed, since the destructor writes
  // through it unchecked.
  static std::vector<int>* log;
  explicit Tracked(int id, bool fail = false) : m_id(id) {
    // An object whose constructor throws never gets its destructor run, so its id cannot reach the
    // log.
    if (fail) throw std::runtime_error("construction failed");
  }
  ~Tracked() { log->push_back(m_id); }
  int m_id;
  char m_pad[3];  // makes the size a non-multiple of 8
};
std::vector<int>* Tracked::log = nullptr;

TEST(SpecificSlabAllocator, DestroysObjectsNewestFirst) {
  std::vector<int> log;
  Tracked::log = &log;
  static_assert(SpecificSlabAllocator<Tracked>::kStride == 8);
  {
    SpecificSlabAllocator<Tracked> a;
    for (int id = 1; id <= 3; ++id) ASSERT_EQ(id, a.New(id)->m_id);
    a.Clear();
    EXPECT_EQ((std::vector<int>{3, 2, 1}), log);
    // Clear has already destroyed the objects of a, so from here on the log receives only those of
    // b.
    log.clear();
    // Objects across several small slabs: every one dies, newest first.
    SpecificSlabAllocator<Tracked> b(16 + 3 * 8);
    // Three 8-byte objects fit beside the header, so eight objects spread over the slabs as 3, 3
    // and 2.
    for (int id = 1; id <= 8; ++id) b.New(id);
    EXPECT_EQ(3u, b.CountSlabs());
  }
  EXPECT_EQ((std::vector<int>{8, 7, 6, 5, 4, 3, 2, 1}), log);
  Tracked::log = nullptr;
}

TEST(SpecificSlabAllocator, FailedConstructionTakesItsBlockBack) {
  std::vector<int> log;
  Tracked::log = &log;
  {
    // The pool is declared before the allocator so that it outlives it: the allocator returns its
    // slab when destroyed.
    SlabPool pool(64);
    SpecificSlabAllocator<Tracked> a(pool);
    a.New(1);
    EXPECT_THROW(a.New(2, true), std::runtime_error);
    // Only object 1 is counted, 16 + 8. The next object takes the 8 bytes that the failed one gave
    // up.
    EXPECT_EQ(24u, a.CurrentSlab()->used);
    a.New(3);
  }
  EXPECT_EQ((std::vector<int>{3, 1}), log);
  Tracked::log = nullptr;
}

}  // namespace
}  // namespace zel
