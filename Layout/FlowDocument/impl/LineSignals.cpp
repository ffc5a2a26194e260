/*
 * Resolves a signal met in a line to what the line does, and builds marker strings, labels and
 * widths. A kind goes through SignalAction first, which settles the clear and if-not-empty kinds
 * by the state of the current range; its answer goes to SignalEffectOf, which applies the
 * line-breaking rule. The other functions stand apart from that path and keep no state, turning
 * their arguments into text, counts or layout units of 1/40 point.
 */
#include "Layout/FlowDocument/impl/LineSignals.h"

#include <algorithm>

#include "Layout/FlowOutput/LineMarks.h"

#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/LayoutUnits.h"

namespace zel {
namespace Layout {

namespace {

// Indexed by kind, so the order must follow the signal values.
constexpr const char* kSignalNames[kSignalTypeCount] = {
    "eSignalIDInvalid",        "SignalNone",
    "SignalTab",               "SignalNewLine",
    "SignalPageBreak",         "SignalColumnBreak",
    "SignalTempTab",           "SignalZeroWidthNoBreakSpace",
    "SignalBeginStructureTag", "SignalEndStructureTag",
    "SignalRefTarget",         "SignalCarriageReturn",
    "SignalNewLineClearAll",   "SignalNewLineClearLeft",
    "SignalNewLineClearRight", "SignalNextRange",
    "SignalLineHeightHint",    "SignalSeparator",
    "SignalContinuationSeparator", "SignalNewLineIfNotEmpty",
    "SignalBadFloat",
};

constexpr char kLineBuilderSource[] = "Layout/FlowDocument/impl/LineBuilder";
constexpr char kNoBreakSpace[] = "\xC2\xA0";

}  // namespace

const char* LineSignalName(Int32 kind) noexcept {
  return kind >= 0 && kind < kSignalTypeCount ? kSignalNames[kind] : "";
}

Int32 SignalAction(Int32 kind, const SignalRangeState& s) noexcept {
  const Int32 n = s.range_count;
  const Int32 i = s.range_index;
  switch (kind) {
    case SignalNewLineIfNotEmpty:
      return s.line_has_items ? SignalNewLine : SignalZeroWidthNoBreakSpace;
    // Left to right, range 0 of 2 gives a clear-all, since 0 < 1; in range 1 the line just ends if
    // the range reaches the line's end. A line without ranges gets a plain new line whatever the
    // flags say.
    case SignalNewLineClearRight:
      if (n == 0) return SignalNewLine;
      if (!s.right_to_left) {
        if (i < n - 1) return SignalNewLineClearAll;
        return s.reaches_line_end ? SignalNewLine : SignalNewLineClearAll;
      }
      if (n != i + 1) return SignalNewLineClearAll;
      if (n < 2) return SignalNewLine;
      return s.reaches_line_end ? SignalNextRange : SignalNewLineClearAll;
    case SignalNewLineClearLeft:
      if (n == 0) return SignalNewLine;
      if (!s.right_to_left) {
        if (i != 0) return SignalNewLine;
        if (!s.reaches_line_start) return SignalNewLineClearAll;
        return n == 1 ? SignalNewLine : SignalNextRange;
      }
      if (n < 2) return SignalNewLine;
      if (i < n - 1) return SignalNewLineClearAll;
      return s.reaches_line_end ? SignalNewLine : SignalNewLineClearAll;
    default:
      return kind;
  }
}

SignalEffect SignalEffectOf(Int32 action, Int32 rule) {
  // Rule 5 passes over only the three line ends; page and column breaks and the move to the next
  // range keep their effect.
  const bool no_breaks = rule == 5;
  switch (action) {
    case SignalTab:
    case SignalTempTab:
      return SignalEffect::kTab;
    case SignalNewLine:
      return no_breaks ? SignalEffect::kContinue : SignalEffect::kEndLine;
    case SignalPageBreak:
      return SignalEffect::kPageBreak;
    case SignalColumnBreak:
      return SignalEffect::kColumnBreak;
    case SignalZeroWidthNoBreakSpace:
      return SignalEffect::kMarkLine;
    case SignalBeginStructureTag:
      return SignalEffect::kBeginTag;
    case SignalEndStructureTag:
      return SignalEffect::kEndTag;
    case SignalRefTarget:
      return SignalEffect::kTarget;
    case SignalCarriageReturn:
      return no_breaks ? SignalEffect::kContinue : SignalEffect::kForcedEndLine;
    case SignalNewLineClearAll:
      return no_breaks ? SignalEffect::kContinue : SignalEffect::kEndLineClearAll;
    case SignalNextRange:
      return SignalEffect::kNextRange;
    case SignalLineHeightHint:
      return SignalEffect::kLineHeightHint;
    case SignalSeparator:
      return SignalEffect::kSeparator;
    case SignalContinuationSeparator:
      return SignalEffect::kContinuationSeparator;
    case SignalBadFloat:
      return SignalEffect::kBadFloat;
    // The clear-left, clear-right and if-not-empty kinds end here as well, so SignalAction must
    // resolve them first.
    default:
      throw LayoutAssertException("!\"unexpected case\"", __LINE__, kLineBuilderSource, "HandleSignal",
                                  "unexpected case");
  }
}

std::string BidiLineLengthsMarker(const std::vector<VisualRunLength>& runs) {
  std::string out;
  if (runs.empty()) return out;
  out = kMarkR2LLineLen;
  for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
    // Runs of 5 left-to-right and then 3 right-to-left characters give "-3,5," after the marker.
    // Widening before the negation keeps the smallest Int32 from overflowing.
    const Int64 v = it->right_to_left ? -static_cast<Int64>(it->length) : it->length;
    out += std::to_string(v);
    out += ',';
  }
  return out;
}

std::string WhitespaceFillMarker(Int32 width, Int32 value) {
  return std::string(kMarkWhitespaceFill) + std::to_string(width) + "," + std::to_string(value);
}

Int32 FillRepeatCount(Int32 width, Int32 advance, Int32 at_least_one) noexcept {
  // A zero advance ends here, ahead of the division; a negative width still gives one repeat when
  // at_least_one is 1.
  if (advance <= 0 || width < 0) return at_least_one == 1 && advance > 0 ? 1 : 0;
  Int32 n = width / advance;
  // Width 1000 with advance 300 gives 3; width 200 gives 0, or 1 when at_least_one is 1.
  if (n <= at_least_one) {
    if (at_least_one == 0) return n > 0 ? n : 0;
    n = 1;
  }
  return n > kMaxFillRepeats ? kMaxFillRepeats : n;
}

std::string SectionBreakLabel(Int32 kind) {
  const char* tail = nullptr;
  switch (kind) {
    case 1: tail = "(Next" "\xC2\xA0" "Page)"; break;
    case 2: tail = "(Odd" "\xC2\xA0" "Page)"; break;
    case 3: tail = "(Even" "\xC2\xA0" "Page)"; break;
    case 4: tail = "(Continuous)"; break;
    // The literal must stay split: a hex escape takes in every hex digit after it, and the C of
    // Column is one.
    case 5: tail = "(Next" "\xC2\xA0" "Column)"; break;
    default: return "Section Break";
  }
  return std::string("Section") + kNoBreakSpace + "Break" + kNoBreakSpace + tail;
}

std::string PageBreakLabel() { return std::string("Page") + kNoBreakSpace + "Break"; }

Int32 SeparatorWidth(Int32 kind, Int32 free_extent) noexcept {
  if (kind == SignalSeparator) return free_extent < 5760 ? free_extent : 5760;
  return free_extent;
}

Int32 ListLabelTabStop(Int32 pen, const ListLabelTab& tab) noexcept {
  // The pen goes from units to points and back: 1000 units are 25 points, and a space of 7 makes
  // 32 points, 1280 units.
  const Int32 after_label = RoundToInt32(40.0 * (pen * 0.025 + tab.space));
  // A negative sum of the two indents counts as 0, so the text position never lies left of
  // start_indent. With 36, 18 and -18 it is 36 points, 1440 units, which wins over 1280.
  const Int32 text_start =
      RoundToInt32(40.0 * (tab.start_indent + std::max(0.0, tab.indent + tab.first_line_indent)));
  return std::max(after_label, text_start);
}

std::string NamedDestinationTag(UInt32 id, const std::string& name) {
  StructureInfoItem item;
  // Bounded so that the cast cannot turn a large id negative.
  item.id = static_cast<Int32>(std::min<UInt32>(id, 0x7FFFFFFF));
  item.text = name;
  const bool hidden = !name.empty() && name[0] == '_';
  return MakeFlaggedNonStructMarker(item, StringRef("#"), !hidden);
}

}  // namespace Layout
}  // namespace zel
