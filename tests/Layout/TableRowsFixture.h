// Tables of plain rows for the table placement tests, and the row numbers
// their pages show.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "Layout/FlowDocument/impl/SimpleTable.h"

namespace zel {
namespace Layout {
namespace flow_test {

// A table of `rows` rows of `height` points and `cols` empty cells.
inline SimpleTable* RowsTable(iContentNode* parent, UInt32 rows, UInt32 cols, double height) {
  SimpleTable* t = AddTable(*parent, kInsertAtPosition, PositionRef(-1));
  for (UInt32 r = 0; r < rows; ++r) {
    SimpleTableRow* row = t->AddRow();
    for (UInt32 c = 0; c < cols; ++c) row->AddCell();
    row->SetHeight(height);
  }
  return t;
}

// The row numbers of the "<<TR::n>>" labels of a page, in order.
inline std::vector<Int32> RowLabels(const std::vector<std::string>& calls) {
  std::vector<Int32> rows;
  for (const std::string& c : calls) {
    Int32 n = 0;
    if (std::sscanf(c.c_str(), "BeginStructure(\"<<TR::%d>>", &n) == 1) rows.push_back(n);
  }
  return rows;
}

}  // namespace flow_test
}  // namespace Layout
}  // namespace zel
