#include "Layout/FlowDocument/impl/RowCellOrder.h"

#include <algorithm>
#include <map>

namespace zel {
namespace Layout {

namespace {

bool Before(const RowCellPair& a, const RowCellPair& b) noexcept {
  return a.key != b.key ? a.key < b.key : a.cell < b.cell;
}

}  // namespace

iMutableElement* OrderRowCells(std::vector<RowCellPair>& cells, std::vector<RowCellPair>& with_content,
                               const std::vector<iMutableElement*>& boxes,
                               const std::function<void(UInt32 cell)>& give_placeholder) {
  std::stable_sort(cells.begin(), cells.end(), Before);
  struct Chain {
    iMutableElement* head = nullptr;
    iMutableElement* tail = nullptr;
  };
  std::map<UInt32, Chain> chains;  // in key order
  size_t next_content = 0;
  for (const RowCellPair& pair : cells) {
    while (next_content < with_content.size() && Before(with_content[next_content], pair)) ++next_content;
    const bool got_content = next_content < with_content.size() && with_content[next_content].cell == pair.cell;
    if (!with_content.empty() && !got_content && give_placeholder) give_placeholder(pair.cell);
    iMutableElement* box = pair.cell < boxes.size() ? boxes[pair.cell] : nullptr;
    if (box == nullptr) continue;
    Chain& chain = chains[pair.key];
    if (chain.head == nullptr) {
      chain.head = chain.tail = box;
    } else if (box != chain.tail) {
      chain.tail->SetSibling(box);
      chain.tail = box;
    }
  }
  iMutableElement* start = nullptr;
  iMutableElement* last = nullptr;
  for (auto& [key, chain] : chains) {
    if (start == nullptr) {
      start = chain.head;
    } else {
      last->SetSibling(chain.head);
    }
    last = chain.tail;
  }
  with_content.clear();
  return start;
}

}  // namespace Layout
}  // namespace zel
