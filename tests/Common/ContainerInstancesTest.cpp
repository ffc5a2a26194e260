// The container instances the library keeps its state in: first capacities
// and limits per item type, the resize and clear rules of the inline-first
// strings, and the rehash sizes of the object set.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Common/AlignedBufferStorage.h"
#include "Common/ObjHashSet.h"
#include "Common/StackBackedStorage.h"
#include "Common/StackBackedString.h"

namespace zel {
namespace {

// Only the size matters here: pointer and length take 16 bytes with padding where pointers have 8
// bytes, and 8 bytes where they have 4.
struct TextView {
  const char* text;
  UInt32 length;
};
struct ObjPair {
  const void* first;
  const void* second;
};

// Reads the capacity after one item, because it is the first insertion that sets it.
template <typename T>
std::pair<UInt32, UInt32> FirstCapacityAndLimit() {
  AlignedBufferStorage<T> s;
  s.EmplaceBack();
  return {s.Capacity(), AlignedBufferStorage<T>::kMaxItems};
}

// Both figures follow from the item size: 128 bytes for the first block and 0xFFFFF000 bytes at
// most. Four-byte items thus start at 128 / 4 = 32 and end at 0x3FFFFC00. The pointer-based rows
// switch on sizeof(void*) for that reason.
TEST(ContainerInstances, FirstCapacitiesAndLimits) {
  struct Case {
    const char* instance;
    std::pair<UInt32, UInt32> got;
    UInt32 first, limit;
  } cases[] = {
      {"byte buffer", FirstCapacityAndLimit<Byte>(), 128, 0xFFFFF000u},
      {"code array", FirstCapacityAndLimit<UInt32>(), 32, 0x3FFFFC00u},
      {"owned-block array", FirstCapacityAndLimit<void*>(), sizeof(void*) == 8 ? 16u : 32u,
       sizeof(void*) == 8 ? 0x1FFFFE00u : 0x3FFFFC00u},
      {"text-view array", FirstCapacityAndLimit<TextView>(), sizeof(void*) == 8 ? 8u : 16u,
       sizeof(void*) == 8 ? 0xFFFFF00u : 0x1FFFFE00u},
      {"object-pair array", FirstCapacityAndLimit<ObjPair>(), sizeof(void*) == 8 ? 8u : 16u,
       sizeof(void*) == 8 ? 0xFFFFF00u : 0x1FFFFE00u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.instance);
    EXPECT_EQ(c.got.first, c.first);
    EXPECT_EQ(c.got.second, c.limit);
  }
  // String arrays hold stack-backed strings of 16 inline bytes.
  AlignedBufferStorage<StackBackedString<16>> strings;
  strings.EmplaceBack("first");
  // 128 / 40 is 3.2, yet the first capacity is 4, so it is rounded up; the limit is 4294963200 /
  // 40 = 107374080. Where the type has another size, these figures do not apply.
  if (sizeof(StackBackedString<16>) == 40) {
    EXPECT_EQ(strings.Capacity(), 4u);
    EXPECT_EQ((AlignedBufferStorage<StackBackedString<16>>::kMaxItems), 107374080u);
  }
  // Growing to ten items moves strings of both kinds: "first" sits in its inline bytes, while 20
  // to 28 characters exceed the 16 available.
  for (int i = 0; i < 9; ++i) strings.EmplaceBack(std::string(20 + i, 'x').c_str());
  EXPECT_EQ(strings.Data()[0].View().ToStdString(), "first");
  EXPECT_EQ(strings.Data()[9].Length(), 28u);
}

TEST(ContainerInstances, StringResizeZeroesWhatItGivesUp) {
  StackBackedString<256> s("abcdefghij");
  s.Resize(4);
  EXPECT_EQ(s.View().ToStdString(), "abcd");
  for (int i = 4; i < 10; ++i) EXPECT_EQ(s.Data()[i], '\0') << i;
  s.Resize(10);
  ASSERT_EQ(s.Length(), 10u);
  // Eleven bytes are compared to include the terminator at index 10. Growing again exposes zeros
  // and not the old "efghij".
  EXPECT_EQ(std::memcmp(s.Data(), "abcd\0\0\0\0\0\0\0", 11), 0);
  EXPECT_FALSE(s.UsesHeap());

  // Growing past the inline area doubles it and leaves zeros behind the text.
  s.Resize(300);
  EXPECT_TRUE(s.UsesHeap());
  EXPECT_EQ(s.CapacityBytes(), 512u);
  EXPECT_EQ(std::memcmp(s.Data(), "abcd", 4), 0);
  for (UInt32 i = 4; i < 512; ++i) ASSERT_EQ(s.Data()[i], '\0') << i;
  // The failed resize must leave the length of 300 as it was.
  EXPECT_THROW(s.Resize(0xFFFFF000u), Common::BadAllocException);
  EXPECT_EQ(s.Length(), 300u);
}

TEST(ContainerInstances, SmallStorageClearFrom) {
  StackBackedStorage<Byte, 8> s;
  for (Byte b = 1; b <= 8; ++b) s.PushBack(b);
  // The argument is the index of the first byte to clear, so the value 5 at index 4 stays. The
  // size does not change.
  s.ClearFrom(5);
  EXPECT_EQ(s.Size(), 8u);
  EXPECT_EQ(s.Data()[4], 5);
  EXPECT_EQ(s.Data()[5], 0);
  EXPECT_EQ(s.Data()[7], 0);
  s.PushBack(9);  // to the heap: 16 bytes
  EXPECT_EQ(s.CapacityBytes(), 16u);
  s.Data()[15] = 7;
  // Clearing runs to the end of the backing, past the size of 9, which is why the byte put at
  // index 15 is gone.
  s.ClearFrom(9);
  EXPECT_EQ(s.Data()[8], 9);
  EXPECT_EQ(s.Data()[15], 0);
  s.ClearFrom(100);  // beyond the backing: nothing
  EXPECT_EQ(s.Data()[8], 9);
}

// The set receives bare addresses with no SDF::Obj behind them, so a change that makes it read its
// keys would break this test. Rehashing must carry over each key together with its mark.
TEST(ContainerInstances, ObjectSetRehashKeepsItsKeys) {
  alignas(16) static char objects[40][16];
  auto obj = [](int i) { return reinterpret_cast<const SDF::Obj*>(objects[i]); };
  ObjHashSet set;
  set.Reserve(16);
  EXPECT_EQ(set.GetTable().GetTableSize(), 32u);
  // Mark also inserts: the odd objects are never added separately, yet the size below is 10.
  for (int i = 0; i < 10; ++i) i % 2 ? set.Mark(obj(i)) : set.Add(obj(i));
  // Asking for no extra room still rebuilds the table, from 32 slots to 64 with ten keys in it.
  set.Reserve(0);
  EXPECT_EQ(set.GetTable().GetTableSize(), 64u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_TRUE(set.Contains(obj(i))) << i;
    EXPECT_EQ(set.IsMarked(obj(i)), i % 2 == 1) << i;
  }
  EXPECT_FALSE(set.Contains(obj(20)));
  EXPECT_EQ(set.Size(), 10u);
}

}  // namespace
}  // namespace zel
