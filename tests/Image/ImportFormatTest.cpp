// Format detection, the import factory's refusals, and the readers of
// JPEG, JPEG 2000, PNG, BMP, GIF and CALS files made in the test.
#include <gtest/gtest.h>

#include <string>

#include "Image/CALSToTIFF.h"
#include "Image/ImportImage.h"
#include "Image/JPEGImage.h"
#include "PDF/Image/Image.h"
#include "SDF/SDFDoc.h"
#include "ImportTestSupport.h"
#include "support/JPXBoxes.h"
#include "support/TestData.h"
#include "support/Thrown.h"

namespace zel {
namespace Img {
namespace {

using testing_support::Bytes;
using testing_support::Decoded;
using testing_support::Read;
using testing_support::ThrownMessage;

// Each signature must be complete before its type is given: seven of PNG's eight bytes, three of
// TIFF's four, or "srcdocid" without its colon stay unknown. GIF needs just its first three
// letters. II followed by 0xBC must not be taken for TIFF.
TEST(ImportDetectTest, FirstBytes) {
  struct Case {
    Bytes bytes;
    ImageType type;
  } cases[] = {
      {{0xFF, 0xD8, 0xFF}, e_jpeg},
      {{0, 0, 0, 12, 'j', 'P', ' ', ' '}, e_jpeg2000},
      {{9, 9, 9, 9, 'j', 'P', ' ', ' ', 0}, e_jpeg2000},  // bytes 0-3 do not matter
      {{0xFF, 0x4F, 0xFF, 0x51}, e_jpeg2000},           // a bare code stream
      {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, e_png},
      {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A}, e_unknown_img},  // cut short
      {{'G', 'I', 'F'}, e_gif},
      {{'I', 'I', 0xBC}, e_hdphoto},
      {{'I', 'I', 0x2A, 0}, e_tiff},
      {{'M', 'M', 0, 0x2A}, e_tiff},
      {{'I', 'I', 0x2A}, e_unknown_img},
      {{'s', 'r', 'c', 'd', 'o', 'c', 'i', 'd', ':'}, e_cal},
      {{'s', 'r', 'c', 'd', 'o', 'c', 'i', 'd'}, e_unknown_img},
      {{'B', 'M'}, e_bmp},
      {{'B', 'A'}, e_unknown_img},
      {{'B'}, e_unknown_img},
      {{}, e_unknown_img},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.bytes.begin(), c.bytes.end()));
    // Exactly the bytes given, so that a read past them would show.
    auto copy = std::make_unique<Byte[]>(c.bytes.size() + 1);
    // The guard keeps a null source pointer away from memcpy, which does not allow one even for
    // zero bytes; an empty vector may return null from data().
    if (!c.bytes.empty()) std::memcpy(copy.get(), c.bytes.data(), c.bytes.size());
    EXPECT_EQ(DetectImageFormat(c.bytes.empty() ? nullptr : copy.get(), c.bytes.size()), c.type);
  }
}

// Bytes with no known signature give a null reader and no exception. A known signature with a
// broken body throws instead, as the next test shows.
TEST(ImportDetectTest, UnknownFormatGivesNoReader) {
  EXPECT_EQ(Read({'B', 'A', 'D', 'F', 'I', 'L', 'E', '!', '!', '!'}), nullptr);
}

TEST(ImportDetectTest, UnreadableFilesFailWithTheirFormatsMessage) {
  struct Case {
    Bytes bytes;
    const char* message;
  } cases[] = {
      {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0}, "Failed to embed PNG image"},
      {{'B', 'M', 1, 2, 3}, "BMP decoding failed!"},
      {{'G', 'I', 'F', '8', '9', 'a'}, "GIF decoding failed!"},
      {{'I', 'I', 0x2A, 0, 8, 0, 0, 0}, "Corrupt TIFF image\n"},
      {{0xFF, 0xD8, 0xFF, 0xD9}, "Failed to process JPEG image header\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // The whole text is compared, so the newline that ends the TIFF and JPEG messages is part of
    // what callers get.
    EXPECT_EQ(ThrownMessage([&] { Read(c.bytes); }), c.message);
  }
}

