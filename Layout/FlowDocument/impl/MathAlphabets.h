// Math-style text drawn with the characters of the Mathematical
// Alphanumeric Symbols block (and the letterlike symbols that fill its
// gaps): Latin letters, digits, Greek letters and a few symbols by math
// variant and weight.
#pragma once

#include <string>

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"

namespace zel {
namespace Layout {

// Math variants: 3 serif, 4 sans-serif, 5 monospace, 6 double-struck,
// 7 fraktur, 8 script; other values leave Latin letters unchanged.
// `weight_slant`: 1 bold, 2 italic, 3 bold italic, 0 plain.
struct MathStyle {
  Int32 variant = 0;
  UInt32 weight_slant = 0;
  bool bold = false;
};

UInt32 MapMathCodePoint(UInt32 c, const MathStyle& style) noexcept;
UInt32 MapMathDigit(UInt32 digit, const MathStyle& style) noexcept;
// Clears `out` and appends the mapped text as UTF-8 (bytes that are not
// UTF-8 are kept as they are).
void MapToMathAlphabets(StringRef text, const MathStyle& style, std::string& out);

}  // namespace Layout
}  // namespace zel
