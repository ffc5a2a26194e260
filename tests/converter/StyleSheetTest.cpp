// CSS names of fonts (standard kinds, font names, hostile names), the page
// style section and the shared style sheet with its font files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Common/UString.h"
#include "PDF/Font.h"
#include "converter/ConverterState.h"
#include "converter/StyleSheet.h"
#include "support/CatalogDoc.h"
#include "support/TempDir.h"
#include "support/TestData.h"

namespace zel {
namespace dravik {
namespace {

using testing_support::ReadFile;

// The style section last written for the page.
std::string StyleText(ConverterState& state) {
  Filters::MemoryFilter& style = *state.GetStyleBuffer();
  return std::string(reinterpret_cast<const char*>(style.GetBufferStart()), style.Count());
}

// Opens `doc` with a Helvetica font (object 10) and an empty Type 3 font
// (object 11) and registers both with the state.
void RegisterTwoFonts(testing_support::CatalogDoc& doc, ConverterState& state) {
  doc.Object(10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  doc.Object(11, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0] "
                 "/CharProcs << >> /Encoding << /Differences [] >> /FirstChar 0 /LastChar 0 /Widths [0] >>");
  doc.Open();
  state.m_font_tables.RegisterFont(doc.Get(10), "", nullptr, false, true);
  state.m_font_tables.RegisterFont(doc.Get(11), "", nullptr, false, true);
}

TEST(StyleSheet, NamesFromFontNames) {
  struct Case {
    const char* name;
    const char* family;
    const char* quoted;
    const char* weight;
    const char* style;
  };
  const Case cases[] = {
      {"ABCDEF+Calibri-Bold", "'Calibri', Arial", "'Calibri Bold'", "", ""},
      {"Arial,BoldItalic", "'Arial', Arial", "'Arial'", "bold", "italic"},
      {"Arial,Bold", "'Arial', Arial", "'Arial'", "bold", ""},
      {"Arial,Italic", "'Arial', Arial", "'Arial'", "", "italic"},
      {"Arial,Black", "'Arial', Arial", "'Arial'", "", ""},
      {"SuperGothic", "'fSuperGothic', Arial", "'SuperGothic'", "", ""},
      {"superb.x", "'fsuperb', Arial", "'superb x'", "", ""},
      {"AB+Font", "'ABFont', Arial", "'ABFont'", "", ""},  // '+' not at 6: kept, then dropped as unsafe
      {"Foo/Bar.Baz", "'Foo', Arial", "'Foo Bar Baz'", "", ""},
      {"", "Courier", "'Courier'", "", ""},
      {"ABCDEF+", "Courier", "'Courier'", "", ""},
      // Hostile names reach CSS, XML and file names: only letters, digits,
      // blanks and underscores stay.
      {"Evil'};</style><script>", "'Evil', Arial", "'Evil stylescript'", "", ""},
      {"a]]>b\"c\\d", "'abcd', Arial", "'abcd'", "", ""},
      {"../../etc/passwd", "Courier", "'      etc passwd'", "", ""},
      {"My_Font 2", "'My_Font 2', Arial", "'My_Font 2'", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CssFontNames n = CssFontNamesFromName(c.name);
    EXPECT_EQ(n.family, c.family);
    EXPECT_EQ(n.quoted, c.quoted);
    EXPECT_EQ(n.weight, c.weight);
    EXPECT_EQ(n.style, c.style);
  }
}

TEST(StyleSheet, StandardFontsAndRulePrefix) {
  testing_support::CatalogDoc doc;
  doc.Object(10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-BoldOblique >>");
  doc.Object(11, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Italic >>");
  doc.Object(12, "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>");
  doc.Open();
  const CssFontNames h = GetCSSFontNames(PDF::Font(doc.Get(10)));
  EXPECT_EQ(h.family, "Arial");
  EXPECT_EQ(h.quoted, "'Arial'");
  EXPECT_EQ(h.weight, "bold");
  EXPECT_EQ(h.style, "oblique");
  const CssFontNames t = GetCSSFontNames(PDF::Font(doc.Get(11)));
  EXPECT_EQ(t.family, "TimesNewRoman");
  EXPECT_EQ(t.quoted, "'Times New Roman'");
  EXPECT_EQ(t.style, "italic");
  EXPECT_EQ(GetCSSFontNames(PDF::Font(doc.Get(12))).quoted, "'Zapf Dingbats'");
  EXPECT_EQ(FontFaceRulePrefix("fnt0"), "@font-face { font-style:normal; font-weight:normal; font-family:fnt0");
}

TEST(StyleSheet, StyleSectionListsTheClasses) {
  ConverterState state;
  state.SetOutput(UString::FromUtf8StdString("/tmp"), UString::FromUtf8StdString("p"));
  state.m_embed_fonts = true;
  state.m_page.fill_classes = {{"fill:#FF0000;", "ps00"}};
  state.m_page.stroke_classes = {{"stroke-width:2;", "ps10"}};
  state.m_page.text_classes = {{"font-size:12px;", "ps20"}};
  WriteStyleSection(state);
  EXPECT_EQ(StyleText(state),
            "<defs>\n</defs>\n<style type=\"text/css\">\n<![CDATA[\n"
            ".ps00 { fill:#FF0000; }\n.ps10 { stroke-width:2; }\n.ps20 { \nfont-size:12px; }\n"
            "]]>\n</style>\n");
  // Rewritten for the next page, not appended.
  state.m_page.fill_classes.clear();
  state.m_page.stroke_classes.clear();
  state.m_page.text_classes.clear();
  WriteStyleSection(state);
  EXPECT_EQ(StyleText(state),
            "<defs>\n</defs>\n<style type=\"text/css\">\n<![CDATA[\n]]>\n</style>\n");
}

TEST(StyleSheet, EmbeddedOpenTypeFontIsADataUrl) {
  testing_support::CatalogDoc doc;
  ConverterState state;
  state.SetOutput(UString::FromUtf8StdString("/tmp"), UString::FromUtf8StdString("p"));
  state.m_embed_fonts = true;
  RegisterTwoFonts(doc, state);
  WriteStyleSection(state);
  const std::string text = StyleText(state);
  // The Type 3 font is an SVG font in the definitions and has no face rule.
  EXPECT_NE(text.find("<defs>\n<font horiz-adv-x="), std::string::npos) << text;
  EXPECT_NE(text.find("font-family=\"fnt1\""), std::string::npos);
  EXPECT_EQ(text.find("font-family:fnt1"), std::string::npos);
  // The Helvetica font had no glyph in use: its data URL is empty.
  EXPECT_NE(text.find("@font-face { font-style:normal; font-weight:normal; font-family:fnt0; "
                      "src:url(data:font/otf;base64,) format(\"opentype\"); }\n"),
            std::string::npos)
      << text;
}

TEST(StyleSheet, SharedFontsGoBesideTheStyleSheet) {
  testing_support::CatalogDoc doc;
  testing_support::TempDir dir;
  ConverterState state;
  state.SetOutput(UString::FromUtf8StdString(dir.Path()), UString::FromUtf8StdString("doc"));
  state.Writer().AttachFilter(state.GetBodyBuffer());
  RegisterTwoFonts(doc, state);
  WriteSharedFonts(state);
  EXPECT_EQ(ReadFile(dir.Path() + "/doc.css"),
            "@font-face { font-style:normal; font-weight:normal; font-family:fnt0; src:url(\"./doc_fnt0.otf\") "
            "format(\"opentype\"); }\n"
            "@font-face { font-style:normal; font-weight:normal; font-family:fnt1; src:url(\"./doc_fnt1.svg\") "
            "format(\"svg\"); }\n");
  EXPECT_TRUE(std::filesystem::exists(dir.Path() + "/doc_fnt0.otf"));
  const std::string svg = ReadFile(dir.Path() + "/doc_fnt1.svg");
  EXPECT_EQ(svg.rfind("<?xml ", 0), 0u);
  EXPECT_NE(svg.find("</font>\n</defs>\n</svg>\n"), std::string::npos);

  // Fonts off, or embedded: no style sheet at all.
  testing_support::TempDir other;
  ConverterState off;
  off.SetOutput(UString::FromUtf8StdString(other.Path()), UString::FromUtf8StdString("doc"));
  off.m_fonts = false;
  WriteSharedFonts(off);
  off.m_fonts = true;
  off.m_embed_fonts = true;
  WriteSharedFonts(off);
  EXPECT_FALSE(std::filesystem::exists(other.Path() + "/doc.css"));
  // No fonts at all still gives the (empty) sheet.
  off.m_embed_fonts = false;
  WriteSharedFonts(off);
  EXPECT_EQ(ReadFile(other.Path() + "/doc.css"), "");
}

}  // namespace
}  // namespace dravik
}  // namespace zel