TEST(JPEG2000ImageTest, ColourKindsFromTheColourDescription) {
  using namespace testing_support::jpx_boxes;
  auto bytes = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
  struct Case {
    const char* name;
    std::string file;
    // The kind comes from the file's colour boxes and not from its samples: the same code stream
    // data is RGB inside a track marked sRGB and has no kind when bare. CIELab is described but
    // still gives e_kind_none.
    UInt32 kind;
  } cases[] = {
      {"sRGB", testing_support::ReadTestData("jpx-rgb.jp2"), e_kind_rgb},
      {"sYCC", testing_support::ReadTestData("jpx-sub.jp2"), e_kind_rgb},
      {"greyscale", testing_support::ReadTestData("jpx-grey.jp2"), e_kind_gray},
      {"CMYK", testing_support::ReadTestData("jpx-cmyk.jp2"), e_kind_cmyk},
      {"bare code stream", testing_support::ReadTestData("jpx-rgb.j2k"), e_kind_none},
      {"CIELab", JP2(testing_support::ReadTestData("jpx-lab.j2k"), 3, 1, 3, Enumerated(14)), e_kind_none},
      {"motion track in sRGB",
       MotionFile({{"vide", "mjp2", {testing_support::ReadTestData("jpx-rgb.j2k")}, Enumerated(16)}}), e_kind_rgb},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto img = Read(bytes(c.file));
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->GetType(), e_jpeg2000);
    EXPECT_EQ(img->GetColorKind(), c.kind);
    EXPECT_EQ(img->GetBitsPerComponent(), 8);
    // These files give 96 dpi and a component count of 0, so a caller cannot size a pixel buffer
    // from GetNumComps here.
    EXPECT_EQ(img->GetXRes(), 96);
    EXPECT_EQ(img->GetYRes(), 96);
    EXPECT_EQ(img->GetNumComps(), 0);
  }
  // Signature and file type are valid, so the file is detected as JPEG 2000; the 40 filler bytes
  // after them hold no usable header, and the reader throws.
  EXPECT_EQ(ThrownMessage([&] { Read(bytes(kSignature + FileType("jp2 ") + std::string(40, 'x'))); }),
            "JPEG2000: failed to get image parameters");
}

TEST(JPEGImageTest, ResolutionFromJfifExifAndPhotoshop) {
  const Bytes plain = testing_support::MakeJpeg(4, 3, 1, 72);
  // JFIF: unit at byte 13, densities at 14 and 16.
  const auto jfif = [&](Byte unit, UInt32 x, UInt32 y) {
    Bytes j = plain;
    j[13] = unit;
    j[14] = static_cast<Byte>(x >> 8);
    j[15] = static_cast<Byte>(x);
    j[16] = static_cast<Byte>(y >> 8);
    j[17] = static_cast<Byte>(y);
    return j;
  };
  // For the rational tags 282 and 283 the last number is an index into the second list; for the
  // short tags 296 (unit, 2 for inch) and 274 (orientation) it is the value itself.
  const Bytes exif300 = testing_support::ExifSegment(
      {{282, 5, 1, 0}, {283, 5, 1, 1}, {296, 3, 1, 2}, {274, 3, 1, 6}}, {{300, 1}, {300, 1}});
  // Unit 3 is the centimetre: 100 * 2.54 = 254 and 50 * 2.54 = 127. Orientation is left out, so it
  // stays 1.
  const Bytes exif_cm = testing_support::ExifSegment({{282, 5, 1, 0}, {283, 5, 1, 1}, {296, 3, 1, 3}}, {{100, 1}, {50, 1}});
  // An APP1 segment that is not Exif; its length of 12 counts the two length bytes and the 10
  // after them. Inserted last, it stands before the Exif segment, and the JFIF density then
  // decides.
  const Bytes xmp = {0xFF, 0xE1, 0, 12, 'h', 't', 't', 'p', ':', '/', '/', 'n', 's', 0};
  struct Case {
    const char* name;
    Bytes file;
    double x, y;
    UInt16 orientation;
  } cases[] = {
      {"dpi", jfif(1, 72, 72), 72, 72, 1},
      {"dots per cm", jfif(2, 28, 28), 71.12, 71.12, 1},
      {"aspect ratio only", jfif(0, 1, 1), 96, 96, 1},
      {"zero density", jfif(1, 0, 0), 96, 96, 1},
      {"exif wins", testing_support::InsertAfterSOI(jfif(1, 72, 72), exif300), 300, 300, 6},
      {"exif in cm", testing_support::InsertAfterSOI(jfif(1, 72, 72), exif_cm), 254, 127, 1},
      {"xmp hides exif", testing_support::InsertAfterSOI(testing_support::InsertAfterSOI(jfif(1, 72, 72), exif300), xmp),
       72, 72, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = Read(c.file);
    ASSERT_NE(image, nullptr);
    // 28 dots per cm times 2.54 has no exact binary value, hence a tolerance and not an equality.
    EXPECT_NEAR(image->GetXRes(), c.x, 1e-9);
    EXPECT_NEAR(image->GetYRes(), c.y, 1e-9);
    EXPECT_EQ(image->GetOrientation(), c.orientation);
    EXPECT_EQ(image->GetWidth(), 4u);
    EXPECT_EQ(image->GetHeight(), 3u);
  }
}

TEST(JPEGImageTest, PhotoshopResolutionBlock) {
  // The segment length of 44 counts its own two bytes but not the marker, so the vector ends up 46
  // bytes long. That is why 20 bytes of signature leave 44 - 2 - 20 for the rest.
  Bytes ps = {0xFF, 0xED, 0, 44};
  const char sig[] = "Photoshop 3.0\0008BIM\003\355";
  // The literal has a zero inside, so the length is given: 14 bytes for the name with its zero, 4
  // for 8BIM and 2 for the resource number 0x03ED.
  ps.insert(ps.end(), sig, sig + 20);
  Bytes rest(44 - 2 - 20, 0);
  rest[2] = 0;  // name
  rest[4 + 3] = 16;  // data size
  ps.insert(ps.end(), rest.begin(), rest.end());
  // 30 and 38 bytes after the marker: the whole parts of the resolutions.
  ps[30] = 0x01;
  // 0x012C is 300 and, further on, 0x0096 is 150. Different values for the two axes show a reader
  // that mixes them up.
  ps[31] = 0x2C;
  ps[38] = 0x00;
  ps[39] = 0x96;
  Bytes j = testing_support::MakeJpeg(2, 2, 0, 72);
  j[13] = 0;  // JFIF says nothing
  auto image = Read(testing_support::InsertAfterSOI(j, ps));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetXRes(), 300);
  EXPECT_EQ(image->GetYRes(), 150);
}

