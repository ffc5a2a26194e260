// Placement helpers that work beside the floats of a page: the search for a
// place beside the floats for a table cell's content, and the overflow
// decision for a box against its block. Pagination feeds them the values
// of its table cell, line context and result box, and applies what they
// decide.
#pragma once

#include <vector>

#include "Common/BasicTypes.h"
#include "Layout/FlowOutput/FloatManagerServices.h"

namespace zel {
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
// and `far` are the block's two inset records.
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

}  // namespace Layout
}  // namespace zel
