/*
 * Parses @font-face rules into faces, checking which source is picked, how coverage and symbol
 * remapping are derived, and how faces are scored against a font request. A second group reads a
 * JSON index of style sheets and selects an entry by language, family prefix, style flags and
 * coverage. In both parsers a broken item stops the reading but keeps what came before it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Common/WorkerVar.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/WebFontFaceSet.h"
#include "FontSupport/WebFontIndex.h"
#include "FontRequestSupport.h"

namespace zel::FontSupport {
namespace {

using test_support::Request;

// A source counts only if it has a usable format: woff2 and sources without a format are passed
// over, and a brotli one beats a plain ttf. A rule left without a source makes the parse fail. A
// local() name serves as the family when none is given. A weight that is not a complete number,
// such as "bold" or "700px", becomes 500, while the hex 0x2BC reads as 700. The style "normal" is
// stored as empty.
TEST(WebFontFaceSet, ReadsRulesAndPicksSources) {
  struct Case {
    const char* css;
    bool ok;
    const char* url;
    const char* family;
    Int32 weight;
    const char* style;
  } cases[] = {
      {"@font-face { font-family: 'Arimo'; src: url(a.woff2) format('woff2'), "
       "url(a.ttf) format('truetype'); font-weight: 700; font-style: italic; }",
       true, "a.ttf", "Arimo", 700, "italic"},
      {"@font-face { src: url(a.woff2) format(\"woff2\"); }", false, "", "", 0, ""},
      {"@font-face { src: url(x.lzma) format('lzma truetype'), url(x.ttf) format('ttf'),"
       " url(x.brotli) format('brotli truetype'); }",
       true, "x.brotli", "", 500, ""},
      {"@font-face { src: url(n.ttf), url(m.ttf) format('opentype'); }", true, "m.ttf", "", 500,
       ""},
      {"@font-face { src: url(n.ttf); }", false, "", "", 0, ""},
      {"@font-face { src: local('Local Name'), url(l.ttf) format('ttf'); font-weight: bold; }",
       true, "l.ttf", "Local Name", 500, ""},
      {"@font-face { src: url(h.ttf) format('ttf'); font-weight: 0x2BC; font-style: normal }",
       true, "h.ttf", "", 700, ""},
      {"@font-face { src: url(u.ttf) format('ttf'); font-weight: 700px; }", true, "u.ttf", "", 500,
       ""},
      {"/* @font-face { src: url(c.ttf) format('ttf'); } */ @font-face { src: url(d.ttf) "
       "format('ttf'); }",
       true, "d.ttf", "", 500, ""},
      {"", false, "", "", 0, ""},
      {"@font-face {   }", false, "", "", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.css);
    WebFontFaceSet set;
    ASSERT_EQ(set.Parse(c.css), c.ok);
    // A failed parse leaves no face to look at, so the remaining columns of such a case are
    // unused.
    if (!c.ok) continue;
    const WebFontFace& f = set.GetFaces().front();
    EXPECT_EQ(f.url, StringRef(c.url));
    EXPECT_EQ(f.family, StringRef(c.family));
    EXPECT_EQ(f.weight, c.weight);
    EXPECT_EQ(f.style, StringRef(c.style));
  }
}

TEST(WebFontFaceSet, StopsAtTheFirstBrokenRule) {
  WebFontFaceSet set;
  ASSERT_TRUE(set.Parse(
      "@font-face { src: url(1.ttf) format('ttf'); }\n"
      "@font-face { src: url(2.woff2) format('woff2'); }\n"
      "@font-face { src: url(3.ttf) format('ttf'); }\n"));
  // The second rule offers only woff2, so reading ends there and the valid third rule is not
  // reached. The parse still succeeds because one face was stored.
  ASSERT_EQ(set.GetFaces().size(), 1u);
  EXPECT_EQ(set.GetFaces()[0].url, StringRef("1.ttf"));
}

TEST(WebFontFaceSet, CoverageAndSymbolRemap) {
  WebFontFaceSet set;
  ASSERT_TRUE(set.Parse(
      "@font-face { src: url(g.ttf) format('ttf'); unicode-range: U+391-3AA; "
      "symbol-range: U+41-5A; }"));
  EXPECT_TRUE(set.GetCoverage().Contains(0x3A9));
  // The end of a range is exclusive: U+391-3AA covers 0x3A9 but not 0x3AA.
  EXPECT_FALSE(set.GetCoverage().Contains(0x3AA));
  ASSERT_EQ(set.GetRemap().size(), 1u);
  // Both ranges span 25 codes (0x5A - 0x41 and 0x3AA - 0x391), so they pair up one to one: 0x41
  // goes to 0x391, 0x42 to 0x392.
  EXPECT_EQ(set.GetRemap()[0], (FT::RemapEntry{0x41, 25, 0x391}));

  WebFontFaceSet unequal;
  ASSERT_TRUE(unequal.Parse(
      "@font-face { src: url(g.ttf) format('ttf'); unicode-range: U+391-3AA; "
      "symbol-range: U+41-50; }"));
  // Here the spans are 25 and 15. No pairing is possible, so the remap stays empty although the
  // rule itself is accepted.
  EXPECT_TRUE(unequal.GetRemap().empty());
}

