// A placed table part drawn through the PDF content writer: the file
// passes qpdf, and rendered with pdftoppm its borders land on the column
// and row edges while the cells stay clear.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Layout/FlowDocument/impl/MutableTable.h"
#include "Layout/FlowDocument/impl/SimpleFlowDocument.h"
#include "Layout/FlowDocument/impl/SimpleTable.h"
#include "Layout/FlowDocument/impl/TableBorderStrokes.h"
#include "Layout/FlowDocument/impl/TableBorders.h"
#include "Layout/FlowOutput/FlowToPDFStream.h"
#include "PDF/PDFDoc.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "tests/support/TempDir.h"

namespace zel {
namespace Layout {
namespace {

int RunCommand(const std::string& command) {
  const int rc = std::system(command.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// A binary PGM: width, height and the gray bytes.
struct Gray {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;
  int At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

Gray ReadPgm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  Gray g;
  in >> magic >> g.width >> g.height >> maxval;
  in.get();
  g.pixels.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (magic != "P5" || g.pixels.size() < static_cast<size_t>(g.width) * g.height) g = Gray{};
  return g;
}

TEST(TablePdfTest, BordersLandOnTheColumnEdges) {
  SimpleFlowDocument doc;
  SimpleTable* table = AddTable(*doc.GetCurrentSection(), kInsertAtPosition, PositionRef(-1));
  for (int r = 0; r < 3; ++r) {
    SimpleTableRow* row = table->AddRow();
    for (int c = 0; c < 3; ++c) row->AddCell();
  }
  SimpleTableStyle& style = table->GetTableStyle();
  style.MutableBorders().SetAllThickness(80);
  for (UInt8 side = 0; side < 4; ++side) style.MutableBorders().GetSide(side).SetColor(0xFF000000u);
  for (UInt8 d = 0; d < 2; ++d) style.MutableInsideBorder(d).SetThickness(40).SetColor(0xFF000000u);
  const std::vector<Int32> widths = MutableTable::ComputeColumnWidths(*table, 12000);
  ASSERT_EQ(widths, (std::vector<Int32>{4000, 4000, 4000}));
  const std::vector<PlacedRowRecord> records = {{0, 2000, 0}, {2000, 4000, 0}, {4000, 6000, 0}};
  const TableBorders borders = table->Borders();
  TableStrokeSettings settings;
  settings.grid = &table->Grid();
  settings.borders = &borders;
  settings.column_widths = widths;
  TablePartGeometry part;
  part.grid = &table->Grid();
  part.column_widths = widths;

  testing_support::TempDir dir;
  const std::string pdf_path = dir.File("table.pdf");
  {
    RefCountedPtr<SDF::SDFDoc> sdf(new SDF::SDFDoc());
    SDF::Obj* root = sdf->CreateIndirectDict();
    sdf->GetTrailer()->Resolve()->Put("Root", root);
    root->Resolve()->PutNew<SDF::Name>("Type", "Catalog");
    SDF::Obj* pages = sdf->CreateIndirectDict();
    root->Resolve()->Put("Pages", pages);
    pages->Resolve()->PutNew<SDF::Name>("Type", "Pages");
    pages->Resolve()->Put("Kids", new SDF::Array());
    pages->Resolve()->PutNew<SDF::Number>("Count", 0);
    PDF::PDFDoc pdf(sdf);
    {
      PDF::FlowToPDFStream out(pdf, PDF::FlowToPDFStream::PageModeTag{});
      out.BeginPage(16000, 8000);
      out.MoveRelative(2000, 1000);  // the table at (50 pt, 25 pt)
      DrawTablePart(part, settings, records, 0, 0, out);
      out.MoveRelative(-2000, -1000);
      out.EndPage();
    }
    sdf->SaveToPath(pdf_path, SDF::SDFDoc::e_classic_xref);
  }
  EXPECT_EQ(RunCommand("qpdf --check '" + pdf_path + "' > /dev/null 2>&1"), 0);
  ASSERT_EQ(RunCommand("pdftoppm -r 72 -gray '" + pdf_path + "' '" + dir.File("page") + "' > /dev/null 2>&1"), 0);
  const Gray g = ReadPgm(dir.File("page-1.pgm"));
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

}  // namespace
}  // namespace Layout
}  // namespace zel
