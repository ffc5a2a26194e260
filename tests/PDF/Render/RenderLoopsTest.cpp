// Renderers, the span buffer, the render loops and families, and the span
// generators with their interpolators.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../ColorTestSupport.h"
#include "PDF/ColorHelpers.h"
#include "PDF/Render/Scanline/RenderLoops.h"
#include "PDF/Render/Scanline/ShadingColorTable.h"
#include "PDF/Render/Scanline/SpanGenerators.h"
#include "PDF/Shading.h"
#include "RenderTestSupport.h"

namespace zel {
namespace AGG {
namespace {

using Bytes = std::vector<Byte>;
using PDF::kColorRecordBytes;

// A BGRA row buffer with a pixel format and renderers over it.
struct Row {
  Bytes pixels;
  RenderingBuffer rbuf;
  PDF::PixFmt pf;
  RendererBase ren;
  explicit Row(UInt32 width, UInt32 height = 1)
      : pixels(size_t{width} * height * 4), rbuf(pixels.data(), width, height, static_cast<Int32>(width * 4)),
        pf(&rbuf, 3), ren(&pf) {}
  Byte Alpha(UInt32 x, UInt32 y = 0) const { return pixels[(size_t{y} * rbuf.width + x) * 4 + 3]; }
};

std::vector<Byte> Color(int b, int g, int r, int a) {
  std::vector<Byte> c(kColorRecordBytes, 0);
  c[0] = static_cast<Byte>(b);
  c[1] = static_cast<Byte>(g);
  c[2] = static_cast<Byte>(r);
  c[3] = static_cast<Byte>(a);
  return c;
}

TEST(SpanAllocatorTest, GrowsInBlocksOf256) {
  SpanAllocator alloc;
  Byte* a = alloc.Allocate(300);
  EXPECT_EQ(alloc.Capacity(), 512u);
  EXPECT_EQ(alloc.Allocate(400), a);
  alloc.Allocate(513);
  EXPECT_EQ(alloc.Capacity(), 768u);
}

TEST(RendererTest, LinesAndSpansAreCutToTheBox) {
  const auto white = Color(255, 255, 255, 255);
  Row row(30);
  row.ren.SetClipBox(ClipBox{12, 0, 20, 0});
  row.ren.BlendHLine(14, 0, 10, white.data(), 255);  // ends swapped
  for (UInt32 x = 0; x < 30; ++x) EXPECT_EQ(row.Alpha(x), x >= 12 && x <= 14 ? 255 : 0) << x;
  row.ren.BlendHLine(15, 1, 18, white.data(), 255);  // a row outside the box
  EXPECT_EQ(row.Alpha(15), 0);

  // A cover run from 5 of ten pixels with the box from 8: covers 3..9.
  Row run(30);
  run.ren.SetClipBox(ClipBox{8, 0, 29, 0});
  const Byte covers[10] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
  run.ren.BlendSolidHSpan(5, 0, 10, white.data(), covers);
  EXPECT_EQ(run.Alpha(7), 0);
  EXPECT_EQ(run.Alpha(8), 40);
  EXPECT_EQ(run.Alpha(14), 100);
  EXPECT_EQ(run.Alpha(15), 0);

  // A colour span starting 3 left of the box skips three colours and covers.
  Row span(10);
  span.ren.SetClipBox(ClipBox{3, 0, 9, 0});
  std::vector<Byte> colors;
  for (int i = 0; i < 6; ++i) {
    const auto c = Color(0, 0, 0, 10 * (i + 1));
    colors.insert(colors.end(), c.begin(), c.end());
  }
  span.ren.BlendColorHSpan(0, 0, 6, colors.data(), nullptr, 255);
  EXPECT_EQ(span.Alpha(2), 0);
  EXPECT_EQ(span.Alpha(3), 40);
  EXPECT_EQ(span.Alpha(5), 60);
  // A span that ends before the box is dropped whole.
  span.ren.BlendColorHSpan(0, 0, 3, colors.data(), nullptr, 255);
  EXPECT_EQ(span.Alpha(0), 0);
}

TEST(RendererTest, MultiClipBoxesDrawOncePerBox) {
  const auto half = Color(0, 0, 0, 128);
  Row row(20, 10);
  RendererMultiClip multi(&row.pf);
  multi.AddClipBox(0, 0, 9, 9);
  multi.AddClipBox(5, 0, 14, 9);
  Scanline sl;
  sl.Reset(0, 20);
  sl.AddSpan(0, 15, 255);
  sl.Finalize(3);
  RenderScanlineSolid<Coverage::kAA>(sl, multi, half.data());
  EXPECT_EQ(row.Alpha(2, 3), 128);
  EXPECT_EQ(row.Alpha(7, 3), 192);  // twice
  EXPECT_EQ(row.Alpha(12, 3), 128);
  EXPECT_EQ(row.Alpha(16, 3), 0);
  // An empty list draws once with the base renderer's own box.
  Row one(20, 10);
  RendererMultiClip empty(&one.pf);
  RenderScanlineSolid<Coverage::kAA>(sl, empty, half.data());
  EXPECT_EQ(one.Alpha(7, 3), 128);
  EXPECT_EQ(one.Alpha(14, 3), 128);
}

// A generator that counts its calls and writes opaque gray.
struct CountingGen {
  int calls = 0;
  void Generate(Byte* colors, Int32, Int32, Int32 len) {
    ++calls;
    for (Int32 i = 0; i < len; ++i) {
      Byte* c = colors + size_t(i) * kColorRecordBytes;
      c[0] = c[1] = c[2] = 100;
      c[3] = 255;
    }
  }
};

TEST(RenderFamilyTest, CoverageRules) {
  const auto white = Color(255, 255, 255, 255);
  Scanline sl;
  sl.Reset(0, 20);
  sl.AddSpan(0, 3, 128);
  const Byte covers[3] = {0, 1, 255};
  sl.AddCells(5, 3, covers);
  sl.Finalize(0);

  Row aa(10), bin(10), spans(10);
  RenderScanlineSolid<Coverage::kAA>(sl, aa.ren, white.data());
  RenderScanlineSolid<Coverage::kBin>(sl, bin.ren, white.data());
  EXPECT_EQ(aa.Alpha(1), 128);
  EXPECT_EQ(bin.Alpha(1), 255);  // a solid run at full cover whatever its byte
  EXPECT_EQ(aa.Alpha(6), 1);
  EXPECT_EQ(bin.Alpha(5), 0);    // cover 0 stays 0
  EXPECT_EQ(bin.Alpha(6), 255);
  SpanAllocator alloc;
  CountingGen gen;
  RenderScanlineSpans<Coverage::kBin>(sl, spans.ren, alloc, gen);
  EXPECT_EQ(spans.Alpha(5), 255);  // span families: every pixel at full cover
  EXPECT_EQ(spans.Alpha(6), 255);

  // Three boxes: the generator is still called once per span.
  Row three(10);
  RendererMultiClip multi(&three.pf);
  multi.AddClipBox(0, 0, 3, 0);
  multi.AddClipBox(4, 0, 6, 0);
  multi.AddClipBox(7, 0, 9, 0);
  CountingGen counted;
  RenderScanlineSpans<Coverage::kAA>(sl, multi, alloc, counted);
  EXPECT_EQ(counted.calls, 2);
}

// The blit generator without its in-place composite: records only.
struct RecordsOnlyBlit {
  static constexpr bool kPositionOnly = true;
  BlitSpanGenerator blit;
  void Generate(Byte* colors, Int32 x, Int32 y, Int32 len) const noexcept { blit.Generate(colors, x, y, len); }
};

// A bitmap composited in place by the blit generator leaves the pixels and
// the mask value of its records, in both coverage rules, through a clip box
// that cuts its spans, in the fast state, under a soft mask and in a state
// that takes records (a group alpha), with a source of opaque, empty and
// partial runs offset from the page.
TEST(RenderFamilyTest, BlitInPlaceMatchesRecords) {
  const Int32 w = 40;
  Bytes src(static_cast<size_t>(w) * 4);
  for (Int32 i = 0; i < w; ++i) {
    const Int32 run = (i / 5) % 3;
    Byte* q = &src[4 * static_cast<size_t>(i)];
    q[3] = static_cast<Byte>(run == 0 ? 255 : run == 1 ? 0 : 40 + 7 * i);
    for (int k = 0; k < 3; ++k) q[k] = static_cast<Byte>((q[3] * (k + 1) * (i + 3) / 97) % (q[3] + 1));
  }
  RenderingBuffer sb(src.data(), static_cast<UInt32>(w), 1, w * 4);
  Bytes mask(static_cast<size_t>(w));
  for (Int32 i = 0; i < w; ++i) mask[static_cast<size_t>(i)] = static_cast<Byte>(i < 12 ? 255 : i < 20 ? 0 : 9 * i);
  Bytes group(static_cast<size_t>(w) * 2, 0);
  Scanline sl;
  sl.Reset(0, w + 4);
  Byte covers[17];
  for (int i = 0; i < 17; ++i) covers[i] = static_cast<Byte>(i % 4 == 0 ? 255 : i % 4 == 1 ? 0 : 30 * i);
  sl.AddCells(1, 17, covers);
  sl.AddSpan(18, 22, 255);
  sl.Finalize(1);
  for (int state = 0; state < 3; ++state) {
    for (const bool aa : {true, false}) {
      SCOPED_TRACE(testing::Message() << "state " << state << " aa " << aa);
      Row direct(w + 2, 2), records(w + 2, 2);
      for (Row* r : {&direct, &records}) {
        for (size_t i = 0; i < r->pixels.size(); ++i) r->pixels[i] = static_cast<Byte>((i * 53) % 256 | 0x80);
        if (state == 0) r->pf.UpdateDirectPixelKind(true);
        if (state >= 1) {
          r->pf.m_smask = mask.data();
          r->pf.m_smask_x = -1;
          r->pf.m_smask_width = w;
          r->pf.m_smask_height = 2;
          r->pf.m_smask_stride = 0;
        }
        if (state == 2) r->pf.m_group_alpha = group.data();
        r->pf.m_mask_value = 17;
        r->ren.ClipBoxToBuffer(3, 0, w - 2, 1);
      }
      BlitSpanGenerator blit;
      blit.source = &sb;
      blit.x_offset = -1;
      blit.y_offset = -1;
      RecordsOnlyBlit plain{blit};
      SpanAllocator alloc;
      if (aa) {
        RenderScanlineSpans<Coverage::kAA>(sl, direct.ren, alloc, blit);
        RenderScanlineSpans<Coverage::kAA>(sl, records.ren, alloc, plain);
      } else {
        RenderScanlineSpans<Coverage::kBin>(sl, direct.ren, alloc, blit);
        RenderScanlineSpans<Coverage::kBin>(sl, records.ren, alloc, plain);
      }
      EXPECT_EQ(direct.pixels, records.pixels);
      EXPECT_EQ(direct.pf.m_mask_value, records.pf.m_mask_value);
    }
  }
}

TEST(RenderFamilyTest, CopyMemberKeepsTheSpans) {
  Scanline in, out;
  in.Reset(0, 20);
  const Byte c3[3] = {1, 2, 3};
  in.AddCells(0, 3, c3);
  in.AddSpan(3, 4, 200);
  in.AddSpan(7, 2, 200);  // joins the solid run before it
  in.Finalize(4);
  out.Reset(0, 20);
  CopyScanline(in, out);
  ASSERT_EQ(out.NumSpans(), 2u);
  EXPECT_EQ(out.begin()[0].len, 3);
  EXPECT_EQ(out.begin()[1].len, -6);
  EXPECT_EQ(out.Y(), 4);
  // The copy member of a sink renders what it copied; an empty row nothing.
  Row row(10, 5);
  SpanAllocator alloc;
  CountingGen gen;
  SpanRendererSink<Coverage::kAA, RendererBase, CountingGen> sink(row.ren, alloc, gen);
  Scanline none;
  none.Reset(0, 20);
  none.Finalize(2);
  sink.AddSpansAndRender(none, out);
  EXPECT_EQ(gen.calls, 0);
  sink.AddSpansAndRender(in, out);
  EXPECT_EQ(gen.calls, 2);
  EXPECT_EQ(row.Alpha(4, 4), 200);
}

TEST(RenderLoopsTest, AliasedFillOfAnInvisibleShapeDrawsNothing) {
  ScanlineRasterizer ras;
  Int32 zeros[256] = {};
  ras.SetGammaTable(zeros);
  test::AddPolygon(ras, test::Rectangle(1, 1, 5, 5));
  Row row(8, 8);
  ScanlineBin bin;
  const auto white = Color(255, 255, 255, 255);
  RenderScanlinesBinSolid(ras, bin, row.ren, white.data());
  for (Byte b : row.pixels) EXPECT_EQ(b, 0);
}

// Axis-parallel shapes whose rows repeat are painted as the same shape
// sent through the cells (a held point, repeated more often than the
// converter holds segments, comes first), row by row: fast and blended
// states, translucent and opaque colours, clip boxes cutting rows and
// columns, over a background that is not plain.
TEST(RenderLoopsTest, RepeatedRowsPaintAsRowByRow) {
  const struct {
    const char* name;
    std::vector<test::Polygon> contours;
    std::vector<Byte> color;
    UInt32 const_alpha;
    ClipBox box;
  } cases[] = {
      {"opaque hairline", {test::Rectangle(5.6, 0.5, 6.4, 44.5)}, Color(0, 0, 0, 255), 255, {0, 0, 39, 47}},
      {"translucent box", {test::Rectangle(3.3, 2.7, 27.9, 31.2)}, Color(40, 80, 120, 160), 255, {0, 0, 39, 47}},
      {"cut by the box", {test::Rectangle(-2.5, -3.25, 50.5, 60.75)}, Color(0, 90, 200, 255), 255, {4, 6, 30, 40}},
      {"two columns of edges", {test::Rectangle(2.2, 1.1, 9.9, 40.4), test::Rectangle(20.5, 5.5, 21.25, 47)},
       Color(200, 10, 10, 255), 255, {0, 0, 39, 47}},
      {"not the fast state", {test::Rectangle(3.3, 2.7, 27.9, 31.2)}, Color(40, 80, 120, 200), 128, {1, 2, 35, 44}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes painted[2];
    for (int through_cells = 0; through_cells < 2; ++through_cells) {
      Row page(40, 48);
      for (size_t i = 0; i < page.pixels.size(); ++i) page.pixels[i] = static_cast<Byte>(i % 4 == 3 ? 255 : i * 7 % 251);
      page.pf.m_const_alpha = c.const_alpha;
      page.pf.m_alpha_in_colour = c.const_alpha == 255;
      page.pf.UpdateDirectPixelKind(true);
      EXPECT_EQ(page.pf.m_fast_kind != 0, c.const_alpha == 255);
      page.ren.SetClipBox(c.box);
      ScanlineRasterizer ras;
      if (through_cells) {
        const test::Pt p = c.contours.front().front();
        ras.MoveTo(p.x, p.y);
        for (UInt32 i = 0; i <= RasterizerCells::kMaxHeldSegments; ++i) ras.LineTo(p.x, p.y);
      }
      for (const test::Polygon& poly : c.contours) test::AddPolygon(ras, poly);
      Scanline sl;
      RenderScanlinesSolid<Coverage::kAA>(ras, sl, page.ren, c.color.data());
      painted[through_cells] = page.pixels;
    }
    EXPECT_EQ(painted[0], painted[1]);
  }
}

TEST(SpanGeneratorTest, BlitAndPlates) {
  Bytes src = {10, 20, 30, 200};
  RenderingBuffer sb(src.data(), 1, 1, 4);
  BlitSpanGenerator blit;
  blit.source = &sb;
  std::vector<Byte> out(kColorRecordBytes);
  blit.Generate(out.data(), 0, 0, 1);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), (Bytes{10, 20, 30, 200}));

