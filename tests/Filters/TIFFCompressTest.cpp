// TIFF files written from raw rows, read back with libtiff.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "Filters/TIFFCompress.h"
#include "support/TempDir.h"

using namespace zel;
using namespace zel::Filters;

namespace {

// The bytes written by `write` into a memory destination.
template <class F>
std::string Written(F write) {
  // The 64 is only a starting size as far as callers are concerned: files longer than that are
  // written through the same destination.
  MemoryFilter out(64, false);
  FilterWriter w(&out);
  write(w);
  // Flush has to come before the string is built, since the length is taken from out.Count() and
  // bytes still held by the writer would be missing.
  w.Flush();
  return std::string(reinterpret_cast<const char*>(out.GetBufferStart()), static_cast<std::size_t>(out.Count()));
}

// Runs TIFFCompress with a memory filter as its source. `rows` holds the rows back to back,
// row_bytes apiece, and may be shorter than height * row_bytes. The one dpi value is passed for
// both directions. The extra byte of capacity keeps the buffer size above zero even for empty
// rows.
std::string Compress(const std::string& rows, Int32 height, Int32 width, Int32 row_bytes, Int32 kind, Int32 bps,
                     const Byte* palette = nullptr, double dpi = 0) {
  MemoryFilter in(rows.size() + 1, false);
  FilterWriter iw(&in);
  iw.WriteBuffer(rows.data(), rows.size());
  iw.Flush();
  // The rows must be flushed into the filter before it is turned round for reading.
  in.SwitchToInput();
  FilterReader r(&in);
  return Written([&](FilterWriter& w) { TIFFCompress(w, r, height, width, row_bytes, kind, dpi, dpi, bps, palette); });
}

// The file read back: tags and decoded rows.
struct Decoded {
  // The defaults matter: TIFFGetField leaves its target untouched when a tag is absent, so a zero
  // here can mean that the file lacks the tag.
  uint32_t width = 0, height = 0;
  uint16_t bps = 0, spp = 0, photometric = 0, compression = 0, inks = 0, resunit = 0;
  float xres = 0;
  std::vector<uint16_t> extra;
  std::string ink_names;
  std::vector<std::string> rows;
  uint16_t red0 = 0, green1 = 0;
};

// Goes through a temporary file because TIFFOpen takes a path. If libtiff refuses the file, the
// test is marked as failed and an empty Decoded comes back, so callers can go on comparing without
// a null handle.
Decoded Decode(const std::string& bytes) {
  testing_support::TempDir dir;
  const std::string path = dir.Write("t.tif", bytes);
  Decoded d;
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  EXPECT_NE(tif, nullptr);
  if (!tif) return d;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &d.width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &d.height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &d.bps);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &d.spp);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &d.photometric);
  TIFFGetField(tif, TIFFTAG_COMPRESSION, &d.compression);
  // The defaulted getter reports inches when the tag is absent, so a result of RESUNIT_NONE shows
  // that the writer stored that unit explicitly.
  TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &d.resunit);
  TIFFGetField(tif, TIFFTAG_XRESOLUTION, &d.xres);
  TIFFGetField(tif, TIFFTAG_NUMBEROFINKS, &d.inks);
  uint16_t n = 0;
  uint16_t* extra = nullptr;
  // The array belongs to libtiff and goes away with the handle, so it is copied here.
  if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &n, &extra)) d.extra.assign(extra, extra + n);
  char* names = nullptr;
  if (TIFFGetField(tif, TIFFTAG_INKNAMES, &names) && names) {
    // The ink names are one run of NUL-terminated strings, and alpha has no name in it. With 3
    // samples and 1 extra sample, two names are read: "Cyan\0Magenta\0" becomes "Cyan;Magenta;".
    const int inks = d.spp - static_cast<int>(d.extra.size());
    for (int i = 0; i < inks; ++i) {
      d.ink_names += std::string(names) + ";";
      names += std::strlen(names) + 1;
    }
  }
  uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
  if (TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b)) d.red0 = r[0], d.green1 = g[1];
  std::vector<char> row(static_cast<std::size_t>(TIFFScanlineSize(tif)));
  for (uint32_t y = 0; y < d.height; ++y) {
    TIFFReadScanline(tif, row.data(), y, 0);
    d.rows.emplace_back(row.begin(), row.end());
  }
  TIFFClose(tif);
  return d;
}

}  // namespace

