// Tables laid out by a real pagination: column widths, header rows repeated
// on every page, a row taller than a page, merges over page breaks and rows
// that step past floats.
#include <array>
#include <cstdlib>
#include <limits>
#include <atomic>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <algorithm>

#include <gtest/gtest.h>

#include "Layout/FlowDocument/impl/ContentStream/ContentStreamImpl.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/impl/ColumnMeasurement.h"
#include "Layout/FlowDocument/impl/MutableTable.h"
#include "Layout/FlowDocument/impl/SimpleTable.h"
#include "PDF/InterruptedException.h"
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
using flow_test::Pages;

constexpr Int32 kLeft = 2880, kTop = 2880, kBodyWidth = 18720, kBodyHeight = 25920;

std::vector<std::vector<std::string>> Paginate(FlowDoc& t, test::RecordingContentHandler& h, Int32* pages = nullptr) {
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  const Int32 n = flow_test::PaginateAll(*p);
  if (pages != nullptr) *pages = n;
  return Pages(h);
}

TEST(TableLayoutTest, ColumnWidthsFromTheDefinitions) {
  struct Case {
    std::vector<ColumnWidthRecord> columns;
    ColumnWidthRecord preferred;
    std::vector<Int32> widths;
  } cases[] = {
      {{{0, 0}, {0, 0}, {0, 0}}, {0, 0}, {6667, 6666, 6667}},
      {{{2, 100}, {0, 0}, {0, 0}}, {0, 0}, {4000, 8000, 8000}},
      {{{1, 50}, {2, 50}, {0, 0}}, {2, 400}, {8000, 2000, 6000}},
      {{{2, 400}, {2, 300}}, {0, 0}, {16000, 12000}},  // wider than the area: kept
      {{{1, 25}, {1, 25}}, {1, 50}, {2500, 2500}},
  };
  for (const Case& c : cases) {
    FlowDoc t;
    SimpleTable* table = RowsTable(t.Body(), 1, static_cast<UInt32>(c.columns.size()), 10);
    for (UInt32 i = 0; i < c.columns.size(); ++i) table->SetColumnWidth(i, c.columns[i]);
    table->SetPreferredWidth(c.preferred);
    EXPECT_EQ(ComputeColumnWidths(*table, 20000, false), c.widths);
  }
}

// The "{{CellWidths:...}}" signal of the first page, as numbers.
std::vector<Int32> SignalledWidths(const std::vector<std::string>& calls) {
  for (const std::string& c : calls) {
    const size_t at = c.find("{{CellWidths:");
    if (at == std::string::npos) continue;
    std::vector<Int32> widths;
    for (size_t i = at + 13; i < c.size() && c[i] != '}';) {
      widths.push_back(std::atoi(c.c_str() + i));
      i = c.find(',', i);
      if (i == std::string::npos) break;
      ++i;
    }
    return widths;
  }
  return {};
}

TEST(TableLayoutTest, WidthValuesThatAreNoNumbersOrTooLargeAreClamped) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::vector<ColumnWidthRecord> columns;
    ColumnWidthRecord preferred;
    std::vector<Int32> widths;
  } cases[] = {
      {{{2, nan}, {0, 0}}, {0, 0}, {0, 20000}},
      {{{2, 1e12}, {2, 50}}, {0, 0}, {576000, 2000}},  // 14,400 pt at most
      {{{2, -50}, {1, nan}}, {0, 0}, {0, 0}},
      {{{1, 1e12}}, {0, 0}, {576000}},                   // a percentage as well
      {{{0, 0}, {0, 0}}, {2, inf}, {288000, 288000}},    // of a clamped table width
      {{{0, 0}, {0, 0}}, {2, nan}, {10000, 10000}},      // none: the area
  };
  for (const Case& c : cases) {
    FlowDoc t;
    SimpleTable* table = RowsTable(t.Body(), 1, static_cast<UInt32>(c.columns.size()), 10);
    for (UInt32 i = 0; i < c.columns.size(); ++i) table->SetColumnWidth(i, c.columns[i]);
    table->SetPreferredWidth(c.preferred);
    EXPECT_EQ(ComputeColumnWidths(*table, 20000, false), c.widths);
  }
}

