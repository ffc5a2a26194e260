// Helpers of the style, list and template code: the overrides a paragraph
// style takes from a source compared with its base, the outermost node of
// an element, child references, template values read as integers and
// dictionary members, the order of list keys and the legacy spacing keys.
#pragma once

#include <string>
#include <utility>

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

// A node's child at an index, or none (-1 without a node).
struct NodeChild {
  iContentElement* child = nullptr;
  Int32 index = -1;
};
NodeChild NodeChildRef(iContentNode* node, Int32 index);

// An integer template value, or a text that reads whole as a decimal
// integer; (false, 0) otherwise.
std::pair<bool, Int32> TemplateValueAsInt(const Common::WorkerVar& value);
// The member of a dictionary value, or an empty value.
Common::WorkerVar TemplateDictMember(const Common::WorkerVar& value, const StringRef& name);

// Keys (first, second): a first text that orders after b's, or equal first
// texts and a second text that orders before b's.
bool ListKeyCompare(const std::pair<std::string, std::string>& a, const std::pair<std::string, std::string>& b);

// "Space" and "Indent" as 32-bit layout units of the given points.
void SerializeLegacySpacing(Common::KeyValueSerializerBase& serializer, double space_points, double indent_points);

}  // namespace Layout
}  // namespace zel
