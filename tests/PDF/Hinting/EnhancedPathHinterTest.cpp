#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "HintTestSupport.h"
#include "PDF/ElementBuilder.h"
#include "PDF/Render/EnhancedPathHinter.h"
#include "PDF/Render/HintRounding.h"

using namespace zel;
using namespace zel::PDF;
using test::Path;

namespace {

constexpr Int32 kMin = -2147483647 - 1;
constexpr Int32 kMax = 2147483647;
const ClipBounds kUnbounded{};

// One fill or clip hint call with grid fitting on.
bool Hint(EnhancedPathHinter& h, const Path& p, const double* m = test::kIdentity) {
  HintingScope scope = h.BeginHinting();
  scope.SetMode(kHintGridFit);
  h.HintPathData(p.Input(), m);
  return h.WasHinted();
}

Path Clip(Path p) {
  p.clip = true;
  return p;
}

TEST(HintRounding, Helpers) {
  struct Case {
    Int32 v, round, floor;
  } cases[] = {{0, 0, 0},          {255, 0, 0},        {256, 512, 0},       {511, 512, 0},
               {512, 512, 512},    {-1, 0, -512},      {-255, 0, -512},     {-256, -512, -512},
               {-512, -512, -512}, {-513, -512, -1024}, {5273, 5120, 5120}, {1047483639, 1047483392, 1047483392}};
  for (const Case& c : cases) {
    EXPECT_EQ(RoundPx(c.v), c.round) << c.v;
    EXPECT_EQ(FloorPx(c.v), c.floor) << c.v;
  }
  EXPECT_EQ(MeanFloor(3, 4), 3);
  EXPECT_EQ(MeanFloor(-3, -4), -4);
  EXPECT_EQ(MeanFloor(kMax, kMax), kMax);
  EXPECT_EQ(NearestHalfEven(2.5), 2);
  EXPECT_EQ(NearestHalfEven(3.5), 4);
  EXPECT_EQ(NearestHalfEven(-2.5), -2);
  EXPECT_EQ(NearestHalfUp(2.5), 3);
  EXPECT_EQ(NearestHalfUp(-2.5), -2);
  EXPECT_EQ(FloorLowEdge(7.9), 8);
  EXPECT_EQ(FloorHighEdge(8.01), 8);
}

TEST(EnhancedPathHinter, ThinFillRectangleLandsOnPixelRows) {
  EnhancedPathHinter h;
  ASSERT_TRUE(Hint(h, Path().Rect(10.2, 20.7, 110.5, 21.1)));
  EXPECT_EQ(h.GetPathKind(), kHintKindRectangle);
  EXPECT_EQ(test::Points(h.GetHintedPoints()), (std::vector<double>{10, 20, 111, 20, 111, 21, 10, 21}));
  EXPECT_FALSE(h.IsStrokeHint());
}

TEST(EnhancedPathHinter, SmallFillRectangleIsOnlyReanchored) {
  EnhancedPathHinter h;
  ASSERT_TRUE(Hint(h, Path().Rect(10.25, 20.5, 20.25, 30.5)));
  EXPECT_EQ(h.GetPathKind(), kHintKindRectangle);
  EXPECT_EQ(test::Points(h.GetHintedPoints()), (std::vector<double>{10.25, 20.5, 20.25, 20.5, 20.25, 30.5, 10.25, 30.5}));
}

TEST(EnhancedPathHinter, ClipExtentRule) {
  struct Case {
    double extent;  // pixels
    double snapped;
  } cases[] = {{0.5, 1}, {1.25, 1}, {645.0 / 512, 2}, {2.9, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extent);
    EnhancedPathHinter h;
    ASSERT_TRUE(Hint(h, Clip(Path().Rect(100, 100, 100 + c.extent, 100 + c.extent))));
    const auto pts = test::Points(h.GetHintedPoints());
    EXPECT_EQ(pts[2] - pts[0], c.snapped);
    EXPECT_EQ(pts[5] - pts[1], c.snapped);
    EXPECT_EQ(std::floor(pts[0]), pts[0]);
  }
}

TEST(EnhancedPathHinter, CornerOrderDoesNotMatter) {
  const double x1 = 10.3, y1 = 20.6, x2 = 40.8, y2 = 61.2;
  const double corners[4][2] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
  std::vector<double> want;
  for (int rot = 0; rot < 4; ++rot) {
    for (int dir : {1, -1}) {
      SCOPED_TRACE(rot * 10 + dir);
      Path p;
      int order[4];
      for (int k = 0; k < 4; ++k) order[k] = ((rot + dir * k) % 4 + 4) % 4;
      p.M(corners[order[0]][0], corners[order[0]][1]);
      for (int k = 1; k < 4; ++k) p.L(corners[order[k]][0], corners[order[k]][1]);
      p.H();
      EnhancedPathHinter h;
      ASSERT_TRUE(Hint(h, p));
      const auto pts = test::Points(h.GetHintedPoints());
      // Each slot keeps its own corner: the one nearest to where it was.
      std::vector<double> by_corner(8);
      for (int k = 0; k < 4; ++k) {
        EXPECT_LT(std::fabs(pts[2 * k] - corners[order[k]][0]), 1);
        EXPECT_LT(std::fabs(pts[2 * k + 1] - corners[order[k]][1]), 1);
        by_corner[2 * order[k]] = pts[2 * k];
        by_corner[2 * order[k] + 1] = pts[2 * k + 1];
      }
      if (want.empty()) want = by_corner;
      EXPECT_EQ(by_corner, want);
    }
  }
  EXPECT_EQ(want, (std::vector<double>{10, 20, 41, 20, 41, 61, 10, 61}));
}

TEST(EnhancedPathHinter, PathKinds) {
  struct Case {
    const char* name;
    Path path;
    UInt32 kind;
  } cases[] = {
      {"two rectangles", Path().Rect(0.3, 0.3, 20.3, 20.3).Rect(30.3, 0.3, 50.3, 20.3), kHintKindStraight},
      {"one slanted side", Path().M(0.3, 0.3).L(20.3, 0.3).L(25.3, 20.3).L(0.3, 20.3).H(), kHintKindStraight},
      {"a cubic", Path().M(0.3, 0.3).L(20.3, 0.3).C(30, 5, 30, 15, 20.3, 20.3).H(), kHintKindCurved},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnhancedPathHinter h;
    Hint(h, c.path);
    EXPECT_EQ(h.GetPathKind(), c.kind);
  }
  // The slanted quadrilateral's straight sides snap in clip mode only.
  EnhancedPathHinter fill, clip;
  const Path quad = Path().M(0.3, 0.3).L(20.3, 0.3).L(25.3, 20.3).L(0.3, 20.3).H();
  EXPECT_FALSE(Hint(fill, quad));
  ASSERT_TRUE(Hint(clip, Clip(quad)));
  const auto pts = test::Points(clip.GetHintedPoints());
  EXPECT_EQ(pts[1], 0);   // the horizontal side at y 0.3
  EXPECT_EQ(pts[0], 0);   // the vertical side at x 0.3
  EXPECT_EQ(pts[4], 12954.0 / 512);  // the slanted side's end keeps its x
}

TEST(EnhancedPathHinter, SharedEdgeSnapsOnceForThePage) {
  EnhancedPathHinter h;
  h.Reset();
  ASSERT_TRUE(Hint(h, Path().Rect(0.8, 0, 10.3, 20)));
  EXPECT_EQ(test::Points(h.GetHintedPoints())[2], 11);  // 5274 -> 5632
  Int32 v = 0;
  ASSERT_TRUE(h.Cache().FindX(5274, v));
  EXPECT_EQ(v, 5632);
  // Alone, this one would snap its left edge to 10.
  EnhancedPathHinter alone;
  ASSERT_TRUE(Hint(alone, Path().Rect(10.3, 0, 20.1, 20)));
  EXPECT_EQ(test::Points(alone.GetHintedPoints())[0], 10);
  ASSERT_TRUE(Hint(h, Path().Rect(10.3, 0, 20.1, 20)));
  EXPECT_EQ(test::Points(h.GetHintedPoints())[0], 11);
  // After Reset nothing of the previous page is reused.
  h.Reset();
  ASSERT_TRUE(Hint(h, Path().Rect(10.3, 0, 20.1, 20)));
  EXPECT_EQ(test::Points(h.GetHintedPoints())[0], 10);
}

TEST(EnhancedPathHinter, ClipPointOnTheClipEdgeKeepsIt) {
  for (bool clip : {true, false}) {
    SCOPED_TRACE(clip);
    EnhancedPathHinter h;
    // x 10.4 snaps to 11 here (5325 -> 5632), y 0.3 to 0 and 20.3 to 20.
    ASSERT_TRUE(Hint(h, Path().Rect(10.4, 0.3, 15685.0 / 512, 20.3)));
    ASSERT_EQ(test::Points(h.GetHintedPoints())[0], 11);
    ASSERT_TRUE(Hint(h, Clip(Path().Rect(10, 10, 50, 50))));  // the clip's x_lo is 10
    Path p = Path().M(10.4, 0.3).L(10.4, 20.3).L(30, 10).H();
    p.clip = clip;
    ASSERT_TRUE(Hint(h, p));
    const auto pts = test::Points(h.GetHintedPoints());
    // The clip's vertical edge lands on x_lo and stays there; a fill takes
    // the cached 11.
    EXPECT_EQ(pts[0], clip ? 10 : 11);
    EXPECT_EQ(pts[2], clip ? 10 : 11);
    EXPECT_EQ(pts[1], 0);
    EXPECT_EQ(pts[3], 20);
  }
}

TEST(EnhancedPathHinter, RetryPassMovesPointsByLaterInsertions) {
  EnhancedPathHinter h;
  // A's y (5.3) is not cached when A is met; the horizontal B-C snaps the
  // same y to 5 and the retry pass moves A as well.
  ASSERT_TRUE(Hint(h, Clip(Path().M(10.4, 5.3).L(20.7, 15.9).L(30.2, 5.3).L(40.9, 5.3).L(45, 30).H())));
  const auto pts = test::Points(h.GetHintedPoints());
  EXPECT_EQ(pts[1], 5);
  EXPECT_EQ(pts[5], 5);
  EXPECT_EQ(pts[3], 8141.0 / 512);  // 15.9 in hint units, untouched
}

TEST(EnhancedPathHinter, EvenOddOverlapsAreNotSnappedButFollowTheCache) {
  EnhancedPathHinter h;
  ASSERT_TRUE(Hint(h, Path().Rect(0.8, 0, 10.3, 20)));
  Path overlap = Path().Rect(10.3, 30.2, 40.7, 60.2).Rect(20.1, 40.1, 50.6, 70.6);
  overlap.nonzero = false;
  ASSERT_TRUE(Hint(h, overlap));
  EXPECT_EQ(h.GetPathKind(), kHintKindCurved);
  const auto pts = test::Points(h.GetHintedPoints());
  EXPECT_EQ(pts[0], 11);  // x 10.3 as the earlier path snapped it
  EXPECT_EQ(pts[1], 15462.0 / 512);  // nothing else moves
  // Disjoint rectangles, also touching ones, are snapped.
  struct Case {
    int count;
    double gap;
    UInt32 kind;
  } sets[] = {{2, 0, kHintKindStraight}, {10, 5, kHintKindStraight}, {11, 5, kHintKindCurved}};
  for (const Case& c : sets) {
    SCOPED_TRACE(c.count);
    Path p;
    p.nonzero = false;
    for (int i = 0; i < c.count; ++i) p.Rect(i * (20 + c.gap) + 0.3, 0.3, i * (20 + c.gap) + 20.3, 20.3);
    EnhancedPathHinter fresh;
    Hint(fresh, p);
    EXPECT_EQ(fresh.GetPathKind(), c.kind);
  }
}

TEST(EnhancedPathHinter, PathsWithoutMoveTosEnd) {
  for (bool clip : {false, true}) {
    Path p = Path().L(10.3, 10.3).L(40.6, 10.3).H().M(5, 5);
    p.clip = clip;
    EnhancedPathHinter h;
    Hint(h, p);
    (void)h.GetAuxiliarySpan1();
    EXPECT_EQ(h.GetHintedOps().count, 3u);
  }
}

TEST(EnhancedPathHinter, OutOfRangeAndNotANumber) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Path paths[] = {Path().Rect(0, 0, 3e6, 20), Path().Rect(0, 0, nan, 20), Path().Rect(-2.1e6, 0, 0, 20)};
  for (const Path& p : paths) {
    EnhancedPathHinter h;
    EXPECT_FALSE(Hint(h, p));
    EnhancedPathHinter c;
    EXPECT_FALSE(Hint(c, Clip(p)));
    EXPECT_EQ(c.PixelClip(), kUnbounded);
  }
  EnhancedPathHinter h;
  double q[8] = {0, 0, 3e6, 0, 3e6, 10, 0, 10};
  h.HintQuad(q);
  EXPECT_EQ(q[2], 3e6);
  EXPECT_EQ(h.PixelClip(), kUnbounded);
}

