/*
 * Starts line records, looks elements up in a held line, places a table cell's content beside its
 * floats and fills a text appearance record. The functions keep no state of their own: they work
 * on the line state, record or host they are given, and a refused cell is reported both through
 * the host and by returning false.
 */
#include "Layout/FlowOutput/LineAndCellHelpers.h"

#include <algorithm>

#include "Layout/FlowDocument/RC/RC2Flow.h"

namespace zel {
namespace Layout {

bool StartLineRecord(LineBuildState& line, UInt32 number) {
  return StartLineRecord(line.hold, line.records, number, &line.current_element);
}

bool IsInLineList(const LineBuildState& line, const void* element) noexcept {
  if (!line.hold) return false;
  return std::find(line.elements.begin(), line.elements.end(), element) != line.elements.end();
}

bool PlaceCellContentWithFloats(iCellFloatPlacementHost& host, StringRef name) {
  if (host.CellNotPlaceable() || host.NestingLevel() > kMaxCellNesting) {
    host.MarkResult(kResultCannotPlace);
    return false;
  }
  // The returned bool is not used; the host's result state, asked next, decides whether float
  // steps follow.
  host.PlaceCell(kCellPlacementMode);
  if (host.ResultFinalOrHasChild()) return true;
  if (!host.CellHasFloats()) return true;
  host.BeginFloatState(host.NestingLevel() + 1, name);
  bool any_placed = false;
  for (UInt32 steps = 0; steps < kMaxFloatSteps && !host.StopRequested(); ++steps) {
    bool placed = false;
    const bool again = host.FloatStep(placed);
    // Collected before the break, because the last step may also have placed content.
    any_placed = any_placed || placed;
    if (!again) break;
  }
  if (any_placed) host.FinishBesideFloats();
  return true;
}

void SetTextAppearanceRecord(TextAppearanceDescriptor& record, StringRef text, double size, double char_spacing,
                             double leading, double horizontal_scaling) {
  record.da_font_name.assign(text.Data() != nullptr ? text.Data() : "", text.size());
  record.font_size = size;
  record.char_spacing = char_spacing;
  record.leading = leading;
  record.horizontal_scaling = horizontal_scaling;
}

}  // namespace Layout
}  // namespace zel
