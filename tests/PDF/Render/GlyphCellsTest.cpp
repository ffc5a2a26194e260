// The glyph cell cache: placement of a glyph on a whole pixel and a
// quarter-pixel phase, cells identical to the scan converter's own rows,
// reuse across outlines of equal content, the guard against colliding
// hashes, the gamma and byte bounds; and pages drawn with the "glyph cells"
// option (glyph fills, path fills and strokes from cells) against the same
// pages drawn without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "PDF/ElementReader.h"
#include "PDF/ReaderTestUtil.h"
#include "PDF/Render/CellPaint.h"
#include "PDF/Render/ClipPathElement.h"
#include "PDF/Render/PageRenderContext.h"
#include "PDF/Render/RenderItemCache.h"
#include "PDF/Render/Scanline/PixFmt.h"
#include "PagePixels.h"
#include "RenderTestSupport.h"

using namespace zel;
using namespace zel::PDF;

namespace {

// A glyph-like outline in font units (y down): a square with a curved
// side and a square hole, coordinates on 1/64 so that every device point
// below is exact in doubles.
GlyphOutline MakeOutline(double size = 600) {
  GlyphOutline g;
  const double s = size / 600;
  g.ops = {1, 2, 3, 2, 6, 1, 2, 2, 2, 6};
  g.points = {0, 0, 400 * s, 0, 600 * s, 100 * s, 600 * s, 500 * s, 400 * s, 600 * s, 0, 600 * s,
              150 * s, 150 * s, 150 * s, 450 * s, 300 * s, 450 * s, 300 * s, 150 * s};
  g.box = Common::Rect(0, 0, 600 * s, 600 * s);
  g.has_outline = true;
  g.hash = OutlineHash(g.ops, g.points);
  return g;
}

AGG::test::CoverMap Direct(const GlyphOutline& g, const Common::Matrix2D& m, bool even_odd,
                           const Int32* gamma = nullptr) {
  AGG::ScanlineRasterizer ras;
  if (gamma) ras.SetGammaTable(gamma);
  ras.SetFillRule(even_odd ? AGG::RasterizerCore::kEvenOdd : AGG::RasterizerCore::kNonZero);
  AddPathFromIterator(ras, PathIterator{g.ops.data(), static_cast<UInt32>(g.ops.size()), g.points.data(),
                                        static_cast<UInt32>(g.points.size())},
                      m);
  return AGG::test::Sweep(ras);
}

AGG::test::CoverMap FromCells(const GlyphCells& c, const GlyphCellCache::Placement& at) {
  AGG::test::CoverMap m;
  for (const GlyphCells::Row& row : c.rows)
    for (UInt32 i = row.first; i < row.first + row.count; ++i) {
      const GlyphCells::Span& s = c.spans[i];
      const Int32 n = s.len < 0 ? -s.len : s.len;
      for (Int32 k = 0; k < n; ++k) m[{s.x + k + at.x, row.y + at.y}] += c.covers[s.covers + (s.len < 0 ? 0 : k)];
    }
  return m;
}

// What the packed rows paint: every pixel a run reaches with its cover,
// zero covers left out; and a check of their form (runs of covers in whole
// fours, none reaching past packed_max_x, gaps between runs of covers at
// least kPackedGap) and of the marks against the spans.
AGG::test::CoverMap FromPackedCells(const GlyphCells& c, const GlyphCellCache::Placement& at) {
  AGG::test::CoverMap m;
  EXPECT_TRUE(c.packed);
  bool marks = false, marks_opaque = false;
  for (const GlyphCells::Span& s : c.spans) {
    const Byte* v = c.covers.data() + s.covers;
    const bool any = s.len < 0 ? *v != 0 : std::any_of(v, v + s.len, [](Byte b) { return b != 0; });
    marks = marks || any;
    marks_opaque = marks_opaque || (s.len < 0 ? any && *v != 255 : any);
  }
  EXPECT_EQ(c.marks, marks);
  EXPECT_EQ(c.marks_opaque, marks_opaque);
  for (const GlyphCells::Row& row : c.packed_rows) {
    Int32 cover_end = std::numeric_limits<Int32>::min();
    for (UInt32 i = row.first; i < row.first + row.count; ++i) {
      const GlyphCells::Span& s = c.packed_spans[i];
      const Int32 n = s.len < 0 ? -s.len : s.len;
      EXPECT_LE(s.x + n - 1, c.packed_max_x);
      if (s.len > 0) {
        EXPECT_EQ(s.len % 4, 0) << "row " << row.y << " at " << s.x;
        if (cover_end != std::numeric_limits<Int32>::min()) EXPECT_GE(s.x - cover_end, GlyphCells::kPackedGap - 3);
        cover_end = s.x + n;
      } else {
        EXPECT_GT(n, GlyphCells::kJoinedSolidRun);
      }
      for (Int32 k = 0; k < n; ++k) {
        const Byte v = c.packed_covers[s.covers + (s.len < 0 ? 0 : k)];
        if (v != 0) m[{s.x + k + at.x, row.y + at.y}] += v;
      }
    }
  }
  return m;
}

// Cells are painted straight into the rows: every length around the
// four-pixel step, covers of 0, 255 and between, destinations with full,
// partial and no alpha (some of those holding stray colour, some rows of no
// alpha throughout), against the
// pixel format's own fast path. Opaque colours go through BlendOpaqueSpan4,
// colours of partial alpha (premultiplied) through BlendTranslucentSpan4.
void CheckSpansAgainstThePixelFormat(const std::vector<std::array<Byte, 4>>& colors, bool opaque) {
  std::mt19937 rng(7);
  const auto byte = [&](int lo, int hi) { return static_cast<Byte>(std::uniform_int_distribution<int>(lo, hi)(rng)); };
  const auto blend = opaque ? BlendOpaqueSpan4 : BlendTranslucentSpan4;
  for (int round = 0; round < 400; ++round) {
    const Int32 len = round % 21;
    const Byte* color = colors[static_cast<size_t>(round) % colors.size()].data();
    std::vector<Byte> dest(static_cast<size_t>(len) * 4);
    // Some rounds over a destination of no alpha at all (a fresh page).
    const bool blank = round % 7 == 3;
    for (Int32 i = 0; i < len; ++i) {
      Byte* d = dest.data() + 4 * i;
      const int kind = blank ? 0 : byte(0, 3);
      d[3] = kind == 0 ? 0 : kind == 1 ? 255 : byte(1, 254);
      // Premultiplied colour, or with no alpha either none or stray bytes.
      for (int k = 0; k < 3; ++k) d[k] = kind == 0 ? (byte(0, 1) ? 0 : byte(1, 255)) : byte(0, d[3]);
    }
    std::vector<Byte> covers(static_cast<size_t>(len));
    const int mode = round % 5;
    for (Byte& c : covers) {
      const int pick = byte(0, 3);
      c = mode == 0 ? 255 : mode == 1 ? 0 : pick == 0 ? 0 : pick == 1 ? 255 : byte(1, 254);
    }
    const UInt32 one = mode == 0 ? 255 : mode == 1 ? 0 : byte(1, 254);
    SCOPED_TRACE(testing::Message() << "round " << round << " length " << len << " mode " << mode << " alpha "
                                    << int{color[3]});

    // Per-pixel covers: the fast span of the pixel format.
    std::vector<Byte> want = dest, got = dest;
    {
      AGG::RenderingBuffer rbuf(want.data(), static_cast<UInt32>(std::max(len, 1)), 1, std::max(len, 1) * 4);
      PixFmt pf(&rbuf, 3);
      pf.UpdateDirectPixelKind(true);
      ASSERT_EQ(pf.m_fast_kind, 4);
      pf.m_mask_value = 0;
      if (len > 0) pf.FastSolidSpan4(want.data(), len, color, covers.data());
      const bool touched = blend(got.data(), len, color, covers.data(), 0);
      EXPECT_EQ(got, want);
      EXPECT_EQ(touched, pf.m_mask_value == 255);
    }
    // One cover for the run: the pixel format's line.
    want = dest, got = dest;
    {
      AGG::RenderingBuffer rbuf(want.data(), static_cast<UInt32>(std::max(len, 1)), 1, std::max(len, 1) * 4);
      PixFmt pf(&rbuf, 3);
      pf.UpdateDirectPixelKind(true);
      pf.m_mask_value = 0;
      if (len > 0) pf.BlendHLine(0, 0, len, color, one);
      const bool touched = blend(got.data(), len, color, nullptr, one);
      EXPECT_EQ(got, want);
      EXPECT_EQ(touched, len > 0 && one != 0);
      // An opaque line of full cover is a plain store, which leaves the
      // mask value; every other line that paints sets it.
      EXPECT_EQ(pf.m_mask_value == 255, touched && (!opaque || one != 255));
    }
  }
}

TEST(GlyphCells, OpaqueSpansBlendAsThePixelFormatDoes) {
  CheckSpansAgainstThePixelFormat({{10, 200, 30, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}, {1, 128, 254, 255}},
                                  true);
}

TEST(GlyphCells, TranslucentSpansBlendAsThePixelFormatDoes) {
  // Alphas from the faintest to the nearly opaque, colour bytes up to the
  // alpha (premultiplied), half of a stamp's fill among them.
  CheckSpansAgainstThePixelFormat({{127, 75, 90, 128},
                                   {1, 0, 1, 1},
                                   {254, 0, 254, 254},
                                   {0, 0, 0, 77},
                                   {200, 13, 199, 200},
                                   {30, 30, 30, 31},
                                   {2, 1, 0, 3},
                                   {101, 0, 250, 251}},
                                  false);
}

TEST(GlyphCells, PlacementRoundsToTheNearestQuarterPixel) {
  struct Case {
    double tx, ty;
    Int32 x, y, px, py;
  } cases[] = {
      {10.0, 20.0, 10, 20, 0, 0},     {10.25, 20.5, 10, 20, 1, 2},  {10.3, 20.74, 10, 20, 1, 3},
      {10.9, 20.88, 11, 21, 0, 0},    {-0.1, -0.2, 0, -1, 0, 3},    {-3.75, -0.5, -4, -1, 1, 2},
      {0.124, 0.126, 0, 0, 0, 1},     {1e7 + 0.5, 3, 10000000, 3, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.tx) + " " + std::to_string(c.ty));
    GlyphCellCache::Placement at;
    ASSERT_TRUE(GlyphCellCache::Place(c.tx, c.ty, at));
    EXPECT_EQ(at.x, c.x);
    EXPECT_EQ(at.y, c.y);
    EXPECT_EQ(at.phase_x, c.px);
    EXPECT_EQ(at.phase_y, c.py);
    // The place never lies more than 1/8 pixel from the translation.
    EXPECT_LE(std::fabs(at.x + at.phase_x / 4.0 - c.tx), 0.125 + 1e-9);
    EXPECT_LE(std::fabs(at.y + at.phase_y / 4.0 - c.ty), 0.125 + 1e-9);
  }
  GlyphCellCache::Placement at;
  EXPECT_FALSE(GlyphCellCache::Place(1e12, 0, at));
  EXPECT_FALSE(GlyphCellCache::Place(0, std::nan(""), at));
  EXPECT_FALSE(GlyphCellCache::Place(-INFINITY, 0, at));
}

