// The border half of drawing a placed table part: the rows are split into
// runs of touching records; per run the border pieces of every grid edge
// are collected (collapsed borders once per edge, separated ones on the
// outer frame only), sorted so that stronger borders are drawn over weaker
// ones, joined into single strokes where equal pieces continue, stroked
// line by line for double and triple borders, and their ends moved where
// borders cross.
#pragma once

#include <functional>
#include <vector>

#include "Common/BasicTypes.h"
#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/impl/TableBackgrounds.h"

namespace zel {
namespace Layout {

class TableBorders;
class SimpleTableStyle;

struct TableStrokeSettings {
  const TableGrid* grid = nullptr;
  const TableBorders* borders = nullptr;
  // The row style of a table row (separated borders read the outer frame
  // from it).
  std::function<const SimpleTableStyle*(UInt32 row)> row_style;
  std::vector<Int32> column_widths;  // units
  bool right_to_left = false;
  Int32 spacing_units = 0;
  Int32 layout_mode = 0;
};

// For a border of more than one line meeting a crossing border of its own
// family: moves the end coordinate of line `line` to the matching line of
// the crossing border and answers true; else answers false and leaves it.
// `first_half` tells which half of the lines `line` lies in.
bool JoinMultiLineStart(Int32& coordinate, const iBorder& border, const iBorder* one_side, const iBorder* other_side,
                        Int32 line, bool first_half);
bool JoinMultiLineEnd(Int32& coordinate, const iBorder& border, const iBorder* one_side, const iBorder* other_side,
                      Int32 line, bool first_half);

// Strokes the borders of records [first, end), one run; record k shows
// table row k below `header_records`, else start_row + k - header_records.
void StrokeTableBorders(const TableStrokeSettings& settings, const std::vector<PlacedRowRecord>& records,
                        UInt32 header_records, UInt32 start_row, UInt32 first, UInt32 end, iBasicContentHandler& out);
// Splits the records into runs and strokes each.
void DrawBorderRuns(const TableStrokeSettings& settings, const std::vector<PlacedRowRecord>& records,
                    UInt32 header_records, UInt32 start_row, iBasicContentHandler& out);
// Backgrounds of the header records, then of the body records, then the
// borders of every run.
void DrawTablePart(const TablePartGeometry& part, const TableStrokeSettings& settings,
                   const std::vector<PlacedRowRecord>& records, UInt32 header_records, UInt32 start_row,
                   iBasicContentHandler& out);

}  // namespace Layout
}  // namespace zel
