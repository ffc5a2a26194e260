/*
 * Implements in-place inversion and composition of affine matrices, and the shared throw used by
 * VertexBlockStorage when an allocation fails.
 */
#include "Common/Geometry/TransAffine.h"

#include "Common/Geometry/VertexBlockStorage.h"

namespace zel {
namespace AGG {

namespace detail {
void ThrowBlockAllocFailure() {
  throw Common::BadAllocException("allocated_array == 0", __LINE__, "Common/Geometry/VertexBlockStorage",
                                  "AllocateBlock", "Bad Allocation", Common::Exception::Code(0));
}
}  // namespace detail

bool TransAffine::IsInvertible() const noexcept {
  const double det = Determinant();
  if (!std::isfinite(det) || det == 0.0) return false;
  const double d = 1.0 / det;
  // A tiny determinant such as 1e-310 is non-zero, yet its reciprocal overflows to infinity.
  return std::isfinite(d) && std::isfinite(sx) && std::isfinite(shy) && std::isfinite(shx) &&
         std::isfinite(sy) && std::isfinite(tx) && std::isfinite(ty);
}

TransAffine& TransAffine::Invert() noexcept {
  const double d = 1.0 / (sx * sy - shy * shx);
  // The old sx is still needed for sy, so the new one waits in t0. The translation below uses the
  // already inverted shx, shy and sy, with the old tx kept until last.
  const double t0 = sy * d;
  sy = sx * d;
  shy = -shy * d;
  shx = -shx * d;
  const double t4 = -tx * t0 - ty * shx;
  ty = -tx * shy - ty * sy;
  sx = t0;
  tx = t4;
  return *this;
}

TransAffine& TransAffine::Multiply(const TransAffine& b) noexcept {
  const double t0 = sx * b.sx + shy * b.shx;
  const double t2 = shx * b.sx + sy * b.shx;
  // Order matters: scaling by 2 and then moving by 5 gives tx 5, the reverse gives 10.
  const double t4 = tx * b.sx + ty * b.shx + b.tx;
  shy = sx * b.shy + shy * b.sy;
  sy = shx * b.shy + sy * b.sy;
  ty = tx * b.shy + ty * b.sy + b.ty;
  sx = t0;
  shx = t2;
  tx = t4;
  return *this;
}

}  // namespace AGG
}  // namespace zel
