/*
 * Keeps the filled part of a page region as a quadtree and answers overlap and coverage questions
 * about it. Insert clips a rectangle to the bounds and hands it down quadrant by quadrant: a
 * covered quadrant becomes a mark in its parent, a partly covered one gets a leaf with one
 * rectangle, and a leaf that cannot take in a further rectangle turns into an inner node. The
 * queries and Flatten read the same nodes without changing them. Nodes refer to each other by
 * index into one vector, and dropped slots are listed for reuse until Reset starts the table
 * afresh.
 */
#include "Layout/Util/RegionQuadtree.h"

#include <algorithm>
#include <array>

#include "Layout/Util/QuadtreeWalk.h"
#include "Layout/Util/TextRecords.h"

namespace zel {
namespace Layout {
namespace {

// Child i lies at these multiples of the child size from the parent origin:
// top-left, top-right, bottom-right, bottom-left.
constexpr int kChildOffset[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

// A side of 1 stays 1 instead of halving to 0. Larger root sides are powers of two, so they halve
// without remainder all the way down.
Int64 HalfSize(Int64 size) { return size == 1 ? 1 : size / 2; }

// 1000 gives 1024 and 0 gives 1. The largest Int32 size gives 2^31, which Int32 cannot hold, hence
// the 64-bit result.
Int64 PowerOfTwoAtLeast(Int64 size) {
  Int64 p = 1;
  while (p < size) p <<= 1;
  return p;
}

// Ends are exclusive: a rectangle ending at x = 512 does not meet a quadrant that starts at 512.
bool MeetsQuadrant(const IntRect& r, const OccupancyQuadTree::Quadrant& q) {
  return q.width > 0 && q.height > 0 && !r.IsEmpty() && r.x < q.x + q.width && q.x < r.Right() &&
         r.y < q.y + q.height && q.y < r.Bottom();
}

// The part of r inside q (possibly empty).
IntRect ClipToQuadrant(const IntRect& r, const OccupancyQuadTree::Quadrant& q) {
  const Int64 left = std::max<Int64>(r.x, q.x);
  const Int64 top = std::max<Int64>(r.y, q.y);
  const Int64 right = std::min<Int64>(r.Right(), q.x + q.width);
  const Int64 bottom = std::min<Int64>(r.Bottom(), q.y + q.height);
  if (right <= left || bottom <= top) return IntRect{};
  return IntRect{static_cast<Int32>(left), static_cast<Int32>(top), static_cast<Int32>(right - left),
                 static_cast<Int32>(bottom - top)};
}

bool Contains(const IntRect& outer, const IntRect& inner) {
  return RectContains(outer.x, outer.y, outer.width, outer.height, inner.x, inner.y, inner.width, inner.height);
}

// Two rectangles that share a whole edge (or overlap along one axis with
// equal extents on the other) fill exactly their bounding rectangle: the
// leaf keeps that one rectangle instead of splitting along the seam, which
// would cost nodes all along it (stacked text lines do this).
bool JoinsIntoRect(const IntRect& a, const IntRect& b, IntRect& out) {
  // Touching is enough: {0, 0, 10, 5} and {0, 5, 10, 5} give {0, 0, 10, 10}, since b.y = 5 is not
  // past a.Bottom() = 5. With a gap between them the joined rectangle would claim unfilled area,
  // so the test fails.
  if (a.x == b.x && a.width == b.width && b.y <= a.Bottom() && a.y <= b.Bottom()) {
    const Int64 top = std::min(a.y, b.y), bottom = std::max(a.Bottom(), b.Bottom());
    out = IntRect{a.x, static_cast<Int32>(top), a.width, static_cast<Int32>(bottom - top)};
    return true;
  }
  if (a.y == b.y && a.height == b.height && b.x <= a.Right() && a.x <= b.Right()) {
    const Int64 left = std::min(a.x, b.x), right = std::max(a.Right(), b.Right());
    out = IntRect{static_cast<Int32>(left), a.y, static_cast<Int32>(right - left), a.height};
    return true;
  }
  return false;
}

bool CoversQuadrant(const IntRect& r, const OccupancyQuadTree::Quadrant& q) {
  return r.x <= q.x && r.y <= q.y && q.x + q.width <= r.Right() && q.y + q.height <= r.Bottom();
}

}  // namespace

OccupancyQuadTree::OccupancyQuadTree() {
  m_nodes.reserve(1024);
  Reset(1024, 1024);
}

void OccupancyQuadTree::Reset(Int32 width, Int32 height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  m_nodes.clear();
  m_free.clear();
  // Slots 0 and 1 are placeholders: as child words these values mean empty and filled, so no real
  // node may have them as its index.
  m_nodes.resize(3, Node{{0, 0, 0, 0}, kLeaf});
  // The root has to be an inner node, because Insert writes quadrant words into it straight away
  // and never treats it as a leaf.
  m_nodes[kRoot].kind = kInner;
  m_bounds = IntRect{0, 0, width, height};
  m_insert_count = 0;
  m_requested_width = width;
  m_requested_height = height;
  m_root_width = PowerOfTwoAtLeast(width);
  m_root_height = PowerOfTwoAtLeast(height);
}

// A child of a quadrant whose side is 1 keeps that side, so its second
// child along that axis would lie outside the parent: it is cut to the
// parent and has no area then, so walks and inserts pass it by.
OccupancyQuadTree::Quadrant OccupancyQuadTree::ChildQuadrant(const Quadrant& q, int index) {
  // For a quadrant 1 wide and 4 high at the origin, w is 1 and h is 2; child 1 starts at x = 1 and
  // gets the width min(2, 1) - 1 = 0.
  const Int64 w = HalfSize(q.width);
  const Int64 h = HalfSize(q.height);
  const Int64 x = q.x + kChildOffset[index][0] * w;
  const Int64 y = q.y + kChildOffset[index][1] * h;
  return Quadrant{x, y, std::max<Int64>(std::min(x + w, q.x + q.width) - x, 0),
                  std::max<Int64>(std::min(y + h, q.y + q.height) - y, 0)};
}

Int32 OccupancyQuadTree::NewNode(Int32 kind) {
  Int32 index;
  // Growing the vector can move every node, so callers keep indexes across this call and look
  // nodes up again instead of holding references.
  if (!m_free.empty()) {
    index = m_free.back();
    m_free.pop_back();
  } else {
    index = static_cast<Int32>(m_nodes.size());
    m_nodes.push_back(Node{});
  }
  m_nodes[index] = Node{{0, 0, 0, 0}, kind};
  return index;
}

void OccupancyQuadTree::Release(Int32 node) {
  // Only an inner node's words may be followed. A leaf's words are coordinates, and one of 2 or
  // more would pass for a node index.
  if (m_nodes[node].kind == kInner) {
    for (int i = 0; i < 4; ++i) {
      const Int32 child = m_nodes[node].child[i];
      if (child >= kRoot) Release(child);
    }
  }
  // The parent's word still holds this index; the caller must overwrite it before the slot is
  // handed out again.
  m_free.push_back(node);
}

void OccupancyQuadTree::Insert(const IntRect& rect) {
  const IntRect clipped = ClipToQuadrant(rect, Quadrant{0, 0, m_bounds.width, m_bounds.height});
  if (clipped.IsEmpty() || m_root_width <= 0 || m_root_height <= 0) return;
  ++m_insert_count;
  InsertInto(kRoot, RootQuadrant(), clipped);
}

// The descent ends at a 1 x 1 quadrant at the latest, because a non-empty part of it covers it
// whole and is stored as a mark.
void OccupancyQuadTree::InsertInto(Int32 node, const Quadrant& q, const IntRect& rect) {
  for (int i = 0; i < 4; ++i) InsertChild(node, i, ChildQuadrant(q, i), rect);
}

void OccupancyQuadTree::InsertChild(Int32 parent, int index, const Quadrant& q, const IntRect& rect) {
  const Int32 value = m_nodes[parent].child[index];
  if (value == kFilled) return;
  const IntRect part = ClipToQuadrant(rect, q);
  if (part.IsEmpty()) return;
  if (CoversQuadrant(part, q)) {
    // The subtree is no longer needed once its whole quadrant is filled, so its slots go back to
    // the free list.
    if (value >= kRoot) Release(value);
    m_nodes[parent].child[index] = kFilled;
    return;
  }
  if (value == kEmpty) {
    const Int32 leaf = NewNode(kLeaf);
    m_nodes[leaf].child[0] = part.x;
    m_nodes[leaf].child[1] = part.y;
    m_nodes[leaf].child[2] = part.width;
    m_nodes[leaf].child[3] = part.height;
    m_nodes[parent].child[index] = leaf;
    return;
  }
  if (m_nodes[value].kind == kLeaf) {
    const IntRect own = LeafRect(m_nodes[value]);
    if (!own.IsEmpty() && Contains(own, part)) return;
    // Preset to the new part, which is the right result when the leaf is empty or lies inside the
    // part; JoinsIntoRect overwrites it only when it succeeds.
    IntRect joined = part;
    if (own.IsEmpty() || Contains(part, own) || JoinsIntoRect(own, part, joined)) {
      m_nodes[value].child[0] = joined.x;
      m_nodes[value].child[1] = joined.y;
      m_nodes[value].child[2] = joined.width;
      m_nodes[value].child[3] = joined.height;
      return;
    }
    // The leaf turns into an inner node in its own slot, so the parent's index stays valid. Its
    // rectangle was copied to own beforehand and is inserted again one level down, ahead of the
    // new part.
    m_nodes[value] = Node{{0, 0, 0, 0}, kInner};
    InsertInto(value, q, own);
  }
  InsertInto(value, q, part);
  // Four filled children (children without area count as filled) make the
  // quadrant filled.
  const Node& n = m_nodes[value];
  for (int i = 0; i < 4; ++i) {
    if (n.child[i] == kFilled) continue;
    const Quadrant cq = ChildQuadrant(q, i);
    if (cq.width > 0 && cq.height > 0) return;
  }
  // The slot alone is freed, without Release: the children are filled marks or empty words of
  // quadrants without area, so no node hangs below it.
  m_free.push_back(value);
  m_nodes[parent].child[index] = kFilled;
}

bool OccupancyQuadTree::ClipToBounds(const IntRect& rect, IntRect& clipped) const {
  const Int64 left = std::max<Int64>(m_bounds.x, rect.x);
  const Int64 width = std::min<Int64>(rect.Right(), m_bounds.Right()) - left;
  const Int64 top = std::max<Int64>(m_bounds.y, rect.y);
  const Int64 height = std::min<Int64>(rect.Bottom(), m_bounds.Bottom()) - top;
  // The result is written even when the answer is false, with negative extents raised to 0.
  clipped = IntRect{static_cast<Int32>(left), static_cast<Int32>(top),
                    static_cast<Int32>(std::max<Int64>(width, 0)),
                    static_cast<Int32>(std::max<Int64>(height, 0))};
  if (m_root_width <= 0 || m_root_height <= 0 || width <= 0 || height <= 0) return false;
  if (left + width <= 0 || left >= m_root_width || top + height <= 0 || top >= m_root_height) {
    return false;
  }
  return true;
}

bool OccupancyQuadTree::Intersects(const IntRect& rect) const {
  IntRect clipped;
  if (!ClipToBounds(rect, clipped)) return false;
  return AnyFilled(clipped, RootQuadrant(), kRoot);
}

bool OccupancyQuadTree::IsAllFilled(const IntRect& rect) const {
  IntRect clipped;
  if (!ClipToBounds(rect, clipped)) return false;
  return AllFilled(clipped, RootQuadrant(), kRoot);
}

bool OccupancyQuadTree::AnyFilled(const IntRect& rect, const Quadrant& q, Int32 node) const {
  const Node& n = m_nodes[node];
  // A leaf fills only part of its quadrant, so its rectangle must itself overlap the query's share
  // of the quadrant.
  if (n.kind == kLeaf) return LeafRect(n).Overlaps(ClipToQuadrant(rect, q));
  for (int i = 0; i < 4; ++i) {
    const Int32 child = n.child[i];
    if (child == kEmpty) continue;
    const Quadrant cq = ChildQuadrant(q, i);
    if (!MeetsQuadrant(rect, cq)) continue;
    // The first filled quadrant that the query meets settles the answer, and the rest of the tree
    // is left unread.
    if (child == kFilled || AnyFilled(rect, cq, child)) return true;
  }
  return false;
}

// Looks for a counterexample: an empty quadrant, or a leaf falling short, anywhere under the
// query. A query that meets no quadrant would therefore answer true, which is why IsAllFilled
// turns away empty and outside rectangles first.
bool OccupancyQuadTree::AllFilled(const IntRect& rect, const Quadrant& q, Int32 node) const {
  const Node& n = m_nodes[node];
  if (n.kind == kLeaf) {
    const IntRect own = LeafRect(n);
    const Int64 left = std::max<Int64>(q.x, rect.x);
    const Int64 top = std::max<Int64>(q.y, rect.y);
    const Int64 width = std::max<Int64>(std::min<Int64>(rect.Right(), q.x + q.width) - left, 0);
    const Int64 height = std::max<Int64>(std::min<Int64>(rect.Bottom(), q.y + q.height) - top, 0);
    auto inside = [](Int64 v, Int64 lo, Int64 hi) { return lo <= v && v <= hi; };
    // Both corners of the query's share must lie within the leaf's rectangle, edges included. With
    // a leaf {0, 0, 10, 10} in a quadrant of side 16, the query {5, 5, 10, 2} ends at x = 15, past
    // 10, and fails.
    return inside(left, own.x, own.Right()) && inside(top, own.y, own.Bottom()) &&
           inside(left + width, own.x, own.Right()) && inside(top + height, own.y, own.Bottom());
  }
  for (int i = 0; i < 4; ++i) {
    const Int32 child = n.child[i];
    if (child == kFilled) continue;
    const Quadrant cq = ChildQuadrant(q, i);
    if (!MeetsQuadrant(rect, cq)) continue;
    if (child == kEmpty || !AllFilled(rect, cq, child)) return false;
  }
  return true;
}

void OccupancyQuadTree::Flatten(std::vector<IntRect>& out) const {
  // The root quadrant is a power of two at least the bounds: covered
  // quadrants are cut to the bounds, so nothing outside them is reported.
  const Quadrant bounds{0, 0, m_bounds.width, m_bounds.height};
  WalkQuadtreeRectangles(
      m_nodes.size(), m_root_width, m_root_height,
      [&](Int32 i) {
        const Node& n = m_nodes[static_cast<size_t>(i)];
        return QuadtreeNodeView{n.kind, {n.child[0], n.child[1], n.child[2], n.child[3]}};
      },
      [&](Int64 x, Int64 y, Int64 w, Int64 h) {
        // A root side can be 2^31, one more than Int32 holds. Cutting it to 2^31 - 1 loses
        // nothing, as the bounds end there at the latest.
        const IntRect whole{static_cast<Int32>(std::min<Int64>(x, 0x7FFFFFFF)),
                            static_cast<Int32>(std::min<Int64>(y, 0x7FFFFFFF)),
                            static_cast<Int32>(std::min<Int64>(w, 0x7FFFFFFF)),
                            static_cast<Int32>(std::min<Int64>(h, 0x7FFFFFFF))};
        const IntRect part = ClipToQuadrant(whole, bounds);
        if (!part.IsEmpty()) out.push_back(part);
      },
      [&](Int32 i) { out.push_back(LeafRect(m_nodes[static_cast<size_t>(i)])); });
}

}  // namespace Layout
}  // namespace zel
