/*
 * Checks the stroker in layers: merging and shortening of vertex lists, then the outline
 * StrokeGenerator emits for one subpath, the joins, caps and arcs of StrokeMath, and finally the
 * converter that strokes one subpath after another. Most cases use width 2, so that offsets are 1
 * and outlines can be written down by hand. An outline is a move-to, line-tos and an end command.
 * For a closed path 0x5F ends the first of two polygons, and 0x6F ends the last polygon in either
 * case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "Common/Geometry/GeneratorAdaptor.h"
#include "Common/Geometry/StrokeGenerator.h"
#include "Common/Geometry/VertexSequence.h"
#include "GeometryTestSupport.h"

using namespace zel;
using namespace zel::AGG;
using test::Cmd;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Strokes one subpath given as commands.
std::vector<Cmd> Stroke(const std::vector<Cmd>& path, double width, UInt32 cap,
                        UInt32 join = kMiterJoin) {
  StrokeGenerator g;
  g.SetWidth(width);
  g.SetLineCap(cap);
  g.SetLineJoin(join);
  // The vertices go straight into the generator with no converter to split them at move-tos, so
  // the path must be a single subpath. Its vertex list is emptied before the first one is added.
  g.RemoveAll();
  for (const Cmd& c : path) g.AddVertex(c.x, c.y, c.cmd);
  return test::Drain(g);
}

// The box starts inside out and stays so when there are no vertices, so a caller should check for
// an empty outline first.
struct Box {
  double x1 = 1e300, y1 = 1e300, x2 = -1e300, y2 = -1e300;
};
Box BoxOf(const std::vector<Cmd>& cmds) {
  Box b;
  for (const Cmd& c : cmds) {
    if (!IsVertex(c.cmd)) continue;
    b.x1 = std::min(b.x1, c.x);
    b.y1 = std::min(b.y1, c.y);
    b.x2 = std::max(b.x2, c.x);
    b.y2 = std::max(b.y2, c.y);
  }
  return b;
}

TEST(VertexSequence, MergesCoincidentVertices) {
  VertexSequence vs;
  // The third Add finds the second vertex on the first and drops it before storing its own, which
  // leaves two. Close then makes the one comparison still outstanding.
  for (int i = 0; i < 3; ++i) vs.Add({4, 4, 0});
  EXPECT_EQ(vs.Size(), 2u);  // the newest is compared at the next Add or Close
  vs.Close(false);
  EXPECT_EQ(vs.Size(), 1u);

  struct Case {
    double gap;
    UInt32 size;
  } cases[] = {{1e-9, 2}, {1e-8, 2}, {1e-7, 3}};
  // The gap up to which vertices merge lies between 1e-8 and 1e-7. The vertex at 5 is there to
  // trigger the comparison of the two before it.
  for (const Case& c : cases) {
    VertexSequence s;
    s.Add({0, 0, 0});
    s.Add({c.gap, 0, 0});
    s.Add({5, 0, 0});
    EXPECT_EQ(s.Size(), c.size) << c.gap;
    if (c.size == 2) {
      EXPECT_EQ(s[0].x, 0);  // the earlier vertex stays
    }
  }
}

TEST(VertexSequence, CloseDropsALastVertexOnTheFirst) {
  VertexSequence vs;
  vs.Add({0, 0, 0});
  vs.Add({10, 0, 0});
  vs.Add({10, 10, 0});
  vs.Add({0, 0, 0});
  // Closing compares the last vertex with the first as well. Without that, a closing segment of
  // length zero would remain, with no direction to offset it by.
  vs.Close(true);
  ASSERT_EQ(vs.Size(), 3u);
  EXPECT_EQ(vs[2].dist, std::hypot(10, 10));  // distance back to the first
  VertexSequence open;
  open.Add({0, 0, 0});
  open.Add({10, 0, 0});
  open.Add({0, 0, 0});
  open.Close(false);
  // In an open path the ends may coincide, because they are not neighbours. Dropping the last
  // vertex would lose the segment that leads back.
  EXPECT_EQ(open.Size(), 3u);
}

TEST(VertexSequence, ShortenPath) {
  struct Case {
    double s;
    UInt32 size;
    double last_x;
  } cases[] = {{4, 2, 6}, {0, 2, 10}, {-3, 2, 10}, {10, 0, 0}, {12, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s);
    VertexSequence vs;
    vs.Add({0, 0, 0});
    vs.Add({10, 0, 0});
    vs.Close(false);
    ShortenPath(vs, c.s, false);
    ASSERT_EQ(vs.Size(), c.size);
    if (c.size) {
      EXPECT_EQ(vs[1].x, c.last_x);
    }
  }
  // Across vertices: 3 + 4 long, shortened by 5 leaves 2.
  VertexSequence vs;
  vs.Add({0, 0, 0});
  vs.Add({3, 0, 0});
  vs.Add({3, 4, 0});
  vs.Close(false);
  ShortenPath(vs, 5, false);
  // The last segment of 4 goes entirely, and the remaining 1 comes off the first, so that its end
  // moves from 3 to 2.
  ASSERT_EQ(vs.Size(), 2u);
  EXPECT_DOUBLE_EQ(vs[1].x, 2);
}

TEST(StrokeGenerator, CapsOfOneSegment) {
  const std::vector<Cmd> seg = {{1, 0, 0}, {2, 10, 0}};
  // Each outline starts on the +y side of the start cap, crosses to the -y side, runs to the end
  // cap and comes back. Butt caps stay at 0 and 10, square caps move both corners out by the half
  // width of 1, and triangle caps add a tip that far out. Coordinates of the end command are not
  // compared.
  struct Case {
    UInt32 cap;
    std::vector<Cmd> want;
  } cases[] = {
      {kButtCap, {{1, 0, 1}, {2, 0, -1}, {2, 10, -1}, {2, 10, 1}, {0x6F, 0, 0}}},
      {kSquareCap, {{1, -1, 1}, {2, -1, -1}, {2, 11, -1}, {2, 11, 1}, {0x6F, 0, 0}}},
      {kTriangleCap,
       {{1, 0, 1}, {2, -1, 0}, {2, 0, -1}, {2, 10, -1}, {2, 11, 0}, {2, 10, 1}, {0x6F, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cap);
    EXPECT_EQ(Stroke(seg, 2, c.cap), c.want);
  }
}

TEST(StrokeGenerator, RoundCapHasFivePointsAtHalfWidthOne) {
  const std::vector<Cmd> out = Stroke({{1, 0, 0}, {2, 10, 0}}, 2, kRoundCap);
  ASSERT_EQ(out.size(), 11u);  // two caps of five points and the end
  EXPECT_EQ(out[0], (Cmd{1, 0, 1}));
  // The half circle is split into four steps of 45 degrees, so the first inner point is at (-r,
  // r). The two ends of the cap are compared exactly, the inner points only within a tolerance.
  const double r = std::sqrt(0.5);
  EXPECT_NEAR(out[1].x, -r, 1e-12);
  EXPECT_NEAR(out[1].y, r, 1e-12);
  EXPECT_NEAR(out[2].x, -1, 1e-12);
  EXPECT_NEAR(out[2].y, 0, 1e-12);
  EXPECT_NEAR(out[3].x, -r, 1e-12);
  EXPECT_EQ(out[4], (Cmd{2, 0, -1}));
  EXPECT_EQ(out[10].cmd, 0x6Fu);
}

TEST(StrokeGenerator, LonePointWithCloseDrawsADotShapedByTheCap) {
  const std::vector<Cmd> dot = {{1, 5, 5}, {0x4F, 0, 0}};
  struct Case {
    UInt32 cap;
    double x1, y1, x2, y2;
  } cases[] = {
      {kRoundCap, 4, 4, 6, 6}, {kSquareCap, 4, 4, 6, 6}, {kTriangleCap, 4, 4, 6, 6}, {kButtCap, 4, 5, 6, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cap);
    const std::vector<Cmd> out = Stroke(dot, 2, c.cap);
    ASSERT_FALSE(out.empty());
    const Box b = BoxOf(out);
    EXPECT_NEAR(b.x1, c.x1, 1e-6);
    EXPECT_NEAR(b.y1, c.y1, 1e-6);
    EXPECT_NEAR(b.x2, c.x2, 1e-6);
    EXPECT_NEAR(b.y2, c.y2, 1e-6);
  }
}

TEST(StrokeGenerator, ZeroLengthSegmentDrawsOnlyWithRoundCaps) {
  const std::vector<Cmd> same = {{1, 3, 3}, {2, 3, 3}};
  // The two points coincide, yet the line-to still counts: with round caps it gives a dot, as a
  // dash of length 0 does. Without the line-to nothing is drawn.
  EXPECT_FALSE(Stroke(same, 2, kRoundCap).empty());
  EXPECT_TRUE(Stroke(same, 2, kButtCap).empty());
  EXPECT_TRUE(Stroke(same, 2, kSquareCap).empty());
  EXPECT_TRUE(Stroke({{1, 3, 3}}, 2, kRoundCap).empty());  // a lone move-to
}

TEST(StrokeGenerator, ClosedTriangleGivesTwoPolygons) {
  const std::vector<Cmd> out = Stroke({{1, 0, 0}, {2, 10, 0}, {2, 0, 10}, {0x4F, 0, 0}}, 2, kButtCap);
  ASSERT_GT(out.size(), 4u);
  EXPECT_EQ(out.front().cmd, 1u);
  EXPECT_EQ(out.back().cmd, 0x6Fu);
  // Zero can stand for "not found", because index 0 was just checked to be the move-to.
  size_t outer_end = 0;
  for (size_t i = 0; i < out.size(); ++i)
    if (out[i].cmd == 0x5F) outer_end = i;
  ASSERT_NE(outer_end, 0u);
  // The second polygon must start with its own move-to, or it would be joined to the first.
  EXPECT_EQ(out[outer_end + 1].cmd, 1u);
  // A closed subpath of fewer than three vertices is stroked as open.
  EXPECT_EQ(Stroke({{1, 0, 0}, {2, 10, 0}, {0x4F, 0, 0}}, 2, kButtCap).size(), 5u);
}

// The join at (10, 0) of (0, 0) -> (10, 0) -> v2, half width 1.
std::vector<PointD> Join(UInt32 join, double v2x, double v2y, double miter_limit = 4,
                         double scale = 1) {
  StrokeMath m;
  m.SetWidth(2);
  m.SetLineJoin(join);
  m.SetMiterLimit(miter_limit);
  m.SetApproximationScale(scale);
  // No VertexSequence fills in the distances here, so they are given by hand. They must be the
  // true segment lengths, as the offsets are derived from them.
  const VertexDist v0{0, 0, 10}, v1{10, 0, std::hypot(v2x - 10, v2y)}, v2{v2x, v2y, 0};
  PointStorage out;
  m.CalcJoin(out, v0, v1, v2, v0.dist, v1.dist);
  std::vector<PointD> pts;
  for (UInt32 i = 0; i < out.Size(); ++i) pts.push_back(out[i]);
  return pts;
}

TEST(StrokeMath, SharpJoinsFallBackByJoinCode) {
  // The path folds back on itself with 20 degrees between the segments. The miter tip would lie 1
  // / sin(10 degrees), about 5.76, from the corner, well past the limit of 4.
  const double a = 20 * std::numbers::pi / 180;
  const double v2x = 10 - 10 * std::cos(a), v2y = 10 * std::sin(a);
  // The outer offset points of both segments.
  const double len2 = std::hypot(v2x - 10, v2y);
  // An offset point is the corner moved by (dy, -dx) / length of its segment. For the first
  // segment that is (0, -10) / 10, which gives (10, -1).
  const PointD b1{10, -1}, b2{10 + (v2y - 0) / len2, 0 - (v2x - 10) / len2};
  auto same = [](PointD p, PointD q) { return std::fabs(p.x - q.x) < 1e-12 && std::fabs(p.y - q.y) < 1e-12; };

  const auto cut = Join(kMiterJoin, v2x, v2y);
  ASSERT_EQ(cut.size(), 2u);  // cut at the limit
  // A cut miter keeps what lies within the limit, so its points are beyond the bare offset points.
  for (const PointD& p : cut) EXPECT_FALSE(same(p, b1) || same(p, b2));
  // The cut lies across the miter at the limit: its middle is 4 from P1.
  EXPECT_NEAR(std::hypot((cut[0].x + cut[1].x) / 2 - 10, (cut[0].y + cut[1].y) / 2), 4, 1e-9);
  // This join gives up the miter altogether past the limit and leaves a plain bevel between the
  // offset points.
  const auto revert = Join(kMiterJoinRevert, v2x, v2y);
  ASSERT_EQ(revert.size(), 2u);
  EXPECT_TRUE(same(revert[0], b1));
  EXPECT_TRUE(same(revert[1], b2));
  // Past the limit this one becomes an arc of radius 1 about the corner, with as many points as a
  // plain round join.
  const auto round = Join(kMiterJoinRound, v2x, v2y);
  ASSERT_GT(round.size(), 2u);
  EXPECT_TRUE(same(round.front(), b1));
  EXPECT_TRUE(same(round.back(), b2));
  for (const PointD& p : round) EXPECT_NEAR(std::hypot(p.x - 10, p.y), 1, 1e-12);
  EXPECT_EQ(Join(kRoundJoin, v2x, v2y).size(), round.size());
  EXPECT_EQ(Join(kBevelJoin, v2x, v2y).size(), 2u);
  EXPECT_EQ(Join(99, v2x, v2y).size(), 2u);  // unknown codes bevel
}

TEST(StrokeMath, JoinsWithinTheLimit) {
  // The offset lines y = -1 and x = 11 meet at (11, -1).
  const auto miter = Join(kMiterJoin, 10, 10);  // right angle: miter point
  ASSERT_EQ(miter.size(), 1u);
  EXPECT_NEAR(miter[0].x, 11, 1e-12);
  EXPECT_NEAR(miter[0].y, -1, 1e-12);
  // Nearly collinear with a round or bevel join: one point where the
  // offset lines meet.
  for (UInt32 join : {kRoundJoin, kBevelJoin}) {
    const auto j = Join(join, 20, 1e-5);
    ASSERT_EQ(j.size(), 1u);
    EXPECT_NEAR(j[0].x, 10, 1e-4);
    EXPECT_NEAR(j[0].y, -1, 1e-4);
  }
  // An invisible bevel uses the intersection only within the miter limit.
  const auto near = Join(kBevelJoin, 10, 10, 4, 1e-9);
  ASSERT_EQ(near.size(), 1u);
  EXPECT_NEAR(near[0].x, 11, 1e-12);
  const auto far = Join(kBevelJoin, 10, 10, 1, 1e-9);
  ASSERT_EQ(far.size(), 1u);
  EXPECT_EQ(far[0].x, 10);
  EXPECT_EQ(far[0].y, -1);
}

TEST(StrokeMath, ArcPointsAreBounded) {
  struct Case {
    double width;
    UInt32 cap_points;
  } cases[] = {
      {2, 5}, {0, 3}, {1e10, kMaxArcPoints + 2}, {1e30, kMaxArcPoints + 2}, {kNaN, kMaxArcPoints + 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    StrokeMath m;
    m.SetWidth(c.width);
    m.SetLineCap(kRoundCap);
    PointStorage out;
    m.CalcCap(out, VertexDist{0, 0, 1}, VertexDist{1, 0, 0}, 1);
    EXPECT_EQ(out.Size(), c.cap_points);
  }
  // The count is the angle divided by the step, cut to a whole number: 1 / 0.3 gives 3. Converting
  // a quotient such as 1e300 to an integer is undefined, so the limit has to be applied before the
  // conversion. A NaN step gives the maximum, a NaN angle gives no points.
  EXPECT_EQ(ArcPointCount(1, 0), kMaxArcPoints);
  EXPECT_EQ(ArcPointCount(1, kNaN), kMaxArcPoints);
  EXPECT_EQ(ArcPointCount(kNaN, 0.1), 0u);
  EXPECT_EQ(ArcPointCount(1, 1e-300), kMaxArcPoints);
  EXPECT_EQ(ArcPointCount(1, 0.3), 3u);
}

TEST(StrokeGenerator, BadInputStaysBounded) {
  // A huge width with round joins and caps, and NaN coordinates.
  std::vector<Cmd> zigzag = {{1, 0, 0}};
  for (int i = 1; i < 50; ++i) zigzag.push_back({2, i * 10.0, (i % 2) * 10.0});
  const auto wide = Stroke(zigzag, 1e10, kRoundCap, kRoundJoin);
  // Fifty points on two sides, each allowed one full arc and a few extra points.
  EXPECT_LT(wide.size(), 2 * 50 * (kMaxArcPoints + 8));
  EXPECT_NE(wide.back().cmd, 0xDEADu);
  const auto nan = Stroke({{1, 0, 0}, {2, kNaN, 1}, {2, 5, 5}, {2, 9, 0}}, 2, kRoundCap, kRoundJoin);
  EXPECT_NE(nan.back().cmd, 0xDEADu);
  EXPECT_LT(nan.size(), 8u * (kMaxArcPoints + 8));
  // Width 0 still has to produce an outline that ends properly.
  EXPECT_EQ(Stroke(zigzag, 0, kButtCap).back().cmd, 0x6Fu);
}

TEST(StrokeConverter, StrokesEverySubpath) {
  test::ListSource src({{1, 0, 0}, {2, 10, 0}, {1, 0, 5}, {2, 10, 5}, {1, 20, 20}});
  StrokeConverter<test::ListSource> conv(&src);
  conv.GetGenerator().SetWidth(2);
  const auto out = test::Drain(conv);
  size_t polygons = 0;
  for (const Cmd& c : out) polygons += c.cmd == 0x6F;
  EXPECT_EQ(polygons, 2u);  // the trailing lone move-to draws nothing
  // Each line gives four corners and an end command, so 2 * 5 = 10.
  EXPECT_EQ(out.size(), 10u);
}

}  // namespace
