// Tables as document elements: rows and cells follow the grid through every
// edit, serialize with their keys, clone with their content, answer their
// property keys and stay bounded on hostile sizes and nesting.
#include "Layout/FlowDocument/impl/SimpleTable.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Layout/FlowDocument/SimpleGroup.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/TextRun.h"
#include "Layout/FlowDocument/iInheritableStyle.h"
#include "Layout/FlowDocument/impl/SimpleFlowDocument.h"
#include "Layout/FlowDocument/impl/SimpleTableTemplates.h"
#include "tests/support/RecordingTreeSerializer.h"

namespace zel {
namespace Layout {
namespace {

// Gives a test a document of its own, so table numbers and styles start fresh. The raw element
// pointers the tests hold point into this document's tree and must not be used after the document
// or the element's parent drops them. Body() dereferences the current section and therefore relies
// on a new document already having one.
struct TableDoc {
  SimpleFlowDocument doc;
  iContentNode& Body() { return *doc.GetCurrentSection(); }
};

// A table of rows x cols cells, cell (c, r) holding the text "rRcC" after
// the prefix.
SimpleTable* MakeTable(iContentNode& parent, UInt32 rows, UInt32 cols, const std::string& prefix = "") {
  // Position -1 means "after the last child", so several tables made in one body stand in the
  // order of the calls.
  SimpleTable* t = AddTable(parent, kInsertAtPosition, PositionRef(-1));
  for (UInt32 r = 0; r < rows; ++r) {
    // The row must exist before its cells: AddCell places a cell in the row's next free column.
    // The first row widens the grid to cols columns and the later rows then fit into it.
    SimpleTableRow* row = t->AddRow();
    for (UInt32 c = 0; c < cols; ++c) {
      SimpleTableCell* cell = row->AddCell();
      SimpleParagraph* p = AddParagraph(*cell, kInsertAtPosition, PositionRef(-1));
      // The text records where a cell was made, not where it is now. After an edit, "r1c2" found
      // in row 2 shows that the content of row 1 moved there.
      const std::string text = prefix + "r" + std::to_string(r) + "c" + std::to_string(c);
      p->AppendText(StringRef(text.data(), static_cast<UInt32>(text.size())));
    }
  }
  return t;
}

// The texts of a cell's runs, joined by "|".
std::string TextOf(const iContentNode* node) {
  std::string out;
  // Walks the content depth first and descends into whatever is a node, so a cell, a paragraph or
  // a whole row can be passed in. A paragraph with the runs "r2c2" and "!" gives "r2c2|!", and a
  // row of two cells gives "r0c0|r0c1".
  for (const iContentElement* e = node->ConstFirstChild(); e != nullptr; e = e->NextElement()) {
    // The type mask is tested before the cast because a static_cast checks nothing at run time.
    if (IsOfKind(e->TypeMask(), TypeMask::kTextRun)) {
      if (!out.empty()) out += "|";
      out += static_cast<const iTextRun*>(e)->Text().ToStdString();
    } else if (const iContentNode* n = e->AsConstNode()) {
      const std::string inner = TextOf(n);
      // Empty inner nodes add no separator, so an empty group inside a cell leaves the result ""
      // and not "|".
      if (!inner.empty()) out += (out.empty() ? "" : "|") + inner;
    }
  }
  return out;
}

// Row by row, the texts of the row elements' cells in child order.
std::vector<std::string> RowTexts(const SimpleTable& t) {
  std::vector<std::string> rows;
  // Reads the element tree, not the grid. A test that compares this list and also calls Problems()
  // therefore covers both sides: the elements are the expected ones, and they pass the table's own
  // check against the grid.
  for (const iContentElement* e = t.ConstFirstChild(); e != nullptr; e = e->NextElement()) {
    // Elements that are not rows, and rows flagged as skipped, yield no entry, so an index into
    // the result equals the grid row only while the table has no skipped rows.
    if (!IsOfKind(e->TypeMask(), TypeMask::kTableRow) || (e->Flags() & ElementFlags::kSkipped) != 0) continue;
    std::string row;
    // A merged cell appears once, in the row where it starts. Columns holding the default cell
    // have no child element and leave no "[]", while a real but empty cell does. A row without
    // cells of its own gives "".
    for (const iContentElement* c = e->AsConstNode()->ConstFirstChild(); c != nullptr; c = c->NextElement())
      row += "[" + TextOf(c->AsConstNode()) + "]";
    rows.push_back(row);
  }
  return rows;
}

// Returns the messages instead of a bool so that a failed comparison with "" prints what
// CheckElement found.
std::string Problems(const SimpleTable& t) {
  ValidationMessages messages;
  if (t.CheckElement(&messages)) return "";
  return messages.Joined();
}

// Runs a chain of edits on one table and compares the element tree after each of them, which
// catches an edit that updates the grid but leaves elements missing, left over or out of order.
TEST(SimpleTableTest, ElementsFollowTheGridThroughEveryEdit) {
  TableDoc d;
  SimpleTable* t = MakeTable(d.Body(), 3, 3);
  EXPECT_EQ(Problems(*t), "");
  EXPECT_EQ(RowTexts(*t), (std::vector<std::string>{"[r0c0][r0c1][r0c2]", "[r1c0][r1c1][r1c2]", "[r2c0][r2c1][r2c2]"}));

  // A 2x2 merge keeps the origin's content; the swallowed cells' elements go.
  SimpleTableCell* origin = t->FindCell(0, 0);
  // A TableRange2D is {{first column, columns}, {first row, rows}}, so this one covers columns 0-1
  // and rows 0-1. The cell passed in sits at the range's first position.
  ASSERT_TRUE(t->MergeCells(origin, TableRange2D{{0, 2}, {0, 2}}));
  EXPECT_EQ(Problems(*t), "");
  // A position inside a merge resolves to the cell that starts it, which is why (1, 1) finds the
  // same object as (0, 0).
  EXPECT_EQ(t->FindCell(1, 1), origin);
  EXPECT_EQ(origin->HorizontalSpan(), 2u);
  EXPECT_EQ(origin->VerticalSpan(), 2u);
  EXPECT_EQ(RowTexts(*t), (std::vector<std::string>{"[r0c0][r0c2]", "[r1c2]", "[r2c0][r2c1][r2c2]"}));

  struct Step {
    const char* name;
    std::function<void()> edit;
    std::vector<std::string> rows;
  };
  // The steps build on each other, so their order matters: each list of rows describes the table
  // after all steps up to that one. The lambdas look cells and rows up when they run, since a
  // position such as (0, 3) exists only after row 2 has been copied.
  const std::vector<Step> steps = {
      {"insert row 1", [&] { t->InsertRow(1); }, {"[r0c0][r0c2]", "", "[r1c2]", "[r2c0][r2c1][r2c2]"}},
      {"remove it", [&] { t->RemoveRow(t->GetRow(1)); }, {"[r0c0][r0c2]", "[r1c2]", "[r2c0][r2c1][r2c2]"}},
      {"copy row 2 to the end", [&] { t->CopyRow(2, 3); },
       {"[r0c0][r0c2]", "[r1c2]", "[r2c0][r2c1][r2c2]", "[r2c0][r2c1][r2c2]"}},
      {"split the merge", [&] { t->SplitCells(t->FindCell(0, 0), TableRange2D{{0, 2}, {0, 2}}); },
       {"[r0c0][][r0c2]", "[][][r1c2]", "[r2c0][r2c1][r2c2]", "[r2c0][r2c1][r2c2]"}},
      {"insert a cell before (1, 2)", [&] { t->GetRow(2)->InsertCell(t->FindCell(1, 2)); },
       {"[r0c0][][r0c2]", "[][][r1c2]", "[r2c0][][r2c1][r2c2]", "[r2c0][r2c1][r2c2]"}},
      {"remove cell (0, 3)", [&] { t->GetRow(3)->RemoveCell(t->FindCell(0, 3)); },
       {"[r0c0][][r0c2]", "[][][r1c2]", "[r2c0][][r2c1][r2c2]", "[r2c1][r2c2]"}},
  };
  for (const Step& s : steps) {
    // The row inserted at 1 falls inside the merge over rows 0-1 and shows up as "", because it
    // gets no cell element. Splitting later turns the three covered positions into real empty
    // cells, hence "[r0c0][][r0c2]" and "[][][r1c2]".
    s.edit();
    EXPECT_EQ(Problems(*t), "") << s.name;
    EXPECT_EQ(RowTexts(*t), s.rows) << s.name;
  }
  // Copied content is the copy's own: editing it leaves the source alone.
  SimpleTableCell* copy = t->FindCell(1, 3);
  // The cast relies on MakeTable having put a paragraph first in the cell and on the row copy
  // having kept it. The appended text becomes a second run, which TextOf shows after the "|".
  static_cast<SimpleParagraph*>(copy->FirstChild())->AppendText("!");
  EXPECT_EQ(TextOf(t->FindCell(2, 2)), "r2c1");
  EXPECT_EQ(TextOf(copy), "r2c2|!");
}

TEST(SimpleTableTest, SplittingAMergeIntoAShortRowPlacesTheNewCellAfterTheRowsLastCell) {
  // Row 1 has one cell; a merge down column 2 passes its free column 1.
  TableDoc d;
  // The first row fixes the grid at three columns; the second then gets one cell, so its columns 1
  // and 2 have no element.
  SimpleTable* t = MakeTable(d.Body(), 1, 3);
  SimpleTableCell* only = t->AddRow()->AddCell();
  AddParagraph(*only, kInsertAtPosition, PositionRef(-1))->AppendText("r1c0");
  SimpleTableCell* tall = t->FindCell(2, 0);
  // Column 2, rows 0-1. The range takes in (2, 1), where row 1 has no cell of its own, so the
  // merge has to cope with a row shorter than the range.
  ASSERT_TRUE(t->MergeCells(tall, TableRange2D{{2, 1}, {0, 2}}));
  ASSERT_EQ(Problems(*t), "");
  t->SplitCells(tall, TableRange2D{{2, 1}, {0, 2}});
  EXPECT_EQ(Problems(*t), "");
  // The cell made at (2, 1) becomes the second child of row 1 although it is not in the second
  // column. Column 1 has no element in between, so child order and column number differ here.
  EXPECT_EQ(RowTexts(*t), (std::vector<std::string>{"[r0c0][r0c1][r0c2]", "[r1c0][]"}));
}

// The cells a split makes are the split cell without its content: its
// border, padding, alignment, clipping, wrapping, text direction and hidden
// sides, and one empty group each; the cell itself keeps its content.
TEST(SimpleTableTest, CellsSplitOffAMergeKeepItsSettings) {
  // Three routes into the same split. The last two lower just one dimension, yet the expected
  // result is the same four 1x1 cells: taking the column span from 2 to 1 does not leave a cell
  // two rows high behind.
  const struct {
    const char* name;
    std::function<void(SimpleTable&, SimpleTableCell&)> split;
  } kCases[] = {
      {"split to its own range", [](SimpleTable& t, SimpleTableCell& c) { t.SplitCells(&c, c.GetRange2D()); }},
      {"column span lowered to 1",
       [](SimpleTable&, SimpleTableCell& c) { c.SetProperty(Key::HorizontalSpan, PropertyValue::Number(1), 0); }},
      {"range of one row", [](SimpleTable&, SimpleTableCell& c) { c.SetRange(TableRange2D{{0, 2}, {0, 1}}); }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TableDoc d;
    SimpleTable* t = MakeTable(d.Body(), 2, 3);
    SimpleTableCell* origin = t->FindCell(0, 0);
    // The settings are made before the merge, so they must survive the merge first and the split
    // second. The values differ from side to side (120 and 40 for the border, 10 to 13 for the
    // padding), so a swapped side would show.
    origin->EnsureBorder().SetSideThickness(kDown, 120);
    origin->EnsureBorder().SetSideThickness(kLeft, 40);
    for (UInt8 side = 0; side < 4; ++side) origin->SetInnerPadding(side, 10 + side);
    origin->SetVerticalJustification(2);
    origin->SetHorizontalGravity(2);
    origin->SetClipping(false);
    origin->SetNoWrap(true);
    origin->SetTextDirection(3);
    origin->SetSideHidden(kRight, true);
    ASSERT_TRUE(t->MergeCells(origin, TableRange2D{{0, 2}, {0, 2}}));
    c.split(*t, *origin);
    ASSERT_EQ(Problems(*t), "");
    EXPECT_EQ(RowTexts(*t), (std::vector<std::string>{"[r0c0][][r0c2]", "[][][r1c2]"}));
    // Visits the four positions of the former merge, the origin included. FindCell on each must
    // give a cell that reports this very position, which shows that no position still resolves to
    // the old merged cell.
    for (UInt32 y = 0; y < 2; ++y) {
      for (UInt32 x = 0; x < 2; ++x) {
        SCOPED_TRACE("cell " + std::to_string(x) + "," + std::to_string(y));
        SimpleTableCell* cell = t->FindCell(x, y);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->GetX(), static_cast<Int32>(x));
        EXPECT_EQ(cell->GetY(), static_cast<Int32>(y));
        EXPECT_EQ(cell->HorizontalSpan(), 1u);
        EXPECT_EQ(cell->VerticalSpan(), 1u);
        ASSERT_NE(cell->ConstBorder(), nullptr);
        EXPECT_EQ(cell->ConstBorder()->GetSideThickness(kDown), 120);
        EXPECT_EQ(cell->ConstBorder()->GetSideThickness(kLeft), 40);
        for (UInt8 side = 0; side < 4; ++side) EXPECT_EQ(cell->GetInnerPadding(side), 10 + side) << int(side);
        EXPECT_EQ(cell->GetVerticalJustification(), 2);
        EXPECT_EQ(cell->GetHorizontalGravity(), 2);
        EXPECT_FALSE(cell->GetClipping());
        EXPECT_TRUE(cell->GetNoWrap());
        EXPECT_EQ(cell->GetTextDirection(), 3);
        EXPECT_TRUE(cell->IsSideHidden(kRight));
        // A side that was not hidden is checked too, so copying the hidden state as one flag for
        // the whole cell would fail.
        EXPECT_FALSE(cell->IsSideHidden(kLeft));
        // The origin keeps its paragraph, so the check for a single empty group applies to the
        // three new cells.
        if (cell == origin) continue;
        // One empty group, nothing of the split cell's content.
        const iContentElement* only = cell->ConstFirstChild();
        ASSERT_NE(only, nullptr);
        EXPECT_TRUE(IsOfKind(only->TypeMask(), TypeMask::kGroup));
        EXPECT_EQ(only->AsConstNode()->ConstFirstChild(), nullptr);
        EXPECT_EQ(only->NextElement(), nullptr);
      }
    }
    // Each new cell's border is its own: editing one leaves the others.
    t->FindCell(1, 1)->EnsureBorder().SetSideThickness(kDown, 8);
    // Borders with equal values can share their content, so a write through one cell has to detach
    // it first. Without that the 8 set on (1, 1) would also appear here and in (0, 1).
    EXPECT_EQ(origin->ConstBorder()->GetSideThickness(kDown), 120);
    EXPECT_EQ(t->FindCell(0, 1)->ConstBorder()->GetSideThickness(kDown), 120);
    // The column beside the merge kept its own cells.
    EXPECT_EQ(t->FindCell(2, 1)->ConstBorder(), nullptr);
  }
}

TEST(SimpleTableTest, OpenVerticalMergeGrowsWithAppendedRows) {
  TableDoc d;
  SimpleTable* t = AddTable(d.Body(), kInsertAtPosition, PositionRef(-1));
  SimpleTableRow* r0 = t->AddRow();
  // Leaves the merge open at the bottom: rows appended from now on are covered in this column
  // until the merge is finalized.
  SimpleTableCell* tall = r0->BeginVMergedCell(1);
  r0->AddCell();
  // Column 0 of each new row is taken by the open merge, so AddCell puts the cell in column 1.
  for (int i = 0; i < 2; ++i) t->AddRow()->AddCell();
  // The argument is the column of the merge. It is closed from row 2, which it still includes, and
  // the call hands back the merged cell, now covering rows 0-2.
  EXPECT_EQ(t->GetRow(2)->FinalizeVMergedCell(0), tall);
  EXPECT_EQ(Problems(*t), "");
  EXPECT_EQ(tall->VerticalSpan(), 3u);
  EXPECT_EQ(t->FindCell(0, 2), tall);
  EXPECT_EQ(t->FindCell(1, 2)->Row(), t->GetRow(2));
  // With the merge closed, the next row starts at column 0 again. Were it still open, (0, 3) would
  // resolve to the tall cell.
  t->AddRow()->AddCell();
  EXPECT_NE(t->FindCell(0, 3), tall);
  EXPECT_EQ(Problems(*t), "");
}

TEST(SimpleTableTest, SerializesItsGridRowsAndCellsUnderTheirKeys) {
  TableDoc d;
  SimpleTable* t = MakeTable(d.Body(), 2, 3);
  // The first field of the record is the kind and the second the value. Kind 2 is an absolute
  // width, written in units of 1/40 point: 72 * 40 = 2880. Kind 1 is a percentage, written as
  // "50%". Column 2 is left unset and comes out as "auto".
  t->SetColumnWidth(0, ColumnWidthRecord{2, 72.0});
  t->SetColumnWidth(1, ColumnWidthRecord{1, 50.0});
  // One cell over columns 1-2 of row 0, which yields Column=1 with HorizontalSpan=2 in the output
  // and fills row 0 up to the grid's three columns.
  t->MergeCells(t->FindCell(1, 0), TableRange2D{{1, 2}, {0, 1}});
  t->GetRow(1)->SetRowFlag(SimpleTableRow::kHeaderFlag);
  t->FindCell(0, 1)->SetSideHidden(kUp, true);
  test::RecordingTreeSerializer s;
  t->Serialize(s, 0);
  const std::string text = s.Text();
  for (const char* needle :
       {"UInt32 NumColumns=3\nUInt32 NumRows=2\nStartArray ColumnWidths\nInt32 2880\nText \"50%\"\nText \"auto\"\nEndArray",
        "StartArray RowHeights\nInt32 0\nInt32 0\nEndArray", "UInt32 RowFlags=32", "Int32 Row=0\nInt32 Column=1\nUInt32 HorizontalSpan=2",
        "StartObject BorderHidden\nBool Left=false\nBool Up=true\nBool Right=false\nBool Down=false\nEndObject"}) {
    EXPECT_NE(text.find(needle), std::string::npos) << needle << "\n" << text;
  }
  // Both rows fill the three columns (the first with a spanning cell): no
  // row writes a column count of its own.
  EXPECT_EQ(text.find("NumColumns"), text.rfind("NumColumns"));
  // Without grid sizes (0x10).
  test::RecordingTreeSerializer compact;
  t->Serialize(compact, SerializeFlags::kCompact);
  EXPECT_EQ(compact.Text().find("NumRows"), std::string::npos);
  EXPECT_EQ(compact.Text().find("RowHeights"), std::string::npos);
  EXPECT_NE(compact.Text().find("ColumnWidths"), std::string::npos);
  // The argument goes in front of the tag name. Row 1 carries the header flag, so its cell is
  // labelled TH, while row 0 gives TD. The span suffix appears for the merged cell and is left out
  // for a 1x1 cell.
  EXPECT_EQ(t->FindCell(1, 1)->GetDumpLabel("x"), "<<xTH::[1,1]>>");
  EXPECT_EQ(t->FindCell(1, 0)->GetDumpLabel("x"), "<<xTD::[1,0]>>{cs:2,rs:1}");
}

TEST(SimpleTableTest, PropertyKeysAndBadSizes) {
  TableDoc d;
  SimpleTable* t = MakeTable(d.Body(), 2, 2);
  // Values as they arrive from data: numbers are doubles and widths may be text. 480 units are 480
  // / 40 = 12 points, and "25%" becomes the record {1, 25.0}.
  const OwnedPropertyValue huge(1e9), minus(-1.0), three(3.0), units(480.0), percent(StringRef("25%"));
  // Both sizes have to be refused before the grid is touched, so the count of 2 and a passing
  // check are tested right after the throws.
  EXPECT_THROW(t->SetProperty(Key::NumColumns, huge, 0), LayoutAssertException);
  EXPECT_THROW(t->SetProperty(Key::NumColumns, minus, 0), LayoutAssertException);
  EXPECT_EQ(t->NumColumns(), 2u);
  EXPECT_EQ(Problems(*t), "");
  EXPECT_TRUE(t->SetProperty(Key::NumColumns, three, 0));
  EXPECT_EQ(t->NumColumns(), 3u);
  // Widening the table by its key makes no cell elements; the new column resolves to the default
  // cell in the existing rows.
  EXPECT_TRUE(t->FindCell(2, 1)->IsDefaultCell());
  EXPECT_EQ(Problems(*t), "");
  // The key is accepted but the row count does not follow it: the table still has its two row
  // elements afterwards.
  EXPECT_TRUE(t->SetProperty(Key::NumRows, three, 0));
  EXPECT_EQ(t->NumRows(), 2u);
  // The last argument selects the row. Index 1 is the last row here, so index 2 throws instead of
  // adding a row.
  EXPECT_TRUE(t->SetProperty(Key::RowHeights, units, 1));
  EXPECT_DOUBLE_EQ(t->RowHeight(1), 12.0);
  EXPECT_THROW(t->SetProperty(Key::RowHeights, units, 2), LayoutAssertException);
  EXPECT_TRUE(t->SetProperty(Key::PreferredWidth, percent, 0));
  EXPECT_EQ(t->GetPreferredWidth(), (ColumnWidthRecord{1, 25.0}));
  EXPECT_TRUE(t->SetProperty(Key::SpaceBefore, units, 0));
  EXPECT_DOUBLE_EQ(t->GetSpaceBefore(), 12.0);
  EXPECT_TRUE(t->GetRow(0)->SetProperty(Key::Height, units, 0));
  EXPECT_DOUBLE_EQ(t->GetRow(0)->GetHeight(), 12.0);
  EXPECT_THROW(t->GetRow(0)->SetProperty(Key::NumColumns, huge, 0), LayoutAssertException);

  // Spans from data: 4294967295 clips to the grid, 0 and negatives throw.
  SimpleTableCell* cell = t->FindCell(0, 0);
  const OwnedPropertyValue all_of_it(4294967295.0), zero(0.0);
  // 4294967295 is the largest UInt32, so computing column + span without care could wrap around.
  // From cell (0, 0) the span is cut to what the grid has: 3 columns, and 2 rows below.
  EXPECT_TRUE(cell->SetProperty(Key::HorizontalSpan, all_of_it, 0));
  EXPECT_EQ(cell->HorizontalSpan(), 3u);
  EXPECT_TRUE(cell->SetProperty(Key::VerticalSpan, all_of_it, 0));
  EXPECT_EQ(cell->VerticalSpan(), 2u);
  EXPECT_THROW(cell->SetProperty(Key::VerticalSpan, zero, 0), LayoutAssertException);
  EXPECT_THROW(cell->SetProperty(Key::HorizontalSpan, minus, 0), LayoutAssertException);
  EXPECT_EQ(Problems(*t), "");

  // Borders and backgrounds of a cell land in the grid cell that edge
  // resolution reads.
  const OwnedPropertyValue red(static_cast<double>(0xFFFF0000u));
  EXPECT_TRUE(cell->SetProperty(Key::Background, red, 0));
  ASSERT_NE(cell->Grid()->m_border, nullptr);
  EXPECT_EQ(cell->Grid()->m_border->GetBackground(), 0xFFFF0000u);
  // The property set returned for Borders must be the very object stored in the grid cell; a set
  // made on a copy would not reach the edge resolution.
  EXPECT_EQ(cell->GetPropertySet(Key::Borders, 0), cell->Grid()->m_border.get());
}

TEST(SimpleTableTest, EqualCellBordersShareOneContentOfTheTable) {
  TableDoc d;
  SimpleTable* t = MakeTable(d.Body(), 2, 2);
  const auto& manager = t->Grid().BorderManager();
  ASSERT_NE(manager, nullptr);
  const OwnedPropertyValue red(static_cast<double>(0xFFFF0000u)), wide(2.0);
  SimpleTableCell* a = t->FindCell(0, 0);
  SimpleTableCell* b = t->FindCell(1, 0);
  SimpleTableCell* c = t->FindCell(0, 1);
  // The order of these three writes matters. A manager has one border in edit at a time, and
  // starting on another cell commits the one before it. After this, a and b are committed with
  // equal values and c is still in edit.
  ASSERT_TRUE(a->SetProperty(Key::Background, red, 0));
  ASSERT_TRUE(b->SetProperty(Key::Background, red, 0));
  ASSERT_TRUE(c->EnsureBorder().SetProperty(Key::Background, wide, 0));
  ASSERT_NE(a->Grid()->ReadBorder(), nullptr);
  // Compares addresses, not values: two cells with the same red background must point to one
  // shared content.
  EXPECT_EQ(a->Grid()->ReadBorder()->SharedContent(), b->Grid()->ReadBorder()->SharedContent());
  // The value set on c is not counted yet, because c is still the border in edit.
  EXPECT_EQ(manager->InternedCount(), 2u);  // the empty default and red
  // Reading cells (edge resolution, backgrounds) leaves the border in edit
  // where it was, and the reads see each cell's own values.
  const FrugalBoxBorder* in_edit = c->Grid()->ReadBorder();
  EXPECT_EQ(manager->BorderInEdit(), in_edit);
  EXPECT_EQ(a->ConstBorder()->GetSide(kLeft).GetThickness(), 0);
  EXPECT_EQ(t->BackgroundBoxBorder(1, 0)->GetBackground(), 0xFFFF0000u);
  EXPECT_EQ(manager->BorderInEdit(), in_edit);
  // A write to one sharing cell leaves the other as it was.
  b->EnsureBorder().SetSideThickness(kLeft, 40);
  EXPECT_EQ(a->ConstBorder()->GetSideThickness(kLeft), 0);
  EXPECT_EQ(b->ConstBorder()->GetSideThickness(kLeft), 40);
  EXPECT_EQ(c->ConstBorder()->GetBackground(), 2u);
  // A copy of the table interns on the same manager: its cells find the
  // contents the source committed.
  auto* copy = static_cast<SimpleTable*>(t->CopyInto(&d.Body(), 0, kInsertAtPosition, PositionRef(-1)));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Grid().BorderManager(), manager);
  EXPECT_EQ(copy->FindCell(0, 0)->ConstBorder()->GetBackground(), 0xFFFF0000u);
  // Changes another cell of the copy first, so the comparison below shows that cell (0, 0) keeps
  // sharing with the source even after the copy has been edited.
  copy->FindCell(1, 1)->EnsureBorder().SetBackground(3);
  EXPECT_EQ(copy->FindCell(0, 0)->Grid()->ReadBorder()->SharedContent(), a->Grid()->ReadBorder()->SharedContent());
}

TEST(SimpleTableTest, CloneCopiesSettingsMergesAndContent) {
  TableDoc d;
  SimpleTable* t = MakeTable(d.Body(), 3, 3);
  t->MergeCells(t->FindCell(0, 0), TableRange2D{{0, 2}, {0, 2}});
  t->FindCell(2, 2)->SetSpacer(true);
  t->SetRightToLeft(true);
  // Three levels of settings are prepared: the table style with a spacing of 2, a range style, and
  // a style of row 1 with a spacing of 5. The copy must keep them apart, so row 1 reads 5 and row
  // 2, which sets nothing, still reads 2 from the table.
  t->GetTableStyle().SetCellSpacing(2.0);
  t->AddRangeStyle(GridRect{0, 0, 1, 3}).SetIndent(3.0);
  t->GetRow(1)->GetOrCreateRowStyle().SetCellSpacing(5.0);
  SimpleTable* copy = static_cast<SimpleTable*>(t->CopyInto(&d.Body(), 0, kInsertAtPosition, PositionRef(-1)));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Problems(*copy), "");
  // Numbers are handed out in order within a document and the copy is the next table made after t.
  EXPECT_EQ(copy->Number(), t->Number() + 1);
  EXPECT_EQ(RowTexts(*copy), RowTexts(*t));
  EXPECT_EQ(copy->FindCell(1, 1), copy->FindCell(0, 0));
  EXPECT_TRUE(copy->FindCell(2, 2)->IsSpacer());
  EXPECT_TRUE(copy->IsRightToLeft());
  EXPECT_DOUBLE_EQ(copy->GetTableStyle().GetCellSpacing(), 2.0);
  EXPECT_EQ(copy->RangeStyles().GetRangeStyleCount(), 1u);
  EXPECT_DOUBLE_EQ(copy->GetRow(1)->GetRowStyle()->GetCellSpacing(), 5.0);
  EXPECT_DOUBLE_EQ(copy->GetRow(2)->GetRowStyle()->GetCellSpacing(), 2.0);
  // Independent grids: a merge in the copy leaves the source alone.
  copy->MergeCells(copy->FindCell(2, 0), TableRange2D{{2, 1}, {0, 3}});
  EXPECT_NE(t->FindCell(2, 1), t->FindCell(2, 0));
  EXPECT_EQ(Problems(*t), "");
  EXPECT_EQ(Problems(*copy), "");
  EXPECT_EQ(copy->GetMarkerText(), "<<Table::" + std::to_string(copy->Number()) + ">>");
}

TEST(SimpleTableTest, CopiedCellsKeepTheirWidthsAndStyles) {
  // Row 0: a cell spanning columns 0-1 with a preferred width of its own,
  // and a cell with its own paragraph style; row 2 spans columns 1-2.
  TableDoc d;
  SimpleTable* t = MakeTable(d.Body(), 3, 3);
  ASSERT_TRUE(t->MergeCells(t->FindCell(0, 0), TableRange2D{{0, 2}, {0, 1}}));
  ASSERT_TRUE(t->MergeCells(t->FindCell(1, 2), TableRange2D{{1, 2}, {2, 1}}));
  // A cell over several columns cannot store its width in one column, so the grid keeps an entry
  // for the cell itself. Copies need an entry for their own grid cell, or the width would be lost.
  t->Grid().RegisterCellWidth(t->FindCell(0, 0)->Grid(), true, 2, 144.0);
  t->Grid().RegisterCellWidth(t->FindCell(1, 2)->Grid(), true, 1, 40.0);
  SimpleTableCell* styled = t->FindCell(2, 0);
  // A style is reached through the manager and the index in the handle. The edit call gives this
  // cell a style of its own, so the indent of 7.5 does not show up in its neighbours.
  const StyleHandle own = styled->EditChildParagraphStyle();
  own.manager->GetParagraphStyle(own.index)->SetStartIndent(7.5);
  auto start_indent = [](const SimpleTableCell* cell) { return cell->ChildParagraphStyle()->GetStartIndent(); };

  // The whole table, and one row copied to the end (far from its source).
  auto* table_copy = static_cast<SimpleTable*>(t->CopyInto(&d.Body(), 0, kInsertAtPosition, PositionRef(-1)));
  ASSERT_NE(table_copy, nullptr);
  // The table had rows 0-2, so the copy of row 0 becomes row 3 and the next copy, of row 2,
  // becomes row 4. The cases below rely on these two numbers.
  auto* row_copy = static_cast<SimpleTableRow*>(t->GetRow(0)->CopyInto(t, 0, kInsertAtPosition, PositionRef(-1)));
  ASSERT_NE(row_copy, nullptr);
  auto* far_copy = static_cast<SimpleTableRow*>(t->GetRow(2)->CopyInto(t, 0, kInsertAtPosition, PositionRef(-1)));
  ASSERT_NE(far_copy, nullptr);
  EXPECT_EQ(Problems(*t), "");
  struct Case {
    const char* what;
    const SimpleTableCell* cell;
    ColumnWidthRecord width;
  } cases[] = {
      {"table copy, row 0", table_copy->FindCell(0, 0), {2, 144.0}},
      {"table copy, row 2", table_copy->FindCell(1, 2), {1, 40.0}},
      {"row copy of row 0", t->FindCell(0, 3), {2, 144.0}},
      {"row copy of row 2", t->FindCell(1, 4), {1, 40.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.cell, nullptr);
    EXPECT_EQ(c.cell->HorizontalSpan(), 2u);
    EXPECT_EQ(c.cell->GetPreferredWidth(), c.width);
  }
  // Guards against a row copy that points at the source's merged cell instead of getting a cell of
  // its own with the same span.
  EXPECT_NE(t->FindCell(0, 3), t->FindCell(0, 0));
  EXPECT_DOUBLE_EQ(start_indent(table_copy->FindCell(2, 0)), 7.5);
  EXPECT_DOUBLE_EQ(start_indent(t->FindCell(2, 3)), 7.5);
  // Position (1, 0) belongs to the merged cell at (0, 0), which has no indent of its own; the
  // style edited above must not have leaked to it.
  EXPECT_DOUBLE_EQ(start_indent(t->FindCell(1, 0)), 0.0);
  // The copy's style is its own.
  const StyleHandle copied = table_copy->FindCell(2, 0)->EditChildParagraphStyle();
  copied.manager->GetParagraphStyle(copied.index)->SetStartIndent(1.0);
  EXPECT_DOUBLE_EQ(start_indent(styled), 7.5);
  // Dropping the source leaves the copies' widths in place.
  d.Body().RemoveChild(t);
  // Once the source is gone, t and the cells taken from it are dangling pointers, so just the
  // table copy is read from here on.
  EXPECT_EQ(table_copy->FindCell(0, 0)->GetPreferredWidth(), (ColumnWidthRecord{2, 144.0}));
}

TEST(SimpleTableTest, CopiedContentInheritsFromTheCopiedCellsStyle) {
  // The paragraph and its run in cell (1, 0) take their start indent and
  // size from the cell's own paragraph style, as a parent.
  TableDoc d;
  SimpleTable* t = MakeTable(d.Body(), 1, 2);
  SimpleTableCell* cell = t->FindCell(1, 0);
  const StyleHandle own = cell->EditChildParagraphStyle();
  iParagraphStyle* cell_style = own.manager->GetParagraphStyle(own.index);
  cell_style->SetStartIndent(7.5);
  cell_style->SetFontSize(21);
  auto* paragraph = static_cast<SimpleParagraph*>(cell->FirstChild());
  auto* run = static_cast<iTextStyledElement*>(paragraph->FirstChild());
  // Since C++17 the expression left of the call's parentheses is evaluated before the arguments,
  // so the index is read after EditChildParagraphStyle has run and refers to the style in use by
  // then.
  paragraph->EditChildParagraphStyle().manager->GetParagraphStyle(paragraph->ParagraphStyleLink().index)
      ->AddParentStyle(*cell_style, 1, 0);
  const StyleHandle run_link = run->TextStyleLink();
  run_link.manager->GetTextStyle(run_link.index)->AddParentStyle(*cell_style, 1, 0);
  // Confirms the starting point: the paragraph sets no indent itself and gets the 7.5 through the
  // parent link. Otherwise the later comparisons would prove nothing about inheritance.
  ASSERT_DOUBLE_EQ(paragraph->ParagraphStyle()->GetStartIndent(), 7.5);

  struct Case {
    const char* what;
    // The copies are made inside the loop, one per case, and not while the array is built. The row
    // copy therefore lands in t as its last row, which is why it is looked up at NumRows() - 1.
    std::function<SimpleTableCell*()> copy;
  } cases[] = {
      {"table copy",
       [&] {
         auto* c = static_cast<SimpleTable*>(t->CopyInto(&d.Body(), 0, kInsertAtPosition, PositionRef(-1)));
         return c->FindCell(1, 0);
       }},
      {"row copy", [&] {
         t->GetRow(0)->CopyInto(t, 0, kInsertAtPosition, PositionRef(-1));
         return t->FindCell(1, t->NumRows() - 1);
       }},
  };
  const SimpleParagraph* in_table_copy = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimpleTableCell* copy = c.copy();
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, cell);
    // Keeps the paragraph of the first case, the table copy. The paragraph of the row copy lives
    // in t and goes away with it further down.
    if (in_table_copy == nullptr) in_table_copy = static_cast<const SimpleParagraph*>(copy->FirstChild());
    const StyleHandle copied = copy->EditChildParagraphStyle();
    iParagraphStyle* copy_style = copied.manager->GetParagraphStyle(copied.index);
    ASSERT_NE(copy_style, cell_style);
    auto* copy_paragraph = static_cast<SimpleParagraph*>(copy->FirstChild());
    auto* copy_run = static_cast<const iTextStyledElement*>(copy_paragraph->FirstChild());
    // The copy's content follows the copy's style, the source's stays.
    copy_style->SetStartIndent(3);
    copy_style->SetFontSize(9);
    EXPECT_DOUBLE_EQ(copy_paragraph->ParagraphStyle()->GetStartIndent(), 3.0);
    EXPECT_DOUBLE_EQ(copy_run->TextStyle()->GetFontSize(), 9.0);
    EXPECT_DOUBLE_EQ(paragraph->ParagraphStyle()->GetStartIndent(), 7.5);
    EXPECT_DOUBLE_EQ(run->TextStyle()->GetFontSize(), 21.0);
    const iInheritableStyle::Parents parents = const_cast<iParagraphStyle*>(copy_paragraph->ParagraphStyle())->AsInheritable()->GetParents();
    // One parent means the link was redirected. A copy that added the new style next to the old
    // one would have two and would still depend on the source.
    ASSERT_EQ(parents.count, 1u);
    EXPECT_EQ(parents.data[0], copy_style->AsInheritable());
  }
  // The table copy outlives its source.
  d.Body().RemoveChild(t);
  ASSERT_NE(in_table_copy, nullptr);
  EXPECT_DOUBLE_EQ(in_table_copy->ParagraphStyle()->GetStartIndent(), 3.0);
}

