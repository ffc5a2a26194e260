// Where annotations that keep their size (no-zoom) or their upright
// orientation (no-rotate) sit on a turned page, and the point they keep
// fixed while the rasterizer scales or un-turns them.
#pragma once

#include "Common/Matrix2D.h"
#include "Common/Rect.h"

namespace zel {
namespace PDF {

class Annot;
class Page;

namespace Annots {

// The rectangle the annotation occupies on the page, in page space.
Common::Rect GetPlacementRect(const Annot& annot, const Page& page);
// The fixed point as fractions of the rectangle from its lower-left corner;
// (0, 1), the upper-left corner, unless the custom data name another.
Common::Point GetNoZoomRotateAnchor(const Annot& annot);
// Replaces `r` by the bounding box of its four corners mapped through `m`.
void TransformRectBounds(const Common::Matrix2D& m, Common::Rect& r);

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
