// Shadings, shading patterns and tiling patterns drawn through the page
// render into small BGRA buffers, beside the numbers of the shading
// renderer (table steps, the sharpened ramp, the patch push) and the
// Gouraud span generator alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <map>
#include <string>
#include <vector>

#include "CMS/CMSBase.h"
#include "PDF/ElementReader.h"
#include "PDF/ReaderTestUtil.h"
#include "PDF/Page.h"
#include "PDF/Render/PDFDraw.h"
#include "PDF/Render/PageRenderContext.h"
#include "PagePixels.h"
#include "PDF/Render/ShadingRender.h"
#include "PDF/Render/ShadingSamples.h"
#include "CMS/ColorTransform.h"
#include "PDF/Render/TilingPattern.h"
#include "PDF/Render/Scanline/GouraudSpan.h"

using namespace zel;
using namespace zel::PDF;
using test::StreamBody;

namespace {

constexpr Int32 kSize = 20;

using test::Pixel;
using test::kWhite;
using test::kRed;
using test::kBlue;


const auto Collect = test::CollectErrors;

// A 20 x 20 point page at 72 dpi over white; `resources` is the page's
// resource dictionary, `extra` objects from 10 on.
struct Render {
  std::vector<Byte> pixels = std::vector<Byte>(kSize * kSize * 4, 255);
  std::vector<std::string> errors;
  // The coverage gamma and clip levels before and after the page.
  std::vector<Int32> gamma_before, gamma_after;
  UInt32 levels_before = 0, levels_after = 0;

  Render(const std::string& content, const std::string& resources, const std::map<int, std::string>& extra = {}) {
    test::OnePageDoc d = test::MakePage({content}, resources, extra);
    PageRenderContext ctx;
    ctx.SetErrorCallback(Collect, &errors);
    const Common::Matrix2D device(1, 0, 0, -1, 0, kSize);
    if (!ctx.Initialize(pixels.data(), kSize, kSize, kSize * 4, device, Common::Rect(0, 0, kSize, kSize), nullptr))
      return;
    for (UInt32 i = 0; i < 256; ++i) gamma_before.push_back(ctx.ras.Gamma(i));
    levels_before = ctx.clip.LevelCount();
    ElementReader reader;
    reader.Begin(d.page);
    ctx.RenderAll(reader);
    reader.End();
    for (UInt32 i = 0; i < 256; ++i) gamma_after.push_back(ctx.ras.Gamma(i));
    levels_after = ctx.clip.LevelCount();
  }
  // The pixel of page point (x + 0.5, y + 0.5) (y up).
  Pixel At(int x, int y) const { return test::PixelAt(pixels, kSize, x, y); }
  int Count(const Pixel& want) const {
    int n = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) n += At(x, y) == want;
    return n;
  }
  bool Has(const std::string& text) const { return std::find(errors.begin(), errors.end(), text) != errors.end(); }
};

std::string ShadingRes(const std::string& name = "Sh") { return "<< /Shading << /" + name + " 10 0 R >> >>"; }

const std::string kRedToBlue = "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>";

TEST(ShadingNumbers, AxialTableSteps) {
  const struct {
    double length;
    UInt32 steps;
  } cases[] = {{0, 50},          {12.2, 50},       {49.0, 50},         {50.0, 50},       {50.01, 51},
               {1000.5, 1001},   {2097150.5, 2097151}, {3e6, 2097151},  {1e300, 2097151}, {-1e12, 50},
               {std::nan(""), 50}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(AxialTableSteps(c.length), c.steps);
  }
}

TEST(ShadingNumbers, GradientAxisMatrix) {
  // Device points of the axis map onto 0..length, whatever the shading's
  // matrix and the axis direction; a singular matrix gives no axis.
  const struct {
    const char* name;
    Common::Matrix2D m;
    double x1, y1, x2, y2, length;
  } cases[] = {
      {"identity, along x", Common::Matrix2D(), 0, 0, 10, 0, 100},
      {"scaled and moved, diagonal", Common::Matrix2D(2, 0, 0, 3, 5, 7), 1, 1, 4, 5, 50},
      {"rotated, backwards", Common::Matrix2D(0, 1, -1, 0, 0, 0), 8, 2, -2, -6, 256},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Common::Matrix2D inv;
    ASSERT_TRUE(GradientAxisMatrix(inv, c.m, c.x1, c.y1, c.x2, c.y2, c.length));
    double ax = c.x1, ay = c.y1, bx = c.x2, by = c.y2;
    c.m.Mult(ax, ay);
    c.m.Mult(bx, by);
    inv.Mult(ax, ay);
    inv.Mult(bx, by);
    EXPECT_NEAR(ax, 0, 1e-9);
    EXPECT_NEAR(ay, 0, 1e-9);
    EXPECT_NEAR(bx, c.length, 1e-9);
    EXPECT_NEAR(by, 0, 1e-9);
  }
  Common::Matrix2D kept(1, 2, 3, 4, 5, 6);
  EXPECT_FALSE(GradientAxisMatrix(kept, Common::Matrix2D(0, 0, 0, 0, 1, 1), 0, 0, 1, 0, 10));
  EXPECT_EQ(kept.m_a, 1);
}

TEST(ShadingNumbers, RadialTableSteps) {
  const struct {
    double r;
    UInt32 steps;
  } cases[] = {{0, 50}, {49.9, 50}, {120.7, 120}, {2097151.9, 2097151}, {1e10, 2097151}, {-5e9, 50}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.r);
    EXPECT_EQ(RadialTableSteps(c.r), c.steps);
  }
}

TEST(ShadingNumbers, CmykStepsAndSampleWordMatchTheOneComponentRules) {
  // Every step of [0, 1] and its neighbours, the rounding and range edges
  // of the steps, and numbers that are no colour at all.
  std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 0.5 / 4096, -0.5 / 4096, std::nan(""),
                                std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::denorm_min(), 1e300, -1e300};
  for (int k = -3; k <= 4100; ++k) {
    const double v = k / 4096.0, half = (k + 0.5) / 4096.0;
    for (double x : {v, half})
      values.insert(values.end(), {x, std::nextafter(x, 2.0), std::nextafter(x, -2.0)});
  }
  for (double edge : {(1e9 - 0.5) / 4096, (1 - 1e9 - 0.5) / 4096, (2147483647.0 - 0.5) / 4096}) {
    double x = edge;
    for (int i = 0; i < 4; ++i) x = std::nextafter(x, -1e300);
    for (int i = 0; i < 8; ++i, x = std::nextafter(x, 1e300)) values.push_back(x);
  }
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> near(-0.2, 1.2);
  for (int i = 0; i < 20000; ++i) values.push_back(near(rng));
  // Four at a time, each value in every component position.
  std::vector<double> colours;
  std::vector<UInt32> words;
  for (size_t i = 0; i < values.size(); ++i) {
    const double in[4] = {values[i], values[(i + 1) % values.size()], values[(i + 7) % values.size()],
                          values[(i + 13) % values.size()]};
    Int32 steps[4] = {-9, -9, -9, -9};
    const UInt32 word = CmykStepsAndSampleWord(in, steps);
    colours.insert(colours.end(), in, in + 4);
    words.push_back(word);
    UInt32 want = 0;
    for (int k = 0; k < 4; ++k) {
      const Int32 step = QuantisedShadingStep(in[k]);
      ASSERT_EQ(steps[k], step) << in[k];
      const double t = in[k] * 4096 + 0.5;
      ASSERT_EQ(step, std::fabs(std::floor(t)) < 1e9 ? static_cast<Int32>(std::floor(t)) : 0) << in[k];
      want |= UInt32{CMS::ComponentSample(step / kShadingColorSteps)} << (8 * k);
    }
    ASSERT_EQ(word, want) << in[0] << " " << in[1] << " " << in[2] << " " << in[3];
  }
  // The words of many colours at once, with and without 256-bit registers.
  struct Restore {
    ~Restore() { AllowWideSampleWords(true); }
  } restore;
  for (const bool wide : {true, false}) {
    AllowWideSampleWords(wide);
    std::vector<UInt32> got(words.size() + 1, 0xDEADBEEF);
    CmykSampleWords(colours.data(), static_cast<UInt32>(words.size()), got.data());
    EXPECT_EQ(got.back(), 0xDEADBEEF);
    got.pop_back();
    for (size_t i = 0; i < words.size(); ++i)
      ASSERT_EQ(got[i], words[i]) << (wide ? "wide " : "") << colours[4 * i] << " " << colours[4 * i + 1] << " "
                                  << colours[4 * i + 2] << " " << colours[4 * i + 3];
  }
}

