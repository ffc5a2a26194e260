// Writes the coverage of a swept outline into an 8-bit alpha bitmap as the
// union with what the bitmap holds (the alpha mask of content written as a
// bitmap, and the outline of floating shapes).
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace AGG {
class ScanlineRasterizer;
class Scanline;
}  // namespace AGG
namespace Layout {

struct AlphaBitmapView {
  UInt8* pixels = nullptr;
  Int32 width = 0;
  Int32 height = 0;
  Int32 stride = 0;    // bytes per row
  Int32 x_origin = 0;  // pixel position of the first column
  Int32 y_origin = 0;  // and of the first row
};

// The rounded division by 255.
inline UInt32 Div255(UInt32 v) noexcept { return (v + 128 + ((v + 128) >> 8)) >> 8; }

// Closes an open outline, sweeps it and merges each pixel's coverage c
// (scaled by alpha) into the bitmap: m = c * alpha / 255, d = m + (255 - m) * d / 255.
void RenderAlphaMask(AGG::ScanlineRasterizer& rasterizer, AGG::Scanline& scanline, const AlphaBitmapView& bitmap,
                     UInt8 alpha);

}  // namespace Layout
}  // namespace zel
