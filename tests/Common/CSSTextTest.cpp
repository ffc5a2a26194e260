/*
 * Runs style text, colours and point lengths through the CSS parsing functions and compares the
 * results with tables. Declarations become a property map in which the font shorthand is broken
 * into its parts, and GetCssColor then reads the colour out of such a result. In these cases bad
 * input is answered by a value, a false valid flag or a length of -1 or 0, and not by an
 * exception.
 */
#include "Common/CSSText.h"

#include <gtest/gtest.h>

#include <string>

namespace zel {
namespace {

// The shorthand cases fix which word wins. In "normal 8pt 9pt Sans,serif" the first size is kept
// and the family ends at the comma, giving 8pt and Sans. A size after a quoted family counts, one
// before it does not, and 0pt sets no size. A declaration without a colon maps its text to itself.
TEST(CSSTextTest, DeclarationsAndFontShorthand) {
  struct Case {
    const char* style;
    CssPropertyMap want;
  };
  const Case cases[] = {
      {"font: Helvetica 12pt; text-align:left; color:#FF0000",
       {{"font-family", "Helvetica"}, {"font-size", "12pt"}, {"text-align", "left"},
        {"color", "#FF0000"}}},
      {"font: 'Times New Roman',serif 12.0pt",
       {{"font-family", "Times New Roman"}, {"font-size", "12.0pt"}}},
      {"font: Times New Roman 12pt", {{"font-family", "Times New Roman"}, {"font-size", "12pt"}}},
      {"font: italic bold 10pt Arial",
       {{"font-style", "italic"}, {"font-weight", "bold"}, {"font-size", "10pt"},
        {"font-family", "Arial"}}},
      {"font: BoldItalic 9pt", {{"font-family", "BoldItalic"}, {"font-size", "9pt"}}},
      {"font: bolditalic 9pt", {{"font-style", "italic"}, {"font-size", "9pt"}}},
      {"font: 0pt Arial", {{"font-family", "Arial"}}},
      {"font: 12pt 'Arial'", {{"font-family", "Arial"}}},
      {"font: normal 8pt 9pt Sans,serif", {{"font-size", "8pt"}, {"font-family", "Sans"}}},
      // A lower-case word is skipped but stays inside a widened family span.
      {"font: Arial monospace", {{"font-family", "Arial"}}},
      {"font: Arial monospace Mono", {{"font-family", "Arial monospace Mono"}}},
      {"font-family:'Courier'", {{"font-family", "Courier"}}},
      {"font-family:Courier", {{"font-family", "Courier"}}},
      {"font-family:'", {{"font-family", ""}}},
      {"font-family:'Arial", {{"font-family", "'Arial"}}},
      // Empty declarations, leading blanks, kept trailing blanks, replacement.
      {";;a:1;;\t\n b : 2 ;a:3;", {{"a", "3"}, {"b ", "2 "}}},
      {"noColon", {{"noColon", "noColon"}}},
      {":orphan; font:", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    const CssDeclarations d = ParseCssDeclarations(c.style);
    // Whole maps are compared, so a property too many fails as surely as a missing one.
    EXPECT_EQ(d.GetProperties(), c.want);
    // The source text is kept as given, also where the shorthand was split up.
    EXPECT_EQ(d.GetText(), c.style);
  }
}

// Replacement works per part and not per shorthand: the second font sets weight, size and family,
// but names no style, so italic from the first one stays. An empty name adds nothing.
TEST(CSSTextTest, AddDeclarationReplacesEarlierValues) {
  CssPropertyMap map;
  AddCssDeclaration(map, "font", "italic 10pt Arial");
  AddCssDeclaration(map, "font", "bold 12pt Times");
  AddCssDeclaration(map, "", "ignored");
  const CssPropertyMap want = {{"font-style", "italic"},
                               {"font-weight", "bold"},
                               {"font-size", "12pt"},
                               {"font-family", "Times"}};
  EXPECT_EQ(map, want);
}

// The channels are checked for invalid text as well, since those read before the fault remain;
// packed counts only where valid is true.
struct ColorCase {
  const char* text;
  bool valid;
  double r, g, b;
  UInt32 packed;
};

// In "# 0 0ff" each pair is a blank and a digit, which is accepted, while "#0 00ff" has the blank
// after the digit and fails. Channels are not clamped: 256 gives 256/255.0 as a double, but only
// its low byte, 0, reaches the packed value.
TEST(CSSTextTest, Colors) {
  const double k128 = 128 / 255.0;
  const ColorCase cases[] = {
      {"#ff8000", true, 1.0, k128, 0, 0xFFFF8000u},
      {"#FF8000", true, 1.0, k128, 0, 0xFFFF8000u},
      {"# 0 0ff", true, 0, 0, 1.0, 0xFF0000FFu},
      {"#0 00ff", false, 0, 0, 0, 0},
      {"#ff80zz", false, 1.0, k128, 0, 0},  // components read before the fault stay
      {"#ff8000 ", false, 0, 0, 0, 0},
      {"#f80", false, 0, 0, 0, 0},
      {"#-10000", false, 0, 0, 0, 0},
      {"rgb(255, 128, 0)", true, 1.0, k128, 0, 0xFFFF8000u},
      {"rgb(,255,,128,0)", true, 1.0, k128, 0, 0xFFFF8000u},
      {"rgb( 1,2,3\t) ", true, 1 / 255.0, 2 / 255.0, 3 / 255.0, 0xFF010203u},
      {"rgb(256,0,0)", true, 256 / 255.0, 0, 0, 0xFF000000u},
      {"rgb(255,128)", false, 1.0, k128, 0, 0},
      {"rgb(1,2,3,4)", false, 1 / 255.0, 2 / 255.0, 3 / 255.0, 0},
      {"rgb(1,x,3)", false, 1 / 255.0, 0, 0, 0},
      {"rgb(1,2,3", false, 0, 0, 0, 0},
      {"rgb()", false, 0, 0, 0, 0},
      {"rgba(1,2,3,4)", false, 0, 0, 0, 0},
      {"RGB(1,2,3)", false, 0, 0, 0, 0},
      {"rgb(10%,0,0)", false, 0, 0, 0, 0},
      {"red", false, 0, 0, 0, 0},
      {"", false, 0, 0, 0, 0},
  };
  for (const ColorCase& c : cases) {
    SCOPED_TRACE(c.text);
    const CssColor got = ParseCssColor(c.text);
    EXPECT_EQ(got.valid, c.valid);
    EXPECT_DOUBLE_EQ(got.color.Get(0), c.r);
    EXPECT_DOUBLE_EQ(got.color.Get(1), c.g);
    EXPECT_DOUBLE_EQ(got.color.Get(2), c.b);
    // The fourth slot stays 0 even though a valid packed colour has 0xFF in its top byte.
    EXPECT_DOUBLE_EQ(got.color.Get(3), 0.0);
    EXPECT_FALSE(got.color.UsesHeap());
    if (c.valid) {
      EXPECT_EQ(got.packed, c.packed);
    }
  }
  EXPECT_EQ(ParseCssColor("rgb(255, 128, 0)").color, ParseCssColor("#ff8000").color);
}

TEST(CSSTextTest, ColorOfDeclarations) {
  const CssColor blue = GetCssColor(ParseCssDeclarations("font: Arial 9pt; color:#0000ff"));
  EXPECT_TRUE(blue.valid);
  EXPECT_EQ(blue.packed, 0xFF0000FFu);

  // Blanks before the semicolon stay in the value, so the colour text is "#0000ff " and is refused
  // for its extra character.
  const CssColor trailing = GetCssColor(ParseCssDeclarations("color:#0000ff ;"));
  EXPECT_FALSE(trailing.valid);

  // Without a color property the result is the zero colour marked invalid, so callers must look at
  // valid before using packed.
  const CssColor absent = GetCssColor(ParseCssDeclarations("text-align:left"));
  EXPECT_FALSE(absent.valid);
  EXPECT_EQ(absent.packed, 0u);
  EXPECT_EQ(absent.color, ColorPt(0, 0, 0, 0));
}

// The suffix is tested first: text not ending in pt gives -1, while pt after an unreadable number
// gives 0. A negative result alone does not mean failure, as -3pt gives -3.
TEST(CSSTextTest, PointLengths) {
  struct Case {
    const char* text;
    double want;
  };
  const Case cases[] = {
      {"12.5pt", 12.5}, {"12px", -1.0}, {"t", -1.0}, {"", -1.0},
      {"pt", 0.0},      {"xpt", 0.0},   {"-3pt", -3.0}, {"1e1pt", 10.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_DOUBLE_EQ(ParsePointLength(c.text), c.want);
  }
}

}  // namespace
}  // namespace zel
