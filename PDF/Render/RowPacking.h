// Packing BGRA pixel rows into 8-bit RGB rows, sixteen pixels a step, for
// the page exports and the flattener's background strips.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace PDF {

// Packs the leading multiple of sixteen of the `width` BGRA pixels at `src`
// into R, G, B bytes at `dst` and returns how many pixels it packed (none
// where the processor lacks byte shuffles); the caller packs the rest.
// With `above` (the BGRA row before `src`) each byte is the difference to
// the byte above it, modulo 256 (the PNG "up" filter). Every step loads its
// sixteen pixels before it stores, so `dst` may be `src` itself when
// `above` is null.
UInt32 PackRgbRowWide(const Byte* src, const Byte* above, Byte* dst, UInt32 width) noexcept;

}  // namespace PDF
}  // namespace zel
