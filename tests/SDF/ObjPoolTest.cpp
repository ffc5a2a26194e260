// The pooled blocks of the object model: size classes, reuse, the cap on
// kept blocks, and objects and dictionaries that live across threads.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "SDF/ObjPool.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

using namespace zel;
using namespace zel::SDF;

TEST(NodeCache, ClassesCoverSixteenBytesEach) {
  struct Case {
    std::size_t size;
    std::size_t cls;
  } cases[] = {
      {0, 0}, {1, 0}, {16, 0}, {17, 1}, {32, 1}, {33, 2}, {112, 6}, {113, 7}, {128, 7}, {129, NodeCache::kClasses},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(NodeCache::ClassOf(c.size), c.cls);
  }
}

TEST(NodeCache, GivenBlockServesEveryRequestOfItsClass) {
  NodeCache cache;
  // A block taken for 17 bytes holds the whole class (32): a block of the
  // class may later serve any request of it.
  auto* block = static_cast<unsigned char*>(cache.Take(17));
  std::memset(block, 0xA5, 32);
  cache.Give(block, 17);
  EXPECT_EQ(cache.Kept(32), 1u);
  // The next request of another class does not get it.
  void* other = cache.Take(33);
  EXPECT_NE(other, block);
  cache.Give(other, 33);
  auto* again = static_cast<unsigned char*>(cache.Take(32));
  EXPECT_EQ(again, block);
  std::memset(again, 0x5A, 32);
  EXPECT_EQ(cache.Kept(32), 0u);
  cache.Give(again, 32);
  cache.ReleaseAll();
  EXPECT_EQ(cache.Kept(32), 0u);
  EXPECT_EQ(cache.Kept(48), 0u);
}

TEST(NodeCache, KeepsNoMoreThanItsCapAndNoLargeBlocks) {
  NodeCache cache;
  // The cap counts the bytes of every class together: 64-byte blocks fill
  // part of it, 32-byte blocks the rest. These blocks come from the heap,
  // not from this cache, so the cap stays at its floor.
  const std::size_t sixty_fours = NodeCache::kMaxKeptBytes / 64 / 4;
  const std::size_t thirty_twos = (NodeCache::kMaxKeptBytes - sixty_fours * 64) / 32;
  std::vector<void*> big, small;
  for (std::size_t i = 0; i < sixty_fours; ++i) big.push_back(::operator new(64));
  for (std::size_t i = 0; i < thirty_twos + 10; ++i) small.push_back(::operator new(32));
  for (void* b : big) cache.Give(b, 64);
  for (void* b : small) cache.Give(b, 24);
  EXPECT_EQ(cache.KeptCap(), NodeCache::kMaxKeptBytes);
  EXPECT_EQ(cache.Kept(64), sixty_fours);
  EXPECT_EQ(cache.Kept(24), thirty_twos);
  // A block taken makes room for one of its class again.
  void* again = cache.Take(20);
  EXPECT_EQ(cache.Kept(24), thirty_twos - 1);
  cache.Give(again, 20);
  EXPECT_EQ(cache.Kept(24), thirty_twos);
  void* large = cache.Take(NodeCache::kLargestPooled + 1);
  cache.Give(large, NodeCache::kLargestPooled + 1);
  EXPECT_EQ(cache.Kept(NodeCache::kLargestPooled + 1), 0u);
  cache.Give(nullptr, 24);
  EXPECT_EQ(cache.Kept(24), thirty_twos);
  // The destructor hands the kept blocks back (a leak check sees none).
}

TEST(NodeCache, CapGrowsWithWhatTheCacheTookFromTheHeap) {
  // A cache that made more blocks than the floor keeps every one of them
  // for its next round, and a second round takes nothing from the heap.
  NodeCache cache;
  const std::size_t blocks = NodeCache::kMaxKeptBytes / 32 + 1000;
  std::vector<void*> taken;
  for (std::size_t i = 0; i < blocks; ++i) taken.push_back(cache.Take(24));
  EXPECT_EQ(cache.KeptCap(), blocks * 32);
  for (void* b : taken) cache.Give(b, 24);
  EXPECT_EQ(cache.Kept(24), blocks);
  for (void*& b : taken) b = cache.Take(24);
  EXPECT_EQ(cache.Kept(24), 0u);
  EXPECT_EQ(cache.KeptCap(), blocks * 32);
  for (void* b : taken) cache.Give(b, 24);
  // The cap never passes its ceiling, however much the cache made.
  NodeCache ceiling;
  const std::size_t many = NodeCache::kMaxKeptCap / 128 + 100;
  std::vector<void*> made;
  for (std::size_t i = 0; i < many; ++i) made.push_back(ceiling.Take(128));
  EXPECT_EQ(ceiling.KeptCap(), NodeCache::kMaxKeptCap);
  for (void* b : made) ceiling.Give(b, 128);
  EXPECT_EQ(ceiling.Kept(128), NodeCache::kMaxKeptCap / 128);
}