  // Plates: the premultiplied tint v + a - 255 of a plane byte that already
  // carries the cell alpha; nothing at alpha 0, on an unpainted plane byte
  // or for a plate without a plane.
  PDF::PlateList plates;
  RenderingBuffer one(nullptr, 1, 1, 4);
  PDF::PixFmt pf(&one, 4);
  pf.SetPlateList(&plates);
  pf.GetPlateByKind(1, PDF::ColorSpace::CreateDeviceCMYK(), 0);
  PDF::SeparationPlate* gold = pf.GetPlateByName("Gold", PDF::ColorSpace::CreateDeviceCMYK(), 0);
  const PDF::SeparationPlate* two[] = {&plates[0], gold};
  PlateSpanGenerator gen;
  gen.source = &sb;
  gen.plates = two;
  gen.plate_count = 2;
  const struct {
    Byte alpha, plane, want;
  } cases[] = {{255, 100, 100}, {0, 100, 0}, {128, 0, 0}, {128, 200, 73}, {128, 127, 0}, {255, 0, 0}};
  for (const auto& c : cases) {
    src[3] = c.alpha;
    gold->Plane()[0] = c.plane;
    gen.Generate(out.data(), 0, 0, 1);
    EXPECT_EQ(out[0], 0);  // the process plate has no plane
    EXPECT_EQ(out[1], c.want);
    EXPECT_EQ(out[2], c.alpha);
  }
  // Forty plates: 32 colorants and the alpha at 32.
  PDF::PlateList many;
  pf.SetPlateList(&many);
  std::vector<const PDF::SeparationPlate*> forty;
  for (int i = 0; i < 40; ++i) forty.push_back(pf.GetPlateByName(("S" + std::to_string(i)).c_str(), PDF::ColorSpace(), 0));
  gen.plates = forty.data();
  gen.plate_count = 40;
  std::fill(out.begin(), out.end(), 9);
  src[3] = 77;
  gen.Generate(out.data(), 0, 0, 1);
  EXPECT_EQ(out[32], 77);
  EXPECT_EQ(out[31], 0);  // an unpainted plane
}

TEST(SpanGeneratorTest, PatternSamplesAndWraps) {
  TileAccessor t;
  t.width = 10;
  t.period_x = 10;
  EXPECT_EQ(t.Column(25), 5);
  EXPECT_EQ(t.Column(-1), 9);
  EXPECT_EQ(t.Column(9), 9);
  t.width = 12;
  t.period_x = 12.5;
  EXPECT_EQ(t.Column(7), 7);
  EXPECT_EQ(t.Column(13), 0);
  t.period_x = 0;  // no period: the tile's own size
  EXPECT_EQ(t.Column(13), 1);
  // Cell pixels are device pixels: a period a third short of the cell's
  // 834 pixels (a 400 pt page step at 150 dpi) keeps the columns in place up
  // to the last, then starts over.
  t.width = 834;
  t.period_x = 2500.0 / 3;
  for (const auto [v, c] : {std::pair{0, 0}, std::pair{700, 700}, std::pair{832, 832}, std::pair{833, 833},
                            std::pair{834, 1}, std::pair{1666, 833}})
    EXPECT_EQ(t.Column(v), c) << v;

  // Bilinear weights on a 2x2 tile, one channel of interest.
  const auto sample = [](Byte p00, Byte p10, Byte p01, Byte p11, int fx, int fy) {
    Bytes tile = {p00, p00, p00, 255, p10, p10, p10, 255, p01, p01, p01, 255, p11, p11, p11, 255};
    RenderingBuffer tb(tile.data(), 2, 2, 8);
    TileAccessor acc;
    acc.tile = &tb;
    acc.width = acc.height = 2;
    acc.period_x = acc.period_y = 2;
    // Device pixel x maps to tile x + fx/256 once the half-pixel offsets cancel.
    Common::Matrix2D m(1, 0, 0, 1, fx / 256.0, fy / 256.0);
    SpanInterpolatorLinear interp(&m);
    PatternSpanGenerator gen(&acc, &interp, 3, true);
    std::vector<Byte> out(kColorRecordBytes);
    gen.Generate(out.data(), 0, 0, 1);
    EXPECT_EQ(out[3], 255);
    return out[0];
  };
  EXPECT_EQ(sample(100, 200, 0, 50, 0, 0), 100);
  EXPECT_EQ(sample(0, 255, 0, 0, 128, 0), 128);
  EXPECT_EQ(sample(100, 200, 0, 50, 64, 192), 41);
}

// Spans of a repeated tile against the bilinear sum written out, with the
// tile placed on whole pixels (every sample on a cell pixel) and between
// them, with and without the tile's alpha: every pixel of the span, its
// cells wrapping around the tile's edges.
TEST(SpanGeneratorTest, PatternSpansMatchTheWeighedSum) {
  const Int32 tw = 5, th = 4;
  Bytes tile(static_cast<size_t>(tw) * th * 4);
  for (size_t i = 0; i < tile.size(); ++i) tile[i] = static_cast<Byte>((i * 97 + 31) % 256);
  RenderingBuffer tb(tile.data(), tw, th, tw * 4);
  TileAccessor acc;
  acc.tile = &tb;
  acc.width = tw;
  acc.height = th;
  acc.period_x = tw;
  acc.period_y = th;
  // Offsets in 1/256 pixel.
  const struct {
    Int32 dx, dy;
    bool alpha;
  } cases[] = {{0, 0, true}, {256 * 3, -256 * 2, false}, {-256 * 7, 256, true}, {64, 0, true},
               {0, 200, false}, {256 + 17, 256 * 2 + 255, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.dx << ", " << c.dy << " alpha " << c.alpha);
    Common::Matrix2D m(1, 0, 0, 1, c.dx / 256.0, c.dy / 256.0);
    SpanInterpolatorLinear interp(&m);
    PatternSpanGenerator gen(&acc, &interp, 3, c.alpha);
    for (Int32 y = 0; y < 6; ++y) {
      const Int32 x0 = 2, len = 23;
      std::vector<Byte> out(static_cast<size_t>(len) * kColorRecordBytes);
      gen.Generate(out.data(), x0, y, len);
      for (Int32 i = 0; i < len; ++i) {
        const Int32 xh = (x0 + i) * 256 + c.dx, yh = y * 256 + c.dy;
        const Int32 xl = xh >> 8, yl = yh >> 8;
        const UInt32 fx = static_cast<UInt32>(xh & 255), fy = static_cast<UInt32>(yh & 255);
        const auto wrap = [](Int32 v, Int32 n) { return ((v % n) + n) % n; };
        const Int32 c0 = wrap(xl, tw), c1 = wrap(xl + 1, tw), r0 = wrap(yl, th), r1 = wrap(yl + 1, th);
        const auto at = [&](Int32 col, Int32 row, Int32 k) { return UInt32{tile[(row * tw + col) * 4 + k]}; };
        for (Int32 k = 0; k < 4; ++k) {
          const UInt32 v = (32768 + (256 - fx) * (256 - fy) * at(c0, r0, k) + fx * (256 - fy) * at(c1, r0, k) +
                            (256 - fx) * fy * at(c0, r1, k) + fx * fy * at(c1, r1, k)) >>
                           16;
          const UInt32 want = k == 3 && !c.alpha ? 255 : v;
          ASSERT_EQ(out[static_cast<size_t>(i) * kColorRecordBytes + k], want) << "y " << y << " i " << i << " k " << k;
        }
      }
    }
  }
}

// A shading whose colour at t is the gray t (RGB).
struct GrayRamp {
  PDF::test::ColorDoc doc;
  PDF::Shading shading;
  GrayRamp() {
    doc.Object(10, "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] /Function 11 0 R >>");
    doc.Object(11, "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>");
    doc.Open();
    shading = PDF::Shading(doc.Get(10));
  }
};

TEST(SpanGeneratorTest, AxialGradientPositions) {
  GrayRamp ramp;
  Bytes pix(4);
  RenderingBuffer rb(pix.data(), 1, 1, 4);
  PDF::PixFmt pf(&rb, 3);
  PDF::ShadingColorTable table(ramp.shading, 256, &pf, false, 0, 1);
  // Gradient space x is device x times 256 / 16 / ... : positions g are in
  // 1/16 pixel, so a matrix scaling x by s gives g = 16 s (x + 0.5).
  const auto entry_at = [&](double gx) {
    Common::Matrix2D m(0, 0, 0, 0, gx / 16.0, 0);  // every pixel at gradient x
    SpanInterpolatorLinear interp(&m);
    AxialGradientSpanGenerator gen(&interp, &table, 0, 1600);
    const auto start = Color(1, 1, 1, 255), end = Color(2, 2, 2, 255), none = Color(3, 3, 3, 255);
    gen.SetColors(start.data(), end.data(), none.data());
    std::vector<Byte> out(kColorRecordBytes);
    gen.Generate(out.data(), 0, 0, 1);
    return out[0];
  };
  const auto gray = [](int i) { return static_cast<Byte>(std::floor(255.0 * i / 256.0 + 0.5)); };
  EXPECT_EQ(entry_at(808), gray(129));
  EXPECT_EQ(entry_at(-5), gray(0));
  EXPECT_EQ(entry_at(-7), 1);       // the start colour
  EXPECT_EQ(entry_at(1700), 2);     // past the last entry: the end colour
  EXPECT_TRUE(table.Made(129));
  EXPECT_FALSE(table.Made(130));
  // A transformed start that is not finite: the none colour.
  Common::Matrix2D bad(std::nan(""), 0, 0, 1, 0, 0);
  SpanInterpolatorLinear interp(&bad);
  AxialGradientSpanGenerator gen(&interp, &table, 0, 1600);
  const auto start = Color(1, 1, 1, 255), none = Color(3, 3, 3, 255);
  gen.SetColors(start.data(), start.data(), none.data());
  std::vector<Byte> out(4 * kColorRecordBytes);
  gen.Generate(out.data(), 0, 0, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i * kColorRecordBytes], 3);
  // Coordinates beyond 1/256-pixel range take the coarse path.
  Common::Matrix2D far(1, 0, 0, 1, 1e8, 0);
  SpanInterpolatorLinear farp(&far);
  AxialGradientSpanGenerator coarse(&farp, &table, 0, 1600);
  coarse.SetColors(start.data(), start.data(), none.data());
  coarse.Generate(out.data(), 0, 0, 2);
  EXPECT_EQ(out[0], 1);  // far past the end: the end colour
}

TEST(SpanGeneratorTest, IndexedImageNearestSamples) {
  const Bytes image = {0, 1, 2, 3};  // 2 x 2 indices
  ImageAccessorClamp src(image.data(), 2, 2, 1, 2);
  Common::Matrix2D m(1, 0, 0, 1, 0, 0);
  SpanInterpolatorIncremental interp(&m);
  interp.SetSteps(256, 0);
  PDF::ByteColorCache table(nullptr, 4, false, false);
  IndexedImageSpanGenerator gen(&src, &interp, &table);
  gen.m_offset_x = gen.m_offset_y = 0.5;
  std::vector<Byte> out(4 * kColorRecordBytes);
  gen.Generate(out.data(), -1, 1, 4);  // a sample left of the image takes column 0
  // Without a colour space entry k of a 4-byte table is 255 - k; the span
  // complements it back.
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[kColorRecordBytes], 2);
  EXPECT_EQ(out[2 * kColorRecordBytes], 3);
  EXPECT_EQ(out[3 * kColorRecordBytes], 3);  // right of the image: the last column
  EXPECT_EQ(out[4], 255);

