// Two steps of placing a paragraph that stand apart from its line loop:
// setting up the directions its lines run in (and the room along them), and
// deciding, once the lines stop, whether the paragraph ended or continues
// in the next area.
#pragma once

#include "Common/BasicTypes.h"
#include "Layout/FlowDocument/impl/MutableElement.h"

namespace zel {
namespace Layout {

class iParagraphStyle;

struct ParagraphDirection {
  // 0: lines run along x and stack along y (the usual case); 1: lines run
  // along y and stack along x.
  UInt8 line_axis = 0;
  // Lines advance toward lower x (or y).
  bool right_to_left = false;
  // The room along the line axis and along the stacking direction.
  Int32 line_extent = 0;
  Int32 stacking_room = 0;
};
// From the style's stacking direction (up or down: lines run along x) and
// its flow direction or right-to-left display; without a style, left to
// right, top to bottom.
ParagraphDirection SetUpParagraphDirection(const iParagraphStyle* style, const PlacementRecord& record);

// How a placement of a paragraph ends, routed into the record's box: with
// content still held, placement goes on with the paragraph itself (the box
// continues with it) when it placed something here, and the paragraph is
// refused when it placed nothing; with none, it is placed whole. The box's
// continue bit is what says the paragraph goes on: a finished paragraph
// leaves it clear.
struct ParagraphContinuation {
  bool content_left = false;
  bool placed_any = false;
};
void RouteResult(const ParagraphContinuation& state, const PlacementRecord& record, iMutableElement* paragraph);

}  // namespace Layout
}  // namespace zel
