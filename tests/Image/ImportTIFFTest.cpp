// The TIFF reader and its sample conversions: pages, resolution, bilevel
// defaults, sample formats, palettes, YCbCr, extra samples and separated
// pages, on files written with libtiff.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "Image/TIFFConvert.h"
#include "Image/TIFFImage.h"
#include "Image/TIFFSeparated.h"
#include "ImportTestSupport.h"
#include "support/Thrown.h"

namespace zel {
namespace Img {
namespace {

using testing_support::Bytes;
using testing_support::Decoded;
using testing_support::Read;
using testing_support::ThrownMessage;

// Builds TIFF files with libtiff from page descriptions, reads them back through the importer and
// compares decoded bytes, colour kind, resolution or the message thrown. Page carries the tags and
// raw samples, WriteTiff turns a list of them into file bytes, and Read and Decoded take those
// bytes through the import. TwoTiles does the same for a tiled page, whose directory one test then
// patches in memory. The last tests write no file: they hand buffers and tag structures straight
// to the YCbCr conversion, the separated page description and the Photoshop resource parsers.
struct Page {
  UInt32 width = 2, height = 2;
  UInt16 spp = 1, bps = 8;
  Int32 photometric = PHOTOMETRIC_MINISBLACK;  // -1: no tag
  UInt16 compression = COMPRESSION_NONE;
  UInt16 planar = PLANARCONFIG_CONTIG;
  std::vector<UInt16> extras;
  Bytes samples;  // one strip
  std::function<void(TIFF*)> more;
};

// A file of the given pages written by libtiff.
Bytes WriteTiff(const std::vector<Page>& pages) {
  // The name is fixed, so every call overwrites the same file and deletes it at the end. Calls
  // must not overlap in one temporary directory.
  const std::string path = ::testing::TempDir() + "/import_test.tif";
  TIFF* t = TIFFOpen(path.c_str(), "w");
  for (const Page& p : pages) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, p.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, p.height);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, p.spp);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, p.bps);
    if (p.photometric >= 0) TIFFSetField(t, TIFFTAG_PHOTOMETRIC, p.photometric);
    TIFFSetField(t, TIFFTAG_COMPRESSION, p.compression);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, p.planar);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, p.height);
    if (!p.extras.empty()) TIFFSetField(t, TIFFTAG_EXTRASAMPLES, static_cast<UInt16>(p.extras.size()), p.extras.data());
    // Runs after the basic tags and before the strip data. A colour map needs this order: libtiff
    // takes its length from the bits per sample already set. It can also override the tags above.
    if (p.more) p.more(t);
    if (p.planar == PLANARCONFIG_SEPARATE) {
      // Separate planes lie one after another in samples, all of the same length. With one strip
      // per plane the strip number is the plane number: 3 bytes at spp 3 give strips 0, 1 and 2 of
      // one byte.
      const std::size_t plane = p.samples.size() / p.spp;
      for (UInt16 s = 0; s < p.spp; ++s)
        TIFFWriteEncodedStrip(t, s, const_cast<Byte*>(p.samples.data()) + s * plane, static_cast<tmsize_t>(plane));
    } else {
      TIFFWriteEncodedStrip(t, 0, const_cast<Byte*>(p.samples.data()), static_cast<tmsize_t>(p.samples.size()));
    }
    // Ends the page and starts an empty directory, so no tag carries over to the next page.
    TIFFWriteDirectory(t);
  }
  // Closing flushes the file, so it has to come before the bytes are read back.
  TIFFClose(t);
  std::ifstream in(path, std::ios::binary);
  Bytes bytes((std::istreambuf_iterator<char>(in)), {});
  std::remove(path.c_str());
  return bytes;
}