TEST(JPEGImageTest, ExifRationalWithZeroDenominatorIsIgnored) {
  const Bytes tiff_part = [] {
    Bytes seg = testing_support::ExifSegment({{282, 5, 1, 0}, {283, 5, 1, 1}}, {{300, 0}, {300, 1}});
    // ParseExifTIFF starts at the TIFF header, so the marker (2 bytes), the length (2) and the
    // Exif identifier (6) are skipped.
    return Bytes(seg.begin() + 10, seg.end());
  }();
  ExifInfo info;
  // One unusable rational does not fail the parse: x stays 0, meaning no value, and y is still
  // read.
  ASSERT_TRUE(ParseExifTIFF(tiff_part.data(), tiff_part.size(), info));
  EXPECT_EQ(info.x_res, 0);  // not infinity
  EXPECT_EQ(info.y_res, 300);
  // In a file, the JFIF density then decides.
  Bytes j = testing_support::MakeJpeg(2, 2, 1, 72);
  auto image = Read(testing_support::InsertAfterSOI(
      j, testing_support::ExifSegment({{282, 5, 1, 0}, {283, 5, 1, 1}}, {{300, 0}, {300, 1}})));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetXRes(), 72);
}

TEST(JPEGImageTest, ColourKindsAndTransform) {
  struct Case {
    Int32 kind;
    UInt32 colour_kind;
    UInt16 comps;
  } cases[] = {{0, e_kind_gray, 1}, {1, e_kind_rgb, 3}, {2, e_kind_cmyk, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    auto image = Read(testing_support::MakeJpeg(5, 4, c.kind, 0));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetColorKind(), c.colour_kind);
    EXPECT_EQ(image->GetNumComps(), c.comps);
    EXPECT_EQ(image->GetBitsPerComponent(), 8);
    EXPECT_EQ(ThrownMessage([&] { image->GetICCProfile(); }), "GetICCProfile() cannot be called on this image.");
    // Decoded rows follow each other without padding, so the size is width * height * components:
    // 5 * 4 * 3 = 60 for RGB.
    EXPECT_EQ(Decoded(*image).size(), 5u * 4 * c.comps);
  }
}

