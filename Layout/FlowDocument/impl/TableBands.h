// Where a table goes among the floats of a page: whole bands of the area,
// found edge by edge down the page, in which a gap across is wide enough
// for the table. The table starts in the first band that holds its
// smallest height; when its part grows into a float it moves down whole,
// or is placed again in a band met on the way.
#pragma once

#include <cstddef>
#include <vector>

#include "Layout/FlowDocument/impl/PaginationContext.h"

namespace zel {
namespace Layout {

// One band of the area: the gap's offset across and width, the band's
// offset down from where the table started looking, and its height.
struct TableBand {
  Int32 across = 0;
  Int32 width = 0;
  Int32 flow_offset = 0;
  Int32 height = 0;
};

// The bands met while stepping down past floats, last found on top.
class TableBandStack {
 public:
  static constexpr std::size_t kMaxBands = (std::size_t{1} << 28) - 256;

  // Throws StorageCapacityException past kMaxBands entries.
  void Push(const TableBand& band);
  void Pop() noexcept { m_bands.pop_back(); }
  const TableBand& Last() const noexcept { return m_bands.back(); }
  bool Empty() const noexcept { return m_bands.empty(); }
  std::size_t Size() const noexcept { return m_bands.size(); }
  void Clear() noexcept { m_bands.clear(); }
  // First pushed first.
  const std::vector<TableBand>& Bands() const noexcept { return m_bands; }

 private:
  std::vector<TableBand> m_bands;
};

// A free stretch across, in page units.
struct FloatGap {
  Int32 x = 0;
  Int32 width = 0;
};

// The free stretches of [x, x + w) over the band [y, y + h) (at least one
// unit high) between the floats, left to right. `touched` tells a band no
// float reaches (no gaps listed, all of it free) from one they cover.
struct FloatGapScan {
  bool touched = false;
  std::vector<FloatGap> gaps;
};
FloatGapScan FloatGapsAcross(const std::vector<FloatManager::Rect>& floats, Int32 x, Int32 w, Int32 y, Int32 h);

// What the band search is given: the area's left edge and width, the top
// the search starts from and the room below it, the least height the table
// needs and the width it needs across (its indent and columns, less the
// legacy pads, which `left_pad` gives back on the left).
struct TableBandQuery {
  Int32 x = 0;
  Int32 width = 0;
  Int32 top = 0;
  Int32 flow_room = 0;
  Int32 min_height = 0;
  Int32 required_width = 0;
  Int32 left_pad = 0;
};

// The band found: the gap's offset from the area's left edge and its
// width, and how far below the top it starts. `found` false: no band of
// the area holds the table, and the shift is the whole room.
struct TableBandFit {
  bool found = false;
  Int32 across = 0;
  Int32 width = 0;
  Int32 shift = 0;
};

// Steps down the area edge by edge until a band `min_height` high has a
// gap at least the required width; each band passed on the way is pushed
// on `bands` with its first gap wide enough (or the whole width when no
// float touches it).
TableBandFit FindTableBand(const std::vector<FloatManager::Rect>& floats, const TableBandQuery& query,
                           TableBandStack& bands);

}  // namespace Layout
}  // namespace zel
