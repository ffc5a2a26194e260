// Pieces of table layout that pagination owns: width specifications read
// from and written to properties, the merge of cell widths into column
// widths, the cell grid with vertically merged cells, and the order in
// which border segments are drawn.
#pragma once

#include <unordered_map>
#include <vector>

#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace Layout {

// Kind 0 automatic, 1 percentage (value: the number), 2 fixed (points).
struct WidthSpec {
  Int32 kind = 0;
  double value = 0;
  bool operator==(const WidthSpec&) const noexcept = default;
};

WidthSpec ParseWidthSpec(const PropertyValue& value);
// Fixed widths as integer units, others as "auto" or "<number>%"; under
// `key`, or as a nameless array element when `key` is 0.
void WriteWidthSpec(const WidthSpec& spec, iTreeSerializer& serializer, PropertyKey key);

// The width specifications of a table's columns and of its cells that span
// several columns (by cell).
class TableWidths {
 public:
  UInt32 ColumnCount() const noexcept { return static_cast<UInt32>(m_columns.size()); }
  void AddColumns(UInt32 count) { m_columns.resize(m_columns.size() + count); }
  WidthSpec ColumnWidth(UInt32 column) const;
  void SetColumnWidth(UInt32 column, Int32 kind, double value);
  // A cell's own width: spanning cells go to the side map (automatic adds
  // nothing); others widen their column by the rules of the kinds.
  void MergeCellWidth(const void* cell, UInt32 column, bool spans, Int32 kind, double value);
  const WidthSpec* SpanningWidth(const void* cell) const;
  // Moves a spanning cell's entry into another table's widths.
  void MoveSpanningEntry(const void* cell, TableWidths& to);

 private:
  std::vector<WidthSpec> m_columns;
  std::unordered_map<const void*, WidthSpec> m_spanning;
};

namespace GridFlags {
inline constexpr UInt32 kCovered = 0x001;
inline constexpr UInt32 kSpansColumns = 0x002;
inline constexpr UInt32 kMergedRegion = 0x004;
inline constexpr UInt32 kFirstRow = 0x008;
inline constexpr UInt32 kLastRow = 0x010;
inline constexpr UInt32 kSingleRow = 0x020;
inline constexpr UInt32 kFirstColumn = 0x040;
inline constexpr UInt32 kLastColumn = 0x080;
inline constexpr UInt32 kPlaceholder = 0x100;
}  // namespace GridFlags

// Rows x columns of (flags, covering cell), row-major.
class CellGrid {
 public:
  struct Entry {
    UInt32 flags = 0;
    const void* cell = nullptr;
  };
  static constexpr UInt32 kMaxEntries = 1u << 24;

  CellGrid(UInt32 rows, UInt32 columns, TableWidths& widths);
  UInt32 Rows() const noexcept { return m_rows; }
  UInt32 Columns() const noexcept { return m_columns; }
  const Entry& At(UInt32 row, UInt32 column) const { return m_entries[static_cast<size_t>(row) * m_columns + column]; }
  // Places a cell spanning extra_columns + 1 columns and extra_rows + 1 rows
  // at the first free column of `row`; answers that column.
  UInt32 PlaceVMergedCell(UInt32 row, const void* cell, UInt32 extra_columns, UInt32 extra_rows, Int32 kind,
                          double value);

 private:
  Entry& Cell(UInt32 row, UInt32 column) { return m_entries[static_cast<size_t>(row) * m_columns + column]; }
  void Resize(UInt32 rows, UInt32 columns);

  UInt32 m_rows;
  UInt32 m_columns;
  std::vector<Entry> m_entries;
  TableWidths& m_widths;
};

// A border segment of a laid-out table: the border it draws first.
struct BorderSegment {
  const iBorder* border = nullptr;
  Int32 index = 0;  // what the caller keeps with it
};

// True when a goes before b: losers of the border conflict first, then the
// thinner, then the smaller colour, then the smaller style index.
bool BorderSegmentBefore(const BorderSegment& a, const BorderSegment& b);
// A stable merge sort by BorderSegmentBefore (insertion runs of 7, then
// pairwise merges that take from the second run only when it goes first).
void SortBorderSegments(std::vector<BorderSegment>& segments);

}  // namespace Layout
}  // namespace zel