TEST(GlyphCells, CellsAreTheConvertersRowsAtTheirPlace) {
  // Matrices of glyphs on a page (y flipped), rotated and skewed, at every
  // phase; both fill rules (the hole counts only for even-odd here since
  // both contours run the same way).
  const GlyphOutline g = MakeOutline();
  const double s = 12.0 / 1000;
  struct M {
    double a, b, c, d;
  } linear[] = {{s, 0, 0, -s},         {0.5 * s, 0, 0, -0.5 * s}, {0, s, s, 0},
                {s, 0, 0.25 * s, -s}, {2 * s, 0, 0, -3 * s},     {5 * s, 0, 0, -5 * s}};
  GlyphCellCache cache;
  AGG::ScanlineRasterizer gamma_source;
  cache.UseGamma(gamma_source);
  for (const M& l : linear)
    for (int px = 0; px < 4; ++px)
      for (int py = 0; py < 4; ++py)
        for (bool even_odd : {false, true}) {
          SCOPED_TRACE(::testing::Message() << l.a << " " << l.b << " " << l.c << " " << l.d << " phase " << px
                                            << "," << py << " even-odd " << even_odd);
          const Common::Matrix2D m(l.a, l.b, l.c, l.d, 37 + px / 4.0, 41 + py / 4.0);
          GlyphCellCache::Placement at;
          ASSERT_TRUE(GlyphCellCache::Place(m.m_h, m.m_v, at));
          const GlyphCells* cells = cache.Get(g, m, at, even_odd);
          ASSERT_NE(cells, nullptr);
          const AGG::test::CoverMap want = Direct(g, m, even_odd);
          EXPECT_EQ(FromCells(*cells, at), want);
          // Packed on their second paint, not on their first.
          EXPECT_EQ(cache.PackedForPaint(*cells), nullptr);
          EXPECT_FALSE(cells->packed);
          const size_t bytes = cache.Bytes();
          EXPECT_EQ(cache.PackedForPaint(*cells), cells);
          EXPECT_GT(cache.Bytes(), bytes);
          EXPECT_EQ(FromPackedCells(*cells, at), want);
          Int32 x1 = want.begin()->first.first, x2 = x1, y1 = want.begin()->first.second, y2 = y1;
          for (const auto& [pixel, cover] : want) {
            x1 = std::min(x1, pixel.first);
            x2 = std::max(x2, pixel.first);
            y1 = std::min(y1, pixel.second);
            y2 = std::max(y2, pixel.second);
          }
          EXPECT_EQ(cells->min_x + at.x, x1);
          EXPECT_EQ(cells->max_x + at.x, x2);
          EXPECT_EQ(cells->min_y + at.y, y1);
          EXPECT_EQ(cells->max_y + at.y, y2);
          // Spans that touch are kept as one, unless one of them is a
          // solid run too long to spell out.
          for (const GlyphCells::Row& row : cells->rows)
            for (UInt32 i = row.first + 1; i < row.first + row.count; ++i) {
              const GlyphCells::Span &a = cells->spans[i - 1], &b = cells->spans[i];
              if (a.x + std::abs(a.len) == b.x)
                EXPECT_TRUE(-a.len > GlyphCells::kJoinedSolidRun || -b.len > GlyphCells::kJoinedSolidRun)
                    << "row " << row.y << " at " << b.x;
            }
        }
  EXPECT_EQ(cache.Builds(), cache.Count());
}

