// Fitting runs written as characters: carried rounding of the position
// adjustments, the fit scale and its blend for short runs.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Layout/FlowOutput/CharacterRunFit.h"

namespace zel {
namespace PDF {
namespace {

Layout::GlyphEntry Entry(UInt32 code, Int32 advance) { return Layout::GlyphEntry{0, 0, -1, advance, code, 0}; }

std::vector<Int32> Adjustments(const CharacterRunPlan& plan) {
  std::vector<Int32> v;
  for (const auto& c : plan.chars) v.push_back(c.position_adjustment);
  return v;
}

TEST(CharacterRunFitTest, AdjustmentsCarryTheirRoundingRemainder) {
  // Size 62.5 pt: one unit of letter spacing is 0.4 thousandths.
  const std::vector<Layout::GlyphEntry> run = {Entry('a', 0), Entry('b', 0), Entry('c', 0)};
  const CharacterRunPlan plan = PlanCharacterRun(run.data(), 3, 62.5, 1.0, 1, [](UInt32) { return 0.0; });
  EXPECT_EQ(Adjustments(plan), (std::vector<Int32>{0, -1, 0}));
}

TEST(CharacterRunFitTest, SpacesTakeTheDifferenceToTheAdvance) {
  // At 1 pt an advance of 20 (half a point) is 500 thousandths.
  const std::vector<Layout::GlyphEntry> run = {Entry('a', 20), Entry(' ', 20), Entry(0xA0, 20), Entry('b', 20)};
  const CharacterRunPlan plan =
      PlanCharacterRun(run.data(), 4, 1.0, 1.0, 0, [](UInt32 c) { return c == 'a' || c == 'b' ? 500.0 : 250.0; });
  // TJ numbers move back: widening by 250 is written as -250.
  EXPECT_EQ(Adjustments(plan), (std::vector<Int32>{0, -250, -250, 0}));
  EXPECT_DOUBLE_EQ(plan.scale, 1.0);
}

TEST(CharacterRunFitTest, ScaleFitsLongRunsAndBlendsShortOnes) {
  // Laid out at 600 thousandths a character, natural 500: r = 1.2.
  struct Case {
    UInt32 count;
    double scale;
  } cases[] = {{1, 1.0}, {2, 1 + 0.2 / 3}, {3, 1 + 0.4 / 3}, {4, 1.2}, {9, 1.2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    const std::vector<Layout::GlyphEntry> run(c.count, Entry('x', 24));
    const CharacterRunPlan plan =
        PlanCharacterRun(run.data(), c.count, 1.0, 1.0, 0, [](UInt32) { return 500.0; });
    EXPECT_NEAR(plan.scale, c.scale, 1e-12);
    EXPECT_EQ(plan.chars.size(), c.count);
  }
}

TEST(CharacterRunFitTest, CodeZeroIsLeftOutButItsAdvanceCounts) {
  const std::vector<Layout::GlyphEntry> run = {Entry('x', 20), Entry(0, 20), Entry('y', 20), Entry('z', 20),
                                               Entry('w', 20)};
  const CharacterRunPlan plan = PlanCharacterRun(run.data(), 5, 1.0, 1.0, 0, [](UInt32) { return 500.0; });
  ASSERT_EQ(plan.chars.size(), 4u);
  EXPECT_EQ(plan.chars[1].code, UInt32('y'));
  EXPECT_NEAR(plan.scale, 2500.0 / 2000.0, 1e-12);
  const std::vector<Layout::GlyphEntry> none = {Entry(0, 20), Entry(0, 40)};
  EXPECT_TRUE(PlanCharacterRun(none.data(), 2, 1.0, 1.0, 0, [](UInt32) { return 500.0; }).chars.empty());
}

TEST(CharacterRunFitTest, SizeZeroFitsNothing) {
  const std::vector<Layout::GlyphEntry> run = {Entry('a', 20), Entry(' ', 20), Entry('b', 20), Entry('c', 20)};
  for (double size : {0.0, std::nan(""), double(INFINITY)}) {
    const CharacterRunPlan plan = PlanCharacterRun(run.data(), 4, size, 1.0, 3, [](UInt32) { return 500.0; });
    EXPECT_EQ(plan.scale, 1.0);
    EXPECT_EQ(Adjustments(plan), (std::vector<Int32>{0, 0, 0, 0}));
  }
}

}  // namespace
}  // namespace PDF
}  // namespace zel