TEST(EnhancedPathHinter, ClipStateFollowsSaveAndRestore) {
  EnhancedPathHinter h;
  h.Reset();
  h.SaveClip();
  ASSERT_TRUE(Hint(h, Clip(Path().Rect(10.2, 10.2, 50.7, 50.7))));
  // Extent 40.5 px snaps to 41 px, centred: 10 to 51.
  EXPECT_EQ(h.PixelClip(), (ClipBounds{5120, 26112, 5120, 26112}));
  EXPECT_EQ(h.ExactClip(), (ClipBounds{5222, 25958, 5222, 25958}));
  EXPECT_EQ(h.OuterBand(), (ClipBounds{4608, 26624, 4608, 26624}));
  EXPECT_EQ(h.InnerBand(), (ClipBounds{5632, 25600, 5632, 25600}));
  h.RestoreClip();
  EXPECT_EQ(h.PixelClip(), kUnbounded);
  EXPECT_EQ(h.ClipDepth(), 1u);
  h.RestoreClip();  // unpaired: nothing happens
  EXPECT_EQ(h.ClipDepth(), 1u);
  EXPECT_EQ(h.PixelClip(), kUnbounded);
  // A clip that hinting leaves unchanged contributes nothing.
  EXPECT_FALSE(Hint(h, Clip(Path().M(0.3, 0.3).L(30.7, 10.1).C(40, 40, 20, 50, 5.1, 30.2).H())));
  EXPECT_EQ(h.PixelClip(), kUnbounded);
  // Push and pop of the render state are clip saves and restores.
  h.Push();
  EXPECT_EQ(h.ClipDepth(), 2u);
  h.Pop();
  EXPECT_EQ(h.ClipDepth(), 1u);
}

