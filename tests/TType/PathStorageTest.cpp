/*
 * Checks how drawing calls become stored vertices and how a flattener reads them back. A vertex is
 * an x, y pair with a command: 1 moves, 2 draws a line, 4 marks a curve point and 0x4F closes. Two
 * tests read the storage by index; the last pulls from a flattener built over it, one vertex per
 * call, until 0 comes back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "TType/CurveFlattener.h"
#include "TType/PathStorage.h"

using namespace zel;
using CFF::PathStorage;

namespace {

TEST(PathStorage, VerticesSpanBlocks) {
  PathStorage s;
  // The cast comes before the minus sign because negating the unsigned i would wrap around.
  for (UInt32 i = 0; i < 600; ++i) s.AddVertex(i, -double(i), i % 2 ? CFF::kPathLineTo : CFF::kPathMoveTo);
  EXPECT_EQ(s.TotalVertices(), 600u);
  EXPECT_EQ(s.AllocatedBlocks(), 3u);
  for (UInt32 i : {0u, 255u, 256u, 511u, 599u}) {
    double x, y;
    EXPECT_EQ(s.Vertex(i, x, y), i % 2 ? 2u : 1u);
    EXPECT_EQ(x, i);
    EXPECT_EQ(y, -double(i));
  }
  s.ClosePolygon();
  EXPECT_EQ(s.LastCommand(), 0x4Fu);
  s.ClosePolygon();  // no vertex since the last close
  EXPECT_EQ(s.TotalVertices(), 601u);
  s.FreeAll();
  EXPECT_EQ(s.TotalVertices(), 0u);
  EXPECT_EQ(s.AllocatedBlocks(), 0u);
}

TEST(PathStorage, ArcTo) {
  struct Case {
    const char* name;
    bool start;  // begin with a move to (0, 0)
    double rx, ry;
    double x, y;
    // Three 4s make one cubic curve, so a half circle takes two. Radii of 40 cannot span ends 100
    // apart and are scaled by 50 / 40 = 1.25, while radii of 1 give a plain line.
    std::vector<UInt32> commands;  // commands added by the arc
  } cases[] = {
      {"nothing to start from", false, 10, 10, 5, 5, {1}},
      {"zero radius", true, 0, 10, 5, 5, {2}},
      {"same point", true, 10, 10, 1e-31, 0, {}},
      {"far too small radii", true, 1, 1, 100, 0, {2}},
      {"half circle", true, 50, 50, 100, 0, {4, 4, 4, 4, 4, 4}},
      {"small radii grow", true, 40, 40, 100, 0, {4, 4, 4, 4, 4, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PathStorage s;
    if (c.start) s.MoveTo(0, 0);
    const UInt32 before = s.TotalVertices();
    s.ArcTo(c.rx, c.ry, 0, false, true, c.x, c.y);
    std::vector<UInt32> added;
    for (UInt32 i = before; i < s.TotalVertices(); ++i) added.push_back(s.Command(i));
    EXPECT_EQ(added, c.commands);
    if (!added.empty()) {
      double x, y;
      s.LastVertex(x, y);
      EXPECT_DOUBLE_EQ(x, c.x);
      EXPECT_DOUBLE_EQ(y, c.y);
    }
  }

  // The quarter-way point of a half circle from (0, 0) to (100, 0) lies on
  // the circle around (50, 0).
  PathStorage s;
  s.MoveTo(0, 0);
  s.ArcTo(50, 50, 0, false, true, 100, 0);
  double x, y;
  // Vertex 0 is the move, 1 and 2 are control points, and 3 ends the first curve.
  s.Vertex(3, x, y);
  EXPECT_NEAR(std::hypot(x - 50, y), 50, 1e-9);
}

TEST(CurveFlattener, CurvesBecomeLinesNearTheCurve) {
  PathStorage s;
  s.MoveTo(0, 0);
  s.Curve4(0, 300, 300, 300, 300, 0);
  s.LineTo(400, 0);
  s.ClosePolygon();
  CFF::CurveFlattener f(s);
  double x, y;
  ASSERT_EQ(f.Vertex(x, y), 1u);
  std::vector<Common::Point> points;
  UInt32 cmd;
  while ((cmd = f.Vertex(x, y)) == 2) points.push_back({x, y});
  EXPECT_EQ(cmd, 0x4Fu);
  EXPECT_EQ(f.Vertex(x, y), 0u);
  ASSERT_GT(points.size(), 8u);
  EXPECT_EQ(points.back().x, 400);
  EXPECT_EQ(points[points.size() - 2].x, 300);
  EXPECT_EQ(points[points.size() - 2].y, 0);
  // Every flattened point lies on the curve within the half-unit tolerance.
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    // Neighbouring samples are at most 900 / 4000 = 0.225 apart, fine enough for a limit of 0.5.
    // At t = 0.5 the curve is at (150, 225). The loop leaves out the last point, (400, 0), which
    // belongs to the straight line.
    double best = 1e9;
    for (int k = 0; k <= 4000; ++k) {
      const double t = k / 4000.0, u = 1 - t;
      const double cx = 3 * u * t * t * 300 + t * t * t * 300;
      const double cy = 3 * u * u * t * 300 + 3 * u * t * t * 300;
      best = std::min(best, std::hypot(cx - points[i].x, cy - points[i].y));
    }
    EXPECT_LT(best, 0.5) << i;
  }
}

}  // namespace
