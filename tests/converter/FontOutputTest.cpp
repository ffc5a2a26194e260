// Font and glyph output: SVG fonts with exactly the used glyphs, glyph
// outlines and their failures, and OpenType fonts that FreeType loads and
// the OpenType sanitizer accepts.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/Font.h"
#include "converter/ConverterState.h"
#include "converter/FontOutput.h"
#include "support/CatalogDoc.h"
#include "support/TempDir.h"
#include "support/TestData.h"

namespace zel {
namespace dravik {
namespace {

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

using testing_support::ReadFile;

// Flushing first brings what the writer still holds into the body buffer. The copy goes by
// Count(), not by a terminating zero, so binary font data with zero bytes comes through whole.
std::string BodyText(ConverterState& state) {
  state.Writer().Flush();
  Filters::MemoryFilter& body = *state.GetBodyBuffer();
  return std::string(reinterpret_cast<const char*>(body.GetBufferStart()), body.Count());
}

// A state whose writer fills its body buffer.
struct StateFixture {
  ConverterState state;
  // The writer feeds the state's own body buffer, so Text() returns everything written since
  // construction. A test that wants a separate result takes a new fixture.
  StateFixture() {
    state.SetOutput(UString::FromUtf8StdString("/tmp"), UString::FromUtf8StdString("p"));
    state.Writer().AttachFilter(state.GetBodyBuffer());
  }
  std::string Text() { return BodyText(state); }
};

// A document with DejaVu Sans embedded as a TrueType font (object 10).
struct EmbeddedDoc {
  testing_support::CatalogDoc doc;
  // Stays false when the font file can't be read. The document is then never opened, so callers
  // test `ok` and skip before they call Font().
  bool ok = false;
  EmbeddedDoc() {
    const std::string ttf = ReadFile(kDejaVu);
    if (ttf.empty()) return;
    // There is no /Widths array. The descriptor's /MissingWidth 600 is what shows up as the font's
    // default advance.
    doc.Object(10, "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /Encoding /WinAnsiEncoding "
                   "/FirstChar 32 /LastChar 126 /FontDescriptor 11 0 R >>");
    doc.Object(11, "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontFile2 12 0 R "
                   "/Ascent 928 /Descent -236 /MissingWidth 600 >>");
    // The stream has no filter, so /Length1, the length of the decoded font program, is simply the
    // file's size.
    doc.Stream(12, "/Length1 " + std::to_string(ttf.size()), ttf);
    doc.Open();
    ok = true;
  }
  SDF::Obj* Font() { return doc.Get(10); }
};

// Registers the font and maps the codes of `text` the way the text writer does.
void UseCodes(ConverterState& state, SDF::Obj* font, const std::string& text) {
  auto& tables = state.m_font_tables;
  // Registering a font again returns its existing name, so this may be called repeatedly. With an
  // empty family the first font becomes "fnt0", the name the SVG test looks for.
  tables.RegisterFont(font, "", nullptr, false, true);
  for (unsigned char c : text) {
    const plomrik::MappedChar m = tables.FindFont(font)->MapCharCode(c, 1);
    std::vector<UInt16> written;
    // A code without a usable character of its own is recorded under its private one, which takes
    // two UTF-16 units when it lies above U+FFFF.
    if (m.needs_private) AppendCodePoint(written, m.output_char);
    else written = m.unicode;
    // The first text recorded for a code stays, so a repeated letter adds no second glyph.
    tables.RecordUsedGlyph(font, c, written);
  }
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

bool XmlWellFormed(const std::string& xml, const std::string& path) {
  // The temporary stream is destroyed at the end of this statement, which closes the file before
  // xmllint reads it.
  std::ofstream(path, std::ios::binary) << xml;
  return std::system(("xmllint --noout --nonet '" + path + "' 2>/dev/null").c_str()) == 0;
}

TEST(FontOutput, SvgFontHasExactlyTheUsedGlyphs) {
  EmbeddedDoc doc;
  if (!doc.ok) GTEST_SKIP() << "DejaVu Sans is not installed";
  StateFixture f;
  f.state.m_svg_fonts = true;
  // Embedded output starts straight at the <font> element. The second half of the test leaves this
  // flag alone and gets the XML prolog, <defs> and <svg> around the same font.
  f.state.m_embed_fonts = true;
  UseCodes(f.state, doc.Font(), "BAB&");
  const plomrik::FontNameEntry& entry = *f.state.m_font_tables.FindName(doc.Font());
  ASSERT_TRUE(WriteFontData(f.state, doc.Font(), entry));
  const std::string svg = f.Text();
  // rfind with position 0 can match only at the start, so a result of 0 means "begins with".
  EXPECT_EQ(svg.rfind("<font horiz-adv-x=\"600\">\n<font-face  font-family=\"fnt0\" units-per-em=\"2048\"", 0), 0u)
      << svg.substr(0, 200);
  // The missing glyph's advance is 600 scaled to the em: 600 * 2048 / 1000 = 1228.8.
  EXPECT_NE(svg.find("<font-face-src><font-face-name name=\"fnt0\"/></font-face-src>\n</font-face>\n"
                     "<missing-glyph horiz-adv-x=\"1228.8\"/>\n"),
            std::string::npos);
  // "BAB&" has four codes but three distinct ones, and "<missing-glyph" doesn't match the searched
  // text.
  EXPECT_EQ(Count(svg, "<glyph "), 3);
  const std::size_t amp = svg.find("<glyph unicode=\"&amp;\""), a = svg.find("<glyph unicode=\"A\""),
                    b = svg.find("<glyph unicode=\"B\"");
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  // A missing ampersand glyph fails here too, as npos is larger than any position.
  EXPECT_LT(amp, a);  // ascending code order
  EXPECT_LT(a, b);
  // Advance widths scaled by 2048/1000; outlines with y pointing up.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(svg, m, std::regex("<glyph unicode=\"A\" horiz-adv-x=\"(\\d+)\" d=\"M[^\"]+ Z\"/>")));
  // The written advance is a whole number, hence the tolerance of one unit.
  EXPECT_NEAR(std::stoi(m[1]), f.state.m_font_tables.HandleCache().Get(doc.Font()).GetWidth('A') * 2.048, 1);
  EXPECT_TRUE(svg.size() > 10 && svg.compare(svg.size() - 8, 8, "</font>\n") == 0);

  // Standalone, the same font is a well-formed SVG document.
  StateFixture g;
  g.state.m_svg_fonts = true;
  UseCodes(g.state, doc.Font(), "A");
  WriteFontData(g.state, doc.Font(), *g.state.m_font_tables.FindName(doc.Font()));
  const std::string file = g.Text();
  EXPECT_EQ(file.rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<!DOCTYPE svg PUBLIC", 0), 0u);
  EXPECT_NE(file.find("<defs>\n<font "), std::string::npos);
  EXPECT_TRUE(file.compare(file.size() - 23, 23, "</font>\n</defs>\n</svg>\n") == 0);
  testing_support::TempDir dir;
  if (std::system("command -v xmllint >/dev/null 2>&1") == 0)
    EXPECT_TRUE(XmlWellFormed(file, dir.Path() + "/font.svg"));
}

TEST(FontOutput, GlyphOutlines) {
  struct Case {
    const char* what;
    // As the cases show, 1 moves and 2 draws a line (two numbers each), 3 is a cubic (six), 4 a
    // quadratic (four), 5 writes nothing and 6 closes. The full case therefore needs 2 + 2 + 6 + 4
    // = 14 coordinates.
    std::vector<Byte> ops;
    std::vector<double> coords;
    // When false, the text is written as bare hex digits: 'A' and U+E001 give 41E001. The
    // surrogate pair DB80 DC00 is joined first: 0x10000 + (0x380 << 10) = 0xF0000, written 0F0000.
    bool hex;
    std::vector<UInt16> text;
    const char* want;  // null: throws
    const char* condition;
  };
  const Case cases[] = {
      {"zero stays unsigned", {1}, {0, 0}, true, {'A'}, "<glyph unicode=\"A\" horiz-adv-x=\"0\" d=\"M0,0\"/>\n",
       nullptr},
      {"empty outline", {}, {}, true, {'A'}, "<glyph unicode=\"A\" horiz-adv-x=\"0\" d=\"\"/>\n", nullptr},
      {"close only", {6}, {}, true, {'A'}, "<glyph unicode=\"A\" horiz-adv-x=\"0\" d=\"M0 0 Z\"/>\n", nullptr},
      {"all operators, y flipped", {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, true,
       {'<'},
       "<glyph unicode=\"&lt;\" horiz-adv-x=\"0\" d=\"M1,-2L3,-4C5,-6,7,-8,9,-10Q11,-12,13,-14 Z\"/>\n", nullptr},
      {"no hex escapes", {}, {}, false, {'A', 0xE001}, "<glyph unicode=\"41E001\" horiz-adv-x=\"0\" d=\"\"/>\n",
       nullptr},
      {"supplementary private character", {}, {}, false, {0xDB80, 0xDC00},
       "<glyph unicode=\"0F0000\" horiz-adv-x=\"0\" d=\"\"/>\n", nullptr},
      {"forbidden characters dropped", {}, {}, true, {0x01, 'x', 0xFFFE, 0xD800},
       "<glyph unicode=\"x\" horiz-adv-x=\"0\" d=\"\"/>\n", nullptr},
      {"short move", {1}, {1}, true, {'A'}, nullptr, "data_itr+2<=data_end"},
      {"short curve", {3}, {1, 2, 3, 4}, true, {'A'}, nullptr, "data_itr+6<=data_end"},
      {"short quadratic", {4}, {0, 0}, true, {'A'}, nullptr, "data_itr+4<=data_end"},
  };

  testing_support::CatalogDoc doc;
  // The width of 0 for code 65 is where horiz-adv-x="0" in the expected texts comes from.
  doc.Object(10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /LastChar 65 /Widths [0] >>");
  doc.Open();
  PDF::Font font(doc.Get(10));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StateFixture f;
    f.state.m_glyph_hex = c.hex;
    f.state.m_glyph_ops = c.ops;
    f.state.m_glyph_coords = c.coords;
    if (c.want) {
      ProcessGlyph(f.state, font, 'A', c.text, 1.0);
      EXPECT_EQ(f.Text(), c.want);
    } else {
      try {
        ProcessGlyph(f.state, font, 'A', c.text, 1.0);
        ADD_FAILURE() << "no exception";
      } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetCondition(), c.condition);
        EXPECT_STREQ(e.GetFunction(), "ProcessGlyph");
        EXPECT_STREQ(e.GetMessage(), "Corrupted path data.");
      }
      // Output written before the exception remains. Each failing case breaks on its first
      // operator, so the text ends right after the opening quote of the path attribute.
      const std::string text = f.Text();
      EXPECT_EQ(text.substr(text.size() - 4), " d=\"");
    }
  }
}

TEST(FontOutput, OpenTypeFontLoadsAndSanitizes) {
  EmbeddedDoc doc;
  if (!doc.ok) GTEST_SKIP() << "DejaVu Sans is not installed";
  StateFixture f;
  // 'A' twice through two codes of one letter would need a private
  // character; here the text also holds letters that keep themselves.
  UseCodes(f.state, doc.Font(), "Hello");
  WriteFontData(f.state, doc.Font(), *f.state.m_font_tables.FindName(doc.Font()));
  const std::string otf = f.Text();
  ASSERT_GT(otf.size(), 12u);
  EXPECT_EQ(otf.substr(0, 4), "OTTO");

  FT_Library lib = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face = nullptr;
  // FreeType reads from this memory without copying it, so `otf` must outlive the face.
  ASSERT_EQ(FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(otf.data()), static_cast<FT_Long>(otf.size()),
                               0, &face),
            0);
  // The second 'l' adds nothing: four letters plus .notdef make five.
  EXPECT_EQ(face->num_glyphs, 5);  // .notdef, H, e, l, o
  for (FT_ULong ch : {FT_ULong('H'), FT_ULong('e'), FT_ULong('l'), FT_ULong('o')}) {
    const FT_UInt g = FT_Get_Char_Index(face, ch);
    EXPECT_NE(g, 0u) << char(ch);
    // Unscaled loading needs no character size to be set first.
    EXPECT_EQ(FT_Load_Glyph(face, g, FT_LOAD_NO_SCALE), 0);
    EXPECT_GT(face->glyph->outline.n_points, 0);
  }
  // The source font has an 'A', but the text didn't use it, so index 0 shows it was left out.
  EXPECT_EQ(FT_Get_Char_Index(face, 'A'), 0u);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);

  // Skipping comes last, so the FreeType checks above have already run and their failures still
  // count.
  if (std::system("command -v ots-sanitize >/dev/null 2>&1") != 0) GTEST_SKIP() << "ots-sanitize is not installed";
  testing_support::TempDir dir;
  const std::string path = dir.Path() + "/font.otf";
  std::ofstream(path, std::ios::binary) << otf;
  EXPECT_EQ(std::system(("ots-sanitize '" + path + "' >/dev/null 2>&1").c_str()), 0);
}

}  // namespace
}  // namespace dravik
}  // namespace zel
