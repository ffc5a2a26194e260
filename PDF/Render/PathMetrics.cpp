#include "PDF/Render/PathMetrics.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace zel {
namespace PDF {

namespace {
constexpr double kMinStep = 1.0 / 1024.0;
constexpr double kAxisEpsilon = 1e-6;
constexpr double kShortLength = 15.0;

UInt32 PointsOf(Byte op) noexcept {
  switch (op) {
    case 1:
    case 2: return 1;
    case 3: return 3;
    case 4:
    case 5: return 2;
    default: return 0;
  }
}
bool IsDrawingOp(Int32 op) noexcept { return op == 2 || op == 3 || op == 4; }
}  // namespace

void PathMetrics::ResetAccumulators() noexcept {
  m_last_x = m_last_y = 0;
  m_weighted_sum = m_short_factor = m_length_sum = m_longest_axis = 0;
  m_point_counter = 0;
  m_box = Common::Rect();
  m_measured_points = 0;
  m_subpaths = 0;
  m_density = 0;
  m_prepared_box = Common::Rect(DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX);
}

void PathMetrics::Start(const Byte* ops, UInt32 op_count, const double* coords, UInt32 coord_count,
                        const double* matrix, bool keep_everything) {
  m_in_ops = ops;
  m_in_op_count = ops ? op_count : 0;
  m_in_coords = coords;
  m_in_coord_count = coords ? coord_count : 0;
  for (int i = 0; i < 6; ++i) m_matrix[i] = matrix ? matrix[i] : (i == 0 || i == 3 ? 1.0 : 0.0);
  m_keep_everything = keep_everything;
  m_two_point_curve = false;
  m_ops.Clear();
  m_points.Clear();
  m_ops.EnsureCapacity(m_in_op_count);
  m_points.EnsureCapacity(m_in_coord_count);
  ResetAccumulators();
}

void PathMetrics::AddPoint(double x, double y, double weight) noexcept {
  ++m_point_counter;
  if (m_point_counter == 1) {
    m_last_x = x;
    m_last_y = y;
    m_box = Common::Rect(x, y, x, y);
    return;
  }
  if (!(weight > 0)) return;
  m_box.IncludePoint(x, y);
  const double dx = x - m_last_x, dy = y - m_last_y;
  const double length = std::fabs(dx) + std::fabs(dy);
  m_last_x = x;
  m_last_y = y;
  if (length < kMinStep) return;
  if (std::fabs(dx) < kAxisEpsilon || std::fabs(dy) < kAxisEpsilon) m_longest_axis = std::max(m_longest_axis, length);
  m_length_sum += length;
  m_weighted_sum += weight * length;
  m_short_factor = std::max(m_short_factor, 1.0 - length / kShortLength);
}

bool PathMetrics::Build() {
  m_subpaths = 0;
  if (m_in_op_count == 0 || m_in_coord_count <= 3) return false;
  // Room for the most the walk appends: a rectangle's two numbers of size
  // become four of corners and its operator five, every other operator
  // gives at most its own numbers and itself, and a close may follow.
  UInt64 rects = 0;
  for (UInt32 i = 0; i < m_in_op_count; ++i) rects += m_in_ops[i] == 5;
  const UInt64 point_room = UInt64{m_in_coord_count} + 4 * rects;
  const UInt64 op_room = UInt64{m_in_op_count} + 4 * rects + 1;
  if (point_room > 0xFFFFFFF0u || op_room > 0xFFFFFFF0u) return false;
  m_points.EnsureCapacity(static_cast<UInt32>(point_room));
  m_ops.EnsureCapacity(static_cast<UInt32>(op_room));
  UInt64 c = 0;  // cursor into the coordinates
  double start_x = 0, start_y = 0;
  for (UInt32 i = 0; i < m_in_op_count; ++i) {
    const Byte op = m_in_ops[i];
    if (op == 0 || op > 6) continue;
    const UInt32 need = PointsOf(op);
    if (c + 2 * UInt64{need} > m_in_coord_count) continue;
    const bool last = i + 1 == m_in_op_count;
    const Int32 next = last ? -1 : m_in_ops[i + 1];
    const double* p = m_in_coords + c;
    switch (op) {
      case 1: {
        const bool drop = !m_keep_everything && (last || next == 1 || next == 5);
        if (IsDrawingOp(LastOp())) ++m_subpaths;
        c += 2;
        if (drop) break;
        double x, y;
        Map(p[0], p[1], x, y);
        AppendPoint(x, y);
        AppendOp(1);
        AddPoint(x, y, 1);
        ++m_measured_points;
        start_x = x;
        start_y = y;
        break;
      }
      case 2: {
        double x, y;
        Map(p[0], p[1], x, y);
        c += 2;
        if (!m_keep_everything && (last || next == 6)) {
          if (LastOp() == 6) break;
          const UInt32 n = m_ops.Size();
          const Byte* o = m_ops.Data();
          if (n >= 4 && o[n - 4] == 1 && o[n - 3] == 2 && o[n - 2] == 2 && o[n - 1] == 2) {
            // A line back onto the move-to of a four-point run closes it.
            const double* back = m_points.Data() + m_points.Size() - 8;
            if (back[0] == x && back[1] == y) break;
          }
        }
        AddPoint(x, y, 1);
        ++m_measured_points;
        AppendPoint(x, y);
        AppendOp(2);
        break;
      }
      case 3:
      case 4: {
        const UInt32 controls = op == 3 ? 2 : 1;
        c += 2 * UInt64{need};
        if (!m_keep_everything && (last || next == 6) && LastOp() == 6) {
          m_two_point_curve = op == 4;
          break;
        }
        double pts[6];
        for (UInt32 k = 0; k < need; ++k) Map(p[2 * k], p[2 * k + 1], pts[2 * k], pts[2 * k + 1]);
        for (UInt32 k = 0; k < need; ++k) AppendPoint(pts[2 * k], pts[2 * k + 1]);
        if (m_point_counter == 0) {
          // A curve that opens the path: its first control point starts the
          // measurement.
          m_last_x = pts[0];
          m_last_y = pts[1];
          m_box = Common::Rect(pts[0], pts[1], pts[0], pts[1]);
        }
        m_point_counter += controls;
        m_measured_points += controls;
        AddPoint(pts[2 * controls], pts[2 * controls + 1], 2);
        ++m_measured_points;
        AppendOp(op);
        m_two_point_curve = op == 4;
        break;
      }
      case 5: {
        const double x = p[0], y = p[1], w = p[2], h = p[3];
        const double corners[8] = {x, y, x + w, y, x + w, y + h, x, y + h};
        for (int k = 0; k < 4; ++k) {
          double tx, ty;
          Map(corners[2 * k], corners[2 * k + 1], tx, ty);
          AddPoint(tx, ty, 1);
          AppendPoint(tx, ty);
        }
        m_measured_points += 4;
        for (Byte b : {1, 2, 2, 2, 6}) AppendOp(b);
        ++m_subpaths;
        c += 4;
        break;
      }
      case 6: {
        const Int32 before = LastOp();
        if (before == 6) break;
        AppendOp(6);
        if (IsDrawingOp(before)) {
          ++m_subpaths;
          AddPoint(start_x, start_y, 1);
          ++m_measured_points;
        }
        break;
      }
    }
  }
  if (!m_keep_everything && IsDrawingOp(LastOp())) {
    ++m_subpaths;
    AppendOp(6);
  }
  const double perimeter = 2.0 * (m_box.Width() + m_box.Height());
  m_density = m_subpaths * (m_weighted_sum / m_length_sum) * (m_length_sum / perimeter) * m_short_factor *
              std::max(0.0, 1.0 - 0.04 * m_longest_axis);
  m_prepared_box = m_box;
  return m_points.Size() != 0;
}

}  // namespace PDF
}  // namespace zel