  // An entry (0, 0, 0, 255) of a CMYK table gives (255, 255, 255, 0).
  PDF::test::OneSpace black("[/Indexed /DeviceCMYK 0 <000000FF>]");
  PDF::ByteColorCache cmyk(&black.cs, 4, false, false);
  const Bytes k_image = {0};
  ImageAccessorClamp one(k_image.data(), 1, 1, 1, 1);
  IndexedImageSpanGenerator kgen(&one, &interp, &cmyk);
  kgen.Generate(out.data(), 0, 0, 1);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 5), (Bytes{255, 255, 255, 0, 255}));
  // A one-byte table without a colour space writes the index and an alpha of 255.
  PDF::ByteColorCache raw(nullptr, 1, false, false);
  IndexedImageSpanGenerator rgen(&src, &interp, &raw);
  rgen.Generate(out.data(), 1, 0, 1);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 255);
}

TEST(InterpolatorTest, LinearStepsSpreadTheRemainder) {
  Dda2LineInterpolator d(0, 10, 4);
  std::vector<Int32> seen;
  for (int i = 0; i <= 4; ++i, ++d) seen.push_back(d.Y());
  EXPECT_EQ(seen.front(), 0);
  EXPECT_EQ(seen.back(), 10);
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i] - seen[i - 1], 3);
  // Ends far apart do not overflow.
  Dda2LineInterpolator far(-2147483647, 2147483647, 2);
  ++far;
  ++far;
  EXPECT_EQ(far.Y(), 2147483647);
  // Begin rounds to 1/256 with ties to even.
  Common::Matrix2D m(1, 0, 0, 1, 0, 0);
  SpanInterpolatorLinear lin(&m);
  lin.Begin(1.0 / 512, 3.0 / 512, 1);
  Int32 x, y;
  lin.Coordinates(x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 2);
}

}  // namespace
}  // namespace AGG
}  // namespace zel