TEST(TIFFImageTest, PagesAndTheirSelection) {
  Page a, b, c;
  a.samples = {1, 2, 3, 4};
  b.samples = {5, 6, 7, 8};
  c.samples = {9, 10, 11, 12};
  const Bytes file = WriteTiff({a, b, c});
  EXPECT_EQ(Decoded(*Read(file)), a.samples);
  // Page numbers count from zero, so 2 is the third page. Negative numbers, the default -1 as well
  // as -5, give the first.
  EXPECT_EQ(Decoded(*Read(file, 2)), c.samples);
  EXPECT_EQ(Decoded(*Read(file, -5)), a.samples);
  // With two pages the number 2 is just past the end, and it throws instead of falling back to
  // another page.
  EXPECT_EQ(ThrownMessage([&] { Read(WriteTiff({a, b}), 2); }), "Failed to open a page");
}

TEST(TIFFImageTest, ShortFilesAreCorrupt) {
  // Just the 8-byte header: its directory offset of 8 points at the very end of the data, so there
  // is no directory to read.
  EXPECT_EQ(ThrownMessage([] { Read({'I', 'I', 0x2A, 0, 8, 0, 0, 0}); }), "Corrupt TIFF image\n");
}

TEST(TIFFImageTest, Resolution) {
  struct Case {
    float x;
    UInt16 unit;
    // Expected dots per inch. 100 per centimetre is 100 × 2.54 = 254; a missing unit or the huge
    // 30000 gives 96, and a zero resolution gives 72.
    double expect;
  } cases[] = {{100, RESUNIT_CENTIMETER, 254}, {300, RESUNIT_INCH, 300}, {300, RESUNIT_NONE, 96},
               {30000, RESUNIT_INCH, 96}, {0, RESUNIT_INCH, 72}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    Page p;
    p.samples = {1, 2, 3, 4};
    p.more = [&](TIFF* t) {
      TIFFSetField(t, TIFFTAG_XRESOLUTION, c.x);
      TIFFSetField(t, TIFFTAG_YRESOLUTION, c.x);
      TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, c.unit);
    };
    auto image = Read(WriteTiff({p}));
    EXPECT_NEAR(image->GetXRes(), c.expect, 1e-3);
    EXPECT_NEAR(image->GetYRes(), c.expect, 1e-3);
  }
}

TEST(TIFFImageTest, BilevelWithoutPhotometricDependsOnTheCompression) {
  Page p;
  p.width = 8;
  p.height = 1;
  p.bps = 1;
  // Leaves the photometric tag out, so the reader has to choose the polarity itself.
  p.photometric = -1;
  p.samples = {0xF0};
  p.compression = COMPRESSION_CCITTFAX4;
  auto g4 = Read(WriteTiff({p}));
  EXPECT_EQ(Decoded(*g4), (Bytes{0x0F}));  // min-is-white: inverted, 0 black
  EXPECT_EQ(std::string(static_cast<TIFFImage&>(*g4).GetCompressionName()).rfind("CCITT", 0), 0u);
  // The same page under LZW is taken as min-is-black, so the bits come back unchanged.
  p.compression = COMPRESSION_LZW;
  EXPECT_EQ(Decoded(*Read(WriteTiff({p}))), (Bytes{0xF0}));
}

TEST(TIFFImageTest, SampleFormats) {
  Page p;
  p.samples = {1, 2, 3, 4};
  // Signed samples are accepted for a single grey channel.
  p.more = [](TIFF* t) { TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_INT); };
  EXPECT_NE(Read(WriteTiff({p})), nullptr);
  // The copy keeps the callback that sets the signed format, so only the channel count,
  // photometric and samples differ from the accepted page.
  Page rgb = p;
  rgb.spp = 3;
  rgb.photometric = PHOTOMETRIC_RGB;
  rgb.samples.assign(12, 9);
  EXPECT_EQ(ThrownMessage([&] { Read(WriteTiff({rgb})); }), "Cannot handle this type of sample format\n");
}

