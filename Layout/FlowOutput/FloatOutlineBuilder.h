// The area a floating box takes up for text wrapping, as drawing: its
// outline polygon filled (and, when the polygon has no area, stroked so
// that it still covers some), rotated with the box; or its rectangle as a
// bounding-box record; or nothing of its own.
#pragma once

#include <utility>
#include <vector>

#include "Common/BasicTypes.h"
#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace Layout {

struct FloatOutlineSource {
  // Outline points relative to the box (1/40 pt); empty: none.
  std::vector<std::pair<Int32, Int32>> polygon;
  double rotation = 0;  // degrees
  bool wraps_by_rectangle = false;
  Int32 x = 0, y = 0, w = 0, h = 0;
};

enum class FloatOutlineKind { kPolygon, kRectangle, kDefault };

// Draws the outline into `sink`; kDefault means nothing was drawn and the
// caller keeps its default list.
FloatOutlineKind BuildFloatOutline(const FloatOutlineSource& box, iBasicContentHandler& sink);

// Whether a polygon has no area: at most two points, or every point on the
// line through the first two distinct ones (exact integer tests).
bool IsDegeneratePolygon(const std::vector<std::pair<Int32, Int32>>& points);

}  // namespace Layout
}  // namespace zel
