/*
 * Exercises the helpers that place content next to floats and build line output, mostly through
 * tables of inputs with their expected results. The cell tests pair a query with a search state,
 * which the call fills in, and a page holding one registered float; the state also tells a later
 * call that the search is over. The remaining tests need no page: they pass plain values, or small
 * lambdas that stand for the style, chain and notification callbacks.
 */
#include "Layout/FlowOutput/FloatAwarePlacement.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Common/JsonSerializer.h"

#include "Layout/FlowDocument/impl/ContentStream/ContentBufferSink.h"
#include "Layout/FlowOutput/LineAndCellHelpers.h"

namespace zel {
namespace Layout {
namespace {

// A page with a 100 pt square float at the left edge, from y = 50 pt.
struct FloatPage {
  FloatManagerServices floats{nullptr, false};
  // The float's top and bottom: it starts at 2000 and is 4000 tall, so it ends at 6000.
  std::vector<Int32> edges{2000, 6000};
  FloatPage() {
    floats.ResetForPage(24000, 32000);
    ContentBufferSink box;
    box.Rect(0, 0, 4000, 4000);
    floats.RegisterFloat(1, box.View(), 0, 2000, 0, FloatInsets{}, 0, 0);
  }
};

CellFitQuery Cell(Int32 width, Int32 y) {
  CellFitQuery q;
  q.content_bottom = 400;
  q.cell_width = 24000;
  q.content_width = width;
  q.available_height = 20000;
  q.origin_x = 0;
  q.origin_y = y;
  return q;
}

TEST(FitCellBesideFloats, FindsTheSpanOrMovesBelowTheFloat) {
  // Beside the float, x from 4000 to 24000 is free, 20000 wide. A width of 5000 fits there and is
  // offset by 4000; 22000 does not, so the cell moves from y = 3000 to the edge at 6000, a shift
  // of 3000. Without edges there is nowhere to move to: the result is 0 and the shift equals the
  // available height, 20000.
  static const struct {
    const char* name;
    Int32 width;
    Int32 y;
    bool with_edges;
    Int32 result;
    Int32 shift;
    Int32 found_x;
  } kCases[] = {
      {"no float beside the cell", 5000, 12000, true, 1, 0, 0},
      {"fits in the span right of the float", 5000, 3000, true, 1, 0, 4000},
      {"too wide: moved below the float", 22000, 3000, true, 1, 3000, 0},
      {"too wide and no edge below", 22000, 3000, false, 0, 20000, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    FloatPage page;
    CellFitQuery q = Cell(c.width, c.y);
    if (c.with_edges) q.float_edges = &page.edges;
    CellFitState state;
    EXPECT_EQ(FitCellBesideFloats(state, q, page.floats), c.result);
    // The search counts as done after a failure too.
    EXPECT_TRUE(state.done);
    EXPECT_EQ(state.vertical_shift, c.shift);
    EXPECT_EQ(state.found_x_offset, c.found_x);
  }
}

TEST(FitCellBesideFloats, ADoneSearchOrAFailedTestIsNotRepeated) {
  FloatPage page;
  CellFitState state;
  state.done = true;
  state.vertical_shift = 77;
  // This cell is too wide and has no edges, so a real search would return 0; the 1 and the
  // untouched 77 show that none was made.
  EXPECT_EQ(FitCellBesideFloats(state, Cell(22000, 3000), page.floats), 1);
  EXPECT_EQ(state.vertical_shift, 77);
  CellFitQuery q = Cell(22000, 3000);
  // With the placement already refused, the call returns 1 and marks the search done, although the
  // same cell fails when placement_ok is left alone.
  q.placement_ok = false;
  CellFitState fresh;
  EXPECT_EQ(FitCellBesideFloats(fresh, q, page.floats), 1);
  EXPECT_TRUE(fresh.done);
}

TEST(FitCellBesideFloats, TooLittleHeightBelowTheFloatFails) {
  FloatPage page;
  CellFitQuery q = Cell(22000, 3000);
  q.float_edges = &page.edges;
  q.available_height = 3200;  // the move of 3000 plus the box of 400 does not fit
  CellFitState state;
  EXPECT_EQ(FitCellBesideFloats(state, q, page.floats), 0);
  EXPECT_TRUE(state.done);
}

TEST(CheckBoxOverflow, ToleranceAndRefusal) {
  // The first and third insets count across, the second and fourth down, and near and far are
  // added: v200 gives 400, v25 gives 50, h100 gives 200. An overflow of 1 in 400 passes, while 1
  // in 50 and 5 in 200 are refused unless the element has the lenient bit of that axis, 0x1 across
  // or 0x200 down. Placement bits 0x0001 and 0x0100 turn on the horizontal and vertical checks.
  const FloatInsets v200{0, 100, 0, 100};
  const FloatInsets v25{0, 10, 0, 15};
  const FloatInsets h100{50, 0, 50, 0};
  static const struct {
    const char* name;
    Int32 dx, dy;
    UInt32 placement, element;
    FloatInsets near, far;
    bool accepted, tolerated;
  } kCases[] = {
      {"vertical 1 of 400 is tolerated", kNotMeasured, -1, 0x0100, 0, v200, v200, true, true},
      {"vertical 1 of 50 is refused", kNotMeasured, -1, 0x0100, 0, v25, v25, false, false},
      {"refused unless the element is lenient", kNotMeasured, -1, 0x0100, 0x200, v25, v25, true, true},
      {"vertical check off", kNotMeasured, -1, 0x0001, 0, v25, v25, true, false},
      {"no insets: nothing counts", kNotMeasured, -10, 0x0101, 0, {}, {}, true, false},
      {"room left is no overflow", 500, 300, 0x0101, 0, h100, h100, true, false},
      {"horizontal 5 of 200", -5, kNotMeasured, 0x0001, 0, h100, h100, false, false},
      {"horizontal 5 of 200, lenient", -5, kNotMeasured, 0x0001, 0x1, h100, h100, true, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const BoxOverflowDecision d = CheckBoxOverflow(c.dx, c.dy, c.placement, c.element, c.near, c.far);
    EXPECT_EQ(d.accepted, c.accepted);
    EXPECT_EQ(d.tolerated, c.tolerated);
    // Negative distances are overflows, so a refusal reports them with the sign turned, and an
    // axis that was not measured reports 0.
    if (!d.accepted) {
      EXPECT_EQ(d.overflow_x, c.dx == kNotMeasured ? 0 : -c.dx);
      EXPECT_EQ(d.overflow_y, c.dy == kNotMeasured ? 0 : -c.dy);
    }
  }
}

TEST(HighestTypeBitNumber, NumbersTheTopBitFromOne) {
  EXPECT_EQ(HighestTypeBitNumber(0), 0);
  EXPECT_EQ(HighestTypeBitNumber(0x5), 3);
  EXPECT_EQ(HighestTypeBitNumber(0x1), 1);
  EXPECT_EQ(HighestTypeBitNumber(UInt64{1} << 54), 55);
  // Bit 54 is the highest one numbered; a value with only bit 55 set gives 0, just as no bits at
  // all do.
  EXPECT_EQ(HighestTypeBitNumber(UInt64{1} << 55), 0);
  // The top digit 8 stands for bit 35, hence 36; the lower bits of the 9 do not matter.
  EXPECT_EQ(HighestTypeBitNumber(0x800000009), 36);
}

TEST(WriteHighestTypeBit, WritesTheNumberUnderKeyOne) {
  for (const auto& c : {std::pair<UInt64, const char*>{0, "\"1\":0"}, {0x5, "\"1\":3"}}) {
    Common::JsonSerializer json(false, false, true);
    WriteHighestTypeBit(json, c.first);
    const StringRef out = json.GetResult();
    EXPECT_NE(std::string(out.Data(), out.size()).find(c.second), std::string::npos) << out.ToStdString();
  }
}

TEST(AddLineSpan, ExtendsOnlyAPieceThatFollowsTheLastSpanAndMerges) {
  // Both values are equal, so only their addresses tell the two elements apart.
  const int a = 0, b = 0;
  std::vector<LineSpanPiece> spans;
  auto always = [](const void*) { return true; };
  auto never = [](const void*) { return false; };
  EXPECT_FALSE(AddLineSpan(spans, 0, &a, 0, 0, always));  // length 0: nothing
  EXPECT_TRUE(spans.empty());
  AddLineSpan(spans, 0, &a, 0, 5, always);
  AddLineSpan(spans, 5, &b, 0, 3, always);  // follows and merges
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].length, 8u);
  // The merged span keeps its start but takes over the element of the later piece.
  EXPECT_EQ(spans[0].element, &b);
  AddLineSpan(spans, 8, &a, 0, 2, never);  // the style does not merge
  AddLineSpan(spans, 12, &a, 0, 2, always);  // a gap before it
  AddLineSpan(spans, 14, &b, 4, 1, always);  // not the element's start
  ASSERT_EQ(spans.size(), 4u);
  EXPECT_EQ(spans[1].start, 8u);
  EXPECT_EQ(spans[2].start, 12u);
  // A span starts at the piece's position plus its offset in the element, here 14 + 4.
  EXPECT_EQ(spans[3].start, 18u);
}

TEST(FirstUnskipped, FollowsTheChainPastSkippedElements) {
  const int chain[4] = {1, 1, 0, 1};
  auto next = [&](const int* e) { return e + 1 < chain + 4 ? e + 1 : nullptr; };
  auto skip = [](const int* e) { return *e == 1; };
  EXPECT_EQ(FirstUnskipped(chain, next, skip), chain + 2);
  EXPECT_EQ(FirstUnskipped(chain + 3, next, skip), nullptr);
  // The element type is spelled out because it cannot be deduced from nullptr.
  EXPECT_EQ(FirstUnskipped<const int>(nullptr, next, skip), nullptr);
}

TEST(NotifyNodePair, TellsTheSecondNodeFirst) {
  struct Node {
    std::vector<std::string>* log;
    std::string name;
  };
  std::vector<std::string> log;
  Node one{&log, "one"}, two{&log, "two"};
  auto notify = [](Node& n, int v) { n.log->push_back(n.name + std::to_string(v)); };
  NotifyNodePair(std::pair<Node*, int>{&one, 1}, std::pair<Node*, int>{&two, 2}, notify);
  // A null node is passed over and its value, 4, is dropped, while the other node is still
  // notified.
  NotifyNodePair(std::pair<Node*, int>{&one, 3}, std::pair<Node*, int>{nullptr, 4}, notify);
  EXPECT_EQ(log, (std::vector<std::string>{"two2", "one1", "one3"}));
}

}  // namespace
}  // namespace Layout
}  // namespace zel