// The columns of a row's cells in child order, "d" for the default cell.
std::string CellColumns(SimpleTableRow* row) {
  std::string out;
  // Reports the grid column of each child, followed by a space, so a row whose elements sit in
  // columns 0 and 2 gives "0 2 " with a trailing space.
  for (const iContentElement* e = row->ConstFirstChild(); e != nullptr; e = e->NextElement())
    out += std::to_string(static_cast<const SimpleTableCell*>(e)->GetX()) + " ";
  return out;
}

TEST(SimpleTableTest, RowOperationsPlaceCellsThroughTheGrid) {
  TableDoc d;
  SimpleTable* t = AddTable(d.Body(), kInsertAtPosition, PositionRef(-1));
  SimpleTableRow* row = t->AddRow();
  // A preferred width reaches the column; a growable merge widens by one
  // column at a time.
  SimpleTableCell* first = row->AddCell(2, 72.0);
  EXPECT_EQ(t->ColumnWidth(0), (ColumnWidthRecord{2, 72.0}));
  // The merge starts one column wide at column 1, and each of the two extensions adds the next
  // column: 1, 1-2, 1-3. That makes the range {{1, 3}, {0, 1}} and brings the grid to four
  // columns.
  SimpleTableCell* wide = row->BeginHMergedCell(1, 50.0);
  row->ExtendHMergedCell();
  row->ExtendHMergedCell();
  EXPECT_EQ(wide->GetRange2D(), (TableRange2D{{1, 3}, {0, 1}}));
  EXPECT_EQ(wide->GetPreferredWidth(), (ColumnWidthRecord{1, 50.0}));
  EXPECT_EQ(t->NumColumns(), 4u);
  EXPECT_EQ(Problems(*t), "");
  // A row with nothing to extend refuses.
  SimpleTableRow* empty = t->AddRow();
  EXPECT_THROW(empty->ExtendHMergedCell(), LayoutAssertException);

  // Default cells pad a row; asking for a padded column makes it real.
  SimpleTableRow* padded = t->AddRow();
  padded->AddCell();
  // Fills up to a total of three cells, so it adds two default cells after the one real cell.
  padded->PadToColumns(3);
  EXPECT_EQ(padded->NumCells(), 3u);
  EXPECT_TRUE(padded->FindCell(2)->IsDefaultCell());
  // Default cells are not made per position: the call returns the table's one shared default cell,
  // although the row's count still goes up by one.
  EXPECT_EQ(padded->AddDefaultCell(3), t->GetDefaultCell());
  EXPECT_EQ(padded->NumCells(), 4u);
  // GetCell and FindCell differ on a padded column. FindCell reports the default cell as it is,
  // while GetCell replaces it with a real cell, which changes the row. Later lookups of column 2
  // then give the new cell, and columns 1 and 3 stay default.
  SimpleTableCell* own = padded->GetCell(2);
  ASSERT_NE(own, nullptr);
  EXPECT_FALSE(own->IsDefaultCell());
  EXPECT_EQ(padded->FindCell(2), own);
  EXPECT_EQ(CellColumns(padded), "0 2 ");
  EXPECT_EQ(Problems(*t), "");

  // Insertion by mode and reference: before a cell it takes its column.
  SimpleTableRow* full = t->AddRow();
  SimpleTableCell* c0 = full->AddCell();
  SimpleTableCell* c1 = full->AddCell();
  struct Case {
    const char* what;
    Int32 mode;
    // The reference is an element for the relative modes and an encoded position for
    // kInsertAtPosition. An element is cast to iContentElement before it becomes a void pointer,
    // because void* can be turned back only into the type that went in.
    const void* reference;
    Int32 column;
  } cases[] = {
      {"before the cell in column 1", kInsertBefore, static_cast<const iContentElement*>(c1), 1},
      {"at child position 0", kInsertAtPosition, PositionRef(0), 0},
      {"after the last child", kInsertAfter, nullptr, -1},
  };
  // The cases run on the same row and shift its cells. c0 and c1 start in columns 0 and 1; the
  // first insertion moves c1 to 2; the second moves c0 to 1 and c1 to 3; the third adds column 4
  // and moves nothing.
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Looked up here and not in the array, since the last child is known only after the earlier
    // insertions.
    if (c.mode == kInsertAfter) c.reference = full->LastChild();
    const UInt32 cells = full->NumCells();
    SimpleTableCell* made = full->InsertCell(c.mode, c.reference, 2, 10.0);
    ASSERT_NE(made, nullptr);
    // A column of -1 stands for "directly after the existing cells", which is the cell count from
    // before the insertion.
    EXPECT_EQ(made->GetX(), c.column < 0 ? static_cast<Int32>(cells) : c.column);
    EXPECT_EQ(full->NumCells(), cells + 1);
    EXPECT_EQ(Problems(*t), "");
  }
  EXPECT_EQ(c0->GetX(), 1);
  EXPECT_EQ(c1->GetX(), 3);
  EXPECT_EQ(CellColumns(full), "0 1 2 3 4 ");
  EXPECT_EQ(first->GetRowElement(), row);
}

