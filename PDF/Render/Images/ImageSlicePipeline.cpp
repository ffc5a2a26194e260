#include "PDF/Render/Images/ImageSlicePipeline.h"

#include <oneapi/tbb/parallel_pipeline.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "PDF/Render/Images/ImagePipelineStage.h"

namespace zel {
namespace PDF {

namespace {

// About this many source bytes per slice.
constexpr Int64 kSliceBytes = Int64{1} << 21;

struct Slice {
  Int64 first_row = 0;
  Int64 rows = 0;
  // Every row of the slice reads as `fill` (data ended or failed).
  bool uniform = false;
  Byte fill = 255;
  std::vector<Byte> raw;
  // The leading bytes of `raw` read from an opaque source: premultiplying
  // leaves their pixels as they are.
  size_t opaque_bytes = 0;
  std::vector<UInt32> sums;  // per row of sums: reduced width × channels
  // Source rows each row of sums adds up (rows of one box row summed down
  // first), and the column sums they are made from.
  std::vector<Int64> group_rows;
  std::vector<UInt16> columns;
  // Handed from stage to stage (and back to the input for reuse) with
  // release and acquire, so the hand-over is visible to any checker, not
  // only inside the pipeline library.
  std::atomic<UInt32> handover{0};
  void Take() const noexcept { (void)handover.load(std::memory_order_acquire); }
  void Give() noexcept { handover.fetch_add(1, std::memory_order_release); }
};

// Set up by the caller before a run, read by the workers after: the
// release and acquire order it for any checker (a global, so that reaching
// it reads nothing the workers were handed).
std::atomic<UInt32> g_published{0};
inline void Published() noexcept { (void)g_published.load(std::memory_order_acquire); }

class Reducer {
 public:
  Reducer(Filters::Filter& rows, const ImageReduceSpec& spec, ReducedImage& out, std::string* error)
      : m_reader(rows), m_spec(spec), m_out(out), m_error(error) {
    m_channels = spec.in_step == 4 ? 4 : 1;
    m_rw = (spec.width + spec.fx - 1) / spec.fx;
    m_rh = (spec.height + spec.fy - 1) / spec.fy;
    m_row_bytes = spec.width * spec.in_step;
    m_slice_rows = std::clamp<Int64>(kSliceBytes / m_row_bytes, 1, spec.height);
    m_acc.assign(static_cast<size_t>(m_rw * m_channels), 0);
    out.width = static_cast<Int32>(m_rw);
    out.height = static_cast<Int32>(m_rh);
    out.step = static_cast<Int32>(m_channels);
    // Every row is written as its boxes fill (Finish clears what an abort
    // leaves).
    out.pixels.clear();
    out.pixels.resize(static_cast<size_t>(m_rw * m_rh * m_channels));
  }

  // Rows not made (the run was aborted) read as zeros.
  void Finish() {
    if (m_out_row >= m_rh) return;
    const size_t row = static_cast<size_t>(m_rw * m_channels);
    std::memset(m_out.pixels.data() + static_cast<size_t>(m_out_row) * row, 0,
                static_cast<size_t>(m_rh - m_out_row) * row);
  }

  // Stage 1: the next slice's rows, or false at the end.
  bool Read(Slice& s) {
    if (m_next_row >= m_spec.height) return false;
    if (m_spec.abort && *m_spec.abort) {
      m_aborted = true;
      return false;
    }
    s.first_row = m_next_row;
    if (m_ended) {
      // Everything left reads as one fill: one slice for all the rows.
      s.rows = m_spec.height - m_next_row;
      s.uniform = true;
      s.fill = m_fill;
    } else {
      s.rows = std::min(m_slice_rows, m_spec.height - m_next_row);
      s.uniform = false;
      const size_t want = static_cast<size_t>(s.rows * m_row_bytes);
      s.raw.resize(want);
      size_t got = 0;
      try {
        got = m_reader.Read(s.raw.data(), want);
      } catch (const std::exception& e) {
        if (m_error && m_error->empty()) *m_error = e.what();
        m_fill = 207;
      }
      if (got < want) {
        m_ended = true;
        std::memset(s.raw.data() + got, m_fill, want - got);
      }
      s.opaque_bytes = m_spec.opaque ? got : 0;
    }
    m_next_row += s.rows;
    return true;
  }

