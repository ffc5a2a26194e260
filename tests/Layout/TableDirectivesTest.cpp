// "table_cells" and "insert_rows" given to a template node that sits in a
// table cell: the table's cells and rows fill from the data, each value
// the way a template node takes it, and the fill context's path moves past
// the inserted rows without keeping elements of the replaced row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Layout/FlowDocument/SimpleImage.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/Template/SimpleTemplateNode.h"
#include "Layout/FlowDocument/impl/SimpleFlowDocument.h"
#include "Layout/FlowDocument/impl/SimpleTable.h"
#include "Layout/FlowDocument/impl/SimpleTableRow.h"
#include "tests/support/Thrown.h"

namespace zel {
namespace Layout {
namespace {

using testing_support::kNoException;
using testing_support::ThrownMessage;

// Visible text below a node: runs joined by "|", hidden elements left out,
// bold text in "*".
std::string TextOf(const iContentNode* node) {
  // A cell holding one paragraph with the runs "a" and "b" reads "a|b": a nested node's text comes
  // back as one piece with its own separators, so the depth of nesting does not show in the
  // result.
  std::string out;
  for (const iContentElement* e = node->ConstFirstChild(); e != nullptr; e = e->NextElement()) {
    // The test comes before the recursion, so a hidden node takes its whole subtree out of the
    // text.
    if ((e->Flags() & ElementFlags::kHidden) != 0) continue;
    std::string piece;
    if (IsOfKind(e->TypeMask(), TypeMask::kTextRun)) {
      const auto* run = static_cast<const iTextRun*>(e);
      piece = run->Text().ToStdString();
      // An empty bold run gets no stars. It would otherwise become "**" and pass the empty test
      // below as if it were visible text.
      if (const iTextStyle* s = run->TextStyle(); s != nullptr && s->GetBold() && !piece.empty())
        piece = "*" + piece + "*";
    } else if (const iContentNode* n = e->AsConstNode()) {
      piece = TextOf(n);
    }
    // Empty pieces are dropped before the separator is added, so "a", "" and "b" give "a|b" and
    // not "a||b".
    if (piece.empty()) continue;
    if (!out.empty()) out += "|";
    out += piece;
  }
  return out;
}

// Gives one string per table row with each cell in brackets, so an empty cell still shows as "[]"
// and the column count can be read off. Children that are not rows, and rows flagged kSkipped, are
// left out.
std::vector<std::string> RowTexts(const SimpleTable& t) {
  std::vector<std::string> rows;
  for (const iContentElement* e = t.ConstFirstChild(); e != nullptr; e = e->NextElement()) {
    if (!IsOfKind(e->TypeMask(), TypeMask::kTableRow) || (e->Flags() & ElementFlags::kSkipped) != 0) continue;
    std::string row;
    for (const iContentElement* c = e->AsConstNode()->ConstFirstChild(); c != nullptr; c = c->NextElement())
      row += "[" + TextOf(c->AsConstNode()) + "]";
    rows.push_back(row);
  }
  return rows;
}

// The error code is not looked at, so the literals passed in have to be valid JSON.
Common::WorkerVar Json(const char* text) {
  Int32 error = 0;
  return Common::WorkerVar::FromJson(StringRef(text), &error);
}

// A 3 x 2 table after a paragraph "before"; cell (x, y) holds "rYcX", and
// the cell at (`node_x`, `node_y`) a template node "{{t}}" instead; a
// paragraph "after" follows the table.
struct TemplateTable {
  // The column comes first here while the cell texts name the row first: TemplateTable(0, 1) puts
  // the node where "r1c0" would stand.
  TemplateTable(UInt32 node_x, UInt32 node_y) {
    iContentNode& body = *doc.GetCurrentSection();
    AddParagraph(body, kInsertAtPosition, PositionRef(-1))->AppendText(StringRef("before"));
    table = AddTable(body, kInsertAtPosition, PositionRef(-1));
    for (UInt32 r = 0; r < 3; ++r) {
      SimpleTableRow* row = table->AddRow();
      for (UInt32 c = 0; c < 2; ++c) {
        SimpleTableCell* cell = row->AddCell();
        SimpleParagraph* p = AddParagraph(*cell, kInsertAtPosition, PositionRef(-1));
        if (r == node_y && c == node_x) {
          const StyleHandle style = doc.GetStyleManager()->CreateTextStyle();
          node = AddTemplateNode(*p, StringRef("t"), style);
          AddTextRun(*node, StringRef("{{t}}"), style, kInsertAtPosition, PositionRef(-1));
          // The path runs from the outermost element inwards: section, table, row, cell,
          // paragraph, node. Fill depends on these six entries to find the enclosing table cell,
          // and the tests read the table back at index 1.
          context.path.Push(&body);
          context.path.Push(table);
          context.path.Push(row);
          context.path.Push(cell);
          context.path.Push(p);
          context.path.Push(node);
        } else {
          const std::string text = "r" + std::to_string(r) + "c" + std::to_string(c);
          p->AppendText(StringRef(text));
        }
      }
    }
    after = AddParagraph(body, kInsertAtPosition, PositionRef(-1));
    after->AppendText(StringRef("after"));
  }
  // Turns the outcome into a string: kNoException when Fill returns, the exception's message
  // otherwise. The fixture's own context is passed, so the tests can look at its path afterwards.
  std::string Fill(const char* json) {
    return ThrownMessage([&] { node->Fill(Json(json), context); });
  }
  // The pointers below and the entries of the path refer to elements inside this document, so they
  // are of use only while it lives and the elements stay in it.
  SimpleFlowDocument doc;
  SimpleTable* table = nullptr;
  SimpleTemplateNode* node = nullptr;
  SimpleParagraph* after = nullptr;
  FillContext context;
};

// Three data rows take the place of row 1, which makes 2 + 3 = 5 rows. A cell value may be a
// string, an object with "text" or "text_lines" (joined by a line break), or null for an empty
// cell. The last data row has one value for two columns, and its second cell is still made, empty.
TEST(TableDirectivesTest, InsertRowsReplacesTheTemplateRowAndMovesThePathPastIt) {
  TemplateTable t(0, 1);
  ASSERT_EQ(t.Fill(R"({"insert_rows": [["a", "b"], [{"text": "c"}, {"text_lines": ["d", "e"]}], [null]]})"), kNoException);
  EXPECT_EQ(RowTexts(*t.table),
            (std::vector<std::string>{"[r0c0][r0c1]", "[a][b]", "[c][d\ne]", "[][]", "[r2c0][r2c1]"}));
  // The walk goes on at the row that followed the template row.
  ASSERT_EQ(t.context.path.Size(), 3u);
  // The entries for the cell, the paragraph and the node are gone with their row; section, table
  // and the row "r2" remain.
  EXPECT_EQ(t.context.path.At(1), t.table);
  EXPECT_EQ(TextOf(t.context.path.Back()->AsConstNode()), "r2c0|r2c1");
}

// No row follows the template row, so the path climbs one level to the table's next sibling. That
// leaves two entries, the section and the paragraph "after".
TEST(TableDirectivesTest, InsertRowsInTheLastRowMovesThePathAfterTheTable) {
  TemplateTable t(0, 2);
  ASSERT_EQ(t.Fill(R"({"insert_rows": [["x"]]})"), kNoException);
  EXPECT_EQ(RowTexts(*t.table), (std::vector<std::string>{"[r0c0][r0c1]", "[r1c0][r1c1]", "[x][]"}));
  ASSERT_EQ(t.context.path.Size(), 2u);
  EXPECT_EQ(t.context.path.Back(), t.after);
}

TEST(TableDirectivesTest, InsertRowsWithNothingAfterTheTableEndsTheWalk) {
  TemplateTable t(0, 2);
  t.doc.GetCurrentSection()->RemoveChild(t.after);
  // The paragraph is no longer in the document, so the fixture must not keep pointing at it.
  t.after = nullptr;
  ASSERT_EQ(t.Fill(R"({"insert_rows": [["x"], ["y"]]})"), kNoException);
  EXPECT_EQ(RowTexts(*t.table), (std::vector<std::string>{"[r0c0][r0c1]", "[r1c0][r1c1]", "[x][]", "[y][]"}));
  EXPECT_TRUE(t.context.path.Empty());
}

// Only the section's entry is null; table, row and cell are still in place. The rows are inserted
// as usual, but the path ends up empty although row "r2" follows the template row.
TEST(TableDirectivesTest, InsertRowsUnderAPathWithAMissingEntryEndsTheWalk) {
  TemplateTable t(0, 1);
  ElementPath path;
  path.Push(nullptr);
  // Starts at 1 to copy the entries from the table down to the node behind the null that replaces
  // the section.
  for (UInt32 i = 1; i < t.context.path.Size(); ++i) path.Push(t.context.path.At(i));
  t.context.path.Swap(path);
  ASSERT_EQ(t.Fill(R"({"insert_rows": [["x"]]})"), kNoException);
  EXPECT_EQ(RowTexts(*t.table), (std::vector<std::string>{"[r0c0][r0c1]", "[x][]", "[r2c0][r2c1]"}));
  EXPECT_TRUE(t.context.path.Empty());
}

// The node sits in column 1 of row 0, and column 1 is where every data row starts. So "b" goes to
// the second cell of row 1, and "c", which would need a column 2, is dropped without an error.
TEST(TableDirectivesTest, TableCellsFillFromTheNodesCellOn) {
  TemplateTable t(1, 0);
  ASSERT_EQ(t.Fill(R"({"table_cells": [["a"], ["b", "c"]]})"), kNoException);
  EXPECT_EQ(RowTexts(*t.table), (std::vector<std::string>{"[r0c0][a]", "[r1c0][b]", "[r2c0][r2c1]"}));
}

// A filled cell keeps its paragraphs and whatever is not text; its value
// goes to the template node that ends the cell, which is the directive's
// own node in its own cell and a new node of the directive's tag elsewhere.
TEST(TableDirectivesTest, TableCellsFillTheNodeThatEndsEachCell) {
  TemplateTable t(0, 1);
  SimpleTableCell* own = t.table->GetRow(1)->FindCell(0);
  SimpleTableCell* other = t.table->GetRow(1)->FindCell(1);
  iContentElement* own_paragraph = own->FirstChild();
  auto* other_paragraph = static_cast<SimpleParagraph*>(other->FirstChild());
  // Position 0 puts the image before the cell's text, so the paragraph starts with something that
  // is not text and has to survive the fill.
  AddImage(*other_paragraph, kInsertAtPosition, PositionRef(0));
  ASSERT_EQ(t.Fill(R"({"table_cells": [["a", "b"]]})"), kNoException);
  // The image adds nothing to the row's text, so the checks below look at the elements themselves.
  EXPECT_EQ(RowTexts(*t.table), (std::vector<std::string>{"[r0c0][r0c1]", "[a][b]", "[r2c0][r2c1]"}));

  ASSERT_EQ(own->FirstChild(), own_paragraph);
  EXPECT_EQ(own_paragraph->AsNode()->LastChild(), t.node);
  EXPECT_EQ(dynamic_cast<iTextRun*>(t.node->FirstChild())->Text().ToStdString(), "a");

  ASSERT_EQ(other->FirstChild(), other_paragraph);
  ASSERT_EQ(other->FirstChild()->NextElement(), nullptr);
  EXPECT_NE(dynamic_cast<SimpleImage*>(other_paragraph->FirstChild()), nullptr);
  // The new node must follow the image as the paragraph's last child, and it copies the tag and
  // the style link of the directive's node.
  auto* made = dynamic_cast<SimpleTemplateNode*>(other_paragraph->LastChild());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Tag().ToStdString(), "t");
  EXPECT_EQ(made->StyleLink().index, t.node->StyleLink().index);
  EXPECT_NE(made->Flags() & ElementFlags::kReaderMark, 0);
}

// A cell without a paragraph gets one around the node it is filled with.
TEST(TableDirectivesTest, TableCellsIntoACellWithoutAParagraph) {
  TemplateTable t(0, 0);
  SimpleTableCell* empty = t.table->GetRow(0)->FindCell(1);
  // Takes out the paragraph with its text, so the fill finds no place for a template node in this
  // cell.
  empty->ClearChildren();
  ASSERT_EQ(t.Fill(R"({"table_cells": [["a", "b"]]})"), kNoException);
  EXPECT_EQ(RowTexts(*t.table), (std::vector<std::string>{"[a][b]", "[r1c0][r1c1]", "[r2c0][r2c1]"}));
  ASSERT_NE(dynamic_cast<SimpleParagraph*>(empty->FirstChild()), nullptr);
  EXPECT_NE(dynamic_cast<SimpleTemplateNode*>(empty->FirstChild()->AsNode()->FirstChild()), nullptr);
}

// The cases cover the node's column, a value that is no array, an array whose items are no arrays,
// and cell values of the wrong kind. Inserted rows start at the first column, hence the refusal
// for a node in column 1.
TEST(TableDirectivesTest, DirectiveErrors) {
  struct Case {
    UInt32 x, y;
    const char* json;
    const char* message;
  } cases[] = {
      {1, 1, R"({"insert_rows": [["a"]]})", "Template error: Use the first column to insert rows"},
      {0, 1, R"({"insert_rows": {"a": 1}})", "Template error: Insert rows directive input must be two-dimensional array"},
      {0, 1, R"({"table_cells": 3})", "Template error: Table cell directive input must be two-dimensional array"},
      {0, 1, R"({"table_cells": ["a"]})",
       "Template error: Table cells directive input data must be a two-dimensional array"},
      {0, 1, R"({"insert_rows": [[{"text": 5}]]})",
       "Template error: Text replacement value must be a string in the input JSON. Tag: 't'."},
      // Cell values are plain directives: markup keys are not read there.
      {0, 1, R"({"table_cells": [[{"html": "<b>d</b>"}]]})",
       "Template error: Text replacement value must be a string in the input JSON. Tag: 't'."},
      {0, 1, R"({"insert_rows": [[{"markdown": "*d*"}]]})",
       "Template error: Text replacement value must be a string in the input JSON. Tag: 't'."},
  };
  for (const Case& c : cases) {
    // Each case gets its own table, so none starts from what an earlier failed Fill left behind.
    TemplateTable t(c.x, c.y);
    const std::string message = t.Fill(c.json);
    // Compares only as many characters as the expected text has, so a message may go on after it.
    // A fill that succeeds returns kNoException and fails the check.
    EXPECT_EQ(message.substr(0, std::string(c.message).size()), c.message) << c.json;
  }
}

TEST(TableDirectivesTest, DirectivesOutsideATableCellThrow) {
  SimpleFlowDocument doc;
  SimpleParagraph* p = AddParagraph(*doc.GetCurrentSection(), kInsertAtPosition, PositionRef(-1));
  const StyleHandle style = doc.GetStyleManager()->CreateTextStyle();
  auto* node = AddTemplateNode(*p, StringRef("t"), style);
  FillContext context;
  // Section, paragraph and node, with no table, row or cell between them.
  context.path.Push(doc.GetCurrentSection());
  context.path.Push(p);
  context.path.Push(node);
  // The array is empty, yet the call throws: the place of the node is checked even when there is
  // nothing to insert. The node is used again below, where the second directive reports its own
  // message.
  EXPECT_EQ(ThrownMessage([&] { node->Fill(Json(R"({"insert_rows": []})"), context); }),
            "Template error: Insert rows directive outside of predefined table cell");
  EXPECT_EQ(ThrownMessage([&] { node->Fill(Json(R"({"table_cells": []})"), context); }),
            "Template error: Table cell directive outside of predefined table cell");
}

}  // namespace
}  // namespace Layout
}  // namespace zel
