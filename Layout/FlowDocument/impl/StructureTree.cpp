#include "Layout/FlowDocument/impl/StructureTree.h"

#include <cctype>
#include <utility>

#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/impl/StructureChildLists.h"
#include "Layout/Util/TextRecords.h"

namespace zel {
namespace Layout {

StructureNode* StructureNode::AppendChild(std::string t, std::string a, std::string m) {
  children.push_back(std::make_unique<StructureNode>(std::move(t), std::move(a), std::move(m)));
  return children.back().get();
}

StructureNode* StructureNode::AdoptChild(std::unique_ptr<StructureNode>& slot) {
  children.push_back(std::move(slot));
  return children.back().get();
}

void StructureNode::Swap(StructureNode& other) noexcept {
  type.swap(other.type);
  attributes.swap(other.attributes);
  marker.swap(other.marker);
  extra.swap(other.extra);
  children.swap(other.children);
  content_ids.swap(other.content_ids);
  std::swap(owner_key, other.owner_key);
}

bool StructureNode::IsEmpty() const noexcept {
  if (IsTable()) return children.empty();
  return extra.empty() && children.empty() && content_ids.empty();
}

bool StructureNode::Matches(StringRef key) const noexcept {
  return MatchesJoinedTexts(key, StringRef(type), StringRef(attributes), StringRef(marker));
}

const StructureNode* StructureNode::FindChild(StringRef key) const noexcept {
  for (const std::unique_ptr<StructureNode>& child : children)
    if (child != nullptr && child->Matches(key)) return child.get();
  return nullptr;
}

std::pair<UInt32, UInt32> StructureNode::AttributeIndexPair() const noexcept {
  return Layout::AttributeIndexPair(StringRef(marker));
}

std::pair<UInt32, UInt32> AttributeIndexPair(StringRef s) noexcept {
  UInt32 a = 0, b = 0;
  if (!s.ConsumePrefix(StringRef("["))) return {0, 0};
  if (!s.ConsumeUInt(a)) return {0, 0};
  if (!s.ConsumePrefix(StringRef(","))) return {a, 0};
  if (!s.ConsumeUInt(b)) b = 0;
  return {a, b};
}

bool StructureNode::operator<(const StructureNode& other) const noexcept {
  const int c = type.compare(other.type);
  if (c != 0) return c < 0;
  return owner_key < other.owner_key;
}

bool ParseListMarker(StringRef text, std::string& rest, UInt32& level) {
  rest.clear();
  const char* p = text.Data();
  const char* end = p + text.size();
  if (text.size() < 3 || !((p[0] == 'U' || p[0] == 'O') && p[1] == 'L' && p[2] == '|')) return false;
  p += 3;
  UInt64 value = 0;
  const char* digits = p;
  while (p != end && *p >= '0' && *p <= '9') {
    value = value * 10 + static_cast<UInt64>(*p - '0');
    if (value > 0xFFFFFFFFu) return false;
    ++p;
  }
  if (p == digits || p == end || *p != '_') return false;
  ++p;
  if (p == end) return false;
  rest.assign(p, end);
  level = static_cast<UInt32>(value);
  return true;
}

namespace {

struct Item {
  std::string rest;
  UInt32 level = 0;
  bool ok = false;
};

void Normalize(StructureNode& node, UInt32 depth) {
  if (depth > StructureNode::kMaxDepth)
    throw LayoutException("(depth <= kMaxDepth)", __LINE__, "Layout/FlowDocument/impl/StructureTree",
                          "NormalizeStructure", "structure tree nested too deeply", Common::Exception::Code(0));
  if (node.children.size() == 1 && node.content_ids.empty() && IsParagraphOrHeadingTag(StringRef(node.type))) {
    std::unique_ptr<StructureNode> child = std::move(node.children[0]);
    DestroyStructureChildren(node);
    node.Swap(*child);
  }
  std::vector<Item> items(node.children.size());
  for (std::size_t i = 0; i < node.children.size(); ++i) {
    Normalize(*node.children[i], depth + 1);
    Item& it = items[i];
    it.ok = ParseListMarker(StringRef(node.children[i]->marker.data(),
                                      static_cast<UInt32>(node.children[i]->marker.size())),
                            it.rest, it.level) &&
            it.level < StructureNode::kMaxDepth;  // a level from content never builds unbounded lists
  }
  // Runs of list items with the same rest, rebuilt from the last to the first.
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  for (std::size_t i = 0; i < items.size();) {
    if (!items[i].ok) {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < items.size() && items[j].ok && items[j].rest == items[i].rest) ++j;
    runs.emplace_back(i, j);
    i = j;
  }
  for (auto r = runs.rbegin(); r != runs.rend(); ++r) {
    const auto [first, end] = *r;
    const std::string& m = node.children[first]->marker;
    const std::size_t bar = m.find('|');
    auto list = std::make_unique<StructureNode>(m.substr(0, bar), std::string(), m.substr(bar + 1));
    std::vector<StructureNode*> stack{list.get()};
    for (std::size_t k = first; k < end; ++k) {
      const UInt64 n = items[k].level;
      while (stack.size() <= n) {
        StructureNode* top = stack.back();
        stack.push_back(top->AppendChild(top->type, top->marker, std::string()));
      }
      if (stack.size() > n + 1) stack.resize(static_cast<std::size_t>(n) + 1);
      StructureNode* li = stack.back()->AppendChild("LI", std::string(), std::string());
      StructureNode* body = li->AppendChild("LBody", std::string(), std::string());
      body->AdoptChild(node.children[k])->marker.clear();
    }
    // The items moved into the list; their emptied slots go.
    EraseStructureChildren(node, first + 1, end);
    node.children[first] = std::move(list);
  }
}

}  // namespace

void NormalizeStructure(StructureNode& node) { Normalize(node, 0); }

}  // namespace Layout
}  // namespace zel
