// Font substitution: how fonts without program are substituted (standard
// font, registered file, chain), the order of the chain's back-ends, the
// Latin companion, widths and descriptors of substitutes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "Common/AlignedBuffer.h"
#include "Common/Exception.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/iFontProvider.h"
#include "FontSupport/WebFontProvider.h"
#include "PDF/Font.h"
#include "PDF/Font/CascadingFontSubst.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Font/FontNames.h"
#include "PDF/Font/FontSubstPlugins.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDocImpl.h"
#include "FontTestDocs.h"
#include "support/TempDir.h"

namespace zel {
namespace PDF {
namespace {

using fonttest::MakeFontDoc;
using Kind = FontImpl::SubstKind;
// Expected loaded kind for the rows of Base14BackendFamilies that find nothing. Zero cannot stand
// for "none" there, because 0 is a real kind in that table.
constexpr Int32 kNoLoad = Fnt::kNoStandardKind;

// Serves one face file for every request whose code points it covers.
class FileProvider : public FontSupport::iFontProvider {
 public:
  // An unreadable file ends the constructor early and leaves m_face null. Tests use this in two
  // ways: to skip through HasFace() when a system font is not installed, and, with a path that
  // does not exist, to get a provider that refuses every request.
  explicit FileProvider(const std::string& path) {
    const std::string bytes = fonttest::ReadFile(path);
    if (bytes.empty()) return;
    // The face receives this buffer as a shared pointer, so the font bytes can live on after the
    // constructor's local string is gone.
    auto buf = std::make_shared<AlignedBuffer>();
    buf->Allocate(static_cast<UInt32>(bytes.size()));
    std::memcpy(buf->Data(), bytes.data(), bytes.size());
    auto lib = FT::FreeTypeLibrary::GetInstance();
    // The library is one instance for the whole process. It is created here just when no earlier
    // test has done so, and then fetched again.
    if (!lib) {
      FT::FreeTypeLibrary::CreateInstance(UString(), nullptr);
      lib = FT::FreeTypeLibrary::GetInstance();
    }
    // GetFace hands out this one face whatever size is asked for, so the values must agree with
    // what the chain requests. TestingProviderReplacesInstalledAndWebFonts checks that through
    // last_size and last_res.
    m_face = std::make_shared<FT::FreeTypeFace>(lib.get(), buf, FT::FreeTypeFace::SizeAndResolution{64000, 72});
  }
  // Counts and records the request before deciding on it, so a refused request shows up in calls
  // as well.
  std::shared_ptr<FT::FreeTypeFace> GetFace(const FontSupport::FontRequest& r, UInt32 size, UInt32 res) override {
    ++calls;
    last_size = size;
    last_res = res;
    // A request without code points is served by any face. Otherwise one code point missing from
    // the face refuses the whole request: asking DejaVu Sans for U+4E2D gives null, which is how
    // TwoFaceProvider gets to its second file.
    if (!m_face || (!r.GetCoverage().Empty() && !m_face->CoversAll(r.GetCoverage()))) return {};
    return m_face;
  }
  StringRef GetName() const override { return "FileProvider"; }
  bool HasFace() const { return m_face != nullptr; }
  // Lets ProviderBackendExactSearch tell a search that was answered without the provider from one
  // that asked it and was refused.
  int calls = 0;
  UInt32 last_size = 0, last_res = 0;

