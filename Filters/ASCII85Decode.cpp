/*
 * Turns base-85 text into bytes one group at a time: Process copies out of a four-byte group
 * buffer and calls ReadGroup whenever that buffer is used up. The position in the group survives
 * between calls, so an output buffer that fills in mid-group loses nothing.
 */
#include "Filters/ASCII85Decode.h"

#include "Common/Exception.h"

namespace zel {
namespace Filters {

namespace {
bool IsA85Space(int c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}
}  // namespace

ASCII85Decode::ASCII85Decode(Ptr source, UInt64 buf_size)
    : ReaderFilter(std::move(source), buf_size) {}

int ASCII85Decode::NextNonSpace() {
  int c;
  do {
    c = m_reader.Get();
  } while (IsA85Space(c));
  return c;
}

void ASCII85Decode::CheckEndMarker() {
  if (m_reader.Get() != '>')
    Common::OnSoftAssertion("false", __LINE__, __FILE__, __func__, "a85 bad EOD");
}

bool ASCII85Decode::ReadGroup() {
  m_group_pos = 0;
  m_group_len = 0;
  int c = NextNonSpace();
  if (c == 'z') {
    m_group[0] = m_group[1] = m_group[2] = m_group[3] = 0;
    m_group_len = 4;
    return true;
  }
  if (c == '~' || c < 0) {
    m_finished = true;
    CheckEndMarker();
    return false;
  }
  m_digits[0] = static_cast<UInt32>(c);
  UInt32 k = 1;
  while (k < 5) {
    c = NextNonSpace();
    if (c == '~' || c < 0) break;
    m_digits[k++] = static_cast<UInt32>(c);
  }
  const UInt32 digits_read = k;
  // Padding with the highest digit keeps the leading bytes right after truncation: "9`" gives
  // digits 24 and 63, which padded make 0x4D042BD7 and yield 0x4D, while zeros would yield 0x4C.
  if (digits_read < 5) {
    // A final partial group: the missing digits count as 'u' (84).
    for (; k < 5; ++k) m_digits[k] = 'u';
    m_finished = true;
    CheckEndMarker();
  }
  // Digits are not validated; the value wraps modulo 2^32.
  UInt32 value = 0;
  for (UInt32 d : m_digits) value = value * 85u + (d - 33u);
  m_group[0] = static_cast<Byte>(value >> 24);
  m_group[1] = static_cast<Byte>(value >> 16);
  m_group[2] = static_cast<Byte>(value >> 8);
  m_group[3] = static_cast<Byte>(value);
  // A group of n digits carries n - 1 bytes, so a single leftover digit yields nothing and the
  // result is false.
  m_group_len = digits_read == 5 ? 4 : digits_read - 1;
  return m_group_len > 0;
}

UInt64 ASCII85Decode::Process() {
  UInt64 produced = 0;
  while (produced < m_buf_size) {
    if (m_group_pos == m_group_len) {
      if (m_finished || !ReadGroup()) break;
    }
    mp_buf_begin[produced++] = m_group[m_group_pos++];
  }
  return produced;
}

Filter::Ptr ASCII85Decode::CreateInputIterator() {
  ZEL_VERIFY(m_attached != nullptr, "ASCII85Decode has no source to iterate");
  Filter& src = *m_attached;
  Ptr it = src.CreateInputIterator();
  if (it->CanSeek()) it->Seek(src.Tell(), e_begin);
  // The new decoder starts with an empty group; bytes decoded here but not yet delivered are not
  // handed over.
  return std::make_unique<ASCII85Decode>(std::move(it), m_buf_size);
}

}  // namespace Filters
}  // namespace zel