// Auto-fit tables of boxes of known widths (points) in one row: the column
// widths come from measuring the cells' content.
TEST(TableLayoutTest, AutoFitColumnsAreMeasuredFromTheirContent) {
  struct Case {
    const char* what;
    std::vector<double> boxes;
    std::vector<ColumnWidthRecord> columns;  // empty: all automatic
    ColumnWidthRecord preferred;
    double padding;  // points, left and right of every cell
    std::vector<Int32> widths;
    Int32 border = 0;  // units, the cells' own left and right borders
  } cases[] = {
      {"as wide as the content", {50, 100, 25}, {}, {0, 0}, 0, {2000, 4000, 1000}},
      {"padding beside it", {50, 100}, {}, {0, 0}, 5, {2400, 4400}},
      {"grown to the preferred width", {50, 100, 25}, {}, {2, 350}, 0, {4000, 8000, 2000}},
      {"automatic columns grow first", {50, 50}, {{2, 50}, {0, 0}}, {2, 300}, 0, {2000, 10000}},
      {"a fixed column holds its content", {80, 20}, {{2, 30}, {0, 0}}, {0, 0}, 0, {3200, 800}},
      {"too wide for the area: scaled into it", {300, 300}, {}, {0, 0}, 0, {9360, 9360}},
      {"empty cells", {0, 0}, {}, {0, 0}, 0, {0, 0}},
      {"the cells' own side borders beside it", {50, 100}, {}, {0, 0}, 5, {2480, 4480}, 40},
      {"an empty cell still takes its borders", {0, 100}, {}, {0, 0}, 0, {80, 4080}, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FlowDoc t;
    SimpleTable* table = RowsTable(t.Body(), 1, static_cast<UInt32>(c.boxes.size()), 10);
    table->SetAutoFit(true);
    table->SetPreferredWidth(c.preferred);
    for (UInt32 i = 0; i < c.columns.size(); ++i) table->SetColumnWidth(i, c.columns[i]);
    for (UInt32 i = 0; i < c.boxes.size(); ++i) {
      SimpleTableCell* cell = table->FindCell(i, 0);
      if (c.boxes[i] > 0) FlowDoc::Box(cell, c.boxes[i], 10);
      cell->SetInnerPadding(Direction::kLeft, c.padding);
      cell->SetInnerPadding(kRight, c.padding);
      if (c.border > 0)
        for (UInt8 side : {UInt8{Direction::kLeft}, UInt8{kRight}}) cell->EnsureBorder().GetSide(side).SetThickness(c.border);
    }
    test::RecordingContentHandler h;
    const auto pages = Paginate(t, h);
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(SignalledWidths(pages[0]), c.widths);
  }
}

// A float in an auto-fit cell counts with its own width, wrapped or not.
TEST(TableLayoutTest, AutoFitCellsAreAtLeastAsWideAsTheirFloats) {
  struct Case {
    const char* what;
    double float_width;
    std::vector<Int32> widths;
  } cases[] = {
      {"wider than the cell's box", 120, {4800, 2000}},
      {"narrower than the cell's box", 20, {1200, 2000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FlowDoc t;
    SimpleTable* table = RowsTable(t.Body(), 1, 2, 10);
    table->SetAutoFit(true);
    FlowDoc::Box(table->FindCell(0, 0), 30, 10);
    // At the start of the cell, where the cell's area begins.
    FlowDoc::Float(table->FindCell(0, 0), c.float_width, 10)
        ->SetHorizontalRange(12)
        .SetHorizontalAlignment(1);
    FlowDoc::Box(table->FindCell(1, 0), 50, 10);
    test::RecordingContentHandler h;
    const auto pages = Paginate(t, h);
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(SignalledWidths(pages[0]), c.widths);
  }
}

// A measuring trial stands at no place of the page: a float the page holds
// beside where the trial's lines would lie does not push them aside, with or
// without floats of the cell's own.
TEST(TableLayoutTest, ThePagesFloatsDoNotWidenAMeasuredCell) {
  const auto measure = [](bool page_float, bool cell_float) {
    FlowDoc t;
    if (page_float) {
      FlowDoc::Float(t.Body(), 200, 300)->SetHorizontalRange(12).SetHorizontalAlignment(1);
      const StringRef before("before");
      AddParagraph(*t.Body(), kInsertAtPosition, PositionRef(-1))->AppendDefaultStyledRun(&before);
    }
    SimpleTable* table = RowsTable(t.Body(), 1, 2, 10);
    table->SetAutoFit(true);
    if (cell_float) FlowDoc::Float(table->FindCell(0, 0), 60, 40)->SetHorizontalRange(12).SetHorizontalAlignment(1);
    // Lines enough to reach down beside the page's float.
    const StringRef line("two words and a few more");
    for (int k = 0; k < 40; ++k)
      AddParagraph(*table->FindCell(0, 0), kInsertAtPosition, PositionRef(-1))->AppendDefaultStyledRun(&line);
    FlowDoc::Box(table->FindCell(1, 0), 100, 10);
    test::RecordingContentHandler h;
    for (const auto& page : Paginate(t, h)) {
      const std::vector<Int32> widths = SignalledWidths(page);
      if (!widths.empty()) return widths;
    }
    return std::vector<Int32>{};
  };
  for (bool cell_float : {false, true}) {
    SCOPED_TRACE(cell_float ? "a float in the cell" : "no float in the cell");
    const std::vector<Int32> alone = measure(false, cell_float);
    ASSERT_EQ(alone.size(), 2u);
    EXPECT_LT(alone[0], kBodyWidth - 4000);
    EXPECT_EQ(measure(true, cell_float), alone);
  }
}

// A float aligned to the end or the middle of its cell measures as one at
// the start does, however wide the trial it is measured in.
TEST(TableLayoutTest, AFloatAlignedAcrossItsCellMeasuresAsOneAtTheStart) {
  const auto measure = [](UInt8 alignment) {
    FlowDoc t;
    SimpleTable* table = RowsTable(t.Body(), 1, 2, 10);
    table->SetAutoFit(true);
    FlowDoc::Float(table->FindCell(0, 0), 60, 40)->SetHorizontalRange(12).SetHorizontalAlignment(alignment);
    const StringRef text("a few words");
    AddParagraph(*table->FindCell(0, 0), kInsertAtPosition, PositionRef(-1))->AppendDefaultStyledRun(&text);
    FlowDoc::Box(table->FindCell(1, 0), 100, 10);
    test::RecordingContentHandler h;
    for (const auto& page : Paginate(t, h)) {
      const std::vector<Int32> widths = SignalledWidths(page);
      if (!widths.empty()) return widths;
    }
    return std::vector<Int32>{};
  };
  const std::vector<Int32> at_start = measure(kAlignmentBegin);
  ASSERT_EQ(at_start.size(), 2u);
  EXPECT_LT(at_start[0], kBodyWidth - 4000);
  EXPECT_GE(at_start[0], 2400);  // at least the float
  for (UInt8 alignment : {kAlignmentMiddle, kAlignmentEnd}) EXPECT_EQ(measure(alignment), at_start) << int{alignment};
}

// Text measures its longest line unwrapped and its longest word wrapped:
// a paragraph too long for the area gives up what a box beside it needs.
TEST(TableLayoutTest, AutoFitTextGivesWayToABoxBesideIt) {
  FlowDoc t;
  SimpleTable* table = RowsTable(t.Body(), 1, 2, 10);
  table->SetAutoFit(true);
  std::string text;
  for (int i = 0; i < 60; ++i) text += i ? " word" : "word";
  SimpleParagraph* p = AddParagraph(*table->FindCell(0, 0), kInsertAtPosition, PositionRef(-1));
  const StringRef ref(text.data(), static_cast<UInt32>(text.size()));
  p->AppendDefaultStyledRun(&ref);
  FlowDoc::Box(table->FindCell(1, 0), 100, 10);
  test::RecordingContentHandler h;
  const auto pages = Paginate(t, h);
  ASSERT_FALSE(pages.empty());
  EXPECT_EQ(SignalledWidths(pages[0]), (std::vector<Int32>{kBodyWidth - 4000, 4000}));
  // A short paragraph keeps its own width.
  FlowDoc s;
  SimpleTable* small = RowsTable(s.Body(), 1, 2, 10);
  small->SetAutoFit(true);
  const StringRef two("two words");
  AddParagraph(*small->FindCell(0, 0), kInsertAtPosition, PositionRef(-1))->AppendDefaultStyledRun(&two);
  FlowDoc::Box(small->FindCell(1, 0), 100, 10);
  test::RecordingContentHandler hs;
  const auto small_pages = Paginate(s, hs);
  ASSERT_FALSE(small_pages.empty());
  const std::vector<Int32> widths = SignalledWidths(small_pages[0]);
  ASSERT_EQ(widths.size(), 2u);
  EXPECT_GT(widths[0], 0);
  EXPECT_LT(widths[0], 4000);
  EXPECT_EQ(widths[1], 4000);
}

// Measured unwrapped, a cell's text keeps the spaces that end it in
// document mode 2 and gives them back otherwise.
TEST(TableLayoutTest, ModeTwoMeasuresTheSpacesThatEndACell) {
  std::vector<Int32> widths[2][2];  // [mode 2][trailing spaces]
  for (int mode2 = 0; mode2 < 2; ++mode2)
    for (int spaces = 0; spaces < 2; ++spaces) {
      FlowDoc t;
      if (mode2) t.doc.BeginModeTwo();
      SimpleTable* table = RowsTable(t.Body(), 1, 2, 10);
      table->SetAutoFit(true);
      flow_test::Paragraph(table->FindCell(0, 0), spaces ? "two words   " : "two words");
      FlowDoc::Box(table->FindCell(1, 0), 100, 10);
      test::RecordingContentHandler h;
      const auto pages = Paginate(t, h);
      ASSERT_FALSE(pages.empty());
      widths[mode2][spaces] = SignalledWidths(pages[0]);
      ASSERT_EQ(widths[mode2][spaces].size(), 2u);
    }
  EXPECT_EQ(widths[0][1], widths[0][0]);
  EXPECT_EQ(widths[1][0], widths[0][0]);
  EXPECT_GT(widths[1][1][0], widths[1][0][0]);
  EXPECT_EQ(widths[1][1][1], 4000);
}

// In layout mode 1 below compatibility level 15 a table that is not nested
// stands out by its first and last cells' paddings; a table inside it does
// not, and neither does a table from level 15 on.
TEST(TableLayoutTest, LegacyGeometryMovesTheTableOutByItsCellPadding) {
  struct Case {
    Int32 mode;
    float level;
    double indent;
    Int32 x;                     // of the outer table's first cell
    std::vector<Int32> widths;   // of the outer table
  } cases[] = {
      {1, 0, 0, kLeft - 400, {9660, 9660}},
      {1, 0, 20, kLeft + 400, {9260, 9260}},
      {1, 15, 0, kLeft, {9360, 9360}},
      {0, 0, 0, kLeft, {9360, 9360}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.level));
    FlowDoc t;
    if (c.mode == 1) t.doc.BeginModeOne();
    t.doc.GetPaginationOptions().SetCompatibilityLevel(c.level);
    SimpleTable* table = RowsTable(t.Body(), 1, 2, 10);
    table->GetTableStyle().SetIndent(c.indent);
    table->FindCell(0, 0)->SetInnerPadding(Direction::kLeft, 10);
    table->FindCell(1, 0)->SetInnerPadding(kRight, 5);
    SimpleTable* inner = RowsTable(table->FindCell(1, 0), 1, 1, 10);
    inner->FindCell(0, 0)->SetInnerPadding(Direction::kLeft, 10);
    test::RecordingContentHandler h;
    const auto pages = Paginate(t, h);
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(SignalledWidths(pages[0]), c.widths);
    const auto boxes = flow_test::Boxes(pages[0], 1);
    ASSERT_EQ(boxes.size(), 3u);
    // The inner cell's box comes first (the outer cells close after it).
    Int32 min_x = boxes[0].x;
    for (const auto& b : boxes) min_x = std::min(min_x, b.x);
    EXPECT_EQ(min_x, c.x);
    // The inner table is nested: no pads, at the outer cell's content.
    const Int32 outer_second = c.x + c.widths[0];
    bool inner_found = false;
    for (const auto& b : boxes) inner_found |= b.x == outer_second;
    EXPECT_TRUE(inner_found);
  }
}

// A percentage preferred width is a share of the whole width the table may
// take: the indent moves such a table without narrowing it, so one as wide
// as the body stands out past its end by the indent. A table without a
// preferred width keeps within the room beside its indent.
TEST(TableLayoutTest, AnIndentMovesAPercentWideTableWithoutNarrowingIt) {
  struct Case {
    const char* what;
    bool auto_fit;
    ColumnWidthRecord preferred;
    std::vector<Int32> widths;
  } cases[] = {
      {"half of the body", false, {1, 50}, {4680, 4680}},
      {"half of the body, measured", true, {1, 50}, {4680, 4680}},
      {"no preferred width: beside the indent", false, {0, 0}, {8960, 8960}},
      {"all of the body, measured", true, {1, 100}, {9360, 9360}},
      {"no preferred width, measured: beside the indent", true, {0, 0}, {1200, 1200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FlowDoc t;
    SimpleTable* table = RowsTable(t.Body(), 1, 2, 10);
    table->SetAutoFit(c.auto_fit);
    table->SetPreferredWidth(c.preferred);
    table->GetTableStyle().SetIndent(20);
    for (UInt32 i = 0; i < 2; ++i) FlowDoc::Box(table->FindCell(i, 0), 30, 10);
    test::RecordingContentHandler h;
    const auto pages = Paginate(t, h);
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(SignalledWidths(pages[0]), c.widths);
    const auto boxes = flow_test::Boxes(pages[0], 1);
    ASSERT_FALSE(boxes.empty());
    Int32 min_x = boxes[0].x;
    for (const auto& b : boxes) min_x = std::min(min_x, b.x);
    EXPECT_EQ(min_x, kLeft + 800);
  }
}

// A table inside an auto-fit table's cell is measured by its width alone:
// its columns and half its outer borders, from the cell's start whatever
// its justification (a centred table is not pushed across the measuring
// area).
// In layout mode 1 a table inside a table cell gives up half its outer side
// borders (80 and 120 units here) of the cell's width at every compatibility
// level; a table in the body does so only from level 15 on.
TEST(TableLayoutTest, NestedTableInModeOneLeavesRoomForHalfItsSideBorders) {
  struct Case {
    Int32 mode;
    float level;
    Int32 outer_width;  // of the borderless outer table's one column
    Int32 inner_width;  // of the inner table's one column
  } cases[] = {
      {1, 0, 18720, 18620},
      {1, 15, 18720, 18620},
      {0, 0, 18720, 18720},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.level));
    FlowDoc t;
    if (c.mode == 1) t.doc.BeginModeOne();
    t.doc.GetPaginationOptions().SetCompatibilityLevel(c.level);
    SimpleTable* table = RowsTable(t.Body(), 1, 1, 10);
    SimpleTable* inner = RowsTable(table->FindCell(0, 0), 1, 1, 10);
    inner->GetTableStyle().MutableBorder(Direction::kLeft).SetThickness(80);
    inner->GetTableStyle().MutableBorder(kRight).SetThickness(120);
    test::RecordingContentHandler h;
    const auto pages = Paginate(t, h);
    ASSERT_FALSE(pages.empty());
    std::vector<Int32> widths;
    for (const std::string& call : pages[0]) {
      const size_t at = call.find("{{CellWidths:");
      if (at != std::string::npos) widths.push_back(std::atoi(call.c_str() + at + 13));
    }
    EXPECT_EQ(widths, (std::vector<Int32>{c.outer_width, c.inner_width}));
  }
}

TEST(TableLayoutTest, NestedTablesMeasureByTheirWidth) {
  struct Case {
    UInt8 justification;
    Int32 border;  // units, on every side of the inner table
    std::vector<Int32> widths;
  } cases[] = {
      {kAlignmentBegin, 0, {6000, 4000}},
      {kAlignmentMiddle, 0, {6000, 4000}},
      {kAlignmentEnd, 80, {6080, 4000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.justification);
    FlowDoc t;
    SimpleTable* table = RowsTable(t.Body(), 1, 2, 10);
    table->SetAutoFit(true);
    SimpleTable* inner = RowsTable(table->FindCell(0, 0), 3, 2, 10);
    inner->SetColumnWidth(0, {2, 100});
    inner->SetColumnWidth(1, {2, 50});
    inner->GetTableStyle().SetHorizontalJustification(c.justification);
    if (c.border > 0) inner->GetTableStyle().MutableBorders().SetAllThickness(c.border);
    FlowDoc::Box(table->FindCell(1, 0), 100, 10);
    test::RecordingContentHandler h;
    const auto pages = Paginate(t, h);
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(SignalledWidths(pages[0]), c.widths);
    // On the page the inner table is laid out whole: its three rows.
    EXPECT_EQ(flow_test::Count(pages[0], "BeginStructure(\"<<TR::"), 4u);
  }
}

// A table whose empty frame (two cell spacings) does not fit in what is
// left of a page starts on the next page.
TEST(TableLayoutTest, TableFrameThatDoesNotFitStartsOnTheNextPage) {
  FlowDoc t;
  FlowDoc::Box(t.Body(), 10, kBodyHeight / 40.0 - 20);  // 20 pt left
  SimpleTable* table = RowsTable(t.Body(), 1, 1, 5);
  table->GetTableStyle().SetCellSpacing(15);  // a frame of 30 pt
  test::RecordingContentHandler h;
  Int32 count = 0;
  const auto pages = Paginate(t, h, &count);
  ASSERT_EQ(count, 2);
  EXPECT_TRUE(RowLabels(pages[0]).empty());
  EXPECT_EQ(RowLabels(pages[1]), (std::vector<Int32>{0}));
}

// Measuring stays bounded on hostile tables: the widest grid, and width
// values that are no numbers or far too large.
TEST(TableLayoutTest, AutoFitOfHostileTablesEndsWithClampedWidths) {
  {
    FlowDoc t;
    SimpleTable* table = RowsTable(t.Body(), 1, 1, 10);
    table->SetNumColumns(16384);
    table->SetAutoFit(true);
    FlowDoc::Box(table->FindCell(0, 0), 50, 10);
    test::RecordingContentHandler h;
    const auto pages = Paginate(t, h);
    ASSERT_FALSE(pages.empty());
    const std::vector<Int32> widths = SignalledWidths(pages[0]);
    ASSERT_EQ(widths.size(), 16384u);
    EXPECT_EQ(widths[0], 2000);
  }
  {
    FlowDoc t;
    SimpleTable* table = RowsTable(t.Body(), 1, 3, 10);
    table->SetAutoFit(true);
    table->SetColumnWidth(0, {2, 1e12});
    table->SetColumnWidth(1, {1, std::numeric_limits<double>::quiet_NaN()});
    table->SetPreferredWidth({2, std::numeric_limits<double>::infinity()});
    FlowDoc::Box(table->FindCell(1, 0), 50, 10);
    test::RecordingContentHandler h;
    const auto pages = Paginate(t, h);
    ASSERT_FALSE(pages.empty());
    const std::vector<Int32> widths = SignalledWidths(pages[0]);
    ASSERT_EQ(widths.size(), 3u);
    Int64 sum = 0;
    for (Int32 w : widths) {
      EXPECT_GE(w, 0);
      sum += w;
    }
    // The clamped fixed column and the measured one, scaled into the body.
    EXPECT_EQ(sum, kBodyWidth);
    EXPECT_GT(widths[1], 0);
  }
}

// Below the last row the table leaves its cell spacing, and its bottom
// border takes room of its own where it is wider than that.
TEST(TableLayoutTest, BottomBorderTakesRoomBelowTheTable) {
  struct Case {
    Int32 style, thickness;
    double spacing;
    Int32 room;  // units between the last row's bottom and the next box
  } cases[] = {
      {0, 0, 0, 0}, {0, 80, 0, 80}, {1, 40, 0, 120},  // three lines: three times as wide
      {0, 80, 1, 80}, {0, 80, 3, 120},                 // the spacing, then what the border needs beyond it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.style) + " " + std::to_string(c.thickness) + " " + std::to_string(c.spacing));
    FlowDoc t;
    SimpleTable* table = RowsTable(t.Body(), 2, 1, 20);
    if (c.thickness > 0) {
      table->GetTableStyle().MutableBorder(kDown).SetThickness(c.thickness);
      table->GetTableStyle().MutableBorder(kDown).SetStyle(c.style);
    }
    if (c.spacing > 0) table->GetTableStyle().SetCellSpacing(c.spacing);
    FlowDoc::Box(t.Body(), 10, 10);
    test::RecordingContentHandler h;
    const auto pages = Paginate(t, h);
    ASSERT_FALSE(pages.empty());
    const auto cells = flow_test::Boxes(pages[0], 1);
    ASSERT_EQ(cells.size(), 3u);  // two cells, then the box after the table
    EXPECT_EQ(cells[2].y - (cells[1].y + cells[1].h), c.room);
  }
}

// Rows that would fill the page to its end leave room there for the
// border that closes the table's part below them: the table's own bottom
// border, and in document mode 1 the bottom borders of the row's cells.
// 27 rows of 24 pt fill the body exactly.
TEST(TableLayoutTest, RowsLeaveRoomForTheBottomBorderAtThePageEnd) {
  struct Case {
    const char* what;
    Int32 table_border, cell_border;  // units
    bool mode_one;
    size_t first_page_rows;
  } cases[] = {
      {"no border", 0, 0, false, 27},
      {"the table's bottom border", 80, 0, false, 26},
      {"a cell's bottom border in mode 0", 0, 80, false, 27},
      {"a cell's bottom border in mode 1", 0, 80, true, 26},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FlowDoc t;
    if (c.mode_one) t.doc.BeginModeOne();
    SimpleTable* table = RowsTable(t.Body(), 30, 1, 24);
    if (c.table_border > 0) table->GetTableStyle().MutableBorder(kDown).SetThickness(c.table_border);
    if (c.cell_border > 0)
      for (UInt32 r = 0; r < 30; ++r) table->FindCell(0, r)->EnsureBorder().GetSide(kDown).SetThickness(c.cell_border);
    test::RecordingContentHandler h;
    const auto pages = Paginate(t, h);
    ASSERT_GE(pages.size(), 2u);
    EXPECT_EQ(flow_test::RowLabels(pages[0]).size(), c.first_page_rows);
    Int32 bottom = 0;
    for (const auto& cell : flow_test::Boxes(pages[0], 1)) bottom = std::max(bottom, cell.y + cell.h);
    EXPECT_LE(bottom + std::max(c.table_border, c.mode_one ? c.cell_border : 0), kTop + kBodyHeight);
  }
}

// A cell's content takes its place down its row by the cell's vertical
// justification, inside the cell's padding: a row of 100 pt from y 2880,
// a box of 20 pt in its first cell; the second cell holds a box of 100 pt
// where a case asks for a row that its content fills.
TEST(TableLayoutTest, CellContentTakesItsPlaceDownTheRow) {
  struct Case {
    const char* what;
    UInt8 justification;
    double padding;      // points, above and below the content
    bool full_row;       // the first cell's box fills the row
    Int32 y;             // where the first cell's box lands
  } cases[] = {
      {"begin", kAlignmentBegin, 0, false, 2880},
      {"middle", kAlignmentMiddle, 0, false, 4480},
      {"end", kAlignmentEnd, 0, false, 6080},
      {"none", kAlignmentNone, 0, false, 2880},
      {"end, inside the padding", kAlignmentEnd, 10, false, 5680},
      {"middle, inside the padding", kAlignmentMiddle, 10, false, 4480},
      {"content as tall as the row", kAlignmentEnd, 0, true, 2880},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FlowDoc t;
    SimpleTable* table = RowsTable(t.Body(), 1, 2, 100);
    SimpleTableCell* cell = table->FindCell(0, 0);
    FlowDoc::Box(cell, 50, c.full_row ? 100 : 20);
    cell->SetVerticalJustification(c.justification);
    cell->SetInnerPadding(kUp, c.padding);
    cell->SetInnerPadding(kDown, c.padding);
    FlowDoc::Box(table->FindCell(1, 0), 50, 20);
    test::RecordingContentHandler h;
    const auto pages = Paginate(t, h);
    ASSERT_FALSE(pages.empty());
    std::vector<Int32> content;  // the cells' boxes, in column order
    for (const auto& box : flow_test::Boxes(pages[0], 1))
      if (box.w == 2000) content.push_back(box.y);
    ASSERT_EQ(content.size(), 2u);
    EXPECT_EQ(content[0], c.y);
    EXPECT_EQ(content[1], 2880);  // the other cell keeps the top
  }
}

// A cell merged over three rows of 100 pt takes its place down the height
// of all of them; where the page ends inside the merge, down its part on
// that page (the rows placed there). A box of 20 pt stands in the merged
// cell, a box of 30 pt wide in each cell beside it.
TEST(TableLayoutTest, MergedCellContentTakesItsPlaceDownItsRows) {
  struct Case {
    const char* what;
    UInt8 justification;
    bool after_box;       // a box of 400 pt before the table: row 2 goes on the next page
    bool kept_together;   // the three rows are attached to one another
    Int32 page;           // where the merged cell's box lands
    Int32 y;
  } cases[] = {
      {"begin", kAlignmentBegin, false, false, 0, 2880},
      {"middle over three rows", kAlignmentMiddle, false, false, 0, 2880 + (12000 - 800) / 2},
      {"end over three rows", kAlignmentEnd, false, false, 0, 2880 + 12000 - 800},
      {"middle, page ends after two rows", kAlignmentMiddle, true, false, 0, 18880 + (8000 - 800) / 2},
      {"end, page ends after two rows", kAlignmentEnd, true, false, 0, 18880 + 8000 - 800},
      {"middle, kept rows move to the next page", kAlignmentMiddle, true, true, 1, 2880 + (12000 - 800) / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FlowDoc t;
    if (c.after_box) FlowDoc::Box(t.Body(), 100, 400);
    SimpleTable* table = AddTable(*t.Body(), kInsertAtPosition, PositionRef(-1));
    SimpleTableRow* r0 = table->AddRow();
    SimpleTableCell* merged = r0->AddVMergedCell(1, 3);
    FlowDoc::Box(merged, 50, 20);
    merged->SetVerticalJustification(c.justification);
    FlowDoc::Box(r0->AddCell(), 30, 20);
    r0->SetHeight(100);
    for (int r = 1; r < 3; ++r) {
      SimpleTableRow* row = table->AddRow();
      FlowDoc::Box(row->AddCell(), 30, 20);
      row->SetHeight(100);
      if (c.kept_together) table->GetRow(r - 1)->SetRowFlag(SimpleTableRow::kAttachedToNextFlag);
    }
    ASSERT_EQ(table->FindCell(0, 2), merged);
    test::RecordingContentHandler h;
    const auto pages = Paginate(t, h);
    ASSERT_EQ(pages.size(), c.after_box ? 2u : 1u);
    std::vector<std::pair<Int32, Int32>> found;  // (page, y) of the merged cell's box
    std::vector<Int32> beside;                   // the other cells' boxes, last page
    for (size_t page = 0; page < pages.size(); ++page)
      for (const auto& box : flow_test::Boxes(pages[page], 1)) {
        if (box.w == 2000) found.emplace_back(static_cast<Int32>(page), box.y);
        if (box.w == 1200 && page == pages.size() - 1) beside.push_back(box.y);
      }
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].first, c.page);
    EXPECT_EQ(found[0].second, c.y);
    // The cells beside it keep the tops of their rows: the last page's
    // first one is at the page's top.
    ASSERT_FALSE(beside.empty());
    EXPECT_EQ(beside[0], 2880);
  }
}

// A cell merged over two header rows of 100 pt is centred down both on
// every page that repeats them.
TEST(TableLayoutTest, MergedHeaderCellIsCentredOnEveryPage) {
  FlowDoc t;
  SimpleTable* table = AddTable(*t.Body(), kInsertAtPosition, PositionRef(-1));
  SimpleTableRow* h0 = table->AddRow();
  SimpleTableCell* merged = h0->AddVMergedCell(1, 2);
  FlowDoc::Box(merged, 50, 20);
  merged->SetVerticalJustification(kAlignmentMiddle);
  h0->AddCell();
  SimpleTableRow* h1 = table->AddRow();
  h1->AddCell();
  for (SimpleTableRow* row : {h0, h1}) {
    row->SetHeight(100);
    row->SetRowFlag(SimpleTableRow::kHeaderFlag);
  }
  for (int r = 0; r < 8; ++r) {
    SimpleTableRow* row = table->AddRow();
    row->AddCell();
    row->AddCell();
    row->SetHeight(100);
  }
  test::RecordingContentHandler h;
  const auto pages = Paginate(t, h);
  ASSERT_EQ(pages.size(), 2u);
  for (const auto& page : pages) {
    std::vector<Int32> found;
    for (const auto& box : flow_test::Boxes(page, 1))
      if (box.w == 2000) found.push_back(box.y);
    EXPECT_EQ(found, std::vector<Int32>{2880 + (8000 - 800) / 2});
  }
}

// A row split at the page end: its first cell's boxes of 150 and 300 pt go
// on over the break, its second cell's box of 20 pt completes on the first
// page and takes its place down the row's part there (150 pt from y 18880,
// below a box of 400 pt).
TEST(TableLayoutTest, CompletedCellOfASplitRowTakesItsPlaceDownThePart) {
  for (const auto& [justification, y] : {std::pair<UInt8, Int32>{kAlignmentBegin, 18880},
                                         {kAlignmentMiddle, 18880 + (6000 - 800) / 2},
                                         {kAlignmentEnd, 18880 + 6000 - 800}}) {
    SCOPED_TRACE(static_cast<int>(justification));
    FlowDoc t;
    FlowDoc::Box(t.Body(), 100, 400);
    SimpleTable* table = RowsTable(t.Body(), 1, 2, 20);
    SimpleTableCell* split = table->FindCell(0, 0);
    FlowDoc::Box(split, 30, 150);
    FlowDoc::Box(split, 30, 300);
    SimpleTableCell* cell = table->FindCell(1, 0);
    FlowDoc::Box(cell, 50, 20);
    cell->SetVerticalJustification(justification);
    test::RecordingContentHandler h;
    const auto pages = Paginate(t, h);
    ASSERT_EQ(pages.size(), 2u);
    std::vector<Int32> found;
    for (const auto& box : flow_test::Boxes(pages[0], 1))
      if (box.w == 2000) found.push_back(box.y);
    EXPECT_EQ(found, std::vector<Int32>{y});
  }
}

// A table 4000 units wide (two fixed columns) across the body by its
// justification and direction; the indent is 10 pt.
TEST(TableLayoutTest, JustificationPlacesTheTableAcrossTheArea) {
  struct Case {
    UInt8 justification;
    bool rtl;
    Int32 mode;
    Int32 x;  // of the table's left edge
  } cases[] = {
      {kAlignmentBegin, false, 0, kLeft + 400},
      {kAlignmentEnd, false, 0, kLeft + kBodyWidth - 4000},
      {kAlignmentMiddle, false, 0, kLeft + (kBodyWidth - 4000) / 2},
      {kAlignmentBegin, true, 0, kLeft + kBodyWidth - 4000 - 400},  // mirrored, indent from the end
      {kAlignmentEnd, true, 0, kLeft + 400},
      {kAlignmentEnd, false, 2, kLeft + 400},  // mode 2: at the indent
      {kAlignmentMiddle, false, 1, kLeft + 400},  // the older geometry as well
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.justification) + (c.rtl ? " rtl " : " ltr ") + std::to_string(c.mode));
    FlowDoc t;
    if (c.mode == 1) t.doc.BeginModeOne();
    if (c.mode == 2) t.doc.BeginModeTwo();
    SimpleTable* table = RowsTable(t.Body(), 1, 2, 10);
    table->SetColumnWidth(0, {2, 50});
    table->SetColumnWidth(1, {2, 50});
    table->SetRightToLeft(c.rtl);
    table->GetTableStyle().SetIndent(10);
    table->GetTableStyle().SetHorizontalJustification(c.justification);
    test::RecordingContentHandler h;
    const auto pages = Paginate(t, h);
    ASSERT_FALSE(pages.empty());
    const auto boxes = flow_test::Boxes(pages[0], 1);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(std::min(boxes[0].x, boxes[1].x), c.x);
  }
}

