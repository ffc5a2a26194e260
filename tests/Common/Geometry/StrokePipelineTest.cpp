/*
 * Feeds operator and coordinate arrays into PathDataVertexSource and into the whole stroke
 * pipeline. The pipeline tests judge an outline by its bounding box and its counts, which StrokeOf
 * gathers in the callback it hands to Stroke, and not by single vertices. A test can pass one
 * pipeline to several calls to see that each stroke replaces the dash setup of the one before. Bad
 * input is held to an upper bound on the vertices rather than to an exact result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Common/Geometry/CurveConverter.h"
#include "Common/Geometry/PathDataVertexSource.h"
#include "Common/Geometry/StrokePipeline.h"
#include "GeometryTestSupport.h"

using namespace zel;
using namespace zel::AGG;
using test::Cmd;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(PathDataVertexSource, OperatorsBecomeCommands) {
  // Operators 1 and 2 take one point, 3 takes three and 4 takes two. 5 takes x, y, width and
  // height and becomes four corners and a close, and 6 is a close alone. 7 consumes a point, here
  // (99, 99), and emits nothing. The final 2 still has its coordinates, which shows that the
  // source does not resume after the 9.
  const Byte ops[] = {1, 2, 7, 3, 4, 5, 6, 9, 2};
  const double c[] = {0, 0, 1, 1, 99, 99, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 10, 20, 30, 5, 7, 7};
  PathDataVertexSource src(ops, 9, c, 22);
  const std::vector<Cmd> want = {{1, 0, 0},   {2, 1, 1},   {4, 2, 2},   {4, 3, 3},   {4, 4, 4},
                                 {3, 5, 5},   {3, 6, 6},   {1, 10, 20}, {2, 40, 20}, {2, 40, 25},
                                 {2, 10, 25}, {0x4F, 0, 0}, {0x4F, 0, 0}};
  EXPECT_EQ(test::Drain(src), want);  // the operator 9 stops it for good
  // Too few coordinates for an operator stop it as well.
  const Byte short_ops[] = {1, 3};
  // The curve needs six values and only four are left after the move-to, so no part of it is
  // emitted.
  const double short_c[] = {0, 0, 1, 1, 2, 2};
  PathDataVertexSource s2(short_ops, 2, short_c, 6);
  EXPECT_EQ(test::Drain(s2), (std::vector<Cmd>{{1, 0, 0}}));
  // Null arrays count as empty whatever the counts say.
  PathDataVertexSource empty(nullptr, 5, nullptr, 5);
  EXPECT_TRUE(test::Drain(empty).empty());
}

// Strokes and returns the outline's bounding box and vertex count.
struct Outline {
  // The box starts inside out, so the first vertex sets every side. It stays that way for an empty
  // outline, so its sides mean something only when vertices is not 0.
  double x1 = 1e300, y1 = 1e300, x2 = -1e300, y2 = -1e300;
  size_t vertices = 0;
  size_t polygons = 0;
};
Outline StrokeOf(const std::vector<Byte>& ops, const std::vector<double>& c, const StrokeStyle& style,
                 const TransAffine& m = TransAffine(), StrokePipeline* pipe = nullptr) {
  StrokePipeline local;
  // Without a pipeline from the caller, each call works on a fresh one and nothing carries over.
  StrokePipeline& p = pipe ? *pipe : local;
  Outline o;
  p.Stroke(ops.data(), UInt32(ops.size()), c.data(), UInt32(c.size()), style, m, [&](UInt32 cmd, double x, double y) {
    if (IsEndPoly(cmd)) ++o.polygons;
    // An end command has no point of its own, so it must be left out of the box and the count.
    if (!IsVertex(cmd)) return;
    ++o.vertices;
    o.x1 = std::min(o.x1, x);
    o.y1 = std::min(o.y1, y);
    o.x2 = std::max(o.x2, x);
    o.y2 = std::max(o.y2, y);
  });
  return o;
}

TEST(StrokePipeline, StrokesInUserSpaceAndMapsTheOutline) {
  StrokeStyle style;
  style.width = 2;
  const Outline o = StrokeOf({1, 2}, {0, 0, 10, 0}, style, TransAffine(2, 0, 0, 3, 100, 200));
  // Half the width is 1, so the outline in user space is 0..10 by -1..1. The matrix maps x to 2x +
  // 100 and y to 3y + 200, which gives 100..120 and 197..203. Stroking after the mapping could not
  // give the line a half width of 3.
  EXPECT_EQ(o.x1, 100);
  EXPECT_EQ(o.x2, 120);
  EXPECT_EQ(o.y1, 197);
  EXPECT_EQ(o.y2, 203);
  EXPECT_EQ(o.polygons, 1u);
}

TEST(StrokePipeline, DashesAndRefusedPatterns) {
  StrokeStyle style;
  style.width = 1;
  const double dash[] = {3, 2};
  style.dashes = dash;
  style.dash_count = 2;
  StrokePipeline p;
  // The dashes 0..3 and 5..8 give one polygon each, and the move-to left at 10 adds none.
  EXPECT_EQ(StrokeOf({1, 2}, {0, 0, 10, 0}, style, TransAffine(), &p).polygons, 2u);
  EXPECT_EQ(p.LastDashSetup(), DashSetup::kDashed);
  const double negative[] = {3, -2};
  style.dashes = negative;
  EXPECT_EQ(StrokeOf({1, 2}, {0, 0, 10, 0}, style, TransAffine(), &p).polygons, 1u);  // solid
  EXPECT_EQ(p.LastDashSetup(), DashSetup::kSolid);
  const double zeros[] = {0, 0};
  style.dashes = zeros;
  // Unlike a refused pattern, one of zeros must not fall back to a solid line.
  EXPECT_EQ(StrokeOf({1, 2}, {0, 0, 10, 0}, style, TransAffine(), &p).vertices, 0u);
  EXPECT_EQ(p.LastDashSetup(), DashSetup::kNothing);
  // A segment far longer than 100000 patterns is stroked solid.
  const double tiny[] = {1e-6, 1e-6};
  // One pattern is 2e-6 long, so 1000 units would hold 5e8 of them.
  style.dashes = tiny;
  EXPECT_EQ(StrokeOf({1, 2}, {0, 0, 1000, 0}, style, TransAffine(), &p).polygons, 1u);
  // A huge phase costs no more than a small one.
  style.dashes = dash;
  // 1e15 is a whole number of patterns of length 5, so the two dashes of phase 0 come back.
  style.dash_phase = 1e15;
  EXPECT_EQ(StrokeOf({1, 2}, {0, 0, 10, 0}, style, TransAffine(), &p).polygons, 2u);
}

TEST(StrokePipeline, BadInputStaysBounded) {
  StrokeStyle style;
  style.cap = kRoundCap;
  style.join = kRoundJoin;
  // A subpath of 10^6 points.
  std::vector<Byte> ops(1000000, 2);
  ops[0] = 1;
  std::vector<double> c;
  // Neighbours are 0.5 apart in x and alternate in y, so no two points coincide and each inner
  // point makes a join.
  for (int i = 0; i < 1000000; ++i) {
    c.push_back(i * 0.5);
    c.push_back((i % 2) * 0.5);
  }
  const Outline big = StrokeOf(ops, c, style);
  EXPECT_EQ(big.polygons, 1u);
  // The bound allows 40 vertices for each input point.
  EXPECT_LT(big.vertices, 40u * 1000 * 1000);
  // Widths of 0 and 1e10, NaN and infinite coordinates, a singular matrix.
  const std::vector<Byte> tri = {1, 2, 3, 6};
  const std::vector<double> pts = {0, 0, 10, 0, 20, 10, kNaN, 5, 0, 10};
  // The all-zero matrix collapses the plane to one point and so gives no usable scale. The bound
  // below leaves room for ten full arcs with a few extra points each.
  for (double w : {0.0, 1e10, kNaN}) {
    style.width = w;
    const Outline o = StrokeOf(tri, pts, style, TransAffine(0, 0, 0, 0, 0, 0));
    EXPECT_LT(o.vertices, 10u * (kMaxArcPoints + 8));
  }
  style.width = 1;
  const std::vector<double> inf = {0, 0, std::numeric_limits<double>::infinity(), 0, 20, 10, 5, 5, 0, 10};
  EXPECT_LT(StrokeOf(tri, inf, style).vertices, 10u * (kMaxArcPoints + 8));
}

TEST(StrokePipeline, CurvesFollowTheDeviceScale) {
  // The same circle at ten times the scale is flattened more finely.
  const std::vector<Byte> ops = {1, 3, 3, 3, 3};
  // This is the usual control point distance for drawing a quarter of a unit circle with one
  // cubic, so the four curves go once round.
  const double k = 0.5522847498;
  const std::vector<double> c = {1,  0,  1,  k,  k, 1, 0, 1, -k, 1,  -1, k, -1, 0, -1, -k, -k,
                                 -1, 0, -1, k, -1, 1, -k, 1, 0};
  StrokeStyle style;
  style.width = 0.1;
  const size_t small = StrokeOf(ops, c, style).vertices;
  const size_t big = StrokeOf(ops, c, style, TransAffine(100, 0, 0, 100, 0, 0)).vertices;
  // The matrix scales by 100, yet the path and width in user space are the same, so only the
  // flattening tolerance can account for the extra vertices. A factor of 4 leaves the exact
  // subdivision open.
  EXPECT_GT(big, 4 * small);
}

}  // namespace
