#include "PDF/Optimizer/StripRows.h"

#include "PDF/Render/RowPacking.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Common/PageAdvice.h"
#include "Filters/PNGCompress.h"
#include "PDF/Optimizer/StripDeflate.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zel {
namespace PDF {

void PackStripRow(const Byte* src, const Byte* above, Byte* dst, UInt32 width) noexcept {
  UInt32 x = PackRgbRowWide(src, above, dst, width);
  const Byte* s = src + size_t{x} * 4;
  Byte* d = dst + size_t{x} * 3;
  if (above) {
    const Byte* a = above + size_t{x} * 4;
    for (; x < width; ++x, s += 4, a += 4, d += 3) {
      d[0] = static_cast<Byte>(s[2] - a[2]);
      d[1] = static_cast<Byte>(s[1] - a[1]);
      d[2] = static_cast<Byte>(s[0] - a[0]);
    }
  } else {
    for (; x < width; ++x, s += 4, d += 3) {
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
    }
  }
}

namespace {

// Adds `count` times each of the `n` bytes at `row` to the sums at `col`
// (the caller keeps every sum within its type); with `kSet` the products
// replace the sums instead.
template <bool kSet>
void AddRow(UInt64* col, const Byte* row, size_t n, UInt32 count) noexcept {
  for (size_t i = 0; i < n; ++i) col[i] = (kSet ? 0 : col[i]) + UInt64{row[i]} * count;
}

template <bool kSet>
void AddRow(UInt16* col, const Byte* row, size_t n, UInt32 count) noexcept {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i times = _mm_set1_epi16(static_cast<short>(count));
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    __m128i lo = _mm_unpacklo_epi8(v, zero);
    __m128i hi = _mm_unpackhi_epi8(v, zero);
    if (count != 1) {
      // Products stay below 2^16: the low halves are the whole products.
      lo = _mm_mullo_epi16(lo, times);
      hi = _mm_mullo_epi16(hi, times);
    }
    __m128i* c = reinterpret_cast<__m128i*>(col + i);
    if (!kSet) {
      lo = _mm_add_epi16(_mm_loadu_si128(c), lo);
      hi = _mm_add_epi16(_mm_loadu_si128(c + 1), hi);
    }
    _mm_storeu_si128(c, lo);
    _mm_storeu_si128(c + 1, hi);
  }
#endif
  for (; i < n; ++i) col[i] = static_cast<UInt16>((kSet ? 0 : col[i]) + row[i] * count);
}

// The blue, green and red sums of `n` columns (four sums each) added to
// `b`, `g` and `r`.
void SumColumns(const UInt64* c, UInt32 n, UInt64& b, UInt64& g, UInt64& r) noexcept {
  for (const UInt64* e = c + size_t{n} * 4; c != e; c += 4) {
    b += c[0];
    g += c[1];
    r += c[2];
  }
}

void SumColumns(const UInt16* c, UInt32 n, UInt32& b, UInt32& g, UInt32& r) noexcept {
  UInt32 i = 0;
#if defined(__SSE2__)
  // Two columns a step, widened to 32 bits; the two halves added at the end.
  const __m128i zero = _mm_setzero_si128();
  __m128i even = zero, odd = zero;
  for (; i + 2 <= n; i += 2) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + size_t{i} * 4));
    even = _mm_add_epi32(even, _mm_unpacklo_epi16(v, zero));
    odd = _mm_add_epi32(odd, _mm_unpackhi_epi16(v, zero));
  }
  alignas(16) UInt32 lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), _mm_add_epi32(even, odd));
  b += lanes[0];
  g += lanes[1];
  r += lanes[2];
#endif
  for (; i < n; ++i) {
    b += c[size_t{i} * 4];
    g += c[size_t{i} * 4 + 1];
    r += c[size_t{i} * 4 + 2];
  }
}

