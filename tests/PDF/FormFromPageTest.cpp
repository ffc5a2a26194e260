// A page turned into one form XObject: wrapped content, annotation
// appearances on top, the page's geometry, and the opacity of its GS0.
#include <gtest/gtest.h>

#include <string>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "PDF/Element.h"
#include "PDF/ElementBuilder.h"
#include "PDF/Page.h"
#include "ReaderTestUtil.h"
#include "SDF/Objects.h"

namespace zel {
namespace PDF {
namespace {

using test::MakePage;
using test::StreamBody;

// Collects the decoded data byte by byte. Get returns a negative number at the end, so zero bytes
// and bytes above 127 are kept. The argument may be a stream or a reference to one.
std::string StreamText(SDF::Obj* stream) {
  Filters::Filter::Ptr f = stream->Resolve()->GetDecodedStream();
  Filters::FilterReader r(*f);
  std::string out;
  for (int c; (c = r.Get()) >= 0;) out.push_back(static_cast<char>(c));
  return out;
}

// A form starts with the graphics state in force where it is drawn, while page content expects the
// defaults. The prefix therefore saves the state and sets black, line width 1, miter limit 10, no
// dash and so on, and the closing Q restores it.
const std::string kOpening = "q 0 G 0 g 1 w 1 i 0 j 0 J 10 M [] 0 d\n";

// Each number is cut to an integer, so this suits only boxes with whole coordinates.
std::string Numbers(SDF::Obj* arr) {
  std::string out;
  for (UInt32 i = 0; i < arr->Resolve()->Size(); ++i)
    out += (i ? " " : "") + std::to_string(static_cast<int>(arr->Resolve()->GetAt(i)->GetNumber()));
  return out;
}

// The body paints nothing, as the tests look at where an appearance is placed and not at its
// content.
std::string Appearance(const std::string& dict) { return StreamBody("/Type /XObject /Subtype /Form " + dict, "0 0 m"); }

TEST(FormFromPageTest, ContentIsWrappedAndTheBuilderDrawsTheForm) {
  auto d = MakePage({"1 0 0 rg", "0 0 5 5 re f"});
  ElementBuilder b;
  Element* e = b.CreateForm(Page(d.page));
  ASSERT_EQ(e->GetType(), Element::e_form);
  SDF::Obj* form = e->GetXObject();
  // Each of the two content streams is followed by a space, which keeps the last token of one
  // apart from the first of the next. The closing part brings its own space, hence two before Q.
  EXPECT_EQ(StreamText(form), kOpening + "1 0 0 rg 0 0 5 5 re f  Q\n");
  SDF::Obj* dict = form->Resolve();
  EXPECT_STREQ(dict->FindObj("Subtype")->GetName(), "Form");
  EXPECT_EQ(Numbers(dict->FindObj("BBox")), "0 0 200 200");
}

TEST(FormFromPageTest, AnnotationsAreDrawnOverTheirRectangles) {
  // 10: appearance with a BBox twice the rectangle; 11: zero-width box;
  // 12: hidden annotation with an appearance; 13: no appearance.
  auto d = MakePage({"0 0 1 1 re f"}, "<< /XObject << /Fm0 20 0 R >> >>",
                    {{10, "<< /Type /Annot /Subtype /Square /Rect [10 10 30 20] /AP << /N 14 0 R >> >>"},
                     {11, "<< /Type /Annot /Subtype /Square /Rect [0 0 5 5] /AP << /N 15 0 R >> >>"},
                     {12, "<< /Type /Annot /Subtype /Square /F 2 /Rect [50 50 60 60] /AP << /N 16 0 R >> >>"},
                     {13, "<< /Type /Annot /Subtype /Square /Rect [0 0 5 5] >>"},
                     {14, Appearance("/BBox [0 0 40 20]")},
                     {15, Appearance("/BBox [3 0 3 10]")},
                     {16, Appearance("")},
                     {20, Appearance("/BBox [0 0 1 1]")}},
                    "/Annots [10 0 R 11 0 R 12 0 R 13 0 R]");
  ElementBuilder b;
  SDF::Obj* form = b.CreateForm(Page(d.page))->GetXObject();
  // Annotation 10 fits a 40 by 20 box into a 20 by 10 rectangle, so both scales are 0.5, moved to
  // 10 10. The zero-width box of 11 cannot be scaled and is left out, as is 13. The hidden
  // annotation 12 is drawn; its appearance has no BBox, so its matrix is the identity.
  EXPECT_EQ(StreamText(form), kOpening + "0 0 1 1 re f Q\n" + "\nq \r0.5 0 0 0.5 10 10 cm /Fm1 Do Q " +
                                  "\nq \r1 0 0 1 0 0 cm /Fm2 Do Q ");
  // The page already uses Fm0, so new names start at Fm1 and the page's own entry keeps its
  // object. The skipped annotations use up no name.
  SDF::Obj* xobjects = form->Resolve()->FindObj("Resources")->Resolve()->FindObj("XObject")->Resolve();
  EXPECT_EQ(xobjects->FindObj("Fm1")->GetObjNum(), 14u);
  EXPECT_EQ(xobjects->FindObj("Fm2")->GetObjNum(), 16u);
  EXPECT_EQ(xobjects->FindObj("Fm0")->GetObjNum(), 20u);
}

// The appearance goes into the annotation's placement rectangle: a
// no-zoom, no-rotate comment note is a 20 by 20 box at its top-left
// corner, a no-rotate annotation on a quarter-turned page keeps its top-left
// corner and takes its width and height swapped; plain ones keep their
// rectangle.
TEST(FormFromPageTest, NoZoomAndNoRotateAnnotationsTakeTheirPlacementRect) {
  struct Case {
    const char* annot;
    const char* page_extra;
    const char* placed;
  };
  // F 24 is 8 + 16, no zoom and no rotate. The Comment box spans 100 to 120 and 110 to 130, giving
  // scales 20/50 = 0.4 and 20/30 = 0.666667 at 100 110. The 50 by 30 square becomes 30 by 50 on
  // the turned page: 30/50 = 0.6 and 50/30 = 1.66667. The Note icon and the square without flags
  // keep their rectangle and scale 1.
  const Case cases[] = {
      {"/Subtype /Text /Name /Comment /F 24 /Rect [100 100 150 130]", "", "\nq \r0.4 0 0 0.666667 100 110 cm"},
      {"/Subtype /Text /Name /Note /F 24 /Rect [100 100 150 130]", "", "\nq \r1 0 0 1 100 100 cm"},
      {"/Subtype /Square /F 16 /Rect [100 100 150 130]", "/Rotate 90", "\nq \r0.6 0 0 1.66667 100 100 cm"},
      {"/Subtype /Square /Rect [100 100 150 130]", "/Rotate 90", "\nq \r1 0 0 1 100 100 cm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.annot);
    auto d = MakePage({"0 0 1 1 re f"}, "<< >>",
                      {{10, std::string("<< /Type /Annot ") + c.annot + " /AP << /N 14 0 R >> >>"},
                       {14, Appearance("/BBox [0 0 50 30]")}},
                      std::string("/Annots [10 0 R] ") + c.page_extra);
    ElementBuilder b;
    const std::string text = StreamText(b.CreateForm(Page(d.page))->GetXObject());
    EXPECT_NE(text.find(c.placed), std::string::npos) << text;
  }
}

// An appearance matrix with a damaged entry places the appearance as the
// element reader draws it: the entry reads as 0, the rest is kept.
TEST(FormFromPageTest, DamagedAppearanceMatrixKeepsItsOtherNumbers) {
  // Builds pages that differ only in the matrix, so the resulting texts can be compared as a
  // whole.
  auto placed = [](const std::string& matrix) {
    auto d = MakePage({"0 0 1 1 re f"}, "<< >>",
                      {{10, "<< /Type /Annot /Subtype /Square /Rect [10 10 30 20] /AP << /N 14 0 R >> >>"},
                       {14, Appearance("/BBox [0 0 10 10] /Matrix " + matrix)}},
                      "/Annots [10 0 R]");
    ElementBuilder b;
    return StreamText(b.CreateForm(Page(d.page))->GetXObject());
  };
  const std::string damaged = placed("[2 0 0 2 (x) 5]");
  EXPECT_EQ(damaged, placed("[2 0 0 2 0 5]"));
  // Shows that the matrix matters for the result at all: scaled by 2 the box is 20 by 20 instead
  // of 10 by 10, so its fit into the same rectangle needs another scale.
  EXPECT_NE(damaged, placed("[1 0 0 1 0 0]"));
}

TEST(FormFromPageTest, PageWithoutContentsAndRotatedPage) {
  auto d = MakePage({"x"}, "<<>>", {}, "/Rotate 90 /CropBox [10 20 110 170]");
  // Removes the entry that MakePage put there; the form then consists of the opening and closing
  // operators alone.
  d.page->Resolve()->Erase("Contents");
  ElementBuilder b;
  SDF::Obj* form = b.CreateForm(Page(d.page))->GetXObject();
  EXPECT_EQ(StreamText(form), kOpening + " Q\n");
  const Matrix2D m = Page(d.page).GetDefaultMatrix();
  SDF::Obj* matrix = form->Resolve()->FindObj("Matrix");
  // The order follows the six numbers of a PDF matrix, with the translation m_h and m_v last.
  const double want[6] = {m.m_a, m.m_b, m.m_c, m.m_d, m.m_h, m.m_v};
  for (UInt32 i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(matrix->GetAt(i)->GetNumber(), want[i]) << i;
  // The crop box turns upright: a 150 by 100 view, its top-left corner at
  // the view's top right.
  const double corners[4][4] = {{10, 20, 0, 100}, {110, 20, 0, 0}, {110, 170, 150, 0}, {10, 170, 150, 100}};
  // The turn maps x, y to y - 20, 110 - x: corner 10 20 goes to 0 100, and 110 170 goes to 150 0.
  // Mult changes x and y in place, hence the copies.
  for (const auto& c : corners) {
    double x = c[0], y = c[1];
    m.Mult(x, y);
    EXPECT_NEAR(x, c[2], 1e-9) << c[0] << ' ' << c[1];
    EXPECT_NEAR(y, c[3], 1e-9) << c[0] << ' ' << c[1];
  }
  // The BBox stays in unturned page coordinates, because Matrix already does the turning; swapping
  // its sides here would turn the page twice.
  EXPECT_EQ(Numbers(form->Resolve()->FindObj("BBox")), "10 20 110 170");
}

TEST(FormFromPageTest, OpacityChangesTheFormsGS0AndLeavesThePagesAlone) {
  // ExtGState and GS0 are both indirect objects, so the form could easily end up sharing them with
  // the page.
  auto d = MakePage({"/GS0 gs 0 0 1 1 re f"}, "<< /ExtGState 10 0 R >>", {{10, "<< /GS0 11 0 R >>"}, {11, "<< /ca 1 /AIS true >>"}});
  ElementBuilder b;
  SDF::Obj* form = b.CreateForm(Page(d.page), 0.25)->GetXObject();
  SDF::Obj* gs0 = form->Resolve()->FindObj("Resources")->Resolve()->FindObj("ExtGState")->Resolve()->FindObj("GS0");
  // The opacity goes to ca, and AIS is switched to false, in the form's GS0 only. Object 11, read
  // again through the document below, must keep 1 and true.
  EXPECT_DOUBLE_EQ(gs0->Resolve()->FindObj("ca")->GetNumber(), 0.25);
  EXPECT_FALSE(gs0->Resolve()->FindObj("AIS")->GetBool());
  SDF::Obj* page_gs0 = d.doc->GetObj(11)->Resolve();
  EXPECT_DOUBLE_EQ(page_gs0->FindObj("ca")->GetNumber(), 1);
  EXPECT_TRUE(page_gs0->FindObj("AIS")->GetBool());
}

// Opacity is applied through an existing GS0 and nothing else: GS1 keeps its ca of 1 and no new
// entry appears.
TEST(FormFromPageTest, OpacityWithoutGS0CreatesNothing) {
  auto d = MakePage({"0 0 1 1 re f"}, "<< /ExtGState << /GS1 << /ca 1 >> >> >>");
  ElementBuilder b;
  SDF::Obj* form = b.CreateForm(Page(d.page), 0.5)->GetXObject();
  SDF::Obj* ext = form->Resolve()->FindObj("Resources")->Resolve()->FindObj("ExtGState")->Resolve();
  EXPECT_EQ(ext->Size(), 1u);
  EXPECT_DOUBLE_EQ(ext->FindObj("GS1")->FindObj("ca")->GetNumber(), 1);
}

TEST(FormFromPageTest, PageOfAnotherDocumentIsImportedFirst) {
  auto src = MakePage({"/Im1 Do"}, "<< /XObject << /Im1 10 0 R >> >>",
                      {{10, StreamBody("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                                       "/ColorSpace /DeviceGray",
                                       std::string("\x80", 1))}});
  auto dest = MakePage({"0 0 1 1 re f"});
  ElementBuilder b;
  // The second argument names the document that is to own the form. The builder must bring over
  // the page's resources too, since an object number from the source means nothing in the
  // destination.
  SDF::Obj* form = b.CreateForm(Page(src.page), *dest.doc)->GetXObject();
  EXPECT_EQ(form->GetDoc(), dest.doc.get());
  EXPECT_EQ(StreamText(form), kOpening + "/Im1 Do Q\n");
  SDF::Obj* image = form->Resolve()->FindObj("Resources")->Resolve()->FindObj("XObject")->Resolve()->FindObj("Im1");
  ASSERT_TRUE(image);
  // The image is reached through the form's resources, so this checks that the import went down to
  // nested objects.
  EXPECT_EQ(image->GetDoc(), dest.doc.get());
}

TEST(FormFromPageTest, CorruptPages) {
  ElementBuilder b;
  try {
    b.CreateForm(Page());
    // Records the failure without leaving the test, so the second case below still runs.
    ADD_FAILURE() << "no throw";
  } catch (const Common::Exception& ex) {
    EXPECT_STREQ(ex.GetMessage(), "Corrupt page");
  }
  auto d = MakePage({"0 0 1 1 re f"});
  // A missing Contents is accepted as an empty page, but one of the wrong type, here a number,
  // makes the page corrupt.
  d.page->Resolve()->PutNew<SDF::Number>("Contents", 5);
  try {
    b.CreateForm(Page(d.page));
    ADD_FAILURE() << "no throw";
  } catch (const Common::Exception& ex) {
    EXPECT_STREQ(ex.GetMessage(), "Corrupt page");
  }
}

}  // namespace
}  // namespace PDF
}  // namespace zel
