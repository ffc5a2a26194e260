#include "Layout/FlowDocument/impl/StructureChildLists.h"

#include <utility>
#include <vector>

#include "Common/Exception.h"

namespace zel {
namespace Layout {

void DestroyStructureNode(std::unique_ptr<StructureNode> node) noexcept {
  // Children are taken out before their parent goes: no recursion.
  std::vector<std::unique_ptr<StructureNode>> pending;
  if (node) pending.push_back(std::move(node));
  while (!pending.empty()) {
    std::unique_ptr<StructureNode> n = std::move(pending.back());
    pending.pop_back();
    while (!n->children.empty()) {
      std::unique_ptr<StructureNode> child = std::move(n->children.back());
      n->children.pop_back();
      if (child) pending.push_back(std::move(child));
    }
  }
}

void DestroyStructureChildren(StructureNode& parent) noexcept {
  while (!parent.children.empty()) {
    std::unique_ptr<StructureNode> child = std::move(parent.children.back());
    parent.children.pop_back();
    DestroyStructureNode(std::move(child));
  }
}

size_t EraseStructureChildren(StructureNode& parent, size_t first, size_t end) noexcept {
  auto& list = parent.children;
  if (end > list.size()) end = list.size();
  if (first >= end) return first;
  for (size_t i = first; i < end; ++i) DestroyStructureNode(std::move(list[i]));
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(first), list.begin() + static_cast<std::ptrdiff_t>(end));
  return first;
}

bool RemoveStructureChild(StructureNode& parent, StringRef key) noexcept {
  const StructureNode* found = parent.FindChild(key);
  if (found == nullptr) return false;
  for (size_t i = 0; i < parent.children.size(); ++i) {
    if (parent.children[i].get() != found) continue;
    EraseStructureChildren(parent, i, i + 1);
    return true;
  }
  return false;
}

void ResizeStructureChildren(StructureNode& parent, size_t n) {
  if (n > kMaxStructureChildren)
    throw Common::BadAllocException("new_size is over the maximum capacity of AlignedBuffer.", __LINE__,
                                    "Layout/FlowDocument/impl/StructureChildLists", "ResizeStructureChildren",
                                    "Bad Allocation", Common::Exception::Code(0));
  auto& list = parent.children;
  while (list.size() > n) {
    std::unique_ptr<StructureNode> child = std::move(list.back());
    list.pop_back();
    DestroyStructureNode(std::move(child));
  }
  list.resize(n);
}

}  // namespace Layout
}  // namespace zel
