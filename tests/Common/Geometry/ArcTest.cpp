#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "Common/Geometry/BezierArc.h"
#include "Common/Geometry/PathStorage.h"

using namespace zel;
using namespace zel::AGG;

namespace {

constexpr double kPi = std::numbers::pi;

TEST(BezierArc, PiecesBySweep) {
  struct Case {
    double sweep;
    UInt32 count;
    UInt32 cmd;
  } cases[] = {
      {2 * kPi, 26, 4},          {7 * kPi, 26, 4},  // clamped to a full turn
      {-2 * kPi, 26, 4},         {kPi / 2 + 0.005, 8, 4}, {kPi / 2 + 0.02, 14, 4},
      {-(kPi / 2 + 0.02), 14, 4}, {kPi, 14, 4},      {1e-11, 4, 2}, {0, 4, 2},
      {std::nan(""), 26, 4},     // runs to the coordinate limit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sweep);
    BezierArc arc;
    arc.Init(10, 20, 5, 3, 0.25, c.sweep);
    EXPECT_EQ(arc.VertexCount(), c.count);
    EXPECT_EQ(arc.Command(), c.cmd);
  }
}

TEST(BezierArc, FullCirclePointsLieOnTheEllipse) {
  BezierArc arc;
  arc.Init(10, 20, 5, 3, 0, 2 * kPi);
  const double* v = arc.Vertices();
  // Every piece's end point lies on the ellipse.
  for (UInt32 i = 0; i < arc.VertexCount(); i += 6) {
    const double ex = (v[i] - 10) / 5, ey = (v[i + 1] - 20) / 3;
    EXPECT_NEAR(ex * ex + ey * ey, 1.0, 1e-12);
  }
  EXPECT_NEAR(v[0], 15, 1e-12);
  EXPECT_NEAR(v[6], 10, 1e-12);
  EXPECT_NEAR(v[7], 23, 1e-12);
  double x, y;
  arc.Rewind();
  EXPECT_EQ(arc.Vertex(x, y), 1u);
  EXPECT_EQ(arc.Vertex(x, y), 4u);
}

TEST(BezierArc, UninitialisedReadsEmpty) {
  BezierArc arc;
  double x, y;
  EXPECT_EQ(arc.VertexCount(), 0u);
  EXPECT_EQ(arc.Vertex(x, y), 0u);
}

TEST(EllipticalArc, HalfCircles) {
  struct Case {
    double r;
    bool sweep;
    double mid_y;
    bool ok;
  } cases[] = {
      {1, false, 1, true},   {1, true, -1, true},   {-1, false, 1, true},  // negative radii
      {0.5, false, 1, true}, {0.5, true, -1, true},  // scaled up to radius 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.r);
    EllipticalArc arc;
    arc.Init(0, 0, c.r, c.r, 0, false, c.sweep, 2, 0);
    EXPECT_EQ(arc.RadiiOk(), c.ok);
    ASSERT_EQ(arc.VertexCount(), 14u);
    const double* v = arc.Vertices();
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(v[1], 0);
    EXPECT_EQ(v[12], 2);  // the ends are exact
    EXPECT_EQ(v[13], 0);
    EXPECT_NEAR(v[6], 1, 1e-12);
    EXPECT_NEAR(v[7], c.mid_y, 1e-12);
  }
  EllipticalArc tiny;
  tiny.Init(0, 0, 0.1, 0.1, 0, false, false, 2, 0);
  EXPECT_FALSE(tiny.RadiiOk());
}

TEST(EllipticalArc, RotatedEllipseKeepsExactEnds) {
  EllipticalArc arc;
  arc.Init(1.1, 2.2, 7, 3, 0.7, true, true, -3.3, 4.4);
  ASSERT_GE(arc.VertexCount(), 8u);
  const double* v = arc.Vertices();
  EXPECT_EQ(v[0], 1.1);
  EXPECT_EQ(v[1], 2.2);
  EXPECT_EQ(v[arc.VertexCount() - 2], -3.3);
  EXPECT_EQ(v[arc.VertexCount() - 1], 4.4);
}

TEST(PathStorage, VerticesSpanBlocks) {
  PathStorage s;
  for (UInt32 i = 0; i < 600; ++i) s.AddVertex(i, -double(i), i % 2 ? kPathCmdLineTo : kPathCmdMoveTo);
  EXPECT_EQ(s.TotalVertices(), 600u);
  EXPECT_EQ(s.AllocatedBlocks(), 3u);
  for (UInt32 i : {0u, 255u, 256u, 511u, 599u}) {
    double x, y;
    EXPECT_EQ(s.VertexAt(i, x, y), i % 2 ? 2u : 1u);
    EXPECT_EQ(x, i);
    EXPECT_EQ(y, -double(i));
  }
  s.ClosePolygon();
  EXPECT_EQ(s.LastCommand(), 0x4Fu);
  s.ClosePolygon();  // no vertex since the last close
  EXPECT_EQ(s.TotalVertices(), 601u);
  double x, y;
  s.Rewind();
  EXPECT_EQ(s.Vertex(x, y), 1u);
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
    std::vector<UInt32> commands;  // commands added by the arc
  } cases[] = {
      {"nothing to start from", false, 10, 10, 5, 5, {1}},
      {"zero radius", true, 0, 10, 5, 5, {2}},
      {"radius below 1e-30", true, 1e-31, 10, 5, 5, {2}},
      {"same point", true, 10, 10, 1e-31, 0, {}},
      {"far too small radii", true, 1, 1, 100, 0, {2}},
      {"half circle", true, 50, 50, 100, 0, {4, 4, 4, 4, 4, 4}},
      {"small radii grow", true, 40, 40, 100, 0, {4, 4, 4, 4, 4, 4}},
      {"negative radii", true, -50, -50, 100, 0, {4, 4, 4, 4, 4, 4}},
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
      EXPECT_EQ(x, c.x);
      EXPECT_EQ(y, c.y);
    }
  }

  // The quarter-way point of a half circle from (0, 0) to (100, 0) lies on
  // the circle around (50, 0).
  PathStorage s;
  s.MoveTo(0, 0);
  s.ArcTo(50, 50, 0, false, true, 100, 0);
  double x, y;
  s.VertexAt(3, x, y);
  EXPECT_NEAR(std::hypot(x - 50, y), 50, 1e-9);
}

TEST(PathStorage, ArcFromAPointOffTheArcStartJoinsWithALine) {
  // After a close the last command is not a vertex: the arc only moves.
  PathStorage s;
  s.MoveTo(0, 0);
  s.LineTo(1, 0);
  s.ClosePolygon();
  s.ArcTo(5, 5, 0, false, false, 3, 3);
  EXPECT_EQ(s.LastCommand(), 1u);
}

}  // namespace
