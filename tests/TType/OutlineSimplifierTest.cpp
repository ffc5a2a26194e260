#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "Common/Rect.h"
#include "TType/CFFGenerator.h"
#include "TType/OutlineSimplifier.h"
#include "tests/TType/TTypeTestSupport.h"

using namespace zel;
using CFF::GlyphPath;
using CFF::OutlineSimplifier;
using test::Bytes;

namespace {

void Append(GlyphPath& to, const GlyphPath& from) {
  to.ops.insert(to.ops.end(), from.ops.begin(), from.ops.end());
  to.coords.insert(to.coords.end(), from.coords.begin(), from.coords.end());
}

// A closed polygon through the points.
GlyphPath Polygon(const std::vector<Common::Point>& pts) {
  GlyphPath p;
  for (size_t i = 0; i < pts.size(); ++i) {
    p.ops.push_back(i == 0 ? 1 : 2);
    p.coords.push_back(pts[i].x);
    p.coords.push_back(pts[i].y);
  }
  p.ops.push_back(6);
  return p;
}

GlyphPath Circle(double cx, double cy, double r, int sides) {
  std::vector<Common::Point> pts;
  for (int i = 0; i < sides; ++i) {
    const double a = 2 * std::numbers::pi * i / sides;
    pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return Polygon(pts);
}

Bytes CharString(const GlyphPath& path, Int32 limit) {
  CFF::CFFGenerator gen;
  gen.SetOperatorLimit(limit);
  return test::Capture(gen, [&] { gen.WriteCharString(path.ops, path.coords, 0); });
}

// The outline with the operators at the given positions (counted without
// closes) taken out.
GlyphPath Without(const GlyphPath& path, const std::vector<size_t>& positions) {
  GlyphPath out;
  size_t pos = 0, c = 0;
  for (Byte op : path.ops) {
    const UInt32 need = CFF::CoordinatesOf(op);
    const bool skip = op != 6 && std::find(positions.begin(), positions.end(), pos) != positions.end();
    if (!skip) {
      out.ops.push_back(op);
      out.coords.insert(out.coords.end(), path.coords.begin() + c, path.coords.begin() + c + need);
    }
    if (op != 6) ++pos;
    c += need;
  }
  return out;
}

TEST(OutlineSimplifier, ThresholdCountsClosesButLiveCountDoesNot) {
  // A large and a tiny square: 10 operator bytes, 8 of them not closes.
  GlyphPath path = test::RectPath(0, 0, 1000, 1000);
  Append(path, test::RectPath(10, 10, 12, 12));
  const GlyphPath big_only = test::RectPath(0, 0, 1000, 1000);
  const Bytes whole = CharString(path, 2147483647);
  struct Case {
    Int32 limit;
    Bytes expected;
  } cases[] = {
      {10, whole},                            // not over the limit
      {8, whole},                             // simplified, but 8 live ones fit
      {7, CharString(big_only, 2147483647)},  // the tiny square goes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    EXPECT_EQ(CharString(path, c.limit), c.expected);
  }
}

TEST(OutlineSimplifier, SmallSubPathsAreDroppedWholeAndTheLargestStays) {
  GlyphPath path = test::RectPath(0, 0, 1000, 1000);
  // Area 400 is below 1/25 of the largest (10^6), area 40000 is not.
  Append(path, test::RectPath(10, 10, 30, 30));
  Append(path, test::RectPath(500, 500, 700, 700));
  Append(path, test::RectPath(40, 40, 41, 45));
  OutlineSimplifier s(path.ops, path.coords);
  s.Run(0);
  // The four-sided sub-paths have too few operators for the other stages.
  std::vector<bool> expected(16, false);
  for (size_t p = 4; p < 8; ++p) expected[p] = true;
  for (size_t p = 12; p < 16; ++p) expected[p] = true;
  EXPECT_EQ(s.Dropped(), expected);
}

TEST(OutlineSimplifier, ShortSegmentsGoOnlyFromBusySubPaths) {
  // Octagon-like outlines whose long edges stop the re-fit from paying off.
  const GlyphPath ten_sided = Polygon({{0, 0}, {1, 0}, {200, 0}, {400, 0}, {400, 200}, {400, 400},
                                       {402, 400}, {200, 400}, {0, 400}, {0, 200}, {0, 100}});
  const GlyphPath six_ops = Polygon({{0, 0}, {400, 0}, {400, 400}, {200, 450}, {0, 400}, {-50, 200}});
  struct Case {
    const char* name;
    GlyphPath path;
    Int32 limit;
    std::vector<size_t> dropped;
  } cases[] = {
      // The 1-unit edge goes first, then the 2-unit one; then the limit is met.
      {"two shortest", ten_sided, 9, {1, 6}},
      {"shortest only", ten_sided, 10, {1}},
      // Five neighbours or fewer: nothing can go, whatever the limit.
      {"too few neighbours", six_ops, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OutlineSimplifier s(c.path.ops, c.path.coords);
    s.Run(c.limit);
    std::vector<size_t> dropped;
    for (size_t p = 0; p < s.Dropped().size(); ++p)
      if (s.Dropped()[p]) dropped.push_back(p);
    EXPECT_EQ(dropped, c.dropped);
    // Skipped operators leave the pen where it was: the charstring is that
    // of the outline without them.
    EXPECT_EQ(CharString(c.path, c.limit), CharString(Without(c.path, c.dropped), 2147483647));
  }
}

TEST(OutlineSimplifier, BusySubPathIsRefittedWithCurves) {
  const GlyphPath circle = Circle(0, 0, 100, 64);
  OutlineSimplifier s(circle.ops, circle.coords);
  s.Run(20);
  ASSERT_LE(s.Live(), 20u);
  const auto& ops = s.Ops();
  const auto& coords = s.Coords();
  ASSERT_EQ(ops.size(), 64u);  // closes gone, positions kept
  ASSERT_EQ(coords.size(), 128u);
  EXPECT_EQ(ops[0], 1);
  size_t pos = 1, c = 2;
  for (; pos < s.Live(); ++pos) {
    ASSERT_EQ(ops[pos], 3) << pos;
    EXPECT_FALSE(s.Dropped()[pos]);
    // Curves end on polyline points, which lie on the circle.
    EXPECT_NEAR(std::hypot(coords[c + 4], coords[c + 5]), 100.0, 1e-9);
    c += 6;
  }
  // The rest are fillers that take up exactly the freed coordinates.
  UInt64 consumed = c;
  for (; pos < ops.size(); ++pos) {
    EXPECT_TRUE(s.Dropped()[pos]);
    consumed += CFF::CoordinatesOf(ops[pos]);
  }
  EXPECT_EQ(consumed, coords.size());
}

TEST(OutlineSimplifier, LongLinesComeBackAsLines) {
  // A half disc: a fine arc, then the long diameter back to the start.
  std::vector<Common::Point> pts;
  for (int i = 0; i <= 128; ++i) {
    const double a = std::numbers::pi * i / 128;
    pts.push_back({100 * std::cos(a), -100 * std::sin(a)});
  }
  GlyphPath path = Polygon(pts);
  path.ops.insert(path.ops.end() - 1, 2);
  path.coords.insert(path.coords.end(), {100, 0});
  OutlineSimplifier s(path.ops, path.coords);
  s.Run(30);
  ASSERT_LE(s.Live(), 30u);
  const UInt64 last = s.Live() - 1;
  EXPECT_EQ(s.Ops()[last], 2);
  UInt64 c = 0;
  for (UInt64 p = 0; p < last; ++p) c += CFF::CoordinatesOf(s.Ops()[p]);
  EXPECT_DOUBLE_EQ(s.Coords()[c], 100.0);
  EXPECT_DOUBLE_EQ(s.Coords()[c + 1], 0.0);
}

TEST(OutlineSimplifier, SmallSubPathsAreNotRefitted) {
  // Four operators: re-fitting would not even be tried.
  const GlyphPath square = test::RectPath(0, 0, 100, 100);
  OutlineSimplifier s(square.ops, square.coords);
  s.Run(0);
  EXPECT_EQ(s.Ops(), (std::vector<Byte>{1, 2, 2, 2}));
  EXPECT_EQ(s.Live(), 4u);
}

TEST(OutlineSimplifier, GenerateNewOperatorsFitsPolylinesWithCurves) {
  GlyphPath circle = Circle(500, 500, 200, 90);
  CFF::GenerateNewOperators(circle.ops, circle.coords);
  ASSERT_FALSE(circle.ops.empty());
  EXPECT_EQ(circle.ops[0], 1);
  EXPECT_LT(circle.ops.size(), 20u);
  for (size_t i = 1; i < circle.ops.size(); ++i) EXPECT_EQ(circle.ops[i], 3);
  EXPECT_EQ(circle.coords.size(), 2 + 6 * (circle.ops.size() - 1));

  // A curve goes through the flattener, a lone point stays a move.
  std::vector<Byte> ops = {1, 3, 1};
  std::vector<double> coords = {0, 0, 0, 100, 100, 100, 100, 0, 7, 8};
  CFF::GenerateNewOperators(ops, coords);
  ASSERT_GE(ops.size(), 3u);
  EXPECT_EQ(ops.front(), 1);
  EXPECT_EQ(ops.back(), 1);
  EXPECT_DOUBLE_EQ(coords[coords.size() - 2], 7);
  EXPECT_DOUBLE_EQ(coords.back(), 8);
  // The curve's end point survives the re-fit.
  EXPECT_NEAR(coords[coords.size() - 4], 100, 1e-9);
  EXPECT_NEAR(coords[coords.size() - 3], 0, 1e-9);
}

TEST(FitPolyline, MoveThenCurvesEndingOnTheLastPoint) {
  std::vector<Common::Point> arc;
  for (int i = 0; i <= 40; ++i) {
    const double a = 0.5 * std::numbers::pi * i / 40;
    arc.push_back({300 * std::cos(a), 300 * std::sin(a)});
  }
  struct Case {
    const char* name;
    std::vector<Common::Point> points;
    size_t min_curves, max_curves;
  } cases[] = {
      {"no point", {}, 0, 0},
      {"one point", {{3, 4}}, 0, 0},
      {"one point repeated", {{3, 4}, {3, 4}, {3, 4}}, 0, 0},
      {"two points", {{0, 0}, {100, 0}}, 1, 1},
      {"collinear run with a repeat", {{0, 0}, {50, 0}, {50, 0}, {100, 0}}, 1, 1},
      {"quarter circle", arc, 1, 4},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Common::Point> given = c.points;
    std::vector<Byte> ops = {6};  // what was there stays
    std::vector<double> coords = {-1};
    CFF::FitPolyline(c.points, ops, coords);
    if (given.empty()) {
      EXPECT_EQ(ops, std::vector<Byte>{6});
      continue;
    }
    ASSERT_GE(ops.size(), 2u);
    EXPECT_EQ(ops[1], 1);
    EXPECT_DOUBLE_EQ(coords[1], given.front().x);
    EXPECT_DOUBLE_EQ(coords[2], given.front().y);
    const size_t curves = ops.size() - 2;
    EXPECT_GE(curves, c.min_curves);
    EXPECT_LE(curves, c.max_curves);
    for (size_t i = 2; i < ops.size(); ++i) EXPECT_EQ(ops[i], 3);
    ASSERT_EQ(coords.size(), 3 + 6 * curves);
    for (double v : coords) EXPECT_TRUE(std::isfinite(v));
    if (curves) {
      EXPECT_NEAR(coords[coords.size() - 2], given.back().x, 1e-9);
      EXPECT_NEAR(coords.back(), given.back().y, 1e-9);
    }
  }
}

}  // namespace
