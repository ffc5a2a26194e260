// The filled-area index of pagination: rectangles marked filled over a page
// region (layout units), asked whether a query rectangle touches anything
// filled or lies entirely in filled area. Node 2 is the root; a child word
// of 0 is an empty quadrant, 1 a filled one, 2 or more a node index. All
// coordinate arithmetic is 64-bit, so page-sized or hostile rectangles
// cannot wrap. Queries allocate nothing.
#pragma once

#include <vector>

#include "Common/BasicTypes.h"
#include "Layout/Util/IntRect.h"

namespace zel {
namespace Layout {

class OccupancyQuadTree {
 public:
  // A quadrant of the index: origin and size (64-bit: root sizes may reach
  // 2^31).
  struct Quadrant {
    Int64 x;
    Int64 y;
    Int64 width;
    Int64 height;
  };

  static constexpr Int32 kEmpty = 0;
  static constexpr Int32 kFilled = 1;
  static constexpr Int32 kRoot = 2;

  // An empty index over 1024 x 1024.
  OccupancyQuadTree();

  // Empties the index over (0, 0, width, height); negative sizes count as 0.
  void Reset(Int32 width, Int32 height);

  // Marks a rectangle filled (clipped to the bounds; empty ones are ignored
  // and, like rectangles outside the bounds, do not count as insertions).
  void Insert(const IntRect& rect);
  void InsertRect(Int32 x, Int32 y, Int32 w, Int32 h) { Insert(IntRect{x, y, w, h}); }

  // True when the rectangle touches a filled part.
  bool Intersects(const IntRect& rect) const;
  // True when the rectangle, clipped to the bounds, is entirely filled; an
  // invalid (empty or outside) rectangle answers false.
  bool IsAllFilled(const IntRect& rect) const;

  // Clips a rectangle to the bounds; false when the result is not a valid
  // query (empty, or outside the root).
  bool ClipToBounds(const IntRect& rect, IntRect& clipped) const;

  bool AnyFilled(const IntRect& rect, const Quadrant& quadrant, Int32 node) const;
  bool AllFilled(const IntRect& rect, const Quadrant& quadrant, Int32 node) const;

  // Appends the filled area as rectangles (WalkQuadtreeRectangles): a
  // node's filled quadrants (clipped to the bounds) at once in quadrant
  // order, then its subdivided quadrants last one first, each leaf as its
  // rectangle. No node is visited twice, so a damaged node table cannot
  // make the walk run away.
  void Flatten(std::vector<IntRect>& out) const;
  void CollectRects(std::vector<IntRect>& out) const { Flatten(out); }

  const IntRect& Bounds() const noexcept { return m_bounds; }
  Int64 RootWidth() const noexcept { return m_root_width; }
  Int64 RootHeight() const noexcept { return m_root_height; }
  UInt32 NodeCount() const noexcept { return static_cast<UInt32>(m_nodes.size()); }
  UInt32 InsertCount() const noexcept { return m_insert_count; }
  Quadrant RootQuadrant() const noexcept { return {0, 0, m_root_width, m_root_height}; }

 private:
  struct Node {
    Int32 child[4];  // a leaf keeps its rectangle here: x, y, width, height
    Int32 kind;      // 0 leaf, 1 inner
  };
  static constexpr Int32 kLeaf = 0;
  static constexpr Int32 kInner = 1;

  Int32 NewNode(Int32 kind);
  void Release(Int32 node);
  // Inserts into child `index` of inner node `parent`, whose quadrant is `q`.
  void InsertChild(Int32 parent, int index, const Quadrant& q, const IntRect& rect);
  void InsertInto(Int32 node, const Quadrant& q, const IntRect& rect);
  static Quadrant ChildQuadrant(const Quadrant& q, int index);
  static IntRect LeafRect(const Node& n) { return {n.child[0], n.child[1], n.child[2], n.child[3]}; }

  std::vector<Node> m_nodes;
  std::vector<Int32> m_free;
  IntRect m_bounds;
  UInt32 m_insert_count = 0;
  Int32 m_requested_width = 0;
  Int32 m_requested_height = 0;
  Int64 m_root_width = 0;
  Int64 m_root_height = 0;
};

// The name the table code knows the index by.
using RegionQuadtree = OccupancyQuadTree;

}  // namespace Layout
}  // namespace zel