TEST(SimpleTableTest, CellOperationsMergeResizeAndRegisterWidths) {
  TableDoc d;
  SimpleTable* t = MakeTable(d.Body(), 3, 3);
  // Widths: into the column for a one-column cell, as its own entry for a
  // wider one.
  t->FindCell(2, 2)->SetPreferredWidth(2, 30.0);
  EXPECT_EQ(t->ColumnWidth(2), (ColumnWidthRecord{2, 30.0}));
  ASSERT_TRUE(t->FindCell(0, 0)->MergeWithCell(*t->FindCell(1, 0)));
  SimpleTableCell* merged = t->FindCell(0, 0);
  // The cell now spans two columns, so the width goes to its own entry. Column 0 keeps kind 0, the
  // unset state.
  merged->SetPreferredWidth(1, 60.0);
  EXPECT_EQ(merged->GetPreferredWidth(), (ColumnWidthRecord{1, 60.0}));
  EXPECT_EQ(t->ColumnWidth(0).kind, 0);
  // Merging with a cell takes the smallest range over both.
  ASSERT_TRUE(t->FindCell(1, 1)->MergeWithCell(*t->FindCell(2, 2)));
  EXPECT_EQ(t->FindCell(1, 1)->GetRange2D(), (TableRange2D{{1, 2}, {1, 2}}));
  // A range whose top edge cuts the merged cell is refused unchanged.
  EXPECT_FALSE(t->FindCell(0, 2)->MergeWithRange(TableRange2D{{0, 3}, {2, 1}}));
  EXPECT_EQ(t->FindCell(0, 2)->GetRange2D(), (TableRange2D{{0, 1}, {2, 1}}));
  EXPECT_EQ(t->FindCell(1, 1)->GetRange2D(), (TableRange2D{{1, 2}, {1, 2}}));
  // Column 0, rows 1-2, touches the merge in columns 1-2 without cutting it, so this range is
  // accepted.
  EXPECT_TRUE(t->FindCell(0, 1)->MergeWithRange(TableRange2D{{0, 1}, {1, 2}}));
  EXPECT_EQ(t->FindCell(0, 2), t->FindCell(0, 1));
  EXPECT_EQ(Problems(*t), "");
  // A range is a resize when it starts at the cell.
  t->FindCell(1, 1)->SetRange(TableRange2D{{1, 2}, {1, 2}});
  EXPECT_EQ(t->FindCell(1, 1)->HorizontalSpan(), 1u);
  EXPECT_EQ(t->FindCell(2, 2)->HorizontalSpan(), 1u);
  try {
    // Starts at column 0 while the cell is in column 1, so the range cannot be a resize of this
    // cell and is refused with the message below.
    t->FindCell(1, 1)->SetRange(TableRange2D{{0, 2}, {1, 1}});
    ADD_FAILURE() << "no exception";
  } catch (const LayoutAssertException& e) {
    EXPECT_STREQ(e.GetMessage(), "cell/range mismatch");
  }
  EXPECT_EQ(Problems(*t), "");
  // Closing an open vertical merge from the cell.
  SimpleTableCell* open = t->AddRow()->BeginVMergedCell(1);
  t->AddRow();
  t->AddRow();
  open->FinalizeVMerge();
  EXPECT_EQ(open->VerticalSpan(), 3u);
  t->AddRow();
  EXPECT_EQ(open->VerticalSpan(), 3u);
  EXPECT_EQ(open->GetRowElement(), t->GetRow(3));
  EXPECT_EQ(Problems(*t), "");
}

