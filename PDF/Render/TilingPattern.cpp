/*
 * Turns the tiling pattern of a graphics state into pixels, in one of two modes chosen by
 * TileGeometryOf. If the matrix can be decomposed and the scaled steps fit the page bitmap, a
 * single cell is drawn and reported with a cell-to-device matrix; otherwise the instances are
 * drawn directly at their page positions into a buffer cropped to the paint. Both modes call
 * DrawInstance repeatedly on one private render context, so overlapping instances build up in the
 * same buffer. Cells of coloured patterns pass through TileCellCache, which is searched before any
 * drawing and filled only after a complete, unaborted run without spot plates.
 */
#include "PDF/Render/TilingPattern.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "Common/Exception.h"
#include "Common/MatrixDecomposition.h"
#include "PDF/GState.h"
#include "PDF/IElementReader.h"
#include "PDF/PatternColor.h"
#include "PDF/Render/PageRenderContext.h"
#include "PDF/Render/PathHinter.h"
#include "PDF/Render/Scanline/ScanlineAlloc.h"

namespace zel {
namespace PDF {

namespace {

// One sum tests all six entries: an infinity or NaN carries through it, and opposite infinities
// add up to NaN.
bool Finite(const Common::Matrix2D& m) noexcept {
  return std::isfinite(m.m_a + m.m_b + m.m_c + m.m_d + m.m_h + m.m_v);
}

// The tolerance is absolute, which suits the entries of a rotation matrix: 0.001 there is about
// 0.06 degrees.
bool Near(double a, double b) noexcept { return std::fabs(a - b) <= 0.001; }

// The bounding box of a rectangle's corners through m.
Common::Rect MapBox(const Common::Rect& r, const Common::Matrix2D& m) {
  // All four corners are needed, since under a rotation or skew any of them can become an extreme.
  // The result can therefore be larger than the mapped shape.
  double q[8] = {r.x1, r.y1, r.x2, r.y1, r.x2, r.y2, r.x1, r.y2};
  for (int i = 0; i < 8; i += 2) m.Mult(q[i], q[i + 1]);
  return RectFromQuad(q);
}

// Callers test with !(count < limit), so a NaN count ends up here too instead of starting a loop.
[[noreturn]] void TooManyCells() {
  throw Common::Exception("total_pattern_cells < kMaxPatternCells", __LINE__, "TilingPattern", "GenerateTilingPattern",
                          "too many cells in pattern");
}

// Leaves the pattern level the reader entered.
struct PatternLevel {
  IPDFElementReader& reader;
  PatternLevel(IPDFElementReader& r, GState& gs, bool fill) : reader(r) { reader.PatternBegin(&gs, fill, true); }
  // Runs on exceptions as well, so the reader is not left inside the pattern when drawing fails.
  ~PatternLevel() { reader.End(); }
  PatternLevel(const PatternLevel&) = delete;
  PatternLevel& operator=(const PatternLevel&) = delete;
};

// Draws the pattern content once into the tile buffer: pattern space
// through `m`, clipped to `clip` (pattern space).
void DrawInstance(PageRenderContext& ctx, PageRenderContext& tile, IPDFElementReader& reader, GState& gs, bool fill,
                  TileBitmap& out, const Common::Matrix2D& page_m, const Common::Rect& clip, const void* pattern) {
  // The bitmap's first pixel is page pixel (x0, y0).
  const Common::Matrix2D m =
      out.x0 == 0 && out.y0 == 0 ? page_m : Common::Matrix2D(1, 0, 0, 1, -out.x0, -out.y0) * page_m;
  // The cell has the page's pixel layout (C, M, Y, K, A on CMYK pages).
  const Int32 components = ctx.pixf.m_pixel_bytes == 5 ? 5 : 4;
  // The plates gather the spot colours of every instance.
  RenderRegion region;
  region.keep_plates = true;
  if (!tile.Initialize(out.pixels.data(), out.width, out.height, out.stride, m, clip, ctx.abort_flag, pattern,
                       components, region))
    return;
  // The page's forms, patterns and masks in progress stay in progress.
  tile.in_progress = ctx.in_progress;
  tile.nesting = ctx.nesting;
  tile.CopyRenderTfm(ctx);
  // The guards from here on unwind in reverse: the reader leaves the pattern level first, then the
  // hinter offset is popped, then the transform scope ends.
  PageRenderContext::RenderTfmScope tfm(tile, m);
  const Int32 origin[2] = {out.x0, out.y0};
  tile.hinter->PushOffset(origin);
  struct PopOffset {
    PathHinter& h;
    ~PopOffset() { h.PopOffset(); }
  } pop{*tile.hinter};
  PatternLevel level(reader, gs, fill);
  tile.RenderAll(reader);
}

}  // namespace

// Matrix entries are compared exactly, so a cell is reused only at the very same scale and
// position, with no tolerance for rounding.
bool TileCellCache::Key::operator==(const Key& o) const noexcept {
  return pattern == o.pattern && p.m_a == o.p.m_a && p.m_b == o.p.m_b && p.m_c == o.p.m_c && p.m_d == o.p.m_d &&
         p.m_h == o.p.m_h && p.m_v == o.p.m_v && pixel_bytes == o.pixel_bytes && antialias == o.antialias &&
         plates == o.plates && in_progress == o.in_progress;
}

bool TileCellCache::Find(const Key& key, TileBitmap& out) {
  // Searches from the back, where the most recently used cells are.
  for (size_t i = m_items.size(); i-- > 0;) {
    if (!(m_items[i].key == key)) continue;
    const TileBitmap& t = m_items[i].tile;
    // The caller gets its own copy of the pixels, so evicting the item later does not affect it.
    AGG::TranslateBadAlloc([&] { out.pixels = t.pixels; });
    out.width = t.width;
    out.height = t.height;
    out.stride = t.stride;
    out.x0 = out.y0 = 0;
    out.geometry = t.geometry;
    out.pattern_to_device = t.pattern_to_device;
    out.plates.Clear();
    // A hit moves to the back because Store evicts from the front. This has to follow the copying
    // above: `t` refers to a slot whose content the rotation changes.
    if (i + 1 != m_items.size()) std::rotate(m_items.begin() + static_cast<std::ptrdiff_t>(i),
                                             m_items.begin() + static_cast<std::ptrdiff_t>(i) + 1, m_items.end());
    return true;
  }
  return false;
}

void TileCellCache::Store(const Key& key, const TileBitmap& tile) {
  // A cell over a quarter of the byte budget is not kept, as it would push out too many others.
  // Cells with spot plates are refused because the cache stores no plates, and Find hands back an
  // empty list.
  if (tile.pixels.size() > kMaxBytes / 4 || tile.plates.Count() != 0) return;
  size_t bytes = tile.pixels.size();
  for (const Item& item : m_items) bytes += item.tile.pixels.size();
  // `bytes` already includes the new cell, so after the loop both limits hold with it added. An
  // equal key is not looked for: the caller stores only after Find has missed.
  while (!m_items.empty() && (m_items.size() >= kMaxItems || bytes > kMaxBytes)) {
    bytes -= m_items.front().tile.pixels.size();
    m_items.erase(m_items.begin());
  }
  Item item;
  item.key = key;
  item.tile.pixels = tile.pixels;
  item.tile.width = tile.width;
  item.tile.height = tile.height;
  item.tile.stride = tile.stride;
  item.tile.geometry = tile.geometry;
  item.tile.pattern_to_device = tile.pattern_to_device;
  m_items.push_back(std::move(item));
}

TileGeometry TileGeometryOf(const Common::Matrix2D& p, const Common::Rect& box_in, double xstep, double ystep,
                            Int32 w, Int32 h) {
  TileGeometry g;
  if (!Finite(p) || w <= 0 || h <= 0) return g;
  Common::Rect box = box_in;
  if (box.x1 > box.x2) std::swap(box.x1, box.x2);
  if (box.y1 > box.y2) std::swap(box.y1, box.y2);
  const double bw = box.x2 - box.x1, bh = box.y2 - box.y1;
  Common::Matrix2D scale, stretch, rotation, translation;
  // If the matrix cannot be decomposed, both scales stay 1 and `replicate` below is false, which
  // leads to direct drawing.
  const bool split = Common::Decompose(p, scale, stretch, rotation, translation);
  double sx = 1, sy = 1;
  if (split) {
    sx = std::fabs(scale.m_a);
    sy = std::fabs(scale.m_d);
    // True for no rotation, a half turn or a mirroring, but not for a quarter turn, whose diagonal
    // is 0. In the other cases both axes take the larger scale, so neither is drawn too coarsely:
    // scales 2 and 3 under a 45 degree turn both become 3.
    const bool axis = Near(rotation.m_b, 0) && Near(rotation.m_c, 0) && Near(std::fabs(rotation.m_a), 1) &&
                      Near(std::fabs(rotation.m_d), 1);
    if (!axis) sx = sy = std::max(sx, sy);
  }
  // Rejects a box without area as well as products that overflow or are NaN. The steps get the
  // same test below, so the later divisions by xd and yd have a non-zero divisor.
  if (!(sx * bw != 0) || !(sy * bh != 0) || !std::isfinite(sx * bw) || !std::isfinite(sy * bh)) return g;
  const double xd = std::fabs(xstep) * sx, yd = std::fabs(ystep) * sy;
  if (!(xd != 0) || !(yd != 0) || !std::isfinite(xd) || !std::isfinite(yd)) return g;
  g.sx = sx;
  g.sy = sy;
  g.xd = xd;
  g.yd = yd;
  g.tiny = xd <= 0.5 && yd <= 0.5;
  g.replicate = split && xd <= w && yd <= h;
  if (g.replicate) {
    // The cell is rounded up to whole pixels while xd keeps the exact step: a step of 12.3 gives
    // 13 pixels. A step below 0.01 gives width 0, which makes `ok` false.
    g.width = xd < 0.01 ? 0 : static_cast<Int32>(std::ceil(xd));
    g.height = yd < 0.01 ? 0 : static_cast<Int32>(std::ceil(yd));
    // What is left of P once the cell scale is taken out; mirrorings stay
    // here, so the cell scale is positive.
    g.cell_to_device = p * Common::Matrix2D(1 / sx, 0, 0, 1 / sy, 0, 0);
  } else {
    g.width = w;
    g.height = h;
  }
  g.ok = g.width > 0 && g.height > 0;
  return g;
}

bool GenerateTilingPattern(PageRenderContext& ctx, IPDFElementReader& reader, GState& gs, bool fill,
                           const Common::Rect& area, TileBitmap& out) {
  PatternColor pattern = fill ? gs.GetFillPattern() : gs.GetStrokePattern();
  const IPatternColor::Type kind = pattern.GetType();
  if (kind != IPatternColor::e_colored_tiling_pattern && kind != IPatternColor::e_uncolored_tiling_pattern)
    return false;
  // Matrices apply from right to left: pattern space goes through the pattern's own matrix, then
  // the element's base matrix, then the device matrix.
  const Common::Matrix2D p = ctx.device * reader.GetElementBaseMatrix(&gs, fill) * pattern.GetMatrix();
  const Rect pb = pattern.GetBBox();
  Common::Rect box(pb.x1, pb.y1, pb.x2, pb.y2);
  if (box.x1 > box.x2) std::swap(box.x1, box.x2);
  if (box.y1 > box.y2) std::swap(box.y1, box.y2);
  const double xs = std::fabs(pattern.GetXStep()), ys = std::fabs(pattern.GetYStep());
  if (!ctx.pixf.m_rbuf) return false;
  const Int32 W = static_cast<Int32>(ctx.pixf.m_rbuf->width), H = static_cast<Int32>(ctx.pixf.m_rbuf->height);
  const TileGeometry g = TileGeometryOf(p, box, xs, ys, W, H);
  if (!g.ok) return false;
  // Overprint is simulated in the cell as on the page, except while a soft
  // mask or a knockout group is drawn; its spot colours go onto its plates.
  const bool plates = ctx.pixf.m_overprint_sim && ctx.pixf.GetPlateList() != nullptr &&
                      !ctx.pixf.m_smask_in_progress && ctx.pixf.m_knockout_result == nullptr;
  const UInt32 bytes = ctx.pixf.m_pixel_bytes;
  // A coloured pattern's cell depends on nothing of the paint but its matrix.
  TileCellCache::Key cache_key;
  // Direct mode is excluded because its buffer is cropped to the area of one paint.
  const bool cacheable = g.replicate && kind == IPatternColor::e_colored_tiling_pattern;
  if (cacheable) {
    cache_key.pattern = pattern.GetSDFObj();
    cache_key.p = p;
    cache_key.pixel_bytes = bytes;
    // Holds the setting the cell is really drawn with, as antialiasing is switched off for tiny
    // steps below.
    cache_key.antialias = ctx.antialias && !g.tiny;
    cache_key.plates = plates;
    cache_key.in_progress = ctx.in_progress.size();
    if (ctx.tile_cells && ctx.tile_cells->Find(cache_key, out)) return true;
  }
  out.geometry = g;
  out.pattern_to_device = p;
  out.x0 = out.y0 = 0;
  out.width = g.width;
  out.height = g.height;
  if (!g.replicate) {
    // Only the pixels the paint can reach: its bounds within the clip
    // rectangle and the page bitmap, in whole pixels.
    const Common::Rect& c = ctx.clip.CurrentRect();
    const double fx1 = std::max({area.x1, c.x1, 0.0}), fy1 = std::max({area.y1, c.y1, 0.0});
    const double fx2 = std::min({area.x2, c.x2, double(W)}), fy2 = std::min({area.y2, c.y2, double(H)});
    // The negated test also turns away NaN bounds. Past it the bounds lie within the page bitmap,
    // so the casts stay in range; x from 10.4 to 20.2 gives x0 = 10 and width 21 - 10 = 11.
    if (!(fx2 > fx1 && fy2 > fy1)) return false;
    out.x0 = static_cast<Int32>(std::floor(fx1));
    out.y0 = static_cast<Int32>(std::floor(fy1));
    out.width = static_cast<Int32>(std::ceil(fx2)) - out.x0;
    out.height = static_cast<Int32>(std::ceil(fy2)) - out.y0;
  }
  // Rows are padded to a multiple of 4 bytes: 7 pixels of 5 bytes are 35 bytes, so the stride is
  // 36. The product is formed in 64 bits.
  out.stride = static_cast<Int32>((Int64{out.width} * bytes + 3) / 4 * 4);
  const UInt64 size = UInt64(out.stride) * UInt64(out.height);
  if (size > kMaxBufferBytes) AGG::ThrowBadAllocation();
  // Zeroed once here, before all instances, since they are painted over one another.
  AGG::TranslateBadAlloc([&] { out.pixels.assign(static_cast<size_t>(size), 0); });

  PageRenderContext tile;
  tile.InheritSettings(ctx);
  if (g.tiny) tile.SetAntiAliasing(false);
  tile.overprint_active = plates;
  // Hands the gathered plates to the caller on each way out, including an abort or an exception.
  // It must be declared after `tile`, so that it runs while the tile's plates still exist.
  struct TakePlates {
    PlateList& from;
    PlateList& to;
    ~TakePlates() { std::swap(from, to); }
  } take{tile.plates, out.plates};
  const void* key = pattern.GetSDFObj();
  const double bw = box.x2 - box.x1, bh = box.y2 - box.y1;

  if (g.replicate) {
    const double sx = g.sx, sy = g.sy, xd = g.xd, yd = g.yd;
    // Start is the first multiple of the step at which the box's far edge reaches 0, end the first
    // at which its near edge reaches the cell's far side (exclusive). With a box from 0 to 10,
    // scale 1 and step 4, the cell is 4 wide and x runs over -8, -4 and 0: three overlapping
    // instances.
    const double y_start = std::ceil(-(box.y1 * sy + sy * bh) / yd) * yd;
    const double y_end = std::ceil((g.height - box.y1 * sy) / yd) * yd;
    const double x_start = std::ceil(-(box.x1 * sx + sx * bw) / xd) * xd;
    const double x_end = std::ceil((g.width - box.x1 * sx) / xd) * xd;
    const double ny = std::max(0.0, std::ceil((y_end - y_start) / yd));
    const double nx = std::max(0.0, std::ceil((x_end - x_start) / xd));
    // Checked before the counts are cast to integers and before anything is drawn.
    if (!(nx * ny < kMaxPatternCells)) TooManyCells();
    for (Int64 j = 0; j < static_cast<Int64>(ny); ++j) {
      const double y = y_start + j * yd;
      for (Int64 i = 0; i < static_cast<Int64>(nx); ++i) {
        const double x = x_start + i * xd;
        const double ix1 = std::max(0.0, box.x1 * sx + x), iy1 = std::max(0.0, box.y1 * sy + y);
        const double ix2 = std::min<double>(g.width, box.x1 * sx + x + sx * bw);
        const double iy2 = std::min<double>(g.height, box.y1 * sy + y + sy * bh);
        if (!(ix2 > ix1 && iy2 > iy1)) continue;
        // The visible part is found in cell pixels and mapped back to pattern space. In the
        // example above, x = -8 shows pixels 0 to 2, which gives the clip 8 to 10.
        const Common::Rect clip((ix1 - x) / sx, (iy1 - y) / sy, (ix2 - x) / sx, (iy2 - y) / sy);
        DrawInstance(ctx, tile, reader, gs, fill, out, Common::Matrix2D(sx, 0, 0, sy, x, y), clip, key);
        // An abort still returns true, with the cell partly drawn, but leaves before Store so that
        // the partial cell is not cached.
        if (ctx.abort_flag && *ctx.abort_flag) return true;
      }
    }
    // The count is read from `tile` because its plates move to `out` only when the function
    // returns.
    if (cacheable && tile.plates.Count() == 0) {
      if (!ctx.tile_cells) ctx.tile_cells = std::make_shared<TileCellCache>();
      ctx.tile_cells->Store(cache_key, out);
    }
    return true;
  }

  // Direct mode: every instance that can touch the area, at its place.
  const Common::Rect page(0, 0, W, H);
  if (!(area.x2 > page.x1 && area.x1 < page.x2 && area.y2 > page.y1 && area.y1 < page.y2)) return false;
  // A singular matrix has no inverse to map the area back with; a NaN determinant fails here too.
  if (!(std::fabs(p.Determinant()) > 0)) return false;
  const Common::Matrix2D inv = p.Inverse();
  // The area is widened by 2 pixels on each side before mapping, so instances just touching its
  // edge are counted.
  const Common::Rect pa = MapBox(Common::Rect(area.x1 - 2, area.y1 - 2, area.x2 + 2, area.y2 + 2), inv);
  if (!(pa.x2 > pa.x1) || !(pa.y2 > pa.y1)) return false;
  const Common::Rect ca = MapBox(ctx.clip.CurrentRect(), inv);
  const double i0 = std::floor(std::max(pa.x1 - box.x2, ca.x1 - 2.0 * W) / xs);
  const double i1 = std::ceil(std::min(pa.x2 - box.x1, ca.x2 + 2.0 * W) / xs);
  const double j0 = std::floor(std::max(pa.y1 - box.y2, ca.y1 - 2.0 * H) / ys);
  const double j1 = std::ceil(std::min(pa.y2 - box.y1, ca.y2 + 2.0 * H) / ys);
  const double count = std::max(0.0, i1 - i0) * std::max(0.0, j1 - j0);
  if (!(count < kMaxPatternCells)) TooManyCells();
  for (double j = j0; j < j1; ++j) {
    for (double i = i0; i < i1; ++i) {
      // The shift is applied in pattern space, before p, so the steps follow the pattern's
      // rotation and skew. DrawInstance then subtracts the buffer's origin.
      const Common::Matrix2D m = p * Common::Matrix2D(1, 0, 0, 1, i * xs, j * ys);
      DrawInstance(ctx, tile, reader, gs, fill, out, m, box, key);
      if (ctx.abort_flag && *ctx.abort_flag) return true;
    }
  }
  // Also reached when the index range is empty; the buffer is then still all zero.
  return true;
}

}  // namespace PDF
}  // namespace zel
