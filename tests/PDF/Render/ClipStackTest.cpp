// The clip stack: levels, rectangles, tracked bounds, deferred clip paths,
// stored shapes, coverage-bitmap clips and clip path elements.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "PDF/ElementBuilder.h"
#include "Common/Geometry/CurveConverter.h"
#include "Common/Geometry/PathDataVertexSource.h"
#include "PDF/Render/ClipPathElement.h"
#include "PDF/Render/ClipStack.h"
#include "PDF/Render/NoOpPathHinter.h"
#include "PDF/Render/PageRenderContext.h"
#include "RenderTestSupport.h"

namespace zel {
namespace PDF {
namespace {

using AGG::ScanlineRasterizer;
using AGG::test::CoverMap;
using AGG::test::Sweep;
using Common::Rect;

// Compares the corners exactly and in the order they are stored, so a rectangle with swapped
// corners is not quietly put in order.
void ExpectRect(const Rect& r, double x1, double y1, double x2, double y2) {
  EXPECT_EQ(r.x1, x1);
  EXPECT_EQ(r.y1, y1);
  EXPECT_EQ(r.x2, x2);
  EXPECT_EQ(r.y2, y2);
}

// A closed polygon as clip-path operators and points.
struct ClipPoly {
  // Operator 1 moves and 2 draws a line, each taking an x, y pair; 6 closes and takes none. A
  // triangle is therefore 4 operators and 6 numbers.
  std::vector<Byte> ops;
  std::vector<double> pts;
  explicit ClipPoly(const AGG::test::Polygon& p) {
    for (size_t i = 0; i < p.size(); ++i) {
      ops.push_back(i == 0 ? 1 : 2);
      pts.push_back(p[i].x);
      pts.push_back(p[i].y);
    }
    ops.push_back(6);
  }
  // ClipPath has no fill rule argument, so the rule has to be set on the converter beforehand. The
  // Reset drops contours left from an earlier clip, which would otherwise join this one.
  void ClipWith(ClipStack& st, ScanlineRasterizer& ras, bool nonzero = true) const {
    ras.Reset();
    ras.SetFillRule(nonzero ? AGG::RasterizerCore::kNonZero : AGG::RasterizerCore::kEvenOdd);
    st.ClipPath(ops.data(), static_cast<UInt32>(ops.size()), pts.data(), static_cast<UInt32>(pts.size()), ras,
                nullptr);
  }
};

const ClipPoly kTriangle({{2, 2}, {30, 4}, {8, 28}});
// The fractional edges give partly covered border pixels: half covered at 5.5 and a quarter
// covered at 20.25. A product of coverages can then be told from a plain cut.
const ClipPoly kSquare(AGG::test::Rectangle(5.5, 5.5, 20.25, 20.25));

// The shape the clip stack holds, resolved.
CoverMap ShapeOf(ClipStack& st) {
  // Deferred paths are not in ClipShape until they are resolved. This changes the stack, so counts
  // read after a call to this helper differ from those read before it.
  st.ResolveDeferredClips();
  return Sweep(st.ClipShape());
}

// The coverage of a polygon clipped to a rectangle, as a converter gives it.
CoverMap Reference(const AGG::test::Polygon& p, const Rect& box) {
  // A fresh converter keeps the expected coverage independent of the clip stack under test.
  ScanlineRasterizer ras;
  ras.SetClipBox(box.x1, box.y1, box.x2, box.y2);
  AGG::test::AddPolygon(ras, p);
  return Sweep(ras);
}

TEST(ClipStackTest, NewAndResetStacksHaveOneEmptyLevel) {
  ClipStack st;
  EXPECT_EQ(st.LevelCount(), 1u);
  EXPECT_EQ(st.LevelFlags(0), 0);
  ExpectRect(st.CurrentRect(), 0, 0, 0, 0);
  EXPECT_FALSE(st.HasClipShape());
  EXPECT_EQ(st.TrackedBoundsCount(), 0u);
  ScanlineRasterizer ras;
  st.SetTrackBounds(true);
  st.Save();
  st.ClipRect(ras, Rect(0, 0, 10, 10));
  kTriangle.ClipWith(st, ras);
  // Reset drops levels, shapes, deferred paths and tracked entries, but the tracking switch is a
  // setting and stays on.
  st.Reset();
  EXPECT_EQ(st.LevelCount(), 1u);
  EXPECT_EQ(st.DeferredCount(), 0u);
  EXPECT_EQ(st.ShapeCount(), 0u);
  EXPECT_EQ(st.TrackedBoundsCount(), 0u);
  EXPECT_TRUE(st.TrackBounds());
}

TEST(ClipStackTest, RectangleClipsReplaceThenIntersect) {
  ClipStack st;
  ScanlineRasterizer ras;
  EXPECT_TRUE(st.ClipRect(ras, Rect(10, 20, 0, 0)));  // kept as given
  ExpectRect(st.CurrentRect(), 10, 20, 0, 0);
  EXPECT_EQ(ras.Clipper().ClipX1(), 0);               // the converter's box is ordered
  EXPECT_EQ(ras.Clipper().ClipY2(), 20);
  // The kept rectangle is put in order for the intersection: 0..10 by 0..20 with 5..15 by 5..15
  // leaves 5..10 by 5..15.
  EXPECT_TRUE(st.ClipRect(ras, Rect(5, 5, 15, 15)));
  ExpectRect(st.CurrentRect(), 5, 5, 10, 15);
  // A clip that leaves nothing answers false and stores a zero rectangle.
  EXPECT_FALSE(st.ClipRect(ras, Rect(50, 50, 60, 60)));
  ExpectRect(st.CurrentRect(), 0, 0, 0, 0);
  // While bounds are tracked an empty clip still answers true.
  ClipStack tracked;
  tracked.SetTrackBounds(true);
  tracked.ClipRect(ras, Rect(0, 0, 10, 10));
  EXPECT_TRUE(tracked.ClipRect(ras, Rect(50, 50, 60, 60)));
}

TEST(ClipStackTest, SaveClipRestore) {
  ClipStack st;
  ScanlineRasterizer ras;
  st.ClipRect(ras, Rect(0, 0, 100, 100));
  st.Save();
  // The new level starts with a copy of the rectangle, so a clip made in it cannot change the
  // level below.
  EXPECT_EQ(st.LevelFlags(1), ClipStack::kLevelHasRect);
  st.ClipRect(ras, Rect(10, 10, 20, 20));
  EXPECT_EQ(ras.Clipper().ClipX2(), 20);
  // Restore takes the converter because its clip box has to go back along with the level;
  // otherwise later paths would still be cut to 10..20.
  st.Restore(ras);
  EXPECT_EQ(st.LevelCount(), 1u);
  ExpectRect(st.CurrentRect(), 0, 0, 100, 100);
  EXPECT_EQ(ras.Clipper().ClipX2(), 100);
  // Save, then a restore level by level down to a saved level.
  st.Save();
  st.Save();
  st.Save();
  // The argument is the number of levels to keep: 4 levels go down to 2. Asking for 0 still leaves
  // one, since the stack is never without a level.
  st.RestoreToLevel(2, ras);
  EXPECT_EQ(st.LevelCount(), 2u);
  st.RestoreToLevel(0, ras);
  EXPECT_EQ(st.LevelCount(), 1u);
}

TEST(ClipStackTest, OneRectanglePerLevelAlways) {
  // A save before the first rectangle clip: the level's rectangle goes with
  // it, and the converter is re-clipped to what is left.
  ClipStack st;
  ScanlineRasterizer ras;
  st.Save();
  st.ClipRect(ras, Rect(1, 2, 3, 4));
  st.Restore(ras);
  ExpectRect(st.CurrentRect(), 0, 0, 0, 0);
  EXPECT_EQ(ras.Clipper().ClipX2(), 0);
  // The zero rectangle here means that no clip has been set, so this clip replaces it.
  // Intersecting with it would give an empty result.
  st.ClipRect(ras, Rect(0, 0, 50, 50));
  ExpectRect(st.CurrentRect(), 0, 0, 50, 50);
}

TEST(ClipStackTest, RestoreTooManyChangesNothing) {
  ClipStack st;
  ScanlineRasterizer ras;
  st.ClipRect(ras, Rect(0, 0, 64, 64));
  // The bottom level cannot be popped, so surplus restores leave both the level and its rectangle
  // alone.
  st.Restore(ras);
  st.Restore(ras);
  EXPECT_EQ(st.LevelCount(), 1u);
  ExpectRect(st.CurrentRect(), 0, 0, 64, 64);
  // The next clip works on the remaining level.
  kTriangle.ClipWith(st, ras);
  EXPECT_TRUE(st.HasClipShape());
  EXPECT_FALSE(ShapeOf(st).empty());
}

TEST(ClipStackTest, TrackedBounds) {
  ClipStack st;
  st.SetTrackBounds(true);
  ScanlineRasterizer ras;
  st.ClipRect(ras, Rect(0, 0, 100, 100));
  st.Save();
  st.ClipRect(ras, Rect(10, 10, 90, 90));
  // Intersected with 10..90 on both axes this gives 20..80 by 10..50. The level's own entry is
  // updated, so the count is 2 and not 3.
  st.ClipRect(ras, Rect(20, 0, 80, 50));  // narrows the level's entry
  EXPECT_EQ(st.TrackedBoundsCount(), 2u);
  ExpectRect(st.CurrentTrackedBounds(), 20, 10, 80, 50);
  // The level's tracked entry is popped with it, which uncovers the bounds of the level below.
  st.Restore(ras);
  EXPECT_EQ(st.TrackedBoundsCount(), 1u);
  ExpectRect(st.CurrentTrackedBounds(), 0, 0, 100, 100);
}

TEST(ClipStackTest, DeferredPathResolvesIntoOneShape) {
  ClipStack st;
  ScanlineRasterizer ras;
  const Rect page(0, 0, 64, 64);
  st.ClipRect(ras, page);
  // The path is only recorded here, but the level's rectangle is narrowed at once. The triangle
  // reaches x 30 and y 28 and the far edges become 31 and 29, one past the last coordinate.
  kTriangle.ClipWith(st, ras);
  EXPECT_EQ(st.DeferredCount(), 1u);
  EXPECT_EQ(st.ShapeCount(), 0u);
  // A deferred path already counts as a clip shape, so a caller cannot take this answer to mean
  // that ClipShape is up to date.
  EXPECT_TRUE(st.HasClipShape());
  // The level's rectangle shrank to the path's pixel bounds.
  ExpectRect(st.CurrentRect(), 2, 2, 31, 29);
  // ShapeOf resolves the path, which is why the counts below have changed places: one shape,
  // nothing deferred, and the level marked as its owner.
  EXPECT_EQ(ShapeOf(st), Reference({{2, 2}, {30, 4}, {8, 28}}, page));
  EXPECT_EQ(st.ShapeCount(), 1u);
  EXPECT_EQ(st.DeferredCount(), 0u);
  EXPECT_EQ(st.LevelFlags(0) & ClipStack::kLevelOwnsShape, ClipStack::kLevelOwnsShape);
  // Resolving again changes nothing.
  st.ResolveDeferredClips();
  EXPECT_EQ(st.ShapeCount(), 1u);
}

TEST(ClipStackTest, TwoPathsAtOneLevelBecomeTheirIntersection) {
  ClipStack st;
  ScanlineRasterizer ras;
  st.ClipRect(ras, Rect(0, 0, 64, 64));
  kTriangle.ClipWith(st, ras);
  kSquare.ClipWith(st, ras);
  EXPECT_EQ(st.DeferredCount(), 2u);
  const CoverMap shape = ShapeOf(st);
  EXPECT_EQ(st.ShapeCount(), 1u);
  EXPECT_EQ(st.DeferredCount(), 0u);
  // Each pixel is the product of the two coverages.
  const CoverMap a = Reference({{2, 2}, {30, 4}, {8, 28}}, Rect(0, 0, 64, 64));
  const CoverMap b = Reference(AGG::test::Rectangle(5.5, 5.5, 20.25, 20.25), Rect(0, 0, 64, 64));
  // Pixels missing from a reference count as 0, so a pixel of the shape that lies outside either
  // polygon must be close to 0. The tolerance of 1 leaves room for rounding.
  for (const auto& [pixel, c] : shape) {
    const int want = static_cast<int>(AGG::CoverProduct(a.count(pixel) ? a.at(pixel) : 0,
                                                        b.count(pixel) ? b.at(pixel) : 0));
    EXPECT_NEAR(c, want, 1) << pixel.first << "," << pixel.second;
  }
  // This pixel lies fully inside both polygons, so it must be present and full. The loop above
  // checks nothing if the shape is empty.
  EXPECT_EQ(shape.at({10, 10}), 255);
}

TEST(ClipStackTest, NestedLevelsShareAndReplaceShapes) {
  ClipStack st;
  ScanlineRasterizer ras;
  st.ClipRect(ras, Rect(0, 0, 64, 64));
  kTriangle.ClipWith(st, ras);
  const CoverMap level0 = ShapeOf(st);
  st.Save();
  kSquare.ClipWith(st, ras);
  // Resolving in the inner level makes a second shape and leaves the outer one as it was, because
  // the outer level needs it again after the restore.
  const CoverMap level1 = ShapeOf(st);
  EXPECT_EQ(st.ShapeCount(), 2u);
  EXPECT_EQ(st.LevelFlags(1) & ClipStack::kLevelOwnsShape, ClipStack::kLevelOwnsShape);
  EXPECT_NE(level0, level1);
  // A path at a level that owns a shape is intersected at once.
  kSquare.ClipWith(st, ras);
  EXPECT_EQ(st.DeferredCount(), 0u);
  EXPECT_EQ(st.ShapeCount(), 2u);
  // The shape owned by the popped level goes with it, and level 0's shape is current again, pixel
  // for pixel.
  st.Restore(ras);
  EXPECT_EQ(st.ShapeCount(), 1u);
  EXPECT_EQ(Sweep(st.ClipShape()), level0);
}

TEST(ClipStackTest, DeferredPathsOfTwoLevels) {
  ClipStack st;
  ScanlineRasterizer ras;
  st.ClipRect(ras, Rect(0, 0, 64, 64));
  kTriangle.ClipWith(st, ras);
  st.Save();
  kSquare.ClipWith(st, ras);
  // The result joins the paths of both levels but belongs to level 1. Level 0's record has to
  // stay: once level 1 is gone, its path is needed alone.
  st.ResolveDeferredClips();
  EXPECT_EQ(st.ShapeCount(), 1u);
  EXPECT_EQ(st.DeferredCount(), 1u);  // level 0's record stays
  EXPECT_EQ(st.LevelFlags(1) & ClipStack::kLevelOwnsShape, ClipStack::kLevelOwnsShape);
  EXPECT_EQ(st.LevelFlags(0) & ClipStack::kLevelOwnsShape, 0);
  st.Restore(ras);
  EXPECT_EQ(st.ShapeCount(), 0u);
  // True because of level 0's pending record, since no stored shape is left at this point.
  EXPECT_TRUE(st.HasClipShape());
  EXPECT_EQ(ShapeOf(st), Reference({{2, 2}, {30, 4}, {8, 28}}, Rect(0, 0, 64, 64)));
  EXPECT_EQ(st.LevelFlags(0) & ClipStack::kLevelOwnsShape, ClipStack::kLevelOwnsShape);
}

TEST(ClipStackTest, RestoreDropsDeferredPathsOfThePoppedLevels) {
  ClipStack st;
  ScanlineRasterizer ras;
  st.ClipRect(ras, Rect(0, 0, 64, 64));
  kTriangle.ClipWith(st, ras);
  st.Save();
  kSquare.ClipWith(st, ras);
  st.Save();
  kSquare.ClipWith(st, ras);
  EXPECT_EQ(st.DeferredCount(), 3u);
  // Records carry the level they were made at, and a restore drops those of the popped level: 3,
  // then 2, then 1, the last one belonging to level 0.
  st.Restore(ras);
  EXPECT_EQ(st.DeferredCount(), 2u);
  st.Restore(ras);
  EXPECT_EQ(st.DeferredCount(), 1u);
  EXPECT_EQ(st.Deferred(0).m_level, 0u);
}

TEST(ClipStackTest, EmptyClips) {
  ClipStack st;
  ScanlineRasterizer ras;
  st.ClipRect(ras, Rect(0, 0, 64, 64));
  st.Save();
  // This triangle lies wholly outside the 64 x 64 clip, so the level's rectangle must become
  // empty.
  const ClipPoly far({{100, 100}, {120, 100}, {110, 130}});
  far.ClipWith(st, ras);
  ExpectRect(st.CurrentRect(), 0, 0, 0, 0);
  st.Restore(ras);
  // An empty converter: empty rectangle and empty shape.
  st.Save();
  ras.Reset();
  // Having a shape that is empty differs from having no shape: the first clips everything away,
  // the second does not clip. HasClipShape therefore stays true here.
  EXPECT_FALSE(st.ClipRasterizer(ras, nullptr));
  ExpectRect(st.CurrentRect(), 0, 0, 0, 0);
  EXPECT_TRUE(st.HasClipShape());
  EXPECT_TRUE(st.ClipShape().Empty());
}

TEST(ClipStackTest, ClipMasks) {
  ClipStack st;
  ScanlineRasterizer ras;
  st.ClipRect(ras, Rect(0, 0, 64, 64));
  // A null bitmap stores an empty shape.
  st.Save();
  AGG::CoverageBitmapSource none;
  // The size is set although the rows are null, so it is the missing bitmap that makes the shape
  // empty and not a zero size.
  none.width = 4;
  none.height = 4;
  st.AddClipMask(none, nullptr, nullptr, 1);
  EXPECT_TRUE(st.ClipShape().Empty());
  st.Restore(ras);
  // A bitmap with a zero row keeps its zero covers.
  const std::vector<Byte> bits = {0, 0, 0, 10, 20, 30};
  AGG::CoverageBitmapSource mask;
  mask.rows = bits.data();
  mask.width = 3;
  mask.height = 2;
  mask.x = 5;
  mask.y = 7;
  st.Save();
  // The last argument is the index of the level just saved, here and in the other calls. The far
  // edges come out one beyond the bitmap: 5 + 3 + 1 = 9 and 7 + 2 + 1 = 10.
  st.AddClipMask(mask, nullptr, nullptr, 1);
  ExpectRect(st.CurrentRect(), 5, 7, 9, 10);
  EXPECT_EQ(st.ClipShape().NumRows(), 2u);
  const CoverMap m = Sweep(st.ClipShape());
  // All 3 x 2 pixels are stored, zero covers included, so a pixel's presence in the map does not
  // mean that it is covered.
  EXPECT_EQ(m.size(), 6u);
  EXPECT_EQ(m.at({5, 7}), 0);
  EXPECT_EQ(m.at({7, 8}), 30);
  // Over a shape: the product; apart from it: nothing.
  st.Save();
  // Moved down one row, the bitmap covers rows 8 and 9 while the stored shape covers 7 and 8. They
  // share row 8, where the new bitmap's zero row meets 10, 20, 30: three pixels, all 0.
  mask.y = 8;
  st.AddClipMask(mask, nullptr, nullptr, 2);
  const CoverMap both = Sweep(st.ClipShape());
  EXPECT_EQ(both.size(), 3u);
  EXPECT_EQ(both.at({6, 8}), 0);  // 0 x 20
  st.Restore(ras);
  st.Save();
  // Columns 40 to 42 share nothing with the shape at 5 to 7, so the product has no pixels.
  mask.x = 40;
  st.AddClipMask(mask, nullptr, nullptr, 2);
  EXPECT_TRUE(st.ClipShape().Empty());
  // A bitmap whose far edge overflows 32 bits clips everything away.
  st.Save();
  // 0x7FFFFFFE + 3 is 2147483649, past the largest signed 32-bit value. If the sum wrapped round,
  // the far edge would land on the negative side.
  mask.x = 0x7FFFFFFE;
  st.AddClipMask(mask, nullptr, nullptr, 3);
  ExpectRect(st.CurrentRect(), 0, 0, 0, 0);
}

TEST(ClipStackTest, SwapExchangesTheClipState) {
  ClipStack a, b;
  ScanlineRasterizer ras;
  a.ClipRect(ras, Rect(0, 0, 10, 10));
  kTriangle.ClipWith(a, ras);
  b.ClipRect(ras, Rect(0, 0, 99, 99));
  b.Save();
  // The levels, rectangles and pending paths change owner together: the triangle, still deferred,
  // is found in b. The second swap must bring everything back.
  a.Swap(b);
  EXPECT_EQ(a.LevelCount(), 2u);
  ExpectRect(a.CurrentRect(), 0, 0, 99, 99);
  EXPECT_TRUE(b.HasClipShape());
  a.Swap(b);
  EXPECT_EQ(a.LevelCount(), 1u);
  EXPECT_TRUE(a.HasClipShape());
  EXPECT_FALSE(b.HasClipShape());
}

TEST(ClipPathHelpersTest, AxisAlignedRectangles) {
  // Four corners are needed and a fifth operator may only be a close: a fifth line is refused even
  // when it returns to the start. The points may run either way round. Offsets of 0.005 and 0.004
  // pass as straight, 0.5 does not, and 5 numbers instead of 8 must be refused without reading
  // past them.
  const struct {
    std::vector<Byte> ops;
    std::vector<double> pts;
    bool want;
  } cases[] = {
      {{1, 2, 2, 2}, {0, 0, 10, 0, 10, 5, 0, 5}, true},
      {{1, 2, 2, 2, 6}, {0, 0, 0, 5, 10, 5, 10, 0}, true},              // vertical first
      {{1, 2, 2, 2}, {0, 0, 10, 0.005, 10.004, 5, 0, 5}, true},         // within 0.01
      {{1, 2, 2, 2}, {0, 0, 10, 0.5, 10, 5, 0, 5}, false},
      {{1, 2, 2, 2}, {0, 0, 0, 0, 10, 0, 10, 5}, false},                // degenerate first edge
      {{1, 2, 2, 2, 2}, {0, 0, 10, 0, 10, 5, 0, 5, 0, 0}, false},
      {{1, 2, 2}, {0, 0, 10, 0, 10, 5}, false},
      {{1, 2, 2, 2}, {0, 0, 10, 0, 10}, false},                         // points missing
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsAxisAlignedRectPath(c.ops.data(), static_cast<UInt32>(c.ops.size()), c.pts.data(),
                                    static_cast<UInt32>(c.pts.size())),
              c.want);
  }
  // The corners come in no particular order, so the result takes the least and greatest of each
  // axis: x from 3, -1, 7, 5 and y from 9, 4, 2, 8.
  const double quad[] = {3, 9, -1, 4, 7, 2, 5, 8};
  ExpectRect(RectFromQuad(quad), -1, 2, 7, 9);
}

TEST(ClipPathHelpersTest, UnitVectorKeepsTheDirection) {
  struct Case {
    double x, y, ux, uy;
  };
  // The lengths run from about 1.4e-3 to 1e151. Short vectors must not be treated as zero, and the
  // squares of the longest, about 1e302 in sum, still fit in a double.
  const Case cases[] = {{3, 4, 0.6, 0.8}, {0, -2, 0, -1}, {-5, 0, -1, 0}, {1e-3, -1e-3, M_SQRT1_2, -M_SQRT1_2},
                        {6e150, 8e150, 0.6, 0.8}};
  for (const Case& c : cases) {
    const Common::Point u = UnitVector(c.x, c.y);
    EXPECT_NEAR(u.x, c.ux, 1e-15) << c.x << "," << c.y;
    EXPECT_NEAR(u.y, c.uy, 1e-15) << c.x << "," << c.y;
  }
}

TEST(ClipPathHelpersTest, PathAdderSkipsPointsAndStopsAtTheEnd) {
  // A skipped point (7) consumes its point; an unknown byte does not.
  const std::vector<Byte> ops = {1, 7, 2, 9, 2, 2};
  // The operators take the pairs like this: 1 starts at (0, 0), 7 drops (100, 100), 2 draws to (4,
  // 0), 9 takes nothing, and the last two draw to (4, 4) and (0, 4). That is a 4 x 4 square, hence
  // 16 pixels.
  const std::vector<double> pts = {0, 0, 100, 100, 4, 0, 4, 4, 0, 4};
  ScanlineRasterizer ras;
  AddPathToRasterizer(ops.data(), static_cast<UInt32>(ops.size()), pts.data(),
                      static_cast<UInt32>(pts.size()), ras);
  const CoverMap m = Sweep(ras);
  EXPECT_EQ(m.size(), 16u);
  EXPECT_EQ(m.at({3, 3}), 255);
  // Coordinates cut short end the path where they run out.
  ScanlineRasterizer cut;
  // Seven numbers hold three pairs and one left over, so the path ends after the edge from (0, 0)
  // to (4, 0). A single edge encloses no area, and there is no scanline to give.
  AddPathToRasterizer(ops.data(), static_cast<UInt32>(ops.size()), pts.data(), 7, cut);
  EXPECT_FALSE(cut.RewindScanlines());
}

TEST(ClipPathHelpersTest, CurvesAreFlattenedThroughTheTransform) {
  // A circle of radius 10 from four cubics, scaled by 2.
  const double k = 0.5522847498 * 10;
  const std::vector<Byte> ops = {1, 3, 3, 3, 3, 6};
  const std::vector<double> pts = {10, 0, 10, k, k, 10, 0, 10, -k, 10, -10, k, -10, 0,
                                   -10, -k, -k, -10, 0, -10, k, -10, 10, -k, 10, 0};
  PathIterator it{ops.data(), static_cast<UInt32>(ops.size()), pts.data(), static_cast<UInt32>(pts.size())};
  ScanlineRasterizer ras;
  AddPathFromIterator(ras, it, Common::Matrix2D(2, 0, 0, 2, 30, 30));
  double sum = 0;
  // Summed covers divided by 256 give the area in pixels. The scaled radius is 20, so the true
  // area is 400 pi; the lower limit takes off a quarter-pixel band along the circumference of 2 pi
  // x 20.
  for (const auto& [pixel, c] : Sweep(ras)) sum += c;
  // Inside the circle by at most the flatness (a quarter pixel) all round.
  EXPECT_LT(sum / 256.0, 3.14159265 * 400);
  EXPECT_GT(sum / 256.0, 3.14159265 * 400 - 2 * 3.14159265 * 20 * 0.25);
  Rect box;
  // The bounds count control points too, but here none goes beyond the circle's own extremes, so
  // the box is exactly 30 - 20 to 30 + 20.
  ASSERT_TRUE(PathDeviceBounds(it, Common::Matrix2D(2, 0, 0, 2, 30, 30), box));
  ExpectRect(box, 10, 10, 50, 50);
}

TEST(PathDeviceBounds, BoundsAreThoseOfTheVisitedPoints) {
  // Each path's bounds through a matrix that turns, scales and moves; the
  // expected box is of the points the operators take (a rectangle's four
  // corners, none of the points an unknown operator 7 skips), up to the
  // end of the points when they run short.
  struct Case {
    const char* what;
    std::vector<Byte> ops;
    std::vector<double> pts;
    // False when the operators visit no point at all; the box is then not looked at.
    bool any;
    double x1, y1, x2, y2;  // before the matrix
  };
  const std::vector<Case> cases = {
      {"lines", {1, 2, 2, 6}, {1, 2, 5, -3, -4, 7}, true, -4, -3, 5, 7},
      {"curve and conic", {1, 3, 4}, {0, 0, 9, 1, 2, 8, 3, 3, -1, 4, 6, 6}, true, -1, 0, 9, 8},
      {"one point", {1}, {3, 4}, true, 3, 4, 3, 4},
      {"empty ops and closes", {0, 6, 0}, {1, 1}, false, 0, 0, 0, 0},
      {"no ops", {}, {1, 1}, false, 0, 0, 0, 0},
      {"points beyond the ops are not counted", {1, 2}, {0, 0, 1, 1, 50, 50}, true, 0, 0, 1, 1},
      {"a curve short of points stops the walk", {1, 2, 3}, {0, 0, 2, 2, 9, 9, 9, 9}, true, 0, 0, 2, 2},
      {"a rectangle gives its corners", {1, 5}, {0, 0, 2, 3, 4, 5}, true, 0, 0, 6, 8},
      {"an operator 7 skips its point", {1, 7, 2}, {0, 0, 90, 90, 1, 1}, true, 0, 0, 1, 1},
      {"an unknown operator ends the walk", {1, 2, 9, 2}, {0, 0, 1, 1, 40, 40}, true, 0, 0, 1, 1},
  };
  // The matrix swaps the axes and flips one, so mixing up x and y or failing to reorder the
  // corners would show.
  const Common::Matrix2D m(0, 2, -3, 0, 10, 20);  // (x, y) -> (10 - 3y, 20 + 2x)
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PathIterator it{c.ops.data(), static_cast<UInt32>(c.ops.size()), c.pts.data(), static_cast<UInt32>(c.pts.size())};
    Rect box;
    ASSERT_EQ(PathDeviceBounds(it, m, box), c.any) << c.what;
    // The factor -3 turns the order round: the greatest y gives the least device x. For "lines", y
    // runs from -3 to 7, so x runs from -11 to 19, and y from 12 to 30.
    if (c.any) ExpectRect(box, 10 - 3 * c.y2, 20 + 2 * c.x1, 10 - 3 * c.y1, 20 + 2 * c.x2);
  }
}

// The vertices of a path flattened in device space and fed one by one
// through the converter's clipped contour calls: the reference for paths
// added whole, which skip the clip tests when they lie inside the box.
class DeviceSource {
 public:
  DeviceSource(const PathIterator& it, const Common::Matrix2D& m) : m_src(it.ops, it.op_count, it.points, it.point_count), m_m(m) {}
  void Rewind(UInt32 id = 0) { m_src.Rewind(id); }
  // Points are transformed before the curve converter sees them, so curves are flattened in device
  // pixels. Commands that carry no vertex, such as a close or the end, leave the coordinates
  // alone.
  UInt32 Vertex(double& x, double& y) {
    const UInt32 cmd = m_src.Vertex(x, y);
    if (AGG::IsVertex(cmd)) m_m.Mult(x, y);
    return cmd;
  }

