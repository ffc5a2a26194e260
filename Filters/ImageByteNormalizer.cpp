/*
 * Turns rows of packed samples into a stream of single bytes, filling the output buffer on each
 * Process call. For samples under 8 bits the constructor builds a table with the widened samples
 * of every possible byte, and Process copies from it through Spread. The position in the row is
 * kept between calls, because a row may span several buffers.
 */
#include "Filters/ImageByteNormalizer.h"

#include <algorithm>
#include <cstring>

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
  // The product is taken in 64 bits, so the limit is tested against the true row length and not a
  // wrapped one.
  ZEL_VERIFY(width > 0 && components > 0 && UInt64{width} * components <= kMaxBufferBytes,
             "Bad image row: width %u, components %u", width, components);
  m_samples_per_row = width * components;
  if (m_bps < 8) {
    const UInt32 per_byte = 8 / m_bps;
    const UInt32 mask = (1u << m_bps) - 1;
    // The division is exact for each size: 255, 85 and 17 for 1, 2 and 4 bits. With 2 bits the
    // byte 0xB1 holds 2, 3, 0, 1 and scales to 170, 255, 0, 85.
    const UInt32 factor = m_scale ? 255 / mask : 1;
    for (UInt32 b = 0; b < 256; ++b)
      for (UInt32 i = 0; i < per_byte; ++i)
        m_unpacked[b * per_byte + i] = static_cast<Byte>(((b >> (8 - m_bps * (i + 1))) & mask) * factor);
  }
}

template <UInt32 P>
void ImageByteNormalizer::Spread(const Byte* packed, std::size_t n, Byte* out) const noexcept {
  for (std::size_t k = 0; k < n; ++k, out += P) std::memcpy(out, m_unpacked + packed[k] * P, P);
}

void ImageByteNormalizer::Flush() {
  m_reader.Commit();
  if (m_attached) m_attached->Flush();
}

UInt64 ImageByteNormalizer::Process() {
  if (m_finished || !m_attached) return 0;
  Byte* out = mp_buf_begin;
  Byte* const end = mp_buf_end;
  // Samples of 8 bits leave no padding in a row, so the bytes go straight to the output without
  // tracking rows.
  if (m_bps == 8) {
    const std::size_t n = m_reader.Read(out, static_cast<std::size_t>(m_buf_size));
    if (n == 0) m_finished = true;
    return n;
  }
  if (m_bps == 16) {
    while (out != end) {
      const int hi = m_reader.Get();
      // The low byte is read only to be dropped, so 0x80FF gives 0x80. A high byte without its
      // partner ends the data and is not delivered.
      if (hi < 0 || m_reader.Get() < 0) {
        m_finished = true;
        break;
      }
      *out++ = static_cast<Byte>(hi);
    }
    return static_cast<UInt64>(out - mp_buf_begin);
  }
  const UInt32 per_byte = 8 / m_bps;
  // A byte is read only when all its samples fit, so as many bytes are
  // read at once as surely fit.
  Byte packed[kBufferSize];
  while (end - out >= static_cast<std::ptrdiff_t>(per_byte)) {
    const std::size_t room = static_cast<std::size_t>(end - out) / per_byte;
    const std::size_t got = m_reader.Read(packed, room < sizeof packed ? room : sizeof packed);
    if (got == 0) {
      m_finished = true;
      break;
    }
    for (std::size_t k = 0; k < got;) {
      // Never 0, since the position returns to 0 as soon as a row is full; each pass therefore
      // uses up at least one byte.
      const UInt32 left = m_samples_per_row - m_row_pos;
      // The bytes whose samples all lie in the row go at once; a row's
      // last byte gives only the samples left in the row (its padding is
      // dropped).
      const std::size_t whole = std::min<std::size_t>(got - k, left / per_byte);
      if (whole > 0) {
        if (per_byte == 8)
          Spread<8>(packed + k, whole, out);
        else if (per_byte == 4)
          Spread<4>(packed + k, whole, out);
        else
          Spread<2>(packed + k, whole, out);
        out += whole * per_byte;
        k += whole;
        m_row_pos += static_cast<UInt32>(whole * per_byte);
      } else {
        // Reached when fewer samples are left than a byte holds. With 10 one-bit samples a row,
        // the first byte gives 8 and the second gives 2, its other six bits being skipped.
        std::memcpy(out, m_unpacked + packed[k] * per_byte, left);
        out += left;
        m_row_pos += left;
        ++k;
      }
      if (m_row_pos == m_samples_per_row) m_row_pos = 0;
    }
  }
  return static_cast<UInt64>(out - mp_buf_begin);
}

}  // namespace PDF
}  // namespace zel
