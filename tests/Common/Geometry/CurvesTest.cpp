#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Common/Geometry/CurveConverter.h"
#include "Common/Geometry/Curves.h"
#include "Common/Geometry/PathStorage.h"
#include "Common/Geometry/TransAffine.h"
#include "GeometryTestSupport.h"

using namespace zel;
using namespace zel::AGG;
using test::Cmd;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

template <typename Curve>
std::vector<Cmd> Points(Curve& c) {
  return test::Drain(c);
}

TEST(TransAffine, Invert) {
  struct Case {
    TransAffine in, out;
  } cases[] = {
      {{2, 0, 0, 4, 10, 20}, {0.5, 0, 0, 0.25, -5, -5}},
      {{1, 0, 0, 1, 0, 0}, {1, 0, 0, 1, 0, 0}},
      {{0, 2, -2, 0, 0, 0}, {0, -0.5, 0.5, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    TransAffine m = c.in;
    EXPECT_TRUE(m.IsInvertible());
    m.Invert();
    EXPECT_EQ(m.sx, c.out.sx);
    EXPECT_EQ(m.shy, c.out.shy);
    EXPECT_EQ(m.shx, c.out.shx);
    EXPECT_EQ(m.sy, c.out.sy);
    EXPECT_EQ(m.tx, c.out.tx);
    EXPECT_EQ(m.ty, c.out.ty);
  }
}

TEST(TransAffine, SingularMatricesAreNotInvertible) {
  const TransAffine singular[] = {
      {1, 2, 2, 4, 0, 0},     // sx sy = shy shx
      {0, 0, 0, 0, 5, 5},     // all zero
      {kNaN, 0, 0, 1, 0, 0},  // not a number
      {1e200, 0, 0, 1e200, 0, 0},  // the determinant overflows
      {1e-200, 0, 0, 1e-200, 0, 0},  // its reciprocal overflows
  };
  for (const TransAffine& s : singular) {
    EXPECT_FALSE(s.IsInvertible());
  }
  TransAffine m = singular[0];
  m.Invert();
  EXPECT_FALSE(std::isfinite(m.sx));  // no test inside Invert
}

TEST(TransAffine, MultiplyAppliesTheSecondAfterTheFirst) {
  TransAffine a(1, 0, 0, 1, 5, 0);
  a.Multiply(TransAffine(0, 1, -1, 0, 0, 0));  // then a quarter turn
  double x = 1, y = 0;
  a.Transform(x, y);  // (1, 0) -> (6, 0) -> (0, 6)
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 6);
}

TEST(Curve3Inc, ShortCurveYieldsFiveVertices) {
  Curve3Inc c;
  c.Init(0, 0, 1, 0, 2, 0);
  EXPECT_EQ(c.StepCount(), 4);
  const std::vector<Cmd> want = {{1, 0, 0}, {2, 0.5, 0}, {2, 1, 0}, {2, 1.5, 0}, {2, 2, 0}};
  EXPECT_EQ(Points(c), want);
  c.Rewind();
  EXPECT_EQ(Points(c), want);
}

TEST(Curve4Inc, ShortCurveYieldsFiveVerticesOnTheCurve) {
  Curve4Inc c;
  c.Init(0, 0, 1, 1, 2, 1, 3, 0);
  const std::vector<Cmd> pts = Points(c);
  ASSERT_EQ(pts.size(), 5u);
  EXPECT_EQ(pts[0], (Cmd{1, 0, 0}));
  EXPECT_EQ(pts[4], (Cmd{2, 3, 0}));
  EXPECT_NEAR(pts[2].x, 1.5, 1e-9);  // B(1/2)
  EXPECT_NEAR(pts[2].y, 0.75, 1e-9);
  EXPECT_NEAR(pts[1].x, 0.75, 1e-9);  // B(1/4) = (27/64·0 + 27/64·1 + 9/64·2 + 1/64·3)
  EXPECT_NEAR(pts[1].y, 27.0 / 64 + 9.0 / 64, 1e-9);
  c.Rewind();
  EXPECT_EQ(Points(c), pts);
}

TEST(CurveInc, StepCountIsClamped) {
  struct Case {
    double length, scale;
    Int32 steps;
  } cases[] = {
      {0, 1, 4},        {13.9, 1, 4},     {14, 1, 4},  {18, 1, 5}, {1000, 1, 250}, {1000, 4, 1000},
      {1e12, 1, 65536}, {1e300, 1e10, 65536}, {kNaN, 1, 4}, {1, kNaN, 4}, {-5, 1, 4},
      {std::numeric_limits<double>::infinity(), 1, 65536},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(CurveIncStepCount(c.length, c.scale), c.steps);
  }
  // A curve far beyond the 32-bit range steps the maximum and ends exactly.
  Curve4Inc c;
  c.Init(0, 0, 1e15, 0, 1e15, 1e15, 0, 1e15);
  const std::vector<Cmd> pts = Points(c);
  EXPECT_EQ(pts.size(), 65537u);
  EXPECT_EQ(pts.back(), (Cmd{2, 0, 1e15}));
  // A NaN gives four steps of NaN points and the exact end.
  Curve3Inc q;
  q.Init(0, 0, kNaN, 0, 2, 2);
  EXPECT_EQ(Points(q).size(), 5u);
}

TEST(Curve3Div, CollinearControlPoints) {
  Curve3Div c;
  c.Init(0, 0, 5, 0, 10, 0);  // control point between the ends
  EXPECT_EQ(Points(c), (std::vector<Cmd>{{1, 0, 0}, {2, 10, 0}}));
  c.Init(0, 0, 10.3, 0, 10, 0);  // beyond the end, within the tolerance
  EXPECT_EQ(Points(c), (std::vector<Cmd>{{1, 0, 0}, {2, 10.3, 0}, {2, 10, 0}}));
  c.Init(3, 3, 3, 3, 3, 3);  // one point
  EXPECT_EQ(Points(c), (std::vector<Cmd>{{1, 3, 3}, {2, 3, 3}, {2, 3, 3}}));
}

TEST(CurveDiv, ToleranceFollowsTheScale) {
  Curve3Div q;
  q.Init(0, 0, 1, 1, 2, 0);
  EXPECT_EQ(q.DistanceToleranceSquared(), 0.25);
  q.SetApproximationScale(4);
  q.Init(0, 0, 10.3, 0, 10, 0);
  EXPECT_EQ(q.DistanceToleranceSquared(), 0.015625);
  // 0.3 beyond the end no longer passes as one point.
  const std::vector<Cmd> pts = Points(q);
  ASSERT_EQ(pts.size(), 3u);
  EXPECT_NEAR(pts[1].x, 10.075, 1e-12);
}

TEST(Curve4Div, DegenerateCubics) {
  Curve4Div c;
  c.Init(1, 1, 1, 1, 1, 1, 1, 1);  // four coinciding points: P1, P3, P4
  EXPECT_EQ(Points(c), (std::vector<Cmd>{{1, 1, 1}, {2, 1, 1}, {2, 1, 1}}));
  c.Init(0, 0, 2, 4, 6, 12, 8, 16);  // collinear, controls between the ends
  EXPECT_EQ(Points(c), (std::vector<Cmd>{{1, 0, 0}, {2, 8, 16}}));
  // P1 = P4 with distinct controls: a loop, flattened within the tolerance.
  c.Init(0, 0, 10, 10, -10, 10, 0, 0);
  const std::vector<Cmd> loop = Points(c);
  ASSERT_GT(loop.size(), 6u);
  EXPECT_EQ(loop.front(), (Cmd{1, 0, 0}));
  EXPECT_EQ(loop.back(), (Cmd{2, 0, 0}));
  double top = 0;
  for (const Cmd& p : loop) top = std::max(top, p.y);
  EXPECT_NEAR(top, 7.5, 0.5);  // B(1/2).y = 3/8·10 + 3/8·10
  EXPECT_LT(c.StepCount(), 200);
}

TEST(Curve4Div, PointsStayWithinTheTolerance) {
  Curve4Div c;
  c.Init(0, 0, 0, 300, 300, 300, 300, 0);
  const std::vector<Cmd> pts = Points(c);
  ASSERT_GT(pts.size(), 8u);
  for (const Cmd& p : pts) {
    double best = 1e9;
    for (int k = 0; k <= 4000; ++k) {
      const double t = k / 4000.0, u = 1 - t;
      const double cx = 3 * u * t * t * 300 + t * t * t * 300;
      const double cy = 3 * u * u * t * 300 + 3 * u * t * t * 300;
      best = std::min(best, std::hypot(cx - p.x, cy - p.y));
    }
    EXPECT_LT(best, 0.5);
  }
}

TEST(CurveDiv, NotANumberExhaustsTheStepBudget) {
  Curve4Div c;
  c.Init(0, 0, kNaN, 1, 2, 2, 3, 3);
  EXPECT_EQ(c.PointCount(), 0u);
  EXPECT_EQ(c.StepCount(), 262145);
  double x = 7, y = 7;
  EXPECT_EQ(c.Vertex(x, y), 0u);
  EXPECT_EQ(x, 7);  // nothing written

  Curve3Div q;
  q.Init(0, 0, 1, kNaN, 2, 0);
  EXPECT_EQ(q.PointCount(), 0u);
  EXPECT_EQ(q.StepCount(), 262145);
  // A sound curve afterwards flattens normally.
  q.Init(0, 0, 5, 0, 10, 0);
  EXPECT_EQ(q.PointCount(), 2u);
}

TEST(CurveConverter, CurvesBecomeLinesAndOtherCommandsPass) {
  PathStorage s;
  s.MoveTo(5, 5);
  s.Curve3(10, 5, 10, 10);
  s.LineTo(0, 10);
  s.ClosePolygon();
  CurveConverter<PathStorage> conv(&s);
  conv.Reset();
  const std::vector<Cmd> out = test::Drain(conv);
  ASSERT_GE(out.size(), 5u);
  EXPECT_EQ(out.front(), (Cmd{1, 5, 5}));
  EXPECT_EQ(out[out.size() - 3], (Cmd{2, 10, 10}));
  EXPECT_EQ(out[out.size() - 2], (Cmd{2, 0, 10}));
  EXPECT_EQ(out.back().cmd, 0x4Fu);
  for (size_t i = 1; i + 2 < out.size(); ++i) {
    EXPECT_EQ(out[i].cmd, 2u);
    // (x - 5)(y - 5) stays below the curve's own bound of a quarter square.
    EXPECT_GE(out[i].x, 5);
    EXPECT_LE(out[i].y, 10);
  }
}

TEST(CurveConverter, CurveBeforeAnyVertexStartsAtTheOrigin) {
  test::ListSource src({{3, 0, 10}, {3, 10, 10}});
  CurveConverter<test::ListSource, Curve3Div, Curve4Div> conv(&src);
  conv.Reset();
  const std::vector<Cmd> out = test::Drain(conv);
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out.back(), (Cmd{2, 10, 10}));
  // Every point lies near the quadratic (0, 0), (0, 10), (10, 10).
  for (const Cmd& p : out) {
    double best = 1e9;
    for (int k = 0; k <= 2000; ++k) {
      const double t = k / 2000.0, u = 1 - t;
      best = std::min(best, std::hypot(t * t * 10 - p.x, 2 * u * t * 10 + t * t * 10 - p.y));
    }
    EXPECT_LT(best, 0.5);
  }
}

