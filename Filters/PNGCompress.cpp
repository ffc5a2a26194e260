#include "Filters/PNGCompress.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "Common/Exception.h"
#include "Filters/DeflateWhole.h"
#include "Filters/ZeroRunDeflate.h"

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#endif

namespace zel {
namespace Filters {

namespace {
constexpr const char* kSource = "Filters/PNGCompress";

// A failing write must not unwind through libpng: it becomes a PNG error.
void WriteData(png_structp png, png_bytep data, png_size_t n) {
  bool failed = false;
  try {
    static_cast<FilterWriter*>(png_get_io_ptr(png))->WriteBuffer(data, n);
  } catch (...) {
    failed = true;
  }
  if (failed) png_error(png, "write failed");
}
void FlushData(png_structp) {}
void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

int ColorType(Int32 kind) {
  switch (kind) {
    case 1: return PNG_COLOR_TYPE_GRAY_ALPHA;
    case 2: return PNG_COLOR_TYPE_RGB;
    case 3: return PNG_COLOR_TYPE_RGB_ALPHA;
    case 4: return PNG_COLOR_TYPE_PALETTE;
    default: return PNG_COLOR_TYPE_GRAY;
  }
}

// Whether at most one in 16 of the 8-byte groups of two rows differ (a
// trailing part shorter than a group counts as one group).
bool NearlyEqualRows(const Byte* a, const Byte* b, std::size_t n) {
  const std::size_t groups = n / 8;
  std::size_t differing = 0;
  for (std::size_t i = 0; i < groups; ++i) {
    std::uint64_t x, y;
    std::memcpy(&x, a + 8 * i, 8);
    std::memcpy(&y, b + 8 * i, 8);
    differing += x != y;
  }
  if (std::memcmp(a + 8 * groups, b + 8 * groups, n - 8 * groups) != 0) ++differing;
  return differing * 16 <= groups + 1;
}

// Unfiltered rows up to this many bytes are deflated in one call.
constexpr UInt64 kWholeDeflateBytes = UInt64{192} << 20;

void PutUInt32(std::vector<Byte>& out, UInt32 v) {
  const Byte b[4] = {static_cast<Byte>(v >> 24), static_cast<Byte>(v >> 16), static_cast<Byte>(v >> 8),
                     static_cast<Byte>(v)};
  out.insert(out.end(), b, b + 4);
}

void PutChunk(std::vector<Byte>& out, const char* type, const Byte* data, UInt32 size) {
  PutUInt32(out, size);
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  if (size) out.insert(out.end(), data, data + size);
  PutUInt32(out, static_cast<UInt32>(crc32(0L, out.data() + start, static_cast<uInt>(size + 4))));
}

// The standard's Paeth predictor: of the left, upper and upper-left
// neighbours, the one nearest to left + upper - upper-left (ties in that
// order).
inline int PaethPredictor(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The Up filter of a row: each byte less the byte above it.
void UpFilterRow(const Byte* row, const Byte* above, Byte* out, std::size_t n) noexcept {
  std::size_t i = 0;
#if defined(__x86_64__) || defined(__i386__)
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_sub_epi8(x, b));
  }
#endif
  for (; i < n; ++i) out[i] = static_cast<Byte>(row[i] - above[i]);
}

// The Paeth filter of a row: each byte less the predictor of its left,
// upper and upper-left bytes, `bpp` bytes apart; bytes of the first pixel
// have no left neighbours (zero) and so take the upper byte.
void PaethFilterRow(const Byte* row, const Byte* above, Byte* out, std::size_t n, std::size_t bpp) noexcept {
  const std::size_t lead = std::min(bpp, n);
  UpFilterRow(row, above, out, lead);
  std::size_t i = lead;
#if defined(__x86_64__) || defined(__i386__)
  // Sixteen bytes at a time in 16-bit lanes: every predictor depends only
  // on the unfiltered rows, so the lanes are independent.
  const __m128i zero = _mm_setzero_si128();
  const auto predict = [&zero](__m128i a, __m128i b, __m128i c) {
    const __m128i db = _mm_sub_epi16(b, c), da = _mm_sub_epi16(a, c);
    const __m128i dc = _mm_add_epi16(db, da);
    const __m128i pa = _mm_max_epi16(db, _mm_sub_epi16(zero, db));
    const __m128i pb = _mm_max_epi16(da, _mm_sub_epi16(zero, da));
    const __m128i pc = _mm_max_epi16(dc, _mm_sub_epi16(zero, dc));
    // a where pa <= pb and pa <= pc; else b where pb <= pc; else c.
    const __m128i not_a = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    const __m128i not_b = _mm_cmpgt_epi16(pb, pc);
    const __m128i b_or_c = _mm_or_si128(_mm_andnot_si128(not_b, b), _mm_and_si128(not_b, c));
    return _mm_or_si128(_mm_andnot_si128(not_a, a), _mm_and_si128(not_a, b_or_c));
  };
  for (; i + 16 <= n; i += 16) {
    const auto load = [](const Byte* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const __m128i a = load(row + i - bpp), b = load(above + i), c = load(above + i - bpp);
    const __m128i lo = predict(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero));
    const __m128i hi = predict(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero));
    // The predictors are bytes again; the difference wraps modulo 256.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_sub_epi8(load(row + i), _mm_packus_epi16(lo, hi)));
  }
#endif
  for (; i < n; ++i) out[i] = static_cast<Byte>(row[i] - PaethPredictor(row[i - bpp], above[i], above[i - bpp]));
}

// Reads the rows of `source` into `out` as PNG image data (a filter byte,
// then `png_row` bytes, per row), each filtered as libpng's Paeth-or-Up
// choice below does: Up where a row (nearly) repeats the one above, Paeth
// elsewhere, the first row included (its upper neighbours are zero).
void FilterRowsPaethOrUp(PNGRowSource& source, Byte* out, Int32 height, std::size_t png_row,
                         std::size_t row_bytes, std::size_t bpp) {
  std::vector<Byte> rows(2 * std::max(row_bytes, png_row), 0);
  Byte* row = rows.data();
  Byte* above = rows.data() + std::max(row_bytes, png_row);  // zeros before the first row
  for (Int32 y = 0; y < height; ++y) {
    source.GetRow(y, row, static_cast<UInt64>(row_bytes));
    if (row_bytes < png_row) std::memset(row + row_bytes, 0, png_row - row_bytes);
    Byte* d = out + static_cast<std::size_t>(y) * (png_row + 1);
    if (y > 0 && NearlyEqualRows(row, above, png_row)) {
      d[0] = 2;
      UpFilterRow(row, above, d + 1, png_row);
    } else {
      d[0] = 4;
      PaethFilterRow(row, above, d + 1, png_row, bpp);
    }
    std::swap(row, above);
  }
}

// Rows of a grey or RGB image (with or without alpha), unfiltered or with
// the Paeth-or-Up choice, deflated in one call over all of them: about
// twice as fast as zlib's stream at the same level, and smaller. False
// (nothing written) when the image does not qualify or is too large to hold
// whole; the caller then uses libpng.
bool WriteWholeDeflated(FilterWriter& dest, PNGRowSource& source, Int32 height, Int32 width, Int32 row_bytes,
                        Int32 kind, double dpi, Int32 bit_depth, Int32 level, bool paeth_or_up) {
  if (kind == 4) return false;
  if (paeth_or_up && bit_depth != 8 && bit_depth != 16) return false;
  const int type = ColorType(kind);
  const UInt64 channels = type == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : type == PNG_COLOR_TYPE_RGB ? 3
                          : type == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : 1;
  const bool depth_ok = bit_depth == 8 || bit_depth == 16 ||
                        (type == PNG_COLOR_TYPE_GRAY && (bit_depth == 1 || bit_depth == 2 || bit_depth == 4));
  if (!depth_ok) return false;
  const UInt64 png_row = (static_cast<UInt64>(width) * channels * static_cast<UInt64>(bit_depth) + 7) / 8;
  const UInt64 total = (png_row + 1) * static_cast<UInt64>(height);
  if (total > kWholeDeflateBytes) return false;
  // Every byte of the rows is written below, so they need no clearing;
  // source rows that fit go straight into place.
  std::unique_ptr<Byte[]> own_rows;
  Byte* const rows = KeptStorage(kPngFilteredRows, static_cast<std::size_t>(total), own_rows);
  const bool direct = static_cast<UInt64>(row_bytes) <= png_row;
  std::vector<Byte> row(direct ? 0 : static_cast<std::size_t>(row_bytes));
  const std::size_t copy = static_cast<std::size_t>(std::min<UInt64>(png_row, static_cast<UInt64>(row_bytes)));
  if (paeth_or_up) {
    FilterRowsPaethOrUp(source, rows, height, static_cast<std::size_t>(png_row),
                        static_cast<std::size_t>(row_bytes), static_cast<std::size_t>(channels * bit_depth / 8));
  }
  for (Int32 y = 0; y < height && !paeth_or_up; ++y) {
    Byte* d = rows + static_cast<std::size_t>(y) * (png_row + 1);
    d[0] = 0;
    if (direct) {
      source.GetRow(y, d + 1, static_cast<UInt64>(row_bytes));
    } else {
      source.GetRow(y, row.data(), static_cast<UInt64>(row_bytes));
      std::memcpy(d + 1, row.data(), copy);
    }
    if (copy < png_row) std::memset(d + 1 + copy, 0, static_cast<std::size_t>(png_row - copy));
  }
  // At the fast levels, Paeth-or-Up rows that lie mostly in zero runs
  // (masks, scans, flat drawings) take the zero-run encoder, several times
  // faster for a few per cent of size.
  const bool zero_runs = paeth_or_up && level >= 1 && level <= 2 && total < (UInt64{1} << 31) &&
                         MostlyZeroRuns(rows, static_cast<std::size_t>(png_row + 1), static_cast<UInt32>(height),
                                        nullptr);
  const std::vector<Byte> z = zero_runs ? DeflateZeroRuns(rows, total) : DeflateWhole(rows, total, level);
  own_rows.reset();

  std::vector<Byte> out;
  out.reserve(z.size() + z.size() / 65536 * 12 + 128);
  static const Byte kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.insert(out.end(), kSignature, kSignature + 8);
  std::vector<Byte> header;
  PutUInt32(header, static_cast<UInt32>(width));
  PutUInt32(header, static_cast<UInt32>(height));
  header.push_back(static_cast<Byte>(bit_depth));
  header.push_back(static_cast<Byte>(type));
  header.insert(header.end(), {0, 0, 0});  // deflate, adaptive filters, no interlace
  PutChunk(out, "IHDR", header.data(), 13);
  if (dpi > 0) {
    const UInt32 ppm = static_cast<UInt32>(39.37 * dpi + 0.5);
    std::vector<Byte> phys;
    PutUInt32(phys, ppm);
    PutUInt32(phys, ppm);
    phys.push_back(1);  // per metre
    PutChunk(out, "pHYs", phys.data(), 9);
  }
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  for (std::size_t at = 0; at < z.size(); at += kChunk)
    PutChunk(out, "IDAT", z.data() + at, static_cast<UInt32>(std::min(kChunk, z.size() - at)));
  PutChunk(out, "IEND", nullptr, 0);
  dest.WriteBuffer(out.data(), out.size());
  return true;
}

// The libpng calls, free of objects with destructors, since errors leave
// them through longjmp.
// The rows of a filter reader; a short source gives zero bytes.
class ReaderRows final : public PNGRowSource {
 public:
  explicit ReaderRows(FilterReader& source) noexcept : m_source(source) {}
  void GetRow(Int32, Byte* row, UInt64 row_bytes) override {
    const std::size_t got = m_source.Read(row, row_bytes);
    for (std::size_t i = got; i < row_bytes; ++i) row[i] = 0;
  }