TEST(EnhancedPathHinter, ClipEdgesSnapOntoTheCurrentClip) {
  EnhancedPathHinter h;
  ASSERT_TRUE(Hint(h, Clip(Path().Rect(10, 10, 50, 50))));
  // The left edge lies 0.7 px left of the clip's left edge.
  ASSERT_TRUE(Hint(h, Clip(Path().Rect(9.3, 20.3, 30.3, 40.3))));
  EXPECT_EQ(test::Points(h.GetHintedPoints())[0], 10);
}

TEST(EnhancedPathHinter, HintQuadNarrowsTheClip) {
  EnhancedPathHinter h;
  double q[8] = {10.3, 10.3, 60.6, 10.3, 60.6, 40.2, 10.3, 40.2};
  EXPECT_TRUE(h.HintQuad(q));
  for (double v : q) EXPECT_EQ(std::floor(v), v);
  EXPECT_EQ(h.PixelClip().x_lo, q[0] * 512);
  EXPECT_EQ(h.PixelClip().y_hi, q[5] * 512);
}

TEST(EnhancedPathHinter, OffsetsPairAndUnpairedPopsAreIgnored) {
  EnhancedPathHinter h;
  const Int32 a[2] = {3, -2}, b[2] = {1, 1};
  h.PushOffset(a);
  h.PushOffset(b);
  EXPECT_EQ(h.OffsetX(), 4 * 512);
  EXPECT_EQ(h.OffsetY(), -1 * 512);
  h.PopOffset();
  h.PopOffset();
  h.PopOffset();  // nothing left to pop
  EXPECT_EQ(h.OffsetX(), 0);
  EXPECT_EQ(h.OffsetY(), 0);
  // A group buffer shifted by a whole pixel shares the page's decisions.
  EnhancedPathHinter g;
  ASSERT_TRUE(Hint(g, Path().Rect(0.8, 0, 10.3, 20)));
  const Int32 one[2] = {1, 0};
  g.PushOffset(one);
  ASSERT_TRUE(Hint(g, Path().Rect(9.3, 0, 19.1, 20)));  // 10.3 on the page
  EXPECT_EQ(test::Points(g.GetHintedPoints())[0], 10);
  g.PopOffset();
}

