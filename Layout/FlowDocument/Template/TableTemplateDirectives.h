// The "table_cells" and "insert_rows" directives of template nodes over
// the table elements: the enclosing cell's table does the grid work, and
// each cell given a value gets a paragraph holding a fresh template node
// of the directive's tag and style, filled from the value as any node is
// (text, text lines, an image, a QR code, HTML or Markdown).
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

  // Fills one emptied cell from one value, as the directives above do.
  static void FillCell(SimpleTableCell& cell, const Common::WorkerVar& value, const StringRef& tag,
                       const StyleHandle& style, const FillContext& context);
};

}  // namespace Layout
}  // namespace zel
