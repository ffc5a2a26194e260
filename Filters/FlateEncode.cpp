#include "Filters/FlateEncode.h"

#include <zlib.h>

#include "Common/Exception.h"

namespace zel {
namespace Filters {

namespace {
constexpr const char* kSource = "Filters/FlateEncode";
}  // namespace

FlateEncode::FlateEncode(Ptr sink, int level, UInt64 buf_size, bool raw, bool rgb_tuning)
    : BufFilter(std::move(sink), buf_size, false),
      m_z(Detail::NewDeflateState(Detail::ClampLevel(level), raw ? -MAX_WBITS : MAX_WBITS)) {
  // Stock zlib always considers three-byte matches, so the RGB hint needs
  // no setting here; the output is ordinary deflate data either way.
  (void)rgb_tuning;
}

UInt64 FlateEncode::Process() {
  if (m_finished) return 0;
  const UInt64 n = static_cast<UInt64>(mp_cur - mp_buf_begin);
  if (n > 0) Detail::DeflateBytes(*m_z, *m_attached, mp_buf_begin, n, nullptr, kSource, "Process");
  mp_cur = mp_buf_begin;
  return m_buf_size;
}

void FlateEncode::Flush() {
  if (m_finished) return;
  m_avail = Process();
  Detail::DeflateFinish(*m_z, *m_attached, kSource, "Flush");
  m_finished = true;
  m_attached->Flush();
}

}  // namespace Filters
}  // namespace zel