TEST(EnhancedPathHinter, StrokeHints) {
  EnhancedPathHinter h;
  HintingScope scope = h.BeginHinting();
  scope.SetMode(kHintGridFit);
  EXPECT_TRUE(h.HintStrokeData(Path().M(20.4, 10).L(20.4, 90).Input(), test::kIdentity, 1));
  EXPECT_TRUE(h.IsStrokeHint());
  EXPECT_EQ(test::Points(h.GetHintedPoints())[0], 20.5);
  EXPECT_EQ(h.GetAuxiliarySpan1().count, 0u);  // no hairlines for strokes
  EXPECT_EQ(h.GetAuxiliarySpan2().data, nullptr);
}

TEST(EnhancedPathHinter, HintsThroughAnElement) {
  ElementBuilder b;
  const double pts[] = {10.2, 20.7, 110.5, 20.7, 110.5, 21.1, 10.2, 21.1};
  const Byte ops[] = {1, 2, 2, 2, 6};
  Element* e = b.CreatePath(pts, 8, ops, 5);
  e->SetPathFill(true);
  EnhancedPathHinter h;
  HintingScope scope = h.BeginHinting();
  scope.SetMode(kHintGridFit);
  h.HintPath(*e, test::kIdentity);
  EXPECT_TRUE(h.WasHinted());
  EXPECT_EQ(test::Points(h.GetHintedPoints())[2], 111);
}

