// The alignment arithmetic of placed boxes along the directions of a line
// context: margin collapsing, centring, stepping past a box and aligning a
// child inside a group, plus the grid position of a table cell's
// neighbour. Values are 1/40 pt in records of four indexed by direction:
// 0 left, 1 up, 2 right, 3 down (unit vectors (-1, 0), (0, -1), (1, 0),
// (0, 1)); the opposite of d is (d + 2) mod 4, its axis d mod 2.
#pragma once

#include <array>
#include <utility>
#include <vector>

#include "Common/BasicTypes.h"
#include "Layout/Util/BoxGeometry.h"

namespace zel {
namespace Layout {

using SideValues = box_geometry::SideValues;

inline constexpr UInt32 OppositeDirection(UInt32 d) noexcept { return (d + 2) & 3; }
inline constexpr Int32 DirectionSign(UInt32 d) noexcept { return (d & 3) >= 2 ? 1 : -1; }

// The larger of two margins when both are positive, their sum when one is
// negative: min(max(g, h), g + h), without overflow.
Int32 CollapseMargins(Int32 g, Int32 h) noexcept;

// The offset that centres a box (extent A, margins B) in the room (insets
// R, pending margins M) towards direction a; mode 1, 2 or 3 says where a
// box larger than the room goes (start, centre, end).
Int32 CentreOffset(const SideValues& R, const SideValues& M, const SideValues& A, const SideValues& B, UInt32 a,
                   Int32 mode) noexcept;

// The value every placement is given about where it stands: per direction
// how far the free room reaches from the origin (R) and the margin still
// owed on that side (M: on the leading side of the flow the trailing
// margin of the sibling placed before), the origin on the page, the
// placement state bits of each axis, the directions of the flow and across
// it, and the nesting depth. It is copied into every child placement and
// never shared.
struct BoxStepContext {
  SideValues R{};
  SideValues M{};
  Int32 x = 0;
  Int32 y = 0;
  UInt32 axis_state[2] = {0, 0};  // horizontal, vertical
  UInt8 main_direction = 3;       // down
  UInt8 cross_direction = 2;      // right
  Int32 depth = 0;

  // The context of a child placement: every field copied, one level
  // deeper.
  BoxStepContext Child() const noexcept {
    BoxStepContext c = *this;
    c.depth = depth < 0x7FFFFFFF ? depth + 1 : depth;
    return c;
  }
};

// Moving the context past a child placed towards d, with hard extents H
// and margins B per direction: the child's offset before it along d (its
// pre-move: the collapsed leading margin and extent beyond the room), and
// its extent H[d] after its origin. The room behind shrinks by both, the
// origin moves on, and the child's trailing margin is owed to the next.
struct AdvanceResult {
  Int32 offset = 0;
  Int32 trailing = 0;
};
AdvanceResult AdvancePast(BoxStepContext& ctx, UInt32 d, const SideValues& H, const SideValues& B) noexcept;

// Whether a child (hard extents H, margins B) fits the room towards d,
// with its offset there (answered in any case). `reserve` is held back in
// the flow direction only (room kept for notes); a child with no hard
// extent on d's axis always fits.
struct DirectionFit {
  bool fits = false;
  Int32 offset = 0;
};
DirectionFit FitsInDirection(const BoxStepContext& ctx, UInt32 d, const SideValues& H, const SideValues& B,
                             Int32 reserve) noexcept;

// The next place down the main axis at which the floats beside a box
// change. `p` is an offset from `origin_y`; `boundaries` are the floats'
// edges in ascending order. The first edge at or below origin_y + p is
// taken; one lying exactly there is stepped past by ceil(|1.1 / r|) units
// with the sign of 1.1 / r, r being the float layer's resolution (11 units
// at 0.1), so that the step always moves. p becomes that place less
// origin_y. False, with p unchanged, when no edge is left.
bool NextBoundary(const std::vector<Int32>& boundaries, double resolution, Int32 origin_y, Int64& p) noexcept;

// What aligning a group's child in direction a decides for the result box:
// its pre-move on the axis (already times the sign), its content block's
// post-move on the axis (the axis is then finalised), and what the group's
// running offset on the axis grows by when the caller keeps it.
struct GroupChildAlignment {
  Int32 pre_move = 0;
  Int32 post_move = 0;
  Int32 running_delta = 0;
};
// Kinds: 1 start, 2 centre, 4 end, 5 step past; others place at 0.
GroupChildAlignment AlignGroupChild(Int32 kind, UInt32 a, BoxStepContext& ctx, const SideValues& A,
                                    const SideValues& B) noexcept;

// The grid position next to a cell towards direction d, from the cell's
// column and row and the ends of its spans (start + count) towards 3
// (rows), 2 and 0 (columns); `mirrored` for right-to-left tables.
struct GridPosition {
  Int32 column;
  Int32 row;
  bool operator==(const GridPosition&) const noexcept = default;
};
GridPosition NeighbourCellPosition(GridPosition cell, Int32 row_span_end, Int32 right_span_end, Int32 left_span_end,
                                   bool mirrored, UInt32 d) noexcept;

}  // namespace Layout
}  // namespace zel