TEST(WebFontFaceSet, ScoresStyleFamilyAndWeight) {
  WebFontFaceSet set;
  ASSERT_TRUE(set.Parse(
      "@font-face { font-family: Arimo; src: url(r.ttf) format('ttf'); font-weight: 500; }\n"
      "@font-face { font-family: Arimo; src: url(b.ttf) format('ttf'); font-weight: 700; }\n"
      "@font-face { font-family: Arimo; src: url(i.ttf) format('ttf'); font-weight: 500;"
      " font-style: Italic; }\n"
      "@font-face { font-family: Arimo; src: url(r2.ttf) format('ttf'); font-weight: 500; }\n"));
  EXPECT_EQ(set.SelectBest(Request("Arimo")), StringRef("r.ttf"));  // ties: the earlier rule
  EXPECT_EQ(set.SelectBest(Request("Arimo", FontRequest::kWeightBold)), StringRef("b.ttf"));
  EXPECT_EQ(set.SelectBest(Request("Arimo", 0, true)), StringRef("i.ttf"));

  // Franklin requests of another family are scored 200 heavier.
  WebFontFace face;
  face.family = "Other";
  face.weight = 700;
  // The two terms of 2.0 are full marks; the extra 200 brings the request level with the face's
  // 700. The family term is 0.8 times a similarity of 2/15, where 15 is the length of the longer
  // name. The sum is divided by its maximum, 2.0 + 0.8 + 2.0 = 4.8, giving about 0.856.
  EXPECT_DOUBLE_EQ(face.Score(Request("FRANKLIN Gothic")), (2.0 + 0.8 * (15.0 - 13) / 15 + 2.0) / 4.8);
  // Two empty family names leave the score undefined; such a face never wins.
  WebFontFace empty;
  // NaN is not equal even to itself, so it needs its own check, and comparing it with any score is
  // false.
  EXPECT_TRUE(std::isnan(empty.Score(Request(""))));
}

TEST(WebFontIndex, ReadsEntriesAndSelectsStyleSheets) {
  const Common::WorkerVar doc = Common::WorkerVar::FromJson(R"({"fonts":[
    {"css":"Sans.css","coverage":"U+20-250"},
    {"css":"Mono.css","mono":true,"coverage":"U+20-80"},
    {"css":"Tinos.css","serif":true,"startsWith":"Tin","coverage":"U+20-250"},
    {"css":"Serif2.css","serif":true,"coverage":"U+20-250","lang":"zh-tw-and-more"},
    {"css":"Hant.css","lang":"zh-tw","coverage":"U+20-FFFF"}
  ]})");
  WebFontIndex index;
  index.Read(doc);
  ASSERT_FALSE(index.IsFailed());
  ASSERT_EQ(index.GetEntries().size(), 5u);
  // The language is cut to seven characters.
  EXPECT_EQ(index.GetEntries()[3].language, "zh-tw-a");

  // Turns the null returned for no match into "-", so every outcome compares as text.
  auto css = [&](const FontRequest& r) {
    const WebFontIndexEntry* e = index.Select(r);
    return e ? e->css : std::string("-");
  };
  FontRequest mono = Request("Any");
  mono.SetWeight(FontRequest::kMonospace);
  EXPECT_EQ(css(mono), "Mono.css");
  FontRequest serif = Request("Any");
  serif.SetWeight(FontRequest::kSerif);
  EXPECT_EQ(css(serif), "Serif2.css");  // the last serif entry
  EXPECT_EQ(css(Request("Tinos")), "Tinos.css");
  FontRequest hant = Request("Tinos");
  // This type leads to the zh-tw entry, which now beats the "Tin" prefix that decided the previous
  // case.
  hant.SetType(14);
  EXPECT_EQ(css(hant), "Hant.css");  // language first
  const UInt32 han = 0x4E2D;
  hant.AddCoverage(std::span<const UInt32>(&han, 1));
  // 0x4E2D lies inside this entry's coverage, U+20-FFFF, so the choice stands.
  EXPECT_EQ(css(hant), "Hant.css");
  FontRequest mono_wide = mono;
  const UInt32 latin = 0x100;
  mono_wide.AddCoverage(std::span<const UInt32>(&latin, 1));
  // 0x100 is outside the mono sheet's U+20-80, so the choice falls back to an entry that covers
  // it, U+20-250.
  EXPECT_EQ(css(mono_wide), "Sans.css");  // the candidate does not cover it
  FontRequest none = Request("Any");
  const UInt32 far = 0x20000;
  none.AddCoverage(std::span<const UInt32>(&far, 1));
  // 0x20000 is beyond the coverage of all five entries, so there is no fallback either.
  EXPECT_EQ(css(none), "-");

  WebFontIndex broken;
  broken.Read(Common::WorkerVar::FromJson(R"({"fonts":[{"css":"A.css"},"oops",{"css":"B.css"}]})"));
  EXPECT_TRUE(broken.IsFailed());
  // The entry before the bad one is kept and the one after it is not read, so a failed index can
  // still hold entries.
  EXPECT_EQ(broken.GetEntries().size(), 1u);
  WebFontIndex not_array;
  not_array.Read(Common::WorkerVar::FromJson(R"({"fonts":{}})"));
  EXPECT_TRUE(not_array.IsFailed());
  EXPECT_TRUE(not_array.GetEntries().empty());
}

}  // namespace
}  // namespace zel::FontSupport
