// Placement helpers that work beside the floats of a page: the search for a
// place beside the floats for a table cell's content, and the overflow
// decision for a box against its block. Pagination feeds them the values
// of its table cell, line context and result box, and applies what they
// decide.
#pragma once

#include <utility>
#include <vector>

#include "Common/BasicTypes.h"
#include "Layout/FlowOutput/FloatManagerServices.h"

namespace zel {
namespace Common {
class KeyValueSerializerBase;
}
namespace Layout {

// The cell-fit result kept by a table cell with floats (1/40 pt).
struct CellFitState {
  bool done = false;
  Int32 base_x_offset = 0;
  Int32 found_x_offset = 0;
  Int32 vertical_shift = 0;
  Int32 span_offset = 0;
};

// What the search reads of the table, the cell and the line context.
struct CellFitQuery {
  bool placement_ok = true;      // the table's placement test for the line
  Int32 content_bottom = 0;      // largest bottom of the row's content blocks
  double spacing_points = 0;     // the table style's spacing
  Int32 top_offset = 0;          // the cell's offsets
  Int32 left_offset = 0;
  Int32 right_offset = 0;
  Int32 cell_width = 0;          // or the available height across
  Int32 content_width = 0;       // the cell row's content width
  Int32 available_height = 0;
  Int32 origin_x = 0;            // the line origin
  Int32 origin_y = 0;
  const std::vector<Int32>* float_edges = nullptr;  // ascending y
};

// Where the cell's content fits beside the floats: 1 when it fits (or need
// not be searched), 0 when it does not fit in the available height.
Int32 FitCellBesideFloats(CellFitState& state, const CellFitQuery& query, FloatManagerServices& floats);

// The overflow decision of a box. dx, dy: 0x80000000 = not measured, a
// negative value an overflow of -value. The placement flags' low byte
// enables the horizontal check, their second byte the vertical one. `near`
// and `far` are the block's two inset records. The frame fits of rows,
// boxes, fixed-size content and tables decide each axis by this rule.
struct BoxOverflowDecision {
  bool accepted = true;
  bool tolerated = false;   // the result box gets flag 0x80
  Int32 overflow_x = 0;     // when not accepted: the amounts for SetCannotPlace
  Int32 overflow_y = 0;
};
inline constexpr Int32 kNotMeasured = static_cast<Int32>(0x80000000u);
BoxOverflowDecision CheckBoxOverflow(Int32 dx, Int32 dy, UInt32 placement_flags, UInt32 element_flags,
                                     const FloatInsets& near, const FloatInsets& far);

// The highest set bit among bits 0 to 54 of an element's type bits,
// numbered from 1 (0 when none is set).
Int32 HighestTypeBitNumber(UInt64 type_bits) noexcept;
// Writes that number under the integer key 1 (the element's own write
// follows it).
void WriteHighestTypeBit(Common::KeyValueSerializerBase& out, UInt64 type_bits);

// A span of a line being built: `length` bytes from `start` of the line's
// text, drawn from `element`.
struct LineSpanPiece {
  UInt32 start = 0;
  UInt32 length = 0;
  const void* element = nullptr;
};

// Adds `length` bytes of an element, beginning `start` bytes into it, at
// the line's current position: nothing for a length of 0; a piece that
// begins the element and follows the last span exactly (which must end at
// `position`) extends it when `merges(last element)` accepts, taking the
// element; otherwise a new span at start + position. Answers whether the
// spans changed (the caller then resets its current style).
template <typename tMerges>
bool AddLineSpan(std::vector<LineSpanPiece>& spans, UInt32 position, const void* element, UInt32 start,
                 UInt32 length, tMerges merges) {
  if (length == 0) return false;
  if (start == 0 && !spans.empty()) {
    LineSpanPiece& last = spans.back();
    if (UInt64{last.start} + last.length == position && merges(last.element)) {
      last.length += length;
      last.element = element;
      return true;
    }
  }
  spans.push_back(LineSpanPiece{start + position, length, element});
  return true;
}

// Two nodes told a value each: the second entry first, then the first;
// entries without a node are passed over.
template <typename tNode, typename tValue, typename tNotify>
void NotifyNodePair(const std::pair<tNode*, tValue>& first, const std::pair<tNode*, tValue>& second,
                    tNotify notify) {
  if (second.first != nullptr) notify(*second.first, second.second);
  if (first.first != nullptr) notify(*first.first, first.second);
}

}  // namespace Layout
}  // namespace zel
