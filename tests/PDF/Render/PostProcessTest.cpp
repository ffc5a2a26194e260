// Post-processing through the page draw: the colour ramp and colour map the
// rasterizer keeps, the finished page recoloured by them (also on the
// export road), and one colour converted the way the page's pixels are.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "Common/ColorPt.h"
#include "PDF/Page.h"
#include "PDF/ReaderTestUtil.h"
#include "PDF/Render/PDFDraw.h"
#include "PDF/Render/PDFRasterizer.h"
#include "PDF/Render/PageRenderContext.h"
#include "support/TempDir.h"

using namespace zel;
using namespace zel::PDF;
using testing_support::TempDir;

namespace {

using Bgra = std::array<int, 4>;

std::vector<Bgra> Pixels(PDFDraw& draw) {
  std::vector<Bgra> out;
  for (Int32 y = 0; y < draw.GetOutputHeight(); ++y) {
    const Byte* row = draw.GetBuffer() + y * draw.GetStride();
    for (Int32 x = 0; x < draw.GetOutputWidth(); ++x)
      out.push_back({row[4 * x], row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]});
  }
  return out;
}

// A colour as bytes red, green, blue, alpha.
std::array<int, 4> Bytes(const ColorPt& c) {
  std::array<int, 4> out{};
  for (int i = 0; i < 4; ++i) out[i] = static_cast<int>(std::lround(c[i] * 255));
  return out;
}

// The ramp's recolouring of one pixel, worked out here from its definition:
// the luminance picks entry i, whose channels are t A + (1 - t) B with
// t = i / 256, rounded half to even; alpha stays.
Bgra Ramped(const Bgra& p, UInt32 a, UInt32 b) {
  const int i = static_cast<int>(std::nearbyint(0.299 * p[2] + 0.587 * p[1] + 0.114 * p[0]));
  const double t = i / 256.0;
  const auto ch = [&](int shift) {
    return static_cast<int>(std::nearbyint(t * ((a >> shift) & 255) + (1 - t) * ((b >> shift) & 255)));
  };
  return {ch(0), ch(8), ch(16), p[3]};
}

// Five columns: red, 50 % gray, black, blue, white paper.
test::OnePageDoc Columns() {
  return test::MakePage({"1 0 0 rg 0 0 1 2 re f 0.5 g 1 0 1 2 re f 0 g 2 0 1 2 re f 0 0 1 rg 3 0 1 2 re f"},
                        "<<>>", {}, "/MediaBox [0 0 5 2]");
}

TEST(PostProcess, ColorRampRecoloursTheDrawnPageByLuminance) {
  test::OnePageDoc d = Columns();
  PDFDraw draw(72);
  draw.DrawPage(Page(d.page), PDFDraw::e_bgra);
  const std::vector<Bgra> plain = Pixels(draw);
  ASSERT_EQ(plain.size(), 10u);
  ASSERT_EQ(plain[0], (Bgra{0, 0, 255, 255}));
  ASSERT_EQ(plain[4], (Bgra{255, 255, 255, 255}));

  const UInt32 a = 0xFFFFC000u, b = 0xFF102040u;  // orange light end, navy dark end
  draw.ColorRamp(a, b);
  draw.DrawPage(Page(d.page), PDFDraw::e_bgra);
  const std::vector<Bgra> ramped = Pixels(draw);
  for (size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(ramped[i], Ramped(plain[i], a, b)) << i;
  EXPECT_EQ(ramped[2], (Bgra{0x40, 0x20, 0x10, 255}));  // black takes colour B itself
  EXPECT_EQ(ramped[4], (Bgra{0, 191, 254, 255}));       // white: 255/256 of A, 1/256 of B

  // The export road draws through the same step: RAW rows are R, G, B.
  TempDir dir;
  draw.ExportToFile(Page(d.page), dir.File("p.raw"), "RAW");
  const std::string raw = TempDir::Read(dir.File("p.raw"));
  ASSERT_EQ(raw.size(), 30u);
  for (size_t i = 0; i < ramped.size(); ++i) {
    const Bgra want = ramped[i];
    EXPECT_EQ((Bgra{Byte(raw[3 * i + 2]), Byte(raw[3 * i + 1]), Byte(raw[3 * i]), 255}), want) << i;
  }

  // Mode 0 leaves the page as drawn, the map kept for later.
  draw.SetPostProcessMode(0);
  draw.DrawPage(Page(d.page), PDFDraw::e_bgra);
  EXPECT_EQ(Pixels(draw), plain);
}

TEST(PostProcess, PlatesLeaveThePostProcessModeAsItWas) {
  test::OnePageDoc d = Columns();
  PDFDraw draw(72);
  draw.SetPostProcessMode(1);
  std::vector<std::vector<Byte>> buffers;
  draw.RenderSeparations(Page(d.page), draw.CalcDevMtx(Page(d.page)), buffers);
  draw.DrawPage(Page(d.page), PDFDraw::e_bgra);
  EXPECT_EQ(Pixels(draw)[0], (Bgra{255, 255, 0, 255}));  // red inverted to cyan
}

// PostProcess of a colour gives what the page draw makes of a page filled
// with it, for every mode.
TEST(PostProcess, AColourConvertsAsThePagePixelsDo) {
  const struct {
    const char* name;
    void (*set)(PDFDraw&);
  } modes[] = {
      {"none", [](PDFDraw&) {}},
      {"invert", [](PDFDraw& d) { d.SetPostProcessMode(1); }},
      {"ramp", [](PDFDraw& d) { d.ColorRamp(0xFF20FF80u, 0xFF400010u); }},
      {"short map", [](PDFDraw& d) {
         const UInt32 map[3] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};
         d.SetColorMap(map, 3);
       }},
      {"night", [](PDFDraw& d) { d.SetPostProcessMode(3); }},
      {"night with parameters", [](PDFDraw& d) { d.SetPostProcessMode(3, 0.7, 0.4, 0.2); }},
  };
  const double colours[][3] = {{1, 0, 0}, {0.2, 0.6, 1}, {0, 0, 0}, {1, 1, 1}, {0.4, 0.4, 0.4}};
  for (const auto& mode : modes) {
    for (const auto& c : colours) {
      SCOPED_TRACE(std::string(mode.name) + " " + std::to_string(c[0]) + " " + std::to_string(c[1]) + " " +
                   std::to_string(c[2]));
      test::OnePageDoc d = test::MakePage({std::to_string(c[0]) + " " + std::to_string(c[1]) + " " +
                                           std::to_string(c[2]) + " rg 0 0 2 2 re f"},
                                          "<<>>", {}, "/MediaBox [0 0 2 2]");
      PDFDraw draw(72);
      mode.set(draw);
      draw.DrawPage(Page(d.page), PDFDraw::e_bgra);
      const Byte* p = draw.GetBuffer();
      EXPECT_EQ(Bytes(draw.PostProcess(ColorPt(c[0], c[1], c[2]))), (std::array<int, 4>{p[2], p[1], p[0], p[3]}));
    }
  }
}

