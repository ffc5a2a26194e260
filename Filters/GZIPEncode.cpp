/*
 * Compresses written bytes into a gzip member. Process drains the buffer through raw deflate while
 * m_crc follows the input, and Finish drains what is left, ends the deflate data and appends the
 * trailer. Once m_finished is set, both return at once.
 */
#include "Filters/GZIPEncode.h"

#include <zlib.h>

#include "Common/Exception.h"
#include "Filters/FilterWriter.h"
#include "Filters/HintBitWriter.h"

namespace zel {
namespace Filters {

namespace {
constexpr const char* kSource = "Filters/GZIPEncode";
}  // namespace

GZIPEncode::GZIPEncode(Ptr sink, int level, UInt64 buf_size)
    : BufFilter(std::move(sink), buf_size, false),
      m_z(Detail::NewDeflateState(Detail::ClampLevel(level), -MAX_WBITS)) {}

void GZIPEncode::WriteHeader() {
  // ID1 ID2, deflate, no flags, no time, no extra flags, Unix.
  static const Byte kHeader[10] = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3};
  FilterWriter w(m_attached.get());
  w.WriteBuffer(kHeader, sizeof kHeader);
  w.Flush();
  m_header_written = true;
}

UInt64 GZIPEncode::Process() {
  if (m_finished) return 0;
  if (!m_header_written) WriteHeader();
  const UInt64 n = static_cast<UInt64>(mp_cur - mp_buf_begin);
  if (n > 0) Detail::DeflateBytes(*m_z, *m_attached, mp_buf_begin, n, &m_crc, kSource, "Process");
  mp_cur = mp_buf_begin;
  return m_buf_size;
}

void GZIPEncode::Finish() {
  if (m_finished) return;
  // Must run before m_finished is set, or the last buffered bytes would be dropped; it also writes
  // the header of a member that got no data.
  Process();
  // Set ahead of the steps that may throw, so that the destructor does not end the same stream
  // again.
  m_finished = true;
  Detail::DeflateFinish(*m_z, *m_attached, kSource, "Finish");
  FilterWriter w(m_attached.get());
  WriteUInt32LE(w, m_crc);
  // The length is kept modulo 2^32: 5 GiB of input is stored as 1 GiB.
  WriteUInt32LE(w, static_cast<UInt32>(m_z->total_in));
  w.Flush();
}

GZIPEncode::~GZIPEncode() {
  try {
    Finish();
  } catch (...) {
    // A destructor must not throw; the member stays without its trailer.
  }
}

}  // namespace Filters
}  // namespace zel
