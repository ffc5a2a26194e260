// A placed table part drawn through the PDF content writer: the file
// passes qpdf, and rendered with pdftoppm its borders land on the column
// and row edges while the cells stay clear.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Layout/FlowDocument/impl/ColumnMeasurement.h"
#include "Layout/FlowDocument/Gradient.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/impl/MutableTable.h"
#include "Layout/FlowDocument/impl/SimplePagination.h"
#include "Layout/FlowDocument/impl/SimpleFlowDocument.h"
#include "Layout/FlowDocument/impl/SimpleTable.h"
#include "Layout/FlowDocument/impl/TableBorderStrokes.h"
#include "Layout/FlowDocument/impl/TableBorders.h"
#include "Layout/FlowOutput/FlowToPDFStream.h"
#include "PDF/PDFDoc.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "tests/support/FlowPdf.h"
#include "tests/support/PeerTools.h"
#include "tests/support/TempDir.h"

namespace zel {
namespace Layout {
namespace {

// A rows x columns table of empty cells, styled by `style_table`, laid out
// `table_width` wide and drawn with the given row records at (dx, dy) on a
// page of the given size, saved to `pdf_path`.
void DrawEmptyTable(int rows, int columns, const std::function<void(SimpleTableStyle&)>& style_table,
                    Int32 table_width, const std::vector<PlacedRowRecord>& records, Int32 page_width,
                    Int32 page_height, Int32 dx, Int32 dy, const std::string& pdf_path) {
  SimpleFlowDocument doc;
  SimpleTable* table = AddTable(*doc.GetCurrentSection(), kInsertAtPosition, PositionRef(-1));
  for (int r = 0; r < rows; ++r) {
    SimpleTableRow* row = table->AddRow();
    for (int c = 0; c < columns; ++c) row->AddCell();
  }
  style_table(table->GetTableStyle());
  const std::vector<Int32> widths = ComputeColumnWidths(*table, table_width, false);
  ASSERT_EQ(widths, std::vector<Int32>(static_cast<size_t>(columns), table_width / columns));
  const TableBorders borders = table->Borders();
  TableStrokeSettings settings;
  settings.grid = &table->Grid();
  settings.borders = &borders;
  settings.column_widths = widths;
  TablePartGeometry part;
  part.grid = &table->Grid();
  part.column_widths = widths;
  RefCountedPtr<SDF::SDFDoc> sdf = testing_support::NewEmptyPdf();
  PDF::PDFDoc pdf(sdf);
  {
    PDF::FlowToPDFStream out(pdf, PDF::FlowToPDFStream::PageModeTag{});
    out.BeginPage(page_width, page_height);
    out.MoveRelative(dx, dy);
    DrawTablePart(part, settings, records, 0, 0, out);
    out.MoveRelative(-dx, -dy);
    out.EndPage();
  }
  sdf->SaveToPath(pdf_path, SDF::SDFDoc::e_classic_xref);
}

TEST(TablePdfTest, BordersLandOnTheColumnEdges) {
  testing_support::TempDir dir;
  const std::string pdf_path = dir.File("table.pdf");
  // The table at (50 pt, 25 pt).
  DrawEmptyTable(
      3, 3,
      [](SimpleTableStyle& style) {
        style.MutableBorders().SetAllThickness(80);
        for (UInt8 side = 0; side < 4; ++side) style.MutableBorders().GetSide(side).SetColor(0xFF000000u);
        for (UInt8 d = 0; d < 2; ++d) style.MutableInsideBorder(d).SetThickness(40).SetColor(0xFF000000u);
      },
      12000, {{0, 2000, 0}, {2000, 4000, 0}, {4000, 6000, 0}}, 16000, 8000, 2000, 1000, pdf_path);
  EXPECT_EQ(testing_support::RunCommand("qpdf --check '" + pdf_path + "' > /dev/null 2>&1"), 0);
  ASSERT_EQ(testing_support::RunCommand("pdftoppm -r 72 -gray '" + pdf_path + "' '" + dir.File("page") + "' > /dev/null 2>&1"), 0);
  const testing_support::GrayPicture g = testing_support::ReadPgm(dir.File("page-1.pgm"));
  ASSERT_EQ(g.width, 400);
  ASSERT_EQ(g.height, 200);
  // Column edges at 50, 150, 250 and 350 pt, in the middle of each row.
  for (int y : {50, 100, 150}) {
    for (int x : {50, 150, 250, 350}) EXPECT_LT(g.At(x, y), 128) << x << "," << y;
    for (int x : {100, 200, 300}) EXPECT_GT(g.At(x, y), 200) << x << "," << y;
  }
  // Row edges at 25, 75, 125 and 175 pt, in the middle of each column.
  for (int x : {100, 200, 300}) {
    for (int y : {25, 75, 125, 175}) EXPECT_LT(g.At(x, y), 128) << x << "," << y;
  }
  // Outside the table nothing is drawn.
  EXPECT_GT(g.At(20, 100), 200);
  EXPECT_GT(g.At(380, 100), 200);
  EXPECT_GT(g.At(200, 190), 200);
}


TEST(TablePdfTest, DoubleBordersFrameEveryCellAndTheTable) {
  // A 2 x 2 table with 2 pt double lines 4 pt apart everywhere, at
  // (25 pt, 25 pt): the outer lines of the frame meet at its corner, the
  // inner ones at the first cell's corner, and no line runs past the line
  // it meets (a crossing of double lines frames each cell on its own).
  testing_support::TempDir dir;
  const std::string pdf_path = dir.File("double.pdf");
  DrawEmptyTable(
      2, 2,
      [](SimpleTableStyle& style) {
        style.MutableBorders().SetAllThickness(80);
        for (UInt8 side = 0; side < 4; ++side)
          style.MutableBorders().GetSide(side).SetColor(0xFF000000u).SetStyle(1);
        for (UInt8 d = 0; d < 2; ++d) style.MutableInsideBorder(d).SetThickness(80).SetColor(0xFF000000u).SetStyle(1);
      },
      8000, {{0, 3000, 0}, {3000, 6000, 0}}, 10000, 8000, 1000, 1000, pdf_path);
  ASSERT_EQ(testing_support::RunCommand("pdftoppm -r 144 -gray '" + pdf_path + "' '" + dir.File("page") + "' > /dev/null 2>&1"), 0);
  const testing_support::GrayPicture g = testing_support::ReadPgm(dir.File("page-1.pgm"));
  ASSERT_EQ(g.width, 500);
  // Points in pt, two pixels each. Lines of the frame's left and top
  // sides: outer at 23 pt, inner at 27 pt; of its right side inner at 223,
  // outer at 227; the middle lines at 125 pt across (123 and 127) and
  // 100 pt down (98 and 102).
  auto ink = [&](double x, double y) { return g.At(static_cast<int>(x * 2), static_cast<int>(y * 2)) < 128; };
  struct Probe {
    double x, y;
    bool drawn;
    const char* what;
  } probes[] = {
      {23, 25, true, "outer left line up to the outer top line"},
      {25, 23, true, "outer top line from the outer left line"},
      {23, 23, true, "the frame's corner"},
      {27, 25, false, "inner left line stops at the inner top line"},
      {25, 27, false, "inner top line stops at the inner left line"},
      {27, 27, true, "the first cell's corner"},
      {125, 23, true, "the outer top line runs on over the middle column line"},
      {123, 25, false, "middle column lines stop at the inner top line"},
      {127, 25, false, "middle column lines stop at the inner top line"},
      {125, 100, false, "a crossing leaves its middle clear"},
      {123, 100, false, "a crossing leaves its middle clear"},
      {125, 98, false, "a crossing leaves its middle clear"},
      {123, 98, true, "the first cell's lower right corner"},
      {127, 102, true, "the last cell's upper left corner"},
      {227, 100, true, "the outer right line runs on past the middle row line"},
      {223, 100, false, "the inner right line stops at the middle row's lines"},
  };
  for (const Probe& p : probes) EXPECT_EQ(ink(p.x, p.y), p.drawn) << p.what << " (" << p.x << ", " << p.y << ")";
}


// The words of each non-empty line of pdftotext's output.
std::vector<std::string> TextLines(const std::string& pdf, int page) {
  const std::string text = testing_support::CommandOutput("pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) +
                                         " -layout '" + pdf + "' - 2>/dev/null");
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string word, joined;
    while (words >> word) joined += (joined.empty() ? "" : " ") + word;
    if (!joined.empty()) lines.push_back(joined);
  }
  return lines;
}

void CellText(SimpleTableCell* cell, const std::string& text) {
  SimpleParagraph* p = AddParagraph(*cell, kInsertAtPosition, PositionRef(-1));
  const StringRef ref(text.data(), static_cast<UInt32>(text.size()));
  p->AppendDefaultStyledRun(&ref);
}

// A bordered table of `rows` rows of three cells "r<row>c<column>", row 0
// a repeated header.
SimpleTable* TextTable(SimpleFlowDocument& doc, int rows) {
  SimpleTable* table = AddTable(*doc.GetCurrentSection(), kInsertAtPosition, PositionRef(-1));
  table->SetPreferredWidth(ColumnWidthRecord{2, 300});
  for (int r = 0; r < rows; ++r) {
    SimpleTableRow* row = table->AddRow();
    for (int c = 0; c < 3; ++c) CellText(row->AddCell(), "r" + std::to_string(r) + "c" + std::to_string(c));
  }
  table->GetRow(0)->SetRowFlag(SimpleTableRow::kHeaderFlag);
  SimpleTableStyle& style = table->GetTableStyle();
  style.MutableBorders().SetAllThickness(40);
  for (UInt8 side = 0; side < 4; ++side) style.MutableBorders().GetSide(side).SetColor(0xFF000000u);
  for (UInt8 d = 0; d < 2; ++d) style.MutableInsideBorder(d).SetThickness(40).SetColor(0xFF000000u);
  return table;
}

TEST(TablePdfTest, PaginatedTableWritesItsCellsAndBorders) {
  SimpleFlowDocument doc;
  TextTable(doc, 3);
  testing_support::TempDir dir;
  const std::string pdf = dir.File("cells.pdf");
  ASSERT_EQ(testing_support::PaginateToPdf(doc, pdf), 1);
  EXPECT_EQ(testing_support::RunCommand("qpdf --check '" + pdf + "' > /dev/null 2>&1"), 0);
  EXPECT_EQ(TextLines(pdf, 1), (std::vector<std::string>{"r0c0 r0c1 r0c2", "r1c0 r1c1 r1c2", "r2c0 r2c1 r2c2"}));
  ASSERT_EQ(testing_support::RunCommand("pdftoppm -r 72 -gray -f 1 -l 1 '" + pdf + "' '" + dir.File("p") + "' > /dev/null 2>&1"), 0);
  const testing_support::GrayPicture g = testing_support::ReadPgm(dir.File("p-1.pgm"));
  ASSERT_EQ(g.width, 612);
  // The table starts at the body's corner (72 pt): column edges at 72, 172,
  // 272 and 372 pt, dark half way down the first row, light between them.
  int first_row = -1;
  for (int y = 72; y < 200 && first_row < 0; ++y)
    if (g.At(122, y) < 128) first_row = y;
  ASSERT_GE(first_row, 70);
  const int middle = first_row + 6;
  for (int x : {72, 172, 272, 372}) EXPECT_LT(g.At(x, middle), 128) << x;
  EXPECT_GT(g.At(400, middle), 200);
}

TEST(TablePdfTest, HeaderRowRepeatsInTheTextOfEveryPage) {
  SimpleFlowDocument doc;
  TextTable(doc, 120);
  testing_support::TempDir dir;
  const std::string pdf = dir.File("long.pdf");
  const int pages = testing_support::PaginateToPdf(doc, pdf);
  ASSERT_GE(pages, 2);
  EXPECT_EQ(testing_support::RunCommand("qpdf --check '" + pdf + "' > /dev/null 2>&1"), 0);
  int next = 1;
  for (int p = 1; p <= pages; ++p) {
    const std::vector<std::string> lines = TextLines(pdf, p);
    ASSERT_FALSE(lines.empty()) << p;
    EXPECT_EQ(lines[0], "r0c0 r0c1 r0c2") << p;
    for (size_t i = 1; i < lines.size(); ++i, ++next) {
      const std::string expected = "r" + std::to_string(next) + "c0 r" + std::to_string(next) + "c1 r" +
                                   std::to_string(next) + "c2";
      EXPECT_EQ(lines[i], expected) << "page " << p;
    }
  }
  EXPECT_EQ(next, 120);
}

// Each cell is an element of its row in the file's structure: three
// header cells and six data cells, each holding its cell's text.
TEST(TablePdfTest, CellsAreElementsOfTheirRows) {
  SimpleFlowDocument doc;
  TextTable(doc, 3);
  testing_support::TempDir dir;
  const std::string pdf = dir.File("tagged.pdf");
  ASSERT_EQ(testing_support::PaginateToPdf(doc, pdf), 1);
  EXPECT_EQ(testing_support::RunCommand("qpdf --check '" + pdf + "' > /dev/null 2>&1"), 0);
  const std::string qdf =
      testing_support::CommandOutput("qpdf --qdf --object-streams=disable '" + pdf + "' - 2>/dev/null");
  const auto count = [&qdf](const std::string& needle) {
    size_t n = 0;
    for (size_t at = qdf.find(needle); at != std::string::npos; at = qdf.find(needle, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("/S /TR"), 3u);
  EXPECT_EQ(count("/S /TH"), 3u);
  EXPECT_EQ(count("/S /TD"), 6u);
  EXPECT_EQ(TextLines(pdf, 1), (std::vector<std::string>{"r0c0 r0c1 r0c2", "r1c0 r1c1 r1c2", "r2c0 r2c1 r2c2"}));
}

// A binary PPM's pixels, three bytes each; empty when the file is not one.
struct ColourPicture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  const unsigned char* At(int x, int y) const { return rgb.data() + (static_cast<size_t>(y) * width + x) * 3; }
};

ColourPicture RenderFirstPage(const std::string& pdf, const testing_support::TempDir& dir) {
  ColourPicture p;
  if (testing_support::RunCommand("pdftoppm -r 72 -f 1 -l 1 -singlefile '" + pdf + "' '" + dir.File("c") +
                                  "' > /dev/null 2>&1") != 0)
    return p;
  std::ifstream in(dir.File("c.ppm"), std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> p.width >> p.height >> maxval;
  in.get();
  p.rgb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (magic != "P6" || p.rgb.size() < static_cast<size_t>(p.width) * p.height * 3) p = ColourPicture{};
  return p;
}

// A table of one row `height` points high whose columns are 100 pt wide.
SimpleTable* OneRowTable(iContentNode& parent, int columns, double height) {
  SimpleTable* table = AddTable(parent, kInsertAtPosition, PositionRef(-1));
  table->SetPreferredWidth(ColumnWidthRecord{2, 100.0 * columns});
  SimpleTableRow* row = table->AddRow();
  for (int c = 0; c < columns; ++c) row->AddCell();
  row->SetHeight(height);
  return table;
}

// The table's top on the page: the first dark row in column x.
int FirstDarkRow(const ColourPicture& p, int x) {
  for (int y = 0; y < p.height; ++y)
    if (p.At(x, y)[0] < 128 && p.At(x, y)[1] < 128) return y;
  return -1;
}

TEST(TablePdfTest, CellContentIsClippedAtItsBoxWhenTheCellClips) {
  // A cell 100 pt wide holding a table 180 pt wide with a black cell: with
  // the clip on, nothing of it shows right of the cell's edge.
  const struct {
    bool clip;
    bool ink_outside;
  } kCases[] = {{true, false}, {false, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.clip ? "clipping" : "not clipping");
    SimpleFlowDocument doc;
    SimpleTable* outer = OneRowTable(*doc.GetCurrentSection(), 2, 50);
    SimpleTableCell* holder = outer->FindCell(0, 0);
    holder->SetClipping(c.clip);
    SimpleTable* inner = OneRowTable(*holder, 1, 30);
    inner->SetPreferredWidth(ColumnWidthRecord{2, 180});
    inner->FindCell(0, 0)->EnsureBorder().SetBackground(0xFF000000u);
    testing_support::TempDir dir;
    const std::string pdf = dir.File("clip.pdf");
    ASSERT_EQ(testing_support::PaginateToPdf(doc, pdf), 1);
    EXPECT_EQ(testing_support::RunCommand("qpdf --check '" + pdf + "' > /dev/null 2>&1"), 0);
    const ColourPicture p = RenderFirstPage(pdf, dir);
    ASSERT_EQ(p.width, 612);
    // The outer table starts at the body's corner (72 pt).
    const int top = FirstDarkRow(p, 100);
    ASSERT_GE(top, 70);
    const int y = top + 10;
    EXPECT_LT(p.At(100, y)[0], 64);
    EXPECT_LT(p.At(165, y)[0], 64);
    // Past the cell's right edge at 172 pt.
    for (int x : {180, 220, 245}) {
      if (c.ink_outside) EXPECT_LT(p.At(x, y)[0], 64) << x;
      else EXPECT_GT(p.At(x, y)[0], 200) << x;
    }
    EXPECT_GT(p.At(300, y)[0], 200);
  }
}

TEST(TablePdfTest, GradientCellFrameIsDrawn) {
  SimpleFlowDocument doc;
  SimpleTable* table = OneRowTable(*doc.GetCurrentSection(), 3, 60);
  // The black first cell shows where the table starts.
  Gradient g;
  g.type = Gradient::kLinear;
  g.direction_x = 4000;  // the cell's width, from its left edge
  g.stops.PushBack(GradientStop{0, 0xFFFF0000u});
  g.stops.PushBack(GradientStop{1, 0xFF0000FFu});
  table->FindCell(1, 0)->EnsureBorder().SetBackgroundGradient(&g);
  table->FindCell(0, 0)->EnsureBorder().SetBackground(0xFF000000u);
  testing_support::TempDir dir;
  const std::string pdf = dir.File("gradient.pdf");
  ASSERT_EQ(testing_support::PaginateToPdf(doc, pdf), 1);
  EXPECT_EQ(testing_support::RunCommand("qpdf --check '" + pdf + "' > /dev/null 2>&1"), 0);
  const ColourPicture p = RenderFirstPage(pdf, dir);
  ASSERT_EQ(p.width, 612);
  const int top = FirstDarkRow(p, 100);
  ASSERT_GE(top, 70);
  const int y = top + 30;
  // Cell 1 spans 172 to 272 pt: red at its left, blue at its right.
  const unsigned char* left = p.At(176, y);
  const unsigned char* right = p.At(268, y);
  EXPECT_GT(left[0], 200);
  EXPECT_LT(left[2], 60);
  EXPECT_LT(right[0], 60);
  EXPECT_GT(right[2], 200);
  // The third cell and the page beyond stay white.
  for (int x : {300, 360, 400}) EXPECT_GT(p.At(x, y)[1], 200) << x;
}

}  // namespace
}  // namespace Layout
}  // namespace zel
