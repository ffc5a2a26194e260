/*
 * Copies pages of a small tagged document into another one and checks what becomes of their
 * structure elements. Source() and DestObjects() give the object texts from which MakeDoc builds
 * the two documents, and Import() runs the steps in the order they need: register the pages,
 * select the root's kids, collect what to skip, copy, attach. All copies go through one cloner, so
 * a reference from an element to its page leads to the copied page. The tests then read the
 * destination's tree and maps for clashing names, equal names, absent structure and loops.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "PDF/Struct/PageStructureProcessor.h"
#include "PDFTestDocs.h"
#include "SDF/ImportObjCloners.h"
#include "SDF/NNTreeIterator.h"
#include "SDF/Objects.h"
#include "SDF/SDFDocImpl.h"
#include "support/SoftReports.h"

using namespace zel;
using namespace zel::PDF;
using zel::PDF::Struct::PageStructureProcessor;
using zel::PDF::test::MakeDoc;

namespace {

// Source: page 10 holds heading 32 (class Emph, role Heading -> H1, ID
// "h1") under section 30; page 11 holds paragraph 33 under division 31 and
// the marked content of 34 (a second kid of 30).
std::map<int, std::string> Source() {
  std::map<int, std::string> o;
  o[1] = "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 20 0 R >>";
  o[2] = "<< /Type /Pages /Kids [10 0 R 11 0 R] /Count 2 >>";
  o[10] = "<< /Type /Page /Parent 2 0 R /StructParents 0 /MediaBox [0 0 10 10] >>";
  o[11] = "<< /Type /Page /Parent 2 0 R /StructParents 1 /MediaBox [0 0 10 10] >>";
  o[20] = "<< /Type /StructTreeRoot /K [30 0 R 31 0 R] /ParentTree 21 0 R /ClassMap << /Emph << /O /Layout >> >>"
          " /RoleMap << /Heading /H1 >> /IDTree 22 0 R >>";
  // Keyed by the pages' StructParents: 0 leads from page 10 to heading 32, 1 from page 11 to 33
  // and 34. The place in each array is the number of the marked content, so item 1 of page 11
  // belongs to 34.
  o[21] = "<< /Nums [0 [32 0 R] 1 [33 0 R 34 0 R]] >>";
  o[22] = "<< /Names [(h1) 32 0 R] >>";
  o[30] = "<< /Type /StructElem /S /Sect /P 20 0 R /K [32 0 R 34 0 R] >>";
  o[31] = "<< /Type /StructElem /S /Div /P 20 0 R /K [33 0 R] >>";
  // Carries all three names that can clash: the class, the role and the ID.
  o[32] = "<< /Type /StructElem /S /Heading /P 30 0 R /Pg 10 0 R /K [0] /C /Emph /ID (h1) >>";
  o[33] = "<< /Type /StructElem /S /P /P 31 0 R /Pg 11 0 R /K 0 >>";
  // Has no Pg of its own; only the marked-content reference says that it lies on page 11.
  o[34] = "<< /Type /StructElem /S /P /P 30 0 R /K [<< /Type /MCR /Pg 11 0 R /MCID 1 >>] >>";
  return o;
}

// Destination with a structure of its own that clashes on every name.
std::map<int, std::string> DestObjects(const std::string& role = "/P") {
  std::map<int, std::string> o;
  // Suspects is set so that a test can see whether the import drops it.
  o[1] = "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 20 0 R /MarkInfo << /Marked true /Suspects true >> >>";
  o[2] = "<< /Type /Pages /Kids [] /Count 0 >>";
  // K is a single reference, not an array, so adding a kid has to turn it into one. The next key
  // is 5 although the tree is empty: new keys must follow this entry and not the tree's contents.
  o[20] = "<< /Type /StructTreeRoot /K 30 0 R /ParentTreeNextKey 5 /ParentTree << /Nums [] >>"
          " /ClassMap << /Emph << /O /List >> >> /RoleMap << /Heading " + role + " >> /IDTree 22 0 R >>";
  o[22] = "<< /Names [(h1) 30 0 R] >>";
  // Uses the same object number, class, role and ID as elements of the source, so a mix-up with a
  // copy would show.
  o[30] = "<< /Type /StructElem /S /Heading /P 20 0 R /C /Emph /ID (h1) >>";
  return o;
}

// pages holds the copies in the order asked for. root is null when the destination's catalog has
// no structure root after the import.
struct Imported {
  std::vector<SDF::Obj*> pages;
  SDF::Obj* root = nullptr;
};

// The import's structure steps around one object copy, as page import runs them.
Imported Import(PDFDoc& src, PDFDoc& dest, const std::vector<UInt32>& page_nums, Int32 insert_pos) {
  SDF::SDFDoc& s = src.GetSDFDoc();
  PageStructureProcessor p(s);
  std::vector<SDF::Obj*> list;
  // skip_map leaves out single values of one dictionary, skip leaves out an object wherever it is
  // met.
  SDF::ImportObjClonerMap::SkipMap skip_map;
  std::set<const SDF::Obj*> skip;
  for (UInt32 n : page_nums) {
    SDF::Obj* page = s.GetObj(n);
    list.push_back(page);
    // Parent would pull in the source's page tree with its other pages, and StructParents is a key
    // into the source's parent tree that means nothing in the destination.
    for (const char* key : {"Parent", "StructParents"})
      if (SDF::Obj* v = page->FindObj(key)) skip_map[page->Resolve(true)].insert(v);
    p.RegisterPage(page);
  }
  // Comes after the loop, because which kids are kept depends on the whole set of registered
  // pages.
  p.SelectRootKids();
  // Source() has just these two pages. The one not asked for must be skipped, or an element's Pg
  // would bring it along.
  for (UInt32 n : {10u, 11u})
    if (std::find(page_nums.begin(), page_nums.end(), n) == page_nums.end()) skip.insert(s.GetObj(n));
  p.AddSkips(skip);
  SDF::ImportObjClonerMap cloner(dest.GetSDFDoc().GetImpl());
  // The cloner gets the addresses of both sets, so they have to stay alive until DetachSkip().
  cloner.AttachSkip(&skip_map, &skip);
  Imported out;
  SDF::SDFDocImpl& d = dest.GetSDFDoc().GetImpl();
  SDF::ImportObjHelper(out.pages, d, list, cloner, &s);
  // kids is not used again: the attaching step receives the cloner instead. The class copies are
  // handed over in the order of GetClassValueList().
  std::vector<SDF::Obj*> kids, classes;
  SDF::ImportObjHelper(kids, d, p.GetRootKidList(), cloner, &s);
  SDF::ImportObjHelper(classes, d, p.GetClassValueList(), cloner, &s);
  cloner.DetachSkip();
  p.AttachToDestination(dest.GetSDFDoc(), cloner, insert_pos, classes);
  out.root = dest.GetRoot()->FindObj("StructTreeRoot");
  return out;
}

// Gives an empty string for a null object, a missing key or a value that is no name, so a failed
// expectation shows as a mismatch and not as a crash.
std::string NameOf(SDF::Obj* obj, const char* key) {
  SDF::Obj* v = obj ? obj->FindObj(key) : nullptr;
  return v && v->IsName() ? v->GetName() : "";
}

// The element whose P chain is followed from a kid of the root.
SDF::Obj* Kid(SDF::Obj* element, UInt32 i) {
  // The element must have a K. A single kid may stand there without an array, and then i is
  // ignored.
  SDF::Obj* k = element->FindObj("K");
  return k->IsArray() ? k->GetAt(i) : k;
}

}  // namespace

TEST(StructImport, ClashingClassRoleAndIdArriveRenamed) {
  PDFDoc src = MakeDoc(Source());
  PDFDoc dest = MakeDoc(DestObjects());
  // The position is the largest Int32, far beyond the one existing kid, so the import goes to the
  // end.
  Imported r = Import(src, dest, {10}, 2147483647);
  ASSERT_NE(r.root, nullptr);
  // One top-level element reaches the page: it is attached directly, last.
  SDF::Obj* k = r.root->FindObj("K");
  ASSERT_TRUE(k->IsArray());
  ASSERT_EQ(k->Size(), 2u);
  EXPECT_EQ(k->GetAt(0)->GetObjNum(), 30u);
  SDF::Obj* sect = k->GetAt(1);
  EXPECT_EQ(NameOf(sect, "S"), "Sect");
  EXPECT_EQ(sect->FindObj("P"), r.root);
  // 34 lies on the page left behind: the copy keeps only the heading.
  ASSERT_EQ(sect->FindObj("K")->Size(), 1u);
  SDF::Obj* heading = Kid(sect, 0);
  EXPECT_EQ(heading->FindObj("P"), sect);
  // Emph and Heading are taken in the destination with other meanings, so the copy gets new names
  // and its own entries must follow them.
  EXPECT_EQ(NameOf(heading, "C"), "Emph_1");
  EXPECT_EQ(NameOf(heading, "S"), "Heading_1");
  EXPECT_EQ(heading->FindObj("Pg"), r.pages[0]);

  SDF::Obj* class_map = r.root->FindObj("ClassMap");
  EXPECT_EQ(NameOf(class_map->FindObj("Emph"), "O"), "List");
  EXPECT_EQ(NameOf(class_map->FindObj("Emph_1"), "O"), "Layout");
  SDF::Obj* role_map = r.root->FindObj("RoleMap");
  // Only the key is renamed: the destination keeps Heading -> P, and the source's meaning H1
  // arrives under Heading_1.
  EXPECT_EQ(NameOf(role_map, "Heading"), "P");
  EXPECT_EQ(NameOf(role_map, "Heading_1"), "H1");
  // The destination's own element is unchanged.
  SDF::Obj* own = dest.GetSDFDoc().GetObj(30);
  EXPECT_EQ(NameOf(own, "C"), "Emph");
  EXPECT_EQ(NameOf(own, "S"), "Heading");

  SDF::Obj* ids = r.root->FindObj("IDTree");
  // The key is compared as bytes; 4 is the length of "h1_1".
  EXPECT_EQ(SDF::NNTreeIterator(ids, reinterpret_cast<const Byte*>("h1_1"), 4).Value(), heading);
  EXPECT_EQ(heading->FindObj("ID")->GetAsPDFText(), "h1_1");

  // Keys continue at ParentTreeNextKey 5.
  EXPECT_EQ(r.pages[0]->FindObj("StructParents")->GetNumber(), 5);
  // One page took key 5, so 6 is the next free one.
  EXPECT_EQ(r.root->FindObj("ParentTreeNextKey")->GetNumber(), 6);
  SDF::Obj* entry = SDF::NNTreeIterator(r.root->FindObj("ParentTree"), 5).Value();
  ASSERT_TRUE(entry->IsArray());
  // The heading's marked content has number 0, so it must stand at place 0 of the page's array.
  EXPECT_EQ(entry->GetAt(0), heading);

  SDF::Obj* mark_info = dest.GetRoot()->FindObj("MarkInfo");
  EXPECT_TRUE(mark_info->FindObj("Marked")->GetBool());
  EXPECT_EQ(mark_info->FindObj("Suspects"), nullptr);
  // Nothing pulled the page left behind or the source's root along.
  int pages = 0, roots = 0;
  SDF::SDFDoc& d = dest.GetSDFDoc();
  // Walks all objects by number, so a stray copy is found even if nothing refers to it. The
  // destination began with no page and one root, which leaves one of each.
  for (UInt32 i = 1; i < d.GetImpl().GetXRef().size(); ++i) {
    SDF::Obj* obj = d.GetObj(i);
    if (!obj || obj->IsFree() || !obj->IsDict()) continue;
    pages += NameOf(obj, "Type") == "Page";
    roots += NameOf(obj, "Type") == "StructTreeRoot";
  }
  EXPECT_EQ(pages, 1);
  EXPECT_EQ(roots, 1);
}

TEST(StructImport, SameRoleIsReusedAndTwoTopElementsShareADocument) {
  PDFDoc src = MakeDoc(Source());
  PDFDoc dest = MakeDoc(DestObjects("/H1"));
  // Position 1 stands for the front, ahead of the destination's own element.
  Imported r = Import(src, dest, {10, 11}, 1);
  SDF::Obj* k = r.root->FindObj("K");
  ASSERT_EQ(k->Size(), 2u);
  // At the front: the new Document element holds both kept kids.
  SDF::Obj* document = k->GetAt(0);
  EXPECT_EQ(NameOf(document, "S"), "Document");
  EXPECT_EQ(document->FindObj("P"), r.root);
  ASSERT_EQ(document->FindObj("K")->Size(), 2u);
  EXPECT_EQ(NameOf(Kid(document, 0), "S"), "Sect");
  EXPECT_EQ(NameOf(Kid(document, 1), "S"), "Div");
  // In the source its P was the root; it has to follow the element to its new parent.
  EXPECT_EQ(Kid(document, 1)->FindObj("P"), document);
  // Both pages imported: 34 stays.
  EXPECT_EQ(Kid(document, 0)->FindObj("K")->Size(), 2u);
  EXPECT_EQ(NameOf(Kid(Kid(document, 0), 0), "S"), "Heading");
  // Heading means H1 on both sides, so no second entry is added.
  EXPECT_EQ(r.root->FindObj("RoleMap")->Size(), 1u);
  EXPECT_EQ(r.pages[0]->FindObj("StructParents")->GetNumber(), 5);
  EXPECT_EQ(r.pages[1]->FindObj("StructParents")->GetNumber(), 6);
  // Two pages took 5 and 6, in the order they were registered.
  EXPECT_EQ(r.root->FindObj("ParentTreeNextKey")->GetNumber(), 7);
}

TEST(StructImport, NothingIsAddedWithoutKeptElements) {
  struct Case {
    const char* what;
    std::map<int, std::string> source;
  } cases[] = {{"no structure root", Source()}, {"no parent tree entry", Source()}};
  // The page still has its StructParents, but the catalog names no structure root in which to look
  // it up.
  cases[0].source[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  // The opposite case: the structure is there, but without StructParents nothing leads from the
  // page to its elements.
  cases[1].source[10] = "<< /Type /Page /Parent 2 0 R >>";
  for (Case& c : cases) {
    PDFDoc src = MakeDoc(c.source);
    auto d = DestObjects();
    // This catalog names no structure root, so any root found afterwards was made by the import.
    // Suspects must survive, as no structure was added.
    d[1] = "<< /Type /Catalog /Pages 2 0 R /MarkInfo << /Suspects true >> >>";
    PDFDoc dest = MakeDoc(d);
    Imported r = Import(src, dest, {10}, 2);
    EXPECT_EQ(r.root, nullptr) << c.what;
    EXPECT_NE(dest.GetRoot()->FindObj("MarkInfo")->FindObj("Suspects"), nullptr) << c.what;
  }
}

TEST(StructImport, LoopsInTheSourceTreeEnd) {
  // K cycles (30 <-> 32), a P loop without Pg, and a role-map loop.
  auto o = Source();
  o[20] = "<< /Type /StructTreeRoot /K [30 0 R] /ParentTree 21 0 R /RoleMap << /Heading /Title /Title /Heading >> >>";
  // 30 and 32 are each other's parent, and 30 is also its own kid, so a walk up never reaches root
  // 20 and a walk down never ends by itself.
  o[30] = "<< /Type /StructElem /S /Sect /P 32 0 R /K [32 0 R 30 0 R] >>";
  o[32] = "<< /Type /StructElem /S /Heading /P 30 0 R /K [0 30 0 R] >>";
  PDFDoc src = MakeDoc(o);
  PDFDoc dest = MakeDoc(DestObjects());
  // Has to exist before the import runs, to catch what is reported during it.
  testing_support::SoftReports reports;
  // That this call returns at all is the main check. The number of reports is left open above one,
  // since several loops are present.
  Imported r = Import(src, dest, {10}, 2);
  EXPECT_GE(reports.CountContaining("loops"), 1u);
  // The heading has its item but no page on its P chain: the item goes,
  // the heading and its section still come (the page's list names it).
  ASSERT_NE(r.root, nullptr);
}