  // Stage 2: each row premultiplied (or through the table); the rows of a
  // slice that fall in one row of boxes are summed down column by column,
  // then across each box, into one row of sums. A uniform slice gets one
  // row of sums for one of its rows.
  void Convert(Slice& s) const {
    const size_t width = static_cast<size_t>(m_rw * m_channels);
    if (s.uniform) {
      s.sums.resize(width);
      std::vector<Byte> fill_row(static_cast<size_t>(m_row_bytes), s.fill);
      if (m_channels == 4) PremultiplyPixels(fill_row.data(), static_cast<size_t>(m_spec.width), m_spec.matte);
      SumRow(fill_row.data(), s.sums.data(), m_spec.table);
      return;
    }
    // Rows summed down stay within 16 bits a column and 32 bits a box.
    const Int64 cap = std::max<Int64>(1, std::min<Int64>({m_spec.fy, 257, 0xFFFFFFFFll / (255 * m_spec.fx)}));
    const size_t n = static_cast<size_t>(m_row_bytes);
    // (Kept at the slice's largest size: shrinking and growing again would
    // clear it each time.)
    if (s.sums.size() < static_cast<size_t>(s.rows) * width) s.sums.resize(static_cast<size_t>(s.rows) * width);
    s.group_rows.clear();
    UInt32* dst = s.sums.data();
    for (Int64 r = 0; r < s.rows; dst += width) {
      const Int64 in_box = m_spec.fy - (s.first_row + r) % m_spec.fy;
      const Int64 g = std::min({in_box, s.rows - r, cap});
      Byte* first = s.raw.data() + r * m_row_bytes;
      if (m_channels == 4) {
        for (Int64 k = 0; k < g; ++k)
          if (static_cast<size_t>((r + k + 1) * m_row_bytes) > s.opaque_bytes)
            PremultiplyPixels(first + k * m_row_bytes, static_cast<size_t>(m_spec.width), m_spec.matte);
      } else if (m_spec.table) {
        // The rows through the table in place, so that the sums below take
        // their vector steps.
        const Byte* t = m_spec.table;
        for (Byte *p = first, *e = first + static_cast<size_t>(g) * n; p != e; ++p) *p = t[*p];
      }
      if (g == 1) {
        SumRow(first, dst, nullptr);
      } else {
        s.columns.resize(n);
        UInt16* col = s.columns.data();
        for (Int64 k = 0; k < g; ++k) AddColumns(first + k * m_row_bytes, n, nullptr, k == 0, col);
        SumColumnRow(col, dst);
      }
      s.group_rows.push_back(g);
      r += g;
    }
  }

  // Stage 3: rows summed down each box; full boxes become reduced rows.
  void Accumulate(const Slice& s) {
    const size_t width = static_cast<size_t>(m_rw * m_channels);
    if (m_spec.fy == 1 && !s.uniform && m_acc_rows == 0) {
      // Boxes one row high: each row of sums is a reduced row already.
      for (size_t r = 0; r < s.group_rows.size() && m_out_row < m_rh; ++r, ++m_out_row)
        EmitRow(s.sums.data() + r * width, 1);
      return;
    }
    Int64 left = s.rows;
    Int64 r = 0;
    size_t group = 0;
    while (left > 0) {
      // A row of sums holds `k` source rows: a uniform slice's as many as
      // the box row takes (one row of sums times k), the others as summed.
      const UInt32* row = s.sums.data() + (s.uniform ? 0 : group) * width;
      const Int64 k = s.uniform ? std::min(left, m_spec.fy - m_acc_rows) : s.group_rows[group++];
      if (k == 1 || !s.uniform) {
        UInt64* acc = m_acc.data();
        size_t i = 0;
#if defined(__SSE2__)
        // Four sums a step, each widened to 64 bits.
        const __m128i zero = _mm_setzero_si128();
        for (; i + 4 <= width; i += 4) {
          const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
          __m128i* a = reinterpret_cast<__m128i*>(acc + i);
          _mm_storeu_si128(a, _mm_add_epi64(_mm_loadu_si128(a), _mm_unpacklo_epi32(v, zero)));
          _mm_storeu_si128(a + 1, _mm_add_epi64(_mm_loadu_si128(a + 1), _mm_unpackhi_epi32(v, zero)));
        }
#endif
        for (; i < width; ++i) acc[i] += row[i];
      } else {
        for (size_t i = 0; i < width; ++i) m_acc[i] += UInt64{row[i]} * static_cast<UInt64>(k);
      }
      m_acc_rows += k;
      left -= k;
      r += k;
      const bool last = s.first_row + r >= m_spec.height;
      if (m_acc_rows == m_spec.fy || last) Emit();
    }
  }

