// The stack of named groups and transforms that content handlers keep while
// laid-out content is written, and the linear transform record with which
// buffered handlers map integer points.
#pragma once

#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/Matrix2D.h"

namespace zel {
namespace Layout {

struct TransformStackEntry {
  std::string name;
  UInt8 plain = 0;  // 1: a group without a transform
  Common::Matrix2D matrix;  // cumulative
};

class TransformStack {
 public:
  // The top entry's matrix; the identity on an empty stack.
  Common::Matrix2D CurrentTransform() const;
  void PushGroup(const std::string& name);
  // Pushes M applied about the origin (ox, oy) under the current transform;
  // answers the local matrix p -> M(p - o) + o.
  Common::Matrix2D PushTransform(const std::string& name, const Common::Matrix2D& m, double ox,
                                 double oy);
  std::vector<TransformStackEntry>& Entries() noexcept { return m_entries; }
  const std::vector<TransformStackEntry>& Entries() const noexcept { return m_entries; }

 private:
  std::vector<TransformStackEntry> m_entries;
};

struct LinearTransformRecord {
  double a = 1, b = 0, c = 0, d = 1;
  double sx = 1, sy = 1;
  double angle = 0;  // radians, of the image of the x axis
  UInt8 mirrored = 0;
};

LinearTransformRecord SetLinearTransform(double a, double b, double c, double d);

// (x, y) := the nearest integers (halves to even) of the linear map of
// (x + dx, y + dy).
void TransformPoint(Int32& x, Int32& y, Int32 dx, Int32 dy, const LinearTransformRecord& t);

}  // namespace Layout
}  // namespace zel
