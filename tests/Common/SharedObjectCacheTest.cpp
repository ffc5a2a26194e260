/*
 * Checks a cache that finds shared objects by name and evicts the least recently used ones once
 * their summed sizes exceed a capacity. Names and objects are tracked separately: several names
 * can lead to one object, and a name whose object has gone stays until a lookup drops it. The
 * cache only shares ownership, so an evicted object lives on while a caller holds it. Blob reports
 * a chosen size and counts live instances, which lets tests compare the cache's totals with what
 * really exists.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Common/SharedObjectCache.h"

namespace zel {
namespace {

struct Blob {
  // Shared by all tests in the process and atomic because the threaded test creates and destroys
  // blobs concurrently.
  static std::atomic<int> alive;
  explicit Blob(UInt32 size) : m_size(size) { ++alive; }
  ~Blob() { --alive; }
  UInt32 GetSize() const { return m_size; }
  UInt32 m_size;
};
std::atomic<int> Blob::alive{0};

using Cache = SharedObjectCache<Blob>;
std::shared_ptr<Blob> Make(UInt32 size) { return std::make_shared<Blob>(size); }

TEST(SharedObjectCache, CapacityZeroIsOne) {
  Cache c(0);
  EXPECT_EQ(1u, c.GetCapacity());
  c.Put("a", Make(1));
  c.Put("b", Make(1));
  EXPECT_EQ(1u, c.GetObjectCount());  // the second evicts the first
  EXPECT_FALSE(c.Find("a"));
  EXPECT_TRUE(c.Find("b"));
}

TEST(SharedObjectCache, EvictsLeastRecentlyUsed) {
  for (bool touch_a : {false, true}) {
    SCOPED_TRACE(touch_a);
    Cache c(100);
    auto a = Make(40), b = Make(40), cc = Make(40);
    c.Put("A", a);
    c.Put("B", b);
    EXPECT_EQ(80u, c.GetTotal());
    if (touch_a) {
      // The lookup itself counts as a use. It makes B the oldest, so adding C, which would bring
      // the total to 120, evicts B instead of A.
      EXPECT_EQ(a, c.Find("A"));
    }
    c.Put("C", cc);
    EXPECT_EQ(80u, c.GetTotal());
    EXPECT_EQ(2u, c.GetObjectCount());
    EXPECT_EQ(touch_a ? a : nullptr, c.Find("A"));
    EXPECT_EQ(touch_a ? nullptr : b, c.Find("B"));
    EXPECT_EQ(cc, c.Find("C"));
  }
}

TEST(SharedObjectCache, OversizedObjectClearsTheCache) {
  Cache c(100);
  c.Put("a", Make(30));
  c.Put("b", Make(30));
  auto big = Make(150);
  // At 150 the object exceeds the budget of 100 by itself. Everything else is evicted, but the new
  // object is still kept, so the total may exceed the capacity while a single object is cached.
  c.Put("big", big);
  EXPECT_EQ(150u, c.GetTotal());
  EXPECT_EQ(1u, c.GetObjectCount());
  EXPECT_EQ(big, c.Find("big"));
  EXPECT_FALSE(c.Find("a"));
  c.Put("c", Make(10));  // everything above the budget goes
  EXPECT_EQ(10u, c.GetTotal());
  EXPECT_FALSE(c.Find("big"));
}

TEST(SharedObjectCache, StaleNamesAreDroppedOnLookup) {
  Cache c(100);
  c.Put("A", Make(60));
  c.Put("B", Make(60));
  // B has already pushed out A's object, since 60 + 60 is over 100, yet both names are still
  // listed. The failed lookup below removes the stale one.
  EXPECT_EQ(2u, c.GetNameCount());
  EXPECT_FALSE(c.Find("A"));
  EXPECT_EQ(1u, c.GetNameCount());
  EXPECT_FALSE(c.Find("never put"));
  EXPECT_FALSE(c.Find(""));
}

TEST(SharedObjectCache, SecondNameReusesTheSlot) {
  Cache c(100);
  auto a = Make(40), b = Make(40);
  c.Put("A", a);
  c.Put("B", b);
  c.Put("A2", a);  // no size added, and A counts as just used
  EXPECT_EQ(80u, c.GetTotal());
  EXPECT_EQ(2u, c.GetObjectCount());
  // The total would be 120, so one object must go. Putting A2 refreshed the object shared with A,
  // which leaves B as the oldest.
  c.Put("C", Make(40));
  EXPECT_EQ(a, c.Find("A"));
  EXPECT_EQ(a, c.Find("A2"));
  EXPECT_FALSE(c.Find("B"));
}

TEST(SharedObjectCache, ReplacingAnObjectMakesOtherNamesStale) {
  Cache c(1000);
  auto a = Make(40), b = Make(70);
  c.Put("X", a);
  c.Put("Y", a);
  c.Put("X", b);
  // X was the name being replaced, so its old object leaves the cache and the total goes from 40
  // to 70. Y pointed to that object and finds nothing now.
  EXPECT_EQ(70u, c.GetTotal());
  EXPECT_EQ(1u, c.GetObjectCount());
  EXPECT_EQ(b, c.Find("X"));
  EXPECT_FALSE(c.Find("Y"));
  // Putting a once more under a fresh name caches it anew.
  c.Put("Y", a);
  EXPECT_EQ(110u, c.GetTotal());
  EXPECT_EQ(a, c.Find("Y"));
}

TEST(SharedObjectCache, RenamingToAnObjectCachedElsewhere) {
  Cache c(1000);
  auto a = Make(40), b = Make(70);
  c.Put("A", a);
  c.Put("B", b);
  c.Put("A", b);  // b is cached already: the name follows it
  // The object of 40 first put as A stays cached although that name no longer leads to it, so the
  // total remains 40 + 70.
  EXPECT_EQ(110u, c.GetTotal());
  EXPECT_EQ(2u, c.GetObjectCount());
  EXPECT_EQ(b, c.Find("A"));
  EXPECT_EQ(b, c.Find("B"));
  c.Put("big", Make(1000));  // evicts both; the totals must come out even
  EXPECT_EQ(1000u, c.GetTotal());
  EXPECT_EQ(1u, c.GetObjectCount());
  EXPECT_FALSE(c.Find("A"));
}

TEST(SharedObjectCache, EmptyNameOrPointerChangesNothing) {
  Cache c(100);
  c.Put("", Make(10));
  c.Put("a", nullptr);
  EXPECT_EQ(0u, c.GetNameCount());
  EXPECT_EQ(0u, c.GetObjectCount());
  EXPECT_EQ(0u, c.GetTotal());
}

TEST(SharedObjectCache, ManyObjectsReuseFreedSlots) {
  Cache c(10 * 64);
  std::vector<std::shared_ptr<Blob>> kept;
  for (int i = 0; i < 500; ++i) {
    auto b = Make(64);
    c.Put("n" + std::to_string(i), b);
    // Keeps the blobs of i = 0, 50, up to 450. All ten are older than the last ten puts, so they
    // are evicted by the end and 10 + 10 blobs are alive.
    if (i % 50 == 0) kept.push_back(b);
    EXPECT_LE(c.GetTotal(), 640u);
  }
  EXPECT_EQ(10u, c.GetObjectCount());
  for (int i = 490; i < 500; ++i) EXPECT_TRUE(c.Find("n" + std::to_string(i)));
  // Evicted objects that callers still hold are alive; the rest are gone.
  EXPECT_EQ(static_cast<int>(10 + kept.size()), Blob::alive.load());
}

TEST(SharedObjectCache, OwnerSerialisedUseFromThreads) {
  const int alive_before = Blob::alive.load();
  {
    Cache c(4096);
    // Every use of the cache while the threads run happens under this lock, held by the user of
    // the cache.
    std::mutex lock;
    std::vector<std::thread> threads;
    std::atomic<int> hits{0};
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        std::mt19937 rng(t);
        std::vector<std::shared_ptr<Blob>> held;
        for (int i = 0; i < 2000; ++i) {
          const std::string name = "k" + std::to_string(rng() % 64);
          std::shared_ptr<Blob> found;
          {
            std::lock_guard<std::mutex> g(lock);
            found = c.Find(name);
            // Lookup and insertion share one hold of the lock, so two threads cannot both miss a
            // name and put two objects under it.
            if (!found) {
              found = Make(64 + rng() % 512);
              c.Put(name, found);
            }
            ASSERT_LE(c.GetTotal(), 4096u + 576u);
          }
          // An object is either found or made, so each pass counts once and the sum must be 4 *
          // 2000.
          if (found) ++hits;
          // Objects stay usable after the cache drops them.
          held.push_back(found);
          if (held.size() > 8) held.erase(held.begin());
          EXPECT_GE(held.back()->GetSize(), 64u);
        }
      });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(4 * 2000, hits.load());
    std::lock_guard<std::mutex> g(lock);
    // The held vectors ended with their threads, so the only blobs left beyond the starting number
    // are those the cache owns.
    EXPECT_EQ(alive_before + static_cast<int>(c.GetObjectCount()), Blob::alive.load());
  }
  EXPECT_EQ(alive_before, Blob::alive.load());
}

}  // namespace
}  // namespace zel
