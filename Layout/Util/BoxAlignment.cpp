#include "Layout/Util/BoxAlignment.h"

#include <algorithm>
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

Int32 CollapseMargins(Int32 g, Int32 h) noexcept { return Clamp32(std::min<Int64>(std::max(g, h), Int64{g} + h)); }

Int32 CentreOffset(const SideValues& R, const SideValues& M, const SideValues& A, const SideValues& B, UInt32 a,
                   Int32 mode) noexcept {
  // The room is the container (its pending margins as insets), the box the
  // child (its margins as insets).
  return box_geometry::AlignedOffset(SideExtents{{R}, {M}}, static_cast<UInt8>(a & 3), SideExtents{{A}, {B}}, mode);
}

std::pair<Int32, Int32> StepPastBox(BoxStepContext& ctx, UInt32 a, const SideValues& A, const SideValues& B) noexcept {
  a &= 3;
  const UInt32 o = OppositeDirection(a);
  const Int64 f = Int64{CollapseMargins(ctx.M[o], B[o])} + A[o] - ctx.R[o];
  ctx.R[o] = 0;
  ctx.M[o] = B[a];
  const Int64 advance = f + A[a];
  ctx.R[a] = Clamp32(Int64{ctx.R[a]} - advance);
  const Int64 step = advance * DirectionSign(a);
  if ((a & 1) == 0) {
    ctx.x = Clamp32(Int64{ctx.x} + step);
  } else {
    ctx.y = Clamp32(Int64{ctx.y} + step);
  }
  return {Clamp32(f), A[a]};
}

GroupChildAlignment AlignGroupChild(Int32 kind, UInt32 a, BoxStepContext& ctx, const SideValues& A,
                                    const SideValues& B) noexcept {
  a &= 3;
  const UInt32 o = OppositeDirection(a);
  const Int64 sign = DirectionSign(a);
  Int64 d = 0, c = 0, e = 0;
  switch (kind) {
    case 1:
      d = Int64{CollapseMargins(ctx.M[o], B[o])} + A[o] - ctx.R[o];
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
      const auto [f, extent] = StepPastBox(ctx, a, A, B);
      d = f;
      c = extent;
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
