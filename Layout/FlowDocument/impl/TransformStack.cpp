/*
 * Keeps a stack whose entries hold the full product of the transforms up to them, so the current
 * transform is read from the top alone and a pop needs no recomputing. The second half fills a
 * linear transform record and maps integer points with its a, b, c and d.
 */
#include "Layout/FlowDocument/impl/TransformStack.h"

#include <cmath>

#include "Common/MatrixDecomposition.h"
#include "Layout/FlowDocument/LayoutUnits.h"

namespace zel {
namespace Layout {

Common::Matrix2D TransformStack::CurrentTransform() const {
  return m_entries.empty() ? Common::Matrix2D() : m_entries.back().matrix;
}

void TransformStack::PushGroup(const std::string& name) {
  m_entries.push_back(TransformStackEntry{name, 1, CurrentTransform()});
}

Common::Matrix2D TransformStack::PushTransform(const std::string& name, const Common::Matrix2D& m,
                                               double ox, double oy) {
  // p -> M(p - o) + o, composed from the two translations so that the
  // result is the same to the last bit as any handler that composes them.
  const Common::Matrix2D local = Common::Matrix2D(1, 0, 0, 1, ox, oy) * (m * Common::Matrix2D(1, 0, 0, 1, -ox, -oy));
  // The right factor acts first: a point goes through the local map, then through the outer
  // transform.
  m_entries.push_back(TransformStackEntry{name, 0, CurrentTransform() * local});
  return local;
}

LinearTransformRecord SetLinearTransform(double a, double b, double c, double d) {
  LinearTransformRecord r;
  r.a = a;
  r.b = b;
  r.c = c;
  r.d = d;
  r.angle = std::atan2(b, a);
  // A negative determinant means the plane is turned over: a = -1, d = 1, b = c = 0 gives -1, so 1
  // is stored.
  r.mirrored = (a * d - b * c < 0) ? 1 : 0;
  Common::Matrix2D scale, stretch, rotation, translation;
  Common::Decompose(Common::Matrix2D(a, b, c, d, 0, 0), scale, stretch, rotation, translation);
  double x = 1, y = 1;
  scale.Mult(x, y);
  r.sx = x;
  r.sy = y;
  return r;
}

void TransformPoint(Int32& x, Int32& y, Int32 dx, Int32 dy, const LinearTransformRecord& t) {
  // Both sums are taken in double, where they cannot overflow, and before x is overwritten,
  // because the new y needs the old x.
  const double px = static_cast<double>(x) + dx;
  const double py = static_cast<double>(y) + dy;
  x = RoundToInt32(px * t.a + py * t.c);
  y = RoundToInt32(px * t.b + py * t.d);
}

}  // namespace Layout
}  // namespace zel
