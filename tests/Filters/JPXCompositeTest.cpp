// The composited form of the JPX decode filter on files built box by box
// around small code streams: motion tracks, compositions and layers, and
// colour descriptions other than sRGB.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <lcms2.h>

#include "Common/Exception.h"
#include "Filters/JPXDecode.h"
#include "Filters/JPXLayout.h"
#include "support/ChunkFilters.h"
#include "support/JPXBoxes.h"
#include "support/TestData.h"

namespace zel {
namespace Filters {
namespace {

using testing_support::ChunkSource;
using testing_support::ReadTestData;
using testing_support::SplitInto;
using namespace testing_support::jpx_boxes;

// The samples of a binary PGM or PPM fixture.
std::string NetpbmSamples(const std::string& name) {
  const std::string d = ReadTestData(name);
  size_t pos = 0;
  for (int fields = 0; fields < 4; ++fields) pos = d.find_first_of(" \n", pos) + 1;
  return d.substr(pos);
}

// The code stream of a JP2 fixture.
std::string CodeStreamOf(const std::string& jp2) {
  const size_t at = jp2.find("jp2c");
  return jp2.substr(at + 4, (Byte(jp2[at - 2]) << 8 | Byte(jp2[at - 1])) - 8);
}

std::string Decoded(const std::string& data, Int32 expected = -1, bool alpha = false, bool* stripes = nullptr) {
  JPXDecode d(std::make_unique<ChunkSource>(SplitInto(data, 41)), expected, alpha);
  if (stripes) *stripes = d.IsStripeForm();
  std::string out;
  while (d.Size() > 0) {
    out.append(reinterpret_cast<const char*>(d.Begin()), d.Size());
    d.Consume(d.Size());
  }
  return out;
}

JPXImageProperties Properties(const std::string& data) {
  ChunkSource src({data});
  JPXImageProperties p;
  EXPECT_TRUE(JPXDecode::GetImagePropertiesWithOffset(src, p));
  return p;
}

TEST(JPXComposite, MotionFileShowsTheFirstFrameOfTheFirstAcceptedVideoTrack) {
  const std::string rgb = NetpbmSamples("jpx-rgb.ppm");
  const std::string grey = NetpbmSamples("jpx-grey.pgm");
  const std::string rgb_cs = ReadTestData("jpx-rgb.j2k");
  const std::string grey_cs = ReadTestData("jpx-grey.j2k");
  // A sound track and a video track of another coding come first; the
  // JPEG 2000 track's second frame is not shown.
  const std::string file = MotionFile({{"soun", "mjp2", {grey_cs}, Enumerated(17)},
                                       {"vide", "avc1", {grey_cs}, Enumerated(17)},
                                       {"vide", "mjp2", {rgb_cs, grey_cs}, Enumerated(16)}});
  const JPXImageProperties p = Properties(file);
  EXPECT_EQ(p.width, 16);
  EXPECT_EQ(p.height, 10);
  EXPECT_EQ(p.components, 3);
  EXPECT_EQ(p.colour_model, 2);
  EXPECT_TRUE(p.layered);
  // Even with the code stream's component count the frame is composited.
  bool stripes = true;
  EXPECT_EQ(Decoded(file, 3, false, &stripes), rgb);
  EXPECT_FALSE(stripes);
  // A grey frame is spread over RGB.
  const std::string grey_frame = Decoded(MotionFile({{"vide", "mjp2", {grey_cs}, Enumerated(17)}}));
  ASSERT_EQ(grey_frame.size(), grey.size() * 3);
  for (size_t i = 0; i < grey_frame.size(); ++i) ASSERT_EQ(grey_frame[i], grey[i / 3]) << i;

  // No track to show: the file does not read.
  for (const std::string& bad : {MotionFile({{"soun", "mjp2", {rgb_cs}, ""}}),
                                 MotionFile({{"vide", "avc1", {rgb_cs}, ""}}), MotionFile({{"vide", "mjp2", {}, ""}})}) {
    ChunkSource src({bad});
    JPXImageProperties q;
    EXPECT_FALSE(JPXDecode::GetImagePropertiesWithOffset(src, q));
    try {
      Decoded(bad);
      ADD_FAILURE() << "a motion file without a track decoded";
    } catch (const Common::Exception& e) {
      EXPECT_STREQ(e.GetMessage(), "unable to read JPX codestream");
    }
  }
}

// A JPX file: the JP2 header, compositing layer headers, the code
// streams, and a composition box when given.
std::string JPX(const std::vector<std::string>& layers, const std::vector<std::string>& streams,
                const std::string& comp = "") {
  std::string f = kSignature + FileType("jpx ") + Box("jp2h", ImageHeader(16, 10, 1) + Enumerated(17));
  for (const std::string& l : layers) f += Box("jplh", l);
  for (const std::string& s : streams) f += Box("jp2c", s);
  return f + comp;
}

TEST(JPXComposite, FirstLayerShowsItsCodeStreamInItsOwnColours) {
  const std::string rgb = NetpbmSamples("jpx-rgb.ppm");
  const std::string grey = NetpbmSamples("jpx-grey.pgm");
  const std::string rgb_cs = ReadTestData("jpx-rgb.j2k");
  const std::string grey_cs = ReadTestData("jpx-grey.j2k");
  const std::string srgb_layer = Box("cgrp", Enumerated(16));
  // Layer 0 over code stream 0; the layers after it are not shown.
  EXPECT_EQ(Decoded(JPX({srgb_layer, Box("cgrp", Enumerated(17))}, {rgb_cs, grey_cs})), rgb);
  // Layer 0 registered over code stream 1.
  const std::string reg = Box("creg", Be(1, 2) + Be(1, 2) + Be(1, 2) + std::string("\x01\x01\x00\x00", 4));
  const std::string file = JPX({srgb_layer + reg}, {grey_cs, rgb_cs});
  const JPXImageProperties p = Properties(file);
  EXPECT_TRUE(p.layered);
  EXPECT_EQ(p.components, 3);
  EXPECT_EQ(Decoded(file, 3), rgb);
  // A registration to a code stream the file lacks leaves nothing to show.
  const std::string missing = Box("creg", Be(1, 2) + Be(1, 2) + Be(7, 2) + std::string("\x01\x01\x00\x00", 4));
  ChunkSource src({JPX({srgb_layer + missing}, {grey_cs})});
  JPXImageProperties q;
  EXPECT_FALSE(JPXDecode::GetImagePropertiesWithOffset(src, q));
  (void)grey;
}

// A composition of two layers on a 32 x 20 canvas: the grey image scaled
// to fill it, then the left half of the RGBA image (cropped to 8 x 10)
// drawn at (8, 5) with its opacity. A third instruction belongs to the
// next frame.
TEST(JPXComposite, CompositionDrawsTheLayersOfItsFirstFrame) {
  const std::string grey = NetpbmSamples("jpx-grey.pgm");
  const std::string rgba_cs = CodeStreamOf(ReadTestData("jpx-rgba.jp2"));
  const std::string grey_cs = ReadTestData("jpx-grey.j2k");
  const std::string layer0 = Box("cgrp", Enumerated(17));
  const std::string layer1 = Box("cgrp", Enumerated(16)) + Box("opct", std::string(1, '\0'));
  // Kinds: position, size, life and crop.
  std::string inst = Be(1 | 2 | 4 | 32, 2) + Be(0, 2) + Be(0, 4);
  auto instruction = [&](UInt32 x, UInt32 y, UInt32 w, UInt32 h, UInt32 life, UInt32 cw, UInt32 ch) {
    inst += Be(x, 4) + Be(y, 4) + Be(w, 4) + Be(h, 4) + Be(life, 4) + Be(0, 4) + Be(0, 4) + Be(0, 4) + Be(cw, 4) +
            Be(ch, 4);
  };
  instruction(0, 0, 32, 20, 0, 16, 10);
  instruction(8, 5, 0, 0, 1, 8, 10);
  instruction(0, 0, 0, 0, 1, 16, 10);
  const std::string comp = Box("comp", Box("copt", Be(20, 4) + Be(32, 4) + std::string(1, '\0')) + Box("inst", inst));
  const std::string file = JPX({layer0, layer1, layer0}, {grey_cs, rgba_cs}, comp);

  const JPXImageProperties p = Properties(file);
  EXPECT_EQ(p.width, 32);
  EXPECT_EQ(p.height, 20);
  EXPECT_TRUE(p.layered);
  // A frame with a layer over a code stream the file lacks shows layer 0.
  const std::string missing = Box("creg", Be(1, 2) + Be(1, 2) + Be(5, 2) + std::string("\x01\x01\x00\x00", 4));
  const std::string broken = Decoded(JPX({layer0, layer1 + missing, layer0}, {grey_cs, rgba_cs}, comp));
  ASSERT_EQ(broken.size(), grey.size() * 3);
  for (size_t i = 0; i < broken.size(); ++i) ASSERT_EQ(broken[i], grey[i / 3]) << i;
  auto mul = [](int x, int y) {
    const int t = x * y + 128;
    return (t + (t >> 8)) >> 8;
  };
  for (bool alpha : {false, true}) {
    SCOPED_TRACE(alpha ? "RGBA" : "RGB");
    const int n = alpha ? 4 : 3;
    const std::string out = Decoded(file, -1, alpha);
    ASSERT_EQ(out.size(), 32u * 20u * n);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 32; ++x) {
        const int g = Byte(grey[(y / 2) * 16 + x / 2]);
        int want[4] = {g, g, g, 255};
        if (x >= 8 && x < 16 && y >= 5 && y < 15) {
          const int lx = x - 8, ly = y - 5;
          const int src[3] = {lx * 16, ly * 25, 77};
          const int a = (lx * 11 + ly) & 255;
          for (int k = 0; k < 3; ++k) want[k] = mul(src[k], a) + mul(want[k], 255 - a);
        }
        const Byte* px = reinterpret_cast<const Byte*>(out.data()) + (y * 32 + x) * n;
        for (int k = 0; k < n; ++k) ASSERT_NEAR(px[k], want[k], 1) << x << "," << y << " channel " << k;
      }
  }
}

// sRGB's own curve, for the expectations of linear profiles.
double SRGBEncode(double v) { return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055; }

std::string SaveProfile(cmsHPROFILE p) {
  cmsUInt32Number n = 0;
  EXPECT_TRUE(cmsSaveProfileToMem(p, nullptr, &n));
  std::string s(n, '\0');
  EXPECT_TRUE(cmsSaveProfileToMem(p, s.data(), &n));
  cmsCloseProfile(p);
  return s;
}

TEST(JPXComposite, ColoursOtherThanSRGBAreConvertedToIt) {
  const std::string rgb = NetpbmSamples("jpx-rgb.ppm");
  const std::string grey = NetpbmSamples("jpx-grey.pgm");
  // Linear profiles with sRGB's primaries and white: each sample comes out
  // as sRGB's encoding of its linear value.
  cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
  cmsToneCurve* curves[3] = {linear, linear, linear};
  cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
  cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
  const std::string linear_rgb = SaveProfile(cmsCreateRGBProfile(&d65, &primaries, curves));
  const std::string linear_grey = SaveProfile(cmsCreateGrayProfile(cmsD50_xyY(), linear));
  cmsFreeToneCurve(linear);

  struct Case {
    const char* name;
    std::string file;
    const std::string* samples;  // the coded samples
    int channels;
  } cases[] = {
      {"linear RGB profile", JP2(ReadTestData("jpx-rgb.j2k"), 16, 10, 3, Profile(linear_rgb)), &rgb, 3},
      {"linear grey profile", JP2(ReadTestData("jpx-grey.j2k"), 16, 10, 1, Profile(linear_grey)), &grey, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = Decoded(c.file);
    ASSERT_EQ(out.size(), 16u * 10u * 3u);
    for (size_t i = 0; i < out.size(); ++i) {
      const size_t coded = c.channels == 3 ? i : i / 3;
      const double want = 255 * SRGBEncode(Byte((*c.samples)[coded]) / 255.0);
      ASSERT_NEAR(Byte(out[i]), want, 2.0) << i;
    }
  }

  // Neutral colours of ROMM-RGB (black, its 1.8-gamma middle grey, white)
  // and of CIELab with its default ranges (L 0, 50.2 and 100; a and b at
  // their zero codes 128 and 96) stay neutral.
  struct Neutral {
    const char* name;
    std::string file;
    double want[3];
  } neutrals[] = {
      {"ROMM-RGB", JP2(ReadTestData("jpx-neutral.j2k"), 3, 1, 3, Enumerated(21)),
       {0, 255 * SRGBEncode(std::pow(128 / 255.0, 1.8)), 255}},
      {"CIELab", JP2(ReadTestData("jpx-lab.j2k"), 3, 1, 3, Enumerated(14)),
       {0, 255 * SRGBEncode(std::pow((128 / 255.0 * 100 + 16) / 116, 3)), 255}},
  };
  for (const Neutral& c : neutrals)
    for (Int32 expected : {-1, 3}) {
      SCOPED_TRACE(std::string(c.name) + " expecting " + std::to_string(expected));
      // Also with the code stream's component count: the colours are
      // converted, not handed out as stripes.
      bool stripes = true;
      const std::string out = Decoded(c.file, expected, false, &stripes);
      EXPECT_FALSE(stripes);
      ASSERT_EQ(out.size(), 9u);
      for (int px = 0; px < 3; ++px)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(Byte(out[3 * px + k]), c.want[px], 2.5) << px << "," << k;
    }
  // The Lab parameters of the box: L over 0..50 instead of 0..100 halves
  // the lightness of the middle sample.
  std::string params;
  for (UInt32 v : {50u, 0u, 170u, 128u, 200u, 96u, 0x00443530u}) params += Be(v, 4);
  const std::string half = Decoded(JP2(ReadTestData("jpx-lab.j2k"), 3, 1, 3, Enumerated(14, params)));
  ASSERT_EQ(half.size(), 9u);
  EXPECT_NEAR(Byte(half[3]), 255 * SRGBEncode(std::pow((128 / 255.0 * 50 + 16) / 116, 3)), 2.5);
}

}  // namespace
}  // namespace Filters
}  // namespace zel