TEST(ShadingNumbers, SampleMemoKeepsOneTransformsWords) {
  ShadingSampleMemo memo;
  int a = 0, b = 0;  // two transforms, named by address
  Byte rgb[3] = {9, 9, 9};
  EXPECT_FALSE(memo.Find(&a, 1, 0, rgb));
  const Byte red[3] = {255, 0, 1}, dark[3] = {0, 0, 0};
  memo.Store(&a, 1, 0x01020304u, red);
  memo.Store(&a, 1, 0, dark);
  ASSERT_TRUE(memo.Find(&a, 1, 0x01020304u, rgb));
  EXPECT_EQ(rgb[0], 255);
  EXPECT_EQ(rgb[1], 0);
  EXPECT_EQ(rgb[2], 1);
  ASSERT_TRUE(memo.Find(&a, 1, 0, rgb));
  EXPECT_EQ(rgb[0] | rgb[1] | rgb[2], 0);
  EXPECT_FALSE(memo.Find(&a, 1, 0x01020305u, rgb));
  // Another transform, or the same address under another colour engine,
  // finds nothing, and storing for it forgets the first.
  EXPECT_FALSE(memo.Find(&b, 1, 0x01020304u, rgb));
  EXPECT_FALSE(memo.Find(&a, 2, 0x01020304u, rgb));
  memo.Store(&a, 2, 5, dark);
  EXPECT_FALSE(memo.Find(&a, 1, 0x01020304u, rgb));
  EXPECT_TRUE(memo.Find(&a, 2, 5, rgb));
  memo.Store(&b, 2, 7, red);
  EXPECT_FALSE(memo.Find(&a, 2, 5, rgb));
  EXPECT_TRUE(memo.Find(&b, 2, 7, rgb));
  // Words sharing a slot replace each other; one of them is still found.
  UInt32 other = 8;
  const auto slot = [](UInt32 w) { return (w * 2654435761u) >> (32 - ShadingSampleMemo::kSlotBits); };
  while (slot(other) != slot(7)) ++other;
  memo.Store(&b, 2, other, dark);
  EXPECT_FALSE(memo.Find(&b, 2, 7, rgb));
  EXPECT_TRUE(memo.Find(&b, 2, other, rgb));
}

TEST(ShadingNumbers, SharpenedRampIsFullFrom90) {
  Int32 t[256];
  SharpenedRamp(t);
  const Int32 head[] = {0, 3, 6, 9, 11, 14};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(t[i], head[i]) << i;
  EXPECT_EQ(t[89], 254);
  for (int i = 90; i < 256; ++i) EXPECT_EQ(t[i], 255) << i;
}

TEST(ShadingNumbers, PatchPushDistance) {
  const struct {
    double extent, push;
  } cases[] = {{0, 0}, {0.3, 0}, {0.45, 0}, {0.46, 0.01 * 0.75 / 3.05}, {2.0, 1.55 * 0.75 / 3.05},
               {3.49, 3.04 * 0.75 / 3.05}, {3.5, 0.75}, {500, 0.75}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extent);
    EXPECT_NEAR(PatchPushDistance(c.extent), c.push, 1e-12);
  }
}

// --- the Gouraud span generator alone ---

AGG::GouraudVertex V(double x, double y, std::initializer_list<int> channels) {
  AGG::GouraudVertex v;
  v.x = x;
  v.y = y;
  int i = 0;
  for (int c : channels) v.color[i++] = static_cast<Byte>(c);
  return v;
}

std::vector<Byte> Span(AGG::GouraudSpanGenerator& g, Int32 x, Int32 y, Int32 len) {
  std::vector<Byte> out(static_cast<size_t>(len) * kColorRecordBytes, 0xEE);
  g.Generate(out.data(), x, y, len);
  return out;
}

TEST(GouraudSpan, RoundEvenIsTheLibraryRoundingSaturated) {
  // nearbyint, then limited to the 32-bit range, NaN the most negative.
  const auto want = [](double v) -> Int32 {
    const double r = std::nearbyint(v);
    if (!(r > -2147483648.0)) return std::numeric_limits<Int32>::min();
    if (!(r < 2147483647.0)) return std::numeric_limits<Int32>::max();
    return static_cast<Int32>(r);
  };
  std::vector<double> values = {0.0, -0.0, 0.5, -0.5, 1.5, -1.5, 2.5, -2.5, 0.49999999999999994,
                                std::nan(""), std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(), 1e300, -1e300};
  for (double edge : {2147483647.0, 2147483646.5, 2147483647.5, -2147483648.0, -2147483648.5, -2147483647.5,
                      -2147483649.0, 4503599627370496.0, -4503599627370496.0}) {
    double x = edge;
    for (int i = 0; i < 3; ++i) x = std::nextafter(x, -1e300);
    for (int i = 0; i < 7; ++i, x = std::nextafter(x, 1e300)) values.push_back(x);
  }
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> wide(-3e9, 3e9), narrow(-300, 300);
  for (int i = 0; i < 20000; ++i) values.insert(values.end(), {wide(rng), narrow(rng), std::round(narrow(rng)) + 0.5});
  for (double v : values) ASSERT_EQ(AGG::GouraudSpanGenerator::RoundEven(v), want(v)) << v;
}

TEST(GouraudSpan, FlatTriangleIsOneColour) {
  AGG::GouraudSpanGenerator g;
  g.SetTriangle(V(0, 0, {10, 20, 30, 255}), V(20, 0, {10, 20, 30, 255}), V(0, 20, {10, 20, 30, 255}), 3);
  for (Int32 y : {0, 5, 19}) {
    const std::vector<Byte> s = Span(g, 0, y, 20);
    for (Int32 i = 0; i < 20; ++i) {
      SCOPED_TRACE(testing::Message() << "y " << y << " x " << i);
      EXPECT_EQ(s[i * kColorRecordBytes + 0], 10);
      EXPECT_EQ(s[i * kColorRecordBytes + 1], 20);
      EXPECT_EQ(s[i * kColorRecordBytes + 2], 30);
      EXPECT_EQ(s[i * kColorRecordBytes + 3], 255);
      // Only channels 0..N are written.
      EXPECT_EQ(s[i * kColorRecordBytes + 4], 0xEE);
    }
  }
}

TEST(GouraudSpan, InterpolatesAlongARowAndClampsOutside) {
  // A horizontal ramp 0 -> 255 over 0..16: the flat top edge (dy 0) still
  // paints, values rise along the row and stay within 0..255 beyond the
  // edges.
  AGG::GouraudSpanGenerator g;
  g.SetTriangle(V(0, 0, {0, 0, 0, 255}), V(16, 0, {255, 0, 0, 255}), V(0, 16, {0, 0, 0, 255}), 3);
  const std::vector<Byte> s = Span(g, -4, 2, 24);
  int last = -1;
  for (Int32 i = 0; i < 24; ++i) {
    const int v = s[i * kColorRecordBytes];
    if (i >= 4 && i < 16) EXPECT_GE(v, last) << i;
    last = v;
    EXPECT_EQ(s[i * kColorRecordBytes + 3], 255) << i;
  }
  // Left of the triangle: clamped at 0, not wrapped to large values.
  EXPECT_EQ(s[0], 0);
  EXPECT_GT(s[(4 + 10) * kColorRecordBytes], 100);
}

