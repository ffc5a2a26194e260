#include "Filters/FlateDecode.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

#include "Common/Exception.h"

namespace zel {
namespace Filters {

namespace {
constexpr UInt64 kMaxZChunk = std::numeric_limits<uInt>::max();
}  // namespace

FlateDecode::FlateDecode(Ptr source, UInt64 buf_size, bool raw)
    : BufFilter(std::move(source), buf_size, true),
      m_z(Detail::NewInflateState(raw ? -MAX_WBITS : MAX_WBITS)) {}

UInt64 FlateDecode::Process() {
  if (m_finished || m_buf_size == 0) return 0;
  z_stream& z = *m_z;
  Filter& src = *m_attached;
  UInt64 produced = 0;
  while (true) {
    const UInt64 avail = src.Size();
    if (avail == 0) break;
    const uInt in_chunk = static_cast<uInt>(std::min(avail, kMaxZChunk));
    const uInt out_chunk = static_cast<uInt>(std::min(m_buf_size - produced, kMaxZChunk));
    z.next_in = src.Begin();
    z.avail_in = in_chunk;
    z.next_out = mp_buf_begin + produced;
    z.avail_out = out_chunk;
    const int result = inflate(&z, Z_NO_FLUSH);
    src.Consume(in_chunk - z.avail_in);
    produced += out_chunk - z.avail_out;
    if (result == Z_STREAM_END) {
      m_finished = true;
      return produced;
    }
    if (result != Z_OK) {
      Common::OnSoftAssertion("result == Z_OK", __LINE__, __FILE__, __func__,
                              "Flate stream is corrupt.");
      m_finished = true;
      return produced;
    }
    if (produced == m_buf_size) return produced;
  }
  // The source ran dry: take what zlib still holds and end quietly, whether
  // or not the stream reached its end marker.
  const uInt out_chunk = static_cast<uInt>(std::min(m_buf_size - produced, kMaxZChunk));
  z.next_in = nullptr;
  z.avail_in = 0;
  z.next_out = mp_buf_begin + produced;
  z.avail_out = out_chunk;
  inflate(&z, Z_FINISH);
  produced += out_chunk - z.avail_out;
  m_finished = true;
  return produced;
}

}  // namespace Filters
}  // namespace zel
