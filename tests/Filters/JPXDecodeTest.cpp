#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/JPXDecode.h"
#include "Filters/JPXKit.h"
#include "Filters/JPXSamples.h"
#include "support/ChunkFilters.h"
#include "support/TestData.h"

namespace zel {
namespace Filters {
namespace {

using testing_support::ChunkSource;
using testing_support::ReadTestData;
using testing_support::SplitInto;

// The samples of a binary PGM or PPM fixture.
std::string NetpbmSamples(const std::string& name) {
  const std::string d = ReadTestData(name);
  size_t pos = 0;
  for (int fields = 0; fields < 4; ++fields) {
    pos = d.find_first_of(" \n", pos);
    ++pos;
  }
  return d.substr(pos);
}

std::unique_ptr<JPXDecode> Open(const std::string& file, Int32 expected, bool alpha = false,
                                Int32 bpc = 8, bool upscale = false) {
  const std::string data = ReadTestData(file);
  EXPECT_FALSE(data.empty()) << file;
  return std::make_unique<JPXDecode>(std::make_unique<ChunkSource>(SplitInto(data, 37)), expected,
                                     alpha, bpc, upscale);
}

// Every refill of the filter, in order.
std::vector<std::string> Refills(JPXDecode& d) {
  std::vector<std::string> out;
  while (d.Size() > 0) {
    out.emplace_back(reinterpret_cast<const char*>(d.Begin()), d.Size());
    d.Consume(d.Size());
  }
  return out;
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string s;
  for (const auto& p : parts) s += p;
  return s;
}

TEST(JPXDecode, ImageProperties) {
  struct Case {
    const char* file;
    JPXImageProperties want;
  } cases[] = {
      {"jpx-rgb.jp2", {16, 10, 3, 3, 8, 2}},
      {"jpx-rgba.jp2", {16, 10, 4, 3, 8, 2}},  // sRGB with an alpha channel
      {"jpx-cmyk.jp2", {16, 10, 4, 4, 8, 1}},
      {"jpx-grey.jp2", {16, 10, 1, 1, 8, 3}},
      {"jpx-greya.jp2", {16, 10, 2, 1, 8, 3}},  // sLUM with an alpha channel
      {"jpx-grey4.jp2", {16, 10, 1, 1, 4, 3}},
      {"jpx-grey.j2k", {16, 10, 1, 0, 8, 5}},
      {"jpx-rgb.j2k", {16, 10, 3, 0, 8, 5}},
      // ICC profiles: grey alone is not a model of its own; RGB is.
      {"jpx-icc-grey.jp2", {16, 10, 1, 1, 8, 0}},
      {"jpx-icc-greya.jp2", {16, 10, 2, 1, 8, 4}},
      {"jpx-icc-rgb.jp2", {16, 10, 3, 3, 8, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ChunkSource src({ReadTestData(c.file)});
    JPXImageProperties p;
    ASSERT_TRUE(JPXDecode::GetImagePropertiesWithOffset(src, p));
    EXPECT_EQ(p.width, c.want.width);
    EXPECT_EQ(p.height, c.want.height);
    EXPECT_EQ(p.components, c.want.components);
    EXPECT_EQ(p.colours, c.want.colours);
    EXPECT_EQ(p.bit_depth, c.want.bit_depth);
    EXPECT_EQ(p.colour_model, c.want.colour_model);
  }
  for (const std::string& bad : {std::string("jP  x"), std::string(200, 'z'),
                                 ReadTestData("jpx-rgb.jp2").substr(0, 60)}) {
    ChunkSource src({bad});
    JPXImageProperties p;
    EXPECT_FALSE(JPXDecode::GetImagePropertiesWithOffset(src, p));
  }
}

TEST(JPXDecode, FormAndRefillSizes) {
  const std::string rgb = NetpbmSamples("jpx-rgb.ppm");
  const std::string grey = NetpbmSamples("jpx-grey.pgm");
  ASSERT_EQ(rgb.size(), 480u);
  struct Case {
    const char* file;
    Int32 expected;
    bool stripes;
    std::vector<size_t> refills;
    const std::string* samples;
  } cases[] = {
      // Tiles of 4 rows: stripes of 4, 4 and the last 2 rows only.
      {"jpx-rgb.jp2", 3, true, {192, 192, 96}, &rgb},
      {"jpx-rgb.jp2", -1, false, std::vector<size_t>(10, 48), &rgb},
      {"jpx-rgb.j2k", 3, true, {480}, &rgb},
      {"jpx-grey.j2k", 1, true, {160}, &grey},
      {"jpx-grey.jp2", 1, true, {160}, &grey},
      // An RGB space other than sRGB is left to the composited form.
      {"jpx-icc-rgb.jp2", 3, false, std::vector<size_t>(10, 48), &rgb},
      // Grey shown as RGB when the component count is not what was expected.
      {"jpx-grey.jp2", 3, false, std::vector<size_t>(10, 48), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " expecting " + std::to_string(c.expected));
    auto d = Open(c.file, c.expected);
    EXPECT_EQ(d->IsStripeForm(), c.stripes);
    const auto parts = Refills(*d);
    std::vector<size_t> sizes;
    for (const auto& p : parts) sizes.push_back(p.size());
    EXPECT_EQ(sizes, c.refills);
    const std::string all = Joined(parts);
    if (c.samples) {
      EXPECT_EQ(all, *c.samples);
    } else {
      ASSERT_EQ(all.size(), grey.size() * 3);
      for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i], grey[i / 3]) << i;
    }
    EXPECT_EQ(d->Process(), 0u);
  }
}

TEST(JPXDecode, SubsampledComponentsAreComposited) {
  // sYCC with chroma at half resolution: Y = x * 16, Cb = 100, Cr = 200.
  auto d = Open("jpx-sub.jp2", 3);
  EXPECT_FALSE(d->IsStripeForm());
  const std::string all = Joined(Refills(*d));
  ASSERT_EQ(all.size(), 16u * 10u * 3u);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 16; ++x) {
      const Byte* px = reinterpret_cast<const Byte*>(all.data()) + (y * 16 + x) * 3;
      const double Y = x * 16, cb = 100 - 128, cr = 200 - 128;
      ASSERT_NEAR(px[0], std::clamp(Y + 1.402 * cr, 0.0, 255.0), 1.0);
      ASSERT_NEAR(px[1], std::clamp(Y - 0.344136 * cb - 0.714136 * cr, 0.0, 255.0), 1.0);
      ASSERT_NEAR(px[2], std::clamp(Y + 1.772 * cb, 0.0, 255.0), 1.0);
    }
}

// The grey fixture given a palette in its header: index i stands for the
// colour (255 - i, i, 0).
std::string WithPalette(const std::string& grey_jp2) {
  auto be = [](UInt32 v, int bytes) {
    std::string s;
    for (int i = bytes - 1; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
  };
  std::string pclr = be(256, 2) + std::string(1, 3) + std::string(3, 7);
  for (int i = 0; i < 256; ++i) pclr += std::string{static_cast<char>(255 - i), static_cast<char>(i), '\0'};
  std::string cmap;
  for (int k = 0; k < 3; ++k) cmap += be(0, 2) + std::string(1, 1) + std::string(1, static_cast<char>(k));
  const std::string boxes = be(8 + pclr.size(), 4) + "pclr" + pclr + be(8 + cmap.size(), 4) + "cmap" + cmap;
  // Signature and file type boxes, then the header box: image header and
  // colour (sRGB) boxes, then the new ones.
  const size_t header = grey_jp2.find("jp2h") - 4;
  const UInt32 header_size = static_cast<Byte>(grey_jp2[header + 2]) << 8 | static_cast<Byte>(grey_jp2[header + 3]);
  std::string colr = grey_jp2.substr(grey_jp2.find("colr") - 4, 15);
  colr[14] = 16;
  const std::string ihdr = grey_jp2.substr(header + 8, 22);
  const std::string body = ihdr + colr + boxes;
  return grey_jp2.substr(0, header) + be(8 + body.size(), 4) + "jp2h" + body +
         grey_jp2.substr(header + header_size);
}

TEST(JPXDecode, StripesOfAPaletteImageAreItsIndices) {
  const std::string grey = NetpbmSamples("jpx-grey.pgm");
  const std::string data = WithPalette(ReadTestData("jpx-grey.jp2"));
  // The indices, for an indexed colour space to look up.
  JPXDecode indices(std::make_unique<ChunkSource>(SplitInto(data, 37)), 1, false, 8, false);
  EXPECT_TRUE(indices.IsStripeForm());
  EXPECT_EQ(Joined(Refills(indices)), grey);
  // The colours, when the image is shown as it is.
  JPXDecode colours(std::make_unique<ChunkSource>(SplitInto(data, 37)), -1, false, 8, false);
  EXPECT_FALSE(colours.IsStripeForm());
  const std::string all = Joined(Refills(colours));
  ASSERT_EQ(all.size(), grey.size() * 3);
  for (size_t i = 0; i < grey.size(); ++i) {
    const Byte g = static_cast<Byte>(grey[i]);
    ASSERT_EQ(static_cast<Byte>(all[3 * i]), 255 - g) << i;
    ASSERT_EQ(static_cast<Byte>(all[3 * i + 1]), g) << i;
    ASSERT_EQ(static_cast<Byte>(all[3 * i + 2]), 0) << i;
  }
}

TEST(JPXDecode, LowPrecisionUpscaledAcrossEveryStripe) {
  auto d = Open("jpx-grey4.jp2", 1, false, 4, true);
  EXPECT_TRUE(d->IsStripeForm());
  const auto parts = Refills(*d);
  ASSERT_EQ(parts.size(), 3u);
  const std::string all = Joined(parts);
  ASSERT_EQ(all.size(), 160u);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 16; ++x)
      ASSERT_EQ(static_cast<Byte>(all[y * 16 + x]), 16 * ((x + y) & 15) + 15) << x << "," << y;
}

TEST(JPXDecode, AlphaIsWrittenIntoTheFourthByte) {
  // Expected samples: the PNG the file was made from, x*16, y*25, 77, alpha.
  auto check = [](const std::string& all, bool with_alpha) {
    ASSERT_EQ(all.size(), 16u * 10u * 4u);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 16; ++x) {
        const Byte* px = reinterpret_cast<const Byte*>(all.data()) + (y * 16 + x) * 4;
        ASSERT_EQ(px[0], x * 16);
        ASSERT_EQ(px[1], y * 25);
        ASSERT_EQ(px[2], with_alpha ? 77 : 30);
        ASSERT_EQ(px[3], with_alpha ? ((x * 11 + y) & 255) : 255);
      }
  };
  {
    SCOPED_TRACE("alpha channel");
    auto d = Open("jpx-rgba.jp2", -1, true);
    EXPECT_FALSE(d->IsStripeForm());
    check(Joined(Refills(*d)), true);
  }
  {
    SCOPED_TRACE("no alpha channel: opaque");
    // The CMYK file's samples read as stripes; composited they become RGB.
    auto d = Open("jpx-cmyk.jp2", 4);
    EXPECT_TRUE(d->IsStripeForm());
    const std::string cmyk = Joined(Refills(*d));
    ASSERT_EQ(cmyk.size(), 640u);
    EXPECT_EQ(static_cast<Byte>(cmyk[4 * 17 + 0]), 16);
    EXPECT_EQ(static_cast<Byte>(cmyk[4 * 17 + 1]), 25);
    auto rgb = Open("jpx-cmyk.jp2", -1, true);
    const std::string out = Joined(Refills(*rgb));
    ASSERT_EQ(out.size(), 640u);
    for (size_t p = 0; p < 160; ++p) {
      for (int k = 0; k < 3; ++k)
        ASSERT_EQ(static_cast<Byte>(out[p * 4 + k]),
                  255 - std::min(255, static_cast<Byte>(cmyk[p * 4 + k]) + static_cast<Byte>(cmyk[p * 4 + 3])));
      ASSERT_EQ(static_cast<Byte>(out[p * 4 + 3]), 255);
    }
  }
}

TEST(JPXDecode, ConstructionFailures) {
  struct Case {
    const char* name;
    std::unique_ptr<Filter> source;
    const char* message;
  };
  std::vector<Case> cases;
  cases.push_back({"no source", nullptr, "null source filter"});
  cases.push_back({"not JPEG 2000", std::make_unique<ChunkSource>(std::vector<std::string>{
                                        std::string(500, 'x')}),
                   "unable to read JPX codestream"});
  cases.push_back({"empty", std::make_unique<ChunkSource>(std::vector<std::string>{}),
                   "unable to read JPX codestream"});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      JPXDecode d(std::move(c.source), 3);
      FAIL() << "no exception";
    } catch (const Common::Exception& e) {
      EXPECT_STREQ(e.GetMessage(), c.message);
      EXPECT_STREQ(e.GetFunction(), "JPXDecode");
      EXPECT_STREQ(e.GetFileName(), "JPXDecode");
    }
  }
}

