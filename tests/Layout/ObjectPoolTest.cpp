#include <gtest/gtest.h>

#include <vector>

#include "Layout/FlowDocument/FlowContract.h"
#include "tests/support/FakePaginationContext.h"

namespace zel {
namespace Layout {
namespace {

using test::FakePaginationContext;

// A laid-out element that counts its destructions.
class Counted : public iMutableElement {
 public:
  Counted(ObjectPool* pool, iPaginationContext* context, iMutableElement* previous, int* destroyed)
      : iMutableElement(pool, context, previous), m_destroyed(destroyed) {}
  ~Counted() override { ++*m_destroyed; }
  void Corrupt() { AddStateBits(kDestroyedMark); }
  char m_payload[40] = {};

 private:
  int* m_destroyed;
};

struct Pools {
  FakePaginationContext context;
  int destroyed = 0;
  SpecificObjectPoolManager<Counted>& Manager() { return context.Pools().Manager<Counted>(kPoolBox); }
  Counted* Make() { return context.Pools().Create<Counted>(kPoolBox, &context, nullptr, &destroyed); }
  UInt32 PlaceOf(Counted* e) {
    auto* pool = static_cast<SpecificObjectPool<Counted>*>(e->Pool());
    for (UInt32 i = 0; i < ObjectPool::kCapacity; ++i)
      if (pool->ElementAt(i) == e) return i;
    return 99;
  }
};

TEST(ObjectPoolTest, NewPoolHandsOutPlacesInOrderAndReusesRecycledOnes) {
  Pools p;
  Counted* a = p.Make();
  Counted* b = p.Make();
  Counted* c = p.Make();
  EXPECT_EQ(p.PlaceOf(a), 0u);
  EXPECT_EQ(p.PlaceOf(b), 1u);
  EXPECT_EQ(p.PlaceOf(c), 2u);
  b->DestroySelf();
  EXPECT_EQ(p.destroyed, 1);
  Counted* d = p.Make();
  EXPECT_EQ(p.PlaceOf(d), 1u);
}

TEST(ObjectPoolTest, FreshStorageIsAllOnes) {
  SpecificObjectPoolManager<Counted> manager;
  ObjectPool* pool = manager.AvailablePool();
  auto* specific = static_cast<SpecificObjectPool<Counted>*>(pool);
  auto* bytes = reinterpret_cast<Byte*>(specific->ElementAt(0));
  const size_t size = ObjectPool::kCapacity * sizeof(Counted);
  // Free places are poisoned: look at them with the poison lifted.
  UnpoisonMemory(bytes, size);
  for (UInt32 i = 0; i < size; ++i) ASSERT_EQ(bytes[i], 0xFF) << i;
  PoisonMemory(bytes, size, 0xFF);
  EXPECT_EQ(manager.SearchIndex(), 0);
  EXPECT_EQ(manager.PoolCount(), 1u);
}

#if defined(ZEL_HAS_ASAN)
TEST(ObjectPoolTest, ReleasedPlacesArePoisonedUntilTakenAgain) {
  Pools p;
  Counted* a = p.Make();
  Counted* b = p.Make();
  ASSERT_EQ(p.PlaceOf(a), 0u);
  // Place 5 was never taken (its address only: reading it would be reported).
  const Byte* never = reinterpret_cast<const Byte*>(a) + 5 * sizeof(Counted);
  EXPECT_TRUE(IsMemoryPoisoned(never));
  EXPECT_FALSE(IsMemoryPoisoned(a));
  EXPECT_FALSE(IsMemoryPoisoned(&b->m_payload[39]));
  b->DestroySelf();
  EXPECT_TRUE(IsMemoryPoisoned(b));
  EXPECT_TRUE(IsMemoryPoisoned(&b->m_payload[39]));
  // A sweep poisons what it releases as well.
  EXPECT_EQ(p.context.Pools().ReleaseUnmarked(), sizeof(Counted));
  EXPECT_TRUE(IsMemoryPoisoned(a));
  Counted* c = p.Make();
  EXPECT_FALSE(IsMemoryPoisoned(c));
  EXPECT_FALSE(IsMemoryPoisoned(&c->m_payload[39]));
  EXPECT_TRUE(c->IsValid());
}

TEST(ObjectPoolTest, ReadingAReleasedElementIsReported) {
  Pools p;
  Counted* a = p.Make();
  a->DestroySelf();
  EXPECT_DEATH((void)*static_cast<volatile char*>(&a->m_payload[0]), "use-after-poison");
}
#endif

TEST(ObjectPoolTest, AvailablePoolScansDownFromTheSearchIndex) {
  Pools p;
  std::vector<Counted*> made;
  for (int i = 0; i < 36; ++i) made.push_back(p.Make());
  ASSERT_EQ(p.Manager().PoolCount(), 3u);
  EXPECT_EQ(p.Manager().SearchIndex(), 2);
  made[3]->DestroySelf();   // pool 0 gets a free place
  made[30]->DestroySelf();  // pool 2 too, and becomes the cached pool
  Counted* refill = p.Make();
  EXPECT_EQ(refill->Pool(), p.Manager().PoolAt(2));  // the cached pool is full again
  EXPECT_EQ(p.Manager().AvailablePool(), p.Manager().PoolAt(0));
  EXPECT_EQ(p.Manager().SearchIndex(), 0);
  EXPECT_EQ(p.Manager().CachedPool(), p.Manager().PoolAt(0));
}

// The search for room does not look at pools that are known to be full
// again: a place freed below the floor lowers it, and a search that finds
// nothing raises it to the new pool. Without the floor each new pool costs a
// look at every pool before it.
TEST(ObjectPoolTest, TheSearchForRoomSkipsPoolsKnownToBeFull) {
  Pools p;
  std::vector<Counted*> made;
  for (int i = 0; i < 48; ++i) made.push_back(p.Make());
  ASSERT_EQ(p.Manager().PoolCount(), 4u);
  EXPECT_EQ(p.Manager().ScanFloor(), 3u);
  made[5]->DestroySelf();   // room in pool 0
  made[15]->DestroySelf();  // and in pool 1, the cached one
  EXPECT_EQ(p.Manager().ScanFloor(), 0u);
  EXPECT_EQ(p.Make()->Pool(), p.Manager().PoolAt(1));
  EXPECT_EQ(p.Make()->Pool(), p.Manager().PoolAt(0));
  // Every pool is full: the next element opens pool 4 and the floor moves up.
  ObjectPool* opened = p.Make()->Pool();
  ASSERT_EQ(p.Manager().PoolCount(), 5u);
  EXPECT_EQ(opened, p.Manager().PoolAt(4));
  EXPECT_EQ(p.Manager().ScanFloor(), 4u);
  made[40]->DestroySelf();  // room in pool 3, now the cached one
  EXPECT_EQ(p.Manager().ScanFloor(), 3u);
  EXPECT_EQ(p.Make()->Pool(), p.Manager().PoolAt(3));
  for (int i = 0; i < 11; ++i) EXPECT_EQ(p.Make()->Pool(), p.Manager().PoolAt(4));
  opened = p.Make()->Pool();
  ASSERT_EQ(p.Manager().PoolCount(), 6u);
  EXPECT_EQ(opened, p.Manager().PoolAt(5));
  EXPECT_EQ(p.Manager().ScanFloor(), 5u);
  // A sweep frees places anywhere.
  p.context.Pools().ReleaseUnmarked();
  EXPECT_EQ(p.Manager().ScanFloor(), 0u);
}

TEST(ObjectPoolTest, AFullManagerGrowsByOnePool) {
  Pools p;
  for (int i = 0; i < 12; ++i) p.Make();
  EXPECT_EQ(p.Manager().PoolCount(), 1u);
  Counted* next = p.Make();
  EXPECT_EQ(p.Manager().PoolCount(), 2u);
  EXPECT_EQ(next->Pool(), p.Manager().PoolAt(1));
  EXPECT_EQ(p.Manager().SearchIndex(), 1);
}

TEST(ObjectPoolTest, SweepDestroysUnmarkedAndClearsMarks) {
  Pools p;
  Counted* a = p.Make();
  Counted* b = p.Make();
  Counted* c = p.Make();
  b->KeepSingleAlive();
  EXPECT_EQ(p.context.Pools().ReleaseUnmarked(), 2 * sizeof(Counted));
  EXPECT_EQ(p.destroyed, 2);
  EXPECT_FALSE(b->IsKept());
  EXPECT_TRUE(b->IsValid());
  (void)a;
  (void)c;
  // The next sweep takes b as well; the manager keeps its pool.
  EXPECT_EQ(p.context.Pools().ReleaseUnmarked(), sizeof(Counted));
  EXPECT_EQ(p.Manager().PoolCount(), 1u);
  EXPECT_EQ(p.Manager().SearchIndex(), 0);
  EXPECT_EQ(p.context.Pools().ReleaseUnmarked(), 0u);
}

TEST(ObjectPoolTest, SweepOfADestroyedTakenPlaceFails) {
  Pools p;
  Counted* b = p.Make();
  // A destroyed mark on a taken place, as a stray destructor call leaves it.
  b->Corrupt();
  try {
    p.context.Pools().ReleaseUnmarked();
    FAIL();
  } catch (const LayoutAssertException& e) {
    EXPECT_STREQ(e.GetCondition(), "(IsValid())");
    EXPECT_STREQ(e.GetFunction(), "Release");
  }
  // Teardown skips the destroyed element without complaint.
}

TEST(ObjectPoolTest, AccountingOfAnEmptySetAndAFilledOne) {
  FakePaginationContext context;
  ObjectPoolSet& set = context.Pools();
  EXPECT_EQ(set.BytesInUse(), 0u);
  const UInt64 empty = set.FootprintBytes();
  EXPECT_EQ(empty, 288u + kPoolCount * 48u);
  int destroyed = 0;
  set.Create<Counted>(kPoolBox, &context, nullptr, &destroyed);
  EXPECT_EQ(set.BytesInUse(), sizeof(Counted));
  EXPECT_EQ(set.FootprintBytes(), empty + sizeof(SpecificObjectPool<Counted>));
  // Three pools: three times the first pool's size and 48.
  std::vector<Counted*> more;
  while (set.ManagerAt(kPoolBox)->PoolCount() < 3) more.push_back(set.Create<Counted>(kPoolBox, &context, nullptr, &destroyed));
  EXPECT_EQ(set.ManagerAt(kPoolBox)->FootprintBytes(), 3 * UInt64{sizeof(SpecificObjectPool<Counted>)} + 48);
}

// A pool that only reports its size, and a manager that makes them.
class SizedPool final : public ObjectPool {
 public:
  explicit SizedPool(UInt32 bytes) : m_bytes(bytes) {}
  UInt32 ElementSize() const override { return 0; }
  UInt32 FreeCount() const override { return 0; }
  void OnElementConstructed() override {}
  UInt64 Release() override { return 0; }
  UInt32 UsedCount() const override { return 0; }
  UInt32 Capacity() const override { return 0; }
  UInt32 PoolBytes() const override { return m_bytes; }
  void Recycle(iMutableElement*) override {}
  void* Take() override { return nullptr; }
  void DestroyAt(UInt32) override {}

