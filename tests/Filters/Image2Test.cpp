/*
 * Runs small and random images through the RGB and RGBA filters, the sample unpacker and the
 * stride filter, and compares what they deliver with bytes worked out by hand or by a plain loop
 * in the test. Data flows from an in-memory source, cut into pieces of a chosen size, through one
 * filter into a string. Several tests repeat the same image with different piece sizes, since the
 * output must not depend on where a read ends. The random tests use fixed seeds, so a failure can
 * be repeated, but their data depends on the order in which the loops draw numbers.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/Image2RGB.h"
#include "Filters/Image2RGBA.h"
#include "Filters/ImageByteNormalizer.h"
#include "Filters/StrideFilter.h"
#include "Image2Fakes.h"
#include "SeekableTestSource.h"

namespace zel {
namespace {

using PDF::Image2ColorSpace;
using PDF::Image2RGB;
using PDF::Image2RGBA;
using image2_test::FakeDevice;
using image2_test::FakeIndexed;
using image2_test::FakePerPixel;
using image2_test::Hex;
using image2_test::Src;
using testing_support::ReadAllOf;

// Rows start on a byte boundary: at width 3 and 1 bit, 0xA0 gives 1, 0, 1 and its other five bits
// are padding, so the second row starts at 0x40. The per-pixel space averages red and green for
// blue: (0xFF + 0x80) / 2 = 191 = 0xBF, and (0 + 1) / 2 = 0.
TEST(Image2RGB, ConvertsThroughEachPath) {
  const Image2ColorSpace gray = std::make_shared<FakeDevice>(1);
  const Image2ColorSpace rgb = std::make_shared<FakeDevice>(3);
  const Image2ColorSpace per_pixel = std::make_shared<FakePerPixel>();
  struct Case {
    const char* name;
    UInt32 width, bpc, comps;
    Image2ColorSpace cs;
    std::vector<double> decode;
    std::string data;
    std::string expected_hex;
  } const cases[] = {
      {"1-bit gray, padded rows", 3, 1, 1, gray, {}, "\xA0\x40",
       "FF FF FF 00 00 00 FF FF FF 00 00 00 FF FF FF 00 00 00"},
      {"8-bit gray inverted by decode", 2, 8, 1, gray, {1, 0}, std::string("\x00\xFF", 2),
       "FF FF FF 00 00 00"},
      {"4-bit gray", 2, 4, 1, gray, {}, "\x0F", "00 00 00 FF FF FF"},
      {"8-bit RGB raw", 1, 8, 3, rgb, {}, "\x01\x02\x03", "01 02 03"},
      {"16-bit RGB takes high bytes", 1, 16, 3, rgb, {}, "\x12\x34\x56\x78\x9A\xBC",
       "12 56 9A"},
      {"per pixel, truncated", 2, 8, 2, per_pixel, {}, std::string("\xFF\x80\x00\x01", 4),
       "FF 80 BF 00 01 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (UInt64 chunk : {UInt64{1}, UInt64{1} << 20}) {
      // The height is 2, yet only the first case holds data for two rows. The others expect one
      // row, because output ends with the data and no blank row is added.
      Image2RGB f(c.width, 2, c.bpc, c.comps, false, c.cs, c.decode, Src(c.data, chunk));
      EXPECT_EQ(c.expected_hex, Hex(ReadAllOf(f)));
    }
  }
}

TEST(Image2RGB, PaletteIndicesAndTheirLimit) {
  // 200 pixels take the 64-at-a-time steps; the expected bytes come from the
  // palette rule entry by entry.
  std::string data, expected;
  for (int i = 0; i < 200; ++i) {
    // 7 and 100 share no factor, so 100 pixels in a row visit each index from 0 to 99 once, and
    // 200 visit each twice. Pixel 15 has index 105 % 100 = 5 and expects 05 0A FA.
    const int idx = (i * 7) % 100;
    data += static_cast<char>(idx);
    expected += {static_cast<char>(idx), static_cast<char>(2 * idx), static_cast<char>(255 - idx)};
  }
  // The palette's highest index is 99, so no index here is past it. Pieces of 100 bytes split the
  // 200-pixel row in two.
  Image2RGB f(200, 1, 8, 1, false, std::make_shared<FakeIndexed>(99), {}, Src(data, 100));
  EXPECT_TRUE(f.IsPalette());
  EXPECT_EQ(expected, ReadAllOf(f));

  // An index past the palette takes its last entry; the pixels after it go on.
  Image2RGB g(4, 1, 8, 1, false, std::make_shared<FakeIndexed>(9), {}, Src("\x01\x02\x0A\x03"));
  // Index 0x0A is one past the highest index, 9, and so gives entry 9: 9, 18 and 246, or 09 12 F6.
  EXPECT_EQ("01 02 FE 02 04 FD 09 12 F6 03 06 FC", Hex(ReadAllOf(g)));
}

// A row needs 4 * 3 = 12 bytes and only 5 arrive, so the rest of that row is filled with zeros.
// The two rows after it are not delivered at all.
TEST(Image2RGB, TruncatedRowIsDeliveredOnceThenTheDataEnds) {
  Image2RGB f(4, 3, 8, 3, false, std::make_shared<FakeDevice>(3), {},
              Src(std::string("\x10\x20\x30\x40\x50", 5)));
  EXPECT_EQ("10 20 30 40 50 00 00 00 00 00 00 00", Hex(ReadAllOf(f)));
}

// Width 0 and the huge width share one message. At three bytes a pixel, 0x7FFFFFFF pixels would
// need 6442450941 bytes a row, more than 32 bits can count.
TEST(Image2RGB, RefusesBadSetUps) {
  struct Case {
    const char* name;
    UInt32 width, bpc, comps;
    bool with_cs;
    const char* message;
  } const cases[] = {
      {"no colour space", 1, 8, 1, false, "Bad cs"},
      {"bits per component 3", 1, 3, 1, true, "Bad bits per component: 3"},
      {"width 0", 0, 8, 1, true, "Image width is too large for this architecture"},
      {"huge width", 0x7FFFFFFF, 8, 1, true, "Image width is too large for this architecture"},
      {"components differ from the space", 1, 8, 3, true,
       "The colour space has 1 components, the image 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      Image2RGB f(c.width, 1, c.bpc, c.comps, false,
                  c.with_cs ? std::make_shared<FakeDevice>(1) : nullptr, {}, Src("abc"));
      // Returns from the test when the constructor accepts a bad set-up, so the remaining cases
      // are skipped.
      FAIL();
    } catch (const Common::Exception& e) {
      EXPECT_STREQ(c.message, e.GetMessage());
      // Only the missing colour space has its condition text compared. That text spells out the
      // checked expression, so renaming the member it mentions also means changing this string.
      if (!c.with_cs) {
        EXPECT_STREQ("m_cs.IsNotNull()", e.GetCondition());
      }
    }
  }
}

TEST(Image2RGBA, ColourKeyAndPixelOrder) {
  const Image2ColorSpace gray = std::make_shared<FakeDevice>(1);
  const Image2ColorSpace rgb = std::make_shared<FakeDevice>(3);
  struct Case {
    const char* name;
    UInt32 comps;
    Image2ColorSpace cs;
    // A minimum and a maximum for each component, in order; an empty list means no key.
    std::vector<Int32> key;
    bool clear, blue_first;
    std::string data;
    std::string expected_hex;
  } const cases[] = {
      {"gray key [0 0]", 1, gray, {0, 0}, false, false, std::string("\x00\x0A", 2),
       "00 00 00 00 0A 0A 0A FF"},
      {"gray key cleared", 1, gray, {0, 5}, true, false, std::string("\x05\x06", 2),
       "00 00 00 00 06 06 06 FF"},
      {"rgb blue first, no key", 3, rgb, {}, false, true, "\x01\x02\x03\x04\x05\x06",
       "03 02 01 FF 06 05 04 FF"},
      {"rgb key needs every component", 3, rgb, {0, 9, 0, 9, 0, 9}, true, false,
       "\x01\x02\x03\x01\x02\x33", "00 00 00 00 01 02 33 FF"},
  };
  // A pixel is keyed only when each component lies in its own range. With ranges of 0 to 9, the
  // pixel 01 02 33 stays opaque because 0x33 is 51, while 01 02 03 is keyed and cleared.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image2RGBA f(2, 1, 8, c.comps, false, c.cs, {}, Src(c.data, 1), c.key, c.clear,
                 c.blue_first);
    EXPECT_EQ(c.expected_hex, Hex(ReadAllOf(f)));
  }

  // Entries 1 and 3 give 01 02 FE and 03 06 FC. Index 7 is not keyed, and index 2 is both keyed
  // and cleared.
  Image2RGBA p(3, 1, 8, 1, false, std::make_shared<FakeIndexed>(3), {}, Src("\x01\x02\x07"),
               {2, 2}, true, false);
  // The key applies to the index; 7 is past the palette and takes entry 3.
  EXPECT_EQ("01 02 FE FF 00 00 00 00 03 06 FC FF", Hex(ReadAllOf(p)));
}

TEST(Image2RGBA, UnmaskedRowsGiveThePixelsOfThePerPixelRoad) {
  // Without a mask the samples are converted a run at a time; a colour key
  // that keys nothing takes the pixel-at-a-time road to the same bytes, in
  // pieces of any size and when the data stops inside a pixel.
  // Sizes of one to eleven pixels end the rows at every place of the
  // four-pixel vector step and its six-pixel stop.
  std::mt19937 rng(7);
  struct Size {
    UInt32 w, h;
  };
  const Size sizes[] = {{97, 41}, {1, 1}, {2, 1}, {5, 1}, {6, 1}, {7, 1}, {9, 1}, {11, 1}};
  for (const Size size : sizes)
  for (const UInt32 comps : {1u, 3u, 4u}) {
    // With four components the fake space takes the first three as red, green and blue and drops
    // the fourth, so the row and pixel conversions can be compared for that layout too.
    const Image2ColorSpace cs = std::make_shared<FakeDevice>(comps);
    const UInt32 w = size.w, h = size.h;
    std::string data(size_t{w} * h * comps, '\0');
    // The first component of a pixel is 1 to 255, never 0. The key of zeros below needs a 0 in
    // each component, so it cannot match and both filters must give alpha FF throughout.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i % comps == 0 ? 1 + rng() % 255 : rng() % 256);
    const std::vector<Int32> nothing(2 * size_t{comps}, 0);
    // Nothing missing, one byte missing, and three rows and one byte missing. The last two end the
    // data inside a pixel when there are several components.
    for (const size_t cut : {size_t{0}, size_t{1}, size_t{comps} * w * 3 + 1}) {
      // One-row images are shorter than the largest cut. Without this check the unsigned
      // subtraction below would wrap around.
      if (cut > data.size()) continue;
      for (const size_t piece : {size_t{1}, size_t{7}, size_t{4096}}) {
        for (const bool blue_first : {false, true}) {
          SCOPED_TRACE(testing::Message() << comps << " components, " << cut << " bytes short, pieces of " << piece
                                          << (blue_first ? ", blue first" : ""));
          const std::string cut_data = data.substr(0, data.size() - cut);
          Image2RGBA runs(w, h, 8, comps, false, cs, {}, Src(cut_data, piece), std::vector<Int32>{}, false,
                          blue_first);
          Image2RGBA single(w, h, 8, comps, false, cs, {}, Src(cut_data, piece), nothing, false, blue_first);
          const std::string a = ReadAllOf(runs), b = ReadAllOf(single);
          // The division drops a pixel that is not complete. With 97 x 41 pixels of three
          // components and one byte missing, 11930 / 3 = 3976 pixels remain, which makes 15904
          // bytes.
          EXPECT_EQ(a.size(), cut_data.size() / comps * 4);
          EXPECT_EQ(a, b);
        }
      }
    }
  }
}

TEST(Image2RGBA, MaskedRowsGiveEachPixelItsColourAndMaskAlpha) {
  // With a soft mask the samples still convert a run at a time and the
  // mask's alphas follow the delivered pixels: every pixel against the
  // sampling rule (nearest mask sample, missing mask data opaque), for
  // masks of the image's size and of other sizes, data ending early in the
  // samples (inside a pixel) or in the mask, and pieces of any size.
  std::mt19937 rng(11);
  struct Size {
    UInt32 w, h;
  };
  const Size images[] = {{97, 41}, {2500, 3}};
  for (const Size im : images) {
    for (const UInt32 comps : {1u, 3u, 4u}) {
      const Image2ColorSpace cs = std::make_shared<FakeDevice>(comps);
      std::string data(size_t{im.w} * im.h * comps, '\0');
      for (char& c : data) c = static_cast<char>(rng() % 256);
      // The same size, a smaller mask, a larger one of uneven proportion, and a single sample that
      // covers the whole image.
      const Size masks[] = {im, {37, 13}, {im.w * 2 + 1, im.h + 5}, {1, 1}};
      for (const Size mk : masks) {
        std::string mask(size_t{mk.w} * mk.h, '\0');
        // About a third of the alphas are forced to 0, so that clearing has many pixels to act on;
        // plain random bytes would give a 0 only once in 256.
        for (char& c : mask) c = static_cast<char>(rng() % 3 == 0 ? 0 : rng() % 256);
        for (const size_t cut : {size_t{0}, size_t{comps} * im.w + 1}) {
          // The second cut removes just over half of the mask. For the 1 x 1 mask it is 0 + 1 = 1
          // byte, which leaves no mask data, so the image must come out opaque.
          for (const size_t mask_cut : {size_t{0}, mask.size() / 2 + 1}) {
            const std::string cd = data.substr(0, data.size() - cut);
            const std::string md = mask.substr(0, mask.size() - mask_cut);
            for (const size_t piece : {size_t{1}, size_t{4096}}) {
              // Bit 0 turns clearing on and bit 1 puts blue first, which gives the four
              // combinations.
              for (const int flags : {0, 1, 2, 3}) {
                const bool clear = (flags & 1) != 0, blue_first = (flags & 2) != 0;
                SCOPED_TRACE(testing::Message() << im.w << " x " << im.h << ", " << comps << " components, mask "
                                                << mk.w << " x " << mk.h << ", " << cut << " and " << mask_cut
                                                << " bytes short, pieces of " << piece << ", flags " << flags);
                Image2RGBA f(im.w, im.h, 8, comps, false, cs, {}, Src(cd, piece),
                             PDF::Image2Mask::Soft(Src(md, piece), mk.w, mk.h, 8, {}), clear, blue_first);
                const std::string got = ReadAllOf(f);
                const size_t pixels = cd.size() / comps;
                // A fatal check, because the loop below compares at p * 4, and
                // std::string::compare throws when that position is past the end of a shorter
                // result.
                ASSERT_EQ(got.size(), pixels * 4);
                size_t bad = 0;
                // Stops after five wrong pixels, so one broken combination does not flood the log.
                for (size_t p = 0; p < pixels && bad < 5; ++p) {
                  const UInt64 x = p % im.w, y = p / im.w;
                  // Scales by whole-number division, rounding down. For an image 97 wide and a
                  // mask 37 wide, x = 96 gives 96 * 37 / 97 = 36, the mask's last column. Since x
                  // is below the image width, mx stays below the mask width without a limit of its
                  // own.
                  const UInt64 my = std::min<UInt64>(y * mk.h / im.h, mk.h - 1), mx = x * mk.w / im.w;
                  const size_t mi = static_cast<size_t>(my * mk.w + mx);
                  // A mask sample beyond the data that is left counts as 255, fully opaque.
                  const Byte a = mi < md.size() ? static_cast<Byte>(md[mi]) : 255;
                  const Byte* s = reinterpret_cast<const Byte*>(cd.data()) + p * comps;
                  Byte rgb[3] = {s[0], s[comps == 1 ? 0 : 1], s[comps == 1 ? 0 : 2]};
                  // Depends on the mask alpha alone: a pixel with alpha 1 keeps its colour.
                  // Clearing sets three equal bytes, so it does not matter that the swap comes
                  // after it.
                  if (a == 0 && clear) rgb[0] = rgb[1] = rgb[2] = 0;
                  if (blue_first) std::swap(rgb[0], rgb[2]);
                  // The brace list builds the string from exactly four chars, so zero bytes stay
                  // in it.
                  const std::string want{static_cast<char>(rgb[0]), static_cast<char>(rgb[1]),
                                         static_cast<char>(rgb[2]), static_cast<char>(a)};
                  if (got.compare(p * 4, 4, want) != 0) {
                    ++bad;
                    ADD_FAILURE() << "pixel " << p << ": " << Hex(got.substr(p * 4, 4)) << " instead of " << Hex(want);
                  }
                }
              }
            }
          }
        }
      }
    }
  }
}

// Checks sizes only, since random bytes have no expected picture. Lengths run from 0 to 2999 bytes
// and pieces of 7 bytes end at odd places within rows.
TEST(Image2Filters, GarbageNeverReadsOutOfBounds) {
  std::mt19937 rng(5);
  for (int round = 0; round < 50; ++round) {
    std::string data(rng() % 3000, '\0');
    for (auto& ch : data) ch = static_cast<char>(rng());
    const UInt32 width = 1 + rng() % 300;
    const UInt32 bpcs[] = {1, 2, 4, 8, 16};
    const UInt32 bpc = bpcs[rng() % 5];
    Image2RGB a(width, 5, bpc, 1, false, std::make_shared<FakeDevice>(1), {}, Src(data, 7));
    // Allows one row more than the whole rows in the data, for a cut row that is filled up. With
    // width 10 and 25 bytes at 8 bits, the limit is 10 * 3 * (2 + 1) = 90 bytes.
    EXPECT_LE(ReadAllOf(a).size(), size_t{width} * 3 * (data.size() * 8 / bpc / width + 1));
    // Rounds with 16 bits use 8 here. The palette ends at index 17, so wider samples often point
    // past it, and the key 0 to 3 adds cleared pixels.
    Image2RGBA b(width, 5, bpc > 8 ? 8 : bpc, 1, false, std::make_shared<FakeIndexed>(17), {},
                 Src(data, 7), {0, 3}, true, true);
    // Whatever the data, the output must hold whole four-byte pixels.
    EXPECT_EQ(0u, ReadAllOf(b).size() % 4);
  }
}

// Scaling spreads a sample over 0 to 255: 2-bit values are multiplied by 85, so 1 and 2 become 55
// and AA, and the 4-bit value 8 becomes 8 * 17 = 136 = 0x88. In the first 2-bit case 0x1B holds 0,
// 1, 2, 3, but the row is three samples wide, so the 3 is padding. For 16 bits the high byte is
// kept, and the lone EF, half a sample, gives nothing.
TEST(ImageByteNormalizer, UnpacksRowsAndSkipsTheirPadding) {
  struct Case {
    UInt32 width, bps;
    bool scale;
    std::string data;
    std::string expected_hex;
  } const cases[] = {
      {3, 1, false, "\xA0\x60", "01 00 01 00 01 01"},
      {3, 1, true, "\xA0", "FF 00 FF"},
      {3, 2, false, "\x1B\xC0", "00 01 02 03 00 00"},
      {3, 2, true, std::string("\x1B\x00", 2), "00 55 AA 00 00 00"},
      {1, 4, true, "\x8F\x3C", "88 33"},
      {2, 16, false, "\x12\x34\xAB\xCD\xEF", "12 AB"},
      {2, 8, false, "\x01\x02\x03", "01 02 03"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bps << " bits, scale " << c.scale);
    PDF::ImageByteNormalizer n(Src(c.data, 1), c.width, 1, c.bps, c.scale);
    EXPECT_EQ(c.expected_hex, Hex(ReadAllOf(n)));
  }
  // Both arguments are refused by the constructor itself, as nothing is read here.
  EXPECT_THROW(PDF::ImageByteNormalizer(Src(""), 0, 1, 8, false), Common::Exception);
  EXPECT_THROW(PDF::ImageByteNormalizer(Src(""), 1, 1, 5, false), Common::Exception);
}

TEST(ImageByteNormalizer, WideRowsInAnyPiecesGiveEverySampleOnce) {
  // Rows of 1 to 70 samples over many packed bytes, read in pieces of one
  // byte and of many, against each sample taken out of its row's bytes;
  // the data ends inside the last row.
  std::mt19937 rng(3);
  for (const UInt32 bps : {1u, 2u, 4u}) {
    for (const bool scale : {false, true}) {
      for (const UInt32 width : {1u, 2u, 3u, 7u, 8u, 9u, 17u, 64u, 70u}) {
        const UInt32 rows = 37;
        // Bits are rounded up to whole bytes: 70 samples of 4 bits take (280 + 7) / 8 = 35 bytes,
        // and 3 samples of 2 bits take 1.
        const size_t row_bytes = (size_t{width} * bps + 7) / 8;
        // One byte short, so the last row loses its final samples, or is missing entirely where a
        // row is a single byte.
        std::string data(row_bytes * rows - 1, '\0');
        for (char& c : data) c = static_cast<char>(rng());
        const UInt32 top = (1u << bps) - 1;
        std::string want;
        for (size_t r = 0; r < rows; ++r)
          for (size_t i = 0; i < width; ++i) {
            // Samples are packed from the high bit down. At 2 bits, sample 5 starts at bit 10,
            // which is bit 2 of the row's second byte, so the shift below is 8 - 2 - 2 = 4.
            const size_t bit = i * bps, at = r * row_bytes + bit / 8;
            // Leaves only the inner loop, which is enough because the missing byte belongs to the
            // last row. Unlike the RGB filter, the unpacker adds no zeros for it.
            if (at >= data.size()) break;
            const UInt32 v = (static_cast<Byte>(data[at]) >> (8 - bps - bit % 8)) & top;
            // 255 / top is exact for these depths: 255, 85 and 17. The largest sample therefore
            // becomes exactly 255.
            want.push_back(static_cast<char>(scale ? v * (255 / top) : v));
          }
        for (const size_t piece : {size_t{1}, size_t{5000}}) {
          SCOPED_TRACE(testing::Message() << bps << " bits, width " << width << ", scale " << scale << ", pieces of "
                                          << piece);
          PDF::ImageByteNormalizer n(Src(data, piece), width, 1, bps, scale);
          EXPECT_EQ(Hex(want), Hex(ReadAllOf(n)));
        }
      }
    }
  }
}

// A row is 12 bytes to keep and 4 to drop. Pieces of 5 bytes do not divide 16, so the border
// between data and filler falls at different places within the pieces.
TEST(StrideFilter, DropsFillerBytes) {
  std::string data;
  std::string expected;
  for (int row = 0; row < 5; ++row) {
    // A different letter for each row, a to e, so a lost or repeated row shows up in the
    // comparison.
    const std::string packed(12, static_cast<char>('a' + row));
    expected += packed;
    data += packed + "####";
  }
  PDF::StrideFilter f(Src(data, 5), 12, 4);
  EXPECT_EQ(expected, ReadAllOf(f));
}

}  // namespace
}  // namespace zel
