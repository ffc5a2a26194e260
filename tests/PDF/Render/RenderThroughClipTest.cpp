// Fills through the clip: scenes into 64 x 64 BGRA and CMYKA pages checked
// against the exact coverages, the drivers' state handling, abort polling,
// clip analysis, image slices sharing an edge, and hostile input.
#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "../ColorTestSupport.h"
#include "PDF/ElementBuilder.h"
#include "PDF/Render/ClipPathElement.h"
#include "PDF/Render/RenderThroughClip.h"
#include "PDF/Render/Scanline/ClippedRasterizer.h"
#include "RenderTestSupport.h"

namespace zel {
namespace PDF {
namespace {

using AGG::test::ClippedArea;
using AGG::test::Polygon;
using AGG::test::Rectangle;
using Bytes = std::vector<Byte>;

constexpr UInt32 kSize = 64;

struct Scene {
  Bytes pixels;
  AGG::RenderingBuffer rbuf;
  ClipRenderContext ctx;
  PlateList plates;
  UInt32 channels;
  explicit Scene(UInt32 ch) : pixels(kSize * kSize * (ch + 1)), channels(ch) {
    rbuf.Attach(pixels.data(), kSize, kSize, static_cast<Int32>(kSize * (ch + 1)));
    ctx.Attach(&rbuf, ch);
    ctx.pixf.SetPlateList(&plates);
  }
  Byte Alpha(UInt32 x, UInt32 y) const { return pixels[(y * kSize + x) * (channels + 1) + channels]; }
  Byte Channel(UInt32 x, UInt32 y, UInt32 c) const { return pixels[(y * kSize + x) * (channels + 1) + c]; }

