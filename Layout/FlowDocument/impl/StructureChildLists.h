// Editing the owned child lists of structure-tree nodes: destroying them,
// erasing a range, removing the first child that answers to a key, and
// resizing. Destruction goes last child first and never recurses, so a
// deep tree cannot exhaust the stack.
#pragma once

#include <cstddef>

#include "Common/StringRef.h"
#include "Layout/FlowDocument/impl/StructureTree.h"

namespace zel {
namespace Layout {

// The most children a list may be asked to hold.
inline constexpr size_t kMaxStructureChildren = 536870400;

// Destroys a node and its whole subtree without recursion.
void DestroyStructureNode(std::unique_ptr<StructureNode> node) noexcept;
// Destroys every child, the last first; the list is empty after.
void DestroyStructureChildren(StructureNode& parent) noexcept;
// Destroys the children in [first, end) (clamped to the list) and moves the
// later ones down; answers first.
size_t EraseStructureChildren(StructureNode& parent, size_t first, size_t end) noexcept;
// Erases the first child that matches `key`; answers whether one did.
bool RemoveStructureChild(StructureNode& parent, StringRef key) noexcept;
// Grows the list with empty entries or destroys the children from `n` on,
// the last first. More than kMaxStructureChildren raises BadAllocException
// before anything changes.
void ResizeStructureChildren(StructureNode& parent, size_t n);

}  // namespace Layout
}  // namespace zel
