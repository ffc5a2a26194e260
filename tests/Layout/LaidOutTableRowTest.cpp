// The laid-out rows of a table: header rows counted and repeated through a
// copy of the row, keep-together queries, column widths before and after
// they are fixed, the start offsets of merged cells, rows pushed to the next
// page by a break row, the overflow of a justified table wider than its
// area, and clones that go on alike.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Layout/FlowDocument/impl/ContentStream/ContentStreamImpl.h"
#include "Layout/FlowDocument/SimpleBox.h"
#include "Layout/FlowDocument/SimpleFloatingBox.h"
#include "Layout/FlowDocument/impl/ColumnWidths.h"
#include "Layout/FlowDocument/impl/MutableTable.h"
#include "Layout/FlowDocument/impl/MutableTableCellWithFloats.h"
#include "Layout/FlowDocument/impl/MutableTableRow.h"
#include "Layout/FlowDocument/impl/SimpleTable.h"
#include "tests/Layout/FlowPaginationFixture.h"
#include "tests/Layout/TableRowsFixture.h"

namespace zel {
namespace Layout {
namespace {

using flow_test::PlaceDirect;
using flow_test::Reported;
using flow_test::FlowDoc;
using flow_test::RowLabels;
using flow_test::RowsTable;

constexpr Int32 kLeft = 2880, kTop = 2880, kBodyWidth = 18720, kBodyHeight = 25920;

// A pagination whose context places tables by hand.
struct Placing {
  FlowDoc t;
  test::RecordingContentHandler h;
  std::unique_ptr<SimplePagination> p;
  PaginationContext& Context() {
    if (!p) p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    return p->Context();
  }
  MutableTable* Laid(SimpleTable* table) {
    return dynamic_cast<MutableTable*>(table->CreateMutable(nullptr, &Context()));
  }
  static PlacementRecord Area(PageContentBuffer& out, Int32 width, Int32 height) {
    PlacementRecord record;
    record.x = kLeft;
    record.y = kTop;
    record.width = width;
    record.height = height;
    record.flags = PlacementRecord::kMayForce;
    record.out = &out;
    return record;
  }
};

std::shared_ptr<SharedTableContext> NewShared() { return std::make_shared<SharedTableContext>(); }

TEST(LaidOutTableRowTest, HeaderRowsAreTheLeadingRunOfFlaggedRows) {
  struct Case {
    const char* what;
    std::vector<UInt32> flagged;
    bool inside_row;
    UInt32 count;
  } cases[] = {
      {"rows 0 and 1, then row 3 again", {0, 1, 3}, false, 2},
      {"a first row without the flag", {1, 2}, false, 0},
      {"a table inside a table row", {0, 1}, true, 0},
      {"every row a header: nothing to repeat over", {0, 1, 2, 3}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Placing s;
    SimpleTable* table = RowsTable(s.t.Body(), 4, 2, 20);
    for (UInt32 r : c.flagged) table->GetRow(r)->SetRowFlag(SimpleTableRow::kHeaderFlag);
    MutableTableRow row(nullptr, &s.Context(), table, NewShared(), c.inside_row);
    EXPECT_EQ(row.HeaderRowCount(), c.count);
  }
}

// A table laid out inside another table's cell repeats no header rows on
// the pages it goes on to, whatever its rows' flags; the same table on its
// own repeats them.
TEST(LaidOutTableRowTest, ATableInsideACellRepeatsNoHeaderRows) {
  struct Case {
    const char* what;
    bool nested;
    size_t header_labels_on_page_two;  // "<<TR::1>>", the second header row
  } cases[] = {{"table on its own", false, 1}, {"table in a cell", true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FlowDoc t;
    iContentNode* parent = t.Body();
    if (c.nested) parent = RowsTable(parent, 1, 1, 0)->FindCell(0, 0);
    SimpleTable* table = RowsTable(parent, 70, 2, 20);
    table->GetRow(0)->SetRowFlag(SimpleTableRow::kHeaderFlag);
    table->GetRow(1)->SetRowFlag(SimpleTableRow::kHeaderFlag);
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    ASSERT_GE(flow_test::PaginateAll(*p), 2);
    const auto pages = flow_test::Pages(h);
    ASSERT_GE(pages.size(), 2u);
    const std::vector<Int32> rows = RowLabels(pages[1]);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(static_cast<size_t>(std::count(rows.begin(), rows.end(), 1)), c.header_labels_on_page_two);
    // The rows go on where the first page left them, none lost.
    EXPECT_GT(*std::max_element(rows.begin(), rows.end()), 32);
  }
}

// The saved cell boxes of a row: a save past the end grows the list with
// empty entries, an index is saved once, an entry without a box (or the
// index just past the list) is refused, and the end of the row's placement
// lets them all go.
TEST(LaidOutTableRowTest, SavedCellBoxesAreKeptByIndexUntilTheRowEnds) {
  Placing s;
  SimpleTable* table = RowsTable(s.t.Body(), 1, 2, 20);
  MutableTableRow row(nullptr, &s.Context(), table, NewShared(), false);
  auto box = [](size_t open_index) {
    MutableTableRow::SavedCellBox b;
    b.valid = true;
    b.open_index = open_index;
    b.content.AddText(0, 0, "cell");
    return b;
  };
  auto refused = [](const std::function<void()>& call) {
    try {
      call();
    } catch (const LayoutAssertException& e) {
      return std::string(e.GetMessage());
    }
    return std::string("no exception");
  };
  MutableTableRow::SavedCellBox third = box(7);
  row.SaveChildBox(third, 3);
  EXPECT_FALSE(third.IsValid());
  EXPECT_TRUE(third.content.Ops().empty());
  EXPECT_EQ(row.SavedElementCount(), 4u);
  EXPECT_EQ(row.SavedCount(), 1);
  EXPECT_EQ(row.GetSavedChild(3).open_index, 7u);
  EXPECT_FALSE(row.GetSavedChild(3).content.Ops().empty());
  MutableTableRow::SavedCellBox again = box(8);
  EXPECT_EQ(refused([&] { row.SaveChildBox(again, 3); }), "!m_saved_elements[index].m_box.IsValid()");
  MutableTableRow::SavedCellBox empty;
  EXPECT_EQ(refused([&] { row.SaveChildBox(empty, 5); }), "m_saved_elements[index].m_box.IsValid()");
  for (UInt32 index : {0u, row.SavedElementCount()})
    EXPECT_EQ(refused([&] { row.GetSavedChild(index); }), "m_saved_elements[index].m_box.IsValid()") << index;
  EXPECT_EQ(refused([&] { row.GetSavedChild(row.SavedElementCount() + 1); }), "index <= m_saved_elements.size()");
  row.EndRowPlacement();
  EXPECT_EQ(row.SavedElementCount(), 0u);
  EXPECT_EQ(row.SavedCount(), 0);
}

TEST(LaidOutTableRowTest, KeepTogetherQueriesFollowTheRowFlags) {
  Placing s;
  SimpleTable* table = RowsTable(s.t.Body(), 4, 1, 20);
  table->GetRow(1)->SetRowFlag(SimpleTableRow::kAttachedToNextFlag);
  table->GetRow(2)->SetRowFlag(SimpleTableRow::kCantSplitFlag);
  table->GetRow(3)->SetRowFlag(SimpleTableRow::kAttachedToNextFlag);  // the last row: nothing follows
  MutableTableRow row(nullptr, &s.Context(), table, NewShared(), false);
  struct Case {
    UInt32 current;
    bool next, previous, cant_split;
  } cases[] = {{0, false, false, false}, {1, true, false, false}, {2, false, true, true},
               {3, false, false, false}, {4, false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current);
    row.SetCurrentRow(c.current);
    EXPECT_EQ(row.NextRowAttached(), c.next);
    EXPECT_EQ(row.PreviousRowAttached(), c.previous);
    EXPECT_EQ(row.CurrentRowCantSplit(), c.cant_split);
  }
}

TEST(LaidOutTableRowTest, ColumnWidthsFromTheDefinitionsUntilTheTableFixesThem) {
  Placing s;
  SimpleTable* table = RowsTable(s.t.Body(), 1, 4, 20);
  table->SetColumnWidth(0, {1, 25});  // 25 % of 8000 units: 200 pt * 0.25
  table->SetColumnWidth(1, {2, 10.5});
  table->SetColumnWidth(2, {0, 0});
  table->SetColumnWidth(3, {7, 99});
  auto shared = NewShared();
  MutableTableRow row(nullptr, &s.Context(), table, shared, false);
  const Int32 expected[] = {2000, 420, 0, 0};
  for (UInt32 c = 0; c < 4; ++c) EXPECT_EQ(row.ColumnWidthUnits(c, 8000), expected[c]) << c;
  shared->widths = {10, 20, 30, 40};
  shared->widths_done = true;
  for (UInt32 c = 0; c < 4; ++c) EXPECT_EQ(row.ColumnWidthUnits(c, 8000), shared->widths[c]) << c;
  EXPECT_EQ(row.ColumnWidthUnits(9, 8000), 0);
}

TEST(LaidOutTableRowTest, CellsContinuingAMergeKeepTheirStartOffset) {
  Placing s;
  SimpleTable* table = AddTable(*s.t.Body(), kInsertAtPosition, PositionRef(-1));
  SimpleTableRow* r0 = table->AddRow();
  r0->AddVMergedCell(1, 3);
  r0->AddCell();
  for (int r = 1; r < 3; ++r) table->AddRow()->AddCell();
  MutableTableRow row(nullptr, &s.Context(), table, NewShared(), false);
  // Row 0 done at 500: the merged column goes on from 0.
  EXPECT_EQ(row.SetCellStartOffsets(500, 0), 1u);
  EXPECT_EQ(row.CellStartOffset(0), 0);
  EXPECT_EQ(row.CellStartOffset(1), 500);
  row.SetCurrentRow(1);
  EXPECT_EQ(row.MaxEndingCellOffset(), 500);
  EXPECT_EQ(row.SetCellStartOffsets(900, 1), 1u);
  // Row 2 ends the merge: its start (0) counts beside the other column's.
  row.SetCurrentRow(2);
  EXPECT_EQ(row.MaxEndingCellOffset(), 900);
  EXPECT_EQ(row.SetCellStartOffsets(1300, 2), 2u);
  EXPECT_EQ(row.CellStartOffset(0), 1300);
  row.SetCurrentRow(3);
  EXPECT_EQ(row.MaxEndingCellOffset(), 0);
}

TEST(LaidOutTableRowTest, BreakRowPushesTheRowsToTheNextPage) {
  Placing s;
  SimpleTable* table = RowsTable(s.t.Body(), 10, 2, 20);
  MutableTable* laid = s.Laid(table);
  ASSERT_NE(laid, nullptr);
  PinGuard pin(s.Context(), laid);
  ASSERT_NE(laid->CurrentRowElement(), nullptr);
  const_cast<MutableTableRow*>(laid->CurrentRowElement())->SetBreakRow(5);
  PageContentBuffer out;
  PlacementRecord record = Placing::Area(out, kBodyWidth, kBodyHeight);
  ASSERT_EQ(PlaceDirect(*laid, record), Reported::kContinues);
  EXPECT_EQ(laid->CurrentRow(), 5u);
  EXPECT_TRUE(laid->CurrentRowElement()->Deferred());
  EXPECT_EQ(laid->CurrentRowElement()->BreakRow(), 0u);
  EXPECT_EQ(laid->PlacedRows().size(), 5u);
  // The next page takes the rest.
  PageContentBuffer next;
  PlacementRecord again = Placing::Area(next, kBodyWidth, kBodyHeight);
  EXPECT_EQ(PlaceDirect(*laid, again), Reported::kWhole);
  EXPECT_EQ(laid->PlacedRows().size(), 5u);
}

TEST(LaidOutTableRowTest, JustifiedTableWiderThanItsAreaNotesTheOverflow) {
  struct Case {
    UInt8 justification;
    Int32 overflow;
  } cases[] = {{kAlignmentEnd, 120}, {kAlignmentMiddle, 120}, {kAlignmentBegin, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.justification));
    Placing s;
    SimpleTable* table = RowsTable(s.t.Body(), 2, 2, 20);
    table->SetColumnWidth(0, {2, 50});
    table->SetColumnWidth(1, {2, 50});
    table->GetTableStyle().SetHorizontalJustification(c.justification);
    MutableTable* laid = s.Laid(table);
    ASSERT_NE(laid, nullptr);
    PinGuard pin(s.Context(), laid);
    PageContentBuffer out;
    PlacementRecord record = Placing::Area(out, 4000 - 120, kBodyHeight);
    ASSERT_EQ(PlaceDirect(*laid, record), Reported::kWhole);
    EXPECT_EQ(laid->CurrentRowElement()->JustificationOverflow(), c.overflow);
  }
}

TEST(LaidOutTableRowTest, TwoHeaderRowsAreRepeatedByTheHeaderPlacer) {
  Placing s;
  // 32 rows of 20 pt fill a page.
  SimpleTable* table = RowsTable(s.t.Body(), 70, 2, 20);
  table->GetRow(0)->SetRowFlag(SimpleTableRow::kHeaderFlag);
  table->GetRow(1)->SetRowFlag(SimpleTableRow::kHeaderFlag);
  MutableTable* laid = s.Laid(table);
  ASSERT_NE(laid, nullptr);
  PinGuard pin(s.Context(), laid);
  PageContentBuffer out;
  PlacementRecord record = Placing::Area(out, kBodyWidth, kBodyHeight);
  ASSERT_EQ(PlaceDirect(*laid, record), Reported::kContinues);
  EXPECT_EQ(laid->CurrentRow(), 32u);
  EXPECT_EQ(laid->CurrentRowElement()->HeaderPlacer(), nullptr);
  // A copy of the table made here goes on exactly as the table does.
  auto* copy = dynamic_cast<MutableTable*>(laid->Clone());
  ASSERT_NE(copy, nullptr);
  PinGuard pin_copy(s.Context(), copy);
  std::vector<std::vector<Int32>> labels;
  for (MutableTable* which : {laid, copy}) {
    PageContentBuffer page;
    PlacementRecord next = Placing::Area(page, kBodyWidth, kBodyHeight);
    ASSERT_EQ(PlaceDirect(*which, next), Reported::kContinues);
    EXPECT_EQ(which->HeaderRecordCount(), 2u);
    ASSERT_NE(which->CurrentRowElement()->HeaderPlacer(), nullptr);
    EXPECT_EQ(which->CurrentRowElement()->RowsOnPage(), 32);
    test::RecordingContentHandler h;
    page.Replay(h);
    labels.push_back(RowLabels(h.Calls()));
  }
  ASSERT_EQ(labels[0].size(), 32u);
  EXPECT_EQ(labels[0][0], 0);
  EXPECT_EQ(labels[0][1], 1);
  EXPECT_EQ(labels[0][2], 32);
  EXPECT_EQ(labels[0], labels[1]);
  // Headers that no longer fit on a short page are left out there.
  PageContentBuffer small;
  PlacementRecord tiny = Placing::Area(small, kBodyWidth, 1200);
  ASSERT_EQ(PlaceDirect(*laid, tiny), Reported::kContinues);
  EXPECT_EQ(laid->HeaderRecordCount(), 1u);
}

TEST(LaidOutTableRowTest, FloatsInACellStayInsideIt) {
  struct Case {
    const char* what;
    bool float_first;
    Int32 height;  // of the first row: the float starts where it comes
    bool in_group;  // the float and the box inside a group in the cell
  } cases[] = {{"float before the cell's box", true, 2400, false},
               {"float after it: placed again", false, 2800, false},
               {"float in a group in the cell", true, 2400, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Placing s;
    SimpleTable* table = RowsTable(s.t.Body(), 2, 2, 20);
    iContentNode* cell = table->FindCell(0, 0);
    if (c.in_group) cell = FlowDoc::Group(cell);
    if (!c.float_first) FlowDoc::Box(cell, 10, 10);
    FlowDoc::Float(cell, 100, 60);
    if (c.float_first) FlowDoc::Box(cell, 10, 10);
    MutableTable* laid = s.Laid(table);
    ASSERT_NE(laid, nullptr);
    PinGuard pin(s.Context(), laid);
    PageContentBuffer out;
    PlacementRecord record = Placing::Area(out, kBodyWidth, kBodyHeight);
    ASSERT_EQ(PlaceDirect(*laid, record), Reported::kWhole);
    // The first row grows to hold the 60 pt float; the second follows it
    // at the table's left edge, and the page keeps none of the cell's floats.
    const auto& rows = laid->PlacedRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].bottom - rows[0].top, c.height);
    EXPECT_EQ(rows[1].top, c.height);
    EXPECT_EQ(rows[1].across, 0);
    EXPECT_TRUE(s.Context().Floats().Snapshot().floats.empty());
    EXPECT_EQ(record.used, c.height + 800);
    // The float is drawn once.
    test::RecordingContentHandler h;
    out.Replay(h);
    EXPECT_EQ(flow_test::Count(h.Calls(), "BeginStructure(\"<<&Float::"), 1u);
  }
}

// Whether a cell holds a floating box looks through its whole content,
// however deep or long; and a float deep in the cell's groups is placed
// inside the cell as one among its children is.
TEST(LaidOutTableRowTest, ACellHoldsAFloatAtAnyDepth) {
  struct Case {
    const char* what;
    UInt32 depth;    // groups around the float
    UInt32 before;   // boxes ahead of it, each in its own group
    bool in_table;   // inside a table in the cell
    bool with_float;
  } cases[] = {
      {"no float", 3, 10, false, false},
      {"a child of the cell", 0, 0, false, true},
      {"below 100 groups", 100, 0, false, true},
      {"after 5000 elements", 1, 2500, false, true},
      {"in a table in the cell", 1, 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Placing s;
    SimpleTable* table = RowsTable(s.t.Body(), 2, 2, 20);
    SimpleTableCell* cell = table->FindCell(0, 0);
    for (UInt32 i = 0; i < c.before; ++i) FlowDoc::Box(FlowDoc::Group(cell), 1, 0);
    iContentNode* at = cell;
    if (c.in_table) at = RowsTable(at, 1, 1, 0)->FindCell(0, 0);
    for (UInt32 i = 0; i < c.depth; ++i) at = FlowDoc::Group(at);
    if (c.with_float) FlowDoc::Float(at, 100, 60);
    EXPECT_EQ(CellHoldsFloats(*cell), c.with_float);
    if (!c.with_float || c.in_table || c.before > 0) continue;
    // Placed inside the cell: the row grows to the float's 60 pt, the page
    // keeps none of it.
    MutableTable* laid = s.Laid(table);
    ASSERT_NE(laid, nullptr);
    PinGuard pin(s.Context(), laid);
    PageContentBuffer out;
    PlacementRecord record = Placing::Area(out, kBodyWidth, kBodyHeight);
    ASSERT_EQ(PlaceDirect(*laid, record), Reported::kWhole);
    ASSERT_EQ(laid->PlacedRows().size(), 2u);
    EXPECT_EQ(laid->PlacedRows()[0].bottom - laid->PlacedRows()[0].top, 2400);
    EXPECT_TRUE(s.Context().Floats().Snapshot().floats.empty());
  }
}

// In every document mode a float in a cell stays with the cell: the row
// grows to hold it and the page's floats do not take it.
TEST(LaidOutTableRowTest, AFloatStaysInItsCellInEveryDocumentMode) {
  for (Int32 mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    Placing s;
    if (mode == 1) s.t.doc.BeginModeOne();
    if (mode == 2) s.t.doc.BeginModeTwo();
    SimpleTable* table = RowsTable(s.t.Body(), 2, 2, 20);
    FlowDoc::Float(table->FindCell(0, 0), 100, 60);
    MutableTable* laid = s.Laid(table);
    ASSERT_NE(laid, nullptr);
    ASSERT_EQ(s.Context().DocumentMode(), mode);
    PinGuard pin(s.Context(), laid);
    PageContentBuffer out;
    PlacementRecord record = Placing::Area(out, kBodyWidth, kBodyHeight);
    ASSERT_EQ(PlaceDirect(*laid, record), Reported::kWhole);
    ASSERT_EQ(laid->PlacedRows().size(), 2u);
    EXPECT_GE(laid->PlacedRows()[0].bottom - laid->PlacedRows()[0].top, 2400);
    EXPECT_GE(laid->PlacedRows()[1].top, 2400);
    EXPECT_TRUE(s.Context().Floats().Snapshot().floats.empty());
  }
}

// In document mode 1 the floats of a cell show only within the page area,
// and below level 15 vertically only from 36 pt above the float to 36 pt
// below it; other modes draw them unclipped.
TEST(LaidOutTableRowTest, ACellClipsItsFloatsInDocumentModeOne) {
  struct Case {
    const char* what;
    bool mode_one;
    float level;
    Int32 clips;
    bool around_float;
  } cases[] = {{"mode 0", false, 15.0f, 0, false},
               {"mode 1, level 15: the page", true, 15.0f, 1, false},
               {"mode 1, level 14: around the float", true, 14.0f, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Placing s;
    if (c.mode_one) s.t.doc.BeginModeOne();
    s.t.doc.GetPaginationOptions().SetCompatibilityLevel(c.level);
    SimpleTable* table = RowsTable(s.t.Body(), 2, 2, 20);
    iContentNode* cell = table->FindCell(0, 0);
    FlowDoc::Float(cell, 100, 60);
    FlowDoc::Box(cell, 10, 10);
    MutableTable* laid = s.Laid(table);
    ASSERT_NE(laid, nullptr);
    PinGuard pin(s.Context(), laid);
    PageContentBuffer out;
    PlacementRecord record = Placing::Area(out, kBodyWidth, kBodyHeight);
    ASSERT_EQ(PlaceDirect(*laid, record), Reported::kWhole);
    test::RecordingContentHandler h;
    out.Replay(h);
    EXPECT_EQ(flow_test::Count(h.Calls(), "PushNamedClip(\"cell_float_clipping\""), size_t(c.clips));
    EXPECT_EQ(flow_test::Count(h.Calls(), "PopClip(\"cell_float_clipping\")"), size_t(c.clips));
    if (c.clips == 0) continue;
    // Where the clip starts against the float's box.
    Int64 float_top = -1, clip_top = -1;
    out.VisitDrawn([&](const PageContentBuffer::Op& op, Int64, Int64 dy) {
      if (op.kind == PageContentBuffer::kBox && op.value == 2) float_top = dy + op.y;
      if (op.kind != PageContentBuffer::kRecordedContent || !op.content) return;
      test::RecordingContentHandler r;
      ReplayElements(op.content->View(), r);
      if (flow_test::Count(r.Calls(), "PushNamedClip(") != 0) clip_top = dy + op.y;
    });
    ASSERT_GE(float_top, 0);
    EXPECT_EQ(clip_top, c.around_float ? float_top - 1440 : 0);
  }
}

TEST(LaidOutTableRowTest, AFloatWaitingInACellGoesOnWithTheCell) {
  // A 500 pt float after a small box in a cell, the table starting 250 pt
  // down the page: the float does not fit below the box and waits. It is
  // the cell's: the row splits after the box and the float goes on with the
  // cell to the next page, where it is drawn (it used to be dropped with
  // the cell's own float manager).
  Placing s;
  SimpleTable* table = RowsTable(s.t.Body(), 2, 2, 20);
  iContentNode* cell = table->FindCell(0, 0);
  FlowDoc::Box(cell, 10, 10);
  FlowDoc::Float(cell, 100, 500);
  MutableTable* laid = s.Laid(table);
  ASSERT_NE(laid, nullptr);
  PinGuard pin(s.Context(), laid);
  size_t drawn = 0;
  std::vector<Reported> statuses;
  for (int page = 0; page < 3 && (statuses.empty() || statuses.back() != Reported::kWhole); ++page) {
    PageContentBuffer out;
    PlacementRecord record = Placing::Area(out, kBodyWidth, kBodyHeight);
    record.used = page == 0 ? 10000 : 0;
    statuses.push_back(PlaceDirect(*laid, record));
    test::RecordingContentHandler h;
    out.Replay(h);
    drawn += flow_test::Count(h.Calls(), "BeginStructure(\"<<&Float::");
  }
  EXPECT_EQ(statuses, (std::vector<Reported>{Reported::kContinues, Reported::kWhole}));
  EXPECT_EQ(drawn, 1u);
  EXPECT_TRUE(s.Context().Floats().Snapshot().deferred.empty());
}

TEST(LaidOutTableRowTest, CellWithFloatsPlacesAgainOnlyForAFloatMetAfterContent) {
  // The cell element alone over the content of a cell: how many passes it
  // makes, how far down it reports (its floats' bottom), and that the
  // page's float manager is current again and untouched afterwards.
  struct Case {
    const char* what;
    bool box_before, box_after;
    Int32 passes;
    Int32 used;
    // Floats the further pass met again by identifier.
    Int32 replacements;
  } cases[] = {{"float first: nothing placed before it to move", false, true, 1, 2400, 0},
               {"float after a box: placed again knowing it", true, false, 2, 2800, 1},
               {"box, float, box beside it", true, true, 2, 2800, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Placing s;
    SimpleTable* table = RowsTable(s.t.Body(), 1, 1, 20);
    iContentNode* cell = table->FindCell(0, 0);
    if (c.box_before) FlowDoc::Box(cell, 10, 10);
    FlowDoc::Float(cell, 100, 60);
    if (c.box_after) FlowDoc::Box(cell, 10, 10);
    PaginationContext& context = s.Context();
    auto* element = context.Pools().Create<MutableTableCellWithFloats>(
        kPoolTableCellWithFloats, &context, nullptr, static_cast<SimpleTableCell*>(cell),
        cell->MutableFirstChild(&context));
    ASSERT_NE(element, nullptr);
    PinGuard pin(context, element);
    FloatManager* page = &context.Floats();
    PageContentBuffer out;
    PlacementRecord record = Placing::Area(out, 10000, kBodyHeight);
    ASSERT_EQ(PlaceDirect(*element, record), Reported::kWhole);
    EXPECT_EQ(element->LastPassCount(), c.passes);
    EXPECT_EQ(element->LastFloatReplacements(), c.replacements);
    EXPECT_EQ(record.used, c.used);
    EXPECT_EQ(&context.Floats(), page);
    EXPECT_TRUE(page->Snapshot().floats.empty());
    test::RecordingContentHandler h;
    out.Replay(h);
    EXPECT_EQ(flow_test::Count(h.Calls(), "BeginStructure(\"<<&Float::"), 1u);
  }
}

TEST(LaidOutTableRowTest, CellWithFloatsKeepsAWaitingFloatForItsNextPart) {
  // A 500 pt float after a box with 100 pt of room: the box is placed, the
  // float waits in the cell, which continues; its next part places it.
  Placing s;
  SimpleTable* table = RowsTable(s.t.Body(), 1, 1, 20);
  iContentNode* cell = table->FindCell(0, 0);
  FlowDoc::Box(cell, 10, 10);
  FlowDoc::Float(cell, 100, 500);
  PaginationContext& context = s.Context();
  auto* element = context.Pools().Create<MutableTableCellWithFloats>(
      kPoolTableCellWithFloats, &context, nullptr, static_cast<SimpleTableCell*>(cell),
      cell->MutableFirstChild(&context));
  ASSERT_NE(element, nullptr);
  PinGuard pin(context, element);
  PageContentBuffer first_out;
  PlacementRecord first = Placing::Area(first_out, 4000, 4000);
  first.flags = 0;
  ASSERT_EQ(PlaceDirect(*element, first), Reported::kContinues);
  EXPECT_EQ(element->PendingFloats().size(), 1u);
  EXPECT_TRUE(context.Floats().Snapshot().deferred.empty());
  PageContentBuffer next_out;
  PlacementRecord next = Placing::Area(next_out, 4000, kBodyHeight);
  ASSERT_EQ(PlaceDirect(*element, next), Reported::kWhole);
  EXPECT_TRUE(element->PendingFloats().empty());
  EXPECT_EQ(next.used, 20000);
  test::RecordingContentHandler h;
  next_out.Replay(h);
  EXPECT_EQ(flow_test::Count(h.Calls(), "BeginStructure(\"<<&Float::"), 1u);
}

TEST(LaidOutTableRowTest, AFloatPositionedInItsTableCellLiesInTheCell) {
  // A float at the start of its table cell, on the line where it is met,
  // in the second column: it lies at that column's left edge and the row
  // grows to hold it.
  Placing s;
  SimpleTable* table = RowsTable(s.t.Body(), 1, 2, 20);
  iContentNode* cell = table->FindCell(1, 0);
  SimpleFloatingBox* f = FlowDoc::Float(cell, 30, 30);
  f->SetHorizontalRange(13).SetHorizontalSizeLimit(13).SetHorizontalAlignment(1);
  FlowDoc::Box(cell, 10, 10);
  MutableTable* laid = s.Laid(table);
  ASSERT_NE(laid, nullptr);
  PinGuard pin(s.Context(), laid);
  PageContentBuffer out;
  PlacementRecord record = Placing::Area(out, kBodyWidth, kBodyHeight);
  ASSERT_EQ(PlaceDirect(*laid, record), Reported::kWhole);
  test::RecordingContentHandler h;
  out.Replay(h);
  const auto floats = flow_test::Boxes(h.Calls(), 2);
  ASSERT_EQ(floats.size(), 1u);
  EXPECT_EQ(floats[0].x, kLeft + laid->ColumnWidths()[0]);
  EXPECT_EQ(floats[0].y, kTop);
  ASSERT_EQ(laid->PlacedRows().size(), 1u);
  EXPECT_EQ(laid->PlacedRows()[0].bottom - laid->PlacedRows()[0].top, 1200);
}

TEST(LaidOutTableRowTest, ACellWithFloatsIsFittedBesideThePagesFloats) {
  // A cell holding a 60 pt float (2400 units, its content's height) in an
  // area 250 pt wide at the page's body, with one float of the page: the
  // cell's content goes down edge by edge of the page's floats until no
  // float meets it, unless the table lays its rows over the floats; with no
  // room below them it waits for the next area whole, float and all.
  struct Case {
    const char* what;
    Int32 float_x, float_y, float_h;
    bool fit;
    Int32 area_height;
    Reported outcome;
    Int32 shift, used;
  } cases[] = {
      {"a float across the cell's content: below its bottom edge", 9000, 1000, 2000, true, kBodyHeight,
       Reported::kWhole, 3000, 5400},
      {"a float at the cell's top: below it", 0, 0, 1500, true, kBodyHeight, Reported::kWhole, 1500, 3900},
      {"a float beside the cell", 11000, 0, 3000, true, kBodyHeight, Reported::kWhole, 0, 2400},
      {"the table lays its rows over the floats", 9000, 1000, 2000, false, kBodyHeight, Reported::kWhole, 0, 2400},
      {"no room left below the float", 9000, 1000, 2000, true, 4000, Reported::kNothing, 3000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Placing s;
    SimpleTable* table = RowsTable(s.t.Body(), 1, 1, 20);
    iContentNode* cell = table->FindCell(0, 0);
    FlowDoc::Float(cell, 100, 60);
    FlowDoc::Box(cell, 10, 10);
    PaginationContext& context = s.Context();
    FloatManager& page = context.Floats();
    page.ResetForPage(24480, 31680);
    page.AddFloat(FloatManager::Rect{kLeft + c.float_x, kTop + c.float_y, 2000, c.float_h});
    auto* element = context.Pools().Create<MutableTableCellWithFloats>(
        kPoolTableCellWithFloats, &context, nullptr, static_cast<SimpleTableCell*>(cell),
        cell->MutableFirstChild(&context));
    ASSERT_NE(element, nullptr);
    PinGuard pin(context, element);
    element->SetFitBesideFloats(c.fit, 0);
    PageContentBuffer out;
    PlacementRecord record = Placing::Area(out, 10000, c.area_height);
    record.flags = 0;
    ASSERT_EQ(PlaceDirect(*element, record), c.outcome);
    EXPECT_EQ(element->LastFloatShift(), c.shift);
    EXPECT_EQ(record.used, c.used);
    EXPECT_EQ(page.Snapshot().floats.size(), 1u);
    test::RecordingContentHandler h;
    out.Replay(h);
    const auto drawn = flow_test::Boxes(h.Calls(), 2);
    if (c.outcome == Reported::kNothing) {
      EXPECT_TRUE(out.Ops().empty());
      // The next area places the whole cell again, its float with it.
      page.ResetForPage(24480, 31680);
      PageContentBuffer next_out;
      PlacementRecord next = Placing::Area(next_out, 10000, kBodyHeight);
      ASSERT_EQ(PlaceDirect(*element, next), Reported::kWhole);
      EXPECT_EQ(next.used, 2400);
      test::RecordingContentHandler nh;
      next_out.Replay(nh);
      EXPECT_EQ(flow_test::Count(nh.Calls(), "BeginStructure(\"<<&Float::"), 1u);
      continue;
    }
    // The cell's own float moved with its content.
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].y, kTop + c.shift);
  }
}

TEST(LaidOutTableRowTest, ACellWithFloatsNestedTooDeeplyIsRefused) {
  // Past 256 levels the cell places nothing and the page's manager stays
  // current.
  for (Int32 depth : {256, 257}) {
    SCOPED_TRACE(depth);
    Placing s;
    SimpleTable* table = RowsTable(s.t.Body(), 1, 1, 20);
    iContentNode* cell = table->FindCell(0, 0);
    FlowDoc::Float(cell, 100, 60);
    PaginationContext& context = s.Context();
    auto* element = context.Pools().Create<MutableTableCellWithFloats>(
        kPoolTableCellWithFloats, &context, nullptr, static_cast<SimpleTableCell*>(cell),
        cell->MutableFirstChild(&context));
    ASSERT_NE(element, nullptr);
    PinGuard pin(context, element);
    FloatManager* page = &context.Floats();
    PageContentBuffer out;
    PlacementRecord record = Placing::Area(out, 10000, kBodyHeight);
    record.depth = depth;
    const Reported outcome = PlaceDirect(*element, record);
    EXPECT_EQ(outcome, depth > 256 ? Reported::kNothing : Reported::kWhole);
    EXPECT_EQ(&context.Floats(), page);
  }
}

TEST(LaidOutTableRowTest, AnotherFloatPassWhileAskedForAndAtMost24Times) {
  // Each round adds a float; asked for each time, the passes stop after 24;
  // never asked for, the first answer is no (nothing retried yet).
  for (bool ask : {true, false}) {
    SCOPED_TRACE(ask ? "asked every round" : "never asked");
    FloatManager floats;
    floats.ResetForPage(24480, 31680);
    Int32 passes = 0;
    for (Int32 round = 0; round < 40; ++round) {
      floats.AddFloat(FloatManager::Rect{round * 10, 0, 5, 5});
      if (ask) floats.RequestRetry();
      if (NeedsAnotherFloatPass(floats)) ++passes;
    }
    EXPECT_EQ(passes, ask ? 24 : 0);
  }
}

TEST(LaidOutTableRowTest, AReplayedFloatIsMetAgainByItsIdentifier) {
  // One float (identifier 7) recorded by a first pass at (100, 200), then
  // met again while a further pass replays it: where it lands, whether its
  // record moved and whether another pass is asked for. Each step starts
  // from a fresh first pass.
  struct Case {
    const char* what;
    Int32 id;
    Int32 x, y;
    UInt32 flag_bytes;
    Int32 at_x, at_y;
    bool known;
    Int32 replacements, moved;
    bool another_pass;
  } cases[] = {
      {"same place, both coordinates applied: stays, no pass", 7, 100, 200, 0x0101, 100, 200, true, 1, 1, false},
      {"lower, y applied: moves there and asks for a pass", 7, 100, 260, 0x0101, 100, 260, true, 1, 2, true},
      {"elsewhere, nothing applied: its recorded place", 7, 140, 260, 0x0000, 100, 200, true, 1, 1, false},
      {"new x, only x applied: x moves, y stays", 7, 140, 260, 0x0001, 140, 200, true, 1, 2, true},
      {"another identifier: a new record where placed", 8, 140, 260, 0x0101, 140, 260, false, 1, 2, false},
      {"no identifier: never looked up", -1, 140, 260, 0x0101, 140, 260, false, 0, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FloatManager floats;
    floats.ResetForPage(24480, 31680);
    const FloatManager::Rect rect{100, 200, 50, 40};
    const FloatManager::FloatAt first =
        floats.PlaceFloatById(7, rect, 100, 200, 2, 0, 0x0101, 0, FloatManager::kFloatPageSpanning | 0x1);
    EXPECT_FALSE(first.known);
    ASSERT_NE(floats.FindPlacementRecord(7), nullptr);
    // Active at once, its kind kept, y applied (0x800); the stray 0x1 of
    // the caller's flags is not among those a record keeps.
    EXPECT_EQ(floats.FindPlacementRecord(7)->flags, 0x1u | 0x2u | 0x80u | 0x800u);
    EXPECT_FALSE(NeedsAnotherFloatPass(floats));
    floats.SetReplaying(true);
    const FloatManager::FloatAt again =
        floats.PlaceFloatById(c.id, FloatManager::Rect{c.x, c.y, 50, 40}, c.x, c.y, 2, 0, c.flag_bytes, 5, 0);
    EXPECT_EQ(again.x, c.at_x);
    EXPECT_EQ(again.y, c.at_y);
    EXPECT_EQ(again.known, c.known);
    EXPECT_EQ(floats.Replacements(), c.replacements);
    EXPECT_EQ(floats.MovedFloats(), c.moved);
    // A fresh manager with no float layers answers the request alone.
    EXPECT_EQ(NeedsAnotherFloatPass(floats), c.another_pass);
    const FloatManager::FloatPlacementRecord* r = floats.FindPlacementRecord(7);
    ASSERT_NE(r, nullptr);
    if (c.id == 7) {
      EXPECT_EQ(r->x, c.at_x);
      EXPECT_EQ(r->y, c.at_y);
      EXPECT_EQ(r->extra, 5);
    }
  }
  // A new page forgets the records.
  FloatManager floats;
  floats.ResetForPage(24480, 31680);
  floats.PlaceFloatById(7, FloatManager::Rect{0, 0, 1, 1}, 0, 0, 0, 0, 0x0101, 0, 0);
  floats.ResetForPage(24480, 31680);
  EXPECT_EQ(floats.FindPlacementRecord(7), nullptr);
  EXPECT_FALSE(floats.Replaying());
}

TEST(LaidOutTableRowTest, TablePaddingMovesWhatTheTableDrawsButNotTheRoomItTakes) {
  // Each op where it is drawn: the part's block is moved by the padding.
  struct Placed {
    std::vector<PageContentBuffer::Op> ops;
    Int32 used = 0;
  };
  auto place = [](const PaddingX4& padding) {
    Placing s;
    SimpleTable* table = RowsTable(s.t.Body(), 3, 2, 20);
    table->SetPadding(padding);
    MutableTable* laid = s.Laid(table);
    PinGuard pin(s.Context(), laid);
    PageContentBuffer out;
    PlacementRecord record = Placing::Area(out, kBodyWidth, kBodyHeight);
    EXPECT_EQ(PlaceDirect(*laid, record), Reported::kWhole);
    Placed placed{{}, record.used};
    out.VisitDrawn([&placed](const PageContentBuffer::Op& op, Int64 dx, Int64 dy) {
      PageContentBuffer::Op& at = placed.ops.emplace_back(op);
      if (op.kind != PageContentBuffer::kBeginStructure && op.kind != PageContentBuffer::kEndStructure) {
        at.x = static_cast<Int32>(op.x + dx);
        at.y = static_cast<Int32>(op.y + dy);
      }
    });
    return placed;
  };
  const Placed plain = place(PaddingX4());
  const Placed padded = place(PaddingX4(100, 200, 300, 400));
  EXPECT_EQ(padded.used, plain.used);
  ASSERT_EQ(padded.ops.size(), plain.ops.size());
  // The table's signals stay where the table starts; every cell, record
  // and row label after them moves by the left and upper insets.
  size_t moved = 0;
  for (size_t i = 0; i < plain.ops.size(); ++i) {
    const auto& a = plain.ops[i];
    const auto& b = padded.ops[i];
    const bool signal = a.kind == PageContentBuffer::kText && a.text.rfind("{{", 0) == 0 &&
                        (a.text.find("CellWidths") != std::string::npos || a.text.find("RowCount") != std::string::npos);
    if (signal || a.kind == PageContentBuffer::kBeginStructure || a.kind == PageContentBuffer::kEndStructure) {
      EXPECT_EQ(b.x, a.x) << i;
      EXPECT_EQ(b.y, a.y) << i;
      continue;
    }
    EXPECT_EQ(b.x, a.x + 100) << i;
    EXPECT_EQ(b.y, a.y + 200) << i;
    ++moved;
  }
  EXPECT_GT(moved, 6u);
}

TEST(LaidOutTableRowTest, MeasuringTrialsKeepTheirWidthsUntilARealPlacement) {
  Placing s;
  SimpleTable* table = RowsTable(s.t.Body(), 2, 3, 20);
  table->SetColumnWidth(0, {2, 100});
  ColumnWidthCache& cache = s.Context().WidthCache();
  struct Step {
    bool trial;
    Int32 width;
    size_t entries;
  } steps[] = {{true, kBodyWidth, 1}, {true, kBodyWidth, 1}, {true, 10000, 2}, {false, kBodyWidth, 0}};
  for (const Step& step : steps) {
    SCOPED_TRACE(std::to_string(step.trial) + " " + std::to_string(step.width));
    MutableTable* laid = s.Laid(table);
    ASSERT_NE(laid, nullptr);
    PinGuard pin(s.Context(), laid);
    PageContentBuffer out;
    PlacementRecord record = Placing::Area(out, step.width, kBodyHeight);
    if (step.trial) record.flags |= PlacementRecord::kTrial;
    ASSERT_EQ(PlaceDirect(*laid, record), Reported::kWhole);
    EXPECT_EQ(cache.Size(), step.entries);
    const Int32 rest = (step.width - 4000) / 2;
    EXPECT_EQ(laid->ColumnWidths(), (std::vector<Int32>{4000, rest, step.width - 4000 - rest}));
  }
}

TEST(LaidOutTableRowTest, ManyEmptyRowsArePlacedPageByPage) {
  // A page costs what it places: a million rows take ten times as long.
  constexpr UInt32 kRows = 100000;
  Placing s;
  SimpleTable* table = AddTable(*s.t.Body(), kInsertAtPosition, PositionRef(-1));
  table->SetNumColumns(2);
  table->SetNumRows(kRows);
  table->SetDefaultRowHeight(2);  // 80 units: 324 rows a page
  ASSERT_EQ(table->NumRows(), kRows);
  MutableTable* laid = s.Laid(table);
  ASSERT_NE(laid, nullptr);
  PinGuard pin(s.Context(), laid);
  UInt32 pages = 0;
  for (Reported status = Reported::kContinues; status == Reported::kContinues && pages < 1000; ++pages) {
    PageContentBuffer out;
    PlacementRecord record = Placing::Area(out, kBodyWidth, kBodyHeight);
    record.flags |= PlacementRecord::kTrial;  // no drawing to record
    status = PlaceDirect(*laid, record);
    ASSERT_NE(status, Reported::kNothing);
  }
  EXPECT_EQ(laid->CurrentRow(), kRows);
  EXPECT_EQ(pages, (kRows + 323u) / 324u);
}

// With cell spacing the rows stand that far apart: each row's cells begin
// the spacing below its top, its record runs to its cells' bottom, and the
// spacing is left below the last row (so the drawn rows, which reach half a
// spacing past a record and a whole one past the last, meet and end where
// the table does).
TEST(LaidOutTableRowTest, CellSpacingSeparatesTheRows) {
  struct Case {
    double spacing;
    std::vector<Int32> cell_tops;  // the first column's cell boxes
    std::vector<Int32> record_bottoms;
    Int32 used;
    std::vector<Int32> fill_edges;  // top and bottom of each row's fill
  } cases[] = {
      {0, {0, 800, 1600}, {800, 1600, 2400}, 2400, {0, 800, 800, 1600, 1600, 2400}},
      {10, {400, 1600, 2800}, {1200, 2400, 3600}, 4000, {0, 1400, 1400, 2600, 2600, 4000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spacing);
    Placing s;
    SimpleTable* table = RowsTable(s.t.Body(), 3, 1, 20);
    table->GetTableStyle().SetCellSpacing(c.spacing);
    for (UInt32 r = 0; r < 3; ++r) table->FindCell(0, r)->SetBackgroundColor(0xFF000000u | (0x40u << (8 * r)));
    MutableTable* laid = s.Laid(table);
    ASSERT_NE(laid, nullptr);
    PinGuard pin(s.Context(), laid);
    PageContentBuffer out;
    PlacementRecord record = Placing::Area(out, kBodyWidth, kBodyHeight);
    ASSERT_EQ(PlaceDirect(*laid, record), Reported::kWhole);
    std::vector<Int32> bottoms;
    for (const PlacedRowRecord& r : laid->PlacedRows()) bottoms.push_back(r.bottom);
    EXPECT_EQ(bottoms, c.record_bottoms);
    EXPECT_EQ(record.used, c.used);
    test::RecordingContentHandler h;
    out.Replay(h);
    std::vector<Int32> tops;
    for (const auto& b : flow_test::Boxes(h.Calls(), 1)) {
      EXPECT_EQ(b.h, 800);
      tops.push_back(b.y - kTop);
    }
    EXPECT_EQ(tops, c.cell_tops);
    std::vector<Int32> edges;
    for (const std::string& call : h.Calls()) {
      int x = 0, y = 0, w = 0, hh = 0;
      if (std::sscanf(call.c_str(), "Rect(%d,%d,%d,%d)", &x, &y, &w, &hh) == 4) edges.insert(edges.end(), {y, y + hh});
    }
    EXPECT_EQ(edges, c.fill_edges);
  }
}

TEST(LaidOutTableRowTest, CellContentTakesTheCellLessItsSpacingAndEmptyCellsComeFirst) {
  // Three 100 pt columns; cells 0 and 2 hold a box, cell 1 is empty.
  constexpr Int32 kRtlLeft = kLeft + kBodyWidth - 12000;
  struct Case {
    double spacing;
    bool rtl;
    std::vector<Int32> lefts;  // of the two boxes, in output order
  } cases[] = {
      // Whole spacing on the outer sides, half on the inner ones.
      {0, false, {kLeft, kLeft + 8000}},
      {10, false, {kLeft + 400, kLeft + 8000 + 200}},
      // Right to left (the table then sits at the area's right): cell 0 is
      // the rightmost, its start (outer) side is its right.
      {10, true, {kRtlLeft + 8000 + 200, kRtlLeft + 400}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.spacing) + (c.rtl ? " rtl" : ""));
    Placing s;
    SimpleTable* table = RowsTable(s.t.Body(), 1, 3, 20);
    for (UInt32 col = 0; col < 3; ++col) table->SetColumnWidth(col, {2, 100});
    table->GetTableStyle().SetCellSpacing(c.spacing);
    if (c.rtl) table->SetRightToLeft(true);
    FlowDoc::Box(table->FindCell(0, 0), 10, 10);
    FlowDoc::Box(table->FindCell(2, 0), 10, 10);
    MutableTable* laid = s.Laid(table);
    ASSERT_NE(laid, nullptr);
    PinGuard pin(s.Context(), laid);
    PageContentBuffer out;
    PlacementRecord record = Placing::Area(out, kBodyWidth, kBodyHeight);
    ASSERT_EQ(PlaceDirect(*laid, record), Reported::kWhole);
    test::RecordingContentHandler h;
    out.Replay(h);
    std::vector<Int32> lefts;
    std::vector<std::string> clips;
    for (const std::string& call : h.Calls()) {
      int x = 0, y = 0, w = 0, hh = 0, kind = 0;
      if (std::sscanf(call.c_str(), "OnBoundingBox(%d,%d,%d,%d,%d)", &x, &y, &w, &hh, &kind) == 5 && w == 400)
        lefts.push_back(x);
      const size_t at = call.find("_clip");
      if (call.find("PushNamedClip") != std::string::npos && at != std::string::npos) clips.push_back(call.substr(at - 2, 2));
    }
    EXPECT_EQ(lefts, c.lefts);
    // The empty cell's clip comes before those of the cells with content.
    EXPECT_EQ(clips, (std::vector<std::string>{"c1", "c0", "c2"}));
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel
