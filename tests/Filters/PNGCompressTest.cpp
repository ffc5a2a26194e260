// PNG files written from raw rows: the pixels come back at every level, and
// the fast levels give rows of full samples the Paeth filter, or the Up
// filter where a row (nearly) repeats the one above.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "Filters/PNGCompress.h"
#include "support/ChunkFilters.h"

using namespace zel;
using namespace zel::Filters;

namespace {

// The four pixel kinds the encoder takes, with their channels and the
// matching libpng read format.
struct PixelKind {
  Int32 kind, channels;
  png_uint_32 format;
};
const PixelKind kPixelKinds[] = {{0, 1, PNG_FORMAT_GRAY}, {1, 2, PNG_FORMAT_GA}, {2, 3, PNG_FORMAT_RGB},
                                 {3, 4, PNG_FORMAT_RGBA}};

std::string Compress(const std::vector<Byte>& rows, Int32 height, Int32 width, Int32 channels, Int32 kind,
                     Int32 level, Int32 row_filters = kPNGLibraryFilters) {
  ExtBufInputFilter in(rows.data(), rows.size());
  FilterReader r(in);
  MemoryFilter out(64, false);
  {
    FilterWriter w(&out);
    PNGCompress(w, r, height, width, width * channels, kind, 0, 8, nullptr, nullptr, 0, level, row_filters);
  }
  return std::string(reinterpret_cast<const char*>(out.GetBufferStart()), static_cast<std::size_t>(out.Count()));
}

// The data of the first chunk of the given type, or "<none>".
std::string Chunk(const std::string& png, const char* type) {
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::size_t n = (static_cast<Byte>(png[at]) << 24) | (static_cast<Byte>(png[at + 1]) << 16) |
                          (static_cast<Byte>(png[at + 2]) << 8) | static_cast<Byte>(png[at + 3]);
    if (png.compare(at + 4, 4, type) == 0) return png.substr(at + 8, n);
    at += n + 12;
  }
  return "<none>";
}

std::vector<Byte> Decode(const std::string& png, png_uint_32 format) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, png.data(), png.size())) return {};
  img.format = format;
  std::vector<Byte> pixels(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, pixels.data(), 0, nullptr)) return {};
  return pixels;
}

// The IDAT chunks' bytes, joined: the compressed image data.
std::string IdatBytes(const std::string& png) {
  std::string idat;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::size_t n = (static_cast<Byte>(png[at]) << 24) | (static_cast<Byte>(png[at + 1]) << 16) |
                          (static_cast<Byte>(png[at + 2]) << 8) | static_cast<Byte>(png[at + 3]);
    if (png.compare(at + 4, 4, "IDAT") == 0) idat += png.substr(at + 8, n);
    at += n + 12;
  }
  return idat;
}

// The filter byte in front of each row of the image data.
std::vector<int> RowFilters(const std::string& png, std::size_t row_bytes, int rows) {
  const std::string idat = IdatBytes(png);
  std::vector<Byte> raw((row_bytes + 1) * rows);
  uLongf size = raw.size();
  if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(idat.data()), idat.size()) != Z_OK) return {};
  std::vector<int> filters;
  for (int y = 0; y < rows; ++y) filters.push_back(raw[y * (row_bytes + 1)]);
  return filters;
}

TEST(PNGCompress, PixelsAtEveryLevelAndPaethRowsAtTheFastOnes) {
  const Int32 width = 37, height = 9;
  for (const PixelKind& c : kPixelKinds) {
    std::vector<Byte> rows(static_cast<std::size_t>(width * height * c.channels));
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<Byte>((i * 7 + (i / 5) * (i % 3)) & 255);
    for (Int32 level : {-1, 0, 1, 3, 6, 9}) {
      SCOPED_TRACE(testing::Message() << "kind " << c.kind << " level " << level);
      const std::string png = Compress(rows, height, width, c.channels, c.kind, level);
      EXPECT_EQ(Decode(png, c.format), rows);
      const std::vector<int> filters = RowFilters(png, static_cast<std::size_t>(width * c.channels), height);
      ASSERT_EQ(filters.size(), static_cast<std::size_t>(height));
      if (level >= 1 && level <= 3)
        EXPECT_EQ(filters, std::vector<int>(height, 4));
    }
  }
}

