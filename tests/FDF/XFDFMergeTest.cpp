// The merge of XFDF into documents: matching, page numbers, deletes, replies,
// field values, failures that keep what was done, the two entry points, and
// image appearances.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>

#include "Common/Exception.h"
#include "FDF/XFDFMerge.h"
#include "Filters/FilterReader.h"
#include "PDF/Annot.h"
#include "PDF/Field.h"
#include "PDF/FieldTree.h"
#include "PDF/Forms/ImportContexts.h"
#include "PDF/Forms/MergeXFDFOptions.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "support/PdfBuilder.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "support/SoftReports.h"

namespace zel {
namespace FDF {
namespace {

using SDF::Obj;

// Three pages (objects 4, 5, 6); more objects as given; AcroForm 3.
PDF::PDFDoc MakeDoc(const std::map<int, std::string>& more, const std::string& fields = "[]",
                    const std::string& page4_extra = "") {
  std::map<int, std::string> objects = more;
  objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>";
  objects[2] = "<< /Type /Pages /Kids [4 0 R 5 0 R 6 0 R] /Count 3 >>";
  objects[3] = "<< /Fields " + fields + " /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv << /Type /Font /Subtype "
               "/Type1 /BaseFont /Helvetica >> >> >> >>";
  objects[4] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + page4_extra + " >>";
  objects[5] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>";
  objects[6] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>";
  testing_support::PdfBuilder b;
  for (const auto& [num, body] : objects) b.Object(num, body);
  const std::string bytes = b.FinishClassic("/Root 1 0 R");
  return PDF::PDFDoc(RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(bytes.data(), bytes.size(), false)));
}

std::string Xfdf(const std::string& body) {
  return "<?xml version=\"1.0\"?><xfdf xmlns=\"http://ns.adobe.com/xfdf/\">" + body + "</xfdf>";
}
std::string Annots(const std::string& body) { return Xfdf("<annots>" + body + "</annots>"); }

void Merge(PDF::PDFDoc& doc, const std::string& xfdf, bool force = false, bool refresh = true) {
  PDF::MergeXFDFOptions opts;
  if (force) opts.SetForce(true);
  MergeXFDF(doc, StringRef(xfdf), opts, refresh);
}

std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Common::Exception& e) {
    return e.GetMessage();
  }
  return "no exception";
}

Obj* PageAnnots(PDF::PDFDoc& doc, int n) {
  Obj* a = doc.GetPage(n).GetSDFObj()->FindObj("Annots");
  return a ? a->Resolve() : nullptr;
}

UInt32 AnnotCount(PDF::PDFDoc& doc, int n) {
  Obj* a = PageAnnots(doc, n);
  return a ? a->Size() : 0;
}

std::string NameAt(PDF::PDFDoc& doc, int page, UInt32 i) {
  return PageAnnots(doc, page)->GetAt(i)->Resolve()->FindObj("NM")->GetAsPDFText();
}

