// The procedures every laid-out container places its children with,
// written once: one child at a time into its own result (with what a child
// that does not fit, a child that continues and a child whose position
// waits for the container's size each lead to), and the positioning of a
// placed child along a direction (box content alignment, the centring rule,
// row pens). Containers supply the hooks.
//
// Directions index records of four: 0 left, 1 up, 2 right, 3 down; the
// opposite of d is (d + 2) mod 4 and its sign is +1 towards right and down.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>

#include "Common/BasicTypes.h"
#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/Util/BoxAlignment.h"

namespace zel {
namespace Layout {

// Result flags the procedures read and set.
inline constexpr UInt32 kPlacedCannotPlace = 0x2;
inline constexpr UInt32 kPlacedSkipped = 0x4;
inline constexpr UInt32 kPlacedContinues = 0x10;
inline constexpr UInt32 kPlacedAborted = 0x100;
// What a child hands up to its container besides its extent.
inline constexpr UInt32 kPlacedCarriedUp = 0x2400;
// Nodes nested deeper than this are not placed: their result is aborted.
inline constexpr UInt32 kMaxPlacementDepth = 256;

// What a container's child left after it was placed, for children that
// are not laid-out elements (a table's grid entries and row slots); a
// laid-out element's child reports into its result box, which answers the
// same questions.
template <class tElement>
struct ChildPlacementResult {
  UInt32 flags = 0;
  tElement* placed = nullptr;        // what was placed (the previous child of the next)
  tElement* next = nullptr;          // what follows when the child ended
  tElement* continuation = nullptr;  // what of the child goes on in the next area
  Int32 carried_count = 0;
  Int32 carried_down = 0;

