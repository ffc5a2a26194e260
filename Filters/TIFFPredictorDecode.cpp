#include "Filters/TIFFPredictorDecode.h"

#include <algorithm>

namespace zel {
namespace Filters {

TIFFPredictorDecode::TIFFPredictorDecode(Ptr source, Int32 columns, Int32 colors,
                                         Int32 bits_per_component)
    : ReaderFilter(std::move(source), PredictorGeometry(columns, colors, bits_per_component).row_bytes),
      m_geom(columns, colors, bits_per_component),
      m_columns(columns),
      m_colors(colors),
      m_bpc(bits_per_component) {}

UInt64 TIFFPredictorDecode::Process() {
  if (m_finished) return 0;
  const UInt64 got = m_reader.Read(mp_buf_begin, static_cast<std::size_t>(m_geom.row_bytes));
  if (got == 0) {
    m_finished = true;
    return 0;
  }
  if (got < m_geom.row_bytes) m_finished = true;

  Byte* row = mp_buf_begin;
  const UInt32 bpc = static_cast<UInt32>(m_bpc);
  const UInt32 colors = static_cast<UInt32>(m_colors);
  const UInt64 row_samples = static_cast<UInt64>(m_columns) * colors;
  // Only whole samples of the bytes that came are decoded.
  const UInt64 samples = std::min<UInt64>(row_samples, got * 8 / bpc);
  const UInt32 mask = bpc == 16 ? 0xFFFFu : (1u << bpc) - 1;

  if (bpc == 8) {
    for (UInt64 i = colors; i < samples; ++i) row[i] = static_cast<Byte>(row[i] + row[i - colors]);
  } else if (bpc == 16) {
    for (UInt64 i = colors; i < samples; ++i) {
      const UInt32 left = (UInt32{row[2 * (i - colors)]} << 8) | row[2 * (i - colors) + 1];
      const UInt32 v = ((UInt32{row[2 * i]} << 8) | row[2 * i + 1]) + left;
      row[2 * i] = static_cast<Byte>(v >> 8);
      row[2 * i + 1] = static_cast<Byte>(v);
    }
  } else {
    // 1, 2 or 4 bits: samples never straddle a byte.
    const UInt32 per_byte = 8 / bpc;
    for (UInt64 i = 0; i < samples; ++i) {
      Byte& b = row[i / per_byte];
      const UInt32 shift = 8 - bpc * static_cast<UInt32>(i % per_byte + 1);
      const UInt32 c = static_cast<UInt32>(i % colors);
      UInt32 v = (b >> shift) & mask;
      if (i >= colors) v = (v + m_sums[c]) & mask;
      m_sums[c] = v;
      b = static_cast<Byte>((b & ~(mask << shift)) | (v << shift));
    }
    // The bits after the last sample of a complete row are padded with zeros.
    const UInt64 used_bits = samples * bpc;
    if (samples == row_samples && used_bits % 8 != 0) {
      Byte& last = row[used_bits / 8];
      last = static_cast<Byte>(last & (0xFFu << (8 - used_bits % 8)));
    }
  }
  return got;
}

}  // namespace Filters
}  // namespace zel
