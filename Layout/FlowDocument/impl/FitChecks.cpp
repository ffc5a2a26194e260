/*
 * Decides whether frames fit, what a box with a misfit child does, how far boxes move and where a
 * float met again stands. Apart from PlaceKnownFloat, which rewrites the record passed to it, the
 * functions here keep no state between calls. Offsets are worked out in Int64 and clamped on the
 * way out, so extreme coordinates saturate instead of wrapping. NewFloatRecordFlags sets bit 0x8,
 * which PlaceKnownFloat later tests.
 */
#include "Layout/FlowDocument/impl/FitChecks.h"

#include <algorithm>
#include <cmath>

#include "Layout/FlowOutput/FloatAwarePlacement.h"

namespace zel {
namespace Layout {

namespace {

Int32 ClampToInt32(Int64 v) noexcept {
  return static_cast<Int32>(std::clamp<Int64>(v, INT32_MIN, INT32_MAX));
}

// The overflow of one axis, decided by the box overflow rule: the axis's
// extents are the block's first inset record, its insets the second, the
// room left the measured overflow (negative when short), the axis's state
// word the element flags that accept any overflow.
BoxOverflowDecision AxisFit(const FrameFitAxis& axis) {
  // The range is symmetric and leaves out INT32_MIN, so a converted value can be negated without
  // overflow.
  auto units = [](Int64 v) { return static_cast<Int32>(std::clamp<Int64>(v, -0x7FFFFFFF, 0x7FFFFFFF)); };
  FloatInsets extents;
  extents.left = units(axis.extent_sum);
  FloatInsets insets;
  insets.left = units(axis.inset_sum);
  return CheckBoxOverflow(units(axis.room), kNotMeasured, 0x01, axis.state_word, extents, insets);
}

}  // namespace

FrameFitResult CheckFrameFit(const FrameFitAxis& across, const FrameFitAxis& flow, UInt32 axes) {
  FrameFitResult r;
  // An accepted overflow marks the box oversize on either axis, tested or
  // not; only a tested axis can refuse it.
  const BoxOverflowDecision fit[2] = {AxisFit(across), AxisFit(flow)};
  if (fit[0].tolerated || fit[1].tolerated) r.flags |= kResultPlacedOversize;
  const bool test[2] = {(axes & 0xFF) != 0, (axes & 0xFF00) != 0};
  for (int i = 0; i < 2; ++i) {
    // One failing axis is enough: both shortfalls are written at once. With rooms of 30 across and
    // -50 in flow they become -30 and 50, so only a positive shortfall means missing room.
    if (test[i] && !fit[i].accepted) {
      r.fits = false;
      r.flags |= kResultCouldNotPlace;
      r.across_shortfall = ClampToInt32(-across.room);
      r.flow_shortfall = ClampToInt32(-flow.room);
      break;
    }
  }
  return r;
}

FrameFitResult CheckRowFrame(Int64 room_across, Int64 room_flow, UInt32 state_across, UInt32 state_flow,
                             UInt32 axes) {
  return CheckFrameFit(FrameFitAxis{0, 0, room_across, state_across}, FrameFitAxis{0, 0, room_flow, state_flow},
                       axes);
}

ChildMissOutcome ContinueOrRefuseBox(UInt8 sizing_mode0, UInt8 sizing_mode1,
                                     Int32 child_across_shortfall, Int32 child_flow_shortfall,
                                     bool at_page_start_across, bool at_page_start_flow) {
  if (sizing_mode0 == 2 || sizing_mode1 == 2) return ChildMissOutcome::kNothing;
  // The page-start flag counts only on the axis that is short: 50 short in flow while at the start
  // only across still continues on the next page.
  if ((child_across_shortfall > 0 && at_page_start_across) ||
      (child_flow_shortfall > 0 && at_page_start_flow))
    return ChildMissOutcome::kCannotPlace;
  return ChildMissOutcome::kContinueOnNextPage;
}

Int32 AlignmentOffset(Int32 a, Int32 b, Int32 c, Int32 kind, Int32 odd) noexcept {
  const Int64 r = static_cast<Int64>(a) - c - b;
  const bool is_odd = (odd & 1) != 0;
  switch (kind) {
    case kAlignmentBegin: return ClampToInt32(-static_cast<Int64>(b));
    // With a = 1000, b = 10 and c = 200, begin gives -10, middle 390 and end 790. Inside and
    // outside give 0 or 790, depending on odd.
    case kAlignmentMiddle: return ClampToInt32((static_cast<Int64>(a) - c) / 2 - b);
    case kAlignmentEnd: return ClampToInt32(r);
    case kAlignmentInside: return is_odd ? 0 : ClampToInt32(std::max<Int64>(r, 0));
    case kAlignmentOutside: return is_odd ? ClampToInt32(std::max<Int64>(r, 0)) : 0;
    default: return 0;
  }
}

namespace {

Int32 AxisCorrection(Int64 s, Int64 n, Int64 rs, Int64 rn) noexcept {
  // The size test comes first, so the end shift below cannot push the start out. In a range of 0
  // to 100, a box at 90 sized 30 moves by -20.
  if (n >= rn || s < rs) return ClampToInt32(rs - s);
  if (s + n > rs + rn) return ClampToInt32(rn + rs - (s + n));
  return 0;
}

}  // namespace

Offset2D KeepInsideCorrection(Int32 x, Int32 y, Int32 w, Int32 h, Int32 rx, Int32 ry, Int32 rw,
                              Int32 rh) noexcept {
  return Offset2D{AxisCorrection(x, w, rx, rw), AxisCorrection(y, h, ry, rh)};
}

bool IsDegeneratePolygon(const Int32* p, UInt32 count) noexcept {
  if (count < 3) return true;
  const Int64 x0 = p[0], y0 = p[1];
  const Int64 dx1 = p[2] - x0, dy1 = p[3] - y0;
  for (UInt32 k = 2; k < count; ++k) {
    const Int64 dxk = p[2 * k] - x0, dyk = p[2 * k + 1] - y0;
    // Cross products compare directions exactly, without division: (0,0), (2,1), (4,2) gives 4 * 1
    // == 2 * 2, while (4,3) gives 4 against 6 and ends the search.
    if (dxk * dy1 != dyk * dx1) return false;
  }
  return true;
}

KnownFloatOutcome PlaceKnownFloat(KnownFloatRecord& r, Int32 x, Int32 y, UInt32 flag_bytes,
                                  Int32 extra) {
  KnownFloatOutcome out;
  // Read before the next line sets bit 0x1, or every meeting would look like a repeated one.
  const bool had_seen = (r.flags & 0x1) != 0;
  r.flags |= 0x1 | 0x2;
  const bool apply_x = (flag_bytes & 0xFF) != 0;
  const bool apply_y = (flag_bytes & 0xFF00) != 0;
  const bool any = flag_bytes != 0;
  bool move = false;
  if (r.flags & 0x40) {
    // Bit 0x40 forces one move only; clearing it sends the next meeting through the ordinary
    // comparisons.
    r.flags &= ~0x40u;
    if (apply_x) r.x = r.saved_x = x;
    move = true;
  } else if (r.flags & 0x8) {
    if (!had_seen) out.another_pass = true;
  } else if (r.x != x && any) {
    r.x = r.saved_x = x;
    move = true;
  } else if (y == r.y || !apply_y) {
    if (!had_seen) out.another_pass = true;
  } else {
    if (apply_x) r.x = r.saved_x = x;
    move = true;
  }
  if (move) {
    if (apply_y) r.saved_y = y;
    // Without "apply y" this puts the float back at its saved y, not at the y passed in.
    r.y = r.saved_y;
    out.moved = true;
    out.another_pass = true;
  }
  r.extra = extra;
  out.x = r.x;
  out.y = r.y;
  return out;
}

UInt32 NewFloatRecordFlags(UInt32 new_record_flags, UInt32 flag_bytes) noexcept {
  const bool apply_y = (flag_bytes & 0xFF00) != 0;
  // The mask drops 0x1, 0x8 and 0x40, so a new record starts unseen and with no forced move.
  return (new_record_flags & 0x31a4u) | 0x2u | (apply_y ? 0x800u : 0x8u);
}

}  // namespace Layout
}  // namespace zel
