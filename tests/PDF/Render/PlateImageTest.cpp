// Spot-colour images on a page that simulates overprint: their tints go
// onto the colorants' plates exactly as a fill of the same tints does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Filters/ExtBufInputFilter.h"
#include "PDF/ElementReader.h"
#include "PDF/ReaderTestUtil.h"
#include "PDF/Render/Images/ImagePipeline.h"
#include "PDF/Render/Images/ImageRenderer.h"
#include "PDF/Render/PageRenderContext.h"

namespace zel {
namespace PDF {
namespace {

constexpr int kW = 24, kH = 8;  // image in x 0..7, fill in 8..15, nothing in 16..23

const char* const kGold =
    "[/Separation /Gold /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0.3 1 0] /N 1 >>]";
// Gold and Silver as yellow and black; its function is object 14.
const char* const kGoldSilver =
    "[/DeviceN [/Gold /Silver] /DeviceCMYK 14 0 R << /Colorants << /Gold [/Separation /Gold /DeviceCMYK "
    "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 1 0] /N 1 >>] /Silver [/Separation /Silver "
    "/DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 0 1] /N 1 >>] >> >>]";

struct Case {
  const char* name;
  std::string space;      // object 11, the image's colour space
  std::string fill_space; // the fill's space (a resource name's value)
  std::string image;      // image dictionary entries besides size and space
  std::string samples;    // hex, one row of 2 pixels (the image is 2 x 2)
  std::string tints;      // operands of sc for the fill, and its state
  std::string placement;  // cm of the image
  std::vector<const char*> plates;
  // Painted first over the whole page, and the state both the image and
  // the fill are painted in.
  std::string under = "";
  std::string state = "";
  int bpc = 8;  // bits per component of the image
};

struct Rendered {
  std::vector<std::string> errors;
  std::vector<Byte> pixels;
  std::vector<std::vector<Byte>> planes;  // per plate of the case, or empty
};

Rendered Render(const Case& c, UInt32 channels) {
  const std::string data = c.samples + c.samples + ">";
  const std::string image =
      test::StreamBody(" /Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent " +
                           std::to_string(c.bpc) + " /ColorSpace 11 0 R /Filter /ASCIIHexDecode " +
                           c.image,
                       data);
  const std::string content = c.under + " q " + c.state + " " + c.placement + " cm /Im Do Q q " + c.state +
                              " /S cs " + c.tints + " sc 8 0 8 8 re f Q";
  test::OnePageDoc d = test::MakePage({content}, "<< /XObject << /Im 10 0 R >> /ColorSpace << /S 12 0 R >> "
                                      "/ExtGState << /H << /ca 0.5 >> /O << /op true /OPM 1 >> >> >>",
                                      {{10, image},
                                       {11, c.space},
                                       {12, c.fill_space},
                                       {14, test::StreamBody(" /FunctionType 4 /Domain [0 1 0 1] "
                                                             "/Range [0 1 0 1 0 1 0 1]",
                                                             "{0 0 4 2 roll}")},
                                       {15, test::StreamBody(" /Type /XObject /Subtype /Image /Width 2 /Height 2 "
                                                             "/BitsPerComponent 8 /ColorSpace /DeviceGray",
                                                             std::string(4, '\x80'))}},
                                      "/MediaBox [0 0 24 8]");
  Rendered r;
  const size_t stride = static_cast<size_t>(kW) * channels;
  r.pixels.assign(stride * kH + 8, 0);
  PageRenderContext ctx;
  ctx.SetErrorCallback([](const char* text, void* data) { static_cast<Rendered*>(data)->errors.push_back(text); },
                       &r);
  ctx.overprint_active = true;
  EXPECT_TRUE(ctx.Initialize(r.pixels.data(), kW, kH, static_cast<Int64>(stride), Common::Matrix2D(1, 0, 0, -1, 0, kH),
                             Common::Rect(0, 0, kW, kH), nullptr, nullptr, channels));
  ElementReader reader;
  reader.Begin(d.page, nullptr);
  ctx.RenderAll(reader);
  reader.End();
  for (const char* name : c.plates) {
    const Int32 i = ctx.plates.FindByName(name);
    std::vector<Byte> plane;
    if (i >= 0 && ctx.plates[static_cast<UInt32>(i)].Plane())
      plane.assign(ctx.plates[static_cast<UInt32>(i)].Plane(), ctx.plates[static_cast<UInt32>(i)].Plane() + kW * kH);
    r.planes.push_back(std::move(plane));
  }
  return r;
}

TEST(PlateImage, SpotImageTintsGoOntoThePlatesLikeAFill) {
  const std::string upright = "8 0 0 8 0 0";
  const std::string sep = std::string(kGold), devn = std::string(kGoldSilver);
  const std::vector<Case> cases = {
      {"Separation", sep, sep, "", "9999", "0.6", upright, {"Gold"}},
      {"Separation, decode reversed", sep, sep, "/Decode [1 0]", "6666", "0.6", upright, {"Gold"}},
      {"Indexed over Separation", "[/Indexed " + sep + " 1 <0099>]", sep, "", "0101", "0.6", upright, {"Gold"}},
      {"DeviceN", devn, devn, "", "99339933", "0.6 0.2", upright, {"Gold", "Silver"}},
      {"Separation, soft mask", sep, sep, "/SMask 15 0 R", "9999", "/H gs 0.6", upright, {"Gold"}},
      {"Separation, overprinting cyan", sep, sep, "", "9999", "0.6", upright, {"Gold"}, "0.5 0 0 0 k 0 0 24 8 re f",
       "/O gs"},
      {"Separation, knocking out cyan", sep, sep, "", "9999", "0.6", upright, {"Gold"}, "0.5 0 0 0 k 0 0 24 8 re f"},
      {"Separation, turned", sep, sep, "", "9999", "0.6", "9 3 -3 9 1 -2", {"Gold"}},
      {"Separation, 4 bits", sep, sep, "", "99", "0.6", upright, {"Gold"}, "", "", 4},
      {"DeviceN, 4 bits", devn, devn, "", "9393", "0.6 0.2", upright, {"Gold", "Silver"}, "", "", 4},
  };
  for (const UInt32 channels : {4u, 5u}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (channels == 5 ? ", CMYKA" : ", BGRA"));
      const Rendered r = Render(c, channels);
      EXPECT_TRUE(r.errors.empty()) << r.errors[0];
      const int image_px = 4 + 4 * kW, fill_px = 12 + 4 * kW, none_px = 20 + 4 * kW;
      for (size_t i = 0; i < c.plates.size(); ++i) {
        SCOPED_TRACE(c.plates[i]);
        if (r.planes[i].size() != static_cast<size_t>(kW * kH)) {
          ADD_FAILURE() << "no plane";
          continue;
        }
        EXPECT_NE(r.planes[i][fill_px], r.planes[i][none_px]);
        EXPECT_NEAR(r.planes[i][image_px], r.planes[i][fill_px], 1);
      }
      for (UInt32 k = 0; k < channels; ++k)
        EXPECT_NEAR(r.pixels[image_px * channels + k], r.pixels[fill_px * channels + k], 1) << k;
    }
  }
}

TEST(PlateImage, OverprintingSpotImageKeepsTheCyanBelowIt) {
  // The same image with and without fill overprint on a CMYKA page.
  const std::string sep = kGold;
  Case c{"", sep, sep, "", "9999", "0.6", "8 0 0 8 0 0", {"Gold"}, "0.5 0 0 0 k 0 0 24 8 re f", "/O gs"};
  const Rendered over = Render(c, 5);
  c.state = "";
  const Rendered out = Render(c, 5);
  const int image_px = 4 + 4 * kW, none_px = 20 + 4 * kW;
  // The cyan below shows through the overprinting image only.
  EXPECT_EQ(over.pixels[image_px * 5], over.pixels[none_px * 5]);
  EXPECT_NE(out.pixels[image_px * 5], out.pixels[none_px * 5]);
}

TEST(PlateImage, ColourKeyedSpotImageLeavesItsKeyedSamplesOffThePlate) {
  // Samples of 0 are keyed out: the image's left half shows the page.
  const std::string sep = kGold;
  const Case keyed{"keyed", sep, sep, "/Mask [0 0]", "0099", "0.6", "8 0 0 8 0 0", {"Gold"}};
  for (const UInt32 channels : {4u, 5u}) {
    SCOPED_TRACE(channels);
    const Rendered r = Render(keyed, channels);
    EXPECT_TRUE(r.errors.empty()) << r.errors[0];
    ASSERT_EQ(r.planes[0].size(), static_cast<size_t>(kW * kH));
    const int keyed_px = 0 + 4 * kW, shown_px = 7 + 4 * kW, fill_px = 12 + 4 * kW, none_px = 20 + 4 * kW;
    EXPECT_EQ(r.planes[0][keyed_px], r.planes[0][none_px]);
    EXPECT_NEAR(r.planes[0][shown_px], r.planes[0][fill_px], 1);
    for (UInt32 k = 0; k < channels; ++k) {
      EXPECT_EQ(r.pixels[keyed_px * channels + k], r.pixels[none_px * channels + k]) << k;
      EXPECT_NEAR(r.pixels[shown_px * channels + k], r.pixels[fill_px * channels + k], 1) << k;
    }
  }
}

TEST(PlateImage, TintImageRowsPastItsDataCarryNoInk) {
  // One row of data for two (reversed decode: a sample of 0 would be full
  // ink): the first row is the fill's tint, the second no ink at all.
  const std::string sep = kGold;
  const Case cut{"cut", sep, sep, "/Decode [1 0]", "66", "0.6", "8 0 0 8 0 0", {"Gold"}};
  for (const UInt32 channels : {4u, 5u}) {
    SCOPED_TRACE(channels);
    const Rendered r = Render(cut, channels);
    ASSERT_EQ(r.planes[0].size(), static_cast<size_t>(kW * kH));
    const int first_px = 4 + 1 * kW, second_px = 4 + 6 * kW, fill_px = 12 + 4 * kW, none_px = 20 + 4 * kW;
    EXPECT_NEAR(r.planes[0][first_px], r.planes[0][fill_px], 1);
    EXPECT_EQ(r.planes[0][second_px], r.planes[0][none_px]);
    // Opaque paper there: no ink (255 in BGRA and in inverted CMYK) and alpha 255.
    for (UInt32 k = 0; k < channels; ++k) EXPECT_EQ(r.pixels[second_px * channels + k], 255) << k;
  }
}

TEST(PlateImage, TintRowsReduceToTheMeansOfTheirBoxes) {
  struct Reduce {
    const char* name;
    Int64 width, height, tints, fx, fy;
    std::vector<Byte> rows;  // may end early
    std::vector<Byte> want;
    Int32 want_w, want_h;
  };
  const std::vector<Reduce> cases = {
      {"one tint, 2 x 2 boxes, a half box at the end", 3, 2, 1, 2, 2, {10, 20, 90, 30, 40, 70}, {25, 80}, 2, 1},
      {"two tints, boxes of one", 2, 1, 2, 1, 1, {1, 2, 3, 4}, {1, 2, 3, 4}, 2, 1},
      {"three tints, rounded means", 2, 1, 3, 2, 1, {0, 255, 1, 1, 0, 2}, {1, 128, 2}, 1, 1},
      {"data ending inside the second row reads as no ink", 2, 2, 1, 1, 2, {100, 200, 50}, {75, 100}, 2, 1},
      {"five tints, a 2 x 1 box and a half box",
       3, 1, 5, 2, 1,
       {0, 10, 20, 30, 255, 2, 10, 21, 31, 0, 9, 9, 9, 9, 9},
       {1, 10, 21, 31, 128, 9, 9, 9, 9, 9}, 2, 1},
  };
  for (const Reduce& c : cases) {
    SCOPED_TRACE(c.name);
    Filters::ExtBufInputFilter rows(c.rows.data(), c.rows.size());
    ImageReduceSpec spec;
    spec.width = c.width;
    spec.height = c.height;
    spec.in_step = static_cast<Int32>(c.tints);
    spec.fx = c.fx;
    spec.fy = c.fy;
    ReducedImage out;
    std::string error;
    ASSERT_TRUE(DecodeTintLevel(rows, spec, out, &error));
    EXPECT_EQ(out.width, c.want_w);
    EXPECT_EQ(out.height, c.want_h);
    EXPECT_EQ(out.step, c.tints);
    EXPECT_EQ(std::vector<Byte>(out.pixels.begin(), out.pixels.end()), c.want);
  }
  // With an alpha after the tints, it is reduced apart.
  {
    const std::vector<Byte> px = {100, 255, 50, 0, 20, 255, 30, 255};  // 2 x 2 pixels, tint and alpha
    Filters::ExtBufInputFilter rows(px.data(), px.size());
    ImageReduceSpec spec;
    spec.width = spec.height = 2;
    spec.in_step = 2;
    spec.fx = 2;
    spec.fy = 1;
    ReducedImage out, alpha;
    ASSERT_TRUE(DecodeTintLevel(rows, spec, out, nullptr, &alpha));
    EXPECT_EQ(out.step, 1);
    EXPECT_EQ(std::vector<Byte>(out.pixels.begin(), out.pixels.end()), (std::vector<Byte>{75, 25}));
    EXPECT_EQ(std::vector<Byte>(alpha.pixels.begin(), alpha.pixels.end()), (std::vector<Byte>{128, 255}));
  }
  // Data that ends inside a pixel: its missing bytes and every pixel after
  // it read as no ink and opaque, over two tokens and boxes of one.
  {
    const std::vector<Byte> px = {100, 200, 0, 10, 20};  // two tints and an alpha: a pixel and two bytes
    Filters::ExtBufInputFilter rows(px.data(), px.size());
    ImageReduceSpec spec;
    spec.width = 3;
    spec.height = 1;
    spec.in_step = 3;
    spec.tokens = 2;
    ReducedImage out, alpha;
    ASSERT_TRUE(DecodeTintLevel(rows, spec, out, nullptr, &alpha));
    EXPECT_EQ(std::vector<Byte>(out.pixels.begin(), out.pixels.end()), (std::vector<Byte>{100, 200, 10, 20, 0, 0}));
    EXPECT_EQ(std::vector<Byte>(alpha.pixels.begin(), alpha.pixels.end()), (std::vector<Byte>{0, 255, 255}));
  }
  // More tints than a colour record holds are refused.
  Filters::ExtBufInputFilter none(nullptr, 0);
  ImageReduceSpec wide;
  wide.width = wide.height = 1;
  wide.in_step = 33;
  ReducedImage out;
  EXPECT_FALSE(DecodeTintLevel(none, wide, out, nullptr));
  // So are rows of more bytes than the widest device row.
  ImageReduceSpec long_rows;
  long_rows.width = kMaxSourceWidth;
  long_rows.height = 1;
  long_rows.in_step = 5;
  EXPECT_FALSE(DecodeTintLevel(none, long_rows, out, nullptr));
}

}  // namespace
}  // namespace PDF
}  // namespace zel
