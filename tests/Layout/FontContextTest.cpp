#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FontSupport/CachedFontProvider.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/iWebFontProvider.h"
#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/FontCoverage.h"
#include "Layout/FlowDocument/FrugalStyleManager.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/SimpleTextStyle.h"
#include "Layout/FlowDocument/TextRun.h"
#include "Layout/FlowDocument/Tab.h"
#include "Layout/FlowDocument/StyleFontRequest.h"
#include "Layout/FlowDocument/FontReport.h"
#include "Layout/FlowDocument/impl/EmbeddedFontTable.h"
#include "Layout/FlowDocument/impl/FontLibraries.h"
#include "Layout/FlowDocument/impl/FontContext.h"
#include "Layout/FlowDocument/impl/PageTextFonts.h"
#include "Layout/FlowDocument/impl/PaginationContext.h"
#include "Layout/FlowDocument/impl/SimplePagination.h"
#include "tests/Layout/FlowPaginationFixture.h"
#include "tests/support/ChunkedArchiveWriter.h"
#include "tests/support/FakePaginationContext.h"
#include "tests/FontSupport/FontTestSupport.h"
#include "tests/support/FlowPdf.h"
#include "tests/support/OwnProcess.h"
#include "tests/support/RecordingContentHandler.h"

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

// The chain lets its providers go from the last to the first, also those it
// keeps in a slot of their own (the system provider, the box library).
TEST(FontContextTest, ProvidersAreReleasedFromTheLastToTheFirst) {
  std::vector<std::string> released;
  struct Noting : FakeProvider {
    Noting(const char* name, std::vector<std::string>& log) : FakeProvider(name, ""), released(log) {}
    ~Noting() override { released.push_back(GetName().ToStdString()); }
    std::vector<std::string>& released;
  };
  {
    FontContext c;
    c.AddFontProvider(std::make_shared<Noting>("CachedFontProvider", released));
    c.AddFontProvider(std::make_shared<Noting>("EmbeddedFontProvider", released));
    c.AddFontProvider(std::make_shared<Noting>("FontConfigFontProvider", released));
    auto box = std::make_shared<Noting>("BoxFontLibrary", released);
    c.AddFontProviders({box});
    c.SetBoxFontLibrary(box);
    box.reset();
    ASSERT_EQ(c.Providers().size(), 4u);
  }
  EXPECT_EQ(released, (std::vector<std::string>{"BoxFontLibrary", "FontConfigFontProvider", "EmbeddedFontProvider",
                                                "CachedFontProvider"}));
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

TEST(FontContextTest, ARunOfProvidersKeepsItsOrderAroundASystemProvider) {
  auto names = [](const FontContext& c) {
    std::vector<std::string> out;
    for (const auto& p : c.Providers()) out.push_back(p->GetName().ToStdString());
    return out;
  };
  struct Case {
    const char* label;
    std::vector<std::string> chain;  // already in the context
    std::vector<std::string> run;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"behind the embedded provider",
       {"CachedFontProvider", "EmbeddedFontProvider", "BoxFontLibrary"},
       {"Base14FontProvider", "FontConfigFontProvider", "WebFontProvider"},
       {"CachedFontProvider", "EmbeddedFontProvider", "Base14FontProvider", "FontConfigFontProvider",
        "WebFontProvider", "BoxFontLibrary"}},
      {"behind the head only",
       {"CachedFontProvider", "PackedFontLibrary"},
       {"Base14FontProvider", "FontConfigFontProvider"},
       {"CachedFontProvider", "Base14FontProvider", "FontConfigFontProvider", "PackedFontLibrary"}},
      {"into an empty chain", {}, {"Base14FontProvider", "FontConfigFontProvider"},
       {"Base14FontProvider", "FontConfigFontProvider"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FontContext context;
    for (const std::string& n : c.chain) context.AddFontProvider(std::make_shared<FakeProvider>(n, ""));
    std::vector<std::shared_ptr<FontSupport::iFontProvider>> run;
    for (const std::string& n : c.run) run.push_back(std::make_shared<FakeProvider>(n, ""));
    run.insert(run.begin() + 1, nullptr);  // an empty slot is skipped
    context.AddFontProviders(run);
    EXPECT_EQ(names(context), c.want);
    ASSERT_NE(context.SystemProvider(), nullptr);
    EXPECT_EQ(context.SystemProvider()->GetName().ToStdString(), "FontConfigFontProvider");
  }
  // One at a time, the same providers end up with the system one first.
  FontContext single;
  single.AddFontProvider(std::make_shared<FakeProvider>("CachedFontProvider", ""));
  single.AddFontProvider(std::make_shared<FakeProvider>("Base14FontProvider", ""));
  single.AddFontProvider(std::make_shared<FakeProvider>("FontConfigFontProvider", ""));
  EXPECT_EQ(names(single), (std::vector<std::string>{"CachedFontProvider", "FontConfigFontProvider",
                                                     "Base14FontProvider"}));
}

// The server goes to the chain the lookups walk: a web provider over the
// cached one joins it and takes the system slot; a later server re-roots it.
TEST(FontContextTest, AWebFontServerJoinsTheLookupChain) {
  FontContext c;
  auto cached = std::make_shared<FontSupport::CachedFontProvider>(nullptr);
  auto system = std::make_shared<FakeProvider>("FontConfigFontProvider", "");
  c.AddFontProvider(cached);
  c.AddFontProvider(system);
  c.SetWebFontUrl("https://fonts.example/");
  ASSERT_EQ(c.Providers().size(), 3u);
  EXPECT_EQ(c.Providers()[2]->GetName().ToStdString(), "WebFontProvider");
  EXPECT_EQ(c.SystemProvider(), c.Providers()[2].get());
  auto* web = dynamic_cast<FontSupport::iWebFontProvider*>(c.Providers()[2].get());
  ASSERT_NE(web, nullptr);
  EXPECT_EQ(web->GetRootURL(), "https://fonts.example/");
  c.SetWebFontUrl("https://other.example/");
  EXPECT_EQ(c.Providers().size(), 3u);
  EXPECT_EQ(web->GetRootURL(), "https://other.example/");
  // Without a cached or web provider nothing joins.
  FontContext bare;
  bare.AddFontProvider(system);
  bare.SetWebFontUrl("https://fonts.example/");
  EXPECT_EQ(bare.Providers().size(), 1u);
}

// A provider that serves nothing and notes every family it is asked for.
class AskedFamilies : public FontSupport::iFontProvider {
 public:
  std::shared_ptr<FT::FreeTypeFace> GetFace(const FontSupport::FontRequest& request, UInt32, UInt32) override {
    asked.push_back(request.GetFamilyName().ToStdString());
    return nullptr;
  }
  StringRef GetName() const override { return StringRef("FontConfigFontProvider"); }
  std::vector<std::string> asked;
};

// A family nobody has: the ten well-known families are asked for in its
// place, those sharing words with it first; not for a symbol family.
TEST(FontContextTest, AFamilyNobodyHasTriesTheRankedFamiliesFirst) {
  const struct {
    const char* family;
    std::vector<std::string> asked;
  } kCases[] = {
      {"Zapf Fancy", {"Zapf Fancy", "Arial", "Helvetica", "sans-serif", "Verdana", "monospace", "Georgia",
                      "Times New Roman", "serif", "Times", "Courier"}},
      {"Times Roman", {"Times Roman", "Times New Roman", "Times", "Arial", "Helvetica", "sans-serif", "Verdana",
                       "monospace", "Georgia", "serif", "Courier"}},
      // A symbol family goes on to the default family alone.
      {"Wingdings 3", {"Wingdings 3", "Arial"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.family);
    FontContext context;
    auto provider = std::make_shared<AskedFamilies>();
    context.AddFontProvider(provider);
    PageTextFonts fonts(context);
    SimpleTextStyle style;
    style.SetFontFace(StringRef(c.family));
    EXPECT_EQ(fonts.FontFor(&style), nullptr);
    // The later tries repeat failed requests, which the outcome cache answers.
    EXPECT_EQ(provider->asked, c.asked);
  }
}

// The box library's last-resort face never stands in for a symbol
// family: its letters stand for pictures. A text family may take it.
TEST(FontContextTest, TheBoxLibraryIsNotAskedForASymbolFamily) {
  const struct {
    const char* family;
    bool symbol;
  } kCases[] = {{"Wingdings 3", true}, {"SYMBOL", true}, {"MT Extra Tiger", true}, {"Symbolic", false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.family);
    FontContext context;
    auto chain = std::make_shared<AskedFamilies>();
    auto box = std::make_shared<AskedFamilies>();
    context.AddFontProvider(chain);
    context.SetBoxFontLibrary(box);
    PageTextFonts fonts(context);
    SimpleTextStyle style;
    style.SetFontFace(StringRef(c.family));
    EXPECT_EQ(fonts.FontFor(&style), nullptr);
    ASSERT_FALSE(chain->asked.empty());
    EXPECT_EQ(chain->asked.front(), c.family);
    // A symbol family then goes to the default family alone, which the box
    // library may serve.
    ASSERT_FALSE(box->asked.empty());
    if (c.symbol) {
      EXPECT_EQ(box->asked, std::vector<std::string>{"Arial"});
    } else {
      EXPECT_EQ(box->asked.front(), c.family);
    }
  }
}

// The pagination's web-font server setting reaches its provider chain: the
// chain's web-font provider (made over its cached provider when there is
// none) fetches from the given server.
TEST(FontContextTest, APaginationsWebFontServerReachesItsChain) {
  flow_test::FlowDoc t;
  test::RecordingContentHandler h;
  std::unique_ptr<SimplePagination> p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  p->EnableGlyphOutput();
  auto web_providers = [&] {
    std::vector<FontSupport::iWebFontProvider*> found;
    for (const auto& provider : p->Context().Fonts().Providers())
      if (provider && provider->GetName() == StringRef("WebFontProvider"))
        found.push_back(dynamic_cast<FontSupport::iWebFontProvider*>(provider.get()));
    return found;
  };
  const size_t before = web_providers().size();
  for (const char* url : {"https://fonts.example/", "https://other.example/"}) {
    SCOPED_TRACE(url);
    p->AddWebFontSource(StringRef(url));
    const auto found = web_providers();
    ASSERT_EQ(found.size(), before == 0 ? 1u : before);
    ASSERT_NE(found.front(), nullptr);
    EXPECT_EQ(found.front()->GetRootURL(), url);
  }
}

// A provider that has one family as one real face, in every style or in
// its regular upright face only, and notes each request as family, weight
// class and slant.
class OneFamily : public FontSupport::iFontProvider {
 public:
  OneFamily(std::shared_ptr<FT::FreeTypeFace> face, bool regular_only = false)
      : m_face(std::move(face)), m_regular_only(regular_only) {}
  std::shared_ptr<FT::FreeTypeFace> GetFace(const FontSupport::FontRequest& request, UInt32, UInt32) override {
    asked.push_back(request.GetFamilyName().ToStdString() + "/" + std::to_string(request.GetWeightClass()) +
                    (request.IsItalic() ? "/i" : ""));
    const bool regular = request.GetWeightClass() == 0 && !request.IsItalic();
    const bool serves = !m_regular_only || regular;
    return request.GetFamilyName() == StringRef("Serifa") && serves ? m_face : nullptr;
  }
  StringRef GetName() const override { return StringRef("FontConfigFontProvider"); }
  std::vector<std::string> asked;

 private:
  std::shared_ptr<FT::FreeTypeFace> m_face;
  bool m_regular_only;
};

// The real face the providers above hand out; null without the font. A
// face reads its bytes where they are, so they are read once and kept.
std::shared_ptr<FT::FreeTypeFace> LoadSerifaFace(FT::FreeTypeLibrary& lib) {
  static const std::string bytes = [] {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }();
  if (bytes.empty()) return nullptr;
  return std::make_shared<FT::FreeTypeFace>(&lib, reinterpret_cast<const Byte*>(bytes.data()),
                                            static_cast<UInt32>(bytes.size()),
                                            FT::FreeTypeFace::SizeAndResolution{12 * 64, 72});
}

// A family that spells its style is asked for as the family in that style
// before any other family.
TEST(FontContextTest, AFamilyNamingItsStyleIsLookedUpInThatStyle) {
  FT::FreeTypeLibrary lib;
  const auto face = LoadSerifaFace(lib);
  if (face == nullptr) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  const struct {
    const char* family;
    std::vector<std::string> asked;
  } kCases[] = {
      {"Serifa bold italic", {"Serifa bold italic/0", "Serifa/6/i"}},
      {"Serifa italic", {"Serifa italic/0", "Serifa/0/i"}},
      {"Serifa bold", {"Serifa bold/0", "Serifa/6"}},
      // The words count in any case, and in any mix of cases.
      {"Serifa BOLD Italic", {"Serifa BOLD Italic/0", "Serifa/6/i"}},
      {"Serifa Bold italic", {"Serifa Bold italic/0", "Serifa/6/i"}},
      {"Serifa", {"Serifa/0"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.family);
    FontContext context;
    auto provider = std::make_shared<OneFamily>(face);
    context.AddFontProvider(provider);
    PageTextFonts fonts(context);
    SimpleTextStyle style;
    style.SetFontFace(StringRef(c.family));
    EXPECT_NE(fonts.FontFor(&style), nullptr);
    EXPECT_EQ(provider->asked, c.asked);
  }
}

// A style whose weight or slant its family lacks gets the family's face
// without the slant, then without the weight, then without both, before
// any other family is tried. Once current, a style that asks for the same
// face looks nothing up again; forgetting the faces looks it up anew.
TEST(FontContextTest, AStyleTheFamilyLacksTakesTheFamilysPlainerFace) {
  FT::FreeTypeLibrary lib;
  const auto face = LoadSerifaFace(lib);
  if (face == nullptr) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  const struct {
    bool bold, italic;
    std::vector<std::string> asked;
  } kCases[] = {
      {true, true, {"Serifa/6/i", "Serifa/6", "Serifa/0/i", "Serifa/0"}},
      {false, true, {"Serifa/0/i", "Serifa/0"}},
      {true, false, {"Serifa/6", "Serifa/0"}},
      {false, false, {"Serifa/0"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.asked.front());
    FontContext context;
    auto provider = std::make_shared<OneFamily>(face, true);
    context.AddFontProvider(provider);
    PageTextFonts fonts(context);
    SimpleTextStyle style, same;
    style.SetFontFace(StringRef("Serifa")).SetBold(c.bold).SetItalic(c.italic);
    same.SetFontFace(StringRef("Serifa")).SetBold(c.bold).SetItalic(c.italic).SetFontSize(30);
    EXPECT_TRUE(fonts.SetCurrentStyle(&style));
    EXPECT_EQ(fonts.CurrentFontFace(), face);
    EXPECT_EQ(provider->asked, c.asked);
    // Another style asking for the same face changes nothing.
    EXPECT_FALSE(fonts.SetCurrentStyle(&same));
    EXPECT_FALSE(fonts.SetCurrentStyle(&style, true));
    EXPECT_EQ(provider->asked.size(), c.asked.size());
    fonts.ForgetFaces();
    context.ForgetLookups();
    EXPECT_TRUE(fonts.SetCurrentStyle(&same));
    EXPECT_EQ(provider->asked.size(), 2 * c.asked.size());
  }
  // A style nothing serves leaves no current face.
  FontContext context;
  context.AddFontProvider(std::make_shared<FakeProvider>("CachedFontProvider", ""));
  PageTextFonts fonts(context);
  SimpleTextStyle style;
  style.SetFontFace(StringRef("Nobody Has This"));
  EXPECT_FALSE(fonts.SetCurrentStyle(&style));
  EXPECT_THROW(fonts.CurrentFontFace(), LayoutException);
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
  // A provider that joins later is asked: the failure was not kept.
  c.AddFontProvider(std::make_shared<FakeProvider>("Late", "Missing"));
  EXPECT_NE(c.GetFontFace(Request("Missing"), 768, 72), nullptr);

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
    const char* key;
    bool registered_bold;
  } cases[] = {
      {"Arial Bold", true, "Arial", "arial", true},
      {"Arial ExtraBold", true, "Arial ExtraBold", "arial extrabold", true},
      {"Arial Bold", false, "Arial Bold", "arial bold", false},
      {"ArialBold", true, "ArialBold", "arialbold", false},
      {"Arial", true, "Arial", "arial", true},
      {"ARIAL BOLD", true, "ARIAL", "arial", true},
      // The key folds beyond ASCII.
      {"ÉCOLE BOLD", true, "ÉCOLE", "école", true},
      {"Ωmega", false, "Ωmega", "ωmega", false},
  };
  for (const Case& c : cases) {
    const EmbeddedFontKeyName r = EmbeddedFontName(StringRef(c.name), c.bold);
    EXPECT_EQ(r.name, c.registered) << c.name;
    EXPECT_EQ(r.key, c.key) << c.name;
    EXPECT_EQ(r.bold, c.registered_bold) << c.name;
  }
  // A name that is not UTF-8 has no key: a sequence cut off at the end and
  // a broken one inside the name both throw.
  try {
    EmbeddedFontName(StringRef("Bad Bold\xC3"), true);
    ADD_FAILURE() << "no exception";
  } catch (const Common::Exception& e) {
    EXPECT_NE(std::string(e.what()).find("string not valid utf8"), std::string::npos) << e.what();
  }
  EXPECT_THROW(EmbeddedFontName(StringRef("Bad\xC3 Bold"), true), Common::Exception);
}

// The last web-font provider and the last box font library change places
// only when the web fonts come first.
TEST(FontContextTest, BoxFontLibraryGoesBeforeTheWebFonts) {
  struct Case {
    std::vector<std::string> chain;
    std::vector<std::string> after;
  };
  const Case cases[] = {
      {{"WebFontProvider", "X", "BoxFontLibrary"}, {"BoxFontLibrary", "X", "WebFontProvider"}},
      {{"BoxFontLibrary", "WebFontProvider"}, {"BoxFontLibrary", "WebFontProvider"}},
      {{"WebFontProvider", "BoxFontLibrary", "WebFontProvider", "BoxFontLibrary"},
       {"WebFontProvider", "BoxFontLibrary", "BoxFontLibrary", "WebFontProvider"}},
      {{"WebFontProvider", "X"}, {"WebFontProvider", "X"}},
  };
  for (const Case& c : cases) {
    FontContext context;
    std::vector<std::shared_ptr<FontSupport::iFontProvider>> run;
    for (const std::string& name : c.chain) run.push_back(std::make_shared<FakeProvider>(name, ""));
    context.AddFontProviders(run);
    context.PreferBoxFontLibrary();
    std::vector<std::string> names;
    for (const auto& p : context.Providers()) names.push_back(p->GetName().ToStdString());
    EXPECT_EQ(names, c.after);
    if (c.chain.size() == 4) EXPECT_EQ(context.Providers()[3], run[2]);  // the last web provider moved
  }
  // Once preferred, a web provider that joins later still comes after the
  // box fonts; before, it joins where it is put.
  for (const bool preferred : {false, true}) {
    FontContext context;
    context.AddFontProviders({std::make_shared<FakeProvider>("CachedFontProvider", ""),
                              std::make_shared<FakeProvider>("BoxFontLibrary", "")});
    if (preferred) context.PreferBoxFontLibrary();
    context.AddFontProvider(std::make_shared<FakeProvider>("WebFontProvider", ""));
    std::vector<std::string> names;
    for (const auto& p : context.Providers()) names.push_back(p->GetName().ToStdString());
    const std::vector<std::string> want =
        preferred ? std::vector<std::string>{"CachedFontProvider", "BoxFontLibrary", "WebFontProvider"}
                  : std::vector<std::string>{"CachedFontProvider", "WebFontProvider", "BoxFontLibrary"};
    EXPECT_EQ(names, want);
  }
}

// Layouts in one process share the face library, but each answers a family
// from its own embedded fonts: neither a machine face another layout found
// for the name nor another layout's embedded font of the same name stands in.
TEST(FontContextTest, EachLayoutsEmbeddedFontsAnswerForTheirFamily) {
  const std::shared_ptr<const std::string> sans = testing_support::DejaVuSansBytes();
  std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", std::ios::binary);
  auto serif = std::make_shared<const std::string>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (sans->empty() || serif->empty()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  struct Layout {
    explicit Layout(std::shared_ptr<const std::string> bytes) {
      if (bytes) fonts.RegisterEmbeddedFont(StringRef("Arial"), false, false, std::move(bytes));
      context.EnableGlyphOutput(&fonts);
    }
    std::string Family() {
      auto face = context.Fonts().GetFontFace(Request("Arial"), 12 * 64, 72);
      return face ? face->GetFamilyName() : std::string("(none)");
    }
    EmbeddedFontTable fonts;
    PaginationContext context{nullptr, nullptr, SimplePaginationOptions(), 0, nullptr};
  };
  // The machine's answer for the name comes first into the shared library.
  Layout machine(nullptr);
  const std::string machine_family = machine.Family();
  auto first = std::make_unique<Layout>(serif);
  auto second = std::make_unique<Layout>(sans);
  EXPECT_EQ(first->Family(), "DejaVu Serif");
  EXPECT_EQ(second->Family(), "DejaVu Sans");
  EXPECT_EQ(first->Family(), "DejaVu Serif");
  // A later layout with the other font, after the first has gone.
  first.reset();
  Layout third(serif);
  EXPECT_EQ(third.Family(), "DejaVu Serif");
  EXPECT_EQ(second->Family(), "DejaVu Sans");
  EXPECT_EQ(machine.Family(), machine_family);
}

// Two layouts alive at once, each with a packed font library of its own
// under the same entry name: each is answered from its own library. In a
// process of its own, since once an earlier test has started the library
// fontconfig's provider, which comes before the packed fonts, may answer
// the name with a face of the machine.
void EachLayoutsPackedFontsAnswerForTheirFamily() {
  auto read = [](const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::string sans = read("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  const std::string serif = read("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
  if (sans.empty() || serif.empty()) return;  // fonts-dejavu-core is not installed
  struct Layout {
    explicit Layout(const std::string& bytes) {
      SimplePaginationOptions options;
      if (!bytes.empty()) {
        testing_support::ChunkedArchiveWriter w;
        w.Add("Grub", bytes);
        archive = w.Build();
        options.SetPackedFontData(StringRef(archive.data(), static_cast<UInt32>(archive.size())));
      }
      context = std::make_unique<PaginationContext>(nullptr, nullptr, options, 0, nullptr);
      context->EnableGlyphOutput(&fonts);
    }
    std::string Family() {
      auto face = context->Fonts().GetFontFace(Request("Grub"), 12 * 64, 72);
      return face ? face->GetFamilyName() : std::string("(none)");
    }
    std::string Path() {
      auto face = context->Fonts().GetFontFace(Request("Grub"), 12 * 64, 72);
      return face ? face->GetFontData().GetPath().ToStdString() : std::string();
    }
    std::string archive;
    EmbeddedFontTable fonts;
    std::unique_ptr<PaginationContext> context;
  };
  auto first = std::make_unique<Layout>(serif);
  Layout second(sans);
  EXPECT_EQ(first->Family(), "DejaVu Serif");
  EXPECT_EQ(second.Family(), "DejaVu Sans");
  EXPECT_EQ(first->Family(), "DejaVu Serif");
  first.reset();
  Layout third(serif);
  EXPECT_EQ(third.Family(), "DejaVu Serif");
  EXPECT_EQ(second.Family(), "DejaVu Sans");
  // A layout without packed fonts is never handed another layout's.
  Layout none{std::string()};
  EXPECT_EQ(none.Path().rfind("packed:", 0), std::string::npos) << none.Path();
}

TEST(FontContextTest, EachLayoutsPackedFontsAnswerForTheirFamily) {
  if (!std::ifstream("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf") ||
      !std::ifstream("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
    GTEST_SKIP() << "fonts-dejavu-core is not installed";
  ZEL_EXPECT_IN_OWN_PROCESS(EachLayoutsPackedFontsAnswerForTheirFamily());
}

// A packed font library named by the path of its container file serves its
// families; a path naming no file fails when glyph output starts. In a
// process of its own, for the reason above.
void PackedFontsNamedByPathServeTheirFamilies() {
  std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", std::ios::binary);
  const std::string serif((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  testing_support::ChunkedArchiveWriter w;
  w.Add("Grub", serif);
  const std::string archive = w.Build();
  const std::string path = testing::TempDir() + "packed-fonts-by-path.bin";
  {
    std::ofstream out(path, std::ios::binary);
    out.write(archive.data(), static_cast<std::streamsize>(archive.size()));
  }
  EmbeddedFontTable fonts;
  SimplePaginationOptions options;
  options.SetPackedFontData(StringRef("stale"));
  options.SetPackedFontPath(StringRef(path));
  EXPECT_TRUE(options.GetPackedFontData().empty());
  PaginationContext context(nullptr, nullptr, options, 0, nullptr);
  context.EnableGlyphOutput(&fonts);
  auto face = context.Fonts().GetFontFace(Request("Grub"), 12 * 64, 72);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->GetFamilyName(), "DejaVu Serif");
  EXPECT_EQ(face->GetFontData().GetPath().ToStdString().rfind("packed:", 0), 0u);
  SimplePaginationOptions missing;
  missing.SetBoxFontPath(StringRef(path + ".missing"));
  PaginationContext broken(nullptr, nullptr, missing, 0, nullptr);
  EXPECT_ANY_THROW(broken.EnableGlyphOutput(&fonts));
  std::remove(path.c_str());
}

TEST(FontContextTest, PackedFontsNamedByPathServeTheirFamilies) {
  if (!std::ifstream("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"))
    GTEST_SKIP() << "fonts-dejavu-core is not installed";
  ZEL_EXPECT_IN_OWN_PROCESS(PackedFontsNamedByPathServeTheirFamilies());
}

// A style's own face: asked with the style's request (nearest weight,
// catch-all fonts left out, never monospace), at its size in 1/64 pt, with
// setting 720, and never from the box font library.
TEST(FontContextTest, AStylesFaceLeavesTheBoxFontsOut) {
  struct Recording : FakeProvider {
    Recording() : FakeProvider("X", "") {}
    std::shared_ptr<FT::FreeTypeFace> GetFace(const FontSupport::FontRequest& request, UInt32 size,
                                              UInt32 setting) override {
      asked_with = request;
      sizes.push_back(size);
      settings.push_back(setting);
      return FakeProvider::GetFace(request, size, setting);
    }
    FontSupport::FontRequest asked_with;
    std::vector<UInt32> sizes, settings;
  };
  FontContext c;
  auto recording = std::make_shared<Recording>();
  auto box = std::make_shared<FakeProvider>("BoxFontLibrary", "Arial");
  c.AddFontProviders({recording, box});
  c.SetBoxFontLibrary(box);
  SimpleTextStyle s;
  s.SetFontFace(StringRef("Arial")).SetFontSize(10.5);
  s.SetBold(true);
  EXPECT_EQ(c.FontFaceForStyle(s), nullptr);
  EXPECT_EQ(box->asked, 0);
  EXPECT_EQ(recording->sizes, std::vector<UInt32>{672});
  EXPECT_EQ(recording->settings, std::vector<UInt32>{FontContext::kStyleLookupSetting});
  EXPECT_EQ(recording->asked_with.GetFamilyName().ToStdString(), "Arial");
  EXPECT_TRUE(recording->asked_with.IsBold());
  EXPECT_FALSE(recording->asked_with.HasStyle(FontSupport::FontRequest::kMonospace));
  const UInt32 flags = FontSupport::FontRequest::kAllowNearestWeight | FontSupport::FontRequest::kExcludeCatchAll;
  EXPECT_EQ(recording->asked_with.GetFlags() & flags, flags);
  // A lookup that may use the box fonts still finds them.
  EXPECT_NE(c.GetFontFace(Request("Arial"), 672, 72), nullptr);
}

// Text runs are cut by what the style's own face covers: a symbol it sets
// stays in the run, one it lacks is cut out as symbol text.
TEST(FontContextTest, TextIsCutByWhatTheStylesFaceCovers) {
  const std::shared_ptr<const std::string> sans = testing_support::DejaVuSansBytes();
  if (sans->empty()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  EmbeddedFontTable fonts;
  fonts.RegisterEmbeddedFont(StringRef("Arial"), false, false, sans);
  PaginationContext context(nullptr, nullptr, SimplePaginationOptions(), 0, nullptr);
  SimpleTextStyle s;
  s.SetFontFace(StringRef("Arial")).SetFontSize(12);
  // Before glyph output there are no faces: symbols are cut out.
  EXPECT_EQ(context.FontCoverage(s), nullptr);
  context.EnableGlyphOutput(&fonts);
  auto face = context.Fonts().FontFaceForStyle(s);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->GetFamilyName(), "DejaVu Sans");
  const FontSupport::CodepointRangeSet* coverage = context.FontCoverage(s);
  ASSERT_NE(coverage, nullptr);
  // U+2192 is in DejaVu Sans, U+2B50 is not.
  const auto runs = SplitByFontCoverage(StringRef("a\xE2\x86\x92" "b \xE2\xAD\x90"), coverage);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].kind, 1u);
  EXPECT_EQ(runs[0].text.ToStdString(), "a\xE2\x86\x92" "b ");
  EXPECT_EQ(runs[1].kind, 2u);
}

// Text that no face at all can serve is an error, not text measured from
// its size and drawn as nothing; an empty text needs no face.
TEST(FontContextTest, TextWithoutAnyFaceIsAnError) {
  FontContext context;
  context.AddFontProvider(std::make_shared<FakeProvider>("CachedFontProvider", ""));
  PageTextFonts fonts(context);
  SimpleTextStyle style;
  style.SetFontFace(StringRef("Nobody Has This")).SetFontSize(10);
  std::vector<Int32> advances;
  fonts.MeasureCharacters(StringRef(""), &style, advances);
  EXPECT_TRUE(advances.empty());
  try {
    fonts.MeasureCharacters(StringRef("abc"), &style, advances);
    ADD_FAILURE() << "no exception";
  } catch (const LayoutException& e) {
    EXPECT_STREQ(e.GetMessage(), "Cannot load font, and cannot find any fallback fonts.");
  }
  // Asked for the current face, the same error; the font chain itself only
  // answers none.
  EXPECT_FALSE(fonts.SetCurrentStyle(&style));
  try {
    fonts.CurrentFontFace();
    ADD_FAILURE() << "no exception";
  } catch (const LayoutException& e) {
    EXPECT_STREQ(e.GetMessage(), "Cannot load font, and cannot find any fallback fonts.");
  }
  FontSupport::FontRequest request;
  request.SetFamilyName(StringRef("Nobody Has This"));
  EXPECT_EQ(context.GetFontFace(request, 640, 72), nullptr);
}

// A layout whose font matcher is the faces' own.
struct MatchingLayout : test::FakePaginationContext {
  using FakePaginationContext::FakePaginationContext;
  PageTextFonts* fonts = nullptr;
  Int32 ResolveFontRequest(const FontSupport::FontRequest& request, const void*, const iTextStyle& style,
                           const std::string& key) override {
    return fonts->MatchFontRequest(request, &style, key, nullptr);
  }
};

// A family nobody has is replaced by the first ranked family whose face
// sets every character the document draws in the style; when none does,
// by the first that has a face.
TEST(FontContextTest, AMissingFamilyTakesAFamilyThatSetsTheDocumentsCharacters) {
  const std::shared_ptr<const std::string> sans = testing_support::DejaVuSansBytes();
  std::ifstream in("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", std::ios::binary);
  auto cjk = std::make_shared<const std::string>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (sans->empty() || cjk->empty()) GTEST_SKIP() << "fonts-dejavu-core or fonts-wqy-microhei is not installed";
  EmbeddedFontTable embedded;
  embedded.RegisterEmbeddedFont(StringRef("Arial"), false, false, sans);
  embedded.RegisterEmbeddedFont(StringRef("Helvetica"), false, false, cjk);
  auto library = std::make_shared<FT::FreeTypeLibrary>();
  struct Case {
    const char* drawn;  // what the document draws in the style
    const char* family;
  } cases[] = {{"", "DejaVu Sans"}, {"abc", "DejaVu Sans"}, {"a\xE6\xB5\x81", "WenQuanYi Micro Hei"},
               {"\xF0\x9D\x84\x9E", "DejaVu Sans"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drawn);
    FrugalStyleManager styles;
    test::FakeFlowDocument doc;
    doc.SetStyleManager(&styles);
    MatchingLayout layout(&doc);
    iTextStyle& style = *styles.GetTextStyle(styles.CreateTextStyle().index);
    style.SetFontFace(StringRef("Zapf Fancy"));
    styles.RecordFontUsage(style, StringRef(c.drawn));
    FontContext context;
    context.AddFontProviders(BuildFontProviderList(library, embedded, FontLibrarySource(), FontLibrarySource()));
    PageTextFonts fonts(context);
    layout.fonts = &fonts;
    fonts.SetContext(&layout);
    auto font = fonts.FontFor(&style);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->face->GetFamilyName(), c.family);
  }
}

// Forced, a style whose face was chosen for the characters the document
// draws in it is matched again: characters drawn since then count.
TEST(FontContextTest, AForcedStyleIsMatchedAgainForTheCharactersDrawnSince) {
  const std::shared_ptr<const std::string> sans = testing_support::DejaVuSansBytes();
  std::ifstream in("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", std::ios::binary);
  auto cjk = std::make_shared<const std::string>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (sans->empty() || cjk->empty()) GTEST_SKIP() << "fonts-dejavu-core or fonts-wqy-microhei is not installed";
  EmbeddedFontTable embedded;
  embedded.RegisterEmbeddedFont(StringRef("Arial"), false, false, sans);
  embedded.RegisterEmbeddedFont(StringRef("Helvetica"), false, false, cjk);
  auto library = std::make_shared<FT::FreeTypeLibrary>();
  FrugalStyleManager styles;
  test::FakeFlowDocument doc;
  doc.SetStyleManager(&styles);
  MatchingLayout layout(&doc);
  iTextStyle& style = *styles.GetTextStyle(styles.CreateTextStyle().index);
  style.SetFontFace(StringRef("Zapf Fancy"));
  styles.RecordFontUsage(style, StringRef("a"));
  FontContext context;
  context.AddFontProviders(BuildFontProviderList(library, embedded, FontLibrarySource(), FontLibrarySource()));
  PageTextFonts fonts(context);
  layout.fonts = &fonts;
  fonts.SetContext(&layout);
  ASSERT_TRUE(fonts.SetCurrentStyle(&style));
  EXPECT_EQ(fonts.CurrentFontFace()->GetFamilyName(), "DejaVu Sans");
  styles.RecordFontUsage(style, StringRef("\xE6\xB5\x81"));
  // Not forced, the choice holds.
  EXPECT_FALSE(fonts.SetCurrentStyle(&style));
  EXPECT_EQ(fonts.CurrentFontFace()->GetFamilyName(), "DejaVu Sans");
  EXPECT_TRUE(fonts.SetCurrentStyle(&style, true));
  EXPECT_EQ(fonts.CurrentFontFace()->GetFamilyName(), "WenQuanYi Micro Hei");
  EXPECT_EQ(fonts.FaceCount(), 1u);
}

// The matcher finds a face once per request and font key; characters the
// pagination collected under the key choose among the stand-in families.
TEST(FontContextTest, TheMatcherChoosesOncePerRequestAndKeyForTheCharactersDrawn) {
  const std::shared_ptr<const std::string> sans = testing_support::DejaVuSansBytes();
  std::ifstream in("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", std::ios::binary);
  auto cjk = std::make_shared<const std::string>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (sans->empty() || cjk->empty()) GTEST_SKIP() << "fonts-dejavu-core or fonts-wqy-microhei is not installed";
  EmbeddedFontTable embedded;
  embedded.RegisterEmbeddedFont(StringRef("Arial"), false, false, sans);
  embedded.RegisterEmbeddedFont(StringRef("Helvetica"), false, false, cjk);
  auto library = std::make_shared<FT::FreeTypeLibrary>();
  FontContext context;
  context.AddFontProviders(BuildFontProviderList(library, embedded, FontLibrarySource(), FontLibrarySource()));
  PageTextFonts fonts(context);
  SimpleTextStyle style;
  style.SetFontFace(StringRef("Zapf Fancy"));
  const FontSupport::FontRequest request = BuildFontRequest(style);
  FontSupport::CodepointRangeSet drawn;
  drawn.AddText(StringRef("a\xE6\xB5\x81"));
  struct Case {
    const char* key;
    const FontSupport::CodepointRangeSet* drawn;
    const char* family;
    UInt32 faces;  // after the call
  } cases[] = {{"Zapf Fancy", nullptr, "DejaVu Sans", 1},
               {"Zapf Fancy", &drawn, "DejaVu Sans", 1},  // found before under this key
               {"Zapf Fancy_SYM", &drawn, "WenQuanYi Micro Hei", 2}};
  Int32 first = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const Int32 index = fonts.MatchFontRequest(request, &style, c.key, c.drawn);
    ASSERT_GE(index, 0);
    if (first < 0) first = index;
    if (c.faces == 1) EXPECT_EQ(index, first);
    ASSERT_NE(fonts.FaceAt(index), nullptr);
    EXPECT_EQ(fonts.FaceAt(index)->GetFamilyName(), c.family);
    EXPECT_EQ(fonts.FaceCount(), c.faces);
  }
  // Forgotten faces start a new generation of indexes.
  const UInt32 generation = fonts.Generation();
  fonts.ForgetFaces();
  EXPECT_NE(fonts.Generation(), generation);
  EXPECT_EQ(fonts.FaceAt(first), nullptr);
}

// Mathematical text in a symbol face keeps its letters (the face addresses
// its glyphs by them) and is drawn in the style's weight and slant; in a
// text face it takes the math alphabets and no weight of its own.
TEST(FontContextTest, MathTextInASymbolFaceKeepsItsLettersAndItsWeight) {
  std::ifstream in(test::TestFontPath("symbol-wingdings.ttf"), std::ios::binary);
  auto symbol = std::make_shared<const std::string>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  const std::shared_ptr<const std::string> sans = testing_support::DejaVuSansBytes();
  if (symbol->empty() || sans->empty()) GTEST_SKIP() << "test fonts missing";
  EmbeddedFontTable embedded;
  embedded.RegisterEmbeddedFont(StringRef("Wingdings"), false, false, symbol);
  embedded.RegisterEmbeddedFont(StringRef("Arial"), false, false, sans);
  auto library = std::make_shared<FT::FreeTypeLibrary>();
  struct Case {
    const char* family;
    UInt32 first_code;
    bool bold_request;
  } cases[] = {{"Wingdings", 'A', true}, {"Arial", 0x1D5D4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    FontContext context;
    context.AddFontProviders(BuildFontProviderList(library, embedded, FontLibrarySource(), FontLibrarySource()));
    PageTextFonts fonts(context);
    SimpleTextStyle style;
    style.SetFontFace(StringRef(c.family));
    style.SetTextClass(4);
    style.SetBold(true);
    std::vector<PageTextFonts::ShapedPiece> pieces;
    fonts.ShapeRuns(StringRef("A"), &style, pieces);
    ASSERT_FALSE(pieces.empty());
    ASSERT_FALSE(pieces[0].glyphs.empty());
    EXPECT_EQ(pieces[0].glyphs[0].code, c.first_code);
    EXPECT_EQ(pieces[0].font->description.request.IsBold(), c.bold_request);
  }
}

// On the road a style's face comes through the request of its font key, the
// pagination's font cache and its matcher; the characters the document
// draws, tab leaders included, are collected once per document change.
TEST(FontContextTest, PaginationResolvesStylesThroughItsFontCacheAndMatcher) {
  flow_test::FlowDoc t;
  std::vector<iTextStyle*> styles;
  for (int i = 0; i < 120; ++i) {
    SimpleParagraph* p = AddParagraph(*t.Body(), kInsertAtPosition, PositionRef(-1));
    if (i == 0) {
      Tab tab;
      tab.SetFillString("~");
      tab.SetPosition(800);
      t.doc.GetStyleManager()->GetParagraphStyle(p->ParagraphStyleLink().index)->AddTabStop(tab);
    }
    iTextRun* run = p->AppendText(StringRef(i == 0 ? "lead\tin" : "words set in a family the machine lacks"));
    styles.push_back(t.doc.GetStyleManager()->GetTextStyle(run->TextStyleLink().index));
    styles.back()->SetFontFace(StringRef("Zapf Fancy Nowhere"));
  }
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  p->EnableGlyphOutput();
  ASSERT_TRUE(p->PaginateNextPage());
  ASSERT_TRUE(p->PaginateNextPage());
  PaginationContext& layout = p->Context();
  PageTextFonts* fonts = layout.TextFonts();
  const iTextStyle& style = *styles.front();
  if (fonts->FontFor(&style) == nullptr) GTEST_SKIP() << "no face on this machine";
  EXPECT_EQ(layout.FontUsage().Walks(), 1u);
  const std::string key = StyleFontKey(style, false);
  EXPECT_NE(layout.FontCacheHint(key), nullptr);
  const Int32 index = layout.MatchFont(style);
  ASSERT_GE(index, 0);
  EXPECT_EQ(fonts->FaceAt(index), fonts->FontFor(&style)->face);
  if (layout.FontCoverage(style) == nullptr) {
    // No face of the family itself: every character is the stand-in's.
    const FontUsageEntry* entry = layout.FontUsage().Find(key);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->codes.CoversText(StringRef("~wordslead")));
  }
  // A change of the document is collected at the next lookup.
  AddParagraph(*t.Body(), kInsertAtPosition, PositionRef(-1))->AppendText(StringRef("more"));
  ASSERT_TRUE(p->PaginateNextPage());
  EXPECT_FALSE(layout.RefreshFontUsage());
  EXPECT_EQ(layout.FontUsage().Walks(), 2u);
}

// A font the document embeds while it is being paginated serves the pages
// that follow: each page starts by comparing the document's change counter,
// and text that stood in another family is looked up again.
TEST(FontContextTest, AFontEmbeddedBetweenPagesServesTheNextPages) {
  std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", std::ios::binary);
  auto serif = std::make_shared<const std::string>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (serif->empty()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  flow_test::FlowDoc t;
  iTextStyle* style = nullptr;
  for (int i = 0; i < 120; ++i) {
    SimpleParagraph* p = AddParagraph(*t.Body(), kInsertAtPosition, PositionRef(-1));
    iTextRun* run = p->AppendText(StringRef("words set in a family the machine does not have"));
    style = t.doc.GetStyleManager()->GetTextStyle(run->TextStyleLink().index);
    style->SetFontFace(StringRef("Late Serif Family"));
  }
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  p->EnableGlyphOutput();
  PageTextFonts* fonts = p->Context().TextFonts();
  ASSERT_TRUE(p->PaginateNextPage());
  auto before = fonts->FontFor(style);
  if (before == nullptr) GTEST_SKIP() << "no stand-in face on this machine";
  EXPECT_NE(before->face->GetFamilyName(), "DejaVu Serif");
  t.doc.RegisterEmbeddedFont(StringRef("Late Serif Family"), false, false, serif);
  // Until the next page the choice holds.
  EXPECT_EQ(fonts->FontFor(style)->face, before->face);
  ASSERT_TRUE(p->PaginateNextPage());
  ASSERT_NE(fonts->FontFor(style), nullptr);
  EXPECT_EQ(fonts->FontFor(style)->face->GetFamilyName(), "DejaVu Serif");
}

}  // namespace
}  // namespace Layout
}  // namespace zel