TEST(JPEGImageTest, TruncatedFileKeepsItsHeader) {
  Bytes j = testing_support::MakeJpeg(64, 64, 1, 72);
  // The cut takes only the tail of the file, so the header still reads. Decoding must still give
  // all 64 rows, 12288 bytes, and not stop at the last complete one.
  j.resize(j.size() - 100);
  auto image = Read(j);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetWidth(), 64u);
  EXPECT_EQ(Decoded(*image).size(), 64u * 64 * 3);
}

TEST(PNGImageTest, ResolutionFromPhys) {
  const Bytes rows(3 * 2 * 2, 7);
  // The body of a pHYs chunk: two big-endian counts of pixels per unit, then a unit byte where 1
  // means the metre.
  const auto phys = [](UInt32 x, UInt32 y, Byte unit) {
    Bytes d;
    testing_support::Be32(d, x);
    testing_support::Be32(d, y);
    d.push_back(unit);
    return d;
  };
  struct Case {
    UInt32 ppm;
    Byte unit;
    // 3780 * 0.0254 is 96.01 and 11811 * 0.0254 is 299.9994; both come out as whole numbers, which
    // lets the test compare exactly. An unknown unit, or 10 pixels a metre (about 0.25 dpi), falls
    // back to 96.
    double dpi;
  } cases[] = {{3780, 1, 96}, {11811, 1, 300}, {11811, 0, 96}, {10, 1, 96}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ppm);
    auto image = Read(testing_support::MakePng(2, 2, 8, 2, rows, {{"pHYs", phys(c.ppm, c.ppm, c.unit)}}));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetXRes(), c.dpi);
    EXPECT_EQ(image->GetYRes(), c.dpi);
  }
}

TEST(PNGImageTest, ColourKeysKeepTheSampleValue) {
  // An 8-bit RGB key must stay (10, 20, 30), not shift down to zero (which
  // made black transparent).
  Bytes trns;
  for (UInt32 v : {10u, 20u, 30u}) {
    // tRNS stores each sample of the key in two bytes, high byte first, even for 8-bit images, so
    // the high byte is zero here. The 16-bit key below uses both: 0x03E8 is 1000.
    trns.push_back(0);
    trns.push_back(static_cast<Byte>(v));
  }
  auto rgb = Read(testing_support::MakePng(1, 1, 8, 2, {10, 20, 30}, {{"tRNS", trns}}));
  ASSERT_NE(rgb, nullptr);
  EXPECT_TRUE(rgb->HasAlpha());
  EXPECT_EQ(rgb->GetColorKey(), (std::vector<UInt16>{10, 20, 30}));
  // A 16-bit grey key of 1000.
  auto grey = Read(testing_support::MakePng(1, 1, 16, 0, {0x03, 0xE8}, {{"tRNS", {0x03, 0xE8}}}));
  ASSERT_NE(grey, nullptr);
  EXPECT_EQ(grey->GetColorKey(), (std::vector<UInt16>{1000}));
  EXPECT_EQ(grey->GetBitsPerComponent(), 16);
}

TEST(PNGImageTest, PaletteWithTransparency) {
  Bytes plte;
  for (int i = 0; i < 16; ++i) plte.insert(plte.end(), {Byte(i), Byte(i * 2), Byte(i * 3)});
  // The tRNS chunk covers only the first three of the 16 palette entries, and the rest must come
  // out opaque.
  auto image = Read(testing_support::MakePng(2, 1, 8, 3, {0, 15}, {{"PLTE", plte}, {"tRNS", {0, 100, 200}}}));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetColorKind(), e_kind_palette);
  const std::vector<Byte>& pal = image->GetPalette();
  // The reader returns four bytes an entry with alpha last, so the alpha of entry i is at 4 * i +
  // 3.
  ASSERT_EQ(pal.size(), 16u * 4);
  EXPECT_EQ(pal[3], 0);
  EXPECT_EQ(pal[7], 100);
  EXPECT_EQ(pal[11], 200);
  for (int i = 3; i < 16; ++i) EXPECT_EQ(pal[4 * i + 3], 255);
}

