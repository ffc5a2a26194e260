#include "Layout/Util/BoxAlignment.h"

#include <algorithm>
#include <utility>

namespace zel {
namespace Layout {
namespace {

Int32 Clamp32(Int64 v) noexcept {
  return static_cast<Int32>(std::clamp<Int64>(v, -0x7FFFFFFF - 1, 0x7FFFFFFF));
}

Int64 FloorHalf(Int64 v) noexcept { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

}  // namespace

Int32 CollapseMargins(Int32 g, Int32 h) noexcept { return Clamp32(std::min<Int64>(std::max(g, h), Int64{g} + h)); }

Int32 CentreOffset(const SideValues& R, const SideValues& M, const SideValues& A, const SideValues& B, UInt32 a,
                   Int32 mode) noexcept {
  a &= 3;
  const UInt32 o = OppositeDirection(a);
  const Int64 c = Int64{R[a]} + R[o] - A[o] - A[a];
  const Int64 b = Int64{A[o]} - R[o];
  Int64 p = b + FloorHalf(c);
  if (c < 0 && mode == 1) p = b;
  if (c < 0 && mode == 3) p = b + c;
  const Int64 start = Int64{CollapseMargins(M[o], B[o])} + b;
  if (Int64{A[a]} + start > Int64{R[a]} - M[a]) return Clamp32(p);
  if (p <= start) return Clamp32(start);
  return Clamp32(std::min<Int64>(p, start + c + std::max(M[a], B[a])));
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
