/*
 * Builds small PDF files in memory, reads chosen objects in, runs UnloadPageObjects on the page
 * and then checks which entries still hold a loaded target. MakePage supplies the fixed object
 * numbers that most of the tests pass to Loaded. Order matters throughout: an object has to be
 * loaded before the call, or finding it unloaded proves nothing. After the call, Loaded has to be
 * asked before the page is used again, because any lookup reads the object back in.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Common/RefCountedObject.h"
#include "Filters/FilterReader.h"
#include "PDF/PDFDoc.h"
#include "PDF/ColorSpace.h"
#include "PDF/Page.h"
#include "PDF/PageUnload.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "SDF/SharedResourceRegistry.h"
#include "support/PdfBuilder.h"

namespace zel {
namespace PDF {
namespace {

// A one-page document: page 3 with `page_extra`, contents 4 (an indirect
// /Length 5), a font 6, an image 7 with a colour space named directly and
// a resource dictionary 8 naming both and the graphics states 9 and 11 (the
// latter with a direct soft mask), an annotation 10, and `more` objects.
PDFDoc MakePage(const std::string& page_extra, const std::vector<std::pair<UInt32, std::string>>& more = {}) {
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R " + page_extra + " >>");
  const std::string data = "BT /F1 12 Tf (Hi) Tj ET";
  // Because the length is a reference, decoding this stream loads object 5 as well, here the
  // number 23, so the tests can watch a second object that goes together with the contents.
  b.Object(4, "<< /Length 5 0 R >>\nstream\n" + data + "\nendstream");
  b.Object(5, std::to_string(data.size()));
  b.Object(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  b.Stream(7, "/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8"
              " /ColorSpace /DeviceGray", "\x00");
  b.Object(8, "<< /Font << /F1 6 0 R >> /XObject << /Im1 7 0 R >> /ExtGState << /G0 9 0 R /G1 11 0 R >> >>");
  b.Object(9, "<< /Type /ExtGState /CA 0.5 /SMask /None >>");
  b.Object(10, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /A << /S /URI /URI (http://a/) >> >>");
  b.Object(11, "<< /Type /ExtGState /SMask << /S /Luminosity /G 4 0 R >> >>");
  // Extra objects are appended under their own numbers, so those must not repeat 1 to 11.
  for (const auto& [num, text] : more) b.Object(num, text);
  const std::string bytes = b.FinishClassic("/Root 1 0 R");
  return PDFDoc(RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(bytes.data(), bytes.size(), false)));
}

// The cast is unchecked: num must belong to an object of the document. The entry outlives its
// target, so it can still be asked after an unload.
SDF::Indirect* Entry(PDFDoc& doc, UInt32 num) {
  return static_cast<SDF::Indirect*>(doc.GetSDFDoc().GetObj(num));
}

// Looks at the entry without resolving it. IsDict or FindObj would read the object in and so
// change the very state being tested.
bool Loaded(PDFDoc& doc, UInt32 num) { return Entry(doc, num)->GetLoadedTarget() != nullptr; }

// Also used for its side effect: the lookup loads page 3, and decoding loads stream 4 and its
// length 5. Calling it after an unload therefore brings these objects back.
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
  // Asking for a key inside the font is what loads object 6; the value found is not needed.
  page.GetSDFObj()->FindObj("Resources")->FindObj("Font")->FindObj("F1")->FindObj("BaseFont");
  // Without this guard the checks below could pass for objects that were never read.
  ASSERT_TRUE(Loaded(doc, 3) && Loaded(doc, 4) && Loaded(doc, 5) && Loaded(doc, 6));

  // The result tells whether the page object itself was dropped, not whether something else was.
  EXPECT_TRUE(UnloadPageObjects(page, false));
  EXPECT_FALSE(Loaded(doc, 3));
  EXPECT_FALSE(Loaded(doc, 4));
  EXPECT_FALSE(Loaded(doc, 5));
  // Shared resources stay.
  EXPECT_TRUE(Loaded(doc, 6));

  // The Page refers to the entry, whose address does not change, so a handle taken before the
  // unload stays usable and simply causes a new read.
  EXPECT_EQ(doc.GetPage(1).GetSDFObj(), page.GetSDFObj());
  EXPECT_EQ(ContentText(page), before);
  EXPECT_DOUBLE_EQ(page.GetMediaBox().x2, 200);
}

TEST(PageUnload, DropsImagesStatesAnnotationsAndOwnResourceObject) {
  PDFDoc doc = MakePage("/Resources 8 0 R /Annots [10 0 R]");
  Page page = doc.GetPage(1);
  ContentText(page);
  // IsDict has to resolve each entry, which loads the two graphics states and the annotation.
  for (UInt32 num : {9u, 10u, 11u}) ASSERT_TRUE(Entry(doc, num)->IsDict());
  SDF::Obj* image = page.GetSDFObj()->FindObj("Resources")->FindObj("XObject")->FindObj("Im1");
  SDF::SharedResourceRegistry& registry = doc.GetSDFDoc().GetSharedResources();
  const std::size_t before = registry.Size();
  { ColorSpace cs(image->FindObj("ColorSpace")); }
  // cs is already destroyed here, so the larger size shows that the registry keeps its entry
  // beyond the life of the ColorSpace that caused it.
  ASSERT_GT(registry.Size(), before);
  page.GetSDFObj()->FindObj("Resources")->FindObj("Font")->FindObj("F1")->FindObj("BaseFont");

  EXPECT_TRUE(UnloadPageObjects(page, false));
  for (UInt32 num : {3u, 4u, 5u, 7u, 8u, 9u, 10u}) EXPECT_FALSE(Loaded(doc, num)) << num;
  // Shared fonts stay, as does a graphics state with a direct soft mask.
  EXPECT_TRUE(Loaded(doc, 6));
  EXPECT_TRUE(Loaded(doc, 11));
  // The colour space made from the image's direct name is forgotten with it:
  // a later name at the same address must not find it.
  EXPECT_EQ(registry.Size(), before);
  // This path runs through the page, resource object 8 and image 7, which were just dropped, so a
  // width of 1 shows that they can be read in again.
  EXPECT_EQ(page.GetSDFObj()->FindObj("Resources")->FindObj("XObject")->FindObj("Im1")->FindObj("Width")->GetNumber(),
            1);
}

// In the kept cases with the flag off, a font, state, function or annotation sits directly inside
// page 3, and dropping the page would destroy it at an address that others may hold. An indirect
// annotation has an entry of its own, so it does not tie the page down.
TEST(PageUnload, PageStaysWhenItsObjectsMayBeKnownByAddress) {
  // keep is passed on as the second argument; dropped is both the expected result and the expected
  // fate of object 3.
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
      {"font named directly", "/Resources << /Font << /F1 /Helvetica >> >>", false, false},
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

// A damaged file may name the page, its resource object or a font
// dictionary again as a graphics state: what the walk stands on stays
// until its own turn, and an object holding a direct font that the caller
// keeps by address stays for good.
TEST(PageUnload, WhatTheWalkOrTheCallerStandsOnStays) {
  const std::string font_dict = "<< /F1 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >>";
  // The cases on object 13 turn on how it is reached. It stays when it is the page's own font
  // dictionary or when the caller holds the font in it; met merely as a state and held by nobody,
  // it goes.
  struct Case {
    const char* name;
    std::string extra;
    bool hold_fonts;
    UInt32 checked;
    bool checked_loaded;
  } cases[] = {
      {"a state naming the page", "/Resources << /ExtGState << /G1 3 0 R >> >>", false, 3, false},
      {"a state naming the resource object", "/Resources 12 0 R", false, 12, false},
      {"resources naming the contents stream", "/Resources 4 0 R", false, 4, false},
      {"a state naming the page's own font dictionary", "/Resources << /Font 13 0 R /ExtGState << /G1 13 0 R >> >>",
       false, 13, true},
      {"a state naming another page's font dictionary, held",
       "/Resources << /Font << /F1 6 0 R >> /ExtGState << /G1 13 0 R >> >>", true, 13, true},
      {"a state naming another page's font dictionary, not held",
       "/Resources << /Font << /F1 6 0 R >> /ExtGState << /G1 13 0 R >> >>", false, 13, false},
      {"an annotation naming another page's font dictionary, held",
       "/Resources << /Font << /F1 6 0 R >> >> /Annots [13 0 R]", true, 13, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Object 12 lists itself as state G1, so a walk over its states meets the object it is reading
    // from. Both extra objects exist in every case, and the page entries decide which is reached.
    PDFDoc doc = MakePage(c.extra, {{12, "<< /ProcSet [/PDF] /ExtGState << /G1 12 0 R >> >>"}, {13, font_dict}});
    Page page = doc.GetPage(1);
    ContentText(page);
    // Loads 12 and 13 even where the page does not name them, so that the later check has a loaded
    // object to start from.
    ASSERT_TRUE(Entry(doc, 12)->FindObj("ProcSet"));
    ASSERT_TRUE(Entry(doc, 13)->FindObj("F1"));
    const SDF::Obj* direct_font = c.hold_fonts ? Entry(doc, 13)->FindObj("F1") : nullptr;
    // The font is recognised by address alone, so direct_font must be taken from the loaded object
    // 13 before the unload.
    const std::function<bool(const SDF::Obj*)> held = [&](const SDF::Obj* o) { return o == direct_font; };
    // The conditional has the type std::function, so nullptr turns into an empty function when
    // nothing is held.
    UnloadPageObjects(page, false, c.hold_fonts ? held : nullptr);
    // Has to precede the MediaBox lookup, which loads page 3 again and would spoil the first case.
    EXPECT_EQ(Loaded(doc, c.checked), c.checked_loaded);
    EXPECT_EQ(page.GetSDFObj()->FindObj("MediaBox")->GetAt(2)->GetNumber(), 200);
    // Confirms that the caller's pointer is still the font that object 13 holds.
    if (c.hold_fonts) EXPECT_EQ(Entry(doc, 13)->FindObj("F1"), direct_font);
  }
}

// Two images that are each other's soft mask: the masks are followed one
// level deep, so the unloading ends and drops both.
TEST(PageUnload, ImagesMaskingEachOtherEnd) {
  // The text ends in the SMask key, so each image completes it with a reference to the other.
  const std::string image = "/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8"
                            " /ColorSpace /DeviceGray /SMask ";
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources << /XObject << /Im1 7 0 R >> >> >>");
  b.Stream(7, image + "8 0 R", "\x00");
  b.Stream(8, image + "7 0 R", "\x00");
  const std::string bytes = b.FinishClassic("/Root 1 0 R");
  PDFDoc doc(RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(bytes.data(), bytes.size(), false)));
  Page page = doc.GetPage(1);
  // Going from 7 to 8 and asking 8 for its own mask loads both images.
  ASSERT_TRUE(Entry(doc, 7)->FindObj("SMask")->FindObj("SMask"));
  // Returning at all is part of the test, since following the masks without a limit would go round
  // forever.
  UnloadPageObjects(page, false);
  EXPECT_FALSE(Loaded(doc, 7));
  EXPECT_FALSE(Loaded(doc, 8));
}

TEST(PageUnload, ChangedPageStays) {
  PDFDoc doc = MakePage("");
  Page page = doc.GetPage(1);
  // The new rotation exists only in memory. Dropping page 3 would lose it, because a later read
  // would bring back the page from the file.
  page.SetRotation(Page::e_90);
  EXPECT_FALSE(UnloadPageObjects(page, false));
  ASSERT_TRUE(Loaded(doc, 3));
  EXPECT_EQ(page.GetRotation(), Page::e_90);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
