// The style read back from a free-text appearance, and the lenient DS and
// AP tests that decide whether an imported annotation differs.
#include <gtest/gtest.h>

#include <string>

#include "PDF/Annot.h"
#include "PDF/Annots/AppearanceRefresh.h"
#include "PDF/Annots/FreeText.h"
#include "PDF/Annots/StyleDerivation.h"
#include "ReaderTestUtil.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {
namespace {

using test::MakePage;

const char* const kFonts =
    "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
    " /F2 << /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Courier >> >> >>";

// A free text (object 10) whose normal appearance (object 11) holds `content`.
test::OnePageDoc FreeTextWith(const std::string& content, const std::string& extra = "",
                              const std::string& rect = "[0 0 100 50]") {
  return MakePage({"0 0 1 1 re f"}, "<<>>",
                  {{10, "<< /Type /Annot /Subtype /FreeText /Rect " + rect + " /AP << /N 11 0 R >> " + extra + " >>"},
                   {11, test::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 100 50] " + std::string(kFonts),
                                         content)}});
}

std::string Derive(SDF::Obj* annot, bool unscaled = false) {
  std::string style, color;
  Annots::DeriveStyleFromAppearance(Annot(annot), style, color, unscaled);
  return style;
}

TEST(AnnotStyleTest, DerivedStyleTakesTheMostUsedLook) {
  const struct {
    const char* content;
    const char* extra;
    const char* rect;
    const char* style;
  } cases[] = {
      // Two runs at 12 and one at 9, and equal counts: the larger size wins.
      {"BT /F1 12 Tf (a) Tj (b) Tj /F1 9 Tf (c) Tj ET", "", "[0 0 100 50]", "font: Helvetica 12pt;color: #000000"},
      {"BT /F1 9 Tf (a) Tj /F1 12 Tf (b) Tj ET", "", "[0 0 100 50]", "font: Helvetica 12pt;color: #000000"},
      // The subset prefix goes; the text colour is upper-case hexadecimal.
      {"BT 1 0.5 0 rg /F2 10 Tf (a) Tj ET", "", "[0 0 100 50]", "font: Courier 10pt;color: #FF7F00"},
      // The text matrix and the transformation scale the size.
      {"2 0 0 2 0 0 cm BT /F1 5 Tf 1.5 0 0 1.5 0 0 Tm (a) Tj ET", "", "[0 0 100 50]",
       "font: Helvetica 15pt;color: #000000"},
      // A rectangle twice the box doubles it; Q adds the alignment.
      {"BT /F1 10 Tf (a) Tj ET", "/Q 1", "[0 0 200 100]", "font: Helvetica 20pt;color: #000000;text-align:center"},
      {"BT /F1 10 Tf (a) Tj ET", "/Q 2", "[0 0 100 50]", "font: Helvetica 10pt;color: #000000;text-align:right"},
      // No text: nothing derived.
      {"0 0 1 rg 0 0 10 10 re f", "/Q 1", "[0 0 100 50]", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    test::OnePageDoc d = FreeTextWith(c.content, c.extra, c.rect);
    EXPECT_EQ(Derive(d.doc->GetObj(10)->Resolve()), c.style);
  }
  // Unscaled, the rectangle does not count.
  test::OnePageDoc d = FreeTextWith("BT /F1 10 Tf (a) Tj ET", "", "[0 0 200 100]");
  EXPECT_EQ(Derive(d.doc->GetObj(10)->Resolve(), true), "font: Helvetica 10pt;color: #000000");
  // Only free text is read.
  test::OnePageDoc sq = MakePage(
      {"0 0 1 1 re f"}, "<<>>",
      {{10, "<< /Type /Annot /Subtype /Square /Rect [0 0 100 50] /AP << /N 11 0 R >> >>"},
       {11, test::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 100 50] " + std::string(kFonts),
                             "BT /F1 10 Tf (a) Tj ET")}});
  EXPECT_EQ(Derive(sq.doc->GetObj(10)->Resolve()), "");
}

TEST(AnnotStyleTest, StyleForComparisonFallsBackToDS) {
  test::OnePageDoc d = FreeTextWith("0 0 10 10 re f", "/DS (font: Helvetica 9pt)");
  EXPECT_EQ(Annots::GetStyleForComparison(d.doc->GetObj(10)), "font: Helvetica 9pt");
  test::OnePageDoc t = FreeTextWith("BT /F1 9 Tf (a) Tj ET", "/DS (font: Times 20pt)");
  EXPECT_EQ(Annots::GetStyleForComparison(t.doc->GetObj(10)), "font: Helvetica 9pt;color: #000000");
}

TEST(AnnotStyleTest, SelfNestingFormsAreCollectedOnce) {
  // The form draws itself: the walk stops at the second entry.
  test::OnePageDoc d = MakePage(
      {"0 0 1 1 re f"}, "<<>>",
      {{10, "<< /Type /Annot /Subtype /FreeText /Rect [0 0 100 50] /AP << /N 11 0 R >> >>"},
       {11, test::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 100 50] /Resources << /XObject << /X 11 0 R >>"
                             " /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>",
                             "BT /F1 8 Tf (a) Tj ET /X Do")}});
  EXPECT_EQ(Derive(d.doc->GetObj(10)->Resolve()), "font: Helvetica 8pt;color: #000000");
}