 private:
  FilterReader& m_source;
};

[[gnu::noinline]] void WritePng(png_structp png, png_infop info, FilterWriter& dest, PNGRowSource& source,
                                Int32 height, Int32 width, Int32 kind, double dpi, Int32 bit_depth,
                                const Byte* palette, const Byte* transparency, Int32 palette_entries, Int32 level,
                                Int32 row_filters, Byte* row, Byte* previous, UInt64 row_bytes) {
  png_set_write_fn(png, &dest, WriteData, FlushData);
  if (level >= 0) png_set_compression_level(png, level > 9 ? 9 : level);
  // Fast levels filter rows with Paeth, except that a row (nearly) equal to
  // the one above is filtered with Up: where a row repeats the one above
  // both give zeros, and Up costs far less to compute. Both filters are
  // named here so that libpng keeps the buffers for either.
  const bool unfiltered = row_filters == kPNGNoFilter;
  const bool paeth = !unfiltered && (row_filters == kPNGPaethOrUp || (level >= 1 && level <= 3)) &&
                     bit_depth >= 8 && kind != 4 && previous;
  if (paeth) png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP | PNG_FILTER_PAETH);
  // Without filters libpng compresses with zlib's default strategy.
  if (unfiltered) png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bit_depth,
               ColorType(kind), PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (kind == 4 && palette && palette_entries > 0) {
    png_color colors[256];
    const int n = palette_entries > 256 ? 256 : palette_entries;
    for (int i = 0; i < n; ++i) colors[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
    png_set_PLTE(png, info, colors, n);
    if (transparency) png_set_tRNS(png, info, transparency, n, nullptr);
  }
  if (dpi > 0) {
    const png_uint_32 ppm = static_cast<png_uint_32>(39.37 * dpi + 0.5);
    png_set_pHYs(png, info, ppm, ppm, PNG_RESOLUTION_METER);
  }
  png_write_info(png, info);
  for (Int32 y = 0; y < height; ++y) {
    source.GetRow(y, row, row_bytes);
    if (paeth) {
      const bool repeated = y > 0 && NearlyEqualRows(row, previous, row_bytes);
      png_set_filter(png, PNG_FILTER_TYPE_BASE, repeated ? PNG_FILTER_UP : PNG_FILTER_PAETH);
    }
    png_write_row(png, row);
    if (paeth) std::swap(row, previous);
  }
  png_write_end(png, info);
}

// libpng's errors land here, above the frame that writes, so that no
// variable changed after setjmp is read after the jump.
bool Encode(png_structp png, png_infop info, FilterWriter& dest, PNGRowSource& source, Int32 height,
            Int32 width, Int32 kind, double dpi, Int32 bit_depth, const Byte* palette, const Byte* transparency,
            Int32 palette_entries, Int32 level, Int32 row_filters, Byte* row, Byte* previous, UInt64 row_bytes) {
  if (setjmp(png_jmpbuf(png))) return false;
  WritePng(png, info, dest, source, height, width, kind, dpi, bit_depth, palette, transparency, palette_entries,
           level, row_filters, row, previous, row_bytes);
  return true;
}
}  // namespace