TEST(SimpleTableTest, OneLevelCopyTakesTheRowsWithoutTheirCells) {
  TableDoc d;
  SimpleTable* t = MakeTable(d.Body(), 3, 2);
  // The height, flag and style sit on the rows and not on cells, so a copy that keeps rows but
  // drops cells still has to carry them.
  t->GetRow(1)->SetHeight(30);
  t->GetRow(1)->SetRowFlag(SimpleTableRow::kCantSplitFlag);
  t->GetRow(2)->GetOrCreateRowStyle().SetCellSpacing(4.0);
  struct Case {
    UInt32 flags;
    UInt32 rows;
    std::vector<std::string> texts;
  } cases[] = {
      {0, 3, {"[r0c0][r0c1]", "[r1c0][r1c1]", "[r2c0][r2c1]"}},
      {CopyFlags::kOneLevel, 3, {"", "", ""}},
      {CopyFlags::kNoChildren, 0, {}},
      {CopyFlags::kNoChildren | CopyFlags::kOneLevel, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    // kOneLevel keeps the rows and drops their cells; kNoChildren drops the rows too and wins when
    // both are set. The two columns belong to the table itself and survive in all four cases.
    auto* copy = static_cast<SimpleTable*>(t->CopyInto(&d.Body(), c.flags, kInsertAtPosition, PositionRef(-1)));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Problems(*copy), "");
    EXPECT_EQ(copy->NumColumns(), 2u);
    ASSERT_EQ(copy->NumRows(), c.rows);
    EXPECT_EQ(RowTexts(*copy), c.texts);
    // Without rows there is nothing for the GetRow calls below to return.
    if (c.rows == 0) continue;
    EXPECT_DOUBLE_EQ(copy->GetRow(1)->GetHeight(), 30);
    EXPECT_TRUE(copy->GetRow(1)->HasRowFlag(SimpleTableRow::kCantSplitFlag));
    EXPECT_DOUBLE_EQ(copy->GetRow(2)->GetRowStyle()->GetCellSpacing(), 4.0);
    // Cells can be added to the copied rows.
    ASSERT_NE(copy->GetRow(0)->AddCell(), nullptr);
    EXPECT_EQ(Problems(*copy), "");
  }
}

