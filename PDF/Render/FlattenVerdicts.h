// The element verdicts of page flattening: one byte per numbered element of
// a page, written by the flattener's geometric analysis and by the
// rasterizer's analysis render, read by the background render and the page
// rewrite. Values from 128 up are final: once an element holds one, nothing
// changes it. As signed bytes they are the render's negative codes
// (255 = -1 ... 247 = -9).
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace PDF {
namespace FlattenVerdict {

inline constexpr Byte kUnjudged = 0;            // not text or not judged yet; also the analysis box entry
inline constexpr Byte kKeep = 1;                // text that stays vector
inline constexpr Byte kInvisible = 2;           // a non-text element that shows nothing
inline constexpr Byte kTextFreeGroup = 3;       // a q ... Q group without text
inline constexpr Byte kTransparentText = 247;   // text with an opacity other than 1
inline constexpr Byte kOutsidePage = 248;       // text outside the page box
inline constexpr Byte kOccludedByText = 249;    // under an element that got a verdict itself
inline constexpr Byte kType3 = 250;             // text in a Type 3 font
inline constexpr Byte kPatterns = 251;          // pattern-painted or stroked text
inline constexpr Byte kSoftMask = 252;          // painted under a soft mask
inline constexpr Byte kSpotColors = 253;        // blended or overprinted over other paint
inline constexpr Byte kClipped = 254;           // clipping text, or text cut by its clip
inline constexpr Byte kOccludedByNonText = 255; // covered by later non-text paint

// From here up a verdict is final.
inline constexpr Byte kRendered = 128;

constexpr bool IsRendered(Byte v) noexcept { return v >= kRendered; }

// Writes a verdict into a table of `length` entries: positions past the
// table and entries already holding a final verdict are left alone.
inline void Mark(Byte* table, UInt32 length, UInt32 index, Byte v) noexcept {
  if (table != nullptr && index < length && !IsRendered(table[index])) table[index] = v;
}

// The reason shown for a verdict in the diagnostics; null for those
// without one (0 to 3 and 247).
constexpr const char* ReasonText(Byte v) noexcept {
  switch (v) {
    case kOutsidePage: return "Outside of Viewport";
    case kOccludedByText: return "Occluded By Rendered Text Elements.";
    case kType3: return "Is a Type3 Font";
    case kPatterns: return "Contains Patterns";
    case kSoftMask: return "Affected by Soft Masks";
    case kSpotColors: return "Contains Complicated Spot Colors";
    case kClipped: return "Clipped Element";
    case kOccludedByNonText: return "Occluded By Non-Text Elements.";
    default: return nullptr;
  }
}

// The verdict as the render's signed code, and back.
constexpr signed char AsCode(Byte v) noexcept { return static_cast<signed char>(v); }
constexpr Byte FromCode(signed char c) noexcept { return static_cast<Byte>(c); }

}  // namespace FlattenVerdict
}  // namespace PDF
}  // namespace zel
