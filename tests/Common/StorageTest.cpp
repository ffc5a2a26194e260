/*
 * Covers the storage layers from the bottom up: the 16-byte aligned buffer, the growing arrays
 * with and without inline room, the vector and string built for items and text, and the allocator
 * interface. The growth rule is shared: a full block doubles, unless the request is larger still,
 * in which case it gets exactly what it needs. Sizes are 32-bit with a cap of 0xFFFFF000 bytes, so
 * many cases sit where a product or a rounding would wrap. The other recurring checks are that a
 * failed growth leaves the old contents in place and that a source inside the container survives
 * the container's own growth.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "Common/AlignedBuffer.h"
#include "Common/AlignedBufferStorage.h"
#include "Common/Allocator.h"
#include "Common/FlexVector.h"
#include "Common/StackBackedStorage.h"
#include "Common/StackBackedString.h"

namespace zel {
namespace {

bool Aligned16(const void* p) { return (reinterpret_cast<std::uintptr_t>(p) & 15u) == 0; }

// True when every byte of [p, p + n) is zero.
bool AllZero(const void* p, UInt32 n) {
  const Byte* b = static_cast<const Byte*>(p);
  for (UInt32 i = 0; i < n; ++i)
    if (b[i] != 0) return false;
  return true;
}

TEST(AlignedBuffer, AllocateAndFree) {
  AlignedBuffer b;
  EXPECT_EQ(nullptr, b.Data());
  // Size reports the bytes asked for, not a rounded block size, while the address is aligned even
  // for one byte.
  b.Allocate(1);
  ASSERT_NE(nullptr, b.Data());
  EXPECT_TRUE(Aligned16(b.Data()));
  EXPECT_EQ(1u, b.Size());
  b.Allocate(1000);
  EXPECT_TRUE(Aligned16(b.Data()));
  EXPECT_EQ(1000u, b.Size());
  std::memset(b.Data(), 0xAB, 1000);  // the whole size is usable
  // A zero request releases the block and leaves the buffer empty, so the Free below has nothing
  // to do.
  b.Allocate(0);
  EXPECT_EQ(nullptr, b.Data());
  EXPECT_EQ(0u, b.Size());
  b.Free();  // nothing to release
  EXPECT_EQ(nullptr, b.Data());

  AlignedBuffer a, c;
  a.Allocate(32);
  Byte* held = a.Data();
  // Swap exchanges address and size without copying, so held stays valid and now belongs to c.
  a.Swap(c);
  EXPECT_EQ(nullptr, a.Data());
  EXPECT_EQ(held, c.Data());
  EXPECT_EQ(32u, c.Size());
}

TEST(AlignedBuffer, OversizedRequestsFailWithoutWrapping) {
  // Sizes near 2^32 must not wrap to a tiny block.
  for (UInt32 n : {0xFFFFF001u, 0xFFFFFFF1u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(n);
    AlignedBuffer b;
    // The buffer holds a block on purpose: the failing call gives it up first, so its old contents
    // are lost after a refusal.
    b.Allocate(64);
    try {
      // Rounding 0xFFFFFFF1 up to a multiple of 16 gives 2^32, which is 0 in 32 bits. The limit
      // must therefore be tested before any rounding.
      b.Allocate(n);
      FAIL() << "no exception";
    } catch (const Common::BadAllocException& e) {
      EXPECT_STREQ("Bad Allocation", e.GetMessage());
    }
    // The old block was released first; the buffer is empty.
    EXPECT_EQ(nullptr, b.Data());
    EXPECT_EQ(0u, b.Size());
  }
}

TEST(AlignedBuffer, AttachAlignedStorage) {
  AlignedRasterStorage raster{4, 10, nullptr};
  // Without a buffer the call does nothing and pixels stays null.
  AttachAlignedStorage(raster, nullptr);
  EXPECT_EQ(nullptr, raster.pixels);

  AlignedBuffer buffer;
  AttachAlignedStorage(raster, &buffer);
  // 4 rows of 10 bytes each; the buffer was empty, so it is allocated to exactly that.
  EXPECT_EQ(40u, buffer.Size());
  EXPECT_EQ(buffer.Data(), raster.pixels);

  // A large enough buffer is used as it is.
  AlignedRasterStorage smaller{2, 10, nullptr};
  Byte* before = buffer.Data();
  // 2 * 10 = 20 bytes fit in the 40 already there, so neither address nor size changes.
  AttachAlignedStorage(smaller, &buffer);
  EXPECT_EQ(before, smaller.pixels);
  EXPECT_EQ(40u, buffer.Size());

  // Products beyond the cap (including ones whose 32-bit product wraps)
  // throw instead of under-allocating.
  struct Case {
    UInt32 rows;
    // 0x10000 * 0x10000 is 2^32, zero in 32 bits. 2 * 2^63 is 2^64, zero even in 64 bits, so
    // multiplying in a wider type alone is not enough. The third case is one byte over the cap.
    UInt64 stride;
  } too_big[] = {{0x10000u, 0x10000u}, {2, 0x8000000000000000ull}, {1, 0xFFFFF001u},
                 {0xFFFFFFFFu, 0xFFFFFFFFFFFFFFFFull}};
  for (const auto& c : too_big) {
    SCOPED_TRACE(c.rows);
    AlignedRasterStorage r{c.rows, c.stride, nullptr};
    EXPECT_THROW(AttachAlignedStorage(r, &buffer), Common::BadAllocException);
    // pixels is set only after the size has been accepted, so a refused raster does not point into
    // the buffer.
    EXPECT_EQ(nullptr, r.pixels);
  }
  // Zero rows need zero bytes whatever the stride, so the check must not reject the stride by
  // itself. The raster gets whatever block the buffer holds.
  AlignedRasterStorage empty{0, 0xFFFFFFFFFFFFull, nullptr};
  AttachAlignedStorage(empty, &buffer);
  EXPECT_EQ(buffer.Data(), empty.pixels);
}

// An array of char adds no padding, so sizeof(Item<n>) is exactly n and the capacities can be
// worked out by hand.
template <UInt32 kBytes>
struct Item {
  char bytes[kBytes];
};

// Pushes one item into an empty storage and reports the capacity chosen for the first block, in
// items.
template <typename T>
UInt32 FirstCapacity() {
  AlignedBufferStorage<T> s;
  s.PushBack(T{});
  return s.Capacity();
}

TEST(AlignedBufferStorage, FirstBlockHolds128Bytes) {
  EXPECT_EQ(128u, FirstCapacity<Byte>());
  EXPECT_EQ(32u, FirstCapacity<UInt32>());
  EXPECT_EQ(16u, FirstCapacity<UInt64>());
  EXPECT_EQ(8u, FirstCapacity<Item<16>>());
  // The item count is rounded up so that the block holds at least 128 bytes: 128 / 40 gives 4
  // items or 160 bytes, and 128 / 48 gives 3. An item larger than 128 bytes gets a block of one.
  EXPECT_EQ(4u, FirstCapacity<Item<40>>());
  EXPECT_EQ(3u, FirstCapacity<Item<48>>());
  EXPECT_EQ(2u, FirstCapacity<Item<64>>());
  EXPECT_EQ(1u, FirstCapacity<Item<200>>());
}

TEST(AlignedBufferStorage, GrowthAndResize) {
  AlignedBufferStorage<Byte> s;
  EXPECT_EQ(nullptr, s.Data());
  for (int i = 0; i < 128; ++i) s.PushBack(static_cast<Byte>(i));
  EXPECT_EQ(128u, s.CapacityBytes());
  // Byte 129 does not fit, so the block doubles and the first 128 values are carried over.
  s.PushBack(200);
  EXPECT_EQ(256u, s.CapacityBytes());
  EXPECT_TRUE(Aligned16(s.Data()));
  for (int i = 0; i < 128; ++i) ASSERT_EQ(i, s.Data()[i]);
  EXPECT_EQ(200, s.Data()[128]);

  // A request beyond doubling takes exactly what is needed.
  s.Resize(1000);
  EXPECT_EQ(1000u, s.CapacityBytes());
  EXPECT_TRUE(AllZero(s.Data() + 129, 1000 - 129));
  s.Data()[500] = 7;
  s.Resize(10);  // shrinking only lowers the count
  EXPECT_EQ(10u, s.Size());
  // Index 500 is past the size but within the 1000 allocated bytes, so it can still be read;
  // shrinking neither clears nor frees.
  EXPECT_EQ(7, s.Data()[500]);

  s.Free();
  EXPECT_EQ(0u, s.Size());
  EXPECT_EQ(nullptr, s.Data());
}

TEST(AlignedBufferStorage, CapacityLimit) {
  AlignedBufferStorage<Byte> s;
  s.PushBack(1);
  try {
    // One byte over the cap. The exception carries fixed texts and a fixed line number that are
    // compared literally below, so changing them in the storage code means changing them here.
    s.Resize(0xFFFFF001u);
    FAIL() << "no exception";
  } catch (const StorageCapacityException& e) {
    EXPECT_STREQ("StorageCapacityException", e.GetTypeName());
    EXPECT_STREQ("required buffer exceeds maximum size", e.GetMessage());
    EXPECT_STREQ("HaveEnoughBytes(new_cap, tItemMover::kItemBytes)", e.GetCondition());
    EXPECT_STREQ("AlignedBufferStorage", e.GetFileName());
    EXPECT_EQ(71, e.GetLine());
    EXPECT_NE(nullptr, std::strstr(e.what(), "required buffer exceeds maximum size"));
  }
  // The failed growth left the storage as it was.
  EXPECT_EQ(1u, s.Size());
  EXPECT_EQ(128u, s.CapacityBytes());
  EXPECT_EQ(1, s.Data()[0]);

  AlignedBufferStorage<UInt32> words;
  // 0x3FFFFC01 * 4 = 0xFFFFF004, just over the cap; one item fewer would come to exactly
  // 0xFFFFF000 bytes.
  EXPECT_THROW(words.Resize(0x3FFFFC01u), StorageCapacityException);
  EXPECT_THROW(words.Resize(0xFFFFFFFFu), StorageCapacityException);
}

TEST(StackBackedStorage, GrowthFromInline) {
  StackBackedStorage<Byte, 128> s;
  EXPECT_FALSE(s.UsesHeap());
  EXPECT_EQ(128u, s.CapacityBytes());
  // The inline room can be used up to its last byte; only the next item moves the contents to the
  // heap.
  s.Resize(128);
  EXPECT_FALSE(s.UsesHeap());
  // A mark in the last inline byte shows after the growth that the whole inline block was copied.
  s.Data()[127] = 9;
  s.PushBack(1);
  EXPECT_TRUE(s.UsesHeap());
  EXPECT_EQ(256u, s.CapacityBytes());
  EXPECT_EQ(9, s.Data()[127]);
  EXPECT_TRUE(Aligned16(s.Data()));
  s.Clear();  // the heap block stays
  EXPECT_TRUE(s.UsesHeap());
  EXPECT_EQ(256u, s.CapacityBytes());

  // Pointer tables double from their inline count.
  StackBackedStorage<const void*, 32> table;
  table.Resize(33);
  EXPECT_EQ(64u, table.Capacity());
  // 200 is more than twice 64, so the exact-size rule applies here as well.
  table.Resize(200);
  EXPECT_EQ(200u, table.Capacity());
}

TEST(StackBackedStorage, OverTheMaximum) {
  StackBackedStorage<Byte, 16> s;
  s.PushBack(5);
  try {
    // Called directly with the current item count as old size. The limit is checked before the
    // inline contents are touched, so the item survives.
    s.GrowHeapArray(1, 0xFFFFF001u);
    FAIL() << "no exception";
  } catch (const Common::BadAllocException& e) {
    EXPECT_STREQ("new_size is over the maximum capacity of AlignedBuffer.", e.GetCondition());
    EXPECT_STREQ("Bad Allocation", e.GetMessage());
    EXPECT_STREQ("StackBackedStorage", e.GetFileName());
    EXPECT_STREQ("GrowHeapArray(UInt32 old_size, UInt32 new_size)", e.GetFunction());
    EXPECT_EQ(132, e.GetLine());
  }
  EXPECT_FALSE(s.UsesHeap());
  EXPECT_EQ(5, s.Data()[0]);
  // Item counts whose byte size passes 32 bits fail the same way.
  StackBackedStorage<UInt64, 4> wide;
  // 0x20000000 * 8 is 2^32, which would be 0 in 32 bits. The check must be made on items or in a
  // wider type.
  EXPECT_THROW(wide.Resize(0x20000000u), Common::BadAllocException);
  EXPECT_THROW(wide.Resize(0xFFFFFFFFu), Common::BadAllocException);
}

// Counts live instances so that moves between blocks can be checked.
struct Tracked {
  // Goes up in each constructor and down in the destructor, so a final 0 means that no object was
  // leaked or destroyed twice.
  static int live;
  std::string text;
  explicit Tracked(std::string t = "") : text(std::move(t)) { ++live; }
  Tracked(const Tracked& o) : text(o.text) { ++live; }
  // A moved-from object still counts as live until its destructor runs, so the vector must destroy
  // the old items after moving them.
  Tracked(Tracked&& o) noexcept : text(std::move(o.text)) { ++live; }
  ~Tracked() { --live; }
};
int Tracked::live = 0;

TEST(FlexVector, ItemsThatOwnMemoryMoveOneByOne) {
  // The counter is static and keeps its value between runs, so it is reset before the first object
  // exists.
  Tracked::live = 0;
  {
    FlexVector<Tracked, 2> inline_first;
    FlexVector<Tracked, 0> heap_only;
    for (int i = 0; i < 40; ++i) {
      // The text is too long for the short-string buffer of common std::string versions, so the
      // items own heap memory and cannot simply be copied as bytes.
      const std::string t = "item number " + std::to_string(i) + " with a long enough text";
      inline_first.EmplaceBack(t);
      heap_only.EmplaceBack(t);
    }
    // 40 items in each of two vectors. Items left behind in old blocks during growth would raise
    // this number.
    EXPECT_EQ(80, Tracked::live);
    for (UInt32 i = 0; i < 40; ++i) {
      const std::string t = "item number " + std::to_string(i) + " with a long enough text";
      ASSERT_EQ(t, inline_first[i].text);
      ASSERT_EQ(t, heap_only[i].text);
    }
    // An argument that refers to an item of the vector survives the growth.
    FlexVector<Tracked, 1> self;
    self.EmplaceBack("first");
    // The single inline slot is taken, so this push must grow while its argument still refers to
    // the old slot. The new item has to be made before the old one is moved or destroyed.
    self.PushBack(self[0]);
    self.PushBack(self[1]);
    EXPECT_EQ("first", self[2].text);

    FlexVector<Tracked, 2> copy(inline_first);
    EXPECT_EQ(40u, copy.size());
    FlexVector<Tracked, 2> moved(std::move(copy));
    EXPECT_EQ(40u, moved.size());
    // Resize destroys the 37 items past the third and PopBack one more, which the final count of
    // live objects also confirms.
    inline_first.Resize(3);
    inline_first.PopBack();
    EXPECT_EQ(2u, inline_first.size());
  }
  EXPECT_EQ(0, Tracked::live);
}

TEST(FlexVector, AccessOutsideTheItemsThrows) {
  FlexVector<int, 16> v{1, 2, 3};
  EXPECT_EQ(3, v[2]);
  EXPECT_EQ(1, v.Front());
  EXPECT_EQ(3, v.Back());
  // The check goes by size, not capacity: 3 lies inside the 16 inline slots but holds no item.
  for (UInt32 bad : {3u, 16u, 0xFFFFFFFFu}) {
    try {
      (void)v[bad];
      FAIL() << bad;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ("Out of bounds access in FlexVector", e.what());
    }
  }
  FlexVector<unsigned char, 0> empty;
  // The index of the last item would be 0 - 1, which wraps in UInt32, so an empty vector has to be
  // caught.
  EXPECT_THROW(empty.Back(), std::runtime_error);
  EXPECT_THROW(empty.At(0), std::runtime_error);
  int sum = 0;
  for (int x : v) sum += x;
  EXPECT_EQ(6, sum);
}

TEST(StackBackedString, InlineThenHeap) {
  // 15 characters and the terminator fill the inline room. With "b" 17 bytes are needed, so the
  // capacity doubles to 32.
  StackBackedString<16> s(std::string(15, 'a'));
  EXPECT_FALSE(s.UsesHeap());
  EXPECT_EQ(16u, s.CapacityBytes());
  EXPECT_EQ('\0', s.Data()[15]);
  s.Append("b");
  EXPECT_TRUE(s.UsesHeap());
  EXPECT_EQ(32u, s.CapacityBytes());
  EXPECT_EQ(std::string(15, 'a') + "b", s.View().ToStdString());
  EXPECT_TRUE(AllZero(s.Data() + 16, 16));
  // Clear keeps the heap block but zeroes all of it, so a later shorter text still ends in zeros.
  s.Clear();
  EXPECT_TRUE(s.UsesHeap());
  EXPECT_EQ(32u, s.CapacityBytes());
  EXPECT_TRUE(AllZero(s.Data(), 32));

  // Growth doubles: 32, 64, 128.
  StackBackedString<16> g;
  // The terminator counts: after step 2 the length is 30 and 31 bytes fit in 32, while step 3
  // needs 41 and goes to 64. Step 6 needs 71 and goes to 128.
  UInt32 expected[] = {16, 32, 32, 64, 64, 64, 128};
  for (UInt32 step = 0; step < 7; ++step) {
    SCOPED_TRACE(step);
    g.Append("0123456789");
    EXPECT_EQ(expected[step], g.CapacityBytes());
    EXPECT_EQ('\0', g.Data()[g.Length()]);
  }
  EXPECT_EQ(70u, g.Length());
}

TEST(StackBackedString, ConstructAssignCompare) {
  // A null pointer is taken as an empty text, and the terminator is still in place.
  StackBackedString<16> from_null(static_cast<const char*>(nullptr));
  EXPECT_TRUE(from_null.empty());
  EXPECT_EQ('\0', from_null.Data()[0]);
  StackBackedString<16> from_empty{StringRef()};
  EXPECT_EQ(0u, from_empty.Length());
  EXPECT_EQ('\0', from_empty.c_str()[0]);

  StackBackedString<16> s("hello");
  s = s.View();  // its own contents: unchanged
  EXPECT_EQ("hello", s.View().ToStdString());
  const StackBackedString<16>& same = s;
  s = same;  // self-assignment
  EXPECT_EQ("hello", s.View().ToStdString());

  StackBackedString<16> copy(s);
  EXPECT_EQ(0, copy.Compare("hello"));
  EXPECT_LT(copy.Compare("hello!"), 0);  // shorter first
  // Length is compared before content: "hello" sorts after "zzzz" because it is longer. Bytes
  // decide only between texts of equal length, as in the next check.
  EXPECT_GT(copy.Compare("zzzz"), 0);
  EXPECT_LT(copy.Compare("hellp"), 0);

  // Assigning a shorter text leaves zeros after it.
  StackBackedString<16> t("a long-ish text");
  t = StringRef("ab");
  EXPECT_EQ("ab", t.View().ToStdString());
  EXPECT_TRUE(AllZero(t.Data() + 2, 14));

  StackBackedString<16> big(std::string(40, 'x'));
  StackBackedString<16> assigned;
  assigned = big;
  EXPECT_EQ(big.View(), assigned.View());
  // The 40 characters are on the heap here, so the move constructor is tested on a string that
  // owns a block.
  StackBackedString<16> moved(std::move(big));
  EXPECT_EQ(40u, moved.Length());
}

TEST(StackBackedString, OwnBytesAsSource) {
  // A part of the own text as the new text, and the own text appended to
  // itself across a growth, must not read freed or cleared bytes.
  StackBackedString<16> s("0123456789");
  // Source and target overlap in the same inline buffer. The four bytes must reach the front
  // before the rest is zeroed.
  s = s.View().SubStr(3, 4);
  EXPECT_EQ("3456", s.View().ToStdString());
  EXPECT_TRUE(AllZero(s.Data() + 4, 12));

  StackBackedString<16> d("abcdefghij");
  // 10 + 10 + 1 = 21 bytes exceed the 16 inline ones, so the source sits in the very storage being
  // left. The old bytes must stay readable until they are copied.
  d.Append(d.View());
  EXPECT_EQ("abcdefghijabcdefghij", d.View().ToStdString());
  // A negative start counts from the end, so this is "fghij". 20 + 5 + 1 = 26 bytes fit in 32,
  // which covers appending from the same buffer without growth.
  d.Append(d.View().SubStr(-5));
  EXPECT_EQ("abcdefghijabcdefghijfghij", d.View().ToStdString());
  EXPECT_EQ('\0', d.Data()[d.Length()]);
}

// An allocator whose allocations can be made to fail.
class TestAllocator : public BasicAllocator {
 public:
  // While set, Allocate returns null; Free keeps working, so a block obtained earlier can still be
  // released.
  bool fail = false;
  int frees = 0;
  void* Allocate(size_t size) override { return fail ? nullptr : std::malloc(size); }
  void Free(void* p) override {
    ++frees;
    std::free(p);
  }
};

TEST(Allocator, DefaultRealloc) {
  TestAllocator a;
  char* p = static_cast<char*>(a.Allocate(100));
  for (int i = 0; i < 100; ++i) p[i] = static_cast<char>(i);
  // TestAllocator does not override Realloc, so the base version runs: take a new block, copy the
  // smaller of the two sizes, free the old block.
  char* q = static_cast<char*>(a.Realloc(p, 100, 40));
  for (int i = 0; i < 40; ++i) ASSERT_EQ(i, q[i]);
  EXPECT_EQ(1, a.frees);
  char* r = static_cast<char*>(a.TrackedRealloc(q, 40, 200, 0, 0));
  for (int i = 0; i < 40; ++i) ASSERT_EQ(i, r[i]);
  EXPECT_EQ(2, a.frees);
  // From size 0 nothing is copied and the old block is still freed.
  void* s = a.Realloc(r, 0, 8);
  EXPECT_EQ(3, a.frees);
  // Without a new block the old one stays valid.
  a.fail = true;
  // With no new block Realloc returns null and must not free s. The caller still owns it, which is
  // why it is freed below.
  EXPECT_EQ(nullptr, a.Realloc(s, 8, 16));
  EXPECT_EQ(3, a.frees);
  a.fail = false;
  a.Free(s);
}

TEST(Allocator, AlignedAndMalloc) {
  AlignedAllocator<16u> aligned;
  // Goes through the base class to show that the tracked calls reach the aligned versions. A block
  // has to be freed by the allocator that made it, as its address need not be one that malloc
  // returned.
  BasicAllocator& base = aligned;
  for (size_t n : {1u, 17u, 4096u}) {
    void* p = base.TrackedAllocate(n, 0, 0);
    ASSERT_NE(nullptr, p);
    EXPECT_TRUE(Aligned16(p));
    std::memset(p, 1, n);
    base.TrackedFree(p, 0, 0);
  }
  Mallocator& m = Mallocator::GetInstance();
  EXPECT_EQ(&m, &Mallocator::GetInstance());
  char* p = static_cast<char*>(m.TrackedAllocate(10, 1, 2));
  // Ten bytes are nine letters and the terminator, so the string comparison after the growth also
  // checks that the last byte was carried over.
  std::memcpy(p, "abcdefghi", 10);
  p = static_cast<char*>(m.TrackedRealloc(p, 10, 1000, 1, 2));
  EXPECT_STREQ("abcdefghi", p);
  m.TrackedFree(p, 1, 2);
}

}  // namespace
}  // namespace zel