TEST(GouraudSpan, MeetingEdgesDivideByOne) {
  // At the apex row the two edges meet: no division by zero, pixels take
  // the apex colour, clamped.
  AGG::GouraudSpanGenerator g;
  g.SetTriangle(V(10, 0, {200, 0, 0, 255}), V(0, 20, {0, 0, 0, 255}), V(20, 20, {0, 0, 0, 255}), 3);
  const std::vector<Byte> s = Span(g, 8, 0, 5);
  for (Int32 i = 0; i < 5; ++i) {
    EXPECT_GE(s[i * kColorRecordBytes], 180) << i;
    EXPECT_EQ(s[i * kColorRecordBytes + 3], 255) << i;
  }
}

TEST(GouraudSpan, EveryChannelOfManyPlates) {
  // Eight plates: channels 5..8 are interpolated like the first ones.
  AGG::GouraudSpanGenerator g;
  const auto v = [](double x, double y, int c) {
    AGG::GouraudVertex r;
    r.x = x;
    r.y = y;
    for (int i = 0; i < 8; ++i) r.color[i] = static_cast<Byte>(c);
    r.color[8] = 255;
    return r;
  };
  g.SetTriangle(v(0, 0, 0), v(32, 0, 240), v(0, 32, 0), 8);
  const std::vector<Byte> s = Span(g, 0, 1, 32);
  for (Int32 x : {4, 12, 20}) {
    for (int c = 1; c < 8; ++c) EXPECT_EQ(s[x * kColorRecordBytes + c], s[x * kColorRecordBytes]) << x << " " << c;
    EXPECT_EQ(s[x * kColorRecordBytes + 8], 255);
  }
  EXPECT_GT(s[20 * kColorRecordBytes + 7], s[4 * kColorRecordBytes + 7]);
}

TEST(GouraudSpan, FourChannelsAsAnyOtherCount) {
  // Three plates and alpha (the usual page) against the same colours with
  // a fourth plate beside them: channels 0 to 3 of every pixel agree, over
  // random triangles (rising and falling ramps, spans starting left of,
  // on and right of the triangle, long and short).
  std::mt19937 rng(27);
  std::uniform_real_distribution<double> pos(-40, 80);
  std::uniform_int_distribution<int> byte(0, 255), start(-60, 60), length(1, 140);
  for (int t = 0; t < 400; ++t) {
    AGG::GouraudVertex a[3], b[3];
    for (int k = 0; k < 3; ++k) {
      a[k].x = b[k].x = pos(rng);
      a[k].y = b[k].y = pos(rng);
      for (int c = 0; c < 4; ++c) a[k].color[c] = b[k].color[c] = static_cast<Byte>(byte(rng));
      b[k].color[4] = static_cast<Byte>(byte(rng));
    }
    AGG::GouraudSpanGenerator four, five;
    four.SetTriangle(a[0], a[1], a[2], 3);
    five.SetTriangle(b[0], b[1], b[2], 4);
    for (int row = 0; row < 6; ++row) {
      const Int32 y = static_cast<Int32>(pos(rng)), x = start(rng), len = length(rng);
      const std::vector<Byte> s4 = Span(four, x, y, len), s5 = Span(five, x, y, len);
      for (Int32 i = 0; i < len; ++i)
        for (int c = 0; c < 4; ++c)
          ASSERT_EQ(s4[static_cast<size_t>(i) * kColorRecordBytes + c], s5[static_cast<size_t>(i) * kColorRecordBytes + c])
              << "triangle " << t << " row " << y << " pixel " << i << " channel " << c;
    }
  }
}

// --- shadings on the page ---