TEST(TIFFImageTest, PalettesOfEightAndSixteenBits) {
  std::vector<UInt16> r(256), g(256), b(256);
  for (int i = 0; i < 256; ++i) {
    // Multiplying by 257 puts i in both bytes, so the high byte, which the 8-bit palette keeps, is
    // i again: 255 becomes 65535 and returns as 255.
    r[i] = static_cast<UInt16>(i * 257);
    g[i] = static_cast<UInt16>(0x1234);
    b[i] = static_cast<UInt16>(65535 - i);
  }
  Page p;
  p.photometric = PHOTOMETRIC_PALETTE;
  p.samples = {0, 1, 2, 255};
  // libtiff reads 2^bps entries from each of the three arrays: 256 here, 65536 for the 16-bit page
  // below.
  p.more = [&](TIFF* t) { TIFFSetField(t, TIFFTAG_COLORMAP, r.data(), g.data(), b.data()); };
  auto image = Read(WriteTiff({p}));
  EXPECT_EQ(image->GetColorKind(), e_kind_palette);
  ASSERT_EQ(image->GetPalette().size(), 256u * 3);
  EXPECT_EQ(image->GetPalette()[3 * 255], 255);
  EXPECT_EQ(image->GetPalette()[3 * 255 + 1], 0x12);
  EXPECT_EQ(Decoded(*image), p.samples);

  std::vector<UInt16> r16(65536), g16(65536), b16(65536);
  for (int i = 0; i < 65536; ++i) {
    r16[i] = static_cast<UInt16>(i);
    g16[i] = 7;
    b16[i] = static_cast<UInt16>(65535 - i);
  }
  Page q;
  q.width = 1;
  q.height = 1;
  q.bps = 16;
  q.photometric = PHOTOMETRIC_PALETTE;
  q.samples = {0x34, 0x12};  // index 0x1234 in host order
  q.more = [&](TIFF* t) { TIFFSetField(t, TIFFTAG_COLORMAP, r16.data(), g16.data(), b16.data()); };
  auto rgb = Read(WriteTiff({q}));
  // A 16-bit index does not stay a palette image: the pixel is looked up and delivered as 16-bit
  // RGB.
  EXPECT_EQ(rgb->GetColorKind(), e_kind_rgb);
  EXPECT_EQ(rgb->GetBitsPerComponent(), 16);
  // Entry 0x1234 holds red 0x1234, green 7 and blue 65535 - 0x1234 = 0xEDCB, written with the high
  // byte first.
  EXPECT_EQ(Decoded(*rgb), (Bytes{0x12, 0x34, 0, 7, 0xED, 0xCB}));
}

TEST(TIFFImageTest, DepthsAreNormalised) {
  Page twelve;
  twelve.width = 2;
  twelve.height = 1;
  twelve.bps = 12;
  twelve.samples = {0xAB, 0xCD, 0xEF};  // 0xABC, 0xDEF
  // Twelve bits shrink to eight by dropping the low four: 0xABC gives 0xAB and 0xDEF gives 0xDE.
  EXPECT_EQ(Decoded(*Read(WriteTiff({twelve}))), (Bytes{0xAB, 0xDE}));
  Page planar;
  planar.width = 1;
  planar.height = 1;
  planar.bps = 2;
  planar.spp = 3;
  planar.photometric = PHOTOMETRIC_RGB;
  planar.planar = PLANARCONFIG_SEPARATE;
  planar.samples = {0xC0, 0x40, 0x80};  // 3, 1, 2 in the top bits of each plane
  auto image = Read(WriteTiff({planar}));
  EXPECT_EQ(image->GetBitsPerComponent(), 8);
  // The 2-bit values are shifted to the top of the byte, not stretched to 255: 3 × 64 = 192, 1 ×
  // 64 = 64, 2 × 64 = 128. The three planes also come out interleaved.
  EXPECT_EQ(Decoded(*image), (Bytes{192, 64, 128}));
  Page sixteen;
  sixteen.width = 1;
  sixteen.height = 1;
  sixteen.bps = 16;
  sixteen.samples = {0x34, 0x12};
  EXPECT_EQ(Decoded(*Read(WriteTiff({sixteen}))), (Bytes{0x12, 0x34}));  // most significant byte first
}

