// Turns a region quadtree of floating-content areas into a list of
// covered rectangles when a page's placement state is taken.
#pragma once

#include <array>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace Layout {

struct QuadRect {
  Int32 x = 0, y = 0, width = 0, height = 0;
  bool operator==(const QuadRect& o) const noexcept {
    return x == o.x && y == o.y && width == o.width && height == o.height;
  }
};

// The node table of a region quadtree (OccupancyQuadTree keeps its nodes in
// this shape): nodes are four child codes and a kind. Kind 1 is subdivided (codes: 0
// empty, 1 covered, >= 2 a node index; quadrants top-left, top-right,
// bottom-right, bottom-left); kind 0 is a leaf holding its own rectangle.
// The root is node 2.
struct QuadtreeNodeTable {
  static constexpr Int32 kRootNode = 2;
  std::vector<std::array<Int32, 5>> nodes;
  Int32 width = 0;
  Int32 height = 0;
};

struct QuadRectRange {
  const QuadRect* first = nullptr;
  UInt32 count = 0;
};

// Appends the covered rectangles to `out` and answers the appended range.
// A node index outside the tree, or a tree that reaches a node twice,
// throws LayoutAssertException.
QuadRectRange CollectQuadtreeRectangles(const QuadtreeNodeTable& tree, std::vector<QuadRect>& out);

}  // namespace Layout
}  // namespace zel
