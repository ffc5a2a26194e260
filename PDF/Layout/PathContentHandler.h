// The path sink of the flow layout: receives a laid-out path as relative
// steps in layout units (1/40 point, x to the right, y downwards).
//
// A path travels as one flat list of numbers: each element is its kind
// followed by its operands:
//   1 move by dx dy                      2 line by dx dy
//   3 cubic by c1x c1y c2x c2y ex ey     4 quadratic by qx qy ex ey
//   5 arc rx ry rotation arc-kind ex ey  6 close
//   7 rectangle ox oy w h
// Control and end deltas are relative to the current point; the rotation
// is the only operand that is not a length.
#pragma once

#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace Layout {

// Scoped: the packed element kinds of the flow output use the same words.
namespace PathKind {
enum PathElementKind : Int32 {
  eInvalidElement = 0,
  eMoveBy = 1,
  eLineBy = 2,
  eCubicBy = 3,
  eQuadBy = 4,
  eArcBy = 5,
  eClosePath = 6,
  eRectangle = 7,
};
}  // namespace PathKind

using PathElements = std::vector<double>;

class iPathContentHandler {
 public:
  virtual ~iPathContentHandler() = default;

  virtual void MoveBy(Int32 dx, Int32 dy) = 0;
  virtual void LineBy(Int32 dx, Int32 dy) = 0;
  virtual void CubicBy(Int32 c1x, Int32 c1y, Int32 c2x, Int32 c2y, Int32 ex, Int32 ey) = 0;
  virtual void QuadBy(Int32 qx, Int32 qy, Int32 ex, Int32 ey) = 0;
  virtual void ArcBy(Int32 rx, Int32 ry, double rotation, Int32 arc_kind, Int32 ex, Int32 ey) = 0;
  virtual void ClosePath() = 0;
  // A move to the corner, four lines round the box, a close and a move back
  // to where the path was.
  virtual void Rectangle(Int32 ox, Int32 oy, Int32 w, Int32 h);

  // The operand count of an element kind; -1 for no kind.
  static Int32 OperandCount(Int32 kind) noexcept;
  // One element: its kind and operands (at least OperandCount of them).
  // Kind 0 or an unknown kind fails with "op != eInvalidElement".
  void DispatchPathElement(Int32 kind, const double* operands);
  // Every element of the list in order; fails with "index == els.size()"
  // when the last element's operands run past the list's end.
  void AddPathElements(const PathElements& els);
};

}  // namespace Layout
}  // namespace zel
