/*
 * Clips rectangles of 4-byte pixels against the buffers they lie in, either to describe a part of
 * a view or to copy one view into another. Edges are computed in 64 bits, so an offset plus a
 * width cannot overflow, and an empty overlap ends the work early. Sub-views borrow the parent's
 * memory and stay valid only as long as it does.
 */
#include "PDF/Render/Scanline/PixelView.h"

#include <algorithm>
#include <cstring>

namespace zel {
namespace AGG {

PixelView SubView(const PixelView& view, Int32 x, Int32 y, Int32 w, Int32 h) noexcept {
  const Int64 x0 = std::max<Int64>(x, 0);
  const Int64 wn = std::min<Int64>(Int64{x} + w, view.width) - x0;
  if (wn <= 0) return PixelView{};
  const Int64 y0 = std::max<Int64>(y, 0);
  const Int64 hn = std::min<Int64>(Int64{y} + h, view.height) - y0;
  if (hn <= 0) return PixelView{};
  PixelView out;
  out.data = view.data ? view.data + y0 * view.RowBytes() + x0 * 4 : nullptr;
  out.width = static_cast<Int32>(wn);
  out.height = static_cast<Int32>(hn);
  // The rows of a packed parent lie its own width apart, whatever the part.
  out.stride = static_cast<Int32>(view.RowBytes());
  return out;
}

void CopyPixels(const PixelView& dst, const PixelView& src, Int32 dx, Int32 dy) noexcept {
  if (dst.data == nullptr || src.data == nullptr) return;
  const Int64 x0 = std::max<Int64>(dx, 0);
  const Int64 w = std::min<Int64>(dst.width, Int64{dx} + src.width) - x0;
  if (w <= 0) return;
  const Int64 y0 = std::max<Int64>(dy, 0);
  const Int64 h = std::min<Int64>(dst.height, Int64{dy} + src.height) - y0;
  if (h <= 0) return;
  for (Int64 r = 0; r < h; ++r) {
    // A negative offset skips source pixels: dx -3 gives x0 0 and starts reading at source column
    // 3.
    const Byte* from = src.data + (y0 - dy + r) * src.RowBytes() + (x0 - dx) * 4;
    Byte* to = dst.data + (y0 + r) * dst.RowBytes() + x0 * 4;
    std::memmove(to, from, static_cast<size_t>(w * 4));
  }
}

}  // namespace AGG
}  // namespace zel