TEST(JPXDecode, DamagedDataEndsEarlyWithoutFailing) {
  const std::string full = ReadTestData("jpx-rgb.jp2");
  std::string garbled = full;
  for (size_t i = 200; i < garbled.size(); i += 5) garbled[i] = char(garbled[i] ^ 0xA5);
  struct Case {
    const char* name;
    std::string data;
  } cases[] = {{"cut short", full.substr(0, full.size() * 2 / 3)},
               {"cut after the header", full.substr(0, 200)},
               {"garbled", garbled}};
  for (const Case& c : cases) {
    for (Int32 expected : {3, -1}) {
      SCOPED_TRACE(std::string(c.name) + " expecting " + std::to_string(expected));
      std::unique_ptr<JPXDecode> d;
      try {
        d = std::make_unique<JPXDecode>(
            std::make_unique<ChunkSource>(std::vector<std::string>{c.data}), expected);
      } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "unable to read JPX codestream");
        continue;
      }
      EXPECT_LE(Joined(Refills(*d)).size(), 480u);
      EXPECT_EQ(d->Process(), 0u);
    }
  }
}

TEST(JPXDecode, FuzzFindingsDecodeOrFailCleanly) {
  // Found by fuzzing (the first four bytes are the fuzzer's parameters):
  // a tile-part length of almost 4 GiB in a 264-byte file, which made the
  // decoder reserve that much memory, and a marker length running past the
  // end of the data while tile-part lengths were checked.
  for (const char* name : {"fuzz-regress/jpx-oom-tile-length", "fuzz-regress/jpx-marker-walk-overrun"}) {
    SCOPED_TRACE(name);
    const std::string data = ReadTestData(name);
    ASSERT_GT(data.size(), 4u);
    try {
      JPXDecode d(std::make_unique<ChunkSource>(std::vector<std::string>{data.substr(4)}), 3, true, 9);
      EXPECT_LE(Joined(Refills(d)).size(), UInt64(64) << 20);
    } catch (const Common::Exception& e) {
      EXPECT_STREQ(e.GetMessage(), "unable to read JPX codestream");
    }
  }
}

