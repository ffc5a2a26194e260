// One document of the table features laid out through the flow engine and
// written as PDF: a 300-row table whose header row repeats, three rows kept
// together, a row that begins a new page, a cell merged down over a page
// break, a cell holding a floating box, columns fitted to their content and
// a table nested three deep. Prints the page count.
//
//   zel_table_acceptance <out.pdf> [group row] [break row] [merge row]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "Layout/FlowDocument/SimpleBox.h"
#include "Layout/FlowDocument/SimpleFloatingBox.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/impl/SimpleFlowDocument.h"
#include "Layout/FlowDocument/impl/SimplePagination.h"
#include "Layout/FlowDocument/impl/SimpleTable.h"
#include "Layout/FlowOutput/FlowToPDFStream.h"
#include "PDF/PDFDoc.h"
#include "SDF/SDFDoc.h"
#include "tests/support/FlowPdf.h"

namespace {

using namespace zel;
using namespace zel::Layout;

constexpr UInt32 kColumns = 4;
constexpr UInt32 kRows = 300;
constexpr UInt32 kMergeRows = 6;

std::shared_ptr<const std::string> DefaultFace() {
  std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
  return std::make_shared<const std::string>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void AddText(iContentNode& parent, const std::string& text) {
  SimpleParagraph* p = AddParagraph(parent, kInsertAtPosition, PositionRef(-1));
  const StringRef ref(text.data(), static_cast<UInt32>(text.size()));
  p->AppendDefaultStyledRun(&ref);
}

void Rule(SimpleTable& table) {
  SimpleTableStyle& style = table.GetTableStyle();
  style.MutableBorders().SetAllThickness(40);
  for (UInt8 side = 0; side < 4; ++side) style.MutableBorders().GetSide(side).SetColor(0xFF000000u);
  for (UInt8 d = 0; d < 2; ++d) style.MutableInsideBorder(d).SetThickness(20).SetColor(0xFF000000u);
}

std::string CellText(UInt32 r, UInt32 c) { return "r" + std::to_string(r) + "c" + std::to_string(c); }

// The long table: header row 0, body rows 1 to 299.
void LongTable(iContentNode& body, UInt32 group, UInt32 break_row, UInt32 merge) {
  SimpleTable* table = AddTable(body, kInsertAtPosition, PositionRef(-1));
  Rule(*table);
  for (UInt32 r = 0; r < kRows; ++r) {
    SimpleTableRow* row = table->AddRow();
    if (r == 0) {
      for (UInt32 c = 0; c < kColumns; ++c) AddText(*row->AddCell(), "Column " + std::to_string(c + 1));
      row->SetRowFlag(SimpleTableRow::kHeaderFlag);
      continue;
    }
    UInt32 first = 0;
    if (r == merge) {
      AddText(*row->AddVMergedCell(1, kMergeRows), "merged over " + std::to_string(kMergeRows) + " rows");
      first = 1;
    } else if (r > merge && r < merge + kMergeRows) {
      first = 1;
    }
    for (UInt32 c = first; c < kColumns; ++c) {
      SimpleTableCell* cell = row->AddCell();
      if (r == 7 && c == 3) {
        // A cell holding a float beside its text: a grey 30 pt square at
        // the start of the cell, on the line where it is met, that the
        // text wraps around (as "float: left" in the cell).
        SimpleFloatingBox* f = cell->AddChild<SimpleFloatingBox>(kInsertAtPosition, PositionRef(-1));
        f->SetHorizontalRange(13).SetVerticalRange(5).SetHorizontalSizeLimit(13).SetVerticalSizeLimit(1);
        f->SetHorizontalAlignment(1).SetVerticalAlignment(6).SetSpaceFillingMode(2);
        SimpleBox* b = f->AddChild<SimpleBox>(kInsertAtPosition, PositionRef(-1));
        b->SetWidth(30);
        b->SetHeight(30);
        b->SetBackgroundColor(0xFF888888u);
        AddText(*cell, "float in cell");
        continue;
      }
      AddText(*cell, r == break_row && c == 0 ? "break before" : CellText(r, c));
    }
    if (r == group || r == group + 1) row->SetRowFlag(SimpleTableRow::kAttachedToNextFlag);
    if (r == break_row) row->SetRowFlag(SimpleTableRow::kBreakBeforeFlag);
  }
}

// Columns sized from their content.
void AutoFitTable(iContentNode& body) {
  SimpleTable* table = AddTable(body, kInsertAtPosition, PositionRef(-1));
  Rule(*table);
  table->SetAutoFit(true);
  const char* texts[3][3] = {{"a", "a somewhat longer text", "mid text"},
                             {"bb", "short", "the widest cell of this auto-fit table by far"},
                             {"c", "x", "y"}};
  for (auto& line : texts) {
    SimpleTableRow* row = table->AddRow();
    for (const char* text : line) AddText(*row->AddCell(), text);
  }
}

// A table in a cell of a table in a cell of a table.
void NestedTable(iContentNode& body) {
  iContentNode* parent = &body;
  for (int depth = 1; depth <= 3; ++depth) {
    SimpleTable* table = AddTable(*parent, kInsertAtPosition, PositionRef(-1));
    Rule(*table);
    SimpleTableRow* row = table->AddRow();
    AddText(*row->AddCell(), "level " + std::to_string(depth));
    parent = row->AddCell();
  }
  AddText(*parent, "innermost");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: zel_table_acceptance <out.pdf> [group row] [break row] [merge row]\n");
    return 2;
  }
  const UInt32 group = argc > 2 ? static_cast<UInt32>(std::atoi(argv[2])) : 46;
  const UInt32 break_row = argc > 3 ? static_cast<UInt32>(std::atoi(argv[3])) : 120;
  const UInt32 merge = argc > 4 ? static_cast<UInt32>(std::atoi(argv[4])) : 165;
  SimpleFlowDocument doc;
  doc.RegisterEmbeddedFont(StringRef("Arial"), false, false, DefaultFace());
  DocumentSection& body = *doc.GetCurrentSection();
  AddText(body, "Table features");
  LongTable(body, group, break_row, merge);
  AddText(body, "Auto-fit columns");
  AutoFitTable(body);
  AddText(body, "Nested three deep");
  NestedTable(body);

  const int pages = testing_support::PaginateWithKnownFacesToPdf(doc, argv[1]);
  std::printf("pages=%d\n", pages);
  return 0;
}
