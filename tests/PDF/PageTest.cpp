/*
 * Checks a page's boxes, rotation, geometry, inherited attributes and annotation list, along with
 * annotation rotation. Most tests build a small document from PDF source text, call the page or
 * annotation methods, and then inspect either the returned value or the dictionary entries
 * written. OnePage serves the tests that need only one page under one root, which lets them place
 * an entry on the page itself or on its parent. Tables of cases carry the rules that depend on the
 * input.
 */
#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "PDF/Annot.h"
#include "PDF/Page.h"
#include "PDFTestDocs.h"
#include "SDF/Objects.h"

namespace zel {
namespace PDF {
namespace {

using test::MakeDoc;

// A one-page document: the root node (object 2) carries `root_extra`, the
// page (object 3) `page_extra`.
PDFDoc OnePage(const std::string& page_extra, const std::string& root_extra = "") {
  return MakeDoc({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                  {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 " + root_extra + " >>"},
                  {3, "<< /Type /Page /Parent 2 0 R " + page_extra + " >>"}});
}

// Compares the corners as they stand, without putting them in order, so a rectangle with swapped
// corners does not match its normalised form.
void ExpectRect(const Common::Rect& r, double x1, double y1, double x2, double y2) {
  EXPECT_DOUBLE_EQ(r.x1, x1);
  EXPECT_DOUBLE_EQ(r.y1, y1);
  EXPECT_DOUBLE_EQ(r.x2, x2);
  EXPECT_DOUBLE_EQ(r.y2, y2);
}

// Media falls back to 612 by 792, and crop falls back to media. Overlapping boxes are put in order
// and clipped: media 612 792 0 0 with crop 100 100 700 700 gives 100 100 612 700. Without overlap
// the kinds differ: crop is returned as written, trim becomes all zeros, and user crop gives the
// crop box. A media side of zero length is widened to 0.0001.
TEST(PageBoxes, BoxRulesByKind) {
  struct Case {
    const char* name;
    std::string page;
    std::string root;
    // Held as a plain integer so that a value naming no box, 7 here, can be passed too.
    Int32 kind;
    double x1, y1, x2, y2;
  } cases[] = {
      {"no media box anywhere", "", "", Page::e_media, 0, 0, 612, 792},
      {"no media box, crop", "", "", Page::e_crop, 0, 0, 612, 792},
      {"inherited media box", "", "/MediaBox [0 0 300 400]", Page::e_crop, 0, 0, 300, 400},
      {"zero-width media widened", "/MediaBox [0 0 0 792]", "", Page::e_media, 0, 0, 0.0001, 792},
      {"inverted media kept", "/MediaBox [612 792 0 0]", "", Page::e_media, 612, 792, 0, 0},
      {"inverted media as crop", "/MediaBox [612 792 0 0]", "", Page::e_crop, 612, 792, 0, 0},
      {"overlapping crop normalised", "/MediaBox [612 792 0 0] /CropBox [100 100 700 700]", "", Page::e_crop,
       100, 100, 612, 700},
      {"crop outside media is raw", "/MediaBox [0 0 100 100] /CropBox [300 300 200 200]", "", Page::e_crop,
       300, 300, 200, 200},
      {"zero-width crop outside gives widened media", "/MediaBox [0 0 100 0] /CropBox [300 300 300 400]", "",
       Page::e_crop, 0, 0, 100, 0.0001},
      {"short crop array is missing", "/MediaBox [0 0 100 100] /CropBox [10 10 50]", "", Page::e_crop, 0, 0,
       100, 100},
      {"trim outside media is all zero", "/MediaBox [0 0 100 100] /TrimBox [200 200 300 300]", "",
       Page::e_trim, 0, 0, 0, 0},
      {"bleed clipped to media", "/MediaBox [0 0 100 100] /BleedBox [-10 -10 50 50]", "", Page::e_bleed, 0,
       0, 50, 50},
      {"missing art box is crop", "/MediaBox [0 0 100 100] /CropBox [10 10 90 90]", "", Page::e_art, 10, 10,
       90, 90},
      {"user crop apart from crop gives crop", "/MediaBox [0 0 100 100] /ZEL_UserCrop [200 200 300 300]", "",
       Page::e_user_crop, 0, 0, 100, 100},
      {"user crop clipped to crop", "/MediaBox [0 0 100 100] /CropBox [0 0 50 50] /ZEL_UserCrop [25 25 75 75]",
       "", Page::e_user_crop, 25, 25, 50, 50},
      {"unknown kind gives crop", "/MediaBox [0 0 100 100] /CropBox [10 10 90 90]", "", 7, 10, 10, 90, 90},
      {"null element reads as zero", "/MediaBox [null 0 100 100]", "", Page::e_media, 0, 0, 100, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PDFDoc doc = OnePage(c.page, c.root);
    ExpectRect(doc.GetPage(1).GetBox(c.kind), c.x1, c.y1, c.x2, c.y2);
  }
}

TEST(PageBoxes, LinkAndFailures) {
  PDFDoc doc = OnePage("/MediaBox [0 0 100 100] /CropBox [10 10 90 90] /ArtBox [1 2 3] /TrimBox [0 0 /a 1]");
  Page page = doc.GetPage(1);
  // A box read from a page stays linked to the array it came from, while one made from bare
  // coordinates has no link.
  EXPECT_EQ(page.GetCropBox().GetLink(), page.GetSDFObj()->FindObj("CropBox"));
  EXPECT_EQ(page.GetMediaBox().GetLink(), page.GetSDFObj()->FindObj("MediaBox"));
  // A short art box is an index error; a name inside a box a type error.
  EXPECT_THROW(page.GetBox(Page::e_art), Common::Exception);
  EXPECT_THROW(page.GetBox(Page::e_trim), Common::Exception);
  EXPECT_EQ(Rect::FromCoords(1, 2, 3, 4).GetLink(), nullptr);
}

// The result is a number of quarter turns from 0 to 3. Negative and large angles wrap: -90 gives
// 3, and 450 is 360 + 90, which gives 1. A fraction is dropped, so 90.9 counts as 90. Angles that
// are not multiples of 90, names and numbers too large for an integer give 0.
TEST(PageRotation, DegreesToQuarterTurns) {
  struct Case {
    std::string rotate;
    Int32 expected;
  } cases[] = {{"", 0},        {"/Rotate 90", 1},   {"/Rotate -90", 3},   {"/Rotate 450", 1},
               {"/Rotate 45", 0}, {"/Rotate 90.9", 1}, {"/Rotate /R90", 0},  {"/Rotate 180", 2},
               {"/Rotate 1e30", 0}, {"/Rotate -1e30", 0}, {"/Rotate -2147483648", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotate);
    EXPECT_EQ(OnePage(c.rotate).GetPage(1).GetRotation(), c.expected);
  }
  // Rotation is inherited.
  EXPECT_EQ(OnePage("", "/Rotate 270").GetPage(1).GetRotation(), 3);
}

TEST(PageRotation, SetRotationWritesDegrees) {
  PDFDoc doc = OnePage("/MediaBox [0 0 612 792]");
  Page page = doc.GetPage(1);
  // The order matters: 9 follows 3 and the page still reads 3. The value is not wrapped, since 9
  // modulo 4 would give 1. The entry then holds 3 * 90 = 270.
  for (Int32 r : {1, 2, 0, 3, 9}) {
    page.SetRotation(r);
    EXPECT_EQ(page.GetRotation(), r == 9 ? 3 : r);
  }
  EXPECT_EQ(page.GetSDFObj()->FindObj("Rotate")->GetNumber(), 270);
}

TEST(PageGeometry, SizeAndDefaultMatrix) {
  PDFDoc doc = OnePage("/MediaBox [0 0 612 792] /Rotate 90");
  Page page = doc.GetPage(1);
  // A quarter turn swaps the sides, so a page 612 wide and 792 high reports 792 by 612.
  EXPECT_EQ(page.GetPageWidth(), 792);
  EXPECT_EQ(page.GetPageHeight(), 612);

  // Every default matrix maps the box onto (0, 0)-(w, h) of the view.
  PDFDoc boxed = OnePage("/MediaBox [10 20 110 220]");
  // This page has no rotation of its own, so the view argument alone decides the turn. The box
  // starts at 10, 20 rather than at zero, which shows whether the matrix removes the offset.
  Page p = boxed.GetPage(1);
  for (bool flip : {false, true}) {
    for (Int32 view = 0; view < 4; ++view) {
      SCOPED_TRACE(std::to_string(flip) + "/" + std::to_string(view));
      Common::Rect mapped(10, 20, 110, 220);
      mapped.TransformCorners(p.GetDefaultMatrix(flip, Page::e_crop, view));
      // Turning or flipping can exchange the two transformed corners, so they are put back in
      // order before comparing.
      mapped.Normalize();
      // Views 1 and 3 are odd quarter turns, which make the 100 by 200 box 200 wide and 100 high.
      const bool turned = view % 2 == 1;
      ExpectRect(mapped, 0, 0, turned ? 200 : 100, turned ? 100 : 200);
    }
  }
  // Unflipped and upright: the lower-left corner goes to the origin and y
  // points up; flipped, the top edge goes to y = 0.
  double x = 10, y = 220;
  p.GetDefaultMatrix(false).Mult(x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 200);
  x = 10, y = 220;
  p.GetDefaultMatrix(true).Mult(x, y);
  EXPECT_EQ(y, 0);

  double vx = 0, vy = 0, w = 0, h = 0;
  // All four arguments are overwritten. From zeros they come back as two opposite corners in page
  // space: upper left 10, 220 and lower right 110, 20.
  p.ViewToPageSpace(vx, vy, w, h);
  EXPECT_EQ(vx, 10);
  EXPECT_EQ(vy, 220);
  EXPECT_EQ(w, 110);
  EXPECT_EQ(h, 20);
}

TEST(PageAttributes, InheritanceAndParentLoops) {
  PDFDoc doc = MakeDoc({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Parent 4 0 R >>"},
                        {4, "<< /Type /Pages /Parent 2 0 R /Resources << /Font << >> >> >>"},
                        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] >>"},
                        {5, "<< /Type /Page /Parent 5 0 R >>"}});
  Page page = doc.GetPage(1);
  // The resources sit two levels up, on object 4, so the search has to go past the direct parent.
  EXPECT_NE(page.FindInheritedResources(), nullptr);
  // A /Parent loop (2 -> 4 -> 2) ends the search without a value.
  EXPECT_EQ(page.FindInheritedEntry("Nothing"), nullptr);
  // Object 5 is its own parent, the shortest possible loop.
  Page self(doc.GetSDFDoc().GetObj(5));
  EXPECT_EQ(self.FindInheritedEntry("MediaBox"), nullptr);
  // The exception is caught by hand because both its message and its condition text are checked;
  // EXPECT_THROW would look at the type only.
  try {
    IMPL_ZEL_PageGetResourceDict(self);
    FAIL();
  } catch (const Common::Exception& e) {
    EXPECT_STREQ(e.GetMessage(), "Page resources not found.");
    EXPECT_STREQ(e.GetCondition(), "o != 0");
  }
  EXPECT_FALSE(Page().IsValid());
  // An invalid page answers an inheritance lookup with null rather than an exception.
  EXPECT_EQ(Page().FindInheritedEntry("MediaBox"), nullptr);
}

TEST(PageAttributes, CopyInheritedAndPrivateResources) {
  PDFDoc doc = MakeDoc({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 5 5] /Rotate 90 "
                            "/Resources 6 0 R >>"},
                        {3, "<< /Type /Page /Parent 2 0 R /Rotate 180 >>"},
                        {6, "<< /Font 7 0 R /ExtGState 8 0 R >>"},
                        {7, "<< /F1 9 0 R >>"},
                        {8, "<< >>"},
                        {9, "<< /Type /Font >>"}});
  Page page = doc.GetPage(1);
  // Values the page lacks are copied down from its parents, so MediaBox appears in its own
  // dictionary, while Rotate is already there and is not replaced by the parent's 90.
  page.CopyInheritedAttributes();
  SDF::Obj* dict = page.GetSDFObj();
  EXPECT_NE(dict->FindObj("MediaBox"), nullptr);
  EXPECT_EQ(dict->FindObj("Rotate")->GetNumber(), 180);  // its own value stays