// A centred or end-justified table wider than the box it stands in is
// placed by the box like any other child, by how far its drawing reaches:
// its end meets an end-aligned box's end, and a centred one, too wide to
// centre, starts at the box's start; its overflow moves it no further.
TEST(TableLayoutTest, AnOverflowingJustifiedTableInAnAlignedBox) {
  struct Case {
    UInt8 justification;
    Int32 left;  // of the table's first cell
  } cases[] = {
      {kAlignmentEnd, kLeft + 8000 - 12000},
      {kAlignmentMiddle, kLeft},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.justification);
    FlowDoc t;
    SimpleBox* box = FlowDoc::Box(t.Body(), 200, 100);
    box->SetHorizontalJustification(c.justification);
    SimpleTable* table = RowsTable(box, 1, 2, 10);
    table->SetColumnWidth(0, {2, 150});
    table->SetColumnWidth(1, {2, 150});
    table->GetTableStyle().SetHorizontalJustification(c.justification);
    test::RecordingContentHandler h;
    const auto pages = Paginate(t, h);
    ASSERT_FALSE(pages.empty());
    const auto boxes = flow_test::Boxes(pages[0], 1);
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].x, kLeft);  // the box
    EXPECT_EQ(boxes[0].w, 8000);
    EXPECT_EQ(boxes[1].x, c.left);
    EXPECT_EQ(boxes[2].x, c.left + 6000);
  }
}

