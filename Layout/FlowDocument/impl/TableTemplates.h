// Filling tables from template data: "table_cells" fills the cells of
// existing rows from a two-dimensional array; "insert_rows" turns the row
// that holds the directive into a template copied once per data row, with
// column and row spans per cell. All data is checked before the table
// changes, so a TemplateException leaves the table as it was.
#pragma once

#include <functional>

#include "Common/BasicTypes.h"
#include "Common/WorkerVar.h"
#include "Layout/FlowDocument/impl/TableGrid.h"

namespace zel {
namespace Layout {

// The directive filling of one cell from one value (the template node's
// part); the cell's earlier text is already gone when it is called.
using TemplateCellFill = std::function<void(TableGridCell& cell, const Common::WorkerVar& value)>;


void AutoFillRow(TableGridRow& row, const Common::WorkerVar& row_data, UInt32 first_column,
                 const TemplateCellFill& fill);
void TemplateTableCells(TableGrid& table, UInt32 first_row, UInt32 first_column, const Common::WorkerVar& rows,
                        const TemplateCellFill& fill);
void TemplateInsertRows(TableGrid& table, UInt32 template_row, const Common::WorkerVar& rows,
                        const TemplateCellFill& fill);

}  // namespace Layout
}  // namespace zel
