#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "Common/Allocator.h"
#include "Common/Exception.h"

namespace zel {
namespace {

// An allocator that can be made to fail and counts what it frees.
class FailingAllocator : public BasicAllocator {
 public:
  bool fail = false;
  int allocations = 0;
  int frees = 0;
  void* Allocate(size_t size) override {
    if (fail) return nullptr;
    ++allocations;
    return std::malloc(size);
  }
  void Free(void* p) override {
    ++frees;
    std::free(p);
  }
};

TEST(AllocatorStrDupTest, CopiesWithATerminatingZero) {
  FailingAllocator a;
  const StringRef copy = StrDup(a, StringRef("abc"));
  ASSERT_EQ(3u, copy.size());
  EXPECT_EQ(0, std::memcmp("abc", copy.Data(), 3));
  EXPECT_EQ('\0', copy.Data()[3]);
  a.Free(const_cast<char*>(copy.Data()));
  // An empty text allocates nothing.
  EXPECT_TRUE(StrDup(a, StringRef()).empty());
  EXPECT_EQ(1, a.allocations);
}

TEST(AllocatorStrDupTest, FailedAllocationThrowsInsteadOfCopying) {
  FailingAllocator a;
  a.fail = true;
  EXPECT_THROW(StrDup(a, StringRef("abc")), Common::BadAllocException);
}

TEST(AllocatorReallocTest, GrowAndShrinkCopyTheSmallerSize) {
  FailingAllocator a;
  char* p = static_cast<char*>(a.Allocate(10));
  std::memcpy(p, "0123456789", 10);
  char* q = static_cast<char*>(a.Realloc(p, 10, 100));
  EXPECT_EQ(0, std::memcmp("0123456789", q, 10));
  char* r = static_cast<char*>(a.Realloc(q, 100, 3));
  EXPECT_EQ(0, std::memcmp("012", r, 3));
  EXPECT_EQ(2, a.frees);
  // Failure keeps the old block and copies nothing into a null pointer.
  a.fail = true;
  EXPECT_EQ(nullptr, a.Realloc(r, 3, 50));
  EXPECT_EQ(2, a.frees);
  EXPECT_EQ(0, std::memcmp("012", r, 3));
  a.Free(r);
}

// A C-heap allocator whose realloc fails, as realloc does when the heap is
// exhausted.
class ExhaustedMallocator : public Mallocator {
 public:
  void* Realloc(void*, size_t, size_t) override { return nullptr; }
};

TEST(MallocatorTest, FailedTrackedReallocKeepsTheBlock) {
  ExhaustedMallocator m;
  char* p = static_cast<char*>(m.TrackedAllocate(4, 0, 0));
  std::memcpy(p, "abc", 4);
  EXPECT_EQ(nullptr, m.TrackedRealloc(p, 4, 64, 0, 0));
  EXPECT_STREQ("abc", p);
  m.TrackedFree(p, 0, 0);
  EXPECT_EQ(&Mallocator::GetInstance(), &Mallocator::GetInstance());
}

}  // namespace
}  // namespace zel
