// The element verdicts of a flattened page: one byte per numbered element
// saying whether it stays vector content or goes into the background image.
// Values of kRendered and above are final: nothing overwrites them.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace PDF {
namespace FlattenVerdict {

constexpr Byte kUnjudged = 0;          // drawn; text gets an invisible copy only
constexpr Byte kKeep = 1;              // text that stays vector
constexpr Byte kInvisible = 2;         // non-text element that shows nowhere
constexpr Byte kTextFreeGroup = 3;     // q ... Q without text: drawn, left out of the vector content
constexpr Byte kRendered = 128;        // first of the final "drawn" verdicts
constexpr Byte kTransparentText = 247; // fill or stroke opacity other than 1
constexpr Byte kOutsidePage = 248;     // text outside the page box: never written
constexpr Byte kOccludedByText = 249;  // under text that is drawn into the background
constexpr Byte kType3 = 250;
constexpr Byte kPatterns = 251;        // pattern-painted or stroked text
constexpr Byte kSoftMask = 252;
constexpr Byte kSpotColors = 253;
constexpr Byte kClipped = 254;
constexpr Byte kOccludedByNonText = 255;

inline bool IsRendered(Byte v) noexcept { return v >= kRendered; }
// Hidden from the background render (the element stays vector or shows nowhere).
inline bool IsHidden(Byte v) noexcept { return v == kKeep || v == kInvisible; }

// Sets entry `index` unless it lies past the table or already holds a final verdict.
inline void Mark(Byte* table, UInt32 length, UInt32 index, Byte v) noexcept {
  if (table && index < length && !IsRendered(table[index])) table[index] = v;
}

}  // namespace FlattenVerdict
}  // namespace PDF
}  // namespace zel