TEST(ShadingRender, AxialRampWithoutExtendLeavesTheEnds) {
  const Render r("/Sh sh", ShadingRes(),
                 {{10, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [5 0 15 0] " + kRedToBlue + " >>"}});
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(r.At(2, 10), kWhite);
  EXPECT_EQ(r.At(18, 10), kWhite);
  const Pixel a = r.At(6, 10), b = r.At(10, 10), c = r.At(14, 10);
  EXPECT_GT(a.r, 200);
  EXPECT_LT(a.b, 60);
  EXPECT_NEAR(b.r, 128, 16);
  EXPECT_NEAR(b.b, 128, 16);
  EXPECT_GT(c.b, 200);
  // The gamma and clip levels are back as they were.
  EXPECT_EQ(r.gamma_after, r.gamma_before);
  EXPECT_EQ(r.levels_after, r.levels_before);
}

TEST(ShadingRender, AxialExtendFillsTheClip) {
  const Render r("/Sh sh", ShadingRes(),
                 {{10, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [5 0 15 0] /Extend [true true] " +
                           kRedToBlue + " >>"}});
  EXPECT_EQ(r.At(0, 0), kRed);
  EXPECT_EQ(r.At(2, 19), kRed);
  EXPECT_EQ(r.At(19, 5), kBlue);
}

TEST(ShadingRender, OpacityByteIsTheWholePartOfOpacityTimes255) {
  // Black over white leaves 255 minus the opacity byte.
  struct Case {
    const char* ca;
    int byte;
  } cases[] = {{"0.5", 127}, {"0.999", 254}, {"0.003", 0}, {"0.2", 51}, {"1.5", 255}, {"1", 255}};
  for (const Case& c : cases) {
    const Render r("/GA gs /Sh sh",
                   std::string("<< /ExtGState << /GA << /ca ") + c.ca + " >> >> /Shading << /Sh 10 0 R >> >>",
                   {{10, "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 20 0] /Extend [true true] "
                         "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [0] /N 1 >> >>"}});
    const int v = 255 - c.byte;
    EXPECT_EQ(r.At(10, 10), (Pixel{v, v, v, 255})) << "ca " << c.ca;
  }
}

TEST(ShadingRender, DegenerateAxisIsLengthenedAlongTheDiagonal) {
  const Render r("/Sh sh", ShadingRes(),
                 {{10, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [10 10 10 10] /Extend [true true] " +
                           kRedToBlue + " >>"}});
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(r.At(2, 2), kRed);
  EXPECT_EQ(r.At(17, 17), kBlue);
}

TEST(ShadingRender, RadialBothRadiiZeroPaintsNothing) {
  const Render r("/Sh sh", ShadingRes(),
                 {{10, "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [10 10 0 10 10 0] /Extend [true true] " +
                           kRedToBlue + " >>"}});
  EXPECT_EQ(r.Count(kWhite), kSize * kSize);
  EXPECT_TRUE(r.errors.empty());
}

TEST(ShadingRender, RadialIsSampledAtIntegerPositions) {
  // Two equal circles of radius 5 around (10, 10): inside takes the start
  // colour, outside the end colour. Column 15 of row 9 (device row 10) has
  // its integer corner on the circle but its centre outside it.
  const Render r("/Sh sh", ShadingRes(),
                 {{10, "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [10 10 5 10 10 5] /Extend [true true] " +
                           kRedToBlue + " >>"}});
  EXPECT_EQ(r.At(10, 9), kRed);
  EXPECT_EQ(r.At(15, 9), kRed);
  EXPECT_EQ(r.At(16, 9), kBlue);
  EXPECT_EQ(r.At(0, 0), kBlue);
}

TEST(ShadingRender, RadialDisc) {
  const Render r("/Sh sh", ShadingRes(),
                 {{10, "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [10 10 0 10 10 8] " + kRedToBlue + " >>"}});
  EXPECT_EQ(r.At(0, 0), kWhite);
  const Pixel centre = r.At(10, 10);
  EXPECT_GT(centre.r, 200);
  const Pixel rim = r.At(10, 17);
  EXPECT_GT(rim.b, 180);
}

TEST(ShadingRender, FunctionBasedPaintsItsDomainOnly) {
  // Red rises with x over the domain [5 15] x [0 20] (given reversed).
  const std::string fn = "{ pop 5 sub 10 div 0 0 }";
  const Render s("/Sh sh", ShadingRes(),
                 {{10, "<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [15 5 0 20] /Function 11 0 R >>"},
                  {11, StreamBody("/FunctionType 4 /Domain [5 15 0 20] /Range [0 1 0 1 0 1]", fn)}});
  EXPECT_TRUE(s.errors.empty()) << (s.errors.empty() ? "" : s.errors[0]);
  EXPECT_EQ(s.At(2, 10), kWhite);
  EXPECT_EQ(s.At(17, 10), kWhite);
  EXPECT_LT(s.At(6, 10).r, s.At(13, 10).r);
  EXPECT_EQ(s.At(6, 10).g, 0);
  EXPECT_EQ(s.gamma_after, s.gamma_before);
}

// The BGRA bytes of a `size` x `size` point page rendered at 72 dpi.
std::vector<Byte> RenderBytes(Int32 size, const std::string& content, const std::string& resources,
                              const std::map<int, std::string>& extra) {
  std::vector<Byte> pixels(static_cast<size_t>(size) * size * 4, 255);
  test::OnePageDoc d = test::MakePage({content}, resources, extra);
  PageRenderContext ctx;
  const Common::Matrix2D device(1, 0, 0, -1, 0, size);
  if (!ctx.Initialize(pixels.data(), size, size, size * 4, device, Common::Rect(0, 0, size, size), nullptr))
    return {};
  ElementReader reader;
  reader.Begin(d.page);
  ctx.RenderAll(reader);
  reader.End();
  return pixels;
}

TEST(ShadingRender, FunctionBasedPixelsDoNotDependOnHowTheAreaIsSplit) {
  // A smooth CMYK function over a large area gives nearly every pixel a
  // colour of its own, so the colour conversion takes other roads than in
  // small pieces where colours repeat; the pixels are the same either way.
  // In pieces of one pixel every colour is converted afresh, with nothing
  // remembered from its neighbours.
  const Byte samples[16] = {255, 0, 0, 0, 0, 255, 0, 40, 0, 0, 255, 0, 30, 60, 90, 128};
  const std::string sampled = StreamBody(
      "/FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1] /Size [2 2] /BitsPerSample 8",
      std::string(reinterpret_cast<const char*>(samples), sizeof samples));
  const std::map<int, std::string> extra = {
      {10, "<< /ShadingType 1 /ColorSpace /DeviceCMYK /Matrix [128 0 0 128 0 0] /Function 11 0 R >>"},
      {11, sampled}};
  struct Case {
    Int32 size, piece;
    bool managed;  // converted through the colour engine's CMYK transform
  } cases[] = {{128, 16, false}, {40, 1, false}, {128, 16, true}, {40, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "piece " << c.piece << (c.managed ? ", managed" : ""));
    struct Engine {
      explicit Engine(bool on) { CMS::SetColorManagement(on ? CMS::e_little_cms : CMS::e_disabled); }
      ~Engine() { CMS::SetColorManagement(CMS::e_disabled); }
    } engine(c.managed);
    const std::vector<Byte> whole = RenderBytes(c.size, "/Sh sh", ShadingRes(), extra);
    std::string tiles;
    for (int y = 0; y < c.size; y += c.piece)
      for (int x = 0; x < c.size; x += c.piece)
        tiles += "q " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(c.piece) + " " +
                 std::to_string(c.piece) + " re W n /Sh sh Q ";
    const std::vector<Byte> pieces = RenderBytes(c.size, tiles, ShadingRes(), extra);
    ASSERT_EQ(whole.size(), static_cast<size_t>(c.size * c.size * 4));
    EXPECT_TRUE(whole == pieces);
    // The corners take the four samples' colours: not one flat colour.
    EXPECT_FALSE(test::PixelAt(whole, c.size, 1, 1) == test::PixelAt(whole, c.size, c.size - 2, c.size - 2));
  }
}

TEST(ShadingRender, FunctionBasedColourIsTheSameThroughEveryFunctionForm) {
  // One CMYK function of a 3 x 2 table given three ways: one function of
  // four outputs (evaluated a span at a time), four one-output functions
  // (each filling its component of the span), and one function of five
  // outputs (more than the space has: evaluated point by point). A rotated
  // matrix and a domain smaller than the page leave pixels outside it.
  // Through the colour engine, a span's colours are converted together,
  // point by point ones singly: the bytes are the same.
  for (const bool managed : {false, true}) {
    SCOPED_TRACE(managed ? "managed" : "unmanaged");
    struct Engine {
      explicit Engine(bool on) { CMS::SetColorManagement(on ? CMS::e_little_cms : CMS::e_disabled); }
      ~Engine() { CMS::SetColorManagement(CMS::e_disabled); }
    } engine(managed);
    constexpr Int32 kBig = 64;
    const int corners[6][5] = {{255, 0, 0, 0, 9},    {0, 255, 0, 40, 9},  {10, 20, 255, 0, 9},
                               {30, 60, 90, 128, 9}, {200, 100, 0, 0, 9}, {0, 0, 0, 255, 9}};
    const auto table = [&](int first, int count) {
      std::string d;
      for (const auto& c : corners)
        for (int j = first; j < first + count; ++j) d += static_cast<char>(c[j]);
      return d;
    };
    const std::string head = "/FunctionType 0 /Domain [0 1 0 1] /Size [3 2] /BitsPerSample 8 /Range [";
    const auto range = [](int n) {
      std::string r;
      for (int j = 0; j < n; ++j) r += "0 1 ";
      return r + "]";
    };
    const std::string shading =
        "<< /ShadingType 1 /ColorSpace /DeviceCMYK /Domain [0.1 0.9 0 1] /Matrix [40 30 -30 40 30 5] /Function ";
    const std::vector<Byte> single = RenderBytes(
        kBig, "/Sh sh", ShadingRes(), {{10, shading + "11 0 R >>"}, {11, StreamBody(head + range(4), table(0, 4))}});
    std::map<int, std::string> parts = {{10, shading + "[11 0 R 12 0 R 13 0 R 14 0 R] >>"}};
    for (int j = 0; j < 4; ++j) parts[11 + j] = StreamBody(head + range(1), table(j, 1));
    const std::vector<Byte> array = RenderBytes(kBig, "/Sh sh", ShadingRes(), parts);
    const std::vector<Byte> wide = RenderBytes(
        kBig, "/Sh sh", ShadingRes(), {{10, shading + "11 0 R >>"}, {11, StreamBody(head + range(5), table(0, 5))}});
    ASSERT_EQ(single.size(), static_cast<size_t>(kBig * kBig * 4));
    EXPECT_TRUE(single == array);
    EXPECT_TRUE(single == wide);
    // Painted inside the domain, white outside it.
    std::map<UInt32, int> colours;
    for (size_t i = 0; i < single.size(); i += 4) ++colours[single[i] | single[i + 1] << 8 | single[i + 2] << 16];
    EXPECT_GT(colours.size(), 100u);
    EXPECT_GT(colours[0xFFFFFF], 200);
  }
}

TEST(ShadingRender, FunctionBasedColoursRepeatingInASpanConvertAlike) {
  // Through the colour engine, colours that come back within one span, far
  // apart or right after each other, and colours whose cache places
  // collide are converted together per span; the same function with a
  // fifth output is drawn point by point. Both give the same bytes.
  constexpr Int32 kBig = 64;
  const struct Case {
    const char* name;
    const char* body;  // x y -> c m y k
  } cases[] = {
      {"period of three", "exch cvi 3 mod 3 div exch 64 div 0 0"},
      {"runs of two", "exch 2 div cvi 4 mod 4 div exch 64 div 0.2 0"},
      {"nearly every pixel its own", "mul 0.37 mul dup cvi sub 0.5 0 0.1"},
  };
  struct Engine {
    Engine() { CMS::SetColorManagement(CMS::e_little_cms); }
    ~Engine() { CMS::SetColorManagement(CMS::e_disabled); }
  } engine;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto draw = [&](bool fifth) {
      const std::string range = fifth ? "[0 1 0 1 0 1 0 1 0 1]" : "[0 1 0 1 0 1 0 1]";
      return RenderBytes(kBig, "/Sh sh", ShadingRes(),
                         {{10, "<< /ShadingType 1 /ColorSpace /DeviceCMYK /Domain [0 64 0 64] /Function 11 0 R >>"},
                          {11, StreamBody("/FunctionType 4 /Domain [0 64 0 64] /Range " + range,
                                          std::string("{ ") + c.body + (fifth ? " 0.5 }" : " }"))}});
    };
    const std::vector<Byte> batched = draw(false);
    const std::vector<Byte> single = draw(true);
    ASSERT_EQ(batched.size(), static_cast<size_t>(kBig * kBig * 4));
    EXPECT_TRUE(batched == single);
    std::map<UInt32, int> colours;
    for (size_t i = 0; i < batched.size(); i += 4) ++colours[batched[i] | batched[i + 1] << 8 | batched[i + 2] << 16];
    EXPECT_GT(colours.size(), 40u);
  }
}

TEST(ShadingRender, FunctionBasedSpansUnderMasksBlendsAndClipsMatchThePointPath) {
  // Through the colour engine, spans of a CMYK function composited from
  // their packed pixels against the same function with a fifth output,
  // drawn point by point as records: plainly, under a luminosity soft mask
  // of 0, partial and full parts, in Multiply over a painted backdrop (a
  // state that reads records), through a slanted clip with partial covers
  // and with a domain smaller than the page (none colour around it).
  constexpr Int32 kBig = 64;
  struct Engine {
    Engine() { CMS::SetColorManagement(CMS::e_little_cms); }
    ~Engine() { CMS::SetColorManagement(CMS::e_disabled); }
  } engine;
  const struct Case {
    const char* name;
    const char* content;
  } cases[] = {
      {"plain", "/Sh sh"},
      {"soft mask", "/Mask gs /Sh sh"},
      {"multiply", "0.2 0.6 0.9 rg 0 0 64 40 re f /Mul gs /Sh sh"},
      {"slanted clip", "q 2 3 m 61 12 l 20 60 l h W n /Sh sh Q"},
      {"mask and clip", "q /Mask gs 5 5 m 60 20 l 30 62 l h W n /Sh sh Q"},
  };
  const std::string resources =
      "<< /Shading << /Sh 10 0 R >> /ExtGState << /Mask << /SMask << /Type /Mask /S /Luminosity /G 12 0 R >> >> "
      "/Mul << /BM /Multiply >> >> >>";
  const std::string mask_group = StreamBody(
      "/Type /XObject /Subtype /Form /BBox [0 0 64 64] /Group << /S /Transparency /CS /DeviceRGB >>",
      "0 g 0 0 20 64 re f 0.6 g 20 0 20 64 re f 1 g 40 0 24 64 re f 0.3 g 0 30 64 5 re f");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto draw = [&](bool fifth) {
      const std::string range = fifth ? "[0 1 0 1 0 1 0 1 0 1]" : "[0 1 0 1 0 1 0 1]";
      return RenderBytes(
          kBig, c.content, resources,
          {{10, "<< /ShadingType 1 /ColorSpace /DeviceCMYK /Domain [0 60 4 64] /Function 11 0 R >>"},
           {11, StreamBody("/FunctionType 4 /Domain [0 60 4 64] /Range " + range,
                           std::string("{ exch 60 div exch 64 div 2 copy mul 0.2 ") + (fifth ? " 0.5 }" : " }"))},
           {12, mask_group}});
    };
    const std::vector<Byte> packed = draw(false);
    const std::vector<Byte> records = draw(true);
    ASSERT_EQ(packed.size(), static_cast<size_t>(kBig * kBig * 4));
    EXPECT_TRUE(packed == records);
    std::map<UInt32, int> colours;
    for (size_t i = 0; i < packed.size(); i += 4) ++colours[packed[i] | packed[i + 1] << 8 | packed[i + 2] << 16];
    EXPECT_GT(colours.size(), 40u);
  }
}

TEST(ShadingRender, FunctionBasedColoursOfEarlierShadingsServeLaterOnes) {
  // Through the colour engine, the colours a function shading transformed
  // serve the later shadings of the same render: three shadings of one
  // function side by side, moved so that they repeat most colours of the
  // first, drawn a span at a time, against the same function with a fifth
  // output, drawn point by point without the kept colours. The bytes are
  // the same.
  constexpr Int32 kBig = 64;
  struct Engine {
    Engine() { CMS::SetColorManagement(CMS::e_little_cms); }
    ~Engine() { CMS::SetColorManagement(CMS::e_disabled); }
  } engine;
  const std::string content =
      "q 0 0 24 64 re W n /Sh sh Q q 24 0 20 64 re W n /Sh2 sh Q q 44 0 20 64 re W n /Sh3 sh Q";
  const auto draw = [&](bool fifth) {
    const std::string range = fifth ? "[0 1 0 1 0 1 0 1 0 1]" : "[0 1 0 1 0 1 0 1]";
    const std::string body = std::string("{ 2 copy mul 4096 div 3 1 roll 64 div exch 64 div 0.1") +
                             (fifth ? " 0.5 }" : " }");
    const auto shading = [](const char* matrix) {
      return std::string("<< /ShadingType 1 /ColorSpace /DeviceCMYK /Domain [0 64 0 64] /Matrix ") + matrix +
             " /Function 11 0 R >>";
    };
    return RenderBytes(kBig, content, "<< /Shading << /Sh 10 0 R /Sh2 12 0 R /Sh3 13 0 R >> >>",
                       {{10, shading("[1 0 0 1 0 0]")},
                        {11, StreamBody("/FunctionType 4 /Domain [0 64 0 64] /Range " + range, body)},
                        {12, shading("[1 0 0 1 24 0]")},
                        {13, shading("[1 0 0 1 44 2]")}});
  };
  const std::vector<Byte> batched = draw(false);
  const std::vector<Byte> single = draw(true);
  ASSERT_EQ(batched.size(), static_cast<size_t>(kBig * kBig * 4));
  EXPECT_TRUE(batched == single);
  std::map<UInt32, int> colours;
  for (size_t i = 0; i < batched.size(); i += 4) ++colours[batched[i] | batched[i + 1] << 8 | batched[i + 2] << 16];
  EXPECT_GT(colours.size(), 400u);
}

std::string LatticeStream(int r00, int r10, int r01, int r11) {
  // Two rows of two vertices over the page: x, y as 8-bit, three colour
  // bytes each.
  std::string d;
  const auto vtx = [&](int x, int y, int red) {
    d += static_cast<char>(x);
    d += static_cast<char>(y);
    d += static_cast<char>(red);
    d += static_cast<char>(0);
    d += static_cast<char>(255 - red);
  };
  vtx(0, 0, r00);
  vtx(20, 0, r10);
  vtx(0, 20, r01);
  vtx(20, 20, r11);
  return d;
}

TEST(ShadingRender, LatticeMeshFlatAndBlended) {
  const std::string dict =
      "/ShadingType 5 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /VerticesPerRow 2 "
      "/Decode [0 255 0 255 0 1 0 1 0 1]";
  const Render flat("/Sh sh", ShadingRes(), {{10, StreamBody(dict, LatticeStream(255, 255, 255, 255))}});
  EXPECT_TRUE(flat.errors.empty()) << (flat.errors.empty() ? "" : flat.errors[0]);
  EXPECT_EQ(flat.Count(kRed), kSize * kSize);
  EXPECT_EQ(flat.gamma_after, flat.gamma_before);
  EXPECT_EQ(flat.levels_after, flat.levels_before);
  const Render ramp("/Sh sh", ShadingRes(), {{10, StreamBody(dict, LatticeStream(255, 0, 255, 0))}});
  EXPECT_GT(ramp.At(1, 10).r, 230);
  EXPECT_LT(ramp.At(18, 10).r, 25);
  EXPECT_NEAR(ramp.At(10, 10).r, 128, 16);
}

std::string CoonsSquare(int left_red, int right_red) {
  // One patch over the page, its boundary from (0, 0) up the left side,
  // along the top, down the right side and back along the bottom.
  const int pts[12][2] = {{0, 0},   {0, 7},   {0, 13}, {0, 20}, {7, 20}, {13, 20},
                          {20, 20}, {20, 13}, {20, 7}, {20, 0}, {13, 0}, {7, 0}};
  std::string d(1, '\0');
  for (const auto& p : pts) {
    d += static_cast<char>(p[0]);
    d += static_cast<char>(p[1]);
  }
  for (int red : {left_red, left_red, right_red, right_red}) {
    d += static_cast<char>(red);
    d += static_cast<char>(0);
    d += static_cast<char>(255 - red);
  }
  return d;
}

TEST(ShadingRender, PatchMeshCoversItsOutline) {
  const std::string dict =
      "/ShadingType 6 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
      "/Decode [0 255 0 255 0 1 0 1 0 1]";
  const Render flat("/Sh sh", ShadingRes(), {{10, StreamBody(dict, CoonsSquare(255, 255))}});
  EXPECT_TRUE(flat.errors.empty()) << (flat.errors.empty() ? "" : flat.errors[0]);
  // Pushed outward and painted with the sharpened ramp: no pale seam at
  // the page edges.
  EXPECT_EQ(flat.Count(kRed), kSize * kSize);
  EXPECT_EQ(flat.gamma_after, flat.gamma_before);
  const Render ramp("/Sh sh", ShadingRes(), {{10, StreamBody(dict, CoonsSquare(255, 0))}});
  EXPECT_GT(ramp.At(1, 10).r, 200);
  EXPECT_LT(ramp.At(18, 10).r, 55);
}

TEST(ShadingRender, BrokenMeshIsReportedAndRestores) {
  // A free-form mesh with a coordinate size of 0 bits.
  const std::string dict =
      "/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 0 /BitsPerComponent 8 /BitsPerFlag 8 "
      "/Decode [0 255 0 255 0 1 0 1 0 1]";
  const Render r("/Sh sh", ShadingRes(), {{10, StreamBody(dict, std::string("\0\0\0\xff", 4))}});
  EXPECT_TRUE(r.Has("Error: Rendering Gouraud Shading")) << testing::PrintToString(r.errors);
  EXPECT_EQ(r.gamma_after, r.gamma_before);
  EXPECT_EQ(r.levels_after, r.levels_before);
}

TEST(ShadingRender, BBoxOutsideTheClipDrawsNothing) {
  const Render r("/Sh sh", ShadingRes(),
                 {{10, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 20 0] /Extend [true true] "
                       "/BBox [30 30 40 40] " +
                           kRedToBlue + " >>"}});
  EXPECT_EQ(r.Count(kWhite), kSize * kSize);
  EXPECT_EQ(r.levels_after, r.levels_before);
  const Render b("/Sh sh", ShadingRes(),
                 {{10, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 20 0] /Extend [true true] "
                       "/BBox [0 0 10 10] " +
                           kRedToBlue + " >>"}});
  EXPECT_NE(b.At(5, 5), kWhite);
  EXPECT_EQ(b.At(15, 15), kWhite);
}