 private:
  // Null when the file could not be read; GetFace and HasFace both rely on that.
  std::shared_ptr<FT::FreeTypeFace> m_face;
};

// Installs a testing provider for one test.
struct TestingProviderScope {
  // The provider is a global setting, and the destructor resets it to null, not to an earlier one,
  // so scopes must not be nested. Tests declare the scope before their document and font, which
  // are therefore destroyed while the provider is still installed.
  explicit TestingProviderScope(std::shared_ptr<FontSupport::iFontProvider> p) { SetTestingFontProvider(std::move(p)); }
  ~TestingProviderScope() { SetTestingFontProvider(nullptr); }
};

// Both names are pasted behind a slash as they are, so they must already be valid PDF names; a
// subset tag or a style suffix, as in "ABCDEF+Verdana,Bold", passes. `extra` is raw dictionary
// text placed before the closing brackets.
std::string FontDict(const char* subtype, const char* base_font, const std::string& extra = "") {
  return std::string("<< /Type /Font /Subtype /") + subtype + " /BaseFont /" + base_font + " " + extra + " >>";
}

// Draws one glyph per font and then reads which kind of substitute was settled on. The drawing's
// own result is ignored, because a font that ends at the chain may find no face on the machine
// running the test.
TEST(FontSubst, StandardFontsWithTheirGlyphsUseTheBuiltInProgram) {
  struct Case {
    const char* subtype;
    const char* base_font;
    const char* extra;
    Kind kind;
  };
  // A standard font is kept when it has a glyph for the names in the encoding. One missing name
  // sends the whole font to the chain, even when another code is drawn: with /uni4E2D at code 200,
  // drawing 'A' from Helvetica still gives e_chain. Symbol is exempt from the check.
  const Case cases[] = {
      {"Type1", "Helvetica", "", Kind::e_standard},
      {"Type1", "Helvetica", "/Encoding << /Differences [65 /uni4E2D] >>", Kind::e_chain},
      {"Type1", "Symbol", "/Encoding << /Differences [65 /uni4E2D] >>", Kind::e_standard},  // no glyph check
      {"TrueType", "Arial,Bold", "", Kind::e_standard},
      {"Type1", "NoSuchFont", "", Kind::e_chain},
      // Encodings one name apart, at other codes and in other standard
      // fonts: each font's own names decide.
      {"Type1", "Helvetica", "/Encoding << /Differences [200 /uni4E2D] >>", Kind::e_chain},
      {"Type1", "Helvetica", "/Encoding << /Differences [200 /A] >>", Kind::e_standard},
      // Names that begin with one another are different encodings.
      {"Type1", "Helvetica", "/Encoding << /Differences [200 /Ab] >>", Kind::e_chain},
      {"Type1", "Helvetica", "/Encoding << /Differences [200 /AE] >>", Kind::e_standard},
      {"Type1", "Helvetica", "/Encoding << /Differences [200 /AEb] >>", Kind::e_chain},
      {"Type1", "Helvetica", "/Encoding /WinAnsiEncoding", Kind::e_standard},
      {"Type1", "Helvetica", "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [200 /uni4E2D] >>",
       Kind::e_chain},
      {"Type1", "Courier", "/Encoding << /Differences [200 /uni4E2D] >>", Kind::e_chain},
      {"Type1", "Courier", "/Encoding << /Differences [200 /A] >>", Kind::e_standard},
      {"Type1", "Times-Roman", "/Encoding << /Differences [32 /space /A] >>", Kind::e_standard},
      {"Type1", "Times-Roman", "/Encoding << /Differences [32 /space /uni4E2D] >>", Kind::e_chain},
  };
  // Twice over: the second time every encoding has been seen before.
  for (int pass = 0; pass < 2; ++pass) {
    // Every row builds a new document in both passes, so whatever the second pass finds remembered
    // must be kept outside the document. An encoding remembered under too coarse a key would show
    // as a wrong kind in one of the near-identical rows.
    for (const Case& c : cases) {
      auto doc = MakeFontDoc({{3, FontDict(c.subtype, c.base_font, c.extra)}});
      Font f(doc->GetObj(3));
      std::vector<Byte> ops;
      std::vector<double> pts;
      f.GetGlyphPath('A', ops, pts);
      EXPECT_EQ(f.GetImpl()->GetSubstKind(), c.kind) << c.base_font << c.extra << " pass " << pass;
    }
  }
}

// Follows one standard substitute through drawing, descriptor, widths and name, which must all
// speak of the same font, Helvetica-Bold.
TEST(FontSubst, StandardSubstituteDrawsAndDescribes) {
  auto doc = MakeFontDoc({{3, FontDict("Type1", "Helvetica-Bold")}});
  Font f(doc->GetObj(3));
  std::vector<Byte> ops;
  std::vector<double> pts;
  ASSERT_TRUE(f.GetGlyphPath('A', ops, pts));
  EXPECT_FALSE(ops.empty());
  FontImpl& impl = *f.GetImpl();
  EXPECT_EQ(impl.GetSubstKind(), Kind::e_standard);
  // The standard kind serves the descriptor and the widths.
  SDF::Obj* d = impl.InitSubstFontDescriptor();
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->FindObj("FontName")->GetName(), "Helvetica-Bold");
  // 4 is the Symbolic bit of the PDF font flags.
  EXPECT_EQ(d->FindObj("Flags")->GetNumber(), 4);
  EXPECT_EQ(d->FindObj("AvgWidth")->GetNumber(), 667);  // X of Helvetica-Bold
  EXPECT_EQ(d->FindObj("StemV")->GetNumber(), 278);     // l
  EXPECT_EQ(impl.GetSubstGlyphWidth('W'), 944);
  // A code point outside the standard font is answered with the default of 1000 units, one em, not
  // with zero.
  EXPECT_EQ(impl.GetSubstGlyphWidth(0x4E2D), 1000);
  EXPECT_EQ(impl.GetSubstFontName(), "Helvetica-Bold");
}

// Without a face the chain must still answer: 1000 for a width and an empty string for a name.
TEST(FontSubst, ChainWithoutAnyFaceAnswersDefaults) {
  // Removes a provider that would otherwise take the place of the installed and web fonts in the
  // chain built below.
  SetTestingFontProvider(nullptr);
    // A TrueType font without descriptor is measured as Helvetica; this one has one.
  auto doc = MakeFontDoc({{3, FontDict("TrueType", "Verdana", "/FirstChar 65 /LastChar 65 /Widths [1234] /FontDescriptor 4 0 R")},
                          {4, "<< /Type /FontDescriptor /FontName /Verdana /Flags 32 >>"}});
  Font f(doc->GetObj(3));
  FontImpl& impl = *f.GetImpl();
  // Asking for a width makes the font choose its substitute, so the chain can be inspected
  // afterwards.
  EXPECT_EQ(impl.GetSubstGlyphWidth('A'), 1000);
  EXPECT_EQ(impl.GetSubstKind(), Kind::e_chain);
  // The cast gives null for any other kind of substitute, hence the ASSERT before the pointer is
  // used.
  auto* chain = dynamic_cast<CascadingFontSubst*>(impl.GetSubstitute());
  ASSERT_NE(chain, nullptr);
  EXPECT_STREQ(chain->GetBackend(0)->GetClassName(), "FontSubstBase14");
  // With installed fonts the chain may well find a face, so the empty result is asserted just for
  // machines where that back-end cannot be used.
  if (!InstalledFontsUsable()) {
    EXPECT_EQ(chain->GetCurrent(), nullptr);
    EXPECT_EQ(impl.GetSubstFontName(), "");
  }
  // 1234 differs from the 1000 the substitute reports, so the two sources of a width cannot be
  // mistaken for each other.
  EXPECT_EQ(f.GetWidth('A'), 1234);  // the font's own widths stay
}

TEST(FontSubst, DescriptorStaysWhenTheChainHasNoFace) {
  // A provider without any face: neither back-end finds one for Verdana.
  TestingProviderScope scope(std::make_shared<FileProvider>("/nonexistent/font.ttf"));
  auto doc = MakeFontDoc({{3, FontDict("TrueType", "Verdana", "/FontDescriptor 4 0 R")},
                          {4, "<< /Type /FontDescriptor /FontName /Verdana /Flags 32 /Ascent 800 >>"}});
  Font f(doc->GetObj(3));
  FontImpl& impl = *f.GetImpl();
  // Runs the search, which fails, before the descriptor is asked for. The ASSERT on GetCurrent()
  // below makes sure that the descriptor is tested in exactly this state.
  EXPECT_EQ(impl.GetSubstGlyphWidth('A'), 1000);
  auto* chain = dynamic_cast<CascadingFontSubst*>(impl.GetSubstitute());
  ASSERT_NE(chain, nullptr);
  ASSERT_EQ(chain->GetCurrent(), nullptr);
  // The chain cannot describe the font; its own descriptor is kept.
  SDF::Obj* d = impl.InitSubstFontDescriptor();
  ASSERT_NE(d, nullptr);
  // Compares pointers: the result must be object 4 itself, not a copy with the same entries.
  EXPECT_EQ(d, doc->GetObj(4));
  EXPECT_EQ(impl.GetDescriptor(), doc->GetObj(4));
}

// Runs a font that has neither widths nor a descriptor through the whole chain, with the provider
// as the one source of a face beside the standard fonts.
TEST(FontSubst, TestingProviderReplacesInstalledAndWebFonts) {
  auto provider = std::make_shared<FileProvider>(fonttest::kDejaVuSans);
  if (!provider->HasFace()) GTEST_SKIP() << "DejaVu Sans not installed";
  TestingProviderScope scope(provider);
  auto doc = MakeFontDoc({{3, FontDict("Type1", "ABCDEF+Verdana,Bold")}});
  // Both counts are taken before the Font is made, so a change caused by its construction would be
  // noticed as well.
  const UInt32 size = doc->XRefSize();
  const UInt32 modified = doc->GetImpl().GetXRef().GetModifiedCount();
  Font f(doc->GetObj(3));
  FontImpl& impl = *f.GetImpl();
  // No Widths: the substitute measured every code.
  EXPECT_NEAR(f.GetWidth('A'), 684, 1);
  EXPECT_NEAR(f.GetWidth('i'), 278, 1);
  EXPECT_EQ(impl.GetSubstKind(), Kind::e_chain);
  auto* chain = dynamic_cast<CascadingFontSubst*>(impl.GetSubstitute());
  ASSERT_NE(chain, nullptr);
  // The provider takes one place for both the installed and the web fonts, so the chain is the
  // standard fonts followed by the provider.
  ASSERT_EQ(chain->GetBackendCount(), 2u);
  EXPECT_STREQ(chain->GetBackend(0)->GetClassName(), "FontSubstBase14");
  EXPECT_STREQ(chain->GetBackend(1)->GetClassName(), "TestingFontSubst");
  // The standard back-end has no match for the Verdana family, as Base14BackendFamilies shows, so
  // the search ends at the second one.
  EXPECT_EQ(chain->GetCurrent(), chain->GetBackend(1));
  ASSERT_NE(chain->GetLatinCompanion(), nullptr);
  EXPECT_STREQ(chain->GetLatinCompanion()->GetClassName(), "FontSubstFreetypeAdaptor");
  EXPECT_EQ(impl.GetSubstFontName(), "DejaVuSans");
  EXPECT_EQ(provider->last_size, 64000u);
  EXPECT_EQ(provider->last_res, 72u);
  // The font had no descriptor: the substitute's describes it.
  SDF::Obj* d = impl.GetDescriptor();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(doc->GetObj(3)->FindObj("FontDescriptor"), nullptr);
  // It is the document's stand-in: nothing was added to the document and
  // nothing a save would write changed.
  EXPECT_TRUE(d->IsIndirect());
  // A number at or past the old table size cannot clash with an object the document really has.
  EXPECT_GE(d->GetObjNum(), size);
  EXPECT_NE(d->FindObj("FontBBox"), nullptr);
  EXPECT_EQ(doc->XRefSize(), size);
  EXPECT_EQ(doc->GetImpl().GetXRef().GetModifiedCount(), modified);
  std::vector<Byte> ops;
  std::vector<double> pts;
  EXPECT_TRUE(f.GetGlyphPath('A', ops, pts));
  EXPECT_FALSE(pts.empty());
  EXPECT_NE(f.GetSubstFontData(), nullptr);
}

// The four codes form two pairs, small and capital eacute, then the composed and the direct IJ.
// Equal Widths rule out the widths as a reason for different paths within a pair.
TEST(FontSubst, SubstituteDrawsCapitalsAndComposedLigatures) {
  auto provider = std::make_shared<FileProvider>(fonttest::kDejaVuSans);
  if (!provider->HasFace()) GTEST_SKIP() << "DejaVu Sans not installed";
  TestingProviderScope scope(provider);
  // Codes 65..68: eacute, Eacute, the ligature name I_J, the glyph IJ (U+0132).
  const std::string extra =
      "/Encoding << /Differences [65 /eacute /Eacute /I_J /IJ] >> /FirstChar 65 /LastChar 68 "
      "/Widths [700 700 700 700] /FontDescriptor 4 0 R";
  struct Case {
    int flags;
    bool capitals;
  };
  // 32 is the Nonsymbolic flag and 0x10000 the AllCap flag of a PDF font descriptor. With 32 alone
  // the two eacute paths must differ; with both flags they must be equal.
  for (const Case c : {Case{32, false}, Case{32 | 0x10000, true}}) {
    auto doc = MakeFontDoc({{3, FontDict("Type1", "Verdana", extra)},
                            {4, "<< /Type /FontDescriptor /FontName /Verdana /Flags " + std::to_string(c.flags) + " >>"}});
    Font f(doc->GetObj(3));
    std::vector<Byte> ops[4];
    std::vector<double> pts[4];
    // Index i stands for code 65 + i: 0 is eacute, 1 Eacute, 2 I_J and 3 IJ.
    for (UInt32 i = 0; i < 4; ++i) ASSERT_TRUE(f.GetGlyphPath(65 + i, ops[i], pts[i])) << i;
    EXPECT_EQ(f.GetImpl()->GetSubstKind(), Kind::e_chain);
    // An all-capitals font draws the capital of every letter, also beyond ASCII.
    EXPECT_EQ(pts[0] == pts[1], c.capitals) << c.flags;
    // A name that decomposes into several letters draws the ligature they form.
    EXPECT_EQ(pts[2], pts[3]);
  }
}

TEST(FontSubst, Base14BackendFamilies) {
  struct Case {
    const char* family;
    std::vector<UInt32> list;
    bool exact;
    bool found;
    Int32 loaded;
  };
  // A loose search accepts related families (Georgia gives kind 0, the one of Times Roman), while
  // an exact one refuses "Times Roman" itself. The listed code points must be covered too: Arial
  // is found for A and the euro sign but not for U+4E2D. A failed search must leave nothing
  // loaded.
  const Case cases[] = {
      {"Times Roman", {}, false, true, 0},
      {"Times Roman", {}, true, false, kNoLoad},
      {"Georgia", {0x41}, false, true, 0},
      {"Consolas", {0x41}, false, false, kNoLoad},
      {"Arial", {0x4E2D}, false, false, kNoLoad},
      {"Arial", {0x41, 0x20AC}, false, true, 4},
      {"Courier New", {}, false, true, 8},
      {"Verdana", {}, false, false, kNoLoad},
  };
  for (const Case& c : cases) {
    FontSupport::FontRequest r;
    r.SetFamilyName(StringRef(c.family));
    // A new back-end for each row, so GetLoadedKind() reports this search and not one before it.
    FontSubstBase14 b(r, nullptr);
    EXPECT_EQ(b.FindSubstitute(c.list, c.exact), c.found) << c.family;
    EXPECT_EQ(b.GetLoadedKind(), c.loaded) << c.family;
  }
  FontSupport::FontRequest r;
  r.SetFamilyName(StringRef("Unknown"));
  r.SetWeight(FontSupport::FontRequest::kItalic);
  FontSubstBase14 none(r, nullptr);
  // The name can be asked for without any search: an unknown family falls back to Helvetica, and
  // the italic request picks the oblique variant.
  EXPECT_EQ(none.GetSubstFontName(), "Helvetica-Oblique");
}

TEST(FontSubst, ProviderBackendExactSearch) {
  auto provider = std::make_shared<FileProvider>(fonttest::kDejaVuSans);
  if (!provider->HasFace()) GTEST_SKIP() << "DejaVu Sans not installed";
  TestingProviderScope scope(provider);
  FontSupport::FontRequest arial;
  arial.SetFamilyName(StringRef("Arial"));
  // The back-end is used directly, without a chain around it, so its own answers to exact and
  // loose searches can be seen.
  TestingFontSubst t(arial, nullptr);
  EXPECT_EQ(t.GetSubstFontName(), "None");
  // FileProvider pays no attention to the family and would hand over its face, so the refusal has
  // to come from the back-end comparing the names.
  EXPECT_FALSE(t.FindSubstitute({}, true));  // DejaVu Sans is no Arial
  EXPECT_EQ(t.GetFace(), nullptr);
  EXPECT_TRUE(t.FindSubstitute({}, false));
  // Taken after the successful search. An unchanged count below proves that the next search ended
  // inside the back-end.
  const int calls = provider->calls;
  EXPECT_FALSE(t.FindSubstitute({}, true));  // holds a face: the provider is not asked
  EXPECT_EQ(provider->calls, calls);
  FontSupport::FontRequest dejavu;
  dejavu.SetFamilyName(StringRef("DejaVu Sans"));
  // A separate back-end is needed, because `t` already holds a face and answers an exact search
  // with false.
  TestingFontSubst exact(dejavu, nullptr);
  EXPECT_TRUE(exact.FindSubstitute({}, true));
  Int32 w = 0;
  EXPECT_TRUE(exact.GetGlyphWidth('A', false, w));
  EXPECT_NEAR(w, 684, 1);
}

// The chain gets an empty request and no back-ends, which leaves its bookkeeping to be tested
// alone: which code points it records and which events set the retry flag.
TEST(FontSubst, ChainRecordsAndEvents) {
  FontSupport::FontRequest r;
  CascadingFontSubst chain(r, nullptr);
  // 7 is a marker. It shows whether a call wrote the width or left it alone.
  Int32 w = 7;
  // A control code such as 10 gets the default width at once and is not recorded as wanted.
  EXPECT_FALSE(chain.GetGlyphWidth(10, false, w));
  EXPECT_EQ(w, 1000);
  EXPECT_TRUE(chain.GetRequestedList().empty());
  w = 7;
  EXPECT_FALSE(chain.GetGlyphWidth('A', false, w));
  EXPECT_FALSE(chain.GetGlyphWidth('A', false, w));
  EXPECT_EQ(w, 7);  // no back-end: the width stays
  // 'A' was asked for twice but is listed once.
  EXPECT_EQ(chain.GetRequestedList(), std::vector<UInt32>({'A'}));
  EXPECT_FALSE(chain.OnEvent("download finished"));
  EXPECT_FALSE(chain.RetryPending());
  // The text of the event decides: "download finished" was turned down above, and this one sets
  // the flag that the next AddCodepoints takes.
  EXPECT_TRUE(chain.OnEvent("web font download done"));
  EXPECT_TRUE(chain.RetryPending());
  const UInt32 cps[] = {0x4E2D};
  EXPECT_FALSE(chain.AddCodepoints(cps));  // takes the flag, finds no back-end
  EXPECT_FALSE(chain.RetryPending());
  EXPECT_EQ(chain.GetSubstFontName(), "");
}

// Makes the process library's web-font provider anew for one test, the
// library's own kind over a local folder whose index lists a font that
// is not there.
struct WebFontsScope {
  WebFontsScope() {
    lib = FT::FreeTypeLibrary::GetInstance();
    if (!lib) {
      FT::FreeTypeLibrary::CreateInstance(UString(), nullptr);
      lib = FT::FreeTypeLibrary::GetInstance();
    }
    // Read before the folder is changed, so the destructor can put it back.
    kept_folder = lib->GetFontCacheFolder();
    // Must come before the provider is requested below, so that the one made anew is of the
    // library's own kind. The chain test casts it to WebFontProvider.
    FontSupport::WebFontProvider::Register();
    // A new cache folder drops the provider; the next request makes one.
    lib->SetFontCacheFolder(UString(StringRef(fonts.Path() + "/cache")));
    // The index is on disk before the root URL points at the folder, so the provider finds it
    // whenever it reads it.
    fonts.Write("fonts.json", R"({"fonts":[{"css":"Missing.css"}]})");
    lib->GetWebFontProvider()->SetRootURL("file://" + fonts.Path() + "/");
  }
  // The hooks go back first. Changing the folder then drops the test's provider, and the next one
  // is made with the restored hooks. The temporary folder still exists during both steps, since
  // members are destroyed after this body.
  ~WebFontsScope() {
    FontSupport::SetWebFontHooks(kept_hooks);
    lib->SetFontCacheFolder(kept_folder);
  }
  testing_support::TempDir fonts;
  std::shared_ptr<FT::FreeTypeLibrary> lib;
  // Initialised before the constructor body runs, so it holds the hooks that were in force before
  // Register() replaced them.
  const FontSupport::WebFontHooks kept_hooks = FontSupport::GetWebFontHooks();
  UString kept_folder;
};

TEST(FontSubst, ChainHearsOfWebFontDownloads) {
  // A testing provider would take the place of the web fonts, and the chain would have no
  // FontSubstWeb back-end to listen with.
  SetTestingFontProvider(nullptr);
  WebFontsScope scope;
  auto provider = scope.lib->GetWebFontProvider();
  ASSERT_TRUE(provider && provider->HasFonts());
  auto* source = dynamic_cast<FontSupport::WebFontProvider*>(provider.get());
  ASSERT_NE(source, nullptr);
  {
    auto doc = MakeFontDoc({{3, FontDict("Type1", "NoSuchFont")}});
    Font f(doc->GetObj(3));
    FontImpl& impl = *f.GetImpl();
    // Measuring makes the font build its chain, which enters itself in the provider's list of
    // handlers.
    impl.GetSubstGlyphWidth('A');
    auto* chain = dynamic_cast<CascadingFontSubst*>(impl.GetSubstitute());
    ASSERT_NE(chain, nullptr);
    ASSERT_GE(chain->GetBackendCount(), 2u);
    EXPECT_STREQ(chain->GetBackend(chain->GetBackendCount() - 1)->GetClassName(), "FontSubstWeb");
    EXPECT_TRUE(source->HasHandler(chain));
    EXPECT_FALSE(chain->RetryPending());
    // The answer 1 stands for the one chain on the list. The flag checked next shows that the
    // event reached it.
    EXPECT_EQ(source->SendEvent("font download finished"), 1u);
    EXPECT_TRUE(chain->RetryPending());
  }
  // The chain leaves the provider's list with its font.
  EXPECT_EQ(source->HandlerCount(), 0u);
}

// The first provider's face when it covers the request, else the second's.
class TwoFaceProvider : public FontSupport::iFontProvider {
 public:
  TwoFaceProvider(const std::string& first, const std::string& second) : m_first(first), m_second(second) {}
  std::shared_ptr<FT::FreeTypeFace> GetFace(const FontSupport::FontRequest& r, UInt32 size, UInt32 res) override {
    // Relies on FileProvider refusing a request it does not cover. A request without code points
    // therefore gets the first face.
    if (auto face = m_first.GetFace(r, size, res)) return face;
    return m_second.GetFace(r, size, res);
  }
  StringRef GetName() const override { return "TwoFaceProvider"; }
  bool HasFaces() const { return m_first.HasFace() && m_second.HasFace(); }

