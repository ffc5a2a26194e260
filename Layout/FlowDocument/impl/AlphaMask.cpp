#include "Layout/FlowDocument/impl/AlphaMask.h"

#include <algorithm>

#include "PDF/Render/Scanline/Scanline.h"
#include "PDF/Render/Scanline/ScanlineRasterizer.h"

namespace zel {
namespace Layout {

void RenderAlphaMask(AGG::ScanlineRasterizer& rasterizer, AGG::Scanline& scanline, const AlphaBitmapView& b,
                     UInt8 alpha) {
  if (!rasterizer.RewindScanlines()) return;
  if (!b.pixels || b.width <= 0 || b.height <= 0) return;
  scanline.Reset(rasterizer.MinX(), rasterizer.MaxX());
  const Int64 x_end = static_cast<Int64>(b.x_origin) + b.width;
  const Int64 y_end = static_cast<Int64>(b.y_origin) + b.height;
  auto merge = [&](UInt8& d, UInt32 cover) {
    const UInt32 m = Div255(cover * alpha);
    d = static_cast<UInt8>(m + Div255((255 - m) * d));
  };
  while (rasterizer.SweepScanline(scanline)) {
    const Int64 y = scanline.Y();
    if (y < b.y_origin || y >= y_end) continue;
    UInt8* row = b.pixels + static_cast<std::ptrdiff_t>(y - b.y_origin) * b.stride;
    for (const AGG::Span& span : scanline) {
      const bool solid = span.len < 0;
      const Int64 len = solid ? -static_cast<Int64>(span.len) : span.len;
      const Int64 from = std::max<Int64>(span.x, b.x_origin);
      const Int64 to = std::min<Int64>(static_cast<Int64>(span.x) + len, x_end);
      for (Int64 x = from; x < to; ++x) {
        const UInt32 cover = solid ? span.covers[0] : span.covers[x - span.x];
        merge(row[x - b.x_origin], cover);
      }
    }
  }
}

}  // namespace Layout
}  // namespace zel
