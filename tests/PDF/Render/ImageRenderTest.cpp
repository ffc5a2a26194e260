// Images drawn by the page rasterizer: the sampling geometry, and whole
// pages with images, masks, colour keys, soft masks, opacity, clips and
// hostile image dictionaries.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/DCTDecode.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/JPEGCompress.h"
#include "Filters/JPXDecode.h"
#include "PDF/ElementReader.h"
#include "PDF/ReaderTestUtil.h"
#include "PDF/Render/Images/ImageRenderer.h"
#include "PDF/Render/PDFDraw.h"
#include "PDF/Render/PageRenderContext.h"
#include "PagePixels.h"
#include "support/ChunkFilters.h"
#include "support/TestData.h"

using namespace zel;
using namespace zel::PDF;
using test::StreamBody;

namespace {

// Distinct B, G, R colours of a white 20 x 20 page drawn at 72 dpi with a
// 2 x 2 image over its lower-left `size` points.
size_t ColoursOfMagnifiedImage(const std::string& image_entries, const std::string& hex, int size, bool smoothing) {
  const std::string image = StreamBody(
      "/Type /XObject /Subtype /Image /Width 2 /Height 2 /Filter /ASCIIHexDecode " + image_entries, hex);
  const std::string n = std::to_string(size);
  const test::OnePageDoc d = test::MakePage({"q " + n + " 0 0 " + n + " 0 0 cm /Im Do Q"},
                                            "<< /XObject << /Im 10 0 R >> >>", {{10, image}}, "/MediaBox [0 0 20 20]");
  PDFDraw draw(72);
  draw.SetImageSmoothing(smoothing);
  draw.DrawPage(Page(d.page), PDFDraw::e_bgra);
  std::map<std::vector<int>, int> colours;
  const Byte* px = draw.GetBuffer();
  for (int i = 0; i < 20 * 20; ++i) ++colours[{px[i * 4], px[i * 4 + 1], px[i * 4 + 2]}];
  return colours.size();
}

// Up to twice its size an image is sampled bilinearly, beyond that
// nearest-neighbour unless it asks for interpolation and smoothing is on;
// with smoothing off an upscaled bilevel gray image keeps its two colours.
// Nearest sampling draws only the samples' colours (4 for the RGB image,
// whose white is the paper's, 2 for the gray one).
TEST(ImageRender, SmoothingSettingDecidesMagnifiedSampling) {
  const std::string rgb = "/ColorSpace /DeviceRGB /BitsPerComponent 8";
  const std::string rgb_hex = "FF0000 00FF00 0000FF FFFFFF>";
  const std::string gray = "/ColorSpace /DeviceGray /BitsPerComponent 1";
  const struct {
    std::string entries, hex;
    int size;  // 10: 10 pixels per sample; 4: 2 pixels per sample
    bool smoothing;
    bool blended;
  } cases[] = {
      {rgb + " /Interpolate true", rgb_hex, 20, true, true},
      {rgb + " /Interpolate true", rgb_hex, 20, false, false},
      {rgb, rgb_hex, 20, true, false},
      {rgb, rgb_hex, 4, true, true},
      {rgb, rgb_hex, 4, false, true},
      {gray, "8040>", 4, true, true},
      {gray, "8040>", 4, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entries + " at " + std::to_string(c.size) + (c.smoothing ? ", smoothing" : ", no smoothing"));
    const size_t samples = c.entries == gray ? 2 : 4;
    const size_t colours = ColoursOfMagnifiedImage(c.entries, c.hex, c.size, c.smoothing);
    if (c.blended)
      EXPECT_GT(colours, samples);
    else
      EXPECT_EQ(colours, samples);
  }
}

TEST(ImageSampler, SnapsNearRectilinearMatrices) {
  const double e = 1e-6;
  struct Case {
    Common::Matrix2D in, want;
  } cases[] = {
      {{e, 10, -10, e, 5, 5}, {0, 10, -10, 0, 5, 5}},
      {{10, e, -e, 10, 0, 0}, {10, 0, 0, 10, 0, 0}},
      {{10, 1e-3, 0, 10, 0, 0}, {10, 1e-3, 0, 10, 0, 0}},
      {{7, 7, -7, 7, 0, 0}, {7, 7, -7, 7, 0, 0}},
  };
  for (const Case& c : cases) {
    const Common::Matrix2D m = SnapImageMatrix(c.in);
    EXPECT_EQ(m.m_a, c.want.m_a);
    EXPECT_EQ(m.m_b, c.want.m_b);
    EXPECT_EQ(m.m_c, c.want.m_c);
    EXPECT_EQ(m.m_d, c.want.m_d);
  }
}

TEST(ImageSampler, RectilinearImagesCoverThePixelsTheyTouch) {
  struct Case {
    Common::Matrix2D in, want;
  } cases[] = {
      {{66.67, 0, 0, -66.67, 0, 66.67}, {67, 0, 0, -67, 0, 67}},  // a page-sized image to the last pixel
      {{10, 0, 0, 10, 2.3, 4.7}, {11, 0, 0, 11, 2, 4}},           // both edges inside pixels
      {{-10, 0, 0, 10, 12.5, 0}, {-11, 0, 0, 10, 13, 0}},         // mirrored
      {{10.004, 0, 0, 10, 0, 0}, {10, 0, 0, 10, 0, 0}},           // a sliver under 0.01 is noise
      {{0.2, 0, 0, 0.2, 5.1, 5.1}, {1, 0, 0, 1, 5, 5}},           // thinner than a pixel: one pixel
      {{0, 20, -20, 0, 20.5, 0}, {0, 20, -21, 0, 21, 0}},         // 90 degrees
      {{7, 7, -7, 7, 0.5, 0.5}, {7, 7, -7, 7, 0.5, 0.5}},         // turned: as given
  };
  for (const Case& c : cases) {
    const Common::Matrix2D m = FitImageToPixels(c.in);
    EXPECT_DOUBLE_EQ(m.m_a, c.want.m_a);
    EXPECT_DOUBLE_EQ(m.m_b, c.want.m_b);
    EXPECT_DOUBLE_EQ(m.m_c, c.want.m_c);
    EXPECT_DOUBLE_EQ(m.m_d, c.want.m_d);
    EXPECT_DOUBLE_EQ(m.m_h, c.want.m_h);
    EXPECT_DOUBLE_EQ(m.m_v, c.want.m_v);
  }
}

// --- whole pages ---

constexpr Int32 kSize = 20;

using test::Pixel;
using test::kWhite;
using test::kRed;
using test::kGreen;
using test::kBlue;
using test::kBlack;

const auto Collect = test::CollectErrors;

// A 20 x 20 point page at 72 dpi over white; XObject /Im1 is object 10,
// /Im2 object 11, /GS1 sets the fill opacity 0.5, /GS2 the blend mode
// Multiply.
int WorstDifference(const std::vector<Byte>& a, const std::vector<Byte>& b) {
  if (a.size() != b.size()) return 256;
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  return worst;
}

struct Page20 {
  std::vector<Byte> pixels = std::vector<Byte>(kSize * kSize * 4, 255);
  std::vector<std::string> errors;