// The table's part announces itself as a paragraph region over its columns
// and rows; in layout mode 1 it also takes half the outer side borders on
// either side (80 and 120 units wide here).
TEST(TableLayoutTest, ThePartAnnouncesItsRegionAcrossTheTable) {
  struct Case {
    Int32 mode;
    Int32 left, width;  // of the table's region
  } cases[] = {
      {0, kLeft + 400, 4000},
      {2, kLeft + 400, 4000},
      {1, kLeft + 400 - 40, 4000 + 40 + 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    FlowDoc t;
    if (c.mode == 1) t.doc.BeginModeOne();
    if (c.mode == 2) t.doc.BeginModeTwo();
    SimpleTable* table = RowsTable(t.Body(), 2, 2, 10);
    table->SetColumnWidth(0, {2, 50});
    table->SetColumnWidth(1, {2, 50});
    table->GetTableStyle().SetIndent(10);
    table->GetTableStyle().MutableBorder(Direction::kLeft).SetThickness(80);
    table->GetTableStyle().MutableBorder(kRight).SetThickness(120);
    test::RecordingContentHandler h;
    const auto pages = Paginate(t, h);
    ASSERT_FALSE(pages.empty());
    std::vector<flow_test::Rect> regions;
    Int32 x = 0, y = 0;
    for (const std::string& call : pages[0]) {
      Int32 dx = 0, dy = 0;
      flow_test::Rect r{};
      if (std::sscanf(call.c_str(), "MoveRelative(%d,%d)", &dx, &dy) == 2) x += dx, y += dy;
      if (std::sscanf(call.c_str(), "OnRegion(%d,%d,%d,%d,%d)", &r.kind, &r.x, &r.y, &r.w, &r.h) == 5 &&
          r.kind == ContentBlock::kParagraphRegion)
        regions.push_back(flow_test::Rect{x + r.x, y + r.y, r.w, r.h, r.kind});
    }
    ASSERT_EQ(regions.size(), 1u);
    const auto cells = flow_test::Boxes(pages[0], 1);
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_EQ(regions[0].x, c.left);
    EXPECT_EQ(regions[0].w, c.width);
    // From the first row's top to the last row's bottom.
    EXPECT_EQ(regions[0].y, cells[0].y);
    EXPECT_EQ(regions[0].y + regions[0].h, cells[3].y + cells[3].h);
  }
}

// In layout mode 2 the content of a cell that does not clip runs over the
// empty cells beside it: here from the empty first column on, as far as the
// cell with content after it. A clipping cell, or another mode, keeps the
// content in its own column.
TEST(TableLayoutTest, ModeTwoContentRunsOverEmptyNeighbours) {
  struct Case {
    Int32 mode;
    bool clipping;
    Int32 x;  // of the middle cell's content
  } cases[] = {
      {2, false, kLeft},
      {2, true, kLeft + 2000},
      {0, false, kLeft + 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + (c.clipping ? " clipping" : ""));
    FlowDoc t;
    if (c.mode == 2) t.doc.BeginModeTwo();
    SimpleTable* table = RowsTable(t.Body(), 1, 3, 10);
    for (UInt32 col = 0; col < 3; ++col) table->SetColumnWidth(col, {2, 50});
    table->GetTableStyle().SetHorizontalJustification(kAlignmentBegin);
    SimpleTableCell* middle = table->FindCell(1, 0);
    middle->SetClipping(c.clipping);
    FlowDoc::Box(middle, 7, 5);
    FlowDoc::Box(table->FindCell(2, 0), 9, 5);
    test::RecordingContentHandler h;
    const auto pages = Paginate(t, h);
    ASSERT_FALSE(pages.empty());
    std::vector<Int32> xs;
    for (const auto& b : flow_test::Boxes(pages[0], 1))
      if (b.w == 280) xs.push_back(b.x);
    EXPECT_EQ(xs, (std::vector<Int32>{c.x}));
  }
}

// Without auto-fit the same table takes the widths of its definitions.
TEST(TableLayoutTest, TablesThatDoNotFitThemselvesIgnoreTheirContent) {
  FlowDoc t;
  SimpleTable* table = RowsTable(t.Body(), 1, 2, 10);
  FlowDoc::Box(table->FindCell(0, 0), 300, 10);
  test::RecordingContentHandler h;
  const auto pages = Paginate(t, h);
  ASSERT_FALSE(pages.empty());
  EXPECT_EQ(SignalledWidths(pages[0]), (std::vector<Int32>{9360, 9360}));
}

TEST(TableLayoutTest, HeaderRowRepeatsOnEveryPageOfAThreeHundredRowTable) {
  FlowDoc t;
  SimpleTable* table = RowsTable(t.Body(), 300, 3, 20);
  table->GetRow(0)->SetRowFlag(SimpleTableRow::kHeaderFlag);
  test::RecordingContentHandler h;
  Int32 count = 0;
  const auto pages = Paginate(t, h, &count);
  // 32 rows of 800 units fill a body of 25920: the header and 31 rows.
  ASSERT_EQ(count, 10);
  std::vector<Int32> body;
  for (size_t p = 0; p < pages.size(); ++p) {
    const std::vector<Int32> rows = RowLabels(pages[p]);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), 0) << "page " << p + 1;
    EXPECT_LE(rows.size(), 32u);
    body.insert(body.end(), rows.begin() + 1, rows.end());
    EXPECT_EQ(flow_test::Count(pages[p], "{{CellWidths:6240,6240,6240,}}"), 1u);
    EXPECT_EQ(flow_test::Count(pages[p], "{{RowCount300}}"), 1u);
    EXPECT_EQ(flow_test::Count(pages[p], "<<Table::" + std::to_string(table->Number()) + ">>"), 2u);
    // Every cell box lies inside the body.
    for (const auto& b : flow_test::Boxes(pages[p], 1)) {
      EXPECT_GE(b.y, kTop);
      EXPECT_LE(b.y + b.h, kTop + kBodyHeight);
    }
  }
  ASSERT_EQ(body.size(), 299u);
  for (size_t i = 0; i < body.size(); ++i) EXPECT_EQ(body[i], static_cast<Int32>(i + 1));
  // The header's cells on page 2 start at the top of the body.
  const auto boxes = flow_test::Boxes(pages[1], 1);
  ASSERT_GE(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].y, kTop);
  EXPECT_EQ(boxes[0].h, 800);
  EXPECT_EQ(boxes[1].x, kLeft + 6240);
}