TEST(XFDFMerge, PageNumbers) {
  struct Case {
    const char* page;
    int target;
  };
  const Case cases[] = {{"0", 1}, {"0.5", 1}, {"1.5", 3}, {"2", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    PDF::PDFDoc doc = MakeDoc({});
    Merge(doc, Annots(std::string("<square name=\"s\" page=\"") + c.page + "\" rect=\"10,10,50,50\" color=\"#FF0000\"/>"));
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(AnnotCount(doc, n), n == c.target ? 1u : 0u) << n;
  }
  // Out of range or not finite: skipped with a soft check; the next widget
  // starts from a fresh dictionary.
  for (const char* page : {"3", "1e300", "nan"}) {
    SCOPED_TRACE(page);
    PDF::PDFDoc doc = MakeDoc({});
    testing_support::SoftReports reports;
    Merge(doc, Annots(std::string("<square name=\"s\" page=\"") + page + "\" rect=\"1,1,5,5\" subject=\"gone\"/>"
                      "<square name=\"t\" page=\"0\" rect=\"1,1,5,5\"/>"));
    ASSERT_EQ(AnnotCount(doc, 1), 1u);
    EXPECT_EQ(PageAnnots(doc, 1)->GetAt(0)->Resolve()->FindObj("Subj"), nullptr);
    EXPECT_EQ(reports.CountContaining("skipped"), 1u);
  }
}

TEST(XFDFMerge, MatchReplaceAndMergeTwice) {
  PDF::PDFDoc doc = MakeDoc({{10, "<< /Type /Annot /Subtype /Square /NM (keep) /Rect [0 0 5 5] /P 4 0 R >>"}}, "[]",
                            "/Annots [10 0 R]");
  const std::string x = Annots(
      "<square name=\"keep\" page=\"0\" rect=\"0,0,5,5\" color=\"#00FF00\"/>"
      "<circle name=\"c1\" page=\"0\" rect=\"10,10,40,40\" color=\"#0000FF\" subject=\"s\"/>"
      "<text name=\"r1\" page=\"0\" rect=\"50,50,70,70\" inreplyto=\"c1\"/>");
  Merge(doc, x);
  ASSERT_EQ(AnnotCount(doc, 1), 3u);
  EXPECT_EQ(NameAt(doc, 1, 0), "keep");  // replaced in place
  EXPECT_NE(PageAnnots(doc, 1)->GetAt(0)->Resolve()->FindObj("C"), nullptr);
  Obj* reply = PageAnnots(doc, 1)->GetAt(2)->Resolve();
  ASSERT_TRUE(reply->FindObj("IRT")->IsIndirect());
  EXPECT_EQ(reply->FindObj("IRT")->Resolve()->FindObj("NM")->GetAsPDFText(), "c1");
  // The same XFDF again changes nothing.
  const UInt32 objects = doc.GetSDFDoc().XRefSize();
  Merge(doc, x);
  EXPECT_EQ(doc.GetSDFDoc().XRefSize(), objects);
  EXPECT_EQ(AnnotCount(doc, 1), 3u);
  // Inside "modify" it is replaced again.
  Merge(doc, Xfdf("<annots><modify><circle name=\"c1\" page=\"0\" rect=\"10,10,40,40\"/></modify></annots>"));
  EXPECT_GT(doc.GetSDFDoc().XRefSize(), objects);
  EXPECT_EQ(AnnotCount(doc, 1), 3u);
}

// With appearances refreshed, the kinds whose generated appearance widens
// the rectangle, adds RD or DS, or comes from image data: the same XFDF
// merged again finds every annotation unchanged, makes no object and saves
// the same bytes. Inside "modify" the annotation is still replaced.
TEST(XFDFMerge, MergingTwiceWithRefreshChangesNothing) {
  const std::string png =
      "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAAAAAA+ZmmsAAAADElEQVR42mP4z8AAAAMBAQD3A0FDAAAAAElFTkSuQmCC";
  const struct {
    const char* kind;
    std::string xml;
  } cases[] = {
      {"square", "<square name=\"a\" page=\"0\" rect=\"20,20,120,80\" color=\"#FF0000\" width=\"3\"/>"},
      {"line", "<line name=\"a\" page=\"0\" rect=\"20,100,220,140\" start=\"20,100\" end=\"220,140\" "
               "head=\"OpenArrow\" color=\"#008000\" width=\"2\"/>"},
      {"polygon", "<polygon name=\"a\" page=\"0\" rect=\"250,20,350,120\" color=\"#800080\" width=\"4\">"
                  "<vertices>250,20;350,20;300,120</vertices></polygon>"},
      {"polyline", "<polyline name=\"a\" page=\"0\" rect=\"360,20,460,120\" color=\"#FF8000\">"
                   "<vertices>360,20;410,120;460,20</vertices></polyline>"},
      {"ink", "<ink name=\"a\" page=\"0\" rect=\"20,150,220,250\" width=\"2\"><inklist><gesture>20,150;120,250;"
              "220,150</gesture></inklist></ink>"},
      {"squiggly", "<squiggly name=\"a\" page=\"0\" rect=\"20,260,200,280\" color=\"#FFCC00\" "
                   "coords=\"20,280,200,280,20,260,200,260\"/>"},
      {"freetext", "<freetext name=\"a\" page=\"0\" rect=\"20,300,280,340\"><contents>Free text</contents>"
                   "<defaultappearance>/Helv 12 Tf 0 0 1 rg</defaultappearance></freetext>"},
      {"caret", "<caret name=\"a\" page=\"0\" rect=\"20,350,40,370\" color=\"#0000FF\"/>"},
      {"redact", "<redact name=\"a\" page=\"0\" rect=\"220,350,280,370\" color=\"#FF0000\"/>"},
      {"stamp", "<stamp name=\"a\" page=\"0\" rect=\"300,350,500,450\"><imagedata>data:image/png;base64," + png +
                    "</imagedata></stamp>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    PDF::PDFDoc doc = MakeDoc({});
    Merge(doc, Annots(c.xml));
    ASSERT_EQ(AnnotCount(doc, 1), 1u);
    const Byte* first = nullptr;
    UInt64 first_size = 0;
    doc.GetSDFDoc().SaveToBuffer(first, first_size, 0);
    const std::string first_bytes(reinterpret_cast<const char*>(first), first_size);
    const UInt32 objects = doc.GetSDFDoc().XRefSize();
    const UInt32 annot = PageAnnots(doc, 1)->GetAt(0)->GetObjNum();
    Merge(doc, Annots(c.xml));
    EXPECT_EQ(doc.GetSDFDoc().XRefSize(), objects);
    EXPECT_EQ(PageAnnots(doc, 1)->GetAt(0)->GetObjNum(), annot);
    const Byte* second = nullptr;
    UInt64 second_size = 0;
    doc.GetSDFDoc().SaveToBuffer(second, second_size, 0);
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(second), second_size) == first_bytes);
    // A real change is still seen.
    std::string changed = c.xml;
    changed.replace(changed.find("name=\"a\""), 8, "name=\"a\" subject=\"new\"");
    Merge(doc, Annots(changed));
    EXPECT_NE(PageAnnots(doc, 1)->GetAt(0)->GetObjNum(), annot);
    EXPECT_EQ(AnnotCount(doc, 1), 1u);
  }
}

