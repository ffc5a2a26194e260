#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "SDF/SharedRunGrouping.h"

namespace zel::SDF {
namespace {

std::set<UInt32> Range(UInt32 from, UInt32 to) {
  std::set<UInt32> s;
  for (UInt32 i = from; i < to; ++i) s.insert(i);
  return s;
}

std::set<UInt32> Join(std::set<UInt32> a, const std::set<UInt32>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

// Pages of at most 1000 objects each form no group and keep what they
// reached.
TEST(SharedRunGrouping, SmallPagesFormNoGroup) {
  const std::vector<std::set<UInt32>> reached = {Range(1, 1001), Range(2000, 2500), Range(1, 10)};
  const SharedRunGroups g = GroupSharedRuns(reached);
  ASSERT_EQ(g.pages.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(g.pages[i].own, reached[i]);
    EXPECT_EQ(g.pages[i].group, 0);
  }
  EXPECT_EQ(g.open_pages, 0u);
  EXPECT_EQ(g.best_pages, 0u);
}

// Two pages with the same 1500 objects: the first starts a group with all
// of them and keeps nothing of its own; the second joins (0·1500 < 1·1500)
// and loses them. A third page using only 750 does not join
// (1·1500 is not below 2·750): the group ends and is the best one.
TEST(SharedRunGrouping, RunOfLargePages) {
  const std::set<UInt32> common = Range(1, 1501);
  const std::set<UInt32> half = Range(1, 751);
  const SharedRunGroups two = GroupSharedRuns({common, Join(common, {5000})});
  EXPECT_EQ(two.open_pages, 2u);
  EXPECT_EQ(two.open_set, common);
  EXPECT_TRUE(two.pages[0].own.empty());
  EXPECT_EQ(two.pages[1].own, std::set<UInt32>{5000});
  EXPECT_EQ(two.pages[0].group, 1);
  EXPECT_EQ(two.pages[1].group, 1);

  const SharedRunGroups three = GroupSharedRuns({common, common, Join(half, {6000})});
  EXPECT_EQ(three.open_pages, 0u);
  EXPECT_EQ(three.best_pages, 2u);
  EXPECT_EQ(three.best_set, common);
  EXPECT_EQ(three.best_first, 0u);
  EXPECT_EQ(three.pages[0].group, 2);
  EXPECT_EQ(three.pages[1].group, 2);
  EXPECT_EQ(three.pages[2].group, 0);
  EXPECT_EQ(three.pages[2].own, Join(half, {6000}));
}

// A page that uses most of the group joins; what it leaves out goes back
// into the sections of the pages already in the group.
TEST(SharedRunGrouping, JoiningPageReturnsTheUnusedObjects) {
  const std::set<UInt32> common = Range(1, 1501);
  const std::set<UInt32> most = Range(1, 1401);  // uses 1400 of 1500
  const SharedRunGroups g = GroupSharedRuns({common, common, most});
  // (2-1)·1500 < 2·1400: the third page joins.
  EXPECT_EQ(g.open_pages, 3u);
  EXPECT_EQ(g.open_set, most);
  EXPECT_EQ(g.pages[0].own, Range(1401, 1501));
  EXPECT_EQ(g.pages[1].own, Range(1401, 1501));
  EXPECT_TRUE(g.pages[2].own.empty());
}

}  // namespace
}  // namespace zel::SDF

namespace zel::SDF {
namespace {

// The walk's record: each page's set holds what it reached, once; the
// counts say how many objects a page was the first to reach; objects a
// thumbnail took stay out of every page's set; numbers past the starting
// table (entries the walk added) get flags too.
TEST(SharedRunCollector, RecordsReachAndFirstAssignments) {
  struct Visit {
    std::vector<UInt32> thumb, reached;
  };
  struct Case {
    const char* name;
    std::vector<Visit> pages;
    std::vector<std::set<UInt32>> sets;
    std::vector<UInt64> counts;
  };
  const Case cases[] = {
      {"disjoint pages", {{{}, {1, 2, 3}}, {{}, {4, 5}}}, {{1, 2, 3}, {4, 5}}, {3, 2}},
      {"a later page reaches earlier objects", {{{}, {1, 2}}, {{}, {2, 1, 2, 3}}}, {{1, 2}, {1, 2, 3}}, {2, 1}},
      {"thumbnail objects belong to no page", {{{7}, {1, 7}}, {{}, {7, 2}}}, {{1}, {2}}, {1, 1}},
      {"an entry added during the walk", {{{}, {1, 40}}}, {{1, 40}}, {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SharedRunCollector runs(10);
    for (const Visit& v : c.pages) {
      runs.BeginPage();
      for (UInt32 n : v.thumb) runs.ReachThumb(n);
      for (UInt32 n : v.reached) runs.Reach(n);
      runs.EndPage();
    }
    runs.Finish(50);
    EXPECT_EQ(runs.GetReached(), c.sets);
    EXPECT_EQ(runs.GetAssignedCounts(), c.counts);
    UInt64 total = 0;
    for (UInt64 n : c.counts) total += n;
    EXPECT_EQ(runs.GetAssignedTotal(), total);
    EXPECT_EQ(runs.GetFlagCount(), 50u);
  }
}

}  // namespace
}  // namespace zel::SDF
