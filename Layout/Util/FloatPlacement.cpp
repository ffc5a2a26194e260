/*
 * Decides whether a float must be placed again, from its anchor, its box size and the content
 * rectangle, keeping no state between calls.
 */
#include "Layout/Util/FloatPlacement.h"

namespace zel {
namespace Layout {

bool NeedsReplacement(bool already_placed, const FloatAnchorSettings& f, const IntRect& r, Int32 box_width,
                      Int32 box_height, Int32 anchor_x, Int32 anchor_y) noexcept {
  if (already_placed) return false;
  // 320 units: 8 pt.
  if (Int64{anchor_x} + box_width + 320 < r.x || r.Right() < Int64{anchor_x} - 320) return true;
  // Extents count by size, so a width of -300 compares as 300.
  const Int64 rw = r.width < 0 ? -Int64{r.width} : Int64{r.width};
  const Int64 rh = r.height < 0 ? -Int64{r.height} : Int64{r.height};
  if (f.kind != 4 || rw >= box_width) return false;
  if (rh < box_height && r.x >= anchor_x) return r.y >= anchor_y;
  return false;
}

}  // namespace Layout
}  // namespace zel