  bool Aborted() const noexcept { return m_aborted; }
  Int64 SliceRows() const noexcept { return m_slice_rows; }

 private:
  // Adds the `n` bytes at `src` (through `table` when given) to the column
  // sums at `col`; `first` sets them instead.
  static void AddColumns(const Byte* src, size_t n, const Byte* table, bool first, UInt16* col) noexcept {
    size_t i = 0;
    if (table) {
      for (; i < n; ++i) col[i] = static_cast<UInt16>((first ? 0 : col[i]) + table[src[i]]);
      return;
    }
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    if (first) {
      for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        __m128i* c = reinterpret_cast<__m128i*>(col + i);
        _mm_storeu_si128(c, _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(c + 1, _mm_unpackhi_epi8(v, zero));
      }
    } else {
      for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        __m128i* c = reinterpret_cast<__m128i*>(col + i);
        _mm_storeu_si128(c, _mm_add_epi16(_mm_loadu_si128(c), _mm_unpacklo_epi8(v, zero)));
        _mm_storeu_si128(c + 1, _mm_add_epi16(_mm_loadu_si128(c + 1), _mm_unpackhi_epi8(v, zero)));
      }
    }
#endif
    for (; i < n; ++i) col[i] = static_cast<UInt16>((first ? 0 : col[i]) + src[i]);
  }

  // One row of box sums across from column sums (4 or 1 per pixel).
  void SumColumnRow(const UInt16* col, UInt32* dst) const noexcept {
    const Int64 w = m_spec.width, fx = m_spec.fx;
    Int64 i = 0, x = 0;
#if defined(__SSE2__)
    if (m_channels == 1 && (fx == 2 || fx == 4)) {
      // Adjacent column sums added as the two 16-bit halves of 32-bit
      // lanes: four boxes of two a step, or two boxes of four (whose lane
      // pairs are added once more); boxes wholly inside the row only.
      const __m128i low = _mm_set1_epi32(0xFFFF);
      const Int64 boxes = w / fx;
      const Int64 step = fx == 2 ? 4 : 2;
      for (; i + step <= boxes; i += step, x += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(col + x));
        const __m128i pairs = _mm_add_epi32(_mm_and_si128(v, low), _mm_srli_epi32(v, 16));
        if (fx == 2) {
          _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), pairs);
        } else {
          // Lanes 0 + 1 and 2 + 3.
          const __m128i quads = _mm_add_epi32(pairs, _mm_srli_epi64(pairs, 32));
          const __m128i packed = _mm_shuffle_epi32(quads, 0x08);
          _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), packed);
        }
      }
    }
#endif
    for (; i < m_rw; ++i) {
      const Int64 end = std::min(w, x + fx);
      if (m_channels == 4) {
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        __m128i sum = zero;
        for (; x < end; ++x)
          sum = _mm_add_epi32(
              sum, _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(col + x * 4)), zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 4), sum);
#else
        UInt32 b = 0, g = 0, rr = 0, a = 0;
        for (; x < end; ++x) {
          b += col[x * 4];
          g += col[x * 4 + 1];
          rr += col[x * 4 + 2];
          a += col[x * 4 + 3];
        }
        dst[i * 4] = b;
        dst[i * 4 + 1] = g;
        dst[i * 4 + 2] = rr;
        dst[i * 4 + 3] = a;
#endif
      } else {
        UInt32 v = 0;
        for (; x < end; ++x) v += col[x];
        dst[i] = v;
      }
    }
  }

  // One row of box sums across from a premultiplied row, or a one-byte row
  // (through `t` when given).
  void SumRow(const Byte* src, UInt32* dst, const Byte* t) const {
    const Int64 w = m_spec.width, fx = m_spec.fx;
    if (m_channels == 4 && fx == 1) {
      for (Int64 i = 0; i < w * 4; ++i) dst[i] = src[i];
      return;
    }
    if (m_channels == 4) {
      for (Int64 i = 0, x = 0; i < m_rw; ++i) {
        const Byte* p = src + x * 4;
        const Byte* end = src + std::min(w, x + fx) * 4;
        x = std::min(w, x + fx);
#if defined(__SSE2__)
        // A pixel's four bytes as four 32-bit sums at once.
        const __m128i zero = _mm_setzero_si128();
        __m128i sum = zero;
        for (; p != end; p += 4) {
          Int32 px;
          std::memcpy(&px, p, 4);
          sum = _mm_add_epi32(sum, _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(px), zero), zero));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 4), sum);
#else
        UInt32 b = 0, g = 0, rr = 0, a = 0;
        for (; p != end; p += 4) {
          b += p[0];
          g += p[1];
          rr += p[2];
          a += p[3];
        }
        dst[i * 4] = b;
        dst[i * 4 + 1] = g;
        dst[i * 4 + 2] = rr;
        dst[i * 4 + 3] = a;
#endif
      }
    } else {
      for (Int64 i = 0, x = 0; i < m_rw; ++i) {
        UInt32 v = 0;
        const Int64 end = std::min(w, x + fx);
        for (; x < end; ++x) v += t ? t[src[x]] : src[x];
        dst[i] = v;
      }
    }
  }

  // A reduced row from one row of sums over `rows` source rows.
  void EmitRow(const UInt32* sums, UInt64 rows) {
    Byte* dst = m_out.pixels.data() + m_out_row * m_rw * m_channels;
    if (m_spec.fx == 1 && rows == 1) {
      for (Int64 i = 0; i < m_rw * m_channels; ++i) dst[i] = static_cast<Byte>(sums[i] > 255 ? 255 : sums[i]);
      return;
    }
    for (Int64 i = 0; i < m_rw; ++i) {
      const Int64 cols = std::min(m_spec.width, (i + 1) * m_spec.fx) - i * m_spec.fx;
      const UInt64 count = rows * static_cast<UInt64>(cols);
      for (Int64 c = 0; c < m_channels; ++c) {
        const size_t at = static_cast<size_t>(i * m_channels + c);
        const UInt64 v = (sums[at] + count / 2) / count;
        dst[at] = static_cast<Byte>(v > 255 ? 255 : v);
      }
    }
  }

  void Emit() {
    if (m_out_row < m_rh) {
      const UInt64 rows = static_cast<UInt64>(m_acc_rows);
      Byte* dst = m_out.pixels.data() + m_out_row * m_rw * m_channels;
      // Box sums held in 32 bits (every box of up to 2^24 samples) divide in
      // 32 bits: the same quotients, at a fraction of the cost.
      if (rows * static_cast<UInt64>(m_spec.fx) < (UInt64{1} << 24)) {
        // Every box but the last of the row holds rows × fx samples; when
        // that is a power of two (the usual factors) they divide by a
        // shift: the same quotients.
        const UInt32 full = static_cast<UInt32>(rows * static_cast<UInt64>(m_spec.fx));
        const size_t whole = static_cast<size_t>((m_rw - 1) * m_channels);
        size_t at = 0;
        if (std::has_single_bit(full)) {
          const int shift = std::countr_zero(full);
          const UInt32 half = full / 2;
          for (; at < whole; ++at) {
            const UInt32 v = (static_cast<UInt32>(m_acc[at]) + half) >> shift;
            dst[at] = static_cast<Byte>(v > 255 ? 255 : v);
          }
        }
        for (Int64 i = static_cast<Int64>(at) / m_channels; i < m_rw; ++i) {
          const Int64 cols = std::min(m_spec.width, (i + 1) * m_spec.fx) - i * m_spec.fx;
          const UInt32 count = static_cast<UInt32>(rows * static_cast<UInt64>(cols));
          for (Int64 c = 0; c < m_channels; ++c) {
            const size_t k = static_cast<size_t>(i * m_channels + c);
            const UInt32 v = (static_cast<UInt32>(m_acc[k]) + count / 2) / count;
            dst[k] = static_cast<Byte>(v > 255 ? 255 : v);
          }
        }
        ++m_out_row;
        m_acc_rows = 0;
        std::fill(m_acc.begin(), m_acc.end(), 0);
        return;
      }
      for (Int64 i = 0; i < m_rw; ++i) {
        const Int64 cols = std::min(m_spec.width, (i + 1) * m_spec.fx) - i * m_spec.fx;
        const UInt64 count = rows * static_cast<UInt64>(cols);
        for (Int64 c = 0; c < m_channels; ++c) {
          const size_t at = static_cast<size_t>(i * m_channels + c);
          const UInt64 v = (m_acc[at] + count / 2) / count;
          dst[at] = static_cast<Byte>(v > 255 ? 255 : v);
        }
      }
    }
    ++m_out_row;
    m_acc_rows = 0;
    std::fill(m_acc.begin(), m_acc.end(), 0);
  }

  Filters::FilterReader m_reader;
  const ImageReduceSpec& m_spec;
  ReducedImage& m_out;
  std::string* m_error;
  Int64 m_channels = 4;
  Int64 m_rw = 0, m_rh = 0;
  Int64 m_row_bytes = 0;
  Int64 m_slice_rows = 1;
  Int64 m_next_row = 0;
  bool m_ended = false;
  bool m_aborted = false;
  Byte m_fill = 255;
  std::vector<UInt64> m_acc;
  Int64 m_acc_rows = 0;
  Int64 m_out_row = 0;
};

}  // namespace