// The reduction with per-column sums of type `Sum` (wide enough for f rows
// of 255) and per-cell sums of type `Cell` (for f × f of them): each row of
// cells adds its source rows column by column, a run of equal rows at once,
// then each cell adds its f columns.
template <class Sum, class Cell>
void ReduceCells(const Byte* bgra, UInt32 width, UInt32 rows, UInt32 f, const Byte* same, UInt32 rw, UInt32 rh,
                 Byte* out) {
  const size_t n = size_t{width} * 4;
  std::unique_ptr<Sum[]> col(new Sum[n]);
  for (UInt32 ry = 0; ry < rh; ++ry) {
    const UInt32 y0 = ry * f, y1 = y0 + std::min(rows - y0, f);
    for (UInt32 y = y0; y < y1;) {
      UInt32 run = 1;
      while (same && y + run < y1 && same[y + run]) ++run;
      // The first run of a row of cells sets the sums.
      if (y == y0) AddRow<true>(col.get(), bgra + size_t{y} * n, n, run);
      else AddRow<false>(col.get(), bgra + size_t{y} * n, n, run);
      y += run;
    }
    Byte* dst = out + size_t{ry} * rw * 3;
    for (UInt32 rx = 0; rx < rw; ++rx, dst += 3) {
      const UInt32 x0 = rx * f, x1 = x0 + std::min(width - x0, f);
      Cell b = 0, g = 0, r = 0;
      SumColumns(col.get() + size_t{x0} * 4, x1 - x0, b, g, r);
      const Cell cell = static_cast<Cell>(y1 - y0) * (x1 - x0);
      dst[0] = static_cast<Byte>((r + cell / 2) / cell);
      dst[1] = static_cast<Byte>((g + cell / 2) / cell);
      dst[2] = static_cast<Byte>((b + cell / 2) / cell);
    }
  }
}

}  // namespace

bool PacksInPlaceKeeping(UInt32 width, UInt32 rows, UInt32 keep) noexcept {
  if (keep == 0) return true;
  if (keep >= rows) return false;
  return UInt64{rows} * (1 + UInt64{width} * 3) <= UInt64{rows - keep} * width * 4;
}

void PackFilteredStrip(Byte* bgra, UInt32 width, UInt32 rows, Byte* out, Byte* blank, Byte* row_copies,
                       const Byte* same_as_above) noexcept {
  const size_t src_row = size_t{width} * 4, n = size_t{width} * 3, stride = 1 + n;
  Byte* prev = row_copies;
  Byte* cur = row_copies + n;
  Byte* paeth = row_copies + 2 * n;
  // Paeth is tried on a row after a row it won, and otherwise on every
  // 32nd row: strips of text and rules over paper, where up nearly always
  // wins, are spared most of its cost.
  constexpr UInt32 kPaethTrial = 32;
  bool paeth_won = false;
  UInt32 since_trial = 0;
  // Whether `prev` holds the colours of the row before.
  bool prev_known = false;
  for (UInt32 y = 0; y < rows; ++y) {
    const Byte* src = bgra + size_t{y} * src_row;
    Byte* row_start = out + size_t{y} * stride;
    // The row above is still there, and stays while this row's output is
    // written, always apart, and in place once the output up to this row's
    // end (shorter than the pixels) ends before it. Otherwise each row's
    // pixels are read before its output is written over them.
    const bool above_kept = y > 0 && (out != bgra || (UInt64{y} + 1) * stride <= (UInt64{y} - 1) * src_row);
    if (y == 0) {
      PackStripRow(src, nullptr, prev, width);
      row_start[0] = 0;
      std::memcpy(row_start + 1, prev, n);
      prev_known = true;
      blank[y] = IsBlankFilteredRow(row_start, stride) ? 1 : 0;
      continue;
    }
    if (above_kept &&
        (same_as_above ? same_as_above[y] != 0 : std::memcmp(src, src - src_row, src_row) == 0)) {
      // Colours as the row above (`prev`, if known, holds them as well).
      row_start[0] = 2;
      blank[y] = 1;
      continue;
    }
    const bool trial = paeth_won || ++since_trial >= kPaethTrial;
    if (above_kept && !trial) {
      // Up straight from the two rows of pixels.
      PackStripRow(src, src - src_row, row_start + 1, width);
      row_start[0] = 2;
      prev_known = false;
    } else {
      // Of up and Paeth, the one whose bytes lie nearer to zero: up for
      // rows of text and rules over paper, Paeth for pictures and shading.
      if (!prev_known) PackStripRow(src - src_row, nullptr, prev, width);
      PackStripRow(src, nullptr, cur, width);
      row_start[0] = 2;
      Filters::PNGUpFilterRow(cur, prev, row_start + 1, n);
      if (trial) {
        since_trial = 0;
        Filters::PNGPaethFilterRow(cur, prev, paeth, n, 3);
        paeth_won = Filters::PNGFilteredRowCost(paeth, n) < Filters::PNGFilteredRowCost(row_start + 1, n);
        if (paeth_won) {
          row_start[0] = 4;
          std::memcpy(row_start + 1, paeth, n);
        }
      }
      std::swap(prev, cur);
      prev_known = true;
    }
    // Up rows of zeros: the colours repeat the row above after all.
    blank[y] = IsBlankFilteredRow(row_start, stride) ? 1 : 0;
  }
}

