// Small raster routines beside the scanline renderer: the colour-span blend
// over an 8-bit gray target, the interpolation of two rows, the packing of
// BGRA rows into other layouts, the reading of raster rows from a filter,
// and a zero word for file headers.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace Filters {
class FilterReader;
class FilterWriter;
}  // namespace Filters

namespace AGG {

// An 8-bit single-channel target with its clip columns (inclusive).
struct Gray8Target {
  Byte* buffer = nullptr;
  Int64 stride = 0;
  Int32 clip_x1 = 0;
  Int32 clip_x2 = -1;
};

// Blends `len` (value, alpha) pairs from x into row y: with a coverage row
// each alpha is first scaled by its cover ((cover + 1) alpha >> 8);
// without one by the global cover unless that is 255. The span is cut to
// the clip columns; rows are the caller's to check.
void Gray8BlendColorHSpan(const Gray8Target& t, Int32 x, Int32 y, Int32 len, const Byte* pairs,
                          const Byte* covers, UInt32 cover) noexcept;

}  // namespace AGG

namespace SIMD {

// out[i] = (a first[i] + (256 - a) second[i]) >> 8 for the n pixels of 1, 4
// or 5 bytes (a from 0 to 256). The output may be the second row. Whole
// 16-byte blocks go through the vector unit with the same result.
void LerpRows1(UInt32 a, const Byte* first, const Byte* second, Byte* out, UInt32 n) noexcept;
void LerpRows4(UInt32 a, const Byte* first, const Byte* second, Byte* out, UInt32 n) noexcept;
void LerpRows5(UInt32 a, const Byte* first, const Byte* second, Byte* out, UInt32 n) noexcept;

}  // namespace SIMD

namespace PDF {

// A BGRA bitmap converted in place.
struct BgraBitmap {
  UInt32 width = 0;
  UInt32 height = 0;
  UInt32 stride = 0;
  Byte* bytes = nullptr;
  UInt64 byte_length = 0;
  const Byte* abort = nullptr;  // may be null
};

// Kinds: 0 blue and red swapped; 2 packed R, G, B; 3 packed B, G, R; 4 one
// gray byte; 5 gray and alpha; any other kind leaves the bitmap. Packed
// kinds get the packed row length rounded up to 4 as stride, the padding
// bytes zero.
void ConvertBgraRows(BgraBitmap& bitmap, Int32 kind) noexcept;

// Reads `rows` rows of `width` bytes into `buffer` at multiples of
// `stride`; after a short read the rest of rows x stride bytes is 0xFF.
void ReadRasterRows(Filters::FilterReader& reader, UInt32 width, UInt32 stride, UInt32 rows, Byte* buffer);

// Four zero bytes.
void WriteZeroWord(Filters::FilterWriter& writer);

}  // namespace PDF
}  // namespace zel
