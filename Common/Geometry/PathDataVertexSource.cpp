/*
 * Decodes operator bytes into path commands on demand, copying nothing from the caller's arrays,
 * which must stay alive while vertices are read. One cursor walks the operators and another the
 * points. An operator that yields several vertices leaves the rest in m_pending or m_rect_step,
 * and Vertex drains those before it reads another operator.
 */
#include "Common/Geometry/PathDataVertexSource.h"

namespace zel {
namespace AGG {

void PathDataVertexSource::Attach(const Byte* ops, UInt32 op_count, const double* coords,
                                  UInt32 coord_count) noexcept {
  m_ops = ops;
  m_op_count = ops ? op_count : 0;
  m_coords = coords;
  m_point_count = coords ? coord_count / 2 : 0;
  Rewind();
}

void PathDataVertexSource::Rewind(UInt32) noexcept {
  m_op = 0;
  m_point = 0;
  m_pending = 0;
  m_rect_step = 0;
}

UInt32 PathDataVertexSource::Vertex(double& x, double& y) noexcept {
  // No bounds check is needed here: the curve operator made sure that all its points exist before
  // it set m_pending.
  if (m_pending != 0) {
    --m_pending;
    x = m_coords[2 * m_point];
    y = m_coords[2 * m_point + 1];
    ++m_point;
    return m_pending_cmd;
  }
  if (m_rect_step != 0) {
    // Corners after the first, then the close.
    const double rx = m_rect[0], ry = m_rect[1], w = m_rect[2], h = m_rect[3];
    switch (m_rect_step++) {
      case 1: x = rx + w; y = ry; return kPathCmdLineTo;
      case 2: x = rx + w; y = ry + h; return kPathCmdLineTo;
      case 3: x = rx; y = ry + h; return kPathCmdLineTo;
      default: m_rect_step = 0; return kPathCmdEndPoly | kPathFlagClose;
    }
  }
  while (m_op < m_op_count) {
    const Byte op = m_ops[m_op++];
    const UInt32 left = m_point_count - m_point;
    switch (op) {
      case 1:
      case 2:
        if (left < 1) return Stop();
        x = m_coords[2 * m_point];
        y = m_coords[2 * m_point + 1];
        ++m_point;
        return op;
      case 3:
      case 4: {
        // The numbers cross over: operator 3 is the cubic and gives kPathCmdCurve4, operator 4
        // gives kPathCmdCurve3.
        const UInt32 need = op == 3 ? 3 : 2;
        if (left < need) return Stop();
        m_pending_cmd = op == 3 ? kPathCmdCurve4 : kPathCmdCurve3;
        m_pending = need - 1;
        x = m_coords[2 * m_point];
        y = m_coords[2 * m_point + 1];
        ++m_point;
        return m_pending_cmd;
      }
      case 5:
        // Two points' worth of doubles hold the rectangle. For 10, 20, 30, 40 the output is a
        // move-to (10, 20), line-tos (40, 20), (40, 60) and (10, 60), then a close.
        if (left < 2) return Stop();
        for (int i = 0; i < 4; ++i) m_rect[i] = m_coords[2 * m_point + i];
        m_point += 2;
        m_rect_step = 1;
        x = m_rect[0];
        y = m_rect[1];
        return kPathCmdMoveTo;
      case 6: return kPathCmdEndPoly | kPathFlagClose;
      case 7:
        if (left < 1) return Stop();
        ++m_point;
        continue;
      default: return Stop();
    }
  }
  return kPathCmdStop;
}

}  // namespace AGG
}  // namespace zel