void PremultiplyPixels(Byte* p, size_t count, const Byte* matte) noexcept {
  size_t i = 0;
#if defined(__SSE2__)
  // Four pixels a step in 16-bit lanes: x / 255 for x up to 255 · 255 + 127
  // is (x + 1 + (x >> 8)) >> 8; the alpha lanes keep their bytes.
  const __m128i zero = _mm_setzero_si128();
  const __m128i bias = _mm_set1_epi16(127);
  const __m128i one = _mm_set1_epi16(1);
  const __m128i full = _mm_set1_epi16(255);
  const __m128i alpha_lanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  const __m128i m = matte ? _mm_set_epi16(0, matte[2], matte[1], matte[0], 0, matte[2], matte[1], matte[0]) : zero;
  auto div255 = [&](__m128i x) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, one), _mm_srli_epi16(x, 8)), 8);
  };
  auto half = [&](__m128i c) {
    const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(c, 0xFF), 0xFF);
    __m128i q;
    if (matte) {
      // c - m (1 - a), held to [0, a].
      const __m128i t = div255(_mm_add_epi16(_mm_mullo_epi16(m, _mm_sub_epi16(full, a)), bias));
      q = _mm_min_epi16(_mm_subs_epu16(c, t), a);
    } else {
      q = div255(_mm_add_epi16(_mm_mullo_epi16(c, a), bias));
    }
    return _mm_or_si128(_mm_andnot_si128(alpha_lanes, q), _mm_and_si128(alpha_lanes, c));
  };
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; i + 4 <= count; i += 4) {
    __m128i* at = reinterpret_cast<__m128i*>(p + i * 4);
    const __m128i v = _mm_loadu_si128(at);
    // Four opaque pixels keep their bytes.
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(v, opaque), opaque)) == 0xFFFF) continue;
    _mm_storeu_si128(at, _mm_packus_epi16(half(_mm_unpacklo_epi8(v, zero)), half(_mm_unpackhi_epi8(v, zero))));
  }
