#include "PDF/Optimizer/StripRows.h"

#include "PDF/Render/RowPacking.h"

#include <cstring>
#include <new>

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

Byte* PaperBuffer::Prepare(size_t bytes) {
  if (bytes > m_size) {
    m_data.reset();
    m_size = 0;
    m_white = 0;
    m_data.reset(new Byte[bytes]);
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
    m_data.reset(new Byte[row * rows]);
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