void PNGCompress(FilterWriter& dest, FilterReader& source, Int32 height, Int32 width, Int32 row_bytes,
                 Int32 kind, double dpi, Int32 bit_depth, const Byte* palette, const Byte* transparency,
                 Int32 palette_entries, Int32 level, Int32 row_filters) {
  ReaderRows rows(source);
  PNGCompress(dest, rows, height, width, row_bytes, kind, dpi, bit_depth, palette, transparency, palette_entries,
              level, row_filters);
}

void PNGCompress(FilterWriter& dest, PNGRowSource& source, Int32 height, Int32 width, Int32 row_bytes, Int32 kind,
                 double dpi, Int32 bit_depth, const Byte* palette, const Byte* transparency,
                 Int32 palette_entries, Int32 level, Int32 row_filters) {
  ZEL_VERIFY_AT(width > 0 && height > 0 && row_bytes > 0, __LINE__, kSource, "PNGCompress", "Bad image size");
  if (row_filters == kPNGNoFilter || row_filters == kPNGPaethOrUp) {
    bool written = false;
    try {
      written = WriteWholeDeflated(dest, source, height, width, row_bytes, kind, dpi, bit_depth, level,
                                   row_filters == kPNGPaethOrUp);
    } catch (...) {
      // As below: a failing source is a failure of the encoding.
      throw Common::Exception("false", __LINE__, kSource, "PNGCompress", "Error in PNG module");
    }
    if (written) {
      dest.FlushAll();
      return;
    }
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
  if (!png) throw Common::Exception("png_ptr", __LINE__, kSource, "PNGCompress", "Failed to initialize PNG module");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw Common::Exception("false", __LINE__, kSource, "PNGCompress", "Error in PNG module");
  }
  bool ok = false;
  try {
    std::vector<Byte> rows(2 * static_cast<std::size_t>(row_bytes));
    ok = Encode(png, info, dest, source, height, width, kind, dpi, bit_depth, palette, transparency,
                palette_entries, level, row_filters, rows.data(), rows.data() + row_bytes,
                static_cast<UInt64>(row_bytes));
  } catch (...) {
    // The source failed between rows: whatever it was, it is a failure of
    // the encoding, reported as the library's own.
    ok = false;
  }
  png_destroy_write_struct(&png, &info);
  if (!ok) throw Common::Exception("false", __LINE__, kSource, "PNGCompress", "Error in PNG module");
  dest.FlushAll();
}

void PNGUpFilterRow(const Byte* row, const Byte* above, Byte* out, std::size_t n) noexcept {
  UpFilterRow(row, above, out, n);
}

void PNGPaethFilterRow(const Byte* row, const Byte* above, Byte* out, std::size_t n, std::size_t bpp) noexcept {
  PaethFilterRow(row, above, out, n, bpp);
}

UInt64 PNGFilteredRowCost(const Byte* row, std::size_t n) noexcept {
  UInt64 sum = 0;
  std::size_t i = 0;
#if defined(__x86_64__)
  // min(b, -b) as unsigned bytes is the distance from zero; the sums of
  // absolute differences to zero add sixteen of them a step.
  const __m128i zero = _mm_setzero_si128();
  __m128i acc = zero;
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    acc = _mm_add_epi64(acc, _mm_sad_epu8(_mm_min_epu8(v, _mm_sub_epi8(zero, v)), zero));
  }
  sum = static_cast<UInt64>(_mm_cvtsi128_si64(acc)) +
        static_cast<UInt64>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(acc, acc)));
#endif
  for (; i < n; ++i) sum += row[i] < 128 ? row[i] : 256 - row[i];
  return sum;
}

}  // namespace Filters
}  // namespace zel