  // An opaque fill of `poly` in white (BGRA) or black (CMYKA).
  void Fill(const Polygon& poly) {
    AGG::test::AddPolygon(ctx.ras, poly);
    FillDescriptor fd;
    const ColorSpace cs = channels == 3 ? ColorSpace::CreateDeviceRGB() : ColorSpace::CreateDeviceCMYK();
    const ColorPt c = channels == 3 ? ColorPt(1, 1, 1) : ColorPt(0, 0, 0, 1);
    fd.cs = &cs;
    fd.color = &c;
    RenderSolidWithClip(ctx, ctx.renderer, ctx.ras, fd);
  }
  void ClipPath(const Polygon& poly) {
    std::vector<Byte> ops;
    std::vector<double> pts;
    for (size_t i = 0; i < poly.size(); ++i) {
      ops.push_back(i ? 2 : 1);
      pts.push_back(poly[i].x);
      pts.push_back(poly[i].y);
    }
    ops.push_back(6);
    ctx.ras.Reset();
    ctx.clip.ClipPath(ops.data(), static_cast<UInt32>(ops.size()), pts.data(), static_cast<UInt32>(pts.size()),
                      ctx.ras, nullptr);
  }
  void ClipNow(const Polygon& poly) {
    ctx.ras.Reset();
    AGG::test::AddPolygon(ctx.ras, poly);
    ctx.clip.ClipRasterizer(ctx.ras, nullptr);
  }
};

// Every pixel of the page against 255 x (coverage of the fill) x (coverage
// of each clip path), the fill first cut to `rect`.
void ExpectScene(const Scene& s, const Polygon& fill, const Common::Rect& rect, const std::vector<Polygon>& clips) {
  int worst = 0;
  for (UInt32 y = 0; y < kSize; ++y) {
    for (UInt32 x = 0; x < kSize; ++x) {
      const double x0 = std::max<double>(x, rect.x1), y0 = std::max<double>(y, rect.y1);
      const double x1 = std::min<double>(x + 1, rect.x2), y1 = std::min<double>(y + 1, rect.y2);
      double f = x0 < x1 && y0 < y1 ? std::fabs(ClippedArea(fill, x0, y0, x1, y1)) : 0;
      for (const Polygon& c : clips) f *= std::fabs(ClippedArea(c, x, y, x + 1, y + 1));
      const int want = static_cast<int>(std::lround(255 * std::min(1.0, f)));
      const int got = s.Alpha(x, y);
      worst = std::max(worst, std::abs(got - want));
      EXPECT_NEAR(got, want, 2) << "pixel " << x << "," << y;
      if (s.channels == 4) {
        EXPECT_EQ(s.Channel(x, y, 3), 0);  // black ink, premultiplied
      }
    }
  }
  EXPECT_LE(worst, 2);
}

const Polygon kTriangle = {{3.25, 5.5}, {60.75, 12.125}, {20.5, 58.875}};
const Polygon kDiamond = {{32.3, 2.1}, {61.7, 31.9}, {32.3, 61.7}, {2.9, 31.9}};
const Polygon kSliver = {{10.5, 20.25}, {54.25, 24.75}, {50.125, 44.5}, {12.375, 40.625}};

TEST(RenderThroughClipTest, ScenesMatchTheProductOfCoverages) {
  const Common::Rect page(0, 0, kSize, kSize);
  for (const UInt32 channels : {3u, 4u}) {
    SCOPED_TRACE(channels);
    {  // A rectangle clip only: painted directly, cut by the clip box.
      Scene s(channels);
      const Common::Rect box(9.5, 7.25, 48.75, 41.5);
      s.ctx.clip.ClipRect(s.ctx.ras, box);
      EXPECT_FALSE(s.ctx.clip.HasClipShape());
      s.Fill(kTriangle);
      ExpectScene(s, kTriangle, box, {});
    }
    {  // A deferred clip path, resolved by the fill.
      Scene s(channels);
      s.ClipPath(kDiamond);
      EXPECT_EQ(s.ctx.clip.DeferredCount(), 1u);
      s.Fill(kTriangle);
      EXPECT_EQ(s.ctx.clip.DeferredCount(), 0u);
      ExpectScene(s, kTriangle, page, {kDiamond});
    }
    {  // A clip intersected at once, then nested levels.
      Scene s(channels);
      s.ctx.clip.Save();
      s.ClipNow(kDiamond);
      s.ctx.clip.Save();
      s.ClipPath(kSliver);
      s.Fill(kTriangle);
      ExpectScene(s, kTriangle, page, {kDiamond, kSliver});
      // Back to the diamond alone: a second fill on a clean page.
      s.ctx.clip.Restore(s.ctx.ras);
      std::fill(s.pixels.begin(), s.pixels.end(), Byte{0});
      s.Fill(kTriangle);
      ExpectScene(s, kTriangle, page, {kDiamond});
      s.ctx.clip.Restore(s.ctx.ras);
      std::fill(s.pixels.begin(), s.pixels.end(), Byte{0});
      s.Fill(kTriangle);
      ExpectScene(s, kTriangle, page, {});
    }
    // Aliased painting: every pixel that both the fill and the clip touch
    // at full cover, however little each covers of it, as an aliased fill
    // without a clip draws every pixel it touches. The second scene meets
    // at pixel (9, 19), of which each shape covers a twentieth.
    const Polygon kEdgeX = {{9.95, -10}, {9.95, 80}, {60, 35}};
    const Polygon kEdgeY = {{-10, 19.95}, {80, 19.95}, {35, 80}};
    for (const auto& [fill, clip] : {std::pair{kTriangle, kDiamond}, std::pair{kEdgeX, kEdgeY}}) {
      Scene s(channels);
      s.ClipPath(clip);
      s.ctx.antialias = false;
      s.Fill(fill);
      for (UInt32 y = 0; y < kSize; ++y)
        for (UInt32 x = 0; x < kSize; ++x) {
          const double f = std::fabs(ClippedArea(fill, x, y, x + 1, y + 1));
          const double c = std::fabs(ClippedArea(clip, x, y, x + 1, y + 1));
          // Areas too small to be sure of a non-zero cover are not judged.
          if (f == 0 || c == 0) EXPECT_EQ(s.Alpha(x, y), 0) << "pixel " << x << "," << y;
          else if (f >= 0.01 && c >= 0.01) EXPECT_EQ(s.Alpha(x, y), 255) << "pixel " << x << "," << y;
        }
    }
  }
}

TEST(RenderThroughClipTest, StateIsAtRestAfterEveryFill) {
  Scene s(4);
  s.ctx.pixf.m_overprint_sim = true;
  test::ColorDoc doc;
  doc.Object(10,
             "[/DeviceN [/Cyan /Spot] /DeviceCMYK 11 0 R << /Colorants << /Spot [/Separation /Spot /DeviceCMYK "
             "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 1 0] /N 1 >>] >> >>]");
  doc.Stream(11, "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]", "{ pop pop 0 0 0 0 }");
  doc.Open();
  const ColorSpace devn(doc.Get(10));
  ElementBuilder builder;
  Element* e = builder.CreateRect(0, 0, 1, 1);
  GState* gs = e->GetGState();
  gs->SetOverprintMode(1);
  const ColorPt tints(0.5, 1.0);
  FillDescriptor fd;
  fd.gs = gs;
  fd.cs = &devn;
  fd.color = &tints;
  fd.overprint = true;
  AGG::test::AddPolygon(s.ctx.ras, Rectangle(2, 2, 10, 10));
  RenderSolidWithClip(s.ctx, s.ctx.renderer, s.ctx.ras, fd);
  // The fill named the cyan process plate and the spot plate and painted
  // its tints: cyan in the process channel, the spot in its plane.
  ASSERT_EQ(s.plates.Count(), 2u);
  EXPECT_EQ(s.Channel(5, 5, 0), 255 - 127);
  EXPECT_EQ(s.plates[1].Plane()[5 * kSize + 5], 255);
  const auto at_rest = [&] {
    EXPECT_FALSE(s.ctx.pixf.m_overprint);
    EXPECT_EQ(s.ctx.pixf.m_overprint_mode, 0);
    EXPECT_EQ(s.ctx.pixf.m_paint_kind, kPaintProcessBgra);
    EXPECT_EQ(s.ctx.pixf.m_source_components, -1);
    EXPECT_TRUE(s.ctx.pixf.m_plate_planes.empty());
    EXPECT_TRUE(s.ctx.pixf.m_all_plates_off);
  };
  at_rest();
  // An empty colour space handle throws through the driver; the state is
  // back at rest all the same.
  const ColorSpace empty;
  fd.cs = &empty;
  AGG::test::AddPolygon(s.ctx.ras, Rectangle(2, 2, 10, 10));
  EXPECT_THROW(RenderSolidWithClip(s.ctx, s.ctx.renderer, s.ctx.ras, fd), Common::Exception);
  at_rest();
}

// A generator that counts rows and can order vertices.
struct RowCounter {
  int rows = 0;
  Int32 last_y = -1;
  int arranged = 0;
  void ArrangeVertices() { ++arranged; }
  void Generate(Byte* colors, Int32, Int32 y, Int32 len) {
    if (y != last_y) ++rows;
    last_y = y;
    for (Int32 i = 0; i < len; ++i) {
      Byte* c = colors + size_t(i) * kColorRecordBytes;
      c[0] = c[1] = c[2] = 0;
      c[3] = 255;
    }
  }
};

TEST(RenderThroughClipTest, AbortPolling) {
  const Byte abort = 1;
  {
    // Direct painting: a solid fill and an unpolled tile paint everything,
    // a polled one and the Gouraud family stop after one row.
    Scene s(3);
    s.ctx.abort_flag = &abort;
    s.Fill(Rectangle(0, 0, 10, 10));
    EXPECT_EQ(s.Alpha(5, 9), 255);
    RowCounter gen;
    AGG::test::AddPolygon(s.ctx.ras, Rectangle(0, 0, 10, 10));
    RenderTileThroughClip(s.ctx, s.ctx.renderer, gen, false, nullptr, 3, false, s.ctx.ras, nullptr);
    EXPECT_EQ(gen.rows, 10);
    RowCounter polled;
    AGG::test::AddPolygon(s.ctx.ras, Rectangle(0, 0, 10, 10));
    RenderTileThroughClip(s.ctx, s.ctx.renderer, polled, true, nullptr, 3, false, s.ctx.ras, nullptr);
    EXPECT_EQ(polled.rows, 1);
    RowCounter gouraud;
    AGG::test::AddPolygon(s.ctx.ras, Rectangle(0, 0, 10, 10));
    RenderGouraudThroughClip(s.ctx, s.ctx.ras, s.ctx.renderer, gouraud, nullptr, nullptr);
    EXPECT_EQ(gouraud.rows, 1);
    EXPECT_EQ(gouraud.arranged, 1);
  }
  {
    // Through the clip the dispatcher stops at its first poll point.
    Scene s(3);
    s.ClipPath(Rectangle(0.5, 0.5, 20.5, 20.5));
    s.ctx.abort_flag = &abort;
    RowCounter gen;
    AGG::test::AddPolygon(s.ctx.ras, Rectangle(0, 0, 10, 10));
    RenderShadingThroughClip(s.ctx, gen, true, false, nullptr, nullptr, 1, nullptr);
    EXPECT_EQ(gen.rows, 1);
    EXPECT_EQ(gen.arranged, 1);
  }
}

TEST(RenderThroughClipTest, ClipAnalysisMarksFillsOutsideTheClip) {
  // An L-shaped clip: the fill's square (10..30)^2 has a quarter outside it,
  // all on whole pixels.
  const Polygon ell = {{0, 0}, {40, 0}, {40, 20}, {20, 20}, {20, 40}, {0, 40}};
  const struct {
    Polygon fill;
    double threshold;
    signed char before, want;
  } cases[] = {
      {Rectangle(2, 2, 18, 18), 0.0, 1, 1},     // inside the clip
      {Rectangle(10, 10, 30, 30), 0.25, 1, 1},  // a quarter outside: equal to the threshold
      {Rectangle(10, 10, 30, 30), 0.2, 1, -2},  // more than the threshold
      {Rectangle(10, 10, 30, 30), 0.2, 0, 0},   // a verdict other than 1 is not measured
  };
  for (const auto& c : cases) {
    Scene s(3);
    s.ClipPath(ell);
    s.ctx.clip_analysis = true;
    s.ctx.clip_analysis_threshold = c.threshold;
    s.ctx.z_id = 2;
    s.ctx.element_state = {1, 1, c.before};
    s.ctx.element_below[2] = {0, 1};
    s.Fill(c.fill);
    EXPECT_EQ(s.ctx.element_state[2], c.want);
    if (c.want == -2) {
      EXPECT_EQ(s.ctx.element_state[0], -7);
      EXPECT_EQ(s.ctx.element_state[1], -7);
    }
    EXPECT_GT(s.Alpha(15, 15), 0);  // the analysis never suppresses painting
  }
  // A z id beyond the verdicts is not measured.
  Scene s(3);
  s.ClipPath(ell);
  s.ctx.clip_analysis = true;
  s.ctx.z_id = 9;
  s.Fill(Rectangle(10, 10, 30, 30));
  EXPECT_TRUE(s.ctx.element_state.empty());
}

TEST(RenderThroughClipTest, ElementVerdictsMarkOnlyWhatLiesBelow) {
  ClipRenderContext ctx;
  ctx.element_state = {1, 1, -3, 1, 1};
  ctx.element_below[4] = {1, 2, 3};
  ctx.element_below[3] = {0};
  ctx.element_below[1] = {4};  // a broken link upward is not followed
  MarkElementVerdict(ctx, 4, -4);
  EXPECT_EQ(ctx.element_state, (std::vector<signed char>{-7, -7, -3, -7, -4}));
}

TEST(RenderThroughClipTest, ElementVerdictsFollowLongChainsWithoutRecursion) {
  // Each element was painted over the one before it, half a million deep.
  ClipRenderContext ctx;
  const Int32 n = 500000;
  ctx.element_state.assign(n, 0);
  for (Int32 z = 1; z < n; ++z) ctx.element_below[z] = {z - 1};
  MarkElementVerdict(ctx, n - 1, -2);
  EXPECT_EQ(ctx.element_state[n - 1], -2);
  EXPECT_EQ(std::count(ctx.element_state.begin(), ctx.element_state.end(), -7), n - 1);
}

TEST(RenderThroughClipTest, BlitAndGroupBitmaps) {
  Scene s(3);
  Bytes group(8 * 8 * 4, 0);
  for (size_t i = 0; i < group.size(); i += 4) {
    group[i + 2] = 128;  // red at half alpha
    group[i + 3] = 128;
  }
  AGG::RenderingBuffer gb(group.data(), 8, 8, 32);
  AGG::test::AddPolygon(s.ctx.ras, Rectangle(20, 20, 28, 28));
  CompositeGroupBitmap(s.ctx, gb, 3, 20, 20);
  EXPECT_EQ(s.Channel(21, 21, 2), 128);
  EXPECT_EQ(s.Alpha(27, 27), 128);
  EXPECT_EQ(s.Alpha(28, 28), 0);
}

// Paints the rows of a clipped rasterizer in one colour.
void PaintSlice(AGG::ClippedRasterizer& cr, AGG::RendererBase& ren, const Byte* color) {
  if (!cr.RewindScanlines()) return;
  AGG::Scanline sl;
  sl.Reset(cr.MinX(), cr.MaxX());
  while (cr.SweepScanline(sl)) AGG::RenderScanlineSolid<AGG::Coverage::kAA>(sl, ren, color);
}

TEST(ClippedRasterizerTest, SlicesSharingAnEdgePaintTheSeamOnce) {
  // An image quad rotated by 30 degrees, cut in two along its middle.
  const double a = 3.14159265358979 / 6, c = std::cos(a), sn = std::sin(a);
  const auto at = [&](double u, double v) { return AGG::test::Pt{32 + (u - 20) * c - (v - 20) * sn, 30 + (u - 20) * sn + (v - 20) * c}; };
  const AGG::test::Pt q0 = at(0, 0), q1 = at(40, 0), q2 = at(40, 40), q3 = at(0, 40), m1 = at(40, 20), m0 = at(0, 20);
  const double quad[8] = {q0.x, q0.y, q1.x, q1.y, q2.x, q2.y, q3.x, q3.y};
  // Top slice q0 q1 m1 m0: its edge 2 (m1 to m0) is shared and excluded.
  const double top[8] = {q0.x, q0.y, q1.x, q1.y, m1.x, m1.y, m0.x, m0.y};
  const Int32 top_kinds[4] = {0, 0, 2, 0};
  // Bottom slice m0 m1 q2 q3: its edge 0 (m0 to m1) is shared and kept.
  const double bottom[8] = {m0.x, m0.y, m1.x, m1.y, q2.x, q2.y, q3.x, q3.y};
  const Int32 bottom_kinds[4] = {0, 0, 0, 0};

  Scene s(3);
  AGG::ClippedRasterizer cr;
  cr.SetClipBox(0, 0, kSize, kSize);
  cr.SetCoverageQuad(quad);
  const Bytes half = {0, 0, 0, 128, 0};
  std::vector<Byte> color(kColorRecordBytes, 0);
  std::copy(half.begin(), half.end(), color.begin());
  cr.SetSliceQuad(top, top_kinds);
  PaintSlice(cr, s.ctx.renderer, color.data());
  cr.Reset();
  cr.SetCoverageQuad(quad);
  cr.SetSliceQuad(bottom, bottom_kinds);
  PaintSlice(cr, s.ctx.renderer, color.data());

  // Every pixel: painted once, with the whole quad's coverage (the quad
  // wound the way the coverage converter winds it: the rounding of a cover
  // depends on the winding).
  AGG::ScanlineRasterizer whole;
  whole.SetClipBox(0, 0, kSize, kSize);
  const double turn = (q1.x - q0.x) * (q2.y - q1.y) - (q1.y - q0.y) * (q2.x - q1.x);
  AGG::test::AddPolygon(whole, turn < 0 ? Polygon{q0, q1, q2, q3} : Polygon{q1, q0, q3, q2});
  const AGG::test::CoverMap cov = AGG::test::Sweep(whole);
  int painted = 0;
  for (UInt32 y = 0; y < kSize; ++y) {
    for (UInt32 x = 0; x < kSize; ++x) {
      const auto it = cov.find({static_cast<Int32>(x), static_cast<Int32>(y)});
      const UInt32 want = it == cov.end() ? 0 : AGG::Mul8(128, static_cast<UInt32>(it->second));
      EXPECT_EQ(s.Alpha(x, y), want) << x << "," << y;
      painted += s.Alpha(x, y) != 0;
    }
  }
  EXPECT_GT(painted, 1000);
}

TEST(ClippedRasterizerTest, DegenerateAndSnappedSlices) {
  AGG::ClippedRasterizer cr;
  cr.SetClipBox(2, 3, 40.5, 30);
  const double quad[8] = {5, 5, 35, 5, 35, 25, 5, 25};
  cr.SetCoverageQuad(quad);
  // A slice of no area yields no rows.
  const double flat[8] = {5, 5, 35, 5, 35, 5 + 1e-12, 5, 5 + 1e-12};
  const Int32 kinds[4] = {0, 0, 0, 0};
  cr.SetSliceQuad(flat, kinds);
  EXPECT_FALSE(cr.RewindScanlines());
  // A rectangle slice whose left edge snaps reaches the clip box's left side.
  const double rect[8] = {5, 5, 35, 5, 35, 25, 5, 25};
  const Int32 snap_left[4] = {0, 0, 0, 4};  // edge 3 runs from (5, 25) to (5, 5)
  cr.SetCoverageQuad(quad);
  cr.SetSliceQuad(rect, snap_left);
  ASSERT_TRUE(cr.RewindScanlines());
  AGG::Scanline sl;
  sl.Reset(cr.MinX(), cr.MaxX());
  ASSERT_TRUE(cr.SweepScanline(sl));
  // The coverage still ends at the quad: the first pixel is the quad's.
  EXPECT_EQ(sl.begin()->x, 5);
}

TEST(HostileInputTest, CoordinatesOutOfRangeStayBounded) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  const Polygon cases[] = {
      {{nan, 3}, {40, nan}, {10, 50}},
      {{-inf, 3}, {inf, 40}, {10, inf}},
      {{-1e12, -1e12}, {1e12, 5}, {20, 1e12}},
      {{1e12, 1e12}, {1e12 + 1, 1e12}, {1e12, 1e12 + 1}},
  };
  for (const Polygon& p : cases) {
    Scene s(3);
    s.ClipPath(p);
    s.Fill(p);
    s.ClipNow(p);
    s.Fill(kTriangle);
    // And without any clip box at all: coordinates are limited, the cells
    // by their budget.
    AGG::ScanlineRasterizer raw;
    AGG::test::AddPolygon(raw, p);
    if (raw.RewindScanlines()) {
      AGG::Scanline sl;
      sl.Reset(raw.MinX(), raw.MaxX());
      Int32 rows = 0;
      while (raw.SweepScanline(sl)) ++rows;
      EXPECT_LE(static_cast<UInt32>(rows), AGG::RasterizerCells::kMaxCells);
    }
  }
}

TEST(HostileInputTest, TenMillionSegments) {
  Scene s(3);
  s.ClipPath(kDiamond);
  const auto start = std::chrono::steady_clock::now();
  AGG::ScanlineRasterizer& ras = s.ctx.ras;
  ras.MoveTo(0, 0);
  for (UInt32 i = 0; i < 10000000; ++i) ras.LineTo((i * 7919u) % 64, (i & 1) ? 64 : 0);
  ras.ClosePolygon();
  FillDescriptor fd;
  const ColorSpace cs = ColorSpace::CreateDeviceRGB();
  const ColorPt white(1, 1, 1);
  fd.cs = &cs;
  fd.color = &white;
  RenderSolidWithClip(s.ctx, s.ctx.renderer, ras, fd);
  EXPECT_TRUE(ras.Overflowed());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 60.0);
}

TEST(HostileInputTest, FailedAllocationsThrowBadAllocation) {
  AGG::SpanAllocator alloc;
  try {
    alloc.Allocate(0xFFFFFFF0u);
    ADD_FAILURE() << "no exception";
  } catch (const Common::BadAllocException& e) {
    EXPECT_STREQ(e.GetMessage(), "Bad Allocation");
  }
  // A page too large for one plane per named plate.
  AGG::RenderingBuffer huge(nullptr, 100000, 100000, 400000);
  PixFmt pf(&huge, 3);
  PlateList plates;
  pf.SetPlateList(&plates);
  try {
    pf.GetPlateByName("Spot", ColorSpace(), 0);
    ADD_FAILURE() << "no exception";
  } catch (const Common::BadAllocException& e) {
    EXPECT_STREQ(e.GetMessage(), "Bad Allocation");
  }
  EXPECT_EQ(plates.Count(), 0u);
}

}  // namespace
}  // namespace PDF
}  // namespace zel

