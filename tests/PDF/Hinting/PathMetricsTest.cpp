/*
 * Checks how a path is cleaned up and measured before hinting. Each run hands the raw operators,
 * coordinates, matrix and a flag for keeping open subpaths to Start, then calls Build, and only
 * then reads the prepared arrays and the sums. The cleaning tests compare operator lists, the
 * later ones lengths, box and density. One object may serve many paths, since a new Start must
 * leave no trace of the path before.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "HintTestSupport.h"
#include "PDF/Render/PathMetrics.h"

using namespace zel;
using namespace zel::PDF;
using test::Path;

namespace {

struct Prepared {
  bool ok;
  std::vector<Byte> ops;
  std::vector<double> points;
  UInt32 subpaths;
  double density;
};

// Copies everything out because the PathMetrics object ends here. The arrays are read even when
// Build fails, as some tests check what is left in them then.
Prepared Prepare(const Path& p, bool keep = false, const double* m = test::kIdentity) {
  PathMetrics pm;
  pm.Start(p.ops.data(), UInt32(p.ops.size()), p.coords.data(), UInt32(p.coords.size()), m, keep);
  Prepared r;
  r.ok = pm.Build();
  r.ops.assign(pm.Ops().Data(), pm.Ops().Data() + pm.Ops().Size());
  r.points.assign(pm.Points().Data(), pm.Points().Data() + pm.Points().Size());
  r.subpaths = pm.SubpathCount();
  r.density = pm.Density();
  return r;
}

// The subpath count follows the closes in the result: the open path kept for strokes has a move-to
// and two lines but counts 0. In the first case the line back to the start goes away and the close
// takes its place, so five points become four.
TEST(PathMetrics, CleansFillPaths) {
  struct Case {
    const char* name;
    Path path;
    bool keep;
    std::vector<Byte> ops;
    UInt32 subpaths;
  } cases[] = {
      {"fourth line back on the move-to", Path().M(0, 0).L(9, 0).L(9, 9).L(0, 9).L(0, 0).H(), false, {1, 2, 2, 2, 6}, 1},
      {"open subpath closed", Path().M(0, 0).L(9, 0).L(9, 9), false, {1, 2, 2, 6}, 1},
      {"open subpath kept for strokes", Path().M(0, 0).L(9, 0).L(9, 9), true, {1, 2, 2}, 0},
      {"first of two move-tos dropped", Path().M(5, 5).M(0, 0).L(9, 0).L(9, 9), false, {1, 2, 2, 6}, 1},
      {"trailing move-to dropped", Path().M(0, 0).L(9, 0).L(9, 9).H().M(3, 3), false, {1, 2, 2, 6}, 1},
      {"line after the last close dropped", Path().M(0, 0).L(9, 0).L(9, 9).H().L(4, 4), false, {1, 2, 2, 6}, 1},
      {"second close skipped", Path().M(0, 0).L(9, 0).L(9, 9).H().H(), false, {1, 2, 2, 6}, 1},
      {"unknown operators skipped", Path().M(0, 0).Op(9, {}).L(9, 0).Op(0, {}).L(9, 9), false, {1, 2, 2, 6}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Prepared r = Prepare(c.path, c.keep);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.ops, c.ops);
    EXPECT_EQ(r.subpaths, c.subpaths);
  }
}

TEST(PathMetrics, RectangleOperatorBecomesASubpath) {
  // The operands are x, y, width and height: 10 + 30 = 40 and 20 + 5 = 25 give the far corner.
  const Prepared r = Prepare(Path().Op(5, {10, 20, 30, 5}));
  EXPECT_EQ(r.ops, (std::vector<Byte>{1, 2, 2, 2, 6}));
  EXPECT_EQ(r.points, (std::vector<double>{10, 20, 40, 20, 40, 25, 10, 25}));
  EXPECT_EQ(r.subpaths, 1u);
  EXPECT_EQ(r.density, 0);  // all steps axis-parallel and long
  // Through a matrix.
  const double m[6] = {2, 0, 0, -2, 100, 200};
  // The matrix maps x to 2x + 100 and y to 200 - 2y, so (1, 1) becomes (102, 198) and (2, 2)
  // becomes (104, 196). The corners are transformed one by one, keeping their order though y now
  // runs downwards.
  EXPECT_EQ(Prepare(Path().Op(5, {1, 1, 1, 1}), false, m).points, (std::vector<double>{102, 198, 104, 198, 104, 196, 102, 196}));
}

// Rectangles grow the prepared arrays most (two numbers of size become
// four of corners, one operator five); one preparation object reused from
// a short path to long ones of rectangles, mixed with other operators,
// gives what a fresh one gives.
TEST(PathMetrics, ReusedForPathsOfManyRectangles) {
  // Position and height depend on i, so no two rectangles are alike and a misplaced or stale value
  // shows up. The mixed form adds an open subpath after every seventh rectangle, starting with the
  // first.
  const auto rects = [](int n, bool mixed) {
    Path p;
    for (int i = 0; i < n; ++i) {
      p.Op(5, {i * 3.0, i * 0.5, 2.0, 1.5 + i});
      if (mixed && i % 7 == 0) p.M(i, 0).L(i + 1, 2).C(i, 3, i + 2, 4, i + 1, 5);
    }
    return p;
  };
  // Long paths are followed by short ones as well, so that values left over from a larger run
  // would be noticed.
  const Path paths[] = {Path().M(0, 0).L(3, 0).L(0, 3).H(), rects(1, false), rects(300, false), rects(301, true),
                        Path().M(0, 0).L(9, 0).L(9, 9), rects(64, true)};
  PathMetrics reused;
  for (const Path& p : paths) {
    reused.Start(p.ops.data(), UInt32(p.ops.size()), p.coords.data(), UInt32(p.coords.size()), test::kIdentity, false);
    const bool ok = reused.Build();
    const Prepared fresh = Prepare(p);
    EXPECT_EQ(ok, fresh.ok);
    EXPECT_EQ(std::vector<Byte>(reused.Ops().Data(), reused.Ops().Data() + reused.Ops().Size()), fresh.ops);
    EXPECT_EQ(std::vector<double>(reused.Points().Data(), reused.Points().Data() + reused.Points().Size()),
              fresh.points);
    EXPECT_EQ(reused.SubpathCount(), fresh.subpaths);
  }
  // Each rectangle gives 5 operators and 8 numbers, hence 1500 and 2400. The last one has i = 299:
  // x = 897, y = 149.5, width 2 and height 300.5, so its far corner is (899, 450).
  const Prepared all = Prepare(rects(300, false));
  EXPECT_EQ(all.ops.size(), 1500u);
  EXPECT_EQ(all.points.size(), 2400u);
  EXPECT_EQ(all.subpaths, 300u);
  EXPECT_EQ(std::vector<double>(all.points.end() - 8, all.points.end()),
            (std::vector<double>{897, 149.5, 899, 149.5, 899, 450, 897, 450}));
}

TEST(PathMetrics, TooShortOrMalformedInput) {
  Path p;
  p.ops = {1, 2};
  p.coords = {1, 1};
  const Prepared r = Prepare(p);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.ops.empty());
  // Operators whose points run past the end are skipped.
  Path q;
  q.ops = {1, 2, 3, 2};
  q.coords = {0, 0, 5, 5, 6, 6};
  // The cubic needs three points but only one is left, so it is skipped without using that point,
  // and the last line takes (6, 6). The close is added as for any open fill path.
  EXPECT_EQ(Prepare(q).ops, (std::vector<Byte>{1, 2, 2, 6}));
  // Closes only: operators but no points.
  Path c;
  c.ops = {6, 1};
  c.coords = {1, 1, 2, 2};
  const Prepared cr = Prepare(c);
  EXPECT_FALSE(cr.ok);
  // A failed Build doesn't imply empty operators: the close stays while the trailing move-to is
  // dropped.
  EXPECT_EQ(cr.ops, (std::vector<Byte>{6}));
}

TEST(PathMetrics, DensityOfATriangle) {
  PathMetrics pm;
  const Path p = Path().M(0, 0).L(3, 0).L(0, 3).H();
  pm.Start(p.ops.data(), UInt32(p.ops.size()), p.coords.data(), UInt32(p.coords.size()), test::kIdentity, false);
  ASSERT_TRUE(pm.Build());
  // Steps are measured as |dx| + |dy|, including the closing one: 3 + (3 + 3) + 3 = 12.
  // Straight-line distances would give about 10.24.
  EXPECT_EQ(pm.LengthSum(), 12);
  EXPECT_EQ(pm.WeightedLengthSum(), 12);
  EXPECT_DOUBLE_EQ(pm.ShortSegmentFactor(), 0.8);
  EXPECT_EQ(pm.LongestAxisStep(), 3);
  EXPECT_NEAR(pm.Density(), 0.704, 1e-12);
  EXPECT_EQ(pm.MeasuredPointCount(), 4u);
  EXPECT_EQ(pm.PreparedBox().x2, 3);
}

TEST(PathMetrics, CurvesAndShortSteps) {
  PathMetrics pm;
  // A curve opening the path starts the measurement at its first control
  // point; control points widen neither the box nor the sums.
  const Path p = Path().C(0, 0, 100, 100, 10, 0).L(10, 0.0001);
  pm.Start(p.ops.data(), UInt32(p.ops.size()), p.coords.data(), UInt32(p.coords.size()), test::kIdentity, true);
  ASSERT_TRUE(pm.Build());
  EXPECT_EQ(pm.PointCounter(), 4u);
  // Measured from (0, 0) to the curve's end at (10, 0); the control point at (100, 100) adds
  // nothing.
  EXPECT_EQ(pm.LengthSum(), 10);  // the 0.0001 step is below 1/1024
  // The curve's step of 10 counts twice in the weighted sum, whereas for the triangle's lines both
  // sums are equal.
  EXPECT_EQ(pm.WeightedLengthSum(), 20);
  EXPECT_EQ(pm.PreparedBox().y2, 0.0001);  // but it widens the box
  EXPECT_EQ(pm.PreparedBox().x2, 10);
  EXPECT_FALSE(pm.HasTwoPointCurve());
  // A length sum of 0 gives a density that is not a number.
  const Path dot = Path().M(1, 1).L(1, 1);
  pm.Start(dot.ops.data(), UInt32(dot.ops.size()), dot.coords.data(), UInt32(dot.coords.size()), test::kIdentity, false);
  pm.Build();
  // NaN compares unequal even to itself, so an equality check could not test for it.
  EXPECT_TRUE(std::isnan(pm.Density()));
}

}  // namespace