TEST(ShadingRender, FillOpacityAppliesToSh) {
  const Render r("/GA gs /Sh sh", "<< /Shading << /Sh 10 0 R >> /ExtGState << /GA << /ca 0.5 >> >> >>",
                 {{10, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 20 0] /Extend [true true] "
                       "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [1 0 0] /N 1 >> >>"}});
  const Pixel p = r.At(10, 10);
  EXPECT_EQ(p.r, 255);
  EXPECT_NEAR(p.g, 128, 2);
  EXPECT_NEAR(p.b, 128, 2);
}

TEST(ShadingRender, HostileNumbersEndQuietly) {
  // Each draws something bounded or nothing; none may crash or hang.
  const char* shadings[] = {
      "/ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1e300 0] /Extend [true true]",
      "/ShadingType 2 /ColorSpace /DeviceRGB /Coords [-1e30 -1e30 1e30 1e30] /Extend [true true]",
      "/ShadingType 3 /ColorSpace /DeviceRGB /Coords [10 10 0 10 10 1e300] /Extend [true true]",
      "/ShadingType 3 /ColorSpace /DeviceRGB /Coords [10 10 -5 10 10 -3] /Extend [true true]",
      "/ShadingType 1 /ColorSpace /DeviceRGB /Matrix [0 0 0 0 0 0]",
      "/ShadingType 9 /ColorSpace /DeviceRGB",
      "/ShadingType 9 /ColorSpace /DeviceRGB /Background [0 0 1]",
  };
  for (const char* sh : shadings) {
    SCOPED_TRACE(sh);
    const auto t0 = std::chrono::steady_clock::now();
    const Render r("/Sh sh", ShadingRes(), {{10, std::string("<< ") + sh + " " + kRedToBlue + " >>"}});
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    EXPECT_EQ(r.gamma_after, r.gamma_before);
    EXPECT_EQ(r.levels_after, r.levels_before);
  }
}