TEST(GlyphCells, OutlineHashTellsNearOutlinesApart) {
  // Outlines of every operator count from 0 to 40 (every tail of the word
  // steps) and point count 0 to 21, each changed in one place: one
  // operator, one bit of one point, or x and y of one point swapped. Every
  // variant must hash apart from the plain outline of its size; equal
  // outlines hash alike.
  size_t variants = 0;
  for (size_t n_ops = 0; n_ops <= 40; ++n_ops) {
    for (size_t n_pts = 0; n_pts <= 21; n_pts += (n_ops % 3 == 0 ? 1 : 7)) {
      std::vector<Byte> ops(n_ops);
      std::vector<double> pts(n_pts);
      for (size_t i = 0; i < n_ops; ++i) ops[i] = static_cast<Byte>(1 + i % 5);
      for (size_t i = 0; i < n_pts; ++i) pts[i] = 10.25 * static_cast<double>(i) + 3;
      const UInt64 plain = OutlineHash(ops, pts);
      ASSERT_EQ(plain, OutlineHash(std::vector<Byte>(ops), std::vector<double>(pts)));
      for (size_t i = 0; i < n_ops; ++i) {
        std::vector<Byte> o = ops;
        o[i] = static_cast<Byte>(o[i] ^ 0x40);
        EXPECT_NE(plain, OutlineHash(o, pts)) << n_ops << " ops, operator " << i;
        ++variants;
      }
      for (size_t i = 0; i < n_pts; ++i) {
        for (int bit : {0, 31, 52, 63}) {
          std::vector<double> p = pts;
          UInt64 u = 0;
          std::memcpy(&u, &p[i], 8);
          u ^= UInt64{1} << bit;
          std::memcpy(&p[i], &u, 8);
          EXPECT_NE(plain, OutlineHash(ops, p)) << n_pts << " points, point " << i << " bit " << bit;
          ++variants;
        }
        if (i + 1 < n_pts && i % 2 == 0) {
          std::vector<double> p = pts;
          std::swap(p[i], p[i + 1]);
          EXPECT_NE(plain, OutlineHash(ops, p)) << n_pts << " points, pair " << i << " swapped";
        }
      }
      if (n_ops > 0 || n_pts > 0) {
        // An operator moved into the points' place: sizes count.
        std::vector<Byte> fewer(ops.begin(), ops.end() - (n_ops > 0 ? 1 : 0));
        std::vector<double> more = pts;
        more.push_back(0);
        EXPECT_NE(plain, OutlineHash(fewer, more)) << n_ops << " ops, " << n_pts << " points";
      }
    }
  }
  EXPECT_GT(variants, 1000u);
}

