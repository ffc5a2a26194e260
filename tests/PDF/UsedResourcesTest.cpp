// The used-resource walk: what the selected pages draw stays in their
// resource dictionaries, what they only name is erased.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/UsedResources.h"
#include "ReaderTestUtil.h"
#include "SDF/Objects.h"
#include "support/PdfBuilder.h"

namespace zel {
namespace PDF {
namespace {

using test::StreamBody;

// Pages 3, 4, 5 … from `pages` (page dictionary extras and content);
// `extra` objects from 20 on as given.
struct Doc {
  // Declared before doc and so destroyed after it, because doc is built from a pointer into this
  // buffer.
  std::string bytes;
  std::unique_ptr<PDFDoc> doc;
};

// Page i becomes object 3 + 2i and its content stream takes the next number, so three pages are 3,
// 5 and 7 with contents 4, 6 and 8. Eight pages end at object 18; a ninth would put its content on
// 20, where the extra objects start.
Doc MakeDoc(const std::vector<std::pair<std::string, std::string>>& pages, const std::map<int, std::string>& extra) {
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (size_t i = 0; i < pages.size(); ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
  b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
  for (size_t i = 0; i < pages.size(); ++i) {
    const int num = static_cast<int>(3 + 2 * i);
    b.Object(num, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents " + std::to_string(num + 1) +
                      " 0 R " + pages[i].first + " >>");
    b.Stream(num + 1, "", pages[i].second);
  }
  for (const auto& [num, body] : extra) b.Object(num, body);
  Doc d;
  d.bytes = b.FinishClassic("/Root 1 0 R");
  d.doc = std::make_unique<PDFDoc>(RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(d.bytes.data(), d.bytes.size())));
  return d;
}

// The keys of a category of a page's (or any) resource dictionary.
std::string Keys(SDF::Obj* resources, const char* category) {
  SDF::Obj* dict = resources ? resources->Resolve()->FindObj(category) : nullptr;
  std::string out;
  // A missing category and an emptied one both give "", so expecting "" does not tell whether the
  // walk dropped the whole category or just its entries.
  if (!dict) return out;
  // Names are joined in the dictionary's own iteration order, which expectations such as "Fm1 Fm2
  // Im1" rely on.
  for (auto it = dict->Resolve()->DictBegin(); it != dict->Resolve()->DictEnd(); ++it)
    out += std::string(out.empty() ? "" : " ") + it->first->GetName();
  return out;
}

// Looks in the page dictionary itself, not in what it inherits from the page tree. Call it after
// the collector has run: the walk gives a selected page resources of its own, so a pointer taken
// earlier may lead to the old dictionary.
SDF::Obj* PageResources(Doc& d, Int32 n) { return d.doc->GetPage(n).GetSDFObj()->Resolve()->FindObj("Resources"); }

// One pixel of one 8-bit gray component needs exactly one byte of data.
std::string Image() {
  return StreamBody("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray",
                    std::string("\x80", 1));
}
// The resources argument is a complete dictionary, brackets included, since it is pasted directly
// after the key.
std::string Form(const std::string& resources, const std::string& content) {
  return StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources " + resources, content);
}

TEST(UsedResourcesTest, WhatThePageDrawsStaysAndWhatItOnlyNamesGoes) {
  auto d = MakeDoc({{"/Resources << /XObject << /Im1 20 0 R /Im2 21 0 R >> /Font << /F1 22 0 R >> "
                     "/Shading << /Sh1 23 0 R >> /ExtGState << /GS1 << /ca 0.5 >> >> "
                     "/ColorSpace << /DefaultRGB /DeviceRGB /CS1 [/CalGray << /WhitePoint [1 1 1] >>] >> >>",
                     "/Im1 Do /Sh1 sh /GS1 gs"}},
                   {{20, Image()},
                    {21, Image()},
                    {22, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
                    {23, "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] /Function << /FunctionType 2 "
                         "/Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>"}});
  // The constructor does the whole job, walk and erasing; the expectations read the document
  // straight afterwards. The flags hold one entry per page, the first for page 1.
  UsedResourceCollector collect(*d.doc, {true});
  SDF::Obj* res = PageResources(d, 1);
  EXPECT_EQ(Keys(res, "XObject"), "Im1");
  EXPECT_EQ(Keys(res, "Font"), "");
  EXPECT_EQ(Keys(res, "Shading"), "Sh1");
  EXPECT_EQ(Keys(res, "ExtGState"), "GS1");
  // CS1 goes because no operator selects it. DefaultRGB stays although the content never names it:
  // PDF applies the default color spaces implicitly, so a missing name in the content does not
  // prove them unused.
  EXPECT_EQ(Keys(res, "ColorSpace"), "DefaultRGB");
}

TEST(UsedResourcesTest, FormsAreWalkedOnceAndTheirUnusedResourcesErasedAtTheEnd) {
  const std::string page_res = "/Resources << /XObject << /Fm1 20 0 R >> >>";
  auto d = MakeDoc({{page_res, "/Fm1 Do /Fm1 Do"}, {page_res, "/Fm1 Do"}},
                   {{20, Form("<< /XObject << /Im1 21 0 R /Im3 22 0 R >> >>", "/Im1 Do")}, {21, Image()}, {22, Image()}});
  // Form 20 is drawn three times, twice by page 1 and once by page 2. Page 2 must still record its
  // own use of Fm1 even though the form has been walked by then, or its entry would be erased.
  UsedResourceCollector collect(*d.doc, {true, true});
  SDF::Obj* form_res = d.doc->GetSDFDoc().GetObj(20)->Resolve()->FindObj("Resources");
  // Im3 is named by the form's resources but not drawn by its content, so it goes.
  EXPECT_EQ(Keys(form_res, "XObject"), "Im1");
  EXPECT_EQ(Keys(PageResources(d, 1), "XObject"), "Fm1");
  EXPECT_EQ(Keys(PageResources(d, 2), "XObject"), "Fm1");
}

TEST(UsedResourcesTest, ContentThatDrawsItselfEnds) {
  // Form 20 draws itself and form 21, which draws 20 again.
  auto d = MakeDoc({{"/Resources << /XObject << /Fm1 20 0 R /Im9 23 0 R >> >>", "/Fm1 Do"}},
                   {{20, Form("<< /XObject << /Fm1 20 0 R /Fm2 21 0 R /Im1 22 0 R >> >>", "/Fm1 Do /Fm2 Do /Im1 Do")},
                    {21, Form("<< /XObject << /Fm0 20 0 R >> >>", "/Fm0 Do")},
                    {22, Image()},
                    {23, Image()}});
  UsedResourceCollector collect(*d.doc, {true});
  // All three names are drawn by the content of form 20, so they stay, the one that leads back to
  // the form included. Im1 comes last in that content, which shows that the walk carries on after
  // the two recursive draws.
  EXPECT_EQ(Keys(d.doc->GetSDFDoc().GetObj(20)->Resolve()->FindObj("Resources"), "XObject"), "Fm1 Fm2 Im1");
  EXPECT_EQ(Keys(PageResources(d, 1), "XObject"), "Fm1");
}

TEST(UsedResourcesTest, AppearanceThatDrawsItselfEnds) {
  auto d = MakeDoc({{"/Resources << /XObject << /Im1 20 0 R >> >> /Annots [21 0 R]", ""}},
                   {{20, Image()},
                    {21, "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /AP << /N 22 0 R >> >>"},
                    {22, Form("<< /XObject << /Me 22 0 R /Im 20 0 R >> >>", "/Im Do /Me Do")}});
  UsedResourceCollector collect(*d.doc, {true});
  // The page content is empty, yet Im1 stays: the appearance draws the same object 20 under the
  // name Im. What counts is the object behind a name, not the name itself.
  EXPECT_EQ(Keys(PageResources(d, 1), "XObject"), "Im1");
  // The reader never draws the appearance inside itself, so its name for
  // itself is unused and goes; the image it draws stays.
  EXPECT_EQ(Keys(d.doc->GetSDFDoc().GetObj(22)->Resolve()->FindObj("Resources"), "XObject"), "Im");
}

TEST(UsedResourcesTest, DeeplyNestedFormsAreBounded) {
  // A chain of 300 distinct forms, each drawing the next: deeper than the
  // reader enters; the walk ends and keeps what it could not look into.
  std::map<int, std::string> extra;
  const int kForms = 300;
  for (int i = 0; i < kForms; ++i) {
    const int num = 20 + i;
    // The last form, object 319, has no resources and just fills a rectangle, so the chain ends
    // without a dangling reference.
    const std::string next = i + 1 < kForms ? "<< /XObject << /Fm " + std::to_string(num + 1) + " 0 R >> >>" : "<<>>";
    extra[num] = Form(next, i + 1 < kForms ? "/Fm Do" : "0 0 1 1 re f");
  }
  auto d = MakeDoc({{"/Resources << /XObject << /Fm 20 0 R >> >>", "/Fm Do"}}, extra);
  UsedResourceCollector collect(*d.doc, {true});
  EXPECT_EQ(Keys(PageResources(d, 1), "XObject"), "Fm");
  // Form 21 is the second link of the chain, so erasing must leave nested forms intact too, not
  // just the page's entry.
  EXPECT_EQ(Keys(d.doc->GetSDFDoc().GetObj(21)->Resolve()->FindObj("Resources"), "XObject"), "Fm");
}

TEST(UsedResourcesTest, FlagsSelectPagesAndAFailedPageDoesNotShiftThem) {
  const std::string res = "/Resources << /XObject << /Im1 20 0 R /Im2 21 0 R >> /Font << /T3 22 0 R >> >>";
  auto d = MakeDoc({// No resources at all: making them private fails.
                    {"", "0 0 1 1 re f"},
                    {res, "/Im1 Do"},
                    {res, "/Im1 Do BT /T3 1 Tf (a) Tj ET"},
                    {"/Resources << /XObject << /Im1 20 0 R /Im2 21 0 R >> >>", "/Im2 Do"}},
                   {{20, Image()},
                    {21, Image()},
                    // Every glyph procedure from FirstChar to LastChar is
                    // walked, shown or not.
                    {22, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0] "
                         "/FirstChar 97 /LastChar 98 /Widths [1000 1000] /Encoding << /Differences [97 /a /b] >> "
                         "/CharProcs << /a 23 0 R /b 24 0 R >> /Resources << /XObject << /G1 25 0 R /G2 26 0 R >> >> >>"},
                    {23, StreamBody("", "1000 0 d0")},
                    {24, StreamBody("", "1000 0 d0 /G1 Do")},
                    {25, Image()},
                    {26, Image()}});
  // Page 1 is selected but fails, page 2 is not selected, pages 3 and 4 are. If the failure
  // shifted the flags or the results by one, the differing expectations for pages 2, 3 and 4 would
  // not all hold.
  UsedResourceCollector collect(*d.doc, {true, false, true, true});
  // Left unselected, page 2 keeps Im2 although its content draws only Im1.
  EXPECT_EQ(Keys(PageResources(d, 2), "XObject"), "Im1 Im2");
  EXPECT_EQ(Keys(PageResources(d, 3), "XObject"), "Im1");
  EXPECT_EQ(Keys(PageResources(d, 3), "Font"), "T3");
  // The page shows only the glyph for code 97, whose procedure draws nothing. G1 is drawn by the
  // procedure for code 98, so it stays because the whole range is walked; G2 is drawn by neither
  // and goes.
  EXPECT_EQ(Keys(d.doc->GetSDFDoc().GetObj(22)->Resolve()->FindObj("Resources"), "XObject"), "G1");
  EXPECT_EQ(Keys(PageResources(d, 4), "XObject"), "Im2");
  // Each page has resources of its own now.
  EXPECT_NE(PageResources(d, 2)->Resolve(), PageResources(d, 3)->Resolve());
}

TEST(UsedResourcesTest, AnnotationAppearancesUseResourcesToo) {
  auto d = MakeDoc({{"/Resources << /XObject << /Im1 20 0 R /Im2 21 0 R >> >> /Annots [22 0 R]", ""}},
                   {{20, Image()},
                    {21, Image()},
                    {22, "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /AP << /N << /On 23 0 R >> >> >>"},
                    {23, Form("<< /XObject << /Im 20 0 R >> >>", "/Im Do")}});
  // N is a dictionary of states here, not a stream, and the annotation has no AS entry to choose
  // one. The stream under On is walked all the same, and its use of object 20 keeps Im1 on the
  // page while Im2 goes.
  UsedResourceCollector collect(*d.doc, {true});
  EXPECT_EQ(Keys(PageResources(d, 1), "XObject"), "Im1");
}

}  // namespace
}  // namespace PDF
}  // namespace zel
