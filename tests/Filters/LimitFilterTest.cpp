/*
 * Drives LimitFilter over sources cut into small pieces and checks that it passes on no more than
 * its own limit or what a shared ByteBudget still holds. A source that ends at the limit has to be
 * told apart from one that goes on, and only the second counts as cut.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CodecTestUtil.h"
#include "Filters/ByteBudget.h"
#include "Filters/FilterReader.h"
#include "Filters/LimitFilter.h"

namespace zel {
namespace Filters {
namespace {

using codec_test::Pieces;
using codec_test::ReadToEnd;
using codec_test::SampleBytes;
using testing_support::ChunkSource;

TEST(LimitFilter, PassesAtMostItsLimitAndReportsACutOnce) {
  struct Case {
    size_t length;
    UInt64 limit;
    size_t piece;
  } cases[] = {
      {0, 10, 0},       {10, 10, 0},   {10, 10, 3},  {11, 10, 0},  {11, 10, 4},
      {1000, 1, 7},     {1000, 0, 7},  {5, 1000, 2}, {4096, 4095, 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " bytes, limit " << c.limit << ", pieces " << c.piece);
    const std::string data = SampleBytes(c.length);
    int cuts = 0;
    LimitFilter f(codec_test::Source(data, c.piece), c.limit, nullptr, [&] { ++cuts; });
    const std::string out = ReadToEnd(f);
    // Ending on the limit is no cut: 10 bytes under limit 10 come through whole, while 11 lose one
    // byte and call the callback once.
    const bool cut = c.length > c.limit;
    EXPECT_EQ(out, data.substr(0, cut ? c.limit : c.length));
    EXPECT_EQ(f.WasCut(), cut);
    EXPECT_EQ(cuts, cut ? 1 : 0);
    EXPECT_EQ(f.Count(), out.size());
    // Asking again after the end changes nothing.
    EXPECT_EQ(f.Size(), 0u);
    EXPECT_EQ(cuts, cut ? 1 : 0);
  }
}

// A cut source is not read beyond the window that shows there is more: the
// decoder below a limit does no further work.
TEST(LimitFilter, StopsPullingItsSourceAtTheLimit) {
  auto source = std::make_unique<ChunkSource>(Pieces(std::string(1000, 'x'), 10));
  // The move below gives the source away, so this pointer may be used only while f is alive.
  ChunkSource* raw = source.get();
  LimitFilter f(std::move(source), 25);
  FilterReader reader(f);
  std::vector<Byte> all;
  reader.ReadAll(all);
  EXPECT_EQ(all.size(), 25u);
  EXPECT_TRUE(f.WasCut());
  // Three pieces of 10 cover the 25 bytes and one more call is tolerated; draining the source
  // would take 100.
  EXPECT_LE(raw->m_process_calls, 4);
}

TEST(LimitFilter, FiltersSharingABudgetStopTogether) {
  auto budget = std::make_shared<ByteBudget>(150);
  int cuts = 0;
  LimitFilter a(codec_test::Source(std::string(100, 'a'), 30), 1000, budget, [&] { ++cuts; });
  LimitFilter b(codec_test::Source(std::string(100, 'b'), 30), 1000, budget, [&] { ++cuts; });
  EXPECT_EQ(ReadToEnd(a), std::string(100, 'a'));
  // The order of reading matters: a has already taken 100 of the 150, so b gets 50 despite its own
  // limit of 1000.
  EXPECT_EQ(ReadToEnd(b), std::string(50, 'b'));
  EXPECT_FALSE(a.WasCut());
  EXPECT_TRUE(b.WasCut());
  EXPECT_EQ(cuts, 1);
  EXPECT_EQ(budget->Left(), 0u);
  // A filter opened after the budget is used up delivers nothing.
  LimitFilter c(codec_test::Source("c"), 1000, budget);
  EXPECT_EQ(ReadToEnd(c), "");
  EXPECT_TRUE(c.WasCut());
}

TEST(ByteBudget, TakingMoreThanIsLeftEmptiesIt) {
  ByteBudget budget(10);
  budget.Take(4);
  EXPECT_EQ(budget.Left(), 6u);
  // Only 6 are left, so the remainder stops at 0 instead of wrapping, and Total keeps the starting
  // 10.
  budget.Take(100);
  EXPECT_EQ(budget.Left(), 0u);
  EXPECT_TRUE(budget.IsUsedUp());
  EXPECT_EQ(budget.Total(), 10u);
}

TEST(LimitFilter, CountsWhatItPasses) {
  LimitFilter f(codec_test::Source("abcdef", 2), 4);
  FilterReader r(f);
  EXPECT_EQ(r.Get(), 'a');
  EXPECT_EQ(r.Count(), 1u);
  // SetCount returns the count it replaces, here 1 from the single Get.
  EXPECT_EQ(f.SetCount(10), 1u);
  EXPECT_EQ(f.Count(), 10u);
  EXPECT_STREQ(f.GetName(), "LimitFilter");
}

}  // namespace
}  // namespace Filters
}  // namespace zel