// The body rows of each page of a table of 60 rows of 20 pt (32 fit on a
// page) with the given row flags (row, flag).
std::vector<std::vector<Int32>> RowsPerPage(const std::vector<std::pair<UInt32, UInt32>>& flags, bool header = false,
                                            double before = 0) {
  FlowDoc t;
  if (before > 0) FlowDoc::Box(t.Body(), 10, before);
  SimpleTable* table = RowsTable(t.Body(), 60, 2, 20);
  if (header) table->GetRow(0)->SetRowFlag(SimpleTableRow::kHeaderFlag);
  for (const auto& [row, flag] : flags) table->GetRow(row)->SetRowFlag(flag);
  test::RecordingContentHandler h;
  std::vector<std::vector<Int32>> rows;
  for (const auto& page : Paginate(t, h)) rows.push_back(RowLabels(page));
  return rows;
}

TEST(TableLayoutTest, KeptRowsMoveToTheNextPageTogether) {
  constexpr UInt32 kAttached = SimpleTableRow::kAttachedToNextFlag, kCantSplit = SimpleTableRow::kCantSplitFlag;
  struct Case {
    const char* what;
    std::vector<std::pair<UInt32, UInt32>> flags;
    bool header;
    Int32 first_row_of_page_two;
  } cases[] = {
      {"no groups", {}, false, 32},
      {"rows 30 to 32 kept together move whole", {{30, kAttached}, {31, kAttached}}, false, 30},
      {"a group that fits stays", {{10, kAttached}, {11, kAttached}}, false, 32},
      {"a row attached to the last row of a page pulls it over", {{31, kAttached}}, false, 31},
      {"a row that must not split is placed as usual", {{31, kCantSplit}}, false, 32},
      {"after a repeated header", {{30, kAttached}, {31, kAttached}}, true, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto pages = RowsPerPage(c.flags, c.header);
    ASSERT_GE(pages.size(), 2u);
    // Every row once, in order (a repeated header aside).
    std::vector<Int32> all;
    for (size_t p = 0; p < pages.size(); ++p)
      for (size_t i = c.header && p > 0 ? 1 : 0; i < pages[p].size(); ++i) all.push_back(pages[p][i]);
    ASSERT_EQ(all.size(), 60u);
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i], static_cast<Int32>(i));
    const size_t first = c.header ? 1 : 0;
    ASSERT_GT(pages[1].size(), first);
    EXPECT_EQ(pages[1][first], c.first_row_of_page_two);
    EXPECT_EQ(pages[0].back(), c.first_row_of_page_two - 1);
  }
}

TEST(TableLayoutTest, GroupTallerThanAPageIsPlacedAsFarAsItGoes) {
  // Rows 0 to 40 each attached to the next: no page takes them whole, so
  // the first page takes what fits and the rest follows.
  std::vector<std::pair<UInt32, UInt32>> flags;
  for (UInt32 r = 0; r < 40; ++r) flags.push_back({r, SimpleTableRow::kAttachedToNextFlag});
  const auto pages = RowsPerPage(flags);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].size(), 32u);
  EXPECT_EQ(pages[1].front(), 32);
  EXPECT_EQ(pages[1].back(), 59);
}

