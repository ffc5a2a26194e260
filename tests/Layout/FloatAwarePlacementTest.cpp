#include "Layout/FlowOutput/FloatAwarePlacement.h"

#include <gtest/gtest.h>

#include "Layout/FlowDocument/impl/ContentStream/ContentBufferSink.h"

namespace zel {
namespace Layout {
namespace {

// A page with a 100 pt square float at the left edge, from y = 50 pt.
struct FloatPage {
  FloatManagerServices floats{nullptr, false};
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
  EXPECT_EQ(FitCellBesideFloats(state, Cell(22000, 3000), page.floats), 1);
  EXPECT_EQ(state.vertical_shift, 77);
  CellFitQuery q = Cell(22000, 3000);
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
  EXPECT_EQ(HighestTypeBitNumber(UInt64{1} << 55), 0);
  EXPECT_EQ(HighestTypeBitNumber(0x800000009), 36);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
