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

// Opens `doc` with a Helvetica font (object 10) that has no glyph in use
// and a Type 3 font (object 11) whose glyph 'a' is in use, and registers
// both with the state.
void RegisterTwoFonts(testing_support::CatalogDoc& doc, ConverterState& state) {
  doc.Object(10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  doc.Object(11, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0] "
                 "/CharProcs << /a 12 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
                 "/Widths [1000] >>");
  doc.Stream(12, "", "1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f");
  doc.Open();
  state.m_font_tables.RegisterFont(doc.Get(10), "", nullptr, false, true);
  state.m_font_tables.RegisterFont(doc.Get(11), "", nullptr, false, true);
  state.m_font_tables.RecordUsedGlyph(doc.Get(11), 97, {u'a'});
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
  // A name longer than any real font's is cut before it reaches a rule.
  const CssFontNames long_name = CssFontNamesFromName(std::string(20000000, 'x'));
  EXPECT_EQ(long_name.quoted, "'" + std::string(1024, 'x') + "'");
  EXPECT_EQ(long_name.family, "'" + std::string(1024, 'x') + "', Arial");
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
  EXPECT_NE(text.find("<glyph unicode=\"a\""), std::string::npos);
  // The Helvetica font had no glyph in use: it gets no face rule (an empty
  // data URL is a font no browser takes).
  EXPECT_EQ(text.find("font-family:fnt0"), std::string::npos) << text;
  EXPECT_EQ(text.find("base64,"), std::string::npos) << text;
}

TEST(StyleSheet, SharedFontsGoBesideTheStyleSheet) {
  testing_support::CatalogDoc doc;
  testing_support::TempDir dir;
  ConverterState state;
  state.SetOutput(UString::FromUtf8StdString(dir.Path()), UString::FromUtf8StdString("doc"));
  state.Writer().AttachFilter(state.GetBodyBuffer());
  RegisterTwoFonts(doc, state);
  WriteSharedFonts(state);
  // The Helvetica font had no glyph in use: no file and no rule for it.
  EXPECT_EQ(ReadFile(dir.Path() + "/doc.css"),
            "@font-face { font-style:normal; font-weight:normal; font-family:fnt1; src:url(\"./doc_fnt1.svg\") "
            "format(\"svg\"); }\n");
  EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/doc_fnt0.otf"));
  const std::string svg = ReadFile(dir.Path() + "/doc_fnt1.svg");
  EXPECT_EQ(svg.rfind("<?xml ", 0), 0u);
  EXPECT_NE(svg.find("<glyph unicode=\"a\""), std::string::npos) << svg;
  EXPECT_NE(svg.find("</font>\n</defs>\n"), std::string::npos) << svg;
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");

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

TEST(StyleSheet, FontFileNamesKeepLettersDigitsAndUnderscores) {
  struct Case {
    const char* css_name;
    const char* stem;
  } cases[] = {
      {"fnt0", "fnt0"},
      {"'NimbusRomNo9L Medi'", "NimbusRomNo9L_Medi"},
      {"'My_Font 2_3'", "My_Font_2_3"},
      {"'      etc passwd'", "______etc_passwd"},
      {"'a#b?c%d'", "abcd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.css_name);
    EXPECT_EQ(FontFileStem(c.css_name), c.stem);
  }
}

TEST(StyleSheet, SharedFontFilesAreNamedSafelyAndLinkedAsUrls) {
  // Two Type 3 fonts whose preserved names reduce to one file name, each
  // with its glyph in use, written with a prefix that URLs must escape.
  testing_support::CatalogDoc doc;
  for (int n : {10, 11})
    doc.Object(n, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0] "
                  "/CharProcs << /a 12 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
                  "/Widths [1000] >>");
  doc.Stream(12, "", "1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f");
  doc.Open();
  testing_support::TempDir dir;
  ConverterState state;
  state.SetOutput(dir.Path(), std::string("r #1"));
  state.Writer().AttachFilter(state.GetBodyBuffer());
  state.m_font_tables.RegisterFont(doc.Get(10), "'Nimbus Medi'", nullptr, true, true);
  state.m_font_tables.RegisterFont(doc.Get(11), "'Nimbus_Medi'", nullptr, true, true);
  for (int n : {10, 11}) state.m_font_tables.RecordUsedGlyph(doc.Get(n), 97, {u'a'});
  WriteSharedFonts(state);
  EXPECT_EQ(ReadFile(dir.Path() + "/r #1.css"),
            "@font-face { font-style:normal; font-weight:normal; font-family:'Nimbus Medi'; "
            "src:url(\"./r%20%231_Nimbus_Medi.svg\") format(\"svg\"); }\n"
            "@font-face { font-style:normal; font-weight:normal; font-family:'Nimbus_Medi'; "
            "src:url(\"./r%20%231_Nimbus_Medi_2.svg\") format(\"svg\"); }\n");
  for (const char* name : {"/r #1_Nimbus_Medi.svg", "/r #1_Nimbus_Medi_2.svg"})
    EXPECT_NE(ReadFile(dir.Path() + name).find("<glyph unicode=\"a\""), std::string::npos) << name;
}

}  // namespace
}  // namespace dravik
}  // namespace zel