TEST(TIFFImageTest, ExtraSamples) {
  // The samples are numbered 1 to 5, so the decoded bytes show which channel survived. With two
  // unspecified extras the last one, 5, becomes the alpha and 4 is dropped.
  struct Case {
    std::vector<UInt16> extras;
    bool alpha;
    UInt16 comps;
    Bytes decoded;
  } cases[] = {
      {{EXTRASAMPLE_UNSPECIFIED, EXTRASAMPLE_UNSPECIFIED}, true, 4, {1, 2, 3, 5}},
      {{EXTRASAMPLE_UNASSALPHA}, true, 4, {1, 2, 3, 4}},
      // No alpha can be chosen: the extra channels are dropped so that the
      // samples hold only the three colours the image describes.
      {{EXTRASAMPLE_UNASSALPHA, EXTRASAMPLE_UNSPECIFIED}, false, 3, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extras.size());
    Page p;
    p.width = 1;
    p.height = 1;
    p.photometric = PHOTOMETRIC_RGB;
    p.spp = static_cast<UInt16>(3 + c.extras.size());
    p.extras = c.extras;
    p.samples = {1, 2, 3, 4, 5};
    // Cuts the list to the channels of this case: 4 samples with one extra, 5 with two.
    p.samples.resize(p.spp);
    auto image = Read(WriteTiff({p}));
    EXPECT_EQ(image->HasAlpha(), c.alpha);
    EXPECT_EQ(image->GetNumComps(), c.comps);
    EXPECT_EQ(Decoded(*image), c.decoded);
  }
}

TEST(TIFFImageTest, AssociatedAlphaIsDivided) {
  Page p;
  p.width = 2;
  p.height = 1;
  p.spp = 2;
  p.extras = {EXTRASAMPLE_ASSOCALPHA};
  p.samples = {50, 100, 200, 100};  // the second pixel is not premultiplied
  // A colour of 200 above its alpha of 100 cannot be premultiplied, and this one pixel leaves the
  // whole image undivided: the first stays 50, not 127.
  EXPECT_EQ(Decoded(*Read(WriteTiff({p}))), (Bytes{50, 100, 200, 100}));
  p.samples = {50, 100, 0, 0};
  // 50 × 255 / 100 = 127.5 is cut to 127. A pixel with alpha 0 cannot be divided and gets colour
  // 255.
  EXPECT_EQ(Decoded(*Read(WriteTiff({p}))), (Bytes{127, 100, 255, 0}));
}

TEST(TIFFImageTest, MinIsWhiteKeepsAlpha) {
  Page p;
  p.width = 1;
  p.height = 1;
  p.spp = 2;
  p.photometric = PHOTOMETRIC_MINISWHITE;
  p.extras = {EXTRASAMPLE_UNASSALPHA};
  p.samples = {10, 200};
  // Only the grey is inverted, 255 - 10 = 245; the alpha of 200 passes through.
  EXPECT_EQ(Decoded(*Read(WriteTiff({p}))), (Bytes{245, 200}));
}