std::vector<Byte> ReduceStripRows(const Byte* bgra, UInt32 width, UInt32 rows, UInt32 f, const Byte* same_as_above,
                                  UInt32& rw, UInt32& rh) {
  if (f == 0) f = 1;
  rw = width / f + (width % f != 0);
  rh = rows / f + (rows % f != 0);
  std::vector<Byte> out(size_t{rw} * rh * 3);
  if (out.empty()) return out;
  // 16-bit column sums hold up to 257 rows of 255.
  if (f <= 257) ReduceCells<UInt16, UInt32>(bgra, width, rows, f, same_as_above, rw, rh, out.data());
  else ReduceCells<UInt64, UInt64>(bgra, width, rows, f, same_as_above, rw, rh, out.data());
  return out;
}

namespace {
// Bands from this size on are put on large pages.
constexpr size_t kLargePageFrom = size_t{4} << 20;
constexpr size_t kLargePage = size_t{2} << 20;
}  // namespace

void BandStorageFree::operator()(Byte* p) const noexcept { std::free(p); }

BandStorage AllocateBandStorage(size_t bytes) {
  if (bytes == 0) return BandStorage();
  void* p = nullptr;
  if (bytes >= kLargePageFrom && bytes <= SIZE_MAX - kLargePage) {
    // Whole large pages: the tail of the last one is cleared by the kernel
    // either way.
    const size_t whole = (bytes + kLargePage - 1) & ~(kLargePage - 1);
    if (posix_memalign(&p, kLargePage, whole) != 0) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    Common::AdviseWholePages(p, whole, MADV_HUGEPAGE);
#endif
  } else {
    p = std::malloc(bytes);
    if (p == nullptr) throw std::bad_alloc();
  }
  return BandStorage(static_cast<Byte*>(p));
}

Byte* PaperBuffer::Prepare(size_t bytes) {
  if (bytes > m_size) {
    m_data.reset();
    m_size = 0;
    m_white = 0;
    m_data = AllocateBandStorage(bytes);
    m_size = bytes;
  }
  if (m_white < bytes) {
    std::memset(m_data.get() + m_white, 255, bytes - m_white);
    m_white = bytes;
  }
  return m_data.get();
}

Byte* PaperBuffer::PrepareAround(UInt32 width, UInt32 rows, UInt32 x0, UInt32 y0, UInt32 x1, UInt32 y1) {
  const size_t row = size_t{width} * 4;
  x1 = x1 < width ? x1 : width;
  y1 = y1 < rows ? y1 : rows;
  if (x0 >= x1 || y0 >= y1) return Prepare(row * rows);
  // What is white already stays; the rest is cleared around the rectangle.
  size_t known = m_white;
  if (row * rows > m_size) {
    m_data.reset();
    m_size = 0;
    m_data = AllocateBandStorage(row * rows);
    m_size = row * rows;
    known = 0;
  }
  Byte* data = m_data.get();
  m_white = 0;
  auto clear = [&](size_t from, size_t to) {
    if (from < known) from = known < to ? known : to;
    if (from < to) std::memset(data + from, 255, to - from);
  };
  clear(0, row * y0);
  for (UInt32 y = y0; y < y1; ++y) {
    clear(row * y, row * y + size_t{x0} * 4);
    clear(row * y + size_t{x1} * 4, row * (y + 1));
  }
  clear(row * y1, row * rows);
  return data;
}

Byte* ScratchBytes::Get(size_t bytes) {
  if (bytes > m_size) {
    m_data.reset();
    m_size = 0;
    m_data.reset(new Byte[bytes]);
    m_size = bytes;
  }
  return m_data.get();
}

}  // namespace PDF
}  // namespace zel