#endif
  for (Byte* q = p + i * 4; i < count; ++i, q += 4) {
    const Int32 al = q[3];
    if (al == 255) continue;
    for (int k = 0; k < 3; ++k) {
      if (matte)
        q[k] = static_cast<Byte>(std::clamp<Int32>(Int32{q[k]} - (matte[k] * (255 - al) + 127) / 255, 0, al));
      else
        q[k] = static_cast<Byte>((q[k] * al + 127) / 255);
    }
  }
}

namespace {

// Boxes of one sample: the reduced image is the source itself,
// premultiplied (or through the table), so the rows are read straight into
// it, a slice's worth at a time, with no sums. The same bytes as the box
// path: data that ends reads as 255, a failed read as 207 from there on.
bool CopyRows(Filters::Filter& rows, const ImageReduceSpec& spec, ReducedImage& out, std::string* error) {
  const bool bgra = spec.in_step == 4;
  const size_t row_bytes = static_cast<size_t>(spec.width * spec.in_step);
  out.width = static_cast<Int32>(spec.width);
  out.height = static_cast<Int32>(spec.height);
  out.step = bgra ? 4 : 1;
  out.pixels.clear();
  out.pixels.resize(row_bytes * static_cast<size_t>(spec.height));
  const size_t total = out.pixels.size();
  Filters::FilterReader reader(rows);
  const Int64 band = std::clamp<Int64>(kSliceBytes / static_cast<Int64>(row_bytes), 1, spec.height);
  bool ended = false;
  Byte fill = 255;
  for (Int64 y = 0; y < spec.height; y += band) {
    if (spec.abort && *spec.abort) {
      // Rows not read (the run was aborted) read as zeros.
      const size_t done = static_cast<size_t>(y) * row_bytes;
      std::memset(out.pixels.data() + done, 0, total - done);
      return false;
    }
    const size_t want = static_cast<size_t>(std::min(band, spec.height - y)) * row_bytes;
    Byte* dst = out.pixels.data() + static_cast<size_t>(y) * row_bytes;
    size_t got = 0;
    if (!ended) {
      try {
        got = reader.Read(dst, want);
      } catch (const std::exception& e) {
        if (error && error->empty()) *error = e.what();
        fill = 207;
        got = 0;
      }
      if (got < want) ended = true;
    }
    if (got < want) std::memset(dst + got, fill, want - got);
    if (bgra) {
      // Pixels of an opaque source stay as they are: only those the fill
      // reaches change.
      const size_t from = spec.opaque ? got / 4 : 0;
      if (from < want / 4) PremultiplyPixels(dst + from * 4, want / 4 - from, spec.matte);
    } else if (spec.table) {
      for (Byte* p = dst; p != dst + want; ++p) *p = spec.table[*p];
    }
  }
  return true;
}

}  // namespace

Int64 BoxFactor(Int64 samples, double device_length) noexcept {
  if (samples <= 1) return 1;
  if (!(device_length > 0) || !std::isfinite(device_length)) return samples;
  const double f = std::floor(static_cast<double>(samples) / device_length);
  if (!(f >= 1)) return 1;
  if (f >= static_cast<double>(samples)) return samples;
  return static_cast<Int64>(f);
}

UInt32 JpegScaleDenominator(Int64 width, Int64 height, double dev_w, double dev_h) noexcept {
  const Int64 f = std::min(BoxFactor(width, dev_w), BoxFactor(height, dev_h));
  return f >= 8 ? 8u : f >= 4 ? 4u : f >= 2 ? 2u : 1u;
}