TEST(TIFFImageTest, YCbCr) {
  Page p;
  p.width = 1;
  p.height = 1;
  p.spp = 3;
  p.photometric = PHOTOMETRIC_YCBCR;
  p.samples = {128, 128, 128};
  p.more = [](TIFF* t) { TIFFSetField(t, TIFFTAG_YCBCRSUBSAMPLING, 1, 1); };
  // Neutral chroma does not give an exact grey: red and blue land one above the luma and green one
  // below.
  EXPECT_EQ(Decoded(*Read(WriteTiff({p}))), (Bytes{129, 127, 129}));
  // 4:2:0 data units co-sited are refused, centred ones converted.
  Page s;
  s.width = 2;
  s.height = 2;
  s.spp = 3;
  s.photometric = PHOTOMETRIC_YCBCR;
  // One 2 × 2 data unit: four luma samples, then a single Cb and Cr shared by the four pixels.
  s.samples = {100, 100, 100, 100, 128, 128};
  s.more = [](TIFF* t) {
    TIFFSetField(t, TIFFTAG_YCBCRSUBSAMPLING, 2, 2);
    TIFFSetField(t, TIFFTAG_YCBCRPOSITIONING, YCBCRPOSITION_COSITED);
  };
  EXPECT_EQ(ThrownMessage([&] { Read(WriteTiff({s})); }), "Unexpected YCbCr pixel format");
  s.more = [](TIFF* t) {
    TIFFSetField(t, TIFFTAG_YCBCRSUBSAMPLING, 2, 2);
    TIFFSetField(t, TIFFTAG_YCBCRPOSITIONING, YCBCRPOSITION_CENTERED);
  };
  Bytes grey;
  for (int i = 0; i < 4; ++i) grey.insert(grey.end(), {101, 99, 101});  // Y 100, neutral chroma
  EXPECT_EQ(Decoded(*Read(WriteTiff({s}))), grey);
}

// A 32 × 16 page of two uncompressed 16 × 16 tiles (0x11 and 0x22).
Bytes TwoTiles() {
  const std::string path = ::testing::TempDir() + "/import_tiles.tif";
  TIFF* t = TIFFOpen(path.c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 32);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, 16);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
  TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
  Bytes tile(256, 0x11);
  // The coordinates choose the tile: x 0 is the left one, x 16 below the right one.
  TIFFWriteTile(t, tile.data(), 0, 0, 0, 0);
  std::fill(tile.begin(), tile.end(), Byte(0x22));
  TIFFWriteTile(t, tile.data(), 16, 0, 0, 0);
  TIFFClose(t);
  std::ifstream in(path, std::ios::binary);
  Bytes bytes((std::istreambuf_iterator<char>(in)), {});
  std::remove(path.c_str());
  return bytes;
}

TEST(TIFFImageTest, TilesAndAFailedTile) {
  Bytes file = TwoTiles();
  Bytes expect;
  for (int y = 0; y < 16; ++y) {
    expect.insert(expect.end(), 16, 0x11);
    expect.insert(expect.end(), 16, 0x22);
  }
  EXPECT_EQ(Decoded(*Read(file)), expect);
  // Cut the second tile's byte count: that tile fails to decode and its
  // area is blank, not a copy of the first tile.
  const UInt32 ifd = file[4] | file[5] << 8 | file[6] << 16 | UInt32(file[7]) << 24;
  const UInt32 n = file[ifd] | file[ifd + 1] << 8;
  // After the 2-byte entry count come 12-byte entries: tag at 0, type at 2, count at 4, value or
  // offset at 8.
  for (UInt32 i = 0; i < n; ++i) {
    Byte* e = &file[ifd + 2 + 12 * i];
    if ((e[0] | e[1] << 8) != 325) continue;  // TileByteCounts: two SHORTs inline, or two LONGs
    // Type 3 is SHORT: two of them fit in the value field, the second at byte 10. A count of 10 is
    // far below the 256 bytes a tile needs.
    if ((e[2] | e[3] << 8) == 3) {
      e[10] = 10;
      e[11] = 0;
    } else {
      // Two LONGs take 8 bytes and do not fit in the entry, so the field holds their offset and
      // the second count lies 4 bytes further on.
      const UInt32 at = e[8] | e[9] << 8 | e[10] << 16 | UInt32(e[11]) << 24;
      ASSERT_LT(at + 8, file.size());
      file[at + 4] = 10;
      file[at + 5] = file[at + 6] = file[at + 7] = 0;
    }
  }
  // The right half of every 32-byte row, bytes 16 to 31, belongs to the failed tile.
  for (int y = 0; y < 16; ++y) std::fill(expect.begin() + 32 * y + 16, expect.begin() + 32 * y + 32, Byte(0));
  EXPECT_EQ(Decoded(*Read(file)), expect);
}