TEST(GlyphCells, EqualOutlinesShareCellsAndCollidingHashesDoNot) {
  GlyphCellCache cache;
  AGG::ScanlineRasterizer gamma_source;
  cache.UseGamma(gamma_source);
  const Common::Matrix2D m(0.02, 0, 0, -0.02, 5, 15);
  GlyphCellCache::Placement at;
  ASSERT_TRUE(GlyphCellCache::Place(m.m_h, m.m_v, at));
  const GlyphOutline a = MakeOutline();
  const GlyphOutline copy = MakeOutline();  // another font's equal glyph
  ASSERT_NE(cache.Get(a, m, at, false), nullptr);
  ASSERT_NE(cache.Get(copy, m, at, false), nullptr);
  EXPECT_EQ(cache.Builds(), 1u);
  // Another phase or size is another entry.
  GlyphCellCache::Placement shifted = at;
  shifted.phase_x = (at.phase_x + 1) % 4;
  ASSERT_NE(cache.Get(a, m, shifted, false), nullptr);
  ASSERT_NE(cache.Get(a, Common::Matrix2D(0.03, 0, 0, -0.03, 5, 15), at, false), nullptr);
  EXPECT_EQ(cache.Builds(), 3u);
  // A smaller outline that claims the same hash gets cells of its own.
  GlyphOutline small = MakeOutline(300);
  small.hash = a.hash;
  const GlyphCells* cs = cache.Get(small, m, at, false);
  ASSERT_NE(cs, nullptr);
  EXPECT_EQ(cache.Builds(), 4u);
  EXPECT_EQ(FromCells(*cs, at), Direct(small, m, false));
  EXPECT_EQ(FromCells(*cache.Get(a, m, at, false), at), Direct(a, m, false));
  EXPECT_EQ(cache.Builds(), 4u);
}

