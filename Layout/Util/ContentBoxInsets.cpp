/*
 * Finds the insets around a box's content in two passes: placement insets are computed for the
 * room left by the outer insets and inner padding, then explicit ones replace them per axis.
 */
#include "Layout/Util/ContentBoxInsets.h"

namespace zel {
namespace Layout {

BoxInsets ContentBoxInsets(const box_geometry::BoxPlacementSettings& box, const PaddingX4& outer_insets,
                           const PaddingX4& inner_padding, Int32 width, Int32 height) {
  BoxInsets region;
  region.outer = PaddingX4(0, 0, width, height);
  region.insets = outer_insets;
  const BoxInsets::Size inner = region.CollapsedInnerSize(inner_padding);
  const box_geometry::SideValues first = box_geometry::PlacementInsets(box, inner.width, inner.height);
  BoxInsets out;
  out.outer = PaddingX4(first[kLeft], first[kUp], first[kRight], first[kDown]);
  // Each axis is decided alone: vertical kind 3 with horizontal kind 1 takes explicit up and down
  // but keeps the computed left and right.
  auto uses_explicit = [](UInt8 kind) { return kind == 2 || kind == 3 || kind == 4 || kind > 7; };
  if (uses_explicit(box.vertical_kind)) {
    out.outer.up = box.explicit_insets[kUp];
    out.outer.down = box.explicit_insets[kDown];
  }
  if (uses_explicit(box.horizontal_kind)) {
    out.outer.left = box.explicit_insets[kLeft];
    out.outer.right = box.explicit_insets[kRight];
  }
  out.insets = inner_padding;
  return out;
}

}  // namespace Layout
}  // namespace zel
