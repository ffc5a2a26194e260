/*
 * Tests an open-addressing hash table and ObjHashSet, the set of marked objects built on it. The
 * number of slots is a power of two and the keys fill less than half of them, so a search for an
 * absent key ends at an empty slot. Empty slots are recognised by a reserved key, which therefore
 * cannot be stored. Rehash takes a number of keys, not slots, and inserting grows the table by
 * itself.
 */
#include <gtest/gtest.h>

#include <random>
#include <unordered_map>
#include <vector>

#include "Common/AlignedBufferStorage.h"
#include "Common/HashTableProbing.h"
#include "Common/ObjHashSet.h"

namespace zel {
namespace {

using Table32 = HashTableProbing<UInt32, UInt32>;
using TableByte = HashTableProbing<UInt32, UInt8>;

TEST(HashTableProbing, EntryLayout) {
  EXPECT_EQ(8u, sizeof(Table32::Entry));
  // The one-byte value is padded to the alignment of the key, so it saves no space. The smallest
  // table is 128 bytes either way, as 16 entries of 8 bytes or 8 entries of 16.
  EXPECT_EQ(8u, sizeof(TableByte::Entry));
  EXPECT_EQ(16u, Table32::kMinEntries);
  if (sizeof(void*) == 8) {
    EXPECT_EQ(16u, sizeof(ObjHashSet::Table::Entry));
    EXPECT_EQ(8u, ObjHashSet::Table::kMinEntries);
  }
  EXPECT_EQ(0xFFFFFFFFu, Table32::EmptyKey());
}

TEST(HashTableProbing, RehashSizes) {
  struct Case {
    UInt32 keys;
    UInt32 slots;
  };
  // The size is the first power of two that is at least twice the keys, and never below 16: 8 keys
  // fit 16 slots, 9 need 18 and get 32, and 129 need 258 and get 512.
  const Case cases[] = {{1, 16}, {5, 16}, {8, 16}, {9, 32}, {100, 256}, {128, 256}, {129, 512}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Table32 t;
    t.Rehash(c.keys);
    EXPECT_EQ(c.slots, t.GetTableSize());
    EXPECT_EQ(0u, t.GetKeyCount());
  }
  Table32 t;
  // A request for 0 keys means one step of growth, first to the minimum and then to double the
  // size.
  t.Rehash(0);
  EXPECT_EQ(16u, t.GetTableSize());
  t.Rehash(0);
  EXPECT_EQ(32u, t.GetTableSize());
  t.Rehash(3);  // never shrinks
  EXPECT_EQ(32u, t.GetTableSize());
  HashTableProbing<const int*, UInt8> p;
  p.Rehash(1);
  EXPECT_EQ(sizeof(void*) == 8 ? 8u : 16u, p.GetTableSize());
}

TEST(HashTableProbing, GrowsBeforeHalfFull) {
  Table32 t;
  t.Rehash(5);
  for (UInt32 k = 0; k < 7; ++k) t.FindOrInsert(k * 3) = k + 100;
  EXPECT_EQ(16u, t.GetTableSize());
  EXPECT_EQ(7u, t.GetKeyCount());
  // An eighth key would fill half of the 16 slots, so the table doubles first. The seven earlier
  // entries must move to their new slots with their values.
  t.FindOrInsert(999) = 5;
  EXPECT_EQ(32u, t.GetTableSize());
  EXPECT_EQ(8u, t.GetKeyCount());
  for (UInt32 k = 0; k < 7; ++k) {
    ASSERT_NE(nullptr, t.Find(k * 3));
    EXPECT_EQ(k + 100, *t.Find(k * 3));
  }
  EXPECT_EQ(5u, *t.Find(999));
}

TEST(HashTableProbing, TriangularProbeSlots) {
  Table32 t;
  t.Rehash(5);
  // Multiples of 16 all start at slot 0 of a table with 16 slots. The step grows by one each time,
  // which gives offsets 1, 1 + 2 = 3 and 3 + 3 = 6, and the next would be 10.
  t.FindOrInsert(0) = 10;
  t.FindOrInsert(16) = 11;
  t.FindOrInsert(32) = 12;
  t.FindOrInsert(48) = 13;  // offsets 1, 3, 6 from slot 0
  const Table32::Entry* e = t.Entries();
  EXPECT_EQ(0u, e[0].key);
  EXPECT_EQ(16u, e[1].key);
  EXPECT_EQ(32u, e[3].key);
  EXPECT_EQ(48u, e[6].key);
  EXPECT_EQ(Table32::EmptyKey(), e[2].key);
  EXPECT_EQ(0u, e[2].value);
  EXPECT_EQ(12u, *t.Find(32));
  EXPECT_EQ(nullptr, t.Find(64));  // ends at the empty slot 10
}

TEST(HashTableProbing, FindOrInsertKeepsValuesAndRejectsEmptyKey) {
  Table32 t;
  EXPECT_EQ(nullptr, t.Find(7));  // no storage at all
  EXPECT_FALSE(t.HasStorage());
  t.FindOrInsert(7) = 70;         // a table without storage gets the smallest one
  EXPECT_EQ(16u, t.GetTableSize());
  // A key that is present keeps its value, while a new one starts at 0.
  EXPECT_EQ(70u, t.FindOrInsert(7));
  EXPECT_EQ(1u, t.GetKeyCount());
  EXPECT_EQ(0u, t.FindOrInsert(8));
  // A stored empty key could not be told from a free slot, so inserting it throws, whereas looking
  // it up simply finds nothing. Neither changes the count of 2.
  EXPECT_THROW(t.FindOrInsert(Table32::EmptyKey()), Common::Exception);
  EXPECT_EQ(nullptr, t.Find(Table32::EmptyKey()));
  EXPECT_EQ(2u, t.GetKeyCount());
}

TEST(HashTableProbing, ClearKeepsStorage) {
  Table32 t;
  t.Rehash(100);
  for (UInt32 k = 1; k <= 50; ++k) t.FindOrInsert(k);
  t.Clear();
  EXPECT_EQ(256u, t.GetTableSize());
  EXPECT_EQ(0u, t.GetKeyCount());
  // The slots are reused, so the old entries must be gone from them and not merely left out of the
  // count.
  EXPECT_EQ(nullptr, t.Find(1));
  t.FindOrInsert(1) = 3;
  EXPECT_EQ(3u, *t.Find(1));
}

TEST(HashTableProbing, MatchesAReferenceMapUnderGrowth) {
  // The fixed seed makes a failure repeatable.
  std::mt19937 rng(1234);
  Table32 t;
  t.Rehash(4);
  std::unordered_map<UInt32, UInt32> ref;
  // One key in three is a multiple of 16, so these collide in their low bits. The others are
  // random, and the modulus keeps them at 0xFFFFFFFD or below, short of the empty key.
  for (int i = 0; i < 20000; ++i) {
    // Mix of clustered and spread keys; all but the empty marker.
    UInt32 k = (i % 3 == 0) ? static_cast<UInt32>(i * 16) : rng() % 0xFFFFFFFEu;
    UInt32 v = rng();
    t.FindOrInsert(k) = v;
    ref[k] = v;
    ASSERT_LT(t.GetKeyCount() * 2, t.GetTableSize());
  }
  EXPECT_EQ(ref.size(), t.GetKeyCount());
  for (const auto& [k, v] : ref) {
    const UInt32* found = t.Find(k);
    ASSERT_NE(nullptr, found) << k;
    EXPECT_EQ(v, *found);
  }
  UInt32 visited = 0;
  t.ForEach([&](UInt32 k, UInt32 v) {
    ++visited;
    // at() throws for a key that the reference map lacks, so an entry made up by the table cannot
    // pass unnoticed.
    EXPECT_EQ(ref.at(k), v);
  });
  EXPECT_EQ(ref.size(), visited);
  for (int i = 0; i < 2000; ++i) {
    UInt32 k = rng();
    // A random key may happen to be in the map or be the reserved one, and neither belongs in this
    // check.
    if (ref.count(k) == 0 && k != Table32::EmptyKey()) {
      EXPECT_EQ(nullptr, t.Find(k));
    }
  }
}

TEST(HashTableProbing, CapacityLimitLeavesTableUnchanged) {
  Table32 t;
  t.Rehash(5);
  t.FindOrInsert(3) = 4;
  // 2^29 eight-byte entries are 4 GiB, above the 0xFFFFF000-byte limit.
  for (UInt32 keys : {0x10000000u, 0x80000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(keys);
    try {
      t.Rehash(keys);
      ADD_FAILURE() << "no exception";
    } catch (const StorageCapacityException& e) {
      // Text, line and names are compared literally, so changing any of them in the storage class
      // breaks this test.
      EXPECT_STREQ("HaveEnoughBytes(new_cap, tItemMover::kItemBytes)", e.GetCondition());
      EXPECT_EQ(71, e.GetLine());
      EXPECT_STREQ("AlignedBufferStorage", e.GetFileName());
      EXPECT_STREQ("GrowHeapArray", e.GetFunction());
      EXPECT_STREQ("required buffer exceeds maximum size", e.GetMessage());
    }
    // The limit has to be checked before the old storage is touched, so that the entries survive a
    // refused request.
    EXPECT_EQ(16u, t.GetTableSize());
    EXPECT_EQ(4u, *t.Find(3));
  }
}

TEST(ObjHashSet, MarkKeepsTheClearCount) {
  // Any distinct addresses do as keys; the objects are never touched.
  alignas(16) static char objects[4][16];
  auto obj = [](int i) { return reinterpret_cast<const SDF::Obj*>(objects[i]); };
  ObjHashSet set;
  set.Reserve(4);
  // Marking an object that is not in the set adds it already marked, so the clear count, the
  // number of unmarked members, stays at 0.
  set.Mark(obj(0));
  set.Mark(obj(0));
  EXPECT_EQ(0u, set.GetClearCount());
  EXPECT_TRUE(set.IsMarked(obj(0)));
  EXPECT_EQ(1u, set.Size());

  set.Add(obj(1));
  set.Add(obj(2));
  set.Add(obj(1));
  // Objects 1 and 2 are new and unmarked, and adding 1 again does not count twice.
  EXPECT_EQ(2u, set.GetClearCount());
  EXPECT_FALSE(set.IsMarked(obj(1)));
  set.Mark(obj(1));
  EXPECT_EQ(1u, set.GetClearCount());
  set.Mark(obj(1));
  EXPECT_EQ(1u, set.GetClearCount());
  set.Add(obj(0));  // a marked member keeps its flag
  EXPECT_TRUE(set.IsMarked(obj(0)));
  EXPECT_EQ(1u, set.GetClearCount());
  EXPECT_FALSE(set.Contains(obj(3)));
  EXPECT_EQ(3u, set.Size());

  // Unmarking keeps the member and counts it clear again; only marked
  // members are visited.
  set.Unmark(obj(0));
  set.Unmark(obj(0));
  // Object 3 was never added, so unmarking it must neither insert it nor change a count. The
  // second call for object 0 has no effect either.
  set.Unmark(obj(3));
  // Objects 0 and 2 are now clear and 1 is marked, and the two counts add up to the size of 3.
  EXPECT_EQ(2u, set.GetClearCount());
  EXPECT_EQ(1u, set.GetMarkedCount());
  std::vector<const SDF::Obj*> marked;
  set.ForEachMarked([&](const SDF::Obj* o) { marked.push_back(o); });
  EXPECT_EQ(marked, std::vector<const SDF::Obj*>{obj(1)});
  set.Mark(obj(0));
  EXPECT_EQ(1u, set.GetClearCount());
}

}  // namespace
}  // namespace zel
