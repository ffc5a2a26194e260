#include "Layout/FlowOutput/LineAndCellHelpers.h"

#include <algorithm>

namespace zel {
namespace Layout {

bool StartLineRecord(LineBuildState& line, Int32 value) {
  if (line.hold) return false;
  line.current_element = nullptr;
  LineRecordStart& record = line.records.emplace_back();
  record.value = value;
  record.break_positions.reserve(LineBuildState::kInlineBreakPositions);
  record.break_positions.push_back(0);
  return true;
}

bool IsInLineList(const LineBuildState& line, const void* element) noexcept {
  if (!line.hold) return false;
  return std::find(line.elements.begin(), line.elements.end(), element) != line.elements.end();
}

void UpdateMergedCellFlags(MergedCellEntry& entry, iMergedCellGrid& grid, UInt32 row, UInt32 column,
                           MergedCellEntry& pending, std::vector<MergedCellEntry>& finished) {
  const UInt32 rows = grid.RowCount();
  if ((entry.flags & kCellHMerged) != 0 && rows != 0) {
    if (UInt32* cell = grid.CellFlags(std::min(row, rows - 1), column)) *cell &= ~kCellHMerged;
  }
  if ((entry.flags & kCellVMerged) == 0) return;
  if (row >= rows) {
    // A cell merged down without being kept hands nothing on.
    const bool dropped = (entry.flags & kCellMergedDown) != 0 && (entry.flags & kCellMergeKept) == 0;
    if (pending.cell != nullptr && !dropped) finished.push_back(pending);
    entry.flags &= ~kCellVMerged;
    pending = entry;
  } else if (UInt32* cell = grid.CellFlags(row, column)) {
    *cell &= ~(kCellVMerged | kCellVMergeStart);
  }
}

bool PlaceCellContentWithFloats(iCellFloatPlacementHost& host, StringRef name) {
  if (host.CellNotPlaceable() || host.NestingLevel() > kMaxCellNesting) {
    host.MarkResult(kResultCannotPlace);
    return false;
  }
  host.PlaceCell(kCellPlacementMode);
  if (host.ResultFinalOrHasChild()) return true;
  if (!host.CellHasFloats()) return true;
  host.BeginFloatState(host.NestingLevel() + 1, name);
  bool any_placed = false;
  for (UInt32 steps = 0; steps < kMaxFloatSteps && !host.StopRequested(); ++steps) {
    bool placed = false;
    const bool again = host.FloatStep(placed);
    any_placed = any_placed || placed;
    if (!again) break;
  }
  if (any_placed) host.FinishBesideFloats();
  return true;
}

void SetTextAppearanceRecord(TextAppearanceRecord& record, StringRef text, double a, double b, double c, double d) {
  record.text.assign(text.Data() != nullptr ? text.Data() : "", text.size());
  record.values[0] = a;
  record.values[1] = b;
  record.values[2] = c;
  record.values[3] = d;
}

}  // namespace Layout
}  // namespace zel
