/*
 * Turns a stream of LZW codes into bytes, one buffer at a time. Process copies the current string
 * out of m_str and asks DecodeNextCode for another once it is used up, so a string longer than the
 * free space carries over to the next call. DecodeNextCode reads a code from the source, fills
 * m_str from a literal, from the table through BuildTableString or from the previous string, and
 * then usually adds one table entry. Once m_finished is set, nothing more is produced.
 */
#include "Filters/LZWDecode.h"

#include <algorithm>

#include "Common/Exception.h"

namespace zel {
namespace Filters {

LZWDecode::LZWDecode(Ptr source, Int32 early_change, UInt64 buf_size)
    : ReaderFilter(std::move(source), buf_size), m_early_change(early_change) {}

void LZWDecode::ResetTable() {
  m_next_code = kFirstFree;
  m_width = 9;
  m_str_len = 0;
  m_str_pos = 0;
  m_first_code = true;
}

UInt64 LZWDecode::Process() {
  if (m_finished || m_buf_size == 0) return 0;
  UInt64 produced = 0;
  while (produced < m_buf_size) {
    if (m_str_pos == m_str_len && !DecodeNextCode()) break;
    const UInt64 k = std::min<UInt64>(m_str_len - m_str_pos, m_buf_size - produced);
    std::copy(m_str + m_str_pos, m_str + m_str_pos + k, mp_buf_begin + produced);
    m_str_pos += static_cast<UInt32>(k);
    produced += k;
  }
  return produced;
}

// Expects a code from 258 to m_next_code - 1, the entries written since the last reset. If entry
// 258 has prefix 45 and entry 259 has prefix 258 (length 3), code 259 fills m_str[2], then
// m_str[1], and 45 lands in m_str[0].
bool LZWDecode::BuildTableString(UInt32 code) {
  const Entry& top = m_table[code];
  if (top.length < 2 || static_cast<UInt32>(top.length) > kMaxString) return false;
  // Walk the prefix links from the last byte back; each link goes to a lower
  // code, and the walk never runs past the stored length.
  Int32 pos = top.length - 1;
  UInt32 c = code;
  while (c >= kFirstFree) {
    if (pos <= 0) return false;
    const Entry& e = m_table[c];
    m_str[pos--] = e.last;
    if (static_cast<UInt32>(e.prefix) >= c) return false;
    c = static_cast<UInt32>(e.prefix);
  }
  if (pos != 0 || c > 255) return false;
  m_str[0] = static_cast<Byte>(c);
  m_str_len = static_cast<UInt32>(top.length);
  return true;
}

bool LZWDecode::DecodeNextCode() {
  if (m_finished) return false;
  UInt32 code;
  while (true) {
    while (m_bit_count < static_cast<Int32>(m_width)) {
      const int b = m_reader.Get();
      if (b < 0) {
        m_finished = true;
        return false;
      }
      m_bits = (m_bits << 8) | static_cast<UInt32>(b);
      m_bit_count += 8;
    }
    // Codes straddle bytes: at width 9, the bytes 0x80 0x0B give 256 from the top nine bits and
    // leave the seven bits 0001011 for the next code.
    code = (m_bits >> (m_bit_count - static_cast<Int32>(m_width))) & ((1u << m_width) - 1);
    m_bit_count -= static_cast<Int32>(m_width);
    m_bits &= (1u << m_bit_count) - 1;  // keep only the unread bits
    if (code == kEnd) {
      m_finished = true;
      return false;
    }
    if (code != kClear) break;
    ResetTable();
  }

  if (m_next_code > kTableSize - 1) {
    Common::OnSoftAssertion("false", __LINE__, __FILE__, __func__,
                            "Unexpected clear-table code encountered in LZW stream");
    ResetTable();
  }

  // Saved because the branches below overwrite m_str_len, while the new table entry needs the
  // length of the string before.
  const UInt32 prev_len = m_str_len;
  if (code < 256) {
    m_str[0] = static_cast<Byte>(code);
    m_str_len = 1;
  } else if (m_first_code) {
    // Right after a clear only literals are meaningful: a code that names
    // the table would refer to the string before the clear and could make
    // an entry its own prefix.
    Common::OnSoftAssertion("false", __LINE__, __FILE__, __func__,
                            "Unexpected code encountered in LZW stream");
    m_finished = true;
    return false;
  } else if (code < m_next_code) {
    if (!BuildTableString(code)) {
      Common::OnSoftAssertion("false", __LINE__, __FILE__, __func__,
                              "Unexpected code encountered in LZW stream");
      m_finished = true;
      return false;
    }
  } else if (code == m_next_code) {
    // The previous string followed by its own first byte.
    if (prev_len == 0 || prev_len >= kMaxString) {
      m_finished = true;
      return false;
    }
    m_str[prev_len] = static_cast<Byte>(m_prev_first);
    m_str_len = prev_len + 1;
  } else {
    Common::OnSoftAssertion("false", __LINE__, __FILE__, __func__,
                            "Unexpected code encountered in LZW stream");
    m_finished = true;
    return false;
  }

  m_prev_first = m_str[0];
  if (m_first_code) {
    m_first_code = false;
  } else {
    // The new entry is the previous string plus the first byte of this one, so it must be stored
    // before m_prev_code moves on.
    Entry& e = m_table[m_next_code];
    e.length = static_cast<Int32>(prev_len) + 1;
    e.prefix = static_cast<Int32>(m_prev_code);
    e.last = m_str[0];
    ++m_next_code;
    // With an early change of 1, storing entry 510 makes m_next_code 511 and the next code is read
    // with 10 bits; with 0 that happens after entry 511.
    const Int64 edge = static_cast<Int64>(m_next_code) + m_early_change;
    if (edge == 512)
      m_width = 10;
    else if (edge == 1024)
      m_width = 11;
    else if (edge == 2048)
      m_width = 12;
  }
  m_prev_code = code;
  m_str_pos = 0;
  return true;
}

}  // namespace Filters
}  // namespace zel
