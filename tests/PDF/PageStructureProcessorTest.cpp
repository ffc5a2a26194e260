/*
 * Checks which structure elements, annotations and forms are recorded when pages of a tagged PDF
 * are registered with PageStructureProcessor. TaggedObjects supplies a common document as a map,
 * and tests overwrite single entries before building it to get the variant they need. Each
 * processor is bound to one document and gathers results over successive RegisterPage calls, which
 * the tests then read back as sets of object numbers.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "PDF/Struct/PageStructureProcessor.h"
#include "PDFTestDocs.h"
#include "SDF/Objects.h"
#include "support/SoftReports.h"
#include "support/Thrown.h"

using namespace zel;
using namespace zel::PDF;
using zel::PDF::Struct::PageStructureProcessor;
using zel::PDF::test::MakeDoc;

namespace {

// A tagged document: page 10 with StructParents 0 (elements 30 and 31), a
// widget 40 (StructParent 1 -> element 32) and a link 41 (StructParent 2 ->
// element 33); the shared form 50 (StructParents 3 -> element 34) is used by
// pages 10, 11 and 12.
std::map<int, std::string> TaggedObjects() {
  std::map<int, std::string> o;
  o[1] = "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 20 0 R >>";
  // The form is listed in the resources of the root node, so all three pages reach it by
  // inheritance.
  o[2] = "<< /Type /Pages /Kids [10 0 R 11 0 R 12 0 R] /Count 3 /Resources << /XObject << /F 50 0 R >> >> >>";
  o[10] = "<< /Type /Page /Parent 2 0 R /StructParents 0 /Annots [40 0 R 41 0 R] >>";
  o[11] = "<< /Type /Page /Parent 2 0 R >>";
  o[12] = "<< /Type /Page /Parent 2 0 R >>";
  o[20] = "<< /Type /StructTreeRoot /K [30 0 R 31 0 R 32 0 R 33 0 R 34 0 R] /ParentTree 21 0 R >>";
  // Nums is a flat list of key and value pairs. Keys 0 and 3 lead to arrays of elements, as
  // StructParents needs, while 1 and 2 lead to a single element, as StructParent needs. The null
  // inside array 0 must be passed over.
  o[21] = "<< /Nums [0 [30 0 R null 31 0 R] 1 32 0 R 2 33 0 R 3 [34 0 R]] >>";
  for (int i = 30; i <= 34; ++i) o[i] = "<< /Type /StructElem /S /P /P 20 0 R /Pg 10 0 R /K 0 >>";
  o[40] = "<< /Type /Annot /Subtype /Widget /StructParent 1 /P 10 0 R >>";
  o[41] = "<< /Type /Annot /Subtype /Link /StructParent 2 /P 10 0 R >>";
  // The form names itself as Me in its own resources, so following nested forms without
  // remembering the visited ones would never end.
  o[50] = "<< /Type /XObject /Subtype /Form /StructParents 3 /Resources << /XObject << /Me 50 0 R >> >> /Length 0 >>"
          "\nstream\n\nendstream";
  return o;
}

SDF::Obj* Obj(PDFDoc& doc, UInt32 num) { return doc.GetSDFDoc().GetObj(num); }

}  // namespace

TEST(PageStructureProcessor, CollectsElementsOfPageAnnotationsAndForms) {
  PDFDoc doc = MakeDoc(TaggedObjects());
  PageStructureProcessor p(doc.GetSDFDoc());
  for (UInt32 num : {10u, 11u, 12u}) p.RegisterPage(Obj(doc, num));

  EXPECT_EQ(p.GetProcessedPages().size(), 3u);
  std::set<UInt32> kept;
  for (SDF::Obj* e : p.GetKeptElements()) kept.insert(e->GetObjNum());
  // Elements 30 and 31 come from page 10, 32 and 33 from its annotations, and 34 from the form.
  EXPECT_EQ(kept, (std::set<UInt32>{30, 31, 32, 33, 34}));
  // The form shared by three pages (and listing itself) is resolved once.
  std::set<UInt32> parents_done;
  for (SDF::Obj* o : p.GetStructParentsDone()) parents_done.insert(o->GetObjNum());
  // Pages 11 and 12 carry no StructParents, so only page 10 and the form appear here.
  EXPECT_EQ(parents_done, (std::set<UInt32>{10, 50}));
  // Only the widget enters the widget map; the link only keeps its element.
  ASSERT_EQ(p.GetWidgetElements().size(), 1u);
  EXPECT_EQ(p.GetWidgetElements().begin()->first->GetObjNum(), 40u);
  EXPECT_EQ(p.GetWidgetElements().begin()->second->GetObjNum(), 32u);
  // Annotations are tracked apart from pages and forms: these two entries fit the widget and the
  // link.
  EXPECT_EQ(p.GetStructParentDone().size(), 2u);
}

TEST(PageStructureProcessor, WithoutParentTreeOnlyPagesAreRecorded) {
  auto objects = TaggedObjects();
  objects[20] = "<< /Type /StructTreeRoot /K [30 0 R] >>";
  PDFDoc doc = MakeDoc(objects);
  PageStructureProcessor p(doc.GetSDFDoc());
  p.RegisterPage(Obj(doc, 10));
  // Registering the same page again must not add a second record.
  p.RegisterPage(Obj(doc, 10));
  EXPECT_EQ(p.GetProcessedPages().size(), 1u);
  EXPECT_TRUE(p.GetKeptElements().empty());

  // Pages of another document are ignored.
  PDFDoc other = MakeDoc(TaggedObjects());
  p.RegisterPage(Obj(other, 11));
  EXPECT_EQ(p.GetProcessedPages().size(), 1u);
}

// The problems here are reported softly: registration goes on, and the report collector counts
// each message. In the second case N is an array and is refused while R is a valid stream; in the
// third, On is a plain dictionary and Off a valid stream.
TEST(PageStructureProcessor, ReportsRevisitedAnnotationsAndBadAppearances) {
  struct Case {
    std::string annots;
    std::string ap;
    std::string report;
    size_t count;
  } cases[] = {
      {"[40 0 R 40 0 R]", "", "Unexpected revisiting Annotation during struct processing, skipping", 1},
      {"[40 0 R]", "/AP << /N [60 0 R] /R 60 0 R >>", "Appearance Streams must be either Stream or Dict of Streams!", 1},
      {"[40 0 R]", "/AP << /N << /On 61 0 R /Off 60 0 R >> >>", "Appearance Sub-Dictionary must only contain Streams!", 1},
  };
  for (const Case& c : cases) {
    auto objects = TaggedObjects();
    objects[10] = "<< /Type /Page /Parent 2 0 R /Annots " + c.annots + " >>";
    objects[40] = "<< /Type /Annot /Subtype /Widget " + c.ap + " >>";
    // The appearance stream carries a structure link of its own.
    objects[60] = "<< /Subtype /Form /StructParents 3 /Length 0 >>\nstream\n\nendstream";
    objects[61] = "<< /NotAStream true >>";
    PDFDoc doc = MakeDoc(objects);
    // The collector is created before the page is registered, so it is in place when the reports
    // are raised.
    testing_support::SoftReports reports;
    PageStructureProcessor p(doc.GetSDFDoc());
    p.RegisterPage(Obj(doc, 10));
    EXPECT_EQ(reports.Count(c.report), c.count) << c.annots << c.ap;
    // The revisited annotation case has no appearance entry, so there is no stream 60 to look for.
    if (!c.ap.empty()) {
      // The streams that are there are still followed.
      bool form_done = false;
      for (SDF::Obj* o : p.GetStructParentsDone()) form_done |= o->GetObjNum() == 60;
      EXPECT_TRUE(form_done) << c.ap;
    }
  }
}

TEST(PageStructureProcessor, BrokenAnnotationEntryEndsThePage) {
  auto objects = TaggedObjects();
  objects[10] = "<< /Type /Page /Parent 2 0 R /StructParents 0 /Annots [7] >>";
  PDFDoc doc = MakeDoc(objects);
  PageStructureProcessor p(doc.GetSDFDoc());
  // An Annots element that is a number throws, unlike the softly reported problems above.
  EXPECT_EQ(testing_support::ThrownMessage([&] { p.RegisterPage(Obj(doc, 10)); }), "Not a valid annotation");
  // What was found before the failure stays.
  EXPECT_EQ(p.GetKeptElements().size(), 2u);
}
