#include "Filters/Base64Encode.h"

#include <algorithm>

#include "Common/TextHelpers.h"

namespace zel {
namespace Filters {

Base64Encode::Base64Encode(Ptr sink, Int32 line_length, UInt64 buf_size)
    : BufFilter(std::move(sink), std::max<UInt64>(buf_size, 3), false),
      m_writer(m_attached.get()),
      m_line_length(line_length),
      m_line_breaks(line_length >= 0) {}

void Base64Encode::AttachFilter(Ptr f) {
  m_writer.AttachFilter(f.get());
  BufFilter::AttachFilter(std::move(f));
}

void Base64Encode::EncodeGroup(const Byte* g, UInt32 n) {
  char quad[4];
  EncodeBase64Group(g, n, quad);
  for (char c : quad) m_writer.WriteUChar(static_cast<Byte>(c));
}

// Counts a written group on the line and breaks the line when it is full
// and more text follows.
void Base64Encode::CountGroup(bool more_follow) {
  if (!m_line_breaks) return;
  m_line_chars += 4;
  if (m_line_chars >= m_line_length && more_follow) {
    m_writer.WriteUChar('\n');
    m_line_chars = 0;
  }
}

UInt64 Base64Encode::Process() {
  if (m_finished) return 0;
  const Byte* data = mp_buf_begin;
  UInt64 n = static_cast<UInt64>(mp_cur - mp_buf_begin);
  const UInt64 total = m_carried + n;
  // What stays carried after this call; with three bytes or fewer in all
  // (only at Flush) everything is encoded now, padded when short.
  UInt64 new_carry;
  if (total >= 4)
    new_carry = total % 3;
  else
    new_carry = (m_carried == 0 && n <= 2) ? n : 0;

  if (m_carried > 0) {
    const UInt32 take = static_cast<UInt32>(std::min<UInt64>(3 - m_carried, n));
    std::copy(data, data + take, m_carry + m_carried);
    EncodeGroup(m_carry, m_carried + take);
    data += take;
    n -= take;
    m_carried = 0;
    CountGroup(n > 0);
  }
  const UInt64 groups = (n - new_carry) / 3;
  for (UInt64 i = 0; i < groups; ++i, data += 3) {
    EncodeGroup(data, 3);
    CountGroup(true);
  }
  n -= groups * 3;
  std::copy(data, data + n, m_carry);
  m_carried = static_cast<UInt32>(n);
  mp_cur = mp_buf_begin;
  return m_buf_size;
}

void Base64Encode::Flush() {
  if (!m_finished) {
    if (mp_cur != mp_buf_begin) {
      Process();
      mp_cur = mp_buf_begin;
      m_avail = m_buf_size;
    }
    if (m_carried > 0) Process();
    m_finished = true;
  }
  m_writer.Flush();
}

}  // namespace Filters
}  // namespace zel
