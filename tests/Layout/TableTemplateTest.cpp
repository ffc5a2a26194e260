// "table_cells" and "insert_rows" over the table grid: spans read from
// data, the checks and their texts, and a table left as it was on error.
#include "Layout/FlowDocument/impl/TableTemplates.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/ParagraphStyleHelpers.h"

namespace zel {
namespace Layout {
namespace {

using Common::WorkerVar;

// A parse error fails the test without stopping it, so the caller still receives a value.
WorkerVar Json(const char* text) {
  Int32 error = 0;
  WorkerVar v = WorkerVar::FromJson(StringRef(text), &error);
  EXPECT_EQ(error, 0) << text;
  return v;
}

// Appends to the cell's content instead of replacing it. A value that is neither a string nor an
// object with "text", such as one holding only a col_span, adds an empty string.
const TemplateCellFill kFill = [](TableGridCell& cell, const WorkerVar& value) {
  if (value.GetKind() == WorkerVar::kString) {
    cell.m_content.push_back(value.GetString());
  } else if (value.AsDict() && value.HasKey("text")) {
    cell.m_content.push_back(value.GetDictItem("text").GetString());
  } else {
    cell.m_content.push_back("");
  }
};

// Header row, template row, footer row; three one-column cells each.
void Build(TableGrid& t) {
  for (const char* name : {"H", "T", "F"}) {
    TableGridRow* r = t.AddRow();
    for (int c = 0; c < 3; ++c) r->AddCell()->m_content = {std::string(name) + std::to_string(c)};
  }
}

// Everything observable of a table, for before/after comparisons.
std::string Snapshot(const TableGrid& t) {
  // The form is the size, then status=part/part/ for each grid position, with a bar after each
  // row. Statuses are included so that a changed merge shows even where the texts stay equal.
  std::string s = std::to_string(t.NumRows()) + "x" + std::to_string(t.NumCols()) + ":";
  for (UInt32 y = 0; y < t.NumRows(); ++y) {
    for (UInt32 x = 0; x < t.NumCols(); ++x) {
      const TableGridCell* c = t.FindCell(x, y);
      s += std::to_string(t.At(x, y).m_status) + "=";
      if (c) {
        for (const std::string& part : c->m_content) s += part + "/";
      }
      s += " ";
    }
    s += "|";
  }
  return s;
}

std::string TemplateError(const std::function<void()>& f) {
  try {
    f();
  } catch (const TemplateException& e) {
    return e.GetMessage();
  }
  return "<none>";
}

// The message after << is evaluated only when the check fails, so front() is never called on an
// empty list.
#define EXPECT_GRID_OK(grid)                                            \
  do {                                                                  \
    const std::vector<std::string> problems = (grid).CheckInvariants(); \
    EXPECT_TRUE(problems.empty()) << problems.front();                  \
  } while (false)

// Shows the last content part of each column, which is the filled value whatever stood in the cell
// before. A merged cell appears once for each column it covers, "-" means no cell or no content,
// and a cell filled with "" leaves nothing before its comma.
std::string Row(const TableGrid& t, UInt32 y) {
  std::string s;
  for (UInt32 x = 0; x < t.NumCols(); ++x) {
    const TableGridCell* c = t.FindCell(x, y);
    s += c && !c->m_content.empty() ? c->m_content.back() : "-";
    s += ",";
  }
  return s;
}

TEST(TableTemplates, IntegerSpans) {
  static const struct {
    const char* json;
    bool ok;
    Int64 value;
  } kCases[] = {
      {"2", true, 2},           {"\"2\"", true, 2},      {"\"0x2\"", true, 2},  {"\"010\"", true, 8},
      {"\" -3\"", true, -3},    {"\"2 \"", false, 0},    {"2.5", false, 0},     {"\"\"", false, 0},
      {"\"0x\"", false, 0},     {"\"+-2\"", false, 0},   {"true", false, 0},
      {"\"4294967295\"", true, 4294967295LL},
      {"\"123456789012345678901234567890123\"", false, 0},
  };
  // Strings follow C prefixes, so "0x2" is 2 and "010" is octal 8. Leading blanks are accepted,
  // but trailing ones, fractions, booleans and numbers too large to hold are refused. 4294967295
  // has to come back whole, which needs the 64-bit result.
  for (const auto& c : kCases) {
    const std::string wrapped = std::string("[") + c.json + "]";
    const auto [ok, v] = TemplateValueAsInt(Json(wrapped.c_str()).GetArrayItem(0));
    EXPECT_EQ(ok, c.ok) << c.json;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.json;
    }
  }
}

TEST(TableTemplates, InsertRowsWithSpans) {
  TableGrid t;
  Build(t);
  // Taken before the insertion to show below that the template row is detached, not destroyed: the
  // same object is then found in DetachedRows.
  TableGridRow* templ = t.GetRow(1);
  // Three data rows replace the template row: 3 - 1 + 3 = 5 rows. In the first, a takes one column
  // and b two. In the second, c reaches down one row, so f and g of the third start at column 1
  // and 1 + 2 fills the width of 3.
  TemplateInsertRows(t, 1,
                     Json(R"([["a", {"text": "b", "col_span": "2"}],
                              [{"text": "c", "row_span": "0x2"}, "d", "e"],
                              ["f", "g"]])"),
                     kFill);
  EXPECT_GRID_OK(t);
  EXPECT_EQ(t.NumRows(), 5u);
  EXPECT_EQ(Row(t, 0), "H0,H1,H2,");
  EXPECT_EQ(Row(t, 1), "a,b,b,");
  EXPECT_EQ(Row(t, 2), "c,d,e,");
  EXPECT_EQ(Row(t, 3), "c,f,g,");
  EXPECT_EQ(Row(t, 4), "F0,F1,F2,");
  // The second data row's spans cover its columns; the third template cell
  // of the first row got no column and is left out.
  EXPECT_EQ(t.GetRow(1)->Cells().size(), 2u);
  // Each pair is a start and a count: column 0, one wide, and row 2, two high.
  EXPECT_EQ(t.GetRange2D(t.FindCell(0, 2)), (TableRange2D{{0, 1}, {2, 2}}));
  for (UInt32 y = 1; y <= 3; ++y) EXPECT_EQ(t.GetRow(y)->GetElementFlags(), 0x800);
  ASSERT_EQ(t.DetachedRows().size(), 1u);
  EXPECT_EQ(t.DetachedRows()[0].get(), templ);
  EXPECT_EQ(templ->GetElementFlags(), 0x400);
}

TEST(TableTemplates, EmptyAndSingleInsert) {
  TableGrid empty;
  Build(empty);
  // Empty data is no error. The template row still goes, 3 - 1 + 0 = 2, and the footer moves up to
  // row 1.
  TemplateInsertRows(empty, 1, Json("[]"), kFill);
  EXPECT_EQ(empty.NumRows(), 2u);
  EXPECT_EQ(Row(empty, 1), "F0,F1,F2,");
  EXPECT_GRID_OK(empty);

  TableGrid one;
  Build(one);
  // The inserted row takes over the template row's height: 12 points are 12 * 40 = 480 units.
  one.GetRow(1)->SetHeight(12);
  TemplateInsertRows(one, 1, Json(R"([["x"]])"), kFill);
  EXPECT_EQ(one.NumRows(), 3u);
  EXPECT_EQ(Row(one, 1), "x,,,");  // cells past the data get the empty value
  EXPECT_EQ(one.RowHeightsUnits()[1], 480);
  EXPECT_EQ(one.DetachedRows()[0]->GetElementFlags(), 0x400);
  EXPECT_GRID_OK(one);
}

TEST(TableTemplates, ErrorsLeaveTheTableWhole) {
  static const struct {
    const char* data;
    const char* message;
  } kCases[] = {
      {R"([["a", "b", {"col_span": -1}]])",
       "Template error: The cell in column 2 has col_span -1 which causes the inserted row to overflow the table "
       "width 3"},
      {R"([["a", {"col_span": 3}]])",
       "Template error: The cell in column 1 has col_span 3 which causes the inserted row to overflow the table "
       "width 3"},
      {R"([["a"], [{"row_span": 2}]])",
       "Template error: The cell in inserted row 1 has row_span 2 which causes the cell to overflow the 2 inserted "
       "rows"},
      {R"([[{"col_span": "4294967295"}]])",
       "Template error: The cell in column 0 has col_span 4294967295 which causes the inserted row to overflow the "
       "table width 3"},
      {R"([[{"col_span": "2 "}]])", "Template error: The provided col_span is not an integer: 2 "},
      {R"([[{"row_span": 2.5}]])", "Template error: The provided row_span is not an integer: 2.5"},
      {R"([[{"col_span": 0}]])", "Template error: Provided col_span 0 must be positive"},
      {R"([[{"row_span": "0"}]])", "Template error: Provided row_span 0 must be positive"},
      {R"([["a"], "b"])", "Template error: Insert rows directive input must be two-dimensional array"},
      {R"([["a", "b", "c", "d"]])",
       "Template error: Not enough table columns (3 available) to display autofill row content (4 required)"},
      {R"([["a", {"row_span": 2}, "c"], [{"col_span": 2}]])",
       "Template error: The cell in column 0 of inserted row 1 overlaps a cell merged from a row above"},
  };
  // Columns and inserted rows count from 0 in the messages. A col_span of 3 at column 1 needs 1 +
  // 3 = 4 of 3 columns, and a row_span of 2 in inserted row 1 needs 1 + 2 = 3 of 2 rows. In the
  // overlap case b covers column 1 of the second row, where a cell two columns wide starts at
  // column 0. Zero has its own message, while -1 is reported as an overflow.
  for (const auto& c : kCases) {
    TableGrid t;
    Build(t);
    const std::string before = Snapshot(t);
    EXPECT_EQ(TemplateError([&] { TemplateInsertRows(t, 1, Json(c.data), kFill); }), c.message) << c.data;
    EXPECT_EQ(Snapshot(t), before) << c.data;
    EXPECT_GRID_OK(t);
  }
  // A template past the last row.
  TableGrid t;
  // The rows are 0 to 2, so index 3 is just past the end.
  Build(t);
  EXPECT_EQ(TemplateError([&] { TemplateInsertRows(t, 3, Json(R"([["a"]])"), kFill); }),
            "Template error: The insert_rows directive is not inside a table row");
}

TEST(TableTemplates, TemplateRowWithVerticalMerge) {
  TableGrid t;
  TableGridRow* r0 = t.AddRow();
  // The merged cell also covers column 0 of the second row, which is why that row adds just one
  // cell. The data would fit, so the merge alone causes the refusal.
  r0->AddVMergedCell(1, 2);
  r0->AddCell();
  t.AddRow()->AddCell();
  const std::string before = Snapshot(t);
  EXPECT_EQ(TemplateError([&] { TemplateInsertRows(t, 0, Json(R"([["a"]])"), kFill); }),
            "Template error: The template row for insert_rows cannot contain any vertically-merged cells.");
  EXPECT_EQ(Snapshot(t), before);
}

TEST(TableTemplates, TableCellsFromTheNodeColumn) {
  TableGrid t;
  Build(t);
  // Filling starts at row 1, column 1 and goes right and down, with every data row starting at
  // column 1 again. T0 and F0 are left alone, and the short second data row gives its remaining
  // column the empty value.
  TemplateTableCells(t, 1, 1, Json(R"([["a", "b"], ["c"]])"), kFill);
  EXPECT_EQ(Row(t, 0), "H0,H1,H2,");
  EXPECT_EQ(Row(t, 1), "T0,a,b,");
  EXPECT_EQ(Row(t, 2), "F0,c,,");
  const std::string before = Snapshot(t);
  // Three data rows from row 1 would need 1 + 3 = 4 of the 3 rows. One snapshot serves all three
  // refused calls, as none may change the table.
  EXPECT_EQ(TemplateError([&] { TemplateTableCells(t, 1, 0, Json(R"([["a"], ["b"], ["c"]])"), kFill); }),
            "Template error: Table cells directive input has more rows than the table");
  EXPECT_EQ(TemplateError([&] { TemplateTableCells(t, 0, 0, Json(R"([["a"], 5])"), kFill); }),
            "Template error: Table cells directive input data must be a two-dimensional array");
  EXPECT_EQ(TemplateError([&] { TemplateTableCells(t, 0, 2, Json(R"([["a", "b", "c", "d"]])"), kFill); }),
            "Template error: Not enough table columns (3 available) to display autofill row content (4 required)");
  EXPECT_EQ(Snapshot(t), before);
}

TEST(TableTemplates, ManyRowsStayConsistent) {
  TableGrid t;
  Build(t);
  std::string data = "[";
  // The rows repeat in threes: m two rows high beside an empty cell two columns wide, then a and b
  // in the columns m leaves free, then a plain row. As 300 is divisible by 3, the last m ends
  // inside the data. The total is 3 - 1 + 300 = 302 rows.
  for (int i = 0; i < 300; ++i) {
    if (i) data += ",";
    data += i % 3 == 0 ? R"([{"text": "m", "row_span": 2}, {"col_span": 2}])" : (i % 3 == 1 ? R"(["a", "b"])" : R"(["x", "y", "z"])");
  }
  data += "]";
  TemplateInsertRows(t, 1, Json(data.c_str()), kFill);
  EXPECT_EQ(t.NumRows(), 302u);
  EXPECT_GRID_OK(t);
  EXPECT_EQ(t.GetRange2D(t.FindCell(0, 1)), (TableRange2D{{0, 1}, {1, 2}}));
  EXPECT_EQ(t.GetRange2D(t.FindCell(1, 1)), (TableRange2D{{1, 2}, {1, 1}}));
}

}  // namespace
}  // namespace Layout
}  // namespace zel
