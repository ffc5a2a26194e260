/*
 * Turns alignments, margins and room into a move for a child and the move back.
 * BoxPositionForDirection needs an alignment that ResolveContentAlignment has already resolved,
 * since it throws for inside and outside. Sums are made in 64 bits and clamped to 32 at the end,
 * so extreme extents saturate instead of wrapping.
 */
#include "Layout/FlowDocument/impl/PlacementAlgorithms.h"

#include <cmath>

#include "Layout/FlowDocument/SimpleBox.h"

namespace zel {
namespace Layout {

namespace {

Int32 Sat(Int64 v) noexcept { return static_cast<Int32>(std::clamp<Int64>(v, INT32_MIN, INT32_MAX)); }

// The placement context a child's positioning is measured in.
BoxStepContext RoomOf(const AxisPlacement& p) noexcept {
  BoxStepContext ctx;
  ctx.R = p.available;
  ctx.M = p.pending;
  return ctx;
}

[[noreturn]] void Unhandled(const char* file, const char* function) {
  throw LayoutAssertException("(!\"unhandled case\")", __LINE__, file, function, "!\"unhandled case\"");
}

}  // namespace

UInt8 ResolveContentAlignment(UInt8 alignment, bool vertical, bool mirrored_page, bool content_overflows,
                              UInt8 fallback) {
  UInt8 a = alignment;
  if (a == kAlignmentInside) a = mirrored_page ? kAlignmentBegin : kAlignmentEnd;
  else if (a == kAlignmentOutside) a = mirrored_page ? kAlignmentEnd : kAlignmentBegin;
  else if (a < kAlignmentBegin || a > kAlignmentNone)
    Unhandled("Layout/FlowDocument/impl/PaginationContext", "ResolveAlignment");
  // Runs after the mirroring, so inside and outside give way to the fallback too; middle and none
  // stay as they are.
  if (vertical && (a == kAlignmentBegin || a == kAlignmentEnd) && content_overflows) a = fallback;
  return a;
}

Int32 CentringOffset(const AxisPlacement& p, UInt32 d, UInt8 fallback) noexcept {
  return CentreOffset(p.available, p.pending, p.hard, p.margins, d & 3, fallback);
}

PlacementMoves BoxPositionForDirection(UInt8 a, UInt32 d, AxisPlacement p, Int32 carried, UInt8 fallback,
                                       Int32 document_mode) {
  d &= 3;
  const UInt32 o = OppositeDirection(d);
  // The offset counts towards d, the move back along the axis, hence the sign: an offset of 10
  // gives a post move of -10 towards the right but 10 towards the left.
  const Int64 s = DirectionSign(d);
  const bool vertical = (d & 1) != 0;
  PlacementMoves moves;
  switch (a) {
    case kAlignmentBegin: {
      // Where the child starts when the context advances past it.
      const Int64 offset = FitsInDirection(RoomOf(p), d, p.hard, p.margins, 0).offset;
      moves.offset = Sat(offset);
      moves.post_move = Sat(-s * offset);
      break;
    }
    case kAlignmentMiddle: {
      if (!vertical) p.available[d] = Sat(Int64{p.available[d]} - carried);
      // The margins of both sides move into the extents and are then cleared, so that centring
      // does not count them twice. The placement is a copy, so the caller's values stay.
      if (vertical && document_mode == 1) {
        for (UInt32 side : {d, o}) {
          p.hard[side] = Sat(Int64{p.hard[side]} + p.margins[side]);
          p.margins[side] = 0;
        }
      }
      const Int64 offset = CentringOffset(p, d, fallback);
      moves.offset = Sat(offset);
      moves.post_move = Sat(-s * offset);
      break;
    }
    case kAlignmentEnd: {
      // How far the child's far edge passes the room: 100 available, an extent of 30, a collapsed
      // margin of 10 and nothing carried give -60, so the child moves 60 towards d.
      const Int64 e = (vertical ? 0 : Int64{carried}) + p.hard[d] + CollapseMargins(p.pending[d], p.margins[d]) -
                      p.available[d];
      moves.offset = Sat(-e);
      moves.post_move = Sat(s * e);
      break;
    }
    case kAlignmentNone:
      break;
    default:
      Unhandled("Layout/FlowDocument/impl/SimpleBox", "PositionBoxForDirection");
  }
  return moves;
}

PlacementMoves RowPenMoves(bool vertical, Int32 pen, const AxisPlacement& p) noexcept {
  if (!vertical) return PlacementMoves{pen, Sat(-Int64{pen})};
  constexpr UInt32 kDown = 3;
  const Int64 pre = Int64{FitsInDirection(RoomOf(p), kDown, p.hard, p.margins, 0).offset} + pen;
  return PlacementMoves{Sat(pre), Sat(-pre)};
}

void SetPreMoveOnce(std::optional<Int32>& slot, Int32 value) {
  // Repeating the same value passes; a different one throws before the assignment, so the slot
  // keeps its first value.
  if (slot.has_value() && *slot != value)
    throw LayoutAssertException("(pos == block.m_pre_move.m_value[d])", __LINE__,
                                "Layout/FlowDocument/impl/PaginationAlgorithms", "SetPreMove",
                                "pos == block.m_pre_move.m_value[d]");
  slot = value;
}

}  // namespace Layout
}  // namespace zel