TEST(SimpleTableTest, CellsTakeNoTransformation) {
  TableDoc d;
  SimpleTable* t = MakeTable(d.Body(), 1, 1);
  SimpleTableCell* cell = t->FindCell(0, 0);
  // The call must return an object that can be chained on even though a cell keeps no
  // transformation. What is written to it has no lasting effect.
  cell->GetOrCreateTransformation().Rotate(90).SetDepthLevel(3, false);
  EXPECT_EQ(cell->Transformation(), nullptr);
  EXPECT_EQ(static_cast<const SimpleTableCell*>(cell)->Transformation(), nullptr);
  // A plain box keeps one.
  SimpleBox* box = d.Body().AddChild<SimpleBox>(kInsertAtPosition, PositionRef(-1));
  box->GetOrCreateTransformation().Rotate(90);
  EXPECT_NE(box->Transformation(), nullptr);
  cell->RemoveTransformation();
  // The depth level of 3 set above must not come back, so the object returned for a cell reads as
  // a fresh one.
  EXPECT_EQ(cell->GetOrCreateTransformation().GetDepthLevel(), 0.0);
  EXPECT_EQ(Problems(*t), "");
}

TEST(SimpleTableTest, EachDocumentNumbersItsOwnTables) {
  // Makes tables one at a time and joins their marker texts, so the expected string shows both the
  // numbers and their order.
  auto numbers = [](TableDoc& d, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += MakeTable(d.Body(), 1, 1)->GetMarkerText();
    return out;
  };
  TableDoc a, b;
  EXPECT_EQ(numbers(a, 2), "<<Table::0>><<Table::1>>");
  EXPECT_EQ(numbers(b, 1), "<<Table::0>>");
  // Document a goes on at 2 although b made a table in between, so the counter belongs to the
  // document and is not shared.
  EXPECT_EQ(numbers(a, 1), "<<Table::2>>");
  // A document made where an earlier one lived starts again from 0.
  std::optional<TableDoc> reused;
  // An optional keeps its value inside itself, so the second emplace builds the new document at
  // the same address. Numbers remembered by document address would go on at 3 here instead of
  // starting at 0.
  reused.emplace();
  const void* place = &*reused;
  EXPECT_EQ(numbers(*reused, 3), "<<Table::0>><<Table::1>><<Table::2>>");
  reused.reset();
  reused.emplace();
  // Without the same address the test would say nothing about reuse, hence the assertion.
  ASSERT_EQ(static_cast<const void*>(&*reused), place);
  EXPECT_EQ(numbers(*reused, 1), "<<Table::0>>");
}

TEST(SimpleTableTest, DeepNestingIsRefusedCleanly) {
  TableDoc d;
  iContentNode* parent = &d.Body();
  SimpleTable* outer = nullptr;
  // Puts a table in the only cell of the one before it, 500 levels deep. Building works since each
  // step adds to one node; it is the recursive walks over the finished tree that need a limit, or
  // they could exhaust the stack.
  for (int depth = 0; depth < 500; ++depth) {
    SimpleTable* t = AddTable(*parent, kInsertAtPosition, PositionRef(-1));
    if (outer == nullptr) outer = t;
    parent = t->AddRow()->AddCell();
  }
  test::RecordingTreeSerializer s;
  // Serializing and copying report the depth with an exception, while CheckElement returns false
  // with a message, because its job is to collect problems.
  EXPECT_THROW(outer->Serialize(s, 0), LayoutException);
  ValidationMessages messages;
  EXPECT_FALSE(outer->CheckElement(&messages));
  EXPECT_NE(messages.Joined().find("nested too deeply"), std::string::npos);
  EXPECT_THROW(outer->CopyInto(&d.Body(), 0, kInsertAtPosition, PositionRef(-1)), LayoutException);
}

TEST(SimpleTableTest, BackgroundsComeFromTheCellOrForDefaultCellsFromRangeStyles) {
  TableDoc d;
  SimpleTable* t = MakeTable(d.Body(), 2, 2);
  t->SetNumColumns(3);  // column 2 holds the default cell
  t->AddRangeStyle(GridRect{1, 0, 2, 2}).MutableBorders().SetBackground(0x80FF0000u);
  UInt32 color = 0;
  const Gradient* gradient = nullptr;
  const ImageRecord* image = nullptr;
  // Position (2, 1) has no cell of its own, so the colour comes from the range style. The three
  // output arguments receive the background found.
  EXPECT_TRUE(t->HasBackground(2, 1, color, gradient, image));
  EXPECT_EQ(color, 0x80FF0000u);
  // A cell of its own takes nothing from the range styles.
  EXPECT_FALSE(t->HasBackground(1, 1, color, gradient, image));
  // Its own background counts when its alpha is not 0.
  t->FindCell(1, 1)->SetBackgroundColor(0x00FFFFFFu);
  EXPECT_FALSE(t->HasBackground(1, 1, color, gradient, image));
  t->FindCell(1, 1)->SetBackgroundColor(0xFF00FF00u);
  EXPECT_TRUE(t->HasBackground(1, 1, color, gradient, image));
  EXPECT_EQ(color, 0xFF00FF00u);
  EXPECT_FALSE(t->HasBackground(0, 0, color, gradient, image));
  // Column 5 lies outside the three columns; the lookup answers false and does not throw.
  EXPECT_FALSE(t->HasBackground(5, 0, color, gradient, image));
}