TEST(PostProcess, WithoutAModeAColourIsRoundedToBytes) {
  PDFDraw draw(72);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    ColorPt in;
    std::array<int, 4> want;
  } cases[] = {
      {ColorPt(0.5, 0.2, 1), {128, 51, 255, 255}},  // 127.5 rounds half to even
      {ColorPt(-0.5, 1.5, nan), {0, 255, 0, 255}},  // clamped; NaN as 0
      {ColorPt(0.25, 0.75, 0.001), {64, 191, 0, 255}},
  };
  for (const auto& c : cases) {
    const ColorPt out = draw.PostProcess(c.in);
    EXPECT_EQ(Bytes(out), c.want);
    EXPECT_EQ(out[3], 1.0);
    // The result is exactly a byte over 255.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i] * 255, std::nearbyint(out[i] * 255));
  }
}

TEST(PostProcess, ColorMapStorage) {
  BuiltInRasterizer r(true);
  EXPECT_EQ(r.GetColorMap(), nullptr);
  r.ColorRamp(0xFFFFFFFFu, 0xFF000000u);
  EXPECT_EQ(r.GetPostProcessMode(), 2);
  ASSERT_EQ(r.GetColorMapCount(), 256u);
  const UInt32* map = r.GetColorMap();
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(map) % 16, 0u);
  EXPECT_EQ(map[0], 0xFF000000u);
  EXPECT_EQ(map[128], 0xFF808080u);
  EXPECT_EQ(map[255], 0xFFFEFEFEu);  // 254.0039 rounds down
  // A map of the same size reuses the buffer.
  const UInt32 two[2] = {1, 2}, other[2] = {3, 4};
  r.ColorMap(two, 2);
  const UInt32* kept = r.GetColorMap();
  r.ColorMap(other, 2);
  EXPECT_EQ(r.GetColorMap(), kept);
  EXPECT_EQ(kept[1], 4u);
  // No entries: the map goes, the mode is still colour map.
  r.SetPostProcessMode(0);
  r.ColorMap(nullptr, 0);
  EXPECT_EQ(r.GetColorMap(), nullptr);
  EXPECT_EQ(r.GetColorMapCount(), 0u);
  EXPECT_EQ(r.GetPostProcessMode(), 2);
}

// The context's output buffer to straight alpha: pixels of alpha 0 and 255
// stay, the others are divided by alpha, for BGRA and CMYKA rows.
TEST(PostProcess, ContextUnpremultipliesItsOutput) {
  const struct {
    Int32 kind;
    std::vector<Byte> in, want;
  } cases[] = {
      {4, {10, 20, 30, 0, 64, 64, 64, 128, 7, 8, 9, 255}, {10, 20, 30, 0, 127, 127, 127, 128, 7, 8, 9, 255}},
      {5, {10, 20, 30, 40, 0, 60, 30, 0, 90, 120}, {10, 20, 30, 40, 0, 127, 63, 0, 191, 120}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    PageRenderContext ctx;
    std::vector<Byte> px = c.in;
    PageRenderContext::OutputTarget out;
    out.buffer = px.data();
    out.kind = c.kind;
    out.width = static_cast<Int32>(px.size()) / c.kind;
    out.height = 1;
    out.stride = static_cast<Int32>(px.size());
    ctx.SetOutput(out);
    ctx.Unpremultiply();
    EXPECT_EQ(px, c.want);
    EXPECT_FALSE(ctx.Busy());
  }
}

TEST(PostProcess, ContextUnpremultiplyWaitsForTheOutputMutex) {
  PageRenderContext ctx;
  std::vector<Byte> px = {64, 64, 64, 128};
  PageRenderContext::OutputTarget out;
  out.buffer = px.data();
  out.width = out.height = 1;
  out.stride = 4;
  ctx.SetOutput(out);
  ctx.Lock();
  std::thread worker([&] { ctx.Unpremultiply(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(px[0], 64);  // still waiting
  ctx.Unlock();
  worker.join();
  EXPECT_EQ(px[0], 127);
}

}  // namespace