TEST(TIFFCompress, KindsRoundTrip) {
  Byte palette[256 * 3] = {};
  // The palette is a run of RGB triples, so byte 0 is the red of entry 0 and byte 4 (3 * 1 + 1) is
  // the green of entry 1. Decode picks out exactly these two as red0 and green1.
  palette[0] = 0x12, palette[4] = 0x34;
  struct Case {
    const char* what;
    Int32 kind, bps, width, row_bytes;
    // Rows containing a zero byte need the std::string constructor with a length, as a plain
    // literal would end at the NUL.
    std::string rows;  // two rows
    uint16_t spp, photometric, compression;
    std::vector<uint16_t> extra;
    std::vector<std::string> stored;  // the rows as libtiff gives them back
  } cases[] = {
      {"1-bit grey is inverted, white is zero", 0, 1, 8, 1, std::string("\x0F\xF0", 2), 1, PHOTOMETRIC_MINISWHITE,
       COMPRESSION_CCITTFAX4, {}, {"\xF0", std::string("\x0F", 1)}},
      {"8-bit grey", 0, 8, 2, 2, "\x01\x02\x03\x04", 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, {}, {"\x01\x02", "\x03\x04"}},
      {"grey with alpha", 1, 8, 1, 2, "\x01\x02\x03\x04", 2, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW,
       {EXTRASAMPLE_ASSOCALPHA}, {"\x01\x02", "\x03\x04"}},
      {"RGB", 2, 8, 1, 3, "abcdef", 3, PHOTOMETRIC_RGB, COMPRESSION_LZW, {}, {"abc", "def"}},
      {"RGB with alpha", 3, 8, 1, 4, "abcdefgh", 4, PHOTOMETRIC_RGB, COMPRESSION_LZW, {EXTRASAMPLE_ASSOCALPHA},
       {"abcd", "efgh"}},
      {"CMYK", 4, 8, 1, 4, "abcdefgh", 4, PHOTOMETRIC_SEPARATED, COMPRESSION_LZW, {}, {"abcd", "efgh"}},
      {"palette", 5, 8, 2, 2, std::string("\x00\x01\x01\x00", 4), 1, PHOTOMETRIC_PALETTE, COMPRESSION_LZW, {},
       {std::string("\x00\x01", 2), std::string("\x01\x00", 2)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // No dpi is given, so it stays 0 and the file is expected to carry no resolution unit. The
    // palette is passed for every kind, but its contents are checked for kind 5 alone.
    const Decoded d = Decode(Compress(c.rows, 2, c.width, c.row_bytes, c.kind, c.bps, palette));
    EXPECT_EQ(d.width, static_cast<uint32_t>(c.width));
    EXPECT_EQ(d.height, 2u);
    EXPECT_EQ(d.bps, c.bps);
    EXPECT_EQ(d.spp, c.spp);
    EXPECT_EQ(d.photometric, c.photometric);
    EXPECT_EQ(d.compression, c.compression);
    EXPECT_EQ(d.extra, c.extra);
    EXPECT_EQ(d.rows, c.stored);
    EXPECT_EQ(d.resunit, RESUNIT_NONE);
    if (c.kind == 5) {
      // Colour map entries are 16 bits wide. Multiplying by 257 repeats the byte, so 0x12 becomes
      // 0x1212 and 0xFF would become 0xFFFF, keeping full intensity at full scale.
      EXPECT_EQ(d.red0, 0x12 * 257);
      EXPECT_EQ(d.green1, 0x34 * 257);
    }
  }
}

TEST(TIFFCompress, ResolutionAndShortSource) {
  // One byte of source for two rows of one byte: the first row is complete and the second has
  // nothing to read.
  const Decoded d = Decode(Compress("\x05", 2, 1, 1, 0, 8, nullptr, 150));
  EXPECT_EQ(d.resunit, RESUNIT_INCH);
  EXPECT_FLOAT_EQ(d.xres, 150);
  // A source that ends early gives zero rows, not garbage.
  EXPECT_EQ(d.rows, (std::vector<std::string>{"\x05", std::string("\x00", 1)}));

}

TEST(TIFFCompress, SeparationsInterleave) {
  // Two pixels, two rows; the samples of each separation sit two bytes
  // apart in a shared buffer.
  const Byte data[] = {'c', 'a', 'C', 'A', 'm', 0, 'M', 0,
                       'd', 'b', 'D', 'B', 'n', 0, 'N', 0};
  std::vector<TIFFSeparation> seps(3);
  const char* names[] = {"Cyan", "Spot", "Magenta"};
  const Int64 offsets[] = {0, 1, 4};
  for (int i = 0; i < 3; ++i) {
    // Sample x of row y lies at offset + y * stride + x * sample_step. For Magenta, row 1 starts
    // at 4 + 8 = 12 and gives 'n', then 'N' at 14. Taking the inks pixel by pixel makes that row
    // "dbnDBN"; the zero bytes belong to no separation.
    seps[i].width = 2, seps[i].height = 2, seps[i].sample_step = 2, seps[i].stride = 8;
    seps[i].data = data, seps[i].name = names[i], seps[i].offset = offsets[i];
  }
  const Decoded d = Decode(Written([&](FilterWriter& w) { TIFFCompress(w, seps, 72, 72); }));
  EXPECT_EQ(d.spp, 3);
  EXPECT_EQ(d.ink_names, "Cyan;Spot;Magenta;");
  EXPECT_EQ(d.photometric, PHOTOMETRIC_SEPARATED);
  EXPECT_EQ(d.compression, COMPRESSION_ADOBE_DEFLATE);
  EXPECT_TRUE(d.extra.empty());
  EXPECT_EQ(d.rows, (std::vector<std::string>{"camCAM", "dbnDBN"}));

  // Without separations nothing is written, not even a TIFF header.
  EXPECT_EQ(Written([](FilterWriter& w) { TIFFCompress(w, {}, 72, 72); }), "");
}

TEST(TIFFCompress, SeparationsWithAlpha) {
  // One pixel per row, two rows; each separation has its own two bytes.
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::string ink_names;
    uint16_t inks;
    std::vector<std::string> rows;
  } cases[] = {
      {"alpha between inks goes last", {"Cyan", "Alpha", "Magenta"}, "Cyan;Magenta;", 2, {"acb", "ACB"}},
      {"alpha first", {"Alpha", "Spot"}, "Spot;", 1, {"ba", "BA"}},
      {"only the first Alpha is the alpha", {"Alpha", "Alpha", "Black"}, "Alpha;Black;", 2, {"bca", "BCA"}},
  };
  const std::string samples = "abcdABCD";  // separation k: samples[k], samples[4 + k]
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TIFFSeparation> seps(c.names.size());
    for (std::size_t k = 0; k < seps.size(); ++k) {
      // sample_step is left alone because a row of one pixel never steps to a second sample.
      seps[k].width = 1, seps[k].height = 2, seps[k].stride = 4;
      seps[k].data = reinterpret_cast<const Byte*>(samples.data());
      seps[k].offset = static_cast<Int64>(k);
      seps[k].name = c.names[k];
    }
    std::string bytes;
    // `bytes` is declared outside because the macro wraps its statement in a block of its own.
    ASSERT_NO_THROW(bytes = Written([&](FilterWriter& w) { TIFFCompress(w, seps, 300, 300); }));
    const Decoded d = Decode(bytes);
    // The sample count includes alpha while the ink count leaves it out. For Alpha, Alpha, Black
    // the first one, 'a', moves to the end and the second stays an ink of that name: 3 samples, 2
    // inks, first row "bca".
    EXPECT_EQ(d.spp, c.names.size());
    EXPECT_EQ(d.inks, c.inks);
    EXPECT_EQ(d.extra, std::vector<uint16_t>{EXTRASAMPLE_UNASSALPHA});
    EXPECT_EQ(d.ink_names, c.ink_names);
    EXPECT_EQ(d.rows, c.rows);
    EXPECT_EQ(d.resunit, RESUNIT_INCH);
  }
}