// A pop-up comes in with its markup: both sit on the page, the markup's
// Popup and the pop-up's Parent are references to each other, and a pop-up
// of a replaced markup takes its predecessor's slot (or the slot after the
// markup when the old one had none on the page).
TEST(XFDFMerge, PopupLinks) {
  const std::string x = Annots(
      "<text name=\"t\" page=\"0\" rect=\"10,10,30,30\" subject=\"new\">"
      "<popup rect=\"40,40,140,90\" open=\"yes\"/></text>");
  const struct {
    const char* name;
    std::string annots;  // page 4's Annots
    UInt32 count;
    UInt32 markup_at, popup_at;
  } cases[] = {
      {"new", "", 2, 1, 0},
      {"replaces old pop-up", "/Annots [10 0 R 11 0 R 12 0 R]", 3, 0, 1},
      {"old markup without pop-up", "/Annots [10 0 R 12 0 R]", 3, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PDF::PDFDoc doc = MakeDoc({{10, "<< /Type /Annot /Subtype /Text /NM (t) /Rect [10 10 30 30] /P 4 0 R"
                                    + std::string(c.annots.find("11 0 R") != std::string::npos ? " /Popup 11 0 R" : "")
                                    + " >>"},
                               {11, "<< /Type /Annot /Subtype /Popup /Rect [0 0 1 1] /Parent 10 0 R >>"},
                               {12, "<< /Type /Annot /Subtype /Square /NM (other) /Rect [0 0 5 5] >>"}},
                              "[]", c.annots);
    Merge(doc, x);
    ASSERT_EQ(AnnotCount(doc, 1), c.count);
    Obj* markup_ref = PageAnnots(doc, 1)->GetAt(c.markup_at);
    Obj* popup_ref = PageAnnots(doc, 1)->GetAt(c.popup_at);
    Obj* markup = markup_ref->Resolve();
    Obj* popup = popup_ref->Resolve();
    EXPECT_EQ(markup->FindObj("NM")->GetAsPDFText(), "t");
    EXPECT_STREQ(popup->FindObj("Subtype")->GetName(), "Popup");
    EXPECT_STREQ(popup->FindObj("Type")->GetName(), "Annot");
    ASSERT_NE(markup->FindObj("Popup"), nullptr);
    ASSERT_NE(popup->FindObj("Parent"), nullptr);
    EXPECT_TRUE(markup->FindObj("Popup")->IsIndirect());
    EXPECT_TRUE(popup->FindObj("Parent")->IsIndirect());
    EXPECT_EQ(markup->FindObj("Popup")->Resolve(), popup);
    EXPECT_EQ(popup->FindObj("Parent")->Resolve(), markup);
    EXPECT_EQ(popup->FindObj("Page"), nullptr);
  }
}

// Custom data "StructNodeID" links the imported annotation (not the XFDF
// copy) to the document's structure element of that identifier, and the
// key leaves the custom data.
TEST(XFDFMerge, StructureLink) {
  PDF::PDFDoc doc = MakeDoc({{40, "<< /Type /StructTreeRoot /IDTree << /Names [(n1) 41 0 R] >> "
                                  "/ParentTreeNextKey 7 >>"},
                             {41, "<< /Type /StructElem /S /Annot /P 40 0 R >>"}});
  doc.GetSDFDoc().GetObj(1)->Resolve()->Put("StructTreeRoot", doc.GetSDFDoc().GetObj(40));
  Merge(doc, Annots("<square name=\"linked\" page=\"0\" rect=\"0,0,5,5\"><zel-custom-data "
                    "data=\"{&quot;StructNodeID&quot;:&quot;n1&quot;,&quot;k&quot;:&quot;v&quot;}\"/></square>"
                    "<square name=\"unknown\" page=\"0\" rect=\"0,0,5,5\"><zel-custom-data "
                    "data=\"{&quot;StructNodeID&quot;:&quot;nx&quot;}\"/></square>"));
  ASSERT_EQ(AnnotCount(doc, 1), 2u);
  Obj* linked = PageAnnots(doc, 1)->GetAt(0)->Resolve();
  ASSERT_NE(linked->FindObj("StructParent"), nullptr);
  EXPECT_EQ(linked->FindObj("StructParent")->GetNumber(), 7);
  EXPECT_EQ(doc.GetSDFDoc().GetObj(40)->Resolve()->FindObj("ParentTreeNextKey")->GetNumber(), 8);
  const PDF::Annot handle(linked);
  EXPECT_EQ(PDF::Annot::GetCustomData(handle, UString(StringRef("StructNodeID"))).ConvertToUtf8(), "");
  EXPECT_EQ(PDF::Annot::GetCustomData(handle, UString(StringRef("k"))).ConvertToUtf8(), "v");
  Obj* unknown = PageAnnots(doc, 1)->GetAt(1)->Resolve();
  EXPECT_EQ(unknown->FindObj("StructParent"), nullptr);
  EXPECT_EQ(unknown->FindObj("ZelCustomData"), nullptr);
}

// A page-tree entry that is no page (here a reference to a missing object)
// stands in for a page: an annotation for it gets a new Letter page in its
// place, and the document keeps its page count.
TEST(XFDFMerge, PlaceholderPageIsReplaced) {
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [4 0 R 99 0 R 5 0 R] /Count 3 >>");
  b.Object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
  b.Object(5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>");
  const std::string bytes = b.FinishClassic("/Root 1 0 R");
  PDF::PDFDoc doc(RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(bytes.data(), bytes.size(), false)));
  ASSERT_EQ(doc.GetPageCount(), 3);
  Merge(doc, Annots("<square name=\"s\" page=\"1\" rect=\"1,1,5,5\"/>"));
  ASSERT_EQ(doc.GetPageCount(), 3);
  Obj* page = doc.GetPage(2).GetSDFObj()->Resolve();
  EXPECT_FALSE(page->IsDummyPage());
  double box[4] = {0, 0, 0, 0};
  Obj* media = page->FindObj("MediaBox")->Resolve();
  for (UInt32 i = 0; i < 4; ++i) box[i] = media->GetAt(i)->GetNumber();
  EXPECT_EQ(box[2], 612);
  EXPECT_EQ(box[3], 792);
  ASSERT_EQ(AnnotCount(doc, 2), 1u);
  EXPECT_EQ(NameAt(doc, 2, 0), "s");
  // The pages around it stay where they were.
  EXPECT_EQ(doc.GetPage(1).GetSDFObj()->GetObjNum(), 4u);
  EXPECT_EQ(doc.GetPage(3).GetSDFObj()->GetObjNum(), 5u);
}

TEST(XFDFMerge, DeletesAndGeneratedNames) {
  PDF::PDFDoc doc = MakeDoc({{10, "<< /Type /Annot /Subtype /Square /Rect [0 0 5 5] >>"},
                             {11, "<< /Type /Annot /Subtype /Square /NM (b) /Rect [0 0 5 5] >>"}},
                            "[]", "/Annots [10 0 R 11 0 R]");
  const std::string generated = "55deab9403673f45-13b5a26148e7ab17";  // object 10
  Merge(doc, Xfdf("<delete><id>nothing</id></delete>"));
  EXPECT_EQ(AnnotCount(doc, 1), 2u);
  Merge(doc, Xfdf("<delete><id>b</id></delete>"));
  EXPECT_EQ(AnnotCount(doc, 1), 1u);
  Merge(doc, Annots("<square name=\"" + generated + "\" page=\"0\" rect=\"0,0,9,9\"/>"));
  ASSERT_EQ(AnnotCount(doc, 1), 1u);
  EXPECT_EQ(NameAt(doc, 1, 0), generated);
  // Added and deleted in one run.
  Merge(doc, Xfdf("<annots><square name=\"n\" page=\"1\" rect=\"0,0,9,9\"/></annots><delete><id>n</id></delete>"));
  EXPECT_EQ(AnnotCount(doc, 2), 0u);
}

TEST(XFDFMerge, FailuresKeepWhatWasDone) {
  struct Case {
    std::string xfdf;
    std::string message;
  };
  const Case cases[] = {
      {Annots("<square name=\"a\" page=\"0\" rect=\"0,0,1,1\"/><square page=\"0\" rect=\"0,0,1,1\"/>"),
       "XFDF contains unnamed annotation or widget - MergeXFDF algorithm is not designed to handle this situation. "
       "If you still want to proceed and add all the annotations/widgets to the document, set Force option to true"},
      {Annots("<square name=\"a\" page=\"0\" rect=\"0,0,1,1\"/><square name=\"a\" page=\"0\" rect=\"0,0,2,2\"/>"),
       "XFDF contains duplicate annotation or widget name (a) - MergeXFDF algorithm is not designed to handle this "
       "situation. If you still want to proceed and add only the last annotation/widget with duplicate name to the "
       "document, set Force option to true"},
  };
  for (const Case& c : cases) {
    PDF::PDFDoc doc = MakeDoc({});
    EXPECT_EQ(MessageOf([&] { Merge(doc, c.xfdf); }), c.message);
    EXPECT_EQ(AnnotCount(doc, 1), 1u);  // the first annotation stays
    PDF::PDFDoc forced = MakeDoc({});
    Merge(forced, c.xfdf, true);
    EXPECT_GE(AnnotCount(forced, 1), 1u);
  }
}

TEST(XFDFMerge, BytesAreNeverAPath) {
  PDF::PDFDoc doc = MakeDoc({});
  // A blank or a byte-order mark before the declaration is XML to the
  // parser (and refused by it), never a file name.
  for (const std::string& x : {std::string(" ") + Xfdf(""), std::string("\xEF\xBB\xBF ") + Xfdf(""),
                               std::string("/etc/passwd")})
    EXPECT_EQ(MessageOf([&] { Merge(doc, x); }), "XML Parsing error") << x;
  EXPECT_EQ(MessageOf([&] { Merge(doc, "<xfdf><annots/></xfdf>"); }), "no exception");
  EXPECT_EQ(MessageOf([&] { Merge(doc, ""); }), "no exception");
}

TEST(XFDFMerge, FieldValues) {
  PDF::PDFDoc doc = MakeDoc(
      {{20, "<< /FT /Tx /T (name) /Rect [0 0 100 20] /Subtype /Widget /P 4 0 R >>"},
       {21, "<< /FT /Btn /T (cb) /Rect [0 0 10 10] /Subtype /Widget /AP << /N << /Yes 30 0 R /Off 30 0 R >> >> >>"},
       {22, "<< /FT /Ch /T (ch) /Opt [(a) (b) (c)] /Rect [0 0 50 20] /Subtype /Widget >>"},
       {23, "<< /FT /Ch /T (noopt) /V (keep) /Rect [0 0 50 20] /Subtype /Widget >>"},
       {24, "<< /FT /Sig /T (sig) /Rect [0 0 50 20] /Subtype /Widget >>"},
       {30, "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 0 >>\nstream\n\nendstream"}},
      "[20 0 R 21 0 R 22 0 R 23 0 R 24 0 R]", "/Annots [20 0 R]");
  Merge(doc, Xfdf("<fields><field name=\"name\"><value>Ann</value><value>ignored</value></field>"
                  "<field name=\"cb\"><value>Yes</value></field>"
                  "<field name=\"ch\"><value>b</value><value>a</value><value>x</value><value>b</value></field>"
                  "<field name=\"noopt\"><value>p</value><value>q</value></field>"
                  "<field name=\"sig\"><value>forged</value></field>"
                  "<field name=\"later\"><value>L</value></field>"
                  "<field name=\"never\"><value>N</value></field></fields>"
                  "<ffield name=\"later\" type=\"Tx\"><font name=\"Helv\" size=\"9\"/></ffield>"
                  "<annots><widget field=\"later\" name=\"w\" page=\"2\"><rect x1=\"0\" y1=\"0\" x2=\"50\" "
                  "y2=\"20\"/></widget></annots>"));
  auto obj = [&](int n) { return doc.GetSDFDoc().GetObj(n)->Resolve(); };
  EXPECT_EQ(obj(20)->FindObj("V")->GetAsPDFText(), "Ann");
  EXPECT_NE(obj(20)->FindObj("AP"), nullptr);
  ASSERT_TRUE(obj(21)->FindObj("V")->IsName());
  EXPECT_STREQ(obj(21)->FindObj("V")->GetName(), "Yes");
  Obj* v = obj(22)->FindObj("V")->Resolve();
  ASSERT_EQ(v->Size(), 4u);
  EXPECT_EQ(v->GetAt(0)->GetAsPDFText(), "b");
  Obj* idx = obj(22)->FindObj("I")->Resolve();
  ASSERT_EQ(idx->Size(), 2u);
  EXPECT_EQ(idx->GetAt(0)->GetNumber(), 0);
  EXPECT_EQ(idx->GetAt(1)->GetNumber(), 1);
  // No Opt: the first value (reported alone) is set; the list is not
  // written, and nothing is erased before the options are tested.
  EXPECT_EQ(obj(23)->FindObj("V")->GetAsPDFText(), "p");
  EXPECT_EQ(obj(23)->FindObj("I"), nullptr);
  EXPECT_EQ(obj(24)->FindObj("V"), nullptr);
  UString rest;
  Obj* later = PDF::FindFieldName(doc.GetSDFDoc(), UString(StringRef("later")), rest);
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(later->Resolve()->FindObj("V")->GetAsPDFText(), "L");
}

// A value that changes a text field replaces its widgets' appearances
// whole (the down appearance goes too); an unchanged value keeps them.
TEST(XFDFMerge, ChangedValueRenewsAppearances) {
  const std::string ap = "/AP << /N 31 0 R /D 31 0 R >> /DA (/Helv 9 Tf 0 g)";
  PDF::PDFDoc doc = MakeDoc({{20, "<< /FT /Tx /T (a) /V (old) /Rect [0 0 100 20] /Subtype /Widget " + ap + " >>"},
                             {21, "<< /FT /Tx /T (b) /V (same) /Rect [0 0 100 20] /Subtype /Widget " + ap + " >>"},
                             {31, "<< /Type /XObject /Subtype /Form /BBox [0 0 100 20] /Length 0 >>\nstream\n\n"
                                  "endstream"}},
                            "[20 0 R 21 0 R]", "/Annots [20 0 R 21 0 R]");
  Merge(doc, Xfdf("<fields><field name=\"a\"><value>new</value></field>"
                  "<field name=\"b\"><value>same</value></field></fields>"));
  Obj* changed = doc.GetSDFDoc().GetObj(20)->Resolve()->FindObj("AP")->Resolve();
  EXPECT_EQ(changed->FindObj("D"), nullptr);
  ASSERT_NE(changed->FindObj("N"), nullptr);
  EXPECT_NE(changed->FindObj("N")->GetObjNum(), 31u);
  Obj* kept = doc.GetSDFDoc().GetObj(21)->Resolve()->FindObj("AP")->Resolve();
  EXPECT_NE(kept->FindObj("D"), nullptr);
  EXPECT_EQ(kept->FindObj("N")->GetObjNum(), 31u);
}

TEST(XFDFMerge, ImageAppearances) {
  const char* png =
      "iVBORw0KGgoAAAANSUhEUgAAAMgAAABkCAAAAADm7SDXAAAAaElEQVR42u3PQREAAAwCIKMb3Qj776AB6RMREREREREREREREREREREREREREREREREREREREREREREREREREREREREREREREREREREREREREREREREREREREREREREREREREREREbkMTmgSSiV5D/wAAAAASUVORK5CYII=";
  struct Case {
    const char* rotation;
    const char* matrix;
  };
  const Case cases[] = {{"0", "200 0 0 100 0 0"}, {"90", "0 200 -100 0 100 0"}, {"-90", "0 -200 100 0 0 200"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotation);
    PDF::PDFDoc doc = MakeDoc({});
    testing_support::SoftReports soft;
    Merge(doc, Annots(std::string("<stamp name=\"s\" page=\"0\" rect=\"0,0,100,100\" rotation=\"") + c.rotation +
                      "\"><imagedata>data:image/png;base64," + png + "</imagedata></stamp>"));
    Obj* stamp = PageAnnots(doc, 1)->GetAt(0)->Resolve();
    EXPECT_EQ(stamp->FindObj("imagedata"), nullptr);
    Obj* ap = stamp->FindObj("AP");
    ASSERT_NE(ap, nullptr);
    EXPECT_EQ(ap->Resolve()->FindObj("__zelFromImage"), nullptr);
    Obj* n = ap->Resolve()->FindObj("N")->Resolve();
    Filters::Filter::Ptr f = n->GetDecodedStream();
    Filters::FilterReader r(*f);
    std::string content(256, '\0');
    content.resize(r.Read(content.data(), content.size()));
    EXPECT_NE(content.find(std::string(c.matrix) + " cm"), std::string::npos) << content;
    for (const auto& r : soft.All()) ADD_FAILURE() << r.first << ": " << r.second;
  }
  // Turned by 30 or 45 degrees: drawn in the unrotated box, turned, and the
  // stamp keeps the rectangle it had.
  for (const char* rotation : {"30", "45"}) {
    SCOPED_TRACE(rotation);
    PDF::PDFDoc doc = MakeDoc({});
    Merge(doc, Annots(std::string("<stamp name=\"s\" page=\"0\" rect=\"0,0,100,100\" rotation=\"") + rotation +
                      "\"><imagedata>data:image/png;base64," + png + "</imagedata></stamp>"));
    Obj* stamp = PageAnnots(doc, 1)->GetAt(0)->Resolve();
    ASSERT_NE(stamp->FindObj("AP"), nullptr);
    Obj* rect = stamp->FindObj("Rect")->Resolve();
    for (UInt32 i = 0; i < 4; ++i) EXPECT_NEAR(rect->GetAt(i)->GetNumber(), i < 2 ? 0 : 100, 1e-6);
    Obj* n = stamp->FindObj("AP")->Resolve()->FindObj("N")->Resolve();
    ASSERT_NE(n->FindObj("Matrix"), nullptr);
    for (UInt32 i = 0; i < 6; ++i) EXPECT_TRUE(std::isfinite(n->FindObj("Matrix")->GetAt(i)->GetNumber()));
  }
  // A translucent stamp draws its image through a form at its opacity: the
  // normal appearance is the wrapper, which paints the image form at CA 0.4.
  {
    PDF::PDFDoc doc = MakeDoc({});
    Merge(doc, Annots(std::string("<stamp name=\"s\" page=\"0\" rect=\"0,0,100,100\" opacity=\"0.4\">"
                                  "<imagedata>data:image/png;base64,") + png + "</imagedata></stamp>"));
    Obj* stamp = PageAnnots(doc, 1)->GetAt(0)->Resolve();
    EXPECT_NEAR(stamp->FindObj("CA")->GetNumber(), 0.4, 1e-6);
    Obj* n = stamp->FindObj("AP")->Resolve()->FindObj("N")->Resolve();
    Obj* res = n->FindObj("Resources")->Resolve();
    ASSERT_NE(res->FindObj("XObject"), nullptr);
    Obj* gs = res->FindObj("ExtGState");
    ASSERT_NE(gs, nullptr) << "no opacity group";
    Obj* state = gs->Resolve()->DictBegin()->second->Resolve();
    EXPECT_NEAR(state->FindObj("ca")->GetNumber(), 0.4, 1e-6);
    // The wrapped form is the image appearance itself.
    Obj* inner = res->FindObj("XObject")->Resolve()->DictBegin()->second->Resolve();
    ASSERT_NE(inner->FindObj("Resources"), nullptr);
    EXPECT_NE(inner->FindObj("Resources")->Resolve()->FindObj("XObject")->Resolve()->FindObj("Im0"), nullptr);
  }
  // Turned by 30 degrees but no stamp and no unrotated rectangle: the image
  // is drawn upright at its pixel size, and the box is not turned.
  {
    PDF::PDFDoc doc = MakeDoc({});
    Merge(doc, Annots(std::string("<square name=\"q\" page=\"0\" rect=\"0,0,100,100\" rotation=\"30\">"
                                  "<imagedata>data:image/png;base64,") + png + "</imagedata></square>"),
          false, false);
    Obj* n = PageAnnots(doc, 1)->GetAt(0)->Resolve()->FindObj("AP")->Resolve()->FindObj("N")->Resolve();
    EXPECT_EQ(n->FindObj("Matrix"), nullptr);
    Obj* bbox = n->FindObj("BBox")->Resolve();
    EXPECT_EQ(bbox->GetAt(2)->GetNumber(), 200);
    EXPECT_EQ(bbox->GetAt(3)->GetNumber(), 100);
  }
  // An appearance that came with the XFDF is kept; the image data is dropped.
  {
    PDF::PDFDoc doc = MakeDoc({});
    Merge(doc, Annots(std::string("<stamp name=\"s\" page=\"0\" rect=\"0,0,100,100\"><appearance>"
                                  "PERJQ1Q+PFNUUkVBTSBLRVk9Ik4iPjxOQU1FIEtFWT0iU3VidHlwZSIgVkFMPSJGb3JtIi8+PERBVEE+"
                                  "NDE8L0RBVEE+PC9TVFJFQU0+PC9ESUNUPg==</appearance><imagedata>data:image/png;base64,") +
                      png + "</imagedata></stamp>"),
          false, false);
    Obj* stamp = PageAnnots(doc, 1)->GetAt(0)->Resolve();
    EXPECT_EQ(stamp->FindObj("imagedata"), nullptr);
    Obj* n = stamp->FindObj("AP")->Resolve()->FindObj("N")->Resolve();
    EXPECT_EQ(n->FindObj("Resources"), nullptr);
    Filters::Filter::Ptr f = n->GetDecodedStream();
    Filters::FilterReader r(*f);
    std::string content(16, '\0');
    content.resize(r.Read(content.data(), content.size()));
    EXPECT_EQ(content, "A");
  }
  // Bad data: corrupt Base64, a header with nothing after it, a text without
  // a header. No appearance from the image and no exception; the first two
  // are reported, the last one is passed over.
  struct Bad {
    const char* data;
    bool reported;
  };
  for (const Bad& b : {Bad{"data:image/png;base64,AAAA", true}, Bad{"data:image/png;base64,", true},
                       Bad{"iVBORw0KGgo", false}}) {
    SCOPED_TRACE(b.data);
    PDF::PDFDoc doc = MakeDoc({});
    testing_support::SoftReports reports;
    Merge(doc, Annots(std::string("<stamp name=\"s\" page=\"0\" rect=\"0,0,100,100\"><imagedata>") + b.data +
                      "</imagedata></stamp>"),
          false, false);
    Obj* stamp = PageAnnots(doc, 1)->GetAt(0)->Resolve();
    EXPECT_EQ(stamp->FindObj("AP"), nullptr);
    EXPECT_EQ(stamp->FindObj("imagedata"), nullptr);
    EXPECT_EQ(reports.Size() > 0, b.reported);
  }
}

TEST(XFDFMerge, HostileInputIsBounded) {
  PDF::PDFDoc doc = MakeDoc(
      {{10, "<< /Type /Annot /Subtype /Link /NM (loop) /Rect [0 0 5 5] /A 11 0 R >>"},
       {11, "<< /S /URI /URI (http://a) /Next 12 0 R >>"},
       {12, "<< /S /Launch /F (x) /Next 11 0 R >>"}},
      "[]", "/Annots [10 0 R]");
  std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\">";
  for (int i = 0; i < 9; ++i) {
    const std::string prev(1, char('a' + i)), next(1, char('b' + i));
    laughs += "<!ENTITY " + next + " \"";
    for (int k = 0; k < 10; ++k) laughs += "&" + prev + ";";
    laughs += "\">";
  }
  laughs += "]><xfdf><annots><text name=\"t\" page=\"0\" rect=\"0,0,1,1\"><contents>&j;</contents></text>"
            "</annots></xfdf>";
  EXPECT_NE(MessageOf([&] { Merge(doc, laughs); }), "no exception");
  std::string deep = "<xfdf>";
  for (int i = 0; i < 300; ++i) deep += "<a>";
  EXPECT_NE(MessageOf([&] { Merge(doc, deep); }), "no exception");
  // A million elements are walked in bounded memory.
  std::string many = "<xfdf><annots>";
  many.reserve(6u << 20);
  for (int i = 0; i < 1000000; ++i) many += "<x/>";
  many += "</annots></xfdf>";
  EXPECT_EQ(MessageOf([&] { Merge(doc, many); }), "no exception");
  // A looping action chain against an imported link ends.
  EXPECT_EQ(MessageOf([&] {
              Merge(doc, Annots("<link name=\"loop\" page=\"0\" rect=\"0,0,5,5\"><Action><URI Name=\"http://a\"/>"
                                "</Action></link>"));
            }),
            "no exception");
  // A 100 MB appearance is refused at the element text cap.
  std::string huge = "<xfdf><annots><stamp name=\"s\" page=\"0\" rect=\"0,0,1,1\"><appearance>";
  huge.append(100u << 20, 'A');
  huge += "</appearance></stamp></annots></xfdf>";
  EXPECT_EQ(MessageOf([&] { Merge(doc, huge); }), "XFDF element text over 33554432 bytes");
  // Lower-case and odd hex, a short colour, a huge Page.
  EXPECT_EQ(MessageOf([&] { Merge(doc, Annots("<square name=\"c\" page=\"0\" color=\"#F\"/>")); }),
            "Invalid colour '#F' in attribute 'color'");
  EXPECT_EQ(MessageOf([&] { Merge(doc, Annots("<square name=\"p\" page=\"1e300\" rect=\"0,0,1,1\"/>")); }),
            "no exception");
}

// The import takes only what its context supports: annotations of the
// supported types with a rectangle of four numbers, widgets of a named
// field. Anything else is reported and leaves the page as it was.
TEST(XFDFMerge, UnsupportedAnnotationsAreSkipped) {
  const char* kSkipped = "XFDF annotation of a kind the import does not take (type, rectangle or field name) is skipped";
  struct Case {
    const char* annot;
    bool imported;
  };
  const Case cases[] = {
      {"<square name=\"a\" page=\"0\" rect=\"0,0,9,9\"/>", true},
      {"<square name=\"a\" page=\"0\"/>", false},
      {"<square name=\"a\" page=\"0\" rect=\"0,0\"/>", false},
      {"<fileattachment name=\"a\" page=\"0\" rect=\"0,0,9,9\"/>", true},
      {"<sound name=\"a\" page=\"0\" rect=\"0,0,9,9\"/>", false},
      {"<widget field=\"f\" name=\"a\" page=\"1\"><rect x1=\"0\" y1=\"0\" x2=\"50\" y2=\"20\"/></widget>", true},
      {"<widget field=\"\" name=\"a\" page=\"1\"><rect x1=\"0\" y1=\"0\" x2=\"50\" y2=\"20\"/></widget>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.annot);
    PDF::PDFDoc doc = MakeDoc({});
    testing_support::SoftReports reports;
    Merge(doc, Annots(c.annot));
    EXPECT_EQ(AnnotCount(doc, 1), c.imported ? 1u : 0u);
    EXPECT_EQ(reports.Count(kSkipped), c.imported ? 0u : 1u);
  }
}

// A value that arrives before its field exists is applied as the widget
// that makes the field is imported, so a later value of the same field wins
// over it, a check box takes it as its state name, and the text field's
// fresh appearance shows it.
TEST(XFDFMerge, WaitingValueMeetsItsWidget) {
  PDF::PDFDoc doc = MakeDoc({});
  const std::string widgets =
      "<annots><widget field=\"t\" name=\"w1\" page=\"1\"><rect x1=\"0\" y1=\"0\" x2=\"100\" y2=\"20\"/></widget>"
      "<widget field=\"c\" name=\"w2\" page=\"1\"><rect x1=\"0\" y1=\"30\" x2=\"10\" y2=\"40\"/></widget>"
      "<widget field=\"u\" name=\"w3\" page=\"1\"><rect x1=\"0\" y1=\"50\" x2=\"100\" y2=\"70\"/></widget></annots>";
  Merge(doc, Xfdf("<fields><field name=\"t\"><value>early</value></field>"
                  "<field name=\"c\"><value>Yes</value></field>"
                  "<field name=\"u\"><value>kept</value></field></fields>"
                  "<ffield name=\"t\" type=\"Tx\"><font name=\"Helv\" size=\"9\"/></ffield>"
                  "<ffield name=\"u\" type=\"Tx\"><font name=\"Helv\" size=\"9\"/></ffield>"
                  "<ffield name=\"c\" type=\"Btn\"/>" +
                  widgets + "<fields><field name=\"t\"><value>late</value></field></fields>"));
  auto field = [&](const char* name) {
    UString rest;
    Obj* f = PDF::FindFieldName(doc.GetSDFDoc(), UString(StringRef(name)), rest);
    return f && rest.Empty() ? f->Resolve() : nullptr;
  };
  ASSERT_NE(field("t"), nullptr);
  EXPECT_EQ(field("t")->FindObj("V")->GetAsPDFText(), "late");
  ASSERT_NE(field("c"), nullptr);
  ASSERT_TRUE(field("c")->FindObj("V") && field("c")->FindObj("V")->IsName());
  EXPECT_STREQ(field("c")->FindObj("V")->GetName(), "Yes");
  ASSERT_NE(field("u"), nullptr);
  EXPECT_EQ(field("u")->FindObj("V")->GetAsPDFText(), "kept");
  Obj* ap = PDF::Annot(field("u")).GetAppearance();
  ASSERT_NE(ap, nullptr);
  Filters::Filter::Ptr data = ap->Resolve()->GetDecodedStream();
  ASSERT_TRUE(data);
  Filters::FilterReader r(*data);
  std::string text(4096, '\0');
  text.resize(r.Read(text.data(), text.size()));
  EXPECT_NE(text.find("(kept)"), std::string::npos) << text;
}

TEST(XFDFMerge, UnrotatedRectNear45) {
  const double rect[4] = {0, 0, 100, 100};
  double out[4];
  ComputeUnrotatedRect(rect, 45, 0.5, out);
  for (double v : out) EXPECT_TRUE(std::isfinite(v));
  ComputeUnrotatedRect(rect, 30, 1.0, out);
  EXPECT_NEAR((out[0] + out[2]) / 2, 50, 1e-9);
  EXPECT_NEAR((out[1] + out[3]) / 2, 50, 1e-9);
}


// The reader keeps every number of a "rect" text, separated by commas or
// blanks; an annotation whose rectangle has fewer than four is not taken (a
// soft check, nothing thrown) and the annotations after it still merge. Four
// numbers stay the rectangle; with more, the first four are the rectangle
// (the annotation handle reads no other array as one).
TEST(XFDFMerge, ShortRectangleSkipsOnlyItsAnnotation) {
  struct Case {
    const char* rect;
    UInt32 count;
    bool kept_numbers;
  };
  const Case cases[] = {
      {"", 1, false},           {"10", 1, false},         {"10,20", 1, false},          {"10,20,30", 1, false},
      {"10,20,30,40", 2, true}, {"10 20 30 40", 2, true}, {"10,20,30,40,50", 2, true},
      {"10,20,30,40,1,2,3,4", 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rect);
    PDF::PDFDoc doc = MakeDoc({});
    testing_support::SoftReports reports;
    Merge(doc, Annots(std::string("<square name=\"s\" page=\"0\" rect=\"") + c.rect +
                      "\"/><square name=\"t\" page=\"0\" rect=\"1,1,5,5\"/>"));
    ASSERT_EQ(AnnotCount(doc, 1), c.count);
    EXPECT_EQ(NameAt(doc, 1, 0), c.count == 2 ? "s" : "t");
    EXPECT_EQ(reports.CountContaining("does not take"), c.count == 1 ? 1u : 0u);
    if (c.kept_numbers) {
      Obj* rect = PageAnnots(doc, 1)->GetAt(0)->Resolve()->FindObj("Rect")->Resolve();
      ASSERT_EQ(rect->Size(), 4u);
      for (UInt32 i = 0; i < 4; ++i) EXPECT_EQ(rect->GetAt(i)->GetNumber(), 10.0 * (i + 1)) << i;
      const Common::Rect placed = PDF::Annot(PageAnnots(doc, 1)->GetAt(0)).GetRect();
      EXPECT_EQ(placed.x1, 10.0);
      EXPECT_EQ(placed.y2, 40.0);
    }
  }
}

}  // namespace
}  // namespace FDF
}  // namespace zel
