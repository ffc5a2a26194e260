/*
 * Turns buffered path items into rasterizer cells and sweeps such cells into an 8-bit mask. The
 * two entry points share only the caller's rasterizer: RasteriseBufferedItems adds outlines to it
 * without resetting it and reports the area covered, and RenderAlphaMask reads the cells back line
 * by line and merges them into the bitmap.
 */
#include "Layout/FlowDocument/impl/AlphaMask.h"

#include <algorithm>

#include <cmath>

#include "Common/Geometry/PathCommands.h"
#include "Common/Geometry/StrokeGenerator.h"
#include "PDF/Render/Scanline/Scanline.h"
#include "PDF/Render/Scanline/ScanlineRasterizer.h"

namespace zel {
namespace Layout {

void RenderAlphaMask(AGG::ScanlineRasterizer& rasterizer, AGG::Scanline& scanline, const AlphaBitmapView& b,
                     UInt8 alpha) {
  // Must come before the scanline is reset, since the rewind finishes the outline and the reset
  // needs its final x range. False means there is nothing to sweep.
  if (!rasterizer.RewindScanlines()) return;
  if (!b.pixels || b.width <= 0 || b.height <= 0) return;
  scanline.Reset(rasterizer.MinX(), rasterizer.MaxX());
  const Int64 x_end = static_cast<Int64>(b.x_origin) + b.width;
  const Int64 y_end = static_cast<Int64>(b.y_origin) + b.height;
  // With cover 255, alpha 128 and an old value of 128, m is 128 and the pixel becomes 128 + 64 =
  // 192. The sum cannot pass 255.
  auto merge = [&](UInt8& d, UInt32 cover) {
    const UInt32 m = Div255(cover * alpha);
    d = static_cast<UInt8>(m + Div255((255 - m) * d));
  };
  while (rasterizer.SweepScanline(scanline)) {
    const Int64 y = scanline.Y();
    if (y < b.y_origin || y >= y_end) continue;
    UInt8* row = b.pixels + static_cast<std::ptrdiff_t>(y - b.y_origin) * b.stride;
    for (const AGG::Span& span : scanline) {
      // A negative length marks a run whose pixels all share covers[0]; otherwise there is one
      // cover per pixel.
      const bool solid = span.len < 0;
      const Int64 len = solid ? -static_cast<Int64>(span.len) : span.len;
      // Clips the run to the bitmap, while covers stay indexed from the span's own start: a span
      // at -3 with origin 0 begins reading at covers[3].
      const Int64 from = std::max<Int64>(span.x, b.x_origin);
      const Int64 to = std::min<Int64>(static_cast<Int64>(span.x) + len, x_end);
      for (Int64 x = from; x < to; ++x) {
        const UInt32 cover = solid ? span.covers[0] : span.covers[x - span.x];
        merge(row[x - b.x_origin], cover);
      }
    }
  }
}

namespace {

void Widen(CoveredRect& r, bool& any, Int64 x, Int64 y, Int64 w, Int64 h) {
  auto clamp = [](Int64 v) { return static_cast<Int32>(std::clamp<Int64>(v, INT32_MIN, INT32_MAX)); };
  // The first rectangle replaces `r` outright, so the caller's zero-size placeholder does not
  // stretch the union.
  if (!any) {
    r = CoveredRect{clamp(x), clamp(y), clamp(w), clamp(h)};
    any = true;
    return;
  }
  const Int64 x0 = std::min<Int64>(r.x, x), y0 = std::min<Int64>(r.y, y);
  const Int64 x1 = std::max<Int64>(static_cast<Int64>(r.x) + r.width, x + w);
  const Int64 y1 = std::max<Int64>(static_cast<Int64>(r.y) + r.height, y + h);
  r = CoveredRect{clamp(x0), clamp(y0), clamp(x1 - x0), clamp(y1 - y0)};
}

}  // namespace

CoveredRect RasteriseBufferedItems(const std::vector<BufferedPathItem>& items, AGG::ScanlineRasterizer& rasterizer,
                                   Int32 ox, Int32 oy, double sx, double sy) {
  CoveredRect result{ox, oy, 0, 0};
  bool any_rect = false;
  bool fed = false;
  auto tx = [&](double x) { return x * sx + ox; };
  auto ty = [&](double y) { return y * sy + oy; };
  // Every item is visited, the last one too.
  for (const BufferedPathItem& item : items) {
    Widen(result, any_rect, static_cast<Int64>(item.x) + ox, static_cast<Int64>(item.y) + oy, item.width, item.height);
    if (item.fill) {
      bool started = false;
      for (const BufferedPathItem::Vertex& v : item.outline) {
        // Commands before the first vertex are skipped, and that vertex becomes a move-to even if
        // it was a line-to.
        if (AGG::IsMoveTo(v.command) || !started) {
          if (!AGG::IsVertex(v.command)) continue;
          rasterizer.MoveTo(tx(v.x), ty(v.y));
          started = true;
        } else if (AGG::IsVertex(v.command)) {
          rasterizer.LineTo(tx(v.x), ty(v.y));
        } else if (AGG::IsEndPoly(v.command)) {
          rasterizer.ClosePolygon();
        }
        fed = true;
      }
    }
    if (item.stroke) {
      const double half = sx * item.stroke_width * 0.5;
      AGG::StrokeGenerator stroker;
      // The width follows sx alone, and its absolute value keeps a mirrored scale usable: sx -2
      // with stroke width 3 gives 6.
      stroker.SetWidth(std::fabs(half) * 2);
      stroker.SetApproximationScale(half != 0 ? 1024.0 / std::fabs(half) : 1.0);
      if (item.join == 2) stroker.SetMiterLimit(10);
      for (const BufferedPathItem::Vertex& v : item.outline)
        stroker.AddVertex(tx(v.x), ty(v.y), v.command);
      stroker.Rewind(0);
      double x = 0, y = 0;
      bool open = false;
      for (UInt32 cmd; !AGG::IsStop(cmd = stroker.Vertex(x, y));) {
        if (AGG::IsMoveTo(cmd)) {
          if (open) rasterizer.ClosePolygon();
          rasterizer.MoveTo(x, y);
          open = true;
        } else if (AGG::IsVertex(cmd)) {
          rasterizer.LineTo(x, y);
        } else if (AGG::IsEndPoly(cmd) && open) {
          rasterizer.ClosePolygon();
          open = false;
        }
        fed = true;
      }
      if (open) rasterizer.ClosePolygon();
    }
  }
  if (fed && rasterizer.MinX() <= rasterizer.MaxX()) {
    const Int64 kx = std::llround(1.0 / sx), ky = std::llround(1.0 / sy);
    const Int64 min_x = rasterizer.MinX(), min_y = rasterizer.MinY();
    const Int64 max_x = rasterizer.MaxX(), max_y = rasterizer.MaxY();
    // One cell is trimmed from each side and the rest is scaled back: with kx 2 and cells 3 to 13,
    // x is 8 and w is 16. The inner max keeps a narrow range from going negative.
    const Int64 x = kx * (min_x + 1), y = ky * (min_y + 1);
    const Int64 w = kx * (std::max(max_x - 1, min_x + 1) - (min_x + 1));
    const Int64 h = ky * (std::max(max_y - 1, min_y + 1) - (min_y + 1));
    if (w * h > 0) Widen(result, any_rect, x, y, w, h);
  }
  return result;
}

}  // namespace Layout
}  // namespace zel