  // `components` 5: a CMYKA page of paper values (all 255 is white paper).
  Page20(const std::string& content, const std::map<int, std::string>& extra = {}, Int32 threads = -1,
         const Byte* abort = nullptr, const std::string& more_resources = "",
         const std::map<std::string, std::string>& options = {}, Int32 components = 4) {
    pixels.assign(static_cast<size_t>(kSize) * kSize * components, 255);
    test::OnePageDoc d = test::MakePage(
        {content},
        "<< /XObject << /Im1 10 0 R /Im2 11 0 R >> /ExtGState << /GS1 << /ca 0.5 >> /GS2 << /BM /Multiply >> >> " +
            more_resources + ">>",
        extra);
    PageRenderContext ctx;
    ctx.SetErrorCallback(Collect, &errors);
    if (threads >= 0) ctx.SetRasterizerOption("threads", std::to_string(threads));
    for (const auto& [name, value] : options) ctx.SetRasterizerOption(name, value);
    if (!ctx.Initialize(pixels.data(), kSize, kSize, kSize * components, Common::Matrix2D(1, 0, 0, -1, 0, kSize),
                        Common::Rect(0, 0, kSize, kSize), abort, nullptr, components))
      return;
    ElementReader reader;
    reader.Begin(d.page);
    ctx.RenderAll(reader);
    reader.End();
  }
  // The pixel of page point (x + 0.5, y + 0.5), y up.
  Pixel At(int x, int y) const { return test::PixelAt(pixels, kSize, x, y); }
};

std::string Hex(const std::vector<int>& v) {
  std::string s;
  for (int b : v) s.push_back(static_cast<char>(b));
  return s;
}

std::string ImageObj(const std::string& dict, const std::vector<int>& data) {
  return StreamBody("/Type /XObject /Subtype /Image " + dict, Hex(data));
}


TEST(ImageRender, ColourLayoutsLandInTheirQuadrants) {
  // 2 x 2 images over the page: row 0 is the top row.
  struct Case {
    const char* name;
    std::string dict;
    std::vector<int> data;
    Pixel top_left, top_right, bottom_left, bottom_right;
  } cases[] = {
      {"rgb", "/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
       {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0}, kRed, kGreen, kBlue, kBlack},
      {"gray 1 bit", "/Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 1", {0x40, 0x80}, kBlack,
       kWhite, kWhite, kBlack},
      {"gray 4 bit, decode reversed", "/Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 4 /Decode [1 0]",
       {0xF0, 0x0F}, kBlack, kWhite, kWhite, kBlack},
      {"gray 1 bit, data ending after the first row", "/Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 1",
       {0x40}, kBlack, kWhite, kWhite, kWhite},
      {"indexed 2 bit", "/Width 2 /Height 2 /ColorSpace [/Indexed /DeviceRGB 2 <FF000000FF000000FF>] /BitsPerComponent 2",
       {0x10, 0x80}, kRed, kGreen, kBlue, kRed},
      {"16 bit", "/Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 16", {255, 255, 0, 0, 0, 0, 255, 255},
       kWhite, kBlack, kBlack, kWhite},
      {"decode reversed", "/Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 /Decode [1 0]",
       {0, 255, 255, 0}, kWhite, kBlack, kBlack, kWhite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Page20 p("q 20 0 0 20 0 0 cm /Im1 Do Q", {{10, ImageObj(c.dict, c.data)}});
    EXPECT_TRUE(p.errors.empty()) << (p.errors.empty() ? "" : p.errors[0]);
    EXPECT_EQ(p.At(4, 15), c.top_left);
    EXPECT_EQ(p.At(15, 15), c.top_right);
    EXPECT_EQ(p.At(4, 4), c.bottom_left);
    EXPECT_EQ(p.At(15, 4), c.bottom_right);
  }
}

TEST(ImageRender, GraySamplesDrawAsFillsOfTheirDecodedValue) {
  // A 1 x 1 image over the left half, a fill of the sample's decoded
  // value over the right half: the same gray, in every one-component space
  // and depth, with and without a decode array.
  const std::string cal = "[/CalGray << /WhitePoint [0.9505 1 1.089] /Gamma 2.2 >>]";
  const std::string sep = "[/Separation /Ink /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>]";
  struct Case {
    const char* name;
    std::string space;
    int bpc;
    std::vector<int> sample;
    std::string decode;
    double value;  // the decoded sample
  } cases[] = {
      {"device gray, 8 bits", "/DeviceGray", 8, {100}, "", 100 / 255.0},
      {"device gray, 2 bits", "/DeviceGray", 2, {0x80}, "", 2 / 3.0},
      {"device gray, 16 bits, decode reversed", "/DeviceGray", 16, {0x40, 0x00}, "/Decode [1 0]", 1 - 64 / 255.0},
      {"calibrated gray, 8 bits", cal, 8, {100}, "", 100 / 255.0},
      {"calibrated gray, 4 bits, a narrow decode", cal, 4, {0xA0}, "/Decode [0.2 0.6]", 0.2 + 0.4 * 10 / 15.0},
      {"separation, 1 bit", sep, 1, {0x80}, "", 1.0},
      {"separation, 8 bits", sep, 8, {77}, "", 77 / 255.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char fill[64];
    std::snprintf(fill, sizeof fill, "%.6f", c.value);
    const Page20 p("q /S cs " + std::string(fill) + " sc 10 0 10 20 re f Q q 10 0 0 20 0 0 cm /Im1 Do Q",
                   {{10, ImageObj("/Width 1 /Height 1 /ColorSpace 12 0 R /BitsPerComponent " + std::to_string(c.bpc) +
                                      " " + c.decode,
                                  c.sample)},
                    {12, c.space}},
                   -1, nullptr, "/ColorSpace << /S 12 0 R >>");
    EXPECT_TRUE(p.errors.empty()) << (p.errors.empty() ? "" : p.errors[0]);
    const Pixel image = p.At(4, 10), filled = p.At(15, 10);
    EXPECT_NEAR(image.r, filled.r, 1) << image << " " << filled;
    EXPECT_NEAR(image.g, filled.g, 1) << image << " " << filled;
    EXPECT_NEAR(image.b, filled.b, 1) << image << " " << filled;
  }
}

TEST(ImageRender, ColourKeysHideTheirSamplesAtEveryDepth) {
  // 2 x 2 images over a green page: the top left sample is keyed out, so
  // the green shows there; data that ends early reads as opaque white.
  const std::string palette = "[/Indexed /DeviceRGB 2 <00FF00FF00000000FF>]";
  struct Case {
    const char* name;
    std::string dict;
    std::vector<int> data;
    Pixel top_right, bottom_left, bottom_right;
  } cases[] = {
      {"indexed 4 bit", "/ColorSpace " + palette + " /BitsPerComponent 4 /Mask [0 0]", {0x01, 0x21}, kRed, kBlue,
       kRed},
      {"indexed 8 bit, data ending after the first row", "/ColorSpace " + palette + " /BitsPerComponent 8 /Mask [0 0]",
       {0, 1}, kRed, kWhite, kWhite},
      {"gray 1 bit", "/ColorSpace /DeviceGray /BitsPerComponent 1 /Mask [1 1]", {0x80, 0x00}, kBlack, kBlack,
       kBlack},
      {"gray 8 bit", "/ColorSpace /DeviceGray /BitsPerComponent 8 /Mask [200 255]", {255, 0, 0, 255}, kBlack, kBlack,
       kGreen},
      {"rgb 16 bit", "/ColorSpace /DeviceRGB /BitsPerComponent 16 /Mask [0 0 65535 65535 0 0]",
       {0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0}, kRed, kBlue, kRed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Page20 p("0 1 0 rg 0 0 20 20 re f q 20 0 0 20 0 0 cm /Im1 Do Q",
                   {{10, ImageObj("/Width 2 /Height 2 " + c.dict, c.data)}});
    EXPECT_TRUE(p.errors.empty()) << (p.errors.empty() ? "" : p.errors[0]);
    EXPECT_EQ(p.At(4, 15), kGreen);
    EXPECT_EQ(p.At(15, 15), c.top_right);
    EXPECT_EQ(p.At(4, 4), c.bottom_left);
    EXPECT_EQ(p.At(15, 4), c.bottom_right);
  }
}

TEST(ImageRender, CmykImagesConvertToRgb) {
  // Black ink, no ink, cyan ink.
  const Page20 p("q 20 0 0 20 0 0 cm /Im1 Do Q",
                 {{10, ImageObj("/Width 3 /Height 1 /ColorSpace /DeviceCMYK /BitsPerComponent 8",
                                {0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0})}});
  const Pixel k = p.At(2, 10), none = p.At(10, 10), cyan = p.At(17, 10);
  EXPECT_LT(std::max({k.r, k.g, k.b}), 64);
  EXPECT_EQ(none, kWhite);
  EXPECT_LT(cyan.r, 64);
  EXPECT_GT(cyan.b, 160);
}

TEST(ImageRender, CmykImagesKeepTheirInksOnACmykaPage) {
  // Black ink, no ink, cyan ink: on a CMYKA page the inks stay inks (black
  // as black, not as cyan, magenta and yellow), whichever way the image is
  // placed and whether or not the slice renderers draw it. Pixels hold the
  // complements of the inks.
  const std::vector<int> samples = {0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0};
  const std::string dict = "/Width 3 /Height 1 /BitsPerComponent 8 /ColorSpace ";
  const std::string circle =
      "18 10 m 18 14.4 14.4 18 10 18 c 5.6 18 2 14.4 2 10 c 2 5.6 5.6 2 10 2 c 14.4 2 18 5.6 18 10 c W n ";
  struct Case {
    const char* name;
    std::string image;
    std::string place;
  } cases[] = {
      {"upright", ImageObj(dict + "/DeviceCMYK", samples), "20 0 0 20 0 0 cm"},
      {"upright through a circle", ImageObj(dict + "/DeviceCMYK", samples), circle + "20 0 0 20 0 0 cm"},
      {"turned a little", ImageObj(dict + "/DeviceCMYK", samples), "19.99 0.2 -0.2 19.99 0.1 0 cm"},
      {"palette over CMYK",
       ImageObj(
           "/Width 3 /Height 1 /BitsPerComponent 8 /ColorSpace [/Indexed /DeviceCMYK 2 <000000FF00000000FF000000>]",
           {0, 1, 2}),
       "20 0 0 20 0 0 cm"},
  };
  const auto pixel = [](const std::vector<Byte>& px, int x, int y) {
    const size_t at = (static_cast<size_t>(19 - y) * 20 + static_cast<size_t>(x)) * 5;
    return std::vector<int>(px.begin() + static_cast<long>(at), px.begin() + static_cast<long>(at) + 5);
  };
  for (const Case& c : cases) {
    for (const bool slices : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (slices ? "" : ", span path"));
      const std::map<std::string, std::string> options =
          slices ? std::map<std::string, std::string>{} : std::map<std::string, std::string>{{"image slices", "false"}};
      const Page20 p("q " + c.place + " /Im1 Do Q", {{10, c.image}}, -1, nullptr, "", options, 5);
      EXPECT_TRUE(p.errors.empty()) << (p.errors.empty() ? "" : p.errors[0]);
      EXPECT_EQ(pixel(p.pixels, 3, 10), (std::vector<int>{255, 255, 255, 0, 255})) << "black ink";
      EXPECT_EQ(pixel(p.pixels, 10, 10), (std::vector<int>{255, 255, 255, 255, 255})) << "paper";
      EXPECT_EQ(pixel(p.pixels, 16, 10), (std::vector<int>{0, 255, 255, 255, 255})) << "cyan ink";
    }
  }
  // Data that ends after the first pixel: the pixels past it carry no ink,
  // as they read white on a BGRA page, not full ink in every channel.
  for (const int bpc : {8, 4}) {
    SCOPED_TRACE(bpc);
    const std::vector<int> first = bpc == 8 ? std::vector<int>{0, 0, 0, 255} : std::vector<int>{0x00, 0x0F};
    const Page20 p("0 0 1 0 k 0 0 20 20 re f q 20 0 0 20 0 0 cm /Im1 Do Q",
                   {{10, ImageObj("/Width 3 /Height 1 /ColorSpace /DeviceCMYK /BitsPerComponent " +
                                      std::to_string(bpc),
                                  first)}},
                   -1, nullptr, "", {}, 5);
    EXPECT_EQ(pixel(p.pixels, 3, 10), (std::vector<int>{255, 255, 255, 0, 255})) << "black ink";
    EXPECT_EQ(pixel(p.pixels, 10, 10), (std::vector<int>{255, 255, 255, 255, 255})) << "past the data";
    EXPECT_EQ(pixel(p.pixels, 16, 10), (std::vector<int>{255, 255, 255, 255, 255})) << "past the data";
  }
}

TEST(ImageRender, ColourKeyedCmykImagesKeepTheirInksOnACmykaPage) {
  // Black ink, a keyed-out magenta, cyan ink over a page of yellow ink: the
  // inks stay inks and the keyed pixel shows the yellow beneath, at every
  // depth and through a palette, whichever renderers draw it.
  struct Case {
    const char* name;
    std::string image;
  } cases[] = {
      {"8 bits", ImageObj("/Width 3 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceCMYK "
                          "/Mask [0 0 255 255 0 0 0 0]",
                          {0, 0, 0, 255, 0, 255, 0, 0, 255, 0, 0, 0})},
      {"4 bits", ImageObj("/Width 3 /Height 1 /BitsPerComponent 4 /ColorSpace /DeviceCMYK "
                          "/Mask [0 0 15 15 0 0 0 0]",
                          {0x00, 0x0F, 0x0F, 0x00, 0xF0, 0x00})},
      {"palette over CMYK", ImageObj("/Width 3 /Height 1 /BitsPerComponent 8 /ColorSpace [/Indexed /DeviceCMYK 2 "
                                     "<000000FF00FF0000FF000000>] /Mask [1 1]",
                                     {0, 1, 2})},
  };
  const auto pixel = [](const std::vector<Byte>& px, int x, int y) {
    const size_t at = (static_cast<size_t>(19 - y) * 20 + static_cast<size_t>(x)) * 5;
    return std::vector<int>(px.begin() + static_cast<long>(at), px.begin() + static_cast<long>(at) + 5);
  };
  for (const Case& c : cases) {
    for (const bool slices : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (slices ? "" : ", span path"));
      const std::map<std::string, std::string> options =
          slices ? std::map<std::string, std::string>{} : std::map<std::string, std::string>{{"image slices", "false"}};
      const Page20 p("0 0 1 0 k 0 0 20 20 re f q 20 0 0 20 0 0 cm /Im1 Do Q", {{10, c.image}}, -1, nullptr, "",
                     options, 5);
      EXPECT_TRUE(p.errors.empty()) << (p.errors.empty() ? "" : p.errors[0]);
      EXPECT_EQ(pixel(p.pixels, 3, 10), (std::vector<int>{255, 255, 255, 0, 255})) << "black ink";
      EXPECT_EQ(pixel(p.pixels, 10, 10), (std::vector<int>{255, 255, 0, 255, 255})) << "keyed out: yellow";
      EXPECT_EQ(pixel(p.pixels, 16, 10), (std::vector<int>{0, 255, 255, 255, 255})) << "cyan ink";
    }
  }
  // Data that ends after the first pixel: the pixels past it carry no ink
  // and cover the yellow, as rows past the data of any image do.
  const Page20 cut("0 0 1 0 k 0 0 20 20 re f q 20 0 0 20 0 0 cm /Im1 Do Q",
                   {{10, ImageObj("/Width 3 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceCMYK "
                                  "/Mask [0 0 255 255 0 0 0 0]",
                                  {0, 0, 0, 255})}},
                   -1, nullptr, "", {}, 5);
  EXPECT_EQ(pixel(cut.pixels, 3, 10), (std::vector<int>{255, 255, 255, 0, 255})) << "black ink";
  EXPECT_EQ(pixel(cut.pixels, 10, 10), (std::vector<int>{255, 255, 255, 255, 255})) << "past the data";
  EXPECT_EQ(pixel(cut.pixels, 16, 10), (std::vector<int>{255, 255, 255, 255, 255})) << "past the data";
}

TEST(ImageRender, PlacementsTransformTheImage) {
  // A 2 x 1 image, red then blue, under several matrices.
  const std::string img = ImageObj("/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                                   {255, 0, 0, 0, 0, 255});
  struct Case {
    const char* cm;
    int x1, y1, x2, y2;  // a point expected red, one expected blue
  } cases[] = {
      {"20 0 0 20 0 0", 4, 10, 15, 10},
      {"-20 0 0 20 20 0", 15, 10, 4, 10},          // mirrored
      {"0 20 -20 0 20 0", 10, 4, 10, 15},          // 90 degrees
      {"0.000001 20 -20 0.000001 20 0", 10, 4, 10, 15},  // 90 degrees with noise
      {"20 0 0 -20 0 20", 4, 10, 15, 10},          // flipped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cm);
    const Page20 p(std::string("q ") + c.cm + " cm /Im1 Do Q", {{10, img}});
    EXPECT_EQ(p.At(c.x1, c.y1), kRed);
    EXPECT_EQ(p.At(c.x2, c.y2), kBlue);
  }
  // The noisy 90-degree matrix draws exactly the clean one.
  const Page20 clean("q 0 10 -10 0 15 5 cm /Im1 Do Q", {{10, img}});
  const Page20 noisy("q 0.000001 10 -10 0.000001 15 5 cm /Im1 Do Q", {{10, img}});
  EXPECT_EQ(clean.pixels, noisy.pixels);
  // Untouched outside the image.
  EXPECT_EQ(clean.At(2, 2), kWhite);
}

TEST(ImageRender, MasksKeysAndOpacity) {
  const std::string rgb2 = "/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8";
  const std::vector<int> red_blue = {255, 0, 0, 0, 0, 255};
  const std::string soft = ImageObj("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", {0, 255});
  const std::string stencil = ImageObj("/Width 2 /Height 1 /ImageMask true", {0x40});
  struct Case {
    const char* name;
    std::string content;
    std::map<int, std::string> extra;
    Pixel left, right;
  } cases[] = {
      {"colour key", "q 20 0 0 20 0 0 cm /Im1 Do Q",
       {{10, ImageObj(rgb2 + " /Mask [250 255 0 0 0 0]", red_blue)}}, kWhite, kBlue},
      {"soft mask", "q 20 0 0 20 0 0 cm /Im1 Do Q", {{10, ImageObj(rgb2 + " /SMask 11 0 R", red_blue)}, {11, soft}},
       kWhite, kBlue},
      {"stencil /Mask", "q 20 0 0 20 0 0 cm /Im1 Do Q",
       {{10, ImageObj(rgb2 + " /Mask 11 0 R", red_blue)}, {11, stencil}}, kRed, kWhite},
      {"image mask in the fill colour", "q 0 1 0 rg 20 0 0 20 0 0 cm /Im2 Do Q", {{11, stencil}}, kGreen, kWhite},
      {"inline image mask", "q 0 0 1 rg 20 0 0 20 0 0 cm BI /W 2 /H 1 /IM true /D [1 0] ID \x40 EI Q", {}, kWhite,
       kBlue},
      {"half opacity", "q /GS1 gs 20 0 0 20 0 0 cm /Im1 Do Q", {{10, ImageObj(rgb2, red_blue)}},
       Pixel{128, 128, 255, 255}, Pixel{255, 128, 128, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Page20 p(c.content, c.extra);
    EXPECT_TRUE(p.errors.empty()) << (p.errors.empty() ? "" : p.errors[0]);
    EXPECT_EQ(p.At(4, 10), c.left);
    EXPECT_EQ(p.At(15, 10), c.right);
  }
}

TEST(ImageRender, MasksOfAnotherSizeKeepTheirOwnResolution) {
  // A flat 1 x 1 colour under a finer mask: the mask's own samples decide
  // each pixel, as a text mask over a flat colour needs.
  const std::string red_mask = "/Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8";
  const std::string rgb4 = "/Width 4 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8";
  const std::vector<int> rgbk = {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0};
  struct Case {
    const char* name;
    std::map<int, std::string> extra;
    Pixel want[4];  // at x = 2, 7, 12, 17
  } cases[] = {
      {"soft 4 x 1 over 1 x 1",
       {{10, ImageObj(red_mask + " /SMask 11 0 R", {255, 0, 0})},
        {11, ImageObj("/Width 4 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", {255, 0, 255, 0})}},
       {kRed, kWhite, kRed, kWhite}},
      {"soft 4 x 1 at 16 bits",
       {{10, ImageObj(red_mask + " /SMask 11 0 R", {255, 0, 0})},
        {11, ImageObj("/Width 4 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 16", {255, 255, 0, 0, 255, 200, 0, 9})}},
       {kRed, kWhite, kRed, kWhite}},
      {"soft 4 x 1, decode reversed",
       {{10, ImageObj(red_mask + " /SMask 11 0 R", {255, 0, 0})},
        {11, ImageObj("/Width 4 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Decode [1 0]", {0, 255, 0, 255})}},
       {kRed, kWhite, kRed, kWhite}},
      {"soft 4 x 1 whose data ends after two samples: the rest shows",
       {{10, ImageObj(red_mask + " /SMask 11 0 R", {255, 0, 0})},
        {11, ImageObj("/Width 4 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", {255, 0})}},
       {kRed, kWhite, kRed, kRed}},
      {"soft 4 x 1 at 1 bit",
       {{10, ImageObj(red_mask + " /SMask 11 0 R", {255, 0, 0})},
        {11, ImageObj("/Width 4 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 1", {0x30})}},
       {kWhite, kWhite, kRed, kRed}},
      {"stencil 4 x 1 over 1 x 1",
       {{10, ImageObj(red_mask + " /Mask 11 0 R", {255, 0, 0})},
        {11, ImageObj("/Width 4 /Height 1 /ImageMask true", {0x50})}},
       {kRed, kWhite, kRed, kWhite}},
      {"reversed stencil",
       {{10, ImageObj(red_mask + " /Mask 11 0 R", {255, 0, 0})},
        {11, ImageObj("/Width 4 /Height 1 /ImageMask true /Decode [1 0]", {0x50})}},
       {kWhite, kRed, kWhite, kRed}},
      {"soft 2 x 1 under 4 x 1",
       {{10, ImageObj(rgb4 + " /SMask 11 0 R", rgbk)},
        {11, ImageObj("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", {0, 255})}},
       {kWhite, kWhite, kBlue, kBlack}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (Int32 threads : {1, 2}) {
      const Page20 p("q 20 0 0 20 0 0 cm /Im1 Do Q", c.extra, threads);
      EXPECT_TRUE(p.errors.empty()) << (p.errors.empty() ? "" : p.errors[0]);
      for (int i = 0; i < 4; ++i) EXPECT_EQ(p.At(2 + 5 * i, 10), c.want[i]) << i;
    }
  }
  // The coverage is gone once the image is drawn.
  const Page20 p("q 20 0 0 20 0 0 cm /Im1 Do Q 0 0 1 rg 0 0 20 20 re f",
                 {{10, ImageObj(red_mask + " /SMask 11 0 R", {255, 0, 0})},
                  {11, ImageObj("/Width 4 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", {255, 0, 255, 0})}});
  EXPECT_EQ(p.At(7, 10), kBlue);
}

TEST(ImageRender, ImageInAKnockoutGroupKnocksOutWhatTheGroupDrewBelow) {
  // Half-opaque green over the page, then a half-opaque red image over the
  // left half, in a knockout group on blue: the image composites with the
  // group's backdrop (blue), not with the green.
  const std::string form = StreamBody(
      "/Type /XObject /Subtype /Form /BBox [0 0 20 20] /Group << /S /Transparency /K true >> "
      "/Resources << /XObject << /Im1 10 0 R >> /ExtGState << /GS1 << /ca 0.5 >> >> >>",
      "/GS1 gs 0 1 0 rg 0 0 20 20 re f q 10 0 0 20 0 0 cm /Im1 Do Q");
  const Page20 p("0 0 1 rg 0 0 20 20 re f /Im2 Do",
                 {{10, ImageObj("/Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8", {255, 0, 0})},
                  {11, form}});
  EXPECT_TRUE(p.errors.empty()) << (p.errors.empty() ? "" : p.errors[0]);
  const Pixel image = p.At(5, 10), green = p.At(15, 10);
  EXPECT_NEAR(image.r, 128, 2);
  EXPECT_EQ(image.g, 0);
  EXPECT_NEAR(image.b, 128, 2);
  EXPECT_EQ(green.r, 0);
  EXPECT_NEAR(green.g, 128, 2);
  EXPECT_NEAR(green.b, 128, 2);
  // A red path in the image's place composites alike.
  const std::string path_form = StreamBody(
      "/Type /XObject /Subtype /Form /BBox [0 0 20 20] /Group << /S /Transparency /K true >> "
      "/Resources << /ExtGState << /GS1 << /ca 0.5 >> >> >>",
      "/GS1 gs 0 1 0 rg 0 0 20 20 re f 1 0 0 rg 0 0 10 20 re f");
  const Page20 path("0 0 1 rg 0 0 20 20 re f /Im2 Do", {{11, path_form}});
  const Pixel drawn = path.At(5, 10);
  EXPECT_NEAR(drawn.r, image.r, 1);
  EXPECT_EQ(drawn.g, image.g);
  EXPECT_NEAR(drawn.b, image.b, 1);
}

TEST(ImageRender, PatternFilledMaskPaintsThePatternThroughTheMask) {
  // A green tiling pattern through a 2 x 1 mask whose left sample paints;
  // a later plain fill that the mask's coverage must no longer touch; and a
  // turned placement.
  const std::string stencil = ImageObj("/Width 2 /Height 1 /ImageMask true", {0x40});
  const std::string pattern = StreamBody(
      "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4 /Resources << >>",
      "0 1 0 rg 0 0 4 4 re f");
  const std::string res = "/Pattern << /P1 12 0 R >>";
  {
    const Page20 p("q /Pattern cs /P1 scn 20 0 0 20 0 0 cm /Im2 Do Q", {{11, stencil}, {12, pattern}}, -1, nullptr,
                   res);
    EXPECT_TRUE(p.errors.empty()) << (p.errors.empty() ? "" : p.errors[0]);
    EXPECT_EQ(p.At(4, 10), kGreen);
    EXPECT_EQ(p.At(15, 10), kWhite);
  }
  {
    const Page20 p("q /Pattern cs /P1 scn 20 0 0 20 0 0 cm /Im2 Do Q 0 0 1 rg 12 2 6 6 re f",
                   {{11, stencil}, {12, pattern}}, -1, nullptr, res);
    EXPECT_EQ(p.At(4, 10), kGreen);
    EXPECT_EQ(p.At(15, 4), kBlue);  // the coverage buffer is gone after the image
  }
  {
    // Upright and turned placements give the same coverage.
    const Page20 p("q /Pattern cs /P1 scn 0 20 -20 0 20 0 cm /Im2 Do Q", {{11, stencil}, {12, pattern}}, -1,
                   nullptr, res);
    EXPECT_EQ(p.At(10, 4), kGreen);
    EXPECT_EQ(p.At(10, 15), kWhite);
  }
}

TEST(ImageRender, MatteColourIsTakenOutOfTheSoftMaskedImage) {
  // Red at half coverage, stored premultiplied with black: drawn as red
  // at half opacity over white, not as a darker red.
  const std::string img =
      ImageObj("/Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 11 0 R", {128, 0, 0});
  const std::string matte =
      ImageObj("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Matte [0 0 0]", {128});
  const std::string plain = ImageObj("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", {128});
  const Page20 with("q 20 0 0 20 0 0 cm /Im1 Do Q", {{10, img}, {11, matte}});
  const Page20 without("q 20 0 0 20 0 0 cm /Im1 Do Q", {{10, img}, {11, plain}});
  const Pixel a = with.At(10, 10), b = without.At(10, 10);
  EXPECT_EQ(a.r, 255);
  EXPECT_NEAR(a.g, 127, 1);
  EXPECT_NEAR(a.b, 127, 1);
  // Without the matte the stored 128 is taken as the colour.
  EXPECT_NEAR(b.r, 191, 1);
}

TEST(ImageRender, ClipLimitsTheImage) {
  // A red image through a circle of radius 6 at the centre.
  const std::string img = ImageObj("/Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8", {255, 0, 0});
  const std::string circle =
      "16 10 m 16 13.3 13.3 16 10 16 c 6.7 16 4 13.3 4 10 c 4 6.7 6.7 4 10 4 c 13.3 4 16 6.7 16 10 c W n ";
  const Page20 p("q " + circle + "20 0 0 20 0 0 cm /Im1 Do Q", {{10, img}});
  EXPECT_EQ(p.At(10, 10), kRed);
  EXPECT_EQ(p.At(1, 1), kWhite);
  EXPECT_EQ(p.At(18, 18), kWhite);
  // Outside a rectangle clip nothing is drawn.
  const Page20 q("q 0 0 2 2 re W n 5 0 0 5 10 10 cm /Im1 Do Q", {{10, img}});
  for (size_t i = 0; i < q.pixels.size(); ++i) ASSERT_EQ(q.pixels[i], 255) << i;
}

TEST(ImageRender, RotatedClippedSlicedMatchesOneSlice) {
  // A tall image (many slices), 45 degrees, through a circle: one token and
  // two tokens draw the same page.
  const int w = 64, h = 2000;
  std::vector<int> data;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) data.insert(data.end(), {x * 4, y % 256, (x + y) % 256});
  const std::string img =
      ImageObj("/Width 64 /Height 2000 /ColorSpace /DeviceRGB /BitsPerComponent 8", data);
  const std::string content =
      "q 18 10 m 18 14.4 14.4 18 10 18 c 5.6 18 2 14.4 2 10 c 2 5.6 5.6 2 10 2 c 14.4 2 18 5.6 18 10 c W n "
      "1 0 0 1 10 0 cm 10 10 -10 10 0 0 cm /Im1 Do Q";
  const Page20 one(content, {{10, img}}, 1);
  const Page20 two(content, {{10, img}}, 2);
  EXPECT_EQ(one.pixels, two.pixels);
  EXPECT_NE(one.At(10, 10), kWhite);
}

TEST(ImageRender, HostileImagesAreReportedAndThePageGoesOn) {
  struct Case {
    const char* name;
    std::string dict;
    std::string data;
    bool reported;
  } cases[] = {
      {"width 0", "/Width 0 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "x", false},
      {"negative height", "/Width 1 /Height -4 /ColorSpace /DeviceGray /BitsPerComponent 8", "x", false},
      {"width 2^31", "/Width 2147483648 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "x", false},
      {"height 2^31-1", "/Width 1 /Height 2147483647 /ColorSpace /DeviceGray /BitsPerComponent 8", "x", false},
      {"3 bits", "/Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 3", "xx", true},
      {"32 bits", "/Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 32", "xxxxxxxx", true},
      {"short decode", "/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Decode [0]", "xxxx", false},
      {"reversed key", "/Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 /Mask [200 100]", "xxxx",
       false},
      {"wide mask", "/Width 100000 /Height 100000 /ImageMask true", "", false},
      {"no colour space", "/Width 2 /Height 2 /BitsPerComponent 8", "xxxx", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto start = std::chrono::steady_clock::now();
    const Page20 p("q 0.1 0 0 0.1 0 0 cm 1 0 0 rg q 200 0 0 200 0 0 cm /Im1 Do Q 0 0 20 20 re f Q",
                   {{10, StreamBody("/Type /XObject /Subtype /Image " + c.dict, c.data)}});
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(s, 5.0);
    if (c.reported) {
      EXPECT_EQ(p.errors.size(), 1u);
    }
    EXPECT_LE(p.errors.size(), 1u);
    // The fill after the image is drawn.
    EXPECT_EQ(p.At(0, 0), kRed);
  }
  // Masks of another size, huge or unreadable, over a one-sample image.
  const struct {
    const char* dict;
    bool reported;
  } masks[] = {
      {"/Width 100000 /Height 100000 /ColorSpace /DeviceGray /BitsPerComponent 8", false},
      {"/Width 100000 /Height 100000 /ColorSpace /DeviceGray /BitsPerComponent 3", true},
      // Refused before any row buffer of its width is made.
      {"/Width 2147483648 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8", true},
      {"/Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode", false},
  };
  for (const auto& c : masks) {
    const std::string mask = c.dict;
    SCOPED_TRACE(mask);
    const auto start = std::chrono::steady_clock::now();
    const Page20 p("q 0.1 0 0 0.1 0 0 cm 1 0 0 rg q 200 0 0 200 0 0 cm /Im1 Do Q 0 0 20 20 re f Q",
                   {{10, StreamBody("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB "
                                    "/BitsPerComponent 8 /SMask 11 0 R",
                                    "xyz")},
                    {11, StreamBody("/Type /XObject /Subtype /Image " + mask, "not flate data")}});
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(s, 5.0);
    EXPECT_EQ(p.errors.size(), c.reported ? 1u : 0u);
    EXPECT_EQ(p.At(0, 0), kRed);
  }
}

}  // namespace

namespace {

TEST(ImageRender, UprightRowsDrawWhatTheSpansDraw) {
  // Upright images take whole rows through the scaled renderer (four-byte
  // on BGRA pages, five-byte on CMYKA pages) while the clip is whole
  // pixels; under a clip shape (a triangle holding the page) they go
  // through the generic renderers, which round at most two levels apart
  // (as for turned images).
  std::vector<int> rgb, gray, alpha, cmyk;
  for (int i = 0; i < 7 * 5; ++i) {
    cmyk.insert(cmyk.end(), {(i * 37) % 256, (i * 91 + 13) % 256, (i * 53 + 200) % 256, (i * 17 + 60) % 256});
    rgb.insert(rgb.end(), {(i * 37) % 256, (i * 91 + 13) % 256, (i * 53 + 200) % 256});
    gray.push_back((i * 71 + 5) % 256);
    alpha.push_back((i * 29) % 256);
  }
  const std::string rgb_dict = "/Width 7 /Height 5 /ColorSpace /DeviceRGB /BitsPerComponent 8";
  const std::string gray_dict = "/Width 7 /Height 5 /ColorSpace /DeviceGray /BitsPerComponent 8";
  struct Case {
    const char* name;
    const char* content;
    std::string image;
  } cases[] = {
      {"enlarged", "q 18 0 0 14 1 3 cm /Im1 Do Q", ImageObj(rgb_dict, rgb)},
      {"fractional edges", "q 13.3 0 0 11.6 2.4 3.7 cm /Im1 Do Q", ImageObj(rgb_dict, rgb)},
      {"flipped", "q 16 0 0 -12 2 15 cm /Im1 Do Q", ImageObj(rgb_dict, rgb)},
      {"reduced", "q 3 0 0 2 9 9 cm /Im1 Do Q", ImageObj(rgb_dict, rgb)},
      {"smoothed", "q 18 0 0 14 1 3 cm /Im1 Do Q", ImageObj(rgb_dict + " /Interpolate true", rgb)},
      {"gray", "q 17 0 0 13 1.5 2 cm /Im1 Do Q", ImageObj(gray_dict, gray)},
      {"half opaque", "q /GS1 gs 18 0 0 14 1 3 cm /Im1 Do Q", ImageObj(rgb_dict, rgb)},
      {"soft mask", "q 18 0 0 14 1 3 cm /Im1 Do Q", ImageObj(rgb_dict + " /SMask 11 0 R", rgb)},
      {"cmyk", "q 18 0 0 14 1 3 cm /Im1 Do Q",
       ImageObj("/Width 7 /Height 5 /ColorSpace /DeviceCMYK /BitsPerComponent 8", cmyk)},
      {"cmyk, half opaque, reduced", "q /GS1 gs 3 0 0 2 9 9 cm /Im1 Do Q",
       ImageObj("/Width 7 /Height 5 /ColorSpace /DeviceCMYK /BitsPerComponent 8", cmyk)},
  };
  for (const Int32 components : {4, 5}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (components == 5 ? ", CMYKA" : ", BGRA"));
      const std::map<int, std::string> objs = {{10, c.image}, {11, ImageObj(gray_dict, alpha)}};
      const Page20 rows(c.content, objs, -1, nullptr, "", {}, components);
      const Page20 spans(std::string("-1 -1 m 60 -1 l -1 60 l W n ") + c.content, objs, -1, nullptr, "", {},
                         components);
      const Page20 under("", objs, -1, nullptr, "", {}, components);
      EXPECT_TRUE(rows.errors.empty());
      EXPECT_LE(WorstDifference(rows.pixels, spans.pixels), 2);
      EXPECT_NE(rows.pixels, under.pixels);
    }
  }
}

TEST(ImageRender, TurnedImagesDrawThroughTheSliceRenderersAsThroughSpans) {
  // Rotated, mirrored and skewed images go through the generic slice
  // renderers, their masks of another size and stencil masks through the
  // mask renderers; with the slice renderers off they take the span path.
  // Both sample the same reduced pixels, so they stay within a level or two.
  std::vector<int> rgb, gray, alpha;
  for (int i = 0; i < 7 * 5; ++i) {
    rgb.insert(rgb.end(), {(i * 37) % 256, (i * 91 + 13) % 256, (i * 53 + 200) % 256});
    gray.push_back((i * 71 + 5) % 256);
  }
  for (int i = 0; i < 11 * 6; ++i) alpha.push_back((i * 29 + 40) % 256);
  // A stencil of 9 x 6 bits, two bytes a row.
  std::vector<int> stencil;
  for (int i = 0; i < 6 * 2; ++i) stencil.push_back((i * 0x5B + 0x33) % 256);
  const std::string rgb_dict = "/Width 7 /Height 5 /ColorSpace /DeviceRGB /BitsPerComponent 8";
  const std::string gray_dict = "/Width 7 /Height 5 /ColorSpace /DeviceGray /BitsPerComponent 8";
  const std::string alpha_image = ImageObj("/Width 11 /Height 6 /ColorSpace /DeviceGray /BitsPerComponent 8", alpha);
  const std::string stencil_image = ImageObj("/Width 9 /Height 6 /ImageMask true", stencil);
  const std::string circle =
      "18 10 m 18 14.4 14.4 18 10 18 c 5.6 18 2 14.4 2 10 c 2 5.6 5.6 2 10 2 c 14.4 2 18 5.6 18 10 c W n ";
  struct Case {
    const char* name;
    std::string content;
    std::string image;
  } cases[] = {
      {"30 degrees", "q 13 7.5 -6 10.4 8 1 cm /Im1 Do Q", ImageObj(rgb_dict, rgb)},
      {"mirrored", "q -17 0 0 13 18.5 3 cm /Im1 Do Q", ImageObj(rgb_dict, rgb)},
      {"mirrored and flipped", "q -17 0 0 -13 18.5 16 cm /Im1 Do Q", ImageObj(rgb_dict, rgb)},
      {"skewed", "q 14 3 4 12 1 2 cm /Im1 Do Q", ImageObj(rgb_dict, rgb)},
      {"smoothed", "q 13 7.5 -6 10.4 8 1 cm /Im1 Do Q", ImageObj(rgb_dict + " /Interpolate true", rgb)},
      // Samples 0.74 pixel apart: closer than that, the next level blends in.
      {"reduced", "q 4.5 2.6 -2.6 4.5 10 8 cm /Im1 Do Q", ImageObj(rgb_dict, rgb)},
      {"gray", "q 13 7.5 -6 10.4 8 1 cm /Im1 Do Q", ImageObj(gray_dict, gray)},
      {"half opaque through a circle", "q /GS1 gs " + circle + "13 7.5 -6 10.4 8 1 cm /Im1 Do Q",
       ImageObj(rgb_dict, rgb)},
      {"multiply through a circle", "q /GS2 gs " + circle + "-17 0 0 13 18.5 3 cm /Im1 Do Q",
       ImageObj(rgb_dict, rgb)},
      {"soft mask of another size", "q 13 7.5 -6 10.4 8 1 cm /Im1 Do Q", ImageObj(rgb_dict + " /SMask 11 0 R", rgb)},
      {"smoothed soft mask of another size", "q -17 0 0 13 18.5 3 cm /Im1 Do Q",
       ImageObj(rgb_dict + " /SMask 11 0 R /Interpolate true", rgb)},
      {"stencil mask", "q 1 0 0.5 rg 13 7.5 -6 10.4 8 1 cm /Im1 Do Q", stencil_image},
      {"stencil mask mirrored, half opaque", "q /GS1 gs 0 0 1 rg -17 0 0 13 18.5 3 cm /Im1 Do Q", stencil_image},
      {"stencil mask through a circle", "q 0 1 0 rg " + circle + "14 3 4 12 1 2 cm /Im1 Do Q", stencil_image},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Grey under the image, so that the blend and the opacity show.
    const std::string content = "0.3 0.6 0.9 rg 0 0 20 20 re f " + c.content;
    const std::map<int, std::string> objs = {{10, c.image}, {11, alpha_image}};
    const Page20 slices(content, objs);
    const Page20 spans(content, objs, -1, nullptr, "", {{"image slices", "false"}});
    EXPECT_TRUE(slices.errors.empty());
    ASSERT_EQ(slices.pixels.size(), spans.pixels.size());
    int worst = 0;
    for (size_t i = 0; i < slices.pixels.size(); ++i)
      worst = std::max(worst, std::abs(slices.pixels[i] - spans.pixels[i]));
    EXPECT_LE(worst, 2);
    // Something of the image is drawn, and one and two tokens agree.
    const Page20 one(content, objs, 1);
    const Page20 two(content, objs, 2);
    EXPECT_EQ(one.pixels, slices.pixels);
    EXPECT_EQ(two.pixels, slices.pixels);
    bool drawn = false;
    for (int y = 0; y < kSize && !drawn; ++y)
      for (int x = 0; x < kSize && !drawn; ++x) drawn = slices.At(x, y) != Pixel{230, 153, 77, 255};
    EXPECT_TRUE(drawn);
  }
}

TEST(ImageRender, TurnedImagesDrawnSmallBlendTheNextLevel) {
  // A one-sample checkerboard turned and drawn with its samples about half
  // a pixel apart: the slice renderers blend in the next level (flat gray
  // here), so the pixels inside spread less than the span path's, around
  // the same mean.
  std::vector<int> checks;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) checks.push_back((x + y) % 2 ? 255 : 0);
  const std::map<int, std::string> objs = {
      {10, ImageObj("/Width 16 /Height 16 /ColorSpace /DeviceGray /BitsPerComponent 8", checks)}};
  const std::string content = "q 7.1 4.1 -4.1 7.1 10 4 cm /Im1 Do Q";
  const Page20 slices(content, objs);
  const Page20 spans(content, objs, -1, nullptr, "", {{"image slices", "false"}});
  EXPECT_TRUE(slices.errors.empty());
  struct Spread {
    int low = 255, high = 0;
    double sum = 0;
    int n = 0;
  };
  const auto spread = [](const Page20& p) {
    Spread s;
    // Pixels well inside the turned square (centre 11.5, 9.6).
    for (int y = 8; y <= 11; ++y)
      for (int x = 10; x <= 12; ++x) {
        const int g = p.At(x, y).g;
        s.low = std::min(s.low, g);
        s.high = std::max(s.high, g);
        s.sum += g;
        ++s.n;
      }
    return s;
  };
  const Spread a = spread(slices), b = spread(spans);
  EXPECT_LT(a.high - a.low, (b.high - b.low) * 3 / 4) << a.low << ".." << a.high << " against " << b.low << ".."
                                                      << b.high;
  EXPECT_NEAR(a.sum / a.n, b.sum / b.n, 24);
  // Both tokens agree with one.
  EXPECT_EQ(Page20(content, objs, 1).pixels, Page20(content, objs, 2).pixels);
}

}  // namespace

namespace {

// JPEG data of a smooth gradient (components 1 or 3) and its whole decode.
struct JpegImage {
  std::string jpeg;
  std::string decoded;
};

JpegImage MakeJpeg(int width, int height, int components) {
  std::string px(static_cast<size_t>(width) * height * components, '\0');
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int k = 0; k < components; ++k)
        px[(static_cast<size_t>(y) * width + x) * components + k] =
            static_cast<char>(k == 0 ? x * 255 / (width - 1) : k == 1 ? y * 255 / (height - 1) : 90);
  JpegImage out;
  testing_support::ChunkSource src({px});
  Filters::FilterReader reader(src);
  testing_support::CollectSink sink(4096);
  Filters::JPEGCompress(sink, reader, height, width, static_cast<UInt32>(width * components),
                        components == 1 ? 0 : 1, 0, 8, 95, false);
  out.jpeg = sink.m_data;
  Filters::DCTDecode d(std::make_unique<testing_support::ChunkSource>(std::vector<std::string>{out.jpeg}));
  while (d.Size() > 0) {
    out.decoded.append(reinterpret_cast<const char*>(d.Begin()), d.Size());
    d.Consume(d.Size());
  }
  return out;
}

TEST(ImageRender, JpegDrawnSmallDecodesReducedWithinTheBoundsOfAWholeDecode) {
  // Each JPEG image against the same samples stored raw, drawn alike: the
  // reduced decode stays within a few levels of the whole one.
  struct Case {
    const char* name;
    int width, height, components;
    std::string dict_size;  // the size the dictionary declares; empty: the data's
    std::string place;
    std::string extra;
  } cases[] = {
      {"rgb at an eighth", 160, 160, 3, "", "20 0 0 20 0 0 cm", ""},
      {"rgb at a quarter and a sixth", 160, 120, 3, "", "20 0 0 20 0 0 cm", ""},
      {"gray at a quarter", 80, 80, 1, "", "20 0 0 20 0 0 cm", ""},
      {"rgb turned", 160, 160, 3, "", "14 14 -14 14 10 0 cm", ""},
      {"rgb mirrored, half page", 96, 96, 3, "", "-10 0 0 10 15 5 cm", ""},
      {"data of another size", 160, 120, 3, "/Width 80 /Height 60", "20 0 0 20 0 0 cm", ""},
      {"with a soft mask of its size", 64, 64, 3, "", "20 0 0 20 0 0 cm", "/SMask 11 0 R"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const JpegImage j = MakeJpeg(c.width, c.height, c.components);
    const std::string size = c.dict_size.empty() ? "/Width " + std::to_string(c.width) + " /Height " +
                                                       std::to_string(c.height)
                                                 : c.dict_size;
    const std::string common = size + (c.components == 1 ? " /ColorSpace /DeviceGray" : " /ColorSpace /DeviceRGB") +
                               " /BitsPerComponent 8 " + c.extra;
    std::map<int, std::string> jpeg_objs{{10, StreamBody("/Type /XObject /Subtype /Image " + common +
                                                             " /Filter /DCTDecode",
                                                         j.jpeg)}};
    std::map<int, std::string> raw_objs{{10, StreamBody("/Type /XObject /Subtype /Image " + common, j.decoded)}};
    if (!c.extra.empty()) {
      std::string mask(64 * 64, '\0');
      for (int i = 0; i < 64 * 64; ++i) mask[i] = static_cast<char>((i % 64) * 4);
      const std::string sm = StreamBody(
          "/Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceGray /BitsPerComponent 8", mask);
      jpeg_objs[11] = sm;
      raw_objs[11] = sm;
    }
    const std::string content = "q " + c.place + " /Im1 Do Q";
    const Page20 a(content, jpeg_objs);
    const Page20 b(content, raw_objs);
    EXPECT_TRUE(a.errors.empty()) << (a.errors.empty() ? "" : a.errors[0]);
    EXPECT_TRUE(b.errors.empty()) << (b.errors.empty() ? "" : b.errors[0]);
    int worst = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) worst = std::max(worst, std::abs(a.pixels[i] - b.pixels[i]));
    EXPECT_LE(worst, 10);
  }
}

}  // namespace

namespace {

TEST(ImageRender, AFailedImageIsReportedOncePerRecord) {
  const std::string bad_jpeg = StreamBody(
      "/Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8 "
      "/Filter /DCTDecode",
      "not JPEG data");
  const std::string bad_depth =
      StreamBody("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 3", "xx");
  const std::string good = StreamBody(
      "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8", "\xff");
  const std::string draw = "q 20 0 0 20 0 0 cm /Im1 Do Q ";
  const std::string draw2 = "q 10 0 0 10 0 0 cm /Im2 Do Q ";
  struct Case {
    const char* name;
    std::string content;
    std::map<int, std::string> objects;
    size_t errors;
  } cases[] = {
      {"unreadable data drawn three times", draw + draw + draw, {{10, bad_jpeg}}, 1},
      {"refused depth drawn twice", draw + draw, {{10, bad_depth}}, 1},
      {"two failed images", draw + draw2 + draw + draw2, {{10, bad_jpeg}, {11, bad_depth}}, 2},
      {"at half opacity too", draw + "q /GS1 gs " + draw + "Q ", {{10, bad_jpeg}}, 1},
      {"a good image", draw + draw, {{10, good}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Page20 p(c.content + "0 0 1 rg 0 0 2 2 re f", c.objects);
    EXPECT_EQ(p.errors.size(), c.errors);
    for (const std::string& e : p.errors) EXPECT_EQ(e.rfind("Error: ", 0), 0u) << e;
    // The page goes on after the images.
    EXPECT_EQ(p.At(0, 0), kBlue);
  }
}

}  // namespace

namespace {

// Samples of a w x h image of `comps` bytes turned a quarter: turned
// (col, row) = (w - 1 - row, h - 1 - col).
std::string Turn(const std::string& px, int w, int h, int comps) {
  std::string out(px.size(), '\0');
  for (int row = 0; row < w; ++row)
    for (int col = 0; col < h; ++col)
      for (int k = 0; k < comps; ++k)
        out[(static_cast<size_t>(row) * h + col) * comps + k] =
            px[(static_cast<size_t>(h - 1 - col) * w + (w - 1 - row)) * comps + k];
  return out;
}

std::string Samples(size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 97 + seed * 31 + (i / 7) * 13) & 255);
  return s;
}

TEST(ImageRender, QuarterTurnedImagesDrawAsTheirTurnedSamplesUpright) {
  // An image under a quarter turn against its turned samples drawn upright
  // over the same device square: the same bytes. The turn maps the
  // image's u to device y and v to device x (page y up).
  const int w = 5, h = 3, mw = 10, mh = 6;
  const std::string px = Samples(w * h * 3, 1), mask = Samples(mw * mh, 2);
  const auto image = [](int iw, int ih, const std::string& data, const std::string& more) {
    return StreamBody("/Type /XObject /Subtype /Image /Width " + std::to_string(iw) + " /Height " +
                          std::to_string(ih) + " /ColorSpace /DeviceRGB /BitsPerComponent 8" + more,
                      data);
  };
  const auto gray = [](int iw, int ih, const std::string& data) {
    return StreamBody("/Type /XObject /Subtype /Image /Width " + std::to_string(iw) + " /Height " +
                          std::to_string(ih) + " /ColorSpace /DeviceGray /BitsPerComponent 8",
                      data);
  };
  struct Case {
    const char* name;
    bool masked;
    std::string turned_cm, upright_cm;
  } cases[] = {
      {"turned", false, "0 -20 20 0 0 20", "20 0 0 -20 0 20"},
      {"turned with a mask of another size", true, "0 -20 20 0 0 20", "20 0 0 -20 0 20"},
      {"turned the other way, half the page", false, "0 10 10 0 5 5", "10 0 0 10 5 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<int, std::string> a{{10, image(w, h, px, c.masked ? " /SMask 11 0 R" : "")}};
    std::map<int, std::string> b{{10, image(h, w, Turn(px, w, h, 3), c.masked ? " /SMask 11 0 R" : "")}};
    if (c.masked) {
      a[11] = gray(mw, mh, mask);
      b[11] = gray(mh, mw, Turn(mask, mw, mh, 1));
    }
    const Page20 turned("q " + c.turned_cm + " cm /Im1 Do Q", a);
    const Page20 upright("q " + c.upright_cm + " cm /Im1 Do Q", b);
    EXPECT_TRUE(turned.errors.empty());
    int worst = 0;
    for (size_t i = 0; i < turned.pixels.size(); ++i)
      worst = std::max(worst, std::abs(turned.pixels[i] - upright.pixels[i]));
    EXPECT_LE(worst, 1);
    EXPECT_NE(turned.At(10, 10), kWhite);
  }
  // A 2 x 1 image, red then blue, turned: red where u is small.
  const Page20 p("q 0 -20 20 0 0 20 cm /Im1 Do Q",
                 {{10, ImageObj("/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                                {255, 0, 0, 0, 0, 255})}});
  EXPECT_EQ(p.At(10, 15), kRed);
  EXPECT_EQ(p.At(10, 4), kBlue);
  // A 1 x 2 image, red over blue, turned: red where v is large.
  const Page20 q("q 0 -20 20 0 0 20 cm /Im1 Do Q",
                 {{10, ImageObj("/Width 1 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                                {255, 0, 0, 0, 0, 255})}});
  EXPECT_EQ(q.At(15, 10), kRed);
  EXPECT_EQ(q.At(4, 10), kBlue);
}

}  // namespace

namespace {

bool AnyPixelDiffers(const std::vector<Byte>& a, const std::vector<Byte>& b) { return a != b; }

TEST(ImageRender, UprightImagesUnderClipsDrawThroughTheSlicesAsThroughSpans) {
  // Upright images whose pixels are not all whole (a clip rectangle with
  // edges inside pixels) and upright images on a CMYKA page go through the
  // scaled span slices; with the slice renderers off they take the span
  // path. Both make the same rows and coverage: same bytes. Under a clip
  // shape the generic renderers and the span sampler draw them, at most
  // two levels apart.
  std::vector<int> rgb, gray, alpha, stencil, cmyk;
  for (int i = 0; i < 7 * 5; ++i) {
    rgb.insert(rgb.end(), {(i * 37) % 256, (i * 91 + 13) % 256, (i * 53 + 200) % 256});
    cmyk.insert(cmyk.end(), {(i * 37) % 256, (i * 91 + 13) % 256, (i * 53 + 200) % 256, (i * 17 + 60) % 256});
    gray.push_back((i * 71 + 5) % 256);
  }
  for (int i = 0; i < 11 * 6; ++i) alpha.push_back((i * 29 + 40) % 256);
  for (int i = 0; i < 6 * 2; ++i) stencil.push_back((i * 0x5B + 0x33) % 256);
  const std::string rgb_dict = "/Width 7 /Height 5 /ColorSpace /DeviceRGB /BitsPerComponent 8";
  const std::string gray_dict = "/Width 7 /Height 5 /ColorSpace /DeviceGray /BitsPerComponent 8";
  const std::string alpha_image = ImageObj("/Width 11 /Height 6 /ColorSpace /DeviceGray /BitsPerComponent 8", alpha);
  const std::string stencil_image = ImageObj("/Width 9 /Height 6 /ImageMask true", stencil);
  const std::string circle =
      "18 10 m 18 14.4 14.4 18 10 18 c 5.6 18 2 14.4 2 10 c 2 5.6 5.6 2 10 2 c 14.4 2 18 5.6 18 10 c W n ";
  const std::string box = "2.3 3.6 12.2 11.7 re W n ";
  struct Case {
    const char* name;
    std::string content;
    std::string image;
  } cases[] = {
      {"through a circle", "q " + circle + "18 0 0 14 1 3 cm /Im1 Do Q", ImageObj(rgb_dict, rgb)},
      {"fractional clip rectangle", "q " + box + "18 0 0 14 1 3 cm /Im1 Do Q", ImageObj(rgb_dict, rgb)},
      {"fractional clip, flipped", "q " + box + "16 0 0 -12 2 15 cm /Im1 Do Q", ImageObj(rgb_dict, rgb)},
      {"reduced through a circle", "q " + circle + "3 0 0 2 9 9 cm /Im1 Do Q", ImageObj(rgb_dict, rgb)},
      {"smoothed, fractional clip", "q " + box + "18 0 0 14 1 3 cm /Im1 Do Q",
       ImageObj(rgb_dict + " /Interpolate true", rgb)},
      {"gray through a circle", "q " + circle + "17 0 0 13 1.5 2 cm /Im1 Do Q", ImageObj(gray_dict, gray)},
      {"half opaque multiply", "q /GS1 gs /GS2 gs " + circle + "18 0 0 14 1 3 cm /Im1 Do Q", ImageObj(rgb_dict, rgb)},
      {"soft mask of its size", "q " + box + "18 0 0 14 1 3 cm /Im1 Do Q", ImageObj(rgb_dict + " /SMask 12 0 R", rgb)},
      {"soft mask of another size", "q " + circle + "18 0 0 14 1 3 cm /Im1 Do Q",
       ImageObj(rgb_dict + " /SMask 11 0 R", rgb)},
      {"stencil through a circle", "q 1 0 0.5 rg " + circle + "18 0 0 14 1 3 cm /Im1 Do Q", stencil_image},
      {"stencil, fractional clip", "q 0 0 1 rg /GS1 gs " + box + "16 0 0 -12 2 15 cm /Im1 Do Q", stencil_image},
      {"no clip", "q 18 0 0 14 1 3 cm /Im1 Do Q", ImageObj(rgb_dict, rgb)},
      {"cmyk through a circle", "q " + circle + "18 0 0 14 1 3 cm /Im1 Do Q",
       ImageObj("/Width 7 /Height 5 /ColorSpace /DeviceCMYK /BitsPerComponent 8", cmyk)},
      {"cmyk, fractional clip", "q " + box + "18 0 0 14 1 3 cm /Im1 Do Q",
       ImageObj("/Width 7 /Height 5 /ColorSpace /DeviceCMYK /BitsPerComponent 8", cmyk)},
  };
  for (const Int32 components : {4, 5}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (components == 5 ? ", CMYKA" : ", BGRA"));
      const std::string content = "0.3 0.6 0.9 rg 0 0 20 20 re f " + c.content;
      const std::map<int, std::string> objs = {
          {10, c.image}, {11, alpha_image}, {12, ImageObj(gray_dict, gray)}};
      const Page20 slices(content, objs, -1, nullptr, "", {}, components);
      const Page20 spans(content, objs, -1, nullptr, "", {{"image slices", "false"}}, components);
      const Page20 two(content, objs, 2, nullptr, "", {}, components);
      const Page20 under("0.3 0.6 0.9 rg 0 0 20 20 re f", objs, -1, nullptr, "", {}, components);
      EXPECT_TRUE(slices.errors.empty());
      EXPECT_LE(WorstDifference(slices.pixels, spans.pixels), c.content.find(" c W n") != std::string::npos ? 2 : 0);
      EXPECT_EQ(two.pixels, slices.pixels);
      EXPECT_TRUE(AnyPixelDiffers(slices.pixels, under.pixels));
    }
  }
}

TEST(ImageRender, TallUprightImageThroughACircleInManySlicesMatchesTheSpans) {
  // Slices meet inside device rows: each row is drawn once, by one slice.
  const int w = 48, h = 3000;
  std::vector<int> data;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) data.insert(data.end(), {x * 5, y % 256, (x * 3 + y) % 256});
  const std::string img = ImageObj("/Width 48 /Height 3000 /ColorSpace /DeviceRGB /BitsPerComponent 8", data);
  const std::string content =
      "q 18 10 m 18 14.4 14.4 18 10 18 c 5.6 18 2 14.4 2 10 c 2 5.6 5.6 2 10 2 c 14.4 2 18 5.6 18 10 c W n "
      "16.5 0 0 17.3 1.7 1.2 cm /Im1 Do Q";
  const Page20 one(content, {{10, img}}, 1);
  const Page20 two(content, {{10, img}}, 2);
  const Page20 spans(content, {{10, img}}, -1, nullptr, "", {{"image slices", "false"}});
  EXPECT_EQ(one.pixels, two.pixels);
  EXPECT_LE(WorstDifference(one.pixels, spans.pixels), 2);
  EXPECT_NE(one.At(10, 10), kWhite);
  EXPECT_EQ(one.At(1, 1), kWhite);
}

TEST(ImageRender, TurnedImagesOnACmykaPageDrawThroughTheSlicesAsThroughSpans) {
  std::vector<int> rgb, gray, cmyk;
  for (int i = 0; i < 7 * 5; ++i) {
    rgb.insert(rgb.end(), {(i * 37) % 256, (i * 91 + 13) % 256, (i * 53 + 200) % 256});
    cmyk.insert(cmyk.end(), {(i * 37) % 256, (i * 91 + 13) % 256, (i * 53 + 200) % 256, (i * 17 + 60) % 256});
    gray.push_back((i * 71 + 5) % 256);
  }
  const std::string rgb_dict = "/Width 7 /Height 5 /ColorSpace /DeviceRGB /BitsPerComponent 8";
  const std::string circle =
      "18 10 m 18 14.4 14.4 18 10 18 c 5.6 18 2 14.4 2 10 c 2 5.6 5.6 2 10 2 c 14.4 2 18 5.6 18 10 c W n ";
  struct Case {
    const char* name;
    std::string content;
    std::string image;
  } cases[] = {
      {"30 degrees", "q 13 7.5 -6 10.4 8 1 cm /Im1 Do Q", ImageObj(rgb_dict, rgb)},
      {"mirrored, half opaque", "q /GS1 gs -17 0 0 13 18.5 3 cm /Im1 Do Q", ImageObj(rgb_dict, rgb)},
      {"reduced (two levels)", "q 4.5 2.6 -2.6 4.5 10 8 cm /Im1 Do Q", ImageObj(rgb_dict, rgb)},
      {"gray through a circle", "q " + circle + "14 3 4 12 1 2 cm /Im1 Do Q",
       ImageObj("/Width 7 /Height 5 /ColorSpace /DeviceGray /BitsPerComponent 8", gray)},
      {"cmyk, half opaque", "q /GS1 gs 13 7.5 -6 10.4 8 1 cm /Im1 Do Q",
       ImageObj("/Width 7 /Height 5 /ColorSpace /DeviceCMYK /BitsPerComponent 8", cmyk)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string content = "0.3 0.6 0.9 rg 0 0 20 20 re f " + c.content;
    const std::map<int, std::string> objs = {{10, c.image}};
    const Page20 slices(content, objs, -1, nullptr, "", {}, 5);
    const Page20 spans(content, objs, -1, nullptr, "", {{"image slices", "false"}}, 5);
    const Page20 under("0.3 0.6 0.9 rg 0 0 20 20 re f", objs, -1, nullptr, "", {}, 5);
    EXPECT_TRUE(slices.errors.empty());
    EXPECT_LE(WorstDifference(slices.pixels, spans.pixels), 2);
    EXPECT_TRUE(AnyPixelDiffers(slices.pixels, under.pixels));
    EXPECT_EQ(Page20(content, objs, 2, nullptr, "", {}, 5).pixels, slices.pixels);
  }
}

// On a page with spot plates an image is drawn by the plate renderers with
// the overprint of its graphics state: a cyan DeviceCMYK image with
// overprint on (mode 1) over black leaves the black, whose ink it does not
// name; without overprint it replaces it. Upright and turned alike, through
// the slices and through the span path.
TEST(ImageRender, ImagesOnPlatePagesDrawWithTheirOverprint) {
  const std::string image =
      ImageObj("/Width 2 /Height 2 /ColorSpace /DeviceCMYK /BitsPerComponent 8", {255, 0, 0, 0, 255, 0, 0, 0, 255,
                                                                                  0, 0, 0, 255, 0, 0, 0});
  const struct {
    const char* place;
    const char* state;
    bool black_kept;
  } cases[] = {{"16 0 0 16 2 2", "/OP1", true},
               {"13 7.5 -6 10.4 8 1", "/OP1", true},
               {"16 0 0 16 2 2", "/OP0", false},
               {"13 7.5 -6 10.4 8 1", "/OP0", false}};
  for (const auto& c : cases)
    for (const char* slices : {"true", "false"}) {
      SCOPED_TRACE(testing::Message() << c.place << " " << c.state << " slices " << slices);
      test::OnePageDoc d = test::MakePage(
          {"/Gold cs 1 sc 0 0 20 4 re f 0 0 0 1 k 0 0 20 20 re f " + std::string(c.state) + " gs q " + c.place +
           " cm /Im1 Do Q"},
          "<< /ColorSpace << /Gold [/Separation /Gold /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
          "/C1 [0 0.2 1 0] /N 1 >>] >> /XObject << /Im1 10 0 R >> /ExtGState << /OP1 << /OP true /op true /OPM 1 "
          ">> /OP0 << /OP false /op false >> >> >>",
          {{10, image}}, "/MediaBox [0 0 20 20]");
      std::vector<Byte> px(static_cast<size_t>(kSize) * kSize * 5, 255);
      PageRenderContext ctx;
      ctx.overprint_active = true;
      ctx.SetRasterizerOption("image slices", slices);
      ASSERT_TRUE(ctx.Initialize(px.data(), kSize, kSize, kSize * 5, Common::Matrix2D(1, 0, 0, -1, 0, kSize),
                                 Common::Rect(0, 0, kSize, kSize), nullptr, nullptr, 5));
      ElementReader reader;
      reader.Begin(d.page, nullptr);
      ctx.RenderAll(reader);
      reader.End();
      ASSERT_GE(ctx.plates.FindByName("Gold"), 0);
      // Paper values: 255 less the ink. Page point (10, 10) lies inside both
      // placements.
      const Byte* at = px.data() + (static_cast<size_t>(kSize - 1 - 10) * kSize + 10) * 5;
      EXPECT_EQ(at[0], 0);  // cyan
      if (std::string(slices) == "true") {
        EXPECT_EQ(at[3], c.black_kept ? 0 : 255);
      }
    }
}

TEST(ImageRender, PatternFilledMasksTakeTheirCoverageFromTheSliceRenderers) {
  // A tiling pattern through stencil masks: the coverage buffer comes from
  // the slice renderers; upright it is the span path's exactly, turned
  // within a level or two.
  std::vector<int> stencil;
  for (int i = 0; i < 6 * 2; ++i) stencil.push_back((i * 0x5B + 0x33) % 256);
  const std::string pattern = StreamBody(
      "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4 /Resources << >>",
      "0 1 0 rg 0 0 2 4 re f 1 0 0 rg 2 0 2 4 re f");
  const std::map<int, std::string> objs = {{11, ImageObj("/Width 9 /Height 6 /ImageMask true", stencil)},
                                           {12, pattern}};
  const std::string res = "/Pattern << /P1 12 0 R >>";
  const std::string circle =
      "18 10 m 18 14.4 14.4 18 10 18 c 5.6 18 2 14.4 2 10 c 2 5.6 5.6 2 10 2 c 14.4 2 18 5.6 18 10 c W n ";
  struct Case {
    const char* name;
    std::string place;
    int tolerance;
  } cases[] = {
      {"upright", "18 0 0 14 1 3 cm", 0},
      {"upright through a circle", circle + "16 0 0 -12 2 15 cm", 0},
      {"upright, smoothed small", "3 0 0 2 9 9 cm", 0},
      {"turned", "13 7.5 -6 10.4 8 1 cm", 2},
      {"skewed through a circle", circle + "14 3 4 12 1 2 cm", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string content = "q /Pattern cs /P1 scn " + c.place + " /Im2 Do Q 0 0 1 rg 0 0 1 1 re f";
    const Page20 slices(content, objs, -1, nullptr, res);
    const Page20 spans(content, objs, -1, nullptr, res, {{"image slices", "false"}});
    EXPECT_TRUE(slices.errors.empty()) << (slices.errors.empty() ? "" : slices.errors[0]);
    EXPECT_LE(WorstDifference(slices.pixels, spans.pixels), c.tolerance);
    EXPECT_TRUE(AnyPixelDiffers(slices.pixels, Page20("0 0 1 rg 0 0 1 1 re f").pixels));
    // The fill after the image is not masked.
    EXPECT_EQ(slices.At(0, 0), kBlue);
  }
}

}  // namespace

namespace {

TEST(ImageRender, JpegTwoThousandOpacityIsTheSoftMaskWhenTheImageSaysSo) {
  // jpx-rgba.jp2: 16 x 10 samples (x * 16, y * 25, 77) with a plain alpha
  // (x * 11 + y) & 255; jpx-greya.jp2 a gray picture with alpha. Drawn one
  // sample a pixel over white. With /SMaskInData 2 the colours were blended
  // with the alpha against the /Matte (black without one) before coding.
  const std::string rgba = testing_support::ReadTestData("jpx-rgba.jp2");
  const std::string greya = testing_support::ReadTestData("jpx-greya.jp2");
  ASSERT_FALSE(rgba.empty());
  ASSERT_FALSE(greya.empty());
  const std::string opaque_mask =
      ImageObj("/Width 16 /Height 10 /ColorSpace /DeviceGray /BitsPerComponent 8", std::vector<int>(160, 255));
  struct Case {
    const char* name;
    std::string entries;
    const std::string* file;
    bool masked;
    bool preblended;
    double matte[3];
  } cases[] = {
      {"SMaskInData 1", "/ColorSpace /DeviceRGB /SMaskInData 1", &rgba, true, false, {}},
      {"SMaskInData 2", "/ColorSpace /DeviceRGB /SMaskInData 2", &rgba, true, true, {0, 0, 0}},
      {"SMaskInData 2 with a matte", "/ColorSpace /DeviceRGB /SMaskInData 2 /Matte [0 1 0.5]", &rgba, true, true,
       {0, 1, 0.5}},
      {"no colour space", "/SMaskInData 1", &rgba, true, false, {}},
      {"gray with alpha", "/SMaskInData 1", &greya, true, false, {}},
      {"gray with alpha, unmasked", "/ColorSpace /DeviceGray", &greya, false, false, {}},
      {"SMaskInData 0", "/ColorSpace /DeviceRGB /SMaskInData 0", &rgba, false, false, {}},
      {"no SMaskInData", "/ColorSpace /DeviceRGB", &rgba, false, false, {}},
      {"an SMask wins", "/ColorSpace /DeviceRGB /SMaskInData 1 /SMask 11 0 R", &rgba, false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The decoder's own RGBA picture gives the expected pixels.
    Filters::JPXDecode decoded(std::make_unique<Filters::ExtBufInputFilter>(c.file->data(), c.file->size()), -1,
                               true);
    std::vector<Byte> picture;
    Filters::FilterReader(&decoded).ReadAll(picture);
    ASSERT_EQ(picture.size(), 16u * 10u * 4u);
    const Page20 p("q 16 0 0 10 0 0 cm /Im1 Do Q",
                   {{10, StreamBody("/Type /XObject /Subtype /Image /Width 16 /Height 10 /BitsPerComponent 8 "
                                    "/Filter /JPXDecode " +
                                        c.entries,
                                    *c.file)},
                    {11, opaque_mask}});
    EXPECT_TRUE(p.errors.empty());
    int worst = 0;
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 16; ++x) {
        const Byte* s = picture.data() + (y * 16 + x) * 4;
        const double a = c.masked ? s[3] / 255.0 : 1.0;
        const Pixel got = p.At(x, 9 - y);
        const int have[3] = {got.r, got.g, got.b};
        for (int k = 0; k < 3; ++k) {
          // The colour times the alpha, then white under the rest.
          const double premultiplied =
              c.preblended ? std::clamp(s[k] - c.matte[k] * 255 * (1 - a), 0.0, 255 * a) : s[k] * a;
          const int want = static_cast<int>(std::lround(premultiplied + 255 * (1 - a)));
          worst = std::max(worst, std::abs(have[k] - want));
        }
      }
    EXPECT_LE(worst, 2);
  }
}

}  // namespace
