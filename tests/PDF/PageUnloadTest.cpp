#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/RefCountedObject.h"
#include "Filters/FilterReader.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/PageUnload.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "support/PdfBuilder.h"

namespace zel {
namespace PDF {
namespace {

// A one-page document: page 3 with `page_extra`, contents 4 (an indirect
// /Length 5), a font 6.
PDFDoc MakePage(const std::string& page_extra) {
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R " + page_extra + " >>");
  const std::string data = "BT /F1 12 Tf (Hi) Tj ET";
  b.Object(4, "<< /Length 5 0 R >>\nstream\n" + data + "\nendstream");
  b.Object(5, std::to_string(data.size()));
  b.Object(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  const std::string bytes = b.FinishClassic("/Root 1 0 R");
  return PDFDoc(RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(bytes.data(), bytes.size(), false)));
}

SDF::Indirect* Entry(PDFDoc& doc, UInt32 num) {
  return static_cast<SDF::Indirect*>(doc.GetSDFDoc().GetObj(num));
}

bool Loaded(PDFDoc& doc, UInt32 num) { return Entry(doc, num)->GetLoadedTarget() != nullptr; }

std::string ContentText(const Page& page) {
  SDF::Obj* contents = page.GetSDFObj()->FindObj("Contents");
  Filters::Filter::Ptr filter = contents->GetDecodedStream();
  std::vector<Byte> bytes;
  Filters::FilterReader(filter.get()).ReadAll(bytes);
  return std::string(bytes.begin(), bytes.end());
}

TEST(PageUnload, DropsPageAndContentsAndReadsThemAgain) {
  PDFDoc doc = MakePage("/Resources << /Font << /F1 6 0 R >> /ProcSet [/PDF /Text] >>");
  Page page = doc.GetPage(1);
  const std::string before = ContentText(page);
  page.GetSDFObj()->FindObj("Resources")->FindObj("Font")->FindObj("F1")->FindObj("BaseFont");
  ASSERT_TRUE(Loaded(doc, 3) && Loaded(doc, 4) && Loaded(doc, 5) && Loaded(doc, 6));

  EXPECT_TRUE(UnloadPageObjects(page, false));
  EXPECT_FALSE(Loaded(doc, 3));
  EXPECT_FALSE(Loaded(doc, 4));
  EXPECT_FALSE(Loaded(doc, 5));
  // Shared resources stay.
  EXPECT_TRUE(Loaded(doc, 6));

  EXPECT_EQ(doc.GetPage(1).GetSDFObj(), page.GetSDFObj());
  EXPECT_EQ(ContentText(page), before);
  EXPECT_DOUBLE_EQ(page.GetMediaBox().x2, 200);
}

TEST(PageUnload, PageStaysWhenItsObjectsMayBeKnownByAddress) {
  struct Case {
    const char* name;
    std::string extra;
    bool keep;
    bool dropped;
  } cases[] = {
      {"asked to keep", "/Resources << /Font << /F1 6 0 R >> >>", true, false},
      {"direct font", "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >> >>",
       false, false},
      {"direct graphics state", "/Resources << /ExtGState << /G0 << /CA 0.5 >> >> >>", false, false},
      {"colour space array with a direct function",
       "/Resources << /ColorSpace << /C0 [/Separation /Spot /DeviceGray << /FunctionType 2 /Domain [0 1] /N 1 >>]"
       " >> >>",
       false, false},
      {"direct annotation", "/Annots [<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] >>]", false, false},
      {"colour space array of a name", "/Resources << /ColorSpace << /C0 [/Indexed /DeviceRGB 0 <000000>] >> >>",
       false, true},
      {"indirect annotation", "/Annots [6 0 R]", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PDFDoc doc = MakePage(c.extra);
    Page page = doc.GetPage(1);
    ContentText(page);
    EXPECT_EQ(UnloadPageObjects(page, c.keep), c.dropped);
    EXPECT_EQ(Loaded(doc, 3), !c.dropped);
    // The contents go in every case.
    EXPECT_FALSE(Loaded(doc, 4));
  }
}

TEST(PageUnload, ChangedPageStays) {
  PDFDoc doc = MakePage("");
  Page page = doc.GetPage(1);
  page.SetRotation(Page::e_90);
  EXPECT_FALSE(UnloadPageObjects(page, false));
  ASSERT_TRUE(Loaded(doc, 3));
  EXPECT_EQ(page.GetRotation(), Page::e_90);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
