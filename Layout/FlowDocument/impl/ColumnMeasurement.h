// Column widths of a laid-out table before its rows are placed: the widths
// its column specifications and spanning cells ask for, scaled to the table
// width, and the minimum and maximum widths that measuring each cell's
// content gives per column.
#pragma once

#include <vector>

#include "Layout/FlowDocument/impl/ColumnWidths.h"

namespace zel {
namespace Layout {

class PaginationContext;
class SimpleTable;
class SimpleTableCell;
struct PlacementRecord;

// Column specification kinds.
enum ColumnWidthKind : Int32 { kColumnAuto = 0, kColumnPercent = 1, kColumnFixed = 2 };

// The width in 1/40 pt a specification asks for in a table `table_width`
// units wide: a percentage of it, a fixed width in points, else 0 (nearest
// unit, halves to even; NaN gives 0).
Int32 SpecWidthUnits(const ColumnWidthRecord& spec, Int32 table_width);

// The first widths of the columns: a specification's width, else the
// column's default width (points). Spanning cells with a preferred width
// (in order of the column past their span, then of row) add what the
// columns they span lack to the last of them; with `keep`, a spanned
// automatic column still at 0 makes a multi-column entry count for
// nothing. Without `keep`, a table whose widths `scale` gets them scaled
// to `table_width` with the rounding carried along (equal shares when they
// sum to 0).
std::vector<Int32> ColumnWidthsFromSpecs(Int32 table_width, const std::vector<ColumnWidthRecord>& specs,
                                       const std::vector<double>& default_widths, std::vector<SpanWidthEntry> spans,
                                       bool keep, bool scale);

// One cell as measuring saw it: its place, span, "NoWrap" and the content
// widths laid out breaking at every chance (min) and never wrapping (max).
struct MeasuredCell {
  UInt32 row = 0;
  UInt32 column = 0;
  UInt32 span = 1;
  bool no_wrap = false;
  Int32 min_width = 0;
  Int32 max_width = 0;
};

// The first measuring pass: single-column cells raise their column's
// minimum and maximum (`minimum` and `maximum` are sized to the columns).
// An automatic column, or a percentage column of a table without a width,
// takes each cell's maximum measure into its maximum; a cell's own width is
// its maximum measure when it does not wrap in a column that is not fixed,
// else its minimum measure, and a "NoWrap" cell in a fixed column is at
// least the column's width.
void MeasureSingleColumnCells(const std::vector<ColumnWidthRecord>& specs, bool table_has_width,
                              const std::vector<MeasuredCell>& cells, std::vector<Int32>& minimum,
                              std::vector<Int32>& maximum);

// What a measured cell takes: its content width (or the widest float in
// it, when wider) plus the cell spacing (two spacings for a cell that is
// first and last in its row, one and a half for the first or last, one
// otherwise) and its borders added to `start` (points). `allowance` gets
// the borders and start in points.
Int32 MeasuredCellWidth(Int32 content_width, Int32 widest_float, bool first, bool last, double cell_spacing,
                        double border_left, double border_right, double start, double& allowance);

// No width a table's model gives is taken past the largest page side a PDF
// may have (14,400 pt): a column wider than any page is no use, and sums
// of such columns stay far inside 32 bits.
inline constexpr double kMaxColumnPoints = 14400.0;

// The widths a laid-out table gives its columns in an area `available`
// units wide (AvailableTableWidth) for a table indented by `indent` units,
// from the column definitions: percentages of the table's preferred width,
// fixed widths, and for an automatic column the table's default column
// width, or when it has none an equal share of what the other columns
// leave. A percentage preferred width is taken of the whole available
// width, so an indent moves such a table without narrowing it; a table
// without a preferred width takes the area beside its indent. Spanning
// cells with a preferred width widen the last column they span. With
// `keep` the widths stay as the definitions give them (the start of
// measuring); values that are not numbers count as 0, values past
// kMaxColumnPoints are clamped.
std::vector<Int32> ComputeColumnWidths(const SimpleTable& table, Int32 available, bool keep, Int32 indent = 0);

// What a cell's content measures, laid out on a scratch page: breaking at
// every chance (min) and never wrapping (max), the width its content
// reaches plus the cell's padding, its own left and right borders and the
// spacing (MeasuredCellWidth). A cell without content measures its
// padding, borders and spacing alone. Nothing of the
// trials stays: floats they placed are taken back, their output dropped.
struct CellMeasures {
  Int32 min = 0, max = 0;
};
CellMeasures MeasureCellWidths(const SimpleTableCell& cell, bool first, bool last, double cell_spacing,
                               PaginationContext& context, const PlacementRecord& area);

// Auto-fit widths: the definitions' widths (kept), widened to what every
// cell's content measures (single-column cells first, then cells spanning
// several columns), grown to the table's preferred width (automatic
// columns first) and shrunk towards the measured minimums to fit the
// preferred width, then the `available` width less the `indent`.
std::vector<Int32> MeasureTableColumns(const SimpleTable& table, Int32 available, Int32 indent,
                                       PaginationContext& context, const PlacementRecord& area);

}  // namespace Layout
}  // namespace zel
