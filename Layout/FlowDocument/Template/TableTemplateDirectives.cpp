#include "Layout/FlowDocument/Template/TableTemplateDirectives.h"

#include <string>

#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/Template/ReaderMessages.h"
#include "Layout/FlowDocument/impl/SimpleTable.h"
#include "Layout/FlowDocument/impl/SimpleTableCell.h"
#include "Layout/FlowDocument/impl/SimpleTableRow.h"
#include "Layout/FlowDocument/impl/SimpleTableTemplates.h"

namespace zel {
namespace Layout {

using Common::WorkerVar;

namespace {

// The grid marks a template row that rows were inserted after.
constexpr UInt16 kTemplateRowUsed = 0x400;

SimpleTableCell& AsCell(iContentElement& cell) {
  auto* simple = dynamic_cast<SimpleTableCell*>(&cell);
  if (simple == nullptr || simple->Grid() == nullptr || simple->Table() == nullptr)
    ThrowTemplateError("parent_cell", __LINE__, ReaderText::kTemplateNodeSource, "Fill",
                       ReaderText::kTableCellsOutside);
  return *simple;
}

bool IsMarkup(const WorkerVar& value) {
  return value.GetKind() == WorkerVar::kDict && (value.HasKey("markdown") || value.HasKey("html")) &&
         !value.HasKey("table_cells") && !value.HasKey("insert_rows");
}

}  // namespace

Int32 TableTemplateDirectives::CellColumn(const iContentElement& cell) {
  return AsCell(const_cast<iContentElement&>(cell)).GetX();
}

bool TableTemplateDirectives::RowHasInsertedRows(const iContentElement& cell) {
  const TableGridCell* grid = AsCell(const_cast<iContentElement&>(cell)).Grid();
  const TableGridRow* row = grid->RowElement();
  return row != nullptr && (row->GetElementFlags() & kTemplateRowUsed) != 0;
}

void TableTemplateDirectives::FillCell(SimpleTableCell& cell, const WorkerVar& value, const StringRef& tag,
                                       const StyleHandle& style, const FillContext& context) {
  SimpleParagraph* paragraph = AddParagraph(cell, kInsertAtPosition, PositionRef(-1));
  if (paragraph == nullptr) throw std::bad_alloc();
  paragraph->SetFlags(ElementFlags::kReaderMark);
  auto* node = paragraph->AddChild<SimpleTemplateNode>(kInsertAtPosition, PositionRef(-1), tag, style);
  if (node == nullptr) throw std::bad_alloc();
  node->SetFlags(ElementFlags::kReaderMark);
  // The placeholder run that text goes into and markup is copied from.
  SimpleTextRun* run = style.IsEmpty() ? nullptr
                                       : AddTextRun(*node, StringRef(), style, kInsertAtPosition, PositionRef(-1));
  if (run == nullptr) run = AddTextRun(*node, StringRef(), paragraph->NewTextStyleLink(), kInsertAtPosition,
                                       PositionRef(-1));
  if (run == nullptr) throw std::bad_alloc();
  FillContext inner;
  inner.root_style = context.root_style;
  inner.options = context.options;
  inner.path.Push(&cell);
  inner.path.Push(paragraph);
  inner.path.Push(node);
  // No table directives inside a cell value: the table is being filled.
  inner.tables = nullptr;
  if (IsMarkup(value)) node->Fill(value, inner);
  else node->FillFromDirective(value, inner);
}

void TableTemplateDirectives::FillCells(SimpleTemplateNode& node, iContentElement& cell, const WorkerVar& rows,
                                        FillContext& context) {
  SimpleTableCell& at = AsCell(cell);
  const std::string tag = node.Tag().ToStdString();
  const StyleHandle style = node.StyleLink();
  const FillContext copy{context.root_style, context.options, ElementPath(), nullptr};
  FillTableCells(*at.Table(), static_cast<UInt32>(at.GetY()), static_cast<UInt32>(at.GetX()), rows,
                 [&](SimpleTableCell& target, const WorkerVar& value) {
                   FillCell(target, value, StringRef(tag), style, copy);
                 });
}

void TableTemplateDirectives::InsertRows(SimpleTemplateNode& node, iContentElement& cell, const WorkerVar& rows,
                                         FillContext& context) {
  SimpleTableCell& at = AsCell(cell);
  // The template row, and with it `node`, goes with the insertion: what
  // the fills need of the node is copied first.
  const std::string tag = node.Tag().ToStdString();
  const StyleHandle style = node.StyleLink();
  const FillContext copy{context.root_style, context.options, ElementPath(), nullptr};
  InsertTemplateRows(*at.Table(), static_cast<UInt32>(at.GetY()), rows,
                     [&](SimpleTableCell& target, const WorkerVar& value) {
                       FillCell(target, value, StringRef(tag), style, copy);
                     });
}

}  // namespace Layout
}  // namespace zel
