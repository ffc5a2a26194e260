// Reads a PathStorage as polylines: curves come out as runs of line-to
// vertices by recursive subdivision; moves, lines and polygon ends pass
// through unchanged.
#pragma once

#include <deque>

#include "Common/Rect.h"
#include "TType/PathStorage.h"

namespace zel {
namespace CFF {

class CurveFlattener {
 public:
  // Approximation scale 1 keeps every flattened point within half a unit
  // of the curve; angle tolerance and cusp limit 0 switch those checks off.
  explicit CurveFlattener(const PathStorage& source, double approximation_scale = 1.0);

  void Rewind() noexcept;
  // The next vertex: its command (kPathStop at the end) and point.
  UInt32 Vertex(double& x, double& y);

 private:
  void FlattenCubic(Common::Point p0, Common::Point p1, Common::Point p2, Common::Point p3,
                    UInt32 depth);
  void FlattenQuadratic(Common::Point p0, Common::Point p1, Common::Point p2, UInt32 depth);

  const PathStorage& m_source;
  double m_tolerance_sq;
  UInt32 m_index = 0;
  Common::Point m_current;
  std::deque<Common::Point> m_pending;  // flattened points still to hand out
};

}  // namespace CFF
}  // namespace zel
