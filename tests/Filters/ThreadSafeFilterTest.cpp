/*
 * Checks that a ThreadSafeFilter gives independent readers over one seekable base filter.
 * Iterators made from it draw further base filters from a shared pool and hand them back when
 * destroyed, which the tests follow through the pool's counts and the counters of the test source.
 * Other tests compare the bytes read with a repeatable pattern, on several threads as well as
 * after seeks and stream limits.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Common/Exception.h"
#include "Filters/ThreadSafeFilter.h"
#include "SeekableTestSource.h"

namespace zel {
namespace {

using Filters::Filter;
using Filters::ThreadSafeFilter;
using testing_support::ReadAllOf;
using testing_support::SeekableTestSource;

// The seed is fixed, so equal sizes give equal bytes and a test can call this again for the
// expected data instead of keeping a copy.
std::string Pattern(size_t n) {
  std::mt19937 rng(42);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

TEST(ThreadSafeFilter, RefusesABaseThatCannotSeek) {
  auto base = std::make_unique<SeekableTestSource>("abc");
  base->m_seekable = false;
  try {
    ThreadSafeFilter f(std::move(base));
    FAIL();
  } catch (const Common::Exception& e) {
    EXPECT_STREQ("Provided filter is not a seekable input filter", e.GetMessage());
    EXPECT_STREQ("m_base_filter->CanSeek() && m_base_filter->IsInputFilter()", e.GetCondition());
  }
}

TEST(ThreadSafeFilter, NameAndSizeComeFromTheBase) {
  ThreadSafeFilter f(std::make_unique<SeekableTestSource>(Pattern(10000)));
  EXPECT_STREQ("ThreadSafeFilter: SeekableTestSource", f.GetName());
  EXPECT_EQ(10000, f.GetBaseSize());
  auto it = f.CreateInputIterator();
  // An iterator carries the same name as its parent; the prefix is not added a second time.
  EXPECT_STREQ(f.GetName(), it->GetName());
}

TEST(ThreadSafeFilter, ReadersOnSeveralThreadsGetIdenticalBytes) {
  const std::string data = Pattern(300000);
  ThreadSafeFilter first(std::make_unique<SeekableTestSource>(data, 333));
  constexpr int kThreads = 4;
  std::vector<Filter::Ptr> readers;
  // The readers are made before any thread starts. After that a thread touches just its own reader
  // and its own slot in `results`, so the test itself needs no lock.
  for (int i = 0; i < kThreads; ++i) readers.push_back(first.CreateInputIterator());
  std::vector<std::string> results(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      // Odd readers also seek about, so the pooled bases move under each other.
      Filter& r = *readers[i];
      if (i % 2 == 1) {
        r.Seek(1000, Filters::e_begin);
        ReadAllOf(r);
        r.Seek(0, Filters::e_begin);
      }
      results[i] = ReadAllOf(r);
    });
  // Joining comes first, as the results may be read only once the threads have finished writing
  // them.
  for (auto& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(data, results[i]) << "reader " << i;
  // The parent was not read so far, so it must still stand at the start whatever its iterators
  // did.
  EXPECT_EQ(data, ReadAllOf(first));
}

TEST(ThreadSafeFilter, PooledBasesAreReused) {
  auto base = std::make_unique<SeekableTestSource>(Pattern(100));
  // This reference is taken before the base is moved into the filter, since `base` is null
  // afterwards.
  auto& shared = base->GetShared();
  ThreadSafeFilter first(std::move(base));
  {
    auto a = first.CreateInputIterator();
    auto b = first.CreateInputIterator();
    EXPECT_EQ(2, shared.iterators_made);
  }
  // Both iterators ended with the block above, so their two base filters are free again. The next
  // two iterators take these, which leaves iterators_made at 2; the pool's total of 3 also counts
  // the original base.
  EXPECT_EQ(2u, first.GetPool().GetFreeCount());
  auto c = first.CreateInputIterator();
  auto d = first.CreateInputIterator();
  EXPECT_EQ(2, shared.iterators_made);
  EXPECT_EQ(3u, first.GetPool().GetFilterCount());
  EXPECT_EQ(Pattern(100), ReadAllOf(*d));

  EXPECT_EQ(7u, first.Truncate(7));
  EXPECT_EQ(3, shared.truncations);  // every pooled filter, in use or not
}

TEST(ThreadSafeFilter, StreamLimitAfterSeek) {
  const std::string data = Pattern(5000);
  ThreadSafeFilter f(std::make_unique<SeekableTestSource>(data));
  f.Seek(100, Filters::e_begin);
  f.SetStreamLength(10);
  EXPECT_EQ(10u, f.Process());
  // The limit is used up after 10 bytes, although 4890 bytes of data still follow.
  EXPECT_EQ(0u, f.Process());

  ThreadSafeFilter g(std::make_unique<SeekableTestSource>(data));
  g.Seek(4000, Filters::e_begin);
  g.SetStreamLength(10);
  // This must stop the test on failure, because the next line reads 10 bytes from Begin().
  ASSERT_EQ(10u, g.Size());
  EXPECT_EQ(data.substr(4000, 10), std::string(reinterpret_cast<char*>(g.Begin()), 10));
  g.Consume(10);
  EXPECT_EQ(4010, g.Tell());
  EXPECT_EQ(0u, g.Size());
}

TEST(ThreadSafeFilter, Seeking) {
  const std::string data = Pattern(5000);
  ThreadSafeFilter f(std::make_unique<SeekableTestSource>(data));
  struct Case {
    Int64 offset;
    Filters::SeekOrigin origin;
    Int64 expected;  // -1: "Seek failed"
  } const cases[] = {
      {5000, Filters::e_begin, 5000}, {5001, Filters::e_begin, -1}, {-1, Filters::e_begin, -1},
      {-10, Filters::e_end, 4990},    {1, Filters::e_end, -1},      {-4990, Filters::e_cur, 0},
      {123, Filters::e_cur, 123},
  };
  // The cases share one filter and depend on their order: -10 from the end leaves it at 4990, the
  // refused seek keeps it there, and -4990 from the current position then gives 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << " from " << c.origin);
    const Int64 before = f.Tell();
    if (c.expected < 0) {
      try {
        f.Seek(c.offset, c.origin);
        FAIL();
      } catch (const Common::Exception& e) {
        EXPECT_STREQ("Seek failed", e.GetMessage());
      }
      EXPECT_EQ(before, f.Tell());
    } else {
      f.Seek(c.offset, c.origin);
      EXPECT_EQ(c.expected, f.Tell());
      EXPECT_EQ(0u, f.Count());
      // For the seek to 5000, the exact end, both sides are empty: substr accepts a start equal to
      // the length.
      EXPECT_EQ(data.substr(static_cast<size_t>(c.expected), 20),
                ReadAllOf(f).substr(0, 20));
      // Reading ran on to the end, so the position is put back for the next case, which may be
      // relative to it.
      f.Seek(c.expected, Filters::e_begin);
    }
  }
}

}  // namespace
}  // namespace zel
