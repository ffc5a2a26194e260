/*
 * Checks tolerant comparison of doubles and the geometry of rectangles stored as two corners in
 * either order. A recurring question is whether an operation keeps the corner order, sorts the
 * corners, or assumes they are sorted, since callers see the difference in the stored values. Most
 * tests run a table of cases and compare all four coordinates through one helper. The last ones
 * map rectangles through matrices.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Common/Matrix2D.h"
#include "Common/Rect.h"

namespace zel::Common {
namespace {

// Compares exactly, without tolerance, so the expected numbers must be what the double arithmetic
// really yields. Corner order counts as well.
void ExpectRect(const Rect& r, double x1, double y1, double x2, double y2) {
  EXPECT_EQ(x1, r.x1);
  EXPECT_EQ(y1, r.y1);
  EXPECT_EQ(x2, r.x2);
  EXPECT_EQ(y2, r.y2);
}

// The gap between 1.0 and the next double is 2^-52: one such step still counts as equal, two do
// not. The tolerance scales with the values, so near zero it vanishes and even 1e-300 differs from
// 0. NaN equals nothing, itself included.
TEST(AlmostEqual, Doubles) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double a, b;
    bool equal;
  } cases[] = {
      {1.0, 1.0 + std::ldexp(1.0, -52), true},
      {1.0, 1.0 + std::ldexp(1.0, -51), false},
      {1.0 + std::ldexp(1.0, -52), 1.0, true},
      {-1.0, -1.0 - std::ldexp(1.0, -52), true},
      {0.0, 1e-300, false},
      {1e-300, 0.0, false},
      {0.0, 0.0, true},
      {-0.0, 0.0, true},
      {1e300, 1e300 * (1 + std::ldexp(1.0, -52)), true},
      {1.0, -1.0, false},
      {nan, nan, false},
      {nan, 1.0, false},
      {inf, inf, true},
      {inf, 1.0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
    EXPECT_EQ(c.equal, AlmostEqual(c.a, c.b));
  }
}

// A strict less-than that leaves out almost equal values. 1 - 2^-52 is smaller than 1, yet too
// close to count, whereas 0 and 1e-300 are far apart by the relative measure.
TEST(DefinitelyLess, Doubles) {
  struct Case {
    double a, b;
    bool less;
  } cases[] = {
      {1.0 - std::ldexp(1.0, -52), 1.0, false},
      {0.999, 1.0, true},
      {1.0, 0.999, false},
      {1.0, 1.0, false},
      {0.0, 0.0, false},
      {0.0, 1e-300, true},
      {-2.0, -1.0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
    EXPECT_EQ(c.less, DefinitelyLess(c.a, c.b));
  }
}

TEST(Rect, BasicsKeepOrientation) {
  Rect r(10, 20, 0, 5);
  EXPECT_EQ(10, r.Width());
  EXPECT_EQ(15, r.Height());
  EXPECT_EQ(5, r.Center().x);
  EXPECT_EQ(12.5, r.Center().y);

  // The first corner lands on the point and the second moves by the same offset: x by 90, y by
  // 180, so (0, 5) becomes (90, 185) and the rectangle stays flipped.
  r.MoveTo(Point{100, 200});
  ExpectRect(r, 100, 200, 90, 185);

  double a, b, c, d;
  r.Get(a, b, c, d);
  EXPECT_EQ(100, a);
  EXPECT_EQ(185, d);

  Rect copy(r);
  r.Set(1, 2, 3, 4);
  ExpectRect(copy, 100, 200, 90, 185);
  copy = r;
  ExpectRect(copy, 1, 2, 3, 4);
  ExpectRect(Rect(), 0, 0, 0, 0);
}

TEST(Rect, ContainsIgnoresCornerOrder) {
  const Rect flipped(10, 10, 0, 0);
  // Points on the border are inside. A NaN coordinate is never inside.
  EXPECT_TRUE(flipped.Contains(0, 10));
  EXPECT_TRUE(flipped.Contains(Point{5, 5}));
  EXPECT_FALSE(flipped.Contains(10.0001, 5));
  EXPECT_FALSE(flipped.Contains(std::nan(""), 5));

  EXPECT_TRUE(flipped.Contains(Rect(0, 0, 10, 10)));
  EXPECT_TRUE(flipped.Contains(Rect(9, 1, 2, 8)));
  EXPECT_FALSE(flipped.Contains(Rect(-1, 0, 10, 10)));
  EXPECT_FALSE(Rect(2, 2, 8, 8).Contains(flipped));
}

TEST(Rect, Intersect) {
  struct Case {
    Rect a, b;
    bool overlap;
    Rect result;
  } cases[] = {
      {{0, 0, 10, 10}, {5, 5, 20, 20}, true, {5, 5, 10, 10}},
      {{10, 10, 0, 0}, {20, 20, 5, 5}, true, {5, 5, 10, 10}},
      {{0, 0, 10, 10}, {10, 0, 20, 10}, false, {0, 0, 0, 0}},  // shared edge
      {{0, 0, 10, 10}, {10, 10, 20, 20}, false, {0, 0, 0, 0}},  // shared corner
      {{0, 0, 10, 10}, {11, 0, 20, 10}, false, {0, 0, 0, 0}},
      {{0, 0, 10, 10}, {2, 3, 4, 5}, true, {2, 3, 4, 5}},
      {{0, 0, 10, 10}, {0, 20, 10, 30}, false, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a.x1 << "," << c.a.y1 << " / " << c.b.x1 << ","
                                    << c.b.y1);
    // The sevens show that a miss really writes zeros to the output instead of leaving it as it
    // was.
    Rect out(7, 7, 7, 7);
    EXPECT_EQ(c.overlap, out.Intersect(c.a, c.b));
    ExpectRect(out, c.result.x1, c.result.y1, c.result.x2, c.result.y2);
  }

  // The result may be one of the inputs.
  Rect a(0, 0, 10, 10);
  // The output is also an input here, so no corner may be overwritten while the old value is still
  // needed.
  EXPECT_TRUE(a.Intersect(a, Rect(20, 20, 5, 5)));
  ExpectRect(a, 5, 5, 10, 10);
  Rect b(3, 3, 8, 8);
  EXPECT_TRUE(b.Intersect(Rect(0, 0, 5, 5), b));
  ExpectRect(b, 3, 3, 5, 5);
}

// The corner that moves is the one on the point's side, whichever it is. In {10, 0, 0, 10} x1 is
// the right edge, so x = 12 changes x1 and x = -3 changes x2.
TEST(Rect, IncludePointKeepsOrientation) {
  struct Case {
    Rect r;
    double x, y;
    Rect result;
  } cases[] = {
      {{10, 0, 0, 10}, 12, 5, {12, 0, 0, 10}},
      {{10, 0, 0, 10}, -3, 5, {10, 0, -3, 10}},
      {{0, 0, 10, 10}, 12, -1, {0, -1, 12, 10}},
      {{0, 10, 10, 0}, 5, 11, {0, 11, 10, 0}},
      {{0, 10, 10, 0}, 5, -2, {0, 10, 10, -2}},
      {{0, 0, 10, 10}, 5, 5, {0, 0, 10, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    Rect r = c.r;
    r.IncludePoint(c.x, c.y);
    ExpectRect(r, c.result.x1, c.result.y1, c.result.x2, c.result.y2);
  }
}

TEST(Rect, UnionNormalizeInflate) {
  Rect r(0, 0, 10, 10);
  r.Union(Rect(-5, 2, 3, 20));
  ExpectRect(r, -5, 0, 10, 20);

  // Union does not normalise: a flipped input mixes corners.
  Rect mixed(0, 0, 10, 10);
  // Union takes the smaller of the first corners and the larger of the second ones: min(0, 20) = 0
  // and max(10, -5) = 10, so nothing grows although the input reaches from -5 to 20.
  mixed.Union(Rect(20, 20, -5, -5));
  ExpectRect(mixed, 0, 0, 10, 10);

  Rect n(10, 8, 2, 4);
  n.Normalize();
  ExpectRect(n, 2, 4, 10, 8);

  Rect i1(10, 10, 0, 0);
  // Inflate sorts the corners first; otherwise growing a flipped rectangle would move its edges
  // inward.
  i1.Inflate(1);
  ExpectRect(i1, -1, -1, 11, 11);
  Rect i2(10, 10, 0, 0);
  i2.Inflate(2, 3);
  ExpectRect(i2, -2, -3, 12, 13);
}

// After sorting, the low corner is cut toward zero and the high corner goes away from zero. So
// -1.5 becomes -1 as a low edge but -2 as a high one, and 0.7 becomes 0 while 5.1 becomes 6.
TEST(Rect, SnapToIntegers) {
  struct Case {
    Rect r;
    Rect result;
  } cases[] = {
      {{-1.5, -1.5, 2.5, 2.5}, {-1, -1, 3, 3}},
      {{-1.5, -3.5, 2.5, -1.5}, {-1, -3, 3, -2}},
      {{2.5, 2.5, -1.5, -1.5}, {-1, -1, 3, 3}},
      {{0.2, 0.7, 4.0, 5.1}, {0, 0, 4, 6}},
  };
  for (const auto& c : cases) {
    Rect r = c.r;
    r.SnapToIntegers();
    ExpectRect(r, c.result.x1, c.result.y1, c.result.x2, c.result.y2);
  }
}

// The near edge is 2 * x1 - 1 cut to an integer and halved toward zero: 10 gives 19, then 9, and
// -3 gives -7, then -3. The far edges in the table fit x2 + 0.5 rounded to nearest with ties to
// even: 10.5 gives 10 but 11.5 gives 12, which is why 10 to 11 has the width 12 - 9 = 3.
TEST(Rect, ToIntRect) {
  struct Case {
    Rect r;
    Int32 x, y, w, h;
  } cases[] = {
      {{0, 0, 10, 10}, 0, 0, 10, 10},
      {{1, 1, 10.4, 10.6}, 0, 0, 11, 11},
      {{10, 10, 11, 11}, 9, 9, 3, 3},
      {{-3, -3, -1, -1}, -3, -3, 3, 3},
      {{0.5, 0.5, 0.5, 0.5}, 0, 0, 1, 1},
      {{10.4, 10.6, 1, 1}, 0, 0, 11, 11},  // corner order does not matter
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.r.x1 << "," << c.r.y1 << "," << c.r.x2 << ","
                                    << c.r.y2);
    // The conversion must not sort the corners of the source, which the flipped case would reveal.
    const Rect before = c.r;
    const IntRect ir = c.r.ToIntRect();
    EXPECT_EQ(c.x, ir.x);
    EXPECT_EQ(c.y, ir.y);
    EXPECT_EQ(c.w, ir.width);
    EXPECT_EQ(c.h, ir.height);
    ExpectRect(c.r, before.x1, before.y1, before.x2, before.y2);
  }
  // Far out-of-range values wrap instead of trapping (the sanitiser build
  // would flag an undefined conversion).
  Rect huge(-1e300, -3e9, 1e300, 3e9);
  // For y, adding 2^33 to -6000000001 gives 2589934591, which is -1705032705 as a signed 32-bit
  // number; half of that is -852516352. 1e300 is a multiple of 2^32, so its low bits are zero.
  const IntRect ir = huge.ToIntRect();
  EXPECT_EQ(0, ir.x);
  EXPECT_EQ(0, ir.width);
  EXPECT_EQ(-852516352, ir.y);       // low 32 bits of -6000000001, halved
  EXPECT_EQ(-442450944, ir.height);  // low 32 bits of 3000000000, minus y
}

TEST(Rect, ApproxEqualNormalizesBoth) {
  Rect a(0, 0, 1, 1);
  Rect b(1.005, 1.005, 0, 0);
  // The tolerance admits a difference of 0.005 but not 0.006. The call sorts the corners of both
  // rectangles in place, the argument included, and does so even when the answer is false.
  EXPECT_TRUE(a.ApproxEqual(b));
  ExpectRect(b, 0, 0, 1.005, 1.005);

  Rect c(1, 1, 0, 0);
  Rect d(0, 0, 1.006, 1);
  EXPECT_FALSE(c.ApproxEqual(d));
  ExpectRect(c, 0, 0, 1, 1);
}

TEST(Rect, AlmostEqualRectsLeavesBothAlone) {
  const Rect a(10, 10, 0, 0);
  // Doubles near 10 lie about 1.8e-15 apart, so the sum rounds to the very next one, a single step
  // away. Unlike ApproxEqual, this comparison takes const rectangles and leaves them flipped.
  const Rect b(0, 0, 10, 10 + 1e-15);
  EXPECT_TRUE(AlmostEqual(a, b));
  ExpectRect(a, 10, 10, 0, 0);
  EXPECT_FALSE(AlmostEqual(a, Rect(0, 0, 10, 10.001)));
  EXPECT_FALSE(AlmostEqual(Rect(0, 0, 1, 1), Rect(1e-300, 0, 1, 1)));
}

TEST(Rect, Transform) {
  // The identity returns the input as it is, flipped corners included.
  const Rect flipped(10, 20, 0, 5);
  ExpectRect(Rect::Transform(flipped, Matrix2D()), 10, 20, 0, 5);
  // So does a matrix that differs from the identity only by rounding noise.
  Matrix2D nearly(1 + std::ldexp(1.0, -52), 0, 0, 1, 0, 0);
  ExpectRect(Rect::Transform(flipped, nearly), 10, 20, 0, 5);

  // A quarter turn gives the normalised box of the rotated corners.
  const Rect r = Rect::Transform(Rect(0, 0, 10, 20), Matrix2D(0, 1, -1, 0, 0, 0));
  // This matrix maps (x, y) to (-y, x), so the corner (10, 20) goes to (-20, 10) and the box spans
  // -20 to 0 and 0 to 10.
  ExpectRect(r, -20, 0, 0, 10);

  // RotationDegrees(90) turns the other way, taking (2, 1) to (1, -2). The cosine of 90 degrees is
  // not exactly zero in doubles, hence the tolerance.
  const Rect rot = Rect::Transform(Rect(0, 0, 2, 1), Matrix2D::RotationDegrees(90));
  EXPECT_NEAR(0, rot.x1, 1e-15);
  EXPECT_NEAR(-2, rot.y1, 1e-15);
  EXPECT_NEAR(1, rot.x2, 1e-15);
  EXPECT_NEAR(0, rot.y2, 1e-15);

  // Scale plus translation.
  ExpectRect(Rect::Transform(Rect(1, 1, 2, 3), Matrix2D(2, 0, 0, -1, 5, 5)), 7, 2, 9, 4);
}

TEST(Rect, TransformCornersMapsEachCorner) {
  Rect r(0, 0, 10, 20);
  r.TransformCorners(Matrix2D(0, 1, -1, 0, 0, 0));
  // Unlike Transform, only the two stored corners are mapped and the result is not sorted, so x1 =
  // 0 stays above x2 = -20.
  ExpectRect(r, 0, 0, -20, 10);
}

}  // namespace
}  // namespace zel::Common
