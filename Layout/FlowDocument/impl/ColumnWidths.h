// Width rules of laid-out tables: the preferred width, the distribution of
// a width over a run of columns with the rounding carried along, growing
// and shrinking runs, the order of spanning cells, and the cache of widths
// computed in measuring passes.
#pragma once

#include <map>
#include <tuple>
#include <vector>

#include "Common/BasicTypes.h"
#include "Layout/FlowDocument/impl/TableGrid.h"

namespace zel {
namespace Layout {

class PaginationContext;
class SimpleTable;

// Columns whose entry is non-zero are locked; an empty list locks none.
using ColumnLocks = std::vector<Int32>;

// Sets the unlocked columns of [first, first + count) to their share of
// `target`: in proportion to their widths over `current`, or in equal
// parts when `current` is 0; stored values round halves to even while the
// carry removes the value rounded away from zero (so 10 over four columns
// gives 2, 2, 2, 2).
void DistributeWidth(UInt32 first, UInt32 count, Int32 target, Int64 current, const ColumnLocks& locks,
                     std::vector<Int32>& widths);
void GrowColumnsToWidth(UInt32 first, UInt32 count, Int32 target, const ColumnLocks& locks,
                        std::vector<Int32>& widths);

struct SpanMinimum {
  UInt32 first = 0;
  UInt32 span = 0;
  Int32 minimum = 0;
};

// Narrows columns towards their minimums: automatic columns first, then
// point widths, then percentages; finally scales everything to `second`
// when still wider.
void ShrinkColumnsToWidth(Int32 first_target, Int32 second_target, const std::vector<Int32>& minimums,
                          const std::vector<Int32>& kinds, const std::vector<SpanMinimum>& spans,
                          std::vector<Int32>& widths);

struct SpanWidthEntry {
  UInt32 row = 0;
  UInt32 first = 0;
  UInt32 span = 0;
  ColumnWidthRecord width;
};

// By the column just past the span, then by row.
bool CompareSpanEntries(const SpanWidthEntry& a, const SpanWidthEntry& b) noexcept;

// The table's preferred width in units from the available width;
// `state_bits` is the two state words or-ed together.
Int32 PreferredTableWidth(Int32 available, const ColumnWidthRecord& preferred, UInt32 state_bits) noexcept;

// Widths kept from measuring passes, keyed by the table's number in its
// document (never by address, which a later table may reuse), the region
// width and both state words.
class ColumnWidthCache {
 public:
  static constexpr UInt32 kMeasuringPass = 0x400000;

  bool Load(UInt32 table_number, Int32 region_width, Int32 h_state, Int32 v_state,
            std::vector<Int32>& widths) const;
  // Stores in a measuring pass; otherwise forgets every entry of the table.
  void AfterComputation(UInt32 table_number, Int32 region_width, Int32 h_state, Int32 v_state,
                        const std::vector<Int32>& widths);
  void Clear() { m_entries.clear(); }
  std::size_t Size() const noexcept { return m_entries.size(); }

 private:
  using Key = std::tuple<UInt32, Int32, Int32, Int32>;
  std::map<Key, std::vector<Int32>> m_entries;
};

// The older table geometry: in layout mode 1 below compatibility level 15
// the first and last cells' paddings stand outside the table's edges.
inline constexpr float kModernTableGeometryLevel = 15.0f;
bool UsesLegacyTableGeometry(const PaginationContext& context);
// The outdent by the left padding of cell (0, 0) (right: of the last
// column's cell in row 0) in units, in the older geometry of a table that
// is not nested; else 0.
Int32 LegacyLeftCellPad(const SimpleTable& table, PaginationContext& context);
Int32 LegacyRightCellPad(const SimpleTable& table, PaginationContext& context);
// The width a table may take in a region `region_width` units wide: the
// legacy pads added back, and in layout mode 1 (from level 15 on, or for a
// table inside a table cell at any level) half of the outer left and right
// borders taken off.
Int32 AvailableTableWidth(const SimpleTable& table, PaginationContext& context, Int32 region_width,
                          bool in_table_cell);
// How far the table stands in from the region's leading side: its indent
// less the legacy left pad.
Int32 TableSideInset(const SimpleTable& table, PaginationContext& context);

// The empty frame of a table (twice the cell spacing each way, the side
// inset beside it) against the room left in the area. A frame that
// overflows by less than 1% of its size, or in an area that must take
// something, is placed oversize; else it does not fit and `shortfall` says
// by how much (across, down).
struct TableFrameCheck {
  bool fits = true;
  bool placed_oversize = false;
  Int32 shortfall[2] = {0, 0};
};
TableFrameCheck CheckTableFrame(Int32 spacing_units, Int32 side_inset, Int32 room_across, Int32 room_down,
                                bool forced_across, bool forced_down, bool test_across, bool test_down);

}  // namespace Layout
}  // namespace zel
