/*
 * Drives the path hinter with small hand-made paths and compares the coordinates, operators, path
 * kind and stroke width it reports with worked results. Most fill paths go through one helper that
 * makes a hinter, opens a hinting scope, sets the mode and only then hints. The stroke test takes
 * the same steps by hand, because it needs the stroke width as well. The end of a scope clears the
 * mode, so the scope object has to stay alive while a path is hinted. Quads are snapped in place
 * and are tested without a mode.
 */
#include <gtest/gtest.h>

#include "HintTestSupport.h"
#include "PDF/Render/LegacyPathHinter.h"

using namespace zel;
using namespace zel::PDF;
using test::Path;

namespace {

// The legacy rules on their own (the class leaves IsStrokeHint open).
class Legacy : public LegacyPathHinter {
 public:
  bool IsStrokeHint() override { return false; }
};

struct Outcome {
  bool hinted;
  UInt32 kind;
  std::vector<double> points;
  std::vector<Byte> ops;
};

// The mode has to be set before HintPathData, and the results are copied into the Outcome because
// the hinter ends with this function.
Outcome Fill(const Path& p, UInt32 mode_bits) {
  Legacy h;  // a fresh hinter per path
  HintingScope scope = h.BeginHinting();
  scope.SetMode(mode_bits);
  h.HintPathData(p.Input(), test::kIdentity);
  return {h.WasHinted(), h.GetPathKind(), test::Points(h.GetHintedPoints()), test::Ops(h.GetHintedOps())};
}

// A thin side lands on whole units and keeps at least one unit of thickness: 5.55 to 5.85 becomes
// 5 to 6, and 7.96 to 8.01 becomes 8 to 9, where plain rounding would leave 8 to 8. A clip grows
// by 0.5 across its thin side instead, 5.55 - 0.5 = 5.05 and 5.85 + 0.5 = 6.35, while its long
// side is still rounded.
TEST(LegacyPathHinter, ThinRectangles) {
  Path clip = Path().Rect(10.2, 5.55, 110.4, 5.85);
  clip.clip = true;
  struct Case {
    const char* name;
    Path path;
    std::vector<double> points;
  } cases[] = {
      {"0.3 high", Path().Rect(10.2, 5.55, 110.4, 5.85), {10, 5, 110, 5, 110, 6, 10, 6}},
      {"2 high", Path().Rect(10.2, 4.95, 110.4, 6.95), {10, 5, 110, 5, 110, 7, 10, 7}},
      {"hairline", Path().Rect(10.2, 7.96, 110.4, 8.01), {10, 8, 110, 8, 110, 9, 10, 9}},
      {"clip: half a unit out", clip, {10, 5.05, 110, 5.05, 110, 6.35, 10, 6.35}},
      {"fifth point on the start", Path().M(10.2, 5.55).L(110.4, 5.55).L(110.4, 5.85).L(10.2, 5.85).L(10.2, 5.55).H(),
       {10, 5, 110, 5, 110, 6, 10, 6}},
      {"vertical bar", Path().Rect(5.55, 10.2, 5.85, 110.4), {5, 10, 6, 10, 6, 110, 5, 110}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = Fill(c.path, kHintGridFit);
    EXPECT_TRUE(o.hinted);
    EXPECT_EQ(o.kind, kHintKindRectangle);
    // A wrong count ends the whole test here, before the loop below could index past the end.
    ASSERT_EQ(o.points.size(), 8u);
    for (size_t i = 0; i < 8; ++i) EXPECT_DOUBLE_EQ(o.points[i], c.points[i]) << i;
  }
}

TEST(LegacyPathHinter, SmallPathsAndKinds) {
  // A 12 x 12 square: small; not hinted without grid fitting, and with it
  // only when half of its subpaths are thin rectangles.
  EXPECT_EQ(Fill(Path().Rect(1.3, 1.3, 13.3, 13.3), 0).kind, kHintKindCurved);
  EXPECT_FALSE(Fill(Path().Rect(1.3, 1.3, 13.3, 13.3), 0).hinted);
  EXPECT_FALSE(Fill(Path().Rect(1.3, 1.3, 13.3, 13.3), kHintGridFit).hinted);
  // Two separate thin rectangles: kind 3.
  const Outcome two = Fill(Path().Rect(10.2, 5.55, 110.4, 5.85).Rect(10.2, 20.2, 110.4, 20.5), kHintGridFit);
  EXPECT_TRUE(two.hinted);
  EXPECT_EQ(two.kind, kHintKindStraight);
  // A cubic and axis-aligned lines in a large path: the line ends go to the
  // nearest whole values, kind 7.
  const Outcome curve = Fill(Path().M(0.3, 0.3).L(100.4, 0.3).L(100.4, 50.6).C(60, 80, 30, 80, 0.3, 50.6).H(), 0);
  EXPECT_TRUE(curve.hinted);
  EXPECT_EQ(curve.kind, kHintKindCurved);
  // Six points: the move-to, two line ends and three for the cubic; the close has none. Index 5 is
  // the y of the second line end, 50.6, which goes to 51.
  ASSERT_EQ(curve.points.size(), 12u);
  EXPECT_EQ(curve.points[0], 0);
  EXPECT_EQ(curve.points[2], 100);
  EXPECT_EQ(curve.points[5], 51);
  EXPECT_EQ(curve.points[6], 60);  // control points stay
}

// HintPathData returns true although nothing is hinted, so its result doesn't stand in for
// WasHinted(). The five prepared operators are the move-to, three lines and the close.
TEST(LegacyPathHinter, PathHintsOffOnlyPrepare) {
  Legacy h;
  HintingScope scope = h.BeginHinting();
  scope.SetMode(kHintGridFit | kHintPathHintsOff);
  EXPECT_TRUE(h.HintPathData(Path().Rect(10.2, 5.55, 110.4, 5.85).Input(), test::kIdentity));
  EXPECT_FALSE(h.WasHinted());
  EXPECT_EQ(h.GetPathKind(), kHintKindInitial);
  EXPECT_EQ(h.GetHintedOps().count, 0u);
  EXPECT_EQ(h.GetPreparedOps().count, 5u);
}

TEST(LegacyPathHinter, ScopeClearsTheModeWord) {
  Legacy h;
  {
    HintingScope scope = h.BeginHinting();
    scope.SetMode(kHintGridFit | kHintDashedStroke);
    EXPECT_EQ(h.ModeWord(), 3u);
  }
  EXPECT_EQ(h.ModeWord(), 0u);
  // Leaving by an exception must clear the mode too. The throw is caught here because unwinding,
  // and with it the scope's destructor, is only guaranteed when a handler exists.
  try {
    HintingScope scope = h.BeginHinting();
    scope.SetMode(kHintPathHintsOff);
    throw 1;
  } catch (int) {
  }
  EXPECT_EQ(h.ModeWord(), 0u);
}

// The vectors are filled directly, since the builders would add coordinates to match each
// operator. A close followed by a lone move-to leaves nothing to draw.
TEST(LegacyPathHinter, ClosesOnlyLeaveNoPoints) {
  Path p;
  p.ops = {6, 1};
  p.coords = {1, 1, 2, 2};
  const Outcome o = Fill(p, kHintGridFit);
  EXPECT_FALSE(o.hinted);
  EXPECT_TRUE(o.points.empty());
}

TEST(LegacyPathHinter, OperatorsBeyondThePointsEndTheWalk) {
  // Without a move-to the first line starts at the point under the cursor,
  // so the second line's point is missing: the walk stops there.
  const Outcome o = Fill(Path().L(10.3, 10.3).L(40.6, 10.3).H(), kHintGridFit);
  // Stopping early doesn't shorten the output: all three operators and both points, four numbers,
  // are still reported.
  EXPECT_EQ(o.ops, (std::vector<Byte>{2, 2, 6}));
  EXPECT_EQ(o.points.size(), 4u);
}

// The line's centre depends on the final width, so that both edges fall on whole units. For x =
// 20.4, widths 1 and 3 give 20.5 (edges 20 and 21, or 19 and 22), and width 2 gives 20 (edges 19
// and 21). A width of 0.3 is first raised to 1.
TEST(LegacyPathHinter, StrokeSegments) {
  struct Case {
    double width;
    double x;
    double out_width;
  } cases[] = {{1.0, 20.5, 1}, {2.0, 20, 2}, {0.3, 20.5, 1}, {3.0, 20.5, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    Legacy h;
    HintingScope scope = h.BeginHinting();
    scope.SetMode(kHintGridFit);
    EXPECT_TRUE(h.HintStrokeData(Path().M(20.4, 10).L(20.4, 90).Input(), test::kIdentity, c.width));
    const auto pts = test::Points(h.GetHintedPoints());
    ASSERT_EQ(pts.size(), 4u);
    EXPECT_EQ(pts[0], c.x);
    EXPECT_EQ(pts[2], c.x);
    EXPECT_EQ(pts[1], 10);
    EXPECT_EQ(h.GetStrokeWidth(), c.out_width);
  }
  // A rectangle outline of width 1.4: every edge on a pixel edge, width 2.
  Legacy h;
  HintingScope scope = h.BeginHinting();
  scope.SetMode(kHintGridFit);
  // 1.4 becomes 2, not 1. With an even width the centre lines go to whole values, such as 10.7 to
  // 11, and the edges lie one unit to each side.
  EXPECT_TRUE(h.HintStrokeData(Path().Rect(10.3, 10.7, 50.2, 40.4).Input(), test::kIdentity, 1.4));
  EXPECT_EQ(test::Points(h.GetHintedPoints()), (std::vector<double>{10, 11, 50, 11, 50, 40, 10, 40}));
  EXPECT_EQ(h.GetStrokeWidth(), 2);
  // Slanted lines are left alone.
  EXPECT_FALSE(h.HintStrokeData(Path().M(0, 0).L(30, 20).Input(), test::kIdentity, 1));
}

TEST(LegacyPathHinter, QuadsSnapOutward) {
  Legacy h;
  double q[8] = {10.2, 5.3, 30.7, 5.3, 30.7, 9.6, 10.2, 9.6};
  EXPECT_TRUE(h.HintQuad(q));
  EXPECT_EQ(std::vector<double>(q, q + 8), (std::vector<double>{10, 5, 31, 5, 31, 10, 10, 10}));

  double thin[8] = {3.02, 0, 3.07, 0, 3.07, 10, 3.02, 10};
  EXPECT_TRUE(LegacyPathHinter::SnapQuadOutward(thin));
  EXPECT_EQ(std::vector<double>(thin, thin + 8), (std::vector<double>{3, 0, 4, 0, 4, 10, 3, 10}));

  // The corners coincide in pairs, so the quad has no width. The call returns false and must leave
  // the array as it was.
  double pairs[8] = {5, 5, 5, 5, 5, 10, 5, 10};
  EXPECT_FALSE(LegacyPathHinter::SnapQuadOutward(pairs));
  EXPECT_EQ(std::vector<double>(pairs, pairs + 8), (std::vector<double>{5, 5, 5, 5, 5, 10, 5, 10}));

  double slanted[8] = {0, 0, 10, 3, 10, 10, 0, 10};  // a side far from horizontal
  EXPECT_FALSE(LegacyPathHinter::SnapQuadOutward(slanted));
}

// A path is hinted first, so the views are checked after a run and not just on a new object.
TEST(LegacyPathHinter, AuxiliaryViewsAreEmpty) {
  Legacy h;
  h.HintPathData(Path().M(0, 0).L(10, 0).H().Input(), test::kIdentity);
  EXPECT_EQ(h.GetAuxiliarySpan1().data, nullptr);
  EXPECT_EQ(h.GetAuxiliarySpan1().count, 0u);
  EXPECT_EQ(h.GetAuxiliarySpan2().data, nullptr);
}

}  // namespace
