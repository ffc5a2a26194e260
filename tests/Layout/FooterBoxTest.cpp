/*
 * Checks the arithmetic that places a footer upwards from the page bottom: a measured height
 * replaces the full room, a later placement may force another round, and results stay within
 * Int32.
 */
#include "Layout/FlowDocument/impl/FooterBox.h"

#include <gtest/gtest.h>

namespace zel {
namespace Layout {
namespace {

// A page 800 units high with its footer 40 units above the bottom edge and
// a room of 300 units.
TEST(FooterBox, MeasuredInItsRoomThenPlacedFromTheTopFound) {
  FooterBox box(800, 40, 300);
  EXPECT_FALSE(box.Recorded());
  // Before measuring, the whole room is assumed: 800 - 40 - 300 = 460.
  EXPECT_EQ(box.Top(), 460);
  box.Measure(660, 100);
  EXPECT_TRUE(box.Recorded());
  EXPECT_EQ(box.Top(), 660);
  EXPECT_EQ(box.Extent(), 100);
}

// Only a refusal changes the box: it takes the new height 130, so the top moves to 800 - 40 - 130
// = 630.
TEST(FooterBox, OnlyATallerPlacementThatFloatsReachedIsPlacedAgain) {
  static const struct {
    const char* name;
    Int32 placed;
    bool affected;
    bool accepted;
    Int32 extent_after, top_after;
  } kCases[] = {
      {"as tall as measured", 100, true, true, 100, 660},
      {"shorter", 80, true, true, 100, 660},
      {"taller without floats", 130, false, true, 100, 660},
      {"taller with floats", 130, true, false, 130, 630},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    FooterBox box(800, 40, 300);
    box.Measure(660, 100);
    EXPECT_EQ(box.Accept(c.placed, c.affected), c.accepted);
    EXPECT_EQ(box.Extent(), c.extent_after);
    EXPECT_EQ(box.Top(), c.top_after);
  }
}

TEST(FooterBox, ExtensionIsWhatReachesAboveTheBottomMarginAndValuesSaturate) {
  FooterBox box(800, 40, 300);
  box.Measure(710, 50);
  // The footer reaches 800 - 710 = 90 units up, 18 beyond the margin of 72.
  EXPECT_EQ(box.Extension(72), 18);
  EXPECT_EQ(box.Extension(100), 0);  // within the margin: the body keeps its area

  FooterBox huge(-0x7fffffff, 0x7fffffff, 0x7fffffff);
  EXPECT_EQ(huge.Top(), -0x7fffffff - 1);
  huge.Measure(-0x7fffffff - 1, 0x7fffffff);
  EXPECT_TRUE(huge.Accept(0x7fffffff, true));
  // The exact result would be one past the Int32 maximum.
  EXPECT_EQ(huge.Extension(-0x7fffffff), 0x7fffffff);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