TEST(TIFFConvertTest, YCbCrFormulaAndSubsampledSizes) {
  UInt32 rgb[3];
  YCbCrToRGB(128, 128, 128, 255, rgb);
  EXPECT_EQ((std::vector<UInt32>(rgb, rgb + 3)), (std::vector<UInt32>{129, 127, 129}));
  YCbCrToRGB(100, 200, 50, 255, rgb);
  // Red falls below zero, 100 - 1.402 × 78 being about -9, and is clamped to 0.
  EXPECT_EQ((std::vector<UInt32>(rgb, rgb + 3)), (std::vector<UInt32>{0, 130, 228}));
  // 16-bit 2 × 2 on 3 × 3: four units of six samples.
  std::vector<Byte> data(48, 0x80);
  // The 3 × 3 image is padded to 2 × 2 units of 6 samples at 2 bytes, which makes 48 bytes. The
  // vector is resized in place to 3 × 3 × 3 × 2 = 54.
  ConvertYCbCrToRGB(data, 3, 3, 16, 2, 2);
  EXPECT_EQ(data.size(), 54u);
  // One 16-bit sample short of the 48 bytes needed.
  std::vector<Byte> short_data(46, 0x80);
  EXPECT_EQ(ThrownMessage([&] { ConvertYCbCrToRGB(short_data, 3, 3, 16, 2, 2); }), "Unexpected YCbCr pixel format");
  std::vector<Byte> any(6);
  EXPECT_EQ(ThrownMessage([&] { ConvertYCbCrToRGB(any, 1, 1, 8, 3, 1); }), "Unexpected YCbCr horizontal subsampling");
  EXPECT_EQ(ThrownMessage([&] { ConvertYCbCrToRGB(any, 1, 1, 8, 1, 8); }), "Unexpected YCbCr vertical subsampling");
}

TEST(TIFFConvertTest, OddWidthTwoByOne) {
  // 3 × 1 at 2 × 1: two units (Y0 Y1 Cb Cr); only the first luma sample of
  // the last unit lands in the image.
  std::vector<Byte> data = {128, 128, 128, 128, 60, 61, 128, 128};
  // The row count comes before the width: 1 row of 3 pixels.
  ConvertYCbCrToRGB(data, 1, 3, 8, 2, 1);
  ASSERT_EQ(data.size(), 9u);
  // Y 60 (not the unit's second luma 61) with neutral chroma.
  EXPECT_EQ(data[6], 61);
  EXPECT_EQ(data[7], 59);
}