// --- patterns ---

std::string PatternRes() { return "<< /Pattern << /P1 10 0 R >> >>"; }

TEST(PatternRender, ShadingPatternFillsThePath) {
  const Render r("/Pattern cs /P1 scn 5 5 10 10 re f", PatternRes(),
                 {{10, "<< /PatternType 2 /Shading 11 0 R >>"},
                  {11, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [5 0 15 0] /Extend [true true] " +
                           kRedToBlue + " >>"}});
  EXPECT_TRUE(r.errors.empty()) << (r.errors.empty() ? "" : r.errors[0]);
  EXPECT_EQ(r.At(2, 2), kWhite);
  EXPECT_EQ(r.At(17, 10), kWhite);
  EXPECT_GT(r.At(5, 10).r, 200);
  EXPECT_GT(r.At(14, 10).b, 200);
}

TEST(PatternRender, ShadingPatternBackgroundWhereTheShadingIsUndefined) {
  const Render r("/Pattern cs /P1 scn 0 0 20 20 re f", PatternRes(),
                 {{10, "<< /PatternType 2 /Shading 11 0 R >>"},
                  {11, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [5 0 15 0] /Background [0 1 0] " +
                           kRedToBlue + " >>"}});
  EXPECT_EQ(r.At(1, 10), (Pixel{0, 255, 0, 255}));
  EXPECT_EQ(r.At(18, 10), (Pixel{0, 255, 0, 255}));
}

TEST(PatternRender, StrokeWithAShadingPattern) {
  const Render r("/Pattern CS /P1 SCN 4 w 0 10 m 20 10 l S", PatternRes(),
                 {{10, "<< /PatternType 2 /Shading 11 0 R >>"},
                  {11, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 20 0] /Extend [true true] " +
                           kRedToBlue + " >>"}});
  EXPECT_GT(r.At(1, 10).r, 200);
  EXPECT_GT(r.At(18, 10).b, 200);
  EXPECT_EQ(r.At(10, 2), kWhite);
  EXPECT_EQ(r.At(10, 17), kWhite);
}

