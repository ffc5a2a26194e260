#include "Layout/FlowDocument/impl/QuadtreeRectangles.h"

#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace Layout {

namespace {

constexpr const char* kFile = "Layout/FlowDocument/impl/QuadtreeRectangles";

struct WorkItem {
  Int32 node;
  Int32 x, y, width, height;
};

}  // namespace

QuadRectRange CollectQuadtreeRectangles(const RegionQuadtree& tree, std::vector<QuadRect>& out) {
  const std::size_t first = out.size();
  const std::size_t node_count = tree.nodes.size();
  if (node_count > static_cast<std::size_t>(RegionQuadtree::kRootNode)) {
    std::vector<WorkItem> stack;
    stack.reserve(128);
    stack.push_back(WorkItem{RegionQuadtree::kRootNode, 0, 0, tree.width, tree.height});
    // In a tree every node is reached once; more pushes mean a cycle.
    std::size_t pushes = 1;
    while (!stack.empty()) {
      const WorkItem item = stack.back();
      stack.pop_back();
      const auto& node = tree.nodes[static_cast<std::size_t>(item.node)];
      if (node[4] == 0) {
        out.push_back(QuadRect{node[0], node[1], node[2], node[3]});
        continue;
      }
      if (node[4] != 1) continue;
      const Int32 hw = item.width == 1 ? 1 : item.width / 2;
      const Int32 hh = item.height == 1 ? 1 : item.height / 2;
      const Int32 offsets[4][2] = {{0, 0}, {hw, 0}, {hw, hh}, {0, hh}};
      for (int q = 0; q < 4; ++q) {
        const Int32 code = node[static_cast<std::size_t>(q)];
        const Int32 qx = item.x + offsets[q][0];
        const Int32 qy = item.y + offsets[q][1];
        if (code == 0) continue;
        if (code == 1) {
          out.push_back(QuadRect{qx, qy, hw, hh});
          continue;
        }
        ZEL_LAYOUT_CHECK(code > 1 && static_cast<std::size_t>(code) < node_count, kFile,
                         "CollectQuadtreeRectangles");
        ZEL_LAYOUT_CHECK(++pushes <= node_count, kFile, "CollectQuadtreeRectangles");
        stack.push_back(WorkItem{code, qx, qy, hw, hh});
      }
    }
  }
  QuadRectRange range;
  range.count = static_cast<UInt32>(out.size() - first);
  range.first = range.count ? out.data() + first : nullptr;
  return range;
}

}  // namespace Layout
}  // namespace zel
