/*
 * Settles how a paragraph's lines run before they are placed, and reports the outcome once they
 * stop. The first function reads only the style and the record; the second turns two flags into
 * one report on the record.
 */
#include "Layout/FlowDocument/impl/ParagraphSteps.h"

#include <algorithm>

#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace Layout {

ParagraphDirection SetUpParagraphDirection(const iParagraphStyle* style, const PlacementRecord& record) {
  ParagraphDirection d;
  UInt8 stacking = kDown;
  UInt8 flow = kRight;
  bool rtl = false;
  if (style != nullptr) {
    stacking = style->GetStackingDirection();
    flow = style->GetFlowDirection();
    rtl = style->GetDisplayRtl();
  }
  d.line_axis = (stacking == kLeft || stacking == kRight) ? 1 : 0;
  // The flow direction counts along the line axis: toward the left (or up)
  // is right to left.
  d.right_to_left = rtl || (d.line_axis == 0 ? flow == kLeft : flow == kUp);
  const Int32 width = std::max<Int32>(0, record.width);
  const Int32 room = std::max<Int32>(0, record.Remaining());
  // With lines along y the two extents swap: a width of 300 with 500 remaining gives a line extent
  // of 500 and a stacking room of 300.
  d.line_extent = d.line_axis == 0 ? width : room;
  d.stacking_room = d.line_axis == 0 ? room : width;
  return d;
}

void RouteResult(const ParagraphContinuation& state, const PlacementRecord& record, iMutableElement* paragraph) {
  if (!state.content_left) ReportPlacedWhole(record);
  else if (state.placed_any) ReportContinues(record, paragraph);
  else ReportNothingPlaced(record);
}

}  // namespace Layout
}  // namespace zel