TEST(SimpleTableTest, TemplateDirectivesFillTheCellElements) {
  TableDoc d;
  SimpleTable* t = MakeTable(d.Body(), 3, 2);
  // The fill decides what of the cell's content stays; this one keeps none.
  const TemplateElementFill fill = [](SimpleTableCell& cell, const Common::WorkerVar& value) {
    cell.ClearChildren();
    // A cell value is either a plain string or a dictionary whose "text" item holds the string.
    // Other kinds leave the text empty, and the cell then gets a paragraph with empty text.
    std::string text = value.GetKind() == Common::WorkerVar::kString ? value.GetString() : "";
    if (value.AsDict() && value.HasKey("text")) text = value.GetDictItem("text").GetString();
    AddParagraph(cell, kInsertAtPosition, PositionRef(-1))
        ->AppendText(StringRef(text.data(), static_cast<UInt32>(text.size())));
  };
  auto json = [](const char* text) {
    Int32 error = 0;
    return Common::WorkerVar::FromJson(StringRef(text), &error);
  };
  // A bad span throws and leaves the elements as they were.
  const std::vector<std::string> before = RowTexts(*t);
  EXPECT_THROW(InsertTemplateRows(*t, 1, json(R"([[{"text": "x", "col_span": -1}, "y"]])"), fill), TemplateException);
  EXPECT_EQ(RowTexts(*t), before);
  EXPECT_EQ(Problems(*t), "");
  // Puts two rows in at index 1, so the former row 1 is replaced in the expected list by nothing
  // of its own text.
  InsertTemplateRows(*t, 1, json(R"([["a", "b"], [{"text": "c", "col_span": "2"}]])"), fill);
  EXPECT_EQ(Problems(*t), "");
  EXPECT_EQ(RowTexts(*t), (std::vector<std::string>{"[r0c0][r0c1]", "[a][b]", "[c]", "[r2c0][r2c1]"}));
  EXPECT_EQ(t->FindCell(1, 2), t->FindCell(0, 2));
  // Starts at row 3, column 1. The former row 2 was pushed to index 3 by the inserted rows, so "z"
  // replaces "r2c1" and the cell to its left is untouched.
  FillTableCells(*t, 3, 1, json(R"([["z"]])"), fill);
  EXPECT_EQ(RowTexts(*t).back(), "[r2c0][z]");
  EXPECT_EQ(Problems(*t), "");
}

TEST(SimpleTableTest, CellNeighboursMergeChecksAndFormatCopies) {
  // Row 0: A over columns 0-1, B; row 1: C, D, E.
  TableDoc d;
  SimpleTable* t = MakeTable(d.Body(), 2, 3);
  ASSERT_TRUE(t->MergeCells(t->FindCell(0, 0), TableRange2D{{0, 2}, {0, 1}}));
  SimpleTableCell* a = t->FindCell(0, 0);
  SimpleTableCell* b = t->FindCell(2, 0);
  SimpleTableCell* c = t->FindCell(0, 1);
  SimpleTableCell* dd = t->FindCell(1, 1);
  SimpleTableCell* e = t->FindCell(2, 1);
  struct Covering {
    const char* what;
    SimpleTableCell* cell;
    UInt8 side;
    bool rtl;
    SimpleTableCell* expected;
  } covering[] = {
      {"C only covers part of A's columns", a, kDown, false, nullptr},
      {"A covers C's column", c, kUp, false, a},
      {"the covered position left of B is A's", b, kLeft, false, a},
      {"right to left, B's left is past the table", b, kLeft, true, nullptr},
      {"right to left, C's right is past the start", c, kRight, true, nullptr},
      {"right to left, B's right is the covered position of A", b, kRight, true, a},
      {"right to left, A's left is past its two columns", a, kLeft, true, b},
      {"right to left, D's right is C", dd, kRight, true, c},
      {"right to left, D's left is E", dd, kLeft, true, e},
      {"above the first row", a, kUp, false, nullptr},
  };
  // CoveringNeighbour gives a cell only if it covers the whole side asked about. C lies under just
  // one of A's two columns, so A has none below, while A spans all of C's top side. Right to left,
  // the left side looks toward higher columns: A ends at column 1, so its left neighbour is B in
  // column 2.
  for (const Covering& k : covering) {
    SCOPED_TRACE(k.what);
    // The direction is set for each case because it belongs to the table, and the cell's answer
    // for left and right depends on it.
    t->SetRightToLeft(k.rtl);
    EXPECT_EQ(k.cell->CoveringNeighbour(k.side), k.expected);
  }
  t->SetRightToLeft(true);
  EXPECT_EQ(c->Neighbours(kLeft), (std::vector<SimpleTableCell*>{dd}));
  EXPECT_TRUE(e->Neighbours(kLeft).empty());
  t->SetRightToLeft(false);
  EXPECT_EQ(c->Neighbours(kRight), (std::vector<SimpleTableCell*>{dd}));
  // Neighbours lists the cells along the side, so here it returns both C and D, in column order,
  // where CoveringNeighbour returns null.
  EXPECT_EQ(a->Neighbours(kDown), (std::vector<SimpleTableCell*>{c, dd}));
  EXPECT_EQ(dd->Neighbours(kUp), (std::vector<SimpleTableCell*>{a}));
  EXPECT_TRUE(a->Neighbours(kUp).empty());

  // Serves as the reference for the refused merges below, after which the rows must read the same.
  const std::vector<std::string> before = RowTexts(*t);
  struct Merge {
    SimpleTableCell* cell;
    UInt8 side;
    const char* message;
    const char* condition;
  } merges[] = {
      {e, kRight, "Invalid cell merge: target is outside the table", "other"},
      {c, kUp, "Invalid cell merge: target has a different size",
       "range.Index() == other_range.Index() && range.Size() == other_range.Size()"},
      {dd, kRight, "Not implemented! Control flow should not come here",
       "(!\"Not implemented! Control flow should not come here\")"},
  };
  for (const Merge& m : merges) {
    SCOPED_TRACE(m.message);
    try {
      m.cell->MergeWithNeighbour(m.side);
      ADD_FAILURE() << "no exception";
    } catch (const LayoutAssertException& x) {
      // Both the readable message and the text of the failed condition are looked for in what(),
      // so rewording either one in the code breaks this test.
      EXPECT_NE(std::string(x.what()).find(m.message), std::string::npos) << x.what();
      EXPECT_NE(std::string(x.what()).find(m.condition), std::string::npos) << x.what();
    }
  }
  // The checks change nothing.
  EXPECT_EQ(RowTexts(*t), before);

  // The format goes over; NoWrap, the hidden sides and the content stay.
  a->SetInnerPadding(kLeft, 7);
  a->SetClipping(false);
  a->SetTextDirection(1);
  a->SetNoWrap(true);
  a->SetSideHidden(kUp, true);
  a->EnsureBorder().SetSideThickness(kDown, 120);
  // The cell it is called on receives the format and the argument gives it. Padding, clipping,
  // text direction and border go over, while the text "r1c2" stays.
  e->CopyCellFormat(*a);
  EXPECT_EQ(e->GetInnerPadding(kLeft), 7);
  EXPECT_FALSE(e->GetClipping());
  EXPECT_EQ(e->GetTextDirection(), 1);
  EXPECT_FALSE(e->GetNoWrap());
  EXPECT_FALSE(e->IsSideHidden(kUp));
  ASSERT_NE(e->ConstBorder(), nullptr);
  EXPECT_EQ(e->ConstBorder()->GetSideThickness(kDown), 120);
  EXPECT_EQ(TextOf(e), "r1c2");
  // A cell of another table brings that table's paragraph style to this
  // cell's table.
  SimpleTable* other = MakeTable(d.Body(), 1, 1);
  {
    // The style is set on the other table and not on its cell, so it can reach this table only
    // through the part of CopyCellFormat that looks at the source cell's table.
    const StyleHandle h = other->EditChildParagraphStyle();
    ASSERT_FALSE(h.IsEmpty());
    h.manager->GetParagraphStyle(h.index)->SetBold(true);
  }
  e->CopyCellFormat(*other->FindCell(0, 0));
  ASSERT_NE(t->ChildParagraphStyle(), nullptr);
  EXPECT_TRUE(t->ChildParagraphStyle()->GetBold());
}

// A copy of the table, deep or without children, takes the padding but
// leaves the header column off; a deep copy keeps its rows' own styles and
// the preferred widths of its spanning cells.
TEST(SimpleTableTest, CopiesTakeThePaddingButNotTheHeaderColumn) {
  TableDoc d;
  SimpleTable* source = MakeTable(d.Body(), 2, 3);
  ASSERT_TRUE(source->MergeCells(source->FindCell(0, 0), TableRange2D{{0, 2}, {0, 1}}));
  // The spanning cell's width is stored in the grid by cell, apart from the column widths, so a
  // deep copy has to take it over separately.
  source->Grid().RegisterCellWidth(source->FindCell(0, 0)->Grid(), true, 2, 144.0);
  source->GetRow(1)->GetOrCreateRowStyle().SetCellSpacing(5.0);
  source->SetHeaderColumn(true);
  // GetPadding is changed through a local value and takes effect when it is set back; the sides
  // not touched here keep what they had.
  PaddingX4 padding = source->GetPadding();
  padding.left = 9;
  padding.down = 4;
  source->SetPadding(padding);
  struct Case {
    const char* what;
    UInt32 flags;
    UInt32 rows;
  } cases[] = {{"deep", 0, 2}, {"without children", CopyFlags::kNoChildren, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* copy = static_cast<SimpleTable*>(source->CopyInto(&d.Body(), c.flags, kInsertAtPosition, PositionRef(-1)));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->NumColumns(), 3u);
    EXPECT_EQ(copy->NumRows(), c.rows);
    EXPECT_TRUE(copy->GetPadding() == source->GetPadding());
    EXPECT_FALSE(copy->GetHeaderColumn());
    EXPECT_EQ(Problems(*copy), "");
    if (c.rows == 0) continue;
    // The copy says TD where the source says TH for the same position. The header column setting
    // is what makes the source's cell a header, so the label shows that the copy has left it off.
    EXPECT_EQ(copy->FindCell(0, 0)->GetDumpLabel(""), "<<TD::[0,0]>>{cs:2,rs:1}");
    EXPECT_EQ(copy->FindCell(0, 0)->GetPreferredWidth(), (ColumnWidthRecord{2, 144.0}));
    EXPECT_DOUBLE_EQ(copy->GetRow(1)->GetRowStyle()->GetCellSpacing(), 5.0);
  }
  EXPECT_EQ(source->FindCell(0, 0)->GetDumpLabel(""), "<<TH::[0,0]>>{cs:2,rs:1}");
}

