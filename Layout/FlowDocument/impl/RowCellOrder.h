// The order step after the cells of a laid-out table row are placed: the
// row's cell boxes become one sibling chain, cells without content first,
// and a cell that received nothing while others did gets an empty
// placeholder as its content.
#pragma once

#include <functional>
#include <vector>

#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace Layout {

// A cell set up for placement: its position in the row and its key (its
// content byte: 0 empty, 1 with content).
struct RowCellPair {
  UInt32 cell = 0;
  UInt32 key = 0;
};

// Sorts `cells` by key, then by position, and links the boxes of one key in
// that order, the keys one after another; answers the first box (null
// without cells). Each cell absent from a non-empty `with_content` list
// (kept in the same order) is handed to `give_placeholder` first. The
// content list is emptied. Boxes are looked up by position in `boxes`.
iMutableElement* OrderRowCells(std::vector<RowCellPair>& cells, std::vector<RowCellPair>& with_content,
                               const std::vector<iMutableElement*>& boxes,
                               const std::function<void(UInt32 cell)>& give_placeholder);

}  // namespace Layout
}  // namespace zel
