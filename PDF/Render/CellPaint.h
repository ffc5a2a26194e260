// Painting from the glyph cell cache (RenderItemCache.h): the state a
// solid fill of one colour of a graphics state sets up, then stored
// coverage rows moved to their place through the page's renderer, as a
// scan-converted fill of the same shape would paint them; and strokes of
// small paths drawn that way.
#pragma once

#include "Common/BasicTypes.h"
#include "Common/Rect.h"
#include "PDF/ColorSpace.h"

namespace zel {
namespace PDF {

class Element;
class GState;
class PageRenderContext;
class GlyphCellCache;
struct GlyphCells;
struct PathIterator;

class CellPainter {
 public:
  // Ready when the context keeps a cell cache and the fill (or, with
  // `stroke`, the stroke) of `gs` depends on nothing but coverage: a solid
  // colour without soft mask, pattern or overprint simulation, anti-aliased,
  // clipped by rectangles alone, no flattener analysis.
  CellPainter(PageRenderContext& ctx, GState& gs, bool stroke);
  ~CellPainter();
  CellPainter(const CellPainter&) = delete;
  CellPainter& operator=(const CellPainter&) = delete;

  GlyphCellCache* Cache() const noexcept { return m_cache; }
  // Paints the cells with their origin at whole pixel (x, y).
  void Paint(const GlyphCells& cells, Int32 x, Int32 y);
  // A fill painted in between has set the state up and put it to rest:
  // the next paint sets it up again.
  void Unprepare() noexcept { m_prepared = false; }

 private:
  void Prepare();
  void Rest() noexcept;

  PageRenderContext& m_ctx;
  GState& m_gs;
  bool m_stroke;
  ColorSpace m_cs;
  GlyphCellCache* m_cache = nullptr;
  bool m_prepared = false;
};

// The plain composite of an opaque colour (alpha 255) over `len` 4-byte
// pixels from `p` with one cover each (`covers`), or `cover` for all when
// `covers` is null: the bytes the pixel format's fast path leaves. True
// when a cover above 0 reached a pixel.
bool BlendOpaqueSpan4(Byte* p, Int32 len, const Byte* color, const Byte* covers, UInt32 cover) noexcept;
// The same for a colour of alpha 1 to 254 (premultiplied colour bytes).
bool BlendTranslucentSpan4(Byte* p, Int32 len, const Byte* color, const Byte* covers, UInt32 cover) noexcept;

// Whether the rasterizer's clip box holds `box` (device pixels) with a
// pixel to spare, so that the box clipper never touches a shape inside it
// (true when the rasterizer does not clip).
bool InsideClipBox(const PageRenderContext& ctx, const Common::Rect& box) noexcept;

// The stroke of a path element through the context's device matrix from
// the cell cache, its shape made by the context's own stroker at the
// matrix's quarter-pixel phase (and cut by the clip box, at its place to
// 1/64 pixel, where the box cuts into it); false (nothing painted) when the
// stroke is not one the cache takes: no cache, grid fitting on (thin
// strokes are then hinted against the page), a clipping path, a shape
// larger than the cache keeps, or a state CellPainter refuses.
bool StrokeFromCells(PageRenderContext& ctx, Element& element);

// The fill of a path element that the path hinter was asked about and left
// as it was, from the cell cache in the same way; false (nothing painted)
// when the fill is not one the cache takes: no cache, retraced legs to
// stroke after it, a clipping path, a shape larger than the cache keeps,
// or a state CellPainter refuses.
bool FillFromCells(PageRenderContext& ctx, Element& element);

// The fill of a path element that the path hinter moved onto the pixel
// grid, its hinted outline `device_path` in device space, from the cell
// cache in the same way: kept relative to a whole pixel, so its pixels are
// those of the hinted outline filled where it is. False (nothing painted)
// in the cases FillFromCells refuses and where the clip box cuts into it.
bool FillHintedFromCells(PageRenderContext& ctx, Element& element, const PathIterator& device_path);

}  // namespace PDF
}  // namespace zel