TEST(GlyphCells, AnOutlineFlattenedForOnePhaseServesTheOthersOfItsMatrixAndContentOnly) {
  // The cells of every phase after the first come from the outline's
  // kept flattened points: when the same outline object is drawn through
  // another matrix, or holds other content (a table slot read again), the
  // cells must still be the converter's rows for what it holds now.
  GlyphCellCache cache;
  AGG::ScanlineRasterizer gamma_source;
  cache.UseGamma(gamma_source);
  GlyphOutline g = MakeOutline();
  const auto check = [&](const Common::Matrix2D& m, int phase_x, int phase_y) {
    const Common::Matrix2D placed(m.m_a, m.m_b, m.m_c, m.m_d, 9 + phase_x / 4.0, 7 + phase_y / 4.0);
    GlyphCellCache::Placement at;
    ASSERT_TRUE(GlyphCellCache::Place(placed.m_h, placed.m_v, at));
    const GlyphCells* cells = cache.Get(g, placed, at, false);
    ASSERT_NE(cells, nullptr);
    // The rows relative to the whole pixel, as the converter gives them
    // for the outline at the phase alone.
    const Common::Matrix2D local(m.m_a, m.m_b, m.m_c, m.m_d, phase_x / 4.0, phase_y / 4.0);
    EXPECT_EQ(FromCells(*cells, GlyphCellCache::Placement()), Direct(g, local, false));
  };
  const Common::Matrix2D small(0.02, 0, 0, -0.02, 0, 0), large(0.05, 0, 0.01, -0.05, 0, 0);
  check(small, 0, 0);
  check(small, 3, 1);
  check(large, 2, 2);
  check(small, 1, 3);
  // Other content in the same object, under the matrix it was last drawn
  // through.
  GlyphOutline other = MakeOutline(450);
  g.ops = other.ops;
  g.points = other.points;
  g.box = other.box;
  g.hash = other.hash;
  g.memo = GlyphOutline::CellMemo();
  check(small, 2, 0);
  check(small, 0, 2);
  // A path that opens with a curve starts at the origin of the cells'
  // pixel, which does not move with the phase.
  GlyphOutline curve_first;
  curve_first.ops = {3, 2, 6};
  curve_first.points = {100, 0, 400, 300, 600, 600, 0, 600};
  curve_first.box = Common::Rect(0, 0, 600, 600);
  curve_first.has_outline = true;
  curve_first.hash = OutlineHash(curve_first.ops, curve_first.points);
  g = curve_first;
  check(small, 0, 0);
  check(small, 3, 2);
}