TEST(PNGImageTest, CutInTheImageDataGivesZeroRows) {
  Bytes rows(64 * 64 * 3);
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<Byte>(i * 31 + (i >> 7));
  Bytes png = testing_support::MakePng(64, 64, 8, 2, rows);
  png.resize(png.size() / 2);
  auto image = Read(png);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetWidth(), 64u);
  const Bytes got = Decoded(*image);
  ASSERT_EQ(got.size(), rows.size());
  EXPECT_EQ(got[0], rows[0]);
  // The last source byte is (12287 * 31 + 95) mod 256 = 64, so a zero here shows that the lost
  // rows were cleared and not decoded.
  EXPECT_EQ(got.back(), 0);
}

// A BMP with a 40-byte header; `pixels` as stored (rows bottom-up, padded).
Bytes MakeBmp(Int32 w, Int32 h, UInt32 bpp, UInt32 compression, const Bytes& palette, const Bytes& pixels) {
  Bytes b = {'B', 'M'};
  // 54 is the 14-byte file header plus the 40-byte info header. The pixel offset two fields on
  // adds only the palette to it.
  testing_support::Le32(b, static_cast<UInt32>(54 + palette.size() + pixels.size()));
  testing_support::Le32(b, 0);
  testing_support::Le32(b, static_cast<UInt32>(54 + palette.size()));
  testing_support::Le32(b, 40);
  testing_support::Le32(b, static_cast<UInt32>(w));
  // A negative height marks rows stored top-down; the cast keeps its two's complement bits.
  testing_support::Le32(b, static_cast<UInt32>(h));
  testing_support::Le16(b, 1);
  testing_support::Le16(b, bpp);
  testing_support::Le32(b, compression);
  testing_support::Le32(b, static_cast<UInt32>(pixels.size()));
  testing_support::Le32(b, 2835);
  testing_support::Le32(b, 2835);
  // A palette entry is four bytes (B, G, R and one unused), so this field is the entry count.
  testing_support::Le32(b, static_cast<UInt32>(palette.size() / 4));
  testing_support::Le32(b, 0);
  b.insert(b.end(), palette.begin(), palette.end());
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

TEST(BMPImageTest, ThirtyTwoBitsWithEveryAlphaZeroAreOpaque) {
  // Two pixels, B G R and a zero fourth byte: the fourth byte is unused,
  // not transparency.
  auto image = Read(MakeBmp(2, 1, 32, 0, {}, {1, 2, 3, 0, 4, 5, 6, 0}));
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(image->HasAlpha());
  EXPECT_EQ(Decoded(*image), (Bytes{3, 2, 1, 255, 6, 5, 4, 255}));
  // With some alpha present it counts.
  auto alpha = Read(MakeBmp(2, 1, 32, 0, {}, {1, 2, 3, 0, 4, 5, 6, 9}));
  // A single alpha that is not zero makes the fourth byte count for the whole image, so the first
  // pixel, with 0, is now fully transparent.
  EXPECT_EQ(Decoded(*alpha), (Bytes{3, 2, 1, 0, 6, 5, 4, 9}));
}

TEST(BMPImageTest, DepthsRowOrderAndShortData) {
  // Entries are stored B, G, R, so 0, 0, 255 is red.
  const Bytes pal = {0, 0, 255, 0, 0, 255, 0, 0};  // red, green
  // 1 bit, 3 × 2, bottom-up: the file's first row is the image's last.
  auto one = Read(MakeBmp(3, 2, 1, 0, pal, {0xA0, 0, 0, 0, 0x40, 0, 0, 0}));
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->GetNumComps(), 3);
  // The stored second row, 0x40 (010), comes out first as red, green, red. The stored first row,
  // 0xA0 (101), follows as green, red, green. Each row fills 4 bytes, of which 3 bits are used.
  EXPECT_EQ(Decoded(*one), (Bytes{255, 0, 0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 255, 0, 0, 0, 255, 0}));
  // Top-down 24 bits, the second row missing: it stays black.
  auto cut = Read(MakeBmp(1, -2, 24, 0, {}, {10, 20, 30, 0}));
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(Decoded(*cut), (Bytes{30, 20, 10, 0, 0, 0}));
  // The 2835 pixels a metre that MakeBmp writes, about 72 dpi, do not reach GetXRes, which gives
  // 96.
  EXPECT_EQ(cut->GetXRes(), 96);
}

