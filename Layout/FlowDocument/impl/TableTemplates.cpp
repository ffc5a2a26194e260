/*
 * Fills table cells from two-dimensional template data, either in existing rows or in copies of a
 * template row. Both table-level functions check the whole input before they touch the table, and
 * report bad input by throwing through Fail. Row insertion stores what the checks decided in a
 * plan for each data row, then builds the new rows from that plan alone. The values reach the
 * cells in AutoFillRow, which empties each cell and hands it to the caller's callback.
 */
#include "Layout/FlowDocument/impl/TableTemplates.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/ParagraphStyleHelpers.h"

namespace zel {
namespace Layout {

using Common::WorkerVar;

namespace {

// These paths are reported in the exceptions as the place of the failure, instead of __FILE__.
constexpr const char* kTableFile = "Layout/FlowDocument/impl/SimpleTable";
constexpr const char* kRowFile = "Layout/FlowDocument/impl/SimpleTableRow";
// Rows copied from a template carry kTemplateMade; the template row itself gets kTemplateUsed once
// it has been taken out of the table.
constexpr UInt16 kTemplateMade = 0x800;
constexpr UInt16 kTemplateUsed = 0x400;

template <typename... tArgs>
std::string Format(const char* format, tArgs... args) {
  // Longer messages are cut to 511 characters, which matters where a message quotes a value from
  // the data. The arguments go straight to snprintf, so strings must be passed as c_str().
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

// Does not return, so code after a failed check can rely on the condition.
[[noreturn]] void Fail(const char* condition, Int32 line, const char* file, const char* function,
                       const std::string& message) {
  throw TemplateException(condition, line, file, function, message.c_str(), Common::Exception::Code(0));
}

// Used for error messages; kinds other than the four scalar ones give an empty string.
std::string ValueText(const WorkerVar& v) {
  switch (v.GetKind()) {
    case WorkerVar::kString: return v.GetString();
    case WorkerVar::kInt: return std::to_string(v.GetInt());
    case WorkerVar::kDouble: {
      char b[32];
      std::snprintf(b, sizeof b, "%g", v.GetNumber());
      return b;
    }
    case WorkerVar::kBool: return v.GetBool() ? "true" : "false";
    default: return std::string();
  }
}

// Lets a data row be shorter than the row of cells: the cells left over receive the none value.
const WorkerVar& ItemOrNone(const WorkerVar& array, std::size_t k) {
  return k < array.GetArraySize() ? array.GetArrayItem(static_cast<UInt32>(k)) : WorkerVar::NoneValue();
}

// The cells of a row that AutoFillRow fills, in child order.
std::vector<TableGridCell*> FillableCells(TableGridRow& row, UInt32 first_column) {
  // The pointers are borrowed from the row, so the row must keep its cells for as long as the list
  // is in use.
  std::vector<TableGridCell*> cells;
  for (const auto& cell : row.Cells())
    if (cell->GetX() >= static_cast<Int32>(first_column) && cell->GetY() == static_cast<Int32>(row.GetIndex()))
      cells.push_back(cell.get());
  return cells;
}

// A row with exactly as many values as the table has columns still passes. The length is capped in
// the message so that it fits %d.
void CheckAutoFill(const TableGrid& table, const WorkerVar& row_data) {
  const UInt64 len = row_data.GetArraySize();
  const UInt64 num_cols = table.NumCols();
  if (!(len <= num_cols))
    Fail("len <= num_cols", __LINE__, kRowFile, "AutoFillRow", Format("Template error: Not enough table columns (%d available) to display autofill row "
                            "content (%d required)", static_cast<int>(num_cols), static_cast<int>(std::min<UInt64>(len, INT32_MAX))));
}

// One cell of an inserted row, as the checks decided it.
struct PlannedCell {
  // Spans are stored only after the range checks, so narrowing them to 32 bits loses nothing.
  UInt32 column;
  UInt32 col_span;
  UInt32 row_span;
};

}  // namespace

// Values are matched to cells by their order, not by column number. With first_column 1 and cells
// at columns 0, 1 and 3, value 0 goes to column 1 and value 1 to column 3.
void AutoFillRow(TableGridRow& row, const WorkerVar& row_data, UInt32 first_column, const TemplateCellFill& fill) {
  CheckAutoFill(*row.GetTable(), row_data);
  std::size_t k = 0;
  for (TableGridCell* cell : FillableCells(row, first_column)) {
    // The content goes even when there is no callback or no value for the cell.
    cell->m_content.clear();
    if (fill) fill(*cell, ItemOrNone(row_data, k));
    ++k;
  }
}

void TemplateTableCells(TableGrid& table, UInt32 first_row, UInt32 first_column, const WorkerVar& rows,
                        const TemplateCellFill& fill) {
  const UInt32 n = rows.GetArraySize();
  for (UInt32 i = 0; i < n; ++i) {
    const WorkerVar& r = rows.GetArrayItem(i);
    if (!r.AsArray())
      Fail("row_data.is_array()", __LINE__, kTableFile, "TemplateTableCells", std::string("Template error: Table cells directive input data must be a two-dimensional array"));
    // The sum is also compared in 64 bits, because first_row + i can wrap: 4294967295 + 1 would
    // name row 0.
    if (!table.GetRow(first_row + i) || static_cast<UInt64>(first_row) + i >= table.NumRows())
      Fail("first_row + i < NumRows()", __LINE__, kTableFile, "TemplateTableCells", std::string("Template error: Table cells directive input has more rows than the table"));
    CheckAutoFill(table, r);
  }
  for (UInt32 i = 0; i < n; ++i) AutoFillRow(*table.GetRow(first_row + i), rows.GetArrayItem(i), first_column, fill);
}

// Replaces row t by one copy of it per data row. The steps up to the reading of the height only
// read the table; from there on nothing is validated again, so a new check belongs in the first
// part.
void TemplateInsertRows(TableGrid& table, UInt32 t, const WorkerVar& rows, const TemplateCellFill& fill) {
  const UInt32 len = rows.GetArraySize();
  TableGridRow* T = table.GetRow(t);
  if (!T)
    Fail("template_row", __LINE__, kTableFile, "TemplateInsertRows", std::string("Template error: The insert_rows directive is not inside a table row"));
  const UInt32 n = table.NumCols();
  std::vector<TableGrid::Entry> backup(n);
  for (UInt32 x = 0; x < n; ++x) backup[x] = table.At(x, t);
  // Width of the run of columns around c that share one cell. It looks both ways, so if columns 1
  // to 3 hold the same cell, asking for column 2 gives 3. A position without a cell counts as 1.
  auto backup_span = [&](UInt32 c) -> UInt64 {
    const TableGridCell* cell = backup[c].m_cell;
    if (!cell) return 1;
    UInt32 first = c, end = c + 1;
    while (first > 0 && backup[first - 1].m_cell == cell) --first;
    while (end < n && backup[end].m_cell == cell) ++end;
    return end - first;
  };

  // Checks first: spans, template cells and overlaps, on a scratch grid of
  // the positions that vertical merges from earlier rows take.
  const std::size_t template_cells = T->Cells().size();
  std::vector<std::vector<PlannedCell>> plan(len);
  // One byte per position of the inserted rows, at index i * n + column. The product is formed in
  // size_t so that it does not wrap in 32 bits.
  std::vector<UInt8> taken(static_cast<std::size_t>(len) * n, 0);
  for (UInt32 i = 0; i < len; ++i) {
    const WorkerVar& r = rows.GetArrayItem(i);
    if (!r.AsArray())
      Fail("row_data.is_array()", __LINE__, kTableFile, "TemplateInsertRows", std::string("Template error: Insert rows directive input must be two-dimensional array"));
    CheckAutoFill(table, r);
    UInt32 c = 0;
    // k steps through template cells and data values together while c steps through free columns.
    // Each k either adds one planned cell or ends the row, so plan[i][k] belongs to template cell
    // k; the building loop depends on that.
    for (std::size_t k = 0; k < template_cells && c < n; ++k) {
      while (c < n && taken[static_cast<std::size_t>(i) * n + c]) ++c;
      if (c >= n) break;
      const WorkerVar& e = ItemOrNone(r, k);
      Int64 col_span = 0, row_span = 1;
      bool has_col_span = false;
      if (e.AsDict()) {
        if (e.HasKey("col_span")) {
          const WorkerVar v = TemplateDictMember(e, StringRef("col_span"));
          const auto [col_ok, col_value] = TemplateValueAsInt(v);
          col_span = col_value;
          if (!col_ok)
            Fail("WorkerVarParseIntegerInto(req_col_span, col_span)", __LINE__, kTableFile, "TemplateInsertRows", Format("Template error: The provided col_span is not an integer: %s", ValueText(v).c_str()));
          // Only zero is refused here; a negative span is caught by the range check further down.
          if (col_span == 0)
            Fail("col_span > 0", __LINE__, kTableFile, "TemplateInsertRows", Format("Template error: Provided col_span %lld must be positive", static_cast<long long>(col_span)));
          has_col_span = true;
        }
        if (e.HasKey("row_span")) {
          const WorkerVar v = TemplateDictMember(e, StringRef("row_span"));
          const auto [row_ok, row_value] = TemplateValueAsInt(v);
          if (row_ok) row_span = row_value;
          if (!row_ok)
            Fail("WorkerVarParseIntegerInto(req_row_span, row_span)", __LINE__, kTableFile, "TemplateInsertRows", Format("Template error: The provided row_span is not an integer: %s", ValueText(v).c_str()));
          if (row_span == 0)
            Fail("row_span > 0", __LINE__, kTableFile, "TemplateInsertRows", Format("Template error: Provided row_span %lld must be positive", static_cast<long long>(row_span)));
        }
      }
      if (backup[c].m_status & eVMerged)
        Fail("!backup_cell.m_status.IsSet(CellFlags::eVMerged)", __LINE__, kTableFile, "TemplateInsertRows", std::string("Template error: The template row for insert_rows cannot contain any "
                                "vertically-merged cells."));
      // Without a col_span of its own, the cell takes the width that the template has at this
      // column.
      if (!has_col_span) col_span = static_cast<Int64>(backup_span(c));
      // Spans are signed 64-bit: 1 <= col_span <= n - c, 1 <= row_span <= len - i.
      if (col_span < 1 || col_span > static_cast<Int64>(n) - c)
        Fail("col_index + col_span - 1 < num_cols", __LINE__, kTableFile, "TemplateInsertRows", Format("Template error: The cell in column %u has col_span %lld which causes the inserted "
                                "row to overflow the table width %u", c, static_cast<long long>(col_span), n));
      // With 3 data rows, a cell in row 1 can span at most 2. This bound also keeps the indexing
      // of taken below inside the vector.
      if (row_span < 1 || row_span > static_cast<Int64>(len) - i)
        Fail("insert_rows_arg_i + row_span - 1 < len", __LINE__, kTableFile, "TemplateInsertRows", Format("Template error: The cell in inserted row %u has row_span %lld which causes the "
                                "cell to overflow the %u inserted rows", i, static_cast<long long>(row_span), len));
      // A span never takes a position that a merge from above holds.
      for (Int64 a = 0; a < row_span; ++a)
        for (Int64 b = 0; b < col_span; ++b)
          if (taken[static_cast<std::size_t>(i + a) * n + static_cast<std::size_t>(c + b)])
            Fail("!position_taken", __LINE__, kTableFile, "TemplateInsertRows", Format("Template error: The cell in column %u of inserted row %u overlaps a cell "
                                    "merged from a row above", c, i));
      // Starts at 1 because c moves past the positions in the cell's own row. A cell at column 0
      // of row 0 with row_span 2 marks column 0 of row 1, so the first value of row 1 lands in
      // column 1.
      for (Int64 a = 1; a < row_span; ++a)
        for (Int64 b = 0; b < col_span; ++b)
          taken[static_cast<std::size_t>(i + a) * n + static_cast<std::size_t>(c + b)] = 1;
      plan[i].push_back(PlannedCell{c, static_cast<UInt32>(col_span), static_cast<UInt32>(row_span)});
      c += static_cast<UInt32>(col_span);
    }
  }

  // Read before the rows change, since every copy receives the template's height; -1 is passed on
  // when the table holds none for this row.
  const Int32 height = table.RowHeightsUnits().size() > t ? table.RowHeightsUnits()[t] : -1;
  // Without data the template row just disappears. T is still used after DetachRow, here and
  // below, so detaching must not destroy the row.
  if (len == 0) {
    table.DetachRow(t);
    table.RemoveRowData(t);
    T->SetElementFlags(kTemplateUsed);
    return;
  }
  // The first copy reuses the template's own index, so one row fewer is needed: with t = 2 and 3
  // data rows, rows 3 and 4 are added and the copies go to 2, 3 and 4.
  if (len > 1) table.InsertEmptyRows(t + 1, len - 1);
  // All the rows are cleared before the first copy is built. Clearing them one at a time inside
  // the loop would wipe out the row spans that earlier copies have already entered.
  for (UInt32 y = t; y < t + len; ++y)
    for (UInt32 x = 0; x < n; ++x) table.At(x, y) = TableGrid::Entry{};
  table.DetachRow(t);
  for (UInt32 i = 0; i < len; ++i) {
    const UInt32 idx = t + i;
    auto copy = std::make_unique<TableGridRow>(&table, idx);
    copy->SetRowFlags(T->GetRowFlags());
    copy->SetElementFlags(kTemplateMade);
    // The raw pointer is taken before ownership moves to the table, and is used for the rest of
    // this pass.
    TableGridRow* R = copy.get();
    table.SetRowAt(idx, std::move(copy));
    table.SetRowHeightUnits(idx, height);
    // Template cells past the columns get no position: they are left out.
    for (std::size_t k = 0; k < plan[i].size(); ++k) {
      auto cell = std::make_unique<TableGridCell>(R);
      cell->m_content = T->Cells()[k]->m_content;
      cell->m_copy_of = T->Cells()[k]->m_link;
      TableGridCell* placed = R->AppendChild(std::move(cell));
      const PlannedCell& p = plan[i][k];
      placed->SetColumn(static_cast<Int32>(p.column));
      placed->SetRow(static_cast<Int32>(idx));
      // Only the starting position is entered here; the merge covers the rest of the span. It can
      // skip its checks because the plan has already ruled out overflow and overlap.
      table.At(p.column, idx) = TableGrid::Entry{eValid, placed};
      if (p.col_span > 1 || p.row_span > 1)
        table.MergeCellsSkipChecks(placed, TableRange2D{{p.column, p.col_span}, {idx, p.row_span}}, 0, 0.0);
    }
    // Must follow the placement, because AutoFillRow picks cells by their column and row.
    AutoFillRow(*R, rows.GetArrayItem(i), 0, fill);
  }
  T->SetElementFlags(kTemplateUsed);
}

}  // namespace Layout
}  // namespace zel
