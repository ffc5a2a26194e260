// The scan converter and its scanlines: subpixel rounding, exact coverage
// of small shapes, long segments, fill rules, clipping and measuring.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "PDF/Render/Scanline/RasterMath.h"
#include "PDF/Render/Scanline/Scanline.h"
#include "PDF/Render/Scanline/ScanlineRasterizer.h"
#include "RenderTestSupport.h"

namespace zel {
namespace AGG {
namespace {

using test::AddPolygon;
using test::CoverMap;
using test::ExpectCoverage;
using test::Polygon;
using test::Sweep;

TEST(RasterMathTest, SubpixelsRoundToNearestWithTiesToEven) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double v;
    Int32 want;
  } cases[] = {
      {1.0 / 512, 0},        {3.0 / 512, 2},     {-1.0 / 512, 0},   {-3.0 / 512, -2},
      {5.0 / 512, 2},        {7.0 / 512, 4},     {0.5, 128},        {-0.25, -64},
      {1e12, 1073741823},    {-1e12, -1073741823}, {inf, 1073741823}, {-inf, -1073741823},
      {std::nan(""), 0},     {4194303.99, 1073741821},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(ToSubpixel(c.v), c.want);
  }
  EXPECT_EQ(RoundToInt32Even(2.5), 2);
  EXPECT_EQ(RoundToInt32Even(3.5), 4);
  EXPECT_EQ(RoundToInt32Even(-2.5), -2);
  EXPECT_EQ(RoundToInt32Even(3e9), 2147483647);
  EXPECT_EQ(RoundToInt32Even(-3e9), -2147483647 - 1);
  EXPECT_EQ(RoundToInt32Even(std::nan("")), 0);
}

// The inline roundings give the library's results bit for bit, signed
// zeros included, around every boundary of their fast range.
TEST(RasterMathTest, InlineRoundingsMatchTheLibrary) {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> values = {0.0, -0.0, 0.3, -0.3, 0.5, -0.5, 0.7, -0.7, 1.0, -1.0, 1.5, -1.5, 2.5, -2.5,
                                 3.5, 1e-300, -1e-300, 2147483646.5, 2147483647.0, 2147483647.5, -2147483648.0,
                                 -2147483648.5, -2147483647.5, 4503599627370495.5, 4503599627370496.0,
                                 -4503599627370495.5, 9007199254740993.0, 1e300, -1e300, inf, -inf};
  for (double base : {0.0, 1.0, 1000.0, -77.0, 1e6})
    for (double step = 1.0 / 64; step < 1; step += 1.0 / 64) values.push_back(base + step), values.push_back(-base - step);
  const auto same = [](double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
  };
  for (double v : values) {
    SCOPED_TRACE(testing::Message() << std::hexfloat << v);
    EXPECT_TRUE(same(FloorExact(v), std::floor(v))) << FloorExact(v);
    EXPECT_TRUE(same(CeilExact(v), std::ceil(v))) << CeilExact(v);
    EXPECT_TRUE(same(NearbyIntExact(v), std::nearbyint(v))) << NearbyIntExact(v);
  }
  EXPECT_TRUE(std::isnan(FloorExact(std::nan(""))));
  EXPECT_TRUE(std::isnan(CeilExact(std::nan(""))));
  EXPECT_TRUE(std::isnan(NearbyIntExact(std::nan(""))));
}

TEST(RasterMathTest, ProductsAndUnions) {
  for (UInt32 a = 0; a < 256; ++a) {
    EXPECT_EQ(Mul8(a, 255), a);
    EXPECT_EQ(Mul8(a, 0), 0u);
    for (UInt32 b = 0; b < 256; b += 17) {
      EXPECT_EQ(Mul8(a, b), static_cast<UInt32>(std::floor(a * b / 255.0 + 0.5))) << a << " " << b;
    }
  }
  // The eight-lane forms against the scalar ones over their whole domain:
  // every sum up to 255 x 255 and every product of two bytes.
#if defined(__SSE2__)
  for (UInt32 x = 0; x <= 65025; x += 8) {
    alignas(16) UInt16 in[8], out[8];
    for (UInt32 k = 0; k < 8; ++k) in[k] = static_cast<UInt16>(std::min<UInt32>(x + k, 65025));
    _mm_store_si128(reinterpret_cast<__m128i*>(out), Div255Lanes(_mm_load_si128(reinterpret_cast<__m128i*>(in))));
    for (UInt32 k = 0; k < 8; ++k) ASSERT_EQ(out[k], Div255(in[k])) << in[k];
  }
  for (UInt32 a = 0; a < 256; ++a) {
    alignas(16) UInt16 out[8];
    for (UInt32 b = 0; b < 256; b += 8) {
      const __m128i bs = _mm_setr_epi16(static_cast<short>(b), static_cast<short>(b + 1), static_cast<short>(b + 2),
                                        static_cast<short>(b + 3), static_cast<short>(b + 4),
                                        static_cast<short>(b + 5), static_cast<short>(b + 6),
                                        static_cast<short>(b + 7));
      _mm_store_si128(reinterpret_cast<__m128i*>(out), Mul8Lanes(_mm_set1_epi16(static_cast<short>(a)), bs));
      for (UInt32 k = 0; k < 8; ++k) ASSERT_EQ(out[k], Mul8(a, b + k)) << a << " " << b + k;
    }
  }
#endif
  EXPECT_EQ(CoverProduct(255, 255), 255u);
  EXPECT_EQ(CoverProduct(255, 254), 253u);
  EXPECT_EQ(CoverProduct(1, 1), 0u);
  EXPECT_EQ(AlphaUnion(128, 128), 192u);
}

TEST(ScanlineRasterizerTest, SmallTrianglesMatchTheirExactArea) {
  const Polygon shapes[] = {
      {{1.25, 1.5}, {6.75, 2.125}, {3.5, 7.875}},
      {{0.1, 0.1}, {0.9, 0.2}, {0.5, 0.95}},                 // inside one pixel
      {{2.0, 2.0}, {2.0, 6.0}, {6.0, 6.0}},                  // axis-aligned legs
      {{7.3, 0.4}, {0.6, 3.3}, {5.1, 7.7}},                  // clockwise
      {{1.01, 1.0}, {7.99, 1.0}, {4.5, 1.9}},                // thin sliver
      {{0.5, 0.5}, {7.5, 0.5}, {7.5, 7.5}, {0.5, 7.5}},      // half pixels on every edge
  };
  for (const Polygon& p : shapes) {
    SCOPED_TRACE(p[0].x);
    ScanlineRasterizer ras;
    AddPolygon(ras, p);
    const CoverMap m = Sweep(ras);
    ExpectCoverage(m, p, -1, -1, 10, 10, 2.0);
  }
}

TEST(ScanlineRasterizerTest, AreaSumsToTheShapeArea) {
  ScanlineRasterizer ras;
  const Polygon p = {{3.3, 1.7}, {41.9, 12.2}, {17.4, 39.6}};
  AddPolygon(ras, p);
  double sum = 0;
  for (const auto& [pixel, cover] : Sweep(ras)) sum += cover;
  const double area = std::fabs(test::ClippedArea(p, -100, -100, 100, 100));
  EXPECT_NEAR(sum / 256.0, area, area * 0.01);
}

TEST(ScanlineRasterizerTest, HorizontalSegmentsAddNoCoverage) {
  ScanlineRasterizer ras;
  ras.MoveTo(0, 5);
  ras.LineTo(10.5, 5);
  ras.ClosePolygon();
  EXPECT_FALSE(ras.RewindScanlines());
  // Its bounds still grew.
  EXPECT_EQ(ras.MinX(), 0);
  EXPECT_EQ(ras.MaxX(), 10);
}

TEST(ScanlineRasterizerTest, LongSegmentsAreHalvedWithoutLosingCoverage) {
  // Exactly 16384 pixels wide: accumulated as two halves.
  const Polygon wide = {{0, 0}, {16384, 2}, {0, 2}};
  ScanlineRasterizer ras;
  AddPolygon(ras, wide);
  const CoverMap m = Sweep(ras);
  ExpectCoverage(m, wide, 0, 0, 40, 2, 2.0);
  ExpectCoverage(m, wide, 8170, 0, 8214, 2, 2.0);
  ExpectCoverage(m, wide, 16340, 0, 16384, 2, 2.0);
  double sum = 0;
  for (const auto& [pixel, cover] : m) sum += cover;
  EXPECT_NEAR(sum / 256.0, 16384.0, 16384.0 * 0.005);

  // The first pixels get what a shorter edge of the same slope gives them.
  const Polygon narrow = {{0, 0}, {8192, 1}, {0, 1}};
  ScanlineRasterizer ras2;
  AddPolygon(ras2, narrow);
  const CoverMap n = Sweep(ras2);
  for (Int32 x = 0; x < 64; ++x) EXPECT_NEAR(m.at({x, 0}), n.at({x, 0}), 1) << x;
}

TEST(ScanlineRasterizerTest, FillRules) {
  // Two squares wound the same way: inside is covered twice.
  const Polygon sq = test::Rectangle(1, 1, 5, 5);
  for (const Int32 rule : {RasterizerCore::kNonZero, RasterizerCore::kEvenOdd}) {
    ScanlineRasterizer ras;
    ras.SetFillRule(rule);
    AddPolygon(ras, sq);
    AddPolygon(ras, sq);
    const CoverMap m = Sweep(ras);
    if (rule == RasterizerCore::kNonZero) {
      EXPECT_EQ(m.at({2, 2}), 255);
    } else {
      EXPECT_EQ(m.count({2, 2}), 0u);
    }
  }
  // A full pixel under even-odd (c = 256) gives gamma[255].
  Int32 table[256];
  for (Int32 i = 0; i < 256; ++i) table[i] = i / 2;
  ScanlineRasterizer ras;
  ras.SetFillRule(RasterizerCore::kEvenOdd);
  ras.SetGammaTable(table);
  AddPolygon(ras, sq);
  EXPECT_EQ(Sweep(ras).at({2, 2}), 127);
}

TEST(ScanlineRasterizerTest, ClippedTriangleStaysClosed) {
  // Wider than the box on both sides: the pieces on the box edges keep the
  // winding, so the clipped part is filled exactly.
  const Polygon p = {{-20, 1}, {30, 4}, {-10, 9}};
  ScanlineRasterizer ras;
  ras.SetClipBox(8, 8, 2, 0);  // corners in any order
  AddPolygon(ras, p);
  const CoverMap m = Sweep(ras);
  Polygon box = test::Rectangle(2, 0, 8, 8);
  for (const auto& [pixel, cover] : m) {
    EXPECT_GE(pixel.first, 2);
    EXPECT_LT(pixel.first, 8);
  }
  // Inside the box every pixel equals the exact coverage.
  for (Int32 y = 0; y < 8; ++y) {
    for (Int32 x = 2; x < 8; ++x) {
      const double want = test::ExpectedCover(test::ClippedArea(p, x, y, x + 1, y + 1));
      const auto it = m.find({x, y});
      EXPECT_NEAR(it == m.end() ? 0 : it->second, want, 2.0) << x << "," << y;
    }
  }
  (void)box;
}

TEST(ScanlineRasterizerTest, BoundsOnlyModeMeasures) {
  ScanlineRasterizer ras;
  ras.SetBoundsOnly(true);
  AddPolygon(ras, {{-3.5, 2.25}, {700.5, 9}, {10, 300.75}});
  EXPECT_EQ(ras.MinX(), -4);
  EXPECT_EQ(ras.MinY(), 2);
  EXPECT_EQ(ras.MaxX(), 700);
  EXPECT_EQ(ras.MaxY(), 300);
  EXPECT_EQ(ras.TotalCells(), 0u);
  EXPECT_FALSE(ras.RewindScanlines());
}

TEST(ScanlineRasterizerTest, MoveToAfterSortingStartsANewShape) {
  ScanlineRasterizer ras;
  AddPolygon(ras, test::Rectangle(0, 0, 2, 2));
  ASSERT_TRUE(ras.RewindScanlines());
  AddPolygon(ras, test::Rectangle(10, 10, 11, 11));
  const CoverMap m = Sweep(ras);
  EXPECT_EQ(m.size(), 1u);
  EXPECT_EQ(m.at({10, 10}), 255);
}

TEST(ScanlineRasterizerTest, GammaPower) {
  ScanlineRasterizer ras;
  ras.SetGammaPower(2.0);
  EXPECT_EQ(ras.Gamma(0), 0);
  EXPECT_EQ(ras.Gamma(255), 255);
  EXPECT_EQ(ras.Gamma(128), static_cast<Int32>(std::pow(128 / 255.0, 2) * 255 + 0.5));
  ras.SetGammaPower(0);
  EXPECT_EQ(ras.Gamma(128), 128);
}

TEST(ScanlineRasterizerTest, CellBudgetEndsTheShapeCleanly) {
  // A comb of thin teeth over a wide box needs far more cells than the budget.
  ScanlineRasterizer ras;
  ras.SetClipBox(0, 0, 4096, 4096);
  ras.MoveTo(0, 0);
  for (Int32 i = 0; i < 4096 * 2; ++i) {
    ras.LineTo(i * 0.5, (i & 1) ? 4096 : 0);
  }
  ras.ClosePolygon();
  ras.RewindScanlines();
  EXPECT_TRUE(ras.Overflowed());
  EXPECT_LE(ras.TotalCells(), RasterizerCells::kMaxCells);
  Scanline sl;
  sl.Reset(ras.MinX(), ras.MaxX());
  Int32 rows = 0;
  while (ras.SweepScanline(sl)) ++rows;
  EXPECT_GT(rows, 0);
  // A reset gives a fresh budget.
  ras.Reset();
  AddPolygon(ras, test::Rectangle(1, 1, 2, 2));
  EXPECT_TRUE(ras.RewindScanlines());
  EXPECT_FALSE(ras.Overflowed());
}

TEST(ScanlineTest, AppendRulesMergeNeighbours) {
  Scanline sl;
  sl.Reset(0, 100);
  sl.AddCell(5, 10);
  sl.AddCell(6, 20);  // continues the cover run
  sl.AddSpan(7, 3, 40);
  sl.AddSpan(10, 2, 40);  // same cover right after: one solid run
  sl.AddSpan(12, 2, 41);
  const Byte covers[] = {1, 2, 3};
  sl.AddCells(20, 3, covers);
  sl.AddCells(23, 3, covers);
  ASSERT_EQ(sl.NumSpans(), 4u);
  const Span* s = sl.begin();
  EXPECT_EQ(s[0].x, 5);
  EXPECT_EQ(s[0].len, 2);
  EXPECT_EQ(s[0].covers[1], 20);
  EXPECT_EQ(s[1].len, -5);
  EXPECT_EQ(*s[1].covers, 40);
  EXPECT_EQ(s[2].len, -2);
  EXPECT_EQ(s[3].len, 6);
  EXPECT_EQ(sl.LastX(), 25);
  sl.ResetSpans();
  EXPECT_EQ(sl.NumSpans(), 0u);
  EXPECT_EQ(sl.LastX(), kNoLastX);
  // The full-cover append of two touching runs.
  sl.AddFullSpan(10, 5);
  sl.AddFullSpan(15, 3);
  ASSERT_EQ(sl.NumSpans(), 1u);
  EXPECT_EQ(sl.begin()->len, -8);
  EXPECT_EQ(sl.LastX(), 17);
  sl.AddFullSpan(19, 3);
  EXPECT_EQ(sl.NumSpans(), 2u);
}

TEST(ScanlineTest, BinRowsMergeAdjacentPixels) {
  ScanlineRasterizer ras;
  AddPolygon(ras, {{0.5, 0.5}, {6.5, 0.5}, {6.5, 1.5}, {0.5, 1.5}});
  ASSERT_TRUE(ras.RewindScanlines());
  ScanlineBin sl;
  sl.Reset(ras.MinX(), ras.MaxX());
  ASSERT_TRUE(ras.SweepScanline(sl));
  ASSERT_EQ(sl.NumSpans(), 1u);
  EXPECT_EQ(sl.begin()->x, 0);
  EXPECT_EQ(sl.begin()->len, 7);
}

}  // namespace
}  // namespace AGG
}  // namespace zel

