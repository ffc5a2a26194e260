#include "Filters/Image2AlphaReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/Exception.h"
#include "Filters/ImageByteNormalizer.h"

namespace zel {
namespace PDF {

Image2AlphaReader::Image2AlphaReader(Image2Mask mask, UInt32 width, UInt32 height)
    : m_mask_width(mask.GetWidth()),
      m_mask_height(mask.GetHeight()),
      m_width(width),
      m_height(height) {
  ZEL_VERIFY(mask.IsImage(), "The mask is not a mask image");
  const UInt32 bpc = mask.GetBitsPerComponent();
  ZEL_VERIFY(bpc == 1 || bpc == 2 || bpc == 4 || bpc == 8 || bpc == 16,
             "Bad mask bits per component: %u", bpc);
  ZEL_VERIFY(m_mask_width >= 1 && m_mask_height >= 1 && m_mask_width <= kMaxBufferBytes,
             "Bad mask size: %u x %u", m_mask_width, m_mask_height);
  ZEL_VERIFY(m_width >= 1 && m_height >= 1, "Bad image size for a mask: %u x %u", m_width,
             m_height);

  m_source = mask.TakeSamples();
  ZEL_VERIFY(m_source != nullptr, "The mask image has no data");
  // Samples arrive unscaled (0 .. 2^bpc - 1); 16-bit ones as their high byte.
  if (bpc != 8)
    m_source = std::make_unique<ImageByteNormalizer>(std::move(m_source), m_mask_width, 1, bpc,
                                                     false);
  m_reader.AttachFilter(m_source.get());

  const std::vector<double>& decode = mask.GetNumbers();
  const double lo = decode.size() >= 2 ? decode[0] : 0.0;
  const double hi = decode.size() >= 2 ? decode[1] : 1.0;
  const UInt32 max_value = bpc >= 8 ? 255u : (1u << bpc) - 1;
  const bool stencil = mask.GetKind() == Image2Mask::e_stencil;
  m_table.resize(256, 255);
  for (UInt32 s = 0; s <= max_value; ++s) {
    const double v = lo + s * (hi - lo) / max_value;
    if (stencil)
      m_table[s] = v >= 0.5 ? 0 : 255;
    else
      m_table[s] = static_cast<Byte>(std::clamp(std::floor(v * 255.0 + 0.5), 0.0, 255.0));
  }
  m_row.assign(m_mask_width, 255);
}

void Image2AlphaReader::LoadRow() {
  ++m_rows_loaded;
  if (m_ended) {
    // Rows past the end of the mask data are opaque.
    std::memset(m_row.data(), 255, m_mask_width);
    return;
  }
  // The row's samples in one read (the same fills of the source as a
  // sample at a time), then through the table.
  const size_t got = m_reader.Read(m_row.data(), m_mask_width);
  Byte* row = m_row.data();
  for (size_t i = 0; i < got; ++i) row[i] = m_table[row[i]];
  if (got < m_mask_width) {
    m_ended = true;
    std::memset(row + got, 255, m_mask_width - got);
  }
}

Byte Image2AlphaReader::Next() {
  if (m_x == 0) {
    // The mask row under this image row; rows in between are read and dropped.
    const UInt64 want = std::min<UInt64>(UInt64{m_y} * m_mask_height / m_height + 1, m_mask_height);
    while (m_rows_loaded < want) LoadRow();
  }
  const UInt32 mx = static_cast<UInt32>(UInt64{m_x} * m_mask_width / m_width);
  const Byte alpha = m_row[mx];
  if (++m_x == m_width) {
    m_x = 0;
    ++m_y;
  }
  return alpha;
}

void Image2AlphaReader::NextRun(Byte* out, UInt64 n) {
  while (n > 0) {
    if (m_x == 0) {
      const UInt64 want = std::min<UInt64>(UInt64{m_y} * m_mask_height / m_height + 1, m_mask_height);
      while (m_rows_loaded < want) LoadRow();
    }
    // The rest of this image row, or of the run.
    const UInt32 k = static_cast<UInt32>(std::min<UInt64>(n, m_width - m_x));
    if (m_mask_width == m_width) {
      std::memcpy(out, m_row.data() + m_x, k);
    } else {
      for (UInt32 i = 0; i < k; ++i) out[i] = m_row[static_cast<size_t>(UInt64{m_x + i} * m_mask_width / m_width)];
    }
    out += k;
    n -= k;
    m_x += k;
    if (m_x == m_width) {
      m_x = 0;
      ++m_y;
    }
  }
}

}  // namespace PDF
}  // namespace zel
