/*
 * Replays a flat list of doubles, in which each kind code is followed by its operands, as calls on
 * the handler. AddPathElements walks the list, OperandCount tells it how far each element reaches,
 * and DispatchPathElement converts the operands and makes the call.
 */
#include "PDF/Layout/PathContentHandler.h"

#include <cmath>
#include <limits>

#include "Common/Exception.h"

namespace zel {
namespace Layout {

namespace {

// Layout lengths are 32-bit integers; anything else from the list is
// brought into that range (NaN counts as 0).
Int32 Length(double v) {
  if (!(v == v)) return 0;
  // The limits are tested before the cast, since casting a double outside the Int32 range is
  // undefined: 3e9 gives 2147483647, while -2.7 is cut to -2.
  if (v >= static_cast<double>(std::numeric_limits<Int32>::max())) return std::numeric_limits<Int32>::max();
  if (v <= static_cast<double>(std::numeric_limits<Int32>::min())) return std::numeric_limits<Int32>::min();
  return static_cast<Int32>(std::trunc(v));
}

}  // namespace

void iPathContentHandler::Rectangle(Int32 ox, Int32 oy, Int32 w, Int32 h) {
  MoveBy(ox, oy);
  LineBy(w, 0);
  LineBy(0, h);
  LineBy(-w, 0);
  LineBy(0, -h);
  ClosePath();
  // The four lines end where they began, at the offset corner, so this returns to the point held
  // before the call.
  MoveBy(-ox, -oy);
}

Int32 iPathContentHandler::OperandCount(Int32 kind) noexcept {
  switch (kind) {
    case PathKind::eMoveBy:
    case PathKind::eLineBy:
      return 2;
    case PathKind::eCubicBy:
    case PathKind::eArcBy:
      return 6;
    case PathKind::eQuadBy:
    case PathKind::eRectangle:
      return 4;
    case PathKind::eClosePath:
      return 0;
    default:
      return -1;
  }
}

// The caller must supply OperandCount(kind) values at v, as nothing here checks. The third arc
// operand is passed on as a double, not cut to a length.
void iPathContentHandler::DispatchPathElement(Int32 kind, const double* v) {
  switch (kind) {
    case PathKind::eMoveBy:
      MoveBy(Length(v[0]), Length(v[1]));
      return;
    case PathKind::eLineBy:
      LineBy(Length(v[0]), Length(v[1]));
      return;
    case PathKind::eCubicBy:
      CubicBy(Length(v[0]), Length(v[1]), Length(v[2]), Length(v[3]), Length(v[4]), Length(v[5]));
      return;
    case PathKind::eQuadBy:
      QuadBy(Length(v[0]), Length(v[1]), Length(v[2]), Length(v[3]));
      return;
    case PathKind::eArcBy:
      ArcBy(Length(v[0]), Length(v[1]), v[2], Length(v[3]), Length(v[4]), Length(v[5]));
      return;
    case PathKind::eClosePath:
      ClosePath();
      return;
    case PathKind::eRectangle:
      Rectangle(Length(v[0]), Length(v[1]), Length(v[2]), Length(v[3]));
      return;
    default:
      throw Common::Exception("op != eInvalidElement", __LINE__, __FILE__, "DispatchPathElement",
                              "op != eInvalidElement");
  }
}

void iPathContentHandler::AddPathElements(const PathElements& els) {
  std::size_t index = 0;
  while (index < els.size()) {
    const double k = els[index];
    // NaN, 2.5 and 9 all become -1 here, before any cast could hide them.
    const Int32 kind = k >= 0 && k <= 7 && k == std::trunc(k) ? static_cast<Int32>(k) : -1;
    const Int32 n = OperandCount(kind);
    if (n < 0)
      throw Common::Exception("op != eInvalidElement", __LINE__, __FILE__, "AddPathElements",
                              "op != eInvalidElement");
    // A cut-off element, such as a move with one operand, leaves index short of the end and so
    // throws below. The elements before it have already reached the handler.
    if (els.size() - index - 1 < static_cast<std::size_t>(n)) break;
    DispatchPathElement(kind, els.data() + index + 1);
    index += 1 + static_cast<std::size_t>(n);
  }
  if (index != els.size())
    throw Common::Exception("index == els.size()", __LINE__, __FILE__, "AddPathElements", "index == els.size()");
}

}  // namespace Layout
}  // namespace zel
