/*
 * Turns a float's wrap shape into drawing commands; a polygon takes precedence over the rectangle
 * flag. The polygon is drawn into a local buffer first, because its rotation needs the bounding
 * box of the finished path, and is then replayed into the caller's sink.
 */
#include "Layout/FlowOutput/FloatOutlineBuilder.h"

#include <cmath>

#include "Layout/FlowDocument/BasicContentBuffer.h"
#include "Layout/FlowDocument/impl/FitChecks.h"
#include "Layout/Util/OutputHelpers.h"

namespace zel {
namespace Layout {

bool IsDegeneratePolygon(const std::vector<std::pair<Int32, Int32>>& p) {
  if (p.size() <= 2) return true;
  // The line is fixed by the first two distinct points: points that repeat
  // the first one lie on any line through it and are left out of the test.
  std::vector<Int32> flat;
  flat.reserve(2 * p.size());
  flat.push_back(p[0].first);
  flat.push_back(p[0].second);
  for (size_t i = 1; i < p.size(); ++i) {
    // For (0,0), (0,0), (5,0), (5,5) the second point is dropped, so (0,0) and (5,0) fix the line.
    if (p[i] == p[0]) continue;
    flat.push_back(p[i].first);
    flat.push_back(p[i].second);
  }
  return IsDegeneratePolygon(flat.data(), static_cast<UInt32>(flat.size() / 2));
}

FloatOutlineKind BuildFloatOutline(const FloatOutlineSource& box, iBasicContentHandler& sink) {
  if (!box.polygon.empty()) {
    BasicContentBuffer buffer;
    buffer.SetFillColor(0xFF000000u);
    if (IsDegeneratePolygon(box.polygon)) {
      buffer.SetStrokeColor(0xFF000000u);
      buffer.SetLineWidth(1);
    }
    const auto& p = box.polygon;
    // box.x and box.y play no part here; only the rectangle case reads them.
    buffer.MoveRelative(p[0].first, p[0].second);
    Int64 sum_x = 0, sum_y = 0;
    for (size_t i = 1; i < p.size(); ++i) {
      const Int64 dx = Int64{p[i].first} - p[i - 1].first, dy = Int64{p[i].second} - p[i - 1].second;
      buffer.LineRelative(static_cast<Int32>(dx), static_cast<Int32>(dy));
      sum_x += dx, sum_y += dy;
    }
    // Draws the last side unless the points already end at the start: (0,0), (10,0), (10,5) sums
    // to (10,5), so the line goes by (-10,-5).
    if (sum_x != 0 || sum_y != 0) buffer.LineRelative(static_cast<Int32>(-sum_x), static_cast<Int32>(-sum_y));
    buffer.ClosePath();
    if (std::isfinite(box.rotation) && box.rotation != 0) {
      const BasicContentBuffer::Box b = buffer.BoundingBox();
      const Int32 cx = static_cast<Int32>(std::lround(b.x + b.w / 2.0));
      const Int32 cy = static_cast<Int32>(std::lround(b.y + b.h / 2.0));
      // Drops whole turns: 450 degrees gives 0.25 and 270 gives -0.25.
      const double turns = std::fmod(box.rotation / 360 + 0.5, 1.0) - 0.5;
      buffer.Rotate(cx, cy, turns * 2 * M_PI);
    }
    buffer.Replay(sink);
    return FloatOutlineKind::kPolygon;
  }
  if (box.wraps_by_rectangle) {
    ReportBoundingBox(IntRect{box.x, box.y, box.w, box.h}, sink);
    return FloatOutlineKind::kRectangle;
  }
  return FloatOutlineKind::kDefault;
}

}  // namespace Layout
}  // namespace zel
