/*
 * Checks how a font request turns names, style bits, script and code point coverage into values
 * that can be compared, stored and printed. Names enter through the constructor,
 * SetFromPostScriptName or FromLogFont, and the name-word helpers split off style words and region
 * tags before the family is kept. The same fields then feed the ordering, the byte record behind
 * Serialize and FromHex, and the display names and keys. Script numbers are shared between tests:
 * 24 is tagged "ja" in one, is stored in a record in another and comes from a charset in a third.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Common/StringStream.h"
#include "FontSupport/FontNameWords.h"
#include "FontSupport/FontRequest.h"

using zel::StringRef;
using zel::UInt16;
using zel::UInt32;
using zel::FontSupport::CodepointRangeSet;
using zel::FontSupport::FontRequest;

// SetWeight takes both kinds of value. A small number such as 6 or 0 replaces the weight class and
// leaves the style bits, while 0x10 adds italic and leaves class 6 in place. Italic therefore
// survives SetWeight(0) and goes only through ClearStyleBits.
TEST(FontRequest, DefaultsAndWeights) {
  FontRequest r;
  EXPECT_TRUE(r.IsCacheable());
  EXPECT_FALSE(r.ReusesCachedFamily());
  EXPECT_EQ(r.GetFlags(), 1u);
  EXPECT_EQ(r.GetWeight(), 500u);

  r.SetWeight(6);
  r.SetWeight(0x10);
  EXPECT_EQ(r.GetWeightClass(), 6);
  EXPECT_TRUE(r.IsBold());
  EXPECT_TRUE(r.IsItalic());
  r.SetWeight(0);
  EXPECT_EQ(r.GetWeightClass(), 0);
  EXPECT_TRUE(r.IsItalic());

  r.SetWeightClass(5);
  EXPECT_FALSE(r.IsBold());
  EXPECT_EQ(r.GetWeight(), 600u);
  // A class outside the known range is stored without failing, but it reads back as the default
  // weight of 500 and does not count as bold.
  r.SetWeightClass(12);
  EXPECT_EQ(r.GetWeight(), 500u);
  EXPECT_FALSE(r.IsBold());
  EXPECT_TRUE(r.HasStyle(FontRequest::kItalic));
  r.ClearStyleBits(FontRequest::kItalic);
  EXPECT_FALSE(r.IsItalic());
}

// Class 0 stands for the default weight, so 475 and 500 map to it, as do zero and negative input.
// Between the named weights the nearest class wins, as with 125 giving 1 and 175 giving 2, and
// 1200 is held at 9. Note that 400 gives 3 here, while FromLogFont turns the same number into
// class 0.
TEST(FontRequest, WeightClassOf) {
  const struct {
    double weight;
    UInt16 expected;
  } cases[] = {{425, 3}, {475, 0}, {400, 3}, {500, 0}, {550, 4}, {700, 6}, {1200, 9},
               {0, 0},   {-100, 0}, {100, 1}, {74, 1}, {76, 1}, {125, 1}, {175, 2}, {900, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.weight);
    EXPECT_EQ(FontRequest::WeightClassOf(c.weight), c.expected);
  }
}

TEST(FontRequest, OrderAndEquality) {
  FontRequest plain;
  FontRequest italic;
  italic.SetWeight(FontRequest::kItalic);
  EXPECT_TRUE(plain < italic);
  EXPECT_FALSE(italic < plain);

  // The two cache switches steer how a request is handled, not what it asks for. They must stay
  // out of both equality and order, or one font could occupy two places in an ordered container.
  FontRequest not_cached;
  not_cached.SetCacheable(false);
  not_cached.SetReuseCachedFamily(true);
  EXPECT_EQ(plain, not_cached);
  EXPECT_FALSE(plain < not_cached || not_cached < plain);

  FontRequest a, b;
  a.SetFamilyName("Arial");
  b.SetFamilyName("Arial Black");
  EXPECT_TRUE(a < b);  // a proper prefix first
  b.SetFamilyName("Arial");
  // With the families now equal, the next field decides. Ranges are a start and a count, so this
  // one holds only U+0041.
  b.GetCoverage().PushBackMerged({0x41, 1});
  EXPECT_TRUE(a < b);  // empty coverage first
  EXPECT_NE(a, b);
  a.SetType(3);
  EXPECT_TRUE(b < a);  // script before coverage
}

// Script numbers without a language of their own, here 16, 32 and 0, give an empty tag rather than
// an error.
TEST(FontRequest, LanguageTags) {
  const struct {
    UInt32 script;
    const char* tag;
  } cases[] = {{1, "en"}, {3, "ar"}, {13, "zh-cn"}, {14, "zh-tw"}, {24, "ja"},
               {26, "ko"}, {31, "th"}, {16, ""},    {32, ""},      {0, ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(FontRequest::LanguageTagOf(c.script), StringRef(c.tag)) << c.script;
  }
}

// Pins the byte offsets of the record: script at 8, region tag at 12, flags at 20, family length
// at 24 and the family itself from 28. The ranges follow directly with no padding, eight bytes
// each, so the total is 28 + 5 + 2 * 8 = 49.
TEST(FontRequest, WriteToLayout) {
  FontRequest r;
  r.SetFamilyName("Arial");
  r.SetType(24);
  r.SetRegionTag("MT");
  r.GetCoverage().PushBackMerged({0x20, 0x60});
  r.GetCoverage().PushBackMerged({0xA0, 1});
  zel::FlexStringStream<64> out;
  r.WriteTo(out);
  const StringRef bytes = out.View();
  ASSERT_EQ(bytes.size(), 49u);
  UInt32 v = 0;
  std::memcpy(&v, bytes.Data() + 8, 4);
  EXPECT_EQ(v, 24u);
  EXPECT_EQ(std::string(bytes.Data() + 12, 2), "MT");
  std::memcpy(&v, bytes.Data() + 20, 4);
  EXPECT_EQ(v, 1u);
  std::memcpy(&v, bytes.Data() + 24, 4);
  EXPECT_EQ(v, 5u);
  EXPECT_EQ(std::string(bytes.Data() + 28, 5), "Arial");
  // The family ends at 28 + 5 = 33, so the first range starts at an unaligned offset. That is why
  // the values are read with memcpy and not through a pointer cast.
  std::memcpy(&v, bytes.Data() + 33, 4);
  EXPECT_EQ(v, 0x20u);
  // The second range begins at 33 + 8 = 41, which puts its count at 45.
  std::memcpy(&v, bytes.Data() + 45, 4);
  EXPECT_EQ(v, 1u);
}

// Two hex digits per byte: 28 fixed bytes and the two letters of the family make 30 bytes, or 60
// digits. The tail from digit 40 is byte 20 onwards, with flags 1 and length 2 in little-endian
// order and then 41 62 for "Ab".
TEST(FontRequest, SerializeRoundTrip) {
  FontRequest r;
  r.SetFamilyName("Ab");
  const std::string hex = r.Serialize().View().ToStdString();
  EXPECT_EQ(hex.size(), 60u);
  EXPECT_EQ(hex.substr(0, 24), "000000000000010000000000");
  EXPECT_EQ(hex.substr(40), "01000000020000004162");

  FontRequest back;
  ASSERT_TRUE(back.FromHex(hex));
  EXPECT_EQ(back, r);

  std::string upper = hex;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  FontRequest back2;
  EXPECT_TRUE(back2.FromHex(upper));
  EXPECT_EQ(back2, r);

  // A request with style, script and coverage all set shows that none of them is lost on the way,
  // which the nearly empty one above cannot show.
  FontRequest full("Arial-BoldItalic");
  full.GetCoverage().PushBackMerged({0x41, 26});
  full.SetType(3);
  FontRequest back3;
  ASSERT_TRUE(back3.FromHex(full.Serialize().View()));
  EXPECT_EQ(back3, full);
  EXPECT_EQ(back3.GetCoverage().Size(), 1u);
}

TEST(FontRequest, DeserializeRejectsShortRecords) {
  FontRequest r;
  r.SetFamilyName("Keep");
  EXPECT_FALSE(r.FromHex(std::string(46, '0')));  // 23 bytes
  EXPECT_FALSE(r.FromHex(std::string(52, '0')));  // 26 bytes: no room for the length
  // A family length far beyond the record is refused before anything is sized by it.
  std::string rec(24, '\0');
  // Added to the 28 bytes before the family in 32-bit arithmetic, this length wraps to 12 and
  // would seem to fit the 31-byte record. The length has to be compared with the bytes that remain
  // instead.
  const UInt32 huge = 0xFFFFFFF0u;
  rec.append(reinterpret_cast<const char*>(&huge), 4);
  rec += "abc";
  EXPECT_FALSE(r.Deserialize(rec));
  // A refused record leaves the request as it was.
  EXPECT_EQ(r.GetFamilyName(), StringRef("Keep"));
  // A trailing partial range is ignored.
  std::string ok(24, '\0');
  const UInt32 two = 2;
  ok.append(reinterpret_cast<const char*>(&two), 4);
  ok += "Ab";
  const UInt32 range[2] = {0x41, 3};
  ok.append(reinterpret_cast<const char*>(range), 8);
  // After the family 11 bytes remain, which is one whole range of 8 and 3 left over.
  ok += "xyz";
  ASSERT_TRUE(r.Deserialize(ok));
  EXPECT_EQ(r.GetFamilyName(), StringRef("Ab"));
  EXPECT_EQ(r.GetCoverage().Size(), 1u);
}

// The constructor picks the analysis from the shape of the name. Words after a hyphen or comma, or
// at the end of a spaced name, become style, and the rest stays in the family. Families that carry
// a weight word themselves keep it: "Arial Black" and "Rockwell ExtraBold" set the class and keep
// the word, while "Foo ExtraBold" loses it.
TEST(FontRequest, ParseName) {
  const struct {
    const char* name;
    const char* family;
    UInt16 weight_class;
    bool italic;
    bool oblique;
    const char* region;
  } cases[] = {
      {"ABCDEF+TimesNewRomanPS-BoldItalic", "Times New Roman", 6, true, false, "PS"},
      {"Arial,Bold", "Arial", 6, false, false, ""},
      {"Arial-Bold", "Arial", 6, false, false, ""},
      {"ArialMT", "Arial MT", 0, false, false, ""},
      {"Arial-BoldMT", "Arial", 6, false, false, "MT"},
      {"ArialMT-Bold", "Arial", 6, false, false, "MT"},
      {"MS-Mincho", "MS Mincho", 0, false, false, "MS"},
      {"Helvetica-BoldOblique", "Helvetica", 6, true, true, ""},
      {"Arial Bold Italic", "Arial", 6, true, false, ""},
      {"Arial Black", "Arial Black", 8, false, false, ""},
      {"Times New Roman", "Times New Roman", 0, false, false, ""},
      {"Georgia Roman", "Georgia", 0, false, false, ""},
      {"Rockwell ExtraBold", "Rockwell Extra Bold", 7, false, false, ""},
      {"Foo ExtraBold", "Foo", 7, false, false, ""},
      {"Foo Extra Bold", "Foo Extra", 6, false, false, ""},
      {"Foo SemiBold", "Foo", 5, false, false, ""},
      {"Foo Semi Bold", "Foo Semi", 6, false, false, ""},
      {"Foo Condensed Bold", "Foo Condensed", 6, false, false, ""},
      {"Foo Bold Condensed", "Foo", 6, false, false, ""},
      {"Foo Light", "Foo", 3, false, false, ""},
      {"Foo ExtraLight", "Foo", 2, false, false, ""},
      {"FooLt-Lt", "Foo Lt", 3, false, false, ""},
      {"MeiryoUI", "Meiryo UI", 0, false, false, ""},
      {"  TimesNewRoman", "Times New Roman", 0, false, false, ""},
      {"-Bold", "", 0, false, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FontRequest r(c.name);
    EXPECT_EQ(r.GetFamilyName(), StringRef(c.family));
    EXPECT_EQ(r.GetWeightClass(), c.weight_class);
    EXPECT_EQ(r.IsItalic(), c.italic);
    EXPECT_EQ(r.IsOblique(), c.oblique);
    EXPECT_EQ(r.GetRegionTag(), StringRef(c.region));
  }
}

// The PostScript-style analysis whatever the name holds: no split at
// spaces, and a trailing run of capitals goes to the region tag.
TEST(FontRequest, SetFromPostScriptName) {
  const struct {
    const char* name;
    const char* family;
    UInt16 weight_class;
    bool italic;
    const char* region;
    bool serif;
  } cases[] = {
      {"ArialMT", "Arial", 0, false, "MT", false},  // the word analysis keeps "Arial MT"
      {"Arial Bold", "Arial Bold", 0, false, "", false},
      {"TimesNewRoman", "Times New Roman", 0, false, "", true},
      {"ABCDEF+Arial-BoldItalic", "Arial", 6, true, "", false},
      {"Arial,Bold", "Arial", 6, false, "", false},
      {"MS-Mincho", "MS Mincho", 0, false, "MS", false},
      {"-Bold", "", 0, false, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FontRequest r("Georgia-Italic");  // family and tag of an earlier name are replaced
    // The name analysis adds style bits, so the italic of the first name has to be cleared for the
    // rows that expect none.
    r.ClearStyle();
    r.SetFromPostScriptName(c.name);
    EXPECT_EQ(r.GetFamilyName(), StringRef(c.family));
    EXPECT_EQ(r.GetWeightClass(), c.weight_class);
    EXPECT_EQ(r.IsItalic(), c.italic);
    EXPECT_EQ(r.GetRegionTag(), StringRef(c.region));
    EXPECT_EQ(r.HasStyle(FontRequest::kSerif), c.serif);
  }
}

// The oblique mark lives outside the style word. It only chooses between "Italic" and "Oblique"
// once the italic bit is set, so the full name here has no suffix although IsOblique still holds.
TEST(FontRequest, ClearStyleClearsTheWholeWord) {
  FontRequest r("Courier-BoldOblique");
  r.SetWeight(FontRequest::kSerif | FontRequest::kMonospace);
  ASSERT_TRUE(r.IsBold());
  ASSERT_TRUE(r.IsItalic());
  r.ClearStyle();
  EXPECT_EQ(r.GetWeightClass(), 0);
  EXPECT_FALSE(r.IsItalic());
  EXPECT_FALSE(r.HasStyle(FontRequest::kSerif));
  EXPECT_FALSE(r.HasStyle(FontRequest::kMonospace));
  EXPECT_EQ(r.GetFamilyName(), StringRef("Courier"));  // only the style word goes
  EXPECT_TRUE(r.IsOblique());                           // the variant bits stay
  EXPECT_EQ(r.GetFullName().View(), StringRef("Courier"));
}

// A sans word outweighs a serif word, as "Noto Sans Serif" shows.
TEST(FontRequest, SerifWords) {
  const struct {
    const char* family;
    bool serif;
  } cases[] = {{"Times New Roman", true}, {"DejaVu Sans", false}, {"Noto Sans Serif", false},
               {"Garamond", true},        {"MS Gothic", false},   {"Arial", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.family);
    FontRequest r(c.family);
    EXPECT_EQ(r.HasStyle(FontRequest::kSerif), c.serif);
  }
  FontRequest kept;
  kept.SetWeight(FontRequest::kSerif);
  kept.SetFamilyName("Arial");
  zel::FontSupport::ApplySerifWords(kept);
  EXPECT_TRUE(kept.HasStyle(FontRequest::kSerif));  // no hint: the bit stays
}

TEST(FontNameWords, Rules) {
  using namespace zel::FontSupport;
  FontRequest r;
  // A six-capital subset prefix is cut only when a name follows it. A leading "MS-" is recorded as
  // the region tag but stays in the returned text.
  EXPECT_EQ(BeginName(r, "ABCDEF+Arial"), StringRef("Arial"));
  EXPECT_EQ(BeginName(r, "ABCDEF+"), StringRef("ABCDEF+"));
  EXPECT_EQ(BeginName(r, "MS-Gothic"), StringRef("MS-Gothic"));
  EXPECT_EQ(r.GetRegionTag(), StringRef("MS"));

  // In these rows a trailing run of capitals is cut only after a lowercase letter, so a digit, a
  // hyphen or an all-capital name prevents it, and "UI" is left alone. The tag keeps at most three
  // letters: "FooABCDE" loses all five but records "ABC".
  const struct {
    const char* text;
    const char* rest;
    const char* tag;
  } tags[] = {{"ArialMT", "Arial", "MT"},      {"SimSunExtB", "SimSunExt", "B"},
              {"MeiryoUI", "MeiryoUI", ""},    {"Font2MT", "Font2MT", ""},
              {"ARIAL", "ARIAL", ""},          {"Arial", "Arial", ""},
              {"FooABCDE", "Foo", "ABC"},      {"Foo-MT", "Foo-MT", ""}};
  for (const auto& t : tags) {
    SCOPED_TRACE(t.text);
    FontRequest q;
    EXPECT_EQ(ApplyRegionTag(q, t.text), StringRef(t.rest));
    EXPECT_EQ(q.GetRegionTag(), StringRef(t.tag));
  }

  // One hyphen and no space is the accepted shape. An empty name passes too, so callers get no
  // emptiness check from this.
  EXPECT_TRUE(IsPostScriptShaped("Arial-BoldMT"));
  EXPECT_TRUE(IsPostScriptShaped(""));
  EXPECT_FALSE(IsPostScriptShaped("Arial Bold"));
  EXPECT_FALSE(IsPostScriptShaped("Times-New-Roman"));

  // The weight suffix is left out when the family already says it, which prevents "Arial Black
  // Black". Class 11 has no word, so the request counts as regular until italic is set.
  FontRequest black;
  black.SetFamilyName("Arial Black");
  black.SetWeightClass(8);
  EXPECT_EQ(GetWeightSuffix(black), StringRef());
  black.SetFamilyName("Arial");
  EXPECT_EQ(GetWeightSuffix(black), StringRef(" Black"));
  black.SetWeightClass(11);
  EXPECT_EQ(GetWeightSuffix(black), StringRef());
  EXPECT_EQ(GetRegularSuffix(black), StringRef(" Regular"));
  black.SetWeight(FontRequest::kItalic);
  EXPECT_EQ(GetItalicSuffix(black), StringRef(" Italic"));
  EXPECT_EQ(GetRegularSuffix(black), StringRef());
}

// The PostScript name drops the spaces of the family and joins the style words after a single
// hyphen.
TEST(FontRequest, NamesAndKeys) {
  FontRequest r("Arial Bold Italic");
  EXPECT_EQ(r.GetFullName().View(), StringRef("Arial Bold Italic"));
  EXPECT_EQ(r.GetPostScriptName().ConvertToUtf8(), "Arial-BoldItalic");
  FontRequest o("Helvetica-Oblique");
  EXPECT_EQ(o.GetFullName().View(), StringRef("Helvetica Oblique"));
  FontRequest ps("Times New Roman Bold");
  EXPECT_EQ(ps.GetPostScriptName().ConvertToUtf8(), "TimesNewRoman-Bold");

  FontRequest empty;
  EXPECT_EQ(empty.GetKey().View(), StringRef("~fn~"));
  // The "~fn~" mark is present while fallback is allowed. Without it nothing is left to print, and
  // a fixed text keeps the key from being empty.
  empty.ClearAllowFallback();
  EXPECT_EQ(empty.GetKey().View(), StringRef("empty request"));

  FontRequest k("Arial Bold");
  k.SetType(24);
  k.GetCoverage().PushBackMerged({0x41, 2});
  // The parts are joined without separators: full name, language tag of script 24, coverage,
  // fallback mark. The end of a range is exclusive, so start 0x41 with count 2 prints as 41-43.
  EXPECT_EQ(k.GetKey().View(), StringRef("Arial BoldjaU+41-43~fn~"));

  // In a run of capitals the last one starts the next word, hence "ABC Def". Splitting a name that
  // is already split changes nothing.
  EXPECT_EQ(FontRequest::SplitCamelCase("ABCDef").View(), StringRef("ABC Def"));
  EXPECT_EQ(FontRequest::SplitCamelCase(" plain ").View(), StringRef("plain"));
  const auto once = FontRequest::SplitCamelCase("TimesNewRoman");
  EXPECT_EQ(FontRequest::SplitCamelCase(once.View()).View(), once.View());
}

// With no face name, charset 2 supplies the family "Symbol". A face name that is present wins over
// it.
TEST(FontRequest, LogFont) {
  zel::FontSupport::LogFont lf;
  lf.lfWeight = 700;
  lf.lfItalic = 1;
  lf.lfCharSet = 2;
  FontRequest r;
  r.FromLogFont(lf);
  EXPECT_EQ(r.GetFamilyName(), StringRef("Symbol"));
  EXPECT_EQ(r.GetWeightClass(), 6);
  EXPECT_TRUE(r.IsItalic());

  const char16_t name[] = u"Wingdings";
  // The size covers the terminating zero as well, which ends the name inside the fixed array.
  std::memcpy(lf.lfFaceName, name, sizeof name);
  lf.lfWeight = 400;
  lf.lfCharSet = 2;
  r.FromLogFont(lf);
  EXPECT_EQ(r.GetFamilyName(), StringRef("Wingdings"));
  EXPECT_EQ(r.GetWeightClass(), 0);

  const struct {
    zel::UInt8 charset;
    UInt32 script;
  } sets[] = {{128, 24}, {129, 26}, {134, 13}, {136, 14}, {0, 0}};
  // The same request is reused, so the last row also shows that charset 0 resets the script left
  // by the row before.
  for (const auto& s : sets) {
    lf.lfCharSet = s.charset;
    r.FromLogFont(lf);
    EXPECT_EQ(r.GetType(), s.script) << int(s.charset);
  }
}

TEST(FontRequest, CoverageOperations) {
  FontRequest r;
  r.GetCoverage().PushBackMerged({0x30, 0});  // a single empty range counts nothing
  r.SetCoverage(CodepointRangeSet{{0x41, 2}});
  EXPECT_EQ(r.GetCoverage(), (CodepointRangeSet{{0x41, 2}}));
  // Despite its name SetCoverage joins the new ranges to those already there: 0x43 touches the end
  // of 0x41 with count 2 and makes it count 3.
  r.SetCoverage(CodepointRangeSet{{0x43, 1}, {0x60, 1}});
  EXPECT_EQ(r.GetCoverage(), (CodepointRangeSet{{0x41, 3}, {0x60, 1}}));
  const std::vector<UInt32> more = {0x61, 0x62};
  r.AddCoverage(more);
  EXPECT_EQ(r.GetCoverage(), (CodepointRangeSet{{0x41, 3}, {0x60, 3}}));

  FontRequest sym;
  // U+ED41 lies in the private use area, where the symbol font keeps its letter A, and maps to
  // Greek Alpha at U+0391. The ordinary symbol U+263A is left alone.
  sym.GetCoverage() = CodepointRangeSet{{0xED41, 2}, {0x263A, 1}};
  sym.MapSymbolCoverage();
  EXPECT_EQ(sym.GetCoverage(), (CodepointRangeSet{{0x391, 2}, {0x263A, 1}}));

  const struct {
    zel::FontSupport::CodepointRange range;
    UInt32 script;
  } scripts[] = {{{0x627, 4}, 3}, {{0xE01, 4}, 31}, {{0x41, 26}, 0}, {{0x5D0, 4}, 22}};
  for (const auto& s : scripts) {
    FontRequest g;
    g.GetCoverage().PushBackMerged(s.range);
    EXPECT_EQ(g.GuessScript(), s.script) << s.range.start;
  }
}

// The bounds enclose the requests that differ from the base only in coverage, so an ordered cache
// can find them all with one range lookup. The lower bound works because empty coverage sorts
// first, and the upper one because its flags are one higher.
TEST(FontRequest, CacheBoundsEncloseCoverageVariants) {
  FontRequest base("Arial Bold");
  base.GetCoverage().PushBackMerged({0x41, 1});
  const auto [lo, hi] = base.GetCacheBounds();
  EXPECT_TRUE(lo.GetCoverage().Empty());
  EXPECT_EQ(hi.GetFlags(), base.GetFlags() + 1);
  FontRequest wide(base);
  wide.GetCoverage().PushBackMerged({0x1000, 0x1000});
  FontRequest other("Arial");
  for (const FontRequest* r : {&base, &wide}) {
    EXPECT_FALSE(*r < lo);
    EXPECT_TRUE(*r < hi);
  }
  EXPECT_TRUE(other < lo);
}
