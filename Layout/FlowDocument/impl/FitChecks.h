// The small decisions that placement of rows, boxes, fixed-size content and
// floats delegates: frame fits with a 1 % tolerance, what a box whose child
// does not fit does, alignment offsets, keeping a box inside a rectangle,
// degenerate polygons, and re-meeting a float seen in an earlier pass.
#pragma once

#include "Common/BasicTypes.h"
#include "Layout/FlowDocument/SimpleBox.h"  // the content alignments
#include "Layout/Util/PlacementRecords.h"  // the known float record

namespace zel {
namespace Layout {

// Result-box flags these decisions set.
inline constexpr UInt32 kResultCouldNotPlace = 0x2;
inline constexpr UInt32 kResultOverStack = 0x10;
inline constexpr UInt32 kResultPlacedOversize = 0x80;

// One axis of a frame-fit test: the block's extent sum and inset sum on the
// axis, the room the region leaves and the context's state word of the axis.
struct FrameFitAxis {
  Int64 extent_sum = 0;
  Int64 inset_sum = 0;
  Int64 room = 0;
  UInt32 state_word = 0;
};

struct FrameFitResult {
  bool fits = true;
  UInt32 flags = 0;  // kResultPlacedOversize and/or kResultCouldNotPlace
  Int32 across_shortfall = 0;
  Int32 flow_shortfall = 0;
};

// `axes` holds the across test in its low byte and the flow test in the next.
FrameFitResult CheckFrameFit(const FrameFitAxis& across, const FrameFitAxis& flow, UInt32 axes);

// The frame of a table row, tested before its cells are placed: the frame
// has no extents of its own, so it fits whatever room the region leaves
// (the row's cells decide).
FrameFitResult CheckRowFrame(Int64 room_across, Int64 room_flow, UInt32 state_across, UInt32 state_flow,
                             UInt32 axes);

enum class ChildMissOutcome { kNothing, kCannotPlace, kContinueOnNextPage };

// A laid-out box whose child did not fit: keep it (a sizing mode of 2), refuse
// it when it already stands at the page start on a short axis, else move it.
ChildMissOutcome ContinueOrRefuseBox(UInt8 sizing_mode0, UInt8 sizing_mode1,
                                     Int32 child_across_shortfall, Int32 child_flow_shortfall,
                                     bool at_page_start_across, bool at_page_start_flow);

// The offset of an object of extent c placed at b in an extent a.
Int32 AlignmentOffset(Int32 a, Int32 b, Int32 c, Int32 kind, Int32 odd) noexcept;

struct Offset2D {
  Int32 dx = 0;
  Int32 dy = 0;
  bool operator==(const Offset2D& o) const noexcept { return dx == o.dx && dy == o.dy; }
};

// The move that brings a box at (x, y) sized (w, h) inside the rectangle.
Offset2D KeepInsideCorrection(Int32 x, Int32 y, Int32 w, Int32 h, Int32 rx, Int32 ry, Int32 rw,
                              Int32 rh) noexcept;

// Fewer than three points, or all points on the line through the first two.
bool IsDegeneratePolygon(const Int32* xy_pairs, UInt32 count) noexcept;

struct KnownFloatOutcome {
  bool moved = false;           // the manager counts a moved float and asks another pass
  bool another_pass = false;    // the manager's flag word gains 0x408
  Int32 x = 0, y = 0;           // the answer
};

// A float met again while replaying an earlier pass: `flag_bytes` holds
// "apply x" in its low byte and "apply y" in the next.
KnownFloatOutcome PlaceKnownFloat(KnownFloatRecord& record, Int32 x, Int32 y, UInt32 flag_bytes,
                                  Int32 extra);

// The flags a new float record gets.
UInt32 NewFloatRecordFlags(UInt32 new_record_flags, UInt32 flag_bytes) noexcept;

}  // namespace Layout
}  // namespace zel
