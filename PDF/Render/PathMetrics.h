// The first step of every hint call: the element's path copied into the
// hinter's own arrays, every point mapped to device space, cleaned for the
// hinting rules and measured. For fills and clips redundant move-tos and
// lines are dropped and an open last subpath is closed; rectangles always
// become explicit four-point subpaths (1 2 2 2 6). The measurements give a
// density metric by which intricate paths are left alone.
#pragma once

#include "Common/AlignedBufferStorage.h"
#include "Common/BasicTypes.h"
#include "Common/Rect.h"

namespace zel {
namespace PDF {

class PathMetrics {
 public:
  PathMetrics() noexcept { ResetAccumulators(); }

  // Sets the input (not owned; `coord_count` counts doubles), the matrix
  // (a, b, c, d, e, f) and the flag, empties the prepared arrays and clears
  // every measurement.
  void Start(const Byte* ops, UInt32 op_count, const double* coords, UInt32 coord_count,
             const double* matrix, bool keep_everything);
  // Fills the prepared arrays and the measurements; true when there are
  // prepared points.
  bool Build();
  // Measures the step from the last point to p (weight 1 for line ends and
  // move-tos, 2 for curve end points).
  void AddPoint(double x, double y, double weight) noexcept;

  const AlignedBufferStorage<Byte>& Ops() const noexcept { return m_ops; }
  const AlignedBufferStorage<double>& Points() const noexcept { return m_points; }
  const Common::Rect& PreparedBox() const noexcept { return m_prepared_box; }
  const Common::Rect& BoundingBox() const noexcept { return m_box; }
  const double* Matrix() const noexcept { return m_matrix; }
  UInt32 SubpathCount() const noexcept { return m_subpaths; }
  UInt32 MeasuredPointCount() const noexcept { return m_measured_points; }
  UInt32 PointCounter() const noexcept { return m_point_counter; }
  double Density() const noexcept { return m_density; }
  bool HasTwoPointCurve() const noexcept { return m_two_point_curve; }
  bool KeepEverything() const noexcept { return m_keep_everything; }
  double LengthSum() const noexcept { return m_length_sum; }
  double WeightedLengthSum() const noexcept { return m_weighted_sum; }
  double ShortSegmentFactor() const noexcept { return m_short_factor; }
  double LongestAxisStep() const noexcept { return m_longest_axis; }

 private:
  void ResetAccumulators() noexcept;
  void Map(double x, double y, double& ox, double& oy) const noexcept {
    ox = m_matrix[0] * x + m_matrix[2] * y + m_matrix[4];
    oy = m_matrix[1] * x + m_matrix[3] * y + m_matrix[5];
  }
  // Build reserves room for everything it appends first, so that these
  // write in place.
  void AppendPoint(double x, double y) noexcept {
    const UInt32 n = m_points.Size();
    double* at = m_points.Data() + n;
    at[0] = x;
    at[1] = y;
    m_points.SetCount(n + 2);
  }
  void AppendOp(Byte op) noexcept {
    const UInt32 n = m_ops.Size();
    m_ops.Data()[n] = op;
    m_ops.SetCount(n + 1);
  }
  Int32 LastOp() const noexcept { return m_ops.Size() ? m_ops.Data()[m_ops.Size() - 1] : -1; }

  double m_last_x = 0, m_last_y = 0;
  double m_weighted_sum = 0;
  double m_short_factor = 0;
  double m_length_sum = 0;
  double m_longest_axis = 0;
  UInt32 m_point_counter = 0;
  Common::Rect m_box;
  const Byte* m_in_ops = nullptr;
  UInt32 m_in_op_count = 0;
  const double* m_in_coords = nullptr;
  UInt32 m_in_coord_count = 0;
  AlignedBufferStorage<Byte> m_ops;
  AlignedBufferStorage<double> m_points;
  double m_matrix[6] = {1, 0, 0, 1, 0, 0};
  Common::Rect m_prepared_box;
  UInt32 m_measured_points = 0;
  UInt32 m_subpaths = 0;
  double m_density = 0;
  bool m_two_point_curve = false;
  bool m_keep_everything = false;
};

}  // namespace PDF
}  // namespace zel
