/*
 * Computes the room that four-sided insets take from a box and applies keyed settings to single
 * sides. Box sizes flow from the outer extents through per-side collapsing to an inner size, from
 * which a rectangle's own extent is then taken. Sums run in 64 bits and are clamped to 32 bits at
 * the end.
 */
#include "Layout/FlowDocument/PaddingX4.h"

#include <algorithm>
#include <cstdlib>

#include "Layout/FlowDocument/LayoutUnits.h"
#include "Layout/FlowDocument/SimpleBoxBorder.h"

namespace zel {
namespace Layout {
namespace {

// With 100 and 40 the larger, 100, wins; with 100 and -40 the sum, 60, is the smaller, so a
// negative inset pulls the other back.
Int64 Collapse(Int64 x, Int64 y) noexcept { return std::min(x + y, std::max(x, y)); }

Int32 Clamp32(Int64 v) noexcept {
  return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : static_cast<Int32>(v));
}

}  // namespace

PaddingX4::~PaddingX4() = default;

bool PaddingX4::SetProperty(PropertyKey key, const PropertyValue& value, UInt32) {
  if (key < 11 || key > 14) return false;
  // Keys 11 to 14 become sides 0 to 3, the order Side() expects.
  Side(key - 11u) = value.AsInt32();
  return true;
}

Int64 PaddingX4::Width() const noexcept { return std::llabs(Int64{left} + right); }
Int64 PaddingX4::Height() const noexcept { return std::llabs(Int64{up} + down); }

void PaddingX4::Scale(double factor) noexcept {
  for (UInt32 s = 0; s < 4; ++s) Side(s) = RoundToInt32(Side(s) * factor);
}

BoxInsets::Size BoxInsets::CollapsedInnerSize(const PaddingX4& p) const noexcept {
  const Int64 w = Int64{outer.left} + outer.right - Collapse(p.left, insets.left) -
                  Collapse(p.right, insets.right);
  const Int64 h = Int64{outer.up} + outer.down - Collapse(p.up, insets.up) - Collapse(p.down, insets.down);
  return {Clamp32(w), Clamp32(h)};
}

BoxInsets::Size AvailableSize(const BoxInsets& region, const PaddingX4& rect,
                              const PaddingX4& insets) noexcept {
  const BoxInsets::Size inner = region.CollapsedInnerSize(insets);
  return {Clamp32(Int64{inner.width} - rect.Width()), Clamp32(Int64{inner.height} - rect.Height())};
}

void PaddingX4::EmitRectPath(iContentHandler& handler, TextView id) const {
  UInt64 storage[3];
  // Negating in 64 bits matters for INT32_MIN, whose negative does not fit in 32 bits and is
  // clamped to INT32_MAX.
  handler.PushNamedClip(id, PackRectPath(Clamp32(-Int64{left}), Clamp32(-Int64{up}), Clamp32(Width()),
                                         Clamp32(Height()), storage));
}

}  // namespace Layout
}  // namespace zel
