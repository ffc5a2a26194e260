#include "Layout/FlowDocument/impl/SimpleTableTemplates.h"

#include <unordered_set>
#include <utility>
#include <vector>

#include "Layout/FlowDocument/impl/SimpleTable.h"
#include "Layout/FlowDocument/impl/TableTemplates.h"

namespace zel {
namespace Layout {

namespace {

using Pending = std::vector<std::pair<TableGridCell*, Common::WorkerVar>>;

TemplateCellFill Collect(Pending& pending) {
  return [&pending](TableGridCell& cell, const Common::WorkerVar& value) { pending.emplace_back(&cell, value); };
}

// After the grid's edit: the elements follow, then the cells that are
// still on the grid get their values.
void Apply(SimpleTable& table, Pending& pending, const TemplateElementFill& fill) {
  table.SyncElements();
  std::unordered_set<const TableGridCell*> live;
  const TableGrid& grid = table.Grid();
  for (UInt32 r = 0; r < grid.NumRows(); ++r)
    if (const TableGridRow* row = grid.GetRow(r))
      for (const auto& cell : row->Cells()) live.insert(cell.get());
  for (auto& [cell, value] : pending) {
    if (live.count(cell) == 0 || cell->m_link == nullptr) continue;
    if (fill) fill(*static_cast<SimpleTableCell*>(cell->m_link), value);
  }
}

}  // namespace

void FillTableCells(SimpleTable& table, UInt32 first_row, UInt32 first_column, const Common::WorkerVar& rows,
                    const TemplateElementFill& fill) {
  Pending pending;
  TemplateTableCells(table.Grid(), first_row, first_column, rows, Collect(pending));
  Apply(table, pending, fill);
}

void InsertTemplateRows(SimpleTable& table, UInt32 template_row, const Common::WorkerVar& rows,
                        const TemplateElementFill& fill) {
  Pending pending;
  TemplateInsertRows(table.Grid(), template_row, rows, Collect(pending));
  Apply(table, pending, fill);
}

}  // namespace Layout
}  // namespace zel
