/*
 * Tests the filters that turn image samples into CMYK, CMYK with alpha, or the components of the
 * image's own colour space. Each case builds a filter over a fake colour space and a source that
 * hands out data in chunks, drains it with ReadAllOf and compares the bytes as hex. Further tests
 * cover data that ends early, colour keys, the limit of width x height pixels and random input.
 * The last one checks the default conversion that derives CMYK from RGB.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/Image2CMYK.h"
#include "Filters/Image2CMYKA.h"
#include "Filters/Image2DeviceN.h"
#include "Filters/Image2RGB.h"
#include "Filters/Image2RGBA.h"
#include "Image2Fakes.h"

namespace zel {
namespace {

using PDF::Image2CMYK;
using PDF::Image2CMYKA;
using PDF::Image2ColorSpace;
using PDF::Image2DeviceN;
using PDF::Image2Mask;
using image2_test::FakeDevice;
using image2_test::FakeIndexed;
using image2_test::FakePerPixel;
using image2_test::Hex;
using image2_test::Src;
using testing_support::ReadAllOf;

// The argument is the number of components and has to match the comps passed to a filter along
// with the space.
const Image2ColorSpace kGray = std::make_shared<FakeDevice>(1);
const Image2ColorSpace kRGB = std::make_shared<FakeDevice>(3);
const Image2ColorSpace kCMYK = std::make_shared<FakeDevice>(4);
const Image2ColorSpace kPerPixel = std::make_shared<FakePerPixel>();

// Takes ints, so values over 127 need no cast at the call, and keeps zero bytes, at which a string
// made from a plain literal would end.
std::string Bytes(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s += static_cast<char>(b);
  return s;
}

// The expected bytes are C, M, Y, K for each pixel. Red FF 00 00 has the complements 00 FF FF,
// whose common part is 0, so black is 0. Grey 80 80 80 has 7F three times, all of which moves to
// black: 00 00 00 7F. In the truncation case 0.999 * 255 = 254.7 becomes FE, where rounding would
// give FF.
TEST(Image2CMYK, ConvertsThroughEachPath) {
  struct Case {
    const char* name;
    UInt32 width, bpc, comps;
    Image2ColorSpace cs;
    std::vector<double> decode;
    std::string data;
    std::string expected_hex;
  } const cases[] = {
      // Gray and RGB go through the RGB-based conversion: grey goes to black.
      {"1-bit gray", 2, 1, 1, kGray, {}, "\x80", "00 00 00 00 00 00 00 FF"},
      {"8-bit RGB", 2, 8, 3, kRGB, {}, Bytes({0xFF, 0, 0, 0x80, 0x80, 0x80}),
       "00 FF FF 00 00 00 00 7F"},
      {"8-bit CMYK raw", 2, 8, 4, kCMYK, {}, "\x01\x02\x03\x04\x05\x06\x07\x08",
       "01 02 03 04 05 06 07 08"},
      {"CMYK with the cyan decode inverted", 1, 8, 4, kCMYK, {1, 0, 0, 1, 0, 1, 0, 1},
       Bytes({0, 0x10, 0x20, 0x30}), "FF 10 20 30"},
      {"16-bit CMYK takes high bytes", 1, 16, 4, kCMYK, {}, "\x11\x99\x22\x99\x33\x99\x44\x99",
       "11 22 33 44"},
      {"per pixel", 2, 8, 2, kPerPixel, {}, Bytes({0xFF, 0x80, 0, 1}),
       "FF 80 00 00 00 01 00 00"},
      {"per pixel truncates 0.999 to 254", 1, 8, 2, kPerPixel, {0, 0.999, 0, 1},
       Bytes({0xFF, 0}), "FE 00 00 00"},
      {"palette", 2, 8, 1, std::make_shared<FakeIndexed>(9), {}, "\x01\x02",
       "01 FE 00 03 02 FD 00 03"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One-byte chunks split every pixel over several reads, while the large chunk offers all data
    // at once. Both must give the same output.
    for (UInt64 chunk : {UInt64{1}, UInt64{1} << 20}) {
      Image2CMYK f(c.width, 1, c.bpc, c.comps, false, c.cs, c.decode, Src(c.data, chunk));
      EXPECT_EQ(c.expected_hex, Hex(ReadAllOf(f)));
    }
  }
}

// Each image is two rows high, but the data stops in the first or right after it. The filter must
// then end without an exception, having given just the pixels whose samples were all there: 10
// bytes of 8-bit CMYK make two pixels, and the last two bytes are dropped. With 4-bit samples a
// pixel takes two bytes, so three bytes make one pixel.
TEST(Image2CMYK, BadDataEndsAfterTheWholePixels) {
  struct Case {
    const char* name;
    UInt32 width, bpc, comps;
    Image2ColorSpace cs;
    std::string data;
    std::string expected_hex;
  } const cases[] = {
      {"raw row cut inside a pixel", 4, 8, 4, kCMYK, "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A",
       "01 02 03 04 05 06 07 08"},
      {"lookup row cut inside a pixel", 4, 4, 4, kCMYK, Bytes({0xF0, 0, 0xF0}),
       "FF 00 00 00"},
      {"index past the palette takes the last entry", 3, 8, 1, std::make_shared<FakeIndexed>(9),
       "\x01\x0A\x02", "01 FE 00 03 09 F6 00 03 02 FD 00 03"},
      {"per pixel, cut inside a pixel", 2, 8, 2, kPerPixel, Bytes({0xFF, 0, 0x80}),
       "FF 00 00 00"},
      {"no data", 2, 8, 4, kCMYK, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (UInt64 chunk : {UInt64{1}, UInt64{1} << 20}) {
      Image2CMYK f(c.width, 2, c.bpc, c.comps, false, c.cs, {}, Src(c.data, chunk));
      EXPECT_EQ(c.expected_hex, Hex(ReadAllOf(f)));
      // After the early end the filter must go on reporting no data, and not start on the second
      // row.
      EXPECT_EQ(0u, f.Size());
    }
  }
}

TEST(Image2CMYK, LargeImagesComeInWholePixelsAcrossCalls) {
  // 3000 RGB pixels need several buffer loads; every pixel survives them.
  std::string data, expected;
  // Grey v becomes pure black 255 - v, so each pixel differs from its neighbours and a lost or
  // repeated one shows up at once. The 9000 bytes of input give 12000 bytes of output.
  for (int i = 0; i < 3000; ++i) {
    const int v = i % 256;
    data += Bytes({v, v, v});
    expected += Bytes({0, 0, 0, 255 - v});
  }
  // Rows are 3000 bytes and chunks 333, so row ends fall inside chunks.
  Image2CMYK f(1000, 3, 8, 3, false, kRGB, {}, Src(data, 333));
  EXPECT_EQ(expected, ReadAllOf(f));
}

// Each pixel is C, M, Y, K and alpha, 00 for masked and FF for opaque. A key holds a lowest and a
// highest value per component, compared with the raw samples: 15 15 15 15 lies within 10 to 20
// everywhere and is masked, while in 15 25 15 15 the single 25 keeps the pixel opaque.
TEST(Image2CMYKA, ColourKeyAndClearing) {
  struct Case {
    const char* name;
    UInt32 comps;
    Image2ColorSpace cs;
    std::vector<double> key;
    // When set, the inks of a masked pixel become 0 as well; otherwise it keeps its colour and
    // just the alpha tells.
    bool clear;
    std::string data;
    std::string expected_hex;
  } const cases[] = {
      {"masked only when every component is in range", 4, kCMYK,
       {10, 20, 10, 20, 10, 20, 10, 20}, false, Bytes({15, 15, 15, 15, 15, 25, 15, 15}),
       "0F 0F 0F 0F 00 0F 19 0F 0F FF"},
      {"masked pixels cleared to no ink", 4, kCMYK, {10, 20, 10, 20, 10, 20, 10, 20}, true,
       Bytes({15, 15, 15, 15, 15, 25, 15, 15}), "00 00 00 00 00 0F 19 0F 0F FF"},
      {"a key of the wrong length masks nothing", 4, kCMYK, {10, 20}, true,
       Bytes({15, 15, 15, 15, 15, 25, 15, 15}), "0F 0F 0F 0F FF 0F 19 0F 0F FF"},
      {"gray through the RGB-based conversion", 1, kGray, {0, 0}, false, Bytes({0, 0xFF}),
       "00 00 00 FF 00 00 00 00 00 FF"},
      {"per pixel", 2, kPerPixel, {0, 0, 0, 255}, true, Bytes({0, 9, 0xFF, 0}),
       "00 00 00 00 00 FF 00 00 00 FF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One-byte chunks, so the key has to be tested on pixels put together from several reads.
    Image2CMYKA f(2, 1, 8, c.comps, false, c.cs, {}, Src(c.data, 1), Image2Mask::ColorKey(c.key),
                  c.clear);
    EXPECT_EQ(c.expected_hex, Hex(ReadAllOf(f)));
  }

  // Palette: the key applies to the index; an index past the palette takes its last entry.
  Image2CMYKA p(3, 1, 8, 1, false, std::make_shared<FakeIndexed>(3), {}, Src("\x01\x02\x07"),
                Image2Mask::ColorKey({2, 2}), true);
  // Index 2 matches the key and is cleared to five zero bytes. Index 7 lies past the last entry,
  // 3, and gives that entry's colour 03 FC 00 03, opaque.
  EXPECT_EQ("01 FE 00 03 FF 00 00 00 00 00 03 FC 00 03 FF", Hex(ReadAllOf(p)));
}

// Output stays in the components of the colour space, one byte each, whatever the depth of the
// samples. The bits 1001 are the pixels (1,0) and (0,1), widened to FF 00 00 FF. Palette indices
// aren't widened that way: the 4-bit byte 1F means entries 1 and 15.
TEST(Image2DeviceN, KeepsTheSpaceComponents) {
  struct Case {
    const char* name;
    UInt32 width, bpc, comps;
    Image2ColorSpace cs;
    std::vector<double> decode;
    std::vector<double> key;
    std::string data;
    // Components plus one for alpha when there is a key. An indexed space counts the components of
    // its base, so the fake palette has 2 bytes per pixel, or 3 with a key.
    UInt32 pixel_bytes;
    std::string expected_hex;
  } const cases[] = {
      {"8-bit samples pass through", 2, 8, 3, kRGB, {}, {}, "\x01\x02\x03\x04\x05\x06", 3,
       "01 02 03 04 05 06"},
      {"1-bit samples widen to bytes", 2, 1, 2, kPerPixel, {}, {}, "\x90", 2, "FF 00 00 FF"},
      {"decode inverts", 3, 8, 1, kGray, {1, 0}, {}, Bytes({0, 0xFF, 0x40}), 1, "FF 00 BF"},
      {"indexed expands to base components", 2, 8, 1, std::make_shared<FakeIndexed>(9), {}, {},
       "\x01\x05", 2, "01 64 05 64"},
      {"4-bit indexed", 2, 4, 1, std::make_shared<FakeIndexed>(15), {}, {}, "\x1F", 2,
       "01 64 0F 64"},
      {"colour key adds alpha and clears masked pixels", 2, 8, 3, kRGB, {}, {0, 9, 0, 9, 0, 9},
       "\x01\x02\x03\x01\x02\x33", 4, "00 00 00 00 01 02 33 FF"},
      {"indexed with a key on the index", 2, 8, 1, std::make_shared<FakeIndexed>(9), {}, {5, 5},
       "\x01\x05", 3, "01 64 FF 00 00 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (UInt64 chunk : {UInt64{1}, UInt64{1} << 20}) {
      // An empty key list means no mask at all, and then no alpha byte is added.
      Image2DeviceN f(c.width, 1, c.bpc, c.comps, false, c.cs, c.decode, Src(c.data, chunk),
                      c.key.empty() ? Image2Mask() : Image2Mask::ColorKey(c.key));
      EXPECT_EQ(c.pixel_bytes, f.GetPixelBytes());
      EXPECT_EQ(c.expected_hex, Hex(ReadAllOf(f)));
    }
  }
}

// Unlike the CMYK filters, this one treats short data as an error. Two pixels of three components
// need 6 bytes and the source has 5. The second case inverts one component, so the samples can't
// simply be copied and the conversion by table is tested too.
TEST(Image2DeviceN, DataEndingInsideTheImageThrows) {
  struct Case {
    const char* name;
    UInt32 width, comps;
    Image2ColorSpace cs;
    std::vector<double> decode;
  } const cases[] = {
      {"samples passed through", 2, 3, kRGB, {}},
      {"samples through the decode table", 2, 3, kRGB, {1, 0, 0, 1, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image2DeviceN f(c.width, 1, 8, c.comps, false, c.cs, c.decode, Src("\x01\x02\x03\x04\x05"));
    try {
      ReadAllOf(f);
      // FAIL returns from the test rather than throwing, so the handler below doesn't see it.
      FAIL();
    } catch (const Common::Exception& e) {
      EXPECT_STREQ("Unexpected end of stream", e.GetMessage());
      EXPECT_STREQ("input != EOF", e.GetCondition());
      EXPECT_STREQ("ProcessHelper", e.GetFunction());
    }
  }

  // A sample past the palette takes its last entry.
  Image2DeviceN g(3, 1, 8, 1, false, std::make_shared<FakeIndexed>(3), {}, Src("\x01\x07\x02"));
  EXPECT_EQ("01 64 03 64 02 64", Hex(ReadAllOf(g)));
}

TEST(Image2DeviceN, RefusesAnIndexedSpaceWithoutBaseComponents) {
  class NoBase : public FakeIndexed {
   public:
    NoBase() : FakeIndexed(3) {}
    // Overrides just the count; the palette itself stays that of FakeIndexed.
    UInt32 GetPaletteBaseComponentNum() const override { return 0; }
  };
  try {
    // Nothing is read from the filter, so the refusal has to come from the constructor.
    Image2DeviceN f(1, 1, 8, 1, false, std::make_shared<NoBase>(), {}, Src("\x01"));
    FAIL();
  } catch (const Common::Exception& e) {
    EXPECT_STREQ("The indexed colour space gives 0 base components", e.GetMessage());
  }
}

// Every filter stops after width x height pixels, whatever follows them.
TEST(Image2Filters, DeliverNoMoreThanTheImage) {
  // Five samples for an image of two pixels of one byte: the last three must not appear in any
  // output.
  const std::string data = Bytes({0, 0xFF, 0x7F, 0x7F, 0x10});
  using Make = std::function<Filters::Filter::Ptr()>;
  struct Case {
    const char* name;
    // A factory rather than a filter, so each one is built inside the loop with its own source,
    // under the trace of its case. The lambdas refer to data, which outlives them.
    Make make;
    // Two pixels times the pixel size of the filter: 3 for RGB, 4 for RGBA and CMYK, 5 for CMYKA
    // and 1 for gray kept as it is. A height of 0 gives nothing.
    size_t bytes;
  } const cases[] = {
      {"RGB", [&] { return std::make_unique<PDF::Image2RGB>(2, 1, 8, 1, false, kGray,
                                                             std::vector<double>{}, Src(data)); },
       6},
      {"RGB palette",
       [&] {
         return std::make_unique<PDF::Image2RGB>(2, 1, 8, 1, false,
                                                 std::make_shared<FakeIndexed>(255),
                                                 std::vector<double>{}, Src(data));
       },
       6},
      {"RGBA", [&] { return std::make_unique<PDF::Image2RGBA>(
                         2, 1, 8, 1, false, kGray, std::vector<double>{}, Src(data),
                         std::vector<Int32>{}, false, false); },
       8},
      {"CMYK", [&] { return std::make_unique<Image2CMYK>(2, 1, 8, 1, false, kGray,
                                                         std::vector<double>{}, Src(data)); },
       8},
      {"CMYKA", [&] { return std::make_unique<Image2CMYKA>(2, 1, 8, 1, false, kGray,
                                                           std::vector<double>{}, Src(data),
                                                           Image2Mask(), false); },
       10},
      {"DeviceN", [&] { return std::make_unique<Image2DeviceN>(2, 1, 8, 1, false, kGray,
                                                               std::vector<double>{}, Src(data)); },
       2},
      {"height 0", [&] { return std::make_unique<Image2CMYK>(2, 0, 8, 1, false, kGray,
                                                             std::vector<double>{}, Src(data)); },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Filters::Filter::Ptr f = c.make();
    EXPECT_EQ(c.bytes, ReadAllOf(*f).size());
  }
}

// Random samples, sizes, bit depths, palettes and masks: output comes in
// whole pixels, never more than the image, and nothing reads out of bounds.
TEST(Image2Filters, GarbageGivesWholePixelsOrTheEndOfStreamError) {
  // A fixed seed; the standard defines the numbers mt19937 gives for it, so they don't change from
  // run to run.
  std::mt19937 rng(11);
  const UInt32 bpcs[] = {1, 2, 4, 8, 16};
  auto random_bytes = [&](size_t n) {
    std::string s(n, '\0');
    for (auto& ch : s) ch = static_cast<char>(rng());
    return s;
  };
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    const UInt32 width = 1 + rng() % 200, height = 1 + rng() % 6;
    const UInt32 bpc = bpcs[rng() % 5];
    // 0 to 2499 bytes, while an image can need from one byte to several thousand, so the data may
    // be too short as well as too long.
    const std::string data = random_bytes(rng() % 2500);
    const UInt32 kind = rng() % 4;  // gray, RGB, CMYK, indexed
    const UInt32 comps = kind == 0 ? 1 : kind == 1 ? 3 : kind == 2 ? 4 : 1;
    const Image2ColorSpace cs = kind == 0   ? kGray
                                : kind == 1 ? kRGB
                                : kind == 2 ? kCMYK
                                            : std::make_shared<FakeIndexed>(rng() % 40);
    // Indexed images are not tried with 16 bits per sample; they fall back to 8.
    const UInt32 ibpc = kind == 3 && bpc == 16 ? 8 : bpc;
    // Called once for each filter with a mask, since every call makes a new source for it and
    // picks a new kind of mask.
    auto mask = [&]() {
      switch (rng() % 3) {
        case 0: {
          std::vector<double> key;
          // A lowest and a highest value per component, from -20 to 279. They may lie outside the
          // sample range, and the lowest may exceed the highest.
          for (UInt32 c = 0; c < 2 * comps; ++c)
            key.push_back(static_cast<double>(rng() % 300) - 20);
          return Image2Mask::ColorKey(key);
        }
        case 1:
          // Size and depth of the mask have nothing to do with those of the image, and its data
          // may end long before the mask does.
          return Image2Mask::Soft(Src(random_bytes(rng() % 400), 7), 1 + rng() % 300,
                                  1 + rng() % 9, bpcs[rng() % 5]);
        default:
          return Image2Mask::Stencil(Src(random_bytes(rng() % 40), 3), 1 + rng() % 300,
                                     1 + rng() % 9, 1);
      }
    };
    // Widened before multiplying, so the product is computed in 64 bits.
    const UInt64 pixels = UInt64{width} * height;

    // The three filters outside the try block must cope with any data: an exception from one of
    // them fails the test.
    Image2CMYK a(width, height, ibpc, comps, false, cs, {}, Src(data, 7));
    const size_t na = ReadAllOf(a).size();
    EXPECT_EQ(0u, na % 4);
    EXPECT_LE(na, pixels * 4);

    Image2CMYKA b(width, height, ibpc, comps, false, cs, {}, Src(data, 7), mask(), rng() % 2);
    const size_t nb = ReadAllOf(b).size();
    // Five bytes per pixel, alpha included, even when the mask or the image data ends early.
    EXPECT_EQ(0u, nb % 5);
    EXPECT_LE(nb, pixels * 5);

    PDF::Image2RGBA c(width, height, ibpc, comps, false, cs, {}, Src(data, 7), mask(),
                      rng() % 2, rng() % 2);
    const size_t nc = ReadAllOf(c).size();
    EXPECT_EQ(0u, nc % 4);
    EXPECT_LE(nc, pixels * 4);

    Image2DeviceN d(width, height, ibpc, comps, false, cs, {}, Src(data, 7), mask());
    try {
      const size_t nd = ReadAllOf(d).size();
      // The pixel size is asked from the filter, as it depends on the space and on whether the
      // mask adds alpha.
      EXPECT_EQ(0u, nd % d.GetPixelBytes());
      EXPECT_LE(nd, pixels * d.GetPixelBytes());
    } catch (const Common::Exception& e) {
      // Short data is the one error allowed here, and it is recognised by its message.
      EXPECT_STREQ("Unexpected end of stream", e.GetMessage());
    }
  }
}

TEST(Image2ColorConverter, DefaultCMYKComesFromRGB) {
  // Only the RGB forms are given; CMYK takes the grey part as black.
  class RGBOnly : public FakeIndexed {
   public:
    RGBOnly() : FakeIndexed(255) {}
    // Calls the interface's own version by name; otherwise the palette conversion inherited from
    // FakeIndexed would be used and the default left untested.
    void GetPaletteCMYK(UInt32 i, Byte* cmyk) const override {
      iImage2ColorConverter::GetPaletteCMYK(i, cmyk);
    }
    void Convert2RGB(const ColorPt& in, ColorPt& out) const override {
      // Passes the input on as RGB, so the test chooses the RGB values directly.
      out.Set(in[0], in[1], in[2], 0);
    }
  };
  const RGBOnly cs;
  struct Case {
    // C, M and Y are 1 minus R, G and B; their smallest value becomes K and is taken off all
    // three. (1, 0.5, 0.25) gives 0, 0.5, 0.75 with nothing in common. Grey 0.2 gives 0.8 three
    // times, which all goes to K. (1.5, -1, 1) is first held to (1, 0, 1) and gives 0, 1, 0.
    ColorPt rgb;
    double c, m, y, k;
  } const cases[] = {
      {ColorPt(1, 0.5, 0.25), 0, 0.5, 0.75, 0},
      {ColorPt(0.2, 0.2, 0.2), 0, 0, 0, 0.8},
      {ColorPt(1.5, -1, 1), 0, 1, 0, 0},  // out-of-range RGB is held to 0..1
  };
  for (const Case& t : cases) {
    ColorPt out;
    cs.Convert2CMYK(t.rgb, out);
    // A tolerance, because values such as 1 - 0.2 are not exact in binary.
    EXPECT_NEAR(t.c, out[0], 1e-12);
    EXPECT_NEAR(t.m, out[1], 1e-12);
    EXPECT_NEAR(t.y, out[2], 1e-12);
    EXPECT_NEAR(t.k, out[3], 1e-12);
  }
  // Palette entry 10 is RGB (10, 20, 245), so CMY (245, 235, 10): black 10.
  Byte cmyk[4];
  cs.GetPaletteCMYK(10, cmyk);
  // Taking the black of 10 off 245, 235 and 10 leaves 235, 225 and 0, in hex EB E1 00, followed by
  // 0A for black.
  EXPECT_EQ("EB E1 00 0A", Hex(std::string(reinterpret_cast<char*>(cmyk), 4)));
}

}  // namespace
}  // namespace zel
