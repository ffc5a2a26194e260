// Views of rectangles of 32-bit pixel buffers, without copying, and the
// copy of one view into another at an offset. A stride of 0 means packed
// rows (width x 4 bytes), also for views of several rows.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace AGG {

struct PixelView {
  Byte* data = nullptr;
  Int32 width = 0;
  Int32 height = 0;
  Int32 stride = 0;  // bytes; 0 for packed rows

  Int64 RowBytes() const noexcept { return stride != 0 ? stride : Int64{width} * 4; }
};

// The part of `view` inside the rectangle (x, y, w, h); the empty view (all
// fields 0) when they do not overlap.
PixelView SubView(const PixelView& view, Int32 x, Int32 y, Int32 w, Int32 h) noexcept;

// Copies `src`, its top-left pixel placed at (dx, dy) of `dst`, cut to dst.
void CopyPixels(const PixelView& dst, const PixelView& src, Int32 dx, Int32 dy) noexcept;

}  // namespace AGG
}  // namespace zel