TEST(TIFFSeparatedTest, ChannelNamesAndLists) {
  SeparatedTags cmyk_alpha;
  cmyk_alpha.spp = 5;
  // A single unspecified extra channel after the four CMYK ones is taken as alpha.
  cmyk_alpha.extra_kinds = {0};
  SeparatedPage a = DescribeSeparatedPage(cmyk_alpha);
  EXPECT_EQ(a.ink_names, (std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black", "Alpha"}));
  EXPECT_EQ(a.num_comps, 5u);
  EXPECT_EQ(a.color_kind, 2u);
  EXPECT_TRUE(a.has_alpha);

  // Two spot channels, one named by resource 1045.
  Bytes psd = {'8', 'B', 'I', 'M', 0x04, 0x15, 0, 0};
  // A name is a 32-bit character count followed by two-byte characters: 4 for "Spot". The count of
  // 0 after it names nothing, so the sixth channel gets a generated name.
  Bytes names = {0, 0, 0, 4, 0, 'S', 0, 'p', 0, 'o', 0, 't', 0, 0, 0, 0};
  testing_support::Be32(psd, static_cast<UInt32>(names.size()));
  psd.insert(psd.end(), names.begin(), names.end());
  SeparatedTags spots;
  spots.spp = 6;
  spots.extra_kinds = {0, 0};
  // Only the address is stored, so psd must be complete by now: a later insert could move its
  // buffer.
  spots.photoshop = psd.data();
  spots.photoshop_size = psd.size();
  SeparatedPage s = DescribeSeparatedPage(spots);
  EXPECT_EQ(s.ink_names, (std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black", "Spot", "separation_0"}));
  EXPECT_EQ(s.color_kind, 4u);
  EXPECT_EQ(s.invert, (std::vector<UInt32>{4}));

  SeparatedTags mixed;
  mixed.spp = 7;
  // Of the two alpha channels the first, channel 4, keeps its place and the second, channel 5, is
  // removed, which leaves six names from seven channels. The page still reports no alpha.
  mixed.extra_kinds = {2, 2, 0};
  SeparatedPage m = DescribeSeparatedPage(mixed);
  EXPECT_EQ(m.ink_names.size(), 6u);
  EXPECT_EQ(m.ink_names[4], "Alpha");
  EXPECT_EQ(m.remove, (std::vector<UInt32>{5}));
  EXPECT_FALSE(m.has_alpha);

  SeparatedTags few;
  few.spp = 3;
  EXPECT_EQ(ThrownMessage([&] { DescribeSeparatedPage(few); }), "Separated CMYK image must have at least 4 channels");
  SeparatedTags inks;
  inks.spp = 3;
  // The same three channels under ink set 2 are refused with another message, although the ink
  // count equals spp.
  inks.ink_set = 2;
  inks.number_of_inks = 3;
  EXPECT_EQ(ThrownMessage([&] { DescribeSeparatedPage(inks); }), "mismatched inks and component numbers");
}

TEST(TIFFSeparatedTest, AlternateSpotColours) {
  // Records: identifier, colour space, four components (L, a, b times 100).
  const auto record = [](UInt32 id, UInt16 space, Int16 l, Int16 a, Int16 b) {
    Bytes r;
    testing_support::Be32(r, id);
    // Negative values go through UInt16 before the shift to give their two's complement bytes:
    // -2000 is 0xF830, stored as F8 30.
    r.insert(r.end(), {Byte(space >> 8), Byte(space), Byte(UInt16(l) >> 8), Byte(l), Byte(UInt16(a) >> 8), Byte(a),
                       Byte(UInt16(b) >> 8), Byte(b), 0, 0});
    return r;
  };
  PsdChannelInfo info;
  Bytes data = {0, 1, 0, 2};
  for (const Bytes& r : {record(1, 0, 0, 0, 0), record(2, 7, 5000, -2000, 3000)}) data.insert(data.end(), r.begin(), r.end());
  ParseAlternateSpotColors(data.data(), data.size(), info);
  // The all-zero record in colour space 0 yields an entry too, so positions in the list match the
  // records.
  ASSERT_EQ(info.colors.size(), 2u);
  EXPECT_EQ(info.colors[1].L, 50);
  EXPECT_EQ(info.colors[1].a, -20);
  EXPECT_EQ(info.colors[1].b, 30);
  // Too short for its count: nothing.
  PsdChannelInfo none;
  // 20 bytes hold the 4-byte header and one whole 14-byte record, yet not even that record is
  // kept.
  ParseAlternateSpotColors(data.data(), 20, none);
  EXPECT_TRUE(none.colors.empty());
}

TEST(TIFFSeparatedTest, NamedResourceBlocksAreSkipped) {
  // A block with a 3-character name and 2 data bytes. The parser has to step over both by their
  // lengths to land on the next signature at byte 16.
  Bytes psd = {'8', 'B', 'I', 'M', 0x03, 0xE8, 3, 'a', 'b', 'c', 0, 0, 0, 2, 9, 9};
  Bytes names = {'8', 'B', 'I', 'M', 0x04, 0x15, 0, 0, 0, 0, 0, 6, 0, 0, 0, 1, 0, 'Q'};
  psd.insert(psd.end(), names.begin(), names.end());
  PsdChannelInfo info;
  ParsePhotoshopResources(psd.data(), psd.size(), info);
  EXPECT_EQ(info.spot_names, (std::vector<std::string>{"Q"}));
}

}  // namespace
}  // namespace Img
}  // namespace zel
