// The signals that sit inside paragraph content (tabs, line, page and
// column breaks, structure tags, targets, separators, hints), the action a
// signal takes in a line, and the marker texts the line builder writes for
// the output side to interpret.
#pragma once

#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "Layout/FlowDocument/SignalTypes.h"

namespace zel {
namespace Layout {

// The enumeration's name of a kind; "" outside 0 to 20.
const char* LineSignalName(Int32 kind) noexcept;

// Where the current range of a line stands, for the clear rules.
struct SignalRangeState {
  Int32 range_count = 0;    // ranges of the line
  Int32 range_index = 0;    // the current one
  bool right_to_left = false;
  bool reaches_line_start = false;
  bool reaches_line_end = false;
  bool line_has_items = false;
};

// The action of a signal: clear-left and clear-right become a new line (3),
// a clear-all new line (12) or a move to the next range (15);
// new-line-if-not-empty becomes 7 (mark only) on an empty line, else 3;
// every other kind is its own action.
Int32 SignalAction(Int32 kind, const SignalRangeState& state) noexcept;

// What a line does at a signal of this action under the paragraph's
// line-breaking rule (5: none, where line ends are passed over).
enum class SignalEffect : UInt8 {
  kTab,            // tab placement
  kEndLine,        // the line ends here
  kForcedEndLine,  // the line ends, forced (carriage return)
  kEndLineClearAll,
  kPageBreak,
  kColumnBreak,
  kMarkLine,       // zero-width no-break space: the line is marked
  kBeginTag,
  kEndTag,
  kTarget,
  kNextRange,
  kLineHeightHint,
  kSeparator,
  kContinuationSeparator,
  kBadFloat,
  kContinue,       // passed over
};
// LayoutAssertException !"unexpected case" for actions 0 and 1 and any
// value outside the table.
SignalEffect SignalEffectOf(Int32 action, Int32 line_breaking_rule);

// Marker texts.
inline constexpr char kMarkNextLine[] = "{{NextLine}}";
inline constexpr char kMarkPageBreak[] = "{{PageBreak}}";
inline constexpr char kMarkParagraph[] = "{{ParagraphMark}}";
inline constexpr char kMarkPotentialParaBreak[] = "{{PotentialParaBreak}}";
inline constexpr char kMarkPopPotentialParaBreak[] = "{{PopPotentialParaBreak}}";
inline constexpr char kMarkR2LLineLen[] = "{{R2LLineLen}}";
inline constexpr char kMarkWhitespaceFill[] = "{{WhitespaceFill}}";
inline constexpr char kMarkExpectFillBegin[] = "{{ExpectFillText}}1";
inline constexpr char kMarkExpectFillEnd[] = "{{ExpectFillText}}0";
inline constexpr char kMarkNewLine[] = "{{NL}}";

// One visual run of a reordered line.
struct VisualRunLength {
  Int32 length = 0;  // characters
  bool right_to_left = false;
};
// "{{R2LLineLen}}" and, for each run from the last to the first, its length
// (negated for right-to-left) and ","; empty without runs.
std::string BidiLineLengthsMarker(const std::vector<VisualRunLength>& visual_runs);

// "{{WhitespaceFill}}" W "," value.
std::string WhitespaceFillMarker(Int32 width, Int32 value);

// How often a fill text of advance `advance` repeats in `width` (bounded by
// kMaxFillRepeats); 0 when it does not fit. With `at_least_one` a fill that
// fits nowhere still repeats once.
inline constexpr Int32 kMaxFillRepeats = 10000;
Int32 FillRepeatCount(Int32 width, Int32 advance, Int32 at_least_one) noexcept;

// The label of a section-break mark by break kind (1 next page ... 5 next
// column), with no-break spaces; "Section Break" for other kinds.
std::string SectionBreakLabel(Int32 kind);
// "Page Break" with a no-break space.
std::string PageBreakLabel();

// The separator width: a footnote separator at most 144 pt, a continuation
// separator the whole free extent.
Int32 SeparatorWidth(Int32 kind, Int32 free_extent) noexcept;

// The tab after a list label, by the level's offsets (points): at least
// `space` past the label, and at the level's text position, the start
// indent plus the level indent and the first-line indent when positive.
struct ListLabelTab {
  bool present = false;
  double space = 0;
  double indent = 0;
  double start_indent = 0;       // the paragraph's, points
  double first_line_indent = 0;  // the paragraph's, points
};
// The left stop of that tab for a pen at `pen` (units).
Int32 ListLabelTabStop(Int32 pen, const ListLabelTab& tab) noexcept;

// The structure tag of a named destination: "<<#NonStruct::" id ">>" and the
// name unless it is hidden (starts with "_").
std::string NamedDestinationTag(UInt32 id, const std::string& name);

}  // namespace Layout
}  // namespace zel
