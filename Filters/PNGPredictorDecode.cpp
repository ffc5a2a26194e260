/*
 * Turns filtered rows back into raw bytes. Process hands out what is left of the current row, then
 * swaps the two row buffers, reads the next filter byte and row, and undoes the filter in place
 * against the row before. The position in the row is kept between calls, so a row may span several
 * output buffers.
 */
#include "Filters/PNGPredictorDecode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zel {
namespace Filters {

namespace {
inline Byte Paeth(int a, int b, int c) noexcept {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  // Ties go to a, then b, as in the encoder: a = 14, b = 8, c = 10 gives p = 12 and distances 2,
  // 4, 2, so a wins over c.
  if (pa <= pb && pa <= pc) return static_cast<Byte>(a);
  return static_cast<Byte>(pb <= pc ? b : c);
}
}  // namespace

void UndoPNGRowFilter(int type, Byte* row, const Byte* prev, UInt64 n, UInt32 bpp) noexcept {
  // A short last row can end inside its first pixel.
  const UInt64 lead = std::min<UInt64>(bpp, n);
  switch (type) {
    case 1:
      // Ascending order matters: row[i - bpp] must already be decoded.
      for (UInt64 i = bpp; i < n; ++i) row[i] = static_cast<Byte>(row[i] + row[i - bpp]);
      break;
    case 2:
      // No overlap between the rows: this loop vectorises.
      for (UInt64 i = 0; i < n; ++i) row[i] = static_cast<Byte>(row[i] + prev[i]);
      break;
    case 3:
      for (UInt64 i = 0; i < lead; ++i) row[i] = static_cast<Byte>(row[i] + prev[i] / 2);
      for (UInt64 i = bpp; i < n; ++i)
        row[i] = static_cast<Byte>(row[i] + (row[i - bpp] + prev[i]) / 2);
      break;
    case 4:
      for (UInt64 i = 0; i < lead; ++i) row[i] = static_cast<Byte>(row[i] + Paeth(0, prev[i], 0));
      for (UInt64 i = bpp; i < n; ++i)
        row[i] = static_cast<Byte>(row[i] + Paeth(row[i - bpp], prev[i], prev[i - bpp]));
      break;
    default:
      break;  // None, and unknown types, leave the row as it is
  }
}

PNGPredictorDecode::PNGPredictorDecode(Ptr source, Int32 columns, Int32 colors,
                                       Int32 bits_per_component, UInt64 buf_size)
    : ReaderFilter(std::move(source), buf_size),
      m_geom(columns, colors, bits_per_component),
      m_rows(static_cast<std::size_t>(m_geom.row_bytes) * 2, 0) {
  mp_row = m_rows.data();
  mp_prev = m_rows.data() + m_geom.row_bytes;
}

UInt64 PNGPredictorDecode::Process() {
  UInt64 produced = 0;
  while (produced < m_buf_size) {
    if (m_row_pos < m_row_end) {
      const UInt64 k = std::min(m_row_end - m_row_pos, m_buf_size - produced);
      std::memcpy(mp_buf_begin + produced, mp_row + m_row_pos, static_cast<std::size_t>(k));
      m_row_pos += k;
      produced += k;
      continue;
    }
    if (m_finished) break;
    // The row just decoded becomes the row above; for the first row that is a zeroed buffer.
    std::swap(mp_row, mp_prev);
    const int type = m_reader.Get();  // -1 at the end: no filter, no bytes follow
    const UInt64 got = m_reader.Read(mp_row, static_cast<std::size_t>(m_geom.row_bytes));
    if (got == 0) {
      m_finished = true;
      break;
    }
    UndoPNGRowFilter(type, mp_row, mp_prev, got, m_geom.bytes_per_pixel);
    m_row_pos = 0;
    m_row_end = got;
    // Nothing may be decoded against a short row, whose buffer still ends in older bytes.
    if (got < m_geom.row_bytes) m_finished = true;
  }
  return produced;
}

}  // namespace Filters
}  // namespace zel
