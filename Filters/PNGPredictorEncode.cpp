/*
 * Collects written bytes in the buffer and turns each complete row into a filter byte and the
 * differences from its predicted bytes. Begin and Size run Process once no room is left; it
 * encodes the whole rows, moves the incomplete one to the front and returns the room behind it.
 * m_prev carries the last raw row from one call to the next.
 */
#include "Filters/PNGPredictorEncode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Common/Exception.h"

namespace zel {
namespace Filters {

namespace {
inline int PaethPredictor(int a, int b, int c) noexcept {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

Int32 CheckedType(Int32 type) {
  ZEL_VERIFY(type >= 0 && type <= 4, "PNG predictor filter type %d is not 0 to 4", type);
  return type;
}
}  // namespace

PNGPredictorEncode::PNGPredictorEncode(Ptr sink, Int32 columns, Int32 filter_type, Int32 colors,
                                       Int32 bits_per_component, UInt64 buf_size)
    : BufFilter(std::move(sink),
                std::max(buf_size, PredictorGeometry(columns, colors, bits_per_component).row_bytes),
                false),
      m_geom(columns, colors, bits_per_component),
      m_type(CheckedType(filter_type)),
      m_prev(static_cast<std::size_t>(m_geom.row_bytes), 0),
      m_writer(m_attached.get()) {}

Byte* PNGPredictorEncode::Begin() {
  if (m_avail == 0) m_avail = Process();
  return mp_cur;
}

UInt64 PNGPredictorEncode::Size() {
  if (m_avail == 0) m_avail = Process();
  return m_avail;
}

void PNGPredictorEncode::AttachFilter(Ptr f) {
  // f.get() must come before the move, which leaves f null.
  m_writer.AttachFilter(f.get());
  BufFilter::AttachFilter(std::move(f));
}

UInt64 PNGPredictorEncode::Process() {
  const UInt64 n = static_cast<UInt64>(mp_cur - mp_buf_begin);
  if (n == 0) return m_buf_size;
  const UInt64 row = m_geom.row_bytes;
  const UInt32 bpp = m_geom.bytes_per_pixel;
  Byte* prev = m_prev.data();
  UInt64 done = 0;
  for (; n - done >= row; done += row) {
    const Byte* raw = mp_buf_begin + done;
    m_writer.WriteUChar(static_cast<Byte>(m_type));
    // The encoded row goes into the previous-row buffer, from the end back,
    // so the bytes above and above-left are read before they are replaced.
    for (UInt64 i = row; i-- > 0;) {
      const int x = raw[i];
      const int a = i >= bpp ? raw[i - bpp] : 0;
      const int b = prev[i];
      const int c = i >= bpp ? prev[i - bpp] : 0;
      int p = 0;
      switch (m_type) {
        case 1: p = a; break;
        case 2: p = b; break;
        case 3: p = (a + b) / 2; break;
        case 4: p = PaethPredictor(a, b, c); break;
        default: break;
      }
      // The difference wraps modulo 256: 3 - 5 is stored as 254, and the decoder's 254 + 5 wraps
      // back to 3.
      prev[i] = static_cast<Byte>(x - p);
    }
    m_writer.WriteBuffer(prev, static_cast<std::size_t>(row));
    // Prediction works on raw bytes, so the encoded row is replaced by the raw one before the next
    // row.
    std::memcpy(prev, raw, static_cast<std::size_t>(row));
  }
  const UInt64 rest = n - done;
  // With 100-byte rows and 256 bytes buffered, two rows go out, 56 bytes move down and 200 are
  // free.
  if (rest > 0 && done > 0) std::memmove(mp_buf_begin, mp_buf_begin + done, static_cast<std::size_t>(rest));
  mp_cur = mp_buf_begin + rest;
  return m_buf_size - rest;
}

void PNGPredictorEncode::Flush() {
  // Process may move mp_cur, so m_avail has to be set with it.
  m_avail = Process();
  m_writer.Flush();
}

}  // namespace Filters
}  // namespace zel
