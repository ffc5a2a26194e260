#include "Filters/ImageByteNormalizer.h"

#include "Common/Exception.h"

namespace zel {
namespace PDF {

ImageByteNormalizer::ImageByteNormalizer(Ptr source, UInt32 width, UInt32 components,
                                         UInt32 bits_per_sample, bool scale)
    : BufFilter(std::move(source), kBufferSize),
      m_reader(m_attached.get()),
      m_bps(bits_per_sample),
      m_samples_per_row(0),
      m_scale(scale) {
  ZEL_VERIFY(m_bps == 1 || m_bps == 2 || m_bps == 4 || m_bps == 8 || m_bps == 16,
             "Bad bits per component: %u", m_bps);
  ZEL_VERIFY(width > 0 && components > 0 && UInt64{width} * components <= kMaxBufferBytes,
             "Bad image row: width %u, components %u", width, components);
  m_samples_per_row = width * components;
}

void ImageByteNormalizer::Flush() {
  m_reader.Commit();
  if (m_attached) m_attached->Flush();
}

UInt64 ImageByteNormalizer::Process() {
  if (m_finished || !m_attached) return 0;
  Byte* out = mp_buf_begin;
  Byte* const end = mp_buf_end;
  if (m_bps == 8) {
    const std::size_t n = m_reader.Read(out, static_cast<std::size_t>(m_buf_size));
    if (n == 0) m_finished = true;
    return n;
  }
  if (m_bps == 16) {
    while (out != end) {
      const int hi = m_reader.Get();
      if (hi < 0 || m_reader.Get() < 0) {
        m_finished = true;
        break;
      }
      *out++ = static_cast<Byte>(hi);
    }
    return static_cast<UInt64>(out - mp_buf_begin);
  }
  const UInt32 per_byte = 8 / m_bps;
  const UInt32 mask = (1u << m_bps) - 1;
  const UInt32 factor = m_scale ? 255 / mask : 1;
  // A byte is unpacked only when all its samples fit.
  while (end - out >= static_cast<std::ptrdiff_t>(per_byte)) {
    const int b = m_reader.Get();
    if (b < 0) {
      m_finished = true;
      break;
    }
    UInt32 take = m_samples_per_row - m_row_pos;
    if (take > per_byte) take = per_byte;
    for (UInt32 i = 0; i < take; ++i) {
      const UInt32 v = (static_cast<UInt32>(b) >> (8 - m_bps * (i + 1))) & mask;
      *out++ = static_cast<Byte>(v * factor);
    }
    m_row_pos += take;
    if (m_row_pos == m_samples_per_row) m_row_pos = 0;
  }
  return static_cast<UInt64>(out - mp_buf_begin);
}

}  // namespace PDF
}  // namespace zel
