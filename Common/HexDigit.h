// The value of one hexadecimal digit, the single reading of hex text that
// every parser of the library shares.
#pragma once

namespace zel {
namespace Common {

// 0 to 15 for '0'-'9', 'a'-'f' and 'A'-'F'; -1 for anything else (an end
// of input given as a negative value included).
constexpr int HexDigitValue(int c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace Common
}  // namespace zel
