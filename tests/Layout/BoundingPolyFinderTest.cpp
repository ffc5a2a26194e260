/*
 * Drives a finder with relative drawing calls and checks the vertices and shape records it derives
 * from them. Lines and arcs build an open path that ClosePath turns into a complete shape, while
 * boxes and images add a shape directly. Shapes() holds a record even when CompleteShapes() is 0,
 * and pen settings show up in that last record. Transforms are opened and closed by name and
 * affect what is recorded in between. The last tests put a second finder beside the first and
 * expect both to transform and round alike.
 */
#include "Layout/FlowOutput/BoundingPolyFinder.h"

#include <gtest/gtest.h>

#include "Layout/FlowDocument/impl/ContentStream/ContentBufferSink.h"
#include "Layout/Util/TextRecords.h"

namespace zel {
namespace Layout {
namespace {

using V = BoundingPolyFinder::Vertex;

// Turns the vertices into tuples so that one comparison covers position, command and order. In the
// lists below 1 marks a move, 2 a line and 0x4F the close, whose coordinates are 0.
std::vector<std::tuple<double, double, int>> Path(const BoundingPolyFinder& f) {
  std::vector<std::tuple<double, double, int>> out;
  for (const V& v : f.Vertices()) out.emplace_back(v.x, v.y, v.cmd);
  return out;
}

// The pen goes from (10, 10) over (30, 10) to (30, 30). That differs from the start in both x and
// y, so a line back to (10, 10) comes before the close.
TEST(BoundingPolyFinder, ALinePathClosesBackToItsBox) {
  BoundingPolyFinder f;
  f.MoveRelative(10, 10);
  f.LineRelative(20, 0);
  f.LineRelative(0, 20);
  f.ClosePath();
  EXPECT_EQ(Path(f), (std::vector<std::tuple<double, double, int>>{
                         {10, 10, 1}, {30, 10, 2}, {30, 30, 2}, {10, 10, 1}, {0, 0, 0x4F}}));
  ASSERT_EQ(f.CompleteShapes(), 1u);
  const auto& s = f.Shapes()[0];
  EXPECT_EQ((std::vector<Int32>{s.x, s.y, s.w, s.h}), (std::vector<Int32>{10, 10, 20, 20}));
  // The value a finder records when no line join was set.
  EXPECT_EQ(s.line_join, 3);
}

TEST(BoundingPolyFinder, OnlyBothCoordinatesDifferingAddTheReturnMove) {
  // The last point shares its x with the box position: no move back.
  BoundingPolyFinder f;
  f.MoveRelative(10, 10);
  f.LineRelative(0, 20);
  f.ClosePath();
  EXPECT_EQ(Path(f), (std::vector<std::tuple<double, double, int>>{{10, 10, 1}, {10, 30, 2}, {0, 0, 0x4F}}));
}

TEST(BoundingPolyFinder, BoxesAndColours) {
  static const struct {
    const char* name;
    void (*drive)(BoundingPolyFinder&);
    size_t shapes;
    // Read from the last record, which exists even when no shape was completed; this is how the
    // colour rows can see their effect without drawing.
    bool filled;
  } kCases[] = {
      {"kind 0 adds nothing", [](BoundingPolyFinder& f) { f.OnBoundingBox(0, 0, 5, 5, 0); }, 0, false},
      {"kind 2 adds nothing", [](BoundingPolyFinder& f) { f.OnBoundingBox(0, 0, 5, 5, 2); }, 0, false},
      {"kind 1 with no width adds a box", [](BoundingPolyFinder& f) { f.OnBoundingBox(0, 0, 0, 5, 1); }, 1, true},
      {"an empty box adds nothing", [](BoundingPolyFinder& f) { f.OnBoundingBox(0, 0, 0, 0, 1); }, 0, false},
      {"transparent fill", [](BoundingPolyFinder& f) { f.SetFillColor(0x00FF0000); }, 0, false},
      {"barely opaque fill", [](BoundingPolyFinder& f) { f.SetFillColor(0x01000000); }, 0, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    BoundingPolyFinder f;
    // A box of kind 1 counts as long as one extent is not zero. For colours only the alpha
    // matters: 0 leaves the record unfilled whatever the red, and 1 is enough to fill it.
    c.drive(f);
    EXPECT_EQ(f.CompleteShapes(), c.shapes);
    EXPECT_EQ(f.Shapes().back().filled, c.filled);
  }
}

// The 100 by 50 image turns about its centre (50, 25) and becomes 50 wide and 100 high, so its
// corner lies at (50 - 25, 25 - 50) = (25, -25).
TEST(BoundingPolyFinder, RotatedImagesAddTheirAxisAlignedBox) {
  BoundingPolyFinder f;
  ImageRecord image;
  image.width = 100;
  image.height = 50;
  image.rotation = 90;
  f.OnImage(image);
  ASSERT_EQ(f.CompleteShapes(), 1u);
  const auto& s = f.Shapes()[0];
  EXPECT_EQ((std::vector<Int32>{s.x, s.y, s.w, s.h}), (std::vector<Int32>{25, -25, 50, 100}));
  EXPECT_TRUE(s.filled);
}

TEST(BoundingPolyFinder, TransformsApplyAroundTheCurrentPoint) {
  BoundingPolyFinder f;
  const double shift[6] = {1, 0, 0, 1, 5, 0};
  f.BeginTransform(TextView("t", 1), shift);
  f.LineRelative(10, 0);
  // The pen is at 10 and the shift adds 5 to the recorded vertex only.
  EXPECT_EQ(f.Vertices().back().x, 15);
  EXPECT_EQ(f.Vertices().back().y, 0);
  f.EndTransform(TextView("t", 1));
  f.EndTransform(TextView("t", 1));  // unmatched: nothing to pop
  // The pen goes on from its untransformed 10 to 20; had it kept the shifted position, this would
  // be 25.
  f.LineRelative(10, 0);
  EXPECT_EQ(f.Vertices().back().x, 20);
}

// A filled box's shape record is the box of its transformed corners; a box
// given with a negative extent is recorded turned round.
TEST(BoundingPolyFinder, BoxesTakeTheBoxOfTheirTransformedCorners) {
  static const struct {
    const char* name;
    // Entries a to f map x to a*x + c*y + e and y to b*x + d*y + f. In the quarter turn (10, 4)
    // becomes (-4, 10), hence the box (-4, 0, 4, 10). In the halved row the corners (2.5, 1.5) and
    // (3.5, 3.5) round to (2, 2) and (4, 4), which gives an extent of 2 each way.
    double matrix[6];  // all zero: no transform
    IntRect given, recorded;
  } kCases[] = {
      {"untransformed", {}, {3, 4, 10, 6}, {3, 4, 10, 6}},
      {"negative width", {}, {10, 10, -4, 6}, {6, 10, 4, 6}},
      {"negative height", {}, {10, 10, 4, -6}, {10, 4, 4, 6}},
      {"shifted", {1, 0, 0, 1, 5, 0}, {0, 0, 10, 4}, {5, 0, 10, 4}},
      {"quarter turn", {0, 1, -1, 0, 0, 0}, {0, 0, 10, 4}, {-4, 0, 4, 10}},
      {"quarter turn, negative width", {0, 1, -1, 0, 0, 0}, {10, 0, -10, 4}, {-4, 0, 4, 10}},
      {"halved, ties to even", {0.5, 0, 0, 0.5, 0, 0}, {5, 3, 2, 4}, {2, 2, 2, 2}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    BoundingPolyFinder f;
    // Only the first two entries are looked at, so a new row whose matrix has zeros in both would
    // run without its transform.
    const bool transformed = c.matrix[0] != 0 || c.matrix[1] != 0;
    if (transformed) f.BeginTransform(TextView("t", 1), c.matrix);
    f.OnBoundingBox(c.given.x, c.given.y, c.given.width, c.given.height, 1);
    ASSERT_EQ(f.CompleteShapes(), 1u);
    const auto& s = f.Shapes()[0];
    EXPECT_EQ((IntRect{s.x, s.y, s.w, s.h}), c.recorded);
  }
}

TEST(BoundingPolyFinder, ReplaysItsSourceAndStopsAtAPath) {
  ContentBufferSink content;
  content.SetFillColor(0xFF000000);
  content.MoveRelative(5, 5);
  content.LineRelative(10, 0);
  content.LineRelative(0, 10);
  content.ArcRelative(ArcRecord{5, 5, -10, 0, 0.0, 1});
  content.ClosePath();
  BoundingPolyFinder f(content.View());
  // The replay stops with the path still open and hands back the elements it has not played.
  const ElementListView rest = f.ReplayUntilPath(content.View());
  EXPECT_TRUE(f.PathOpen());
  EXPECT_GT(rest.count, 0u);
  // A new finder is needed for the full replay, because the first one is left in the middle of its
  // path.
  BoundingPolyFinder whole(content.View());
  whole.ReplaySource();
  EXPECT_FALSE(whole.PathOpen());
  ASSERT_EQ(whole.CompleteShapes(), 1u);
  EXPECT_TRUE(whole.Shapes()[0].filled);
  // The arc ends at the current point with a line-to, after its curve points.
  bool saw_curve = false;
  for (const V& v : whole.Vertices()) saw_curve |= v.cmd == BoundingPolyFinder::kCubicControl;
  EXPECT_TRUE(saw_curve);
}

}  // namespace
}  // namespace Layout
}  // namespace zel

#include "Layout/FlowDocument/impl/ContentStream/BBoxFindingStream.h"

namespace zel {
namespace Layout {
namespace {

// Both finders must give the same answers, so each point and rectangle goes through the two of
// them with one matrix.
TEST(FinderTransforms, PointsAndRectanglesThroughTheTopTransform) {
  BoundingPolyFinder poly;
  BBoxFindingStream box;
  // Without a transform a rectangle passes unchanged.
  EXPECT_EQ(poly.TransformRect(IntRect{1, 2, 3, 4}), (IntRect{1, 2, 3, 4}));
  EXPECT_EQ(box.TransformRect(BBoxFindingStream::Box{1, 2, 3, 4}), (BBoxFindingStream::Box{1, 2, 3, 4}));
  // A quarter turn (x' = -y, y' = x) with a half-unit shift: halves round to even.
  const double turn[6] = {0, 1, -1, 0, 0.5, 0};
  poly.BeginTransform(TextView("r", 1), turn);
  box.BeginTransform(TextView("r", 1), turn);
  static const struct {
    Int32 x, y, wx, wy;
  } kPoints[] = {{0, 0, 0, 0}, {0, 1, 0, 0}, {10, 3, -2, 10}, {1, -2, 2, 1}};
  for (const auto& p : kPoints) {
    // TransformPoint overwrites its arguments, so each finder gets its own copy. For (10, 3) x
    // becomes -3 + 0.5 = -2.5, which rounds to the even -2; for (1, -2) it is 2.5 and gives 2.
    Int32 x = p.x, y = p.y;
    poly.TransformPoint(x, y);
    EXPECT_EQ(x, p.wx) << p.x << "," << p.y;
    EXPECT_EQ(y, p.wy);
    Int32 bx = p.x, by = p.y;
    box.TransformPoint(bx, by);
    EXPECT_EQ(bx, p.wx);
    EXPECT_EQ(by, p.wy);
  }
  // (0, 0, 10, 4): corners map to x in {0, -4 + 0.5 -> -4 (even), ...}.
  const IntRect r = poly.TransformRect(IntRect{0, 0, 10, 4});
  // The x values 0.5 and -3.5 round to 0 and -4 before the width is taken, so it is 4.
  EXPECT_EQ(r, (IntRect{-4, 0, 4, 10}));
  const BBoxFindingStream::Box b = box.TransformRect(BBoxFindingStream::Box{0, 0, 10, 4});
  EXPECT_EQ(b, (BBoxFindingStream::Box{-4, 0, 4, 10}));
}

// BeginPolygon adds a second record that starts with the line width and join of the first.
TEST(FinderTransforms, PolygonRecordsCopyTheirPredecessor) {
  BoundingPolyFinder f;
  f.SetLineWidth(30);
  f.SetLineJoin(1);
  f.BeginPolygon();
  ASSERT_EQ(f.Shapes().size(), 2u);
  EXPECT_EQ(f.Shapes()[1].line_width, 30);
  EXPECT_EQ(f.Shapes()[1].line_join, 1);
  f.MoveRelative(5, 6);
  // Opens the path with a move at the pen's position, before any line is drawn.
  f.StartSubpath();
  EXPECT_TRUE(f.PathOpen());
  EXPECT_EQ(f.Vertices().back().cmd, BoundingPolyFinder::kMoveTo);
  EXPECT_EQ(f.Vertices().back().x, 5);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
