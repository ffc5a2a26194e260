/*
 * Checks the steps that lead from a text style to a font face, with fakes in place of the font
 * providers and the layout. The tests start at the lookup map, go on to the trial of candidate
 * families and to the place a web-font server takes in the provider chain, and end with the
 * request built from a style. RecordingContext and the attempt callback note what they are asked,
 * so both the answer and the questions behind it can be checked. State carries over between calls
 * within a test, so the order of its statements matters.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FontSupport/CachedFontProvider.h"
#include "FontSupport/iWebFontProvider.h"
#include "Layout/FlowDocument/FontChoice.h"
#include "Layout/FlowDocument/FrugalStyleManager.h"
#include "Layout/FlowDocument/SimpleTextStyle.h"
#include "tests/support/FakePaginationContext.h"

namespace zel {
namespace Layout {
namespace {

using FontSupport::FontRequest;

// Serves no face; it gives a chain an entry with a chosen name, which is what the placement checks
// below compare.
class NamedProvider : public FontSupport::iFontProvider {
 public:
  explicit NamedProvider(std::string name) : m_name(std::move(name)) {}
  std::shared_ptr<FT::FreeTypeFace> GetFace(const FontRequest&, UInt32, UInt32) override { return {}; }
  StringRef GetName() const override { return StringRef(m_name.data(), static_cast<UInt32>(m_name.size())); }

 private:
  std::string m_name;
};

// Joins the names in chain order, so one string comparison checks both which providers are present
// and where they stand.
std::string Names(const FontProviderChain& chain) {
  std::string out;
  for (const auto& p : chain.providers) {
    if (!out.empty()) out += ",";
    out += p->GetName().ToStdString();
  }
  return out;
}

TEST(FontChoiceStepsTest, LazySortedMapMergesAfterEightRecentEntries) {
  LazySortedMap<std::string, UInt32> map;
  // Keys go in from k8 down to k0 with values 1 to 9, so insertion order is the reverse of key
  // order; k3 is added at i = 5 and holds 6.
  for (int i = 0; i < 9; ++i) map.FindOrAdd("k" + std::to_string(8 - i)).second = static_cast<UInt32>(i + 1);
  EXPECT_EQ(map.RecentSize(), 9u);
  EXPECT_EQ(map.SortedSize(), 0u);
  // Adding the ninth entry merged nothing; this Find, with nine entries waiting, moves them all to
  // the sorted part.
  ASSERT_NE(map.Find("k3"), nullptr);
  EXPECT_EQ(map.RecentSize(), 0u);
  EXPECT_EQ(map.SortedSize(), 9u);
  EXPECT_EQ(map.Find("k3")->second, 6u);
  EXPECT_EQ(map.Find("k9"), nullptr);
  // A missing key is added with the value 0 and waits among the recent entries, although the
  // sorted part is already filled.
  EXPECT_EQ(map.FindOrAdd("k9").second, 0u);
  EXPECT_EQ(map.RecentSize(), 1u);

  FontFaceOutcomes outcomes;
  FontRequest a(StringRef("Arial"));
  FontRequest b(StringRef("Arial"));
  // Weight is part of the key: b differs from a in nothing else, yet gets its own entry, which
  // starts at 0 and leaves a's 3 alone.
  b.SetWeight(FontRequest::kWeightBold);
  outcomes.FindOrAdd(a).second = 3;
  EXPECT_EQ(outcomes.FindOrAdd(b).second, 0u);
  EXPECT_EQ(outcomes.Find(a)->second, 3u);
}

TEST(FontChoiceStepsTest, CandidateFamiliesStopAtTheFirstFace) {
  SimpleTextStyle scratch;
  std::vector<std::string> tried;
  // Reads the family from the style it is given, so the list shows which candidates were put into
  // the scratch style, and in which order.
  const SingleFamilyAttempt only_helvetica = [&](const iTextStyle& s, UInt8, const std::vector<std::string>&,
                                                 const FontSupport::CodepointRangeSet*) {
    tried.push_back(s.GetFontFace().ToStdString());
    return s.GetFontFace() == StringRef("Helvetica");
  };
  EXPECT_TRUE(TryCandidateFamilies(scratch, {"Arial", "Helvetica", "Times"}, 0, {}, nullptr, only_helvetica));
  EXPECT_EQ(scratch.GetFontFace().ToStdString(), "Helvetica");
  EXPECT_EQ(tried, (std::vector<std::string>{"Arial", "Helvetica"}));
  EXPECT_FALSE(TryCandidateFamilies(scratch, {"Arial", "Courier"}, 0, {}, nullptr, only_helvetica));
  // A failed round does not restore the style: the last candidate stays in it.
  EXPECT_EQ(scratch.GetFontFace().ToStdString(), "Courier");
  // An empty list is an ordinary failure, while an empty family name trips an assertion.
  EXPECT_FALSE(TryCandidateFamilies(scratch, {}, 0, {}, nullptr, only_helvetica));
  EXPECT_THROW(TryCandidateFamilies(scratch, {""}, 0, {}, nullptr, only_helvetica), LayoutAssertException);
}

TEST(FontChoiceStepsTest, WebFontServersJoinTheChain) {
  {
    FontProviderChain chain;
    chain.providers.push_back(std::make_shared<NamedProvider>("FontConfigFontProvider"));
    SetWebFontUrl(chain, "https://fonts.example/");
    // With neither a cached nor a web provider in the chain, the call changes neither the list nor
    // the system slot.
    EXPECT_EQ(Names(chain), "FontConfigFontProvider");
    EXPECT_EQ(chain.system_provider, nullptr);
  }
  for (bool box_first : {false, true}) {
    FontProviderChain chain;
    chain.box_first = box_first;
    chain.providers.push_back(std::make_shared<FontSupport::CachedFontProvider>(nullptr));
    chain.providers.push_back(std::make_shared<NamedProvider>("BoxFontLibrary"));
    SetWebFontUrl(chain, "https://fonts.example/");
    // The new web provider goes in front of the box library, unless box_first is set.
    EXPECT_EQ(Names(chain), box_first ? "CachedFontProvider,BoxFontLibrary,WebFontProvider"
                                      : "CachedFontProvider,WebFontProvider,BoxFontLibrary");
    ASSERT_NE(chain.system_provider, nullptr);
    auto* web = dynamic_cast<FontSupport::iWebFontProvider*>(chain.system_provider.get());
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(web->GetRootURL(), "https://fonts.example/");
    // A second server goes to the web provider already there.
    SetWebFontUrl(chain, "https://other.example/");
    EXPECT_EQ(web->GetRootURL(), "https://other.example/");
    EXPECT_EQ(chain.providers.size(), 3u);
  }
}

// Stands in for the layout. The hint it hands out is the address of hint_keys, a non-null value
// the test can recognise, and the 7 shows that the resolver's result comes back unchanged.
class RecordingContext : public test::FakePaginationContext {
 public:
  using FakePaginationContext::FakePaginationContext;
  std::vector<std::string> hint_keys;
  FontRequest last;
  const void* last_hint = nullptr;
  std::string last_key;
  const void* FontCacheHint(const std::string& key) override {
    hint_keys.push_back(key);
    return &hint_keys;
  }
  Int32 ResolveFontRequest(const FontRequest& request, const void* hint, const iTextStyle&,
                           const std::string& key) override {
    last = request;
    last_hint = hint;
    last_key = key;
    return 7;
  }
};

TEST(FontChoiceStepsTest, RequestsOfStyles) {
  FrugalStyleManager styles;
  test::FakeFlowDocument doc;
  doc.SetStyleManager(&styles);
  RecordingContext context(&doc);
  iTextStyle& s = *styles.GetTextStyle(styles.CreateTextStyle().index);
  s.SetBold(true);
  s.SetItalic(true);
  s.SetTextClass(2);
  EXPECT_EQ(RequestFontForStyle(&context, s, 0, "key", nullptr), 7);
  // The key is the family followed by marks for bold, italic and text class: _SYM for class 2,
  // _MATH for class 5.
  EXPECT_EQ(context.hint_keys, (std::vector<std::string>{"Arial_B_I_SYM"}));
  EXPECT_EQ(context.last_hint, &context.hint_keys);
  EXPECT_TRUE(context.last.IsBold());
  EXPECT_TRUE(context.last.IsItalic());
  EXPECT_EQ(context.last_key, "key");
  // Mode 1 asks no cache and passes no hint; a given hint is used otherwise.
  int given = 0;
  RequestFontForStyle(&context, s, 1, "key", &given);
  EXPECT_EQ(context.hint_keys.size(), 1u);
  EXPECT_EQ(context.last_hint, nullptr);
  RequestFontForStyle(&context, s, 0, "key", &given);
  EXPECT_EQ(context.hint_keys.size(), 1u);
  EXPECT_EQ(context.last_hint, &given);
  s.SetTextClass(5);
  RequestFontForStyle(&context, s, 0, "key", nullptr);
  EXPECT_EQ(context.hint_keys.back(), "Arial_B_I_MATH");
  // For class 5 the request drops weight and slant, although the cache key keeps _B and _I.
  EXPECT_FALSE(context.last.IsBold());
  EXPECT_FALSE(context.last.IsItalic());
  EXPECT_EQ(RequestFontForStyle(nullptr, s, 0, "key", nullptr), -1);

  struct Case {
    const char* locale;
    UInt32 type;
  };
  // The region counts only together with the language: zh-MO differs from plain zh, but en-HK gets
  // 0.
  const Case cases[] = {{"zh-Hant-HK", 13}, {"zh-MO", 14}, {"zh", 13}, {"en-HK", 0}};
  for (const Case& c : cases) {
    iTextStyle& t = *styles.GetTextStyle(styles.CreateTextStyle().index);
    t.SetLocale(c.locale);
    FontRequest r;
    FillFontRequestFromStyle(t, r, nullptr, 0);
    EXPECT_EQ(r.GetType(), c.type) << c.locale;
    EXPECT_EQ(r.GetFlags() & 0x2u, 0x2u);
  }
}

TEST(FontChoiceStepsTest, RequestsCoverWhatTheDocumentDraws) {
  FrugalStyleManager styles;
  test::FakeFlowDocument doc;
  doc.SetStyleManager(&styles);
  test::FakePaginationContext context(&doc);
  iTextStyle& s = *styles.GetTextStyle(styles.CreateTextStyle().index);
  styles.RecordFontUsage(s, "abc");
  FontRequest with;
  FillFontRequestFromStyle(s, with, &context, 0);
  EXPECT_TRUE(with.GetCoverage().Contains('b'));
  FontRequest without;
  // Mode 1 leaves the coverage empty even though the context could supply the recorded characters.
  FillFontRequestFromStyle(s, without, &context, 1);
  EXPECT_TRUE(without.GetCoverage().Empty());
  // The usage is read under the style's class-0 key, and looking it up
  // makes no style in the manager.
  iTextStyle& symbol = *styles.GetTextStyle(styles.CreateTextStyle().index);
  symbol.SetTextClass(2);
  FontRequest as_text;
  FillFontRequestFromStyle(symbol, as_text, &context, 0);
  EXPECT_TRUE(as_text.GetCoverage().Contains('b'));
  // Two styles exist by now, with indexes 0 and 1; a style made by the lookup would have pushed
  // this one to 3.
  EXPECT_EQ(styles.CreateTextStyle().index, 2);
  iTextStyle& math = *styles.GetTextStyle(styles.CreateTextStyle().index);
  math.SetTextClass(5);
  math.SetBold(true);
  FontRequest m;
  // The fill itself drops the weight for class 5, and needs no context to do so.
  FillFontRequestFromStyle(math, m, nullptr, 0);
  EXPECT_FALSE(m.IsBold());
}

}  // namespace
}  // namespace Layout
}  // namespace zel
