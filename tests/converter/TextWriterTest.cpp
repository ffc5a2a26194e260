// Text objects as SVG text on small pages: shared text elements, tspans and
// their coordinates, whitespace, placement options, private characters,
// hex escapes, clip text and the fonts and glyphs recorded.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/ElementWalker.h"
#include "PDF/ReaderTestUtil.h"
#include "converter/ConverterState.h"
#include "converter/FontResource.h"
#include "converter/ElementWriters.h"
#include "converter/TextWriter.h"

namespace zel {
namespace dravik {
namespace {

const std::string kResources = "<< /Font << /F1 10 0 R /F2 11 0 R /F3 13 0 R /F4 14 0 R /F5 15 0 R /F6 17 0 R /F7 19 0 R >> /Pattern << /P1 21 0 R >> >>";
const std::map<int, std::string> kFonts = {
    {10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 126 /Widths [" +
             [] {
               std::string w;
               for (int i = 32; i <= 126; ++i) w += " 500";
               return w;
             }() +
             "] >>"},
    // Codes 1 and 2 both read as "a", code 3 as Hebrew alef, code 4 as "fi".
    {13, "<< /Type /Font /Subtype /Type1 /BaseFont /Evil#27#7D#3B#3C#2Fstyle#3E#5D#5D#3E >>"},
    {14, "<< /Type /Font /Subtype /Type1 /BaseFont /Evil#3C#2Fstyle#3E#22 >>"},
    // Vertical writing, one em per character down the column.
    {15, "<< /Type /Font /Subtype /Type0 /BaseFont /V /Encoding /Identity-V /DescendantFonts [16 0 R] >>"},
    // Horizontal two-byte codes that are their own Unicode values.
    {17, "<< /Type /Font /Subtype /Type0 /BaseFont /H /Encoding /Identity-H /DescendantFonts [16 0 R] "
         "/ToUnicode 18 0 R >>"},
    {16, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /V /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
         "/Supplement 0 >> /DW 1000 /FontDescriptor << /Type /FontDescriptor /FontName /V /Flags 4 >> >>"},
    // A Type 3 font whose glyph A is one em wide.
    {19, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
         "/CharProcs << /A 20 0 R >> /Encoding << /Type /Encoding /Differences [65 /A] >> /FirstChar 65 "
         "/LastChar 65 /Widths [1000] >>"},
    {20, "<< /Length 35 >>\nstream\n1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f\nendstream"},
    // A shading pattern, red to blue along x.
    {21, "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function "
         "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >>"},
    {11, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /ToUnicode 12 0 R /FirstChar 1 /LastChar 4 "
         "/Widths [600 600 600 600] >>"},
};
const std::string kCMap =
    "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange <00> <FF> "
    "endcodespacerange 5 beginbfchar <01> <0061> <02> <0061> <03> <05D0> <04> <00660069> <41> <0041> "
    "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end";

const std::string kIdentityCMap =
    "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange <0000> <FFFF> "
    "endcodespacerange 1 beginbfrange <0000> <FFFF> <0000> endbfrange endcmap CMapName currentdict /CMap "
    "defineresource pop end end";

struct Converted {
  std::string body;
  std::size_t fonts = 0;
  Int32 groups = 0;
  std::vector<std::string> css_names;
  // Code to the text written for it, of the first font.
  std::map<UInt32, std::vector<UInt16>> used;
};

// Hands the walk's text objects to the text writer, and nothing else.
class TextOnly : public PDF::IElementConsumer {
 public:
  explicit TextOnly(ConverterState& state) : m_state(state) {}
  void TextBegin(PDF::Element&) override { mp_text = std::make_unique<TextObjectWriter>(m_state); }
  bool TextRun(PDF::Element& run) override { return mp_text->Run(run); }
  void TextEnd(PDF::Element* end) override {
    mp_text->End(end);
    mp_text.reset();
  }

 private:
  ConverterState& m_state;
  std::unique_ptr<TextObjectWriter> mp_text;
};

// Converts every text object of a page whose content is `content`.
Converted Convert(const std::string& content, const std::function<void(ConverterState&)>& options = {}) {
  std::map<int, std::string> objects = kFonts;
  objects[12] = "<< /Length " + std::to_string(kCMap.size()) + " >>\nstream\n" + kCMap + "\nendstream";
  objects[18] = "<< /Length " + std::to_string(kIdentityCMap.size()) + " >>\nstream\n" + kIdentityCMap + "\nendstream";
  PDF::test::OnePageDoc d = PDF::test::MakePage({content}, kResources, objects);
  ConverterState state;
  state.SetOutput(UString::FromUtf8StdString("/tmp"), UString::FromUtf8StdString("p"));
  state.Writer().AttachFilter(state.GetBodyBuffer());
  if (options) options(state);
  state.PushStyle();
  state.m_page.groups.PushLevel();
  state.m_reader.Begin(d.page, nullptr);
  TextOnly text(state);
  PDF::ElementWalker(state.m_reader).Walk(text);
  state.m_reader.End();
  state.Writer().Flush();
  Filters::MemoryFilter& body = *state.GetBodyBuffer();
  Converted out{std::string(reinterpret_cast<const char*>(body.GetBufferStart()), body.Count()),
                state.m_font_tables.Size(), state.m_page.groups.Top()};
  for (SDF::Obj* font : state.m_font_tables.Order())
    out.css_names.push_back(state.m_font_tables.FindName(font)->css_name);
  if (out.fonts) out.used = state.m_font_tables.UsedGlyphs(state.m_font_tables.Order()[0]);
  return out;
}

// The opening of a text element under the identity text matrix (written
// flipped: SVG's y grows downward) and the classes of F1 at size 10.
const std::string kOpen = "<text transform=\"matrix(1 0 0 -1 0 0)\">";
const std::string kCls = " class=\"ps00 ps20\">";

struct BodyCase {
  const char* what;
  std::string content;
  std::string want;
};

// Each content converts to the body wanted.
void ExpectBodies(const std::vector<BodyCase>& cases) {
  for (const BodyCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Convert(c.content).body, c.want);
  }
}

TEST(TextWriter, RunsAndCoordinates) {
  ExpectBodies({
      {"one run", "BT /F1 10 Tf 10 20 Td (Hi) Tj ET",
       kOpen + "<tspan x=\"10,15\" y=\"-20\"" + kCls + "Hi</tspan></text>\n"},
      {"same matrix shares the text element", "BT /F1 10 Tf (A) Tj (B) Tj ET",
       kOpen + "<tspan x=\"0\" y=\"0\"" + kCls + "A</tspan><tspan x=\"5\" y=\"0\"" + kCls + "B</tspan></text>\n"},
      {"new matrix, new element", "BT /F1 10 Tf (A) Tj 0 1 -1 0 0 5 Tm (B) Tj ET",
       kOpen + "<tspan x=\"0\" y=\"0\"" + kCls + "A</tspan></text>\n<text transform=\"matrix(0 1 1 0 0 5)\">"
       "<tspan x=\"0\" y=\"0\"" + kCls + "B</tspan></text>\n"},
      {"new origin only, same element", "BT /F1 10 Tf (A) Tj 1 0 0 1 5 0 Tm (B) Tj 1 0 0 1 20 -30 Tm (C) Tj ET",
       kOpen + "<tspan x=\"0\" y=\"0\"" + kCls + "A</tspan><tspan x=\"5\" y=\"0\"" + kCls +
           "B</tspan><tspan xml:space=\"preserve\" x=\"20,20\" y=\"30\"" + kCls + " C</tspan></text>\n"},
      {"new origin of a turned matrix", "BT /F1 10 Tf 0 1 -1 0 0 0 Tm (A) Tj 0 1 -1 0 0 5 Tm (B) Tj ET",
       "<text transform=\"matrix(0 1 1 0 0 0)\"><tspan x=\"0\" y=\"0\"" + kCls + "A</tspan><tspan x=\"5\" y=\"0\"" +
           kCls + "B</tspan></text>\n"},
      {"scaled matrix scales the lengths", "BT /F1 10 Tf 2 0 0 2 0 0 Tm (AB) Tj ET",
       kOpen + "<tspan x=\"0,10\" y=\"0\" class=\"ps00 ps20\">AB</tspan></text>\n"},
      // Horizontal scaling narrows the glyphs: the element's x axis carries
      // it, and the positions are written in that axis; a run of another
      // scaling opens its own element.
      {"horizontal scaling", "BT /F1 10 Tf 10 20 Td 50 Tz (AB) Tj 100 Tz (C) Tj ET",
       "<text transform=\"matrix(0.5 0 0 -1 0 0)\"><tspan x=\"20,25\" y=\"-20\"" + kCls +
           "AB</tspan></text>\n" + kOpen + "<tspan x=\"15\" y=\"-20\"" + kCls + "C</tspan></text>\n"},
      // Lines of a Type 3 font keep their order down the page.
      {"Type 3 lines", "BT /F7 10 Tf 10 20 Td (AA) Tj 0 -12 Td (A) Tj ET",
       kOpen + "<tspan x=\"10,20\" y=\"-20\"" + kCls + "AA</tspan><tspan xml:space=\"preserve\" x=\"10,10\" y=\"-8\"" +
           kCls + " A</tspan></text>\n"},
      {"empty string", "BT /F1 10 Tf () Tj ET", ""},
      {"degenerate matrix", "BT /F1 10 Tf 1 0 0 0 0 0 Tm (A) Tj ET", ""},
      {"leading space", "BT /F1 10 Tf ( A) Tj ET",
       kOpen + "<tspan xml:space=\"preserve\" x=\"0,5\" y=\"0\"" + kCls + "&#160;A</tspan></text>\n"},
      {"single spaces", "BT /F1 10 Tf (A B) Tj ET",
       kOpen + "<tspan x=\"0,5,10\" y=\"0\"" + kCls + "A B</tspan></text>\n"},
      {"double space", "BT /F1 10 Tf (A  B) Tj ET",
       kOpen + "<tspan xml:space=\"preserve\" x=\"0,5,10,15\" y=\"0\"" + kCls + "A  B</tspan></text>\n"},
      {"trailing space", "BT /F1 10 Tf (A ) Tj ET",
       kOpen + "<tspan xml:space=\"preserve\" x=\"0,5\" y=\"0\"" + kCls + "A </tspan></text>\n"},
      {"markup characters", "BT /F1 10 Tf (<&>) Tj ET",
       kOpen + "<tspan x=\"0,5,10\" y=\"0\"" + kCls + "&lt;&amp;&gt;</tspan></text>\n"},
      // Code 1 keeps "a", code 2 ("a" again) and code 3 (Hebrew) go
      // private, code 4 ("fi") composes.
      {"private codes", "BT /F2 10 Tf (\\001\\002\\003\\004) Tj ET",
       kOpen + "<tspan x=\"0,6,12,18\" y=\"0\"" + kCls + "a&#xE002;&#xE003;&#xFB01;</tspan></text>\n"},
  });
}

TEST(TextWriter, PlacementAndEscapeOptions) {
  struct Case {
    const char* what;
    std::string content;
    std::function<void(ConverterState&)> options;
    std::string want;
  };
  const auto no_placement = [](ConverterState& s) { s.m_char_placement = false; };
  const Case cases[] = {
      {"single x without word spacing", "BT /F1 10 Tf (A B) Tj ET", no_placement,
       kOpen + "<tspan x=\"0\" y=\"0\"" + kCls + "A B</tspan></text>\n"},
      {"single x with word spacing on one-byte spaces", "BT /F1 10 Tf 3 Tw (A B) Tj ET", no_placement,
       kOpen + "<tspan x=\"0\" y=\"0\"" + kCls + "A B</tspan></text>\n"},
      {"full x list for a two-byte space under word spacing", "BT /F6 10 Tf 3 Tw <004100200042> Tj ET", no_placement,
       kOpen + "<tspan x=\"0,10,20\" y=\"0\"" + kCls + "A B</tspan></text>\n"},
      {"no hex escapes", "BT /F2 10 Tf (\\001\\002) Tj ET", [](ConverterState& s) { s.m_glyph_hex = false; },
       kOpen + "<tspan x=\"0,6\" y=\"0\"" + kCls + "61E002</tspan></text>\n"},
      // Without Unicode mapping the font's ToUnicode is not read: codes 1
      // and 2 have no glyph names, so each stands for itself.
      {"no unicode mapping", "BT /F2 10 Tf (\\001\\002) Tj ET", [](ConverterState& s) { s.m_unicode = false; },
       kOpen + "<tspan x=\"0,6\" y=\"0\"" + kCls + "&#xE001;&#xE002;</tspan></text>\n"},
      {"individual characters", "BT /F1 10 Tf (AB) Tj ET",
       [](ConverterState& s) { s.m_individual_char_placement = true; },
       "<text transform=\"matrix(1 0 0 -1 0 0)\" class=\"ps00 ps20\">\nA</text>\n"
       "<text transform=\"matrix(1 0 0 -1 5 0)\" class=\"ps00 ps20\">\nB</text>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Convert(c.content, c.options).body, c.want);
  }
}

// The page root keeps white space, so whatever lies between the tspans of
// one text element is text: runs must join without any, and a word gap
// between runs must read as one space.
TEST(TextWriter, RunsOfOneElementReadAsTheirWords) {
  ExpectBodies({
      {"a word split into runs stays one word", "BT /F1 10 Tf [(H) (ello)] TJ ET",
       kOpen + "<tspan x=\"0\" y=\"0\"" + kCls + "H</tspan><tspan x=\"5,10,15,20\" y=\"0\"" + kCls +
           "ello</tspan></text>\n"},
      {"kerning below the word gap", "BT /F1 10 Tf [(A) 90 (B)] TJ ET",
       kOpen + "<tspan x=\"0\" y=\"0\"" + kCls + "A</tspan><tspan x=\"4.1\" y=\"0\"" + kCls + "B</tspan></text>\n"},
      {"a word gap gets a space at the end of the run", "BT /F1 10 Tf [(A) -250 (B)] TJ ET",
       kOpen + "<tspan x=\"0\" y=\"0\"" + kCls + "A</tspan><tspan xml:space=\"preserve\" x=\"5,7.5\" y=\"0\"" +
           kCls + " B</tspan></text>\n"},
      {"a gap after a space needs none", "BT /F1 10 Tf [(A ) -250 (B)] TJ ET",
       kOpen + "<tspan xml:space=\"preserve\" x=\"0,5\" y=\"0\"" + kCls + "A </tspan><tspan x=\"12.5\" y=\"0\"" +
           kCls + "B</tspan></text>\n"},
      {"a gap before a space needs none", "BT /F1 10 Tf [(A) -250 ( B)] TJ ET",
       kOpen + "<tspan x=\"0\" y=\"0\"" + kCls + "A</tspan><tspan xml:space=\"preserve\" x=\"7.5,12.5\" y=\"0\"" +
           kCls + "&#160;B</tspan></text>\n"},
      {"a gap across a font change", "BT /F1 10 Tf (A) Tj /F2 10 Tf 8 0 Td (\\001) Tj ET",
       kOpen + "<tspan x=\"0\" y=\"0\"" + kCls + "A</tspan><tspan xml:space=\"preserve\" x=\"5,8\" y=\"0\" "
              "class=\"ps00 ps21\"> a</tspan></text>\n"},
      {"no gap across a font change", "BT /F1 10 Tf (A) Tj /F2 10 Tf (\\001) Tj ET",
       kOpen + "<tspan x=\"0\" y=\"0\"" + kCls + "A</tspan><tspan x=\"5\" y=\"0\" class=\"ps00 ps21\">a</tspan></text>\n"},
      {"a new line below", "BT /F1 10 Tf (AB) Tj 0 -12 Td (C) Tj ET",
       kOpen + "<tspan x=\"0,5\" y=\"0\"" + kCls + "AB</tspan><tspan xml:space=\"preserve\" x=\"0,0\" y=\"12\"" +
           kCls + " C</tspan></text>\n"},
      {"a step back on the line", "BT /F1 10 Tf (ABCD) Tj -20 0 Td (E) Tj ET",
       kOpen + "<tspan x=\"0,5,10,15\" y=\"0\"" + kCls + "ABCD</tspan><tspan xml:space=\"preserve\" x=\"-20,-20\" "
              "y=\"0\"" + kCls + " E</tspan></text>\n"},
      {"a new column of vertical text", "BT /F5 10 Tf <00410042> Tj -12 0 Td <0043> Tj ET",
       kOpen + "<tspan x=\"-5,-5\" y=\"8.8,18.8\"" + kCls + "&#xFFFD;&#xE002;</tspan><tspan xml:space=\"preserve\" "
              "x=\"-17,-17\" y=\"8.8,8.8\"" + kCls + " &#xE003;</tspan></text>\n"},
      // The column's glyphs are centred on it at any horizontal scaling.
      {"vertical text at half width", "BT /F5 10 Tf 50 Tz <0041> Tj ET",
       "<text transform=\"matrix(0.5 0 0 -1 0 0)\"><tspan x=\"-5\" y=\"8.8\"" + kCls + "&#xFFFD;</tspan></text>\n"},
      {"vertical text on down its column", "BT /F5 10 Tf <0041> Tj <0042> Tj ET",
       kOpen + "<tspan x=\"-5\" y=\"8.8\"" + kCls + "&#xFFFD;</tspan><tspan x=\"-5\" y=\"18.8\"" + kCls +
           "&#xE002;</tspan></text>\n"},
      // A negative size is drawn without the flip: the whole column keeps its y.
      {"vertical text of a negative size", "BT /F5 -10 Tf <00410042> Tj ET",
       "<text><tspan x=\"5,5\" y=\"8.8,18.8\"" + kCls + "&#xFFFD;&#xE002;</tspan></text>\n"},
      {"letters stacked in a column", "BT /F1 10 Tf (A) Tj 0 -10 Td (B) Tj ET",
       kOpen + "<tspan x=\"0\" y=\"0\"" + kCls + "A</tspan><tspan xml:space=\"preserve\" x=\"0,0\" y=\"10\"" + kCls +
           " B</tspan></text>\n"},
      {"ideographs stacked in a column", "BT /F6 10 Tf <4E00> Tj 0 -10 Td <4E8C> Tj ET",
       kOpen + "<tspan x=\"0\" y=\"0\"" + kCls + "&#x4E00;</tspan><tspan x=\"0\" y=\"10\"" + kCls +
           "&#x4E8C;</tspan></text>\n"},
      {"a smaller raised run stays in its word", "BT /F1 10 Tf (A) Tj /F1 4 Tf 5 4 Td (B) Tj ET",
       kOpen + "<tspan x=\"0\" y=\"0\"" + kCls + "A</tspan><tspan x=\"5\" y=\"-4\" class=\"ps00 ps21\">B</tspan>"
              "</text>\n"},
      {"a superscript stays in its word", "BT /F1 10 Tf (A) Tj 3 Ts (B) Tj ET",
       kOpen + "<tspan x=\"0\" y=\"0\"" + kCls + "A</tspan><tspan x=\"5\" y=\"-3\"" + kCls + "B</tspan></text>\n"},
  });
}

TEST(TextWriter, ClipTextOpensAGroup) {
  const Converted c = Convert("BT /F1 10 Tf 7 Tr (A) Tj ET");
  EXPECT_EQ(c.body,
            "<clipPath id=\"clp1\" clip-rule=\"nonzero\">\n<text transform=\"matrix(1 0 0 -1 0 0)\"><tspan x=\"0\" y=\"0\" class=\"ps00 ps20\">A</tspan>"
            "</text>\n</clipPath>\n<g clip-path=\"url(#clp1)\">\n");
  EXPECT_EQ(c.groups, 1);
}

// A run filled with a pattern is followed by the pattern's definition, in
// the run's turned frame; stroke-only and invisible text define none.
TEST(TextWriter, PatternFilledText) {
  const std::string gradient =
      "<linearGradient id=\"pat1\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\" "
      "gradientTransform=\"matrix(8.9793123e-11 -1 -1 -8.9793123e-11 40 30)\"";
  for (const auto& [mode, defined] : std::vector<std::pair<std::string, bool>>{
           {"0", true}, {"2", true}, {"1", false}, {"3", false}}) {
    SCOPED_TRACE(mode);
    const std::string body = Convert("BT /Pattern cs /P1 scn /F1 10 Tf 0 2 -2 0 30 40 Tm " + mode + " Tr (A) Tj ET").body;
    EXPECT_EQ(body.rfind("<text transform=\"matrix(0 1 1 0 30 40)\"><tspan x=\"0\" y=\"0\"", 0), 0u) << body;
    EXPECT_EQ(body.find(gradient) != std::string::npos, defined) << body;
    EXPECT_EQ(body.find("<linearGradient") != std::string::npos, defined);
  }
}

// A font whose mapping of the code 'x' fails.
class FailingFont : public plomrik::XPSFont {
 public:
  using XPSFont::XPSFont;

 protected:
  bool LookupUnicode(UInt32 code, std::vector<UInt16>& units) override {
    if (code == 'x') throw Common::Exception("false", __LINE__, "test", "LookupUnicode", "The font cannot map");
    return XPSFont::LookupUnicode(code, units);
  }
};

void CollectText(const char* text, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text); }

TEST(TextWriter, RunWhoseFontFailsIsLeftOut) {
  PDF::test::OnePageDoc d = PDF::test::MakePage({"BT /F1 10 Tf (ab) Tj (xy) Tj (cd) Tj ET"}, kResources, kFonts);
  ConverterState state;
  state.SetOutput(UString::FromUtf8StdString("/tmp"), UString::FromUtf8StdString("p"));
  state.m_source_name = "doc.pdf";
  std::vector<std::string> messages;
  state.SetMessageFunction(CollectText, &messages);
  state.Writer().AttachFilter(state.GetBodyBuffer());
  SDF::Obj* font = d.doc->GetObj(10)->Resolve();
  state.m_font_tables.RegisterFont(font, "", nullptr, false, true);
  state.m_font_tables.SetFont(font, std::make_unique<FailingFont>("Helvetica", font, &state.m_font_tables.HandleCache(), 0));
  state.PushStyle();
  state.m_page.groups.PushLevel();
  state.m_current_page = PDF::Page(d.page);
  state.m_reader.Begin(d.page, nullptr);
  TextOnly text(state);
  PDF::ElementWalker(state.m_reader).Walk(text);
  state.m_reader.End();
  state.Writer().Flush();
  Filters::MemoryFilter& body = *state.GetBodyBuffer();
  const std::string svg(reinterpret_cast<const char*>(body.GetBufferStart()), body.Count());
  EXPECT_EQ(messages, std::vector<std::string>{"Error: Skipped a text run on page 1 of doc.pdf: The font cannot map"});
  // The runs around it share their text element; the gap it leaves is a
  // word gap.
  EXPECT_EQ(svg, kOpen + "<tspan x=\"0,5\" y=\"0\"" + kCls + "ab</tspan><tspan xml:space=\"preserve\" x=\"10,20,25\" y=\"0\"" +
                     kCls + " cd</tspan></text>\n");
}

TEST(TextWriter, FontsAndUsedGlyphs) {
  const Converted c = Convert("BT /F2 10 Tf (\\001\\002) Tj ET BT /F2 10 Tf (\\001) Tj /F1 10 Tf (C) Tj ET");
  EXPECT_EQ(c.css_names, (std::vector<std::string>{"fnt0", "fnt1"}));
  // The glyph of each code is keyed by the very text written for it.
  EXPECT_EQ(c.used, (std::map<UInt32, std::vector<UInt16>>{{1, {'a'}}, {2, {0xE002}}}));
}

// Codes met for the first time in one run keep their entries while the
// run goes on adding more (hundreds of two-byte codes in one string).
TEST(TextWriter, ManyNewCodesInOneRun) {
  std::string hex, want;
  std::map<UInt32, std::vector<UInt16>> used;
  char buffer[16];
  for (UInt32 code = 0x4E00; code < 0x4E00 + 700; ++code) {
    std::snprintf(buffer, sizeof buffer, "%04X", code);
    hex += buffer;
    std::snprintf(buffer, sizeof buffer, "&#x%X;", code);
    want += buffer;
    used[code] = {static_cast<UInt16>(code)};
  }
  const Converted c = Convert("BT /F6 10 Tf <" + hex + "> Tj <" + hex.substr(0, 8) + "> Tj ET");
  EXPECT_NE(c.body.find(">" + want + "</tspan>"), std::string::npos);
  EXPECT_NE(c.body.find(">" + want.substr(0, 16) + "</tspan>"), std::string::npos);
  EXPECT_EQ(c.used, used);
}

// A leading space is written as a non-breaking space and recorded for no
// glyph; the same code inside a later run is recorded then.
TEST(TextWriter, LeadingSpaceIsRecordedOnlyWhereWrittenAsItself) {
  using Used = std::map<UInt32, std::vector<UInt16>>;
  EXPECT_EQ(Convert("BT /F1 10 Tf ( A) Tj ET").used, (Used{{'A', {'A'}}}));
  EXPECT_EQ(Convert("BT /F1 10 Tf ( A) Tj (B C) Tj ET").used,
            (Used{{' ', {' '}}, {'A', {'A'}}, {'B', {'B'}}, {'C', {'C'}}}));
}

// The page's resources are recorded with a font when it is registered; a
// font met before is used without them, so text drawn with it on a page
// that has none (an appearance with resources of its own) is kept.
TEST(TextWriter, FontMetBeforeNeedsNoPageResources) {
  PDF::test::OnePageDoc d = PDF::test::MakePage({"BT /F1 10 Tf (A) Tj ET"}, kResources, kFonts);
  PDF::test::OnePageDoc bare = PDF::test::MakePage({""}, "null");
  ASSERT_THROW(PDF::Page(bare.page).GetResourceDict(), Common::Exception);
  ConverterState state;
  state.SetOutput(UString::FromUtf8StdString("/tmp"), UString::FromUtf8StdString("p"));
  std::vector<std::string> messages;
  state.SetMessageFunction(CollectText, &messages);
  state.Writer().AttachFilter(state.GetBodyBuffer());
  state.PushStyle();
  state.m_page.groups.PushLevel();
  for (SDF::Obj* page : {d.page, bare.page}) {
    state.m_current_page = PDF::Page(page);
    state.m_reader.Begin(d.page, nullptr);
    TextOnly text(state);
    PDF::ElementWalker(state.m_reader).Walk(text);
    state.m_reader.End();
  }
  state.Writer().Flush();
  Filters::MemoryFilter& body = *state.GetBodyBuffer();
  const std::string svg(reinterpret_cast<const char*>(body.GetBufferStart()), body.Count());
  const std::string object = kOpen + "<tspan x=\"0\" y=\"0\"" + kCls + "A</tspan></text>\n";
  EXPECT_EQ(svg, object + object);
  EXPECT_EQ(messages, std::vector<std::string>{});
  EXPECT_EQ(state.m_font_tables.FindName(d.doc->GetObj(10)->Resolve())->resources, PDF::Page(d.page).GetResourceDict());
}

TEST(TextWriter, PreservedHostileFontNamesStaySafeAndUnique) {
  const Converted c = Convert("BT /F3 10 Tf (A) Tj /F4 10 Tf (B) Tj ET",
                              [](ConverterState& s) { s.m_preserve_font_names = true; });
  // Two different objects whose names reduce alike get two names.
  EXPECT_EQ(c.css_names, (std::vector<std::string>{"'Evil style'", "'Evil style_1'"}));
  EXPECT_EQ(c.body.find("]]>"), std::string::npos);
}

}  // namespace
}  // namespace dravik
}  // namespace zel