TEST(AnnotStyleTest, FontSizeAsksTheAppearanceWhenDAAndDSDiffer) {
  const struct {
    const char* content;
    const char* extra;
    double size;
  } cases[] = {
      {"BT /F1 10 Tf (a) Tj ET", "/DA (/Helv 10 Tf) /DS (font-size: 10.05pt)", 10.05},  // close sizes: DS
      {"BT /F1 10 Tf (a) Tj ET", "/DA (/Helv 10 Tf) /DS (font-size: 14pt)", 10},        // set at the DA size
      {"BT /F1 14 Tf (a) Tj ET", "/DA (/Helv 10 Tf) /DS (font-size: 14pt)", 14},
      {"0 0 1 1 re f", "/DA (/Helv 10 Tf) /DS (font-size: 14pt)", 14},  // no text: DS
      {"0 0 1 1 re f", "/DA (/Helv 10 Tf) /DS (font-size: 14px)", 10},  // px counts as absent
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra);
    test::OnePageDoc d = FreeTextWith(c.content, c.extra, "[0 0 200 100]");
    Annots::FreeText ft(d.doc->GetObj(10)->Resolve());
    EXPECT_NEAR(ft.GetFontSize(), c.size, 1e-9);
  }
}

TEST(AnnotStyleTest, CompareDSAcceptsTheSameLook) {
  const struct {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"/DS (font-size: 12pt; color: #FF0000)", "/DS (color:#FF0000;font-size:12pt)", true},  // order
      {"/DS (font-size: 12pt; color: #FF0000)", "/DS (color: #FF0000)", true},                // prefix
      {"/DS (font-size: 12pt)", "/DS (font-size: 12.004pt)", true},
      {"/DS (font-size: 12pt)", "/DS (font-size: 13pt)", false},
      {"/DS (color: #FF0000)", "/DS (color: rgb(255,0,0))", true},
      {"/DS (color: #FF0000)", "/DS (color: #00FF00)", false},
      {"/DS (color: #FF0000)", "/DS (color: nonsense)", false},
      {"/DA (/F9 12 Tf) /DR << /Font << /F9 << /BaseFont /Times-Roman >> >> >> /DS (font-family: Times)",
       "/DS (font-family: Times-Roman)", true},
      {"/DS (font-family: X)", "/DS (font-family: Y)", false},
      {"/DS (font-size: 12pt)", "/DS (text-align: left)", false},  // other keys
      {"/DS (text-align: left)", "/DS (text-align: right)", false},
      {"/DS (font-size: 12pt)", "", false},
      // A changed colour is taken against the text colour in RGB.
      {"/TextColor [1] /DS (color: #000000)", "/DS (color: #FFFFFF)", true},
      {"/TextColor [1] /DS (color: #000000)", "/DS (color: #FCFCFC)", false},
      {"/TextColor [0 0 0 0] /DS (color: #FF0000)", "/DS (color: #FFFFFF)", true},
      {"/TextColor [0.5 0.5] /DS (color: #FF0000)", "/DS (color: #000000)", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " | " + c.b);
    test::OnePageDoc d = MakePage(
        {"0 0 1 1 re f"}, "<<>>",
        {{10, std::string("<< /Type /Annot /Subtype /FreeText /Rect [0 0 100 50] ") + c.a + " >>"},
         {11, std::string("<< /Type /Annot /Subtype /FreeText /Rect [0 0 100 50] ") + c.b + " >>"}});
    EXPECT_EQ(Annots::CompareDS(d.doc->GetObj(10), d.doc->GetObj(11)), c.equal);
  }
}

TEST(AnnotStyleTest, CompareAPAcceptsAnAppearanceThatRegeneratesAlike) {
  const std::string square = "<< /Type /Annot /Subtype /Square /Rect [10 10 60 40] /C [1 0 0] /BS << /W 2 >>";
  test::OnePageDoc d = MakePage({"0 0 1 1 re f"}, "<<>>",
                                {{10, square + " >>"},
                                 {11, "<< /Type /Annot /Subtype /Square >>"},
                                 {12, "<< /Type /Annot /Subtype /Square /Aprefs << >> >>"},
                                 {13, square + " /AP << /N 14 0 R >> >>"},
                                 {14, test::StreamBody("/Type /XObject /Subtype /Form /BBox [10 10 60 40]",
                                                       "0 0 1 RG 12 12 40 20 re S")}});
  SDF::Obj* a = d.doc->GetObj(10)->Resolve();
  Annot handle(a);
  RefreshAppearance(handle);
  ASSERT_NE(handle.GetAppearance(Annot::e_normal), nullptr);
  EXPECT_TRUE(Annots::AppearanceMatchesGenerated(handle, Annot::e_normal, nullptr));
  EXPECT_TRUE(Annots::CompareAP(a, d.doc->GetObj(11)));   // no Aprefs, the same appearance
  EXPECT_TRUE(Annots::CompareAP(a, d.doc->GetObj(12)));  // Aprefs against an AP: both exist
  // A hand-made appearance differs from the generated one.
  SDF::Obj* made = d.doc->GetObj(13)->Resolve();
  EXPECT_FALSE(Annots::AppearanceMatchesGenerated(Annot(made), Annot::e_normal, nullptr));
  EXPECT_FALSE(Annots::CompareAP(made, d.doc->GetObj(11)));
  EXPECT_TRUE(Annots::CompareAP(made, d.doc->GetObj(12)));
  // Without AP, the imported Aprefs is a difference; without both, none.
  EXPECT_FALSE(Annots::CompareAP(d.doc->GetObj(11), d.doc->GetObj(12)));
  EXPECT_TRUE(Annots::CompareAP(d.doc->GetObj(11), d.doc->GetObj(11)));
  EXPECT_FALSE(Annots::CompareAP(nullptr, d.doc->GetObj(11)));
  // The generated appearance was compared in a scratch document: AP is the same stream.
  EXPECT_EQ(handle.GetAppearance(Annot::e_normal), Annot(a).GetAppearance(Annot::e_normal));
}

}  // namespace
}  // namespace PDF
}  // namespace zel
