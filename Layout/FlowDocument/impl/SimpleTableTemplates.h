// Template directives on table elements: "table_cells" fills the cells of
// existing rows, "insert_rows" copies the template row once per data row.
// The grid does the work and checks all data first (a TemplateException
// leaves the table whole); then the elements follow the grid and each
// filled cell is handed to the fill with its value (the fill decides
// what of the cell's earlier content stays).
#pragma once

#include <functional>

#include "Common/BasicTypes.h"
#include "Common/WorkerVar.h"

namespace zel {
namespace Layout {

class SimpleTable;
class SimpleTableCell;

using TemplateElementFill = std::function<void(SimpleTableCell& cell, const Common::WorkerVar& value)>;

void FillTableCells(SimpleTable& table, UInt32 first_row, UInt32 first_column, const Common::WorkerVar& rows,
                    const TemplateElementFill& fill);
void InsertTemplateRows(SimpleTable& table, UInt32 template_row, const Common::WorkerVar& rows,
                        const TemplateElementFill& fill);

}  // namespace Layout
}  // namespace zel
