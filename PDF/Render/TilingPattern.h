// The pixels of a tiling pattern for one paint. In replicate mode one cell
// is drawn at device resolution (with the parts of neighbouring instances
// that reach into it) and the caller repeats it through a cell-to-device
// matrix; in direct mode, for a cell larger than the page bitmap or a
// matrix that cannot be split, every instance that can touch the painted
// area is drawn at its place into a page-sized bitmap. The pattern content
// is drawn by a second render context; the instance count is bounded in
// both modes.
#pragma once

#include <vector>

#include "Common/BasicTypes.h"
#include "Common/Matrix2D.h"
#include "Common/Rect.h"
#include "PDF/Render/Scanline/SeparationPlates.h"

namespace zel {
namespace PDF {

class GState;
class IPDFElementReader;
class PageRenderContext;

// Instances drawn for one paint, in either mode, stay below this.
inline constexpr double kMaxPatternCells = 65536;

// The cell of a pattern under its pattern-to-device matrix P.
struct TileGeometry {
  bool ok = false;          // something to draw
  bool replicate = false;   // one cell, repeated by the caller
  bool tiny = false;        // both steps at most half a pixel: no anti-aliasing
  double sx = 0, sy = 0;    // pattern units to cell pixels (positive)
  double xd = 0, yd = 0;    // the steps in cell pixels
  Int32 width = 0, height = 0;  // the cell bitmap
  Common::Matrix2D cell_to_device;
};

// `box` the pattern's bounding box, `xstep`/`ystep` its steps, W x H the
// page bitmap.
TileGeometry TileGeometryOf(const Common::Matrix2D& p, const Common::Rect& box, double xstep, double ystep, Int32 w,
                            Int32 h);

struct TileBitmap {
  std::vector<Byte> pixels;
  Int32 width = 0, height = 0, stride = 0;
  // Direct mode: the page pixel of the bitmap's first one. The bitmap
  // covers the part of the page bitmap the paint can reach (its bounds
  // within the clip rectangle), not all of it.
  Int32 x0 = 0, y0 = 0;
  TileGeometry geometry;
  Common::Matrix2D pattern_to_device;
  // With overprint simulated on the page, the spot colours the cell drew
  // (planes of width x height); the caller paints them onto the page's.
  PlateList plates;
};

// The cells of the last replicate-mode paints of coloured patterns, kept
// for the next paint of the same pattern under the same matrix (a pattern
// filling many paths or glyphs is drawn once). Cells with spot plates are
// not kept. Bounded in count and bytes.
class TileCellCache {
 public:
  struct Key {
    const void* pattern = nullptr;
    Common::Matrix2D p;
    UInt32 pixel_bytes = 4;
    bool antialias = true;
    bool plates = false;
    size_t in_progress = 0;
    bool operator==(const Key& o) const noexcept;
  };
  static constexpr size_t kMaxItems = 8;
  static constexpr size_t kMaxBytes = size_t{64} << 20;

  // Copies the cell kept for `key` into `out`; false when there is none.
  bool Find(const Key& key, TileBitmap& out);
  void Store(const Key& key, const TileBitmap& tile);
  size_t Size() const noexcept { return m_items.size(); }

 private:
  struct Item {
    Key key;
    TileBitmap tile;
  };
  std::vector<Item> m_items;  // most recent last
};

// Draws the fill (or stroke) pattern of `gs` for a paint whose device
// bounds are `area` (whole pixels: no pixel outside it is painted). False when there is nothing to paint. Throws "too many
// cells in pattern" when the instances reach kMaxPatternCells.
bool GenerateTilingPattern(PageRenderContext& ctx, IPDFElementReader& reader, GState& gs, bool fill,
                           const Common::Rect& area, TileBitmap& out);

}  // namespace PDF
}  // namespace zel