namespace zel {
namespace AGG {
namespace {

TEST(ScanlineRasterizerTest, LineToWithoutAContourStartsOne) {
  // A shape far outside the box, then a reset: the next path begins with a
  // line-to. It must not draw from the old, far point.
  ScanlineRasterizer ras;
  ras.SetClipBox(0, 0, 10, 10);
  ras.MoveTo(-1e12, -5);
  ras.LineTo(-2e12, 5);
  ras.Reset();
  ras.LineTo(1, 1);
  ras.LineTo(9, 1);
  ras.LineTo(9, 9);
  ras.ClosePolygon();
  ASSERT_TRUE(ras.RewindScanlines());
  EXPECT_GE(ras.MinX(), 0);
  EXPECT_LE(ras.MaxX(), 10);
  const CoverMap m = Sweep(ras);
  EXPECT_EQ(m.at({8, 2}), 255);
  EXPECT_EQ(m.count({1, 8}), 0u);
  // The integer form alike.
  ScanlineRasterizerInt iras;
  iras.SetClipBox(0, 0, 2560, 2560);
  iras.LineTo(256, 256);
  iras.LineTo(2304, 256);
  iras.LineTo(2304, 2304);
  EXPECT_TRUE(iras.RewindScanlines());
  EXPECT_GE(iras.MinX(), 0);
  EXPECT_EQ(iras.MaxY(), 9);
}

// ---------------------------------------------------------------------------
// Shapes of axis-parallel segments: their rows come straight from the held
// segments; they must be the rows the cells give, span for span.

namespace {

struct SweptRow {
  Int32 y;
  std::vector<Int32> spans;  // x, signed length, then the covers
  bool operator==(const SweptRow&) const = default;
};

struct SweptShape {
  bool rewound = false;
  bool has_cells = false;
  bool overflowed = false;
  Int32 min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  std::vector<SweptRow> rows;
  bool operator==(const SweptShape&) const = default;
};

// With `repeats`, rows the converter reports as repeats of the one swept
// are taken as copies of it.
SweptShape SweepExactly(ScanlineRasterizer& ras, bool repeats = false) {
  SweptShape s;
  s.rewound = ras.RewindScanlines();
  s.has_cells = ras.TotalCells() != 0;
  s.overflowed = ras.Overflowed();
  s.min_x = ras.MinX();
  s.min_y = ras.MinY();
  s.max_x = ras.MaxX();
  s.max_y = ras.MaxY();
  if (!s.rewound) return s;
  Scanline sl;
  sl.Reset(ras.MinX(), ras.MaxX());
  while (ras.SweepScanline(sl)) {
    SweptRow row{sl.Y(), {}};
    for (const Span& span : sl) {
      row.spans.push_back(span.x);
      row.spans.push_back(span.len);
      const Int32 n = span.len < 0 ? 1 : span.len;
      for (Int32 i = 0; i < n; ++i) row.spans.push_back(span.covers[i]);
    }
    s.rows.push_back(row);
    const Int32 n = repeats ? ras.SkipRepeatedRows() : 0;
    for (Int32 k = 1; k <= n; ++k) {
      row.y = sl.Y() + k;
      s.rows.push_back(row);
    }
  }
  return s;
}

// Adds the contours; with `through_cells`, a point held more times than
// the converter holds segments comes first, which sends the whole shape
// through the cells (the point is a vertex, so the bounds stay).
void AddContours(ScanlineRasterizer& ras, const std::vector<test::Polygon>& contours, bool through_cells) {
  if (through_cells) {
    const test::Pt p = contours.front().front();
    ras.MoveTo(p.x, p.y);
    for (UInt32 i = 0; i <= RasterizerCells::kMaxHeldSegments; ++i) ras.LineTo(p.x, p.y);
  }
  for (const test::Polygon& c : contours) AddPolygon(ras, c);
}

}  // namespace

TEST(ScanlineRasterizerTest, AxisParallelShapesSweepAsThroughTheCells) {
  using test::Rectangle;
  const struct {
    const char* name;
    std::vector<test::Polygon> contours;
    bool even_odd;
    bool clip;
    bool held;   // still held at the sort
    bool empty;  // sweeps no row
  } cases[] = {
      {"fractional rectangle", {Rectangle(3.3, 2.7, 17.9, 11.2)}, false, false, true, false},
      {"the other way round", {{{3.3, 2.7}, {3.3, 11.2}, {17.9, 11.2}, {17.9, 2.7}}}, false, false, true, false},
      {"on the pixel grid", {Rectangle(2, 3, 40, 30)}, false, false, true, false},
      {"thinner than a pixel in one column", {Rectangle(5.2, 1.1, 5.9, 60.4)}, false, false, true, false},
      {"a hairline across two columns", {Rectangle(5.6, 0.5, 6.4, 60.5)}, false, false, true, false},
      {"within one row", {Rectangle(1.25, 4.1, 30.5, 4.6)}, false, false, true, false},
      {"within one pixel", {Rectangle(1.25, 4.1, 1.5, 4.6)}, false, false, true, false},
      {"over two rows", {Rectangle(1.5, 4.5, 9.5, 5.5)}, false, false, true, false},
      {"steps of one row", {{{1, 1.5}, {3, 1.5}, {3, 2.5}, {5, 2.5}, {5, 3.5}, {7.5, 3.5}, {7.5, 9}, {1, 9}}},
       false, false, true, false},
      {"negative coordinates", {Rectangle(-20.6, -9.3, -3.1, 4.4)}, false, false, true, false},
      {"overlapping, nonzero", {Rectangle(1, 1, 20.5, 20.5), Rectangle(10.25, 5.5, 30, 9.75)}, false, false, true,
       false},
      {"overlapping, even-odd", {Rectangle(1, 1, 20.5, 20.5), Rectangle(10.25, 5.5, 30, 9.75)}, true, false, true,
       false},
      {"opposite windings",
       {Rectangle(1, 1, 20.5, 20.5), {{10.25, 5.5}, {10.25, 9.75}, {30, 9.75}, {30, 5.5}}},
       false, false, true, false},
      {"L shape", {{{2.5, 2.5}, {20.25, 2.5}, {20.25, 8.75}, {9.5, 8.75}, {9.5, 30.1}, {2.5, 30.1}}}, false, false,
       true, false},
      {"clipped by the box", {Rectangle(-5.5, -7.25, 50.5, 44.75)}, false, true, true, false},
      {"three contours", {Rectangle(1, 1, 2, 2), Rectangle(3.5, 1, 4.5, 2), Rectangle(6, 1.5, 7, 9)}, false, false,
       true, false},
      // Edges that cancel leave cells that sweep to nothing: the cells
      // decide.
      {"zero width", {Rectangle(7.3, 2.2, 7.3, 19.6)}, false, false, false, true},
      {"zero height", {Rectangle(7.3, 2.2, 19.3, 2.2)}, false, false, true, true},
      {"five contours",
       {Rectangle(1, 1, 2, 2), Rectangle(3.5, 1, 4.5, 2), Rectangle(6, 1.5, 7, 9), Rectangle(8, 1, 9, 2),
        Rectangle(1, 11, 9.5, 12.5)},
       false, false, false, false},
      {"a slanted edge after straight ones", {{{2, 2}, {12, 2}, {12, 12}, {2.5, 12}, {2, 7}}}, false, false, false,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Held, held with repeated rows passed over, through the cells (which
    // report no repeats).
    SweptShape got[3];
    for (int form = 0; form < 3; ++form) {
      ScanlineRasterizer ras;
      if (c.even_odd) ras.SetFillRule(RasterizerCore::kEvenOdd);
      if (c.clip) ras.SetClipBox(0.5, 0.25, 40.75, 33.5);
      AddContours(ras, c.contours, form == 2);
      got[form] = SweepExactly(ras, form != 0);
      if (form == 0) EXPECT_EQ(ras.Cells().HeldSegments() != 0, c.held);
    }
    EXPECT_EQ(got[0], got[2]);
    EXPECT_EQ(got[1], got[2]);
    EXPECT_EQ(got[2].rows.empty(), c.empty);
  }
}

// Held pieces that would need more cells than the budget go to the cells,
// which drop the excess as they always have.
TEST(ScanlineRasterizerTest, AxisParallelShapesPastTheCellBudgetOverflowAsCells) {
  std::vector<test::Polygon> teeth;
  for (int i = 0; i < 8; ++i) teeth.push_back(test::Rectangle(i * 3 + 0.5, 0.5, i * 3 + 1.75, 300000.5));
  SweptShape got, want;
  for (bool through_cells : {false, true}) {
    ScanlineRasterizer ras;
    AddContours(ras, teeth, through_cells);
    (through_cells ? want : got) = SweepExactly(ras);
  }
  EXPECT_TRUE(want.overflowed);
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace AGG
}  // namespace zel
