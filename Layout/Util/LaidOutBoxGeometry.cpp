/*
 * Converts a source box's point measures to layout units and works out the matrix that places
 * drawn content in the box's room. ContentFitMatrix takes the drawn bounds from
 * TransformedContentBox, which sends the rectangle through TransformExtents as outward extents,
 * then settles scale and move for the two axes separately. Nothing is kept between calls.
 */
#include "Layout/Util/LaidOutBoxGeometry.h"

#include <algorithm>
#include <cmath>

#include "Layout/FlowDocument/SimpleBox.h"

namespace zel {
namespace Layout {
namespace {

// NaN gives 0 and values out of range stop at the Int32 limits, because casting them directly is
// undefined. In the default rounding mode ties go to the even unit: 0.0625 pt is 2.5 units and
// becomes 2.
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

namespace {

// The four outer extents of a rectangle about the origin, as a box's.
struct RectExtents {
  struct Sides {
    Int32 v[4] = {0, 0, 0, 0};
    Int32& Side(UInt8 d) noexcept { return v[d]; }
    Int32 Side(UInt8 d) const noexcept { return v[d]; }
  };
  Sides outer;
  Sides insets;
};

}  // namespace

IntRect TransformedContentBox(const Common::Matrix2D& matrix, Int32 x, Int32 y, Int32 width, Int32 height) {
  using box_geometry::Saturate;
  RectExtents e;
  // Left and Up count outward, against the axis: x 10 with width 20 gives Left -10 and Right 30.
  // After the mapping the same relation is undone, so x is 10 and the width -10 + 30 = 20.
  e.outer.Side(kLeft) = Saturate(-Int64{x});
  e.outer.Side(kUp) = Saturate(-Int64{y});
  e.outer.Side(kRight) = Saturate(Int64{x} + width);
  e.outer.Side(kDown) = Saturate(Int64{y} + height);
  // The translation stays out of the bounds; otherwise the alignment in ContentFitMatrix would
  // subtract it again.
  const Common::Matrix2D linear(matrix.m_a, matrix.m_b, matrix.m_c, matrix.m_d, 0, 0);
  TransformExtents(linear, e);
  IntRect r;
  r.x = Saturate(-Int64{e.outer.Side(kLeft)});
  r.y = Saturate(-Int64{e.outer.Side(kUp)});
  r.width = Saturate(Int64{e.outer.Side(kLeft)} + e.outer.Side(kRight));
  r.height = Saturate(Int64{e.outer.Side(kUp)} + e.outer.Side(kDown));
  return r;
}

Common::Matrix2D ContentFitMatrix(const ContentFitSettings& fit, Int32 x, Int32 y, Int32 width, Int32 height) {
  const IntRect drawn = TransformedContentBox(fit.matrix, x, y, width, height);
  const double start[2] = {double(drawn.x), double(drawn.y)};
  const double extent[2] = {double(drawn.width), double(drawn.height)};
  const double room_start[2] = {double(fit.room_x), double(fit.room_y)};
  const double room[2] = {double(fit.room_width), double(fit.room_height)};
  double scale[2] = {1, 1};
  double move[2] = {0, 0};
  for (int axis = 0; axis < 2; ++axis) {
    const UInt8 mode = fit.mode[axis];
    // Testing both lengths avoids a division by zero; when either is not positive the scale stays
    // 1, but the alignment below still applies.
    if (FitsContentToRoom(mode) && room[axis] > 0 && extent[axis] > 0) {
      const double to_room = room[axis] / extent[axis];
      // Mode 2 scales either way; 3 and 4 only ever shrink.
      scale[axis] = mode == 2 ? to_room : std::min(1.0, to_room);
    }
    const double size = extent[axis] * scale[axis];
    switch (fit.align[axis]) {
      case 1: move[axis] = room_start[axis] - start[axis] * scale[axis]; break;
      // The start is scaled too, since scaling works from the origin. Start 10, extent 200 and a
      // room of 100 at 0 in mode 2 give scale 0.5, size 100 and move -5, so the content begins at
      // 5 - 5 = 0.
      case 2: move[axis] = room_start[axis] + (room[axis] - size) / 2 - start[axis] * scale[axis]; break;
      case 3: move[axis] = room_start[axis] + room[axis] - size - start[axis] * scale[axis]; break;
      default: move[axis] = 0; break;
    }
  }
  const Common::Matrix2D& m = fit.matrix;
  return Common::Matrix2D(scale[0] * m.m_a, scale[1] * m.m_b, scale[0] * m.m_c, scale[1] * m.m_d,
                          move[0] + m.m_h, move[1] + m.m_v);
}

}  // namespace Layout
}  // namespace zel
