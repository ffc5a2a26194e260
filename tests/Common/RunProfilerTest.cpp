#include <gtest/gtest.h>

#include "Common/RunProfiler.h"

namespace zel {
namespace Common {
namespace {

// A clock the test moves by hand, in nanoseconds.
Int64 g_now = 0;
Int64 HandClock() noexcept { return g_now; }

void Advance(double seconds) { g_now += static_cast<Int64>(seconds * 1e9 + 0.5); }

struct Expected {
  UInt64 count;
  double minimum, maximum, total;
};

void ExpectFigures(const RunProfiler& p, UInt32 bucket, const Expected& e) {
  const RunProfiler::Figures& f = p.Bucket(bucket);
  EXPECT_EQ(f.count, e.count) << "bucket " << bucket;
  EXPECT_DOUBLE_EQ(f.minimum, e.minimum) << "bucket " << bucket;
  EXPECT_DOUBLE_EQ(f.maximum, e.maximum) << "bucket " << bucket;
  EXPECT_DOUBLE_EQ(f.total, e.total) << "bucket " << bucket;
}

TEST(RunProfilerTest, ABucketCountsItsDurationsWithTheirMinimumMaximumAndTotal) {
  g_now = 1000;
  RunProfiler p(&HandClock);
  for (double d : {0.25, 1.5, 0.5}) {
    p.Start(5);
    Advance(d);
    p.Stop();
  }
  ExpectFigures(p, 5, {3, 0.25, 1.5, 2.25});
  ExpectFigures(p, 4, {0, 0, 0, 0});
  EXPECT_EQ(p.Depth(), 0u);
}

// Started buckets are timed whole, also over what is opened inside them;
// entered sections are timed apart from the sections inside them.
TEST(RunProfilerTest, BucketsAreTimedWholeAndSectionsApart) {
  g_now = 0;
  RunProfiler p(&HandClock);
  p.Start(5);  // a page
  Advance(1);
  p.Enter(2);  // a section inside the bucket: the bucket books nothing yet
  Advance(2);
  p.Enter(6);  // the running section books its 2 s
  Advance(0.5);
  p.Leave();  // 6 books 0.5 s; 2 runs on
  Advance(3);
  p.Leave();  // 2 books 3 s
  Advance(1);
  p.Stop();  // the page: 7.5 s
  ExpectFigures(p, 5, {1, 7.5, 7.5, 7.5});
  ExpectFigures(p, 2, {2, 2, 3, 5});
  ExpectFigures(p, 6, {1, 0.5, 0.5, 0.5});
  EXPECT_EQ(p.Depth(), 0u);
}

TEST(RunProfilerTest, ScopesCloseTheirEntryWhenLeftByAnException) {
  g_now = 0;
  RunProfiler p(&HandClock);
  try {
    RunProfiler::Scope page(&p, 5);
    Advance(2);
    RunProfiler::Section floats(&p, 6);
    Advance(1);
    throw 1;
  } catch (int) {
  }
  EXPECT_EQ(p.Depth(), 0u);
  ExpectFigures(p, 5, {1, 3, 3, 3});
  ExpectFigures(p, 6, {1, 1, 1, 1});
  // No profiler: the scopes do nothing.
  RunProfiler::Scope none(nullptr, 5);
  RunProfiler::Section nothing(nullptr, 6);
}

TEST(RunProfilerTest, OutOfRangeBucketsDeepStacksAndUnbalancedStopsStayHarmless) {
  g_now = 0;
  RunProfiler p(&HandClock);
  p.Stop();  // nothing open
  p.Leave();
  EXPECT_EQ(p.Depth(), 0u);
  p.Start(RunProfiler::kBuckets);  // timed nowhere, still closed in turn
  Advance(1);
  p.Stop();
  EXPECT_EQ(p.Bucket(RunProfiler::kBuckets).count, 0u);
  EXPECT_EQ(p.Depth(), 0u);
  // Entries past the stack are counted, so that each stop closes its own.
  p.Start(1);
  for (UInt32 i = 0; i < RunProfiler::kMaxDepth + 10; ++i) p.Enter(3);
  EXPECT_EQ(p.Depth(), RunProfiler::kMaxDepth + 11);
  Advance(1);
  for (UInt32 i = 0; i < RunProfiler::kMaxDepth + 10; ++i) p.Leave();
  Advance(1);
  p.Stop();
  EXPECT_EQ(p.Depth(), 0u);
  ExpectFigures(p, 1, {1, 2, 2, 2});
  // The sections held by the stack were each booked when the next opened
  // and when they were left.
  EXPECT_EQ(p.Bucket(3).count, 2 * (UInt64{RunProfiler::kMaxDepth} - 1));
  EXPECT_DOUBLE_EQ(p.Bucket(3).total, 1);
  p.Reset();
  EXPECT_EQ(p.Bucket(1).count, 0u);
}

TEST(RunProfilerTest, TheMonotonicClockNeverBooksANegativeTime) {
  RunProfiler p;
  for (int i = 0; i < 3; ++i) {
    p.Start(0);
    p.Stop();
  }
  const RunProfiler::Figures& f = p.Bucket(0);
  EXPECT_EQ(f.count, 3u);
  EXPECT_GE(f.minimum, 0);
  EXPECT_LE(f.minimum, f.maximum);
  EXPECT_GE(f.total, f.maximum);
  EXPECT_LT(f.total, 1.0);
}

}  // namespace
}  // namespace Common
}  // namespace zel
