#include "Layout/Util/BoxAlignment.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zel {
namespace Layout {
namespace {

Int32 Clamp32(Int64 v) noexcept {
  return static_cast<Int32>(std::clamp<Int64>(v, -0x7FFFFFFF - 1, 0x7FFFFFFF));
}

// Two records of four by direction seen as outer extents and insets, the
// shape the box geometry works on.
struct SideRecord {
  const SideValues& v;
  Int32 Side(UInt32 d) const noexcept { return v[d & 3]; }
};
struct SideExtents {
  SideRecord outer;
  SideRecord insets;
};

}  // namespace

bool NextBoundary(const std::vector<Int32>& boundaries, double resolution, Int32 origin_y, Int64& p) noexcept {
  const Int64 a = Int64{origin_y} + p;
  const auto next = std::lower_bound(boundaries.begin(), boundaries.end(), a,
                                     [](Int32 edge, Int64 at) { return Int64{edge} < at; });
  if (next == boundaries.end()) return false;
  Int64 result = *next;
  if (result == a) {
    // A resolution of 0 (or none) would step without end: the step is
    // held to what 32 bits reach.
    const double step = 1.1 / resolution;
    const double units = std::isfinite(step) ? std::min(std::ceil(std::fabs(step)), 2147483647.0) : 2147483647.0;
    result += static_cast<Int64>(units) * (step < 0 ? -1 : 1);
  }
  p = result - origin_y;
  return true;
}

Int32 CollapseMargins(Int32 g, Int32 h) noexcept { return Clamp32(std::min<Int64>(std::max(g, h), Int64{g} + h)); }

Int32 CentreOffset(const SideValues& R, const SideValues& M, const SideValues& A, const SideValues& B, UInt32 a,
                   Int32 mode) noexcept {
  // The room is the container (its pending margins as insets), the box the
  // child (its margins as insets).
  return box_geometry::AlignedOffset(SideExtents{{R}, {M}}, static_cast<UInt8>(a & 3), SideExtents{{A}, {B}}, mode);
}

namespace {

// A child's offset before it towards d (d already masked): the margin owed
// on its leading side collapsed with its own, and its extent there beyond
// the room.
Int64 LeadingOffset(const BoxStepContext& ctx, UInt32 d, const SideValues& H, const SideValues& B) noexcept {
  const UInt32 o = OppositeDirection(d);
  return Int64{CollapseMargins(ctx.M[o], B[o])} + H[o] - ctx.R[o];
}

}  // namespace

AdvanceResult AdvancePast(BoxStepContext& ctx, UInt32 d, const SideValues& H, const SideValues& B) noexcept {
  d &= 3;
  const UInt32 o = OppositeDirection(d);
  const Int64 offset = LeadingOffset(ctx, d, H, B);
  ctx.R[o] = 0;
  ctx.M[o] = B[d];
  const Int64 advance = offset + H[d];
  ctx.R[d] = Clamp32(Int64{ctx.R[d]} - advance);
  const Int64 step = advance * DirectionSign(d);
  if ((d & 1) == 0) {
    ctx.x = Clamp32(Int64{ctx.x} + step);
  } else {
    ctx.y = Clamp32(Int64{ctx.y} + step);
  }
  return AdvanceResult{Clamp32(offset), H[d]};
}

DirectionFit FitsInDirection(const BoxStepContext& ctx, UInt32 d, const SideValues& H, const SideValues& B,
                             Int32 reserve) noexcept {
  d &= 3;
  const Int64 offset = LeadingOffset(ctx, d, H, B);
  const Int64 held = d == (ctx.main_direction & 3u) ? reserve : 0;
  DirectionFit fit;
  fit.offset = Clamp32(offset);
  fit.fits = offset + H[d] <= Int64{ctx.R[d]} - ctx.M[d] - held;
  if (!fit.fits) {
    // Nothing of the child reaches along this axis: it takes no room here.
    const Int64 axis_extent = (d & 1) == 0 ? Int64{H[0]} + H[2] : Int64{H[1]} + H[3];
    fit.fits = axis_extent == 0;
  }
  return fit;
}

GroupChildAlignment AlignGroupChild(Int32 kind, UInt32 a, BoxStepContext& ctx, const SideValues& A,
                                    const SideValues& B) noexcept {
  a &= 3;
  const Int64 sign = DirectionSign(a);
  Int64 d = 0, c = 0, e = 0;
  switch (kind) {
    case 1:
      d = FitsInDirection(ctx, a, A, B, 0).offset;
      c = -d;
      e = -d * sign;
      break;
    case 2:
      d = CentreOffset(ctx.R, ctx.M, A, B, a, 2);
      c = -d;
      e = -d * sign;
      break;
    case 4:
      c = Int64{CollapseMargins(ctx.M[a], B[a])} + A[a] - ctx.R[a];
      d = -c;
      e = c * sign;
      break;
    case 5: {
      const AdvanceResult step = AdvancePast(ctx, a, A, B);
      d = step.offset;
      c = step.trailing;
      e = c * sign;
      break;
    }
    default:
      break;
  }
  return GroupChildAlignment{Clamp32(d * sign), Clamp32(e), Clamp32(sign * (d + c))};
}

GridPosition NeighbourCellPosition(GridPosition cell, Int32 row_span_end, Int32 right_span_end, Int32 left_span_end,
                                   bool mirrored, UInt32 d) noexcept {
  switch (d & 3) {
    case 3:
      cell.row = row_span_end;
      break;
    case 2:
      cell.column = mirrored ? cell.column - 1 : right_span_end;
      break;
    case 0:
      cell.column = mirrored ? left_span_end : cell.column - 1;
      break;
    default:
      cell.row -= 1;
      break;
  }
  return cell;
}

}  // namespace Layout
}  // namespace zel