TEST(GlyphCells, GammaChangesDropTheCellsAndEmptyGlyphsGiveNone) {
  GlyphCellCache cache;
  const GlyphOutline g = MakeOutline();
  const Common::Matrix2D m(0.02, 0, 0, -0.02, 5.5, 15.25);
  GlyphCellCache::Placement at;
  ASSERT_TRUE(GlyphCellCache::Place(m.m_h, m.m_v, at));
  // No gamma given yet: nothing is made.
  EXPECT_EQ(cache.Get(g, m, at, false), nullptr);
  AGG::ScanlineRasterizer linear;
  cache.UseGamma(linear);
  ASSERT_NE(cache.Get(g, m, at, false), nullptr);
  cache.UseGamma(linear);
  EXPECT_EQ(cache.Count(), 1u);
  Int32 table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<Int32>(std::lround(255 * std::sqrt(i / 255.0)));
  AGG::ScanlineRasterizer curved;
  curved.SetGammaTable(table);
  cache.UseGamma(curved);
  EXPECT_EQ(cache.Count(), 0u);
  const GlyphCells* cells = cache.Get(g, m, at, false);
  ASSERT_NE(cells, nullptr);
  EXPECT_EQ(FromCells(*cells, at), Direct(g, m, false, table));
  // A flat outline covers nothing.
  GlyphOutline flat;
  flat.ops = {1, 2, 2, 6};
  flat.points = {0, 0, 100, 0, 200, 0};
  flat.box = Common::Rect(0, 0, 200, 0);
  flat.has_outline = true;
  flat.hash = OutlineHash(flat.ops, flat.points);
  EXPECT_EQ(cache.Get(flat, m, at, false), nullptr);
  EXPECT_EQ(cache.Get(flat, m, at, false), nullptr);
}

TEST(GlyphCells, TheCacheStaysWithinItsByteBudget) {
  GlyphCellCache cache;
  AGG::ScanlineRasterizer gamma_source;
  cache.UseGamma(gamma_source);
  const GlyphOutline g = MakeOutline();
  GlyphCellCache::Placement at;
  size_t most = 0, built = 0, first_drop = 0;
  // Sizes from 30 pixels up: each a new entry of some kilobytes (fewer on
  // a 32-bit build), until the cache has gone on for a while after it
  // first let entries go.
  while (built < 40000 && (first_drop == 0 || built < first_drop + 2000)) {
    const double s = 0.05 + static_cast<double>(built) * 0.0000083;
    const Common::Matrix2D m(s, 0, 0, -s, 3, 70);
    ASSERT_TRUE(GlyphCellCache::Place(m.m_h, m.m_v, at));
    ASSERT_NE(cache.Get(g, m, at, false), nullptr);
    ++built;
    most = std::max(most, cache.Bytes());
    if (first_drop == 0 && cache.Count() < built) first_drop = built;
  }
  EXPECT_NE(first_drop, 0u);
  EXPECT_LE(most, GlyphCellCache::kMaxBytes);
  EXPECT_LT(cache.Count(), built);
  EXPECT_EQ(cache.Builds(), built);
}

// Pages drawn with and without the option.
constexpr Int32 kSize = 40;

const std::string kResources =
    "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> "
    "/F2 << /Type /Font /Subtype /Type1 /BaseFont /Times-Bold >> "
    "/F3 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >> "
    "/ExtGState << /Half << /ca 0.5 >> >> >>";

std::vector<Byte> Draw(const std::string& content, bool cells, PageRenderContext* shared = nullptr,
                       GlyphCellCache** used = nullptr) {
  std::vector<Byte> pixels(kSize * kSize * 4, 255);
  test::OnePageDoc d = test::MakePage({content}, kResources, {}, "/MediaBox [0 0 40 40]");
  PageRenderContext own;
  PageRenderContext& ctx = shared ? *shared : own;
  EXPECT_TRUE(ctx.SetRasterizerOption("glyph cells", cells ? "true" : "false"));
  const Common::Matrix2D device(1, 0, 0, -1, 0, kSize);
  if (!ctx.Initialize(pixels.data(), kSize, kSize, kSize * 4, device, Common::Rect(0, 0, kSize, kSize), nullptr))
    return pixels;
  ElementReader reader;
  reader.Begin(d.page, nullptr);
  ctx.RenderAll(reader);
  reader.End();
  if (used) *used = ctx.glyph_cells.get();
  return pixels;
}

struct Difference {
  int most = 0;
  double ink_a = 0, ink_b = 0;
};

Difference Compare(const std::vector<Byte>& a, const std::vector<Byte>& b) {
  Difference d;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    d.most = std::max(d.most, std::abs(a[i] - b[i]));
    if (i % 4 == 1) {
      d.ink_a += (255 - a[i]) / 255.0;
      d.ink_b += (255 - b[i]) / 255.0;
    }
  }
  return d;
}

