// A vertex source over path data as content elements deliver it: operator
// bytes and coordinates (x, y alternating). Operators: 1 move-to, 2 line-to,
// 3 cubic (three points), 4 two-point curve (control and end point, read as
// a quadratic), 5 rectangle (x, y, width, height), 6 close, 7 a skipped
// point. An unknown operator, the end, or too few coordinates stops it.
#pragma once

#include "Common/BasicTypes.h"
#include "Common/Geometry/PathCommands.h"

namespace zel {
namespace AGG {

class PathDataVertexSource {
 public:
  PathDataVertexSource() noexcept = default;
  // `coord_count` counts doubles; an odd last double is never read.
  PathDataVertexSource(const Byte* ops, UInt32 op_count, const double* coords, UInt32 coord_count) noexcept {
    Attach(ops, op_count, coords, coord_count);
  }
  void Attach(const Byte* ops, UInt32 op_count, const double* coords, UInt32 coord_count) noexcept;
  void Rewind(UInt32 = 0) noexcept;
  UInt32 Vertex(double& x, double& y) noexcept;

 private:
  // A stop is final until the next Rewind.
  UInt32 Stop() noexcept {
    m_op = m_op_count;
    return kPathCmdStop;
  }

  const Byte* m_ops = nullptr;
  UInt32 m_op_count = 0;
  const double* m_coords = nullptr;
  UInt32 m_point_count = 0;
  UInt32 m_op = 0;
  UInt32 m_point = 0;
  // Vertices still to come from the current operator.
  UInt32 m_pending = 0;
  UInt32 m_pending_cmd = 0;
  double m_rect[4] = {0, 0, 0, 0};
  UInt32 m_rect_step = 0;
};

}  // namespace AGG

namespace PDF {
using AGG::PathDataVertexSource;
}  // namespace PDF
}  // namespace zel
