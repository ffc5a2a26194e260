/*
 * SetKey shuffles the 256-byte permutation with the key; Process goes on shuffling it, one swap
 * per data byte, and saves both indexes for the next call. SetKey must run first, and again before
 * the same object can decrypt what it encrypted.
 */
#include "Common/RC4.h"

#include <utility>

#include "Common/Exception.h"

namespace zel {
namespace Common {

void RC4::SetKey(const Byte* key, Int32 key_length) {
  // An empty key would divide by zero in the schedule below.
  ZEL_VERIFY(key != nullptr && key_length >= 1, "RC4 key must hold at least one byte");
  m_x = 0;
  m_y = 0;
  for (int i = 0; i < 256; ++i) m_s[i] = static_cast<UInt8>(i);
  const UInt32 n = static_cast<UInt32>(key_length);
  UInt8 j = 0;
  for (UInt32 i = 0; i < 256; ++i) {
    // The cast wraps j modulo 256, which keeps it a valid index.
    j = static_cast<UInt8>(j + m_s[i] + key[i % n]);
    std::swap(m_s[i], m_s[j]);
  }
}

void RC4::Process(const Byte* input, Byte* output, UInt64 length) noexcept {
  UInt8 x = m_x;
  UInt8 y = m_y;
  for (UInt64 i = 0; i < length; ++i) {
    x = static_cast<UInt8>(x + 1);
    y = static_cast<UInt8>(y + m_s[x]);
    std::swap(m_s[x], m_s[y]);
    const Byte in = input[i];
    output[i] = static_cast<Byte>(in ^ m_s[static_cast<UInt8>(m_s[x] + m_s[y])]);
  }
  m_x = x;
  m_y = y;
}

}  // namespace Common
}  // namespace zel
