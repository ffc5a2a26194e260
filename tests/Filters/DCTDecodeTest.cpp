/*
 * Tests the JPEG decoding filter and the JPEG compression functions against libjpeg itself. For
 * decoding, EncodeFlat makes a reference image, a ChunkSource feeds it to DCTDecode in windows of
 * a chosen size, and DecodeRows collects one string per image line. For compression, Compress
 * pushes pixels through JPEGCompress into a CollectSink, and ReferenceDecode or a byte comparison
 * judges the result. JPEG is lossy, so pixels are compared within a tolerance, while two ways of
 * compressing the same rows must agree byte for byte. The decoder's memory limit is static, and
 * the test that changes it restores it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "Common/Exception.h"
#include "Filters/DCTDecode.h"
#include "Filters/JPEGCompress.h"
#include "support/ChunkFilters.h"

namespace zel {
namespace Filters {
namespace {

using testing_support::ChunkSource;
using testing_support::CollectSink;

std::vector<std::string> Split(const std::string& s, size_t chunk) {
  std::vector<std::string> out;
  // The last piece takes the remainder: 17 bytes in pieces of 7 give 7, 7 and 3. Empty input gives
  // no pieces at all, and chunk must be above zero for the loop to advance.
  for (size_t i = 0; i < s.size(); i += chunk) out.push_back(s.substr(i, chunk));
  return out;
}

// How a test image is stored by the reference encoder.
struct EncodeSpec {
  // The tests fill these fields by position, as in {3, JCS_RGB, JCS_RGB, false, true}, so their
  // order must not change.
  int components = 3;
  J_COLOR_SPACE input = JCS_RGB;
  // The library converts from input to stored while encoding, so equal values mean the samples are
  // stored unconverted.
  J_COLOR_SPACE stored = JCS_YCbCr;
  bool jfif = false;
  bool adobe = false;
  bool progressive = false;
  int app_bytes = 0;  // size of an extra APP5 marker the decoder must skip
};

// Encodes a width x height image of one flat colour with libjpeg itself.
std::string EncodeFlat(const EncodeSpec& spec, int width, int height, const std::vector<int>& pixel) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  // The standard error handler prints its message and exits the process, so a spec the library
  // rejects ends the whole test run instead of failing one test.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  // The library allocates this buffer, replaces it as it grows, and sets mem and size for good
  // only when compression finishes.
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = width;
  c.image_height = height;
  c.input_components = spec.components;
  c.in_color_space = spec.input;
  // The defaults depend on in_color_space, so it is set first. The call also picks a stored colour
  // space, which the next line overrides.
  jpeg_set_defaults(&c);
  jpeg_set_colorspace(&c, spec.stored);
  // jpeg_set_colorspace sets both marker flags itself, so they have to be assigned after it to
  // take effect.
  c.write_JFIF_header = spec.jfif;
  c.write_Adobe_marker = spec.adobe;
  // High quality keeps the loss on a flat colour small enough for the tolerance of 4 used by most
  // comparisons.
  jpeg_set_quality(&c, 95, TRUE);
  if (spec.progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  // Extra markers may be written only after compression has started and before the first scanline.
  if (spec.app_bytes > 0) {
    std::string payload(spec.app_bytes, 'q');
    jpeg_write_marker(&c, JPEG_APP0 + 5, reinterpret_cast<const JOCTET*>(payload.data()),
                      spec.app_bytes);
  }
  std::vector<unsigned char> row(width * spec.components);
  for (int x = 0; x < width; ++x)
    for (int k = 0; k < spec.components; ++k) row[x * spec.components + k] = pixel[k];
  while (c.next_scanline < c.image_height) {
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&c, &p, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::string out(reinterpret_cast<char*>(mem), size);
  // Destroying the compressor does not release the output buffer. It belongs to the caller, so it
  // is copied into a string and then freed.
  std::free(mem);
  return out;
}

std::vector<std::string> DecodeRows(DCTDecode& d) {
  std::vector<std::string> rows;
  while (d.Size() > 0) {
    // Each window of the decoder is taken to be exactly one image line, so the number of windows
    // is the number of lines.
    rows.emplace_back(reinterpret_cast<const char*>(d.Begin()), d.Size());
    d.Consume(d.Size());
  }
  return rows;
}

void ExpectPixels(const std::string& row, const std::vector<int>& pixel, int tolerance) {
  // A failed assertion in here leaves only this helper, and the calling test carries on.
  ASSERT_EQ(row.size() % pixel.size(), 0u);
  for (size_t i = 0; i < row.size(); ++i) {
    const int got = static_cast<unsigned char>(row[i]);
    ASSERT_NEAR(got, pixel[i % pixel.size()], tolerance) << "byte " << i;
  }
}

TEST(DCTDecode, ColourInterpretationFollowsColorTransformAndAdobeMarker) {
  const std::vector<int> rgb = {200, 40, 90};
  const std::vector<int> cmyk = {30, 180, 60, 20};
  struct Case {
    const char* name;
    EncodeSpec spec;
    std::vector<int> pixel;
    // -1 stands for a missing ColorTransform, and 0 or 1 for an explicit one.
    Int32 color_transform;
    std::vector<int> expected;
    // What GetColorTransform reports once the header is read. -1 settles at 1 for three components
    // and at 0 for one or four. An explicit value is reported even where the Adobe marker
    // overrules it: the RGB case with the marker reports 1 although its pixels come out
    // unconverted.
    Int32 settled_transform;
  } cases[] = {
      {"YCbCr without markers, no ColorTransform", {3, JCS_RGB, JCS_YCbCr}, rgb, -1, rgb, 1},
      {"RGB stored, ColorTransform 0", {3, JCS_RGB, JCS_RGB}, rgb, 0, rgb, 0},
      {"CMYK without markers, no ColorTransform", {4, JCS_CMYK, JCS_CMYK}, cmyk, -1, cmyk, 0},
      {"YCCK without markers, ColorTransform 1", {4, JCS_CMYK, JCS_YCCK}, cmyk, 1, cmyk, 1},
      // The Adobe marker says "no transform": ColorTransform 1 is ignored.
      {"RGB with Adobe marker, ColorTransform 1", {3, JCS_RGB, JCS_RGB, false, true}, rgb, 1, rgb, 1},
      {"YCbCr with Adobe marker, ColorTransform 0", {3, JCS_RGB, JCS_YCbCr, false, true}, rgb, 0, rgb, 0},
      {"grey", {1, JCS_GRAYSCALE, JCS_GRAYSCALE, true}, {77}, -1, {77}, 0},
      {"progressive", {3, JCS_RGB, JCS_YCbCr, true, false, true}, rgb, -1, rgb, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string jpeg = EncodeFlat(c.spec, 24, 10, c.pixel);
    DCTDecode d(std::make_unique<ChunkSource>(std::vector<std::string>{jpeg}), c.color_transform);
    EXPECT_EQ(d.GetOutputComponents(), Int32(c.expected.size()));
    EXPECT_EQ(d.GetColorTransform(), c.settled_transform);
    const auto rows = DecodeRows(d);
    ASSERT_EQ(rows.size(), 10u);
    for (const auto& r : rows) {
      ASSERT_EQ(r.size(), 24 * c.expected.size());
      ExpectPixels(r, c.expected, 4);
    }
    // After the last line Process keeps returning zero as the end of data and does not throw.
    EXPECT_EQ(d.Process(), 0u);
  }
}

TEST(DCTDecode, MisreadColourWhenTransformContradictsData) {
  // Data stored as RGB but read with the default transform comes out converted.
  const std::vector<int> rgb = {200, 40, 90};
  // No Adobe marker is written, so nothing in the data overrules the default transform.
  const std::string jpeg = EncodeFlat({3, JCS_RGB, JCS_RGB}, 16, 8, rgb);
  DCTDecode d(std::make_unique<ChunkSource>(std::vector<std::string>{jpeg}));
  const auto rows = DecodeRows(d);
  ASSERT_EQ(rows.size(), 8u);
  // Read as luminance and chrominance, (200, 40, 90) gives a red of about 200 + 1.402 * (90 - 128)
  // = 147, some 53 away from the stored 200.
  EXPECT_GT(std::abs(static_cast<unsigned char>(rows[0][0]) - 200), 20);
}

TEST(DCTDecode, SmallWindowsSkippedMarkersJunkAndTrailingBytes) {
  const std::vector<int> rgb = {10, 120, 250};
  EncodeSpec spec;
  spec.app_bytes = 3000;  // skipped across many 7-byte windows
  const std::string jpeg = EncodeFlat(spec, 33, 17, rgb);
  struct Case {
    const char* name;
    // The junk holds an FF that no D8 follows, so the search for the start marker must not stop at
    // the first FF. The string is built with a length because it begins with a zero byte.
    std::string prefix;
    size_t chunk;
  } cases[] = {{"one window", "", 1 << 20},
               {"7-byte windows", "", 7},
               {"junk before SOI", std::string("\x00\xFF\x12junk", 7), 1 << 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> chunks = Split(c.prefix + jpeg, c.chunk);
    // The trailer is a chunk of its own, so the source shows exactly these bytes only if the
    // decoder has used up the JPEG data and taken nothing beyond it.
    chunks.push_back("TRAILER");
    auto src = std::make_unique<ChunkSource>(chunks);
    // The decoder takes ownership of the source, so this pointer is valid only while d exists.
    ChunkSource* raw = src.get();
    DCTDecode d(std::move(src));
    const auto rows = DecodeRows(d);
    ASSERT_EQ(rows.size(), 17u);
    for (const auto& r : rows) ExpectPixels(r, rgb, 4);
    // Only the JPEG data was consumed from the source.
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(raw->Begin()), raw->Size()), "TRAILER");
  }
}

TEST(DCTDecode, TruncatedScanDataStillDeliversEveryLine) {
  std::vector<int> grey = {90, 90, 90};
  const std::string jpeg = EncodeFlat({}, 64, 64, grey);
  const size_t sos = jpeg.find("\xFF\xDA");
  ASSERT_NE(sos, std::string::npos);
  // The three cuts leave a few bytes of scan data, about half of it, and everything but the
  // two-byte end marker. Only the number of lines is checked, since the contents of the missing
  // ones are not fixed.
  for (size_t keep : {sos + 20, (sos + jpeg.size()) / 2, jpeg.size() - 2}) {
    SCOPED_TRACE(keep);
    DCTDecode d(std::make_unique<ChunkSource>(std::vector<std::string>{jpeg.substr(0, keep)}));
    EXPECT_EQ(DecodeRows(d).size(), 64u);
  }
}

TEST(DCTDecode, LibraryErrorsThrowItsMessageAndTheFilterStaysFailed) {
  struct Case {
    const char* name;
    std::string data;
    // Null means that the library's wording is not pinned down. The later calls must still repeat
    // whatever the first one reported.
    const char* message;
  } cases[] = {
      // The SOI search drops all but the window's last byte; the EOI follows.
      {"no SOI", "GIF89a not a jpeg", "Not a JPEG file: starts with 0x67 0xff"},
      {"empty", "", "Not a JPEG file: starts with 0xff 0xd9"},
      {"header cut short", EncodeFlat({}, 8, 8, {1, 2, 3}).substr(0, 40), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DCTDecode d(std::make_unique<ChunkSource>(std::vector<std::string>{c.data}));
    std::string first;
    try {
      d.Process();
      FAIL() << "no exception";
    } catch (const Common::Exception& e) {
      // Keep a copy of the text, because the exception is gone once this handler ends.
      first = e.GetMessage();
      if (c.message) {
        EXPECT_EQ(first, c.message);
      }
      EXPECT_STREQ(e.GetCondition(), "false");
      // The error comes up while the header is read, so it names Initialize although the caller
      // used Process.
      EXPECT_STREQ(e.GetFunction(), "Initialize");
      EXPECT_STREQ(e.GetFileName(), "DCTDecode");
    }
    // The decompressor is gone: later calls report the same failure.
    for (int i = 0; i < 2; ++i) {
      try {
        // A different method is called on purpose: the failure belongs to the filter as a whole,
        // not to Process alone.
        d.GetOutputComponents();
        FAIL() << "no exception";
      } catch (const Common::Exception& e) {
        EXPECT_EQ(first, e.GetMessage());
      }
    }
  }
}

TEST(DCTDecode, ProgressiveDataOverTheMemoryLimitIsRefused) {
  EncodeSpec spec;
  spec.progressive = true;
  const std::string jpeg = EncodeFlat(spec, 256, 256, {10, 200, 30});
  const UInt64 saved = DCTDecode::GetMaxDecoderMemory();
  // A progressive image needs all its coefficients in memory before the first line. With the
  // library's default halved chroma, 256 x 256 pixels take about 65536 * 1.5 * 2 = 196608 bytes,
  // far over this limit of 16384.
  DCTDecode::SetMaxDecoderMemory(16 * 1024);
  {
    DCTDecode d(std::make_unique<ChunkSource>(std::vector<std::string>{jpeg}));
    EXPECT_THROW(DecodeRows(d), Common::Exception);
  }
  // The limit is static, so it is restored before the same data is decoded again. That second run
  // shows that the limit alone caused the refusal.
  DCTDecode::SetMaxDecoderMemory(saved);
  DCTDecode d(std::make_unique<ChunkSource>(std::vector<std::string>{jpeg}));
  const std::vector<std::string> rows = DecodeRows(d);
  ASSERT_EQ(rows.size(), 256u);
  ExpectPixels(rows[128], {10, 200, 30}, 6);
}

// A source whose second refill throws.
class FailingSource : public ChunkSource {
 public:
  using ChunkSource::ChunkSource;
  UInt64 Process() override {
    // The throw comes before the base class is asked, so the source fails while it still has a
    // chunk to deliver.
    if (m_process_calls >= 1) throw std::runtime_error("disk gone");
    return ChunkSource::Process();
  }
};

TEST(DCTDecode, SourceExceptionsPassThroughTheLibrary) {
  const std::string jpeg = EncodeFlat({}, 8, 8, {1, 2, 3});
  // The first 100 bytes end within the quantization tables, so the library has to ask for a second
  // window while reading the header.
  DCTDecode d(std::make_unique<FailingSource>(std::vector<std::string>{jpeg.substr(0, 100), "x"}));
  EXPECT_THROW(d.Process(), std::runtime_error);
  // The second call must throw the same type again, not report an end of data.
  EXPECT_THROW(d.Process(), std::runtime_error);
}

TEST(DCTDecode, HeaderIsReadOnceWhetherAskedForComponentsOrRows) {
  const std::string jpeg = EncodeFlat({}, 5, 3, {0, 255, 0});
  auto src = std::make_unique<ChunkSource>(std::vector<std::string>{jpeg});
  ChunkSource* raw = src.get();
  DCTDecode d(std::move(src));
  EXPECT_EQ(d.GetOutputComponents(), 3);
  // The whole file is in one window, so neither a repeated question nor the first row may cause
  // another refill. The 15 bytes expected below are one row of 5 pixels with 3 channels.
  const int calls = raw->m_process_calls;
  EXPECT_EQ(d.GetOutputComponents(), 3);
  EXPECT_EQ(d.Size(), 15u);
  EXPECT_EQ(raw->m_process_calls, calls);
  EXPECT_EQ(DecodeRows(d).size(), 3u);
}

// Decodes JPEG data with libjpeg itself, for the compression tests.
struct Decoded {
  int width = 0, height = 0, components = 0;
  bool progressive = false;
  int density_unit = -1, x_density = 0, y_density = 0;
  std::vector<std::string> rows;
};

Decoded ReferenceDecode(const std::string& data) {
  jpeg_decompress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_decompress(&c);
  // The library reads straight from this memory without copying it, so data must stay alive until
  // decoding has finished.
  jpeg_mem_src(&c, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  jpeg_read_header(&c, TRUE);
  Decoded out;
  // The header alone fills in these fields, but the output sizes below are settled only when
  // decompression starts.
  out.progressive = c.progressive_mode;
  out.density_unit = c.density_unit;
  out.x_density = c.X_density;
  out.y_density = c.Y_density;
  jpeg_start_decompress(&c);
  out.width = c.output_width;
  out.height = c.output_height;
  out.components = c.output_components;
  std::string row(out.width * out.components, '\0');
  while (c.output_scanline < c.output_height) {
    JSAMPROW p = reinterpret_cast<JSAMPROW>(row.data());
    jpeg_read_scanlines(&c, &p, 1);
    out.rows.push_back(row);
  }
  jpeg_finish_decompress(&c);
  jpeg_destroy_decompress(&c);
  return out;
}

std::string Compress(const std::string& pixels, Int32 height, Int32 width, UInt32 bytes_per_row,
                     Int32 kind, double resolution, Int32 quality, bool progressive,
                     UInt64 sink_window = 64) {
  // Pieces of 5 bytes rarely line up with rows, so the reader has to assemble a row from several
  // windows.
  ChunkSource src(Split(pixels, 5));
  FilterReader reader(src);
  CollectSink sink(sink_window);
  JPEGCompress(sink, reader, height, width, bytes_per_row, kind, resolution, 8, quality,
               progressive);
  // The compressor must flush the sink itself, as nothing is flushed here on its behalf.
  EXPECT_GE(sink.m_flushes, 1);
  return sink.m_data;
}

// A smooth RGB gradient, so a reduced decode stays near the box average of
// the whole one.
std::string GradientPixels(int width, int height) {
  std::string px(static_cast<size_t>(width) * height * 3, '\0');
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      char* p = &px[(static_cast<size_t>(y) * width + x) * 3];
      // Red runs from 0 to 255 across and green does the same downwards: at width 37, x = 18 gives
      // 127 and x = 36 gives 255. Both dimensions must be at least 2, or the division is by zero.
      p[0] = static_cast<char>(x * 255 / (width - 1));
      p[1] = static_cast<char>(y * 255 / (height - 1));
      p[2] = static_cast<char>(128);
    }
  return px;
}

TEST(DCTDecode, ScaledDecodeGivesRoundedUpSizesNearTheBoxAverage) {
  const int w = 37, h = 21;
  const std::string jpeg = Compress(GradientPixels(w, h), h, w, w * 3, 1, 0, 95, false);
  DCTDecode whole(std::make_unique<ChunkSource>(std::vector<std::string>{jpeg}));
  const auto full_rows = DecodeRows(whole);
  ASSERT_EQ(full_rows.size(), size_t(h));
  struct Case {
    // The scale used is the largest of 1, 2, 4 and 8 that does not exceed the one asked for, so 7
    // becomes 4 and 16 becomes 8. Zero counts as 1.
    UInt32 asked, used;
  } cases[] = {{1, 1}, {2, 2}, {3, 2}, {4, 4}, {7, 4}, {8, 8}, {16, 8}, {0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    DCTDecode d(std::make_unique<ChunkSource>(Split(jpeg, 7)));
    UInt32 hw = 0, hh = 0;
    d.GetHeaderSize(hw, hh);
    EXPECT_EQ(hw, UInt32(w));
    EXPECT_EQ(hh, UInt32(h));
    // The scale is accepted after GetHeaderSize but refused after GetOutputSize, so a caller must
    // set it between the two.
    EXPECT_TRUE(d.SetScaleDenominator(c.asked));
    UInt32 ow = 0, oh = 0;
    d.GetOutputSize(ow, oh);
    // Sizes round up, so a partial block still yields a pixel: 37 x 21 becomes 19 x 11 at scale 2
    // and 5 x 3 at scale 8.
    const UInt32 ew = (w + c.used - 1) / c.used, eh = (h + c.used - 1) / c.used;
    EXPECT_EQ(ow, ew);
    EXPECT_EQ(oh, eh);
    // Too late once decompression has started.
    EXPECT_FALSE(d.SetScaleDenominator(2));
    const auto rows = DecodeRows(d);
    ASSERT_EQ(rows.size(), size_t(eh));
    const int s = static_cast<int>(c.used);
    for (UInt32 y = 0; y < eh; ++y) {
      ASSERT_EQ(rows[y].size(), size_t(ew) * 3);
      for (UInt32 x = 0; x < ew; ++x)
        for (int k = 0; k < 3; ++k) {
          // Average the full-size pixels that this reduced pixel covers, clipped to the image. At
          // scale 8 the last pixel covers only columns 32 to 36 and rows 16 to 20, so n is 25
          // rather than 64.
          int sum = 0, n = 0;
          for (int yy = y * s; yy < std::min<int>(h, (y + 1) * s); ++yy)
            for (int xx = x * s; xx < std::min<int>(w, (x + 1) * s); ++xx, ++n)
              sum += static_cast<unsigned char>(full_rows[yy][xx * 3 + k]);
          // Whole blocks average closely; the last, partial ones of an odd
          // edge are extrapolated by the transform.
          const bool whole = (x + 1) * s <= UInt32(w) && (y + 1) * s <= UInt32(h);
          ASSERT_NEAR(static_cast<unsigned char>(rows[y][x * 3 + k]), sum / n, whole ? 6 : 40)
              << x << "," << y << " channel " << k;
        }
    }
  }
}

TEST(JPEGCompress, EncodesEachColourKindReadableByTheLibrary) {
  struct Case {
    Int32 kind;
    std::vector<int> pixel;
  } cases[] = {{0, {128}}, {1, {250, 128, 5}}, {2, {10, 200, 90, 40}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const int n = int(c.pixel.size());
    std::string pixels;
    for (int i = 0; i < 20 * 9; ++i)
      for (int v : c.pixel) pixels.push_back(char(v));
    // The reference decoder keeps the library's default output colours, so kind 2 must return its
    // four channels with the values passed in, not inverted.
    const Decoded d = ReferenceDecode(Compress(pixels, 9, 20, 20 * n, c.kind, 0, 90, false));
    EXPECT_EQ(d.width, 20);
    EXPECT_EQ(d.height, 9);
    EXPECT_EQ(d.components, n);
    EXPECT_FALSE(d.progressive);
    for (const auto& r : d.rows) ExpectPixels(r, c.pixel, 4);
  }
}

// Four-byte blue, green, red rows (the fourth byte anything) encode to the
// very bytes of the same image given as packed RGB.
TEST(JPEGCompress, BlueGreenRedRowsGiveTheBytesOfPackedRgb) {
  const int w = 45, h = 19;
  std::string rgb, bgrx;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const char r = char(x * 255 / (w - 1)), g = char((x * y * 7) ^ (y * 13)), b = char(255 - y * 11);
      rgb += {r, g, b};
      // The fourth byte changes from pixel to pixel, so using it by mistake would alter the
      // output.
      bgrx += {b, g, r, char(x * 31 + y)};
    }
  for (const Int32 quality : {-1, 60, 95}) {
    SCOPED_TRACE(quality);
    // Size, resolution and quality are the same on both sides, so only the pixel layout could make
    // the bytes differ.
    const std::string want = Compress(rgb, h, w, w * 3, 1, 92, quality, false);
    EXPECT_EQ(Compress(bgrx, h, w, w * 4, 3, 92, quality, false), want);
  }
}

// Rows handed over in place (padded rows, more rows than one band, every
// colour kind) give the bytes of the same rows read through a reader.
TEST(JPEGCompress, RowsInPlaceGiveTheBytesOfRowsRead) {
  struct Case {
    Int32 kind, components, width, height, pad;
    double resolution;
    Int32 quality;
    bool progressive;
  } cases[] = {{0, 1, 33, 41, 3, 0, 60, false},  {1, 3, 17, 16, 0, 72, 95, false}, {2, 4, 9, 35, 8, 0, -1, false},
               {3, 4, 45, 19, 4, 140, 60, false}, {3, 4, 8, 1, 0, 0, 60, true},     {3, 4, 310, 400, 0, 57.6, 60, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " " << c.width << "x" << c.height);
    // The stride counts the unused bytes at the end of each row: 45 pixels of 4 bytes with a pad
    // of 4 give 184. The padding holds noise too, so encoding it would change the result.
    const Int64 stride = Int64{c.width} * c.components + c.pad;
    std::string pixels(static_cast<size_t>(stride * c.height), '\0');
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = char((i * 2654435761u) >> 13 ^ (i / 7));
    const std::string want = Compress(pixels, c.height, c.width, static_cast<UInt32>(stride), c.kind, c.resolution,
                                      c.quality, c.progressive);
    CollectSink sink(64);
    JPEGCompressRows(sink, reinterpret_cast<const Byte*>(pixels.data()), stride, c.height, c.width, c.kind,
                     c.resolution, c.quality, c.progressive);
    EXPECT_GE(sink.m_flushes, 1);
    EXPECT_EQ(sink.m_data, want);
    // The same rows copied band by band into a scratch buffer that each
    // band overwrites: asked for in order, each band at most kBandRows.
    struct Copies final : JPEGRowBands {
      const std::string& pixels;
      Int64 stride;
      Int32 next = 0;
      bool in_order = true;
      std::vector<Byte> scratch;
      Copies(const std::string& p, Int64 s) : pixels(p), stride(s), scratch(static_cast<size_t>(s) * kBandRows) {}
      void Fill(Int32 y, Int32 n, const Byte** rows) override {
        // Each band must begin where the last one ended, so rows may be neither skipped nor asked
        // for twice.
        in_order = in_order && y == next && n >= 1 && n <= kBandRows;
        next = y + n;
        // Overwriting the whole scratch buffer spoils the rows of the previous band, so a
        // compressor still reading them would produce different bytes.
        std::fill(scratch.begin(), scratch.end(), Byte{0xA5});
        // The scratch buffer holds kBandRows rows. The second condition keeps an oversized request
        // from writing past its end, and in_order records the failure.
        for (Int32 i = 0; i < n && i < kBandRows; ++i) {
          std::memcpy(scratch.data() + i * stride, pixels.data() + (y + i) * stride, static_cast<size_t>(stride));
          rows[i] = scratch.data() + i * stride;
        }
      }
    } copies(pixels, stride);
    CollectSink banded(64);
    JPEGCompressBands(banded, copies, c.height, c.width, c.kind, c.resolution, c.quality, c.progressive);
    EXPECT_TRUE(copies.in_order);
    // Together with the order check this shows that every row was asked for exactly once.
    EXPECT_EQ(copies.next, c.height);
    EXPECT_EQ(banded.m_data, want);
  }
  // Rows shorter than the pixels they must hold are refused.
  CollectSink sink(64);
  const Byte row[8] = {};
  // Two pixels of kind 3 need 8 bytes, but the stride is 7. The buffer itself has 8 bytes, so it
  // is the stride that gets the call refused.
  EXPECT_THROW(JPEGCompressRows(sink, row, 7, 1, 2, 3, 0, 60, false), Common::Exception);
}

TEST(JPEGCompress, ResolutionQualityAndProgression) {
  std::string pixels;
  for (int i = 0; i < 64 * 64; ++i) pixels.push_back(char((i * 37) ^ (i >> 3)));
  const Decoded plain = ReferenceDecode(Compress(pixels, 64, 64, 64, 0, 0, -1, false));
  // A resolution of 0 means none is given: unit 0 with a density of 1 x 1 states only square
  // pixels.
  EXPECT_EQ(plain.density_unit, 0);
  EXPECT_EQ(plain.x_density, 1);
  EXPECT_EQ(plain.y_density, 1);
  const Decoded dpi = ReferenceDecode(Compress(pixels, 64, 64, 64, 0, 300.7, -1, true));
  EXPECT_EQ(dpi.density_unit, 1);
  // The fraction is cut off, not rounded: 300.7 is stored as 300, with unit 1 for dots per inch.
  EXPECT_EQ(dpi.x_density, 300);
  EXPECT_EQ(dpi.y_density, 300);
  EXPECT_TRUE(dpi.progressive);
  // The default quality (75) sits between the two explicit ones.
  const size_t q10 = Compress(pixels, 64, 64, 64, 0, 0, 10, false).size();
  const size_t qdef = Compress(pixels, 64, 64, 64, 0, 0, -1, false).size();
  const size_t q100 = Compress(pixels, 64, 64, 64, 0, 0, 100, false).size();
  EXPECT_LT(q10, qdef);
  EXPECT_LT(qdef, q100);
}

TEST(JPEGCompress, ShortInputKeepsThePreviousRowBytes) {
  // One and a half rows of an 8-pixel grey image of 3 rows.
  std::string pixels(8, char(200));
  pixels += std::string(4, char(40));
  const Decoded d = ReferenceDecode(Compress(pixels, 3, 8, 8, 0, 0, 100, false));
  ASSERT_EQ(d.rows.size(), 3u);
  // Row 1 gets only four new bytes, so its right half keeps the 200s of row 0. Row 2 gets none and
  // repeats row 1 whole. The tolerance is wide because the step from 40 to 200 falls inside one
  // block.
  for (int r = 1; r < 3; ++r) {
    EXPECT_NEAR(static_cast<unsigned char>(d.rows[r][0]), 40, 12);
    EXPECT_NEAR(static_cast<unsigned char>(d.rows[r][7]), 200, 12);
  }
}

TEST(JPEGCompress, RowLengthShorterThanThePixelsIsPaddedNotOverread) {
  std::string pixels(3 * 2 * 4, char(99));
  // A row of 3 RGB pixels needs 9 bytes, but only 2 are supplied per row. The image must still
  // have its full width and all four rows.
  const Decoded d = ReferenceDecode(Compress(pixels, 4, 3, 2, 1, 0, 90, false));
  EXPECT_EQ(d.width, 3);
  EXPECT_EQ(d.rows.size(), 4u);
}

TEST(JPEGCompress, FailuresThrowTheCompressionError) {
  struct Case {
    const char* name;
    Int32 kind, width, height;
    // Passed to the sink as its limit. Zero leaves the compressor without room for its output,
    // while 1 << 20 is far more than these small images need.
    int drains;
  } cases[] = {{"unknown colour kind", 7, 4, 4, 1 << 20},
               {"empty image", 0, 0, 4, 1 << 20},
               {"output without space", 0, 16, 16, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The largest case reads 16 rows of 64 bytes, exactly these 1024, so no failure here comes
    // from missing input.
    ChunkSource src({std::string(1024, 'a')});
    FilterReader reader(src);
    CollectSink sink(64, c.drains);
    try {
      JPEGCompress(sink, reader, c.height, c.width, 64, c.kind, 0, 8, 50, false);
      FAIL() << "no exception";
    } catch (const Common::Exception& e) {
      // All causes end in the same fixed error, so callers can't tell a bad colour kind from a
      // full output by its text.
      EXPECT_STREQ(e.GetMessage(), "An error encountered during JPEG compression");
      EXPECT_STREQ(e.GetCondition(), "!err");
      EXPECT_STREQ(e.GetFunction(), "JPEGCompress");
      EXPECT_STREQ(e.GetFileName(), "JPEGCompress");
    }
  }
}

}  // namespace
}  // namespace Filters
}  // namespace zel
