/*
 * Builds FontMatcher objects from inline JSON and checks what they read and which font URL they
 * pick. A document has a fontList of substitute fonts, which may inherit from a parent, and
 * matchPatterns that map requested family names to those fonts. A lookup combines the rules, the
 * request's weight, style and coverage, an analysis of the family name and, if allowed, a fallback
 * walk over the fonts. The early tests cover reading and the text helpers; the later ones share
 * kRules and switch request flags to isolate one stage of the lookup at a time.
 */
#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/WorkerVar.h"
#include "FontSupport/FontMatcher.h"
#include "FontSupport/SymbolFontCodes.h"
#include "FontRequestSupport.h"

namespace zel::FontSupport {
namespace {

using Common::WorkerVar;
using test_support::Request;

// A malformed document makes this throw, so the caller gets either a complete matcher or an
// exception.
std::unique_ptr<FontMatcher> Make(const char* json) {
  return std::make_unique<FontMatcher>(WorkerVar::FromJson(json));
}

TEST(FontMatcher, MalformedDocumentsThrow) {
  // The condition is the text of the failed check, so renaming a variable inside such a check
  // changes what these cases expect.
  struct Case {
    const char* json;
    const char* condition;
    const char* message;
    const char* function;
  } cases[] = {
      {R"([1])", "json_src.is_dictionary()", "Expecting a json dictionary", "FontMatcher"},
      {R"({"fontList":{},"matchPatterns":[]})",
       "input_dict.HasKey(\"fontList\") && input_dict.Get(\"fontList\").is_array()",
       "Input json missing required array \"fontList\"", "FontMatcher"},
      {R"({"fontList":[]})",
       "input_dict.HasKey(\"matchPatterns\") && input_dict.Get(\"matchPatterns\").is_array()",
       "Input json missing required array \"matchPatterns\"", "FontMatcher"},
      {R"({"fontList":[3],"matchPatterns":[]})", "input.is_dictionary()",
       "SubstituteFont json source must be an object", "SubstituteFont"},
      {R"({"fontList":[{"id":"a","variants":{}}],"matchPatterns":[]})", "ext_array.is_array()",
       "SubstituteFont extension array missing or malformed", "SubstituteFont"},
      {R"({"fontList":[{"id":"a","ext":["ttf"],"variants":[]}],"matchPatterns":[]})",
       "variant_dict.is_dictionary()", "Variant dictionary missing or malformed",
       "SubstituteFont"},
      {R"({"fontList":[{"id":"kid","parent":"mum"}],"matchPatterns":[]})", "parent",
       "Cannot find parent mum for for font id kid", "FontMatcher"},
      {R"({"fontList":[],"matchPatterns":[{"type":"Glob"}]})", "false",
       "Unrecognized matcher type: Glob", "CreateFromJson"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    try {
      Make(c.json);
      // Reached only if the document was accepted. It records a failure without ending the loop,
      // so the remaining cases still run.
      ADD_FAILURE() << "no exception";
    } catch (const Common::Exception& e) {
      EXPECT_STREQ(e.GetCondition(), c.condition);
      EXPECT_STREQ(e.GetMessage(), c.message);
      EXPECT_STREQ(e.GetFunction(), c.function);
    }
  }
}

TEST(FontMatcher, ReadsEntriesAndInheritance) {
  const auto m = Make(R"({
    "fontList": [
      {"id":"base","family":"Arimo","mono":true,"ext":["ttf"],
       "variants":{"500":"Arimo-Regular"},"rootURL":"arimo/","coverage":"U+20-7F"},
      {"id":"kid","parent":"base","coverage":"U+400-500"},
      {"id":"named","parent":"base","family":"Other"},
      {"id":"dup","ext":["otf"],"variants":{}},
      {"id":"dup","ext":["ttf"],"variants":{"700":"B"}},
      {"id":"bare","ext":[],"variants":{}}
    ],
    "matchPatterns": []})");
  // Six entries are listed, but the two named "dup" count as one.
  EXPECT_EQ(m->GetEntryCount(), 5u);
  // The three compressed formats lead the default preference, ahead of plain ttf and otf.
  EXPECT_EQ(m->GetPreferredExtensions(),
            (std::vector<std::string>{"brotli", "lzma", "flate", "ttf", "otf"}));

  // The kid entry states only its parent and a coverage, so family, style, files and root URL must
  // all come from base. Its coverage replaces the parent's and is not added to it.
  const SubstituteFont* kid = m->FindEntry("kid");
  ASSERT_NE(kid, nullptr);
  EXPECT_EQ(kid->m_id, "kid");
  EXPECT_EQ(kid->GetFamilyName(), StringRef("Arimo"));
  EXPECT_TRUE(kid->m_request.HasStyle(FontRequest::kMonospace));
  EXPECT_EQ(kid->m_variant_files, std::vector<std::string>{"Arimo-Regular"});
  EXPECT_EQ(kid->m_root_url, "arimo/");
  EXPECT_TRUE(kid->m_request.GetCoverage().Contains(0x450));
  EXPECT_FALSE(kid->m_request.GetCoverage().Contains(0x41));  // its own coverage
  EXPECT_EQ(m->FindEntry("named")->GetFamilyName(), StringRef("Other"));

  // The later of two equal ids wins; every coverage holds U+00A0.
  EXPECT_EQ(m->FindEntry("dup")->m_extensions, std::vector<std::string>{"ttf"});
  for (const char* id : {"base", "kid", "dup", "bare"}) {
    EXPECT_TRUE(m->FindEntry(id)->m_request.GetCoverage().Contains(0xA0)) << id;
  }
  // Without a "coverage" text an entry does not claim ordinary letters.
  EXPECT_FALSE(m->FindEntry("bare")->m_request.GetCoverage().Contains(0x41));
}

TEST(FontMatcher, RemappedRangesWidenTheCoverage) {
  const auto m = Make(R"({
    "fontList": [
      {"id":"p","ext":["ttf"],"variants":{"500":"P"}},
      {"id":"high","parent":"p","remappedRanges":"U+F041-U+F05A:U+0041"},
      {"id":"low","parent":"p","remappedRanges":"41-5A:F041"},
      {"id":"wing","parent":"p","family":"Wingdings","remappedRanges":"21-22:2701"}
    ],
    "matchPatterns": []})");
  // An item reads "first-last:target". The source codes F041 to F05A join the coverage, but the
  // target 0x41 does not.
  const CodepointRangeSet& high = m->FindEntry("high")->m_request.GetCoverage();
  EXPECT_TRUE(high.Contains(0xF041));
  EXPECT_TRUE(high.Contains(0xF05A));
  EXPECT_FALSE(high.Contains(0x41));
  const CodepointRangeSet& low = m->FindEntry("low")->m_request.GetCoverage();
  // Low source codes also bring in their counterparts on the F000 page: 0x41 gives 0xF041.
  for (UInt32 c : {0x41u, 0x5Au, 0xF041u, 0xF05Au}) EXPECT_TRUE(low.Contains(c)) << std::hex << c;
  EXPECT_FALSE(low.Contains(0x5B));
  const auto ranges = m->FindEntry("low")->GetRemappedRanges();
  ASSERT_EQ(ranges.size(), 1u);
  EXPECT_EQ(ranges[0].target, 0xF041u);
  EXPECT_EQ(ranges[0].first, 0x41u);
  // The last code is included here, 0x5A - 0x41 + 1 = 26, unlike the exclusive end in
  // CodepointRangeSet's range text.
  EXPECT_EQ(ranges[0].count, 26u);
  // A symbol font's own page comes beside the generic one.
  const CodepointRangeSet& wing = m->FindEntry("wing")->m_request.GetCoverage();
  // The target is 0x2701, so 0xF021 can only come from the source code 0x21 placed on the generic
  // page.
  EXPECT_TRUE(wing.Contains(0xF021));
  EXPECT_TRUE(wing.Contains(kSymbolBaseWingdings | 0x22));
}

TEST(FontMatcher, ParsesRemappedRangeTexts) {
  // Well-formed items tolerate blanks, empty items between commas, and repeated prefix letters or
  // colons. Anything else yields an empty list, not a partial one. In "0-10:10FFFF" the source is
  // fine, but its 0x11 codes would run past 0x10FFFF on the target side.
  struct Case {
    const char* text;
    std::vector<UInt32> flat;  // target, first, count per record
  } cases[] = {
      {"", {}},
      {"U+F020-U+F0FF:U+0020", {0x20, 0xF020, 0xE0}},
      {" 41-5A:F041 , ,uU+61-61:: 1", {0xF041, 0x41, 26, 1, 0x61, 1}},
      {"41-5A", {}},            // no target
      {"41:5A", {}},            // no dash
      {"41-5A:F041,zz-1:2", {}},  // one bad item empties all
      {"5A-41:F041", {}},       // inverted
      {"41-110000:0", {}},      // past the code space
      {"0-10:10FFFF", {}},      // target run past the code space
      {"123456789-1:2", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Flattening the records lets one comparison check their number, order and fields.
    std::vector<UInt32> flat;
    for (const RemapRecord& r : SubstituteFont::ParseRemappedRanges(c.text)) {
      flat.insert(flat.end(), {r.target, r.first, r.count});
    }
    EXPECT_EQ(flat, c.flat);
  }
}

TEST(FontMatcher, VariantKeys) {
  struct Case {
    const char* key;
    UInt32 index;
    bool italic;
  } cases[] = {
      {"500", 0, false}, {"700I", 6, true}, {"1000", 9, false}, {"1000I", 9, true},
      {"100", 1, false}, {"", 0, false},    {"400", 10, false}, {"bold", 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(SubstituteFont::DecodeVariantKey(c.key), std::make_pair(c.index, c.italic));
  }
  EXPECT_EQ(SubstituteFont::EncodeVariantKey(0, false), "500");
  EXPECT_EQ(SubstituteFont::EncodeVariantKey(6, true), "700I");
  EXPECT_EQ(SubstituteFont::EncodeVariantKey(9, false), "1000");
  EXPECT_EQ(SubstituteFont::EncodeVariantKey(9, true), "1000I");
  // An index with no key of its own is written as "500", so encoding does not report a bad index.
  EXPECT_EQ(SubstituteFont::EncodeVariantKey(12, false), "500");
}

TEST(FontMatcher, PreferAndRemoveExtensions) {
  auto m = Make(R"({"fontList":[],"matchPatterns":[]})");
  // Dots around the name are stripped. An extension already in the list moves to the front and is
  // not entered twice.
  m->PreferExtension(".ttf.");
  EXPECT_EQ(m->GetPreferredExtensions(),
            (std::vector<std::string>{"ttf", "brotli", "lzma", "flate", "otf"}));
  // An unknown extension is inserted at the front, while removing one that is not listed changes
  // nothing.
  m->PreferExtension("woff");
  m->RemoveExtension("..lzma");
  m->RemoveExtension("none");
  EXPECT_EQ(m->GetPreferredExtensions(),
            (std::vector<std::string>{"woff", "ttf", "brotli", "flate", "otf"}));
}

TEST(FontMatcher, UrlJoining) {
  struct Case {
    const char* base;
    const char* rel;
    const char* resolved;
  } cases[] = {
      {"scheme://authority/fonts/", "/cdn/x/", "scheme://authority/cdn/x/"},
      {"scheme://authority/fonts/", "//other/x/", "scheme://other/x/"},
      {"scheme://authority/fonts/", "", "scheme://authority/fonts/"},
      {"scheme://authority/fonts/", "https://else/", "https://else/"},
      {"scheme://authority", "/x", "scheme://authority/x"},
      {"authority/fonts/", "//other/", "//other/"},
      {"file:///srv/fonts/", "/x/", "file:///x/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " + " + c.rel);
    EXPECT_EQ(FontMatcher::ResolveUrl(c.base, c.rel), c.resolved);
  }
  // The origin stops at the first slash after the host, and the leading "//" is kept.
  EXPECT_EQ(FontMatcher::Origin("//host/a/b//"), "//host");
  EXPECT_EQ(FontMatcher::AppendPath("https://h/fonts/", "Arimo"), "https://h/fonts/Arimo");
  // A leading slash makes the path start at the origin, so "fonts/" is dropped instead of
  // extended.
  EXPECT_EQ(FontMatcher::AppendPath("https://h/fonts/", "/Arimo"), "https://h/Arimo");
}

// Each entry has a gap or feature the lookups rely on. A has no upright 500, B comes in two
// formats and is the catch-all's target, W has 500 and 700 but nothing between, and M is monospace
// with its own root. All four cover only the basic Latin range, so one other character rules them
// all out.
constexpr const char* kRules = R"({
  "fontList": [
    {"id":"A","ext":["ttf"],"variants":{"700":"A-Bold","500I":"A-Italic"},
     "coverage":"U+20-7F"},
    {"id":"B","ext":["ttf","ttf.brotli"],"variants":{"500":"B-Regular"},
     "coverage":"U+20-7F"},
    {"id":"W","ext":["otf"],"variants":{"500":"W-Regular","700":"W-Bold"},
     "coverage":"U+20-7F"},
    {"id":"M","ext":["ttf"],"variants":{"500":"M-Regular"},"mono":true,
     "rootURL":"/cdn/x/","coverage":"U+20-7F"}
  ],
  "matchPatterns": [
    {"type":"Wildcard","match":"Helvetica*","target":"A"},
    {"type":"String","match":"Weighty","target":"W"},
    {"type":"Wildcard","match":"Cour*","target":"M"},
    {"type":"All","target":"B"}
  ]})";

TEST(FontMatcher, LookupFollowsRulesThenFallback) {
  const auto m = Make(kRules);
  const StringRef root = "scheme://authority/fonts/";
  const SubstituteFont* entry = nullptr;

  // A has no regular variant: the catch-all rule answers, with the
  // preferred compressed format.
  FontRequest neue = Request("Helvetica Neue");
  // B offers both ttf and ttf.brotli, and the preferred extension order selects the compressed
  // file.
  EXPECT_EQ(m->FindFontUrl(neue, root, entry), "scheme://authority/fonts/B-Regular.ttf.brotli");
  EXPECT_EQ(entry, m->FindEntry("B"));

  // Without the catch-all and without fallback nothing fits.
  neue.SetExcludeCatchAll(true);
  neue.ClearAllowFallback();
  EXPECT_EQ(m->FindFontUrl(neue, root, entry), "");
  // A failed lookup also clears the entry left over from the previous call.
  EXPECT_EQ(entry, nullptr);
  // With fallback the walk tries A (no variant), W (by coverage alone), ...
  neue.SetAllowFallback();
  // B has the wanted variant and is listed before W, but as the target of the excluded catch-all
  // it is not taken.
  EXPECT_EQ(m->FindFontUrl(neue, root), "scheme://authority/fonts/W-Regular.otf");

  // Bold: the exact key 700 of A.
  EXPECT_EQ(m->FindFontUrl(Request("Helvetica", FontRequest::kWeightBold), root),
            "scheme://authority/fonts/A-Bold.ttf");
  // Regular weight with italic asks for the key 500I, which A has.
  EXPECT_EQ(m->FindFontUrl(Request("Helvetica", 0, true), root),
            "scheme://authority/fonts/A-Italic.ttf");

  // Not covered code points: no rule fits, and none in the fallback walk.
  FontRequest cyrillic = Request("Helvetica", FontRequest::kWeightBold);
  // U+0416 is outside the coverage of all entries. The weight would have fitted A's 700, so
  // coverage alone makes this lookup fail.
  const UInt32 zhe = 0x416;
  cyrillic.AddCoverage(std::span<const UInt32>(&zhe, 1));
  EXPECT_EQ(m->FindFontUrl(cyrillic, root), "");
}

TEST(FontMatcher, NearestWeightNeedsAnExactMatchAndTheFlag) {
  const auto m = Make(kRules);
  const StringRef root = "r/";
  // The name analyses to Weighty at 600, which the String rule matches
  // exactly; without the nearest-weight flag the key 600 is missing.
  FontRequest semi = Request("Weighty SemiBold", FontRequest::kWeightSemiBold);
  // No entry in kRules has a 600 variant, so the catch-all and the fallback cannot help either.
  EXPECT_EQ(m->FindFontUrl(semi, root), "");
  semi.SetAllowNearestWeight();
  // 500 and 700 are both 100 away; 500 is closer to regular.
  EXPECT_EQ(m->FindFontUrl(semi, root), "r/W-Regular.otf");
  FontRequest heavy = Request("Weighty Heavy", FontRequest::kWeightHeavy);
  heavy.SetAllowNearestWeight();
  // There is no heavier file than 700, so the nearest one is W-Bold.
  EXPECT_EQ(m->FindFontUrl(heavy, root), "r/W-Bold.otf");
  // A bold request takes the exact key 700 with or without the flag.
  FontRequest bold = Request("Weighty", FontRequest::kWeightBold);
  EXPECT_EQ(m->FindFontUrl(bold, root), "r/W-Bold.otf");
  bold.SetAllowNearestWeight();
  EXPECT_EQ(m->FindFontUrl(bold, root), "r/W-Bold.otf");
  // A semi-bold request of the plain family: its name analyses to regular
  // weight, which answers on the same rule and wins the tie.
  EXPECT_EQ(m->FindFontUrl(Request("Weighty", FontRequest::kWeightSemiBold), root),
            "r/W-Regular.otf");
}

TEST(FontMatcher, MonospaceEntriesAndEntryRoots) {
  const auto m = Make(kRules);
  const StringRef root = "scheme://authority/fonts/";
  FontRequest courier = Request("Courier");
  // With fallback and catch-all both off, the next result can come only from the "Cour*" rule.
  courier.ClearAllowFallback();
  courier.SetExcludeCatchAll(true);
  // Inexact match of a monospace entry for a family without " Mono".
  EXPECT_EQ(m->FindFontUrl(courier, root), "");
  // M's root "/cdn/x/" is resolved against the given root, so it keeps the scheme and authority
  // and replaces "/fonts/".
  EXPECT_EQ(m->FindFontUrl(Request("Courier Mono"), root),
            "scheme://authority/cdn/x/M-Regular.ttf");
  // A monospace request takes it too; an exact match waives the check.
  courier.SetWeight(FontRequest::kMonospace);
  EXPECT_EQ(m->FindFontUrl(courier, root), "scheme://authority/cdn/x/M-Regular.ttf");
  // "Cour" matches "Cour*" with nothing left for the star, which counts as exact. The request is
  // not monospace and still gets M.
  EXPECT_EQ(m->FindFontUrl(Request("Cour"), root), "scheme://authority/cdn/x/M-Regular.ttf");
}

TEST(FontMatcher, NameAnalysisFindsStyledNames) {
  const auto m = Make(kRules);
  FontRequest r = Request("Weighty Bold");
  // The full name "Weighty Bold" equals no rule's text, and the other ways to an answer are
  // switched off. A result therefore proves that the analysed family and weight were used.
  r.SetExcludeCatchAll(true);
  r.ClearAllowFallback();
  // The name analyses to Weighty with the bold class.
  EXPECT_EQ(m->FindFontUrl(r, "r/"), "r/W-Bold.otf");
  // A bold request whose name analyses to regular weight tries 700 first.
  FontRequest b = Request("Weighty-Regular", FontRequest::kWeightBold);
  b.SetExcludeCatchAll(true);
  // W has both 500 and 700, so the bold file shows that the requested weight is tried before the
  // one read from the name.
  EXPECT_EQ(m->FindFontUrl(b, "r/"), "r/W-Bold.otf");
}

}  // namespace
}  // namespace zel::FontSupport
