/*
 * Checks two steps of paragraph layout apart from a full pagination run. The first turns a style's
 * stacking and flow directions and the free area of a placement record into a line axis, a reading
 * direction and two lengths. The second turns what is left of a paragraph into flags on the result
 * box that the record points to. Both use the same record type, so a test needs to fill in just
 * the fields its step reads.
 */
#include <gtest/gtest.h>

#include "Layout/FlowDocument/SimpleParagraphStyle.h"
#include "Layout/FlowDocument/impl/ParagraphSteps.h"
#include "Layout/FlowDocument/impl/ResultBox.h"

namespace zel {
namespace Layout {
namespace {

TEST(ParagraphSteps, DirectionsFromStackingAndFlow) {
  // The used 3000 comes off the height whichever way lines run. Horizontal lines get an extent of
  // 10000 and a room of 8000 - 3000 = 5000, while for vertical lines the two swap.
  PlacementRecord record;
  record.width = 10000;
  record.height = 8000;
  record.used = 3000;
  struct Case {
    UInt8 stacking, flow;
    bool display_rtl;
    // Axis 0 means horizontal lines and 1 vertical ones. Right to left comes from a left or upward
    // flow, or from the display flag even when the flow is to the right.
    UInt8 axis;
    bool rtl;
    Int32 extent, room;
  } cases[] = {
      {kDown, kRight, false, 0, false, 10000, 5000},
      {kDown, kLeft, false, 0, true, 10000, 5000},
      {kDown, kRight, true, 0, true, 10000, 5000},
      {kUp, kRight, false, 0, false, 10000, 5000},
      {kLeft, kDown, false, 1, false, 5000, 10000},  // vertical lines, stacking right to left
      {kRight, kUp, false, 1, true, 5000, 10000},
  };
  for (const Case& c : cases) {
    SimpleParagraphStyle style;
    style.SetStackingDirection(c.stacking);
    style.SetFlowDirection(c.flow);
    style.SetDisplayRtl(c.display_rtl);
    const ParagraphDirection d = SetUpParagraphDirection(&style, record);
    EXPECT_EQ(d.line_axis, c.axis) << int(c.stacking) << "/" << int(c.flow);
    EXPECT_EQ(d.right_to_left, c.rtl) << int(c.stacking) << "/" << int(c.flow);
    EXPECT_EQ(d.line_extent, c.extent);
    EXPECT_EQ(d.stacking_room, c.room);
  }
  // No style: left to right; an overfull area leaves no room, never less.
  record.used = 9000;
  const ParagraphDirection plain = SetUpParagraphDirection(nullptr, record);
  EXPECT_EQ(plain.line_axis, 0);
  EXPECT_FALSE(plain.right_to_left);
  EXPECT_EQ(plain.stacking_room, 0);
}

TEST(ParagraphSteps, ContinuationOutcomes) {
  // Each ending reported into a box that still holds what an earlier step
  // left there: the outcome replaces it, and a measured shortfall stays.
  struct Case {
    // The fields are content left, then anything placed. With nothing left the flags end up clear,
    // with some placed the paragraph continues, and with none placed it cannot be placed.
    ParagraphContinuation state;
    UInt32 stale;
    UInt32 flags;
    Int32 shortfall_down;
  } cases[] = {
      {{false, false}, ResultBox::kContinues, 0, 0},
      {{false, true}, ResultBox::kCannotPlace, 0, 0},
      {{true, true}, ResultBox::kCannotPlace, ResultBox::kContinues, 0},
      {{true, false}, ResultBox::kContinues, ResultBox::kCannotPlace, 1},
      {{true, false}, ResultBox::kCannotPlace, ResultBox::kCannotPlace, 300},
  };
  PlacementRecord record;
  int marker = 0;
  auto* paragraph = reinterpret_cast<iMutableElement*>(&marker);  // only compared, never used
  for (const Case& c : cases) {
    ResultBox box;
    // The stale shortfall of 300 must survive a second cannot-place outcome. A box without one
    // gets 1, so the shortfall is not zero.
    if (c.stale == ResultBox::kCannotPlace) box.SetCannotPlace(IntVec2{0, 300});
    else box.SetFlags(c.stale);
    record.result = &box;
    RouteResult(c.state, record, paragraph);
    EXPECT_EQ(box.Flags(), c.flags) << c.state.content_left << c.state.placed_any;
    // The box names a paragraph to resume from just in the continuing case, and otherwise the
    // pointer is null.
    EXPECT_EQ(box.Continuation(), c.flags == ResultBox::kContinues ? paragraph : nullptr);
    if (c.shortfall_down != 0) EXPECT_EQ(box.Shortfall().y, c.shortfall_down);
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel
