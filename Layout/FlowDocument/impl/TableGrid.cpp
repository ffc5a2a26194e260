/*
 * Keeps a table as a flat array of entries, row after row, each with status flags and a pointer to
 * the cell that covers the position; a merged cell is named by every position of its rectangle.
 * The rows own their cells and the entries only borrow them, so entries must be cleared or
 * refilled before a cell is destroyed. One shared default cell stands where no real cell was made,
 * and GetOrCreateCell replaces it on demand. The row methods find a free position and let the grid
 * place the cell. A spare grid row below the last row lets open vertical merges run on.
 */
#include "Layout/FlowDocument/impl/TableGrid.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <unordered_map>

#include "Common/TreeSerializerHooks.h"
#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/LayoutUnits.h"
#include "Layout/FlowDocument/SimpleBoxBorder.h"
#include "Layout/FlowOutput/LineAndCellHelpers.h"

namespace zel {
namespace Layout {

void TableRange2D::Serialize(iTreeSerializer& s) const {
  s.PutText("Type", StringRef("TableRange2D"));
  // Writes one direction as a nested object with a type of its own; the keys appear in the order
  // of these calls.
  auto put = [&s](const char* key, const TableRange& r) {
    s.StartObject(StringRef(key));
    s.PutText("Type", StringRef("TableRange"));
    s.PutUInt32("Index", r.Index());
    s.PutUInt32("Size", r.Size());
    s.EndObject();
  };
  put("X", X());
  put("Y", Y());
}

namespace {

// Throws when the condition fails, so whatever was changed before the check stays changed. That is
// why callers test sizes and overlaps before they touch the grid. The loop form makes it one
// statement, usable under an `if` without braces.
#define ZEL_GRID_CHECK(cond, condition_text, file, function, message) \
  do {                                                                \
    if (!(cond))                                                      \
      throw LayoutAssertException(condition_text, __LINE__, file, function, message); \
  } while (false)

constexpr const char* kTable = TableGrid::kSourcePath;
constexpr const char* kRow = TableGrid::kRowSourcePath;
constexpr const char* kCell = "Layout/FlowDocument/impl/SimpleTableCell";

// All the flags of one direction together, to strip or test them in one step without touching the
// other direction.
constexpr UInt32 kHFlags = eHMerged | eHStart | eHEnd;
constexpr UInt32 kVFlags = eVMerged | eVStart | eVEnd | eVOngoing;

}  // namespace

TableGridCell::~TableGridCell() {
  // The linked element holds on to this object, so it is told when the object goes. Cells and rows
  // without an element have no link.
  if (m_link != nullptr) m_link->OnGridObjectGone();
}

TableGridRow::~TableGridRow() {
  // The cells go first, then the row's element hears of the row.
  m_cells.clear();
  if (m_link != nullptr) m_link->OnGridObjectGone();
}

// ---------------------------------------------------------------------------
// Grid shape

FrugalBoxBorder& TableGridCell::EnsureBorder() {
  if (!m_border) {
    // A cell outside any table (a prototype) gets a manager of its own.
    TableGrid* table = m_row != nullptr ? m_row->GetTable() : nullptr;
    // Made on first use. Cells of one table share its border manager, which is also handed on to
    // the table's clones.
    m_border = std::make_unique<FrugalBoxBorder>(table != nullptr ? table->BorderManager()
                                                                  : std::make_shared<FrugalBoxBorderManager>());
  }
  return *m_border;
}

TableGrid::TableGrid() : TableGrid(std::make_shared<FrugalBoxBorderManager>()) {}
TableGrid::TableGrid(std::shared_ptr<FrugalBoxBorderManager> borders) : m_border_manager(std::move(borders)) {}
TableGrid::~TableGrid() = default;

void TableGrid::EnsureEntries(UInt64 cols, UInt64 rows) const {
  // Checks and allocates nothing, in spite of the name. The column limit is tested first, which
  // keeps the 64-bit product from overflowing. Methods call this before their first change, so a
  // refused size leaves the grid as it was.
  ZEL_GRID_CHECK(cols <= kMaxColumns && cols * rows <= kMaxEntries,
                 "(cols <= kMaxColumns && cols * rows <= kMaxEntries)", kTable, "EnsureEntries",
                 "table grid too large");
}

void TableGrid::SetNumCols(UInt32 n) {
  if (n == m_cols) return;
  EnsureEntries(n, m_grid_rows);
  // The entries lie row after row, so a new width moves nearly all of them. Going from two to
  // three columns, position (1, 1) moves from index 3 to index 4. New positions are empty, and the
  // column widths are left to the caller.
  std::vector<Entry> grown(static_cast<std::size_t>(n) * m_grid_rows);
  const UInt32 keep = std::min(n, m_cols);
  for (UInt32 y = 0; y < m_grid_rows; ++y)
    for (UInt32 x = 0; x < keep; ++x) grown[static_cast<std::size_t>(y) * n + x] = At(x, y);
  m_entries.swap(grown);
  m_cols = n;
}

void TableGrid::SetNumGridRows(UInt32 n) {
  if (n == m_grid_rows) return;
  EnsureEntries(m_cols, n);
  // Rows are added or dropped at the end of the array, so the others keep their index. The row
  // objects and heights are not touched.
  m_entries.resize(static_cast<std::size_t>(n) * m_cols);
  m_grid_rows = n;
}

void TableGrid::GrowColumnsTo(UInt64 n) {
  EnsureEntries(n, m_grid_rows);
  // Never narrows the grid. When it does grow, the list of column widths grows with it, since the
  // two must have the same length. The new positions stay free and are not given the default cell.
  if (n <= m_cols) return;
  SetNumCols(static_cast<UInt32>(n));
  m_sizes_x.resize(static_cast<std::size_t>(n));
}

bool TableGrid::IsOrigin(UInt32 s) noexcept {
  // A position is the cell's top left one when it starts each direction in which it is merged. An
  // unmerged entry therefore counts as an origin, and the second column of a merge does not.
  if ((s & eHMerged) && !(s & eHStart)) return false;
  if ((s & eVMerged) && !(s & eVStart)) return false;
  return true;
}

void TableGrid::FillDefault(UInt32 x, UInt32 y) {
  Entry& e = At(x, y);
  // Overwrites the whole status, so old merge flags cannot survive on a position that no longer
  // belongs to a merge.
  e.m_status = eValid | eDefaultCell;
  e.m_cell = GetDefaultCell();
}

// ---------------------------------------------------------------------------
// Rows

TableGridRow* TableGrid::GetRow(UInt32 index) const noexcept {
  // Null also for a slot without a row, as InsertEmptyRows and DetachRow leave behind, so callers
  // have to test the result.
  return index < m_rows.size() ? m_rows[index].get() : nullptr;
}

TableGridRow* TableGrid::AddRow() {
  const UInt32 n = NumRows();
  // Room for the new row and the spare one below it: adding to three rows needs five grid rows,
  // indexes 0 to 4.
  if (m_grid_rows <= n + 1) SetNumGridRows(n + 2);
  // Must come before the row is added, because it writes into grid row NumRows(), which is the new
  // row only as long as the count is the old one.
  if (n > 0) GrowVMergedColumns();
  m_rows.push_back(std::make_unique<TableGridRow>(this, n));
  // A negative height stands for the table's default height, which RowHeight puts in when asked.
  m_sizes_y.push_back(-1);
  return m_rows.back().get();
}

TableGridRow* TableGrid::InsertRow(UInt32 index) {
  if (index >= NumRows()) return AddRow();
  // Opens an empty slot and lets merges run through it; the slot has no row until the next line
  // fills it.
  OpenRowGap(index);
  m_rows[index] = std::make_unique<TableGridRow>(this, index);
  return m_rows[index].get();
}

// Makes room for one row at `i` in the entries, the row list and the heights. The new slot in the
// row list is null, and the caller must put a row there before anything walks the rows.
void TableGrid::OpenRowGap(UInt32 i) {
  const UInt32 at = std::min<UInt32>(i, NumRows());
  SetNumGridRows(m_grid_rows + 1);
  // From the bottom upward, so that each row is copied before it is overwritten.
  for (UInt32 y = m_grid_rows - 1; y > at; --y)
    for (UInt32 x = 0; x < m_cols; ++x) At(x, y) = At(x, y - 1);
  for (UInt32 x = 0; x < m_cols; ++x) {
    At(x, at) = Entry{};
    // A row opened inside a vertical merge continues it, so the merged
    // cell stays one rectangle.
    if (at == 0 || at + 1 >= m_grid_rows) continue;
    const Entry& above = At(x, at - 1);
    // The entry below already has the flags of a continued merge. Only its end flag is left out of
    // the copy, or the merge would seem to end in the new row as well as below it.
    const Entry& below = At(x, at + 1);
    if (above.m_cell && above.m_cell == below.m_cell && (below.m_status & eVMerged) && !(below.m_status & eVStart))
      At(x, at) = Entry{below.m_status & ~eVEnd, below.m_cell};
  }
  m_rows.insert(m_rows.begin() + at, nullptr);
  // The list of heights may be shorter than the list of rows, so the place is clamped to its end.
  m_sizes_y.insert(m_sizes_y.begin() + std::min<std::size_t>(at, m_sizes_y.size()), 0);
  RenumberRows(at + 1);
}

void TableGrid::RemoveRowFromGrid(UInt32 i) {
  // Erasing the slot destroys a row still held there. TakeRow moves the row out first for that
  // reason.
  m_rows.erase(m_rows.begin() + i);
  // The rows below move up by one, and the last grid row, now a duplicate, is cut off after the
  // loop.
  for (UInt32 y = i; y + 1 < m_grid_rows; ++y)
    for (UInt32 x = 0; x < m_cols; ++x) At(x, y) = At(x, y + 1);
  SetNumGridRows(m_grid_rows - 1);
  if (i < m_sizes_y.size()) m_sizes_y.erase(m_sizes_y.begin() + i);
  RenumberRows(i);
}

void TableGrid::RenumberRows(UInt32 first) {
  for (UInt32 i = first; i < NumRows(); ++i) {
    if (m_rows[i]) m_rows[i]->SetIndex(i);
    if (i >= m_grid_rows) continue;
    for (UInt32 x = 0; x < m_cols; ++x) {
      const Entry& e = At(x, i);
      // Set just where the cell starts. Otherwise a cell three rows high would end up with the
      // number of its last row.
      if (e.m_status && e.m_cell && IsOrigin(e.m_status)) e.m_cell->SetRow(static_cast<Int32>(i));
    }
  }
}

// The returned owner is dropped at once, which destroys the row and its cells.
void TableGrid::RemoveRow(TableGridRow* row) { TakeRow(row); }

std::unique_ptr<TableGridRow> TableGrid::TakeRow(TableGridRow* row) {
  if (!row || row->GetTable() != this) return nullptr;
  const UInt32 i = row->GetIndex();
  // A row taken out by DetachRow still names this table and its old index, so the slot itself has
  // to confirm that the row stands there.
  if (GetRow(i) != row) return nullptr;
  // Merges that pass through the row end one row higher; the row's own
  // cells leave every entry that names them (no entry may outlive its cell).
  for (UInt32 x = 0; x < m_cols; ++x) {
    const Entry& e = At(x, i);
    // Just merges that come from above need mending here. Those that start in this row belong to
    // its own cells and are handled after the row has been taken out.
    if (!(e.m_status & eVMerged) || (e.m_status & eVStart) || i == 0) continue;
    Entry& above = At(x, i - 1);
    if (above.m_cell != e.m_cell) continue;
    if (e.m_status & eVEnd) above.m_status |= eVEnd;
    // A merge left with a single row is no merge any more. For one over rows 1 and 2, taking out
    // row 2 leaves row 1 with both the start and the end flag, so the vertical flags are cleared.
    if (above.m_status & eVStart && above.m_status & eVEnd)
      above.m_status &= ~(eVMerged | eVStart | eVEnd);
  }
  // The row is moved out before its slot is erased, so its cells are still alive while the entries
  // that name them are looked for.
  std::unique_ptr<TableGridRow> owned = std::move(m_rows[i]);
  RemoveRowFromGrid(i);
  // Positions below that the row's cells reached take the default cell.
  for (const auto& cell : owned->m_cells) {
    // The whole grid is searched, because a cell of this row may reach down over several rows.
    for (UInt32 y = 0; y < m_grid_rows; ++y)
      for (UInt32 x = 0; x < m_cols; ++x)
        if (At(x, y).m_cell == cell.get()) FillDefault(x, y);
    // The widths are keyed by the cell's address. An entry left behind could be taken for that of
    // a later cell at the same address.
    m_merged_widths.erase(cell.get());
  }
  return owned;
}

// Moves the row with its cells into `target`, which may be this grid too. In that case `index`
// counts the rows as they stand after the row has been taken out.
TableGridRow* TableGrid::MoveRowTo(TableGridRow* row, TableGrid& target, UInt32 index) {
  if (!row || row->GetTable() != this) return nullptr;
  const UInt32 i = row->GetIndex();
  if (GetRow(i) != row) return nullptr;
  // The row's own cells go with it, each one row high (a merge down from
  // this row stays behind as default cells); where this table's default
  // cell or a merge from above stood, the target's default cell stands.
  MovedRow moved;
  moved.entries.resize(m_cols);
  for (UInt32 x = 0; x < m_cols; ++x) {
    const Entry& e = At(x, i);
    if (!e.m_status) continue;
    // Clearing the vertical flags makes the cell one row high while a merge across stays as it is.
    if (e.m_cell != nullptr && e.m_cell->RowElement() == row)
      moved.entries[x] = Entry{e.m_status & ~kVFlags, e.m_cell};
    else
      moved.entries[x].m_status = eValid | eDefaultCell;
  }
  // The widths are collected now because TakeRow erases them.
  for (const auto& cell : row->m_cells) {
    const auto it = m_merged_widths.find(cell.get());
    if (it != m_merged_widths.end()) moved.widths.emplace_back(cell.get(), it->second);
  }
  moved.height = i < m_sizes_y.size() ? m_sizes_y[i] : -1;
  // A target that cannot take the row refuses it before anything changes.
  target.EnsureEntries(std::max(target.m_cols, m_cols), static_cast<UInt64>(target.NumRows()) + 3);
  std::unique_ptr<TableGridRow> owned = TakeRow(row);
  return target.AdoptMovedRow(std::move(owned), index, std::move(moved));
}

// Copies one row of `from` into this grid. Everything needed is gathered in the new row and in
// `moved` before AdoptMovedRow changes anything, so `from` may be this same grid.
TableGridRow* TableGrid::CopyRowFrom(const TableGrid& from, UInt32 source, UInt32 index,
                                     std::vector<std::pair<const TableGridCell*, TableGridCell*>>* copied) {
  ZEL_GRID_CHECK(source < from.NumRows() && from.m_rows[source], "(source < m_rows.size())", kTable, "CopyRowFrom",
                 "source row out of range");
  const TableGridRow* S = from.m_rows[source].get();
  auto R = std::make_unique<TableGridRow>(this, 0);
  R->SetRowFlags(S->GetRowFlags());
  // The source's own cells as they stand in its grid row, each copied once
  // in child order; a merge down from the row is not copied (the copy is
  // one row high), positions of a merge from above or of the default cell
  // take this grid's default cell.
  std::unordered_map<const TableGridCell*, TableGridCell*> copies;
  for (UInt32 x = 0; x < from.m_cols; ++x) {
    const Entry& e = from.At(x, source);
    // The map first serves as the set of cells that hold a position in the source row. The copies
    // are filled in by the next loop, which follows the child order.
    if (e.m_status && e.m_cell != nullptr && e.m_cell->RowElement() == S) copies.emplace(e.m_cell, nullptr);
  }
  MovedRow moved;
  for (const auto& cell : S->Cells()) {
    const auto it = copies.find(cell.get());
    // A child that holds no position in the source row is not copied.
    if (it == copies.end()) continue;
    auto copy = std::make_unique<TableGridCell>(R.get());
    // A cell with an element gets its content from the element; one without
    // keeps the grid's texts.
    if (cell->m_link == nullptr) copy->m_content = cell->m_content;
    copy->m_spacer = cell->m_spacer;
    copy->SetColumn(cell->GetX());
    it->second = R->AppendChild(std::move(copy));
    if (copied != nullptr) copied->emplace_back(cell.get(), it->second);
    const auto width = from.m_merged_widths.find(cell.get());
    // The width is noted under the copy's address, since AdoptMovedRow enters it in this grid's
    // own table.
    if (width != from.m_merged_widths.end()) moved.widths.emplace_back(it->second, width->second);
  }
  moved.entries.resize(from.m_cols);
  for (UInt32 x = 0; x < from.m_cols; ++x) {
    const Entry& e = from.At(x, source);
    if (!e.m_status) continue;
    const auto it = e.m_cell != nullptr ? copies.find(e.m_cell) : copies.end();
    if (it != copies.end())
      moved.entries[x] = Entry{e.m_status & ~kVFlags, it->second};
    else
      moved.entries[x].m_status = eValid | eDefaultCell;
  }
  // A row without a recorded height gets -1, the mark for the default height.
  moved.height = source < from.m_sizes_y.size() ? from.m_sizes_y[source] : -1;
  return AdoptMovedRow(std::move(R), index, std::move(moved));
}

void TableGrid::CutVMergeAt(TableGridCell* cell, UInt32 y) {
  // Above y the merge ends; at y and below its positions take the default
  // cell.
  for (UInt32 x = 0; x < m_cols; ++x) {
    // Runs down for as long as the column names this cell. For a merge over rows 2 to 5 cut at row
    // 4, rows 4 and 5 take the default cell here.
    for (UInt32 r = y; r < m_grid_rows && At(x, r).m_cell == cell; ++r) FillDefault(x, r);
    if (y == 0 || At(x, y - 1).m_cell != cell) continue;
    Entry& last = At(x, y - 1);
    // The row above the cut becomes the bottom of the merge: row 3 in that example gets the end
    // flag.
    last.m_status = (last.m_status & ~eVOngoing) | eVEnd;
    // If that row is also where the merge starts, just one row is left and it becomes an unmerged
    // cell in this direction.
    if (last.m_status & eVStart) last.m_status &= ~kVFlags;
    // The ongoing flag has to agree over the whole merge, so it is cleared in the rows further up
    // too.
    for (UInt32 r = y - 1; r-- > 0 && At(x, r).m_cell == cell;) At(x, r).m_status &= ~eVOngoing;
  }
}

// Puts a row made or taken elsewhere at `index`. The steps depend on each other: widen the grid,
// open the gap, cut the merges that the row's cells collide with, write the entries, and give the
// cells their new row numbers at the end.
TableGridRow* TableGrid::AdoptMovedRow(std::unique_ptr<TableGridRow> row, UInt32 index, MovedRow moved) {
  if (!row) return nullptr;
  const UInt32 at = std::min<UInt32>(index, NumRows());
  const UInt32 width = static_cast<UInt32>(moved.entries.size());
  if (width > m_cols) {
    const UInt32 old = m_cols;
    GrowColumnsTo(width);
    // Existing rows get the default cell in the new columns, so that they have no holes. The spare
    // grid row stays free.
    for (UInt32 y = 0; y < NumRows() && y < m_grid_rows; ++y)
      for (UInt32 x = old; x < m_cols; ++x) FillDefault(x, y);
  }
  if (m_grid_rows <= NumRows() + 1) SetNumGridRows(NumRows() + 2);
  // A merge that passes the new row keeps running through it, unless the
  // row brings a cell of its own in one of the merge's columns: the merge
  // then ends above the row.
  OpenRowGap(at);
  for (UInt32 x = 0; x < width; ++x) {
    TableGridCell* through = At(x, at).m_cell;
    // OpenRowGap has already carried passing merges into the gap, so a cell found here belongs to
    // such a merge. It is cut when the row brings a cell of its own for the column.
    if (At(x, at).m_status && moved.entries[x].m_cell != nullptr && through != nullptr) CutVMergeAt(through, at);
  }
  for (UInt32 x = 0; x < m_cols; ++x) {
    const Entry source = x < width ? moved.entries[x] : Entry{};
    Entry& e = At(x, at);
    // A cell the row brings wins. Where it brings none, a merge running through stays, and the
    // default cell is used just for a position that is still free.
    if (source.m_cell != nullptr)
      e = source;
    else if (source.m_status && !e.m_status)
      FillDefault(x, at);
  }
  // The row may come from another grid, and its methods reach the entries through this pointer.
  row->m_table = this;
  row->SetIndex(at);
  m_rows[at] = std::move(row);
  if (at < m_sizes_y.size()) m_sizes_y[at] = moved.height;
  for (const auto& [cell, record] : moved.widths) m_merged_widths[cell] = record;
  // Also gives the adopted cells their new row number. Their columns are unchanged, since the
  // entries keep their places across.
  RenumberRows(at);
  return m_rows[at].get();
}

void TableGrid::SetNumColumns(Int64 n) {
  ZEL_GRID_CHECK(n >= 0 && static_cast<UInt64>(n) <= kMaxColumns, "(n >= 0 && n <= kMaxColumns)", kTable,
                 "SetNumColumns", "column count out of range");
  EnsureEntries(static_cast<UInt64>(n), m_grid_rows);
  const UInt32 old = m_cols;
  SetNumCols(static_cast<UInt32>(n));
  if (static_cast<UInt32>(n) > old) {
    // Unlike GrowColumnsTo, new columns are filled with the default cell, down to the spare grid
    // row.
    for (UInt32 y = 0; y < m_grid_rows; ++y)
      for (UInt32 x = old; x < m_cols; ++x) FillDefault(x, y);
  }
  m_sizes_x.resize(static_cast<std::size_t>(n));
}

void TableGrid::SetNumRows(Int64 n) {
  ZEL_GRID_CHECK(n >= 0 && static_cast<UInt64>(n) * std::max<UInt64>(m_cols, 1) <= kMaxEntries,
                 "(n >= 0 && n * NumCols() <= kMaxEntries)", kTable, "SetNumRows", "row count out of range");
  // The table grows only: a smaller count is ignored and no row is dropped.
  if (n <= static_cast<Int64>(NumRows())) return;
  // One more than asked for, for the spare grid row.
  EnsureEntries(m_cols, static_cast<UInt64>(n) + 1);
  const UInt32 old_grid = m_grid_rows;
  while (static_cast<Int64>(NumRows()) < n) AddRow();
  for (UInt32 y = old_grid; y < m_grid_rows; ++y)
    for (UInt32 x = 0; x < m_cols; ++x) FillDefault(x, y);
}

// ---------------------------------------------------------------------------
// Cells

TableGridCell* TableGrid::FindCell(UInt32 x, UInt32 y) const noexcept {
  // The test against NumRows() keeps the spare grid row out of reach even when it holds entries.
  if (x >= m_cols || y >= NumRows() || y >= m_grid_rows) return nullptr;
  const Entry& e = At(x, y);
  // May be the shared default cell; callers that need a real one must test for it or use
  // GetOrCreateCell.
  return e.m_status ? e.m_cell : nullptr;
}

TableGridCell* TableGrid::GetOrCreateCell(UInt32 x, UInt32 y) {
  if (x >= m_cols || y >= NumRows() || y >= m_grid_rows) return nullptr;
  const Entry& e = At(x, y);
  // A free position gives null and not a new cell: only places held by the default cell are turned
  // into real ones.
  if (!e.m_status) return nullptr;
  if (!(e.m_status & eDefaultCell)) return e.m_cell;
  TableGridRow* row = m_rows[y].get();
  auto made = std::make_unique<TableGridCell>(row);
  TableGridCell* cell = made.get();
  // The new cell takes over the whole span of the default cell it replaces, flags included. It
  // joins the row's children afterwards, at the end of the list, whatever its column.
  ReplaceCellSpan(cell, x, y);
  row->AppendChild(std::move(made));
  return cell;
}

TableGridRow* TableGrid::GetOrCreateDefaultRow() {
  if (!m_default_row) {
    m_default_row = std::make_unique<TableGridRow>(this, 0);
    // The default cell is owned by the grid itself and is not a child of the default row, and that
    // row does not stand in the row list. Removing rows therefore never destroys the cell that
    // many entries share.
    m_default_cell = std::make_unique<TableGridCell>(m_default_row.get());
  }
  return m_default_row.get();
}

TableGridCell* TableGrid::GetDefaultCell() {
  GetOrCreateDefaultRow();
  return m_default_cell.get();
}

UInt32 TableGrid::FirstFreeColumn(UInt32 y) const {
  // A row outside the grid answers 0, while a full row answers the column count, which is one past
  // its last position. Callers widen the grid on the latter before they place a cell.
  if (y >= m_grid_rows) return 0;
  UInt32 x = 0;
  while (x < m_cols && At(x, y).m_status) ++x;
  return x;
}

// ---------------------------------------------------------------------------
// Placement

UInt32 TableGrid::PlaceCell(UInt32 y, UInt32 x, TableGridCell* cell, Int32 kind, double value) {
  const bool def = IsDefaultCell(cell);
  if (m_cols <= x) GrowColumnsTo(static_cast<UInt64>(x) + 1);
  if (y >= m_grid_rows) SetNumGridRows(y + 1);
  // The default cell stands in many places at once, so it is not given a position.
  if (!def) {
    cell->SetColumn(static_cast<Int32>(x));
    cell->SetRow(static_cast<Int32>(y));
  }
  Entry& e = At(x, y);
  // Just the valid and default marks are replaced. Merge flags already on the entry stay, so a
  // caller that reuses a position has to clear them first.
  e.m_status = (e.m_status & ~(eValid | eDefaultCell)) | eValid | (def ? eDefaultCell : 0);
  e.m_cell = cell;
  // Comes after the position is set, because the width is booked to the column the cell reports.
  if (!def) RegisterCellWidth(cell, false, kind, value);
  return x;
}

UInt32 TableGrid::PlaceHMergedCell(UInt32 y, UInt32 x, TableGridCell* cell, UInt32 b, Int32 kind,
                                   double value) {
  const bool def = IsDefaultCell(cell);
  // `b` counts the columns beyond the first: x = 2 and b = 2 cover columns 2 to 4. The sum is 64
  // bits wide, so a huge span is refused by the size check and does not wrap.
  const UInt64 last = static_cast<UInt64>(x) + b;
  if (m_cols <= last) GrowColumnsTo(last + 1);
  if (y >= m_grid_rows) SetNumGridRows(y + 1);
  if (!def) {
    cell->SetColumn(static_cast<Int32>(x));
    cell->SetRow(static_cast<Int32>(y));
  }
  for (UInt64 j = x; j <= last; ++j) At(static_cast<UInt32>(j), y).m_status &= ~(eValid | eDefaultCell);
  // With b = 0 none of the horizontal flags is set and the cell is an ordinary one.
  if (b > 0) At(x, y).m_status |= eHStart;
  for (UInt64 j = x; j <= last; ++j) {
    Entry& e = At(static_cast<UInt32>(j), y);
    e.m_status |= eValid | (b > 0 ? eHMerged : 0) | (def ? eDefaultCell : 0);
    e.m_cell = cell;
  }
  if (b > 0) At(static_cast<UInt32>(last), y).m_status |= eHEnd;
  if (!def) RegisterCellWidth(cell, b > 0, kind, value);
  return x;
}

UInt32 TableGrid::AppendHMergedEntry(UInt32 y, TableGridCell* cell, bool starts_new, Int32 kind, double value) {
  UInt32 c = 0;
  while (c < m_cols && At(c, y).m_status) ++c;
  if (starts_new) {
    // Growing replaces the entry array, so it has to come before any reference to an entry is
    // taken, here and in the extending branch.
    if (c == m_cols) GrowColumnsTo(static_cast<UInt64>(m_cols) + 1);
    const bool def = IsDefaultCell(cell);
    Entry& e = At(c, y);
    // A fresh merge is one column wide and so both starts and ends here; each extension moves the
    // end on.
    e.m_status = eValid | eHMerged | eHStart | eHEnd | (def ? eDefaultCell : 0);
    e.m_cell = cell;
    if (!def) {
      cell->SetColumn(static_cast<Int32>(c));
      cell->SetRow(static_cast<Int32>(y));
    }
  } else {
    // Extending needs the cell to the left of the first free position.
    ZEL_GRID_CHECK(c > 0 && At(c - 1, y).m_status && At(c - 1, y).m_cell, "(c > 0 && entry(c - 1).m_cell)",
                   kTable, "AppendHMergedEntry", "no cell to extend");
    if (c == m_cols) GrowColumnsTo(static_cast<UInt64>(m_cols) + 1);
    Entry& left = At(c - 1, y);
    Entry& e = At(c, y);
    // The new position takes the left one's flags without the start, and the left one then loses
    // its end. After a start and two extensions, the three columns are marked start, middle and
    // end.
    e.m_status = left.m_status & ~eHStart;
    e.m_cell = left.m_cell;
    left.m_status &= ~eHEnd;
    cell = e.m_cell;
  }
  // Kind 0 means that no width was given, so an extension without one keeps the width recorded at
  // the start.
  if (kind != 0 && cell) m_merged_widths[cell] = ColumnWidthRecord{kind, value};
  return c;
}

void TableGrid::MarkRange(TableGridCell* cell, UInt32 x0, UInt32 x1, UInt32 y0, UInt32 y1, MarkFlags h,
                          MarkFlags v) {
  // The ends are exclusive, and an empty range changes nothing.
  if (x1 <= x0 || y1 <= y0) return;
  if (m_cols < x1) GrowColumnsTo(x1);
  if (m_grid_rows < y1) SetNumGridRows(y1);
  for (UInt32 i = y0; i < y1; ++i) {
    // A range of one row takes just the `first` flags, even though that row is also the last one.
    const UInt32 row_part = i == y0 ? v.first : (i == y1 - 1 ? v.last : 0);
    At(x0, i).m_status |= h.first;
    for (UInt32 j = x0; j < x1; ++j) {
      Entry& e = At(j, i);
      // Flags are added to what is there. PlaceVMergedCell clears the lower rows beforehand for
      // this reason.
      e.m_status |= h.middle | row_part | v.middle;
      e.m_cell = cell;
    }
    At(x1 - 1, i).m_status |= h.last;
  }
}

void TableGrid::PlaceVMergedCell(UInt32 r, TableGridCell* cell, UInt32 b, UInt32 h, Int32 kind, double value) {
  UInt32 c = 0;
  while (c < m_cols && At(c, r).m_status) ++c;
  // `b` and `h` count the columns and rows beyond the first: with c = 0, b = 1, r = 1 and h = 2
  // the cell covers columns 0 and 1 of rows 1 to 3, and the ends are 2 and 4.
  const UInt64 x_end = static_cast<UInt64>(c) + b + 1;
  const UInt64 y_end = static_cast<UInt64>(r) + h + 1;
  // Size and overlap are both tested before anything is written. When either check throws, no
  // entry names the cell, and the caller can let it be destroyed.
  EnsureEntries(std::max<UInt64>(x_end, m_cols), std::max<UInt64>(y_end, m_grid_rows));
  // The rectangle must be free: a span from data never overwrites a cell.
  for (UInt64 i = r; i < std::min<UInt64>(y_end, m_grid_rows); ++i)
    for (UInt64 j = c; j < std::min<UInt64>(x_end, m_cols); ++j) {
      const Entry& e = At(static_cast<UInt32>(j), static_cast<UInt32>(i));
      ZEL_GRID_CHECK(!e.m_status || (e.m_status & eDefaultCell), "(span covers free positions only)", kTable,
                     "PlaceVMergedCell", "span overlaps another cell");
    }
  PlaceHMergedCell(r, c, cell, b, kind, value);
  if (m_grid_rows < y_end) SetNumGridRows(static_cast<UInt32>(y_end));
  const MarkFlags hm = b > 0 ? MarkFlags{eHStart, eValid | eHMerged, eHEnd} : MarkFlags{0, eValid, 0};
  // With h = 0 the merge is left open: it starts here, is marked ongoing and has no end flag.
  // AddRow then carries it into each new row until it is finalized.
  const MarkFlags vm = h > 0 ? MarkFlags{eVStart, eVMerged, eVEnd} : MarkFlags{eVStart, eVMerged | eVOngoing, 0};
  // Entries below the first row take the cell wholly.
  for (UInt64 i = static_cast<UInt64>(r) + 1; i < y_end; ++i)
    for (UInt64 j = c; j < x_end; ++j) At(static_cast<UInt32>(j), static_cast<UInt32>(i)) = Entry{};
  MarkRange(cell, c, static_cast<UInt32>(x_end), r, static_cast<UInt32>(y_end), hm, vm);
  cell->SetColumn(static_cast<Int32>(c));
  cell->SetRow(static_cast<Int32>(r));
}

void TableGrid::RegisterCellWidth(TableGridCell* cell, bool merged, Int32 kind, double value) {
  if (merged) {
    // A merged cell's width cannot be booked to a single column, so it is kept by cell.
    if (kind != 0) m_merged_widths[cell] = ColumnWidthRecord{kind, value};
    return;
  }
  const Int32 col = cell->GetX();
  if (col < 0 || static_cast<std::size_t>(col) >= m_sizes_x.size()) return;
  ColumnWidthRecord& rec = m_sizes_x[static_cast<std::size_t>(col)];
  // The column's record is still unset, so the first width is taken as it comes.
  if (rec.kind == 0) {
    rec = ColumnWidthRecord{kind, value};
  } else if (rec.kind == 1) {
    // Once a column has a width of kind 1, only another of kind 1 can change it, and only upward.
    if (kind == 1) rec.value = std::max(rec.value, value);
  } else if (rec.kind == 2) {
    // Kind 1 replaces kind 2 even when it is smaller. {2, 50} followed by {1, 30} gives {1, 30},
    // and a later {2, 80} is then ignored.
    if (kind == 1) rec = ColumnWidthRecord{1, value};
    else if (kind == 2) rec.value = std::max(rec.value, value);
  }
}

void TableGrid::GrowVMergedColumns() {
  const UInt32 n = NumRows();
  // The entries of the new row must already exist, as they are written before the row object is
  // added.
  ZEL_GRID_CHECK(m_grid_rows > n, "(m_cell_array.NumRows() > m_rows.size())", kTable, "GrowVMergedColumns",
                 "m_cell_array.NumRows() > m_rows.size()");
  if (n == 0) return;
  for (UInt32 x = 0; x < m_cols; ++x) {
    const Entry& above = At(x, n - 1);
    if (above.m_status & eVOngoing) {
      Entry& e = At(x, n);
      // Copied without the start flag but with the ongoing one, so the row after this can continue
      // the merge in turn.
      e.m_status = above.m_status & ~eVStart;
      e.m_cell = above.m_cell;
    }
  }
}

void TableGrid::FinalizeVMergedCell(TableGridCell* cell) {
  ZEL_GRID_CHECK(!m_rows.empty(), "(m_rows.size() >0)", kTable, "FinalizeVMergedCell", "m_rows.size() >0");
  const UInt32 last = NumRows() - 1;
  // The cell's columns are looked up in the last row, which an open merge has reached because
  // AddRow carried it there.
  const auto [a, b] = FindCellHorzRange(last, cell, cell->GetX());
  // Walks up from the bottom and clears the ongoing flag. The last row gets the end flag, and the
  // loop stops in the row where the merge starts.
  for (UInt32 r = last + 1; r-- > 0;) {
    for (UInt32 x = a; x < b; ++x) {
      Entry& e = At(x, r);
      e.m_status &= ~eVOngoing;
      if (r == last) e.m_status |= eVEnd;
    }
    if (At(a, r).m_status & eVStart) break;
  }
}

std::pair<UInt32, UInt32> TableGrid::FindCellHorzRange(UInt32 row, const TableGridCell* cell, Int64 hint) const {
  // A hint of -1 asks for the cell's own column. The hint is a shortcut: when the cell does not
  // stand there, the row is searched from its left end.
  if (hint == -1) hint = cell ? cell->GetX() : 0;
  UInt32 start = 0;
  if (row < m_grid_rows && hint >= 0 && hint < m_cols && At(static_cast<UInt32>(hint), row).m_cell == cell) {
    // From a hit in the middle of the cell, go back to its first column.
    start = static_cast<UInt32>(hint);
    while (start > 0 && At(start - 1, row).m_cell == cell) --start;
  }
  UInt32 first = m_cols;
  if (row < m_grid_rows)
    for (UInt32 x = start; x < m_cols; ++x)
      if (At(x, row).m_cell == cell) {
        first = x;
        break;
      }
  // A cell that does not stand in the row is an error here and not an empty range.
  ZEL_GRID_CHECK(first < m_cols, "(row_start > 0)", kTable, "FindCellHorzRange", "row_start > 0");
  UInt32 end = first;
  while (end < m_cols && At(end, row).m_cell == cell) ++end;
  ZEL_GRID_CHECK(end > first, "(row_end > row_start)", kTable, "FindCellHorzRange", "row_end > row_start");
  // Half open: a cell in columns 1 and 2 gives {1, 3}.
  return {first, end};
}

std::pair<UInt32, UInt32> TableGrid::FindCellVertRange(UInt32 column, const TableGridCell* cell, Int64 hint) const {
  // Works down a column as FindCellHorzRange works along a row. The search runs to the end of the
  // grid rows, the spare one included.
  if (hint == -1) hint = cell ? cell->GetY() : 0;
  UInt32 start = 0;
  if (column < m_cols && hint >= 0 && hint < m_grid_rows && At(column, static_cast<UInt32>(hint)).m_cell == cell) {
    start = static_cast<UInt32>(hint);
    while (start > 0 && At(column, start - 1).m_cell == cell) --start;
  }
  UInt32 first = m_grid_rows;
  if (column < m_cols)
    for (UInt32 y = start; y < m_grid_rows; ++y)
      if (At(column, y).m_cell == cell) {
        first = y;
        break;
      }
  ZEL_GRID_CHECK(first < m_grid_rows, "(row_start > 0)", kTable, "FindCellVertRange", "row_start > 0");
  UInt32 end = first;
  while (end < m_grid_rows && At(column, end).m_cell == cell) ++end;
  ZEL_GRID_CHECK(end > first, "(row_end > row_start)", kTable, "FindCellVertRange", "row_end > row_start");
  return {first, end};
}

// ---------------------------------------------------------------------------
// Spans, deletion, merge and split

GridSpan TableGrid::HorizontalCellSpan(UInt32 x, UInt32 y) const {
  const Entry& e = At(x, y);
  // Read from the flags and not from the cell pointers. Neighbouring default cells share one
  // pointer and would otherwise look like a single wide cell.
  if (!(e.m_status & eHMerged)) return GridSpan{x, 1};
  UInt32 first = x;
  if (!(e.m_status & eHStart)) {
    first = 0;
    for (UInt32 j = x; j-- > 0;)
      if (At(j, y).m_status & eHStart) {
        first = j;
        break;
      }
  }
  UInt32 last = m_cols;
  for (UInt32 j = x; j < m_cols; ++j)
    if (At(j, y).m_status & eHEnd) {
      last = j;
      break;
    }
  ZEL_GRID_CHECK(last < m_cols, "(col_end > col_start)", kTable, "HorizontalCellSpan", "col_end > col_start");
  // `last` is inclusive: with the start flag in column 1 and the end flag in column 3, asking at
  // column 2 gives first 1 and count 3.
  return GridSpan{first, last - first + 1};
}

GridSpan TableGrid::VerticalCellSpan(UInt32 x, UInt32 y) const {
  const Entry& e = At(x, y);
  if (!(e.m_status & eVMerged)) return GridSpan{y, 1};
  UInt32 first = y;
  if (!(e.m_status & eVStart)) {
    first = 0;
    for (UInt32 i = y; i-- > 0;)
      if (At(x, i).m_status & eVStart) {
        first = i;
        break;
      }
  }
  UInt32 last = m_grid_rows;
  for (UInt32 i = y; i < m_grid_rows; ++i)
    if (At(x, i).m_status & eVEnd) {
      last = i;
      break;
    }
  // A merge that is still open has no end flag of its own, so it has to be finalized before its
  // span is asked for.
  ZEL_GRID_CHECK(last < m_grid_rows, "(row_end > row_start)", kTable, "VerticalCellSpan", "row_end > row_start");
  return GridSpan{first, last - first + 1};
}

TableRange2D TableGrid::GetRange2D(const TableGridCell* cell) const {
  // The default cell stands in many places and has no single rectangle.
  ZEL_GRID_CHECK(!IsDefaultCell(cell), "(!m_parent->IsDefaultCell(this))", kCell, "GetRange2D",
                 "!m_parent->IsDefaultCell(this)");
  // The width is measured along the cell's first row and the height down its first column, so the
  // cell's stored position has to be right. A position not yet set is negative and is taken as 0.
  const auto h = FindCellHorzRange(static_cast<UInt32>(std::max(cell->GetY(), 0)), cell, cell->GetX());
  const auto v = FindCellVertRange(static_cast<UInt32>(std::max(cell->GetX(), 0)), cell, cell->GetY());
  return TableRange2D{{h.first, h.second - h.first}, {v.first, v.second - v.first}};
}

void TableGrid::DeleteCell(TableGridCell* cell) {
  // The default cell is shared and must outlive the entries that name it, so a request to delete
  // it is ignored.
  if (IsDefaultCell(cell)) return;
  ZEL_GRID_CHECK(cell, "(cell)", kTable, "DeleteCell", "cell");
  const TableRange2D r = GetRange2D(cell);
  for (UInt32 i = r.y.index; i < r.y.index + r.y.size; ++i)
    for (UInt32 j = r.x.index; j < r.x.index + r.x.size; ++j) {
      Entry& e = At(j, i);
      ZEL_GRID_CHECK(e.m_cell == cell, "(entry.m_cell == ptr)", kTable, "DeleteCell", "entry.m_cell == ptr");
      // The positions are left free. Callers that want no holes refill them, as ReplaceCellSpan
      // and MergeCellsSkipChecks do.
      e = Entry{};
    }
  m_merged_widths.erase(cell);
  // Destroys the cell, so the caller's pointer is dead afterwards. The entries and the width
  // record had to go first.
  if (TableGridRow* row = cell->RowElement()) row->DestroyChild(cell);
}

void TableGrid::ReplaceCellSpan(TableGridCell* cell, UInt32 x, UInt32 y) {
  // The span is that of whatever stands at the position now, so (x, y) may be any place within a
  // merged cell; the new cell gets its top left corner.
  const GridSpan h = HorizontalCellSpan(x, y);
  const GridSpan v = VerticalCellSpan(x, y);
  const bool def = IsDefaultCell(cell);
  if (cell && !def) {
    cell->SetColumn(static_cast<Int32>(h.first));
    cell->SetRow(static_cast<Int32>(v.first));
  }
  // The span keeps its flags when a real cell is replaced.
  std::vector<UInt32> kept;
  // The flags are saved here because DeleteCell wipes the entries of the old cell.
  for (UInt32 i = v.first; i < v.first + v.count; ++i)
    for (UInt32 j = h.first; j < h.first + h.count; ++j) kept.push_back(At(j, i).m_status);
  TableGridCell* old = At(h.first, v.first).m_cell;
  if (old && old != cell) DeleteCell(old);
  std::size_t k = 0;
  for (UInt32 i = v.first; i < v.first + v.count; ++i)
    for (UInt32 j = h.first; j < h.first + h.count; ++j) {
      Entry& e = At(j, i);
      // The default mark follows the new cell, while the merge flags stay those of the old span.
      e.m_status = (kept[k++] & ~eDefaultCell) | (def ? eDefaultCell : 0);
      e.m_cell = cell;
    }
}

void TableGrid::MergeCellsSkipChecks(TableGridCell* cell, const TableRange2D& range, Int32 kind, double value) {
  ZEL_GRID_CHECK(cell && !IsDefaultCell(cell), "(simple_cell)", kTable, "MergeCellsSkipChecks", "simple_cell");
  const UInt64 x0 = range.x.index, w = range.x.size, y0 = range.y.index, h = range.y.size;
  // An empty range leaves the cell as it is.
  if (w == 0 || h == 0) return;
  EnsureEntries(std::max<UInt64>(x0 + w, m_cols), std::max<UInt64>(y0 + h, m_grid_rows));
  // The cell's old rectangle, to refill what the new range leaves out.
  TableRange2D old{};
  bool had_old = false;
  // A cell not yet placed has negative coordinates. The old rectangle is used only when the stored
  // position really names this cell.
  if (cell->GetX() >= 0 && cell->GetY() >= 0 && static_cast<UInt32>(cell->GetX()) < m_cols &&
      static_cast<UInt32>(cell->GetY()) < m_grid_rows && At(cell->GetX(), cell->GetY()).m_cell == cell) {
    // Must be read before the cell gets its new position, because GetRange2D starts from the
    // stored one.
    old = GetRange2D(cell);
    had_old = true;
  }
  if (m_cols < x0 + w) GrowColumnsTo(x0 + w);
  if (m_grid_rows < y0 + h) SetNumGridRows(static_cast<UInt32>(y0 + h));
  cell->SetColumn(static_cast<Int32>(x0));
  cell->SetRow(static_cast<Int32>(y0));
  auto inside = [&](UInt64 j, UInt64 i) { return j >= x0 && j < x0 + w && i >= y0 && i < y0 + h; };
  for (UInt64 i = y0; i < y0 + h; ++i) {
    UInt32 row_flags = eValid;
    // A range one row high gets no vertical flags, and one column wide no horizontal ones; start
    // and end mark the first and last of two or more.
    if (h >= 2) {
      row_flags |= eVMerged;
      if (i == y0) row_flags |= eVStart;
      if (i == y0 + h - 1) row_flags |= eVEnd;
    }
    for (UInt64 j = x0; j < x0 + w; ++j) {
      UInt32 flags = row_flags;
      if (w >= 2) {
        flags |= eHMerged;
        if (j == x0) flags |= eHStart;
        if (j == x0 + w - 1) flags |= eHEnd;
      }
      Entry& e = At(static_cast<UInt32>(j), static_cast<UInt32>(i));
      if (e.m_cell && e.m_cell != cell && !IsDefaultCell(e.m_cell)) {
        // The cell in the way goes whole; its positions outside the range
        // take the default cell so that no hole is left.
        TableGridCell* other = e.m_cell;
        // The rectangle is measured before the cell is deleted, since its entries and the cell
        // itself are then gone. Positions inside the range are left free for the loop to fill as
        // it reaches them.
        const TableRange2D r = GetRange2D(other);
        DeleteCell(other);
        for (UInt32 a = r.y.index; a < r.y.index + r.y.size; ++a)
          for (UInt32 b = r.x.index; b < r.x.index + r.x.size; ++b)
            if (!inside(b, a)) FillDefault(b, a);
      }
      Entry& target = At(static_cast<UInt32>(j), static_cast<UInt32>(i));
      target.m_status = flags;
      target.m_cell = cell;
    }
  }
  if (had_old) {
    // When the new range is smaller than the old one or lies elsewhere, the positions left over
    // still name the cell. They get the default cell, so that the cell stays one rectangle.
    for (UInt32 a = old.y.index; a < old.y.index + old.y.size; ++a)
      for (UInt32 b = old.x.index; b < old.x.index + old.x.size; ++b)
        if (!inside(b, a) && At(b, a).m_cell == cell) FillDefault(b, a);
  }
  // A range one column wide books the width to its column, a wider one keeps it with the cell.
  RegisterCellWidth(cell, w > 1, kind, value);
}

void TableGrid::SplitCellsSkipChecks(TableGridCell* cell, const TableRange2D& range) {
  ZEL_GRID_CHECK(cell && !IsDefaultCell(cell), "(simple_cell)", kTable, "SplitCellsSkipChecks", "simple_cell");
  const UInt32 x0 = range.x.index, y0 = range.y.index;
  for (UInt32 i = y0; i < y0 + range.y.size; ++i) {
    for (UInt32 j = x0; j < x0 + range.x.size; ++j) {
      Entry& e = At(j, i);
      // All merge flags go, so that each position of the range stands alone.
      e.m_status = eValid;
      // The top left position keeps the split cell itself, with its content.
      if (i == y0 && j == x0) continue;
      TableGridRow* row = GetRow(i);
      if (!row) {
        e = Entry{};
        continue;
      }
      // The new cell follows the row's last cell left of it. It is the split
      // cell without its content: its element takes the split cell's
      // settings and one empty group.
      const TableGridCell* after = LastCellInRow(*this, i, j).cell;
      auto clone = std::make_unique<TableGridCell>(row);
      clone->m_content.emplace_back();
      clone->m_copy_of = cell->m_link;
      clone->m_copy_settings_only = true;
      clone->SetColumn(static_cast<Int32>(j));
      clone->SetRow(static_cast<Int32>(i));
      e.m_cell = row->InsertChildAfter(std::move(clone), after);
    }
  }
}

void TableGrid::SplitOrMergeCells(TableGridCell* cell, const TableRange2D& range) {
  ZEL_GRID_CHECK(range.x.index == static_cast<UInt32>(cell->GetX()) && range.y.index == static_cast<UInt32>(cell->GetY()),
                 "merge_range.X().Index() == source_cell.GetX() && merge_range.Y().Index() == source_cell.GetY()",
                 kTable, "SplitOrMergeCells", "cell/range mismatch");
  // The range has to start where the cell starts; only its size may differ from the cell's present
  // one.
  const TableRange2D cur = GetRange2D(cell);
  ZEL_GRID_CHECK(cur.x.index == static_cast<UInt32>(cell->GetX()) && cur.y.index == static_cast<UInt32>(cell->GetY()),
                 "cell_range.X().Index() == source_cell.GetX() && cell_range.Y().Index() == source_cell.GetY()",
                 kTable, "SplitOrMergeCells", "cell/range mismatch");
  // Spans from data are clipped to the table.
  TableRange2D want = range;
  // In a table of five columns, a span of 9 from column 3 is cut to 2.
  want.x.size = static_cast<UInt32>(std::min<UInt64>(want.x.size, m_cols - want.x.index));
  want.y.size = static_cast<UInt32>(std::min<UInt64>(want.y.size, NumRows() > want.y.index ? NumRows() - want.y.index : 0));
  if (want.x.size == 0 || want.y.size == 0) return;
  const UInt32 cw = cur.x.size, ch = cur.y.size, rw = want.x.size, rh = want.y.size;
  // Asking for the span the cell already has, or for one row or one column of it with the other
  // size unchanged, means a split. A cell two columns wide and one row high splits when asked for
  // 1 by 1 or again for 2 by 1, and merges when asked for 3 by 1.
  const bool split = (cw == rw && (rh == 1 || ch == rh)) || (ch == rh && rw == 1);
  if (split) {
    if (cw == 1 && ch == 1) return;
    // The whole present rectangle is split up, not just the part that was asked for.
    SplitCellsSkipChecks(cell, cur);
    return;
  }
  MergeCellsSkipChecks(cell, want, 0, 0.0);
}

std::pair<TableRange2D, bool> TableGrid::DoPreMergeChecks(const TableGridCell* source, const TableRange2D& range) {
  const UInt32 x = range.x.index, y = range.y.index;
  const UInt32 w = x < m_cols ? std::min<UInt32>(range.x.size, m_cols - x) : 0;
  const UInt32 h = y < NumRows() ? std::min<UInt32>(range.y.size, NumRows() - y) : 0;
  // Turns a default cell at the range's corner into a real one. The grid may thus change even when
  // the merge is then turned down.
  const TableGridCell* top = GetOrCreateCell(x, y);
  if (!top) {
    const std::string message = "Cannot find cell (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    throw LayoutAssertException("top_cell != 0", __LINE__, kTable, "DoPreMergeChecks", message.c_str());
  }
  ZEL_GRID_CHECK(w > 0 && h > 0, "range.X().Size() > 0 && range.Y().Size() >0", kTable, "DoPreMergeChecks",
                 "Merge range must be greater than 0");
  const TableRange2D cur = GetRange2D(source);
  ZEL_GRID_CHECK(cur.x.index >= x && static_cast<UInt64>(cur.x.index) + cur.x.size <= static_cast<UInt64>(x) + w &&
                     cur.y.index >= y && static_cast<UInt64>(cur.y.index) + cur.y.size <= static_cast<UInt64>(y) + h,
                 "Contains(range, current_range)", kTable, "DoPreMergeChecks",
                 "Merge range must fully contain the source cell");
  // The cell in the far corner has to end exactly where the range ends. A default cell there
  // counts as a single position.
  const TableGridCell* far = FindCell(x + w - 1, y + h - 1);
  TableRange2D far_range{{x + w - 1, 1}, {y + h - 1, 1}};
  if (far && !IsDefaultCell(far)) far_range = GetRange2D(far);
  ZEL_GRID_CHECK(x + w == far_range.x.index + far_range.x.size && y + h == far_range.y.index + far_range.y.size,
                 "range.X().Index() + range.X().Size() == far_range.X().Index() + far_range.X().Size() && "
                 "range.Y().Index() + range.Y().Size() == far_range.Y().Index() + far_range.Y().Size()",
                 kTable, "DoPreMergeChecks", "Merge range must end at the far limit of an existing cell");
  const TableRange2D result{{x, w}, {y, h}};
  // A range that cuts through a cell along one of its sides is reported by the flag and does not
  // throw, unlike the checks above.
  return {result, CheckRangeEdges(result)};
}

bool TableGrid::CheckRangeEdges(const TableRange2D& range) const {
  // Signed 64-bit values, because the walks to the left and upward step one below the range and
  // reach -1 when it starts at 0.
  const Int64 x = range.x.index, w = range.x.size, y = range.y.index, h = range.y.size;
  // Goes along the four sides of the range, cell by cell, and fails when a cell sticks out. Cells
  // inside need no test, as one that leaves the range must also cover a position on a side.
  Int64 c = x;
  while (c < x + w) {
    if (VerticalCellSpan(static_cast<UInt32>(c), static_cast<UInt32>(y)).first != y) return false;
    c += HorizontalCellSpan(static_cast<UInt32>(c), static_cast<UInt32>(y)).count;
  }
  ZEL_GRID_CHECK(c == x + w, "(!result || x == range.X().Index() + range.X().Size())", kTable, "CheckRangeEdges",
                 "!result || x == range.X().Index() + range.X().Size()");
  Int64 r = y;
  while (r < y + h) {
    const GridSpan hs = HorizontalCellSpan(static_cast<UInt32>(x + w - 1), static_cast<UInt32>(r));
    // For columns 1 and 2 the side lies at 3. A cell over columns 2 and 3 ends at 4, so the range
    // would cut it.
    if (hs.first + hs.count != x + w) return false;
    r += VerticalCellSpan(static_cast<UInt32>(x + w - 1), static_cast<UInt32>(r)).count;
  }
  ZEL_GRID_CHECK(r == y + h, "(!result || y == range.Y().Index() + range.Y().Size())", kTable, "CheckRangeEdges",
                 "!result || y == range.Y().Index() + range.Y().Size()");
  c = x + w - 1;
  while (c >= x) {
    const GridSpan vs = VerticalCellSpan(static_cast<UInt32>(c), static_cast<UInt32>(y + h - 1));
    if (vs.first + vs.count != y + h) return false;
    // Jumps to the column left of the cell just looked at.
    c = static_cast<Int64>(HorizontalCellSpan(static_cast<UInt32>(c), static_cast<UInt32>(y + h - 1)).first) - 1;
  }
  ZEL_GRID_CHECK(c + 1 == x, "(!result || x == range.X().Index())", kTable, "CheckRangeEdges",
                 "!result || x == range.X().Index()");
  r = y + h - 1;
  while (r >= y) {
    if (HorizontalCellSpan(static_cast<UInt32>(x), static_cast<UInt32>(r)).first != x) return false;
    r = static_cast<Int64>(VerticalCellSpan(static_cast<UInt32>(x), static_cast<UInt32>(r)).first) - 1;
  }
  ZEL_GRID_CHECK(r + 1 == y, "(!result || y == range.Y().Index())", kTable, "CheckRangeEdges",
                 "!result || y == range.Y().Index()");
  return true;
}

bool TableGrid::MergeWithRange(TableGridCell* cell, const TableRange2D& range) {
  const auto [clipped, ok] = DoPreMergeChecks(cell, range);
  // False means that no cells were merged; a range that is wrong in itself has already thrown.
  if (ok) MergeCellsSkipChecks(cell, clipped, 0, 0.0);
  return ok;
}

// ---------------------------------------------------------------------------
// Sizes

void TableGrid::DistributeRows(UInt32 first_row_index, UInt32 num_rows, double total) {
  ZEL_GRID_CHECK(first_row_index < m_sizes_y.size(), "first_row_index < m_sizes_y.size()", kTable,
                 "DistributeRows", "row index out of range");
  ZEL_GRID_CHECK(static_cast<UInt64>(first_row_index) + num_rows <= m_sizes_y.size(),
                 "first_row_index + num_rows <= m_sizes_y.size()", kTable, "DistributeRows",
                 "too many rows specified");
  if (num_rows == 0) return;
  const double per = total / num_rows;
  Int32 prev = 0;
  for (UInt32 k = 1; k <= num_rows; ++k) {
    // The running end is rounded and not the single row, so rounding errors do not add up. A total
    // of 10 over three rows is 400 units with ends at 133, 267 and 400, which gives rows of 133,
    // 134 and 133.
    const Int32 e = RoundToInt32((k * per) * 40.0);
    m_sizes_y[first_row_index + k - 1] = static_cast<Int32>(static_cast<Int64>(e) - prev);
    prev = e;
  }
}

void TableGrid::DistributeColumns(UInt32 first_column_index, UInt32 num_columns, double total) {
  ZEL_GRID_CHECK(first_column_index < m_sizes_x.size(), "first_column_index < m_sizes_x.size()", kTable,
                 "DistributeColumns", "column index out of range");
  ZEL_GRID_CHECK(static_cast<UInt64>(first_column_index) + num_columns <= m_sizes_x.size(),
                 "first_column_index + num_columns <= m_sizes_x.size()", kTable, "DistributeColumns",
                 "too many columns specified");
  if (num_columns == 0) return;
  const double per = total / num_columns;
  Int32 prev = 0;
  for (UInt32 k = 1; k <= num_columns; ++k) {
    const Int32 e = RoundToInt32((k * per) * 40.0);
    // Rounded like the rows, but stored as a record of kind 2 and turned back from units, 40 to
    // the point: 133 units become 3.325.
    m_sizes_x[first_column_index + k - 1] = ColumnWidthRecord{2, (static_cast<Int64>(e) - prev) * 0.025};
    prev = e;
  }
}

double TableGrid::RowHeight(UInt32 row_index) const {
  ZEL_GRID_CHECK(row_index < m_sizes_y.size(), "row_index < m_sizes_y.size()", kTable, "RowHeight",
                 "Cannot get row height. Outside of range");
  const Int32 v = m_sizes_y[row_index];
  // A stored 0 is a real height, and only negative values mean the default. 480 units read as 12.
  return (v >= 0 ? v : m_default_row_height) * 0.025;
}

void TableGrid::SetRowHeightUnits(UInt32 row_index, Int32 units) {
  // Heights may be set before their row exists; the rows skipped on the way get the mark for the
  // default height.
  if (m_sizes_y.size() <= row_index) m_sizes_y.resize(static_cast<std::size_t>(row_index) + 1, -1);
  m_sizes_y[row_index] = units;
}

const ColumnWidthRecord& TableGrid::ColumnWidth(UInt32 column_index) const {
  ZEL_GRID_CHECK(column_index < m_sizes_x.size(), "column_index < m_sizes_x.size()", kTable, "ColumnWidth",
                 "Cannot get column width. Outside of range");
  return m_sizes_x[column_index];
}

void TableGrid::SetColumnWidth(UInt32 column_index, const ColumnWidthRecord& width) {
  ZEL_GRID_CHECK(column_index < m_sizes_x.size(), "column_index < m_sizes_x.size()", kTable, "SetColumnWidth",
                 "Cannot set column width Outside of range");
  m_sizes_x[column_index] = width;
}

void TableGrid::SetDefaultRowHeight(double points) { m_default_row_height = PointsToUnits(points); }
double TableGrid::GetDefaultRowHeight() const noexcept { return m_default_row_height * 0.025; }

const ColumnWidthRecord* TableGrid::MergedWidth(const TableGridCell* cell) const {
  const auto it = m_merged_widths.find(cell);
  // Points into the grid's own table and is valid until the cell's record is erased, for example
  // when the cell is deleted.
  return it == m_merged_widths.end() ? nullptr : &it->second;
}

ColumnWidthRecord TableGrid::PreferredWidthOf(const TableGridCell* cell) const {
  // A width kept with the cell comes first, then that of its column if it covers just one. A wider
  // cell without a record gives an empty one and not the sum of its columns.
  if (const ColumnWidthRecord* m = MergedWidth(cell)) return *m;
  // Has to come before GetRange2D, which throws for the default cell.
  if (IsDefaultCell(cell)) return {};
  const TableRange2D r = GetRange2D(cell);
  if (r.x.size == 1 && r.x.index < m_sizes_x.size()) return m_sizes_x[r.x.index];
  return {};
}

void TableGrid::InsertEmptyRows(UInt32 index, UInt32 count) {
  if (count == 0) return;
  const UInt32 at = std::min<UInt32>(index, NumRows());
  EnsureEntries(m_cols, static_cast<UInt64>(m_grid_rows) + count);
  const UInt32 old = m_grid_rows;
  SetNumGridRows(old + count);
  // From the last row upward, so that no row is overwritten before it has been copied down.
  for (UInt32 y = old; y-- > at;)
    for (UInt32 x = 0; x < m_cols; ++x) At(x, y + count) = At(x, y);
  for (UInt32 y = at; y < at + count; ++y)
    for (UInt32 x = 0; x < m_cols; ++x) At(x, y) = Entry{};
  // The new slots hold no rows yet. SetRowAt fills them, and until then GetRow answers null for
  // them.
  std::vector<std::unique_ptr<TableGridRow>> gap(count);
  m_rows.insert(m_rows.begin() + at, std::make_move_iterator(gap.begin()), std::make_move_iterator(gap.end()));
  m_sizes_y.insert(m_sizes_y.begin() + std::min<std::size_t>(at, m_sizes_y.size()), count, 0);
  RenumberRows(at + count);
}

TableGridRow* TableGrid::DetachRow(UInt32 index) {
  if (index >= m_rows.size() || !m_rows[index]) return nullptr;
  // The slot stays as null and the entries are not touched. The row is kept alive in the list of
  // detached rows, because entries may still name its cells.
  m_detached_rows.push_back(std::move(m_rows[index]));
  return m_detached_rows.back().get();
}

void TableGrid::SetRowAt(UInt32 index, std::unique_ptr<TableGridRow> row) {
  // With an index past the end the row is not taken in and is destroyed on return.
  if (index >= m_rows.size()) return;
  row->SetIndex(index);
  // A row still standing in the slot is destroyed by this.
  m_rows[index] = std::move(row);
}

std::unique_ptr<TableGrid> TableGrid::Clone(bool shallow) const {
  // The copy shares the border manager with this grid. A shallow copy takes just the columns and
  // the default row height.
  auto t = std::make_unique<TableGrid>(m_border_manager);
  t->m_cols = m_cols;
  t->m_sizes_x = m_sizes_x;
  t->m_default_row_height = m_default_row_height;
  if (shallow) return t;
  t->m_grid_rows = m_grid_rows;
  // The copied entries still name this grid's cells until the loop further down replaces each
  // pointer.
  t->m_entries = m_entries;
  t->m_sizes_y = m_sizes_y;
  std::unordered_map<const TableGridCell*, TableGridCell*> copies;
  for (UInt32 i = 0; i < m_rows.size(); ++i) {
    const TableGridRow* source = m_rows[i].get();
    // A row is made even for an empty slot, so the copy has a row object at each index.
    auto row = std::make_unique<TableGridRow>(t.get(), i);
    if (source) {
      row->SetRowFlags(source->GetRowFlags());
      for (const auto& cell : source->Cells()) {
        auto copy = std::make_unique<TableGridCell>(row.get());
        copy->m_content = cell->m_content;
        copy->m_copy_of = cell->m_link;
        copy->SetColumn(cell->GetX());
        copy->SetRow(cell->GetY());
        copies[cell.get()] = row->AppendChild(std::move(copy));
      }
    }
    t->m_rows.push_back(std::move(row));
  }
  for (Entry& e : t->m_entries) {
    if (!e.m_cell) continue;
    if (IsDefaultCell(e.m_cell)) {
      // Each grid has a default cell of its own, and the test for it compares with that one
      // object.
      e.m_cell = t->GetDefaultCell();
      continue;
    }
    const auto it = copies.find(e.m_cell);
    if (it == copies.end()) {
      // A cell that is not a child of a row in the list, such as one of a detached row, has no
      // copy, so its position becomes free.
      e = Entry{};
    } else {
      e.m_cell = it->second;
    }
  }
  // A copied cell keeps the preferred width its source has (a copy of a
  // cell takes its width entry along; here the grid makes the copies).
  // A shallow copy has no cells and so no widths.
  for (const auto& [source, copy] : copies) {
    const auto width = m_merged_widths.find(source);
    if (width != m_merged_widths.end()) t->m_merged_widths[copy] = width->second;
  }
  return t;
}

TableGridRow* TableGrid::CopyRow(UInt32 source, UInt32 index) {
  ZEL_GRID_CHECK(source < NumRows() && m_rows[source], "(source < m_rows.size())", kTable, "CopyRow",
                 "source row out of range");
  const UInt32 at = std::min<UInt32>(index, NumRows());
  std::vector<Entry> saved(m_cols);
  // Saved first, because opening the gap moves the rows and may shift the source.
  for (UInt32 x = 0; x < m_cols; ++x) saved[x] = At(x, source);
  const Int32 height = source < m_sizes_y.size() ? m_sizes_y[source] : -1;
  OpenRowGap(at);
  // A source at or below the gap has moved down by one: with the gap at 2, source 3 is now row 4
  // and source 1 is still row 1.
  const UInt32 s = source >= at ? source + 1 : source;
  TableGridRow* S = m_rows[s].get();
  m_rows[at] = std::make_unique<TableGridRow>(this, at);
  TableGridRow* R = m_rows[at].get();
  R->SetRowFlags(S->GetRowFlags());
  std::unordered_map<const TableGridCell*, TableGridCell*> copies;
  for (const auto& cell : S->Cells()) {
    auto copy = std::make_unique<TableGridCell>(R);
    copy->m_content = cell->m_content;
    copy->m_copy_of = cell->m_link;
    copy->SetColumn(cell->GetX());
    copy->SetRow(static_cast<Int32>(at));
    copies[cell.get()] = R->AppendChild(std::move(copy));
  }
  m_sizes_y[at] = height;
  // Only a copy that touches its source can share in the source's merges.
  const bool near = (at > s ? at - s : s - at) <= 1;
  // Copies to be destroyed are gathered here and go at the end, because the map and the entries
  // are still compared with their addresses until then.
  std::vector<TableGridCell*> set_aside;
  // The grid's merge marks as the fix-up of a copied entry sees them.
  struct Marks final : iMergedCellGrid {
    TableGrid& grid;
    explicit Marks(TableGrid& g) : grid(g) {}
    UInt32* CellFlags(UInt32 row, UInt32 column) override {
      // Gives out the address of the status inside the entry array, so a change made through it is
      // a change of the grid. Null stands for a position outside the grid.
      return row < grid.NumGridRows() && column < grid.NumCols() ? &grid.At(column, row).m_status : nullptr;
    }
  } flags(*this);
  // Columns that continue a merge the new row lies inside keep it; a cell
  // of the source that reaches into one of them is not copied (its other
  // columns take the default cell).
  std::vector<bool> prefilled(m_cols);
  std::vector<const TableGridCell*> blocked;
  for (UInt32 c = 0; c < m_cols; ++c) {
    // OpenRowGap left the row free except where a merge runs through it.
    prefilled[c] = At(c, at).m_status != 0;
    if (prefilled[c] && saved[c].m_cell) blocked.push_back(saved[c].m_cell);
  }
  for (UInt32 c = 0; c < m_cols; ++c) {
    if (prefilled[c]) continue;
    if (saved[c].m_cell && std::find(blocked.begin(), blocked.end(), saved[c].m_cell) != blocked.end()) {
      At(c, at) = Entry{eValid | eDefaultCell, GetDefaultCell()};
      continue;
    }
    Entry e = saved[c];
    TableGridCell* m = e.m_cell;
    // Free positions and the default cell need no copy and are taken over as they are.
    if (!e.m_status || !m || IsDefaultCell(m)) {
      At(c, at) = e;
      continue;
    }
    const bool continuation = (e.m_status & eVMerged) && !(e.m_status & eVStart);
    const auto it = copies.find(m);
    // A position that continues a merge from above belongs to a cell of another row, which is kept
    // and not copied.
    TableGridCell* n = continuation ? m : (it != copies.end() ? it->second : nullptr);
    if (near) {
      // The copy next to its source: the merge marks are fixed up in place.
      At(c, at) = e;
      UpdateMergedCellFlags(flags, s, at, c, n, m, set_aside);
      e.m_status = At(c, at).m_status;
    } else if (e.m_status & (eVMerged | eVStart | eVEnd | eVOngoing)) {
      // Far from the merge: the copy cannot continue it.
      if (continuation) {
        e.m_status = eValid | eDefaultCell;
        n = GetDefaultCell();
      } else {
        // The source may be merged downward, but its copy is one row high.
        e.m_status &= ~(eVMerged | eVStart | eVEnd | eVOngoing);
      }
    }
    e.m_cell = n;
    // Without a cell the position is freed, as an occupied entry must name one.
    if (!n) e = Entry{};
    At(c, at) = e;
  }
  // Copies that got no position (their columns continue a merge) go too.
  for (const auto& cell : R->Cells()) {
    bool placed = false;
    for (UInt32 c = 0; c < m_cols && !placed; ++c) placed = At(c, at).m_cell == cell.get();
    if (!placed && std::find(set_aside.begin(), set_aside.end(), cell.get()) == set_aside.end())
      set_aside.push_back(cell.get());
  }
  // The copies that stay keep their sources' preferred widths.
  for (const auto& [source, copy] : copies) {
    if (std::find(set_aside.begin(), set_aside.end(), copy) != set_aside.end()) continue;
    const auto width = m_merged_widths.find(source);
    if (width != m_merged_widths.end()) {
      // Copied out first: adding to the map may rehash it and make the iterator `width` invalid.
      const ColumnWidthRecord record = width->second;
      m_merged_widths[copy] = record;
    }
  }
  for (TableGridCell* cell : set_aside) R->DestroyChild(cell);
  for (UInt32 c = 0; c < m_cols; ++c) {
    const Entry& e = At(c, at);
    // Only cells that belong to the new row and start at this entry are given a position. A merge
    // passing through keeps the one it has.
    if (e.m_cell && e.m_cell->RowElement() == R && IsOrigin(e.m_status)) {
      e.m_cell->SetRow(static_cast<Int32>(at));
      e.m_cell->SetColumn(static_cast<Int32>(c));
    }
  }
  return R;
}

// ---------------------------------------------------------------------------
// Invariants

std::vector<std::string> TableGrid::CheckInvariants() const {
  // Collects messages and does not throw, so one call shows all the problems found; an empty list
  // means that the rules tested here hold.
  std::vector<std::string> problems;
  auto where = [](UInt32 x, UInt32 y) { return "(" + std::to_string(x) + "," + std::to_string(y) + ")"; };
  if (m_entries.size() != static_cast<std::size_t>(m_cols) * m_grid_rows) problems.push_back("entry count");
  if (m_sizes_x.size() != m_cols) problems.push_back("column widths differ from the column count");
  if (m_sizes_y.size() < m_rows.size()) problems.push_back("fewer row heights than rows");
  if (!m_rows.empty() && m_grid_rows <= m_rows.size()) problems.push_back("no spare grid row");
  for (UInt32 i = 0; i < m_rows.size(); ++i)
    if (!m_rows[i] || m_rows[i]->GetIndex() != i) problems.push_back("row " + std::to_string(i) + " index");
  // The loops below index by these sizes and follow the row pointers, so they cannot run when the
  // shape itself is wrong.
  if (!problems.empty()) return problems;

  std::unordered_map<const TableGridCell*, UInt64> counts;
  for (UInt32 y = 0; y < m_grid_rows; ++y)
    for (UInt32 x = 0; x < m_cols; ++x) {
      const Entry& e = At(x, y);
      if (!e.m_status) {
        // Status and pointer must agree: a free entry names no cell, and an occupied one must name
        // one.
        if (e.m_cell) problems.push_back("free entry names a cell at " + where(x, y));
        continue;
      }
      if (!e.m_cell) {
        problems.push_back("occupied entry without cell at " + where(x, y));
        continue;
      }
      if (!(e.m_status & eValid)) problems.push_back("entry without Valid at " + where(x, y));
      if (IsDefaultCell(e.m_cell) != ((e.m_status & eDefaultCell) != 0))
        problems.push_back("DefaultCell flag disagrees at " + where(x, y));
      // Counts the positions of each real cell, to be compared with its rectangle below.
      if (!IsDefaultCell(e.m_cell)) ++counts[e.m_cell];
    }

  for (const auto& [cell, count] : counts) {
    const Int32 cx = cell->GetX(), cy = cell->GetY();
    if (cx < 0 || cy < 0 || static_cast<UInt32>(cx) >= m_cols || static_cast<UInt32>(cy) >= m_grid_rows ||
        At(cx, cy).m_cell != cell) {
      problems.push_back("cell origin " + where(cx, cy) + " does not hold the cell");
      continue;
    }
    const UInt32 x0 = cx, y0 = cy;
    if (!IsOrigin(At(x0, y0).m_status)) problems.push_back("cell origin flags at " + where(x0, y0));
    UInt32 x1 = x0, y1 = y0;
    while (x1 < m_cols && At(x1, y0).m_cell == cell) ++x1;
    while (y1 < m_grid_rows && At(x0, y1).m_cell == cell) ++y1;
    const UInt32 w = x1 - x0, h = y1 - y0;
    // The sides are measured from the origin. An L-shaped cell of three positions has width 2 and
    // height 2, and 4 differs from 3.
    if (static_cast<UInt64>(w) * h != count) {
      problems.push_back("cell at " + where(x0, y0) + " is not one rectangle");
      continue;
    }
    // Taken from the origin, as the whole merge must be either open or closed.
    bool ongoing = (At(x0, y0).m_status & eVOngoing) != 0;
    for (UInt32 i = y0; i < y1; ++i)
      for (UInt32 j = x0; j < x1; ++j) {
        const UInt32 s = At(j, i).m_status;
        const std::string at = where(j, i);
        if (At(j, i).m_cell != cell) {
          problems.push_back("rectangle entry names another cell at " + at);
          continue;
        }
        if (w > 1) {
          if (!(s & eHMerged)) problems.push_back("HMerged missing at " + at);
          if (((s & eHStart) != 0) != (j == x0)) problems.push_back("HStart wrong at " + at);
          if (((s & eHEnd) != 0) != (j == x1 - 1)) problems.push_back("HEnd wrong at " + at);
        } else if (s & kHFlags) {
          problems.push_back("horizontal flags on a one-column cell at " + at);
        }
        // A merge just begun is one row high but already has vertical flags, so the origin's flag
        // counts as well as the height.
        const bool vmerged = h > 1 || (At(x0, y0).m_status & eVMerged);
        if (vmerged) {
          if (!(s & eVMerged)) problems.push_back("VMerged missing at " + at);
          if (((s & eVStart) != 0) != (i == y0)) problems.push_back("VStart wrong at " + at);
          if ((s & eVEnd) && i != y1 - 1) problems.push_back("VEnd above the bottom at " + at);
          if (((s & eVOngoing) != 0) != ongoing) problems.push_back("VOngoing disagrees at " + at);
          // The bottom row must either end the merge or mark it as still running.
          if (i == y1 - 1 && !(s & (eVEnd | eVOngoing))) problems.push_back("merge without end at " + at);
        } else if (s & kVFlags) {
          problems.push_back("vertical flags on a one-row cell at " + at);
        }
      }
    const TableGridRow* row = cell->RowElement();
    // A cell is owned by the row in which it starts, which is what TakeRow relies on when it looks
    // for the row's own cells.
    if (y0 < m_rows.size() && row != m_rows[y0].get())
      problems.push_back("cell at " + where(x0, y0) + " is not a child of its row");
    if (row && row->ChildIndex(cell) < 0) problems.push_back("cell at " + where(x0, y0) + " missing from its row");
  }
  // Every child cell of a row stands in the grid (no cell is lost).
  for (UInt32 i = 0; i < m_rows.size(); ++i)
    for (const auto& cell : m_rows[i]->Cells())
      if (!counts.count(cell.get())) problems.push_back("row " + std::to_string(i) + " has a cell outside the grid");
  return problems;
}

// ---------------------------------------------------------------------------
// Rows

Int32 TableGridRow::ChildIndex(const TableGridCell* cell) const noexcept {
  for (std::size_t i = 0; i < m_cells.size(); ++i)
    if (m_cells[i].get() == cell) return static_cast<Int32>(i);
  return -1;
}

TableGridCell* TableGridRow::InsertChildAfter(std::unique_ptr<TableGridCell> cell, const TableGridCell* after) {
  cell->SetRowElement(this);
  // Without `after`, or when it is not a child of this row, the index is -1 and the cell goes to
  // the front.
  const Int32 at = after ? ChildIndex(after) : -1;
  auto it = m_cells.insert(m_cells.begin() + (at + 1), std::move(cell));
  return it->get();
}

TableGridCell* TableGridRow::AppendChild(std::unique_ptr<TableGridCell> cell) {
  cell->SetRowElement(this);
  m_cells.push_back(std::move(cell));
  return m_cells.back().get();
}

void TableGridRow::DestroyChild(TableGridCell* cell) {
  const Int32 i = ChildIndex(cell);
  // Destroys the cell and leaves the grid's entries alone, so they must no longer name it. A cell
  // of another row is ignored.
  if (i >= 0) m_cells.erase(m_cells.begin() + i);
}

TableGridCell* TableGridRow::AddCell(Int32 kind, double width) {
  TableGrid& t = *m_table;
  // Positions that a merge from above covers are occupied and are passed over. If such a merge
  // holds column 0, the first cell added here lands in column 1.
  const UInt32 c = t.FirstFreeColumn(m_index);
  if (c == t.NumCols()) t.GrowColumnsTo(static_cast<UInt64>(c) + 1);
  TableGridCell* cell = AppendChild(std::make_unique<TableGridCell>(this));
  t.PlaceCell(m_index, c, cell, kind, width);
  return cell;
}

TableGridCell* TableGridRow::AddHMergedCell(Int32 count, Int32 kind, double width) {
  ZEL_GRID_CHECK(count > 0, "num > 0", kRow, "AddHMergedCell", "horizontal span must be at least 1");
  TableGrid& t = *m_table;
  const UInt32 c = t.FirstFreeColumn(m_index);
  // Computed in 64 bits, so that a very large count reaches the size check without wrapping.
  const UInt64 end = static_cast<UInt64>(c) + static_cast<UInt32>(count);
  t.EnsureEntries(std::max<UInt64>(end, t.NumCols()), t.NumGridRows());
  for (UInt64 j = c; j < std::min<UInt64>(end, t.NumCols()); ++j) {
    const TableGrid::Entry& e = t.At(static_cast<UInt32>(j), m_index);
    // Checked before the cell is made, so a refused span leaves neither a child nor an entry
    // behind.
    ZEL_GRID_CHECK(!e.m_status || (e.m_status & eDefaultCell), "(span covers free positions only)", kRow,
                   "AddHMergedCell", "span overlaps another cell");
  }
  TableGridCell* cell = AppendChild(std::make_unique<TableGridCell>(this));
  t.PlaceHMergedCell(m_index, c, cell, static_cast<UInt32>(count) - 1, kind, width);
  return cell;
}

TableGridCell* TableGridRow::BeginHMergedCell(Int32 kind, double width) {
  TableGridCell* cell = AppendChild(std::make_unique<TableGridCell>(this));
  // Starts one column wide. Each ExtendHMergedCell adds a column and moves the end flag along, so
  // no closing call is needed.
  m_table->AppendHMergedEntry(m_index, cell, true, kind, width);
  return cell;
}

void TableGridRow::ExtendHMergedCell() { m_table->AppendHMergedEntry(m_index, nullptr, false, 0, 0.0); }

TableGridCell* TableGridRow::AddVMergedCell(Int32 x_span, Int32 y_span, Int32 kind, double width) {
  ZEL_GRID_CHECK(x_span > 0 && y_span > 0, "x_span > 0 && y_span > 0", kRow, "AddVMergedCell",
                 "x and y spans must be at least 1");
  auto made = std::make_unique<TableGridCell>(this);
  TableGridCell* cell = made.get();
  // Placed before the row owns it: if the span is refused, the cell is destroyed and no entry
  // names it.
  m_table->PlaceVMergedCell(m_index, cell, static_cast<UInt32>(x_span) - 1, static_cast<UInt32>(y_span) - 1, kind,
                            width);
  AppendChild(std::move(made));
  if (y_span == 1) {
    // A one-row merge closes at once, in this row.
    const auto [a, b] = m_table->FindCellHorzRange(m_index, cell, cell->GetX());
    for (UInt32 x = a; x < b; ++x) {
      TableGrid::Entry& e = m_table->At(x, m_index);
      // PlaceVMergedCell leaves a merge of one row open. Closing it here stops the next AddRow
      // from carrying it further down.
      e.m_status = (e.m_status & ~eVOngoing) | eVEnd;
    }
  }
  return cell;
}

TableGridCell* TableGridRow::BeginVMergedCell(Int32 x_span, Int32 kind, double width) {
  ZEL_GRID_CHECK(x_span > 0, "x_span > 0", kRow, "BeginVMergedCell", "x and y spans must be at least 1");
  auto made = std::make_unique<TableGridCell>(this);
  TableGridCell* cell = made.get();
  // The 0 leaves the merge open, so it grows with each added row until FinalizeVMergedCell is
  // called for its column.
  m_table->PlaceVMergedCell(m_index, cell, static_cast<UInt32>(x_span) - 1, 0, kind, width);
  AppendChild(std::move(made));
  return cell;
}

TableGridCell* TableGridRow::FinalizeVMergedCell(UInt32 column) {
  TableGrid& t = *m_table;
  ZEL_GRID_CHECK(t.NumRows() > 0, "(m_rows.size() >0)", kTable, "FinalizeVMergedCell", "m_rows.size() >0");
  const UInt32 last = t.NumRows() - 1;
  // Looks at the table's last row, whichever row this is called on. Null means that no open merge
  // stands in the column.
  if (column >= t.NumCols() || !(t.At(column, last).m_status & eVOngoing)) return nullptr;
  TableGridCell* cell = t.At(column, last).m_cell;
  ZEL_GRID_CHECK(cell, "(cell)", kRow, "FinalizeVMergedCell", "cell");
  t.FinalizeVMergedCell(cell);
  return cell;
}

TableGridCell* TableGridRow::InsertCell(TableGridCell* before, Int32 kind, double width) {
  TableGrid& t = *m_table;
  // With no child of this row to stand before, the cell is simply added at the first free
  // position.
  if (!before || ChildIndex(before) < 0) return AddCell(kind, width);
  UInt32 c = static_cast<UInt32>(std::max(before->GetX(), 0));
  // Entries of cells taller than this row cannot move along it: the new
  // cell then takes the first free column.
  for (UInt32 x = c; x < t.NumCols(); ++x) {
    // Moving such an entry sideways in one row would break the rectangle of a cell that also
    // stands in other rows.
    if (t.At(x, m_index).m_status & eVMerged) {
      const Int32 at = ChildIndex(before);
      auto made = std::make_unique<TableGridCell>(this);
      TableGridCell* cell = made.get();
      // Among the children the new cell still comes before `before`, although its column may lie
      // further right.
      m_cells.insert(m_cells.begin() + at, std::move(made));
      UInt32 free = t.FirstFreeColumn(m_index);
      while (free < t.NumCols() && t.At(free, m_index).m_status) ++free;
      if (free == t.NumCols()) t.GrowColumnsTo(static_cast<UInt64>(free) + 1);
      t.PlaceCell(m_index, free, cell, kind, width);
      return cell;
    }
  }
  // Widen first when the last column is taken, so that no cell drops out.
  if (t.NumCols() == 0 || t.At(t.NumCols() - 1, m_index).m_status)
    t.GrowColumnsTo(static_cast<UInt64>(t.NumCols()) + 1);
  // Shifts to the right from the end, so each entry is copied before it is overwritten.
  for (UInt32 x = t.NumCols() - 1; x > c; --x) t.At(x, m_index) = t.At(x - 1, m_index);
  const Int32 at = ChildIndex(before);
  auto made = std::make_unique<TableGridCell>(this);
  TableGridCell* cell = made.get();
  made->SetRowElement(this);
  m_cells.insert(m_cells.begin() + at, std::move(made));
  // Holds what has just been copied to the right. PlaceCell would keep its merge flags, so it is
  // cleared first.
  t.At(c, m_index) = TableGrid::Entry{};
  t.PlaceCell(m_index, c, cell, kind, width);
  // The shifted cells still report their old columns.
  RenumberColumns(c + 1);
  return cell;
}

TableGridCell* TableGridRow::AddDefaultCell(UInt32 column) {
  TableGrid& t = *m_table;
  TableGridCell* def = t.GetDefaultCell();
  t.PlaceCell(m_index, column, def, 0, 0.0);
  return def;
}

void TableGridRow::PadToColumns(UInt32 count) {
  ZEL_GRID_CHECK(count <= TableGrid::kMaxColumns, "(count <= kMaxColumns)", kRow, "PadToColumns",
                 "column count out of range");
  // The final size is tested once in advance, so the loop does not stop halfway on the limit.
  m_table->EnsureEntries(std::max<UInt64>(count, m_table->NumCols()), m_table->NumGridRows());
  for (UInt32 col = NumCells(); col < count; ++col) AddDefaultCell(col);
}

// Counts occupied positions up to the first free one and not cells, so a cell over two columns
// counts twice.
UInt32 TableGridRow::NumCells() const { return m_table->FirstFreeColumn(m_index); }

// May change the grid, as a default cell at the position is replaced by a new real one; FindCell
// only looks.
TableGridCell* TableGridRow::GetCell(UInt32 column) { return m_table->GetOrCreateCell(column, m_index); }

TableGridCell* TableGridRow::FindCell(UInt32 column) const { return m_table->FindCell(column, m_index); }

void TableGridRow::RenumberColumns(UInt32 from) {
  TableGrid& t = *m_table;
  for (UInt32 i = from; i < t.NumCols(); ++i) {
    const TableGrid::Entry& e = t.At(i, m_index);
    if (!e.m_status || !e.m_cell || t.IsDefaultCell(e.m_cell)) continue;
    // Skips the positions that continue a cell, so its column stays the leftmost one and its
    // number is set in the row where it starts.
    if ((e.m_status & eHMerged) && !(e.m_status & eHStart)) continue;
    if ((e.m_status & eVMerged) && !(e.m_status & eVStart)) continue;
    e.m_cell->SetColumn(static_cast<Int32>(i));
  }
}

void TableGridRow::RemoveCell(TableGridCell* cell) {
  if (ChildIndex(cell) < 0) return;
  TableGrid& t = *m_table;
  const Int32 cx = cell->GetX();
  // The entries are touched only when the cell stands where it says it does. If not, just its
  // width record and the cell itself are removed.
  if (cx >= 0 && static_cast<UInt32>(cx) < t.NumCols() && m_index < t.NumGridRows() &&
      t.At(static_cast<UInt32>(cx), m_index).m_cell == cell) {
    const UInt32 c = static_cast<UInt32>(cx);
    const auto hr = t.FindCellHorzRange(m_index, cell, c);
    const auto vr = t.FindCellVertRange(c, cell, m_index);
    // The number of columns freed, counted from the cell's first one.
    const UInt32 h = hr.second - c;
    const UInt32 cols = t.NumCols();
    // Entries move left only when every cell to the right lies within the
    // removed cell's rows; a taller one would be cut in two, so then the
    // positions are only freed.
    bool can_shift = true;
    for (UInt32 x = c + h; x < cols && can_shift; ++x) {
      // The cell to the right begins above this row, so it also stands in a row that would not be
      // shifted.
      if (m_index > 0 && t.At(x, m_index).m_cell && t.At(x, m_index - 1).m_cell == t.At(x, m_index).m_cell)
        can_shift = false;
      const UInt32 last = vr.second - 1;
      // The same test at the lower end, for a cell that reaches below the removed one's last row.
      if (vr.second < t.NumGridRows() && t.At(x, last).m_cell && t.At(x, vr.second).m_cell == t.At(x, last).m_cell)
        can_shift = false;
    }
    for (UInt32 r = m_index; r < vr.second; ++r) {
      if (cols - c - h > 0 && can_shift) {
        // With five columns and a cell over columns 1 and 2 removed, columns 3 and 4 move to 1 and
        // 2, and the next loop frees 3 and 4.
        for (UInt32 x = c; x + h < cols; ++x) t.At(x, r) = t.At(x + h, r);
        for (UInt32 x = cols - h; x < cols; ++x) t.At(x, r) = TableGrid::Entry{};
        if (TableGridRow* row = t.GetRow(r)) row->RenumberColumns(c);
      } else {
        for (UInt32 x = c; x < c + h; ++x) t.At(x, r) = TableGrid::Entry{};
      }
    }
  }
  // The record goes before the cell, as its key is the cell's address.
  t.m_merged_widths.erase(cell);
  DestroyChild(cell);
}

double TableGridRow::GetHeight() const { return m_table->RowHeight(m_index); }

void TableGridRow::SetHeight(double points) { m_table->SetRowHeightUnits(m_index, PointsToUnits(points)); }

LastCellResult LastCellInRow(const TableGrid& grid, UInt32 row, UInt32 column_count) {
  LastCellResult result;
  if (row >= grid.NumGridRows()) return result;
  // Looks to the left from the column before `column_count`, so passing a column's own index finds
  // the last cell left of it.
  for (UInt32 x = std::min(column_count, grid.NumCols()); x-- > 0;) {
    const TableGrid::Entry& entry = grid.At(x, row);
    // This position continues a merge from above, whose cell is a child of an earlier row and not
    // of this one.
    if ((entry.m_status & eVMerged) != 0 && (entry.m_status & eVStart) == 0) continue;
    // A free position past a short row's end holds nothing to return.
    if (entry.m_cell == nullptr) continue;
    result.kind = 2;
    result.cell = entry.m_cell;
    return result;
  }
  // Nothing found: the result keeps its initial values.
  return result;
}

}  // namespace Layout
}  // namespace zel
