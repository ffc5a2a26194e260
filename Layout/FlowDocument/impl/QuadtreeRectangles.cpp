/*
 * Flattens a quadtree's node table into rectangles by handing WalkQuadtreeRectangles a node reader
 * and two callbacks that append to the caller's vector.
 */
#include "Layout/FlowDocument/impl/QuadtreeRectangles.h"

#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/Util/QuadtreeWalk.h"

namespace zel {
namespace Layout {

namespace {

constexpr const char* kFile = "Layout/FlowDocument/impl/QuadtreeRectangles";

}  // namespace

QuadRectRange CollectQuadtreeRectangles(const QuadtreeNodeTable& tree, std::vector<QuadRect>& out) {
  // The start is kept as an index because push_back may move the storage; the pointer is formed
  // after the walk and goes stale once `out` reallocates.
  const std::size_t first = out.size();
  const auto& nodes = tree.nodes;
  const bool sound = WalkQuadtreeRectangles(
      nodes.size(), tree.width, tree.height,
      [&](Int32 i) {
        const auto& n = nodes[static_cast<std::size_t>(i)];
        return QuadtreeNodeView{n[4], {n[0], n[1], n[2], n[3]}};
      },
      [&](Int32 x, Int32 y, Int32 w, Int32 h) { out.push_back(QuadRect{x, y, w, h}); },
      [&](Int32 i) {
        const auto& n = nodes[static_cast<std::size_t>(i)];
        out.push_back(QuadRect{n[0], n[1], n[2], n[3]});
      });
  ZEL_LAYOUT_CHECK(sound, kFile, "CollectQuadtreeRectangles");
  QuadRectRange range;
  range.count = static_cast<UInt32>(out.size() - first);
  range.first = range.count ? out.data() + first : nullptr;
  return range;
}

}  // namespace Layout
}  // namespace zel
