/*
 * Pins the path from a text style to a font: CSS declarations fill a SimpleTextStyle,
 * BuildFontRequest turns that into a FontRequest, and the fontconfig lookup answers with a file.
 * Other tests cover the neighbouring steps: underline geometry, splitting text into runs by font
 * coverage, and collecting paragraph text as UTF-16 with byte offsets. Mostly they are tables of
 * input and expected result. The two that start the PDF library run in child processes, because
 * the library and fontconfig keep process-wide state that would leak between tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "Layout/FlowDocument/CssStyleHelpers.h"
#include "Layout/FlowDocument/FontCoverage.h"
#include "Layout/FlowDocument/SimpleTextStyle.h"
#include "Layout/FlowDocument/StyleFontRequest.h"
#include "Layout/FlowOutput/SvgFormConverter.h"
#include "PDF/Font/FontConfigFontProvider.h"
#include "PDF/Font/FontConfigSetup.h"
#include "PDF/Morlex.h"
#include "tests/support/FlowPdf.h"

namespace zel::Layout {
namespace {

using FontSupport::FontRequest;

// Expected sizes are in units of 1/40 point, so 12 pt is 480 units. Kind 2 is 1/16 of that, 30;
// kind 128 is 1/10, 48; kind 8 is 1/32, 15. At 0.1 pt the 4 units divided by 16 leave a thickness
// of 0, while the gap stays 60. Kind 3, the one row with two bits set, gives the same figures as
// kind 2.
TEST(UnderlineMetricsTest, Kinds) {
  struct Case {
    Int32 kind;
    double size;
    Int32 thickness, gap, line_style;
    bool solid, wavy;
  } cases[] = {
      {2, 12, 30, 60, 0, false, false},      {128, 12, 48, 60, 3, true, false},
      {2, 0.1, 0, 60, 0, false, false},      {8, 12, 15, 60, 1, false, false},
      {16, 12, 30, 60, 1, false, false},     {0x40000, 12, 15, 60, 0, false, false},
      {32, 12, 45, 60, 0, false, false},     {64, 12, 30, 60, 3, true, false},
      {256, 12, 30, 60, 4, true, false},     {512, 12, 48, 60, 4, true, false},
      {1024, 12, 30, 60, 9, true, false},    {4096, 12, 30, 30, 6, true, false},
      {0x4000, 12, 30, 20, 7, true, false},  {0x8000, 12, 48, 20, 7, true, false},
      {0x10000, 12, 30, 15, 4, true, true},  {0x20000, 12, 48, 60, 0, false, false},
      {3, 12, 30, 60, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " at " << c.size);
    const UnderlineLine l = UnderlineMetrics(c.kind, c.size);
    EXPECT_EQ(l.thickness, c.thickness);
    EXPECT_EQ(l.gap, c.gap);
    EXPECT_EQ(l.line_style, c.line_style);
    EXPECT_EQ(l.solid, c.solid);
    EXPECT_EQ(l.wavy, c.wavy);
  }
  // A huge or NaN size stays bounded.
  EXPECT_EQ(UnderlineMetrics(2, std::numeric_limits<double>::quiet_NaN()).thickness, 0);
  // The size is held at the Int32 maximum before the division by 16, so the thickness is the
  // maximum over 16 and not the maximum itself.
  EXPECT_EQ(UnderlineMetrics(2, 1e12).thickness, 2147483647 / 16);
}

// The rows probe both sides of range borders, since an off-by-one there would send a character to
// the wrong font. For example 0x2190 to 0x21FF count as symbols, while 0x218F and 0x2200, the
// neighbours on either side, do not.
TEST(SymbolFallbackTest, Ranges) {
  struct Case {
    UInt32 cp;
    bool symbol;
  } cases[] = {{0x218F, false}, {0x2190, true},  {0x21FF, true},  {0x2200, false}, {0x2400, true},
               {0x2440, false}, {0x2500, true},  {0x27BF, true},  {0x27C0, false}, {0x27F0, true},
               {0x2900, true},  {0x2980, false}, {0x2B00, true},  {0x2C00, false}, {0x1F000, true},
               {0x1F100, false}, {0x1F300, true}, {0x1FAFF, true}, {0x1FB00, true}, {0x1FBFF, true},
               {0x1FC00, false}, {'A', false}};
  for (const Case& c : cases) EXPECT_EQ(IsSymbolFallbackCodePoint(c.cp), c.symbol) << std::hex << c.cp;
}

// Bold and italic reach the request depending on the text class: with class 2 bold becomes weight
// class 6 and italic is passed on, with class 5 both are dropped. The locale picks the type:
// zh-TW, zh-HK and zh-MO give 14, zh-CN and plain zh give 13, and an empty or German locale gives
// 0.
TEST(FontRequestTest, FromStyle) {
  struct Case {
    const char* locale;
    bool bold, italic;
    Int32 text_class;
    UInt16 weight_class;
    bool request_italic;
    UInt32 type;
  } cases[] = {
      {"", true, true, 2, 6, true, 0},     {"", true, true, 5, 0, false, 0},  {"zh-TW", false, false, 0, 0, false, 14},
      {"zh-HK", false, false, 0, 0, false, 14}, {"zh-MO", false, false, 0, 0, false, 14},
      {"zh-CN", false, false, 0, 0, false, 13}, {"zh", false, false, 0, 0, false, 13},
      {"de-DE", false, false, 0, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    SimpleTextStyle s;
    s.SetFontFace(StringRef("Arial")).SetBold(c.bold).SetItalic(c.italic).SetTextClass(c.text_class);
    s.SetLocale(StringRef(c.locale));
    const FontRequest r = BuildFontRequest(s);
    EXPECT_EQ(r.GetFamilyName(), StringRef("Arial"));
    EXPECT_EQ(r.GetWeightClass(), c.weight_class);
    EXPECT_EQ(r.IsItalic(), c.request_italic);
    EXPECT_EQ(r.GetType(), c.type);
    EXPECT_FALSE(r.HasStyle(FontRequest::kMonospace));
  }
  SimpleTextStyle s;
  // A null first argument is answered with -1 instead of being dereferenced.
  EXPECT_EQ(RequestFontForStyle(nullptr, s), -1);
}

// Unquoting also strips an opening quote that has no partner, and keeps a quote of the other kind
// inside the value: 'a"b' becomes a"b.
TEST(CssStyleTest, Helpers) {
  struct Unquote {
    const char* in;
    const char* out;
  } unquote[] = {{"'Times New Roman'", "Times New Roman"}, {"\"Arial", "Arial"}, {"Arial", "Arial"},
                 {"''", ""}, {"'a\"b'", "a\"b"}};
  for (const Unquote& u : unquote) EXPECT_EQ(UnquoteCssValue(StringRef(u.in)), StringRef(u.out)) << u.in;
  SimpleTextStyle s;
  ApplyCssFontStyle(s, StringRef("oblique"));
  EXPECT_TRUE(s.GetItalic());
  // The keyword is compared with its case, and a value that is not recognised clears the flag the
  // line above had set.
  ApplyCssFontStyle(s, StringRef("Italic"));
  EXPECT_FALSE(s.GetItalic());
  // A numeric weight does not switch bold on; the keyword bold does, as the next test shows.
  ApplyCssFontWeight(s, StringRef("700"));
  EXPECT_FALSE(s.GetBold());
  SimpleTextStyle deleted, inserted;
  // Two fresh styles keep the effects apart: kind 2 strikes the text through and colours the text
  // itself, kind 1 underlines it and puts the same colour on the underline.
  MarkRevisionLabelStyle(2, 0xFFD13438, deleted);
  EXPECT_TRUE(deleted.GetStrikethrough());
  EXPECT_EQ(deleted.GetColor().argb, 0xFFD13438u);
  MarkRevisionLabelStyle(1, 0xFFD13438, inserted);
  EXPECT_EQ(inserted.GetUnderlineStyle(), 2);
  EXPECT_EQ(inserted.GetUnderlineColor(), 0xFFD13438u);
}

TEST(CssStyleTest, RichTextSpanDeclarations) {
  SimpleTextStyle s;
  s.SetFontFace(StringRef("DejaVu Sans"));
  ApplyCssDeclarations(
      s, StringRef("font-family:'Times New Roman'; font-weight:bold; font-size:12pt; color:#ff0000"));
  EXPECT_EQ(s.GetFontFace(), StringRef("Times New Roman"));
  EXPECT_TRUE(s.GetBold());
  // 12 pt at 40 units per point is 480.
  EXPECT_EQ(s.GetFontSizeUnits(), 480);
  // The six-digit colour carries no alpha, so full opacity (0xFF) is put in front. Setting a
  // colour also ends the automatic one, checked next.
  EXPECT_EQ(s.GetColor().argb, 0xFFFF0000u);
  EXPECT_FALSE(s.GetColor().automatic);
  // Bad input stays bounded: an empty family keeps the old face, a family
  // that is not UTF-8 is kept as bytes, a huge size is clamped.
  ApplyCssDeclarations(s, StringRef("font-family:''; font-size:1e12pt"));
  // The style is reused across the calls, so the face kept here is the one from the first
  // declarations, not DejaVu Sans.
  EXPECT_EQ(s.GetFontFace(), StringRef("Times New Roman"));
  EXPECT_EQ(s.GetFontSizeUnits(), 2147483647);
  ApplyCssDeclarations(s, StringRef("font-family:'\xff\xfe'; text-decoration: underline"));
  // Two bytes means that the quotes are gone and nothing was replaced; a U+FFFD would take three
  // bytes for each bad one. The underline checked next shows that declarations after the odd
  // family still apply.
  EXPECT_EQ(s.GetFontFace().size(), 2u);
  EXPECT_EQ(s.GetUnderlineStyle(), 2);
}

// The request of a span styled by CSS is answered with a real font of the
// machine by the fontconfig matcher of the font layer (Debian's
// fontconfig maps Times New Roman to Tinos or Liberation Serif).
TEST(CssStyleTest, SpanRequestFindsAnInstalledFont) {
  // A process of its own: a library that earlier tests started, or fonts
  // they looked up, would answer otherwise.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child reports through its exit code, as a failed expectation inside it would not reach the
  // parent. The chosen path goes to stderr first, so that a failure shows which font was picked.
  // _Exit then skips static destructors, which keeps them out of the result.
  EXPECT_EXIT(
      {
        PDF::Morlex::Initialize();
        SimpleTextStyle s;
        s.SetFontFace(StringRef("Arial"));
        ApplyCssDeclarations(s, StringRef("font-family:'Times New Roman'; font-weight:bold; font-size:12pt"));
        FontRequest r = BuildFontRequest(s);
        r.SetAllowFallback();
        const std::string file = PDF::FindFontConfigFile(r);
        // A Times New Roman metric twin of the machine, in its bold face.
        const bool family = file.find("Liberation") != std::string::npos ||
                            file.find("DejaVu") != std::string::npos || file.find("Tinos") != std::string::npos;
        const bool ok = family && file.find("Bold") != std::string::npos &&
                        file.rfind("/usr/share/fonts/", 0) == 0 && std::filesystem::exists(file);
        if (!ok) std::fprintf(stderr, "chose '%s'\n", file.c_str());
        PDF::Morlex::Terminate(0);
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The SVG drawing keeps fontconfig objects of its own for the rest of the
// process; stopping the library afterwards must not stop fontconfig under
// them (fontconfig aborts the process when its caches are still in use).
TEST(FontConfigLifetimeTest, LibraryShutdownAfterAnSvgPictureKeepsTheProcessAlive) {
  // The threadsafe style runs the test binary afresh for the child instead of only forking, so no
  // fontconfig state from earlier tests is carried in.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The document lives in an inner scope so that it is released before Terminate; only the flag
  // outlives it. If Terminate aborted, the child would die by a signal and never reach _Exit,
  // which fails the expected exit code 0.
  EXPECT_EXIT(
      {
        PDF::Morlex::Initialize();
        FontRequest r;
        r.SetAllowFallback();
        const bool found = !PDF::FindFontConfigFile(r).empty();
        const std::string svg =
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\">"
            "<text x=\"2\" y=\"15\" font-size=\"12\">Fen</text></svg>";
        bool drawn = false;
        {
          RefCountedPtr<SDF::SDFDoc> doc = testing_support::NewEmptyPdf();
          drawn = PDF::ConvertSvgToForm(*doc, reinterpret_cast<const Byte*>(svg.data()),
                                        static_cast<UInt32>(svg.size()))
                      .form != nullptr;
        }
        PDF::Morlex::Terminate(0);
        std::_Exit(found && drawn ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zel::Layout

namespace zel::Layout {
namespace {

// Run kinds: 1 is text the coverage set holds, 2 is symbols, 0 is the rest, including ordinary
// text when no set is given. A space joins the run before it, so the arrow's run also holds the
// space that follows, although the set lacks it. A broken byte ends the split: of "ab\xFFz" only
// "ab" comes back.
TEST(FontCoverageTest, SplitByClass) {
  FontSupport::CodepointRangeSet latin;
  latin.AppendCodes(std::vector<UInt32>{'a', 'b', 'c'});
  struct Case {
    const char* text;
    bool with_coverage;
    std::vector<std::pair<UInt32, std::string>> runs;
  } cases[] = {
      {"ab c", true, {{1, "ab c"}}},
      {"ab\xE4\xB8\x80" "c", true, {{1, "ab"}, {0, "\xE4\xB8\x80"}, {1, "c"}}},
      {"a\xE2\x86\x90 b", true, {{1, "a"}, {2, "\xE2\x86\x90 "}, {1, "b"}}},
      {" a", false, {{0, " a"}}},
      {"\xE2\x86\x92x", false, {{2, "\xE2\x86\x92"}, {0, "x"}}},
      {"ab\xFFz", true, {{1, "ab"}}},
      {"", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::pair<UInt32, std::string>> got;
    for (const FontCoverageRun& r : SplitByFontCoverage(StringRef(c.text), c.with_coverage ? &latin : nullptr))
      got.emplace_back(r.kind, std::string(r.text.Data(), r.text.size()));
    EXPECT_EQ(got, c.runs);
  }
}

// Matching ignores case and copes with bytes that are not UTF-8. "Symbol" followed by another word
// does not count, whereas "Wingdings 2" does.
TEST(FontCoverageTest, SymbolFamilies) {
  struct Case {
    const char* family;
    bool symbol;
  } cases[] = {{"Symbol", true},           {"symbol neu", false}, {"Wingdings 2", true}, {"WEBDINGS", true},
               {"Marlett", true},          {"MT Extra", true},    {"Zapf Dingbats", true}, {"Liberation Sans", false},
               {"\xFF\xFE" "dingbat", true}, {"", false}};
  for (const Case& c : cases) EXPECT_EQ(IsSymbolFontFamily(StringRef(c.family)), c.symbol) << c.family;
}

}  // namespace
}  // namespace zel::Layout

#include "Layout/FlowDocument/ParagraphTextCollector.h"

namespace zel::Layout {
namespace {

TEST(ParagraphTextTest, Utf16WithByteOffsets) {
  ParagraphTextCollector c;
  c.AppendText(StringRef("x"));  // no entry yet: nothing happens
  ParagraphTextEntry& e = c.BeginParagraph();
  int element = 0;
  c.RegisterElement(&element);
  c.AppendText(StringRef("a\xC3\xA9\xF0\x9F\x98\x80"));  // a, e-acute, U+1F600
  c.AddTab();
  EXPECT_EQ(e.text, (std::vector<UInt16>{'a', 0xE9, 0xD83D, 0xDE00, '\t'}));
  // One offset more than there are UTF-16 units: entry i is the byte where unit i starts, and the
  // last is the total length. The emoji's four bytes belong to its high surrogate, so the low one
  // already stands at 7, the same as the tab.
  EXPECT_EQ(e.utf8_offsets, (std::vector<UInt32>{0, 1, 3, 7, 7, 8}));
  ASSERT_EQ(e.runs.size(), 1u);
  // The run comes from the tab, which is unit 4 because the surrogate pair counts as two. Its
  // element is the index of the registered one, not the pointer.
  EXPECT_EQ(e.runs[0].start, 4u);
  EXPECT_EQ(e.runs[0].element, 0u);
  ASSERT_EQ(e.direction_marks.size(), 1u);
  EXPECT_EQ(e.direction_marks[0].position, 4u);
  // A broken byte, and a sequence cut off at the end, take one U+FFFD each.
  c.AppendText(StringRef("b\xFF" "c\xE2\x82"));
  // The cut-off sequence E2 82 gives two U+FFFD, one for each byte. The five new bytes move the
  // end offset from 8 to 13.
  EXPECT_EQ(e.text, (std::vector<UInt16>{'a', 0xE9, 0xD83D, 0xDE00, '\t', 'b', 0xFFFD, 'c', 0xFFFD, 0xFFFD}));
  EXPECT_EQ(e.utf8_offsets.back(), 13u);
  // While disabled, the collector records no run for a further tab.
  c.SetDisabled(true);
  c.AddTab();
  EXPECT_EQ(e.runs.size(), 1u);
}

}  // namespace
}  // namespace zel::Layout
