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

// The end `total` of line `line` of a border of more than one line, moved
// to the line it meets of a crossing border of its own family: the border
// `before` the end when only it is of the family or `prefer_before` asks
// for it (the same line index), else the one `after` (the mirrored index).
// The end goes to the far side of that line (the near side for the
// reversed form, which starts strokes), first by half the crossing
// border's drawn width with `add_half_width`; with `mirror_crossing` the
// crossing border's lines are those of its mirrored style (10 and 11, 13
// and 14 swapped), as a right-to-left table draws its vertical borders.
// False, the end left alone, when no crossing border of the family meets it.
bool BorderCornerExtension(Int32& total, const iBorder& border, const iBorder* before, const iBorder* after,
                           Int32 line, bool prefer_before, bool add_half_width, bool mirror_crossing);
bool BorderCornerExtensionReversed(Int32& total, const iBorder& border, const iBorder* before, const iBorder* after,
                                   Int32 line, bool prefer_before, bool add_half_width, bool mirror_crossing);

// Strokes the borders of records [first, end), one run; record k shows
// table row k below `header_records`, else start_row + k - header_records.
void StrokeTableBorders(const TableStrokeSettings& settings, const std::vector<PlacedRowRecord>& records,
                        UInt32 header_records, UInt32 start_row, UInt32 first, UInt32 end, iBasicContentHandler& out);
// Splits the records into runs and strokes each.
void DrawBorderRuns(const TableStrokeSettings& settings, const std::vector<PlacedRowRecord>& records,
                    UInt32 header_records, UInt32 start_row, iBasicContentHandler& out);
// Backgrounds of the header records, then of the body records, into
// `below`, then the borders of every run into `above`. A part whose cells'
// content lies between the two passes two handlers, drawn below and over
// that content; the one-handler form draws both into `out` in that order.
void DrawTablePart(const TablePartGeometry& part, const TableStrokeSettings& settings,
                   const std::vector<PlacedRowRecord>& records, UInt32 header_records, UInt32 start_row,
                   iBasicContentHandler& below, iBasicContentHandler& above);
void DrawTablePart(const TablePartGeometry& part, const TableStrokeSettings& settings,
                   const std::vector<PlacedRowRecord>& records, UInt32 header_records, UInt32 start_row,
                   iBasicContentHandler& out);

}  // namespace Layout
}  // namespace zel
