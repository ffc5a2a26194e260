// Row combiners: two anti-aliased rows of the same y combined into a third.
// Each resets the result's spans first, reads A and B only and leaves the
// result's y to the caller; the caller sizes the result for the rows' x
// range. x coordinates stay below 0x0FFFFFFF (the exhausted-span marker).
#pragma once

#include "Common/BasicTypes.h"
#include "PDF/Render/Scanline/Scanline.h"

namespace zel {
namespace AGG {

// Union: p = 65025 - (255 - a)(255 - b), 255 when p = 65025, else p >> 8.
void UniteScanlines(const Scanline& a, const Scanline& b, Scanline& result) noexcept;
// Intersection: the cover product (255 for two full covers, else >> 8).
void IntersectScanlines(const Scanline& a, const Scanline& b, Scanline& result) noexcept;
// Linear exclusive or: s = a + b, s when below 256, else 510 - s.
void XorScanlines(const Scanline& a, const Scanline& b, Scanline& result) noexcept;
// Saddle exclusive or; the pairs (255, 0) and (0, 255) give 255.
void XorSaddleScanlines(const Scanline& a, const Scanline& b, Scanline& result) noexcept;
// |a - b|.
void XorAbsDiffScanlines(const Scanline& a, const Scanline& b, Scanline& result) noexcept;
// A minus B: p = a (255 - b); nothing where p = 0.
void SubtractScanlines(const Scanline& a, const Scanline& b, Scanline& result) noexcept;

// Every overlap of a span of A with a span of B as a solid run of full
// cover (the covers of both are ignored).
void IntersectScanlinesBin(const Scanline& a, const Scanline& b, Scanline& result) noexcept;
// Every overlap of a span of A with a span of B, with B's covers.
void IntersectBinaryWithCovers(const Scanline& a, const Scanline& b, Scanline& result) noexcept;

// The per-pixel formulas, for tests and the combiners.
UInt32 SaddleXorCover(UInt32 c1, UInt32 c2) noexcept;

}  // namespace AGG
}  // namespace zel
