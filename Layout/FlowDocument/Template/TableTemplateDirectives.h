// The "table_cells" and "insert_rows" directives of template nodes over
// the table elements: the enclosing cell's table does the grid work, and
// each cell given a value loses its text; the value then goes to the
// template node that ends the cell (one of the directive's tag and style
// is added when none does) as a plain directive: text, text lines, an
// image or a QR code. Markup keys are not read in cell values.
#pragma once

#include "Layout/FlowDocument/Template/SimpleTemplateNode.h"

namespace zel {
namespace Layout {

class SimpleTableCell;

class TableTemplateDirectives final : public iTemplateTableDirectives {
 public:
  Int32 CellColumn(const iContentElement& cell) override;
  bool RowHasInsertedRows(const iContentElement& cell) override;
  void FillCells(SimpleTemplateNode& node, iContentElement& cell, const Common::WorkerVar& rows,
                 FillContext& context) override;
  void InsertRows(SimpleTemplateNode& node, iContentElement& cell, const Common::WorkerVar& rows,
                  FillContext& context) override;

  // Fills one cell from one value, as the directives above do.
  static void FillCell(SimpleTableCell& cell, const Common::WorkerVar& value, const StringRef& tag,
                       const StyleHandle& style, const FillContext& context);
};

}  // namespace Layout
}  // namespace zel