namespace zel {
namespace PDF {
namespace {

TEST(RenderThroughClipTest, RepeatedClipsReuseTheirShapes) {
  Scene s(3);
  for (int round = 0; round < 20; ++round) {
    s.ctx.clip.Save();
    s.ClipPath(kDiamond);
    s.ctx.clip.Save();
    s.ClipNow(kSliver);
    s.Fill(kTriangle);
    s.ctx.clip.Restore(s.ctx.ras);
    s.ctx.clip.Restore(s.ctx.ras);
  }
  EXPECT_EQ(s.ctx.clip.ShapeCount(), 0u);
  std::fill(s.pixels.begin(), s.pixels.end(), Byte{0});
  s.ctx.clip.Save();
  s.ClipPath(kDiamond);
  s.ctx.clip.Save();
  s.ClipNow(kSliver);
  s.Fill(kTriangle);
  ExpectScene(s, kTriangle, Common::Rect(0, 0, kSize, kSize), {kDiamond, kSliver});
}

}  // namespace
}  // namespace PDF
}  // namespace zel

namespace zel {
namespace PDF {
namespace {

TEST(ClippedRasterizerTest, ARowWithoutCoverageYieldsNothing) {
  // A sliver of an image whose first row covers too little for any cover:
  // the slice's first row has no coverage row of its own.
  AGG::ClippedRasterizer cr;
  cr.SetClipBox(0, 0, 20, 20);
  const double quad[8] = {5, 0, 5, 0, 5.06, 10, 5, 10};
  cr.SetCoverageQuad(quad);
  const double slice[8] = {0, 0, 10, 0, 10, 10, 0, 10};
  const Int32 kinds[4] = {0, 0, 0, 0};
  cr.SetSliceQuad(slice, kinds);
  ASSERT_TRUE(cr.RewindScanlines());
  AGG::Scanline sl;
  sl.Reset(cr.MinX(), cr.MaxX());
  std::vector<Int32> rows;
  while (cr.SweepScanline(sl)) rows.push_back(sl.Y());
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front(), 1);
  for (size_t i = 1; i < rows.size(); ++i) EXPECT_GT(rows[i], rows[i - 1]) << "row " << rows[i] << " twice";
}

}  // namespace
}  // namespace PDF
}  // namespace zel
