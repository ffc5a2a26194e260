// Helpers of the style, list and template code: the overrides a paragraph
// style takes from a source compared with its base, the outermost node of
// an element, child references, template values read as integers and
// dictionary members, the order of list keys and the legacy spacing keys.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace Common {
class KeyValueSerializerBase;
class WorkerVar;
}
namespace Layout {

class iContentNode;

// Sets on `target` every paragraph property whose value in `source` differs
// from `base` (groups set whole: the four line-height values, orphan and
// widow limits); doubles differ when unequal or unordered.
void SetParagraphOverrides(iParagraphStyle& target, const iParagraphStyle& base, const iParagraphStyle& source);

// The topmost element reached through content-node parents.
iContentElement* OutermostNode(iContentElement* element);

// The list item of a paragraph: its own, else the one the document's change
// records keep for it (its list membership before a tracked property
// change). With `kept_first` the kept one is answered first, as the view of
// the document before its changes needs. Null for anything else.
iListItemInfo* ParagraphListItemInfo(const iContentElement* paragraph, bool kept_first = false);

// A node's child at an index, or none (-1 without a node).
struct NodeChild {
  iContentElement* child = nullptr;
  Int32 index = -1;
};
NodeChild NodeChildRef(iContentNode* node, Int32 index);

// An integer template value, or a text of at most 32 bytes that reads whole
// as a C integer (leading white space, sign, 0x hexadecimal, 0 octal) in
// 64 bits; (false, 0) otherwise.
std::pair<bool, Int64> TemplateValueAsInt(const Common::WorkerVar& value);
// The member of a dictionary value, or an empty value.
Common::WorkerVar TemplateDictMember(const Common::WorkerVar& value, const StringRef& name);

// Keys (first, second): a first text that orders after b's, or equal first
// texts and a second text that orders before b's.
bool ListKeyCompare(const std::pair<std::string, std::string>& a, const std::pair<std::string, std::string>& b);

// "Space" and "Indent" as 32-bit layout units of the given points.
void SerializeLegacySpacing(Common::KeyValueSerializerBase& serializer, double space_points, double indent_points);

// The kinds of table range a table style keeps a style for: corners, the
// first and last rows and columns, the row and column bands, the inside.
inline constexpr UInt32 kRangeKindCount = 13;

// The range kind whose style a cell takes: of the kinds present (bit i of
// `present` for kind i), the first whose style applies to the cell (bit i
// of `applies`), else the first present one; -1 with none present.
Int32 SelectRangeStyle(UInt32 present, UInt32 applies) noexcept;

// The same over the styles themselves: `applies(style)` is the style's own
// test for the cell; null with no kind present.
template <typename tStyle, typename tApplies>
const tStyle* SelectRangeStyle(UInt32 present, const tStyle* const (&styles)[kRangeKindCount], tApplies&& applies) {
  UInt32 mask = 0;
  for (UInt32 i = 0; i < kRangeKindCount; ++i)
    if (((present >> i) & 1u) != 0 && styles[i] != nullptr && applies(*styles[i])) mask |= 1u << i;
  const Int32 kind = SelectRangeStyle(present, mask);
  return kind < 0 ? nullptr : styles[kind];
}

// The structure label of a table row in tagged output: "<<TR::", the row
// index and ">>", then, when the row has spacer columns (no cell, or a
// cell marked as a spacer), "{spacer_cols:[", each column and ";", "]}".
// Appended to `stream`, whose contents are answered.
const std::string& WriteRowMarker(std::string& stream, UInt32 row_index, const std::vector<UInt32>& spacer_columns);

}  // namespace Layout
}  // namespace zel