// Rows of 150 bytes: 18 groups of 8 and 6 bytes more. A row that repeats
// the one above, or differs from it in one group, takes Up; a row with two
// differing groups, or the first row, takes Paeth.
TEST(PNGCompress, RepeatedRowsTakeTheUpFilter) {
  const Int32 width = 50, channels = 3;
  const std::size_t row = width * channels;
  std::vector<Byte> first(row);
  for (std::size_t i = 0; i < row; ++i) first[i] = static_cast<Byte>((i * 37 + 11) & 255);
  // Each row is made from the one above.
  std::vector<std::vector<Byte>> rows(6, first);
  rows[2][5] ^= 1;  // one group differs
  rows[3] = rows[2];
  rows[3][147] ^= 1;  // the short tail differs
  rows[4] = rows[3];
  rows[4][0] ^= 1;  // two groups differ
  rows[4][100] ^= 1;
  for (Byte& b : rows[5]) b ^= 0x55;  // all differ
  std::vector<Byte> image;
  for (const std::vector<Byte>& r : rows) image.insert(image.end(), r.begin(), r.end());
  const std::string png = Compress(image, 6, width, channels, 2, 3);
  EXPECT_EQ(Decode(png, PNG_FORMAT_RGB), image);
  EXPECT_EQ(RowFilters(png, row, 6), (std::vector<int>{4, 2, 2, 2, 4, 4}));
  // Asked for, the same choice is made at the default level.
  const std::string by_default = Compress(image, 6, width, channels, 2, -1, kPNGPaethOrUp);
  EXPECT_EQ(Decode(by_default, PNG_FORMAT_RGB), image);
  EXPECT_EQ(RowFilters(by_default, row, 6), (std::vector<int>{4, 2, 2, 2, 4, 4}));
}

// Unfiltered, every row keeps filter 0 at every level (the fast levels
// would otherwise choose Paeth), with zlib's default strategy, and the
// pixels come back.
TEST(PNGCompress, UnfilteredRowsAtEveryLevel) {
  const Int32 width = 23, height = 7, channels = 3;
  std::vector<Byte> rows(static_cast<std::size_t>(width * height * channels));
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<Byte>((i * 13 + i / 9) & 255);
  for (Int32 level : {-1, 1, 6, 9}) {
    SCOPED_TRACE(testing::Message() << "level " << level);
    const std::string png = Compress(rows, height, width, channels, 2, level, kPNGNoFilter);
    EXPECT_EQ(Decode(png, PNG_FORMAT_RGB), rows);
    EXPECT_EQ(RowFilters(png, static_cast<std::size_t>(width * channels), height), std::vector<int>(height, 0));
  }
}

}  // namespace

namespace {

std::string CompressWith(Int32 kind, double dpi, const Byte* palette, const Byte* transparency, Int32 entries) {
  const std::vector<Byte> rows = {0, 1, 2, 1};
  ExtBufInputFilter in(rows.data(), rows.size());
  FilterReader r(in);
  MemoryFilter out(64, false);
  {
    FilterWriter w(&out);
    PNGCompress(w, r, 2, 2, 2, kind, dpi, 8, palette, transparency, entries, 1);
  }
  return std::string(reinterpret_cast<const char*>(out.GetBufferStart()), static_cast<std::size_t>(out.Count()));
}

}  // namespace