 private:
  FileProvider m_first, m_second;
};

TEST(FontSubst, LatinCompanionKeepsTheFirstFace) {
  auto provider =
      std::make_shared<TwoFaceProvider>(fonttest::kDejaVuSans, "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc");
  if (!provider->HasFaces()) GTEST_SKIP() << "DejaVu Sans or WenQuanYi Micro Hei not installed";
  TestingProviderScope scope(provider);
  auto doc = MakeFontDoc({{3, FontDict("Type1", "Verdana")}});
  Font f(doc->GetObj(3));
  FontImpl& impl = *f.GetImpl();
  EXPECT_NEAR(impl.GetSubstGlyphWidth('A'), 684, 1);
  auto* chain = dynamic_cast<CascadingFontSubst*>(impl.GetSubstitute());
  ASSERT_NE(chain, nullptr);
  // Keeps the first face by shared pointer, because the chain's current face is about to change.
  const auto latin = chain->GetFace();
  ASSERT_NE(latin, nullptr);
  // U+4E2D is not in DejaVu Sans: the chain moves on to the CJK face.
  impl.GetSubstGlyphWidth(0x4E2D);
  ASSERT_NE(chain->GetFace(), nullptr);
  EXPECT_TRUE(chain->GetFace()->Covers(0x4E2D));
  EXPECT_NE(chain->GetFace(), latin);
  // The second face must have an 'A' of a clearly different width. Otherwise the closing check
  // would pass no matter which face had answered it.
  Int32 cjk_a = 0;
  ASSERT_TRUE(chain->GetCurrent()->GetGlyphWidth('A', false, cjk_a));
  EXPECT_GT(std::abs(cjk_a - 684), 1);
  // Printable ASCII still comes from the first face.
  EXPECT_NEAR(impl.GetSubstGlyphWidth('A'), 684, 1);
}

TEST(FontSubst, VerticalChainTurnsGlyphs) {
  constexpr const char* kCJK = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
  auto provider = std::make_shared<FileProvider>(kCJK);
  if (!provider->HasFace()) GTEST_SKIP() << "WenQuanYi Micro Hei not installed";
  TestingProviderScope scope(provider);
  // Identity-V on the Type 0 font selects vertical writing. The descendant in object 4 is the font
  // that gets the substitute.
  auto doc = MakeFontDoc(
      {{3, "<< /Type /Font /Subtype /Type0 /BaseFont /SomeMincho /Encoding /Identity-V /DescendantFonts [4 0 R] >>"},
       {4, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /SomeMincho /FontDescriptor 5 0 R "
           "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >> >>"},
       {5, "<< /Type /FontDescriptor /FontName /SomeMincho /Flags 4 >>"}});
  Font f(doc->GetObj(3));
  Font descendant = f.GetImpl()->GetDescendant();
  ASSERT_TRUE(descendant.IsValid());
  FontImpl& impl = *descendant.GetImpl();
  impl.GetSubstGlyphWidth(0x30FC);
  auto* chain = dynamic_cast<CascadingFontSubst*>(impl.GetSubstitute());
  ASSERT_NE(chain, nullptr);
  ASSERT_EQ(chain->GetRotation(), 270);
  ASSERT_NE(chain->GetFace(), nullptr);
  // The same face without the chain around it and so without rotation: the reference that the
  // chain's outlines are compared with.
  FontSubstFreetypeAdaptor upright(chain->GetFace(), FontSupport::FontRequest(), nullptr);
  const auto outline = [](iPlatformFontSubst& s, UInt32 u) {
    std::vector<Byte> ops;
    std::vector<double> pts;
    EXPECT_TRUE(s.GetGlyphOutline(u, 0, ops, pts, false, 2000)) << std::hex << u;
    return pts;
  };
  // The long-vowel mark turns by 270 degrees about (500, -400):
  // x' = 500 - (y + 400), y' = -400 + (x - 500).
  {
    // A worked point: (600, 100) on the upright glyph becomes x' = 500 - (100 + 400) = 0 and y' =
    // -400 + (600 - 500) = -300.
    const auto a = outline(upright, 0x30FC), b = outline(*chain, 0x30FC);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_FALSE(a.empty());
    for (std::size_t i = 0; i + 1 < a.size(); i += 2) {
      EXPECT_NEAR(b[i], 500 - (a[i + 1] + 400), 1e-6);
      EXPECT_NEAR(b[i + 1], -400 + (a[i] - 500), 1e-6);
    }
  }
  // Full-width digits stay upright.
  EXPECT_EQ(outline(upright, 0xFF11), outline(*chain, 0xFF11));
  // The ideographic comma moves by one offset, without turning.
  {
    const auto a = outline(upright, 0x3001), b = outline(*chain, 0x3001);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_GE(a.size(), 4u);
    // The first point fixes the offset and all others must share it. The check below asks for a
    // move of more than one unit, so a glyph left in place does not pass as moved.
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    EXPECT_TRUE(std::abs(dx) > 1 || std::abs(dy) > 1);
    for (std::size_t i = 0; i + 1 < a.size(); i += 2) {
      EXPECT_NEAR(b[i] - a[i], dx, 1e-6);
      EXPECT_NEAR(b[i + 1] - a[i + 1], dy, 1e-6);
    }
  }
}

TEST(FontSubst, RegisteredFileIsKindOne) {
  if (!std::filesystem::exists(fonttest::kDejaVuSans)) GTEST_SKIP() << "DejaVu Sans not installed";
  // The registry is shared by the whole process, so the test starts from an empty one and clears
  // it again at the end.
  Fnt::ClearSubstFontFileRegistry();
  Fnt::RegisterSubstFontFile("Frutiger", "Regular", UString(StringRef(fonttest::kDejaVuSans)), 0);
  Fnt::RegisterSubstFontFile("Broken", "Regular", UString(StringRef("/nonexistent/font.ttf")), 0);
  auto doc = MakeFontDoc({{3, FontDict("Type1", "Frutiger")}, {5, FontDict("Type1", "Broken")}});
  Font f(doc->GetObj(3));
  FontImpl& impl = *f.GetImpl();
  EXPECT_EQ(impl.GetSubstKind(), Kind::e_file_face);
  EXPECT_NEAR(f.GetWidth('A'), 684, 1);
  EXPECT_EQ(impl.GetSubstFontName(), "DejaVuSans");
  // The substitute's data is the file's program.
  auto data = f.GetSubstFontData();
  ASSERT_NE(data, nullptr);
  SDF::Obj* d = impl.InitSubstFontDescriptor();
  ASSERT_NE(d, nullptr);
  // In contrast to the chain, which leaves the font dictionary alone, describing a registered file
  // has written DW into it.
  EXPECT_NE(doc->GetObj(3)->FindObj("DW"), nullptr);
  // A file that cannot be read sends the font on to the chain.
  Font broken(doc->GetObj(5));
  broken.GetWidth('A');
  EXPECT_EQ(broken.GetImpl()->GetSubstKind(), Kind::e_chain);
  Fnt::ClearSubstFontFileRegistry();
}

TEST(FontSubst, CollectionFilesByOrdering) {
  if (!std::filesystem::exists(fonttest::kDejaVuSans)) GTEST_SKIP() << "DejaVu Sans not installed";
  const auto cid_doc = [](const char* ordering) {
    return MakeFontDoc(
        {{3, "<< /Type /Font /Subtype /Type0 /BaseFont /Mincho /Encoding /Identity-H /DescendantFonts [4 0 R] >>"},
         {4, std::string("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Mincho /CIDSystemInfo << /Registry (Adobe) "
                         "/Ordering (") + ordering + ") /Supplement 0 >> /FontDescriptor 5 0 R >>"},
         {5, "<< /Type /FontDescriptor /FontName /Mincho /Flags 4 >>"}});
  };
  // Measures one code so that the kind is settled before it is read. For a Type 0 font the
  // descendant is asked, since that is where the substitute lives.
  const auto kind_of = [](RefCountedPtr<SDF::SDFDoc>& doc) {
    Font f(doc->GetObj(3));
    Font d = f.GetType() == Font::e_Type0 ? f.GetImpl()->GetDescendant() : f;
    d.GetImpl()->GetSubstGlyphWidth('A');
    return d.GetImpl()->GetSubstKind();
  };
  const UString file(StringRef(fonttest::kDejaVuSans));
  Fnt::ClearSubstFontFileRegistry();
  Fnt::SetCollectionSubstFile(1, file);
  auto japan1 = cid_doc("japan1");  // the prefix is compared ignoring case
  EXPECT_EQ(kind_of(japan1), Kind::e_file_face);
  auto japan2 = cid_doc("Japan2");  // entry 2, not entry 1
  EXPECT_EQ(kind_of(japan2), Kind::e_chain);
  // A font without an ordering is not served by entry 1, so it still goes to the chain here.
  auto simple = MakeFontDoc({{3, FontDict("Type1", "NoSuchFont")}});
  EXPECT_EQ(kind_of(simple), Kind::e_chain);
  // Entry 0 serves every simple font without a registered file.
  Fnt::SetCollectionSubstFile(0, file);
  // Same font text in a new document, so the choice is made afresh with entry 0 set.
  auto simple2 = MakeFontDoc({{3, FontDict("Type1", "NoSuchFont")}});
  EXPECT_EQ(kind_of(simple2), Kind::e_file_face);
  Fnt::ClearSubstFontFileRegistry();
}

}  // namespace
}  // namespace PDF
}  // namespace zel