namespace zel {
namespace AGG {
namespace {

TEST(ImageAccessorTest, ReadsOutsideRepeatTheEdges) {
  // 3 x 2 one-byte pixels.
  const Bytes image = {1, 2, 3, 4, 5, 6};
  ImageAccessorClamp acc(image.data(), 3, 2, 1, 3);
  EXPECT_EQ(*acc.Pixel(-5, -5), 1);
  EXPECT_EQ(*acc.Pixel(9, 0), 3);
  EXPECT_EQ(*acc.Pixel(1, 7), 5);
  // A run inside the image reads straight through; one that starts left of
  // it clamps pixel by pixel.
  EXPECT_EQ(*acc.Span(0, 1, 3), 4);
  EXPECT_EQ(*acc.NextX(), 5);
  EXPECT_EQ(*acc.NextX(), 6);
  EXPECT_EQ(*acc.Span(-1, 0, 3), 1);
  EXPECT_EQ(*acc.NextX(), 1);
  EXPECT_EQ(*acc.NextX(), 2);
  EXPECT_EQ(*acc.NextY(), 4);  // back to the run's first column, one row down
  EXPECT_EQ(*acc.NextY(), 4);  // below the image: the last row
  // Stepping past the announced run at the image's right edge (a filter
  // footprint's rounding does) repeats the edge instead of reading on.
  EXPECT_EQ(*acc.Span(1, 1, 2), 5);
  EXPECT_EQ(*acc.NextX(), 6);
  EXPECT_EQ(*acc.NextX(), 6);
  EXPECT_EQ(*acc.NextX(), 6);
  EXPECT_EQ(*acc.NextY(), 5);  // the next row goes straight through again
  EXPECT_EQ(*acc.NextX(), 6);
}

}  // namespace
}  // namespace AGG
}  // namespace zel