// Resolution in pixels per metre at 39.37 per inch; without a resolution
// no chunk is written, since a zero resolution means nothing to a reader.
TEST(PNGCompress, ResolutionChunk) {
  struct Case {
    double dpi;
    std::string phys;
  } cases[] = {
      {96, std::string("\0\0\x0E\xC4\0\0\x0E\xC4\x01", 9)},   // 3780
      {300, std::string("\0\0\x2E\x23\0\0\x2E\x23\x01", 9)},  // 11811
      {50, std::string("\0\0\x07\xB0\0\0\x07\xB0\x01", 9)},   // 1968: 39.37 x 50 lies just below 1968.5
      {0, "<none>"},
      {-5, "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    EXPECT_EQ(Chunk(CompressWith(0, c.dpi, nullptr, nullptr, 0), "pHYs"), c.phys);
  }
}

TEST(PNGCompress, PaletteWithTransparency) {
  const Byte palette[9] = {255, 0, 0, 0, 255, 0, 0, 0, 255};
  const Byte alpha[3] = {0, 128, 255};
  const std::string png = CompressWith(4, 0, palette, alpha, 3);
  EXPECT_EQ(Chunk(png, "PLTE"), std::string(reinterpret_cast<const char*>(palette), 9));
  EXPECT_EQ(Chunk(png, "tRNS"), std::string("\0\x80\xFF", 3));
  EXPECT_EQ(Decode(png, PNG_FORMAT_RGBA), (std::vector<Byte>{255, 0, 0, 0, 0, 255, 0, 128, 0, 0, 255, 255, 0, 255, 0, 128}));
  EXPECT_EQ(Chunk(CompressWith(4, 0, palette, nullptr, 3), "tRNS"), "<none>");
}

// A source that delivers one chunk and then fails.
class FailingSource : public testing_support::ChunkSource {
 public:
  using ChunkSource::ChunkSource;
  UInt64 Process() override {
    if (m_process_calls >= 1) throw std::runtime_error("disk gone");
    return ChunkSource::Process();
  }
};

TEST(PNGCompress, AFailingSourceIsAnErrorOfTheEncoder) {
  FailingSource in({std::string(6, '\x10')});
  FilterReader r(in);
  MemoryFilter out(64, false);
  FilterWriter w(&out);
  try {
    PNGCompress(w, r, 4, 2, 6, 2, 0, 8, nullptr, nullptr, 0, 1);
    ADD_FAILURE() << "no exception";
  } catch (const Common::Exception& e) {
    EXPECT_STREQ(e.GetMessage(), "Error in PNG module");
  }
}

namespace {

std::string CompressUnfiltered(const std::vector<Byte>& rows, Int32 height, Int32 width, Int32 row_bytes,
                               Int32 kind, Int32 bit_depth, double dpi, const Byte* palette = nullptr,
                               Int32 entries = 0) {
  ExtBufInputFilter in(rows.data(), rows.size());
  FilterReader r(in);
  MemoryFilter out(64, false);
  {
    FilterWriter w(&out);
    PNGCompress(w, r, height, width, row_bytes, kind, dpi, bit_depth, palette, nullptr, entries, -1, kPNGNoFilter);
  }
  return std::string(reinterpret_cast<const char*>(out.GetBufferStart()), static_cast<std::size_t>(out.Count()));
}

}  // namespace

// Unfiltered rows of every kind and depth come back as they went in,
// whether deflated whole or through libpng (palettes), and keep their
// resolution; rows longer than the image's take only their first bytes.
TEST(PNGCompress, UnfilteredKindsAndDepthsComeBack) {
  const Byte palette[6] = {255, 0, 0, 0, 0, 255};
  struct Case {
    const char* name;
    Int32 kind, depth, width, row_bytes;
    std::vector<Byte> rows;  // two rows of row_bytes
    png_uint_32 format;
    std::vector<Byte> pixels;
  } cases[] = {
      {"grey", 0, 8, 3, 3, {0, 128, 255, 10, 20, 30}, PNG_FORMAT_GRAY, {0, 128, 255, 10, 20, 30}},
      {"grey with a padded stride", 0, 8, 2, 4, {1, 2, 99, 99, 3, 4, 99, 99}, PNG_FORMAT_GRAY, {1, 2, 3, 4}},
      {"grey and alpha", 1, 8, 1, 2, {50, 255, 60, 0}, PNG_FORMAT_GA, {50, 255, 60, 0}},
      {"rgb", 2, 8, 1, 3, {1, 2, 3, 4, 5, 6}, PNG_FORMAT_RGB, {1, 2, 3, 4, 5, 6}},
      {"rgba", 3, 8, 1, 4, {1, 2, 3, 4, 5, 6, 7, 8}, PNG_FORMAT_RGBA, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"one-bit grey", 0, 1, 8, 1, {0xF0, 0x0F}, PNG_FORMAT_GRAY,
       {255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255}},
      {"palette", 4, 8, 2, 2, {0, 1, 1, 0}, PNG_FORMAT_RGB, {255, 0, 0, 0, 0, 255, 0, 0, 255, 255, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string png = CompressUnfiltered(c.rows, 2, c.width, c.row_bytes, c.kind, c.depth, 96, palette, 2);
    EXPECT_EQ(Decode(png, c.format), c.pixels);
    EXPECT_EQ(Chunk(png, "pHYs"), std::string("\0\0\x0E\xC4\0\0\x0E\xC4\x01", 9));
  }
  // No resolution, no chunk; a short source gives zero rows.
  const std::string png = CompressUnfiltered({7, 8, 9}, 2, 3, 3, 0, 8, 0);
  EXPECT_EQ(Chunk(png, "pHYs"), "<none>");
  EXPECT_EQ(Decode(png, PNG_FORMAT_GRAY), (std::vector<Byte>{7, 8, 9, 0, 0, 0}));
}

TEST(PNGCompress, AFailingSourceOfUnfilteredRowsIsAnErrorOfTheEncoder) {
  FailingSource in({std::string(6, '\x10')});
  FilterReader r(in);
  MemoryFilter out(64, false);
  FilterWriter w(&out);
  try {
    PNGCompress(w, r, 4, 2, 6, 2, 0, 8, nullptr, nullptr, 0, -1, kPNGNoFilter);
    ADD_FAILURE() << "no exception";
  } catch (const Common::Exception& e) {
    EXPECT_STREQ(e.GetMessage(), "Error in PNG module");
  }
  EXPECT_EQ(out.Count(), 0u);
}

namespace {

std::string CompressRows(const std::vector<Byte>& rows, Int32 height, Int32 width, Int32 row_bytes, Int32 kind,
                         Int32 bit_depth, Int32 level, Int32 row_filters) {
  ExtBufInputFilter in(rows.data(), rows.size());
  FilterReader r(in);
  MemoryFilter out(64, false);
  {
    FilterWriter w(&out);
    PNGCompress(w, r, height, width, row_bytes, kind, 0, bit_depth, nullptr, nullptr, 0, level, row_filters);
  }
  return std::string(reinterpret_cast<const char*>(out.GetBufferStart()), static_cast<std::size_t>(out.Count()));
}

// The inflated image data: each row's filter byte and filtered samples.
std::string ImageData(const std::string& png, std::size_t size) {
  const std::string idat = IdatBytes(png);
  std::string raw(size + 1, '\0');
  uLongf got = raw.size();
  if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &got, reinterpret_cast<const Bytef*>(idat.data()),
                 idat.size()) != Z_OK)
    return "<bad>";
  raw.resize(got);
  return raw;
}

}  // namespace

// Asked for explicitly, the Paeth-or-Up rows are filtered in memory and
// deflated whole: the image data is byte for byte what libpng's filtering
// makes of the same rows at a fast level (first row Paeth, repeated rows
// Up), at every level, for every kind at 8 and 16 bits, and the pixels come
// back, at widths around the sixteen-byte steps of the filter; a padded
// stride keeps only each row's own bytes.
TEST(PNGCompress, PaethOrUpRowsDeflatedWholeFilterAsLibpng) {
  const Int32 height = 9;
  for (const PixelKind& c : kPixelKinds) {
    for (Int32 width : {1, 2, 3, 5, 6, 8, 9, 16, 17, 37}) {
      for (Int32 depth : {8, 16}) {
        const Int32 row_bytes = width * c.channels * depth / 8;
        std::vector<Byte> rows(static_cast<std::size_t>(row_bytes * height));
        // Differences of every size, so that each of the three predictors
        // wins somewhere.
        UInt32 seed = 12345;
        for (std::size_t i = 0; i < rows.size(); ++i) {
          seed = seed * 1103515245u + 12345u;
          rows[i] = static_cast<Byte>((i % 3 == 0) ? (seed >> 16) : (i * 7 + (i / 5) * (i % 3)));
        }
        // Rows 3 and 6 repeat the rows above them.
        for (Int32 y : {3, 6})
          std::copy(rows.begin() + (y - 1) * row_bytes, rows.begin() + y * row_bytes, rows.begin() + y * row_bytes);
        const std::string by_libpng = CompressRows(rows, height, width, row_bytes, c.kind, depth, 1,
                                                   kPNGLibraryFilters);
        const std::string data = ImageData(by_libpng, static_cast<std::size_t>((row_bytes + 1) * height));
        ASSERT_EQ(data.size(), static_cast<std::size_t>((row_bytes + 1) * height));
        for (Int32 level : {-1, 0, 2, 9}) {
          SCOPED_TRACE(testing::Message() << "kind " << c.kind << " width " << width << " depth " << depth << " level "
                                          << level);
          const std::string png = CompressRows(rows, height, width, row_bytes, c.kind, depth, level, kPNGPaethOrUp);
          EXPECT_EQ(png.compare(8, 25, by_libpng, 8, 25), 0) << "header";
          // libpng takes no filter at all for rows one pixel wide.
          if (width > 1) {
            EXPECT_EQ(ImageData(png, data.size()), data);
          }
          EXPECT_EQ(RowFilters(png, static_cast<std::size_t>(row_bytes), height),
                    (std::vector<int>{4, 4, 4, 2, 4, 4, 2, 4, 4}));
          if (depth == 8) {
            EXPECT_EQ(Decode(png, c.format), rows);
          }
        }
      }
    }
  }
  // Two grey pixels a row in rows of four bytes; the source ends early.
  const std::vector<Byte> padded = {10, 20, 99, 98, 10, 20, 97, 96, 30};
  EXPECT_EQ(Decode(CompressRows(padded, 3, 2, 4, 0, 8, 2, kPNGPaethOrUp), PNG_FORMAT_GRAY),
            (std::vector<Byte>{10, 20, 10, 20, 30, 0}));
}

TEST(PNGCompress, AFailingSourceOfPaethOrUpRowsIsAnErrorOfTheEncoder) {
  FailingSource in({std::string(6, '\x10')});
  FilterReader r(in);
  MemoryFilter out(64, false);
  FilterWriter w(&out);
  try {
    PNGCompress(w, r, 4, 2, 6, 2, 0, 8, nullptr, nullptr, 0, 2, kPNGPaethOrUp);
    ADD_FAILURE() << "no exception";
  } catch (const Common::Exception& e) {
    EXPECT_STREQ(e.GetMessage(), "Error in PNG module");
  }
  EXPECT_EQ(out.Count(), 0u);
}

TEST(PNGCompress, FilteredRowCostIsTheSumOfDistancesFromZero) {
  // Every byte value, at every length around the sixteen-byte steps: 0 and
  // 128 (equally far either way) and the bytes next to them.
  std::vector<Byte> all(256);
  for (int i = 0; i < 256; ++i) all[static_cast<size_t>(i)] = static_cast<Byte>(i * 37 + 11);
  for (size_t n = 0; n <= 70; ++n) {
    for (size_t start : {size_t{0}, size_t{100}, size_t{186}}) {
      UInt64 want = 0;
      for (size_t i = 0; i < n; ++i) {
        const int b = all[start + i];
        want += static_cast<UInt64>(b < 128 ? b : 256 - b);
      }
      EXPECT_EQ(PNGFilteredRowCost(all.data() + start, n), want) << n << " from " << start;
    }
  }
  const std::vector<Byte> far(64, 128), near = {0, 1, 255, 127, 129};
  EXPECT_EQ(PNGFilteredRowCost(far.data(), far.size()), 64u * 128u);
  EXPECT_EQ(PNGFilteredRowCost(near.data(), near.size()), 0u + 1 + 1 + 127 + 127);
}

// Mask-like pictures (a few marks on a flat ground) lie mostly in zero runs
// after the Paeth-or-Up filters: at the fast levels their rows take the
// zero-run encoder. Every kind comes back, with the same row filters, and
// the file stays within a few per cent of the general encoder's.
TEST(PNGCompress, MostlyFlatPicturesAtTheFastLevels) {
  const Int32 width = 700, height = 90;
  for (const PixelKind& c : kPixelKinds)
    for (const Int32 level : {1, 2}) {
      SCOPED_TRACE(::testing::Message() << "kind " << c.kind << ", level " << level);
      std::vector<Byte> rows(static_cast<std::size_t>(width * height * c.channels), 255);
      for (Int32 y = 0; y < height; y += 7)
        for (Int32 x = (y * 13) % 50; x < width; x += 97)
          rows[static_cast<std::size_t>((y * width + x) * c.channels)] = static_cast<Byte>(x & 255);
      const std::string png = Compress(rows, height, width, c.channels, c.kind, level, kPNGPaethOrUp);
      EXPECT_EQ(Decode(png, c.format), rows);
      // The zero-run encoder marks its streams as the fastest level's; the
      // general encoder at level 2 does not.
      EXPECT_EQ(IdatBytes(png).substr(0, 2), std::string("\x78\x01", 2));
      // The measure: the general encoder at the default level.
      const std::string general = Compress(rows, height, width, c.channels, c.kind, 6, kPNGPaethOrUp);
      EXPECT_EQ(RowFilters(png, static_cast<std::size_t>(width * c.channels), height),
                RowFilters(general, static_cast<std::size_t>(width * c.channels), height));
      EXPECT_LE(IdatBytes(png).size(), IdatBytes(general).size() * 115 / 100) << "level 6: " << IdatBytes(general).size();
    }
}
