/*
 * Checks the appearance streams drawn for form widgets by searching their operators as text. A
 * test builds a small document with FormDoc, in which object 10 is usually the widget, refreshes
 * it, and reads the result back through NormalAP and StreamBytes. Positions and sizes are scanned
 * out of the lines in front of a known Tf, Tm or Tj, so the expectations also depend on how
 * operators are laid out in lines. Table rows that draw get a document of their own, because a
 * refresh changes the widget. Later tests cover the pass over a whole document, its run at
 * opening, the reuse of existing streams and drawing into another document.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <stdexcept>

#include "FormTestDocs.h"
#include "PDF/AnnotServices.h"
#include "PDF/Annots/AppearanceRefresh.h"
#include "PDF/Annots/RefreshContext.h"
#include "PDF/Field.h"
#include "PDF/FieldTree.h"
#include "PDF/Forms/FieldAppearances.h"
#include "PDF/Forms/FieldPass.h"
#include "PDF/Forms/TextLayout.h"
#include "PDF/Forms/TxSection.h"
#include "PDF/Forms/WidgetStates.h"
#include "SDF/ObjPut.h"
#include "SDF/Objects.h"

namespace zel {
namespace PDF {
namespace {

using test::FormDoc;
using test::ObjOf;
using test::StreamBytes;

// Gives null when AP or N is missing. Without `state` it returns N as it stands, be it a stream or
// a dictionary of states; with a state such as "Yes" it returns that state's entry.
SDF::Obj* NormalAP(SDF::Obj* widget, const char* state = nullptr) {
  SDF::Obj* ap = widget->FindObj("AP");
  SDF::Obj* n = ap ? ap->FindObj("N") : nullptr;
  // A stream can count as a dictionary too, so streams are excluded: a single stream has no
  // states, and looking up "Yes" in it must give null.
  if (n && state) n = n->IsDict() && !n->IsStream() ? n->FindObj(state) : nullptr;
  return n;
}

// Uses a context with default options. Tests that need an option, such as UseRoundedCorners, build
// the context themselves.
void RefreshWidget(SDF::Obj* widget) {
  Annot w(widget);
  RefreshContext ctx;
  RefreshWidgetAppearance(w, ctx);
}

// The widget is looked up again after the refresh, so the bytes are those of the stream the
// refresh left behind. Check boxes need `state`, since their N holds one stream for each state.
std::string Refreshed(PDFDoc& doc, int widget, const char* state = nullptr) {
  RefreshWidget(ObjOf(doc, widget));
  return StreamBytes(NormalAP(ObjOf(doc, widget), state));
}

// Moves on by one character after a hit, so overlapping hits count as well: "aa" occurs twice in
// "aaa".
size_t CountOf(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

TEST(FieldText, SplitIntoWords) {
  struct Case {
    const char* in;
    std::vector<std::string> out;
  };
  // A piece keeps the comma or blanks that end it, up to two characters: "ab" with three blanks
  // gives "ab" with two of them, then the third alone. CR LF and LF each become one "\n" piece, so
  // "\r\n\n" gives two.
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"ab cd", {"ab ", "cd"}},
      {"ab, cd", {"ab, ", "cd"}},
      {"a,b", {"a,", "b"}},
      {"ab   cd", {"ab  ", " ", "cd"}},
      {"a\r\nb", {"a", "\n", "b"}},
      {"a\r\n\nb", {"a", "\n", "\n", "b"}},
      {"a\r\n\r\nb", {"a", "\n", "\n", "b"}},
      {"\r\nab", {"\n", "ab"}},
      {"ab ", {"ab "}},
      {"ab\n", {"ab", "\n"}},
      {"  x", {"  ", "x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    std::vector<UString> pieces;
    SplitIntoWords(UString(StringRef(c.in)), pieces, false);
    std::vector<std::string> got;
    for (const UString& p : pieces) got.push_back(p.ConvertToUtf8());
    EXPECT_EQ(got, c.out);
  }
  std::vector<UString> chars;
  // With the last argument true every character is a piece, the blank included: "ab c" gives 4.
  SplitIntoWords(UString(StringRef("ab c")), chars, true);
  EXPECT_EQ(chars.size(), 4u);
}

TEST(FieldText, NumberFormat) {
  struct Case {
    const char* script;
    const char* value;
    const char* out;
  };
  // The second argument picks the separators: with 2, "1234.5" becomes "1.234,50"; with 3 the
  // thousands are not grouped. A value that does not suit the style, such as "1.234,5" with style
  // 0, comes back unchanged, and so does one whose script is anything but a single complete
  // AFNumber_Format call.
  const Case cases[] = {
      {"AFNumber_Format(2, 0, 0, 0, \"$\", true);", "1234.5", "$1,234.50"},
      {"AFNumber_Format(2, 2, 0, 0, \"$\", true);", "1234.5", "$1.234,50"},
      {"AFNumber_Format(2, 3, 0, 0, \"\", true);", "1234.5", "1234,50"},
      {"AFNumber_Format(2, 1, 0, 0, \"\", true);", "1,5", "1.50"},
      {"AFNumber_Format(2, 0, 0, 0, \" EUR\", false);", "1234567.891", "1,234,567.89 EUR"},
      {"AFNumber_Format(2, 0, 0, 0, \"$\", true);", "1.234,5", "1.234,5"},
      {"AFNumber_Format(0, 0, 0, 0, \"\", true);", "-999999", "-999,999"},
      {"AFSimple_Calculate(\"SUM\", 1);", "12", "12"},
      {"AFNumber_Format(2, 0);", "12", "12"},
      {"AFNumber_Format(2, 0, 0, 0, \"\\u0024\", true);", "5", "$5.00"},
      {"x = 1; AFNumber_Format(2, 0, 0, 0, \"$\", true);", "5", "5"},
  };
  for (const Case& c : cases) EXPECT_EQ(JsFormatText(c.script, c.value), c.out) << c.script;
  // Unlike an unrecognised script, a complete call with a bad argument throws: a separator style
  // of 5, a name in place of a number, or a value that is no number.
  EXPECT_THROW(JsFormatText("AFNumber_Format(2, 5, 0, 0, \"\", true);", "1"), std::invalid_argument);
  EXPECT_THROW(JsFormatText("AFNumber_Format(x, 0, 0, 0, \"\", true);", "1"), std::invalid_argument);
  EXPECT_THROW(JsFormatText("AFNumber_Format(2, 0, 0, 0, \"\", true);", "abc"), std::invalid_argument);
}

TEST(FieldText, ListWindow) {
  struct Case {
    Int32 n, selected;
    double lines;
    Int32 first, end;
    double shift;
  };
  // `end` is exclusive and `shift` is measured in lines: 3.9 lines showing items 6 to 9 give -0.1.
  // A selection of -1 means none and starts at item 0. The window stops at the last item even when
  // 40 lines would fit, and holds one item even at 0.01 lines.
  const Case cases[] = {
      {10, 8, 3.9, 6, 10, -0.1}, {10, 8, 4.0, 7, 10, 0}, {10, 2, 4.0, 2, 6, 0},
      {10, -1, 4.0, 0, 4, 0},    {3, -1, 40.0, 0, 3, 0}, {10, 9, 0.01, 9, 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.selected) + " @ " + std::to_string(c.lines));
    // A line height of 10 turns the row's number of lines into the box height: 3.9 lines are 39
    // units.
    const Forms::ListWindow w = Forms::ComputeListWindow(c.n, c.selected, c.lines * 10, 10);
    EXPECT_EQ(w.first, c.first);
    EXPECT_EQ(w.end, c.end);
    EXPECT_NEAR(w.shift, c.shift, 1e-9);
  }
}

TEST(FieldAppearance, TextFieldTakesDAFontAndColor) {
  struct Case {
    const char* da;
    const char* font;   // the Tf operator written in the appearance
    const char* color;  // the colour operator written before it
  };
  // The last colour operator wins: of "0.5 g" and the k after it, k is written. The order inside
  // the DA does not matter, since the colour comes out before the font even where the DA names the
  // font first.
  const Case cases[] = {
      {"/Helv 9 Tf 12 TL 1 0 0 rg", " 9 Tf", "1 0 0 rg\n"},
      {"0.5 g 0.25 0.5 0.75 0 k /Helv 8 Tf", " 8 Tf", "0.25 0.5 0.75 0 k\n"},
      // A DA the lexer cannot read keeps the defaults: 12 points, black.
      {"Tf ) ( rg /", " 12 Tf", "0 g\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.da);
    PDFDoc doc = FormDoc("[10 0 R]", {{10, std::string("<< /T (t) /FT /Tx /Subtype /Widget /Rect [0 0 100 20] /DA (") +
                                               c.da + ") /V (hi) >>"}});
    const std::string s = Refreshed(doc, 10);
    const size_t color = s.find(c.color);
    ASSERT_NE(color, std::string::npos) << s;
    // A missing font operator would give npos, which is greater than any position, so the next
    // check has to ask for its presence separately.
    EXPECT_GT(s.find(c.font), color) << s;
    EXPECT_NE(s.find(c.font), std::string::npos) << s;
  }
}

// A text field with a fixed size of 10, which lets tests work out positions by hand. `extra` is
// added to the same dictionary and should not repeat Rect or DA; tests that need another DA write
// the whole dictionary.
std::map<int, std::string> TextWidget(const std::string& extra, const std::string& rect = "[0 0 100 20]") {
  return {{10, "<< /T (t) /FT /Tx /Subtype /Widget /Rect " + rect + " /DA (/Helv 10 Tf 0 g) " + extra + " >>"}};
}

// The pass shares parsed default appearances and font codes among its
// fields: each field's appearance must equal the one made for it alone,
// whether its DA text repeats, differs only in size and colour, or names a
// font that cannot show its value (which gets a font made for the text
// without changing what later fields with that font get).
TEST(FieldAppearance, PassCachesMatchSingleRefreshes) {
  // Fields 10, 12 and 13 share one DA text, and 12 holds U+4E00, which its font cannot show. As 13
  // comes after 12, a fallback font stored under that shared DA would turn up in 13. Field 11
  // differs in size and colour, and 14 has size 0 and several lines, so its size has to be found.
  const std::map<int, std::string> fields = {
      {10, "<< /T (a) /FT /Tx /Subtype /Widget /Rect [0 0 100 20] /DA (/Helv 10 Tf 1 0 0 rg) /V (abc) >>"},
      {11, "<< /T (b) /FT /Tx /Subtype /Widget /Rect [0 0 100 20] /DA (/Helv 8 Tf 0 0 1 rg) /V (abc) >>"},
      {12, "<< /T (c) /FT /Tx /Subtype /Widget /Rect [0 0 100 20] /DA (/Helv 10 Tf 1 0 0 rg) /V <FEFF4E00> >>"},
      {13, "<< /T (d) /FT /Tx /Subtype /Widget /Rect [0 0 100 20] /DA (/Helv 10 Tf 1 0 0 rg) /V (abd) >>"},
      {14, "<< /T (e) /FT /Tx /Subtype /Widget /Rect [0 0 100 20] /DA (/Helv 0 Tf 0 g) /Ff 4096 "
           "/V (several words wrap in here) >>"},
      {20, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"},
  };
  const char* kForm = "/DR << /Font << /Helv 20 0 R >> >>";
  // Two equal documents are needed, because the pass and the single refreshes each write into the
  // document they work on.
  PDFDoc pass = FormDoc("[10 0 R 11 0 R 12 0 R 13 0 R 14 0 R]", fields, kForm);
  PDFDoc single = FormDoc("[10 0 R 11 0 R 12 0 R 13 0 R 14 0 R]", fields, kForm);
  RefreshFieldAppearancesPass(pass);
  for (int n = 10; n <= 14; ++n) {
    SCOPED_TRACE(n);
    RefreshWidget(ObjOf(single, n));
    const std::string alone = StreamBytes(NormalAP(ObjOf(single, n)));
    // Two empty streams would compare equal, so the single one must hold something first.
    ASSERT_FALSE(alone.empty());
    EXPECT_EQ(StreamBytes(NormalAP(ObjOf(pass, n))), alone);
  }
  const std::string fallback = StreamBytes(NormalAP(ObjOf(pass, 12)));
  // Proves that field 12 really took the fallback, without which the comparison with its
  // neighbours would say little.
  EXPECT_NE(fallback.find("/ZelSubst"), std::string::npos);
  EXPECT_NE(StreamBytes(NormalAP(ObjOf(pass, 13))).find("/Helv 10 Tf"), std::string::npos);
  EXPECT_NE(StreamBytes(NormalAP(ObjOf(pass, 11))).find("0 0 1 rg"), std::string::npos);
}

TEST(FieldAppearance, TextFieldSections) {
  PDFDoc doc = FormDoc("[10 0 R]", TextWidget("/V (hello)"));
  const std::string s = Refreshed(doc, 10);
  EXPECT_NE(s.find("/Tx BMC"), std::string::npos);
  EXPECT_NE(s.find("(hello) Tj"), std::string::npos);
  EXPECT_NE(s.find("EMC"), std::string::npos);
  SDF::Obj* ap = NormalAP(ObjOf(doc, 10))->Resolve();
  EXPECT_STREQ(ap->FindObj("Subtype")->GetName(), "Form");
  // Element 2 is the right edge of the box, here the width of the 100-wide rectangle.
  EXPECT_EQ(ap->FindObj("BBox")->GetAt(2)->GetNumber(), 100);
  // The stream selects its font by the name from the DA, so that name must be found in the form's
  // own resources.
  EXPECT_NE(ap->FindObj("Resources")->FindObj("Font")->FindObj("Helv"), nullptr);
}

TEST(FieldAppearance, PasswordIsMasked) {
  // 8192 is the Password flag, bit 14 of Ff.
  PDFDoc doc = FormDoc("[10 0 R]", TextWidget("/Ff 8192 /V (abc)"));
  const std::string s = Refreshed(doc, 10);
  EXPECT_NE(s.find("(***) Tj"), std::string::npos);
  // The value must not occur anywhere in the stream, not just be missing from the shown text.
  EXPECT_EQ(s.find("abc"), std::string::npos);
}

TEST(FieldAppearance, CombCellsRightAligned) {
  // 16777216 is the Comb flag, bit 25 of Ff. MaxLen 5 divides the 100 units into cells of 20, and
  // /Q 2 puts the two letters into the last two cells.
  PDFDoc doc = FormDoc("[10 0 R]", TextWidget("/Ff 16777216 /MaxLen 5 /Q 2 /V (ab)"));
  const std::string s = Refreshed(doc, 10);
  EXPECT_EQ(CountOf(s, " Tj"), 2u);
  // Cell 4 of five 20-point cells starts at 60.
  const size_t a = s.find("(a) Tj");
  ASSERT_NE(a, std::string::npos);
  // Searches backwards from the Tj for the text matrix in force there. Its line holds six numbers,
  // and v[4] is the horizontal position.
  const size_t tm = s.rfind("Tm", a);
  const std::string line = s.substr(s.rfind('\n', tm) + 1, tm - s.rfind('\n', tm) - 1);
  double v[6];
  ASSERT_EQ(std::sscanf(line.c_str(), "%lf %lf %lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]), 6);
  EXPECT_GT(v[4], 60);
  // The letter has to lie inside its cell, from 60 to 80; where exactly depends on its width.
  EXPECT_LT(v[4], 80);
}

TEST(FieldAppearance, CombWithoutMaxLenWritesNothing) {
  // A comb with MaxLen 0 or none has no cells to put text in. With a billion cells it must still
  // draw the two letters of the value, and finish.
  for (const char* max : {"/MaxLen 0", "", "/MaxLen 1000000000"}) {
    SCOPED_TRACE(max);
    PDFDoc doc = FormDoc("[10 0 R]", TextWidget(std::string("/Ff 16777216 /V (ab) ") + max));
    const std::string s = Refreshed(doc, 10);
    EXPECT_EQ(CountOf(s, " Tj"), std::string(max) == "/MaxLen 1000000000" ? 2u : 0u);
  }
}

TEST(FieldAppearance, AutoSizeShrinksLongText) {
  // A font size of 0 in the DA asks for a size that fits the box.
  PDFDoc doc = FormDoc("[10 0 R]", {{10, "<< /T (t) /FT /Tx /Subtype /Widget /Rect [0 0 60 20] /DA (/Helv 0 Tf 0 g) "
                                         "/V (a rather long value for this box) >>"}});
  const std::string s = Refreshed(doc, 10);
  const size_t tf = s.find(" Tf");
  ASSERT_NE(tf, std::string::npos);
  // Goes back from Tf to the slash of the font name; the number after the next blank is the size.
  const size_t start = s.rfind('/', tf);
  double size = 0;
  ASSERT_EQ(std::sscanf(s.c_str() + s.find(' ', start), "%lf", &size), 1);
  // The size itself is not pinned. It must have shrunk for the long value, yet stay large enough
  // to draw.
  EXPECT_LT(size, 17);
  EXPECT_GE(size, 3.8);
}

TEST(FieldAppearance, MultilineWraps) {
  // 4096 is the Multiline flag, bit 13 of Ff. Each line is shown by at least one Tj, so three of
  // them prove that the text was wrapped.
  PDFDoc doc = FormDoc("[10 0 R]", TextWidget("/Ff 4096 /V (one two three four five six seven eight nine ten)",
                                              "[0 0 80 100]"));
  const std::string s = Refreshed(doc, 10);
  EXPECT_GE(CountOf(s, " Tj"), 3u);
}

// The x and y of the text matrix that shows `shown` (a "(...) Tj" text).
bool MatrixBefore(const std::string& s, const std::string& shown, double& x, double& y) {
  // Returns false, leaving x and y as they were, when the text is not shown or no matrix stands
  // before it. Callers assert the result before using the numbers.
  const size_t a = s.find(shown + " Tj");
  if (a == std::string::npos) return false;
  // The search runs backwards from the Tj, so the nearest matrix is used when the stream holds
  // several lines of text.
  const size_t tm = s.rfind(" Tm", a);
  if (tm == std::string::npos) return false;
  // On the first line rfind gives npos, and adding 1 wraps it to 0, the start of the stream.
  const size_t from = s.rfind('\n', tm) + 1;
  double v[6];
  if (std::sscanf(s.substr(from, tm - from).c_str(), "%lf %lf %lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3], &v[4],
                  &v[5]) != 6)
    return false;
  x = v[4], y = v[5];
  return true;
}

// A single line sits on the border's inner edge when left or right
// aligned; "ab" in Helvetica at 10 is 11.12 wide. Without a border colour
// the border counts at most 1; beveled and inset borders count double.
TEST(FieldAppearance, SingleLineInsets) {
  struct Case {
    const char* extra;
    double x;
  };
  // Worked for a width of 100: centred text starts at (100 - 11.12) / 2 = 44.44, and right-aligned
  // text at 100 - 1 - 11.12 = 87.88. A coloured border of 3 gives 100 - 3 - 11.12 = 85.88, an
  // inset one of 2 counts as 4 and gives 84.88. Centred text does not move with the border.
  const Case cases[] = {
      {"/Q 0", 1},
      {"/Q 1", 44.44},
      {"/Q 2", 87.88},
      {"/Q 0 /BS << /W 3 >>", 1},
      {"/Q 0 /MK << /BC [0] >> /BS << /W 3 >>", 3},
      {"/Q 2 /MK << /BC [0] >> /BS << /W 3 >>", 85.88},
      {"/Q 2 /MK << /BC [0] >> /BS << /W 2 /S /I >>", 84.88},
      {"/Q 1 /MK << /BC [0] >> /BS << /W 2 /S /B >>", 44.44},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    PDFDoc doc = FormDoc("[10 0 R]", TextWidget(std::string(c.extra) + " /V (ab)"));
    const std::string s = Refreshed(doc, 10);
    double x = 0, y = 0;
    ASSERT_TRUE(MatrixBefore(s, "(ab)", x, y)) << s;
    EXPECT_NEAR(x, c.x, 0.01);
  }
}

// The highlight of a selected list item spans one line height from the
// bottom of the text box under the item's baseline (the font's descent:
// Helvetica 207, Times 217, Courier 157 units).
TEST(FieldAppearance, ListBoxHighlightBottom) {
  struct Case {
    const char* font;
    double size, descent;
  };
  // Sizes and fonts vary separately, to show that the bottom edge follows the descent of the font
  // in use and scales with its size.
  const Case cases[] = {{"Helv", 10, 0.207}, {"Helv", 7, 0.207}, {"Times-Roman", 10, 0.217}, {"Courier", 8, 0.157}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font);
    // to_string writes the size as "10.000000", which is a valid PDF number.
    PDFDoc doc = FormDoc("[10 0 R]", {{10, std::string("<< /T (l) /FT /Ch /Subtype /Widget /Rect [0 0 100 80] /DA (/") +
                                               c.font + " " + std::to_string(c.size) +
                                               " Tf 0 g) /Opt [(a) (b) (c)] /V (b) >>"}});
    const std::string s = Refreshed(doc, 10);
    double x = 0, y = 0;
    ASSERT_TRUE(MatrixBefore(s, "(b)", x, y)) << s;
    // No background is set, so the first filled rectangle is the highlight.
    const size_t re = s.find(" re f");
    ASSERT_NE(re, std::string::npos) << s;
    const size_t from = s.rfind('\n', re) + 1;
    double r[4];
    ASSERT_EQ(std::sscanf(s.substr(from, re - from).c_str(), "%lf %lf %lf %lf", &r[0], &r[1], &r[2], &r[3]), 4);
    EXPECT_NEAR(r[0], 1, 1e-6);
    // For Helvetica at 10 the rectangle starts 2.07 below the baseline and is 12 high. Across, it
    // runs from 1 to 99, leaving one unit for the border on each side.
    EXPECT_NEAR(r[1], y - c.descent * c.size, 0.01);
    EXPECT_NEAR(r[2], 98, 1e-6);
    EXPECT_NEAR(r[3], 1.2 * c.size, 0.01);
  }
}

// Several lines move up by a third of what the first line's top leaves:
// f is 0.8 while the first line's glyph outlines stay under 9.6 at size
// 12, more for taller ones (a ring above a capital).
TEST(FieldAppearance, MultilineFirstLineTop) {
  // The first line holds the characters under test, so the position is read from the plain second
  // line "cd". One line height, 1.2 × 10 = 12, is added to get back to the first.
  auto first_y = [](const std::string& value) {
    PDFDoc doc = FormDoc("[10 0 R]", TextWidget("/Ff 4096 /V (" + value + ")", "[0 0 100 100]"));
    const std::string s = Refreshed(doc, 10);
    double x = 0, y = 0;
    EXPECT_TRUE(MatrixBefore(s, "(cd)", x, y)) << s;
    return y + 12;  // the first line, one line height above
  };
  // top 12, inset 1.5: 100 - 12 - 1.5 + (12 + 1.5 - 10 f) / 3.
  auto f_of = [](double y) { return (13.5 - 3 * (y - 86.5)) / 10; };
  // With f = 0.8 the first line lies at 86.5 + (13.5 - 8) / 3 = 88.33. f_of solves the same
  // formula for f, so any other rule for the shift would show up as a different f.
  EXPECT_NEAR(f_of(first_y("ab\\rcd")), 0.8, 1e-6);
  // Lower-case letters without ascenders give the same f, so 0.8 acts as a lower limit.
  EXPECT_NEAR(f_of(first_y("xo\\rcd")), 0.8, 1e-6);
  // A ring reaches 931 units: f = 0.8 + 11.17 / 9.6 - 1.
  EXPECT_NEAR(f_of(first_y("\\305b\\rcd")), 0.964, 0.03);
}

TEST(FieldAppearance, ListBoxHighlightsTheSelection) {
  // At 10 points a line takes 12 units, so fewer than four of the six items fit into the height of
  // 40. The fifth is selected, and the list must scroll to show it.
  PDFDoc doc = FormDoc("[10 0 R]", {{10, "<< /T (l) /FT /Ch /Subtype /Widget /Rect [0 0 100 40] /DA (/Helv 10 Tf 0 g) "
                                         "/Opt [(a) (b) (c) (d) (e) (f)] /V (e) >>"}});
  const std::string s = Refreshed(doc, 10);
  EXPECT_NE(s.find("0.6 0.75 0.85 rg"), std::string::npos);
  EXPECT_NE(s.find("(e) Tj"), std::string::npos);
  EXPECT_EQ(s.find("(a) Tj"), std::string::npos);  // scrolled away
}

TEST(FieldAppearance, DegenerateFieldsEnd) {
  // Boxes smaller than their borders, sizes that must be found for boxes where nothing fits, a
  // width of 1e30 and a rectangle with three numbers. These rows have nothing to compare: each
  // refresh just has to return without throwing.
  const char* cases[] = {
      "<< /T (l) /FT /Ch /Subtype /Widget /Rect [0 0 1 1] /DA (/Helv 0 Tf 0 g) /Opt [(aaaaaaaaaaaaaaaa) (b)] >>",
      "<< /T (l) /FT /Ch /Subtype /Widget /Rect [0 0 100 1] /DA (/Helv 0 Tf 0 g) /Opt [(a) (b)] /V (b) >>",
      "<< /T (t) /FT /Tx /Ff 4096 /Subtype /Widget /Rect [0 0 0.5 0.5] /DA (/Helv 0 Tf 0 g) /V (x y z) >>",
      "<< /T (t) /FT /Tx /Subtype /Widget /Rect [0 0 1e30 1] /DA (/Helv 0 Tf 0 g) /V (x) >>",
      "<< /T (b) /FT /Btn /Ff 65536 /Subtype /Widget /Rect [0 0 0.5 0.5] /MK << /CA (Go) >> >>",
      "<< /T (t) /FT /Tx /Subtype /Widget /Rect [0 0 10] /V (x) >>",
  };
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    PDFDoc doc = FormDoc("[10 0 R]", {{10, c}});
    RefreshWidget(ObjOf(doc, 10));
  }
  // A 1 MB value in a multiline field.
  std::string big(1 << 20, 'w');
  // Puts a blank after every seven letters, which makes 2^20 / 8 = 131072 words to be measured and
  // wrapped.
  for (size_t i = 7; i < big.size(); i += 8) big[i] = ' ';
  PDFDoc doc = FormDoc("[10 0 R]", TextWidget("/Ff 4096 /V (" + big + ")", "[0 0 200 100]"));
  RefreshWidget(ObjOf(doc, 10));
  EXPECT_NE(NormalAP(ObjOf(doc, 10)), nullptr);
}

TEST(FieldAppearance, RotatedTextFieldHeader) {
  // A widget 20 wide and 100 high: the form is drawn upright and turned
  // back by its matrix (a viewer fits the turned box into the rectangle);
  // a quarter turn swaps the box's sides.
  struct Case {
    int r;
    double m[6];
    double w, h;
  };
  // Traced for 90: (x, y) goes to (100 - y, x), so the corner (100, 20) lands on (80, 100). The
  // upright box of 100 by 20 thereby becomes 20 wide and 100 high, the shape of the widget.
  const Case cases[] = {
      {0, {1, 0, 0, 1, 0, 0}, 20, 100},
      {90, {0, 1, -1, 0, 100, 0}, 100, 20},
      {180, {-1, 0, 0, -1, 20, 100}, 20, 100},
      {270, {0, -1, 1, 0, 0, 20}, 100, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.r);
    PDFDoc doc = FormDoc("[10 0 R]", TextWidget("/MK << /R " + std::to_string(c.r) + " >> /V (x)", "[0 0 20 100]"));
    RefreshWidget(ObjOf(doc, 10));
    SDF::Obj* ap = NormalAP(ObjOf(doc, 10))->Resolve();
    SDF::Obj* m = ap->FindObj("Matrix");
    ASSERT_EQ(m->Size(), 6u);
    // Compared exactly, as the matrices hold whole numbers and must not carry rounding from a sine
    // or cosine.
    for (UInt32 i = 0; i < 6; ++i) EXPECT_EQ(m->GetAt(i)->GetNumber(), c.m[i]) << i;
    SDF::Obj* box = ap->FindObj("BBox");
    EXPECT_EQ(box->GetAt(2)->GetNumber(), c.w);
    EXPECT_EQ(box->GetAt(3)->GetNumber(), c.h);
    EXPECT_STREQ(ap->FindObj("Subtype")->GetName(), "Form");
    EXPECT_EQ(ap->FindObj("FormType")->GetNumber(), 1);
  }
}

TEST(FieldAppearance, BackgroundAndBevel) {
  PDFDoc doc = FormDoc("[10 0 R]", TextWidget("/MK << /BG [1 1 0] /BC [0] >> /BS << /S /B /W 1 >> /V (x)"));
  const std::string s = Refreshed(doc, 10);
  EXPECT_NE(s.find("1 1 0 rg"), std::string::npos);
  EXPECT_NE(s.find("0.75293 g"), std::string::npos);
  // A beveled border counts double, so a width of 1 takes 2 units from each side. The text is
  // clipped to 100 - 4 = 96 by 20 - 4 = 16.
  EXPECT_NE(s.find("2 2 96 16 re W n"), std::string::npos);
}

TEST(FieldAppearance, CheckBoxStyles) {
  struct Case {
    const char* ca;
    const char* ff;
    const char* mark;
  };
  // `mark` is an operator typical of the drawn shape: a pen width for the cross, a shown "4" for
  // the check mark, a closed and filled path for square, star and diamond, and curves for the
  // circle. "X" is drawn as the check mark too. 32768 is the Radio flag, and a radio button
  // without a caption gets the circle.
  const Case cases[] = {{"(8)", "", "2.375 w"},         {"(X)", "", "(4) Tj"},    {"(4)", "", "(4) Tj"},
                        {"", "/Ff 32768", " c\n"},      {"(n)", "", "h f"},       {"(H)", "", "h f"},
                        {"(u)", "", "h f"},             {"(l)", "", " c\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ca);
    // An empty caption leaves out MK altogether, so the default mark of the button kind is tested.
    std::string mk = *c.ca ? std::string("/MK << /CA ") + c.ca + " >>" : "";
    PDFDoc doc = FormDoc("[10 0 R]", {{10, std::string("<< /T (c) /FT /Btn ") + c.ff +
                                               " /Subtype /Widget /Rect [0 0 20 20] /AS /Yes " + mk + " >>"}});
    const std::string on = Refreshed(doc, 10, "Yes");
    EXPECT_NE(on.find(c.mark), std::string::npos) << on;
    // One refresh draws both states, also the one the widget is not showing.
    EXPECT_NE(NormalAP(ObjOf(doc, 10), "Off"), nullptr);
  }
}

TEST(FieldAppearance, CheckBoxKeepsItsOnStateName) {
  // The on state is called Go, not Yes, and V and AS refer to it by that name. Both states start
  // from the same empty stream 90, so the mark found under Go must also have survived the drawing
  // of Off.
  PDFDoc doc = FormDoc("[10 0 R]", {{10, "<< /T (c) /FT /Btn /Subtype /Widget /Rect [0 0 20 20] /V /Go /AS /Go "
                                         "/AP << /N << /Go 90 0 R /Off 90 0 R >> >> >>"},
                                    {90, "<< /Length 0 >>\nstream\n\nendstream"}});
  RefreshWidget(ObjOf(doc, 10));
  EXPECT_NE(StreamBytes(NormalAP(ObjOf(doc, 10), "Go")).find("Tj"), std::string::npos);
  EXPECT_EQ(ObjOf(doc, 10)->FindObj("AS")->GetName(), std::string("Go"));
}

TEST(FieldAppearance, PushButtons) {
  PDFDoc doc = FormDoc(
      "[10 0 R 11 0 R]",
      {{10, "<< /T (b) /FT /Btn /Ff 65536 /Subtype /Widget /Rect [0 0 100 20] >>"},
       {11, "<< /T (p) /FT /Btn /Ff 65536 /Subtype /Widget /Rect [0 0 100 20] /DA (/Helv 0 Tf q BT 1 0 0 rg /X Do) "
            "/MK << /CA (Press) /BG [0.8] >> >>"}});
  RefreshWidget(ObjOf(doc, 10));
  // A push button without caption, background or border has nothing to draw and gets no appearance
  // at all.
  EXPECT_EQ(NormalAP(ObjOf(doc, 10)), nullptr);
  const std::string s = Refreshed(doc, 11);
  EXPECT_NE(s.find("(Press) Tj"), std::string::npos);
  EXPECT_NE(s.find("1 0 0 rg"), std::string::npos);
  // The DA also holds q, BT and an XObject. Copied as they are, they would leave the graphics
  // state and the text object unbalanced; just the colour may come through.
  EXPECT_EQ(s.find("Do"), std::string::npos);
  EXPECT_EQ(s.find("q"), std::string::npos);
  EXPECT_EQ(CountOf(s, "BT"), CountOf(s, "ET"));
}

// The widgets of both button kinds take the background path of the other
// widgets: rounded corners only when asked and both radii reach 0.1.
TEST(FieldAppearance, ButtonBackgroundsRoundWhenAsked) {
  // `kind` is empty for a check box and sets the Pushbutton flag, 65536, otherwise. Border lists
  // the horizontal radius, the vertical radius and the width, so 0.05 is tried once in each
  // radius.
  const struct {
    const char* kind;
    const char* border;
    bool ask, curves;
  } cases[] = {
      {"/Ff 65536", "[4 4 1]", true, true},   {"/Ff 65536", "[4 4 1]", false, false},
      {"/Ff 65536", "[0.05 4 1]", true, false}, {"", "[4 4 1]", true, true},
      {"", "[4 4 1]", false, false},          {"", "[4 0.05 1]", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.border + (c.ask ? " asked" : ""));
    // A square caption keeps the check glyph, drawn by text, out of the path.
    PDFDoc doc = FormDoc("[10 0 R]", {{10, std::string("<< /T (b) /FT /Btn ") + c.kind +
                                               " /Subtype /Widget /Rect [0 0 40 20] /AS /Off /Border " + c.border +
                                               " /MK << /BG [1 1 0] /BC [0] /CA (n) >> >>"}});
    Annot w(ObjOf(doc, 10)->Resolve());
    RefreshContext ctx;
    if (c.ask) ctx.SetBool("UseRoundedCorners", true);
    RefreshWidgetAppearance(w, ctx);
    // A push button has one stream, a check box one for each state. Off is read because it shows
    // the background without the symbol.
    const std::string s = StreamBytes(NormalAP(ObjOf(doc, 10), *c.kind ? nullptr : "Off"));
    // Exactly one of the two shapes may appear: curves for a rounded border, or a rectangle filled
    // and stroked in one step.
    EXPECT_EQ(s.find(" c\n") != std::string::npos, c.curves) << s;
    EXPECT_EQ(s.find("re B\n") != std::string::npos, !c.curves) << s;
  }
}

// A dashed border dashes the border alone: the cross drawn after it is solid.
TEST(FieldAppearance, DashedCheckBoxBorderLeavesTheCrossSolid) {
  PDFDoc doc = FormDoc("[10 0 R]", {{10, "<< /T (c) /FT /Btn /Subtype /Widget /Rect [0 0 20 20] /AS /Yes "
                                         "/BS << /S /D /W 1 /D [2 1] >> /MK << /BC [0] /CA (8) >> >>"}});
  const std::string s = Refreshed(doc, 10, "Yes");
  // "[] 0 d" returns to a solid line. It has to stand between the dashed border and the stroke of
  // the cross, or the cross would be dashed as well.
  const size_t dash = s.find("[2 1 ] 0 d"), solid = s.find("[] 0 d"), cross = s.find(" l S");
  ASSERT_NE(dash, std::string::npos) << s;
  ASSERT_NE(solid, std::string::npos) << s;
  EXPECT_LT(dash, solid);
  EXPECT_LT(solid, cross);
}

// The widget's opacities colour the button background and the check box
// symbol through one graphics state; the push-button caption is drawn
// outside it. Opaque widgets name no state.
TEST(FieldAppearance, ButtonOpacities) {
  // CA alone sets both opacities, ca overrides the one for filling, and ca alone leaves strokes
  // opaque: "/CA 0.5 /ca 0.25" gives fill 0.25 and stroke 0.5.
  const struct {
    const char* kind;
    const char* opacity;
    const char* state;  // normal appearance state to read
    double fill, stroke;
  } cases[] = {
      {"", "/CA 0.5", "Yes", 0.5, 0.5},
      {"", "/CA 0.5 /ca 0.25", "Off", 0.25, 0.5},
      {"", "/ca 0.25", "Yes", 0.25, 1},
      {"", "", "Yes", 1, 1},
      {"/Ff 65536", "/CA 0.5 /ca 0.25", nullptr, 0.25, 0.5},
      {"/Ff 65536", "", nullptr, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.opacity + " " + (c.state ? c.state : ""));
    PDFDoc doc = FormDoc("[10 0 R]", {{10, std::string("<< /T (b) /FT /Btn ") + c.kind + " " + c.opacity +
                                               " /Subtype /Widget /Rect [0 0 40 20] /AS /Yes"
                                               " /MK << /BG [1 1 0] /BC [0] /CA (8) >> >>"}});
    RefreshWidget(ObjOf(doc, 10));
    SDF::Obj* ap = NormalAP(ObjOf(doc, 10), c.state)->Resolve();
    const std::string s = StreamBytes(ap);
    const bool transparent = c.fill < 1 || c.stroke < 1;
    SDF::Obj* res = ap->FindObj("Resources");
    // Opaque widgets may lack the resources or the state dictionary, so each step of the lookup
    // allows for null.
    SDF::Obj* gs = res ? res->Resolve()->FindObj("ExtGState") : nullptr;
    gs = gs ? gs->FindObj("ZelGS") : nullptr;
    // Checked both ways: a transparent widget must have the state and an opaque one must not. The
    // same holds for the operator that selects it, since one without the other would be useless.
    ASSERT_EQ(gs != nullptr, transparent) << s;
    const size_t at = s.find("/ZelGS gs");
    ASSERT_EQ(at != std::string::npos, transparent) << s;
    if (!transparent) continue;
    EXPECT_EQ(gs->FindObj("ca")->GetNumber(), c.fill);
    EXPECT_EQ(gs->FindObj("CA")->GetNumber(), c.stroke);
    // Before the background, and for a check box before its cross too.
    EXPECT_LT(at, s.find("re B"));
    // For a push button the state is enclosed in q and Q, and Q comes before the text begins,
    // which keeps the caption opaque.
    if (*c.kind) {
      EXPECT_LT(s.find("Q\n"), s.find("BT"));
      EXPECT_EQ(s.find("q\n"), 0u) << s;
    } else if (std::string(c.state) == "Yes") {
      EXPECT_LT(at, s.find(" l S"));
    }
  }
}

// Push-button captions are measured as a text block (lines × size × 1.2
// high, as wide as the glyph advances) and that block is centred: the size
// is the first 0.99 × h × 0.95^k whose block fits in 90 % of the box
// (box = the rectangle less 0.5 each side), a quarter turn swapping the
// block's sides.
TEST(FieldAppearance, PushButtonCaptionFitsItsMeasuredBlock) {
  // Helvetica advances per 1000 units.
  const std::map<char, double> kHelvetica = {{'P', 667}, {'r', 333}, {'e', 556}, {'s', 500}, {'W', 944}};
  const struct {
    const char* caption;
    double w, h;
    int rotation;
  } cases[] = {
      {"Press", 100, 20, 0},       // the height decides
      {"WWWWWWWWWW", 100, 20, 0},  // the width decides
      {"Press", 20, 100, 90},      // turned: the block's height against the box width
      {"Press", 100, 20, 180},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.caption) + " " + std::to_string(c.rotation));
    char rect[64];
    std::snprintf(rect, sizeof rect, "[0 0 %g %g]", c.w, c.h);
    PDFDoc doc = FormDoc("[10 0 R]", {{10, std::string("<< /T (p) /FT /Btn /Ff 65536 /Subtype /Widget /Rect ") +
                                               rect + " /MK << /CA (" + c.caption + ") /R " +
                                               std::to_string(c.rotation) + " >> >>"}});
    const std::string s = Refreshed(doc, 10);
    // Repeats the search for the size independently of the drawing code. The advances are in
    // thousandths, so the sum is the caption's width at size 1: "Press" gives 2.556.
    double advance = 0;
    for (const char* p = c.caption; *p; ++p) advance += kHelvetica.at(*p) / 1000;
    const double bw = c.w - 1, bh = c.h - 1;
    double size = 0.99 * bh, tw = 0, th = 0;
    for (int k = 0; k < 200; ++k) {
      // Shrinks before the first test, so 0.99 × bh itself is not tried. "Press" in 100 by 20: bh
      // = 19, the start is 18.81, and the height 1.2 × size must not exceed 17.1. Five steps give
      // 14.56, too large; six give 13.83. The ten W are limited by 89.1 in width and end at 9.17.
      size *= 0.95;
      tw = advance * size, th = 1.2 * size;
      if (c.rotation == 90) std::swap(tw, th);
      if (tw <= 0.9 * bw && th <= 0.9 * bh) break;
    }
    double got_size = 0;
    const size_t tf = s.find(" Tf");
    ASSERT_NE(tf, std::string::npos) << s;
    // Takes the number between the last two blanks before Tf, whatever the font is called.
    ASSERT_EQ(std::sscanf(s.c_str() + s.rfind(' ', tf - 1) + 1, "%lf", &got_size), 1) << s;
    EXPECT_NEAR(got_size, size, 1e-4) << s;
    double m[6];
    const size_t tm = s.find(" Tm");
    ASSERT_NE(tm, std::string::npos);
    const size_t from = s.rfind('\n', tm) + 1;
    ASSERT_EQ(std::sscanf(s.c_str() + from, "%lf %lf %lf %lf %lf %lf", &m[0], &m[1], &m[2], &m[3], &m[4], &m[5]), 6)
        << s;
    // For "Press" unturned, the block is 35.34 by 16.59 in a box of 99 by 19, so dx = 31.83 and dy
    // = 1.20. The text matrix starts at (32.33, 1.70).
    const double dx = (bw - tw) / 2, dy = (bh - th) / 2;
    double ox = 0.5 + dx, oy = 0.5 + dy;
    // Turned by 90 degrees the text runs upwards with its lines' tops to the left, so the origin
    // is the block's lower right corner. Turned by 180 it is the upper right one.
    if (c.rotation == 90) ox = 0.5 + bw - dx;
    if (c.rotation == 180) ox = 0.5 + bw - dx, oy = 0.5 + bh - dy;
    EXPECT_NEAR(m[4], ox, 1e-3) << s;
    EXPECT_NEAR(m[5], oy, 1e-3) << s;
  }
}

// A caption Helvetica cannot encode gets a font made for its text.
TEST(FieldAppearance, PushButtonCaptionFont) {
  // The second caption is Greek text in UTF-16. It needs a composite font, while the plain caption
  // stays with a simple one.
  const struct {
    const char* caption;
    const char* subtype;
  } cases[] = {{"(Go)", "Type1"}, {"<FEFF03A903BC03AD03B303B1>", "Type0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    PDFDoc doc = FormDoc("[10 0 R]", {{10, std::string("<< /T (p) /FT /Btn /Ff 65536 /Subtype /Widget "
                                                       "/Rect [0 0 100 20] /MK << /CA ") +
                                               c.caption + " >> >>"}});
    RefreshWidget(ObjOf(doc, 10));
    SDF::Obj* res = NormalAP(ObjOf(doc, 10))->Resolve()->FindObj("Resources");
    ASSERT_NE(res, nullptr);
    SDF::Obj* fonts = res->Resolve()->FindObj("Font");
    ASSERT_NE(fonts, nullptr);
    // Exactly one font: the one made for the text replaces Helvetica and is not added beside it.
    // Its resource name is not fixed by the test, so the first entry is taken.
    ASSERT_EQ(fonts->Size(), 1u);
    SDF::Obj* font = fonts->DictBegin()->second->Resolve();
    EXPECT_EQ(font->FindObj("Subtype")->GetName(), std::string(c.subtype));
  }
}

// The caption is black in DeviceRGB unless the DA colours it: the DA goes
// in without its font selections, and only its colour and text-state
// operators stay.
TEST(FieldAppearance, PushButtonCaptionColourFromTheDA) {
  // Font selections, q, BT, Do and colour-space operators are dropped, while rg, g, Tc and Tr
  // stay. A DA that shows a string contributes nothing, not even the colour that follows the
  // string.
  const struct {
    const char* da;
    const char* ops;  // between the black fill and the text matrix
  } cases[] = {
      {"", "0 g\n"},  // the form's default "/Helv 0 Tf 0 g"
      {"/DA (/Helv 12 Tf 0.5 g)", "0.5 g\n"},
      {"/DA (0 0 1 rg /F1 9 Tf 2 Tc)", "0 0 1 rg\n2 Tc\n"},
      {"/DA (/Helv 0 Tf q BT 1 0 0 rg /X Do ET Q)", "1 0 0 rg\n"},
      {"/DA (/CS0 cs 0.3 sc 1 Tr)", "1 Tr\n"},
      {"/DA ((x) Tj 0 1 0 rg)", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.da);
    PDFDoc doc = FormDoc("[10 0 R]", {{10, std::string("<< /T (p) /FT /Btn /Ff 65536 /Subtype /Widget "
                                                       "/Rect [0 0 100 20] /MK << /CA (Go) >> ") +
                                               c.da + " >>"}});
    const std::string s = Refreshed(doc, 10);
    // Black is written first in each case, so a colour from the DA takes effect simply by coming
    // later.
    const std::string black = "0 0 0 rg\n";
    const size_t from = s.find(black);
    ASSERT_NE(from, std::string::npos) << s;
    // Start of the line with the text matrix. What lies between the black fill and this line is
    // exactly what the DA contributed.
    const size_t tm_line = s.rfind('\n', s.find(" Tm")) + 1;
    EXPECT_EQ(s.substr(from + black.size(), tm_line - from - black.size()), c.ops) << s;
  }
}

TEST(FieldPass, MergesSameNamedFieldsAndHoistsValues) {
  // Three situations: 10 and 11 are separate fields of one name, 20 has no value but its kid does,
  // and 30 has a value that the empty one of its kid must not replace.
  PDFDoc doc = FormDoc(
      "[10 0 R 11 0 R 20 0 R 30 0 R]",
      {{10, "<< /T (a) /FT /Tx /Subtype /Widget /Rect [0 0 50 10] /V (first) /MaxLen 9 >>"},
       {11, "<< /T (a) /FT /Tx /Subtype /Widget /Rect [0 20 50 30] /V (second) /MaxLen 3 >>"},
       {20, "<< /T (h) /FT /Tx /Kids [21 0 R] >>"},
       {21, "<< /Subtype /Widget /Parent 20 0 R /Rect [0 0 50 10] /V (kid) >>"},
       {30, "<< /T (k) /FT /Tx /V (keep) /Kids [31 0 R] >>"},
       {31, "<< /Subtype /Widget /Parent 30 0 R /Rect [0 0 50 10] /V () >>"}});
  RefreshFieldAppearancesPass(doc);
  SDF::Obj* fields = doc.GetAcroForm()->FindObj("Fields");
  // Four entries became three: the two fields named "a" are now one with two kids.
  ASSERT_EQ(fields->Size(), 3u);
  SDF::Obj* a = fields->GetAt(0);
  ASSERT_NE(a->FindObj("Kids"), nullptr);
  EXPECT_EQ(a->FindObj("Kids")->Size(), 2u);
  // On a conflict the first field wins, for the value as well as for MaxLen.
  EXPECT_EQ(a->FindObj("V")->GetAsPDFText(), "first");
  EXPECT_EQ(a->FindObj("MaxLen")->GetNumber(), 9);
  SDF::Obj* second = ObjOf(doc, 11);
  // The second widget must give up these keys. With a T of its own it would count as a child
  // field, and the others would hide what it inherits from the merged parent.
  for (const char* k : {"T", "V", "FT", "MaxLen"}) EXPECT_EQ(second->FindObj(k), nullptr) << k;
  EXPECT_NE(NormalAP(second), nullptr);
  // A value found on a widget moves up to a field without one, and is removed from the widget in
  // either case.
  EXPECT_EQ(ObjOf(doc, 20)->FindObj("V")->GetAsPDFText(), "kid");
  EXPECT_EQ(ObjOf(doc, 21)->FindObj("V"), nullptr);
  EXPECT_EQ(ObjOf(doc, 30)->FindObj("V")->GetAsPDFText(), "keep");
  EXPECT_EQ(ObjOf(doc, 31)->FindObj("V"), nullptr);
}

TEST(FieldPass, RunsAtOpenOnlyWhenAsked) {
  struct Case {
    const char* need;
    bool ran;
  };
  // The flag must be the boolean true; the number 1 does not count.
  const Case cases[] = {{"/NeedAppearances true", true}, {"/NeedAppearances 1", false}, {"", false}};
  InstallFormServices(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.need);
    PDFDoc doc = FormDoc("[10 0 R]", TextWidget("/V (x)"), c.need);
    // Nothing is refreshed by hand here. The installed form services draw the widget during this
    // call.
    ASSERT_TRUE(doc.InitSecurityHandler());
    EXPECT_EQ(NormalAP(ObjOf(doc, 10)) != nullptr, c.ran);
    SDF::Obj* need = doc.GetAcroForm()->FindObj("NeedAppearances");
    if (c.ran) {
      // The flag is cleared once the appearances exist, so a saved document does not ask for the
      // work again.
      EXPECT_FALSE(need->GetBool());
    }
  }
  // Switches the services off for the tests that follow, and shows that the same document then
  // keeps its widget without an appearance.
  InstallFormServices(false);
  PDFDoc doc = FormDoc("[10 0 R]", TextWidget("/V (x)"), "/NeedAppearances true");
  ASSERT_TRUE(doc.InitSecurityHandler());
  EXPECT_EQ(NormalAP(ObjOf(doc, 10)), nullptr);
}

// The widgets of a field: kids without T in order, a merged field/widget
// alone, a widget's siblings through its parent; child fields are skipped.
TEST(FieldWidgets, ListIndexEraseAndRefresh) {
  PDFDoc doc = FormDoc(
      "[10 0 R 20 0 R 30 0 R]",
      {{10, "<< /T (t) /FT /Tx /DA (/Helv 10 Tf 0 g) /V (abc) /Kids [11 0 R 12 0 R 13 0 R] >>"},
       {11, "<< /Subtype /Widget /Parent 10 0 R /Rect [0 0 100 20] /AP << /N 90 0 R >> >>"},
       {12, "<< /T (child) /Parent 10 0 R /Subtype /Widget /Rect [0 0 100 20] >>"},
       {13, "<< /Subtype /Widget /Parent 10 0 R /Rect [0 30 100 50] >>"},
       {20, "<< /T (m) /FT /Tx /Subtype /Widget /Rect [0 0 50 20] /DA (/Helv 10 Tf 0 g) /V (x) >>"},
       {30, "<< /T (c) /FT /Btn /Subtype /Widget /Rect [0 0 20 20] /AP << /N << /Yes 91 0 R >> >> >>"},
       {90, "<< /Length 3 /BBox [0 0 100 20] >>\nstream\nold\nendstream"},
       {91, "<< /Length 0 >>\nstream\n\nendstream"}});
  auto nums = [](const std::vector<SDF::Obj*>& v) {
    std::vector<UInt32> out;
    for (SDF::Obj* o : v) out.push_back(o->GetObjNum());
    return out;
  };
  const Field parent(ObjOf(doc, 10)->Resolve());
  EXPECT_EQ(nums(GetWidgets(parent)), (std::vector<UInt32>{11, 13}));
  // Starting from a widget that is no field of its own gives the list of its parent, the widget
  // itself included.
  EXPECT_EQ(nums(GetWidgets(Field(ObjOf(doc, 13)->Resolve()))), (std::vector<UInt32>{11, 13}));
  EXPECT_EQ(nums(GetWidgets(Field(ObjOf(doc, 20)->Resolve()))), (std::vector<UInt32>{20}));
  EXPECT_TRUE(GetWidgets(Field(nullptr)).empty());
  // The index counts widgets, not Kids entries: object 13 is third in Kids but second here, as the
  // child field 12 is skipped. A child field and a widget of another field both give -1.
  EXPECT_EQ(IndexOfWidget(parent, Annot(ObjOf(doc, 13)->Resolve())), 1);
  EXPECT_EQ(IndexOfWidget(parent, Annot(ObjOf(doc, 12)->Resolve())), -1);
  EXPECT_EQ(IndexOfWidget(parent, Annot(ObjOf(doc, 20)->Resolve())), -1);

  // The existing normal appearance is rewritten in place; the widget
  // without one gets a new stream.
  RefreshFieldAppearance(parent);
  // Object 90 itself has been rewritten, so other references to it see the new drawing.
  EXPECT_EQ(NormalAP(ObjOf(doc, 11))->Resolve(), ObjOf(doc, 90)->Resolve());
  EXPECT_NE(StreamBytes(ObjOf(doc, 90)).find("(abc) Tj"), std::string::npos);
  ASSERT_NE(NormalAP(ObjOf(doc, 13)), nullptr);
  EXPECT_EQ(NormalAP(ObjOf(doc, 12)), nullptr);
  // Buttons are left to their state handling.
  const Field button(ObjOf(doc, 30)->Resolve());
  RefreshFieldAppearance(button);
  // The button's stream was empty before and must still be, as no text section belongs in it.
  EXPECT_EQ(StreamBytes(NormalAP(ObjOf(doc, 30), "Yes")), "");

  EraseWidgetAppearances(parent);
  EXPECT_EQ(ObjOf(doc, 11)->Resolve()->FindObj("AP"), nullptr);
  EXPECT_EQ(ObjOf(doc, 13)->Resolve()->FindObj("AP"), nullptr);
}

// A second refresh of a same-size appearance keeps every byte outside the
// Tx section and the stream object itself.
TEST(TextFieldReuse, ReRefreshRewritesOnlyTheSection) {
  PDFDoc doc = FormDoc("[10 0 R]", TextWidget("/MK << /BG [0.9] /BC [0 0 1] >> /V (first)"));
  SDF::Obj* widget = ObjOf(doc, 10)->Resolve();
  // A drawing of its own before the section shows that the stream is reused.
  const std::string one = "1 0 0 rg 0 0 3 3 re f\n" + Refreshed(doc, 10);
  SDF::Obj* stream = NormalAP(widget)->Resolve();
  // Writes the marked content straight into the stream. If the next refresh built a new
  // appearance, the extra rectangle at the start would be gone.
  stream->SetStreamData(reinterpret_cast<const Byte*>(one.data()), one.size(), nullptr);
  // The size differs from the stream's box by 0.004 and 0.005, which still counts as the same
  // size.
  SDF::PutRect(widget, "Rect", 0, 0, 100.004, 19.995);
  SDF::PutString(ObjOf(doc, 10)->Resolve(), "V", "second");
  const std::string two = Refreshed(doc, 10);
  EXPECT_EQ(NormalAP(ObjOf(doc, 10))->Resolve(), stream);
  // Opening and closing of the section as the refresh writes them. The closing must also be the
  // very end of the stream.
  const std::string begin = " /Tx BMC\nBT\n", end = "\nET\nEMC\n";
  for (const std::string* t : {&one, &two}) {
    ASSERT_NE(t->find(begin), std::string::npos) << *t;
    ASSERT_EQ(t->rfind(end), t->size() - end.size()) << *t;
  }
  // Compared up to and including the opening of the section, so background, border and the added
  // rectangle must all be unchanged.
  EXPECT_EQ(one.substr(0, one.find(begin) + begin.size()), two.substr(0, two.find(begin) + begin.size()));
  EXPECT_NE(two.find("(second) Tj"), std::string::npos);
  EXPECT_EQ(two.find("(first)"), std::string::npos);
  EXPECT_EQ(two.find("\nq\n"), std::string::npos);
}

// A file's own appearance of the same size (within 0.01, a quarter turn
// swapping the box) keeps what it draws around the section; after the
// section paths, text and form XObjects go, section ends and images stay.
TEST(TextFieldReuse, ExistingAppearanceOfTheSameSize) {
  // The old text holds an escaped parenthesis and the letters BT inside its string. A plain search
  // for operators would take them for the start of a text object.
  const std::string base =
      "0 0 1 rg 1 1 5 5 re f BT /F9 8 Tf (before) Tj ET /Tx BMC q BT (old \\) BT) Tj ET Q EMC "
      "1 0 0 RG 0 0 5 5 re S /Im1 Do /Fm1 Do";
  // Against the box of 100 by 20, the first row is off by 0.005 and 0.009 and the second by a
  // whole unit. The third has swapped sides, which match because of the quarter turn.
  const struct { const char* rect; const char* mk; bool kept; } cases[] = {
      {"[0 0 100.005 20.009]", "", true},
      {"[0 0 100 21]", "", false},
      {"[0 0 20 100]", "/MK << /R 90 >>", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rect);
    PDFDoc doc = FormDoc(
        "[10 0 R]",
        {{10, std::string("<< /T (t) /FT /Tx /Subtype /Widget /DA (/Helv 10 Tf 0 g) /V (new) /AP << /N 90 0 R >> /Rect ") +
                  c.rect + " " + c.mk + " >>"},
         {90, "<< /BBox [0 0 100 20] /Resources << /XObject << /Im1 91 0 R /Fm1 92 0 R >> >> /Length " +
                  std::to_string(base.size()) + " >>\nstream\n" + base + "\nendstream"},
         {91, "<< /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray /Length 1 >>\n"
              "stream\nx\nendstream"},
         {92, "<< /Subtype /Form /BBox [0 0 1 1] /Length 0 >>\nstream\n\nendstream"}});
    const std::string s = Refreshed(doc, 10);
    EXPECT_NE(s.find("(new) Tj"), std::string::npos) << s;
    EXPECT_EQ(s.find("(old"), std::string::npos) << s;
    EXPECT_EQ(s.find("(before)"), std::string::npos) << s;
    // In front of the section the filled rectangle stays and the text "(before)" goes. Position 0
    // means that nothing has been put before it.
    EXPECT_EQ(s.find("0 0 1 rg 1 1 5 5 re f /Tx BMC\nBT\n") == 0, c.kept) << s;
    // Behind the section the colour and the image remain, while the stroked rectangle between them
    // has been cut out.
    EXPECT_EQ(s.find(" Q EMC 1 0 0 RG /Im1 Do") != std::string::npos, c.kept) << s;
    EXPECT_EQ(s.find("/Fm1 Do"), std::string::npos) << s;
    EXPECT_EQ(s.find("0 0 5 5 re S"), std::string::npos) << s;
    SDF::Obj* res = NormalAP(ObjOf(doc, 10))->Resolve()->FindObj("Resources");
    ASSERT_NE(res, nullptr);
    EXPECT_NE(res->Resolve()->FindObj("Font"), nullptr);
    // The font is added to the existing resources, so the image's entry stays. A rebuilt
    // appearance starts without XObjects.
    EXPECT_EQ(res->Resolve()->FindObj("XObject") != nullptr, c.kept);
  }
}

// Operators are found past strings, comments, dictionaries and inline
// image data that look like operators.
TEST(TextFieldReuse, ContentOperatorsSplit) {
  // BT stands inside a string, ET inside a comment, and the first EI lies between other image
  // bytes, where no white space sets it apart as an operator. None of them may end up in the list.
  const std::string content =
      "/Tx BMC (a\\) BT) Tj % ET in a comment\n/Span << /K [1 (x)] >> BDC BI /W 1 ID \001EI\002\nEI ET";
  std::vector<std::string> ops, tags;
  // Operators and tags are collected side by side, so one index addresses both.
  for (const Forms::ContentOp& o : Forms::SplitContentOps(content)) ops.push_back(o.op), tags.push_back(o.tag);
  // The inline image counts as a single BI, its data and EI included. The list going on with ET
  // shows that reading resumed at the right place.
  EXPECT_EQ(ops, (std::vector<std::string>{"BMC", "Tj", "BDC", "BI", "ET"}));
  EXPECT_EQ(tags[0], "Tx");
  EXPECT_EQ(tags[2], "Span");
}

// Rounded corners for background and border when asked and both radii
// reach 0.1.
TEST(FieldAppearance, RoundedCorners) {
  // The radii stand first in Border: 4 and 4 give curves when asked for, while 0.05 falls below
  // the limit and leaves plain rectangles.
  const struct { const char* border; bool ask; bool curves; } cases[] = {
      {"[4 4 1]", true, true}, {"[4 4 1]", false, false}, {"[0.05 4 1]", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.border);
    PDFDoc doc = FormDoc("[10 0 R]", TextWidget(std::string("/MK << /BG [1] /BC [0] >> /V (x) /Border ") + c.border));
    Annot w(ObjOf(doc, 10)->Resolve());
    RefreshContext ctx;
    if (c.ask) ctx.SetBool("UseRoundedCorners", true);
    RefreshWidgetAppearance(w, ctx);
    const std::string s = StreamBytes(NormalAP(ObjOf(doc, 10)));
    EXPECT_EQ(s.find(" c\n") != std::string::npos, c.curves) << s;
    EXPECT_EQ(s.find("re f\n") != std::string::npos, !c.curves) << s;
  }
}

// Lines a client prepared replace the value's text; a token wider than the
// field is cut into pieces that fill their lines.
TEST(FieldAppearance, WrappedLinesAndOverlongTokens) {
  // The lines are a JSON array held as a string inside a JSON object, itself inside a PDF string.
  // Each layer needs its escapes: the two backslashes before a quote become one in the PDF string,
  // and that one escapes the quote for JSON.
  PDFDoc doc = FormDoc(
      "[10 0 R]", TextWidget(R"(/Ff 4096 /V (value) /ZelCustomData ({"zel-wrapped-text-lines":"[\\"one\\",\\"two\\"]"}))",
                             "[0 0 100 60]"));
  const std::string s = Refreshed(doc, 10);
  EXPECT_NE(s.find("(one) Tj"), std::string::npos) << s;
  EXPECT_NE(s.find("(two) Tj"), std::string::npos) << s;
  EXPECT_EQ(s.find("value"), std::string::npos) << s;

  // At size 10 a W is 9.44 wide, so at most six fit into 60 and the 40 letters need at least seven
  // lines.
  PDFDoc longer = FormDoc("[10 0 R]", TextWidget("/Ff 4096 /V (" + std::string(40, 'W') + ")", "[0 0 60 100]"));
  const std::string t = Refreshed(longer, 10);
  size_t shown = 0, lines = 0;
  // Adds up the lengths of all shown strings. The value has no parentheses of its own, so a sum of
  // 40 means that no letter was lost or drawn twice where the token was cut.
  for (size_t p = t.find('('); p != std::string::npos; p = t.find('(', p + 1)) {
    const size_t e = t.find(')', p);
    shown += e - p - 1;
    ++lines;
  }
  EXPECT_EQ(shown, 40u) << t;
  EXPECT_GT(lines, 3u) << t;
}

// Widgets drawn into another document share one copy of their form font,
// found again through the target catalog's map.
TEST(FieldAppearance, FontsImportedOnceIntoAnotherDocument) {
  PDFDoc doc = FormDoc("[10 0 R 11 0 R]",
                       {{10, "<< /T (a) /FT /Tx /Subtype /Widget /Rect [0 0 100 20] /DA (/F1 10 Tf 0 g) /V (x) >>"},
                        {11, "<< /T (b) /FT /Tx /Subtype /Widget /Rect [0 0 100 20] /DA (/F1 10 Tf 0 g) /V (y) >>"},
                        {20, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}},
                       "/DR << /Font << /F1 20 0 R >> >>");
  PDFDoc other = FormDoc("[]", {});
  std::vector<SDF::Obj*> fonts;
  for (int n : {10, 11}) {
    // The target stream belongs to the other document, so the fonts it names have to be copied
    // there.
    SDF::Obj* target = other.GetSDFDoc().CreateIndirectStream(StringRef(""));
    Annot w(ObjOf(doc, n)->Resolve());
    RefreshContext ctx;
    RefreshAppearance(w, ctx, target);
    SDF::Obj* f = target->Resolve()->FindObj("Resources")->Resolve()->FindObj("Font")->Resolve()->FindObj("F1");
    ASSERT_NE(f, nullptr);
    fonts.push_back(f->Resolve());
  }
  // Pointers are compared: the second widget must use the copy made for the first, not an equal
  // one.
  EXPECT_EQ(fonts[0], fonts[1]);
  EXPECT_EQ(fonts[0]->GetDoc(), &other.GetSDFDoc());
  // The map is keyed by the font's object number in the source document, 20, and holds the number
  // of the copy. It sits in the target's catalog, so separate refreshes can find it.
  SDF::Obj* map = other.GetSDFDoc().GetRoot()->Resolve()->FindObj("__zelImportedFontMap");
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(static_cast<UInt32>(map->FindObj("20")->GetNumber()), fonts[0]->GetOwnerIndirect()->GetObjNum());
}

// A target document without a form receives the widget document's form
// resources, its fonts being the very copies the appearances name; a target
// with a form of its own is left as it is.
TEST(FieldAppearance, FormResourcesGoToATargetWithoutForm) {
  // The widget uses F1 alone. F2 is there to show that the form's resources come over as a whole.
  const std::map<int, std::string> objects = {
      {10, "<< /T (a) /FT /Tx /Subtype /Widget /Rect [0 0 100 20] /DA (/F1 10 Tf 0 g) /V (x) >>"},
      {20, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
      {21, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"}};
  const char* kForm = "/DR << /Font << /F1 20 0 R /F2 21 0 R >> /ProcSet [/PDF /Text] >>";
  for (bool target_has_form : {false, true}) {
    SCOPED_TRACE(target_has_form);
    PDFDoc doc = FormDoc("[10 0 R]", objects, kForm);
    // FormDoc gives a document with a form even when it lists no fields, while MakeDoc with just a
    // catalog and a page tree has none.
    PDFDoc other = target_has_form ? FormDoc("[]", {})
                                   : test::MakeDoc({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                                    {2, "<< /Type /Pages /Kids [] /Count 0 >>"}});
    SDF::Obj* target = other.GetSDFDoc().CreateIndirectStream(StringRef(""));
    Annot w(ObjOf(doc, 10)->Resolve());
    RefreshContext ctx;
    RefreshAppearance(w, ctx, target);
    SDF::Obj* form = GetAcroFormOf(other.GetSDFDoc());
    ASSERT_NE(form, nullptr);
    SDF::Obj* dr = form->FindObj("DR");
    if (target_has_form) {
      // The existing form had no DR and must not receive one, even though the drawn appearance
      // brought a font into the document.
      EXPECT_EQ(dr, nullptr);
      continue;
    }
    ASSERT_NE(dr, nullptr);
    SDF::Obj* fonts = dr->Resolve()->FindObj("Font")->Resolve();
    SDF::Obj* used = target->Resolve()->FindObj("Resources")->Resolve()->FindObj("Font")->Resolve()->FindObj("F1");
    // The same object, not a second copy: the form and the appearance share the one imported font.
    EXPECT_EQ(fonts->FindObj("F1")->Resolve(), used->Resolve());
    EXPECT_EQ(fonts->FindObj("F1")->GetDoc(), &other.GetSDFDoc());
    EXPECT_STREQ(fonts->FindObj("F2")->Resolve()->FindObj("BaseFont")->GetName(), "Courier");
    EXPECT_EQ(dr->Resolve()->FindObj("ProcSet")->Resolve()->Size(), 2u);
  }
}

}  // namespace
}  // namespace PDF
}  // namespace zel