 private:
  UInt32 m_bytes;
};

class SizedPoolManager final : public ObjectPoolManager {
 public:
  explicit SizedPoolManager(UInt32 bytes) : m_bytes(bytes) {}
  void CreatePool(UInt32, ObjectPool** cell) override {
    delete *cell;
    *cell = new SizedPool(m_bytes);
  }

 private:
  UInt32 m_bytes;
};

TEST(ObjectPoolTest, FootprintIsTheFirstPoolsSizeTimesThePoolsPlusTheManagersShare) {
  struct Case {
    UInt32 pool_bytes;
    UInt32 pools;
    UInt64 expected;
  };
  const Case cases[] = {{1000, 3, 3048}, {1000, 1, 1048}, {0, 4, 48}, {0xFFFFFFFFu, 2, 2 * 0xFFFFFFFFull + 48}, {7, 0, 48}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pool_bytes << " x " << c.pools);
    SizedPoolManager manager(c.pool_bytes);
    for (UInt32 i = 0; i < c.pools; ++i) manager.AddPool();
    EXPECT_EQ(manager.FootprintBytes(), c.expected);
  }
}

TEST(ObjectPoolTest, DestroyingAPoolRunsEachLiveDestructorOnce) {
  int destroyed = 0;
  {
    FakePaginationContext context;
    Counted* a = context.Pools().Create<Counted>(kPoolBox, &context, nullptr, &destroyed);
    context.Pools().Create<Counted>(kPoolBox, &context, a, &destroyed);
    Counted* c = context.Pools().Create<Counted>(kPoolBox, &context, nullptr, &destroyed);
    c->DestroySelf();
    EXPECT_EQ(destroyed, 1);
  }
  EXPECT_EQ(destroyed, 3);
}

TEST(ObjectPoolTest, ChecksOfLaidOutElements) {
  FakePaginationContext context;
  int destroyed = 0;
  Counted* a = context.Pools().Create<Counted>(kPoolBox, &context, nullptr, &destroyed);
  Counted* b = context.Pools().Create<Counted>(kPoolBox, &context, a, &destroyed);
  EXPECT_EQ(a->Sibling(), b);
  EXPECT_EQ(b->Previous(), a);
  EXPECT_LT(a->Serial(), b->Serial());
  EXPECT_THROW(a->SetSibling(a), LayoutAssertException);
  EXPECT_THROW(a->HandleNonPlacement(&context), LayoutAssertException);
  // Without a pool, DestroySelf has nothing to give the element back to.
  Counted loose(nullptr, nullptr, nullptr, &destroyed);
  EXPECT_THROW(loose.DestroySelf(), LayoutAssertException);
  b->DestroySelf();
  EXPECT_EQ(a->Sibling(), nullptr);
}

TEST(ObjectPoolTest, LinksKeepTheirInvariants) {
  FakePaginationContext context;
  int destroyed = 0;
  auto make = [&](iMutableElement* prev) {
    return context.Pools().Create<Counted>(kPoolBox, &context, prev, &destroyed);
  };
  auto condition = [](auto&& f) -> std::string {
    try {
      f();
    } catch (const LayoutAssertException& e) {
      return e.GetCondition();
    }
    return "";
  };
  Counted* a = make(nullptr);
  Counted* b = make(a);
  Counted* c = make(nullptr);
  // Linking the same sibling again changes nothing; none unlinks it.
  a->SetSibling(b);
  EXPECT_EQ(a->Sibling(), b);
  EXPECT_EQ(b->Previous(), a);
  a->SetSibling(nullptr);
  EXPECT_EQ(b->Previous(), nullptr);
  a->SetSibling(b);
  // A sibling that follows another element is not taken over quietly.
  EXPECT_EQ(condition([&] { c->SetSibling(b); }), "(!next->m_prev)");
  EXPECT_EQ(c->Sibling(), nullptr);
  // Breaking the bonds frees both neighbours.
  Counted* d = make(b);
  b->BreakBonds();
  EXPECT_EQ(a->Sibling(), nullptr);
  EXPECT_EQ(d->Previous(), nullptr);
  EXPECT_EQ(b->Sibling(), nullptr);
  EXPECT_EQ(b->Previous(), nullptr);
  // The end of a chain: laid-out elements only without a context.
  c->SetSibling(d);
  EXPECT_EQ(LastOfChain(c, nullptr), d);
  EXPECT_EQ(LastOfChain(nullptr, nullptr), nullptr);
  // Releasing a chain stops at its end, each element once.
  const int before = destroyed;
  DestroyChain(c);
  EXPECT_EQ(destroyed, before + 2);
  EXPECT_EQ(condition([&] { a->SetSibling(a); }), "(sibling != this)");
}

TEST(ObjectPoolTest, ReleasingAnElementLeavesNoLinkIntoItsPlace) {
  FakePaginationContext context;
  int destroyed = 0;
  Counted* a = context.Pools().Create<Counted>(kPoolBox, &context, nullptr, &destroyed);
  Counted* b = context.Pools().Create<Counted>(kPoolBox, &context, a, &destroyed);
  Counted* c = context.Pools().Create<Counted>(kPoolBox, &context, b, &destroyed);
  b->DestroySelf();
  EXPECT_EQ(a->Sibling(), nullptr);
  EXPECT_EQ(c->Previous(), nullptr);
  // Both can be linked again, to each other.
  a->SetSibling(c);
  EXPECT_EQ(c->Previous(), a);
  // A sweep that releases the whole chain walks no stale link.
  EXPECT_EQ(context.Pools().ReleaseUnmarked(), 2 * sizeof(Counted));
  EXPECT_EQ(destroyed, 3);
}

TEST(ObjectPoolTest, TypesKeepTheirSlots) {
  FakePaginationContext context;
  context.Pools().Manager<NullElement>(kPoolNullElement);
  EXPECT_THROW(context.Pools().Manager<test::StubLaidOut>(kPoolNullElement), LayoutAssertException);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