TEST(CurveConverter, CurveOverBudgetBecomesALineToItsControlPoint) {
  test::ListSource src({{1, 0, 0}, {4, kNaN, 5}, {4, 1, 1}, {4, 2, 2}, {2, 3, 3}});
  CurveConverter<test::ListSource, Curve3Div, Curve4Div> conv(&src);
  conv.Reset();
  const std::vector<Cmd> out = test::Drain(conv);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0], (Cmd{1, 0, 0}));
  EXPECT_EQ(out[1].cmd, 2u);
  EXPECT_TRUE(std::isnan(out[1].x));
  EXPECT_EQ(out[1].y, 5);
  EXPECT_EQ(out[2], (Cmd{2, 3, 3}));
}

TEST(CurveConverter, DualCurvesFollowTheirMethod) {
  PathStorage s;
  s.MoveTo(0, 0);
  s.Curve4(1, 1, 2, 1, 3, 0);
  CurveConverter<PathStorage> conv(&s);
  conv.Quadratic().SetApproximationMethod(kCurveIncremental);
  conv.Cubic().SetApproximationMethod(kCurveIncremental);
  conv.Reset();
  EXPECT_EQ(test::Drain(conv).size(), 5u);  // move-to and the four steps
}

TEST(VertexBlockStorage, BlocksAreKeptWhenEmptied) {
  VertexBlockStorage<PointD> s;
  for (int i = 0; i < 130; ++i) s.Add(PointD{double(i), -double(i)});
  EXPECT_EQ(s.Size(), 130u);
  EXPECT_EQ(s.BlockCount(), 3u);
  EXPECT_EQ(s[64].x, 64);
  EXPECT_EQ(s[129].y, -129);
  s.RemoveAll();
  EXPECT_EQ(s.BlockCount(), 3u);
  s.Add(PointD{1, 2});
  EXPECT_EQ(s[0].y, 2);
  s.FreeAll();
  EXPECT_EQ(s.BlockCount(), 0u);
  // The block table grows past its first 64 pointers.
  for (int i = 0; i < 64 * 70; ++i) s.Add(PointD{double(i), 0});
  EXPECT_EQ(s.BlockCount(), 70u);
  EXPECT_EQ(s[64 * 70 - 1].x, 64 * 70 - 1);
}

}  // namespace
