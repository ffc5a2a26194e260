// The table grid: placement, merges that stay open across appended rows,
// merging and splitting with their checks, sizes, and the one invariant
// checker run after every edit.
#include "Layout/FlowDocument/impl/TableGrid.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/impl/RangeStyleList.h"

namespace zel {
namespace Layout {
namespace {

// The do/while makes the macro a single statement that takes a semicolon and can stand in an
// unbraced loop. The streamed text is evaluated only on failure, so front() is not called on an
// empty list.
#define EXPECT_GRID_OK(grid)                                       \
  do {                                                             \
    const std::vector<std::string> problems = (grid).CheckInvariants(); \
    EXPECT_TRUE(problems.empty()) << problems.front();             \
  } while (false)

// A table of rows x cols single cells.
void Fill(TableGrid& t, UInt32 rows, UInt32 cols) {
  // The first row sets the column count, as each AddCell takes the next free column and widens the
  // grid when there is none. The later rows then fill columns that already exist.
  for (UInt32 r = 0; r < rows; ++r) {
    TableGridRow* row = t.AddRow();
    for (UInt32 c = 0; c < cols; ++c) row->AddCell();
  }
}

// Catches only LayoutAssertException; another exception leaves the test body and fails the test.
// When the statement passes, the returned text contains none of the expected messages.
// EXPECT_ASSERT_TEXT runs its statement a second time when the check fails, to print the message.
std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const LayoutAssertException& e) {
    return e.what();
  }
  return "<no exception>";
}

// The message is the last part of what() for the project's exceptions;
// a check that the expected text occurs is enough here.
#define EXPECT_ASSERT_TEXT(stmt, text) EXPECT_NE(MessageOf([&] { stmt; }).find(text), std::string::npos) << MessageOf([&] { stmt; })

// After n calls of AddRow the grid has n + 1 grid rows. The spare one has entries but no row
// object, so GetRow gives null for it.
TEST(TableGrid, AppendedRowsKeepOneSpareGridRow) {
  TableGrid t;
  t.AddRow();
  EXPECT_EQ(t.NumGridRows(), 2u);
  t.AddRow();
  EXPECT_EQ(t.NumGridRows(), 3u);
  EXPECT_EQ(t.GetRow(2), nullptr);
  EXPECT_GRID_OK(t);
}

TEST(TableGrid, DefaultCellPositions) {
  TableGrid t;
  Fill(t, 2, 2);
  // Both rows have two cells, so column 2 has no cells of its own and its positions take the
  // shared default cell.
  t.SetNumColumns(3);
  EXPECT_GRID_OK(t);
  EXPECT_TRUE(t.IsDefaultCell(t.FindCell(2, 1)));
  EXPECT_EQ(t.At(2, 1).m_status, 0x101u);
  // Default cells stand only inside the table: column 3 is past the last column, so the result is
  // null and not the default cell.
  EXPECT_EQ(t.FindCell(3, 1), nullptr);
  EXPECT_EQ(t.FilterDefaultCell(t.FindCell(2, 1)), nullptr);
  // Swaps the default cell at this position for one the row owns. The new cell joins the row's
  // list at its end, and the entry loses its default mark, leaving eValid alone.
  TableGridCell* made = t.GetOrCreateCell(2, 1);
  ASSERT_NE(made, nullptr);
  EXPECT_FALSE(t.IsDefaultCell(made));
  EXPECT_EQ(t.FindCell(2, 1), made);
  EXPECT_EQ(t.GetRow(1)->Cells().back().get(), made);
  EXPECT_EQ(t.At(2, 1).m_status, eValid);
  EXPECT_GRID_OK(t);
  // Asking for fewer rows than there are changes nothing; SetNumRows only adds rows, and these are
  // filled with the default cell.
  t.SetNumRows(1);
  EXPECT_EQ(t.NumRows(), 2u);
  t.SetNumRows(4);
  EXPECT_EQ(t.NumRows(), 4u);
  EXPECT_TRUE(t.IsDefaultCell(t.FindCell(0, 3)));
  EXPECT_GRID_OK(t);
}

TEST(TableGrid, OpenVerticalMergeGrowsWithAppendedRows) {
  TableGrid t;
  TableGridRow* r0 = t.AddRow();
  // The merge has no row count yet. It stays open in column 0, and each appended row lengthens it
  // until it is finalized.
  TableGridCell* tall = r0->BeginVMergedCell(1);
  r0->AddCell();
  EXPECT_GRID_OK(t);
  for (int i = 0; i < 2; ++i) {
    TableGridRow* r = t.AddRow();
    // The new row already counts one cell, the continuation of the merge, so the AddCell that
    // follows lands in column 1.
    EXPECT_EQ(r->NumCells(), 1u);
    r->AddCell();
    EXPECT_EQ(t.FindCell(1, r->GetIndex())->GetX(), 1);
    EXPECT_GRID_OK(t);
  }
  // The result is first row and number of rows: {0, 3} stands for rows 0 to 2.
  EXPECT_EQ(t.FindCellVertRange(0, tall, -1), (std::pair<UInt32, UInt32>{0, 3}));
  EXPECT_EQ(t.GetRow(2)->FinalizeVMergedCell(1), nullptr);  // no open merge there
  EXPECT_EQ(t.GetRow(0)->FinalizeVMergedCell(0), tall);     // acts on the last row
  // Closing puts the end mark on the last row the merge reached. The loop below checks that no
  // entry of the column, the spare grid row included, is still marked as open.
  EXPECT_EQ(t.At(0, 2).m_status, eValid | eVMerged | eVEnd);
  for (UInt32 y = 0; y < t.NumGridRows(); ++y) EXPECT_FALSE(t.At(0, y).m_status & eVOngoing);
  EXPECT_EQ(t.VerticalCellSpan(0, 1), (GridSpan{0, 3}));
  // With the merge closed, a further row is not drawn into it, so its column 0 has no cell until
  // one is added.
  t.AddRow();
  EXPECT_EQ(t.FindCell(0, 3), nullptr);
  EXPECT_GRID_OK(t);
  TableGrid empty;
  // Built directly and not through AddRow, so the grid it refers to has no rows, which
  // FinalizeVMergedCell needs because it works on the last one.
  TableGridRow detached(&empty, 0);
  EXPECT_ASSERT_TEXT(detached.FinalizeVMergedCell(0), "m_rows.size() >0");
}

// Here the spans are known from the start: AddVMergedCell(2, 3) takes two columns and three rows.
// The grid rows for all three are made at once, before the table rows that will use them are
// appended.
TEST(TableGrid, ClosedVerticalMergesReserveRows) {
  TableGrid t;
  TableGridRow* r0 = t.AddRow();
  TableGridCell* big = r0->AddVMergedCell(2, 3);
  r0->AddCell();
  EXPECT_EQ(t.NumCols(), 3u);
  EXPECT_GE(t.NumGridRows(), 3u);
  TableGridRow* r1 = t.AddRow();
  // Both columns of the merge count, so the row's own first cell goes to column 2.
  EXPECT_EQ(r1->NumCells(), 2u);
  r1->AddCell();
  // A range holds first index and count for columns, then for rows. It shows all three rows
  // although only two have been appended so far.
  EXPECT_EQ(t.GetRange2D(big), (TableRange2D{{0, 2}, {0, 3}}));
  EXPECT_EQ(t.At(0, 0).m_status, eValid | eHMerged | eHStart | eVMerged | eVStart);
  EXPECT_EQ(t.At(1, 2).m_status, eValid | eHMerged | eHEnd | eVMerged | eVEnd);
  EXPECT_GRID_OK(t);
  // A one-row merge is closed at once.
  TableGridCell* flat = t.AddRow()->AddVMergedCell(1, 1);
  (void)flat;
  // The row of this cell is the third one reserved by the first merge, so the cell stands in
  // column 2 beside the end of that merge.
  EXPECT_GRID_OK(t);
}

// A cell's own width widens its column by the rules of the kinds, each
// cell added in turn to the same column; cells spanning columns keep theirs
// in the side map (an automatic one adds nothing).
TEST(TableGrid, CellWidthsMergeIntoTheirColumns) {
  // Each step appends a row with a single cell in column 0, so the width left by one step is the
  // starting point of the next and the order of the steps matters.
  TableGrid t;
  struct Step {
    Int32 kind;
    double value;
    ColumnWidthRecord column;
  };
  const Step steps[] = {
      {2, 50, {2, 50}},  // an automatic column takes a fixed width
      {2, 30, {2, 50}},  // a narrower fixed width leaves the wider one
      {1, 20, {1, 20}},  // a percentage turns a fixed column into one
      {2, 90, {1, 20}},  // a fixed width leaves a percentage column
      {1, 35, {1, 35}},  // the larger percentage wins
      {0, 0, {1, 35}},   // an automatic cell changes nothing
  };
  for (const Step& k : steps) {
    t.AddRow()->AddCell(k.kind, k.value);
    EXPECT_EQ(t.ColumnWidth(0), k.column) << k.kind << " " << k.value;
  }
  // The arguments are column span, kind and value. With kind 0 the value 10 is ignored, and no
  // entry is made for the cell.
  TableGridCell* automatic = t.AddRow()->AddHMergedCell(2, 0, 10);
  EXPECT_EQ(t.MergedWidth(automatic), nullptr);
  TableGridCell* fixed = t.AddRow()->AddHMergedCell(2, 2, 10);
  ASSERT_NE(t.MergedWidth(fixed), nullptr);
  EXPECT_EQ(*t.MergedWidth(fixed), (ColumnWidthRecord{2, 10}));
  EXPECT_EQ(t.ColumnWidth(1), (ColumnWidthRecord{0, 0})) << "a spanning cell leaves its columns";
  // The spanning cells made two columns, 0 and 1, so 2 is the first index out of range.
  EXPECT_ASSERT_TEXT(t.ColumnWidth(2), "Cannot get column width. Outside of range");
  EXPECT_ASSERT_TEXT(t.SetColumnWidth(5, ColumnWidthRecord{0, 0}), "Cannot set column width Outside of range");
  EXPECT_GRID_OK(t);
}

// A cell merged over 2 columns and 3 rows in an empty two-column table
// covers its whole region, marked at its edges; the next merged cell of
// the row starts at the first free column, which the grid adds with an
// automatic width that the cell's own width then sets.
TEST(TableGrid, VerticallyMergedCellsCoverTheirRegion) {
  TableGrid t;
  // The columns exist before any row does, so the merged cell fits into them without adding one.
  t.SetNumColumns(2);
  TableGridRow* r0 = t.AddRow();
  TableGridCell* first = r0->AddVMergedCell(2, 3);
  EXPECT_EQ(first->GetX(), 0);
  // Only one row has been appended; the other two exist as reserved grid rows. The test must stop
  // here if they are missing, since the loop reads entries down to row 2.
  ASSERT_GE(t.NumGridRows(), 3u);
  for (UInt32 r = 0; r < 3; ++r) {
    for (UInt32 c = 0; c < 2; ++c) {
      const UInt32 f = t.At(c, r).m_status;
      EXPECT_EQ(t.At(c, r).m_cell, first);
      // These three flags stand on every entry of the region, while the start and end flags below
      // stand only on the matching edge. An entry inside a longer merge would have none of them.
      EXPECT_EQ(f & (eValid | eHMerged | eVMerged), eValid | eHMerged | eVMerged) << r << c;
      EXPECT_EQ((f & eVStart) != 0, r == 0) << r << c;
      EXPECT_EQ((f & eVEnd) != 0, r == 2) << r << c;
      EXPECT_EQ((f & eHStart) != 0, c == 0) << r << c;
      EXPECT_EQ((f & eHEnd) != 0, c == 1) << r << c;
    }
  }
  // Columns 0 and 1 are covered by the first cell, so this one needs a third column. A span of 1
  // by 1 with kind 2 and value 40 sets that column's width, as a cell added by AddCell would.
  TableGridCell* second = r0->AddVMergedCell(1, 1, 2, 40);
  EXPECT_EQ(second->GetX(), 2);
  EXPECT_EQ(t.NumCols(), 3u);
  EXPECT_EQ(t.ColumnWidth(2), (ColumnWidthRecord{2, 40}));
  EXPECT_EQ(t.At(2, 0).m_cell, second);
  // The one-row cell reserves nothing below itself, so this entry stays empty: no valid flag and
  // no default cell.
  EXPECT_EQ(t.At(2, 1).m_status, 0u);
  EXPECT_ASSERT_TEXT(r0->AddVMergedCell(0, 1), "x and y spans must be at least 1");
  EXPECT_GRID_OK(t);
}

TEST(TableGrid, Spans) {
  TableGrid t;
  TableGridRow* r0 = t.AddRow();
  r0->AddCell();
  r0->AddHMergedCell(3);
  EXPECT_EQ(t.HorizontalCellSpan(0, 0), (GridSpan{0, 1}));
  // Any column of the merge gives the same answer. The cell covers columns 1 to 3, so columns 2
  // and 3 both give first column 1 and count 3.
  EXPECT_EQ(t.HorizontalCellSpan(2, 0), (GridSpan{1, 3}));
  EXPECT_EQ(t.HorizontalCellSpan(3, 0), (GridSpan{1, 3}));
  TableGrid v;
  for (int i = 0; i < 2; ++i) v.AddRow()->AddCell();
  TableGridRow* r2 = v.AddRow();
  r2->AddVMergedCell(2, 3);
  // The arguments are column and row. The cell covers rows 2 to 4, and the answer {2, 3} is the
  // same from its middle and last row, though row 4 is reserved and not yet appended.
  EXPECT_EQ(v.VerticalCellSpan(0, 3), (GridSpan{2, 3}));
  EXPECT_EQ(v.VerticalCellSpan(1, 3), (GridSpan{2, 3}));
  EXPECT_EQ(v.VerticalCellSpan(1, 4), (GridSpan{2, 3}));
  EXPECT_GRID_OK(v);
}

TEST(TableGrid, LastCellInRowPassesOverMergeContinuations) {
  // Row 0: a, then b spanning columns 1-2 over rows 0-1. Row 1: c, then
  // b's continuation. Row 2: d spanning all three columns over rows 2-3;
  // row 3 holds only its continuation.
  TableGrid t;
  TableGridRow* r0 = t.AddRow();
  TableGridCell* a = r0->AddCell();
  TableGridCell* b = r0->AddVMergedCell(2, 2);
  TableGridCell* c = t.AddRow()->AddCell();
  TableGridCell* d = t.AddRow()->AddVMergedCell(3, 2);
  // Adds no cell of its own: its three columns are the second row of d.
  t.AddRow();
  EXPECT_GRID_OK(t);
  static const struct {
    UInt32 row, columns;
    Int32 kind;
    int cell;  // 0 none, 1 a, 2 b, 3 c, 4 d
  } kCases[] = {
      {0, 3, 2, 2}, {0, 1, 2, 1},  // the merge's first row is its cell
      {1, 3, 2, 3},                // a continuation at the end is passed over
      {2, 3, 2, 4}, {3, 3, 0, 0},  // only continuations: no last cell
      {0, 0, 0, 0},                // no columns
      {0, 9, 2, 2},                // a count past the grid reads the grid
      {99, 3, 0, 0},               // a row outside the grid
  };
  // The order matches the numbers in the cell field of kCases, with null at 0 for the cases that
  // find nothing.
  TableGridCell* const cells[] = {nullptr, a, b, c, d};
  for (const auto& k : kCases) {
    const LastCellResult found = LastCellInRow(t, k.row, k.columns);
    EXPECT_EQ(found.kind, k.kind) << k.row << "/" << k.columns;
    EXPECT_EQ(found.cell, cells[k.cell]) << k.row << "/" << k.columns;
  }
  // A widened grid ends short rows with its default cell.
  t.SetNumColumns(4);
  // Column 3 of row 1 now holds the default cell, which is not a continuation. The search from the
  // right therefore stops there and no longer gets to c.
  EXPECT_TRUE(t.IsDefaultCell(LastCellInRow(t, 1, 4).cell));
}

TEST(TableGrid, MergeTwoByTwoThenSplit) {
  TableGrid t;
  Fill(t, 2, 2);
  TableGridCell* keep = t.FindCell(0, 0);
  t.MergeCellsSkipChecks(keep, TableRange2D{{0, 2}, {0, 2}}, 0, 0);
  // All four entries share 0x07 for valid and merged both ways. The left column adds 0x40 and the
  // right 0x80, the top row 0x08 and the bottom 0x10, so the top left is 0x40 + 0x08 + 0x07 =
  // 0x4F.
  EXPECT_EQ(t.At(0, 0).m_status, 0x04Fu);
  // Every entry of a cell spanning columns carries HMerged, the top-right too.
  EXPECT_EQ(t.At(1, 0).m_status, 0x08Fu);
  EXPECT_EQ(t.At(0, 1).m_status, 0x057u);
  EXPECT_EQ(t.At(1, 1).m_status, 0x097u);
  // A cell is listed only in the row it starts in. The merge drops the three cells it swallowed,
  // which leaves one in row 0 and none in row 1.
  EXPECT_EQ(t.GetRow(0)->Cells().size(), 1u);
  EXPECT_EQ(t.GetRow(1)->Cells().size(), 0u);
  EXPECT_GRID_OK(t);

  // The range asked for equals the one the cell already has, which means split. The cell itself
  // stays at the top left, and new cells fill the other three positions.
  t.SplitOrMergeCells(keep, TableRange2D{{0, 2}, {0, 2}});
  EXPECT_GRID_OK(t);
  EXPECT_EQ(t.FindCell(0, 0), keep);
  for (UInt32 y = 0; y < 2; ++y)
    for (UInt32 x = 0; x < 2; ++x) EXPECT_EQ(t.At(x, y).m_status, eValid);
  // The new cells must be listed in column order in the row where they stand, not just be
  // reachable through the grid.
  EXPECT_EQ(t.GetRow(0)->Cells()[1].get(), t.FindCell(1, 0));
  EXPECT_EQ(t.GetRow(1)->Cells()[0].get(), t.FindCell(0, 1));
  EXPECT_EQ(t.GetRow(1)->Cells()[1].get(), t.FindCell(1, 1));
  EXPECT_EQ(t.FindCell(1, 1)->m_content.size(), 1u);
}

TEST(TableGrid, SplitOrMergeChoosesByShape) {
  static const struct {
    UInt32 rw, rh;
    TableRange2D after;
    UInt32 cells_in_row0;
  } kCases[] = {
      {3, 1, {{0, 1}, {0, 1}}, 3},  // split whole whatever smaller size was asked
      {3, 2, {{0, 1}, {0, 1}}, 3},
      {4, 2, {{0, 4}, {0, 2}}, 1},  // merge over four columns
      {1, 2, {{0, 1}, {0, 1}}, 3},
  };
  for (const auto& c : kCases) {
    TableGrid t;
    Fill(t, 2, 4);
    TableGridCell* cell = t.FindCell(0, 0);
    // Every case starts from a cell over columns 0 to 2 and both rows of a table with four
    // columns.
    t.MergeCellsSkipChecks(cell, TableRange2D{{0, 3}, {0, 2}}, 0, 0);
    EXPECT_GRID_OK(t);
    t.SplitOrMergeCells(cell, TableRange2D{{0, c.rw}, {0, c.rh}});
    EXPECT_GRID_OK(t);
    EXPECT_EQ(t.GetRange2D(cell), c.after) << c.rw << "x" << c.rh;
    // cells_in_row0 counts the columns of the original merge. After a split, the untouched cell in
    // column 3 adds one, so row 0 has 3 + 1 = 4 cells; after the merge over four columns one cell
    // is left.
    EXPECT_EQ(t.GetRow(0)->Cells().size(), c.cells_in_row0 + (c.cells_in_row0 == 1 ? 0 : 1)) << c.rw << "x" << c.rh;
  }
  TableGrid one;
  Fill(one, 1, 1);
  TableGridCell* only = one.FindCell(0, 0);
  // A cell of one by one has nothing to split, so its own range leaves it as it is.
  one.SplitOrMergeCells(only, TableRange2D{{0, 1}, {0, 1}});
  EXPECT_EQ(one.GetRow(0)->Cells().size(), 1u);
  EXPECT_EQ(one.At(0, 0).m_status, eValid);
  // The range starts at column 1 but the cell stands in column 0. The first index has to match the
  // cell; only the counts may differ.
  EXPECT_ASSERT_TEXT(one.SplitOrMergeCells(only, TableRange2D{{1, 1}, {0, 1}}), "cell/range mismatch");
}

TEST(TableGrid, MergeOverPartOfAnotherCellLeavesNoHole) {
  TableGrid t;
  Fill(t, 3, 3);
  TableGridCell* wide = t.FindCell(1, 1);
  // The cell now covers columns 1 and 2 of rows 1 and 2. The merge below reaches only its corner
  // at (1, 1).
  t.MergeCellsSkipChecks(wide, TableRange2D{{1, 2}, {1, 2}}, 0, 0);
  EXPECT_GRID_OK(t);
  // Merging (0,0) over 2 x 2 takes the wide cell whole; its other three
  // positions take the default cell.
  t.MergeCellsSkipChecks(t.FindCell(0, 0), TableRange2D{{0, 2}, {0, 2}}, 0, 0);
  EXPECT_GRID_OK(t);
  EXPECT_TRUE(t.IsDefaultCell(t.FindCell(2, 2)));
  EXPECT_TRUE(t.IsDefaultCell(t.FindCell(2, 1)));
  EXPECT_TRUE(t.IsDefaultCell(t.FindCell(1, 2)));
  // Shrinking a cell in both directions gives the left-out positions back.
  TableGrid s;
  Fill(s, 3, 3);
  TableGridCell* c = s.FindCell(0, 0);
  s.MergeCellsSkipChecks(c, TableRange2D{{0, 3}, {0, 3}}, 0, 0);
  // Smaller in both directions keeps the size asked for, 2 by 2, unlike a range smaller in one
  // direction alone, which splits the cell down to single positions.
  s.SplitOrMergeCells(c, TableRange2D{{0, 2}, {0, 2}});
  EXPECT_GRID_OK(s);
  EXPECT_EQ(s.GetRange2D(c), (TableRange2D{{0, 2}, {0, 2}}));
}

TEST(TableGrid, PreMergeChecks) {
  TableGrid t;
  Fill(t, 3, 3);
  TableGridCell* c = t.FindCell(0, 0);
  // The count of 9 runs past the last column and is cut to 3 without an error. The result is the
  // range to use and whether the merge may go ahead.
  auto [clipped, ok] = t.DoPreMergeChecks(c, TableRange2D{{0, 9}, {0, 2}});
  EXPECT_TRUE(ok);
  EXPECT_EQ(clipped, (TableRange2D{{0, 3}, {0, 2}}));
  EXPECT_ASSERT_TEXT(t.DoPreMergeChecks(c, TableRange2D{{5, 1}, {0, 1}}), "Cannot find cell (5, 0)");
  EXPECT_ASSERT_TEXT(t.DoPreMergeChecks(c, TableRange2D{{0, 0}, {0, 1}}), "Merge range must be greater than 0");
  // The range starts at column 1 and so leaves out column 0, where the source cell stands.
  EXPECT_ASSERT_TEXT(t.DoPreMergeChecks(c, TableRange2D{{1, 1}, {0, 1}}),
                     "Merge range must fully contain the source cell");
  // A cell over columns 0-1 of row 1: a range from column 1 cuts it.
  t.MergeCellsSkipChecks(t.FindCell(0, 1), TableRange2D{{0, 2}, {1, 1}}, 0, 0);
  EXPECT_GRID_OK(t);
  // The range covers column 0 only, but the cell in row 1 reaches on to column 1, so the range
  // would end in the middle of it.
  EXPECT_ASSERT_TEXT(t.DoPreMergeChecks(t.FindCell(0, 0), TableRange2D{{0, 1}, {0, 2}}),
                     "Merge range must end at the far limit of an existing cell");
  // The far cell fits, but the range's left edge cuts the merged cell in
  // its middle row.
  EXPECT_FALSE(t.DoPreMergeChecks(t.FindCell(1, 0), TableRange2D{{1, 1}, {0, 3}}).second);
  // Cut in its bottom row, the bottom walk passes the range's left edge.
  EXPECT_ASSERT_TEXT(t.DoPreMergeChecks(t.FindCell(1, 0), TableRange2D{{1, 1}, {0, 2}}),
                     "!result || x == range.X().Index()");
  TableGridCell* top = t.FindCell(1, 0);
  // The flags of all nine entries are saved, because a refused MergeWithRange must leave the grid
  // as it was and not half merged.
  std::vector<UInt32> before;
  for (UInt32 y = 0; y < 3; ++y)
    for (UInt32 x = 0; x < 3; ++x) before.push_back(t.At(x, y).m_status);
  // Starting at column 1 cuts the merged cell of row 1, which begins in column 0. This refusal
  // comes as a false result, not as an exception.
  EXPECT_FALSE(t.MergeWithRange(top, TableRange2D{{1, 2}, {0, 3}}));
  std::vector<UInt32> after;
  for (UInt32 y = 0; y < 3; ++y)
    for (UInt32 x = 0; x < 3; ++x) after.push_back(t.At(x, y).m_status);
  EXPECT_EQ(before, after);
  // Starting at column 0 takes in that merged cell whole, so the same three rows can now be
  // merged.
  EXPECT_TRUE(t.MergeWithRange(t.FindCell(0, 0), TableRange2D{{0, 2}, {0, 3}}));
  EXPECT_GRID_OK(t);
}

TEST(TableGrid, DeleteCellChecks) {
  TableGrid t;
  Fill(t, 1, 2);
  // The default cell is shared and belongs to no row, so deleting it changes nothing.
  t.DeleteCell(t.GetDefaultCell());
  EXPECT_GRID_OK(t);
  EXPECT_ASSERT_TEXT(t.DeleteCell(nullptr), "cell");
  t.DeleteCell(t.FindCell(1, 0));
  EXPECT_EQ(t.GetRow(0)->Cells().size(), 1u);
  // The position is left empty: it is not given to the default cell, and no other cell moves into
  // it. RemoveCell, in contrast, closes the gap.
  EXPECT_EQ(t.At(1, 0).m_status, 0u);
  EXPECT_GRID_OK(t);
}

TEST(TableGrid, InsertCellWidensInsteadOfDroppingTheLastCell) {
  TableGrid t;
  Fill(t, 1, 3);
  TableGridCell* second = t.FindCell(1, 0);
  TableGridCell* third = t.FindCell(2, 0);
  // The new cell goes in front of the given one. All three columns are taken, so the row needs a
  // fourth, and the second and third cell each move one column to the right.
  TableGridCell* made = t.GetRow(0)->InsertCell(second);
  EXPECT_EQ(t.NumCols(), 4u);
  EXPECT_EQ(made->GetX(), 1);
  EXPECT_EQ(second->GetX(), 2);
  EXPECT_EQ(third->GetX(), 3);
  EXPECT_EQ(t.GetRow(0)->Cells()[1].get(), made);
  EXPECT_GRID_OK(t);
}

TEST(TableGrid, RemovingACellCompactsItsRows) {
  TableGrid t;
  TableGridRow* r0 = t.AddRow();
  // Covers columns 0 and 1 of three rows, so the single cells of each row stand in columns 2 and
  // 3.
  TableGridCell* block = r0->AddVMergedCell(2, 3);
  r0->AddCell();
  r0->AddCell();
  for (int i = 1; i < 3; ++i) {
    TableGridRow* r = t.AddRow();
    r->AddCell();
    r->AddCell();
  }
  EXPECT_EQ(t.NumCols(), 4u);
  EXPECT_GRID_OK(t);
  TableGridCell* moved = t.FindCell(2, 1);
  // The cell is listed in row 0, but the gap has to close in all three rows it covered. There the
  // cells of columns 2 and 3 move left by two.
  r0->RemoveCell(block);
  EXPECT_EQ(t.FindCell(0, 1), moved);
  EXPECT_EQ(moved->GetX(), 0);
  for (UInt32 y = 0; y < 3; ++y) {
    // The freed columns at the right are emptied, not removed: their entries can still be read and
    // hold neither a cell nor the default cell.
    EXPECT_EQ(t.At(2, y).m_status, 0u);
    EXPECT_EQ(t.At(3, y).m_status, 0u);
  }
  EXPECT_GRID_OK(t);
}

TEST(TableGrid, RemovingARowThroughAMerge) {
  TableGrid t;
  TableGridRow* r0 = t.AddRow();
  r0->AddVMergedCell(1, 2);
  r0->AddCell();
  TableGridRow* r1 = t.AddRow();
  // Column 0 belongs to the merge from row 0, so this cell goes to column 1.
  r1->AddCell();
  TableGridRow* r2 = t.AddRow();
  r2->AddVMergedCell(1, 2);
  r2->AddCell();
  t.AddRow()->AddCell();
  EXPECT_GRID_OK(t);
  t.RemoveRow(t.GetRow(1));  // the first merge ends one row higher
  EXPECT_EQ(t.NumRows(), 3u);
  EXPECT_GRID_OK(t);
  // After the first removal, index 1 is the row in which the second merge starts. Its cell is
  // listed there and goes with the row, so the position that continued it below would be left
  // without a cell.
  t.RemoveRow(t.GetRow(1));  // the second merge's own row: its rest takes the default cell
  EXPECT_GRID_OK(t);
  EXPECT_TRUE(t.IsDefaultCell(t.FindCell(0, 1)));
}

TEST(TableGrid, HorizontalMergesGrowCellByCell) {
  TableGrid t;
  TableGridRow* r = t.AddRow();
  // Starts as a cell over one column; each ExtendHMergedCell adds the next column to the row's
  // last cell, which makes three. The width given here stays with the cell while it grows.
  TableGridCell* c = r->BeginHMergedCell(2, 50);
  r->ExtendHMergedCell();
  r->ExtendHMergedCell();
  EXPECT_EQ(t.HorizontalCellSpan(1, 0), (GridSpan{0, 3}));
  ASSERT_NE(t.MergedWidth(c), nullptr);
  EXPECT_EQ(t.MergedWidth(c)->value, 50);
  EXPECT_GRID_OK(t);
  TableGrid e;
  TableGridRow* er = e.AddRow();
  EXPECT_ASSERT_TEXT(er->ExtendHMergedCell(), "no cell to extend");
  // The refused call must not leave anything behind in the empty row.
  EXPECT_GRID_OK(e);
}

TEST(TableGrid, DistributeSizes) {
  TableGrid t;
  Fill(t, 3, 4);
  // Heights are kept in units, 40 to one, so 10.0 is 400 units. Three rows of 133 would lose one
  // unit; the row edges at 133, 267 and 400 give 133, 134 and 133, which add up exactly.
  t.DistributeRows(0, 3, 10.0);
  EXPECT_EQ(t.RowHeightsUnits(), (std::vector<Int32>{133, 134, 133}));
  TableGrid two;
  Fill(two, 2, 1);
  // 0.125 is 5 units. The edge between the two rows falls at 2.5 and is taken as 2, so the second
  // row gets the remaining 3.
  two.DistributeRows(0, 2, 0.125);
  EXPECT_EQ(two.RowHeightsUnits(), (std::vector<Int32>{2, 3}));
  t.SetColumnWidth(0, ColumnWidthRecord{1, 20});
  // First index, count and total: columns 1 and 2 share 100 and become fixed widths of 50. The
  // columns outside the range keep their records, the percentage in column 0 included.
  t.DistributeColumns(1, 2, 100.0);
  EXPECT_EQ(t.ColumnWidth(0), (ColumnWidthRecord{1, 20}));
  EXPECT_EQ(t.ColumnWidth(1), (ColumnWidthRecord{2, 50}));
  EXPECT_EQ(t.ColumnWidth(2), (ColumnWidthRecord{2, 50}));
  EXPECT_EQ(t.ColumnWidth(3), (ColumnWidthRecord{}));
  const std::vector<Int32> heights = t.RowHeightsUnits();
  EXPECT_ASSERT_TEXT(t.DistributeRows(2, 2, 5), "too many rows specified");
  // The index is checked first: 3 is past the last row and is refused even with a count of 0.
  EXPECT_ASSERT_TEXT(t.DistributeRows(3, 0, 5), "row index out of range");
  // In 32 bits 1 + 0xFFFFFFFF wraps round to 0, so a plain sum compared with the row count would
  // let this pass.
  EXPECT_ASSERT_TEXT(t.DistributeRows(1, 0xFFFFFFFFu, 5), "too many rows specified");
  EXPECT_ASSERT_TEXT(t.DistributeColumns(4, 1, 5), "column index out of range");
  EXPECT_ASSERT_TEXT(t.DistributeColumns(3, 2, 5), "too many columns specified");
  EXPECT_ASSERT_TEXT(t.RowHeight(3), "Cannot get row height. Outside of range");
  EXPECT_ASSERT_TEXT(t.ColumnWidth(4), "Cannot get column width. Outside of range");
  EXPECT_ASSERT_TEXT(t.SetColumnWidth(4, {}), "Cannot set column width Outside of range");
  EXPECT_EQ(t.RowHeightsUnits(), heights);
}

TEST(TableGrid, RowHeightsOfAppendedAndInsertedRows) {
  TableGrid t;
  // Has to be set before the rows it is meant for, since AddRow gives the default height to each
  // row it appends.
  t.SetDefaultRowHeight(7.5);
  t.AddRow();
  t.AddRow();
  EXPECT_EQ(t.RowHeight(1), 7.5);
  // An inserted row starts with height 0 and not with the default. The row that stood at index 1
  // becomes row 2, and its stored index has to follow.
  TableGridRow* inserted = t.InsertRow(1);
  EXPECT_EQ(inserted->GetIndex(), 1u);
  EXPECT_EQ(t.GetRow(2)->GetIndex(), 2u);
  EXPECT_EQ(t.RowHeight(1), 0.0);
  // 12 is 12 * 40 = 480 units. The call goes through the moved row, so it also shows that the row
  // writes to its new index.
  t.GetRow(2)->SetHeight(12);
  EXPECT_EQ(t.RowHeightsUnits()[2], 480);
  EXPECT_GRID_OK(t);
}

TEST(TableGrid, RowFlagsWrap) {
  TableGrid t;
  TableGridRow* r = t.AddRow();
  // Flags are numbered from 1, with flag 1 as the lowest bit. Flag 33 wraps round to that same
  // bit, so the value reads 1 and HasRowFlag(1) is true.
  r->SetRowFlag(33);
  EXPECT_EQ(r->GetRowFlags(), 1u);
  r->SetRowFlag(6);
  EXPECT_TRUE(r->HasRowFlag(6));
  EXPECT_TRUE(r->HasRowFlag(1));
}

TEST(TableGrid, PreferredWidthRegistration) {
  static const struct {
    ColumnWidthRecord first, second, expected;
  } kCases[] = {
      {{0, 0}, {2, 30}, {2, 30}}, {{2, 30}, {2, 50}, {2, 50}}, {{2, 30}, {1, 20}, {1, 20}},
      {{1, 20}, {1, 10}, {1, 20}}, {{1, 20}, {2, 90}, {1, 20}},
  };
  for (const auto& c : kCases) {
    TableGrid t;
    TableGridRow* r0 = t.AddRow();
    r0->AddCell(c.first.kind, c.first.value);
    // The second cell stands in the next row but in the same column, so its width meets the one
    // already registered by the first.
    t.AddRow()->AddCell(c.second.kind, c.second.value);
    EXPECT_EQ(t.ColumnWidth(0), c.expected);
  }
}

TEST(TableGrid, BadSizesAreRefused) {
  TableGrid t;
  Fill(t, 2, 2);
  EXPECT_ASSERT_TEXT(t.SetNumColumns(1000000000), "column count out of range");
  EXPECT_ASSERT_TEXT(t.SetNumColumns(-1), "column count out of range");
  EXPECT_ASSERT_TEXT(t.SetNumRows(-1), "row count out of range");
  // The value does not fit in 32 bits; cut to that size it would be 0 and pass, so the range has
  // to be checked on the 64-bit argument.
  EXPECT_ASSERT_TEXT(t.SetNumRows(Int64(1) << 40), "row count out of range");
  EXPECT_ASSERT_TEXT(t.GetRow(0)->PadToColumns(1000000000), "column count out of range");
  // The AddRow inside the statement takes effect although the merge is refused, so the table has
  // three rows from here on. The next line uses that row, and the clipped range at the end counts
  // it.
  EXPECT_ASSERT_TEXT(t.AddRow()->AddHMergedCell(INT32_MAX), "table grid too large");
  EXPECT_ASSERT_TEXT(t.GetRow(2)->AddVMergedCell(1, INT32_MAX), "table grid too large");
  EXPECT_ASSERT_TEXT(t.GetRow(0)->AddHMergedCell(0), "horizontal span must be at least 1");
  EXPECT_ASSERT_TEXT(t.GetRow(0)->AddVMergedCell(1, 0), "x and y spans must be at least 1");
  EXPECT_EQ(t.NumCols(), 2u);
  EXPECT_GRID_OK(t);
  // A span of 4294967295 from data is clipped to the table.
  TableGridCell* c = t.FindCell(0, 0);
  t.SplitOrMergeCells(c, TableRange2D{{0, 0xFFFFFFFFu}, {0, 0xFFFFFFFFu}});
  EXPECT_EQ(t.GetRange2D(c), (TableRange2D{{0, 2}, {0, 3}}));
  EXPECT_GRID_OK(t);
}

TEST(TableGrid, SpanOverAnotherCellIsRefused) {
  TableGrid t;
  TableGridRow* r0 = t.AddRow();
  r0->AddCell();
  r0->AddVMergedCell(1, 2);
  TableGridRow* r1 = t.AddRow();
  // Column 0 of this row is free, but column 1 is covered by the cell merged down from row 0. A
  // span of two would run into it.
  EXPECT_ASSERT_TEXT(r1->AddHMergedCell(2), "span overlaps another cell");
  EXPECT_ASSERT_TEXT(r1->AddVMergedCell(2, 1), "span overlaps another cell");
  // The check comes before the cell is made, so the refused calls leave nothing in the row's list.
  EXPECT_EQ(r1->Cells().size(), 0u);
  EXPECT_GRID_OK(t);
}

TEST(TableGrid, CheckerFindsBrokenEntries) {
  // Each breakage changes one entry of a correct 2 by 2 grid behind the back of the editing
  // methods; the name is printed when the checker misses it.
  struct Breakage {
    const char* what;
    std::function<void(TableGrid&)> apply;
  };
  const Breakage kCases[] = {
      {"flag", [](TableGrid& t) { t.At(1, 0).m_status |= eHStart; }},
      {"pointer", [](TableGrid& t) { t.At(0, 0).m_cell = t.FindCell(1, 1); }},
      {"valid", [](TableGrid& t) { t.At(1, 1).m_status = eHMerged; }},
      {"default", [](TableGrid& t) { t.At(0, 1).m_status |= eDefaultCell; }},
      {"lost", [](TableGrid& t) { t.At(1, 1) = TableGrid::Entry{}; }},
      {"vertical", [](TableGrid& t) { t.At(0, 1).m_status |= eVEnd; }},
  };
  for (const auto& b : kCases) {
    TableGrid t;
    Fill(t, 2, 2);
    b.apply(t);
    // The checker has to see a flag without its merge, an entry pointing at another position's
    // cell, merge flags without the valid flag, and a cell its row still lists but no entry refers
    // to.
    EXPECT_FALSE(t.CheckInvariants().empty()) << b.what;
  }
}

TEST(RangeStyles, LookupByPosition) {
  RangeStyleList<std::string> list;
  list.AddRangeStyle(GridRect{0, 0, 2, 2}) = "first";
  // A rectangle is column, row, width and height, so this one covers (1, 1) and (1, 2). The
  // reference is kept to see that it stays good while more styles are added.
  std::string& second = list.AddRangeStyle(GridRect{1, 1, 1, 2});
  second = "second";
  auto names = [&](Int32 x, Int32 y) {
    std::vector<std::string> out;
    for (const auto* e : list.RangeStylesAt(x, y)) out.push_back(e->style);
    return out;
  };
  // The style added last comes first.
  EXPECT_EQ(names(1, 1), (std::vector<std::string>{"second", "first"}));
  EXPECT_EQ(names(0, 2), (std::vector<std::string>{}));
  EXPECT_EQ(names(1, 2), (std::vector<std::string>{"second"}));
  list.AddRangeStyle(GridRect{0, 2, 3, 1}) = "third";
  EXPECT_EQ(names(0, 2), (std::vector<std::string>{"third"}));
  EXPECT_EQ(names(1, 2), (std::vector<std::string>{"third", "second"}));
  // A rectangle of width 0 covers no position, not even its own corner.
  list.AddRangeStyle(GridRect{0, 0, 0, 5}) = "empty";
  EXPECT_EQ(names(0, 0), (std::vector<std::string>{"first"}));
  // Column plus width goes past the largest Int32, so the far edge has to be worked out in a wider
  // type for the rectangle to contain its own first column.
  list.AddRangeStyle(GridRect{INT32_MAX, 0, INT32_MAX, 1}) = "far";
  EXPECT_EQ(names(INT32_MAX, 0), (std::vector<std::string>{"far"}));
  EXPECT_EQ(second, "second");  // addresses stay
  GridRect rect;
  const std::string* style = nullptr;
  // Styles are numbered from 0 in the order they were added, not in the order of a lookup. Five
  // have been added, so 5 is the first index that gives false.
  EXPECT_TRUE(list.GetRangeStyle(1, rect, style));
  EXPECT_EQ(rect, (GridRect{1, 1, 1, 2}));
  EXPECT_EQ(*style, "second");
  EXPECT_FALSE(list.GetRangeStyle(5, rect, style));
  RangeStyleList<int> none;
  EXPECT_TRUE(none.RangeStylesAt(0, 0).empty());
}

// Two columns: column 0 a cell merged over rows 0 to 2, column 1 single
// cells; a fourth row of two single cells.
void MergedColumn(TableGrid& t) {
  // The merge takes column 0 of the next two rows, so their single AddCell goes to column 1. The
  // contents "a0" to "a2" and "b0", "b1" let the tests tell where a copied cell came from.
  TableGridRow* r0 = t.AddRow();
  r0->AddVMergedCell(1, 3)->m_content = {"m"};
  r0->AddCell()->m_content = {"a0"};
  for (int i = 1; i < 3; ++i) t.AddRow()->AddCell()->m_content = {"a" + std::to_string(i)};
  TableGridRow* r3 = t.AddRow();
  r3->AddCell()->m_content = {"b0"};
  r3->AddCell()->m_content = {"b1"};
}

TEST(TableGrid, ClonesPointAtTheirOwnCells) {
  TableGrid t;
  MergedColumn(t);
  t.SetColumnWidth(1, ColumnWidthRecord{2, 30});
  // False copies the rows and cells, true only the columns with their widths.
  std::unique_ptr<TableGrid> deep = t.Clone(false);
  EXPECT_GRID_OK(*deep);
  for (UInt32 y = 0; y < t.NumGridRows(); ++y)
    for (UInt32 x = 0; x < t.NumCols(); ++x) {
      EXPECT_EQ(deep->At(x, y).m_status, t.At(x, y).m_status);
      if (t.At(x, y).m_cell) {
        // The entries must point at the clone's own cells, the default cell included; a pointer
        // into the source would dangle once that grid is gone.
        EXPECT_NE(deep->At(x, y).m_cell, t.At(x, y).m_cell);
      }
    }
  // One copied cell must serve all three rows of the merge, not one copy for each row.
  EXPECT_EQ(deep->FindCell(0, 2), deep->FindCell(0, 0));
  EXPECT_EQ(deep->FindCell(0, 1)->m_content, (std::vector<std::string>{"m"}));
  EXPECT_EQ(deep->ColumnWidth(1), (ColumnWidthRecord{2, 30}));
  std::unique_ptr<TableGrid> shallow = t.Clone(true);
  EXPECT_EQ(shallow->NumCols(), 2u);
  EXPECT_EQ(shallow->NumRows(), 0u);
  EXPECT_EQ(shallow->ColumnWidth(1), (ColumnWidthRecord{2, 30}));
  EXPECT_GRID_OK(*shallow);
}

TEST(TableGrid, CopiedRowsNextToAMergeContinueIt) {
  static const struct {
    UInt32 source, index;
    TableRange2D merged;  // the merged cell afterwards
    const char* copy0;    // content at columns 0 and 1 of the copy
    const char* copy1;
  } kCases[] = {
      {2, 3, {{0, 1}, {0, 4}}, "m", "a2"},   // below the end row: the merge grows
      {0, 1, {{0, 1}, {0, 4}}, "m", "a0"},   // below the start row
      {1, 1, {{0, 1}, {0, 4}}, "m", "a1"},   // above a middle row
      {2, 2, {{0, 1}, {0, 4}}, "m", "a2"},   // above the end row
      {0, 0, {{0, 1}, {1, 3}}, "m", "a0"},   // above the start row: a single copy
      {3, 4, {{0, 1}, {0, 3}}, "b0", "b1"},  // a plain row
  };
  for (const auto& c : kCases) {
    TableGrid t;
    MergedColumn(t);
    TableGridCell* merged = t.FindCell(0, 0);
    // The arguments are the source row and the index the copy gets. With {1, 1} the copy takes the
    // place of its source, which moves down to row 2.
    TableGridRow* copy = t.CopyRow(c.source, c.index);
    EXPECT_EQ(copy->GetIndex(), c.index);
    EXPECT_EQ(t.NumRows(), 5u);
    EXPECT_GRID_OK(t);
    // The cell found before the copy is still the merged one. In the case {0, 0} it starts one row
    // lower, at {1, 3}, and the copy above it has its own cell with the same content "m".
    EXPECT_EQ(t.GetRange2D(merged), c.merged) << c.source << "->" << c.index;
    ASSERT_NE(t.FindCell(0, c.index), nullptr);
    EXPECT_EQ(t.FindCell(0, c.index)->m_content.front(), c.copy0) << c.source << "->" << c.index;
    EXPECT_EQ(t.FindCell(1, c.index)->m_content.front(), c.copy1) << c.source << "->" << c.index;
  }
}

TEST(TableGrid, CopiedRowsFarFromAMergeStandAlone) {
  TableGrid t;
  MergedColumn(t);
  TableGridRow* copy = t.CopyRow(1, 4);  // a middle row of the merge, copied below the last row
  EXPECT_GRID_OK(t);
  // Row 1 only continues the merge and has no cell of its own in column 0. Away from the merge
  // there is nothing to continue, so the position takes the default cell.
  EXPECT_TRUE(t.IsDefaultCell(t.FindCell(0, 4)));
  EXPECT_EQ(t.FindCell(1, 4)->m_content, (std::vector<std::string>{"a1"}));
  EXPECT_EQ(copy->Cells().size(), 1u);
  TableGrid u;
  MergedColumn(u);
  u.CopyRow(0, 4);  // the start row, far away: a single-row copy
  EXPECT_GRID_OK(u);
  // The start row does own the merged cell, so the content is copied, but over one row only; the
  // original keeps its three rows.
  EXPECT_EQ(u.GetRange2D(u.FindCell(0, 4)), (TableRange2D{{0, 1}, {4, 1}}));
  EXPECT_EQ(u.GetRange2D(u.FindCell(0, 0)), (TableRange2D{{0, 1}, {0, 3}}));
}

// Many edits in a fixed pseudo-random order; the checker runs after each.
class RandomEdits : public testing::TestWithParam<UInt32> {};

TEST_P(RandomEdits, KeepTheGridConsistent) {
  // Each seed gives its own run of edits. The multiplication wraps in unsigned arithmetic, the
  // upper 16 bits are used, and a bound of 0 gives 0 and not a division by zero.
  UInt32 seed = GetParam();
  auto next = [&seed](UInt32 n) {
    seed = seed * 1103515245u + 12345u;
    return n ? (seed >> 16) % n : 0;
  };
  TableGrid t;
  Fill(t, 3, 3);
  std::string last_op;
  for (int step = 0; step < 1500; ++step) {
    const UInt32 rows = t.NumRows(), cols = t.NumCols();
    switch (next(12)) {
      case 0: {
        last_op = "append row";
        TableGridRow* r = t.AddRow();
        while (r->NumCells() < t.NumCols()) {
          if (next(3) == 0 && r->NumCells() + 2 <= t.NumCols()) {
            // The two columns may run into a cell merged down from above, which is refused. A
            // single cell then takes the free column, so the loop still moves on.
            try {
              r->AddHMergedCell(2);
            } catch (const LayoutAssertException&) {
              r->AddCell();
            }
          } else {
            r->AddCell();
          }
        }
        break;
      }
      case 1:
        last_op = "merge";
        if (rows && cols) {
          const UInt32 x = next(cols), y = next(rows);
          // Makes sure the merge starts from a cell the row owns, since a default cell is shared
          // and cannot be merged.
          TableGridCell* c = t.GetOrCreateCell(x, y);
          if (c && !t.IsDefaultCell(c)) {
            try {
              // The range is random, so it may cut other cells and be refused. That is allowed
              // here; the check after the step still has to find the grid in order.
              t.MergeWithRange(c, TableRange2D{{x, 1 + next(3)}, {y, 1 + next(3)}});
            } catch (const LayoutAssertException&) {
            }
          }
        }
        break;
      case 2:
        last_op = "split";
        if (rows && cols) {
          TableGridCell* c = t.FindCell(next(cols), next(rows));
          if (c && !t.IsDefaultCell(c)) {
            const TableRange2D r = t.GetRange2D(c);
            // The cell's own range asks for a split; a cell over a single position stays as it is.
            t.SplitOrMergeCells(c, r);
          }
        }
        break;
      case 3:
        last_op = "remove row";
        if (rows > 1) t.RemoveRow(t.GetRow(next(rows)));
        break;
      case 4:
        last_op = "copy row";
        if (rows && rows < 40) {
          const UInt32 from = next(rows);
          // One more than the last row is allowed, which puts the copy at the end.
          const UInt32 to = next(rows + 1);
          last_op += " " + std::to_string(from) + "->" + std::to_string(to);
          t.CopyRow(from, to);
        }
        break;
      case 5:
        last_op = "delete cell";
        if (rows && cols) {
          TableGridCell* c = t.FindCell(next(cols), next(rows));
          if (c) t.DeleteCell(c);
        }
        break;
      case 6:
        last_op = "widen";
        if (cols < 8) t.SetNumColumns(cols + 1);
        break;
      case 7:
        last_op = "own cell";
        if (rows && cols) t.GetOrCreateCell(next(cols), next(rows));
        break;
      case 9:
        last_op = "open merge";
        if (rows) {
          TableGridRow* r = t.GetRow(rows - 1);
          // An open merge starts in the last row and needs a free column there. The two rows
          // appended next lengthen it, and it is then closed so that later steps do not extend it.
          if (r->NumCells() < t.NumCols()) {
            r->BeginVMergedCell(1);
            for (int k = 0; k < 2; ++k) {
              TableGridRow* more = t.AddRow();
              while (more->NumCells() < t.NumCols()) more->AddCell();
            }
            // Called on row 0 on purpose: the call acts on the table's last row whichever row it
            // is made through.
            t.GetRow(0)->FinalizeVMergedCell(static_cast<UInt32>(r->Cells().back()->GetX()));
          }
        }
        break;
      case 10:
        last_op = "insert cell";
        if (rows) {
          TableGridRow* r = t.GetRow(next(rows));
          if (!r->Cells().empty()) r->InsertCell(r->Cells()[next(static_cast<UInt32>(r->Cells().size()))].get());
        }
        break;
      case 11:
        last_op = "remove cell";
        if (rows) {
          TableGridRow* r = t.GetRow(next(rows));
          if (!r->Cells().empty()) r->RemoveCell(r->Cells()[next(static_cast<UInt32>(r->Cells().size()))].get());
        }
        break;
      // Also takes the number 8, which has no case of its own. AddCell fills one free position,
      // such as a gap left by a deleted cell.
      default:
        last_op = "fill holes";
        if (rows) {
          TableGridRow* r = t.GetRow(next(rows));
          if (r->NumCells() < t.NumCols()) r->AddCell();
        }
        break;
    }
    const std::vector<std::string> problems = t.CheckInvariants();
    // Stops at the first bad step, as later edits on a broken grid would only hide the one that
    // caused it; the step and the name of the edit are printed.
    ASSERT_TRUE(problems.empty()) << "step " << step << " " << last_op << ": " << problems.front();
  }
  // A grid with the gaps, default cells and merges left by the edits must also survive a full
  // copy.
  std::unique_ptr<TableGrid> copy = t.Clone(false);
  EXPECT_TRUE(copy->CheckInvariants().empty());
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomEdits, testing::Values(12345u, 7u, 99991u, 2026u, 31337u, 4242u, 1u, 65535u));

TEST(TableGrid, RowsInsertedInsideAMergeContinueIt) {
  TableGrid t;
  MergedColumn(t);
  TableGridCell* merged = t.FindCell(0, 0);
  // Row 1 lies inside the merge over rows 0 to 2, so the merge grows to four rows. The new row
  // counts the continuation as its one cell and has none in column 1.
  TableGridRow* inserted = t.InsertRow(1);
  EXPECT_EQ(t.GetRange2D(merged), (TableRange2D{{0, 1}, {0, 4}}));
  EXPECT_EQ(inserted->NumCells(), 1u);
  EXPECT_GRID_OK(t);
  // The plain row has moved from index 3 to 4. Its cell for column 0 is not copied, because the
  // merge holds that position, so the copy owns just the cell for column 1.
  t.CopyRow(4, 2);  // a plain row copied into the merge: its column 0 stays the merge's
  EXPECT_EQ(t.GetRange2D(merged), (TableRange2D{{0, 1}, {0, 5}}));
  EXPECT_EQ(t.GetRow(2)->Cells().size(), 1u);
  EXPECT_GRID_OK(t);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
