// The structure tree of tagged output: nodes with a type, list marker,
// attribute and extra texts, owned children and content ids; and the
// normalisation run over the finished tree, which collapses single-child
// paragraph and heading wrappers and regroups list items into nested
// list / "LI" / "LBody" structure.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"

namespace zel {
namespace Layout {

class StructureNode {
 public:
  // Nesting deeper than this is refused by the recursive normalisation.
  static constexpr UInt32 kMaxDepth = 512;

  StructureNode(std::string type, std::string attributes, std::string marker)
      : type(std::move(type)), attributes(std::move(attributes)), marker(std::move(marker)) {}

  StructureNode* AppendChild(std::string type, std::string attributes, std::string marker);
  // Moves the node out of the slot to the end of the children.
  StructureNode* AdoptChild(std::unique_ptr<StructureNode>& slot);
  void Swap(StructureNode& other) noexcept;

  // The kinds the tagging and the structure writer tell apart.
  bool IsTable() const noexcept { return type == "Table"; }
  bool IsTableRow() const noexcept { return type == "TR"; }
  bool IsLink() const noexcept { return type == "Link"; }
  bool IsDecorative() const noexcept { return type == "Decorative"; }
  // A table without children; any other node without extra text, children
  // or content.
  bool IsEmpty() const noexcept;
  // Whether `key` is the type, the attributes and the marker joined: the
  // key under which the writer opens and closes the node.
  bool Matches(StringRef key) const noexcept;
  // The first child that matches `key`, or null.
  const StructureNode* FindChild(StringRef key) const noexcept;
  // (a, b) of a marker "[a,b"; 0 for each part that cannot be read.
  std::pair<UInt32, UInt32> AttributeIndexPair() const noexcept;
  // By type (bytewise), then by owner key.
  bool operator<(const StructureNode& other) const noexcept;

  std::string type;
  std::string attributes;
  std::string marker;
  std::string extra;
  std::vector<std::unique_ptr<StructureNode>> children;
  std::vector<UInt32> content_ids;
  // The number under which the tree's owner keeps what it records beside
  // the node; it moves with the node's other fields when two nodes swap.
  UInt32 owner_key = 0;
};

// (a, b) of a marker "[a,b" (a table cell's "[column,row]"); 0 for each
// part that cannot be read.
std::pair<UInt32, UInt32> AttributeIndexPair(StringRef marker) noexcept;

// "UL|" or "OL|", a decimal level, "_", a non-empty rest.
bool ParseListMarker(StringRef text, std::string& rest, UInt32& level);

// Rewrites the subtree; LayoutException past kMaxDepth levels.
void NormalizeStructure(StructureNode& node);

}  // namespace Layout
}  // namespace zel