TEST(BMPImageTest, RunLengthRunsPastTheRowAreCut) {
  const Bytes pal = {0, 0, 0, 0, 255, 255, 255, 0};
  // RLE8, 2 × 2: a run of 200 pixels of index 1, end of line, a run of 1,
  // end of bitmap.
  auto image = Read(MakeBmp(2, 2, 8, 1, pal, {200, 1, 0, 0, 1, 1, 0, 1}));
  ASSERT_NE(image, nullptr);
  // Rows are bottom-up, so the run of 200, cut to 2 pixels, is the white row at the end of the
  // list. The run of 1 sets one pixel of the upper row; the other keeps index 0, black.
  EXPECT_EQ(Decoded(*image), (Bytes{255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255, 255}));
}

TEST(BMPImageTest, Refusals) {
  // 13 bytes, one short of the 14-byte file header.
  EXPECT_EQ(ThrownMessage([] { Read({'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}); }), "BMP decoding failed!");
  EXPECT_EQ(ThrownMessage([] { Read(MakeBmp(0, 5, 24, 0, {}, {})); }), "BMP decoding failed!");
  // 65536 * 65536 is 2^32, which would wrap to 0 in a 32-bit pixel count. The size has its own
  // message, unlike the other refusals.
  EXPECT_EQ(ThrownMessage([] { Read(MakeBmp(65536, 65536, 24, 0, {}, {})); }), "Image is too large to import");
}

TEST(GIFImageTest, FrameSmallerThanTheScreenLeavesTransparentPixels) {
  // Screen 2 × 1, global palette of two entries, one frame of 1 × 1 at 0, 0.
  Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0, 255, 0, 0, 0, 0, 255};
  gif.insert(gif.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0});  // image descriptor
  // Codes are 3 bits wide, lowest bits first: 0x44 0x01 reads as 4 (clear), 0 (the pixel) and 5
  // (end).
  gif.insert(gif.end(), {2, 2, 0x44, 0x01, 0, 0x3B});        // LZW data: one pixel of index 0
  auto image = Read(gif);
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(image->HasAlpha());
  EXPECT_EQ(image->GetNumComps(), 4);
  // The frame covers only the left pixel. The right one takes neither palette colour and stays all
  // zero, alpha included.
  EXPECT_EQ(Decoded(*image), (Bytes{255, 0, 0, 255, 0, 0, 0, 0}));
}

TEST(GIFImageTest, HugeScreenIsRefused) {
  Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0};
  // The frame is a valid 1 x 1, so it is the screen of 65535 x 65535 that is refused; at 4 bytes a
  // pixel it would need about 17 GB.
  gif.insert(gif.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B});
  EXPECT_EQ(ThrownMessage([&] { Read(gif); }), "GIF decoding failed!");
}

// Builds a header of 16 records of 128 bytes, padded with spaces, then zero bytes as image data.
// The record under test is the second one. The size must be at least 2048 and the record at most
// 128 bytes, since nothing here checks either.
Bytes CalsFile(const std::string& rpelcnt_record, std::size_t size) {
  Bytes f(size, 0);
  std::memset(f.data(), ' ', 2048);
  const std::string first = "srcdocid: NONE";
  std::memcpy(f.data(), first.data(), first.size());
  std::memcpy(f.data() + 128, rpelcnt_record.data(), rpelcnt_record.size());
  for (std::size_t r = 2; r < 16; ++r) std::memcpy(f.data() + 128 * r, "notes: NONE", 11);
  return f;
}

TEST(CALSTest, WrapsTheGroup4DataIntoATiff) {
  const Bytes f = CalsFile("rpelcnt: 001728,002200", 3000);
  ByteBuffer tiff = ConvertCALSToTIFF(f.data(), f.size());
  // 8 bytes of TIFF header, 952 of data (3000 - 2048), then a directory of 2 + 11 * 12 + 4 = 138
  // bytes: 1098 in all. The directory therefore starts at 8 + 952 = 960.
  ASSERT_EQ(tiff.Size(), 1098u);
  const Byte* t = tiff.Data();
  EXPECT_EQ(std::memcmp(t, "II*\0", 4), 0);
  const UInt32 dir = t[4] | t[5] << 8 | t[6] << 16 | UInt32(t[7]) << 24;
  EXPECT_EQ(dir, 960u);
  EXPECT_EQ(t[dir] | t[dir + 1] << 8, 11);
  // Reads two bytes of directory entry i: the tag at offset 0, or the low half of the value at
  // offset 8. The values checked here fit in 16 bits.
  const auto entry = [&](int i, int at) { return t[dir + 2 + 12 * i + at] | t[dir + 2 + 12 * i + at + 1] << 8; };
  EXPECT_EQ(entry(0, 0), 256);
  EXPECT_EQ(entry(0, 8), 1728);
  EXPECT_EQ(entry(1, 8), 2200);
  EXPECT_EQ(entry(5, 8), 8);          // strip offset
  EXPECT_EQ(entry(9, 8), 3000 - 2048);  // strip byte count
  // A file that ends with its header has no image data; that gives an empty buffer and not an
  // exception.
  EXPECT_EQ(ConvertCALSToTIFF(f.data(), 2048).Size(), 0u);
}

TEST(CALSTest, UnusableHeadersAreRefused) {
  // A width or height of 70000 does not fit in 16 bits. The other records have no rpelcnt, no
  // colon at all, or no digits round the comma.
  struct Case {
    const char* record;
  } cases[] = {{"rpelcnt: 070000,000010"}, {"rpelcnt: 000010,070000"}, {"notes: NONE"}, {"no colon here"},
               {"rpelcnt: ,"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    // 2100 bytes leave 52 of image data, so the refusal is due to the record and not to the
    // empty-data case above.
    const Bytes f = CalsFile(c.record, 2100);
    EXPECT_EQ(ThrownMessage([&] { ConvertCALSToTIFF(f.data(), f.size()); }), "Failed to embed cal image\n");
  }
}

// The image of a metafile bitmap: the converter is asked only for a header
// with a bit count, with the header's image size, and its BMP file is
// imported; no file, no image.
TEST(MetafileBitmapImageTest, HeaderDecidesAndTheConverterMakesTheFile) {
  struct Converter : PDF::iMetafileBitmapConverter {
    Bytes file;
    int calls = 0;
    UInt32 image_size = 0, usage = 0;
    std::vector<Byte> BitmapToBmp(const Byte*, UInt64, const Byte*, UInt64, UInt32 size, UInt32 u) override {
      ++calls;
      image_size = size;
      usage = u;
      return file;
    }
  };
  const auto header = [](UInt32 size, UInt16 bits, UInt32 image_size) {
    Bytes h;
    testing_support::Le32(h, size);
    // The 12-byte core header has 16-bit width and height and no image size field, so image_size
    // is ignored and the converter is expected to get 0.
    if (size == 12) {
      testing_support::Le16(h, 1), testing_support::Le16(h, 1), testing_support::Le16(h, 1);
      testing_support::Le16(h, bits);
      return h;
    }
    testing_support::Le32(h, 1), testing_support::Le32(h, 1), testing_support::Le16(h, 1);
    testing_support::Le16(h, bits);
    testing_support::Le32(h, 0), testing_support::Le32(h, image_size);
    // Fills the fields not set above with zeros up to the stated header size.
    h.resize(size, 0);
    return h;
  };
  const Bytes bmp = MakeBmp(1, 1, 24, 0, {}, {10, 20, 30, 0});
  struct Case {
    const char* what;
    Bytes head;
    Bytes file;
    int calls;
    bool image;
    UInt32 image_size;
  } cases[] = {
      {"no header", {}, bmp, 0, false, 0},
      {"bit count 0", header(40, 0, 4), bmp, 0, false, 0},
      {"info header", header(40, 24, 4), bmp, 1, true, 4},
      {"core header", header(12, 24, 0), bmp, 1, true, 0},
      {"no file", header(40, 24, 4), {}, 1, false, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SDF::SDFDoc doc;
    Converter conv;
    conv.file = c.file;
    const Byte bits[4] = {};
    // The last argument is the colour usage, which must reach the converter unchanged as 1.
    PDF::Image image(conv, doc, c.head.empty() ? nullptr : c.head.data(), c.head.size(), bits, 4, 1);
    EXPECT_EQ(conv.calls, c.calls);
    // With no file to import, construction does not throw; the image simply has no object behind
    // it, so callers must test for null.
    EXPECT_EQ(image.GetSDFObj() != nullptr, c.image);
    // Without a call the recorded values are still their initial zeros and say nothing.
    if (c.calls) {
      EXPECT_EQ(conv.image_size, c.image_size);
      EXPECT_EQ(conv.usage, 1u);
    }
    if (c.image) EXPECT_EQ(image.GetImageWidth(), 1);
  }
}

}  // namespace
}  // namespace Img
}  // namespace zel