  UInt32 Flags() const noexcept { return flags; }
  tElement* Placed() const noexcept { return placed; }
  tElement* Next() const noexcept { return next; }
  tElement* Continuation() const noexcept { return continuation; }
  Int32 CarriedCount() const noexcept { return carried_count; }
  Int32 CarriedDown() const noexcept { return carried_down; }
  // Per axis (0 horizontal, 1 vertical): whether the child waits for a
  // second pass once its container's size on that axis is known.
  std::array<bool, 2> post_resize{false, false};
  bool NeedsPostResize(UInt8 d) const noexcept { return post_resize[d & 1u]; }
};

// The state of placing one node's children.
template <class tElement>
struct NodePlacementState {
  tElement* current = nullptr;
  tElement* previous = nullptr;
  UInt32 node_flags = 0;
  Int32 carried_count = 0;
  Int32 carried_down = 0;
  // Per axis (0 horizontal, 1 vertical).
  std::array<bool, 2> position_now{true, true};
  std::array<bool, 2> needs_post_resize{false, false};
  std::array<bool, 2> deferred{false, false};
  bool tagged = false;  // each child in a structure element of its own
  UInt32 count = 0;
};

// Places the current child of a node and advances. False ends the loop.
//
// tNode supplies: a Result type (ChildPlacementResult or a result box:
// flags, the element placed, the next one, the continuation, the carried
// values and NeedsPostResize(direction), whether it waits for a second
// pass on that direction's axis); Make(current, previous) -> tElement*
// (the laid-out child); Place(child, result), which reports into a fresh
// result;
// BothAxesForced(); NonPlacement(result)
// -> tElement* (what placing goes on with); Split(result) -> tElement*;
// EndForcing(); CrossAxis() (0 horizontal, 1 vertical); Position(result,
// axis) for an axis whose position is known now (the cross axis first, then
// the main axis); Save(result, index);
// Emit(result); BeginTag() and EndTag() around a tagged child.
template <class tNode, class tElement>
bool PlaceContentForNodeChild(tNode& node, NodePlacementState<tElement>& state) {
  tElement* child = node.Make(state.current, state.previous);
  if (state.tagged) node.BeginTag();
  typename tNode::Result result;
  node.Place(child, result);
  if (state.tagged) node.EndTag();
  state.carried_count = std::max(state.carried_count, result.CarriedCount());
  state.carried_down = std::max(state.carried_down, result.CarriedDown());
  state.previous = result.Placed();
  if ((result.Flags() & kPlacedAborted) != 0) {
    state.current = nullptr;
    state.node_flags = kPlacedAborted;
    return false;
  }
  if ((result.Flags() & kPlacedCannotPlace) != 0) {
    if (node.BothAxesForced())
      throw LayoutAssertException(
          "(!pctx.m_child_ctx.CheckState(eDownDir, eForceFirst) || !pctx.m_child_ctx.CheckState(eRightDir, "
          "eForceFirst))",
          __LINE__, "Layout/FlowDocument/impl/PaginationAlgorithms", "PlaceContentForNodeChild",
          "!pctx.m_child_ctx.CheckState(eDownDir, eForceFirst) || !pctx.m_child_ctx.CheckState(eRightDir, "
          "eForceFirst)");
    state.current = node.NonPlacement(result);
    return false;
  }
  state.current = result.Continuation() != nullptr ? node.Split(result) : result.Next();
  if ((result.Flags() & kPlacedSkipped) == 0) node.EndForcing();
  const UInt32 cross = node.CrossAxis();
  if (state.position_now[cross]) node.Position(result, cross);
  if (state.position_now[1 - cross]) node.Position(result, 1 - cross);
  const bool save = state.deferred[0] || state.deferred[1] || state.needs_post_resize[0] || state.needs_post_resize[1];
  if (save) {
    node.Save(result, state.count);
  } else {
    // Nothing would give a child emitted now its second pass.
    if (result.NeedsPostResize(kRight) || result.NeedsPostResize(kDown))
      throw LayoutAssertException(
          "(!child_box.NeedsPostResize(eRightDir) && !child_box.NeedsPostResize(eDownDir))", __LINE__,
          "Layout/FlowDocument/impl/PaginationAlgorithms", "PlaceContentForNodeChild",
          "!child_box.NeedsPostResize(eRightDir) && !child_box.NeedsPostResize(eDownDir)");
    node.Emit(result);
  }
  state.node_flags |= result.Flags() & kPlacedCarriedUp;
  ++state.count;
  return true;
}

// Places the children of a node until one ends the loop, the chain ends or
// the cancellation byte is set (checked before each child). A node deeper
// than the cap is aborted without placing anything.
template <class tNode, class tElement>
void PlaceNodeChildren(tNode& node, NodePlacementState<tElement>& state, UInt32 depth,
                       const std::atomic<UInt8>* cancel) {
  if (depth > kMaxPlacementDepth) {
    state.node_flags = kPlacedAborted;
    state.current = nullptr;
    return;
  }
  while (state.current != nullptr) {
    if (cancel != nullptr && cancel->load(std::memory_order_acquire) != 0) return;
    if (!PlaceContentForNodeChild(node, state)) return;
  }
}

// A child a container saved, as the container positions it once its own
// size is known: the child's box must still hold its block.
template <class tBox>
tBox& SavedChildForPositioning(tBox& child_box) {
  if (!child_box.IsValid())
    throw LayoutAssertException("(child_box.IsValid())", __LINE__, "Layout/FlowDocument/impl/PaginationAlgorithms",
                                "PostPositionSavedChildrenImpl", "child_box.IsValid()");
  return child_box;
}

// --- positioning

// The alignment a box's content takes on an axis: inside and outside turn
// into begin or end by the page's mirroring; on the vertical axis begin and
// end give way to the fallback when the content is larger than the room.
// Throws for values outside 1 to 6.
UInt8 ResolveContentAlignment(UInt8 alignment, bool vertical, bool mirrored_page, bool content_overflows,
                              UInt8 fallback);

// The room around a child and the child's own size, along one axis.
struct AxisPlacement {
  SideValues available{};  // E: extents of the room from the origin
  SideValues pending{};    // P: margins pending before the child
  SideValues hard{};       // H: the child's extents from its origin
  SideValues margins{};    // M: the child's margins
};

// The offset that centres a child towards d, with the fallback alignment
// (begin or end) for a child larger than the room; 0 for none.
Int32 CentringOffset(const AxisPlacement& p, UInt32 d, UInt8 fallback) noexcept;

// A child's move before it is drawn and the move back after.
struct PlacementMoves {
  Int32 offset = 0;
  Int32 post_move = 0;
  bool operator==(const PlacementMoves&) const noexcept = default;
};

// A box's child along d by the resolved alignment `a` (begin, middle, end
// or none): `carried` is the box's carried count, taken off the room on the
// horizontal axis; in document mode 1 a child centred vertically counts its
// margins into its extents. Throws for other alignments.
PlacementMoves BoxPositionForDirection(UInt8 a, UInt32 d, AxisPlacement p, Int32 carried, UInt8 fallback,
                                       Int32 document_mode);

// Series placements of a group's children on an axis.
inline constexpr Int32 kSeriesPlacementStart = 1;
inline constexpr Int32 kSeriesPlacementCentered = 2;
inline constexpr Int32 kSeriesPlacementBaseline = 3;
inline constexpr Int32 kSeriesPlacementEnd = 4;
inline constexpr Int32 kSeriesPlacementNextTo = 5;
inline constexpr Int32 kSeriesPlacementNone = 6;

// A cell of a row at the row's pen: horizontally the pen itself, vertically
// the collapsed pending margin and the cell's top from the pen's y.
PlacementMoves RowPenMoves(bool vertical, Int32 pen, const AxisPlacement& p) noexcept;

// A pre-move set once: setting it again to another value is a fault.
void SetPreMoveOnce(std::optional<Int32>& slot, Int32 value);

}  // namespace Layout
}  // namespace zel