std::string TilingPattern(const std::string& dict, const std::string& content) {
  return StreamBody("/PatternType 1 /PaintType 1 /TilingType 1 " + dict, content);
}

TEST(PatternRender, TilingPatternRepeatsItsCell) {
  // A 4 x 4 cell with a red 2 x 2 square at its corner.
  const Render r("/Pattern cs /P1 scn 0 0 20 20 re f", PatternRes(),
                 {{10, TilingPattern("/BBox [0 0 4 4] /XStep 4 /YStep 4 /Resources << >>", "1 0 0 rg 0 0 2 2 re f")}});
  EXPECT_TRUE(r.errors.empty()) << (r.errors.empty() ? "" : r.errors[0]);
  for (int y = 0; y < 20; y += 4) {
    for (int x = 0; x < 20; x += 4) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      EXPECT_EQ(r.At(x, y), kRed);
      EXPECT_EQ(r.At(x + 1, y + 1), kRed);
      EXPECT_EQ(r.At(x + 3, y + 3), kWhite);
    }
  }
}

TEST(PatternRender, TilingPatternOnCmykPages) {
  // The cell is drawn in the page's own pixel layout: on CMYK output and
  // under overprint simulation (a C, M, Y, K, A page) as on B, G, R, A.
  test::OnePageDoc d = test::MakePage(
      {"/Pattern cs /P1 scn 0 0 20 20 re f"}, PatternRes(),
      {{10, TilingPattern("/BBox [0 0 4 4] /XStep 4 /YStep 4 /Resources << >>", "0 0 0 1 k 0 0 2 2 re f")}},
      "/MediaBox [0 0 20 20]");
  for (const Int32 overprint : {0, 1}) {
    SCOPED_TRACE(overprint);
    PDFDraw draw(72);
    draw.SetOverprint(overprint);
    draw.DrawPage(Page(d.page), PDFDraw::e_cmyk);
    const auto ink = [&](int x, int y) {
      const Byte* p = draw.GetBuffer() + (19 - y) * draw.GetStride() + x * 4;
      return std::vector<int>(p, p + 4);
    };
    EXPECT_EQ(ink(4, 4), (std::vector<int>{0, 0, 0, 255}));
    EXPECT_EQ(ink(7, 7), (std::vector<int>{0, 0, 0, 0}));
    draw.DrawPage(Page(d.page), PDFDraw::e_bgra);
    const Byte* black = draw.GetBuffer() + 15 * draw.GetStride() + 4 * 4;
    const Byte* white = draw.GetBuffer() + 12 * draw.GetStride() + 7 * 4;
    EXPECT_LT(black[1], 64);
    EXPECT_EQ(std::vector<int>(white, white + 3), (std::vector<int>{255, 255, 255}));
  }
}

TEST(PatternRender, TransparencyGroupOnCmykPages) {
  // A group's private buffer has the page's layout too.
  test::OnePageDoc d = test::MakePage(
      {"/Fm1 Do"}, "<< /XObject << /Fm1 10 0 R >> >>",
      {{10, StreamBody("/Subtype /Form /BBox [0 0 20 20] /Group << /S /Transparency /I true >>",
                       "0 0 0 1 k 4 4 8 8 re f")}},
      "/MediaBox [0 0 20 20]");
  for (const Int32 overprint : {0, 1}) {
    SCOPED_TRACE(overprint);
    PDFDraw draw(72);
    draw.SetOverprint(overprint);
    draw.DrawPage(Page(d.page), PDFDraw::e_cmyk);
    const Byte* inside = draw.GetBuffer() + (19 - 6) * draw.GetStride() + 6 * 4;
    const Byte* outside = draw.GetBuffer() + (19 - 15) * draw.GetStride() + 15 * 4;
    EXPECT_EQ(std::vector<int>(inside, inside + 4), (std::vector<int>{0, 0, 0, 255}));
    EXPECT_EQ(std::vector<int>(outside, outside + 4), (std::vector<int>{0, 0, 0, 0}));
  }
}

