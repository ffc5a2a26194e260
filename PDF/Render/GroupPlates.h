// The spot plates of a transparency group merged into the plates of the
// page below it (separation mode), and the cut of plate coverage under a
// mask.
//
// Plates are matched by colorant name. A group plate whose colorant the
// parent has is blended into the parent plate with the group's blend code
// and opacity (and soft mask) and dropped; one the parent lacks is faded by
// the opacity, grown to the parent's size at the group origin and appended
// to the parent list. A parent plate the group has no plate for is erased
// under a Normal group where the group painted. The group's first special
// ("All") plate is not merged: it moves into the parent list unchanged, at
// the group origin, after the others. Plate bytes are worked as
// stored; all arithmetic is on bytes with mul(x, y) = x y / 255 rounded.
#pragma once

#include "Common/BasicTypes.h"
#include "PDF/Render/Scanline/SeparationPlates.h"

namespace zel {
namespace PDF {

struct GroupPlateMerge {
  PlateList* parent = nullptr;
  PlateList* group = nullptr;
  // The parent and group bitmaps; `*_bytes` a pixel, alpha last (4 or 5).
  PixelImage parent_bitmap;
  UInt32 parent_bytes = 4;
  PixelImage group_bitmap;
  UInt32 group_bytes = 4;
  // The group's alpha plane and its copy (group width x height bytes);
  // null: the group bitmap's alpha is used for both.
  const Byte* group_alpha = nullptr;
  const Byte* group_alpha_copy = nullptr;
  // The soft mask (one byte a pixel) placed at (mask_x, mask_y) of the
  // parent; outside it the mask reads as the opacity.
  const PixelImage* mask = nullptr;
  Int32 mask_x = 0, mask_y = 0;
  // The group's top left pixel in the parent.
  Int32 x0 = 0, y0 = 0;
  UInt32 blend_code = 3;
  double opacity = 1.0;
};

// Returns whether the parent list changed length. Throws "Bad Allocation"
// when a grown plate cannot be allocated, and "Unable to interpret pixel
// format for group" for pixels other than 4 or 5 bytes (the same for both
// bitmaps) or rows that do not hold whole pixels of that size.
bool MergeGroupPlates(const GroupPlateMerge& merge);

// Every coverage byte q of each plate with a plane inside the rectangle
// (x, y, width, height; clipped to the plate) becomes mul(q, 255 - m), m
// the mask byte at the same place (mask rows of `mask_stride` bytes from
// the rectangle's top left).
void CutPlateCoverage(PlateList& plates, Int32 x, Int32 y, Int32 width, Int32 height, const Byte* mask,
                      Int64 mask_stride);

}  // namespace PDF
}  // namespace zel