TEST(NodeCache, AllocatorServesMapsAndVectors) {
  std::map<int, int, std::less<int>, NodeAllocator<std::pair<const int, int>>> map;
  for (int i = 0; i < 1000; ++i) map[i * 7 % 1000] = i;
  EXPECT_EQ(map.size(), 1000u);
  EXPECT_EQ(map.begin()->first, 0);
  // Requests of more than one element go to the heap as they are.
  std::vector<double, NodeAllocator<double>> numbers(300, 1.5);
  numbers.push_back(2.5);
  EXPECT_EQ(numbers.size(), 301u);
  EXPECT_EQ(numbers.back(), 2.5);
}

// Objects made on one thread and released on another: each thread's lists
// take what it frees, and the objects stay intact meanwhile.
TEST(NodeCache, ObjectsCrossThreads) {
  std::vector<ObjPtr> made(8);
  std::thread maker([&] {
    for (ObjPtr& p : made) {
      ObjPtr dict(new Dict());
      for (int i = 0; i < 50; ++i) {
        const std::string key = "K" + std::to_string(i);
        dict->PutNew<Number>(key.c_str(), i);
        dict->PutNew<Name>((key + "n").c_str(), "Type");
      }
      p = std::move(dict);
    }
  });
  maker.join();
  std::thread releaser([&] {
    for (ObjPtr& p : made) {
      ASSERT_EQ(p->Size(), 100u);
      EXPECT_EQ(p->FindObj("K49")->GetNumber(), 49);
      EXPECT_STREQ(p->FindObj("K0n")->GetName(), "Type");
      p.reset();
    }
  });
  releaser.join();
  // This thread reuses what it frees, with no mix-up of sizes between kinds.
  for (int round = 0; round < 3; ++round) {
    RefCountedPtr<SDFDoc> doc(new SDFDoc());
    Indirect* array = doc->CreateIndirectArray();
    for (int i = 0; i < 200; ++i) {
      if (i % 3 == 0) array->PushBackNew<Number>(i);
      else if (i % 3 == 1) array->PushBackNew<Name>("Length");
      else array->PushBack(ObjPtr(new Str(reinterpret_cast<const Byte*>("abc"), 3)));
    }
    ASSERT_EQ(array->Size(), 200u);
    EXPECT_EQ(array->GetAt(198)->GetNumber(), 198);
    EXPECT_STREQ(array->GetAt(197)->GetAsPDFText().c_str(), "abc");
    EXPECT_STREQ(array->GetAt(199)->GetName(), "Length");
  }
}

// The inline entry points work on the calling thread's lists: a block
// freed is kept there and is the next one handed out for its class. Builds
// that take every block from the heap have no lists to look at.
TEST(NodeCache, ThreadEntryPointsKeepAndReuseBlocks) {
  FreeNode(AllocateNode(40), 40);
  NodeCache* cache = t_node_cache;
  if (!cache) GTEST_SKIP() << "blocks come from the heap in this build";
  void* first = AllocateNode(40);
  const UInt32 kept = cache->Kept(40);
  FreeNode(first, 40);
  EXPECT_EQ(cache->Kept(40), kept + 1);
  EXPECT_EQ(AllocateNode(33), first);
  EXPECT_EQ(cache->Kept(40), kept);
  FreeNode(first, 48);
  // Unpooled sizes and null pass by the lists.
  FreeNode(nullptr, 40);
  EXPECT_EQ(cache->Kept(40), kept + 1);
  void* large = AllocateNode(NodeCache::kLargestPooled + 8);
  FreeNode(large, NodeCache::kLargestPooled + 8);
  EXPECT_EQ(cache->Kept(40), kept + 1);
}

// A thread's lists end before the thread's later destructors run; objects
// those destructors free then go to the heap, not to lists that are gone.
TEST(NodeCache, ObjectsFreedAfterTheThreadsListsEnd) {
  struct Holder {
    ObjPtr obj;
    bool* lists_gone;
    ~Holder() {
      *lists_gone = t_node_cache == nullptr;
      obj.reset();
    }
  };
  bool lists_gone = false;
  bool pooled = false;
  std::thread worker([&] {
    // Made before the thread's first block, so destroyed after its lists.
    static thread_local Holder holder{nullptr, &lists_gone};
    ObjPtr dict(new Dict());
    for (int i = 0; i < 20; ++i) dict->PutNew<Number>(("K" + std::to_string(i)).c_str(), i);
    pooled = t_node_cache != nullptr;
    holder.obj = std::move(dict);
  });
  worker.join();
  EXPECT_TRUE(lists_gone || !pooled);
}
