// The one walk that turns a region quadtree into covered rectangles, shared
// by the float index of pagination and the page-state snapshot.
//
// A subdivided node's child codes describe its quadrants top-left,
// top-right, bottom-right, bottom-left: 0 empty, 1 wholly covered, 2 or
// more the index of the node describing it; a leaf node stands for the
// rectangle it holds. The root is node 2. Covered quadrants of a node are
// emitted at once in quadrant order; its subdivided quadrants are pushed
// and so explored last one first.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace Layout {

// `node(i)` answers {kind, codes[4]} of node i (kind 0 leaf, 1 subdivided;
// a leaf's codes are its x, y, width, height); `covered(x, y, w, h)` takes a
// covered quadrant and `leaf(i)` a leaf node. Nodes of another kind are
// passed over. Answers false, stopping, on a code naming no node or on a
// node reached twice (a damaged table); `node_count` bounds both.
template <typename Coord, typename NodeAt, typename Covered, typename Leaf>
bool WalkQuadtreeRectangles(std::size_t node_count, Coord width, Coord height, NodeAt node, Covered covered,
                            Leaf leaf) {
  constexpr Int32 kRootNode = 2;
  if (node_count <= static_cast<std::size_t>(kRootNode)) return true;
  struct Item {
    Int32 node;
    Coord x, y, width, height;
  };
  // The work stack: 128 items in place, the heap beyond.
  std::array<Item, 128> inline_items;
  std::vector<Item> heap_items;
  std::size_t depth = 0;
  auto push = [&](const Item& item) {
    if (depth < inline_items.size()) inline_items[depth] = item;
    else heap_items.push_back(item);
    ++depth;
  };
  auto pop = [&]() {
    --depth;
    if (depth < inline_items.size()) return inline_items[depth];
    const Item item = heap_items.back();
    heap_items.pop_back();
    return item;
  };
  push(Item{kRootNode, 0, 0, width, height});
  // In a tree every node is reached once; more pushes mean a cycle.
  std::size_t pushes = 1;
  while (depth > 0) {
    const Item item = pop();
    const auto n = node(item.node);
    if (n.kind == 0) {
      leaf(item.node);
      continue;
    }
    if (n.kind != 1) continue;
    const Coord hw = item.width == 1 ? Coord{1} : static_cast<Coord>(item.width / 2);
    const Coord hh = item.height == 1 ? Coord{1} : static_cast<Coord>(item.height / 2);
    const Coord offsets[4][2] = {{0, 0}, {hw, 0}, {hw, hh}, {0, hh}};
    for (int q = 0; q < 4; ++q) {
      const Int32 code = n.codes[static_cast<std::size_t>(q)];
      if (code == 0) continue;
      const Coord qx = static_cast<Coord>(item.x + offsets[q][0]);
      const Coord qy = static_cast<Coord>(item.y + offsets[q][1]);
      if (code == 1) {
        covered(qx, qy, hw, hh);
        continue;
      }
      if (code < 0 || static_cast<std::size_t>(code) >= node_count || ++pushes > node_count) return false;
      push(Item{code, qx, qy, hw, hh});
    }
  }
  return true;
}

// What WalkQuadtreeRectangles reads of a node.
struct QuadtreeNodeView {
  Int32 kind;
  std::array<Int32, 4> codes;
};

}  // namespace Layout
}  // namespace zel