void FitReducedBudget(Int64 width, Int64 height, Int32 step, Int64& fx, Int64& fy) noexcept {
  fx = std::clamp<Int64>(fx, 1, std::max<Int64>(width, 1));
  fy = std::clamp<Int64>(fy, 1, std::max<Int64>(height, 1));
  for (int guard = 0; guard < 128; ++guard) {
    const double bytes = std::ceil(static_cast<double>(width) / static_cast<double>(fx)) *
                         std::ceil(static_cast<double>(height) / static_cast<double>(fy)) * step;
    if (bytes <= static_cast<double>(kMaxReducedBytes)) return;
    // Grow the factor of the longer reduced side first, so boxes stay square.
    const double rw = static_cast<double>(width) / static_cast<double>(fx);
    const double rh = static_cast<double>(height) / static_cast<double>(fy);
    if (rw >= rh && fx < width)
      fx = std::min(width, fx + (fx + 1) / 2);
    else if (fy < height)
      fy = std::min(height, fy + (fy + 1) / 2);
    else if (fx < width)
      fx = std::min(width, fx + (fx + 1) / 2);
    else
      return;
  }
}

bool ReduceImageRows(Filters::Filter& rows, const ImageReduceSpec& spec, ReducedImage& out, std::string* error) {
  const bool sane = spec.width > 0 && spec.height > 0 && spec.width <= kMaxSourceWidth &&
                    (spec.in_step == 4 || spec.in_step == 1) && spec.fx >= 1 && spec.fy >= 1 &&
                    spec.fx <= spec.width && spec.fy <= spec.height;
  ZEL_VERIFY(sane, "Bad Allocation");
  const double bytes = std::ceil(static_cast<double>(spec.width) / static_cast<double>(spec.fx)) *
                       std::ceil(static_cast<double>(spec.height) / static_cast<double>(spec.fy)) * spec.in_step;
  ZEL_VERIFY(bytes <= static_cast<double>(kMaxReducedBytes), "Bad Allocation");

  if (spec.fx == 1 && spec.fy == 1) return CopyRows(rows, spec, out, error);
  Reducer red(rows, spec, out, error);
  const Int32 tokens = spec.tokens >= 2 ? 2 : 1;
  if (tokens == 1) {
    Slice s;
    while (red.Read(s)) {
      red.Convert(s);
      red.Accumulate(s);
    }
    red.Finish();
    return !red.Aborted();
  }
  // Slice k lives in slot k % tokens: the last stage is serial in order,
  // so slice k - tokens has left it before slice k is read.
  std::vector<Slice> slots(static_cast<size_t>(tokens));
  size_t next = 0;
  // The serial stages run one call at a time, but not always on one
  // thread: each keeps its state under its own (never contended) lock.
  std::mutex input_lock, sum_lock;
  auto input = [&](oneapi::tbb::flow_control& fc) -> Slice* {
    Published();
    std::lock_guard<std::mutex> hold(input_lock);
    Slice& s = slots[next % slots.size()];
    s.Take();
    if (!red.Read(s)) {
      fc.stop();
      return nullptr;
    }
    ++next;
    s.Give();
    return &s;
  };
  auto convert = [&](Slice* s) {
    Published();
    s->Take();
    red.Convert(*s);
    s->Give();
    return s;
  };
  auto sum = [&](Slice* s) {
    Published();
    std::lock_guard<std::mutex> hold(sum_lock);
    s->Take();
    red.Accumulate(*s);
    s->Give();
  };
  // Everything set up above (the stages too) is published to the workers.
  g_published.fetch_add(1, std::memory_order_release);
  using oneapi::tbb::filter_mode;
  oneapi::tbb::parallel_pipeline(
      static_cast<size_t>(tokens),
      oneapi::tbb::make_filter<void, Slice*>(filter_mode::serial_in_order, RefTo(input)) &
          oneapi::tbb::make_filter<Slice*, Slice*>(filter_mode::parallel, RefTo(convert)) &
          oneapi::tbb::make_filter<Slice*, void>(filter_mode::serial_in_order, RefTo(sum)));
  std::lock_guard<std::mutex> hold_in(input_lock);
  std::lock_guard<std::mutex> hold_sum(sum_lock);
  red.Finish();
  return !red.Aborted();
}

}  // namespace PDF
}  // namespace zel