TEST(SimpleTableTest, PropertyAndLayoutCopiesLeaveTheHeaderColumnPaddingAndRows) {
  TableDoc d;
  SimpleTable* source = MakeTable(d.Body(), 2, 4);
  source->SetRightToLeft(true);
  source->SetAutoFit(true);
  source->SetSpaceBefore(6);
  source->SetDefaultRowHeight(14);
  source->GetTableStyle().SetCellSpacing(2.0);
  source->AddRangeStyle(GridRect{0, 0, 1, 2}).SetIndent(3.0);
  source->SetHeaderColumn(true);
  PaddingX4 padding = source->GetPadding();
  padding.left = 9;
  source->SetPadding(padding);
  struct Case {
    bool layout;
    UInt32 rows;
  } cases[] = {{false, 0}, {true, 2}};
  // Both calls fill an empty table from the same source. CopyTableProperties takes the settings
  // and the column count and leaves the table without rows; CopyTableLayout also makes the
  // source's two rows.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout ? "layout" : "properties");
    SimpleTable* t = AddTable(d.Body(), kInsertAtPosition, PositionRef(-1));
    if (c.layout) t->CopyTableLayout(*source);
    else t->CopyTableProperties(*source);
    EXPECT_EQ(t->NumColumns(), 4u);
    EXPECT_EQ(t->NumRows(), c.rows);
    EXPECT_TRUE(t->IsRightToLeft());
    EXPECT_TRUE(t->GetAutoFit());
    EXPECT_DOUBLE_EQ(t->GetSpaceBefore(), 6);
    EXPECT_DOUBLE_EQ(t->GetDefaultRowHeight(), 14);
    EXPECT_DOUBLE_EQ(t->GetTableStyle().GetCellSpacing(), 2.0);
    EXPECT_EQ(t->RangeStyles().GetRangeStyleCount(), 1u);
    EXPECT_FALSE(t->GetHeaderColumn());
    EXPECT_FALSE(t->GetPadding() == source->GetPadding());
    // The rows a layout copy makes hold default cells only.
    if (c.rows > 0) EXPECT_TRUE(t->FindCell(3, 1) == nullptr || t->FindCell(3, 1)->IsDefaultCell());
    EXPECT_EQ(Problems(*t), "");
  }
  // A row takes over another's cell count as default cells, and the border
  // of its style.
  SimpleTable* other = MakeTable(d.Body(), 2, 1);
  // Source row 1 has no border set, so the first copy leaves the style without borders. The second
  // copy, from row 0 with its 24 on the upper side, goes to the same row and must replace that
  // state.
  other->GetRow(1)->CopyLayoutFrom(*source->GetRow(1));
  EXPECT_EQ(other->GetRow(1)->GetRowStyle()->GetBorders(), nullptr);
  source->GetRow(0)->GetOrCreateRowStyle().MutableBorder(kUp).SetThickness(24);
  other->GetRow(1)->CopyLayoutFrom(*source->GetRow(0));
  // The copy makes the whole grid four columns wide, but row 0 keeps its own count of one cell.
  EXPECT_EQ(other->NumColumns(), 4u);
  EXPECT_EQ(other->GetRow(1)->NumCells(), 4u);
  EXPECT_EQ(other->GetRow(0)->NumCells(), 1u);
  ASSERT_NE(other->GetRow(1)->GetRowStyle()->GetBorder(kUp), nullptr);
  EXPECT_EQ(other->GetRow(1)->GetRowStyle()->GetBorder(kUp)->GetThickness(), 24);
  EXPECT_EQ(Problems(*other), "");
}

TEST(SimpleTableTest, CellSizesLiveInTheTable) {
  TableDoc d;
  SimpleTable* t = MakeTable(d.Body(), 5, 3);
  t->SetDefaultRowHeight(12);
  t->SetDefaultColumnWidth(72);
  t->GetRow(2)->SetHeight(10);
  t->GetRow(4)->SetHeight(14);
  // Column 0, rows 2-4. Row 3 has no height of its own, which makes the merged cell's height a sum
  // of set and default values.
  ASSERT_TRUE(t->MergeCells(t->FindCell(0, 2), TableRange2D{{0, 1}, {2, 3}}));
  t->SetColumnWidth(1, ColumnWidthRecord{1, 50.0});
  struct Height {
    const char* what;
    UInt32 x, y;
    double points;
  } heights[] = {
      {"rows 2-4: 10 + default 12 + 14", 0, 2, 36},
      {"a one-row cell takes its row's height", 1, 2, 10},
      {"an unset row gives the table's default", 1, 3, 12},
  };
  for (const Height& h : heights) {
    SCOPED_TRACE(h.what);
    EXPECT_DOUBLE_EQ(t->FindCell(h.x, h.y)->GetHeight(), h.points);
  }
  // A width record of another kind than 2 leaves the table's default.
  EXPECT_DOUBLE_EQ(t->FindCell(1, 0)->GetWidth(), 72);
  SimpleTableCell* c = t->FindCell(2, 0);
  // For a one-column cell the width belongs to its column, so this writes a record of kind 2 to
  // column 2 and changes the width of the other cells there.
  c->SetWidth(30);
  EXPECT_TRUE(t->ColumnWidth(2) == (ColumnWidthRecord{2, 30.0}));
  EXPECT_DOUBLE_EQ(c->GetWidth(), 30);
  // Setting a height writes the first row's height only.
  t->FindCell(0, 2)->SetHeight(20);
  EXPECT_DOUBLE_EQ(t->RowHeight(2), 20);
  EXPECT_DOUBLE_EQ(t->RowHeight(3), 12);
  // Row 2 now has 20 and the others are unchanged: 20 + 12 + 14 = 46, not the 20 that was passed
  // in.
  EXPECT_DOUBLE_EQ(t->FindCell(0, 2)->GetHeight(), 46);
  // Distributed heights reach the merged cell; a run past the rows is
  // refused before anything changes.
  t->DistributeRows(2, 3, 10.0);
  EXPECT_DOUBLE_EQ(t->FindCell(0, 2)->GetHeight(), 10.0);
  // 10 points are 400 units of 0.025, which three rows cannot share evenly. Rows 3 and 4 get 134
  // and 133 units, leaving 133 for row 2, so the sum is 400 again and no unit is lost to rounding.
  EXPECT_DOUBLE_EQ(t->RowHeight(3), 134 * 0.025);
  // Rows 4 and 5 are asked for but the table ends at row 4. Row 4 still having its 133 units shows
  // that the range was tested before the first write.
  EXPECT_THROW(t->DistributeRows(4, 2, 1.0), LayoutAssertException);
  EXPECT_DOUBLE_EQ(t->RowHeight(4), 133 * 0.025);
  t->DistributeColumns(1, 2, 100.0);
  EXPECT_DOUBLE_EQ(t->FindCell(1, 0)->GetWidth(), 50.0);
  // The default cell reads the table's defaults and keeps its own settings.
  SimpleTableCell* def = t->GetDefaultCell();
  EXPECT_DOUBLE_EQ(def->GetWidth(), 72);
  EXPECT_DOUBLE_EQ(def->GetHeight(), 12);
  // The default cell stands for many positions at once, so its width must not be written to a
  // column. Column 0 still has an empty record afterwards.
  def->SetWidth(5);
  EXPECT_TRUE(t->ColumnWidth(0) == (ColumnWidthRecord{}));
  // A cell grows with its content by default, and says so only when that
  // changes.
  EXPECT_EQ(c->GetVerticalScalability(), 9);
  test::RecordingTreeSerializer plain;
  // The key is left out while the value is the default of 9. The second recording, made after the
  // change to 1, contains it.
  c->Serialize(plain, 0);
  EXPECT_EQ(plain.Text().find("VerticalScalability"), std::string::npos) << plain.Text();
  c->SetVerticalScalability(1);
  test::RecordingTreeSerializer changed;
  c->Serialize(changed, 0);
  EXPECT_NE(changed.Text().find("Int32 VerticalScalability=1"), std::string::npos) << changed.Text();
  EXPECT_EQ(Problems(*t), "");
}

