/*
 * Tests a byte buffer that takes heap storage below a limit and a memory mapping from the limit
 * up, and a pool that lends such buffers. Whether a mapping exists is read from the process's own
 * map list, so release can be checked without touching the memory. The pool rounds sizes up to
 * multiples of 4096, reuses available buffers before adding one, and takes all leases back
 * together in ReleaseAll.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "Common/Exception.h"
#include "Common/LargeBuffer.h"
#include "Common/LargeBufferPool.h"

namespace zel {
namespace {

// True when some mapping of this process starts at `p`.
bool IsMappedAt(const void* p) {
  std::ifstream maps("/proc/self/maps");
  std::ostringstream start;
  // A line of the map list begins with the start address in hex and a dash. Including the dash
  // prevents a match with a longer address that has the same first digits. An address inside a
  // mapping gives false, as does a list that cannot be opened, so the tests first expect true and
  // then, after the release, false.
  start << std::hex << reinterpret_cast<std::uintptr_t>(p) << '-';
  std::string line;
  while (std::getline(maps, line))
    if (line.rfind(start.str(), 0) == 0) return true;
  return false;
}

TEST(LargeBuffer, HeapStorageIsAlignedAndReplaced) {
  LargeBuffer empty(0, LargeBuffer::kDefaultHeapLimit);
  EXPECT_EQ(nullptr, empty.Data());
  EXPECT_EQ(0u, empty.Size());
  LargeBuffer defaulted;
  EXPECT_EQ(LargeBuffer::kDefaultHeapLimit, defaulted.GetHeapLimit());

  // The lengths lie on both sides of the 64-byte alignment and well above it.
  for (UInt64 length : {UInt64{1}, UInt64{63}, UInt64{64}, UInt64{5000}}) {
    SCOPED_TRACE(length);
    LargeBuffer b(length, LargeBuffer::kDefaultHeapLimit);
    ASSERT_NE(nullptr, b.Data());
    EXPECT_FALSE(b.IsMapped());
    EXPECT_EQ(length, b.Size());
    EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(b.Data()) % 64);
    std::memset(b.Data(), 0xAB, length);  // the whole length is usable
  }
  LargeBuffer b(100, LargeBuffer::kDefaultHeapLimit);
  b.Allocate(0);  // does nothing
  EXPECT_EQ(100u, b.Size());
  b.Allocate(300);
  EXPECT_EQ(300u, b.Size());
  b.FreeHeap();
  EXPECT_EQ(nullptr, b.Data());
  EXPECT_EQ(0u, b.Size());
}

TEST(LargeBuffer, AtTheHeapLimitUsesAMapping) {
  // The second argument is the heap limit. A length equal to the limit already counts as large, so
  // this buffer is mapped.
  LargeBuffer b(8192, 8192);
  ASSERT_TRUE(b.IsMapped());
  EXPECT_EQ(8192u, b.Size());
  Byte* mapped = b.Data();
  ASSERT_NE(nullptr, mapped);
  EXPECT_TRUE(IsMappedAt(mapped));
  std::memset(mapped, 1, 8192);

  b.FreeHeap();  // keeps the mapping
  EXPECT_EQ(mapped, b.Data());

  LargeBuffer other;
  // Swap exchanges the limits along with the storage, which is why the Allocate(100) below is
  // judged against 8192.
  other.Swap(b);
  EXPECT_EQ(mapped, other.Data());
  EXPECT_EQ(nullptr, b.Data());
  EXPECT_EQ(8192u, other.GetHeapLimit());

  other.Allocate(100);  // below the limit: the mapping goes, the heap serves
  EXPECT_FALSE(other.IsMapped());
  EXPECT_EQ(100u, other.Size());
  EXPECT_FALSE(IsMappedAt(mapped));
}

TEST(LargeBuffer, DestructionReleasesTheMapping) {
  // The pointer outlives the buffer and is used just as a number to look up, never read through.
  Byte* mapped = nullptr;
  {
    LargeBuffer b(4 * 4096, 4096);
    mapped = b.Data();
    ASSERT_TRUE(IsMappedAt(mapped));
  }
  EXPECT_FALSE(IsMappedAt(mapped));
}

TEST(LargeBuffer, FailureThrowsAndLeavesNoStorage) {
  LargeBuffer b(64, 4096);
  try {
    // The old 64 bytes are given up even though the new request fails, so the buffer ends empty
    // instead of keeping its former contents.
    b.Allocate(UInt64{1} << 62);
    ADD_FAILURE() << "no exception";
  } catch (const Common::BadAllocException& e) {
    EXPECT_STREQ("failed to allocate", e.GetCondition());
    EXPECT_STREQ("Allocate(UInt32 num_bytes)", e.GetFunction());
    EXPECT_STREQ("Bad Allocation", e.GetMessage());
    EXPECT_EQ(-1, e.GetCode());  // the length does not fit in 32 bits
  }
  EXPECT_EQ(nullptr, b.Data());
  EXPECT_EQ(0u, b.Size());
}

TEST(LargeBufferPool, BestFitReuseAndGrowth) {
  LargeBufferPool pool;
  // The lease reports the 5000 bytes asked for, while the buffer behind it holds 8192, the next
  // multiple of 4096.
  LargeBufferPool::Lease a = pool.Acquire(5000);
  EXPECT_EQ(5000u, a.size);
  EXPECT_EQ(8192u, pool.GetBuffer(0).Size());
  EXPECT_EQ(pool.GetBuffer(0).Data(), a.data);
  EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(a.data) % 64);

  pool.ReleaseAll();
  LargeBufferPool::Lease again = pool.Acquire(8192);
  EXPECT_EQ(a.data, again.data);  // reused without reallocation
  pool.Acquire(9000);             // buffer 0 is lent
  ASSERT_EQ(2u, pool.BufferCount());
  EXPECT_EQ(12288u, pool.GetBuffer(1).Size());
  EXPECT_EQ(2u, pool.InUseCount());
  EXPECT_EQ(0u, pool.AvailableCount());
}

TEST(LargeBufferPool, ChoosesAmongAvailableBuffers) {
  struct Case {
    const char* label;
    UInt32 request;
    UInt32 expected_index;  // buffer 0 has 4096 bytes, buffer 1 the second size
    UInt32 second_size;
    UInt64 size_after;
  };
  // With 4096 and 12288 bytes available, 8000 goes to the second buffer and 4096 to the first.
  // With 4096 and 8192, nothing holds 10000, so the larger one is grown to 12288 and the count
  // stays at two.
  const Case cases[] = {
      {"smallest that fits", 8000, 1, 12288, 12288},
      {"exact fit", 4096, 0, 12288, 4096},
      {"largest below, grown", 10000, 1, 8192, 12288},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LargeBufferPool pool;
    pool.Acquire(4096);
    // The first buffer is still lent here, which forces the pool to make a second one.
    pool.Acquire(c.second_size);
    pool.ReleaseAll();
    ASSERT_EQ(2u, pool.AvailableCount());
    LargeBufferPool::Lease l = pool.Acquire(c.request);
    EXPECT_EQ(c.request, l.size);
    EXPECT_EQ(pool.GetBuffer(c.expected_index).Data(), l.data);
    EXPECT_EQ(c.size_after, pool.GetBuffer(c.expected_index).Size());
    EXPECT_EQ(2u, pool.BufferCount());
    EXPECT_EQ(1u, pool.AvailableCount());
    std::memset(l.data, 0, l.size);
  }
}

TEST(LargeBufferPool, FreeUnusedHeapSparesLentBuffers) {
  LargeBufferPool pool;
  pool.Acquire(4096);
  pool.ReleaseAll();
  LargeBufferPool::Lease lent = pool.Acquire(100);  // takes buffer 0
  pool.Acquire(20000);                              // buffer 1
  ASSERT_EQ(2u, pool.BufferCount());
  pool.ReleaseAll();
  // Both buffers could hold 100 bytes; the smaller one wins, which leaves the 20000-byte request's
  // buffer free to be emptied.
  pool.Acquire(100);  // buffer 0 again (best fit), buffer 1 stays available
  pool.FreeUnusedHeap();
  EXPECT_EQ(lent.data, pool.GetBuffer(0).Data());
  EXPECT_EQ(0u, pool.GetBuffer(1).Size());
  // The emptied buffer is grown again on its next use.
  LargeBufferPool::Lease next = pool.Acquire(6000);
  EXPECT_EQ(pool.GetBuffer(1).Data(), next.data);
  EXPECT_EQ(8192u, pool.GetBuffer(1).Size());
  EXPECT_EQ(2u, pool.BufferCount());  // no new buffer beside the emptied one
}

TEST(LargeBufferPool, DestructionReleasesMappings) {
  Byte* mapped = nullptr;
  {
    // At the 1 GiB heap limit a buffer is a mapping; untouched, it costs
    // only address space.
    LargeBufferPool pool;
    mapped = pool.Acquire(LargeBuffer::kDefaultHeapLimit).data;
    ASSERT_TRUE(pool.GetBuffer(0).IsMapped());
    ASSERT_TRUE(IsMappedAt(mapped));
  }
  EXPECT_FALSE(IsMappedAt(mapped));
}

}  // namespace
}  // namespace zel
