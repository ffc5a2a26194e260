// The plain background fills of the placed rows of a table part, merged
// into as few rectangles as the colours allow, and the small border rules
// that the drawing of the part shares (row edges with cell spacing,
// border families, mirrored styles, crossing widths).
#pragma once

#include <functional>
#include <vector>

#include "Common/BasicTypes.h"
#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/impl/TableGrid.h"

namespace zel {
namespace Layout {

class iBasicContentBuffer;

struct PlacedRowRecord {
  Int32 top = 0;
  Int32 bottom = 0;
  Int32 across = 0;
};

// Record k's top (and bottom) with half the cell spacing between records.
Int32 RowTopEdge(const std::vector<PlacedRowRecord>& records, UInt32 k, Int32 spacing_units);
Int32 RowBottomEdge(const std::vector<PlacedRowRecord>& records, UInt32 k, Int32 spacing_units);

// Equal widths and styles, style 10 counting as 11 and 13 as 14.
bool SameBorderFamily(const iBorder& a, const iBorder& b);
Int32 MirrorBorderStyle(Int32 style) noexcept;
// The larger drawn width of up to two borders; 0 for absent ones.
Int32 MaxCrossingWidth(const iBorder* a, const iBorder* b);

// The box border that gives a grid position its background, or null.
using BackgroundOf = std::function<const iBoxBorder*(UInt32 column, UInt32 row)>;

struct TablePartGeometry {
  const TableGrid* grid = nullptr;
  std::vector<Int32> column_widths;  // units
  bool right_to_left = false;
  Int32 spacing_units = 0;
  BackgroundOf background;  // null: the cells' own borders
};

// Paints records [first, end) whose first shows table row `start_row`.
void PaintCellBackgrounds(const TablePartGeometry& part, const std::vector<PlacedRowRecord>& records,
                          UInt32 start_row, UInt32 first, UInt32 end, iBasicContentHandler& out);

// The background half of drawing a placed part: the header records (rows
// from 0), then the body records (rows from `start_row`).
void DrawTableBackgrounds(const TablePartGeometry& part, const std::vector<PlacedRowRecord>& records,
                          UInt32 header_records, UInt32 start_row, iBasicContentHandler& out);

// The cell frames that the plain fills leave out: a cell whose background
// has a gradient or an image is drawn once over the grid positions it covers
// in each run of touching records (its colour first, then the gradient or
// the picture, stretched or tiled inside a clip). Fill colour 0 at the end.
void PaintCellFrames(const TablePartGeometry& part, const std::vector<PlacedRowRecord>& records,
                     UInt32 header_records, UInt32 start_row, iBasicContentBuffer& out);

}  // namespace Layout
}  // namespace zel