 private:
  AGG::PathDataVertexSource m_src;
  Common::Matrix2D m_m;
};

void AddVertexByVertex(ScanlineRasterizer& ras, const PathIterator& it, const Common::Matrix2D& m) {
  DeviceSource src(it, m);
  AGG::CurveConverter<DeviceSource, AGG::Curve3Div, AGG::Curve4Div> curves(&src);
  curves.Reset();
  double x = 0, y = 0;
  for (;;) {
    const UInt32 cmd = curves.Vertex(x, y);
    if (AGG::IsStop(cmd)) break;
    // The move test has to come first: a move also counts as a vertex, and the next branch would
    // turn it into a line from the previous contour.
    if (AGG::IsMoveTo(cmd))
      ras.MoveTo(x, y);
    else if (AGG::IsVertex(cmd))
      ras.LineTo(x, y);
    else if (AGG::IsEndPoly(cmd) && AGG::IsClosed(cmd))
      ras.ClosePolygon();
  }
}

TEST(ClipPathHelpersTest, PathsInsideTheClipBoxGiveTheClippedCoverage) {
  const double k = 0.5522847498 * 10;
  const double nan = std::nan("");
  struct Case {
    const char* name;
    std::vector<Byte> ops;
    std::vector<double> pts;
    Common::Matrix2D m;
    bool open_contour;  // a contour left open outside the box before the path
  };
  const std::vector<Byte> circle_ops = {1, 3, 3, 3, 3, 6};
  const std::vector<double> circle = {10, 0, 10, k, k, 10, 0, 10, -k, 10, -10, k, -10, 0,
                                      -10, -k, -k, -10, 0, -10, k, -10, 10, -k, 10, 0};
  // The clip box below is 10..90.5 by 10..90. The circle of radius 20 moves towards its left edge:
  // from centre 50 it starts at x 30, from 30.5 at 10.5, from 30 exactly on the edge at 10, and
  // from 25 it crosses to 5. The other rows cover contour state and odd input that a whole-path
  // shortcut must treat as the slow way does.
  const Case cases[] = {
      {"circle well inside", circle_ops, circle, Common::Matrix2D(2, 0, 0, 2, 50, 50), false},
      {"circle skewed inside", circle_ops, circle, Common::Matrix2D(1.5, 0.3, -0.4, 1.1, 47.3, 52.9), false},
      {"circle across the left edge", circle_ops, circle, Common::Matrix2D(2, 0, 0, 2, 25, 50), false},
      {"circle half a pixel from the edge", circle_ops, circle, Common::Matrix2D(2, 0, 0, 2, 30.5, 50), false},
      {"circle touching the edge", circle_ops, circle, Common::Matrix2D(2, 0, 0, 2, 30, 50), false},
      {"circle beyond the box", circle_ops, circle, Common::Matrix2D(2, 0, 0, 2, 150, 150), false},
      // A curve before any point starts at the device origin, outside.
      {"leading curve", {3, 2, 6}, {12, 80, 80, 80, 50, 50, 20, 70}, Common::Matrix2D(), false},
      {"leading quadratic", {4, 2, 6}, {12, 80, 50, 50, 20, 70}, Common::Matrix2D(), false},
      {"curves after a close", {1, 3, 6, 4, 3, 2, 6},
       {40, 40, 70, 30, 80, 60, 60, 70, 20, 80, 30, 60, 25, 40, 35, 30, 45, 35, 50, 50},
       Common::Matrix2D(0.9, 0.1, 0.1, 0.9, 2.5, 3.25), false},
      {"rectangle inside", {5}, {20.25, 30.5, 40, 17.75}, Common::Matrix2D(1, 0, 0.2, 1, 3, 4), false},
      {"rectangle over the bottom", {5}, {20.25, 70.5, 40, 40}, Common::Matrix2D(), false},
      {"after an open contour", {1, 2, 2, 6}, {40, 40, 80, 45, 60, 80}, Common::Matrix2D(), true},
      {"skipped point outside", {1, 7, 2, 2, 6}, {40, 40, -500, -500, 80, 45, 60, 80}, Common::Matrix2D(), false},
      {"not a number", {1, 2, 2, 6}, {40, 40, nan, 45, 60, 80}, Common::Matrix2D(), false},
      {"cut short", {1, 2, 2, 2, 6}, {40, 40, 80, 45, 60, 80, 5}, Common::Matrix2D(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PathIterator it{c.ops.data(), static_cast<UInt32>(c.ops.size()), c.pts.data(),
                          static_cast<UInt32>(c.pts.size())};
    // Without a clip box the two ways must agree as well, so each case runs both with and without
    // one.
    for (const bool clipped : {true, false}) {
      ScanlineRasterizer whole, reference;
      for (ScanlineRasterizer* r : {&whole, &reference}) {
        if (clipped) r->SetClipBox(10, 10, 90.5, 90);
        if (c.open_contour) {
          // This contour is left open outside the box, so the path that follows has to deal with
          // it in the same way on both converters.
          r->MoveTo(-30, 20);
          r->LineTo(50, -25);
        }
      }
      AddPathFromIterator(whole, it, c.m);
      AddVertexByVertex(reference, it, c.m);
      // The shape goes on the same way afterwards.
      for (ScanlineRasterizer* r : {&whole, &reference}) {
        // These lines start from wherever the path left the converter, and leave the box past 90.5
        // and again above 10. They would differ if adding the path whole left another current
        // point or clip state behind.
        r->LineTo(95, 30);
        r->LineTo(70, 5);
      }
      EXPECT_EQ(Sweep(whole), Sweep(reference)) << (clipped ? "clipped" : "unclipped");
    }
  }
}

// A hinter that reports a given kind with given output arrays.
class FixedHinter : public NoOpPathHinter {
 public:
  UInt32 kind = kHintKindStraight;
  std::vector<Byte> ops;
  std::vector<double> pts;
  // The box is deliberately not the bounds of the points: a clip that took it in place of the
  // points would give 0..1.
  Rect box{0, 0, 1, 1};
  bool HintPath(Element&, const double*) override { return true; }
  bool WasHinted() override { return true; }
  UInt32 GetPathKind() override { return kind; }
  // The views point into this object's vectors, so they hold only while the hinter lives and the
  // vectors are not changed.
  HintView<double> GetHintedPoints() override { return {pts.data(), static_cast<UInt32>(pts.size())}; }
  HintView<Byte> GetHintedOps() override { return {ops.data(), static_cast<UInt32>(ops.size())}; }
  const Rect* GetHintedBBox() override { return &box; }
};

TEST(ClipPathElementTest, HintedRectanglesOnlyNarrowTheRectangle) {
  ElementBuilder builder;
  const double pts[] = {0, 0, 10, 0, 10, 10, 0, 10};
  const Byte types[] = {1, 2, 2, 2, 6};
  Element* e = builder.CreatePath(pts, 8, types, 5);
  // A four-corner path must end as a plain rectangle whether the hinter calls it one or just says
  // it is straight. The element itself is 0..10, so the expected 2, 3, 12, 13 can come only from
  // the hinted points.
  for (const UInt32 kind : {kHintKindRectangle, kHintKindStraight}) {
    FixedHinter hinter;
    hinter.kind = kind;
    hinter.ops = {1, 2, 2, 2};
    hinter.pts = {2, 3, 12, 3, 12, 13, 2, 13};
    PageRenderContext ctx;
    // The context gets a copy, so the fields have to be filled in before this line.
    ctx.hinter = std::make_unique<FixedHinter>(hinter);
    ClipStack st;
    ScanlineRasterizer ras;
    st.ClipRect(ras, Rect(0, 0, 64, 64));
    ClipToPathElement(ctx, *e, ras, st, false);
    ExpectRect(st.CurrentRect(), 2, 3, 12, 13);
    EXPECT_FALSE(st.HasClipShape());
  }
  // A straight path that is not a rectangle is deferred.
  FixedHinter hinter;
  hinter.ops = {1, 2, 2, 6};
  hinter.pts = {2, 2, 30, 4, 8, 28};
  PageRenderContext ctx;
  ctx.hinter = std::make_unique<FixedHinter>(hinter);
  ctx.grid_fit = true;
  ClipStack st;
  ScanlineRasterizer ras;
  st.ClipRect(ras, Rect(0, 0, 64, 64));
  ClipToPathElement(ctx, *e, ras, st, false);
  // The clip is recorded and not yet turned into a shape; ShapeOf then resolves it and compares it
  // with the hinted triangle.
  EXPECT_EQ(st.DeferredCount(), 1u);
  EXPECT_EQ(ShapeOf(st), Reference({{2, 2}, {30, 4}, {8, 28}}, Rect(0, 0, 64, 64)));
}

TEST(ClipPathElementTest, UnhintedPathsAreIntersectedAtOnce) {
  ElementBuilder builder;
  const double pts[] = {1, 1, 20, 1, 20, 9};
  const Byte types[] = {1, 2, 2, 6};
  Element* e = builder.CreatePath(pts, 6, types, 4);
  e->SetClipWindingFill(true);
  PageRenderContext ctx;
  ctx.hinter = std::make_unique<NoOpPathHinter>();
  // The scale doubles the points: (1, 1), (20, 1), (20, 9) become (2, 2), (40, 2), (40, 18).
  ctx.transform = Common::Matrix2D(2, 0, 0, 2, 0, 0);
  ClipStack st;
  st.SetTrackBounds(true);
  ScanlineRasterizer ras;
  st.ClipRect(ras, Rect(0, 0, 64, 64));
  ClipToPathElement(ctx, *e, ras, st, false);
  // Unlike the hinted triangle above, this path leaves no pending record. The shape is therefore
  // swept directly, with no resolve step in between.
  EXPECT_EQ(st.DeferredCount(), 0u);
  EXPECT_EQ(st.ShapeCount(), 1u);
  EXPECT_EQ(Sweep(st.ClipShape()), Reference({{2, 2}, {40, 2}, {40, 18}}, Rect(0, 0, 64, 64)));
  // The prepared box went to the tracked bounds.
  ExpectRect(st.CurrentTrackedBounds(), 2, 2, 40, 18);
}

}  // namespace
}  // namespace PDF
}  // namespace zel

namespace zel {
namespace PDF {
namespace {

TEST(ClipStackTest, RectanglesFromOutsideDataAreMadeUsable) {
  ClipStack st;
  ScanlineRasterizer ras;
  st.ClipRect(ras, Rect(0, 0, 64, 64));
  st.Save();
  // A rectangle with a corner that is not a number counts as empty. It answers false and clips
  // everything away, and the restore brings the level's 64 x 64 back.
  EXPECT_FALSE(st.ClipRect(ras, Rect(std::nan(""), 0, 10, 10)));
  ExpectRect(st.CurrentRect(), 0, 0, 0, 0);
  st.Restore(ras);
  // A rectangle far beyond the pixel range replaces within it.
  ClipStack fresh;
  // The edges are limited before they reach the converter, since a double as large as 1e300 cannot
  // be turned into an integer coordinate. It is the first clip of a new stack, so it replaces and
  // is not intersected.
  fresh.ClipRect(ras, Rect(-1e300, -1e12, 1e12, 1e300));
  ExpectRect(fresh.CurrentRect(), -4194303, -4194303, 4194303, 4194303);
  EXPECT_EQ(ras.Clipper().ClipX2(), 4194303);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
