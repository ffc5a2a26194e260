// Structure markers, tagging, links and the outline of the PDF content
// writer in page mode.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "Layout/FlowOutput/FlowToPDFStream.h"
#include "PDF/Page.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "tests/support/FlowPdf.h"
#include "tests/support/TempDir.h"

namespace zel {
namespace PDF {
namespace {

int QpdfCheck(SDF::SDFDoc& doc) {
  testing_support::TempDir dir;
  const std::string pdf = dir.File("s.pdf");
  doc.SaveToPath(pdf, SDF::SDFDoc::e_classic_xref);
  const int rc = std::system(("qpdf --check '" + pdf + "' > /dev/null 2>&1").c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string Content(const Page& page) {
  SDF::Obj* c = page.GetSDFObj()->FindObj("Contents")->Resolve();
  if (c->IsArray()) c = c->GetAt(c->Size() - 1)->Resolve();
  Filters::Filter::Ptr f = c->GetDecodedStream();
  std::string out;
  Filters::FilterReader r(*f);
  Byte buf[4096];
  for (UInt64 n; (n = r.Read(buf, sizeof buf)) > 0;) out.append(reinterpret_cast<const char*>(buf), n);
  return out;
}

std::string Str(SDF::Obj* o) { return std::string(reinterpret_cast<const char*>(o->GetBuffer()), o->Size()); }

Layout::TextView T(const std::string& s) { return Layout::TextView(s.data(), static_cast<UInt32>(s.size())); }

TEST(StructureMarkerTest, Parsing) {
  struct Case {
    const char* text;
    Int32 flags;
    const char* kind;
    const char* id;
    const char* name;
    const char* tail;
  } cases[] = {
      {"<<Table::T1>>", 0, "Table", "", "T1", ""},
      {"<<Page:3:>>", 0, "Page", "3", "", ""},
      {"<< *Float::F2 >>x", 1, "Float", "", "F2", "x"},
      {"<<#H2::17>>Introduction", 4, "H2", "", "17", "Introduction"},
      {"<<&Footer:2:>>", 2, "Footer", "2", "", ""},
      {"<<Decorative>>", 0, "Decorative", "", "", ""},
      {"<<Link::7", 0, "", "", "", ""},
      {"plain", 0, "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const StructureMarker m = ParseStructureMarker(StringRef(c.text));
    EXPECT_EQ(m.flags, c.flags);
    EXPECT_EQ(m.kind, c.kind);
    EXPECT_EQ(m.id, c.id);
    EXPECT_EQ(m.name, c.name);
    EXPECT_EQ(m.tail, c.tail);
  }
}

TEST(FlowToPDFStructureTest, TaggedPathsGiveMcidsArtifactsAndAStructureTree) {
  RefCountedPtr<SDF::SDFDoc> doc = testing_support::NewEmptyPdf();
  PDFDoc pdf(doc);
  {
    FlowToPDFStream out(pdf, FlowToPDFStream::PageModeTag{});
    out.BeginPage(8000, 8000);
    out.SetFillColor(0xFF000000u);
    out.BeginStructure(T("<<P::1>>"));
    out.Rect(0, 0, 100, 100);
    out.Rect(200, 0, 100, 100);
    out.SetFillColor(0xFFFF0000u);
    out.EndStructure(T("<<P::1>>"));
    out.BeginStructure(T("<<TR::2>>"));
    out.Rect(0, 200, 100, 100);
    out.SetFillColor(0xFF000000u);
    out.EndStructure(T("<<TR::2>>"));
    out.EndStructure(T("<<Nothing::open>>"));  // closes nothing
    out.EndPage();
  }
  const std::string content = Content(pdf.GetPage(1));
  EXPECT_NE(content.find("/Div <</MCID 0>> BDC"), std::string::npos) << content;
  EXPECT_NE(content.find("/Artifact BMC"), std::string::npos) << content;
  SDF::Obj* catalog = pdf.GetRoot();
  EXPECT_TRUE(catalog->FindObj("MarkInfo")->Resolve()->FindObj("Marked")->GetBool());
  SDF::Obj* root = catalog->FindObj("StructTreeRoot")->Resolve();
  EXPECT_STREQ(root->FindObj("RoleMap")->Resolve()->FindObj("UL")->GetName(), "L");
  SDF::Obj* document = root->FindObj("K")->Resolve()->GetAt(0)->Resolve();
  EXPECT_STREQ(document->FindObj("S")->GetName(), "Document");
  SDF::Obj* kids = document->FindObj("K")->Resolve();
  ASSERT_EQ(kids->Size(), 2u);
  SDF::Obj* p = kids->GetAt(0)->Resolve();
  EXPECT_STREQ(p->FindObj("S")->GetName(), "P");
  // The paragraph's one path holds MCID 0 (the second rect was painted
  // with it, by the colour change, inside the element).
  SDF::Obj* mcids = p->FindObj("K")->Resolve();
  ASSERT_GE(mcids->Size(), 1u);
  EXPECT_EQ(mcids->GetAt(0)->GetNumber(), 0);
  EXPECT_STREQ(kids->GetAt(1)->Resolve()->FindObj("S")->GetName(), "TR");
  EXPECT_EQ(QpdfCheck(*doc), 0);
}

// The lines drawn inside a marker make its named box; a marker closed
// inside another adds its box to that one; the named-box stack is popped by
// every end, matching or not, and a page end closes what is still open.
// A placed box (kind 2, a float's) joins the named box of the innermost
// marker, offset by the current point; other kinds leave it alone.
TEST(FlowToPDFStructureTest, PlacedBoxesJoinTheNamedBox) {
  RefCountedPtr<SDF::SDFDoc> doc = testing_support::NewEmptyPdf();
  PDFDoc pdf(doc);
  FlowToPDFStream out(pdf, FlowToPDFStream::PageModeTag{});
  out.BeginPage(8000, 8000);
  out.BeginStructure(T("<<*Float::1>>"));
  out.MoveRelative(100, 200);
  out.OnBoundingBox(10, 20, 300, 400, 2);
  out.OnBoundingBox(-5000, -5000, 9000, 9000, 8);
  out.OnBoundingBox(-5000, -5000, 9000, 9000, 16);
  const FlowToPDFStream::NamedBox* b = out.FindNamedBox(StringRef("<<*Float::1>>"));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ((std::vector<Int32>{b->x, b->y, b->w, b->h, b->count}), (std::vector<Int32>{110, 220, 300, 400, 1}));
  out.EndStructure(T("<<*Float::1>>"));
  const FlowToPDFStream::NamedBox* page = out.FindNamedBox(StringRef("<<Page:1:>>"));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ((std::vector<Int32>{page->x, page->y, page->w, page->h}), (std::vector<Int32>{110, 220, 300, 400}));
  out.EndPage();
}

TEST(FlowToPDFStructureTest, NamedBoxesGatherTheLinesDrawnInsideTheirMarkers) {
  RefCountedPtr<SDF::SDFDoc> doc = testing_support::NewEmptyPdf();
  PDFDoc pdf(doc);
  FlowToPDFStream out(pdf, FlowToPDFStream::PageModeTag{});
  out.BeginPage(8000, 8000);
  out.BeginStructure(T("<<Sect::1>>"));
  out.MoveRelative(100, 200);
  out.LineRelative(300, 0);
  out.BeginStructure(T("<<P::2>>"));
  out.MoveRelative(0, 100);
  out.LineRelative(0, 500);
  out.Rect(0, 0, 50, 50);  // only lines count
  out.EndStructure(T("<<P::2>>"));
  auto box_of = [&](const char* marker) {
    const FlowToPDFStream::NamedBox* b = out.FindNamedBox(StringRef(marker));
    return b == nullptr ? std::vector<Int32>{} : std::vector<Int32>{b->x, b->y, b->w, b->h, b->count};
  };
  EXPECT_EQ(box_of("<<P::2>>"), (std::vector<Int32>{400, 300, 0, 500, 2}));
  EXPECT_EQ(box_of("<<Sect::1>>"), (std::vector<Int32>{100, 200, 300, 600, 3}));
  ASSERT_EQ(out.OpenMarkers().size(), 2u);
  // An end that matches nothing still pops the top marker.
  out.EndStructure(T("<<Nothing::open>>"));
  EXPECT_EQ(out.OpenMarkers(), std::vector<std::string>{"<<Page:1:>>"});
  EXPECT_EQ(box_of("<<Page:1:>>"), (std::vector<Int32>{100, 200, 300, 600, 1}));
  out.BeginStructure(T("<<Q::3>>"));
  out.BeginStructure(T("<<>>"));  // opens no element, still a named box
  EXPECT_EQ(out.OpenMarkers().size(), 3u);
  out.EndPage();
  EXPECT_TRUE(out.OpenMarkers().empty());
  // Boxes outlive their page.
  EXPECT_EQ(box_of("<<P::2>>"), (std::vector<Int32>{400, 300, 0, 500, 2}));
  EXPECT_EQ(box_of("<<Missing::0>>"), std::vector<Int32>{});
  EXPECT_EQ(QpdfCheck(*doc), 0);
}

// The structure types of an element's kids that are elements, in order.
std::vector<std::string> KidTypes(SDF::Obj* element) {
  std::vector<std::string> out;
  SDF::Obj* kids = element->FindObj("K")->Resolve();
  for (UInt32 i = 0; i < kids->Size(); ++i) {
    SDF::Obj* kid = kids->GetAt(i)->Resolve();
    if (kid->IsDict() && kid->FindObj("S") != nullptr) out.push_back(kid->FindObj("S")->GetName());
  }
  return out;
}

SDF::Obj* ElementKid(SDF::Obj* element, UInt32 n) {
  SDF::Obj* kids = element->FindObj("K")->Resolve();
  for (UInt32 i = 0; i < kids->Size(); ++i) {
    SDF::Obj* kid = kids->GetAt(i)->Resolve();
    if (kid->IsDict() && kid->FindObj("S") != nullptr && n-- == 0) return kid;
  }
  return nullptr;
}

// A detached element ("*") joins the structure where its attaching marker
// ("&") stands, whichever of the two comes first; one that nothing
// attaches stays where it was drawn, and a place that nothing fills
// leaves no element.
TEST(FlowToPDFStructureTest, DetachedElementsJoinWhereTheyAreAttached) {
  RefCountedPtr<SDF::SDFDoc> doc = testing_support::NewEmptyPdf();
  PDFDoc pdf(doc);
  {
    FlowToPDFStream out(pdf, FlowToPDFStream::PageModeTag{});
    out.BeginPage(8000, 8000);
    out.SetFillColor(0xFF000000u);
    // Drawn before its anchor, as content behind the text is.
    out.BeginStructure(T("<<*Figure::F1>>"));
    out.Rect(0, 0, 100, 100);
    out.EndStructure(T("<<*Figure::F1>>"));
    // Never attached: it stays here.
    out.BeginStructure(T("<<*Figure::F3>>"));
    out.Rect(0, 0, 100, 100);
    out.EndStructure(T("<<*Figure::F3>>"));
    out.BeginStructure(T("<<P::1>>"));
    out.Rect(0, 200, 100, 100);
    out.BeginStructure(T("<<&Figure::F1>>"));
    out.EndStructure(T("<<&Figure::F1>>"));
    out.EndStructure(T("<<P::1>>"));
    out.BeginStructure(T("<<P::2>>"));
    out.Rect(0, 400, 100, 100);
    out.BeginStructure(T("<<&Figure::F2>>"));
    out.EndStructure(T("<<&Figure::F2>>"));
    // Never filled.
    out.BeginStructure(T("<<&Figure::F4>>"));
    out.EndStructure(T("<<&Figure::F4>>"));
    out.EndStructure(T("<<P::2>>"));
    // Drawn after its anchor, as content over the text is.
    out.BeginStructure(T("<<*Figure::F2>>"));
    out.Rect(0, 600, 100, 100);
    out.EndStructure(T("<<*Figure::F2>>"));
    out.EndPage();
  }
  SDF::Obj* root = pdf.GetRoot()->FindObj("StructTreeRoot")->Resolve();
  SDF::Obj* document = root->FindObj("K")->Resolve()->GetAt(0)->Resolve();
  ASSERT_EQ(KidTypes(document), (std::vector<std::string>{"Figure", "P", "P"}));
  EXPECT_EQ(Str(ElementKid(document, 0)->FindObj("Alt")), "F3");
  // The unattached figure keeps the marked content drawn inside it.
  EXPECT_GE(ElementKid(document, 0)->FindObj("K")->Resolve()->Size(), 1u);
  for (UInt32 i : {1u, 2u}) {
    SCOPED_TRACE(i);
    SDF::Obj* paragraph = ElementKid(document, i);
    ASSERT_EQ(KidTypes(paragraph), std::vector<std::string>{"Figure"});
    // The figure holds the marked content drawn inside its detached marker.
    SDF::Obj* figure = ElementKid(paragraph, 0);
    ASSERT_GE(figure->FindObj("K")->Resolve()->Size(), 1u);
    EXPECT_EQ(Str(figure->FindObj("Alt")), i == 1 ? "F1" : "F2");
  }
  EXPECT_EQ(QpdfCheck(*doc), 0);
}

// Before a page's structure is written, a paragraph with nothing of its own
// around one node gives way to it, and items with list markers become
// lists: nested levels in nested lists, each item an "LI" with an "LBody".
TEST(FlowToPDFStructureTest, WrappersGiveWayAndListItemsBecomeLists) {
  RefCountedPtr<SDF::SDFDoc> doc = testing_support::NewEmptyPdf();
  PDFDoc pdf(doc);
  {
    FlowToPDFStream out(pdf, FlowToPDFStream::PageModeTag{});
    out.BeginPage(8000, 8000);
    // The wrapped node and a paragraph with content of its own around one.
    for (const char* inner : {"<<Figure::chart>>", "<<Span::s>>"}) {
      const bool figure = inner[2] == 'F';
      const char* outer = figure ? "<<P::1>>" : "<<P::2>>";
      out.BeginStructure(T(outer));
      if (!figure) out.Rect(0, 200, 100, 100);
      out.BeginStructure(T(inner));
      out.Rect(0, 0, 100, 100);
      out.EndStructure(T(inner));
      out.EndStructure(T(outer));
    }
    for (const char* item : {"<<P::UL|0_a>>", "<<P::UL|1_a>>", "<<P::UL|0_a>>", "<<P::OL|0_b>>"}) {
      out.BeginStructure(T(item));
      out.Rect(0, 600, 100, 100);
      out.EndStructure(T(item));
    }
    out.EndPage();
  }
  SDF::Obj* root = pdf.GetRoot()->FindObj("StructTreeRoot")->Resolve();
  SDF::Obj* document = root->FindObj("K")->Resolve()->GetAt(0)->Resolve();
  ASSERT_EQ(KidTypes(document), (std::vector<std::string>{"Figure", "P", "UL", "OL"}));
  SDF::Obj* figure = ElementKid(document, 0);
  EXPECT_EQ(Str(figure->FindObj("Alt")), "chart");
  EXPECT_EQ(figure->FindObj("K")->Resolve()->GetAt(0)->GetNumber(), 0);
  EXPECT_EQ(KidTypes(ElementKid(document, 1)), std::vector<std::string>{"Span"});
  SDF::Obj* list = ElementKid(document, 2);
  // The second item is one level down: a nested list holds it.
  ASSERT_EQ(KidTypes(list), (std::vector<std::string>{"LI", "UL", "LI"}));
  for (UInt32 i : {0u, 2u}) {
    SDF::Obj* li = ElementKid(list, i);
    ASSERT_EQ(KidTypes(li), std::vector<std::string>{"LBody"});
    EXPECT_EQ(KidTypes(ElementKid(li, 0)), std::vector<std::string>{"P"});
  }
  EXPECT_EQ(KidTypes(ElementKid(list, 1)), std::vector<std::string>{"LI"});
  SDF::Obj* ordered = ElementKid(document, 3);
  ASSERT_EQ(KidTypes(ordered), std::vector<std::string>{"LI"});
  EXPECT_EQ(KidTypes(ElementKid(ElementKid(ordered, 0), 0)), std::vector<std::string>{"P"});
  EXPECT_EQ(QpdfCheck(*doc), 0);
}

// Each page's marked content maps back to its elements through the parent
// tree; empty and decorative nodes get no element, the page its tab order,
// the document the language of the "{{lang}}" signal.
TEST(FlowToPDFStructureTest, PagesEnterTheParentTreeAndSkipEmptyAndDecorativeNodes) {
  RefCountedPtr<SDF::SDFDoc> doc = testing_support::NewEmptyPdf();
  PDFDoc pdf(doc);
  {
    FlowToPDFStream out(pdf, FlowToPDFStream::PageModeTag{});
    out.OnTextSignal(T("{{lang}}de-DE"));
    auto tagged = [&](const std::string& marker, bool draw) {
      out.BeginStructure(T(marker));
      if (draw) {
        out.SetFillColor(0xFF000000u);
        out.Rect(0, 0, 100, 100);
        out.SetFillColor(0xFF0000FFu);
      }
      out.EndStructure(T(marker));
    };
    out.BeginPage(8000, 8000);
    tagged("<<P::1>>", true);
    tagged("<<P::2>>", false);  // empty: no element
    tagged("<<Decorative::3>>", true);
    tagged("<<P::4>>", true);
    out.EndPage();
    out.BeginPage(8000, 8000);
    tagged("<<H1::5>>", true);
    out.EndPage();
  }
  SDF::Obj* catalog = pdf.GetRoot();
  EXPECT_EQ(Str(catalog->FindObj("Lang")), "de-DE");
  SDF::Obj* root = catalog->FindObj("StructTreeRoot")->Resolve();
  SDF::Obj* document = root->FindObj("K")->Resolve()->GetAt(0)->Resolve();
  SDF::Obj* kids = document->FindObj("K")->Resolve();
  std::vector<std::string> tags;
  for (UInt32 i = 0; i < kids->Size(); ++i) tags.push_back(kids->GetAt(i)->Resolve()->FindObj("S")->GetName());
  EXPECT_EQ(tags, (std::vector<std::string>{"P", "P", "H1"}));
  EXPECT_NE(Content(pdf.GetPage(1)).find("/Artifact BMC"), std::string::npos);
  SDF::Obj* nums = root->FindObj("ParentTree")->Resolve()->FindObj("Nums")->Resolve();
  ASSERT_EQ(nums->Size(), 4u);
  // Page p's key leads to its array: MCID i -> the element of content i.
  const struct {
    int page;
    std::vector<UInt32> kids;
  } cases[] = {{1, {0, 1}}, {2, {2}}};
  for (const auto& c : cases) {
    SDF::Obj* page = pdf.GetPage(c.page).GetSDFObj();
    EXPECT_STREQ(page->FindObj("Tabs")->GetName(), "S");
    const double key = page->FindObj("StructParents")->GetNumber();
    EXPECT_EQ(nums->GetAt(2 * (c.page - 1))->GetNumber(), key);
    SDF::Obj* array = nums->GetAt(2 * (c.page - 1) + 1)->Resolve();
    ASSERT_EQ(array->Size(), c.kids.size()) << c.page;
    for (UInt32 i = 0; i < c.kids.size(); ++i) {
      SDF::Obj* element = array->GetAt(i)->Resolve();
      EXPECT_EQ(element, kids->GetAt(c.kids[i])->Resolve()) << c.page << " " << i;
      EXPECT_EQ(element->FindObj("Pg")->Resolve(), page->Resolve());
    }
  }
  EXPECT_EQ(QpdfCheck(*doc), 0);
  // A peer reads the same tree back.
  testing_support::TempDir dir;
  const std::string file = dir.File("tree.pdf");
  doc->SaveToPath(file, SDF::SDFDoc::e_classic_xref);
  std::string tree;
  if (FILE* f = popen(("pdfinfo -struct '" + file + "' 2>&1").c_str(), "r")) {
    char buf[256];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) tree.append(buf, n);
    pclose(f);
  }
  std::vector<std::string> read;
  for (size_t at = 0; at < tree.size();) {
    size_t end = tree.find('\n', at);
    if (end == std::string::npos) end = tree.size();
    const std::string line = tree.substr(at, end - at);
    const size_t first = line.find_first_not_of(' ');
    if (first != std::string::npos) read.push_back(line.substr(first, line.find_first_of(" (", first) - first));
    at = end + 1;
  }
  EXPECT_EQ(read, (std::vector<std::string>{"Document", "P", "P", "H1"})) << tree;
}

// Draws a run of one glyph entry at the current point (no font: only the
// link areas and anchors see it).
void Glyph(FlowToPDFStream& out, Int32 width) {
  const Layout::GlyphEntry g{0, 0, -1, width, 'x', 0};
  out.ShowGlyphs(Layout::GlyphRunView{&g, 1});
}

TEST(FlowToPDFStructureTest, LinksToAnchorsAndAddresses) {
  RefCountedPtr<SDF::SDFDoc> doc = testing_support::NewEmptyPdf();
  PDFDoc pdf(doc);
  UInt32 dropped = 0;
  {
    FlowToPDFStream out(pdf, FlowToPDFStream::PageModeTag{});
    out.BeginPage(8000, 8000);
    out.MoveRelative(400, 400);
    for (const char* target : {"{{REF}}@42", "{{URL}}https://example.test/a", "{{URL}}javascript:alert(1)",
                               "{{URL}}file:///etc/passwd", "{{URL}}mailto:a@example.test"}) {
      out.OnTextSignal(T(target));
      Glyph(out, 400);
      Glyph(out, 200);  // two runs in one link give two areas
      out.OnTextSignal(T("{{URL_END}}"));
    }
    out.EndPage();
    // The anchor comes on the second page: the link is made then, on page 1.
    out.BeginPage(8000, 8000);
    out.MoveRelative(0, 800);
    out.BeginStructure(T("<<#NonStruct::42>>"));
    out.EndPage();
    dropped = out.DroppedLinks();
  }
  SDF::Obj* annots = pdf.GetPage(1).GetSDFObj()->FindObj("Annots")->Resolve();
  ASSERT_EQ(annots->Size(), 6u);
  EXPECT_EQ(dropped, 4u);
  std::vector<std::string> kinds;
  for (UInt32 i = 0; i < annots->Size(); ++i) {
    SDF::Obj* a = annots->GetAt(i)->Resolve()->FindObj("A")->Resolve();
    kinds.push_back(a->FindObj("S")->GetName());
    if (kinds.back() == "GoTo") {
      SDF::Obj* dest = a->FindObj("D")->Resolve();
      EXPECT_EQ(dest->GetAt(0)->Resolve(), pdf.GetPage(2).GetSDFObj()->Resolve());
      EXPECT_EQ(dest->GetAt(3)->GetNumber(), 180);
    }
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"URI", "URI", "URI", "URI", "GoTo", "GoTo"}));
  EXPECT_EQ(pdf.GetPage(2).GetSDFObj()->FindObj("Annots"), nullptr);
  EXPECT_EQ(QpdfCheck(*doc), 0);
}

std::vector<std::string> Titles(SDF::Obj* first) {
  std::vector<std::string> out;
  for (SDF::Obj* item = first; item != nullptr;) {
    item = item->Resolve();
    std::string title = Str(item->FindObj("Title"));
    if (SDF::Obj* child = item->FindObj("First")) {
      title += "[";
      for (const std::string& t : Titles(child)) title += t + ";";
      title += "]";
    }
    out.push_back(title);
    item = item->FindObj("Next");
  }
  return out;
}

TEST(FlowToPDFStructureTest, HeadingAnchorsBuildTheOutline) {
  struct Case {
    std::vector<std::string> markers;
    std::vector<std::string> outline;
  } cases[] = {
      {{"<<#H1::1>>One", "<<#H2::2>>One.a", "<<#H2::3>>One.b", "<<#H1::4>>Two"}, {"One[One.a;One.b;]", "Two"}},
      {{"<<#Figure::5>>Chart"}, {"Bookmarks[Chart;]"}},
      // A level between two recorded ones with none recorded for it goes to the top.
      {{"<<#H1::1>>A", "<<#H3::2>>deep", "<<#H2::3>>mid"}, {"A[deep;]", "mid"}},
      {{"<<#NonStruct::6>>", "<<#H1::6>>later"}, {}},
  };
  for (const Case& c : cases) {
    RefCountedPtr<SDF::SDFDoc> doc = testing_support::NewEmptyPdf();
    PDFDoc pdf(doc);
    {
      FlowToPDFStream out(pdf, FlowToPDFStream::PageModeTag{});
      out.BeginPage(8000, 8000);
      for (const std::string& m : c.markers) {
        out.BeginStructure(T(m));
        out.MoveRelative(0, 400);
      }
      out.EndPage();
      out.EndDocument();
    }
    SDF::Obj* outlines = pdf.GetRoot()->FindObj("Outlines");
    if (c.outline.empty()) {
      EXPECT_EQ(outlines, nullptr);
      continue;
    }
    ASSERT_NE(outlines, nullptr);
    EXPECT_EQ(Titles(outlines->Resolve()->FindObj("First")), c.outline);
    EXPECT_EQ(QpdfCheck(*doc), 0);
  }
}

// A bookmark's view starts at its heading's first run, not where the marker
// happened to be met; an anchor with no run after it on its page keeps the
// point where it was met.
TEST(FlowToPDFStructureTest, AnAnchorTakesThePlaceOfItsFirstRun) {
  RefCountedPtr<SDF::SDFDoc> doc = testing_support::NewEmptyPdf();
  PDFDoc pdf(doc);
  {
    FlowToPDFStream out(pdf, FlowToPDFStream::PageModeTag{});
    out.BeginPage(8000, 8000);
    out.MoveRelative(2000, 1200);  // left over from earlier content
    out.BeginStructure(T("<<#H1::1>>Heading"));
    out.MoveRelative(-1600, 2000);
    Glyph(out, 400);
    out.MoveRelative(0, 400);
    out.BeginStructure(T("<<#H1::2>>Last"));
    out.EndPage();
    out.EndDocument();
  }
  SDF::Obj* outlines = pdf.GetRoot()->FindObj("Outlines");
  ASSERT_NE(outlines, nullptr);
  std::vector<std::pair<double, double>> views;
  for (SDF::Obj* item = outlines->Resolve()->FindObj("First"); item != nullptr; item = item->Resolve()->FindObj("Next")) {
    SDF::Obj* dest = item->Resolve()->FindObj("A")->Resolve()->FindObj("D")->Resolve();
    views.emplace_back(dest->GetAt(2)->GetNumber(), dest->GetAt(3)->GetNumber());
  }
  // 40 units a point on a 200-point page: the run is at (10, 120).
  EXPECT_EQ(views, (std::vector<std::pair<double, double>>{{10, 120}, {10, 110}}));
}

// The producer text goes into a one-page document unless the caller turns
// it off; a second page leaves the entry alone.
TEST(FlowToPDFStructureTest, ProducerUnlessTurnedOffAndForOnePage) {
  for (bool ask : {false, true}) {
    RefCountedPtr<SDF::SDFDoc> doc = testing_support::NewEmptyPdf();
    SDF::Obj* info = doc->CreateIndirectDict();
    info->PutNew<SDF::Str>("Producer", "theirs");
    doc->GetTrailer()->Resolve()->Put("Info", info);
    PDFDoc pdf(doc);
    FlowToPDFStream out(pdf, FlowToPDFStream::PageModeTag{});
    if (!ask) out.SetWriteProducer(false);
    out.OnTextSignal(T("{{version}}3.1"));
    out.BeginPage(800, 800);
    out.EndPage();
    SDF::Obj* producer = info->Resolve()->FindObj("Producer");
    const std::string text = Str(producer);
    EXPECT_EQ(text, ask ? out.ProducerText() : std::string("theirs"));
    if (ask) {
      EXPECT_EQ(text, std::string("Vornial built-in office converter, V") + Common::GetVersionText() +
                          ", layout engine V3.1\n");
    }
    // A second page leaves the entry alone.
    info->Resolve()->PutNew<SDF::Str>("Producer", "again");
    out.BeginPage(800, 800);
    out.EndPage();
    SDF::Obj* after = info->Resolve()->FindObj("Producer");
    EXPECT_EQ(Str(after), "again");
  }
}

TEST(StructureMarkerTest, NodeOfMarker) {
  struct Case {
    const char* text;
    const char* tag;
    const char* alt;
    const char* attr;
    Int32 col_span, row_span;
  } cases[] = {
      {"<<Figure::Chart of sales>>", "Figure", "Chart of sales", "", 0, 0},
      {"<<TD::[1,2]>>{cs:2,rs:3}", "TD", "[1,2]", "", 2, 3},
      {"<<TH::[0,0]>>{ rs: 4 , cs:1 }", "TH", "[0,0]", "", 1, 4},
      // Spans that are no positive whole numbers are not read.
      {"<<TD::[1,2]>>{cs:x,rs:-1}", "TD", "[1,2]", "", 0, 0},
      {"<<TD::[1,2]>>{cs:2,width,rs:3}", "TD", "[1,2]", "", 2, 0},
      {"<<NonStruct::12>>aside", "NonStruct", "12", "aside", 0, 0},
      {"<<Link::7>>", "Link", "7", "", 0, 0},
      // A paragraph's or heading's name is its serial, not a text.
      {"<<P::1234>>", "P", "", "", 0, 0},
      {"<<#H2::17>> Intro", "H2", "", " Intro", 0, 0},
      {"<<Hx::17>>", "Hx", "17", "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Struct::FlowStructNode n = FlowNodeOfMarker(ParseStructureMarker(StringRef(c.text)));
    EXPECT_EQ(n.tag, c.tag);
    EXPECT_EQ(n.alt_text, c.alt);
    EXPECT_EQ(n.attr_text, c.attr);
    EXPECT_EQ(n.col_span, c.col_span);
    EXPECT_EQ(n.row_span, c.row_span);
  }
}

// The elements of a page carry what their markers say: a figure's
// alternate text, a cell's spans, a non-structural node's properties and a
// link's identifier in the IDTree.
TEST(FlowToPDFStructureTest, ElementsTakeAlternateTextSpansPropertiesAndIdentifiers) {
  RefCountedPtr<SDF::SDFDoc> doc = testing_support::NewEmptyPdf();
  PDFDoc pdf(doc);
  {
    FlowToPDFStream out(pdf, FlowToPDFStream::PageModeTag{});
    out.BeginPage(8000, 8000);
    out.SetFillColor(0xFF000000u);
    const char* markers[] = {"<<Figure::Chart of sales>>", "<<P::1234>>", "<<NonStruct::12>>aside"};
    for (const char* m : markers) {
      out.BeginStructure(T(m));
      out.Rect(0, 0, 100, 100);
      out.SetFillColor(0xFF0000FFu);
      out.EndStructure(T(m));
    }
    out.BeginStructure(T("<<Table::T1>>"));
    out.BeginStructure(T("<<TR::0>>"));
    out.BeginStructure(T("<<TD::[0,0]>>{cs:2,rs:3}"));
    out.Rect(0, 0, 100, 100);
    out.SetFillColor(0xFF000000u);
    out.EndStructure(T("<<TD::[0,0]>>"));
    out.EndStructure(T("<<TR::0>>"));
    out.EndStructure(T("<<Table::T1>>"));
    out.MoveRelative(400, 400);
    for (int serial : {7, 7}) {  // a second link of the same serial keeps the first's identifier
      const std::string link = "<<Link::" + std::to_string(serial) + ">>";
      out.BeginStructure(T(link));
      out.OnTextSignal(T("{{URL}}https://example.test/a"));
      Glyph(out, 400);
      Glyph(out, 200);
      out.OnTextSignal(T("{{URL_END}}"));
      out.EndStructure(T(link));
    }
    out.EndPage();
  }
  SDF::Obj* root = pdf.GetRoot()->FindObj("StructTreeRoot")->Resolve();
  SDF::Obj* kids = root->FindObj("K")->Resolve()->GetAt(0)->Resolve()->FindObj("K")->Resolve();
  ASSERT_EQ(kids->Size(), 6u);
  auto elem = [&](UInt32 i) { return kids->GetAt(i)->Resolve(); };
  EXPECT_STREQ(elem(0)->FindObj("S")->GetName(), "Figure");
  EXPECT_EQ(Str(elem(0)->FindObj("Alt")), "Chart of sales");
  EXPECT_EQ(elem(1)->FindObj("Alt"), nullptr);  // a paragraph's serial is no alternate text
  SDF::Obj* props = elem(2)->FindObj("A");
  ASSERT_NE(props, nullptr);
  EXPECT_STREQ(props->FindObj("O")->GetName(), "UserProperties");
  SDF::Obj* p = props->FindObj("P");
  ASSERT_EQ(p->Size(), 2u);
  EXPECT_EQ(Str(p->GetAt(0)->FindObj("V")), "12");
  EXPECT_EQ(Str(p->GetAt(1)->FindObj("V")), "aside");
  SDF::Obj* cell = elem(3)->FindObj("K")->Resolve()->GetAt(0)->Resolve()->FindObj("K")->Resolve()->GetAt(0)->Resolve();
  EXPECT_STREQ(cell->FindObj("S")->GetName(), "TD");
  SDF::Obj* spans = cell->FindObj("A");
  ASSERT_NE(spans, nullptr);
  EXPECT_STREQ(spans->FindObj("O")->GetName(), "Table");
  EXPECT_EQ(spans->FindObj("ColSpan")->GetNumber(), 2);
  EXPECT_EQ(spans->FindObj("RowSpan")->GetNumber(), 3);
  EXPECT_EQ(Str(elem(4)->FindObj("ID")), "Link7");
  EXPECT_EQ(elem(5)->FindObj("ID"), nullptr);
  SDF::Obj* names = root->FindObj("IDTree")->Resolve()->FindObj("Names");
  ASSERT_EQ(names->Size(), 2u);
  EXPECT_EQ(Str(names->GetAt(0)), "Link7");
  EXPECT_EQ(names->GetAt(1)->Resolve(), elem(4));
  EXPECT_EQ(QpdfCheck(*doc), 0);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