// Found by fuzzing, decoded with the fuzzer's parameters (expected
// components, flags, bits per component, window size in the first four
// bytes): a tile-part claiming 2 GiB behind fill bytes and unknown markers
// that the tile-part check did not walk past, and an image so wide that
// its one-row output buffer took 2 GiB.
TEST(JPXDecode, FuzzFindingsStayWithinTheMemoryBound) {
  struct Case {
    const char* name;
    const char* refusal;  // the construction's message when it fails
  } cases[] = {{"fuzz-regress/jpx-tile-part-behind-fill", "unable to read JPX codestream"},
               {"fuzz-regress/jpx-huge-row-buffer", "Invalid JPXDecode buffer size requested"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string data = ReadTestData(c.name);
    ASSERT_GT(data.size(), 4u);
    const Int32 expected = Int32(Byte(data[0]) % 6) - 1;
    const Byte flags = Byte(data[1]);
    const Int32 bpc = 1 + Byte(data[2]) % 16;
    try {
      JPXDecode d(std::make_unique<ChunkSource>(std::vector<std::string>{data.substr(4)}), expected, flags & 1,
                  bpc, flags & 2);
      EXPECT_LE(Joined(Refills(d)).size(), UInt64(64) << 20);
    } catch (const Common::Exception& e) {
      EXPECT_STREQ(e.GetMessage(), c.refusal);
    }
  }
}

// Every tile-part length that claims more than the code stream holds is
// cut to what is there, also one that the marker segments in front of it
// (fill bytes, unknown markers) hide from a walk by segment lengths.
// The byte of one decoded sample, computed in 64 bits: a signed sample
// moved up by half its range, clamped to the precision, shifted to the
// target depth.
Byte ReferenceSample(Int64 v, Int32 prec_field, bool is_signed, Int32 target) {
  const Int64 prec = std::clamp<Int32>(prec_field, 1, 31);
  if (is_signed) v += Int64{1} << (prec - 1);
  v = std::clamp<Int64>(v, 0, (Int64{1} << prec) - 1);
  if (prec > target) v >>= (prec - target);
  if (prec < target) v <<= (target - prec);
  return static_cast<Byte>(std::min<Int64>(v, 255));
}

TEST(JPXSamples, EveryPrecisionSignAndTargetMatchesTheWideFormula) {
  std::vector<Int32> values = {0, 1, -1, 2, -2, 127, 128, -128, -129, 255, 256, 4095, 4096, -4096, 65535, 65536,
                               -32768, -32769, 0x3FFFFFFF, 0x40000000, -0x40000000, -0x40000001,
                               std::numeric_limits<Int32>::max(), std::numeric_limits<Int32>::min()};
  for (Int32 p = 1; p <= 31; ++p)
    for (Int64 base : {Int64{1} << (p - 1), Int64{1} << p})
      for (Int64 d = -2; d <= 1; ++d)
        for (Int64 sign : {1, -1}) {
          const Int64 v = sign * base + d;
          if (v >= std::numeric_limits<Int32>::min() && v <= std::numeric_limits<Int32>::max())
            values.push_back(static_cast<Int32>(v));
        }
  // Precision fields outside 1..31 are brought into it, as the decoder reads them.
  for (UInt32 prec : {0u, 1u, 2u, 4u, 7u, 8u, 9u, 12u, 16u, 24u, 30u, 31u, 32u, 40u, 0x80000000u})
    for (bool is_signed : {false, true})
      for (Int32 target = 1; target <= 8; ++target) {
        const jpx::SampleMap map = jpx::MakeSampleMap(prec, is_signed, target);
        for (Int32 v : values)
          ASSERT_EQ(map(v), ReferenceSample(v, static_cast<Int32>(prec), is_signed, target))
              << "prec " << prec << " signed " << is_signed << " target " << target << " v " << v;
      }
}

TEST(JPXSamples, PlainBytesAreClampedAcrossBlocksForAnyCount) {
  // Unsigned 8-bit components read at 8 bits, with samples far outside
  // 0..255, over counts that end inside and past the packing blocks.
  const Int32 edges[] = {0, 255, 256, -1, 128, std::numeric_limits<Int32>::max(),
                         std::numeric_limits<Int32>::min(), 32767, 32768, -32768, -32769, 65535, 65536};
  for (std::size_t count : {1u, 15u, 16u, 17u, 511u, 512u, 513u, 1100u})
    for (Int32 n = 1; n <= 4; ++n) {
      std::vector<std::vector<Int32>> data(n);
      std::vector<const Int32*> planes;
      const std::vector<jpx::SampleMap> maps(n, jpx::MakeSampleMap(8, false, 8));
      for (Int32 c = 0; c < n; ++c) {
        for (std::size_t x = 0; x < count; ++x)
          data[c].push_back(x % 3 == 0 ? edges[(x / 3 + c) % 13] : static_cast<Int32>((x * 37 + c * 11) % 300) - 20);
        planes.push_back(data[c].data());
      }
      std::vector<Byte> out(count * n + 1, 0xA5);
      jpx::PackSamples(planes.data(), maps.data(), n, count, out.data());
      for (std::size_t x = 0; x < count; ++x)
        for (Int32 c = 0; c < n; ++c)
          ASSERT_EQ(out[x * n + c], ReferenceSample(data[c][x], 8, false, 8))
              << "count " << count << " n " << n << " x " << x << " c " << c;
      EXPECT_EQ(out.back(), 0xA5) << "written past the samples, n " << n;
    }
}

TEST(JPXSamples, ComponentsAreInterleavedForAnyCount) {
  const std::size_t count = 37;
  for (Int32 n = 1; n <= 6; ++n) {
    std::vector<std::vector<Int32>> data(n);
    std::vector<const Int32*> planes;
    std::vector<jpx::SampleMap> maps;
    for (Int32 c = 0; c < n; ++c) {
      for (std::size_t x = 0; x < count; ++x) data[c].push_back(static_cast<Int32>(x * 97 + c * 1000) % 4100 - 2);
      planes.push_back(data[c].data());
      // Each component with its own precision and sign.
      maps.push_back(jpx::MakeSampleMap(static_cast<UInt32>(4 + 3 * c), c % 2 == 1, 8 - c % 3));
    }
    std::vector<Byte> out(count * n + 1, 0xA5);
    jpx::PackSamples(planes.data(), maps.data(), n, count, out.data());
    for (std::size_t x = 0; x < count; ++x)
      for (Int32 c = 0; c < n; ++c)
        ASSERT_EQ(out[x * n + c], ReferenceSample(data[c][x], 4 + 3 * c, c % 2 == 1, 8 - c % 3))
            << "n " << n << " x " << x << " c " << c;
    EXPECT_EQ(out.back(), 0xA5) << "written past the samples, n " << n;
  }
}

TEST(JPXKit, TilePartLengthsAreCutToTheData) {
  const std::string input = ReadTestData("fuzz-regress/jpx-tile-part-behind-fill").substr(4);
  std::vector<Byte> cs(input.begin(), input.end());
  auto be32 = [&](size_t p) {
    return UInt64(cs[p]) << 24 | UInt64(cs[p + 1]) << 16 | UInt64(cs[p + 2]) << 8 | cs[p + 3];
  };
  std::vector<size_t> sots;
  for (size_t p = 2; p + 12 <= cs.size(); ++p)
    if (cs[p] == 0xFF && cs[p + 1] == 0x90 && cs[p + 2] == 0 && cs[p + 3] == 0x0A) sots.push_back(p);
  ASSERT_FALSE(sots.empty());
  ASSERT_GT(be32(sots[0] + 6), UInt64(1) << 31);
  jpx::ClampTilePartLengths(cs.data(), cs.size());
  EXPECT_EQ(be32(sots[0] + 6), cs.size() - sots[0]);
  for (size_t p : sots) EXPECT_LE(be32(p + 6), cs.size() - p);
}

// A bare code stream of a SIZ segment: image and tile sizes and the
// component count.
std::string SizOnly(UInt32 w, UInt32 h, UInt32 tw, UInt32 th, UInt16 comps) {
  std::string s = "\xFF\x4F\xFF\x51";
  auto put16 = [&](UInt32 v) {
    s.push_back(char(v >> 8));
    s.push_back(char(v));
  };
  auto put32 = [&](UInt32 v) {
    put16(v >> 16);
    put16(v & 0xFFFF);
  };
  put16(38 + 3 * comps);
  put16(0);
  for (UInt32 v : {w, h, 0u, 0u, tw, th, 0u, 0u}) put32(v);
  put16(comps);
  for (UInt16 c = 0; c < comps; ++c) s += "\x07\x01\x01";
  return s;
}

// Reading a header alone makes the decoder keep coding parameters for
// every tile and tile-component: a tile grid far beyond what the image
// needs is refused before the decoder sees it.
TEST(JPXKit, HeaderBookkeepingIsBounded) {
  struct Case {
    const char* name;
    std::string data;
    bool fits;
  } cases[] = {
      {"one tile", SizOnly(4096, 4096, 4096, 4096, 3), true},
      {"64 by 64 tiles of a large image", SizOnly(8192, 8192, 128, 128, 3), true},
      {"65535 one-pixel tiles", SizOnly(255, 257, 1, 1, 3), false},
      {"many components in many tiles", SizOnly(1000, 1000, 100, 100, 16384), false},
      {"no code stream", "not JPEG 2000", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(jpx::HeaderFitsMemoryBound(reinterpret_cast<const Byte*>(c.data.data()), c.data.size()), c.fits);
  }
  const std::string tiny_tiles = SizOnly(255, 257, 1, 1, 3);
  try {
    JPXDecode d(std::make_unique<ChunkSource>(std::vector<std::string>{tiny_tiles}), 3);
    ADD_FAILURE() << "a refused header constructed a decoder";
  } catch (const Common::Exception& e) {
    EXPECT_STREQ(e.GetMessage(), "unable to read JPX codestream");
  }
}

}  // namespace
}  // namespace Filters
}  // namespace zel
