#include <gtest/gtest.h>

#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/impl/FontContext.h"

namespace zel {
namespace Layout {
namespace {

// A provider that answers a stand-in face (never dereferenced) for the
// families it serves, and counts the questions.
class FakeProvider : public FontSupport::iFontProvider {
 public:
  FakeProvider(std::string name, std::string serves) : m_name(std::move(name)), m_serves(std::move(serves)) {}
  std::shared_ptr<FT::FreeTypeFace> GetFace(const FontSupport::FontRequest& request, UInt32, UInt32) override {
    ++asked;
    if (request.GetFamilyName().ToStdString() != m_serves) return nullptr;
    static int token = 0;
    return std::shared_ptr<FT::FreeTypeFace>(std::make_shared<int>(0), reinterpret_cast<FT::FreeTypeFace*>(&token));
  }
  StringRef GetName() const override { return StringRef(m_name.data(), static_cast<UInt32>(m_name.size())); }
  int asked = 0;

 private:
  std::string m_name;
  std::string m_serves;
};

FontSupport::FontRequest Request(const char* family) {
  FontSupport::FontRequest r;
  r.SetFamilyName(family);
  return r;
}

TEST(FontContextTest, ProvidersJoinBehindTheCachingAndEmbeddedOnes) {
  FontContext c;
  auto cached = std::make_shared<FakeProvider>("CachedFontProvider", "");
  auto embedded = std::make_shared<FakeProvider>("EmbeddedFontProvider", "");
  auto packed = std::make_shared<FakeProvider>("PackedFontLibrary", "");
  auto system = std::make_shared<FakeProvider>("FontConfigFontProvider", "");
  c.AddFontProvider(cached);
  c.AddFontProvider(packed);
  EXPECT_EQ(c.Providers()[1], packed);
  c.AddFontProvider(embedded);
  EXPECT_EQ(c.Providers()[1], embedded);
  c.AddFontProvider(system);  // behind the embedded provider
  EXPECT_EQ(c.Providers()[1], embedded);
  EXPECT_EQ(c.Providers()[2], system);
  EXPECT_EQ(c.Providers()[3], packed);
  EXPECT_EQ(c.SystemProvider(), system.get());
}

TEST(FontContextTest, LookupsWalkTheChainAndCacheFailures) {
  FontContext c;
  auto cached = std::make_shared<FakeProvider>("CachedFontProvider", "Cached");
  auto embedded = std::make_shared<FakeProvider>("EmbeddedFontProvider", "Embedded");
  auto box = std::make_shared<FakeProvider>("BoxFontLibrary", "Missing");
  c.AddFontProvider(cached);
  c.AddFontProvider(embedded);
  EXPECT_NE(c.GetFontFace(Request("Cached"), 768, 72), nullptr);
  EXPECT_EQ(c.Messages("fonts"), nullptr);
  EXPECT_NE(c.GetFontFace(Request("Embedded"), 768, 72), nullptr);
  ASSERT_NE(c.Messages("fonts"), nullptr);
  EXPECT_EQ(c.Messages("fonts")->back().substr(0, 6), "found ");
  EXPECT_NE(c.Messages("fonts")->back().find(" 12pt using the EmbeddedFontProvider"), std::string::npos);

  const UInt32 walks = c.ChainWalks();
  EXPECT_EQ(c.GetFontFace(Request("Missing"), 768, 72), nullptr);
  EXPECT_EQ(c.GetFontFace(Request("Missing"), 768, 72), nullptr);
  EXPECT_EQ(c.ChainWalks(), walks + 1);  // the second answer came from the cache
  try {
    c.RequireFontFace(Request("Missing"), 768, 72);
    ADD_FAILURE();
  } catch (const LayoutException& e) {
    EXPECT_STREQ(e.GetMessage(), "Cannot load font, and cannot find any fallback fonts.");
  }

  // With the box fonts: excluded first, then allowed.
  FontContext d;
  d.AddFontProvider(cached);
  d.SetBoxFontLibrary(box);
  EXPECT_EQ(d.GetFontFace(Request("Missing"), 768, 72, {"BoxFontLibrary"}), nullptr);
  EXPECT_NE(d.GetFontFace(Request("Missing"), 768, 72), nullptr);
  const int chain_questions = cached->asked;
  EXPECT_NE(d.GetFontFace(Request("Missing"), 768, 72), nullptr);
  EXPECT_EQ(cached->asked, chain_questions);  // served by the box fonts at once
  EXPECT_EQ(d.GetFontFace(Request("Missing"), 768, 72, {"BoxFontLibrary"}), nullptr);
  FontSupport::FontRequest mono = Request("Missing");
  mono.SetWeight(FontSupport::FontRequest::kMonospace);
  EXPECT_EQ(d.GetFontFace(mono, 768, 72), nullptr);
}

TEST(FontContextTest, AProviderSlotWithoutProviderIsAnInternalError) {
  FontContext c;
  c.AddFontProvider(std::make_shared<FakeProvider>("CachedFontProvider", ""));
  const_cast<std::vector<std::shared_ptr<FontSupport::iFontProvider>>&>(c.Providers()).push_back(nullptr);
  EXPECT_THROW(c.GetFontFace(Request("X"), 768, 72), LayoutAssertException);
}

TEST(FontContextTest, EmbeddedFontNamesDropTheirBoldSuffix) {
  struct Case {
    const char* name;
    bool bold;
    const char* registered;
    bool registered_bold;
  } cases[] = {
      {"Arial Bold", true, "Arial", true},
      {"Arial ExtraBold", true, "Arial ExtraBold", true},
      {"Arial Bold", false, "Arial Bold", false},
      {"ArialBold", true, "ArialBold", false},
      {"Arial", true, "Arial", true},
  };
  for (const Case& c : cases) {
    const auto r = EmbeddedFontName(c.name, c.bold);
    EXPECT_EQ(r.first, c.registered) << c.name;
    EXPECT_EQ(r.second, c.registered_bold) << c.name;
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel
