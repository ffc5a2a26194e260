#include "Layout/Util/LaidOutBoxGeometry.h"

#include <cmath>

#include "Layout/FlowDocument/SimpleBox.h"

namespace zel {
namespace Layout {
namespace {

Int32 ToLayoutUnits(double points) {
  const double v = std::nearbyint(points * 40);
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 0x7FFFFFFF;
  if (v <= -2147483648.0) return -0x7FFFFFFF - 1;
  return static_cast<Int32>(v);
}

}  // namespace

LaidOutBoxSettings InitFromBox(const iBox& box) {
  LaidOutBoxSettings s;
  s.width = ToLayoutUnits(box.GetWidth());
  s.height = ToLayoutUnits(box.GetHeight());
  s.gravity_h = box.GetHorizontalGravity();
  s.gravity_v = box.GetVerticalGravity();
  s.justification_h = box.GetHorizontalJustification();
  s.justification_v = box.GetVerticalJustification();
  s.scalability_h = box.GetHorizontalScalability();
  s.scalability_v = box.GetVerticalScalability();
  // Read in the order Up, Down, Left, Right.
  for (UInt8 d : {UInt8(kUp), UInt8(kDown), UInt8(kLeft), UInt8(kRight)}) {
    s.inner_padding[d] = ToLayoutUnits(box.GetInnerPadding(d));
  }
  s.transformation = box.Transformation();
  return s;
}

}  // namespace Layout
}  // namespace zel
