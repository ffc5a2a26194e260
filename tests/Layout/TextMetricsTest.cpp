/*
 * Pins the numbers that turn a font size and face tables into line heights, script sizes and
 * baseline shifts. Sizes are in points and results in units of 1/40 point, so 10 pt is an em of
 * 400. The last argument picks a mode: some modes read the face, others use fixed factors.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Layout/FlowDocument/impl/TextMetrics.h"

namespace zel {
namespace Layout {
namespace {

FaceMetrics Face() {
  FaceMetrics f;
  f.has_os2 = true;
  f.units_per_em = 2048;
  f.ascender = 1854;
  f.descender = -434;
  f.line_gap = 67;
  f.win_ascent = 1854;
  f.win_descent = 434;
  f.vertical_size_26_6 = 10 * 64;
  f.superscript_size = 1434;
  f.superscript_offset = 1004;
  f.subscript_size = 1434;
  f.subscript_offset = 288;
  return f;
}

// From an em of 400 the ascent is 400, the descent a quarter of it and the gap a tenth. The gap
// counts above the line: 400 + 40 = 440.
TEST(TextMetricsTest, WithoutAFaceTheSizeDecides) {
  const LineMetrics m = ComputeLineMetrics(nullptr, 10, 0);
  EXPECT_EQ(m.ascent, 400);
  EXPECT_EQ(m.descent, 100);
  EXPECT_EQ(m.gap, 40);
  EXPECT_EQ(m.above, 440);
  EXPECT_EQ(m.below, 100);
  // Bad sizes stay bounded.
  const LineMetrics n = ComputeLineMetrics(nullptr, std::numeric_limits<double>::quiet_NaN(), 0);
  EXPECT_EQ(n.above, 0);
}

TEST(TextMetricsTest, AFaceWithoutUnitsPerEmTakesThePathWithoutTables) {
  FaceMetrics f = Face();
  f.units_per_em = 0;
  const LineMetrics m = ComputeLineMetrics(&f, 10, 0);
  EXPECT_EQ(m.above, 440);
  EXPECT_EQ(ScriptScale(&f, true, false, 1), 0.6);
  EXPECT_EQ(BaselineShift(&f, m, 10, true, false, 0), -160);  // 0.4 x 10 pt
}

TEST(TextMetricsTest, WindowsMetricsAndModes) {
  const FaceMetrics f = Face();
  LineMetrics m = ComputeLineMetrics(&f, 10, 0);
  EXPECT_EQ(m.ascent, 362);  // 1854 x 400 / 2048
  EXPECT_EQ(m.descent, 85);
  EXPECT_EQ(m.above, 362);
  // 447 is the rounded sum, (1854 + 434) x 400 / 2048. In mode 3 the two parts add up to 480, 1.2
  // times the em, with no gap.
  EXPECT_EQ(m.below, 447 - 362);
  m = ComputeLineMetrics(&f, 10, 3);
  EXPECT_EQ(m.ascent, 374);
  EXPECT_EQ(m.descent, 480 - 374);
  EXPECT_EQ(m.gap, 0);
  FaceMetrics typo = f;
  // This bit switches to the typo fields: the line gap joins the ascent, 1500 + 100, and the
  // negative descender turns positive.
  typo.fs_selection = 0x80;
  typo.typo_ascender = 1500;
  typo.typo_line_gap = 100;
  typo.typo_descender = -500;
  EXPECT_EQ(WindowsAscentDescent(typo), (std::pair<Int32, Int32>{1600, 500}));
  FaceMetrics cjk = f;
  // With this code page bit both sides grow by 15% of their sum: 0.15 x 2288 is about 343. Kind 7
  // below keeps the plain values.
  cjk.code_page_range1 = 1u << 18;
  EXPECT_EQ(WindowsAscentDescent(cjk), (std::pair<Int32, Int32>{1854 + 343, 434 + 343}));
  FaceMetrics kept = cjk;
  kept.kind = 7;
  EXPECT_EQ(WindowsAscentDescent(kept), (std::pair<Int32, Int32>{1854, 434}));
}

TEST(TextMetricsTest, ScriptScalesAndShifts) {
  const FaceMetrics f = Face();
  EXPECT_EQ(ScriptScale(&f, false, false, 1), 1.0);
  EXPECT_EQ(ScriptScale(&f, true, false, 3), 0.66);
  EXPECT_EQ(ScriptScale(&f, false, true, 2), 0.6666);
  EXPECT_DOUBLE_EQ(ScriptScale(&f, true, false, 1), 1434.0 / 2048);
  EXPECT_EQ(ScriptScale(nullptr, true, false, 0), 0.6);
  // Metrics without a face give a round ascent of 400 and descent of 100. Superscript shifts are
  // negative, subscript shifts positive.
  const LineMetrics m = ComputeLineMetrics(nullptr, 10, 0);
  EXPECT_EQ(BaselineShift(&f, m, 10, false, false, 0), 0);
  EXPECT_EQ(BaselineShift(&f, m, 10, true, false, 2), -200);
  EXPECT_EQ(BaselineShift(&f, m, 10, false, true, 3), 100);
  EXPECT_EQ(BaselineShift(nullptr, m, 10, false, true, 0), 40);  // 0.4 x 2.5 pt
}

}  // namespace
}  // namespace Layout
}  // namespace zel