  page.MakeResourcesPrivate();
  SDF::Obj* res = dict->FindObj("Resources");
  // The page must now hold a different dictionary from shared object 6, or a change to its
  // resources would show on whatever else uses that object.
  EXPECT_NE(res->Resolve(), doc.GetSDFDoc().GetObj(6)->Resolve());
  // Get gives access to the stored value, so IsIndirect tells a copied category from one that is
  // still a reference. Font is copied into the page's dictionary, but F1 inside it still points to
  // object 9.
  SDF::Obj* fonts = res->Get("Font")->second;
  EXPECT_FALSE(fonts->IsIndirect());
  EXPECT_TRUE(fonts->Get("F1")->second->IsIndirect());        // entries stay references
  EXPECT_TRUE(res->Get("ExtGState")->second->IsIndirect());  // not a copied category
}

TEST(PageAnnots, RemoveWithSharedAndOwnPopups) {
  auto make = [](const std::string& annots) {
    return MakeDoc({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                    {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                    {3, "<< /Type /Page /Parent 2 0 R /Annots [" + annots + "] >>"},
                    {4, "<< /Subtype /Text /Popup 6 0 R /P 3 0 R >>"},
                    {5, "<< /Subtype /Text /Popup 6 0 R >>"},
                    {6, "<< /Subtype /Popup >>"}});
  };
  {
    // Popup 6 belongs to annotation 4 alone, so removing 4 takes the popup out of the page as well
    // and clears the P link of the removed annotation.
    PDFDoc doc = make("4 0 R 6 0 R");
    Page page = doc.GetPage(1);
    page.AnnotRemove(doc.GetSDFDoc().GetObj(4));
    EXPECT_EQ(page.GetNumAnnots(), 0u);
    EXPECT_EQ(doc.GetSDFDoc().GetObj(4)->FindObj("P"), nullptr);
  }
  {
    // Annotation 5 names the same popup, so the popup must stay when 4 is removed. What remains is
    // 5 at index 0 and 6 at index 1; index 2 is past the end and gives null.
    PDFDoc doc = make("4 0 R 5 0 R 6 0 R");
    Page page = doc.GetPage(1);
    page.AnnotRemove(doc.GetSDFDoc().GetObj(4));
    ASSERT_EQ(page.GetNumAnnots(), 2u);
    EXPECT_EQ(page.GetAnnot(1)->GetObjNum(), 6u);
    EXPECT_EQ(page.GetAnnot(2), nullptr);
  }
}

// Appending turns the annotation by the page's rotation: 90 on a page at 270 makes 360, which is
// 0, and the entry is dropped. A widget keeps its angle in MK under R, so 180 plus 90 is stored
// there as 270. A page angle of 45 is no quarter turn and changes nothing. An Annots value that is
// not an array, or a reference to nothing, gives way to a new array.
TEST(PageAnnots, InsertAndAppend) {
  struct Case {
    const char* name;
    std::string page;        // extra entries of the page (object 3)
    std::string annot;       // the annotation (object 4)
    bool append;             // AppendPageAnnot, else InsertPageAnnot(pos 0, no turn)
    UInt32 count;            // annotations afterwards
    UInt32 at;               // where object 4 ends up
    double rotation;         // the annotation's rotation afterwards
    bool rotate_entry;       // whether Rotate (or MK R) remains
  } cases[] = {
      {"Rotate 270 turns 90 to 0", "/Rotate 270", "<< /Subtype /Text /Rotate 90 >>", true, 1, 0, 0, false},
      {"Rotate -90 is three turns", "/Rotate -90", "<< /Subtype /Square >>", true, 1, 0, 270, true},
      {"odd page rotation leaves it", "/Rotate 45", "<< /Subtype /Square /Rotate 90 >>", true, 1, 0, 90, true},
      {"Annots a number is replaced", "/Annots 7", "<< /Subtype /Text >>", true, 1, 0, 0, false},
      {"Annots a free reference", "/Annots 9 0 R", "<< /Subtype /Text >>", true, 1, 0, 0, false},
      {"widget turns MK R", "/Rotate 90", "<< /Subtype /Widget /MK << /R 180 >> >>", true, 1, 0, 270, true},
      {"appended after existing", "/Annots [5 0 R]", "<< /Subtype /Text >>", true, 2, 1, 0, false},
      {"inserted at 0, no turn", "/Rotate 90 /Annots [5 0 R]", "<< /Subtype /Text >>", false, 2, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PDFDoc doc = MakeDoc({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                          {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                          {3, "<< /Type /Page /Parent 2 0 R " + c.page + " >>"},
                          {4, c.annot},
                          {5, "<< /Subtype /Text >>"}});
    Page page = doc.GetPage(1);
    Annot annot(doc.GetSDFDoc().GetObj(4));
    if (c.append)
      AppendPageAnnot(page, annot);
    else
      InsertPageAnnot(page, 0, annot, false);
    ASSERT_EQ(page.GetNumAnnots(), c.count);
    EXPECT_EQ(page.GetAnnot(c.at)->GetObjNum(), 4u);
    // A newly made Annots array is an indirect object. The two cases that end with two annotations
    // start with a direct array on the page, which may stay direct.
    EXPECT_TRUE(page.GetAnnots()->IsIndirect() || c.count == 2);
    SDF::Obj* p = annot.GetSDFObj()->FindObj("P");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetObjNum(), 3u);
    EXPECT_DOUBLE_EQ(annot.GetRotationInternal(), c.rotation);
    // Only the widget case reads MK, and its source text supplies one, so the holder is not null
    // there.
    SDF::Obj* holder = annot.GetType() == Annot::e_Widget ? annot.GetSDFObj()->FindObj("MK") : annot.GetSDFObj();
    EXPECT_EQ(holder->FindObj(annot.GetType() == Annot::e_Widget ? "R" : "Rotate") != nullptr, c.rotate_entry);
  }
}

TEST(PageAnnots, DirectPageAndInvalidAnnotation) {
  PDFDoc doc = MakeDoc({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                        {3, "<< /Type /Page /Parent 2 0 R >>"},
                        {4, "<< /Subtype /Text >>"},
                        {6, "<< /Held << /Type /Page /Rotate 180 >> >>"}});
  // A page dictionary held inside another object gets no back link.
  Page direct(doc.GetSDFDoc().GetObj(6)->Resolve()->FindObj("Held"));
  Annot annot(doc.GetSDFDoc().GetObj(4));
  AppendPageAnnot(direct, annot);
  ASSERT_EQ(direct.GetNumAnnots(), 1u);
  EXPECT_EQ(direct.GetAnnot(0)->GetObjNum(), 4u);
  EXPECT_EQ(annot.GetSDFObj()->FindObj("P"), nullptr);
  EXPECT_DOUBLE_EQ(annot.GetRotationInternal(), 180);

  // An invalid annotation leaves the page as it was: no Annots made.
  Page page = doc.GetPage(1);
  Annot none;
  AppendPageAnnot(page, none);
  // No object 9 is defined in this document, so this annotation is as unusable as the default one.
  // Both the append and the insert path must check for that before they create an Annots array.
  Annot free_obj(doc.GetSDFDoc().GetObj(9));
  InsertPageAnnot(page, 0, free_obj, true);
  EXPECT_EQ(page.GetAnnots(), nullptr);
}

TEST(AnnotRotation, SetRotationWritesAndRemoves) {
  PDFDoc doc = MakeDoc({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                        {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
                        {4, "<< /Subtype /Widget >>"},
                        {5, "<< /Subtype /Stamp /Rotate 30 >>"}});
  Annot widget(doc.GetSDFDoc().GetObj(4));
  // Setting zero removes the angle, but for a widget it still creates the MK dictionary, so a
  // caller may find an empty one.
  widget.SetRotation(0);  // no MK yet: an empty one is left
  ASSERT_NE(widget.GetSDFObj()->FindObj("MK"), nullptr);
  EXPECT_EQ(widget.GetSDFObj()->FindObj("MK")->Size(), 0u);
  widget.SetRotation(90);
  EXPECT_DOUBLE_EQ(widget.GetRotationInternal(), 90);
  // The widget's angle goes into MK only; a Rotate entry beside it would leave two places to keep
  // in step.
  EXPECT_EQ(widget.GetSDFObj()->FindObj("Rotate"), nullptr);
  Annot stamp(doc.GetSDFDoc().GetObj(5));
  // Annotation angles are not limited to quarter turns, so 12.5 is stored and read back unchanged.
  // Zero is expressed by having no Rotate entry at all.
  stamp.SetRotation(12.5);
  EXPECT_DOUBLE_EQ(stamp.GetRotationInternal(), 12.5);
  stamp.SetRotation(0);
  EXPECT_EQ(stamp.GetSDFObj()->FindObj("Rotate"), nullptr);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
