// The alignment arithmetic of placed boxes along the directions of a line
// context: margin collapsing, centring, stepping past a box and aligning a
// child inside a group, plus the grid position of a table cell's
// neighbour. Values are 1/40 pt in records of four indexed by direction:
// 0 left, 1 up, 2 right, 3 down (unit vectors (-1, 0), (0, -1), (1, 0),
// (0, 1)); the opposite of d is (d + 2) mod 4, its axis d mod 2.
#pragma once

#include <array>
#include <utility>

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

// The part of a line context the box steps work on.
struct BoxStepContext {
  SideValues R{};
  SideValues M{};
  Int32 x = 0;
  Int32 y = 0;
};

// Moves the context past a box in direction a; answers f (the collapsed
// margin and extent before the box) and A[a].
std::pair<Int32, Int32> StepPastBox(BoxStepContext& ctx, UInt32 a, const SideValues& A, const SideValues& B) noexcept;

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
