/*
 * Checks how the ascent and descent of a text piece become insets around a line once line spacing,
 * baseline offset and document mode are applied. The first test fills the inputs from a table and
 * compares plain insets and extra amounts separately, for lines stacked downwards. The second
 * turns the block direction and then tries extreme sizes. Values in points count 40 units each, so
 * 25 pt is 1000.
 */
#include <gtest/gtest.h>

#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/impl/LineHeightInsets.h"

namespace zel {
namespace Layout {
namespace {

// The insets of a piece of a face 800 up and 200 down, stacked downwards,
// under every kind of spacing and baseline offset.
TEST(LineHeightInsetsTest, SpacingModesFactorsAndBaselineOffsets) {
  struct Case {
    const char* name;
    Int32 mode;
    double value, factor;
    double offset;  // the style's baseline offset in points
    Int32 ascent, descent, document_mode;
    bool no_descent;
    Int32 before, after, extra_before, extra_after;
  };
  // A set height is split 80 to 20 whatever the face, so 1000 gives 800 and 200. "At least" splits
  // the larger of value and face the same way: 700 + 300 beats 10 pt, or 400. A wide factor leaves
  // the insets alone and puts the surplus in the extras: 1000 x 0.5 = 500 after, or 400 and 100 in
  // document mode 3. An offset shifts units between the sides but stops at zero: -30 pt is 1200,
  // so 800 falls to 0 and 200 grows to 1400.
  const Case cases[] = {
      {"single", 1, 0, 1.0, 0, 800, 200, 0, false, 800, 200, 0, 0},
      {"no descent", 1, 0, 1.0, 0, 800, 200, 0, true, 800, 0, 0, 0},
      {"an unset factor is single", 1, 0, 0.0, 0, 800, 200, 0, false, 800, 200, 0, 0},
      {"exactly 25 pt", 3, 25, 1.0, 0, 800, 200, 0, false, 800, 200, 0, 0},
      {"exactly 25 pt, whatever the face", 3, 25, 1.0, 0, 2000, 900, 0, false, 800, 200, 0, 0},
      {"exactly: a share under one unit is none", 3, 0.025, 1.0, 0, 800, 200, 0, false, 1, 0, 0, 0},
      {"exactly without a value keeps the face", 3, 0, 1.0, 0, 700, 300, 0, false, 700, 300, 0, 0},
      {"exactly keeps its shares under an offset", 3, 25, 1.0, 2, 800, 200, 0, false, 800, 200, 0, 0},
      {"at least, the face larger", 2, 10, 1.0, 0, 700, 300, 0, false, 800, 200, 0, 0},
      {"at least, the value larger", 2, 50, 1.0, 0, 800, 200, 0, false, 1600, 400, 0, 0},
      {"grid: the face as it is", 4, 18, 2.0, 0, 700, 300, 0, false, 700, 300, 0, 0},
      {"tight scales both", 1, 0, 0.5, 0, 800, 200, 0, false, 400, 100, 0, 0},
      {"tight, halves to even", 1, 0, 0.5, 0, 5, 3, 0, false, 2, 2, 0, 0},
      {"wide adds the line's extra after", 1, 0, 1.5, 0, 800, 200, 0, false, 800, 200, 0, 500},
      {"wide in document mode 3 adds before and after", 1, 0, 1.5, 0, 800, 200, 3, false, 800, 200, 400, 100},
      {"wide in document mode 3 without descent", 1, 0, 1.5, 0, 800, 200, 3, true, 800, 0, 400, 0},
      {"superscript 2 pt", 1, 0, 1.0, 2, 800, 200, 0, false, 880, 120, 0, 0},
      {"superscript beyond the descent", 1, 0, 1.0, 2, 800, 50, 0, false, 880, 0, 0, 0},
      {"subscript 2 pt", 1, 0, 1.0, -2, 800, 200, 0, false, 720, 280, 0, 0},
      {"subscript beyond the ascent", 1, 0, 1.0, -30, 800, 200, 0, false, 0, 1400, 0, 0},
      {"superscript in an at-least line", 2, 50, 1.0, 2, 800, 200, 0, false, 1680, 320, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The block direction keeps its default, which has to be downwards for the before values to
    // land on kUp.
    LineInsetInputs in;
    in.baseline_offset = c.offset;
    in.spacing = LineSpacing{c.mode, c.value, c.factor};
    in.ascent = c.ascent;
    in.descent = c.descent;
    in.document_mode = c.document_mode;
    in.no_descent = c.no_descent;
    const LineInsets out = LineHeightInsets(in);
    EXPECT_EQ(out.inset[kUp], c.before);
    EXPECT_EQ(out.inset[kDown], c.after);
    EXPECT_EQ(out.extra[kUp], c.extra_before);
    EXPECT_EQ(out.extra[kDown], c.extra_after);
    // The combined value is 0 only if all four are, so nothing may leak to the left or right side.
    EXPECT_EQ(out.inset[kLeft] | out.inset[kRight] | out.extra[kLeft] | out.extra[kRight], 0);
    EXPECT_EQ(out.Before(kDown), c.before + c.extra_before);
    EXPECT_EQ(out.After(kDown), c.after + c.extra_after);
  }
}

// The after inset goes to the side the lines advance to, the before inset
// to the opposite one.
TEST(LineHeightInsetsTest, TheSidesFollowTheBlockDirection) {
  const struct {
    UInt8 direction, after_side, before_side;
  } cases[] = {{kDown, kDown, kUp}, {kUp, kUp, kDown}, {kRight, kRight, kLeft}, {kLeft, kLeft, kRight}};
  for (const auto& c : cases) {
    LineInsetInputs in;
    // With this factor and document mode 3, the four amounts 800, 400, 200 and 100 all differ, so
    // a swapped side or a mixed up inset and extra would show.
    in.spacing = LineSpacing{1, 0, 1.5};
    in.ascent = 800;
    in.descent = 200;
    in.document_mode = 3;
    in.block_direction = c.direction;
    const LineInsets out = LineHeightInsets(in);
    EXPECT_EQ(out.inset[c.after_side], 200) << int(c.direction);
    EXPECT_EQ(out.extra[c.after_side], 100) << int(c.direction);
    EXPECT_EQ(out.inset[c.before_side], 800) << int(c.direction);
    EXPECT_EQ(out.extra[c.before_side], 400) << int(c.direction);
    EXPECT_EQ(out.After(c.direction), 300);
    EXPECT_EQ(out.Before(c.direction), 1200);
  }
  // Hostile values stay bounded.
  LineInsetInputs in;
  in.spacing = LineSpacing{1, 0, 1e300};
  in.ascent = 2147483647;
  in.descent = 2147483647;
  const LineInsets out = LineHeightInsets(in);
  // Scaling by 1e300 or adding such sizes exceeds 32 bits, and a sum that wrapped could turn
  // negative; the result has to be limited to the range instead.
  EXPECT_GT(out.After(kDown), 0);
  EXPECT_LE(out.After(kDown), 2147483647);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
