#include "Layout/FlowDocument/impl/LineHeightInsets.h"

#include <algorithm>
#include <cmath>

#include "Layout/FlowDocument/LayoutUnits.h"

namespace zel {
namespace Layout {

namespace {

// Insets stay inside 30 bits, so that a sum of two never wraps.
constexpr double kLimit = 1073741823.0;

double Bounded(double v) noexcept { return std::isfinite(v) ? std::clamp(v, -kLimit, kLimit) : 0.0; }

Int32 Product(double a, double b) noexcept { return RoundToInt32(Bounded(a * b)); }

// A fifth or four fifths of a line; less than one unit is none.
Int32 Share(double line, double share) noexcept {
  const Int32 v = Product(line, share);
  return v < 1 ? 0 : v;
}

}  // namespace

Int32 LineInsets::Before(UInt8 block_direction) const noexcept {
  const UInt8 side = static_cast<UInt8>((block_direction + 2) & 3);
  return RoundToInt32(static_cast<double>(inset[side]) + extra[side]);
}

Int32 LineInsets::After(UInt8 block_direction) const noexcept {
  const UInt8 side = static_cast<UInt8>(block_direction & 3);
  return RoundToInt32(static_cast<double>(inset[side]) + extra[side]);
}

LineInsets LineHeightInsets(const LineInsetInputs& in) noexcept {
  const double a = Bounded(std::max(0, in.ascent));
  const double d = Bounded(std::max(0, in.descent));
  const double g = Bounded(in.spacing.value_points * 40.0);
  const Int32 m = in.spacing.mode;
  Int32 before = RoundToInt32(a), after = 0;
  Int32 extra_before = 0, extra_after = 0;
  if (m == 3 && g > 0) {
    after = Share(g, 0.2);
    before = Share(g, 0.8);
  } else {
    after = in.no_descent ? 0 : RoundToInt32(d);
    if (m == 2) {
      const double line = std::max(a + d, g);
      after = Share(line, 0.2);
      before = Share(line, 0.8);
    } else if (m != 3 && m != 4) {
      // A factor of 0 (unset) counts as single spacing.
      const double l = in.spacing.factor > 0 ? std::min(in.spacing.factor, 1000.0) : 1.0;
      if (l < 1.0) {
        before = Product(a, l);
        after = Product(after, l);
      } else if (l > 1.0) {
        if (in.document_mode == 3) {
          extra_before = Product(a, l - 1.0);
          extra_after = Product(after, l - 1.0);
        } else {
          extra_after = Product(a + d, l - 1.0);
        }
      }
    }
  }
  // A raised baseline needs more room before it and less after, a lowered
  // one the other way round; exact lines keep their shares.
  const double offset = Bounded(in.baseline_offset);
  const Int32 shift = Product(offset, 40.0);
  if (m != 3 && shift > 0) {
    after = std::max(0, after - shift);
    before += shift;
  } else if (m != 3 && shift < 0) {
    after -= shift;
    before = std::max(0, before + shift);
  }
  LineInsets out;
  const UInt8 side_after = static_cast<UInt8>(in.block_direction & 3);
  const UInt8 side_before = static_cast<UInt8>((side_after + 2) & 3);
  out.inset[side_after] = after;
  out.extra[side_after] = extra_after;
  out.inset[side_before] = before;
  out.extra[side_before] = extra_before;
  return out;
}

}  // namespace Layout
}  // namespace zel