TEST(GlyphCells, PagesMatchTheScanConvertedGlyphs) {
  // Text origins on quarter pixels draw the very same pixels; elsewhere a
  // glyph moves by at most 1/8 pixel, so edge pixels change a little and
  // the ink stays the same. Where the cache does not apply (the clip box
  // cuts a glyph, a clip path, stroked or clipping text, a soft colour
  // through a pattern) the pixels are those of the path fill.
  struct Case {
    const char* name;
    std::string content;
    int most;     // largest channel difference allowed
    bool cached;  // drawn from cells at all
  } cases[] = {
      // Courier's advances are 0.6 of the size: whole pixels at 10 and 5.
      {"quarter pixels", "1 0 0 rg BT /F3 10 Tf 2.25 20.5 Td (Hamburg) Tj 0.5 -10 Td 5 Tf (fjord quiz) Tj ET", 0, true},
      {"transparent fill", "/Half gs 0 0 1 rg BT /F3 10 Tf 3 30 Td (abc) Tj ET", 0, true},
      {"cut by the clip box", "0 0 1 rg 0 0 20 40 re W n BT /F1 14 Tf 12 10 Td (WWW) Tj ET", 0, false},
      {"clip path", "0 0 1 rg 2 2 m 38 2 l 20 38 l h W n BT /F1 10 Tf 4 18 Td (OOOO) Tj ET", 0, false},
      {"stroked text", "1 0 0 RG 0.3 w BT /F1 12 Tf 1 Tr 2.3 12.1 Td (Ag) Tj ET", 0, false},
      {"fill and stroke", "1 0 0 RG 0 0 1 rg 0.3 w BT /F1 12 Tf 2 Tr 2.3 12.1 Td (Ag) Tj ET", 0, false},
      {"big glyph", "BT /F1 90 Tf -5 2 Td (g) Tj ET", 0, false},
      {"any place", "0 0 0 rg BT /F1 8 Tf 1.37 30.11 Td (The quick brown) Tj 0.13 -9.7 Td (fox jumps) Tj ET", 200, true},
      {"rotated", "0 0 0 rg BT 0.8 0.6 -0.6 0.8 10.2 5.3 Tm /F2 9 Tf (Rotate) Tj ET", 200, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Byte> off = Draw(c.content, false);
    PageRenderContext ctx;
    GlyphCellCache* cache = nullptr;
    const std::vector<Byte> on = Draw(c.content, true, &ctx, &cache);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->Builds() > 0, c.cached);
    const Difference d = Compare(off, on);
    EXPECT_GT(d.ink_a, 1.0);
    EXPECT_LE(d.most, c.most);
    EXPECT_NEAR(d.ink_a, d.ink_b, 0.02 * d.ink_a + 0.5);
  }
}

TEST(GlyphCells, OnlyTheOptionTurnsTheCacheOnAndItOutlivesPages) {
  PageRenderContext ctx;
  EXPECT_EQ(ctx.glyph_cells, nullptr);
  EXPECT_FALSE(ctx.SetRasterizerOption("glyph cells", "maybe"));
  GlyphCellCache* cache = nullptr;
  // Courier at 10 points: every glyph on the same phase.
  const std::string text = "0 0 0 rg BT /F3 10 Tf 2 20 Td (abcabc) Tj ET";
  Draw(text, true, &ctx, &cache);
  ASSERT_NE(cache, nullptr);
  const UInt64 builds = cache->Builds();
  EXPECT_EQ(builds, 3u);
  // The next page (another document, other font objects) finds its glyphs.
  Draw(text, true, &ctx, &cache);
  EXPECT_EQ(cache->Builds(), builds);
  EXPECT_TRUE(ctx.SetRasterizerOption("Glyph Cells", "f"));
  EXPECT_EQ(ctx.glyph_cells, nullptr);
}

// A fill of a polygon of 5,000 points: more numbers than the cache keeps.
std::string ManyPoints() {
  std::string c = "0 0 1 rg 20 20 m";
  for (int i = 0; i < 5000; ++i) {
    const double a = i * 6.283185307179586 / 5000, r = i % 2 ? 15 : 12;
    c += " " + std::to_string(20 + r * std::cos(a)) + " " + std::to_string(20 + r * std::sin(a)) + " l";
  }
  return c + " h f";
}

