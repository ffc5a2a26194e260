// The PDF content writer's page list, and tables broken across pages that
// stay one table element with one element per row and cell.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <string>
#include <utility>
#include <vector>

#include "Layout/FlowOutput/FlowToPDFStream.h"
#include "PDF/Page.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "tests/support/FlowPdf.h"
#include "tests/support/TempDir.h"

namespace zel {
namespace PDF {
namespace {

Layout::TextView T(const std::string& s) { return Layout::TextView(s.data(), static_cast<UInt32>(s.size())); }

TEST(FlowToPDFPageListTest, RecordsGrowAndReplace) {
  RefCountedPtr<SDF::SDFDoc> doc = testing_support::NewEmptyPdf();
  PDFDoc pdf(doc);
  FlowToPDFStream out(pdf, FlowToPDFStream::PageModeTag{});
  SDF::Obj* a = doc->CreateIndirectDict();
  SDF::Obj* b = doc->CreateIndirectDict();
  SDF::Obj* c = doc->CreateIndirectDict();
  out.SetPageObject(5, a);
  EXPECT_EQ(out.PageListCount(), 5u);
  EXPECT_EQ(out.PageListCapacity(), AlignedBufferStorage<SDF::Obj*>::kInitialItems);
  for (UInt32 n = 1; n <= 4; ++n) EXPECT_EQ(out.PageListEntry(n), nullptr) << n;
  EXPECT_EQ(out.PageListEntry(5), a);
  // Page 0 names the first entry.
  out.SetPageObject(0, b);
  EXPECT_EQ(out.PageListEntry(1), b);
  out.SetPageObject(7, c);
  out.SetPageObject(2, a);
  EXPECT_EQ(out.PageListCount(), 7u);
  EXPECT_EQ(out.PageListEntry(2), a);
  EXPECT_EQ(out.PageListEntry(7), c);
  EXPECT_EQ(out.PageListEntry(8), nullptr);
  // One past a full list doubles it.
  const UInt32 full = out.PageListCapacity();
  out.SetPageObject(full, c);
  EXPECT_EQ(out.PageListCapacity(), full);
  out.SetPageObject(full + 1, c);
  EXPECT_EQ(out.PageListCapacity(), 2 * full);
  EXPECT_EQ(out.PageListEntry(full + 1), c);
}

// A parent element whose /K holds `count` kids; kid i is `kid(i)`.
SDF::Obj* Parent(SDF::SDFDoc& doc, UInt32 count, const char* kid_type = "StructElem") {
  SDF::Obj* parent = doc.CreateIndirectDict();
  auto* kids = new SDF::Array();
  for (UInt32 i = 0; i < count; ++i) {
    SDF::Obj* kid = doc.CreateIndirectDict();
    if (kid_type != nullptr) kid->PutNew<SDF::Name>("Type", kid_type);
    kid->PutNew<SDF::Number>("Index", i);
    kids->PushBack(kid);
  }
  parent->Put("K", kids);
  return parent;
}

Int32 IndexOf(SDF::Obj* kid) { return kid == nullptr ? -1 : Int32(kid->Resolve()->FindObj("Index")->GetNumber()); }

TEST(FlowToPDFContinuedStructTest, RowsAndCellsFindTheirElements) {
  RefCountedPtr<SDF::SDFDoc> doc = testing_support::NewEmptyPdf();
  PDFDoc pdf(doc);
  FlowToPDFStream out(pdf, FlowToPDFStream::PageModeTag{});
  struct Case {
    const char* tag;
    const char* name;
    UInt32 kids;
    const char* kid_type;
    Int32 found;  // the kid index found, -1 for none
  } cases[] = {
      {"TR", "3", 4, "StructElem", 3},   {"TR", "3", 5, "StructElem", -1}, {"TR", "x", 4, "StructElem", -1},
      {"TR", "3x", 4, "StructElem", -1}, {"TR", "", 1, "StructElem", -1},  {"TD", "[2,7]", 3, "StructElem", 2},
      {"TH", "[2,7]", 2, "StructElem", -1}, {"TD", "cell", 1, "StructElem", 0}, {"TD", "[0,0]", 1, "Page", -1},
      {"TR", "0", 1, nullptr, 0},        {"table", "T1", 1, "StructElem", -1}, {"P", "0", 1, "StructElem", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tag << " " << c.name << " under " << c.kids);
    SDF::Obj* parent = Parent(*doc, c.kids, c.kid_type);
    EXPECT_EQ(IndexOf(out.FindContinuedStructElement(StringRef(c.tag), StringRef(c.name), parent)), c.found);
  }
  // Cells are found by the column they start at, the kids before them
  // counting as wide as their ColSpan: under kids spanning 2, 1 and 1
  // columns, column 2 is the second kid, column 3 the third, column 1 none.
  {
    SDF::Obj* row = Parent(*doc, 3, "StructElem");
    SDF::Obj* spanned = row->FindObj("K")->Resolve()->GetAt(0)->Resolve();
    spanned->PutNew<SDF::Dict>("A")->PutNew<SDF::Number>("ColSpan", 2);
    for (const auto& [cell, found] : std::vector<std::pair<const char*, Int32>>{{"[0,5]", 0}, {"[1,5]", -1},
                                                                               {"[2,5]", 1}, {"[3,5]", 2},
                                                                               {"[4,5]", -1}})
      EXPECT_EQ(IndexOf(out.FindContinuedStructElement(StringRef("TD"), StringRef(cell), row)), found) << cell;
  }
  // A row's spacer columns have no cell element: under kids at columns 0,
  // 2 and 4 (spacers 1 and 3, listed in the row's tail in any order),
  // column 4 is the third kid and a spacer column finds none.
  {
    SDF::Obj* row = Parent(*doc, 3, "StructElem");
    struct SpacerCase {
      const char* tail;
      const char* cell;
      Int32 found;
    } spacer_cases[] = {
        {"{spacer_cols:[1;3;]}", "[0,2]", 0}, {"{spacer_cols:[1;3;]}", "[1,2]", -1},
        {"{spacer_cols:[3;1;]}", "[2,2]", 1}, {"{spacer_cols:[1;3;]}", "[3,2]", -1},
        {"{spacer_cols:[1;3;]}", "[4,2]", 2}, {"{spacer_cols:[1;3;]}", "[5,2]", -1},
        // Leading spacers; an unreadable list counts no spacers.
        {"{spacer_cols:[0;1;]}", "[2,2]", 0}, {"{spacer_cols:1;3}", "[2,2]", 2},
        {"{spacer_cols:[x;1;]}", "[2,2]", 1}, {"", "[2,2]", 2},
    };
    for (const SpacerCase& c : spacer_cases)
      EXPECT_EQ(IndexOf(out.FindContinuedStructElement(StringRef("TD"), StringRef(c.cell), row, StringRef(c.tail))),
                c.found)
          << c.tail << " " << c.cell;
  }
  // A /K that is one dictionary is the only kid.
  SDF::Obj* single = doc->CreateIndirectDict();
  SDF::Obj* only = doc->CreateIndirectDict();
  only->PutNew<SDF::Name>("Type", "StructElem");
  only->PutNew<SDF::Number>("Index", 0);
  single->Put("K", only);
  EXPECT_EQ(IndexOf(out.FindContinuedStructElement(StringRef("TR"), StringRef("0"), single)), 0);
  // Nothing is continued before any page wrote a table.
  EXPECT_EQ(out.FindContinuedStructElement(StringRef("Table"), StringRef("T1"), single), nullptr);
}

// Draws one tagged cell of a table row on the current page; `row_tail`
// follows the row's marker.
void Cell(FlowToPDFStream& out, const std::string& row, const std::string& cell, const std::string& row_tail = "") {
  out.BeginStructure(T("<<Table::T1>>"));
  out.BeginStructure(T("<<TR::" + row + ">>" + row_tail));
  out.BeginStructure(T("<<TD::" + cell + ">>"));
  out.SetFillColor(0xFF000000u);
  out.Rect(0, 0, 100, 100);
  out.SetFillColor(0xFF0000FFu);
  out.EndStructure(T("<<TD::" + cell + ">>"));
  out.EndStructure(T("<<TR::" + row + ">>" + row_tail));
  out.EndStructure(T("<<Table::T1>>"));
}

// The cell elements of the first row of the document's only table.
SDF::Obj* FirstRowCells(PDFDoc& pdf) {
  SDF::Obj* root = pdf.GetRoot()->FindObj("StructTreeRoot")->Resolve();
  SDF::Obj* document = root->FindObj("K")->Resolve()->GetAt(0)->Resolve();
  SDF::Obj* table = document->FindObj("K")->Resolve()->GetAt(0)->Resolve();
  return table->FindObj("K")->Resolve()->GetAt(0)->Resolve()->FindObj("K")->Resolve();
}

// A cell after a spacer column continues on the next page as the same
// element, so the row keeps one element per cell.
TEST(FlowToPDFContinuedStructTest, ACellAfterASpacerColumnContinues) {
  RefCountedPtr<SDF::SDFDoc> doc = testing_support::NewEmptyPdf();
  PDFDoc pdf(doc);
  {
    FlowToPDFStream out(pdf, FlowToPDFStream::PageModeTag{});
    for (int page = 0; page < 2; ++page) {
      out.BeginPage(8000, 8000);
      Cell(out, "0", "[1,0]", "{spacer_cols:[0;]}");
      out.EndPage();
    }
  }
  SDF::Obj* cells = FirstRowCells(pdf);
  ASSERT_EQ(cells->Size(), 1u);
  SDF::Obj* content = cells->GetAt(0)->Resolve()->FindObj("K")->Resolve();
  ASSERT_EQ(content->Size(), 2u);  // page 1's content and page 2's reference
  EXPECT_STREQ(content->GetAt(1)->Resolve()->FindObj("Type")->GetName(), "MCR");
}

// A cell drawn on the next page continues the cell of the row whose column
// its name "[c,r]" gives; a name that gives no column counts as column 0,
// and a column the row has no cell for gets a new one.
TEST(FlowToPDFContinuedStructTest, ACellContinuesTheCellOfItsNamesColumn) {
  struct Case {
    const char* cell;    // the name on page 2
    UInt32 cells;        // row 0's cell elements afterwards
    Int32 continued;     // the one that got page 2's content; -1 for none
  } cases[] = {
      {"[1,0]", 2, 1}, {"[0,0]", 2, 0}, {"[1", 2, 1}, {"[1,x]", 2, 1},
      {"cell", 2, 0},  {"[,1]", 2, 0},  {"[2,0]", 3, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    RefCountedPtr<SDF::SDFDoc> doc = testing_support::NewEmptyPdf();
    PDFDoc pdf(doc);
    {
      FlowToPDFStream out(pdf, FlowToPDFStream::PageModeTag{});
      out.BeginPage(8000, 8000);
      out.BeginStructure(T("<<Table::T1>>"));
      out.BeginStructure(T("<<TR::0>>"));
      for (const char* name : {"[0,0]", "[1,0]"}) {
        out.BeginStructure(T(std::string("<<TD::") + name + ">>"));
        out.SetFillColor(0xFF000000u);
        out.Rect(0, 0, 100, 100);
        out.SetFillColor(0xFF0000FFu);
        out.EndStructure(T(std::string("<<TD::") + name + ">>"));
      }
      out.EndStructure(T("<<TR::0>>"));
      out.EndStructure(T("<<Table::T1>>"));
      out.EndPage();
      out.BeginPage(8000, 8000);
      Cell(out, "0", c.cell);
      out.EndPage();
    }
    SDF::Obj* cells = FirstRowCells(pdf);
    ASSERT_EQ(cells->Size(), c.cells);
    for (UInt32 i = 0; i < 2; ++i) {
      // A continued cell holds page 1's content and a reference to page 2's.
      SDF::Obj* content = cells->GetAt(i)->Resolve()->FindObj("K")->Resolve();
      EXPECT_EQ(content->Size(), static_cast<Int32>(i) == c.continued ? 2u : 1u) << "cell " << i;
    }
  }
}

TEST(FlowToPDFContinuedStructTest, ATableBrokenAcrossPagesStaysOneTable) {
  RefCountedPtr<SDF::SDFDoc> doc = testing_support::NewEmptyPdf();
  PDFDoc pdf(doc);
  {
    FlowToPDFStream out(pdf, FlowToPDFStream::PageModeTag{});
    out.BeginPage(8000, 8000);
    Cell(out, "0", "[0,0]");
    out.EndPage();
    ASSERT_EQ(out.TableMap().count("T1"), 1u);
    // Page 2: row 0 goes on (its cell 0 continues), row 1 begins.
    out.BeginPage(8000, 8000);
    Cell(out, "0", "[0,0]");
    Cell(out, "1", "[0,1]");
    out.EndPage();
  }
  SDF::Obj* root = pdf.GetRoot()->FindObj("StructTreeRoot")->Resolve();
  SDF::Obj* document = root->FindObj("K")->Resolve()->GetAt(0)->Resolve();
  SDF::Obj* kids = document->FindObj("K")->Resolve();
  ASSERT_EQ(kids->Size(), 1u);  // one table
  SDF::Obj* table = kids->GetAt(0)->Resolve();
  EXPECT_STREQ(table->FindObj("S")->GetName(), "Table");
  SDF::Obj* rows = table->FindObj("K")->Resolve();
  ASSERT_EQ(rows->Size(), 2u);
  SDF::Obj* row0 = rows->GetAt(0)->Resolve();
  SDF::Obj* cells = row0->FindObj("K")->Resolve();
  ASSERT_EQ(cells->Size(), 1u);  // the cell continued, not repeated
  SDF::Obj* cell = cells->GetAt(0)->Resolve();
  SDF::Obj* content = cell->FindObj("K")->Resolve();
  // MCID 0 of page 1, then a marked-content reference to page 2.
  ASSERT_EQ(content->Size(), 2u);
  EXPECT_EQ(content->GetAt(0)->GetNumber(), 0);
  SDF::Obj* ref = content->GetAt(1)->Resolve();
  EXPECT_STREQ(ref->FindObj("Type")->GetName(), "MCR");
  EXPECT_EQ(ref->FindObj("Pg")->Resolve(), pdf.GetPage(2).GetSDFObj()->Resolve());
  EXPECT_EQ(ref->FindObj("MCID")->GetNumber(), 0);
  testing_support::TempDir dir;
  const std::string file = dir.File("t.pdf");
  doc->SaveToPath(file, SDF::SDFDoc::e_classic_xref);
  const int rc = std::system(("qpdf --check '" + file + "' > /dev/null 2>&1").c_str());
  EXPECT_EQ(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, 0);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
