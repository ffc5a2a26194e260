#include <gtest/gtest.h>

#include "Layout/FlowDocument/SimpleParagraphStyle.h"
#include "Layout/FlowDocument/impl/ParagraphSteps.h"

namespace zel {
namespace Layout {
namespace {

TEST(ParagraphSteps, DirectionsFromStackingAndFlow) {
  PlacementRecord record;
  record.width = 10000;
  record.height = 8000;
  record.used = 3000;
  struct Case {
    UInt8 stacking, flow;
    bool display_rtl;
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
  EXPECT_EQ(ContinueParagraph({false, false}), PlaceStatus::kDone);
  EXPECT_EQ(ContinueParagraph({false, true}), PlaceStatus::kDone);
  EXPECT_EQ(ContinueParagraph({true, true}), PlaceStatus::kPartial);
  EXPECT_EQ(ContinueParagraph({true, false}), PlaceStatus::kNothing);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