TEST(SimpleTableTest, RowCopiedWithinItsTableKeepsItsGridEntries) {
  // Column 0 merged over rows 0-1; each case copies one row of a fresh
  // table to a place and looks at the merge afterwards.
  struct Case {
    const char* what;
    UInt32 source;
    Int32 mode;
    UInt32 after_or_at;
    UInt32 merged_rows;  // rows the merged cell covers afterwards
    std::vector<std::string> texts;
  } cases[] = {
      {"right below the merge's last row: the merge grows", 1, kInsertAfter, 1, 3,
       {"[r0c0][r0c1]", "[r1c1]", "[r1c1]", "[r2c0][r2c1]"}},
      {"to the end: the copy has the source's own cell", 2, kInsertAtPosition, 3, 2,
       {"[r0c0][r0c1]", "[r1c1]", "[r2c0][r2c1]", "[r2c0][r2c1]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TableDoc d;
    SimpleTable* t = MakeTable(d.Body(), 3, 2);
    ASSERT_TRUE(t->MergeCells(t->FindCell(0, 0), TableRange2D{{0, 1}, {0, 2}}));
    SimpleTableRow* source = t->GetRow(c.source);
    source->SetHeight(20);
    source->SetRowFlag(SimpleTableRow::kHeaderFlag);
    source->GetOrCreateRowStyle().SetCellSpacing(4.0);
    // The mode decides what the reference is: the row element to insert after, or an encoded
    // index. Both branches have to end up as the same pointer type.
    const void* reference = c.mode == kInsertAfter ? static_cast<const iContentElement*>(t->GetRow(c.after_or_at))
                                                   : PositionRef(static_cast<Int32>(c.after_or_at));
    auto* copy = static_cast<SimpleTableRow*>(source->CopyInto(t, 0, c.mode, reference));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(t->NumRows(), 4u);
    // Inserting after a row puts the copy one index further; inserting at a position gives that
    // index itself.
    EXPECT_EQ(t->GetRow(c.after_or_at + (c.mode == kInsertAfter ? 1 : 0)), copy);
    EXPECT_DOUBLE_EQ(copy->GetHeight(), 20);
    EXPECT_TRUE(copy->HasRowFlag(SimpleTableRow::kHeaderFlag));
    EXPECT_DOUBLE_EQ(copy->GetRowStyle()->GetCellSpacing(), 4.0);
    // Row 1 is covered by the merge in column 0. Its copy lands directly below the merge and is
    // covered too, so the span goes from 2 to 3. In the other case the copy is of row 2, which has
    // its own cell there, and the merge stays at 2.
    EXPECT_EQ(t->FindCell(0, 0)->VerticalSpan(), c.merged_rows);
    EXPECT_EQ(RowTexts(*t), c.texts);
    EXPECT_EQ(Problems(*t), "");
  }
}

TEST(SimpleTableTest, RowMovedToAnotherTableTakesItsGridDataAlong) {
  // Source S: 3 x 2, column 0 merged over rows 0-1. Target T: 2 x 3, with
  // columns 0 and 2 each merged over rows 0-1. One row of S moves into T.
  struct Case {
    const char* what;
    UInt32 row;       // the row of S that moves
    Int32 after;      // the row of T it goes after (-1: to the front)
    std::vector<std::string> source, target;
    UInt32 spans[2];  // rows that T's merges in columns 0 and 2 cover
  } cases[] = {
      {"to the end", 2, 1, {"[sr0c0][sr0c1]", "[sr1c1]"},
       {"[tr0c0][tr0c1][tr0c2]", "[tr1c1]", "[sr2c0][sr2c1]"}, {2, 2}},
      {"the row that starts the merge, to the front: one row high, its merge stays behind as default cells", 0, -1,
       {"[sr1c1]", "[sr2c0][sr2c1]"}, {"[sr0c0][sr0c1]", "[tr0c0][tr0c1][tr0c2]", "[tr1c1]"}, {2, 2}},
      {"into T's merges: the one it brings a cell for ends above it, the other runs through", 2, 0,
       {"[sr0c0][sr0c1]", "[sr1c1]"}, {"[tr0c0][tr0c1][tr0c2]", "[sr2c0][sr2c1]", "[tr1c1]"}, {1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TableDoc d;
    SimpleTable* s = MakeTable(d.Body(), 3, 2, "s");
    SimpleTable* t = MakeTable(d.Body(), 2, 3, "t");
    ASSERT_TRUE(s->MergeCells(s->FindCell(0, 0), TableRange2D{{0, 1}, {0, 2}}));
    ASSERT_TRUE(t->MergeCells(t->FindCell(0, 0), TableRange2D{{0, 1}, {0, 2}}));
    ASSERT_TRUE(t->MergeCells(t->FindCell(2, 0), TableRange2D{{2, 1}, {0, 2}}));
    // Kept before the move, because afterwards the positions may resolve to other cells while the
    // pointers still name the merges whose spans are checked.
    SimpleTableCell* t_merges[2] = {t->FindCell(0, 0), t->FindCell(2, 0)};
    SimpleTableRow* row = s->GetRow(c.row);
    row->SetHeight(20);
    row->SetRowFlag(SimpleTableRow::kHeaderFlag);
    row->GetOrCreateRowStyle().SetCellSpacing(4.0);
    // The moved row must bring its cell objects along and not have them made anew, so the pointer
    // is compared with the cell found in T later.
    SimpleTableCell* first = static_cast<SimpleTableCell*>(row->FirstChild());
    if (c.after < 0)
      s->MoveChild(row, t, kInsertAtPosition, PositionRef(0));
    else
      s->MoveChild(row, t, kInsertAfter, static_cast<const iContentElement*>(t->GetRow(static_cast<UInt32>(c.after))));
    // The row goes in behind row c.after, and -1 for the front gives 0, so one formula serves both
    // branches.
    const UInt32 at = static_cast<UInt32>(c.after + 1);
    EXPECT_EQ(Problems(*s), "");
    EXPECT_EQ(Problems(*t), "");
    EXPECT_EQ(RowTexts(*s), c.source);
    EXPECT_EQ(RowTexts(*t), c.target);
    ASSERT_EQ(t->GetRow(at), row);
    EXPECT_EQ(row->Table(), t);
    EXPECT_EQ(row->Index(), static_cast<Int32>(at));
    EXPECT_EQ(t->FindCell(0, at), first);
    // One row moves, so a cell that spanned two rows in S is cut to one row in T. The place it
    // covered in S's next row becomes a default cell.
    EXPECT_EQ(first->VerticalSpan(), 1u);
    EXPECT_DOUBLE_EQ(row->GetHeight(), 20);
    EXPECT_TRUE(row->HasRowFlag(SimpleTableRow::kHeaderFlag));
    // The row's style inherits from the table's default row style. It has to be linked to T, since
    // the old parent belongs to S, which is dropped below.
    EXPECT_EQ(row->GetRowStyle()->GetParent(), &t->DefaultRowStyle());
    // In the last case the row lands between T's rows 0 and 1 and brings cells for columns 0 and
    // 1. The merge in column 0 therefore ends at one row, while column 2 has no incoming cell and
    // its merge grows from 2 to 3 rows.
    for (int k = 0; k < 2; ++k) EXPECT_EQ(t_merges[k]->VerticalSpan(), c.spans[k]) << k;
    // The row lives on in T alone: editing it and dropping S are safe.
    EXPECT_NE(row->AddCell(), nullptr);
    d.Body().RemoveChild(s);
    EXPECT_EQ(Problems(*t), "");
  }
}

TEST(SimpleTableTest, RowCopiedIntoAnotherTableKeepsItsHorizontalMerges) {
  TableDoc d;
  SimpleTable* s = MakeTable(d.Body(), 2, 3, "s");
  SimpleTable* t = MakeTable(d.Body(), 2, 2, "t");
  // Row 0: a cell over columns 1-2; column 0 merged down over both rows.
  ASSERT_TRUE(s->MergeCells(s->FindCell(1, 0), TableRange2D{{1, 2}, {0, 1}}));
  ASSERT_TRUE(s->MergeCells(s->FindCell(0, 0), TableRange2D{{0, 1}, {0, 2}}));
  SimpleTableRow* source = s->GetRow(0);
  source->SetHeight(18);
  source->SetRowFlag(SimpleTableRow::kHeaderFlag);
  // Set on the cell over columns 1-2. In the copy it is read through column 2, which also shows
  // that both columns resolve to the one copied cell.
  s->FindCell(1, 0)->SetSpacer(true);
  struct Case {
    const char* what;
    const iContentElement* row;
    std::vector<std::string> target;
  } cases[] = {
      {"the merge's first row, between T's rows", source, {"[tr0c0][tr0c1]", "[sr0c0][sr0c1]", "[tr1c0][tr1c1]"}},
      {"the merge's lower row: its column takes the default cell", s->GetRow(1),
       {"[tr0c0][tr0c1]", "[sr1c1][sr1c2]", "[tr1c0][tr1c1]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh table of two columns. The copied row is three columns wide, so the
    // target must widen to three.
    SimpleTable* target = MakeTable(d.Body(), 2, 2, "t");
    auto* copy = static_cast<SimpleTableRow*>(
        c.row->CopyInto(target, 0, kInsertAfter, static_cast<const iContentElement*>(target->GetRow(0))));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(target->GetRow(1), copy);
    EXPECT_EQ(RowTexts(*target), c.target);
    EXPECT_EQ(target->NumColumns(), 3u);
    EXPECT_EQ(Problems(*target), "");
    EXPECT_EQ(Problems(*s), "");
  }
  auto* copy = static_cast<SimpleTableRow*>(source->CopyInto(t, 0, kInsertAtPosition, PositionRef(0)));
  ASSERT_EQ(t->GetRow(0), copy);
  // The source cell covers two rows, but one row is copied, so the vertical part of the merge is
  // dropped and the horizontal part over columns 1-2 is kept.
  EXPECT_EQ(t->FindCell(0, 0)->VerticalSpan(), 1u);
  EXPECT_EQ(t->FindCell(1, 0)->HorizontalSpan(), 2u);
  EXPECT_TRUE(t->FindCell(2, 0)->IsSpacer());
  EXPECT_NE(t->FindCell(1, 0), s->FindCell(1, 0));
  EXPECT_DOUBLE_EQ(copy->GetHeight(), 18);
  EXPECT_TRUE(copy->HasRowFlag(SimpleTableRow::kHeaderFlag));
  // Rows below the copy's place whose grid was narrower take the default
  // cell in the new column.
  EXPECT_TRUE(t->FindCell(2, 1)->IsDefaultCell());
  EXPECT_EQ(Problems(*t), "");
}

TEST(SimpleTableTest, RemovingARowOrCellChildRemovesItFromTheGrid) {
  // Before, the grid kept the row or cell and the next edit made a blank
  // element for it again.
  struct Case {
    const char* what;
    std::function<void(SimpleTable&)> remove;
    std::vector<std::string> rows;
  } cases[] = {
      {"row 1", [](SimpleTable& t) { t.RemoveChild(t.GetRow(1)); }, {"[r0c0][r0c1]", "[r2c0][r2c1]"}},
      {"cell (0, 2)", [](SimpleTable& t) { t.GetRow(2)->RemoveChild(t.FindCell(0, 2)); },
       {"[r0c0][r0c1]", "[r1c0][r1c1]", "[r2c1]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TableDoc d;
    SimpleTable* t = MakeTable(d.Body(), 3, 2);
    c.remove(*t);
    EXPECT_EQ(Problems(*t), "");
    // Synchronizing makes elements for grid entries that lack one. Running it right after the
    // removal would bring back a blank row or cell if the grid still held the removed entry.
    t->SyncElements();
    EXPECT_EQ(RowTexts(*t), c.rows);
    EXPECT_EQ(Problems(*t), "");
  }
}

TEST(SimpleTableTest, RowMovedWithinItsTableOrOutOfIt) {
  TableDoc d;
  SimpleTable* t = MakeTable(d.Body(), 3, 2);
  SimpleTableRow* row0 = t->GetRow(0);
  // Source and target parent are the same table, so the row leaves index 0 before it is put at the
  // end. The others move up, and row0 must be the same object, now at index 2.
  t->MoveChild(row0, t, kInsertAtPosition, PositionRef(-1));
  EXPECT_EQ(Problems(*t), "");
  EXPECT_EQ(RowTexts(*t), (std::vector<std::string>{"[r1c0][r1c1]", "[r2c0][r2c1]", "[r0c0][r0c1]"}));
  EXPECT_EQ(t->GetRow(2), row0);
  // The cell's link to its row is checked as well, not just the order of the rows.
  EXPECT_EQ(t->FindCell(1, 2)->Row(), row0);

  // Into a plain group: the table forgets the row, which keeps its cells.
  auto* group = d.Body().AddChild<SimpleGroup>(kInsertAtPosition, PositionRef(-1));
  ASSERT_NE(group, nullptr);
  t->MoveChild(row0, group, kInsertAtPosition, PositionRef(-1));
  EXPECT_EQ(Problems(*t), "");
  EXPECT_EQ(t->NumRows(), 2u);
  EXPECT_EQ(RowTexts(*t), (std::vector<std::string>{"[r1c0][r1c1]", "[r2c0][r2c1]"}));
  // Outside a table the row has no grid row behind it, so Grid() gives null. Its cells are still
  // its child elements, and TextOf can read them.
  EXPECT_EQ(row0->Grid(), nullptr);
  EXPECT_EQ(TextOf(row0), "r0c0|r0c1");
}

}  // namespace
}  // namespace Layout
}  // namespace zel
