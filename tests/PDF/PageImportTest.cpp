/*
 * Checks how pages are copied from one document into another: what comes along, what is pointed at
 * the copies instead, and what stays behind. A typical test writes source and destination as maps
 * from object number to object text, builds both with MakeDoc, runs Import and then inspects the
 * destination's objects. Import returns the new pages in the order of the given numbers, and they
 * carry no /Parent yet. Soft reports are seen only if the recorder exists before the import
 * starts. Two tests go past Import, one to the annotation repair by itself and one to appending a
 * page.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "PDF/PageImport.h"
#include "PDFTestDocs.h"
#include "SDF/ImportObjCloners.h"
#include "SDF/NNTreeIterator.h"
#include "SDF/Objects.h"
#include "SDF/SDFDocImpl.h"
#include "support/SoftReports.h"
#include "support/Thrown.h"

using namespace zel;
using namespace zel::PDF;
using zel::PDF::test::MakeDoc;
using zel::testing_support::ThrownMessage;

namespace {

// `num` is an object number from the test's map, not a page index.
SDF::Obj* Get(PDFDoc& doc, UInt32 num) { return doc.GetSDFDoc().GetObj(num); }

// A null object, an absent key and a value that is no name all give an empty string, so a
// comparison fails cleanly where a dereference would crash.
std::string NameOf(SDF::Obj* obj, const char* key) {
  SDF::Obj* v = obj ? obj->FindObj(key) : nullptr;
  return v && v->IsName() ? v->GetName() : "";
}

// The last argument is the largest Int32. As an insert position it places copied bookmarks after
// the existing ones, as the bookmark test shows.
std::vector<SDF::Obj*> Import(PDFDoc& src, PDFDoc& dest, const std::vector<UInt32>& nums, UInt32 flags = 0) {
  std::vector<SDF::Obj*> pages;
  for (UInt32 n : nums) pages.push_back(Get(src, n));
  return IMPL_ZEL_PDFDocImportPages(dest.GetSDFDoc(), pages, flags, 2147483647);
}

// Objects of `doc` whose Type is `type`.
int CountOfType(PDFDoc& doc, const char* type) {
  int count = 0;
  SDF::SDFDoc& d = doc.GetSDFDoc();
  // Starts at 1 because entry 0 of a PDF cross-reference table heads the free list. The walk
  // covers the whole table, not what the catalog reaches, so a page or font that was dragged in
  // without being linked anywhere is counted too.
  for (UInt32 i = 1; i < d.GetImpl().GetXRef().size(); ++i) {
    SDF::Obj* obj = d.GetObj(i);
    if (obj && !obj->IsFree() && obj->IsDict() && NameOf(obj, "Type") == type) ++count;
  }
  return count;
}

// The page tree stays empty during an import, since the copies are handed back and not attached.
std::map<int, std::string> EmptyDest() {
  return {{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [] /Count 0 >>"}};
}

// Pages 10 and 11 share the font 40 and inherit MediaBox, Resources and
// Rotate from the root; page 10 has its own CropBox, keys outside the page
// keys, additional actions, and a link to each page.
std::map<int, std::string> Source() {
  std::map<int, std::string> o;
  o[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  o[2] = "<< /Type /Pages /Kids [10 0 R 11 0 R] /Count 2 /MediaBox [0 0 200 100] /Rotate 90"
         " /Resources 30 0 R >>";
  o[10] = "<< /Type /Page /Parent 2 0 R /CropBox [1 1 50 50] /StructParents 4 /B [] /ID (x) /Foo 1"
          " /Thumb 31 0 R /AA << /O << /S /GoTo /D [11 0 R /Fit] >> /C << /S /JavaScript /JS (1) >> >>"
          " /Annots [20 0 R 21 0 R] >>";
  o[11] = "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F 40 0 R >> >> >>";
  o[20] = "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /Dest [10 0 R /XYZ 10 20 null] /P 10 0 R >>";
  // Reaches page 11 through an action, where annotation 20 uses a plain /Dest, so both forms of
  // link are covered.
  o[21] = "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /A << /S /GoTo /D [11 0 R /Fit] >> /P 10 0 R >>";
  o[30] = "<< /Font << /F 40 0 R >> >>";
  o[31] = "<< /Length 0 >>\nstream\n\nendstream";
  o[40] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  return o;
}

}  // namespace

TEST(PageImport, EmptyListAndSameDocument) {
  PDFDoc src = MakeDoc(Source());
  PDFDoc dest = MakeDoc(EmptyDest());
  // An import of no pages must not add a single object, not even a helper one, and the table size
  // shows it.
  const size_t before = dest.GetSDFDoc().GetImpl().GetXRef().size();
  EXPECT_TRUE(IMPL_ZEL_PDFDocImportPages(dest.GetSDFDoc(), {}, 0, 1).empty());
  EXPECT_EQ(dest.GetSDFDoc().GetImpl().GetXRef().size(), before);
  EXPECT_EQ(ThrownMessage([&] { Import(src, src, {10}); }), "Same doc");
  // Lives on the stack and has no object number, so it cannot stand for a page of a document. One
  // such entry makes the whole call fail, although the page before it is valid.
  SDF::Dict direct;
  EXPECT_EQ(ThrownMessage([&] { IMPL_ZEL_PDFDocImportPages(dest.GetSDFDoc(), {Get(src, 10), &direct}, 0, 1); }),
            "Page dictionary must be indirect object");
}

TEST(PageImport, PagesComeWithInheritedAttributesAndOnlyTheirOwnKeys) {
  PDFDoc src = MakeDoc(Source());
  PDFDoc dest = MakeDoc(EmptyDest());
  std::vector<SDF::Obj*> made = Import(src, dest, {10});
  ASSERT_EQ(made.size(), 1u);
  SDF::Obj* page = made[0];
  // The copy belongs to the destination. A result still owned by the source would become invalid
  // together with it.
  EXPECT_EQ(page->GetDoc(), &dest.GetSDFDoc());
  // Inherited values arrive as objects of their own, the number too.
  SDF::Obj* rotate = page->FindObj("Rotate");
  ASSERT_NE(rotate, nullptr);
  EXPECT_TRUE(rotate->IsIndirect());
  EXPECT_EQ(rotate->GetNumber(), 90);
  // Element 2 is the right edge, 200, taken from the root's MediaBox because page 10 has none.
  EXPECT_EQ(page->FindObj("MediaBox")->GetAt(2)->GetNumber(), 200);
  ASSERT_NE(page->FindObj("Resources"), nullptr);
  EXPECT_EQ(page->FindObj("CropBox")->GetAt(2)->GetNumber(), 50);
  // /Parent would lead back into the source's tree, and the page gets a new one when it is
  // inserted. This source has no structure tree, so a copied /StructParents would be a key into
  // nothing.
  for (const char* key : {"Parent", "StructParents", "B", "ID", "Foo"}) EXPECT_EQ(page->FindObj(key), nullptr) << key;
  EXPECT_NE(page->FindObj("Thumb"), nullptr);
  // The go-to additional action stays behind, the script comes.
  SDF::Obj* aa = page->FindObj("AA");
  EXPECT_EQ(aa->FindObj("O"), nullptr);
  EXPECT_NE(aa->FindObj("C"), nullptr);
  // The page mark is on every new page.
  EXPECT_NE(page->FindObj(kPageImportMark), nullptr);
  // No page left behind came along, whatever referred to it.
  EXPECT_EQ(CountOfType(dest, "Page"), 1);
}

TEST(PageImport, SharedObjectsOnceAndLinksRebuilt) {
  PDFDoc src = MakeDoc(Source());
  PDFDoc dest = MakeDoc(EmptyDest());
  std::vector<SDF::Obj*> made = Import(src, dest, {10, 11});
  ASSERT_EQ(made.size(), 2u);
  // Page 10 reaches font 40 through the inherited resources and page 11 through its own. Pages
  // imported in one call share their copies, so there is one font object and both paths end at the
  // same pointer.
  EXPECT_EQ(CountOfType(dest, "Font"), 1);
  EXPECT_EQ(made[0]->FindObj("Resources")->FindObj("Font")->FindObj("F"),
            made[1]->FindObj("Resources")->FindObj("Font")->FindObj("F"));
  SDF::Obj* annots = made[0]->FindObj("Annots");
  ASSERT_EQ(annots->Size(), 2u);
  // [page /XYZ 10 20 null] becomes the same view of the copy.
  SDF::Obj* dest0 = annots->GetAt(0)->FindObj("Dest");
  ASSERT_NE(dest0, nullptr);
  EXPECT_EQ(dest0->GetAt(0), made[0]);
  EXPECT_STREQ(dest0->GetAt(1)->GetName(), "XYZ");
  // Index 3 is the third value of the view, 20. The page sits at index 0 and the view name at
  // index 1.
  EXPECT_EQ(dest0->GetAt(3)->GetNumber(), 20);
  EXPECT_TRUE(dest0->GetAt(4)->IsNull());
  // The go-to action's target is copied too: the link now has a Dest to it.
  EXPECT_EQ(annots->GetAt(1)->FindObj("A"), nullptr);
  EXPECT_EQ(annots->GetAt(1)->FindObj("Dest")->GetAt(0), made[1]);
  // /P has to follow the copy as well, otherwise the annotation would name a page of the other
  // document.
  EXPECT_EQ(annots->GetAt(0)->FindObj("P"), made[0]);

  // Imported alone, page 10's link to page 11 is dropped, not followed.
  PDFDoc alone = MakeDoc(EmptyDest());
  std::vector<SDF::Obj*> one = Import(src, alone, {10});
  // The annotation keeps its place at index 1 and loses both ways of naming a target, so the array
  // still has two entries.
  EXPECT_EQ(one[0]->FindObj("Annots")->GetAt(1)->FindObj("Dest"), nullptr);
  EXPECT_EQ(one[0]->FindObj("Annots")->GetAt(1)->FindObj("A"), nullptr);
}

TEST(PageImport, OptionalContentOfPagesLeftBehindIsDroppedAndOffStaysOff) {
  // Group 50 is used by page 10, 51 only by page 11, 52 by page 10 and OFF.
  std::map<int, std::string> o;
  // Group 52 is listed in /OFF and also used by page 10, so it is copied and its hidden state has
  // to survive the move.
  o[1] = "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [50 0 R 51 0 R 52 0 R]"
         " /D << /Order [50 0 R 51 0 R 52 0 R] /OFF [52 0 R] >> >> >>";
  o[2] = "<< /Type /Pages /Kids [10 0 R 11 0 R] /Count 2 >>";
  o[10] = "<< /Type /Page /Parent 2 0 R /Resources << /Properties << /A 50 0 R /C 52 0 R >> >> >>";
  o[11] = "<< /Type /Page /Parent 2 0 R /Resources << /Properties << /B 51 0 R >> >> >>";
  // The names carry the source numbers, because the copies get new object numbers and can be told
  // apart only by name.
  for (int i = 50; i <= 52; ++i) o[i] = "<< /Type /OCG /Name (g" + std::to_string(i) + ") >>";
  struct Case {
    // Goes into the destination's /OCProperties after the empty /OCGs, so an empty string means no
    // /D at all. With groups on by default the exceptions belong in /OFF. With /BaseState /OFF the
    // visible group has to be listed in /ON, and g52 is off simply by not being there.
    const char* dest_config;
    const char* on_list;   // where the used group goes
    const char* off_list;  // where the OFF group goes
  } cases[] = {
      {"", "", "OFF"},
      {"/D << /BaseState /ON >>", "", "OFF"},
      {"/D << /BaseState /OFF >>", "ON", ""},
      // An OFF entry that is not an array counts as absent and is replaced.
      {"/D << /OFF /NotAList >>", "", "OFF"},
  };
  for (const Case& c : cases) {
    PDFDoc src = MakeDoc(o);
    auto d = EmptyDest();
    d[1] = std::string("<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [] ") + c.dest_config + " >> >>";
    PDFDoc dest = MakeDoc(d);
    Import(src, dest, {10});
    SDF::Obj* props = dest.GetRoot()->FindObj("OCProperties");
    SDF::Obj* ocgs = props->FindObj("OCGs");
    // Two of the three groups arrive: 51 is used by page 11 alone, which is not imported.
    ASSERT_EQ(ocgs->Size(), 2u) << c.dest_config;
    EXPECT_EQ(ocgs->GetAt(0)->FindObj("Name")->GetAsPDFText(), "g50");
    EXPECT_EQ(ocgs->GetAt(1)->FindObj("Name")->GetAsPDFText(), "g52");
    EXPECT_EQ(CountOfType(dest, "OCG"), 2) << c.dest_config;
    SDF::Obj* config = props->FindObj("D");
    SDF::Obj* order = config->FindObj("Order");
    // Single groups in Order are dictionaries: both used ones are kept.
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(order->Size(), 2u);
    // Compares pointers, not names, so the list must hold the very object that /OCGs holds. An
    // absent list counts as not holding the group.
    auto holds = [&](const char* list, SDF::Obj* group) {
      SDF::Obj* a = config->FindObj(list);
      if (!a) return false;
      for (UInt32 i = 0; i < a->Size(); ++i)
        if (a->GetAt(i) == group) return true;
      return false;
    };
    // The OFF group is off: in OFF under an ON base, not in ON under an OFF base.
    if (std::string(c.off_list) == "OFF") EXPECT_TRUE(holds("OFF", ocgs->GetAt(1))) << c.dest_config;
    if (std::string(c.on_list) == "ON") {
      EXPECT_TRUE(holds("ON", ocgs->GetAt(0))) << c.dest_config;
      EXPECT_FALSE(holds("ON", ocgs->GetAt(1))) << c.dest_config;
    }
    // Holds for all four configurations, because page 10 shows group 50 and the source does not
    // switch it off.
    EXPECT_FALSE(holds("OFF", ocgs->GetAt(0))) << c.dest_config;
  }
}

TEST(PageImport, SignedFieldArrivesUnsignedAndTheSourceKeepsItsSignature) {
  std::map<int, std::string> o;
  o[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [20 0 R] /SigFlags 3 >> >>";
  o[2] = "<< /Type /Pages /Kids [10 0 R] /Count 1 >>";
  o[10] = "<< /Type /Page /Parent 2 0 R /Annots [20 0 R] >>";
  // Field and widget are one dictionary here, reached both from /Fields and from the page's
  // /Annots.
  o[20] = "<< /Type /Annot /Subtype /Widget /FT /Sig /T (sig) /V 21 0 R /Rect [0 0 1 1] /P 10 0 R >>";
  o[21] = "<< /Type /Sig /Contents <00> >>";
  PDFDoc src = MakeDoc(o);
  auto d = EmptyDest();
  // Starts with /SigFlags 3, so the 0 expected later shows that the flags were reset and not just
  // absent.
  d[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] /SigFlags 3 >> >>";
  PDFDoc dest = MakeDoc(d);
  std::vector<SDF::Obj*> made = Import(src, dest, {10});
  SDF::Obj* widget = made[0]->FindObj("Annots")->GetAt(0);
  // A signature covers the bytes of the file it was made in and could not hold in another one. The
  // field stays usable as an empty signature field.
  EXPECT_EQ(widget->FindObj("V"), nullptr);
  EXPECT_EQ(NameOf(widget, "FT"), "Sig");
  // The signature dictionary must not be left behind as an unreferenced object either.
  EXPECT_EQ(CountOfType(dest, "Sig"), 0);
  EXPECT_EQ(dest.GetRoot()->FindObj("AcroForm")->FindObj("SigFlags")->GetNumber(), 0);
  // The source is untouched.
  EXPECT_NE(Get(src, 20)->FindObj("V"), nullptr);
  // The value is removed from the copy alone, so the signed source keeps its field value and its
  // flags.
  EXPECT_EQ(src.GetRoot()->FindObj("AcroForm")->FindObj("SigFlags")->GetNumber(), 3);
}

TEST(PageImport, WithoutStructureNothingOfTheTreeIsCarried) {
  std::map<int, std::string> o;
  o[1] = "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 3 0 R >>";
  o[2] = "<< /Type /Pages /Kids [10 0 R] /Count 1 >>";
  // Key 0 of the parent tree answers the page's /StructParents 0 with the elements of its marked
  // content.
  o[3] = "<< /Type /StructTreeRoot /K [4 0 R] /ParentTree << /Nums [0 [4 0 R]] >> >>";
  o[4] = "<< /Type /StructElem /S /P /P 3 0 R /Pg 10 0 R /K 0 >>";
  o[10] = "<< /Type /Page /Parent 2 0 R /StructParents 0 >>";
  // Runs the same source twice, with structure and without, so the flag alone accounts for the
  // difference.
  for (UInt32 flags : {0u, UInt32(e_insert_without_structure)}) {
    PDFDoc src = MakeDoc(o);
    PDFDoc dest = MakeDoc(EmptyDest());
    std::vector<SDF::Obj*> made = Import(src, dest, {10}, flags);
    SDF::Obj* root = dest.GetRoot()->FindObj("StructTreeRoot");
    if (flags) {
      EXPECT_EQ(root, nullptr);
      EXPECT_EQ(dest.GetRoot()->FindObj("MarkInfo"), nullptr);
      EXPECT_EQ(CountOfType(dest, "StructElem"), 0);
    } else {
      ASSERT_NE(root, nullptr);
      // The destination had no structure, so its keys start at 0. The number is a new one that
      // happens to equal the old, as the test with a filled parent tree shows, where it becomes 8.
      EXPECT_EQ(made[0]->FindObj("StructParents")->GetNumber(), 0);
    }
  }
}

// ---- The annotation and form repair

namespace {
// Object 20 is at once the form's field and the page's first annotation. The link comes second, so
// a failure on the widget shows whether the loop goes on. Object 30 is an empty stream for widgets
// that need an appearance.
std::map<int, std::string> FormSource(const std::string& widget) {
  std::map<int, std::string> o;
  o[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [20 0 R] >> >>";
  o[2] = "<< /Type /Pages /Kids [10 0 R] /Count 1 >>";
  o[10] = "<< /Type /Page /Parent 2 0 R /Annots [20 0 R 21 0 R] >>";
  o[20] = widget;
  o[21] = "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /Dest [10 0 R /Fit] >>";
  o[30] = "<< /Length 0 >>\nstream\n\nendstream";
  return o;
}
}  // namespace

TEST(FixAnnots, TextFieldImportedTwiceBecomesTwoWidgetsOfOneField) {
  PDFDoc src = MakeDoc(FormSource("<< /Type /Annot /Subtype /Widget /FT /Tx /T (city) /V (Oslo) /DA (/Helv 0 Tf)"
                                  " /Rect [0 0 10 10] /P 10 0 R >>"));
  PDFDoc dest = MakeDoc(EmptyDest());
  std::vector<SDF::Obj*> first = Import(src, dest, {10});
  SDF::Obj* form = dest.GetRoot()->FindObj("AcroForm");
  ASSERT_NE(form, nullptr);
  SDF::Obj* fields = form->FindObj("Fields");
  ASSERT_EQ(fields->Size(), 1u);
  SDF::Obj* city = fields->GetAt(0);
  EXPECT_EQ(city->FindObj("T")->GetAsPDFText(), "city");
  // After the first import field and widget are still a single dictionary, so the page's
  // annotation is the field itself.
  EXPECT_EQ(first[0]->FindObj("Annots")->GetAt(0), city);
  EXPECT_EQ(city->FindObj("P"), first[0]);
  EXPECT_EQ(city->FindObj("V")->GetAsPDFText(), "Oslo");
  EXPECT_EQ(city->FindObj("DA")->GetAsPDFText(), "/Helv 0 Tf");

  // Changes the source between the two imports, which shows whose value wins when the names meet.
  Get(src, 20)->PutNew<SDF::Str>("V", UString::FromUtf8StdString("Bergen"));
  std::vector<SDF::Obj*> second = Import(src, dest, {10});
  // The second "city" has the same name and type and joins the first one. `fields` and `city`
  // remain valid because the existing array and field are changed in place.
  ASSERT_EQ(fields->Size(), 1u);
  SDF::Obj* kids = city->FindObj("Kids");
  ASSERT_NE(kids, nullptr);
  ASSERT_EQ(kids->Size(), 2u);
  // The first widget moved into a kid of its own, on its page.
  EXPECT_EQ(first[0]->FindObj("Annots")->GetAt(0), kids->GetAt(0));
  EXPECT_EQ(second[0]->FindObj("Annots")->GetAt(0), kids->GetAt(1));
  EXPECT_EQ(kids->GetAt(1)->FindObj("Parent"), city);
  EXPECT_EQ(city->FindObj("V")->GetAsPDFText(), "Bergen");
  // The value sits on the field alone and the widgets inherit it. A value of its own on a kid
  // could disagree with the field.
  EXPECT_EQ(kids->GetAt(1)->FindObj("V"), nullptr);
}

TEST(FixAnnots, CheckBoxJoinsRadioGroupWithARenamedOnState) {
  PDFDoc src = MakeDoc(FormSource("<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /AS /Yes /Rect [0 0 1 1]"
                                  " /AP << /N << /Yes 30 0 R /Off 30 0 R >> /D << /Yes 30 0 R /Off 30 0 R >> >> >>"));
  auto d = EmptyDest();
  d[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [20 0 R] >> >>";
  // 49152 is 32768 + 16384, the PDF field flags for a radio group and for no toggling to off. The
  // source's check box has neither flag, yet both are button fields, so they can be joined.
  d[20] = "<< /FT /Btn /T (agree) /Ff 49152 /Kids [21 0 R] >>";
  d[21] = "<< /Type /Annot /Subtype /Widget /Parent 20 0 R /AP << /N << /Yes 30 0 R /Off 30 0 R >> >> >>";
  d[30] = "<< /Length 0 >>\nstream\n\nendstream";
  PDFDoc dest = MakeDoc(d);
  // Has to be constructed before the import, since it records the reports raised while it exists.
  testing_support::SoftReports reports;
  std::vector<SDF::Obj*> made = Import(src, dest, {10});
  SDF::Obj* group = Get(dest, 20);
  ASSERT_EQ(group->FindObj("Kids")->Size(), 2u);
  SDF::Obj* widget = group->FindObj("Kids")->GetAt(1);
  EXPECT_EQ(made[0]->FindObj("Annots")->GetAt(0), widget);
  SDF::Obj* ap = widget->FindObj("AP");
  // The group's first widget already uses Yes as its on state. Two buttons sharing a state name
  // would count as the same choice, so the newcomer's state becomes Yes2.
  EXPECT_NE(ap->FindObj("N")->FindObj("Yes2"), nullptr);
  EXPECT_EQ(ap->FindObj("N")->FindObj("Yes"), nullptr);
  // The down appearance and the state follow, so the button still draws.
  EXPECT_NE(ap->FindObj("D")->FindObj("Yes2"), nullptr);
  // /AS selects an appearance by name. Had it stayed Yes, it would point at an entry that was
  // renamed.
  EXPECT_EQ(NameOf(widget, "AS"), "Yes2");
  // The group keeps its flags; the clash is only reported.
  EXPECT_EQ(group->FindObj("Ff")->GetNumber(), 49152);
  EXPECT_EQ(reports.CountContaining("could not be created"), 0u);
}

TEST(FixAnnots, TypeClashFailsForThatWidgetOnly) {
  PDFDoc src = MakeDoc(FormSource("<< /Type /Annot /Subtype /Widget /FT /Btn /T (name) /Rect [0 0 1 1] >>"));
  auto d = EmptyDest();
  d[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [20 0 R] >> >>";
  // A choice field under the name of the incoming button: the types differ, and the widget cannot
  // be attached.
  d[20] = "<< /FT /Ch /T (name) >>";
  PDFDoc dest = MakeDoc(d);
  testing_support::SoftReports reports;
  std::vector<SDF::Obj*> made = Import(src, dest, {10});
  // The clash is reported once and does not throw. The message contains the field's name and an
  // empty line before the reason.
  EXPECT_EQ(reports.Count("ImportPage(): The following field could not be created: name\n\n"
                          "An existing field with the same name has a different type"),
            1u);
  // The link after it is still fixed.
  EXPECT_EQ(made[0]->FindObj("Annots")->GetAt(1)->FindObj("Dest")->GetAt(0), made[0]);

  // A text field onto an existing check box becomes a widget of it.
  PDFDoc src2 = MakeDoc(FormSource("<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [0 0 1 1] >>"));
  // Replaces the destination's object 20 while the rest of `d` stays. Unlike button onto choice,
  // text onto button is accepted.
  d[20] = "<< /FT /Btn /T (name) >>";
  PDFDoc dest2 = MakeDoc(d);
  Import(src2, dest2, {10});
  // Field 20 was no widget itself, so nothing has to be split off and the new widget is the one
  // kid. In the "city" test the field was a widget too, which is why two kids came out.
  EXPECT_EQ(Get(dest2, 20)->FindObj("Kids")->Size(), 1u);
}

TEST(FixAnnots, WithoutPageMapLinksKeepTheirCopies) {
  PDFDoc src = MakeDoc(FormSource("<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] >>"));
  PDFDoc dest = MakeDoc(EmptyDest());
  // Page and link are made by hand in the destination, as if a copy had already taken place, so
  // that the repair step runs by itself.
  SDF::Obj* page = dest.GetSDFDoc().CreateIndirectDict();
  SDF::Obj* annots = page->PutNew<SDF::Array>("Annots");
  SDF::Obj* link = dest.GetSDFDoc().CreateIndirectDict();
  link->PutNew<SDF::Name>("Subtype", "Link");
  link->PutNew<SDF::Name>("Dest", "Somewhere");
  annots->PushBack(link);
  std::map<std::string, Int32> counter;
  // The null argument is the page map. Without it there is no telling which targets were copied,
  // so the link keeps its destination, where an import would drop a target that was left behind.
  IMPL_ZEL_PDFDocFixAnnots(dest.GetSDFDoc(), page, Get(src, 10), nullptr, 0, {}, true, counter);
  EXPECT_EQ(NameOf(link, "Dest"), "Somewhere");
  // A page without annotations is left alone.
  SDF::Obj* bare = dest.GetSDFDoc().CreateIndirectDict();
  IMPL_ZEL_PDFDocFixAnnots(dest.GetSDFDoc(), bare, Get(src, 10), nullptr, 0, {}, true, counter);
  // The source page does have annotations, yet the repair creates no array on a page that has
  // none.
  EXPECT_EQ(bare->FindObj("Annots"), nullptr);
}

TEST(PageImport, StructureKeysThatLeadNowhereAreNotCarried) {
  // Annotation 20 resolves through the parent tree, 21 does not; with no
  // parent tree at all neither does.
  std::map<int, std::string> o;
  o[1] = "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 3 0 R >>";
  o[2] = "<< /Type /Pages /Kids [10 0 R] /Count 1 >>";
  // The parent tree has key 0 and no key 7, so annotation 20 leads to element 4 and annotation 21
  // to nothing.
  o[3] = "<< /Type /StructTreeRoot /K [4 0 R] /ParentTree << /Nums [0 4 0 R] >> >>";
  o[4] = "<< /Type /StructElem /S /Annot /P 3 0 R /Pg 10 0 R /K << /Type /OBJR /Obj 20 0 R >> >>";
  o[10] = "<< /Type /Page /Parent 2 0 R /Annots [20 0 R 21 0 R] >>";
  o[20] = "<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /StructParent 0 >>";
  o[21] = "<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /StructParent 7 >>";
  struct Case {
    const char* what;
    // Takes the place of the source's object 3 when it is not null.
    const char* root;
    UInt32 flags;
    bool first_keyed, second_keyed;
  } cases[] = {
      {"with parent tree", nullptr, 0, true, false},
      {"no parent tree", "<< /Type /StructTreeRoot /K [4 0 R] >>", 0, false, false},
      // Without structure the numbers stay as they are.
      {"without structure", nullptr, e_insert_without_structure, true, true},
  };
  for (const Case& c : cases) {
    auto objects = o;
    if (c.root) objects[3] = c.root;
    PDFDoc src = MakeDoc(objects);
    auto d = EmptyDest();
    d[1] = "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 3 0 R >>";
    // The destination already uses the keys 0 and 7. An annotation arriving with its old number
    // would attach itself to element 4 of this document, so copied keys have to start at
    // /ParentTreeNextKey, here 8.
    d[3] = "<< /Type /StructTreeRoot /ParentTree << /Nums [0 4 0 R 7 4 0 R] >> /ParentTreeNextKey 8 >>";
    d[4] = "<< /Type /StructElem /S /P /P 3 0 R >>";
    PDFDoc dest = MakeDoc(d);
    std::vector<SDF::Obj*> made = Import(src, dest, {10}, c.flags);
    SDF::Obj* annots = made[0]->FindObj("Annots");
    EXPECT_EQ(annots->GetAt(0)->FindObj("StructParent") != nullptr, c.first_keyed) << c.what;
    EXPECT_EQ(annots->GetAt(1)->FindObj("StructParent") != nullptr, c.second_keyed) << c.what;
    // Checked only where structure was carried. In the case without structure the key is present
    // but keeps its old number.
    if (c.first_keyed && !c.flags) EXPECT_EQ(annots->GetAt(0)->FindObj("StructParent")->GetNumber(), 8) << c.what;
  }
}

TEST(FixAnnots, RadioGroupWidgetsWithoutPageLinkStayOnThePage) {
  // A radio group whose widgets carry no P: the group is made anew from the
  // first widget, and each later widget splits it without losing the page.
  std::map<int, std::string> o;
  o[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [20 0 R] >> >>";
  o[2] = "<< /Type /Pages /Kids [10 0 R] /Count 1 >>";
  o[10] = "<< /Type /Page /Parent 2 0 R /Annots [21 0 R 22 0 R 23 0 R] >>";
  o[20] = "<< /FT /Btn /Ff 49152 /T (gender) /V /a /Kids [21 0 R 22 0 R 23 0 R] >>";
  // Gives each widget its own on state: 21 gets a, 22 gets b and 23 gets c. None of them has a /P
  // entry.
  for (int i = 21; i <= 23; ++i)
    o[i] = "<< /Type /Annot /Subtype /Widget /Parent 20 0 R /Rect [0 0 1 1] /AS /Off /AP << /N << /" +
           std::string(1, char('a' + i - 21)) + " 30 0 R /Off 30 0 R >> >> >>";
  o[30] = "<< /Length 0 >>\nstream\n\nendstream";
  PDFDoc src = MakeDoc(o);
  PDFDoc dest = MakeDoc(EmptyDest());
  std::vector<SDF::Obj*> made = Import(src, dest, {10});
  SDF::Obj* fields = dest.GetRoot()->FindObj("AcroForm")->FindObj("Fields");
  // Three widgets of one name must end in one field, not in three fields called "gender".
  ASSERT_EQ(fields->Size(), 1u);
  SDF::Obj* group = fields->GetAt(0);
  SDF::Obj* kids = group->FindObj("Kids");
  ASSERT_NE(kids, nullptr);
  ASSERT_EQ(kids->Size(), 3u);
  SDF::Obj* annots = made[0]->FindObj("Annots");
  for (UInt32 i = 0; i < 3; ++i) {
    // When the first widget is split off from the field, the page's slot has to move on to the new
    // kid. Otherwise the page would still list the group, which can no longer be drawn.
    EXPECT_EQ(annots->GetAt(i), kids->GetAt(i)) << i;
    EXPECT_EQ(kids->GetAt(i)->FindObj("Parent"), group) << i;
  }
  EXPECT_EQ(NameOf(group, "V"), "a");
  // The widget keys went to the first kid, so the group is a pure field and no longer an
  // annotation.
  EXPECT_EQ(group->FindObj("Subtype"), nullptr);
}

TEST(PageImport, BookmarksToCopiedPagesFollow) {
  std::map<int, std::string> o;
  o[1] = "<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R >>";
  o[2] = "<< /Type /Pages /Kids [10 0 R 11 0 R] /Count 2 >>";
  o[3] = "<< /Type /Outlines /First 4 0 R /Last 6 0 R /Count 3 >>";
  // A (page 10) with a child to page 11, B (page 11), C (a web link) whose
  // Next loops back to A.
  o[4] = "<< /Title (A) /Parent 3 0 R /Next 5 0 R /Dest [10 0 R /Fit] /First 7 0 R /Last 7 0 R /Count 1 >>";
  // Leads to page 11 through an action, while A uses /Dest, so dropping B shows that both forms
  // are looked at.
  o[5] = "<< /Title (B) /Parent 3 0 R /Prev 4 0 R /Next 6 0 R /A << /S /GoTo /D [11 0 R /Fit] >> >>";
  o[6] = "<< /Title (C) /Parent 3 0 R /Prev 5 0 R /Next 4 0 R /A << /S /URI /URI (http://x) >> >>";
  o[7] = "<< /Title (A1) /Parent 4 0 R /Dest [11 0 R /Fit] >>";
  o[10] = "<< /Type /Page /Parent 2 0 R >>";
  o[11] = "<< /Type /Page /Parent 2 0 R >>";
  struct Case {
    UInt32 flags;
    // Decides where the copied items join the destination's own: position 1 puts them before X,
    // the largest Int32 after it.
    Int32 insert_pos;
    std::vector<std::string> titles;  // the destination's top level
  } cases[] = {
      {e_insert_bookmarks, 2147483647, {"X", "A", "C"}},
      {e_insert_goto_bookmarks, 2147483647, {"X", "A"}},
      {e_insert_bookmarks, 1, {"A", "C", "X"}},
      {0, 1, {"X"}},
  };
  for (const Case& c : cases) {
    PDFDoc src = MakeDoc(o);
    auto d = EmptyDest();
    d[1] = "<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R >>";
    d[3] = "<< /Type /Outlines /First 4 0 R /Last 4 0 R /Count 1 >>";
    d[4] = "<< /Title (X) /Parent 3 0 R >>";
    PDFDoc dest = MakeDoc(d);
    // Only page 10 is imported, so B and A1, which lead to page 11, have no target in the
    // destination. C leads to the web and needs none, but the go-to flag leaves it out.
    std::vector<SDF::Obj*> pages{Get(src, 10)};
    std::vector<SDF::Obj*> made = IMPL_ZEL_PDFDocImportPages(dest.GetSDFDoc(), pages, c.flags, c.insert_pos);
    std::vector<std::string> titles;
    SDF::Obj* a = nullptr;
    // Stops at ten titles, because the source's list loops from C back to A and a copied loop
    // would keep this walk from ending.
    for (SDF::Obj* item = dest.GetRoot()->FindObj("Outlines")->FindObj("First"); item && titles.size() < 10;
         item = item->FindObj("Next")) {
      titles.push_back(item->FindObj("Title")->GetAsPDFText());
      if (titles.back() == "A") a = item;
    }
    EXPECT_EQ(titles, c.titles) << c.flags << " " << c.insert_pos;
    // Null in the case without bookmark flags, where A is not copied.
    if (a) {
      EXPECT_EQ(a->FindObj("Dest")->GetAt(0), made[0]);
      // The child to the page left behind is not copied.
      EXPECT_EQ(a->FindObj("First"), nullptr);
    }
    // No bookmark may bring page 11 into the destination.
    EXPECT_EQ(CountOfType(dest, "Page"), 1);
  }
}

TEST(PageImport, HostileInputsEnd) {
  // A field Parent cycle, an OBJR to a missing object, a K cycle, a P chain
  // that loops and a role map that loops.
  std::map<int, std::string> o;
  o[1] = "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 3 0 R /AcroForm << /Fields [21 0 R] >> >>";
  o[2] = "<< /Type /Pages /Kids [10 0 R] /Count 1 >>";
  // Key 0 serves the page and key 1 annotation 20. The role map sends A to B and B to A, so
  // looking up a standard type has no natural end.
  o[3] = "<< /Type /StructTreeRoot /K [4 0 R] /ParentTree << /Nums [0 [4 0 R] 1 5 0 R] >>"
         " /RoleMap << /A /B /B /A >> >>";
  // Elements 4 and 5 are each other's parent and each other's kid, and object 99 does not exist.
  // Walking up, walking down and following the reference all have to stop by themselves.
  o[4] = "<< /Type /StructElem /S /A /P 5 0 R /K [0 5 0 R << /Type /OBJR /Obj 99 0 R >>] >>";
  o[5] = "<< /Type /StructElem /S /B /P 4 0 R /Pg 10 0 R /K [4 0 R << /Type /OBJR /Obj 20 0 R >>] >>";
  o[10] = "<< /Type /Page /Parent 2 0 R /StructParents 0 /Annots [20 0 R] >>";
  o[20] = "<< /Type /Annot /Subtype /Widget /Parent 21 0 R /Rect [0 0 1 1] /StructParent 1 >>";
  // Fields 21 and 22 name each other as /Parent, so joining partial names upwards would go round
  // for ever without a check.
  o[21] = "<< /T (a) /FT /Tx /Parent 22 0 R /Kids [20 0 R] >>";
  o[22] = "<< /T (b) /Parent 21 0 R /Kids [21 0 R] >>";
  PDFDoc src = MakeDoc(o);
  PDFDoc dest = MakeDoc(EmptyDest());
  testing_support::SoftReports reports;
  std::vector<SDF::Obj*> made = Import(src, dest, {10});
  ASSERT_EQ(made.size(), 1u);
  SDF::Obj* widget = made[0]->FindObj("Annots")->GetAt(0);
  // The field name stops where its Parent chain comes back.
  EXPECT_NE(widget->FindObj("FT"), nullptr);
  SDF::Obj* root = dest.GetRoot()->FindObj("StructTreeRoot");
  ASSERT_NE(root, nullptr);
  // The widget's new field is what the copied element's reference names.
  SDF::Obj* copied_b = nullptr;
  // The copied element has a new number and sits in a looping tree, so the whole table is searched
  // for it. Its mark is that the last entry of /K refers to the imported widget, as element 5 does
  // in the source.
  for (UInt32 i = 1; i < dest.GetSDFDoc().GetImpl().GetXRef().size(); ++i) {
    SDF::Obj* obj = Get(dest, i);
    if (obj && !obj->IsFree() && obj->IsDict() && NameOf(obj, "Type") == "StructElem" && obj->FindObj("K") &&
        obj->FindObj("K")->IsArray() && obj->FindObj("K")->Size() > 0 && obj->FindObj("K")->GetAt(obj->FindObj("K")->Size() - 1)->IsDict()) {
      SDF::Obj* last = obj->FindObj("K")->GetAt(obj->FindObj("K")->Size() - 1);
      if (last->FindObj("Obj") == widget) copied_b = obj;
    }
  }
  EXPECT_NE(copied_b, nullptr);
  EXPECT_EQ(CountOfType(dest, "Page"), 1);
}

TEST(PageInsertWrongCount, AppendFindsTheRealLastPage) {
  // Two pages under a /Count of 7. Trusting the count would look for a seventh page that does not
  // exist.
  auto o = zel::PDF::test::FlatTree(2, "7");
  PDFDoc doc = MakeDoc(o);
  SDF::Obj* page = PageCreate(doc.GetSDFDoc(), Common::Rect(0, 0, 9, 9));
  // The new page has to land right behind the two real ones, in the root's own /Kids, with /Parent
  // set to the root.
  doc.PagePushBack(Page(page));
  SDF::Obj* kids = GetPagesRoot(doc.GetSDFDoc())->FindObj("Kids");
  ASSERT_EQ(kids->Size(), 3u);
  EXPECT_EQ(kids->GetAt(2), page);
  EXPECT_EQ(page->FindObj("Parent"), GetPagesRoot(doc.GetSDFDoc()));
}

TEST(FixAnnots, FormDefaultsAndTheAppearanceRequestCome) {
  // The widget has neither /DA nor /Q of its own and inherits both from the form.
  auto o = FormSource("<< /Type /Annot /Subtype /Widget /FT /Tx /T (t) /Rect [0 0 1 1] >>");
  o[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [20 0 R] /DA (/Helv 9 Tf) /Q 1"
         " /NeedAppearances true >> >>";
  PDFDoc src = MakeDoc(o);
  PDFDoc dest = MakeDoc(EmptyDest());
  std::vector<SDF::Obj*> made = Import(src, dest, {10});
  SDF::Obj* field = made[0]->FindObj("Annots")->GetAt(0);
  // The inherited defaults are written onto the field itself, so it looks the same whatever
  // defaults the destination's form has.
  EXPECT_EQ(field->FindObj("DA")->GetAsPDFText(), "/Helv 9 Tf");
  EXPECT_EQ(field->FindObj("Q")->GetNumber(), 1);
  EXPECT_TRUE(dest.GetRoot()->FindObj("AcroForm")->FindObj("NeedAppearances")->GetBool());
}

TEST(PageImport, FormResourcesCalculationOrderAndScriptsAreMerged) {
  auto o = FormSource("<< /Type /Annot /Subtype /Widget /FT /Tx /T (sum) /Rect [0 0 1 1]"
                      " /AA << /C << /S /JavaScript /JS (1) >> >> >>");
  // /CO names the field by its source object, and the script hangs in a name tree of the catalog.
  // Neither is reachable from the page, so the import has to fetch both from the document level.
  o[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [20 0 R] /CO [20 0 R]"
         " /DR << /Font << /F1 40 0 R /F2 41 0 R >> >> >> /Names << /JavaScript << /Names [(init) 42 0 R] >> >> >>";
  o[40] = "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>";
  o[41] = "<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>";
  o[42] = "<< /S /JavaScript /JS (var x = 1;) >>";
  PDFDoc src = MakeDoc(o);
  auto d = EmptyDest();
  // F1 exists on both sides with different fonts and F9 only here, which covers a clash, an entry
  // to keep and, with the source's F2, one to add.
  d[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] /DR << /Font << /F1 50 0 R /F9 50 0 R >> >> >> >>";
  d[50] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  PDFDoc dest = MakeDoc(d);
  std::vector<SDF::Obj*> made = Import(src, dest, {10});
  SDF::Obj* form = dest.GetRoot()->FindObj("AcroForm");
  SDF::Obj* fonts = form->FindObj("DR")->FindObj("Font");
  // The source's F1 replaces the destination's; F9 stays; F2 is added.
  EXPECT_EQ(NameOf(fonts->FindObj("F1"), "BaseFont"), "Courier");
  EXPECT_EQ(NameOf(fonts->FindObj("F2"), "BaseFont"), "Symbol");
  EXPECT_EQ(NameOf(fonts->FindObj("F9"), "BaseFont"), "Helvetica");
  SDF::Obj* co = form->FindObj("CO");
  ASSERT_NE(co, nullptr);
  ASSERT_EQ(co->Size(), 1u);
  // The calculation order must name the copied field, which here is the page's own annotation.
  EXPECT_EQ(co->GetAt(0), made[0]->FindObj("Annots")->GetAt(0));
  SDF::Obj* js = dest.GetRoot()->FindObj("Names")->FindObj("JavaScript");
  // The key is passed as raw bytes with a length of 4, without the terminating zero.
  SDF::Obj* script = SDF::NNTreeIterator(js, reinterpret_cast<const Byte*>("init"), 4).Value();
  EXPECT_EQ(script->FindObj("JS")->GetAsPDFText(), "var x = 1;");
  // Guards against a tree entry that still points into the source document.
  EXPECT_EQ(script->GetDoc(), &dest.GetSDFDoc());
}
