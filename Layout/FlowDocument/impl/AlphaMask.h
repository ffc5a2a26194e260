// Writes the coverage of a swept outline into an 8-bit alpha bitmap as the
// union with what the bitmap holds (the alpha mask of content written as a
// bitmap, and the outline of floating shapes).
#pragma once

#include <vector>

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

// A path item an output handler has buffered: its outline (vertices with
// the path commands move-to, line-to and end-of-polygon), its rectangle,
// and how it is painted.
struct BufferedPathItem {
  struct Vertex {
    double x = 0, y = 0;
    UInt32 command = 0;
  };
  std::vector<Vertex> outline;
  Int32 x = 0, y = 0, width = 0, height = 0;
  double stroke_width = 0;
  bool fill = false;
  bool stroke = false;
  Int32 join = 0;
};

struct CoveredRect {
  Int32 x = 0, y = 0, width = 0, height = 0;
};

// Feeds every buffered item, scaled by (sx, sy) and moved by (ox, oy),
// into the rasterizer: filled outlines as they are, stroked ones widened by
// half the scaled stroke width. Answers the union of the items' moved
// rectangles and of the rectangle the rasterizer's cells cover (in units
// of 1 / scale); (ox, oy, 0, 0) when nothing is fed.
CoveredRect RasteriseBufferedItems(const std::vector<BufferedPathItem>& items, AGG::ScanlineRasterizer& rasterizer,
                                   Int32 ox, Int32 oy, double sx, double sy);

// The rounded division by 255.
inline UInt32 Div255(UInt32 v) noexcept { return (v + 128 + ((v + 128) >> 8)) >> 8; }

// Closes an open outline, sweeps it and merges each pixel's coverage c
// (scaled by alpha) into the bitmap: m = c * alpha / 255, d = m + (255 - m) * d / 255.
void RenderAlphaMask(AGG::ScanlineRasterizer& rasterizer, AGG::Scanline& scanline, const AlphaBitmapView& bitmap,
                     UInt8 alpha);

}  // namespace Layout
}  // namespace zel
