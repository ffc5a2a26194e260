/*
 * Checks intrusive reference counting at three levels: the free functions AddRef and Release, the
 * owning pointer RefCountedPtr, and the two buffer types that keep their payload behind a counted
 * header. Objects are born with a count of 0, and the release that brings the count back to 0
 * destroys them. Probe makes that moment visible through a counter outside the object, so tests
 * can compare the count and the number of deaths after each step. The buffer tests run one
 * templated check over both types, then try lengths whose block size cannot be represented.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <thread>

#include "Common/RefCountedBuffer.h"
#include "Common/RefCountedLargeBuffer.h"
#include "Common/RefCountedObject.h"

namespace zel {
namespace {

// Counts its destructions so tests can see exactly when an object dies.
class Probe : public RefCountedObject {
 public:
  // The counter is borrowed and written in the destructor, so it must outlive the probe. Tests
  // therefore declare it before any pointer that owns one.
  explicit Probe(std::atomic<int>* deaths) : m_deaths(deaths) {}
  ~Probe() override { ++*m_deaths; }
  const char* RefCountedClassName() const noexcept override { return "Probe"; }

 private:
  std::atomic<int>* m_deaths;
};

TEST(RefCountedObject, CountsAndDeadMarker) {
  std::atomic<int> deaths{0};
  Probe* p = new Probe(&deaths);
  EXPECT_EQ(0, p->GetRefCount());
  EXPECT_EQ(p, AddRef(p));
  EXPECT_EQ(p, AddRef(p));
  EXPECT_EQ(p, AddRef(p));
  EXPECT_EQ(3, p->GetRefCount());

  // Release hands the pointer back while owners remain and returns null once it has destroyed the
  // object, so the result tells the caller whether the object may still be touched.
  EXPECT_EQ(p, Release(p));
  EXPECT_EQ(2, p->GetRefCount());
  EXPECT_EQ(p, Release(p));
  EXPECT_EQ(0, deaths);
  EXPECT_EQ(nullptr, Release(p));
  EXPECT_EQ(1, deaths);

  EXPECT_EQ(nullptr, AddRef(nullptr));
  EXPECT_EQ(nullptr, Release(nullptr));
}

TEST(RefCountedObject, AddRefOnDyingObjectFails) {
  // An object whose destructor tries to take a reference sees the dead marker.
  struct Seen {
    Int32 count_before = 0;
    RefCountedObject* revived = nullptr;
    Int32 count_after = 0;
  };
  struct Reviver : RefCountedObject {
    explicit Reviver(Seen* s) : seen(s) {}
    ~Reviver() override {
      seen->count_before = GetRefCount();
      seen->revived = AddRef(this);
      seen->count_after = GetRefCount();
    }
    const char* RefCountedClassName() const noexcept override { return "Reviver"; }
    Seen* seen;
  };
  Seen seen;
  // Starts as a non-null value that is never dereferenced, so that finding null afterwards proves
  // AddRef refused, not that the field was left alone.
  seen.revived = reinterpret_cast<RefCountedObject*>(&seen);
  auto* obj = new Reviver(&seen);
  AddRef(obj);
  EXPECT_EQ(nullptr, Release(obj));
  EXPECT_EQ(kDeadRefCount, seen.count_before);
  EXPECT_EQ(nullptr, seen.revived);
  // Only the sign is checked: the refused AddRef may move the count, but it must stay negative.
  EXPECT_LT(seen.count_after, 0);
  EXPECT_EQ(static_cast<Int32>(0xFFED2979u), kDeadRefCount);
}

TEST(RefCountedObject, ReleaseOnZeroDestroysNothing) {
  std::atomic<int> deaths{0};
  Probe* p = new Probe(&deaths);
  // The count goes from 0 to -1 and never arrives at 0 from 1, so nothing is destroyed and the
  // test must delete the probe itself.
  EXPECT_EQ(p, Release(p));
  EXPECT_EQ(-1, p->GetRefCount());
  EXPECT_EQ(0, deaths);
  delete p;
}

TEST(RefCountedObject, CopyStartsUnowned) {
  std::atomic<int> deaths{0};
  RefCountedPtr<Probe> a(new Probe(&deaths));
  // The copy lives on the stack and must not inherit the count of 1. Copy assignment likewise
  // leaves the counts of both sides alone.
  Probe copy(*a);
  EXPECT_EQ(0, copy.GetRefCount());
  copy = *a;
  EXPECT_EQ(0, copy.GetRefCount());
  EXPECT_EQ(1, a->GetRefCount());
}

TEST(RefCountedObject, ConcurrentReleasesDestroyOnce) {
  for (int round = 0; round < 200; ++round) {
    std::atomic<int> deaths{0};
    Probe* p = new Probe(&deaths);
    AddRef(p);
    AddRef(p);
    std::atomic<int> ready{0};
    std::atomic<int> nulls{0};
    auto release = [&] {
      ++ready;
      // Both threads spin here until the other has arrived, so that the two releases overlap as
      // closely as possible. The count is 2, so exactly one of them may get null.
      while (ready.load() < 2) {
      }
      if (!Release(p)) ++nulls;
    };
    std::thread t1(release), t2(release);
    t1.join();
    t2.join();
    ASSERT_EQ(1, deaths) << "round " << round;
    ASSERT_EQ(1, nulls) << "round " << round;
  }
}

TEST(RefCountedPtr, OwnershipRules) {
  std::atomic<int> deaths{0};
  {
    RefCountedPtr<Probe> a(new Probe(&deaths));
    EXPECT_EQ(1, a->GetRefCount());
    RefCountedPtr<Probe> b(a);
    EXPECT_EQ(2, a->GetRefCount());

    RefCountedPtr<Probe> c(std::move(b));
    EXPECT_FALSE(b);
    EXPECT_EQ(2, a->GetRefCount());

    // Self-assignment takes the new reference before dropping the old one.
    RefCountedPtr<Probe>& alias = a;
    a = alias;
    EXPECT_EQ(0, deaths);
    EXPECT_EQ(2, a->GetRefCount());
    c = std::move(c);
    EXPECT_TRUE(c);

    RefCountedPtr<RefCountedObject> base(a);
    EXPECT_EQ(3, a->GetRefCount());
    EXPECT_STREQ("Probe", base->RefCountedClassName());

    c = nullptr;
    base.Reset();
    EXPECT_EQ(1, a->GetRefCount());

    // Detach gives up the pointer without lowering the count, so raw now carries the one
    // reference.
    Probe* raw = a.Detach();
    EXPECT_FALSE(a);
    EXPECT_EQ(1, raw->GetRefCount());
    // Adopt takes over that reference without adding one. The ordinary constructor would raise the
    // count to 2, and the object would outlive this block.
    auto adopted = RefCountedPtr<Probe>::Adopt(raw);
    EXPECT_EQ(1, adopted->GetRefCount());
    EXPECT_EQ(0, deaths);
  }
  EXPECT_EQ(1, deaths);
}

TEST(RefCountedPtr, AssignmentReleasesPreviousTarget) {
  std::atomic<int> first{0}, second{0};
  RefCountedPtr<Probe> a(new Probe(&first));
  RefCountedPtr<Probe> b(new Probe(&second));
  // The probe counted by first loses its only owner here and dies at once, while the other goes
  // from one owner to two.
  a = b;
  EXPECT_EQ(1, first);
  EXPECT_EQ(0, second);
  EXPECT_EQ(2, b->GetRefCount());
  EXPECT_TRUE(a == b);
}

template <class Buffer>
void CheckBuffer(UInt64 length, std::uintptr_t offset, const char* name) {
  auto buf = Buffer::Create(length);
  ASSERT_TRUE(buf);
  EXPECT_EQ(1, buf->GetRefCount());
  EXPECT_EQ(length, buf->length);
  const auto start = reinterpret_cast<std::uintptr_t>(buf.Get());
  const auto data = reinterpret_cast<std::uintptr_t>(buf->Data());
  // The payload must begin right after a header of fixed size, 16 or 32 bytes depending on the
  // type. With the block itself on a 16-byte boundary, the payload is aligned to 16 as well.
  EXPECT_EQ(offset, data - start);
  EXPECT_EQ(0u, start % 16);
  EXPECT_STREQ(name, buf->RefCountedClassName());
  // The whole payload is usable (the sanitiser build checks the bounds).
  if (length) {
    std::memset(buf->Data(), 0xAB, length);
    EXPECT_EQ(0xAB, buf->Data()[length - 1]);
  }
  // Shared through the base type, freed through the base type.
  RefCountedPtr<RefCountedObject> shared(buf);
  EXPECT_EQ(2, buf->GetRefCount());
}

TEST(RefCountedBuffer, Create) {
  // Covers the empty payload, the lengths around one 16-byte unit, and a larger block.
  for (UInt32 length : {0u, 1u, 15u, 16u, 4096u}) {
    SCOPED_TRACE(length);
    CheckBuffer<RefCountedBuffer>(length, 16, "RefCountedBuffer");
    CheckBuffer<RefCountedLargeBuffer>(length, 32, "RefCountedLargeBuffer");
  }
}

TEST(RefCountedBuffer, LengthsThatCannotBeAllocatedGiveNull) {
  // Block sizes that would wrap are refused before any allocation.
  EXPECT_FALSE(RefCountedBuffer::Create(0xFFFFFFF0u));
  EXPECT_FALSE(RefCountedBuffer::Create(0xFFFFFFFFu));
  EXPECT_FALSE(RefCountedLargeBuffer::Create(std::numeric_limits<UInt64>::max()));
  // The smallest length that wraps with a 32-byte header: max - 31 + 32 is 2^64, which becomes 0
  // in 64 bits.
  EXPECT_FALSE(RefCountedLargeBuffer::Create(std::numeric_limits<UInt64>::max() - 31));
}

}  // namespace
}  // namespace zel