TEST(GlyphCells, PathsFromCellsMatchTheConverter) {
  // Whole-point coordinates at 72 dpi: the phase is exact, so the pixels
  // are the stroker's and the converter's own, also where the clip box cuts
  // the shape on a 1/64 pixel. Where the cache does not apply the path is
  // drawn as before.
  struct Case {
    const char* name;
    std::string content;
    int most;
    int cached;  // 1 from cells, 0 not, -1 either
    bool grid_fit = false;
  } cases[] = {
      {"fill", "0 0 1 rg 5 5 m 30 8 l 20 30 l h f", 0, true},
      {"even-odd fill", "0 0 1 rg 5 5 30 30 re 10 10 10 10 re f*", 0, true},
      {"curved fill", "0 0 1 rg 5 20 m 5 40 35 40 35 20 c 35 0 5 0 5 20 c f", 0, true},
      {"fill cut by the clip box", "0.25 0.5 39.5 20.25 re W n 0 0 1 rg 2 2 m 38 4 l 20 38 l h f", 0, true},
      {"retraced fill", "0 0 1 rg 5 5 m 30 5 l 5 5 l h 5 10 m 30 30 l 30 10 l h f", 0, -1},
      {"fill of many points", ManyPoints(), 0, false},
      {"fill the hinter moves", "0 0 1 rg 5.3 5.2 25.1 0.45 re 6.6 9.1 0.35 20 re f", 0, true},
      {"moved fill cut by the clip box", "0.25 0.5 39.5 20.25 re W n 0 0 1 rg 0.1 12.3 39.8 0.4 re f", 0, false},
      {"fill under a clip path", "2 2 m 38 2 l 20 38 l h W n 0 0 1 rg 1 1 38 30 re f", 0, false},
      {"box", "1 0 0 RG 2 w 5 5 20 12 re S", 0, true},
      {"hairline and dashes", "0 0 1 RG 0 w 3 3 m 30 20 l S 1.5 w [3 2] 1 d 1 J 4 30 m 36 30 l S", 0, true},
      {"joins and caps", "0 g 3 w 1 j 2 J 8 8 m 20 30 l 32 8 l S 0 j 10 M 6 36 m 20 33 l 34 36 l S", 0, true},
      {"fill and stroke", "0 0 1 rg 1 0 0 RG 1 w 6 6 m 30 10 l 18 30 l h B", 0, true},
      {"cut by the clip box", "0.25 0.5 39.5 20.25 re W n 1 0 0 RG 3 w 1 1 38 30 re S", 0, true},
      {"cut off the grid", "0.3 0.7 39.1 20.1 re W n 1 0 0 RG 3 w 1 1 38 30 re S", 80, true},
      {"transparent stroke", "/Half gs 0 0 1 RG 4 w 10 10 m 30 30 l S", 0, true},
      {"clip path", "2 2 m 38 2 l 20 38 l h W n 1 0 0 RG 3 w 1 1 38 30 re S", 0, false},
      {"too large", "5 0 0 5 0 0 cm 1 0 0 RG 0.5 w 1 1 37 37 re S", 0, false},
      {"grid fitted", "1 0 0 RG 0.5 w 5 5 20 12 re S", 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageRenderContext plain;
    plain.SetGridFit(c.grid_fit);
    const std::vector<Byte> off = Draw(c.content, false, &plain);
    PageRenderContext ctx;
    ctx.SetGridFit(c.grid_fit);
    GlyphCellCache* cache = nullptr;
    const std::vector<Byte> on = Draw(c.content, true, &ctx, &cache);
    ASSERT_NE(cache, nullptr);
    if (c.cached >= 0) EXPECT_EQ(cache->Builds() > 0, c.cached == 1);
    const Difference d = Compare(off, on);
    EXPECT_GT(d.ink_a, 1.0);
    EXPECT_LE(d.most, c.most);
    EXPECT_NEAR(d.ink_a, d.ink_b, 0.02 * d.ink_a + 0.5);
  }
}

TEST(GlyphCells, AStrokeIsMadeOncePerShapeAndPhase) {
  // Three equal boxes moved by the matrix (as appearances are placed), two
  // on the same phase; a wider line and a dashed one are shapes of their
  // own, each with the stroker's pixels.
  // (A miter limit of 2 keeps the strokes' reach inside the page, so that
  // no clip box takes part.)
  const std::string boxes =
      "0 0 1 RG 1 w 2 M q 1 0 0 1 5 5 cm 0 0 10 6 re S Q q 1 0 0 1 23 5 cm 0 0 10 6 re S Q "
      "q 1 0 0 1 5.25 18 cm 0 0 10 6 re S Q q 1 0 0 1 23 18 cm 2 w 0 0 10 6 re S Q "
      "q 1 0 0 1 5 28 cm [2 1] 0 d 0 0 10 6 re S Q";
  PageRenderContext ctx;
  GlyphCellCache* cache = nullptr;
  const std::vector<Byte> on = Draw(boxes, true, &ctx, &cache);
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->Builds(), 4u);
  EXPECT_EQ(Compare(Draw(boxes, false), on).most, 0);
}

}  // namespace
