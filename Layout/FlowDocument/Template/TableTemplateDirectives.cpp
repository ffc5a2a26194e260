#include "Layout/FlowDocument/Template/TableTemplateDirectives.h"

#include <new>
#include <string>
#include <vector>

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
  // The cell's earlier text goes: every paragraph in it loses its runs,
  // while the paragraphs, their styles and any other content stay.
  std::vector<iContentNode*> open{&cell};
  while (!open.empty()) {
    iContentNode* at = open.back();
    open.pop_back();
    const bool paragraph = IsOfKind(at->TypeMask(), TypeMask::kParagraph);
    for (iContentElement* e = at->FirstChild(); e != nullptr;) {
      iContentElement* next = e->Next();
      if (paragraph && IsOfKind(e->TypeMask(), TypeMask::kTextRun)) at->RemoveChild(e);
      else if (iContentNode* n = e->AsNode()) open.push_back(n);
      e = next;
    }
  }
  FillContext inner;
  inner.root_style = context.root_style;
  inner.options = context.options;
  inner.path.Push(&cell);
  // The value goes to the cell's innermost last node when that is a
  // template node (the directive's own node, or its copy in an inserted
  // row); else a new node is added there.
  iContentNode* last = &cell;
  while (iContentElement* child = last->LastChild()) {
    iContentNode* n = child->AsNode();
    if (n == nullptr) break;
    last = n;
    inner.path.Push(n);
  }
  auto* node = dynamic_cast<SimpleTemplateNode*>(last);
  if (node == nullptr) {
    // Text is laid out only inside a paragraph: a cell or box without one
    // gets one first.
    if (!IsOfKind(last->TypeMask(), TypeMask::kParagraph)) {
      SimpleParagraph* paragraph = AddParagraph(*last, kInsertAtPosition, PositionRef(-1));
      if (paragraph == nullptr) throw std::bad_alloc();
      paragraph->SetFlags(ElementFlags::kReaderMark);
      last = paragraph;
      inner.path.Push(paragraph);
    }
    node = AddTemplateNode(*last, tag, style);
    if (node == nullptr) throw std::bad_alloc();
    node->SetFlags(ElementFlags::kReaderMark);
    inner.path.Push(node);
  }
  // No table directives inside a cell value: the table is being filled.
  inner.tables = nullptr;
  node->FillFromDirective(value, inner);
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
