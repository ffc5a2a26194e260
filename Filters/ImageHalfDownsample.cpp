/*
 * Shrinks an image while it is being read, keeping only the source rows of one output row in
 * memory. Each Process call clears its row buffers, reads the next rows, averages them into the
 * output buffer and returns the length of one output row, or 0 at the end. The helpers check sizes
 * before anything is allocated, and both classes repeat the last valid row and column where a
 * block reaches past the image.
 */
#include "Filters/ImageHalfDownsample.h"

#include <algorithm>
#include <cstring>

#include "Common/Exception.h"

namespace zel {
namespace Filters {

namespace {

constexpr UInt64 kMaxBytes = 0xFFFFF000u;

// Works on the magnitude, so -300 gives 300; 0 and anything above kMaxBytes throw.
UInt32 Checked(Int64 v) {
  const Int64 a = v < 0 ? -v : v;
  if (a <= 0 || static_cast<UInt64>(a) > kMaxBytes)
    throw Common::BadAllocException("size > 0", __LINE__, __FILE__, __func__, "Bad Allocation",
                                    Common::Exception::Code(0));
  return static_cast<UInt32>(a);
}

UInt64 CheckedBytes(UInt64 n) {
  if (n == 0 || n > kMaxBytes)
    throw Common::BadAllocException("size <= 0xFFFFF000", __LINE__, __FILE__, __func__, "Bad Allocation",
                                    Common::Exception::Code(0));
  return n;
}

// Reads up to one row; true when anything came.
bool ReadRow(FilterReader& reader, Byte* row, UInt64 n) {
  // A short row counts as read. The callers clear their buffers beforehand, so its missing bytes
  // are 0.
  return reader.Read(row, static_cast<size_t>(n)) > 0;
}

}  // namespace


namespace {

// Limits blocks to between 2 and 4096 pixels a side.
Int32 ClampShift(Int32 shift) noexcept { return std::clamp(shift, 1, 12); }

UInt32 Reduced(Int64 size, Int32 shift) {
  const UInt64 n = UInt64{1} << ClampShift(shift);
  // Rounds up so that a partial block still gives a pixel: 10 pixels with shift 2 give (10 + 3) /
  // 4 = 3.
  return static_cast<UInt32>((UInt64{Checked(size)} + n - 1) / n);
}

// Works from the raw arguments because the base class needs the buffer size before any member is
// set.
UInt64 OutRowBytes(Int32 components, Int32 width, Int32 shift) {
  return CheckedBytes(UInt64{Checked(components)} * Reduced(width, shift));
}

}  // namespace

ImageHalfDownsample::ImageHalfDownsample(Ptr source, Int32 components, Int32 width, Int32 height, Int64 row_bytes,
                                         Int32 shift)
    : ReaderFilter(std::move(source), OutRowBytes(components, width, shift)),
      m_components(Checked(components)),
      m_width(Checked(width)),
      m_height(Checked(height)),
      m_row_bytes(Checked(row_bytes)),
      m_shift(ClampShift(shift)),
      m_n(1u << m_shift) {
  m_out_w = Reduced(width, m_shift);
  m_out_h = Reduced(height, m_shift);
  // A row must hold whole blocks as well as the source row, whichever is longer, so that both the
  // read and the column lookups in Process stay inside it.
  const UInt64 row = std::max<UInt64>(UInt64{m_out_w} * m_components * m_n, m_row_bytes);
  // The limit applies to all m_n rows together, not only to one.
  CheckedBytes(row * m_n);
  m_rows.assign(m_n, std::vector<Byte>(static_cast<size_t>(row), 0));
}

UInt64 ImageHalfDownsample::Process() {
  if (m_finished) return 0;
  if (!m_attached || m_rows_out >= m_out_h) {
    m_finished = true;
    return 0;
  }
  UInt32 got = 0;
  for (auto& r : m_rows) std::fill(r.begin(), r.end(), 0);
  for (UInt32 i = 0; i < m_n; ++i) {
    if (!ReadRow(m_reader, m_rows[i].data(), m_row_bytes)) {
      // Rows already read still make a last output row; the flag takes effect at the next call.
      m_finished = true;
      break;
    }
    ++got;
  }
  if (got == 0) return 0;
  const UInt64 left = m_height > m_rows_read ? m_height - m_rows_read : 0;
  // Rows of the block that hold image data. With height 10 and shift 2 the third block has 2, and
  // its rows 2 and 3 reuse row 1. The lower bound of 1 keeps valid - 1 from wrapping.
  const UInt32 valid = static_cast<UInt32>(std::max<UInt64>(1, std::min<UInt64>({UInt64{m_n}, left, UInt64{got}})));
  const UInt32 c = m_components;
  // A block has 2^shift squared pixels, so dividing by its area is a shift by twice as much.
  // Adding half the area first rounds: with shift 1, a sum of 6 gives (6 + 2) >> 2 = 2.
  const UInt32 shift2 = 2 * static_cast<UInt32>(m_shift);
  const UInt64 half = UInt64{1} << (shift2 - 1);
  for (UInt32 x = 0; x < m_out_w; ++x)
    for (UInt32 k = 0; k < c; ++k) {
      UInt64 sum = 0;
      for (UInt32 r = 0; r < m_n; ++r) {
        const Byte* row = m_rows[std::min(r, valid - 1)].data();
        for (UInt32 j = 0; j < m_n; ++j) {
          // Columns past the edge repeat the last one: with width 5 and shift 1, output 2 averages
          // column 4 with itself.
          const UInt64 col = std::min<UInt64>(UInt64{x} * m_n + j, m_width - 1);
          sum += row[col * c + k];
        }
      }
      mp_buf_begin[UInt64{x} * c + k] = static_cast<Byte>(std::min<UInt64>(255, (sum + half) >> shift2));
    }
  m_rows_read += valid;
  ++m_rows_out;
  return UInt64{m_out_w} * c;
}

ImageHalfDownsampleGrayscale::ImageHalfDownsampleGrayscale(Ptr source, Int32 width, Int32 height, Int64 row_bytes)
    : ReaderFilter(std::move(source), CheckedBytes((UInt64{Checked(width)} + 1) / 2)),
      m_width(Checked(width)),
      m_height(Checked(height)),
      m_row_bytes(Checked(row_bytes)) {
  m_out_w = (m_width + 1) / 2;
  m_out_h = (m_height + 1) / 2;
  // At least m_width bytes, so every clamped column is inside the buffer even when the source row
  // is shorter.
  const size_t row = static_cast<size_t>(std::max<UInt64>(m_row_bytes, m_width));
  m_first.assign(row, 0);
  m_second.assign(row, 0);
}

UInt64 ImageHalfDownsampleGrayscale::Process() {
  if (m_finished || m_rows_read >= m_height) return 0;
  std::fill(m_first.begin(), m_first.end(), 0);
  std::fill(m_second.begin(), m_second.end(), 0);
  if (!ReadRow(m_reader, m_first.data(), m_row_bytes)) {
    m_finished = true;
    return 0;
  }
  const Byte* a = m_first.data();
  const Byte* b = m_second.data();
  // The second row is read only if the height still has one. Otherwise the first row stands in for
  // it, so with height 5 the third output row averages row 4 with itself.
  if (m_height - m_rows_read >= 2 && ReadRow(m_reader, m_second.data(), m_row_bytes)) {
    m_rows_read += 2;
  } else {
    m_rows_read += 1;
    m_finished = true;
    b = a;
  }
  Byte* out = mp_buf_begin;
  // Sixteen source pixels at a time: eight outputs of the truncated mean.
  const UInt32 blocks = m_width / 16;
  for (UInt32 i = 0; i < blocks; ++i) {
    const Byte* p = a + i * 16;
    const Byte* q = b + i * 16;
    for (int k = 0; k < 8; ++k)
      out[i * 8 + k] = static_cast<Byte>((p[2 * k] + p[2 * k + 1] + q[2 * k] + q[2 * k + 1]) >> 2);
  }
  for (UInt32 x = blocks * 8; x < m_out_w; ++x) {
    const UInt32 j = std::min(2 * x, m_width - 1), k = std::min(2 * x + 1, m_width - 1);
    // Truncates like the block loop, so both give the same result for the same pixels: a sum of 7
    // gives 1.
    out[x] = static_cast<Byte>((a[j] + b[j] + a[k] + b[k]) >> 2);
  }
  return m_out_w;
}

}  // namespace Filters
}  // namespace zel
