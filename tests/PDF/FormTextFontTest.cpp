// The font a text or choice field is drawn in, and right-to-left values in
// display order, single-line and wrapped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FontTestDocs.h"
#include "FormTestDocs.h"
#include "PDF/Annots/AppearanceRefresh.h"
#include "PDF/Annots/RefreshContext.h"
#include "PDF/Font/FontCreate.h"
#include "SDF/Objects.h"

namespace zel {
namespace PDF {
namespace {

using test::FormDoc;
using test::ObjOf;
using test::StreamBytes;

// Rebuilds the appearance of one widget and returns its resolved N entry, or null when AP has no
// N. The widget must have an AP after the refresh, since that entry is followed unchecked.
SDF::Obj* Refresh(PDFDoc& doc, int widget) {
  Annot w(ObjOf(doc, widget)->Resolve());
  RefreshContext ctx;
  RefreshWidgetAppearance(w, ctx);
  SDF::Obj* n = ObjOf(doc, widget)->Resolve()->FindObj("AP")->Resolve()->FindObj("N");
  return n ? n->Resolve() : nullptr;
}

// The operands of the Tj operators of a content stream, literal strings
// decoded, in stream order.
std::vector<std::string> ShownStrings(const std::string& content) {
  std::vector<std::string> out;
  // After each string p rests on its closing parenthesis, so the next search cannot find the same
  // opening one again.
  for (size_t p = content.find('('); p != std::string::npos; p = content.find('(', p)) {
    std::string bytes;
    size_t i = p + 1;
    // The string ends at the first parenthesis that no backslash precedes, so a closing
    // parenthesis within the text has to arrive escaped.
    for (; i < content.size() && content[i] != ')'; ++i) {
      if (content[i] != '\\') {
        bytes += content[i];
        continue;
      }
      ++i;
      // An octal escape has one to three digits: \101 gives 1 * 64 + 0 * 8 + 1 = 65, the letter A.
      if (i < content.size() && content[i] >= '0' && content[i] <= '7') {
        int v = 0;
        for (int k = 0; k < 3 && i < content.size() && content[i] >= '0' && content[i] <= '7'; ++k, ++i)
          v = v * 8 + (content[i] - '0');
        // The digit loop stops one past the last digit and the outer loop steps forward again, so
        // without this step back the byte after the escape would be lost.
        --i;
        bytes += static_cast<char>(v);
      } else if (i < content.size()) {
        // An escaped parenthesis or backslash stands for itself.
        bytes += content[i];
      }
    }
    out.push_back(bytes);
    p = i;
  }
  return out;
}

// Two-byte codes as UTF-16 text (the fonts made for a text use Unicode codes).
std::u16string Units(const std::string& bytes) {
  std::u16string u;
  // The high byte comes first: 05 D0 gives U+05D0. The casts to unsigned char keep bytes from 80
  // up from being sign-extended into the other half, and an odd last byte is dropped.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    u.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) << 8 | static_cast<unsigned char>(bytes[i + 1])));
  return u;
}

// A PDF text string of UTF-16 units, as hexadecimal.
std::string Utf16Value(const std::u16string& text) {
  // FEFF is the byte order mark that makes a PDF text string UTF-16. The text "hi" becomes
  // <FEFF00680069>.
  std::string s = "<FEFF";
  char buf[8];
  for (char16_t c : text) {
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(c));
    s += buf;
  }
  return s + ">";
}

// Looks a font up in the appearance's own resources, not in the form's DR. Resources and its Font
// dictionary must exist; a name missing from them gives null.
SDF::Obj* FontOf(SDF::Obj* ap, const std::string& name) {
  SDF::Obj* fonts = ap->FindObj("Resources")->Resolve()->FindObj("Font")->Resolve();
  SDF::Obj* f = fonts->FindObj(name.c_str());
  return f ? f->Resolve() : nullptr;
}

// Goes back from the first Tf to the slash before it and takes the name up to the next blank:
// "/Helv 10 Tf" gives "Helv". Content without a Tf gives an empty string.
std::string ResourceFontName(const std::string& content) {
  const size_t tf = content.find(" Tf");
  if (tf == std::string::npos) return {};
  const size_t slash = content.rfind('/', tf);
  const size_t blank = content.find(' ', slash);
  return content.substr(slash + 1, blank - slash - 1);
}

const char16_t kHebrew[] = u"\u05D0\u05D1 \u05D2\u05D3";   // two words, logical order
const char16_t kHebrewShown[] = u"\u05D3\u05D2 \u05D1\u05D0";  // the same in display order

// The DA font is kept when it can show the whole value; otherwise the text is set in a composite
// font under the name ZelSubst. A DA name that the resources lack still serves Latin text, as a
// simple font added under that same name.
TEST(FieldFont, ChoiceByDAFontAndText) {
  const std::string dejavu = fonttest::ReadFile(fonttest::kDejaVuSans);
  if (dejavu.empty()) GTEST_SKIP() << "DejaVu Sans is not installed";
  struct Case {
    const char* what;
    const char* da_font;
    std::u16string value;
    const char* resource;  // the font the text is set in
    const char* subtype;
  };
  const Case cases[] = {
      {"simple form font that encodes the text", "Helv", u"hello", "Helv", "Type1"},
      {"simple form font that cannot encode it", "Helv", kHebrew, "ZelSubst", "Type0"},
      {"embedded composite font with the glyphs", "F1", kHebrew, "F1", "Type0"},
      {"embedded composite font lacking a glyph", "F1", u"\u4E00", "ZelSubst", "Type0"},
      {"composite form font of a Unicode CMap", "F2", u"\u65E5\u672C", "F2", "Type0"},
      {"DA font not in the resources, Latin text", "F9", u"hi", "F9", "Type1"},
      {"DA font not in the resources, Hebrew text", "F9", kHebrew, "ZelSubst", "Type0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Helv and F2 are in DR from the start and F9 is left out on purpose. F1 can be added only
    // once the document exists, because the font is created inside it.
    PDFDoc doc = FormDoc("[10 0 R]",
                         {{10, "<< /T (t) /FT /Tx /Subtype /Widget /Rect [0 0 200 20] /DA (/" + std::string(c.da_font) +
                                   " 10 Tf 0 g) /V " + Utf16Value(c.value) + " >>"},
                          {20, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"},
                          {21, "<< /Type /Font /Subtype /Type0 /BaseFont /HeiseiMin-W3 /Encoding /UniJIS-UCS2-H"
                               " /DescendantFonts [22 0 R] >>"},
                          {22, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /HeiseiMin-W3 /DW 1000"
                               " /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >>"
                               " /FontDescriptor << /Type /FontDescriptor /FontName /HeiseiMin-W3 /Flags 6"
                               " /FontBBox [0 -141 1000 859] /ItalicAngle 0 /Ascent 859 /Descent -141"
                               " /CapHeight 700 /StemV 80 >> >>"}},
                         "/DR << /Font << /Helv 20 0 R /F2 21 0 R >> >>");
    Font f1 = Fnt::CreateCIDTrueTypeFont(doc.GetSDFDoc(), reinterpret_cast<const Byte*>(dejavu.data()),
                                         static_cast<Int64>(dejavu.size()), true, false, Fnt::e_Unicode);
    // F1 has to be in DR before the refresh, which looks the DA name up there.
    ObjOf(doc, 3)->Resolve()->FindObj("DR")->FindObj("Font")->Put("F1", f1.GetSDFObj()->GetOwnerIndirect());
    SDF::Obj* ap = Refresh(doc, 10);
    ASSERT_NE(ap, nullptr);
    const std::string content = StreamBytes(ap);
    EXPECT_EQ(ResourceFontName(content), c.resource) << content;
    SDF::Obj* font = FontOf(ap, c.resource);
    ASSERT_NE(font, nullptr) << content;
    EXPECT_STREQ(font->FindObj("Subtype")->GetName(), c.subtype);
    const std::vector<std::string> shown = ShownStrings(content);
    // One shown string means that the value is drawn as a single run and not split between two
    // fonts.
    ASSERT_EQ(shown.size(), 1u) << content;
    // The composite fonts here use two-byte codes, so the five units of the Hebrew value take ten
    // bytes.
    if (std::string(c.subtype) == "Type0") EXPECT_EQ(shown[0].size(), 2 * c.value.size());
  }
}

// A DA font that the resources lack is drawn in the standard font its name
// stands for, under the DA's name; names of no standard font give Helvetica.
TEST(FieldFont, DANamesOfStandardFontsOutsideTheResources) {
  const struct {
    const char* da_font;
    const char* base_font;
  } cases[] = {
      {"TimesNewRomanPSMT", "Times-Roman"}, {"Arial,Bold", "Helvetica-Bold"}, {"CourierNew", "Courier"},
      {"Courier-Oblique", "Courier-Oblique"}, {"F9", "Helvetica"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.da_font);
    // The form has no DR at all, so none of the DA names can be found.
    PDFDoc doc = FormDoc("[10 0 R]", {{10, "<< /T (t) /FT /Tx /Subtype /Widget /Rect [0 0 200 20] /DA (/" +
                                               std::string(c.da_font) + " 10 Tf 0 g) /V (hi) >>"}});
    SDF::Obj* ap = Refresh(doc, 10);
    ASSERT_NE(ap, nullptr);
    const std::string content = StreamBytes(ap);
    EXPECT_EQ(ResourceFontName(content), c.da_font) << content;
    SDF::Obj* font = FontOf(ap, c.da_font);
    ASSERT_NE(font, nullptr) << content;
    // The resource keeps the name from DA while BaseFont tells which standard font was chosen:
    // "Arial,Bold" stays the key and Helvetica-Bold is the font behind it.
    EXPECT_STREQ(font->FindObj("BaseFont")->GetName(), c.base_font);
  }
}

// Right-to-left values are shown in display order: a single line as one
// run, wrapped lines filled from their logical start, a left-to-right run
// inside keeping its own order even where a line breaks in it.
TEST(FieldFont, RightToLeftValuesInDisplayOrder) {
  const std::string dejavu = fonttest::ReadFile(fonttest::kDejaVuSans);
  // The font file supplies the Hebrew glyphs, so without it there is nothing to compare and the
  // test is skipped instead of failing.
  if (dejavu.empty()) GTEST_SKIP() << "DejaVu Sans is not installed";
  // Words of one repeated letter read the same in both orders.
  const std::u16string a = u"\u05D0\u05D0\u05D0", b = u"\u05D1\u05D1\u05D1", g = u"\u05D2\u05D2\u05D2";
  struct Case {
    const char* what;
    std::u16string value;
    const char* flags_rect;
    std::vector<std::u16string> lines;  // top line first, as drawn left to right
  };
  // Lines are filled in logical order and only then reordered. In a box 50 wide the first two
  // words fit, so the top line shows the second word left of the first, and the third word goes
  // below. In the box 72 wide the break falls after abc, which stays on the top line, left of the
  // Hebrew word that precedes it logically.
  const Case cases[] = {
      {"single line", kHebrew, "/Rect [0 0 200 20]", {kHebrewShown}},
      {"wrapped words", a + u" " + b + u" " + g, "/Ff 4096 /Rect [0 0 50 100]", {b + u" " + a, g}},
      {"left-to-right run on one line", a + u" abc def " + b, "/Ff 4096 /Rect [0 0 300 100]",
       {b + u" abc def " + a}},
      {"line break inside the left-to-right run", a + u" abc defghijkl", "/Ff 4096 /Rect [0 0 72 100]",
       {u"abc " + a, u"defghijkl"}},
      {"first strong letter Latin: a left-to-right paragraph", u"abc " + a + u" " + b,
       "/Ff 4096 /Rect [0 0 300 100]", {u"abc " + b + u" " + a}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // DR starts with an empty Font dictionary so that F1 can be put into it below.
    PDFDoc doc = FormDoc("[10 0 R]", {{10, std::string("<< /T (t) /FT /Tx /Subtype /Widget ") + c.flags_rect +
                                               " /DA (/F1 10 Tf 0 g) /V " + Utf16Value(c.value) + " >>"}},
                         "/DR << /Font << >> >>");
    Font f1 = Fnt::CreateCIDTrueTypeFont(doc.GetSDFDoc(), reinterpret_cast<const Byte*>(dejavu.data()),
                                         static_cast<Int64>(dejavu.size()), true, false, Fnt::e_Unicode);
    ObjOf(doc, 3)->Resolve()->FindObj("DR")->FindObj("Font")->Put("F1", f1.GetSDFObj()->GetOwnerIndirect());
    const std::string content = StreamBytes(Refresh(doc, 10));
    std::vector<std::u16string> lines;
    // Each drawn line is one shown string and the strings keep stream order, so the list runs from
    // the top line down.
    for (const std::string& s : ShownStrings(content)) lines.push_back(Units(s));
    EXPECT_EQ(lines, c.lines) << content;
  }
}

}  // namespace
}  // namespace PDF
}  // namespace zel