// Hairline legs: each path is filled at twice the size through a matrix,
// and the legs come back in the element's own coordinates.
std::vector<double> Legs(const Path& p, std::vector<Byte>* ops = nullptr, const double* m = nullptr) {
  static const double kDouble[6] = {2, 0, 0, 2, 10, 10};
  EnhancedPathHinter h;
  Hint(h, p, m ? m : kDouble);
  if (ops) *ops = test::Ops(h.GetAuxiliarySpan2());
  return test::Points(h.GetAuxiliarySpan1());
}

TEST(EnhancedPathHinter, RetracedSubpathsBecomeHairlines) {
  struct Case {
    const char* name;
    Path path;
    std::vector<double> legs;
  } cases[] = {
      {"A B closed", Path().M(1, 1).L(9, 1).H(), {1, 1, 9, 1}},
      {"A B A open", Path().M(1, 1).L(9, 1).L(1, 1).M(50, 50).L(60, 50).L(60, 60).H(), {1, 1, 9, 1}},
      {"A B open", Path().M(1, 1).L(9, 1).M(50, 50).L(60, 50).L(60, 60).H(), {}},
      {"A B C B", Path().M(1, 1).L(9, 1).L(9, 9).L(9, 1).H(), {9, 9, 9, 1, 1, 1}},
      {"A B C D C B", Path().M(1, 1).L(5, 1).L(5, 5).L(9, 5).L(5, 5).L(5, 1).H(), {9, 5, 5, 5, 5, 1, 1, 1}},
      {"with a curve", Path().M(1, 1).L(9, 1).C(9, 5, 5, 9, 9, 1).L(1, 1).H(), {}},
      {"rectangle", Path().Rect(1, 1, 9, 9), {}},
      {"duplicates ignored", Path().M(1, 1).L(9, 1).L(9, 1).H(), {1, 1, 9, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Byte> ops;
    EXPECT_EQ(Legs(c.path, &ops), c.legs);
    EXPECT_EQ(ops.size() * 2, c.legs.size());
    if (!ops.empty()) {
      EXPECT_EQ(ops[0], 1);
    }
  }
  // A singular matrix has no way back: no legs rather than non-finite ones.
  const double singular[6] = {1, 2, 2, 4, 0, 0};
  EXPECT_TRUE(Legs(Path().M(1, 1).L(9, 1).H(), nullptr, singular).empty());
}

TEST(SnapCache, GenerationsBoundWhatIsRemembered) {
  SnapCache cache;
  const Int32 total = 10000;
  for (Int32 k = 0; k < total; ++k) {
    HintPoint value{k + 1, 0};
    cache.LookupOrInsert(HintPoint{k, 7}, value, true, false);
  }
  // The most recent 2047 are always found; those older than 4093 never.
  for (Int32 k = total - 2047; k < total; ++k) {
    Int32 v;
    ASSERT_TRUE(cache.FindX(k, v)) << k;
    EXPECT_EQ(v, k + 1);
  }
  for (Int32 k = 0; k < total - 4093; ++k) {
    Int32 v;
    ASSERT_FALSE(cache.FindX(k, v)) << k;
  }
  EXPECT_EQ(cache.PrimaryX().BucketCount(), 8192u);
  EXPECT_LE(cache.PrimaryX().Size(), 4094u);
  // The empty-key pattern is never stored.
  HintPoint value{5, 5};
  EXPECT_TRUE(cache.LookupOrInsert(HintPoint{-1, -1}, value, true, true).x);
  Int32 v;
  EXPECT_FALSE(cache.FindX(-1, v));
  cache.Clear();
  EXPECT_FALSE(cache.FindX(total - 1, v));
}

TEST(CoordMap, GrowsBeforeHalfLoad) {
  CoordMap m(16);
  EXPECT_EQ(m.BucketCount(), 16u);
  for (UInt32 k = 0; k < 7; ++k) m.Insert(k * 16, k);  // one home bucket
  EXPECT_EQ(m.BucketCount(), 16u);
  m.Insert(999, 1);
  EXPECT_EQ(m.BucketCount(), 32u);
  for (UInt32 k = 0; k < 7; ++k) {
    UInt32 v;
    ASSERT_TRUE(m.Find(k * 16, v));
    EXPECT_EQ(v, k);
  }
  m.Resize();
  EXPECT_EQ(m.BucketCount(), 8192u);
  UInt32 v;
  EXPECT_TRUE(m.Find(999, v));
}

// The buckets come with the first insertion: a map never filled finds
// nothing, clears, and grows as a filled one does, and then fills with
// colliding keys across a growth.
TEST(CoordMap, UnfilledMapBehavesAsEmpty) {
  CoordMap m(64);
  EXPECT_EQ(m.BucketCount(), 64u);
  EXPECT_EQ(m.Size(), 0u);
  UInt32 v = 0;
  EXPECT_FALSE(m.Find(0, v));
  m.Clear();
  EXPECT_FALSE(m.Find(0, v));
  m.Rehash(0);
  EXPECT_EQ(m.BucketCount(), 128u);
  for (UInt32 k = 0; k < 100; ++k) m.Insert(k * 128, k + 1);
  EXPECT_EQ(m.BucketCount(), 256u);
  for (UInt32 k = 0; k < 100; ++k) {
    ASSERT_TRUE(m.Find(k * 128, v)) << k;
    EXPECT_EQ(v, k + 1);
  }
  CoordMap fresh(64);
  fresh.Insert(5, 6);
  EXPECT_EQ(fresh.BucketCount(), 64u);
  ASSERT_TRUE(fresh.Find(5, v));
  EXPECT_EQ(v, 6u);
  EXPECT_FALSE(fresh.Find(69, v));
}

// Clearing after a few insertions (only their buckets are emptied) and
// after many (all are): nothing is found afterwards, colliding keys
// included, and the map fills again as new, across a growth too.
TEST(CoordMap, ClearForgetsEveryKeyWhateverTheCount) {
  for (const UInt32 count : {0u, 1u, 31u, 32u, 33u, 200u}) {
    SCOPED_TRACE(count);
    CoordMap m(64);
    for (int round = 0; round < 3; ++round) {
      // Keys sharing home buckets, so that clearing one bucket alone
      // would cut a probe chain.
      for (UInt32 k = 0; k < count; ++k) m.Insert((k % 5) * 64 + k / 5 + UInt32(round) * 7, k + 1);
      EXPECT_EQ(m.Size(), count);
      for (UInt32 k = 0; k < count; ++k) {
        UInt32 v = 0;
        ASSERT_TRUE(m.Find((k % 5) * 64 + k / 5 + UInt32(round) * 7, v));
        EXPECT_EQ(v, k + 1);
      }
      m.Clear();
      EXPECT_EQ(m.Size(), 0u);
      for (UInt32 key = 0; key < 2 * m.BucketCount(); ++key) {
        UInt32 v = 0;
        ASSERT_FALSE(m.Find(key, v)) << key;
      }
    }
  }
}

}  // namespace