TEST(PatternRender, ACellLargerThanThePageIsDrawnWhereThePaintIs) {
  // Steps beyond the page: every instance is drawn at its place into a
  // bitmap of the part of the page the paint can reach. Opaque content on
  // whole pixels shows exactly as the same content drawn under the path as
  // a clip, on BGRA and on CMYK pages with overprint simulated (a spot
  // colour on its plate).
  const std::string spot = "/CS0 [/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
                           "/C1 [0 1 0.5 0] /N 1 >>]";
  const std::string content = "1 0 0 rg 0 0 9 11 re f 0 0 1 rg 9 11 20 20 re f /CS0 cs 1 scn 2 13 5 4 re f";
  const std::string cell_res = "/Resources << /ColorSpace << " + spot + " >> >>";
  const struct {
    const char* name;
    std::string clip, path, shown;  // `shown`: where the content shows
  } cases[] = {
      {"rectangle off the origin", "", "5 7 9 8 re", "5 7 9 8 re"},
      {"triangle", "", "3 2 m 18 6 l 10 18 l h", "3 2 m 18 6 l 10 18 l h"},
      {"under a clip", "6 0 20 20 re W n ", "1 1 17 17 re", "6 1 12 17 re"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::OnePageDoc pattern = test::MakePage(
        {"q " + c.clip + "/Pattern cs /P1 scn " + c.path + " f Q"}, "<< /Pattern << /P1 10 0 R >> >>",
        {{10, TilingPattern("/BBox [0 0 40 40] /XStep 40 /YStep 40 " + cell_res, content)}}, "/MediaBox [0 0 20 20]");
    test::OnePageDoc direct = test::MakePage({"q " + c.shown + " W n " + content + " Q"},
                                             "<< /ColorSpace << " + spot + " >> >>", {}, "/MediaBox [0 0 20 20]");
    for (const Int32 overprint : {0, 1}) {
      for (const auto format : {PDFDraw::e_bgra, PDFDraw::e_cmyk}) {
        SCOPED_TRACE(testing::Message() << "overprint " << overprint << " format " << int(format));
        PDFDraw a(72), b(72);
        a.SetOverprint(overprint);
        b.SetOverprint(overprint);
        a.DrawPage(Page(pattern.page), format);
        b.DrawPage(Page(direct.page), format);
        ASSERT_EQ(a.GetStride(), b.GetStride());
        const std::vector<Byte> got(a.GetBuffer(), a.GetBuffer() + a.GetStride() * kSize);
        const std::vector<Byte> want(b.GetBuffer(), b.GetBuffer() + b.GetStride() * kSize);
        EXPECT_EQ(got, want);
        // Not blank: the paint shows both colours.
        EXPECT_GT(std::count(want.begin(), want.end(), Byte{255}), 40);
      }
    }
  }
}

TEST(PatternRender, TinyStepPaintsNothing) {
  const Render r("/Pattern cs /P1 scn 0 0 20 20 re f", PatternRes(),
                 {{10, TilingPattern("/BBox [0 0 1 1] /XStep 1 /YStep 1 /Matrix [0.005 0 0 0.005 0 0] /Resources << >>",
                                     "1 0 0 rg 0 0 1 1 re f")}});
  EXPECT_EQ(r.Count(kWhite), kSize * kSize);
}

TEST(PatternRender, DegenerateTilingPatternsPaintNothing) {
  const char* dicts[] = {
      "/BBox [0 0 4 4] /XStep 0 /YStep 4",
      "/BBox [0 0 0 4] /XStep 4 /YStep 4",
      "/BBox [0 0 4 4] /XStep 4 /YStep 4 /Matrix [0 0 0 0 0 0]",
      "/BBox [0 0 4 4] /XStep 1e-300 /YStep 4",
  };
  for (const char* d : dicts) {
    SCOPED_TRACE(d);
    const Render r("/Pattern cs /P1 scn 0 0 20 20 re f", PatternRes(),
                   {{10, TilingPattern(std::string(d) + " /Resources << >>", "1 0 0 rg 0 0 4 4 re f")}});
    EXPECT_EQ(r.Count(kWhite), kSize * kSize);
  }
}

TEST(PatternRender, TileGeometry) {
  const struct {
    const char* name;
    Common::Matrix2D p;
    double step;
    bool ok, replicate, tiny;
    double sx, sy;
    Int32 width;
    double c2d_a, c2d_d;
  } cases[] = {
      {"plain", {2, 0, 0, 3, 1, 1}, 4, true, true, false, 2, 3, 8, 1, 1},
      {"mirrored x", {-2, 0, 0, 2, 0, 0}, 4, true, true, false, 2, 2, 8, -1, 1},
      {"mirrored y", {2, 0, 0, -2, 0, 20}, 4, true, true, false, 2, 2, 8, 1, -1},
      {"step 0.005", {0.005, 0, 0, 0.005, 0, 0}, 1, false, true, true, 0.005, 0.005, 0, 0, 0},
      {"step 0.3", {0.3, 0, 0, 0.3, 0, 0}, 1, true, true, true, 0.3, 0.3, 1, 1, 1},
      {"larger than the page", {150, 0, 0, 150, 0, 0}, 1, true, false, false, 150, 150, 100, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TileGeometry g = TileGeometryOf(c.p, Common::Rect(0, 0, 1, 1), c.step, c.step, 100, 100);
    EXPECT_EQ(g.ok, c.ok);
    EXPECT_EQ(g.replicate, c.replicate);
    EXPECT_EQ(g.tiny, c.tiny);
    EXPECT_NEAR(g.sx, c.sx, 1e-9);
    EXPECT_NEAR(g.sy, c.sy, 1e-9);
    EXPECT_EQ(g.width, c.width);
    if (c.ok && c.replicate) {
      EXPECT_NEAR(g.cell_to_device.m_a, c.c2d_a, 1e-9);
      EXPECT_NEAR(g.cell_to_device.m_d, c.c2d_d, 1e-9);
    }
  }
  // Rotated by 45 degrees with unequal scales: equal cell scales, the
  // difference kept in the cell-to-device matrix.
  const double k = std::sqrt(0.5);
  const Common::Matrix2D rot(2 * k, 2 * k, -3 * k, 3 * k, 0, 0);
  const TileGeometry g = TileGeometryOf(rot, Common::Rect(0, 0, 1, 1), 1, 1, 100, 100);
  EXPECT_TRUE(g.ok);
  EXPECT_NEAR(g.sx, g.sy, 1e-9);
  EXPECT_NEAR(g.sx, 3, 1e-6);
  const Common::Matrix2D back = g.cell_to_device * Common::Matrix2D(g.sx, 0, 0, g.sy, 0, 0);
  EXPECT_NEAR(back.m_a, rot.m_a, 1e-9);
  EXPECT_NEAR(back.m_c, rot.m_c, 1e-9);
}

TEST(PatternRender, TooManyCellsIsReported) {
  // A box far larger than the steps: about 10^6 and 10^9 instances reach
  // into the cell.
  for (const char* box : {"[0 0 1000 1000]", "[0 0 100000 100000]"}) {
    SCOPED_TRACE(box);
    const auto t0 = std::chrono::steady_clock::now();
    const Render r("/Pattern cs /P1 scn 0 0 20 20 re f", PatternRes(),
                   {{10, TilingPattern(std::string("/BBox ") + box + " /XStep 3 /YStep 3 /Resources << >>",
                                       "1 0 0 rg 0 0 1 1 re f")}});
    EXPECT_TRUE(r.Has("Error: too many cells in pattern")) << testing::PrintToString(r.errors);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  }
}

TEST(PatternRender, APatternThatPaintsItselfEnds) {
  // Directly and through a form of its cell.
  const auto t0 = std::chrono::steady_clock::now();
  const Render direct("/Pattern cs /P1 scn 0 0 20 20 re f", PatternRes(),
                      {{10, TilingPattern("/BBox [0 0 4 4] /XStep 4 /YStep 4 /Resources << /Pattern << /P1 10 0 R >> >>",
                                          "1 0 0 rg 0 0 2 2 re f /Pattern cs /P1 scn 0 0 4 4 re f")}});
  const Render nested(
      "/Pattern cs /P1 scn 0 0 20 20 re f", PatternRes(),
      {{10, TilingPattern("/BBox [0 0 4 4] /XStep 4 /YStep 4 /Resources << /XObject << /Fm1 11 0 R >> >>",
                          "1 0 0 rg 0 0 2 2 re f /Fm1 Do")},
       {11, StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 4 4] /Resources << /Pattern << /P1 10 0 R >> >>",
                       "/Pattern cs /P1 scn 1 1 3 3 re f")}});
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  EXPECT_EQ(nested.At(0, 0), kRed);
  EXPECT_EQ(nested.At(4, 4), kRed);
  EXPECT_EQ(nested.At(3, 3), kWhite);
}

TEST(PatternRender, UncolouredPatternTakesTheFillColour) {
  const Render r("/Cs1 cs 0 0 1 /P1 scn 0 0 20 20 re f",
                 "<< /Pattern << /P1 10 0 R >> /ColorSpace << /Cs1 [/Pattern /DeviceRGB] >> >>",
                 {{10, StreamBody("/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4 "
                                  "/Resources << >>",
                                  "0 0 2 2 re f")}});
  EXPECT_EQ(r.At(0, 0), kBlue);
  EXPECT_EQ(r.At(3, 3), kWhite);
}

TEST(PatternRender, ACellIsDrawnOncePerMatrix) {
  // Rectangles filled with one coloured pattern (the pattern space does not
  // follow cm) share its cell, and the picture is the one of a cell drawn
  // for each.
  const std::string paths =
      "/Pattern cs /P1 scn 0 0 8 20 re f 12 0 8 20 re f q 1 0 0 1 0.5 0 cm /P1 scn 8 0 4 20 re f Q";
  test::OnePageDoc d = test::MakePage(
      {paths}, PatternRes(),
      {{10, TilingPattern("/BBox [0 0 4 4] /XStep 4 /YStep 4 /Resources << >>", "1 0 0 rg 0 0 2 2 re f")}});
  std::vector<Byte> pixels(kSize * kSize * 4, 255);
  PageRenderContext ctx;
  ASSERT_TRUE(ctx.Initialize(pixels.data(), kSize, kSize, kSize * 4, Common::Matrix2D(1, 0, 0, -1, 0, kSize),
                             Common::Rect(0, 0, kSize, kSize), nullptr));
  ElementReader reader;
  reader.Begin(d.page);
  ctx.RenderAll(reader);
  reader.End();
  ASSERT_TRUE(ctx.tile_cells);
  EXPECT_EQ(ctx.tile_cells->Size(), 1u);
  for (const int x : {0, 4, 12, 16}) {
    SCOPED_TRACE(x);
    EXPECT_EQ(test::PixelAt(pixels, kSize, x, 4), kRed);
    EXPECT_EQ(test::PixelAt(pixels, kSize, x + 3, 7), kWhite);
  }
  EXPECT_EQ(test::PixelAt(pixels, kSize, 9, 1), kRed);
  EXPECT_EQ(test::PixelAt(pixels, kSize, 10, 1), kWhite);
  // A new page empties the kept cells.
  ASSERT_TRUE(ctx.Initialize(pixels.data(), kSize, kSize, kSize * 4, Common::Matrix2D(1, 0, 0, -1, 0, kSize),
                             Common::Rect(0, 0, kSize, kSize), nullptr));
  EXPECT_FALSE(ctx.tile_cells);
}

}  // namespace
