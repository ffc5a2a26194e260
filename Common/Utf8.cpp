#include "Common/Utf8.h"

namespace zel {
namespace Common {

std::size_t DecodeUtf8(const Byte* p, std::size_t n, UInt32& cp, Utf8Rule rule) noexcept {
  if (n == 0) return 0;
  const Byte lead = p[0];
  if (lead < 0x80) {
    cp = lead;
    return 1;
  }
  std::size_t length;
  // The range of the first continuation byte; the strict rule narrows it
  // after E0, ED, F0 and F4 so that no overlong form, surrogate or value
  // past U+10FFFF can follow.
  Byte lo = 0x80, hi = 0xBF;
  const bool strict = rule == Utf8Rule::e_strict;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (strict && lead == 0xE0) lo = 0xA0;
    if (strict && lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (strict && lead == 0xF0) lo = 0x90;
    if (strict && lead == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (n < length || p[1] < lo || p[1] > hi) return 0;
  UInt32 value = lead & (0x7Fu >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((p[k] & 0xC0) != 0x80) return 0;
    value = (value << 6) | (p[k] & 0x3Fu);
  }
  cp = value;
  return length;
}

bool IsUtf8(const Byte* p, std::size_t n, Utf8Rule rule) noexcept {
  std::size_t i = 0;
  while (i < n) {
    UInt32 cp;
    const std::size_t length = DecodeUtf8(p + i, n - i, cp, rule);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

void AppendUtf8(std::string& out, UInt32 cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace Common
}  // namespace zel