TEST(TableLayoutTest, BreakBeforeRowStartsANewPage) {
  constexpr UInt32 kBreak = SimpleTableRow::kBreakBeforeFlag;
  struct Case {
    const char* what;
    std::vector<std::pair<UInt32, UInt32>> flags;
    bool header;
    double before;  // points of content above the table
    std::vector<size_t> rows_per_page;
  } cases[] = {
      {"row 5 begins page two", {{5, kBreak}}, false, 0, {5, 32, 23}},
      {"the first row at the top of the first page", {{0, kBreak}}, false, 0, {32, 28}},
      {"the first row below other content moves", {{0, kBreak}}, false, 100, {0, 32, 28}},
      {"the first body row of a continued page", {{32, kBreak}}, false, 0, {32, 28}},
      {"after the repeated header", {{32, kBreak}}, true, 0, {32, 29}},
      {"two of them", {{5, kBreak}, {10, kBreak}}, false, 0, {5, 5, 32, 18}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto pages = RowsPerPage(c.flags, c.header, c.before);
    std::vector<size_t> counts;
    for (const auto& p : pages) counts.push_back(p.size());
    EXPECT_EQ(counts, c.rows_per_page);
  }
}

TEST(TableLayoutTest, RowTallerThanAPageStartsAtAPageTopAndPaginationEnds) {
  FlowDoc t;
  SimpleTable* table = RowsTable(t.Body(), 3, 2, 100);
  // The middle row holds a box of 1000 points in its first cell.
  FlowDoc::Box(table->FindCell(0, 1), 50, 1000);
  test::RecordingContentHandler h;
  Int32 count = 0;
  const auto pages = Paginate(t, h, &count);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(RowLabels(pages[0]), (std::vector<Int32>{0}));
  EXPECT_EQ(RowLabels(pages[1]), (std::vector<Int32>{1}));
  EXPECT_EQ(RowLabels(pages[2]), (std::vector<Int32>{1, 2}));
  // The tall box is placed once, at the top of page 2.
  size_t tall = 0;
  for (const auto& page : pages)
    for (const auto& b : flow_test::Boxes(page, 1)) tall += b.h == 40000 ? 1 : 0;
  EXPECT_EQ(tall, 1u);
  // A row of a fixed height past the page ends too.
  FlowDoc t2;
  RowsTable(t2.Body(), 1, 1, 2000);
  test::RecordingContentHandler h2;
  Paginate(t2, h2, &count);
  EXPECT_EQ(count, 4);
}

// A row that no longer fits below the rows before it is split at the
// page's end when its cell began there (placed something); a cell that
// could place nothing (beside a merged cell too), or a row that must not
// split, sends the row to the next page whole.
TEST(TableLayoutTest, ARowSplitsWhereItsCellsBeganAndMovesWholeOtherwise) {
  struct Case {
    const char* what;
    std::vector<double> boxes;  // in the second row's first cell, points
    bool merged;                // the second row's other cell spans two rows
    bool cant_split;
    std::vector<Int32> first_page;
  } cases[] = {
      {"first box fits: split", {300, 300}, false, false, {0, 1}},
      {"nothing fits: whole", {600}, false, false, {0}},
      {"nothing fits beside a merge: whole", {600}, true, false, {0}},
      {"first box fits beside a merge: split", {300, 300}, true, false, {0, 1}},
      {"must not split: whole", {300, 300}, false, true, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FlowDoc t;
    SimpleTable* table = AddTable(*t.Body(), kInsertAtPosition, PositionRef(-1));
    SimpleTableRow* r0 = table->AddRow();
    r0->AddCell();
    r0->AddCell();
    r0->SetHeight(100);
    SimpleTableRow* r1 = table->AddRow();
    SimpleTableCell* cell = r1->AddCell();
    for (double h : c.boxes) FlowDoc::Box(cell, 50, h);
    if (c.merged) r1->AddVMergedCell(1, 2);
    else r1->AddCell();
    r1->SetHeight(20);
    if (c.cant_split) r1->SetRowFlag(SimpleTableRow::kCantSplitFlag);
    SimpleTableRow* r2 = table->AddRow();
    r2->AddCell();
    if (!c.merged) r2->AddCell();
    r2->SetHeight(20);
    test::RecordingContentHandler h;
    Int32 count = 0;
    const auto pages = Paginate(t, h, &count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(RowLabels(pages[0]), c.first_page);
    EXPECT_EQ(RowLabels(pages[1]), (std::vector<Int32>{1, 2}));
    // Each box is drawn once.
    size_t boxes = 0;
    for (const auto& page : pages)
      for (const auto& b : flow_test::Boxes(page, 1)) boxes += b.w == 2000 ? 1 : 0;
    EXPECT_EQ(boxes, c.boxes.size());
  }
}

TEST(TableLayoutTest, VerticalMergeContinuesOverAPageBreak) {
  FlowDoc t;
  SimpleTable* table = AddTable(*t.Body(), kInsertAtPosition, PositionRef(-1));
  SimpleTableRow* r0 = table->AddRow();
  r0->AddVMergedCell(1, 2);
  r0->AddCell();
  r0->SetHeight(400);
  SimpleTableRow* r1 = table->AddRow();
  r1->AddCell();
  r1->SetHeight(400);
  ASSERT_EQ(table->FindCell(1, 1), r1->FindCell(1));
  test::RecordingContentHandler h;
  Int32 count = 0;
  const auto pages = Paginate(t, h, &count);
  ASSERT_EQ(count, 2);
  const auto first = flow_test::Boxes(pages[0], 1);
  const auto second = flow_test::Boxes(pages[1], 1);
  // Page 1: cell (1, 0), then the merged cell's part down to the page's
  // last row. Page 2: cell (1, 1) and the merged cell's continuation.
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].x, kLeft + kBodyWidth / 2);
  EXPECT_EQ(first[1].x, kLeft);
  EXPECT_EQ(first[1].h, 16000);
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0].x, kLeft);
  EXPECT_EQ(second[0].y, kTop);
  EXPECT_EQ(second[0].h, 16000);
  EXPECT_EQ(second[1].x, kLeft + kBodyWidth / 2);
}

// The cell structure labels a page opens, in order.
std::vector<std::string> CellLabels(const std::vector<std::string>& calls) {
  std::vector<std::string> labels;
  for (const std::string& c : calls)
    if (c.rfind("BeginStructure(\"<<", 0) == 0 && (c.find("TD::") != std::string::npos || c.find("TH::") != std::string::npos))
      labels.push_back(c.substr(16, c.size() - 18));
  return labels;
}

// Every cell placed is a structure element of its row, in column order
// (empty cells too, between those with content), a header row's cells are
// header cells, and the part of a vertically merged cell that goes on over
// a page break continues its element ("&").
TEST(TableLayoutTest, CellsAreStructureElementsOfTheirRowsInColumnOrder) {
  FlowDoc t;
  SimpleTable* table = AddTable(*t.Body(), kInsertAtPosition, PositionRef(-1));
  SimpleTableRow* head = table->AddRow();
  for (int c = 0; c < 3; ++c) FlowDoc::Box(head->AddCell(), 10, 10);
  head->SetRowFlag(SimpleTableRow::kHeaderFlag);
  SimpleTableRow* r1 = table->AddRow();
  r1->AddCell();  // empty, before the cells with content
  FlowDoc::Box(r1->AddCell(), 10, 10);
  // The merged cell's content goes on on the next page.
  SimpleTableCell* merged = r1->AddVMergedCell(1, 2);
  for (double height : {10, 400, 400}) FlowDoc::Box(merged, 10, height);
  r1->SetHeight(400);
  SimpleTableRow* r2 = table->AddRow();
  FlowDoc::Box(r2->AddCell(), 10, 10);
  r2->AddCell();
  r2->SetHeight(400);
  test::RecordingContentHandler h;
  Int32 count = 0;
  const auto pages = Paginate(t, h, &count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(CellLabels(pages[0]), (std::vector<std::string>{"<<TH::[0,0]>>", "<<TH::[1,0]>>", "<<TH::[2,0]>>",
                                                            "<<TD::[0,1]>>", "<<TD::[1,1]>>",
                                                            "<<TD::[2,1]>>{cs:1,rs:2}"}));
  EXPECT_EQ(CellLabels(pages[1]), (std::vector<std::string>{"<<TH::[0,0]>>", "<<TH::[1,0]>>", "<<TH::[2,0]>>",
                                                            "<<TD::[0,2]>>", "<<TD::[1,2]>>",
                                                            "<<&TD::[2,1]>>{cs:1,rs:2}"}));
  // Each element holds its own cell's content and no other element.
  for (const char* label : {"<<TD::[0,1]>>", "<<TD::[1,1]>>", "<<TH::[2,0]>>"}) {
    const auto inside = flow_test::StructureCalls(pages[0], label, true);
    EXPECT_EQ(flow_test::Count(inside, "BeginStructure("), 1u) << label;
    EXPECT_EQ(flow_test::Count(inside, "OnBoundingBox("), std::string(label) == "<<TD::[0,1]>>" ? 0u : 1u) << label;
  }
}

// A float in a table cell that does not fit below the cell's first box
// waits with its row for the next page and is drawn there, once; the
// pagination ends.
TEST(TableLayoutTest, AFloatThatWaitsInACellIsDrawnOnTheNextPage) {
  FlowDoc t;
  FlowDoc::Box(t.Body(), 100, 400);
  SimpleTable* table = RowsTable(t.Body(), 2, 2, 20);
  iContentNode* cell = table->FindCell(0, 0);
  FlowDoc::Box(cell, 10, 10);
  FlowDoc::Float(cell, 100, 500);
  test::RecordingContentHandler h;
  Int32 count = 0;
  const auto pages = Paginate(t, h, &count);
  ASSERT_EQ(count, 2);
  size_t floats = 0;
  for (const auto& page : pages) floats += flow_test::Count(page, "BeginStructure(\"<<&Float::");
  EXPECT_EQ(floats, 1u);
  EXPECT_EQ(flow_test::Count(pages[1], "BeginStructure(\"<<&Float::"), 1u);
}

TEST(TableLayoutTest, RowsStepPastFloatsThatLeaveNoRoom) {
  for (double preferred : {0.0, 200.0}) {
    SCOPED_TRACE(preferred);
    FlowDoc t;
    FlowDoc::Float(t.Body(), 200, 100);
    SimpleTable* table = RowsTable(t.Body(), 2, 2, 20);
    if (preferred > 0) table->SetPreferredWidth(ColumnWidthRecord{2, preferred});
    test::RecordingContentHandler h;
    const auto pages = Paginate(t, h);
    const auto boxes = flow_test::Boxes(pages[0], 1);
    ASSERT_EQ(boxes.size(), 4u);
    const Int32 first_row_top = boxes[0].y;
    if (preferred > 0) {
      EXPECT_EQ(first_row_top, kTop);  // beside the float
      EXPECT_EQ(boxes[0].x, kLeft);
      EXPECT_EQ(boxes[1].x, kLeft + 4000);
    } else {
      EXPECT_EQ(first_row_top, kTop + 4000);  // below it
    }
  }
}

// A table among floats starts in the first band whose gap takes it, placed
// in that gap by its justification; where no band of the page takes it, it
// starts on the next page.
TEST(TableLayoutTest, TablesStartInABandBesideFloats) {
  struct Case {
    double float_width, float_height;
    UInt8 justification;
    Int32 x, y;  // of the first cell box, from the body's corner
    size_t page;
  } cases[] = {
      {200, 100, kAlignmentBegin, 0, 0, 0},      // beside the float (on the right)
      {200, 100, kAlignmentMiddle, 1360, 0, 0},  // centred in the 268 pt gap
      {300, 100, kAlignmentBegin, 0, 4000, 0},   // the gap is too narrow: below
      {300, 640, kAlignmentBegin, 0, 0, 1},      // no band on the page
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.float_height + c.justification);
    FlowDoc t;
    FlowDoc::Float(t.Body(), c.float_width, c.float_height);
    SimpleTable* table = RowsTable(t.Body(), 2, 2, 20);
    table->SetPreferredWidth(ColumnWidthRecord{2, 200});
    table->GetTableStyle().SetHorizontalJustification(c.justification);
    test::RecordingContentHandler h;
    const auto pages = Paginate(t, h);
    ASSERT_GT(pages.size(), c.page);
    const auto boxes = flow_test::Boxes(pages[c.page], 1);
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].x - kLeft, c.x);
    EXPECT_EQ(boxes[0].y - kTop, c.y);
  }
}

// A row is checked against the floats again at the height its cells came
// to: one taller than the band it started in moves below the float it
// would run into.
TEST(TableLayoutTest, ARowTallerThanItsBandMovesBelowTheFloat) {
  struct Case {
    const char* what;
    double content_height;
    Int32 first_row_y;  // from the body's top
  } cases[] = {{"fits above the float", 10, 0},
               {"runs into the float: below it", 60, 5600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FlowDoc t;
    // 300 pt wide, 100 pt high, 40 pt below where it is met: the 168 pt
    // beside it do not take the 300 pt table.
    FlowDoc::Float(t.Body(), 300, 100)->SetYPosition(1600);
    SimpleTable* table = RowsTable(t.Body(), 2, 2, 20);
    table->SetPreferredWidth(ColumnWidthRecord{2, 300});
    FlowDoc::Box(table->FindCell(0, 0), 10, c.content_height);
    test::RecordingContentHandler h;
    const auto pages = Paginate(t, h);
    ASSERT_FALSE(pages.empty());
    // The cells' boxes (the content's box is one of kind 1 too).
    auto boxes = flow_test::Boxes(pages[0], 1);
    boxes.erase(std::remove_if(boxes.begin(), boxes.end(), [](const auto& b) { return b.w != 6000; }), boxes.end());
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].y - kTop, c.first_row_y);
    // The second row follows the first, wherever it went.
    EXPECT_EQ(boxes[2].y - kTop, c.first_row_y + std::max<Int32>(800, PointsToUnits(c.content_height)));
  }
}

// The part of a table placed so far keeps off the floats as a whole: when
// a row takes it into a float, it moves down whole to the first band that
// holds it; when the page has no such band or too little room below it,
// the part is placed again in the band found (the rest going on to the
// next page), and a band that takes no row is given up for the band above.
TEST(TableLayoutTest, APartRunningIntoAFloatMovesOrTakesABand) {
  struct Case {
    const char* what;
    Int32 float_y;        // where the 300 x 100 pt float starts (units)
    double float_height;  // points
    UInt32 rows;
    double row_height;  // points
    std::vector<Int32> first_page_rows;
    Int32 first_row_y;  // from the body's top
  } cases[] = {
      // After three rows the part (60 pt) reaches the float at 40 pt: all
      // three go below it.
      {"moved down whole", 1600, 100, 3, 20, {0, 1, 2}, 5600},
      // The part reaches the float at 500 pt after 26 rows; below it (600
      // pt) 48 pt are left: the first two rows go there, the rest on the
      // next page.
      {"placed in the band below", 20000, 100, 40, 20, {0, 1}, 24000},
      // The 60 pt rows do not go into the 48 pt below the float: the band
      // above it takes the eight rows it holds.
      {"band below takes nothing", 20000, 100, 12, 60, {0, 1, 2, 3, 4, 5, 6, 7}, 0},
      // A float down to 8 pt above the page's end: the band above it
      // takes two rows.
      {"float to the page end", 1600, 600, 4, 20, {0, 1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FlowDoc t;
    FlowDoc::Float(t.Body(), 300, c.float_height)->SetYPosition(c.float_y);
    SimpleTable* table = RowsTable(t.Body(), c.rows, 2, c.row_height);
    table->SetPreferredWidth(ColumnWidthRecord{2, 300});
    test::RecordingContentHandler h;
    Int32 count = 0;
    const auto pages = Paginate(t, h, &count);
    ASSERT_GE(count, 1);
    EXPECT_EQ(RowLabels(pages[0]), c.first_page_rows);
    const auto boxes = flow_test::Boxes(pages[0], 1);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].y - kTop, c.first_row_y);
    EXPECT_EQ(boxes[0].x, kLeft);
    // Rows follow each other down the part, and every row is placed once.
    const Int32 step = PointsToUnits(c.row_height);
    for (size_t i = 2; i < boxes.size(); i += 2) EXPECT_EQ(boxes[i].y, boxes[0].y + static_cast<Int32>(i / 2) * step);
    std::vector<Int32> all;
    for (const auto& page : pages)
      for (Int32 row : RowLabels(page)) all.push_back(row);
    ASSERT_EQ(all.size(), c.rows);
    for (UInt32 r = 0; r < c.rows; ++r) EXPECT_EQ(all[r], static_cast<Int32>(r));
  }
}

// A table beside a float is placed in the gap the float leaves, by its
// justification in that gap, and stays there however far its part goes
// down past the float; a table as wide as the area is not narrowed into
// the gap but goes below the float.
TEST(TableLayoutTest, ATableBesideAFloatStaysInTheGap) {
  struct Case {
    UInt8 justification;
    double width;  // preferred, points (0: the area's width)
    UInt32 rows;
    Int32 x, y;  // of the first cell box, from the body's corner
  } cases[] = {
      {kAlignmentBegin, 200, 4, 0, 0},     // 80 pt beside a 100 pt float
      {kAlignmentEnd, 200, 4, 2720, 0},    // at the gap's end: 268 - 200 pt
      {kAlignmentBegin, 200, 8, 0, 0},     // 160 pt: past the float's end
      {kAlignmentMiddle, 200, 8, 1360, 0},  // centred in the gap
      {kAlignmentBegin, 0, 4, 0, 4000},    // the area's width: below it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.justification) * 1000 + static_cast<int>(c.width) + static_cast<int>(c.rows));
    FlowDoc t;
    FlowDoc::Float(t.Body(), 200, 100);
    SimpleTable* table = RowsTable(t.Body(), c.rows, 2, 20);
    if (c.width > 0) table->SetPreferredWidth(ColumnWidthRecord{2, c.width});
    table->GetTableStyle().SetHorizontalJustification(c.justification);
    test::RecordingContentHandler h;
    const auto pages = Paginate(t, h);
    ASSERT_FALSE(pages.empty());
    const auto boxes = flow_test::Boxes(pages[0], 1);
    ASSERT_EQ(boxes.size(), 2 * c.rows);
    EXPECT_EQ(boxes[0].x - kLeft, c.x);
    EXPECT_EQ(boxes[0].y - kTop, c.y);
    // The part stays one column: every row at the first one's across.
    for (size_t i = 0; i < boxes.size(); i += 2) {
      EXPECT_EQ(boxes[i].x, boxes[0].x);
      EXPECT_EQ(boxes[i].y, boxes[0].y + static_cast<Int32>(i / 2) * 800);
    }
  }
}

// Floats down the page that never leave a band tall enough for the part:
// the attempts end (each passes a float edge or gives up a band) and the
// table is laid out whole, every row in order, on a bounded number of
// pages.
TEST(TableLayoutTest, FloatsThatNeverFitTheTableEndTheAttempts) {
  for (Int32 floats : {1, 6}) {
    SCOPED_TRACE(floats);
    FlowDoc t;
    for (Int32 i = 0; i < floats; ++i) FlowDoc::Float(t.Body(), 300, 60)->SetYPosition(1200 + i * 3600);
    // Rows taller than any band between the floats, and a float as tall
    // as the page.
    SimpleTable* table = RowsTable(t.Body(), 30, 2, 40);
    table->SetPreferredWidth(ColumnWidthRecord{2, 300});
    FlowDoc::Float(table->FindCell(0, 5), 100, 700);
    test::RecordingContentHandler h;
    Int32 count = 0;
    const auto pages = Paginate(t, h, &count);
    ASSERT_GE(count, 1);
    EXPECT_LE(count, 12);
    std::vector<Int32> all;
    for (const auto& page : pages)
      for (Int32 row : RowLabels(page)) all.push_back(row);
    // Row 5, whose cell holds the tall float, goes on over a page break.
    all.erase(std::unique(all.begin(), all.end()), all.end());
    ASSERT_EQ(all.size(), 30u);
    for (UInt32 r = 0; r < 30; ++r) EXPECT_EQ(all[r], static_cast<Int32>(r));
  }
}

TEST(TableLayoutTest, RightToLeftColumnsAndSpacerLabels) {
  FlowDoc t;
  SimpleTable* table = RowsTable(t.Body(), 1, 3, 20);
  table->SetColumnWidth(0, ColumnWidthRecord{2, 100});
  table->SetColumnWidth(1, ColumnWidthRecord{2, 50});
  table->SetColumnWidth(2, ColumnWidthRecord{2, 25});
  table->FindCell(2, 0)->SetSpacer(true);
  table->SetRightToLeft(true);
  test::RecordingContentHandler h;
  const auto pages = Paginate(t, h);
  // A right-to-left table starts at the right edge; column 0 is rightmost.
  const Int32 right = kLeft + kBodyWidth;
  const auto boxes = flow_test::Boxes(pages[0], 1);
  ASSERT_EQ(boxes.size(), 2u);  // the spacer cell draws no box
  EXPECT_EQ(boxes[0].x, right - 4000);
  EXPECT_EQ(boxes[0].w, 4000);
  EXPECT_EQ(boxes[1].x, right - 6000);
  EXPECT_EQ(flow_test::Count(pages[0], "BeginStructure(\"<<TR::0>>{spacer_cols:[2;]}\")"), 1u);
  EXPECT_EQ(flow_test::Count(pages[0], "{{RowHeight:800}}"), 1u);
}

TEST(TableLayoutTest, HeaderThatFillsAPageIsLeftOutOfContinuedPages) {
  FlowDoc t;
  SimpleTable* table = RowsTable(t.Body(), 3, 1, 100);
  table->GetRow(0)->SetHeight(kBodyHeight / 40.0);
  table->GetRow(0)->SetRowFlag(SimpleTableRow::kHeaderFlag);
  test::RecordingContentHandler h;
  Int32 count = 0;
  const auto pages = Paginate(t, h, &count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(RowLabels(pages[0]), (std::vector<Int32>{0}));
  EXPECT_EQ(RowLabels(pages[1]), (std::vector<Int32>{1, 2}));
}

// The pen positions of a replayed drawing's strokes: (x, y, dx, dy) of each
// LineRelative, and the rectangles of each Rect, both from the origin.
struct Traced {
  std::vector<std::array<Int32, 4>> lines;
  std::vector<std::array<Int32, 4>> rects;
};
// Records a replayed drawing record by record.
class ExpandingRecorder : public test::RecordingContentHandler {
 public:
  void AddBasicElements(ElementListView list) override { ReplayBasicElements(list, *this); }
};

Traced Trace(const BasicContentBuffer& drawing) {
  ExpandingRecorder h;
  drawing.Replay(h);
  Traced t;
  Int32 x = 0, y = 0;
  for (const std::string& c : h.Calls()) {
    Int32 a = 0, b = 0, w = 0, hh = 0;
    if (std::sscanf(c.c_str(), "MoveRelative(%d,%d)", &a, &b) == 2) {
      x += a, y += b;
    } else if (std::sscanf(c.c_str(), "LineRelative(%d,%d)", &a, &b) == 2) {
      t.lines.push_back({x, y, a, b});
      x += a, y += b;
    } else if (std::sscanf(c.c_str(), "Rect(%d,%d,%d,%d)", &a, &b, &w, &hh) == 4) {
      t.rects.push_back({x + a, y + b, w, hh});
    }
  }
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  return t;
}

TEST(TableLayoutTest, PlacedPartRecordsBackgroundsAndBordersOnTheGrid) {
  FlowDoc t;
  SimpleTable* table = RowsTable(t.Body(), 3, 3, 20);
  table->SetPreferredWidth(ColumnWidthRecord{2, 300});
  SimpleTableStyle& style = table->GetTableStyle();
  style.MutableBorders().SetAllThickness(40);
  for (UInt8 d = 0; d < 2; ++d) style.MutableInsideBorder(d).SetThickness(40);
  table->FindCell(1, 1)->EnsureBorder().SetBackground(0xFF00FF00u);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  PaginationContext& context = p->Context();
  auto* laid = dynamic_cast<MutableTable*>(table->CreateMutable(nullptr, &context));
  ASSERT_NE(laid, nullptr);
  PageContentBuffer out;
  PlacementRecord record;
  record.x = kLeft;
  record.y = kTop;
  record.width = kBodyWidth;
  record.height = kBodyHeight;
  record.flags = PlacementRecord::kMayForce;
  record.out = &out;
  ASSERT_EQ(PlaceDirect(*laid, record), Reported::kWhole);
  ASSERT_TRUE(laid->PartBackgrounds() && laid->PartBorders());
  const Traced backgrounds = Trace(*laid->PartBackgrounds());
  ASSERT_EQ(backgrounds.rects.size(), 1u);
  EXPECT_EQ(backgrounds.rects[0], (std::array<Int32, 4>{4000, 800, 4000, 800}));
  const Traced borders = Trace(*laid->PartBorders());
  std::set<Int32> xs, ys;
  for (const auto& l : borders.lines) {
    if (l[2] == 0) xs.insert(l[0]);
    if (l[3] == 0) ys.insert(l[1]);
  }
  EXPECT_EQ(xs, (std::set<Int32>{0, 4000, 8000, 12000}));
  EXPECT_EQ(ys, (std::set<Int32>{0, 800, 1600, 2400}));
  // Equal pieces are joined: one stroke per grid line.
  EXPECT_EQ(borders.lines.size(), 8u);
  // Drawn the same way twice, the trace is the same.
  auto* again = dynamic_cast<MutableTable*>(table->CreateMutable(nullptr, &context));
  ASSERT_NE(again, nullptr);
  PageContentBuffer out2;
  record.out = &out2;
  record.used = 0;
  ASSERT_EQ(PlaceDirect(*again, record), Reported::kWhole);
  ExpandingRecorder first, second;
  laid->PartBorders()->Replay(first);
  again->PartBorders()->Replay(second);
  EXPECT_EQ(first.Calls(), second.Calls());
}

TEST(TableLayoutTest, CollectingAfterEveryRowInModeTwoChangesNothing) {
  // A long table with a repeated header, merges over page breaks, a cell
  // whose content runs over pages and a nested table of its own.
  const auto build = [](FlowDoc& t) {
    SimpleTable* table = AddTable(*t.Body(), kInsertAtPosition, PositionRef(-1));
    for (int r = 0; r < 90; ++r) {
      SimpleTableRow* row = table->AddRow();
      row->SetHeight(20);
      if (r % 7 == 3) row->AddVMergedCell(1, 3);
      else if (r % 7 < 3 || r % 7 > 5) row->AddCell();
      row->AddCell();
      row->AddCell();
    }
    table->GetRow(0)->SetRowFlag(SimpleTableRow::kHeaderFlag);
    for (int i = 0; i < 3; ++i) FlowDoc::Box(table->FindCell(1, 10), 40, 300);
    SimpleTable* inner = RowsTable(table->FindCell(2, 40), 40, 2, 30);
    inner->GetRow(0)->SetRowFlag(SimpleTableRow::kHeaderFlag);
    // Cells holding floats: one placed twice (it comes after a box), one
    // that waits for the next page with its cell.
    FlowDoc::Box(table->FindCell(0, 20), 10, 10);
    FlowDoc::Float(table->FindCell(0, 20), 100, 60);
    FlowDoc::Box(table->FindCell(2, 60), 10, 10);
    FlowDoc::Float(table->FindCell(2, 60), 100, 500);
  };
  std::vector<std::string> calls[2];
  UInt64 collections[2] = {0, 0};
  Int32 pages[2] = {0, 0};
  for (int forced = 0; forced < 2; ++forced) {
    FlowDoc t;
    t.doc.BeginModeTwo();
    build(t);
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    p->Context().SetForceMidPageCollection(forced == 1);
    pages[forced] = flow_test::PaginateAll(*p);
    calls[forced] = h.Calls();
    collections[forced] = p->Context().CollectionCount();
  }
  EXPECT_GE(pages[0], 4);
  EXPECT_EQ(pages[1], pages[0]);
  EXPECT_EQ(calls[1], calls[0]);
  EXPECT_EQ(flow_test::Count(calls[0], "BeginStructure(\"<<&Float::"), 2u);
  // At least once after every placed row of both tables.
  EXPECT_GE(collections[1], collections[0] + 90 + 40);
}

TEST(TableLayoutTest, CancellationStopsTheTableBeforeItsNextRow) {
  // Empty cells place no content of their own, so only the table's own
  // loops see the cancel byte.
  FlowDoc t;
  SimpleTable* table = RowsTable(t.Body(), 50, 3, 10);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  PaginationContext& context = p->Context();
  std::atomic<UInt8> cancel{0};
  context.SetCancelFlag(&cancel);
  auto* laid = dynamic_cast<MutableTable*>(table->CreateMutable(nullptr, &context));
  ASSERT_NE(laid, nullptr);
  PinGuard pin(context, laid);
  PageContentBuffer out;
  PlacementRecord record;
  record.x = kLeft;
  record.y = kTop;
  record.width = kBodyWidth;
  record.height = 4000;  // ten rows
  record.flags = PlacementRecord::kMayForce;
  record.out = &out;
  ASSERT_EQ(PlaceDirect(*laid, record), Reported::kContinues);
  EXPECT_EQ(laid->CurrentRow(), 10u);
  cancel.store(1);
  record.used = 0;
  EXPECT_THROW(PlaceDirect(*laid, record), PDF::InterruptedException);
  EXPECT_EQ(laid->CurrentRow(), 10u);
  EXPECT_NE(record.flags & 0x100u, 0u);
}

TEST(TableLayoutTest, FiveHundredNestedTablesEndCleanly) {
  FlowDoc t;
  iContentNode* parent = t.Body();
  for (int depth = 0; depth < 500; ++depth) {
    SimpleTable* inner = AddTable(*parent, kInsertAtPosition, PositionRef(-1));
    parent = inner->AddRow()->AddCell();
  }
  FlowDoc::Box(parent, 10, 10);
  // The document's check finds the tree nested too deeply: it is refused
  // with the document exception, before anything is placed.
  test::RecordingContentHandler h;
  EXPECT_THROW(
      {
        auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
        flow_test::PaginateAll(*p);
      },
      BadDocumentException);
}

// Rows of empty cells by the million: rows of no height all go on one page
// (a million placed-row records drawn at once); rows of some height fill
// page after page. Both end, in time linear in the rows.
TEST(TableLayoutTest, MillionsOfEmptyRowsEnd) {
  struct Case {
    UInt32 rows;
    double height;
    Int32 pages;
  } cases[] = {
      // A 32-bit process has not the address space for a million rows'
      // elements; it takes a fifth of them.
      {sizeof(void*) >= 8 ? 1000000u : 200000u, 0, 1},
      {100000, 10, (100000 + 63) / 64},  // 64 rows of 10 pt to a 648 pt body
  };
  for (const Case& c : cases) {
    FlowDoc t;
    RowsTable(t.Body(), c.rows, 2, c.height);
    NullContentStream h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    EXPECT_EQ(flow_test::PaginateAll(*p), c.pages) << c.rows;
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel
