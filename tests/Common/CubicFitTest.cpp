/*
 * Checks the fitting of cubic Bezier curves to a run of points under an error bound.
 * EvaluateBezier is tested by itself and also serves to measure how far the fitted curves stay
 * from the input. ExpectChain covers the structure, that the curves join up without gaps at input
 * points, and the distance check covers the closeness. The other cases drive the splitting to its
 * limits with sharp corners, a zero bound, repeated points and ranges too short to fit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Common/CubicFit.h"

namespace zel::Common {
namespace {

constexpr double kPi = 3.141592653589793;

// A tolerance of 0 demands equal coordinates, which is used for end points and joints because they
// are input points carried over unchanged.
void ExpectPoint(Point expected, Point actual, double tol = 1e-9) {
  EXPECT_NEAR(expected.x, actual.x, tol);
  EXPECT_NEAR(expected.y, actual.y, tol);
}

// The curves form one chain from the first input point to the last, and
// every joint is an input point.
void ExpectChain(const std::vector<Point>& pts, const std::vector<CubicCurve>& curves) {
  // Stops before front() and back() are called on an empty vector. A failed ASSERT leaves only
  // this helper, and the calling test goes on.
  ASSERT_FALSE(curves.empty());
  ExpectPoint(pts.front(), curves.front()[0], 0);
  ExpectPoint(pts.back(), curves.back()[3], 0);
  for (size_t i = 0; i + 1 < curves.size(); ++i) {
    ExpectPoint(curves[i][3], curves[i + 1][0], 0);
    bool is_input = false;
    for (const Point& p : pts) is_input |= p.x == curves[i][3].x && p.y == curves[i][3].y;
    EXPECT_TRUE(is_input) << "joint " << i;
  }
}

// Samples each curve at 4001 parameters and returns the smallest squared distance found. Sampling
// can only overestimate the true minimum, so a result below the bound is conclusive.
double SquaredDistanceToCurves(Point p, const std::vector<CubicCurve>& curves) {
  double best = std::numeric_limits<double>::infinity();
  for (const CubicCurve& c : curves)
    for (int i = 0; i <= 4000; ++i) {
      Point q = EvaluateBezier(3, c.data(), i / 4000.0);
      double d = (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y);
      if (d < best) best = d;
    }
  return best;
}

TEST(CubicFit, EvaluateBezierByDegree) {
  const Point line[2] = {{0, 0}, {10, 20}};
  ExpectPoint({2.5, 5}, EvaluateBezier(1, line, 0.25));
  const Point cubic[4] = {{0, 0}, {0, 3}, {3, 3}, {3, 0}};
  ExpectPoint({0, 0}, EvaluateBezier(3, cubic, 0));
  ExpectPoint({3, 0}, EvaluateBezier(3, cubic, 1));
  // At 0.5 the weights are 1/8, 3/8, 3/8 and 1/8, so x = (9 + 3) / 8 = 1.5 and y = (9 + 9) / 8 =
  // 2.25.
  ExpectPoint({1.5, 2.25}, EvaluateBezier(3, cubic, 0.5));
}

// With no points between the ends, the inner control points lie at one and two thirds of the line:
// 30 / 3 = 10 and 60 / 3 = 20.
TEST(CubicFit, TwoPointsGiveStraightThirds) {
  const std::vector<Point> pts = {{0, 0}, {30, 60}};
  std::vector<CubicCurve> curves;
  FitCubicCurves(pts, 30, curves);
  ASSERT_EQ(1u, curves.size());
  ExpectPoint({0, 0}, curves[0][0]);
  ExpectPoint({10, 20}, curves[0][1]);
  ExpectPoint({20, 40}, curves[0][2]);
  ExpectPoint({30, 60}, curves[0][3]);
}

TEST(CubicFit, SmoothArcFitsWithinBound) {
  std::vector<Point> pts;
  for (int deg = 0; deg <= 180; deg += 3) {
    double a = deg * kPi / 180;
    pts.push_back({1000 * std::cos(a), 1000 * std::sin(a)});
  }
  std::vector<CubicCurve> curves;
  FitCubicCurves(pts, 30, curves);
  ExpectChain(pts, curves);
  EXPECT_LE(curves.size(), 4u);  // a half circle needs only a few curves
  // The bound is compared with squared distances, so 30 permits a deviation of about 5.5 units on
  // this radius of 1000.
  for (const Point& p : pts) EXPECT_LT(SquaredDistanceToCurves(p, curves), 30.0);
}

TEST(CubicFit, SharpCornerSplitsThere) {
  // Three points fit exactly unless the corner turns back on itself.
  const std::vector<std::vector<Point>> cases = {
      {{0, 0}, {100, 0}, {50, 0}},
      {{0, 0}, {100, 0}, {0, 1}},
  };
  for (const auto& pts : cases) {
    SCOPED_TRACE(pts[2].x);
    std::vector<CubicCurve> curves;
    FitCubicCurves(pts, 1, curves);
    ASSERT_EQ(2u, curves.size());
    ExpectPoint({100, 0}, curves[0][3], 0);
    ExpectChain(pts, curves);
  }
}

// No squared error is below zero, so splitting goes on until each piece has two points: 12 points
// give 11 curves.
TEST(CubicFit, ZeroBoundGivesOneCurvePerNeighbourPair) {
  std::vector<Point> pts;
  for (int i = 0; i < 12; ++i) pts.push_back({i * 10.0, (i % 3) * 7.0 + i * i});
  std::vector<CubicCurve> curves;
  FitCubicCurves(pts, 0, curves);
  ASSERT_EQ(pts.size() - 1, curves.size());
  for (size_t i = 0; i < curves.size(); ++i) {
    ExpectPoint(pts[i], curves[i][0], 0);
    ExpectPoint(pts[i + 1], curves[i][3], 0);
  }
}

// Splits can be very uneven, and peeling off one point at a time by recursion would nest almost
// 4000 calls deep.
TEST(CubicFit, LongRunsNeedNoDeepRecursion) {
  // A zero bound over a long zig-zag splits down to every neighbour pair.
  std::vector<Point> pts;
  for (int i = 0; i < 4000; ++i) pts.push_back({i * 1.0, (i & 1) ? 1.0 : 0.0});
  std::vector<CubicCurve> curves;
  FitCubicCurves(pts, 0, curves);
  EXPECT_EQ(pts.size() - 1, curves.size());
  ExpectChain(pts, curves);
}

// Coinciding points give chords of length zero, from which no direction or parameter can be
// computed by division. The fit still has to end and return something.
TEST(CubicFit, DegenerateInputEnds) {
  struct Case {
    const char* label;
    std::vector<Point> pts;
  };
  const Case cases[] = {
      {"repeated point", {{0, 0}, {0, 0}, {10, 0}, {20, 5}, {20, 5}, {30, 0}}},
      {"all coincide", {{5, 5}, {5, 5}, {5, 5}, {5, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<CubicCurve> curves;
    FitCubicCurves(c.pts, 4, curves);
    EXPECT_FALSE(curves.empty());
    // There are only size - 1 neighbour pairs, so more curves than that would mean a piece was
    // fitted twice.
    EXPECT_LT(curves.size(), c.pts.size());
  }
  // One vector serves all four calls below, so the single check at the end proves that none of
  // them added a curve.
  std::vector<CubicCurve> curves;
  FitCubicCurves(std::vector<Point>{{1, 1}}, 30, curves);
  FitCubicCurves(std::vector<Point>{}, 30, curves);
  const std::vector<Point> two = {{0, 0}, {1, 1}};
  // The last index 5 lies outside the two points, and in the next call first and last are the same
  // point; neither range is a segment.
  FitCubicSegment(two, 0, 5, {1, 0}, {-1, 0}, 30, curves);
  FitCubicSegment(two, 1, 1, {1, 0}, {-1, 0}, 30, curves);
  EXPECT_TRUE(curves.empty());
}

}  // namespace
}  // namespace zel::Common
