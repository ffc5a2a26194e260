/*
 * Checks how CSS-like declarations and hyphenated font names turn into text and paragraph
 * properties. ApplyFontName writes a split name straight into a SimpleTextStyle, ApplyDeclaration
 * takes one property with its value, and ApplyStyleString takes a whole semicolon-separated
 * string. The last two put character properties into the style and reach paragraph properties and
 * vertical alignment through the Target stub, whose state the tests read back. The table tests
 * build fresh objects for each row, while the families test keeps one pair through all its steps,
 * so those steps depend on their order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Layout/FlowDocument/RC/RCStyleDeclarations.h"
#include "Layout/FlowDocument/SimpleParagraphStyle.h"
#include "Layout/FlowDocument/SimpleTextStyle.h"

namespace zel {
namespace Layout {
namespace {

// Stands in for the rich-text reader: it lends out its own paragraph style, supplies the alpha for
// parsed colours and logs vertical alignments instead of acting on them.
class Target : public iRichTextStyleTarget {
 public:
  iParagraphStyle& ParagraphStyleForDeclarations() override { return paragraph; }
  UInt8 ColorAlpha() const override { return alpha; }
  void ApplyVerticalAlignment(const StringRef& value) override { valign.push_back(value.ToStdString()); }

  SimpleParagraphStyle paragraph;
  UInt8 alpha = 255;
  // Grows by one entry per report and is never cleared, so a test can check how often and in which
  // order alignments arrived.
  std::vector<std::string> valign;
};

// A recognised suffix after the last hyphen is cut off and sets its flags: "My-Font-Bold" leaves
// "My-Font". "Arial-BoldMT" turns bold on but keeps the full name as its face, and "Times-Roman"
// changes nothing.
TEST(RichTextFontName, SplitsStyleSuffixes) {
  struct Case {
    const char* name;
    const char* face;
    bool bold;
    bool italic;
  } cases[] = {
      {"Helvetica-BoldOblique", "Helvetica", true, true},
      {"Helvetica-Bold", "Helvetica", true, false},
      {"Times-Italic", "Times", false, true},
      {"Courier-Oblique", "Courier", false, true},
      {"Times-Roman", "Times-Roman", false, false},
      {"Arial-BoldMT", "Arial-BoldMT", true, false},
      {"Times-italic", "Times-italic", false, false},  // case matters
      {"Helvetica", "Helvetica", false, false},
      {"My-Font-Bold", "My-Font", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimpleTextStyle style;
    ApplyFontName(style, StringRef(c.name));
    EXPECT_EQ(style.GetFontFace().ToStdString(), c.face);
    EXPECT_EQ(style.GetBold(), c.bold);
    EXPECT_EQ(style.GetItalic(), c.italic);
  }
}

// Each row lists the full resulting state, so a declaration that touches a property it should not
// also fails. Rejected values leave the defaults of size 12 and opaque black. Only signed lengths
// raise or lower the text here: "+3pt" gives superscript, "-3pt" subscript, while the keyword
// "super" sets neither flag.
TEST(RichTextDeclarations, SetTextAndParagraphProperties) {
  struct Case {
    const char* style;
    double size;
    UInt32 color;
    bool bold;
    bool italic;
    Int32 underline;
    bool strike;
    bool super;
    bool sub;
  } cases[] = {
      {"font-size:10.5pt", 10.5, 0xFF000000u, false, false, 0, false, false, false},
      {"font-size:12px", 12, 0xFF000000u, false, false, 0, false, false, false},
      {"font-size:0", 12, 0xFF000000u, false, false, 0, false, false, false},
      {"font-size:abc", 12, 0xFF000000u, false, false, 0, false, false, false},
      {"font-size:-3pt", 12, 0xFF000000u, false, false, 0, false, false, false},
      {"font-size:inf", 12, 0xFF000000u, false, false, 0, false, false, false},
      {"font-size:1e999", 12, 0xFF000000u, false, false, 0, false, false, false},
      {"color:#FF0000", 12, 0xFFFF0000u, false, false, 0, false, false, false},
      {"color:rgb(0,128,0)", 12, 0xFF008000u, false, false, 0, false, false, false},
      {"color:bogus", 12, 0xFF000000u, false, false, 0, false, false, false},
      // rgba gives its red, green and blue; the alpha is the reader's.
      {"color:rgba(0, 0, 255, 0.25)", 12, 0xFF0000FFu, false, false, 0, false, false, false},
      {"color:RGBA(10,20,30,1)", 12, 0xFF0A141Eu, false, false, 0, false, false, false},
      {"color:rgba(0,0,256,0.5)", 12, 0xFF000000u, false, false, 0, false, false, false},
      {"color:rgba(0,0,255)", 12, 0xFF000000u, false, false, 0, false, false, false},
      {"font-weight:semibold", 12, 0xFF000000u, true, false, 0, false, false, false},
      {"font-weight:700", 12, 0xFF000000u, false, false, 0, false, false, false},
      {"font-style:italic", 12, 0xFF000000u, false, true, 0, false, false, false},
      {"text-decoration:underline line-through", 12, 0xFF000000u, false, false, 2, true, false, false},
      {"text-decoration:word", 12, 0xFF000000u, false, false, 2, false, false, false},
      {"vertical-align:super", 12, 0xFF000000u, false, false, 0, false, false, false},
      {"vertical-align:+3pt", 12, 0xFF000000u, false, false, 0, false, true, false},
      {"vertical-align:-3pt", 12, 0xFF000000u, false, false, 0, false, false, true},
      {"margin:3pt; xfa-spacerun:yes; font-stretch:wide; unknown:1", 12, 0xFF000000u, false, false, 0, false, false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    Target target;
    SimpleTextStyle style;
    ApplyStyleString(target, style, StringRef(c.style));
    EXPECT_DOUBLE_EQ(style.GetFontSize(), c.size);
    // The colour packs as alpha, red, green, blue. For RGBA(10,20,30,1) the channels are 0x0A,
    // 0x14 and 0x1E under the target's alpha of 255, giving 0xFF0A141E; the fourth argument must
    // be present but does not reach the result.
    EXPECT_EQ(style.GetColor().argb, c.color);
    EXPECT_EQ(style.GetBold(), c.bold);
    EXPECT_EQ(style.GetItalic(), c.italic);
    EXPECT_EQ(style.GetUnderlineStyle(), c.underline);
    EXPECT_EQ(style.GetStrikethrough(), c.strike);
    EXPECT_EQ(style.GetSuperscript(), c.super);
    EXPECT_EQ(style.GetSubscript(), c.sub);
  }
}

// Finite but enormous sizes are cut to a limit, unlike "inf" and "1e999" in the table above, which
// are ignored. 1e300 still fits a double, so it takes the clamping path.
TEST(RichTextDeclarations, HugeSizesAreClampedSoTheyFitLayoutUnits) {
  Target target;
  SimpleTextStyle style;
  ApplyStyleString(target, style, StringRef("font-size:1e12pt; line-height:1e300"));
  // This is the largest Int32, so the conversion to units must saturate rather than wrap to a
  // negative size.
  EXPECT_EQ(style.GetFontSizeUnits(), 2147483647);
  EXPECT_DOUBLE_EQ(target.paragraph.GetLineHeightExactly(), kMaxRichTextPoints);
}

TEST(RichTextDeclarations, AlignmentLineHeightAndAlpha) {
  struct Case {
    const char* value;
    UInt8 alignment;
  } cases[] = {{"left", 1}, {"center", 3}, {"right", 2}, {"justify", 4}, {"Center", 0}, {"middle", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Target target;
    SimpleTextStyle style;
    // No accepted keyword maps to 0, so a row that still reads 0 afterwards proves that its value
    // was ignored. Keywords are case-sensitive: "Center" is refused where "center" gives 3.
    target.paragraph.SetJustification(0);
    ApplyDeclaration(target, style, StringRef("text-align"), StringRef(c.value));
    EXPECT_EQ(target.paragraph.GetJustification(), c.alignment);
  }

  Target target;
  target.alpha = 127;
  SimpleTextStyle style;
  // The map order applies "color" before "text-align" whatever the text says.
  ApplyStyleString(target, style, StringRef("text-align:right; line-height:14pt; color:#ff0000"));
  // Alpha 127 is 0x7F and lands in the top byte above the declared red, FF0000.
  EXPECT_EQ(style.GetColor().argb, 0x7FFF0000u);
  EXPECT_EQ(target.paragraph.GetJustification(), 2);
  EXPECT_DOUBLE_EQ(target.paragraph.GetLineHeightExactly(), 14.0);
  // A line height given in points fills the exact height only; the multiple has to stay 0.
  EXPECT_EQ(target.paragraph.GetLineHeightMultiple(), 0.0);
}

TEST(RichTextDeclarations, FamiliesAndVerticalAlignment) {
  Target target;
  SimpleTextStyle style;
  ApplyStyleString(target, style, StringRef("font-family:'Courier New'; text-valign:center"));
  EXPECT_EQ(style.GetFontFace().ToStdString(), "Courier New");
  ApplyStyleString(target, style, StringRef("text-vertical-align:bottom; text-valign:top"));
  // The second string adds one entry, not two: with both spellings present, "text-vertical-align"
  // is reported and the "text-valign" value "top" is not. "center" is left from the first string.
  EXPECT_EQ(target.valign, (std::vector<std::string>{"center", "bottom"}));
  // An empty family keeps the face and reports nothing.
  ApplyStyleString(target, style, StringRef("font-family:''; font-weight:bold"));
  EXPECT_EQ(style.GetFontFace().ToStdString(), "Courier New");
  EXPECT_TRUE(style.GetBold());
  // The shorthand sets style, size and family together, and its family loses the suffix just as in
  // ApplyFontName. Bold is already on from the step before, so it is not checked again here.
  ApplyStyleString(target, style, StringRef("font:italic 9pt Helvetica-Bold"));
  EXPECT_EQ(style.GetFontFace().ToStdString(), "Helvetica");
  EXPECT_TRUE(style.GetItalic());
  EXPECT_DOUBLE_EQ(style.GetFontSize(), 9.0);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
