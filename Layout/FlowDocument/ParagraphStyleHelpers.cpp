/*
 * Helpers for paragraph styles, list items, tree navigation, template values and row markers. They
 * are independent free functions that keep no state between calls; results go back by value, by
 * pointer or reference, or into the target the caller passes. The style part compares a source
 * style with a base and writes just the differences to a target. Parsing and lookup helpers report
 * a miss through their result, such as a false flag, a null pointer or -1.
 */
#include "Layout/FlowDocument/ParagraphStyleHelpers.h"

#include <bit>
#include <cctype>
#include <charconv>
#include <string>

#include "Common/KeyValueSerializerBase.h"
#include "Common/WorkerVar.h"
#include "Layout/FlowDocument/ContentNode.h"
#include "Layout/FlowDocument/LayoutUnits.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/Tab.h"
#include "Layout/FlowDocument/TrackChanges.h"

namespace zel {
namespace Layout {

using Common::WorkerVar;

namespace {

// NaN compares unequal even to itself, so a NaN on either side counts as a difference and gets
// written.
bool Differs(double a, double b) noexcept { return !(a == b); }

// Stops are compared position by position, so the same stops in another order count as different.
bool TabStopsDiffer(const iParagraphStyle& a, const iParagraphStyle& b) {
  const TabSpan x = a.GetTabStops();
  const TabSpan y = b.GetTabStops();
  if (x.count != y.count) return true;
  for (UInt32 i = 0; i < x.count; ++i)
    if (!x.data[i].Equals(y.data[i])) return true;
  return false;
}

bool BordersDiffer(const iParagraphStyle& base, const iParagraphStyle& source) {
  if (base.HasBorders() != source.HasBorders()) return true;
  // Both styles agree on having borders here, so the contents are compared only when both have
  // them.
  return source.HasBorders() && !source.GetBorders().Equals(base.GetBorders());
}

}  // namespace

// Properties on which source and base agree are not touched, so whatever the target already held
// for them stays. For the target to end up like the source, it should resolve those properties as
// the base does.
void SetParagraphOverrides(iParagraphStyle& t, const iParagraphStyle& b, const iParagraphStyle& s) {
  if (Differs(s.GetSpaceAfter(), b.GetSpaceAfter())) t.SetSpaceAfter(s.GetSpaceAfter());
  if (s.GetSpaceAfterAuto() != b.GetSpaceAfterAuto()) t.SetSpaceAfterAuto(s.GetSpaceAfterAuto());
  if (s.GetSpaceAfterLines() != b.GetSpaceAfterLines()) t.SetSpaceAfterLines(s.GetSpaceAfterLines());
  if (Differs(s.GetSpaceAfterPercent(), b.GetSpaceAfterPercent())) t.SetSpaceAfterPercent(s.GetSpaceAfterPercent());
  if (Differs(s.GetSpaceBefore(), b.GetSpaceBefore())) t.SetSpaceBefore(s.GetSpaceBefore());
  if (s.GetSpaceBeforeAuto() != b.GetSpaceBeforeAuto()) t.SetSpaceBeforeAuto(s.GetSpaceBeforeAuto());
  if (s.GetSpaceBeforeLines() != b.GetSpaceBeforeLines()) t.SetSpaceBeforeLines(s.GetSpaceBeforeLines());
  if (Differs(s.GetSpaceBeforePercent(), b.GetSpaceBeforePercent())) t.SetSpaceBeforePercent(s.GetSpaceBeforePercent());
  if (Differs(s.GetStartIndent(), b.GetStartIndent())) t.SetStartIndent(s.GetStartIndent());
  if (Differs(s.GetEndIndent(), b.GetEndIndent())) t.SetEndIndent(s.GetEndIndent());
  if (Differs(s.GetTextIndent(), b.GetTextIndent())) t.SetTextIndent(s.GetTextIndent());
  if (Differs(s.GetTextIndentChar(), b.GetTextIndentChar())) t.SetTextIndentChar(s.GetTextIndentChar());
  if (s.GetBackground() != b.GetBackground()) t.SetBackground(s.GetBackground());
  if (s.GetOutlineLevel() != b.GetOutlineLevel()) t.SetOutlineLevel(s.GetOutlineLevel());
  if (s.GetLineBreakingRule() != b.GetLineBreakingRule()) t.SetLineBreakingRule(s.GetLineBreakingRule());
  if (s.GetJustification() != b.GetJustification()) t.SetJustification(s.GetJustification());
  if (BordersDiffer(b, s)) t.SetBorders(s.GetBorders());
  if (Differs(s.GetDefaultTabStop(), b.GetDefaultTabStop())) t.SetDefaultTabStop(s.GetDefaultTabStop());
  if (s.GetSpacesPerTab() != b.GetSpacesPerTab()) t.SetSpacesPerTab(s.GetSpacesPerTab());
  if (s.GetStackingDirection() != b.GetStackingDirection()) t.SetStackingDirection(s.GetStackingDirection());
  // The three line heights and the mode travel as one group: if just the mode differs, all four
  // are still written, so the target never mixes values from two styles. The mode goes last, so
  // the source's mode stands whatever the value setters do.
  if (Differs(s.GetLineHeightMultiple(), b.GetLineHeightMultiple()) ||
      Differs(s.GetLineHeightExactly(), b.GetLineHeightExactly()) ||
      Differs(s.GetLineHeightAtLeast(), b.GetLineHeightAtLeast()) || s.GetLineHeightMode() != b.GetLineHeightMode()) {
    t.SetLineHeightMultiple(s.GetLineHeightMultiple());
    t.SetLineHeightExactly(s.GetLineHeightExactly());
    t.SetLineHeightAtLeast(s.GetLineHeightAtLeast());
    t.SetLineHeightMode(s.GetLineHeightMode());
  }
  if (TabStopsDiffer(b, s)) t.SetTabStops(s.GetTabStops());
  if (s.GetShouldSkipLineNumbering() != b.GetShouldSkipLineNumbering())
    t.SetShouldSkipLineNumbering(s.GetShouldSkipLineNumbering());
  if (s.GetDisplayRtl() != b.GetDisplayRtl()) t.SetDisplayRtl(s.GetDisplayRtl());
  if (s.GetKeepWithNext() != b.GetKeepWithNext()) t.SetKeepWithNext(s.GetKeepWithNext());
  if (s.GetKeepLinesTogether() != b.GetKeepLinesTogether()) t.SetKeepLinesTogether(s.GetKeepLinesTogether());
  // Orphan and widow limits are likewise written as a pair when either differs.
  if (s.GetOrphanLineLimit() != b.GetOrphanLineLimit() || s.GetWidowLineLimit() != b.GetWidowLineLimit()) {
    t.SetOrphanLineLimit(s.GetOrphanLineLimit());
    t.SetWidowLineLimit(s.GetWidowLineLimit());
  }
  if (s.GetAdjustRightIndent() != b.GetAdjustRightIndent()) t.SetAdjustRightIndent(s.GetAdjustRightIndent());
  if (s.GetPageBreakBefore() != b.GetPageBreakBefore()) t.SetPageBreakBefore(s.GetPageBreakBefore());
  if (s.GetExcelLineAngle() != b.GetExcelLineAngle()) t.SetExcelLineAngle(s.GetExcelLineAngle());
  if (s.GetSuppressAutoHyphens() != b.GetSuppressAutoHyphens()) t.SetSuppressAutoHyphens(s.GetSuppressAutoHyphens());
}

// Climbs until the parent is missing or is not a content node. An element without such a parent is
// returned itself, and null gives null.
iContentElement* OutermostNode(iContentElement* element) {
  // Bounded: parent links of a well-formed tree end at a root.
  for (UInt32 depth = 0; element != nullptr && depth < (1u << 20); ++depth) {
    auto* parent = dynamic_cast<iContentNode*>(element->Parent());
    if (parent == nullptr) break;
    element = parent;
  }
  return element;
}

// Picks between the paragraph's current list item and the one kept in its tracked property change.
// Without kept_first the current one wins and the kept one is the fallback; with kept_first the
// order is reversed. Null comes back for a non-paragraph or when neither exists.
iListItemInfo* ParagraphListItemInfo(const iContentElement* paragraph, bool kept_first) {
  if (paragraph == nullptr || !IsOfKind(paragraph->TypeMask(), TypeMask::kParagraphKind)) return nullptr;
  const auto* own_of = dynamic_cast<const iParagraph*>(paragraph);
  iListItemInfo* own = own_of != nullptr ? const_cast<iParagraph*>(own_of)->ListItem() : nullptr;
  if (own != nullptr && !kept_first) return own;
  iListItemInfo* kept = nullptr;
  if (const iTrackChangesManager* changes = paragraph->ChangeManager()) {
    if (const auto* props = dynamic_cast<const ModifiedProps*>(changes->GetChangeOfKind(paragraph, kChangeProperties)))
      kept = props->ListItem();
  }
  return kept != nullptr ? kept : own;
}

NodeChild NodeChildRef(iContentNode* node, Int32 index) {
  if (node == nullptr) return NodeChild{};
  return NodeChild{node->ChildAt(kInsertAtPosition, PositionRef(index)), index};
}

// Accepts an integer, or a string with optional leading white space, one sign and a C-style base
// prefix. " -0x1F" gives -31 and "010" gives 8, while "08" fails because 8 is no octal digit.
// Other kinds answer false with 0.
std::pair<bool, Int64> TemplateValueAsInt(const WorkerVar& value) {
  if (value.GetKind() == WorkerVar::kInt) return {true, value.GetInt()};
  if (value.GetKind() != WorkerVar::kString) return {false, 0};
  const std::string text = value.GetString();
  // The limit counts leading white space too; longer text is refused unparsed.
  if (text.size() > 32) return {false, 0};
  const char* p = text.data();
  const char* end = p + text.size();
  while (p != end && std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  int base = 10;
  if (end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    // Only the leading 0 is skipped for octal, but both characters for hex. A lone "0" matches
    // neither prefix and is read as decimal.
    p += 2;
  } else if (end - p >= 2 && p[0] == '0') {
    base = 8;
    ++p;
  }
  // Refuses a prefix or sign with nothing after it, such as "0x", and a second sign, such as
  // "+-5".
  if (p == end || *p == '+' || *p == '-') return {false, 0};
  UInt64 magnitude = 0;
  const auto r = std::from_chars(p, end, magnitude, base);
  // The whole text must be consumed, so trailing characters fail, white space included: "12 " is
  // refused.
  if (r.ec != std::errc() || r.ptr != end) return {false, 0};
  // The negative range reaches one further, so that INT64_MIN can be read.
  if (magnitude > (negative ? UInt64(INT64_MAX) + 1 : UInt64(INT64_MAX))) return {false, 0};
  // Negation is done unsigned, where it wraps; negating a signed value would overflow for
  // INT64_MIN.
  return {true, negative ? static_cast<Int64>(0 - magnitude) : static_cast<Int64>(magnitude)};
}

WorkerVar TemplateDictMember(const WorkerVar& value, const StringRef& name) {
  // Anything that is not a dictionary yields an empty value before a member is asked for.
  if (value.AsDict() == nullptr) return WorkerVar();
  return value.GetDictItem(name);
}

// Sorts the first strings descending and, where they tie, the second ascending. The comparison is
// textual, so "9" comes before "10". Equal pairs answer false, as a sort predicate must.
bool ListKeyCompare(const std::pair<std::string, std::string>& a, const std::pair<std::string, std::string>& b) {
  if (a.first != b.first) return a.first > b.first;
  return a.second < b.second;
}

void SerializeLegacySpacing(Common::KeyValueSerializerBase& serializer, double space_points, double indent_points) {
  // Both values are written even when they are 0.
  serializer.PutInt32(static_cast<Int32>(Key::Space), PointsToUnits(space_points));
  serializer.PutInt32(static_cast<Int32>(Key::Indent), PointsToUnits(indent_points));
}

// Each bit stands for one range kind. Present kinds that also apply are preferred, else any
// present kind will do. With present 0b110, applies 0b100 picks kind 2, while applies 0b001 shares
// no bit and picks kind 1. Bits beyond the known kinds are masked off, and -1 means none is
// present.
Int32 SelectRangeStyle(UInt32 present, UInt32 applies) noexcept {
  constexpr UInt32 kAll = (1u << kRangeKindCount) - 1;
  present &= kAll;
  if (present == 0) return -1;
  const UInt32 both = present & applies;
  // The lowest set bit: the first kind in order.
  const UInt32 pick = both != 0 ? both : present;
  return static_cast<Int32>(std::countr_zero(pick));
}

// Appends to the caller's stream and returns that same string, not a copy. Row 3 with spacer
// columns 1 and 4 adds "<<TR::3>>{spacer_cols:[1;4;]}"; the last column keeps its semicolon, and
// without spacer columns the braces are left out.
const std::string& WriteRowMarker(std::string& stream, UInt32 row_index, const std::vector<UInt32>& spacer_columns) {
  stream += "<<TR::";
  stream += std::to_string(row_index);
  stream += ">>";
  if (spacer_columns.empty()) return stream;
  stream += "{spacer_cols:[";
  for (UInt32 column : spacer_columns) {
    stream += std::to_string(column);
    stream += ';';
  }
  stream += "]}";
  return stream;
}

}  // namespace Layout
}  // namespace zel
