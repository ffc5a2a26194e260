// fontconfig start-up, the global font set and the fontconfig provider, on a
// private configuration over the fonts of fixed Debian packages
// (fonts-liberation2, fonts-croscore, fonts-urw-base35), so that results do
// not depend on what else the machine has installed.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FontSupport/FreeTypeFace.h"
#include "FontTestDocs.h"
#include "PDF/Font.h"
#include "PDF/Font/CascadingFontSubst.h"
#include "PDF/Font/FontImpl.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "Common/FuzzyMatch.h"
#include "PDF/Font/FontConfigFontProvider.h"
#include "PDF/Font/FontConfigSetup.h"
#include "PDF/Morlex.h"
#include "support/TempDir.h"
#include "support/TestData.h"

namespace zel {
namespace PDF {
namespace {

using FontSupport::FontRequest;
namespace fs = std::filesystem;

// The lookup tests expect exact file names from these packages, so another folder in this list
// could change which font wins.
const char* const kFontFolders[] = {"/usr/share/fonts/truetype/liberation2", "/usr/share/fonts/truetype/croscore",
                                    "/usr/share/fonts/opentype/urw-base35"};

std::vector<UString> Folders() {
  std::vector<UString> out;
  for (const char* f : kFontFolders) out.push_back(UString::FromUtf8StdString(f));
  return out;
}

using testing_support::ReadFile;

std::string BaseName(const std::string& path) { return fs::path(path).filename().string(); }

// Weight class 0 serves as the regular weight in these tests; RequestFromPattern gives the same
// value for fontconfig's regular weight, 80.
FontRequest Request(const char* family, UInt16 weight_class, bool italic, UInt32 flags) {
  FontRequest r;
  r.SetFamilyName(family);
  r.SetWeightClass(weight_class);
  if (italic) r.SetWeight(FontRequest::kItalic);
  r.SetFlags(flags);
  return r;
}

// The three levels differ in what may deviate: kStrict needs family and style to fit, kTolerant
// keeps the family but accepts another style, and kFuzzy may leave the family altogether.
constexpr UInt32 kStrict = 0;
constexpr UInt32 kFuzzy = FontRequest::kAllowFallback;
constexpr UInt32 kTolerant = FontRequest::kAllowNearestWeight;

// --- Pieces without fontconfig state -------------------------------------------

TEST(FontConfigText, FoldersCacheFolderAndRules) {
  // The folders cover the path rules one by one: "a/.." is folded away and &, < and > are escaped
  // for XML, "/" and "ab" yield no dir line, and a trailing slash is kept.
  const std::vector<UString> folders = {UString::FromUtf8StdString("/fonts/a/../b&c<d>"),
                                        UString::FromUtf8StdString("/"), UString::FromUtf8StdString("ab"),
                                        UString::FromUtf8StdString("/usr/share/fonts/")};
  const std::string text = BuildFontConfigText(UString::FromUtf8StdString("C:\\conf"), folders);
  // The backslash of "C:\conf" turns into a slash, and the cache folder is a fontcache folder
  // below the configuration folder.
  const std::string head =
      "<?xml version=\"1.0\"?><fontconfig>\n"
      "<dir>/fonts/b&amp;c&lt;d&gt;</dir>\n"
      "<dir>/usr/share/fonts/</dir>\n"
      "<cachedir>C:/conf/fontcache</cachedir>\n"
      "<match target=\"pattern\">\n"
      "\t\t<test name=\"family\" mode=\"eq\">\n";
  EXPECT_EQ(text.substr(0, head.size()), head);
  EXPECT_NE(text.find("\t\t\t<string>Serif</string>\n\t\t</edit>\n </match>\n <match target=\"pattern\">\n"),
            std::string::npos);
  EXPECT_NE(text.find("<test name=\"family\" compare=\"contains\">\n\t\t\t<string>Courier</string>"),
            std::string::npos);
  const std::string tail = "\t\t\t<string>Mono</string>\n\t\t</edit>\n </match>\n</fontconfig>\n";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  // One header line, two dir lines for the four folders given, one cachedir line and 17 lines of
  // rules with the closing tag make 21 line ends.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 2 + 1 + 17);
}

TEST(FontConfigText, NoFoldersGiveNoDirLines) {
  // The configuration folder ends in a slash here, which must not be doubled before fontcache.
  const std::string text = BuildFontConfigText(UString::FromUtf8StdString("/tmp/x/"), {});
  EXPECT_EQ(text.find("<dir>"), std::string::npos);
  EXPECT_NE(text.find("<cachedir>/tmp/x/fontcache</cachedir>\n"), std::string::npos);
}

// The caller owns the returned pattern until FcFontSetAdd hands it to a set. An empty list gives a
// pattern without any family.
FcPattern* MakeFont(std::initializer_list<const char*> families) {
  FcPattern* p = FcPatternCreate();
  for (const char* f : families) FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(f));
  return p;
}

TEST(FontConfigFamilyIndex, EachFamilyPointsToItsFirstFont) {
  FcFontSet* set = FcFontSetCreate();
  // More than eight names, so that the pending buffer is merged during the walk.
  const char* names[] = {"Kappa", "Alpha", "Mu", "Beta", "Gamma", "Delta", "Eps", "Zeta", "Eta", "Theta", "Iota"};
  FcFontSetAdd(set, MakeFont({"Alpha", "Shared"}));
  for (const char* n : names) FcFontSetAdd(set, MakeFont({n}));
  FcFontSetAdd(set, MakeFont({"Shared", "Alpha"}));
  FcFontSetAdd(set, MakeFont({}));
  // Position 0 holds Alpha and Shared, and the eleven single names follow at 1 to 11, so Iota, the
  // last of them, is at 11. Alpha also occurs at 2 and 12 and Shared at 12, but the lowest
  // position wins. The font without a family adds no entry, which leaves eleven names plus Shared,
  // twelve in all.
  const FamilyIndex index = BuildFamilyIndex(set);
  EXPECT_EQ(index.Find("Alpha"), 0);
  EXPECT_EQ(index.Find("Shared"), 0);
  EXPECT_EQ(index.Find("Kappa"), 1);
  EXPECT_EQ(index.Find("Iota"), 11);
  // Neither a prefix nor another letter case counts as the family; a miss is -1, as 0 is a valid
  // position.
  EXPECT_EQ(index.Find("Alph"), -1);
  EXPECT_EQ(index.Find("alpha"), -1);
  ASSERT_EQ(index.Entries().size(), 12u);
  // Strictly rising names prove two things at once: the entries are sorted and none occurs twice.
  for (size_t i = 1; i < index.Entries().size(); ++i)
    EXPECT_LT(index.Entries()[i - 1].Name().ToStdString(), index.Entries()[i].Name().ToStdString());
  // The set owns the patterns added to it, so this call frees them as well.
  FcFontSetDestroy(set);
}

// The system configuration loaded without the scan of the disabled files
// answers every question as fontconfig's own initialisation does: the same
// fonts in the same order, the same substituted patterns and matches.
TEST(FontConfigSystemConfig, LoadsAsFontconfigInitialisationDoes) {
  // This loads a configuration without making it the current one, so both can exist side by side.
  // The caller owns it and destroys it at the end.
  FcConfig* reference = FcInitLoadConfigAndFonts();
  ASSERT_NE(reference, nullptr);
  FcConfig* loaded = fc_impl::LoadSystemFontConfig();
  ASSERT_NE(loaded, nullptr);
  auto text = [](FcPattern* p) {
    // FcNameUnparse allocates its result, hence the copy into a std::string before the buffer is
    // freed.
    FcChar8* s = FcNameUnparse(p);
    std::string out = s ? reinterpret_cast<const char*>(s) : "";
    FcStrFree(s);
    return out;
  };
  // The font sets belong to their configurations and must not be destroyed here; they end with
  // FcConfigDestroy below.
  FcFontSet* a = FcConfigGetFonts(reference, FcSetSystem);
  FcFontSet* b = FcConfigGetFonts(loaded, FcSetSystem);
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->nfont, b->nfont);
  // Comparing position by position also checks the order, which matters because fontconfig can
  // settle equal matches by the order of the fonts.
  for (int i = 0; i < a->nfont; ++i) ASSERT_EQ(text(a->fonts[i]), text(b->fonts[i])) << i;

  struct Query {
    const char* family;
    int weight;
    int slant;
    const char* lang;  // or null
  } const queries[] = {
      {"Helvetica", FC_WEIGHT_REGULAR, FC_SLANT_ROMAN, nullptr},
      {"Helvetica", FC_WEIGHT_BOLD, FC_SLANT_OBLIQUE, nullptr},
      {"Times New Roman", FC_WEIGHT_REGULAR, FC_SLANT_ITALIC, nullptr},
      {"Courier", FC_WEIGHT_BOLD, FC_SLANT_ROMAN, nullptr},
      {"Arial", FC_WEIGHT_REGULAR, FC_SLANT_ROMAN, nullptr},
      {"Symbol", FC_WEIGHT_REGULAR, FC_SLANT_ROMAN, nullptr},
      {"ZapfDingbats", FC_WEIGHT_REGULAR, FC_SLANT_ROMAN, nullptr},
      {"MS Mincho", FC_WEIGHT_REGULAR, FC_SLANT_ROMAN, "ja"},
      {"serif", FC_WEIGHT_LIGHT, FC_SLANT_ROMAN, nullptr},
      {"sans-serif", FC_WEIGHT_REGULAR, FC_SLANT_ROMAN, "ko"},
      {"monospace", FC_WEIGHT_BLACK, FC_SLANT_ITALIC, nullptr},
      {"No Such Family", FC_WEIGHT_REGULAR, FC_SLANT_ROMAN, "ar"},
  };
  for (const Query& q : queries) {
    SCOPED_TRACE(q.family);
    std::string substituted[2], matched[2];
    FcConfig* configs[2] = {reference, loaded};
    for (int k = 0; k < 2; ++k) {
      // Substitution edits the pattern in place, so each configuration starts from a new one;
      // reusing the first would feed its rules into the second comparison.
      FcPattern* p = FcPatternCreate();
      FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(q.family));
      FcPatternAddInteger(p, FC_WEIGHT, q.weight);
      FcPatternAddInteger(p, FC_SLANT, q.slant);
      if (q.lang) FcPatternAddString(p, FC_LANG, reinterpret_cast<const FcChar8*>(q.lang));
      // FcFontMatch expects a pattern that has been through both substitutions, first the rules of
      // the configuration and then the defaults for whatever is still unset.
      FcConfigSubstitute(configs[k], p, FcMatchPattern);
      FcDefaultSubstitute(p);
      // Taken before matching, so that a difference in the rules shows up apart from a difference
      // in the chosen font.
      substituted[k] = text(p);
      FcResult result = FcResultNoMatch;
      FcPattern* m = FcFontMatch(configs[k], p, &result);
      matched[k] = m ? text(m) : "";
      // FcFontMatch returns a new pattern that the caller has to destroy; it can be null when
      // nothing matches, which is compared as an empty text.
      if (m) FcPatternDestroy(m);
      FcPatternDestroy(p);
    }
    EXPECT_EQ(substituted[0], substituted[1]);
    EXPECT_EQ(matched[0], matched[1]);
  }
  FcConfigDestroy(loaded);
  FcConfigDestroy(reference);
}

TEST(FontConfigRequests, RequestFromPattern) {
  struct Case {
    int weight;  // -1: none
    int slant;   // -1: none
    UInt16 weight_class;
    bool italic;
  };
  // Weights 200 and 205 both give class 6, while 210 already gives 8. A pattern without a weight
  // gives 7, unlike the regular weight 80, which gives 0. Slants 100 and 110 count as italic, 90
  // and a missing slant do not.
  const Case cases[] = {{0, -1, 1, false},  {40, 0, 2, false},   {50, 100, 3, true}, {100, 110, 4, true},
                        {180, 0, 5, false}, {200, 0, 6, false},  {205, 0, 6, false}, {210, 0, 8, false},
                        {215, 0, 9, false}, {80, 0, 0, false},   {-1, 0, 7, false},  {200, 90, 6, false}};
  for (const Case& c : cases) {
    FcPattern* p = MakeFont({"Some Family"});
    // Zero is a real fontconfig weight and has to be added; only -1 leaves the property out.
    if (c.weight >= 0) FcPatternAddInteger(p, FC_WEIGHT, c.weight);
    if (c.slant >= 0) FcPatternAddInteger(p, FC_SLANT, c.slant);
    const FontRequest r = RequestFromPattern(p);
    EXPECT_EQ(r.GetFamilyName().ToStdString(), "Some Family");
    EXPECT_EQ(r.GetWeightClass(), c.weight_class) << "weight " << c.weight;
    EXPECT_EQ(r.IsItalic(), c.italic) << "slant " << c.slant;
    FcPatternDestroy(p);
  }
  FcPattern* nameless = FcPatternCreate();
  FcPatternAddInteger(nameless, FC_WEIGHT, 200);
  // Without a family the weight is not taken over either: 200 gives class 6 in the table above,
  // but 0 here.
  EXPECT_EQ(RequestFromPattern(nameless).GetWeightClass(), 0);
  EXPECT_TRUE(RequestFromPattern(nameless).GetFamilyName().empty());
  FcPatternDestroy(nameless);
}

TEST(FontConfigRequests, FontEntryNames) {
  struct Case {
    const char* family;
    UInt16 weight_class;
    bool italic;
    const char* name;
  };
  // The style comes from the class, the italic flag and the name together: "Tinos,Bold" is bold at
  // class 0, and "Tinos-Italic" at class 6 becomes BoldItalic. Classes 6 and 7 both write Bold,
  // class 4 does not. A prefix of six capitals and a plus sign is dropped, while the lower-case
  // "abcdef+" stays.
  const Case cases[] = {
      {"Liberation Sans", 0, false, "Liberation Sans"},  {"Liberation Sans", 6, false, "Liberation Sans-Bold"},
      {"Liberation Sans", 7, true, "Liberation Sans-BoldItalic"},  {"Arimo", 4, true, "Arimo-Italic"},
      {"ABCDEF+Tinos", 0, false, "Tinos"},  {"Tinos,Bold", 0, false, "Tinos-Bold"},
      {"Tinos-Italic", 6, false, "Tinos-BoldItalic"},  {"abcdef+Tinos", 0, false, "abcdef+Tinos"},
  };
  for (const Case& c : cases) {
    const FontRequest r = Request(c.family, c.weight_class, c.italic, 0);
    const FontConfigFontEntry e = MakeFontConfigFontEntry("/x/y.ttf", r);
    EXPECT_EQ(e.name, c.name) << c.family;
    EXPECT_EQ(e.file, "/x/y.ttf");
  }
}

TEST(FontConfigScoring, NameMeasures) {
  // For ArialBold and Arial, d = 4 and p = 5 give 4 - round(2.22) = 2. Two rows depend on the tie
  // rule: ab and ax give 1 - round(0.5) = 1 - 0 = 1, and abcxyz and abcpqr give 3 - round(1.5) = 3
  // - 2 = 1.
  struct Distance {
    const char* a;
    const char* b;
    int expected;
  };
  // d - round((1 - d / (p + d)) * d), ties to even.
  const Distance distances[] = {{"Arial", "Arial", 0},  {"Arial", "Arimo", 1},     {"Arial", "Ariel", 0},
                                {"Tinos", "Arial", 5},  {"ArialBold", "Arial", 2}, {"", "abc", 3},
                                {"ab", "abcd", 1},      {"ab", "ax", 1},          {"abcxyz", "abcpqr", 1}};
  for (const Distance& d : distances)
    EXPECT_EQ(fc_impl::StrictNameDistance(d.a, d.b), d.expected) << d.a << " / " << d.b;

  // The 5 is the length of Times or Roman. Underscores and hyphens must end a word just as spaces
  // do, or New_Roman alone would count nine.
  EXPECT_EQ(fc_impl::LongestWordLength("Times New_Roman-PS.MT,x"), 5u);
  EXPECT_EQ(fc_impl::LongestWordLength(""), 0u);
  EXPECT_EQ(fc_impl::LongestWordLength("--"), 0u);

  // Case is ignored but the whole name has to fit: "wingdings 2" passes, whereas "Wingdings 4",
  // "Symbols" and the shortened "Sym" do not.
  for (const char* s : {"Wingdings", "wingdings 2", "WINGDINGS 3", "Symbol", "webdings"})
    EXPECT_TRUE(fc_impl::IsSymbolFontName(s)) << s;
  for (const char* s : {"Wingdings 4", "Symbols", "Sym", ""}) EXPECT_FALSE(fc_impl::IsSymbolFontName(s)) << s;

  // Helvetica borrows the score of Arial look-alikes.
  const auto both_ways = [](StringRef a, StringRef b) {
    Common::FuzzyMatchWeights w;
    Int32 score = 0;
    Common::FuzzyMatchBoth(w, a, b, score);
    return score;
  };
  // Arimo must score higher against Helvetica than the plain two-way comparison allows. For Arial
  // Unicode MS the score equals the plain one, so that name gets no such gain.
  EXPECT_GT(fc_impl::NameSimilarity("Arimo", "Helvetica").score, both_ways("Helvetica", "Arimo"));
  EXPECT_EQ(fc_impl::NameSimilarity("Arimo", "Arial Unicode MS").score, both_ways("Arial Unicode MS", "Arimo"));
}

// --- A set-up in a fresh process ------------------------------------------------

// Each case re-runs the test program for itself, so that the one start-up of
// the process is its own.
// The check returns before the child leaves, so that the temporary folders it
// made are removed (leaving by _Exit runs no destructors).
template <class Check>
[[noreturn]] void ExitWithResult(Check check) {
  // The exit code is all that the parent process sees of the check; the cases below expect 0.
  std::_Exit(check() ? 0 : 1);
}

class FontConfigFreshProcess : public ::testing::Test {
 protected:
  // In this style the child runs the test body again from its start up to the EXPECT_EXIT
  // statement. Code placed before that statement, such as the folder checks further down,
  // therefore runs in both processes.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(FontConfigFreshProcess, NothingWaitsBeforeStartOrAfterShutdown) {
  EXPECT_EXIT(
      ExitWithResult([&] {
        // Bounds the total time of the calls below, so that a long wait for a set-up that will not
        // come counts as a failure.
        const auto t0 = std::chrono::steady_clock::now();
        bool ok = !WaitForFontConfigSetup() && !FontConfigReady();
        ok = ok && FindFontConfigFile(Request("Arimo", 0, false, kFuzzy)).empty();
        std::vector<FontConfigFontEntry> list;
        ListFontConfigFonts(list);
        ok = ok && list.empty();
        ShutdownFontConfig();
        // Shut down before any start: a later start does nothing.
        testing_support::TempDir conf;
        const std::vector<UString> folders = Folders();
        StartFontConfigSetup(UString::FromUtf8StdString(conf.Path()), folders);
        // The folders are valid here, so an empty result can only come from the earlier shutdown
        // and not from a lack of fonts.
        ok = ok && !WaitForFontConfigSetup() && FindFontConfigFile(Request("Arimo", 0, false, kFuzzy)).empty();
        ok = ok && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(20);
        return ok;
      }),
      ::testing::ExitedWithCode(0), "");
}

TEST_F(FontConfigFreshProcess, EmptyFolderListWithoutDefaultDirectoryFails) {
  EXPECT_EXIT(
      ExitWithResult([&] {
        testing_support::TempDir conf;
        StartFontConfigSetup(UString::FromUtf8StdString(conf.Path()), {});
        // A failed set-up is told apart from one that has not run: waiting returns false in both
        // cases, but only a failure sets FontConfigSetupFailed.
        bool ok = !WaitForFontConfigSetup() && FontConfigSetupFailed();
        ok = ok && !fs::exists(conf.File("font.conf"));
        ok = ok && FindFontConfigFile(Request("Arimo", 0, false, kFuzzy)).empty();
        FT::FreeTypeLibrary lib;
        // After a failed set-up no provider is created, so callers have to check the result before
        // using it.
        ok = ok && !CreateFontConfigFontProvider(lib);
        ShutdownFontConfig();
        return ok;
      }),
      ::testing::ExitedWithCode(0), "");
}

TEST_F(FontConfigFreshProcess, ShutdownWaitsForRunningSetupAndEndsLookups) {
  EXPECT_EXIT(
      ExitWithResult([&] {
        testing_support::TempDir conf;
        const std::vector<UString> folders = Folders();
        StartFontConfigSetup(UString::FromUtf8StdString(conf.Path()), folders);
        ShutdownFontConfig();  // may run while the set-up still works
        // These checks hold whichever way the race went, whether the set-up had finished before
        // the shutdown or was still at work.
        bool ok = !FontConfigReady() && !WaitForFontConfigSetup() && GetGlobalFontSet() == nullptr;
        ok = ok && FindFontConfigFile(Request("Arimo", 0, false, kFuzzy)).empty();
        return ok;
      }),
      ::testing::ExitedWithCode(0), "");
}

TEST_F(FontConfigFreshProcess, LibraryStartsAndStopsFontConfig) {
  EXPECT_EXIT(
      ExitWithResult([&] {
        Morlex::Initialize();
        // Library start-up uses fontconfig's own configuration: no private one.
        bool ok = WaitForFontConfigSetup() && GetPrivateFontConfig() == nullptr && GetGlobalFontSet() != nullptr;
        FT::FreeTypeLibrary lib;
        ok = ok && CreateFontConfigFontProvider(lib) != nullptr;
        Morlex::Terminate(0);
        // Termination must reset the ready state and the global font set together; a set left
        // behind would still be handed to later callers.
        ok = ok && !FontConfigReady() && GetGlobalFontSet() == nullptr && !WaitForFontConfigSetup();
        // Not started again in this process.
        Morlex::Initialize();
        ok = ok && !WaitForFontConfigSetup();
        Morlex::Terminate(0);
        return ok;
      }),
      ::testing::ExitedWithCode(0), "");
}

TEST_F(FontConfigFreshProcess, LibraryStartDefersTheSetUpToTheFirstLookups) {
  EXPECT_EXIT(
      ExitWithResult([&] {
        Morlex::Initialize();
        // Nothing ran yet, and nothing failed.
        bool ok = !FontConfigReady() && !FontConfigSetupFailed() && GetGlobalFontSet() == nullptr;
        // Two first lookups at once: one runs the set-up, the other waits for it.
        const FontRequest request = Request("Serif", 0, false, kFuzzy);
        // The two threads write to different elements, and the main thread reads them only after
        // both joins, so no lock is needed.
        std::string found[2];
        bool ready[2] = {};
        std::thread a([&] { ready[0] = WaitForFontConfigSetup(); found[0] = FindFontConfigFile(request); });
        // The order is reversed from the first thread: this one looks up a file first and then
        // asks for readiness, so the lookup itself must have brought the set-up to its end.
        std::thread b([&] { found[1] = FindFontConfigFile(request); ready[1] = FontConfigReady(); });
        a.join();
        b.join();
        ok = ok && ready[0] && ready[1] && GetGlobalFontSet() != nullptr && found[0] == found[1];
        ok = ok && found[0] == FindFontConfigFile(request);
        Morlex::Terminate(0);
        ok = ok && !FontConfigReady() && !WaitForFontConfigSetup();
        return ok;
      }),
      ::testing::ExitedWithCode(0), "");
}

TEST_F(FontConfigFreshProcess, ShutdownDropsASetUpThatNeverRan) {
  EXPECT_EXIT(
      ExitWithResult([&] {
        Morlex::Initialize();
        Morlex::Terminate(0);
        // The recorded set-up is gone: lookups find nothing and nobody waits.
        const auto t0 = std::chrono::steady_clock::now();
        // After Initialize alone, a wait would run the recorded set-up and return true, as the
        // cases above show. The false here means that Terminate removed the record.
        bool ok = !WaitForFontConfigSetup() && !FontConfigReady() && GetGlobalFontSet() == nullptr;
        ok = ok && FindFontConfigFile(Request("Serif", 0, false, kFuzzy)).empty();
        ok = ok && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(20);
        return ok;
      }),
      ::testing::ExitedWithCode(0), "");
}

TEST_F(FontConfigFreshProcess, SubstitutionChainAsksInstalledFonts) {
  // A missing package skips the test, because without its fonts a failure would say nothing about
  // the code.
  for (const char* f : kFontFolders)
    if (!fs::is_directory(f)) GTEST_SKIP() << "missing font package folder " << f;
  EXPECT_EXIT(
      ExitWithResult([&] {
        testing_support::TempDir conf;
        const std::vector<UString> folders = Folders();
        // The private set-up has to start before Morlex::Initialize. The first start wins, and the
        // library's own would use fontconfig's configuration and leave GetPrivateFontConfig null.
        StartFontConfigSetup(UString::FromUtf8StdString(conf.Path()), folders);
        Morlex::Initialize();
        bool ok = WaitForFontConfigSetup() && GetPrivateFontConfig() != nullptr;
        {
          // The descriptor names no embedded font file, so the font depends on a substitute. The
          // enclosing block ends the font and the document before Morlex::Terminate runs.
          auto doc = fonttest::MakeFontDoc(
              {{3, "<< /Type /Font /Subtype /TrueType /BaseFont /Tinos,Bold /FontDescriptor 4 0 R >>"},
               {4, "<< /Type /FontDescriptor /FontName /Tinos,Bold /Flags 34 >>"}});
          Font f(doc->GetObj(3));
          f.GetWidth('A');
          auto* chain = dynamic_cast<CascadingFontSubst*>(f.GetImpl()->GetSubstitute());
          ok = ok && chain && chain->GetCurrent() && std::string(chain->GetCurrent()->GetClassName()) == "FontConfigSubst";
          // The parent learns only the exit code, so the details go to stderr. Once ok is false
          // both messages are printed, and the first one shows where it went wrong.
          if (!ok) std::fprintf(stderr, "current: %s\n", chain && chain->GetCurrent() ? chain->GetCurrent()->GetClassName() : "none");
          // The comma style of the document, "Tinos,Bold", comes back in the hyphen form that
          // MakeFontConfigFontEntry builds.
          ok = ok && f.GetImpl()->GetSubstFontName() == "Tinos-Bold";
          if (!ok) std::fprintf(stderr, "name: %s\n", f.GetImpl()->GetSubstFontName().c_str());
        }
        Morlex::Terminate(0);
        return ok;
      }),
      ::testing::ExitedWithCode(0), "");
}

TEST(FontConfigFaces, ListedIndexGivesFaceTextAndInstance) {
  struct Case {
    int index;
    const char* spec;
    UInt32 instance;
  };
  // The low 16 bits carry the face and the bits above them the named instance: 0x30001 is face 1
  // with instance 3. Face 0 is written as an empty text, and 0xFFFF stays 65535 instead of turning
  // into -1.
  const Case cases[] = {{0, "", 0}, {1, "1", 0}, {0x20000, "", 2}, {0x30001, "1", 3}, {0xFFFF, "65535", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    const FontConfigFace f = FontConfigFaceOf(StringRef("/f.ttc"), c.index);
    EXPECT_EQ(f.data.GetPath().ToStdString(), "/f.ttc");
    EXPECT_EQ(f.data.GetSpec().ToStdString(), c.spec);
    EXPECT_EQ(f.variation.named_instance, c.instance);
    EXPECT_TRUE(f.variation.axes.empty());
  }
}

// The face fontconfig lists is the one opened: the second font of a
// collection, and a named instance of a variable font.
TEST_F(FontConfigFreshProcess, ProviderOpensTheListedFaceOfACollectionOrInstance) {
  const char* const kCollectionFolder = "/usr/share/fonts/truetype/wqy";
  if (!fs::is_directory(kCollectionFolder)) GTEST_SKIP() << "missing font package folder " << kCollectionFolder;
  const std::string variable = testing_support::ReadTestData("fonts/variable-wght.ttf");
  ASSERT_FALSE(variable.empty());
  EXPECT_EXIT(
      ExitWithResult([&] {
        testing_support::TempDir conf;
        testing_support::TempDir fonts;
        // The variable font is copied into a folder of its own, so that the configuration lists
        // this font and not the other test data beside it.
        fonts.Write("variable-wght.ttf", variable);
        const std::vector<UString> folders = {UString::FromUtf8StdString(kCollectionFolder),
                                              UString::FromUtf8StdString(fonts.Path())};
        StartFontConfigSetup(UString::FromUtf8StdString(conf.Path()), folders);
        bool ok = WaitForFontConfigSetup();
        FT::FreeTypeLibrary lib;
        auto provider = CreateFontConfigFontProvider(lib);
        ok = ok && provider != nullptr;
        // The requests below go through the provider, so the check has to leave here when there is
        // none. Returning from the lambda still removes both temporary folders.
        if (!ok) return false;
        auto mono = provider->GetFace(Request("WenQuanYi Micro Hei Mono", 0, false, kStrict), 64000, 72);
        ok = ok && mono && mono->GetFamilyName() == "WenQuanYi Micro Hei Mono";
        if (!ok) std::fprintf(stderr, "collection face: %s\n", mono ? mono->GetFamilyName().c_str() : "none");
        auto first = provider->GetFace(Request("WenQuanYi Micro Hei", 0, false, kStrict), 64000, 72);
        // Comparing with mono makes sure that the two faces of the collection are not mixed up,
        // for instance by a cache that looks at the path alone.
        ok = ok && first && first->GetFamilyName() == "WenQuanYi Micro Hei" && first != mono;
        // fontconfig lists the instances Light (1) and Bold (2) beside the
        // font; its glyphs share one advance, so it counts as fixed pitch.
        for (const auto& [instance, weight] : {std::pair<UInt32, UInt16>{2, 6}, {1, 3}}) {
          FontRequest r = Request("LatinOnly", weight, false, kTolerant);
          r.SetWeight(FontRequest::kMonospace);
          auto face = provider->GetFace(r, 64000, 72);
          // A missing face is reported as 99, which equals neither expected instance and so fails
          // the comparison.
          const UInt32 got = face ? face->GetVariation().named_instance : 99;
          ok = ok && got == instance;
          if (got != instance) std::fprintf(stderr, "instance for weight %u: %u\n", unsigned(weight), unsigned(got));
        }
        ShutdownFontConfig();
        return ok;
      }),
      ::testing::ExitedWithCode(0), "");
}

// --- Lookups over the private configuration -------------------------------------

class FontConfigLookup : public ::testing::Test {
 protected:
  // The process gets one start, so the whole suite shares one set-up and one folder. The result of
  // the wait is not checked here; SetUp looks at the state before each test.
  static void SetUpTestSuite() {
    s_conf = new testing_support::TempDir;
    const std::vector<UString> folders = Folders();
    StartFontConfigSetup(UString::FromUtf8StdString(s_conf->Path()), folders);
    WaitForFontConfigSetup();
  }
  static void TearDownTestSuite() {
    // Shutdown comes before the folder is deleted, since the font cache in use lies inside it.
    ShutdownFontConfig();
    delete s_conf;
    s_conf = nullptr;
  }
  void SetUp() override {
    for (const char* f : kFontFolders)
      if (!fs::is_directory(f)) GTEST_SKIP() << "missing font package folder " << f;
    // Being ready is not enough: with no private configuration the fonts come from some other
    // start, and the exact file names below would not hold.
    if (!FontConfigReady() || GetPrivateFontConfig() == nullptr)
      GTEST_SKIP() << "fontconfig was started or stopped earlier in this process";
  }
  // Reduces the path to its file name. When nothing is found the empty path stays an empty string,
  // which the tests compare with "".
  static std::string Find(const FontRequest& r) { return BaseName(FindFontConfigFile(r)); }

  static testing_support::TempDir* s_conf;
};
testing_support::TempDir* FontConfigLookup::s_conf = nullptr;

TEST_F(FontConfigLookup, PrivateConfigurationListsOnlyItsFolders) {
  const std::string text = ReadFile(s_conf->File("font.conf"));
  for (const char* f : kFontFolders) EXPECT_NE(text.find(std::string("<dir>") + f + "</dir>"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(s_conf->File("fontcache")));
  std::vector<FontConfigFontEntry> list;
  ListFontConfigFonts(list);
  ASSERT_FALSE(list.empty());
  bool arimo_bold = false;
  for (const FontConfigFontEntry& e : list) {
    bool inside = false;
    // rfind with position 0 tests for a prefix. The added slash keeps a folder whose name merely
    // begins the same from counting as inside.
    for (const char* f : kFontFolders) inside = inside || e.file.rfind(std::string(f) + "/", 0) == 0;
    EXPECT_TRUE(inside) << e.file;
    // The name is checked for this one file, so the flag stays false both when the file is not
    // listed and when it is listed under another name.
    if (BaseName(e.file) == "Arimo-Bold.ttf") arimo_bold = e.name == "Arimo-Bold";
  }
  EXPECT_TRUE(arimo_bold);
}

TEST_F(FontConfigLookup, SecondStartIsIgnored) {
  testing_support::TempDir other;
  const std::vector<UString> folders = Folders();
  StartFontConfigSetup(UString::FromUtf8StdString(other.Path()), folders);
  // Waiting still succeeds because it reports on the first start; the ignored one must not leave a
  // font.conf in its folder.
  EXPECT_TRUE(WaitForFontConfigSetup());
  EXPECT_FALSE(fs::exists(other.File("font.conf")));
}

TEST_F(FontConfigLookup, StrictRequestsFollowTheFamilyIndex) {
  // The font that the index names for the family decides strict requests.
  const Int32 first = GetFamilyIndex()->Find("Tinos");
  ASSERT_GE(first, 0);
  FcPattern* font = GetGlobalFontSet()->fonts[first];
  // Which Tinos file comes first depends on the order of the font set, so the expected style is
  // read from that font and not written down here.
  const FontRequest same = RequestFromPattern(font);
  // The string belongs to the pattern inside the global font set; it must not be freed and stays
  // valid as long as the set does.
  FcChar8* file = nullptr;
  ASSERT_EQ(FcPatternGetString(font, FC_FILE, 0, &file), FcResultMatch);
  FontRequest strict = Request("Tinos", same.GetWeightClass(), same.IsItalic(), kStrict);
  EXPECT_EQ(FindFontConfigFile(strict), reinterpret_cast<const char*>(file));

  // Another style: a strict request finds nothing, a family-tolerant one the style asked for.
  const bool italic = !same.IsItalic();
  EXPECT_EQ(Find(Request("Tinos", same.GetWeightClass(), italic, kStrict)), "");
  FontRequest tolerant = Request("Tinos", same.GetWeightClass(), italic, kTolerant);
  const std::string got = Find(tolerant);
  EXPECT_NE(got.find("Tinos-"), std::string::npos);
  // Works for both directions: the file name must contain "Italic" exactly when the request asked
  // for italic.
  EXPECT_EQ(got.find("Italic") != std::string::npos, italic) << got;
}

TEST_F(FontConfigLookup, FamilyTolerantStyles) {
  struct Case {
    const char* family;
    UInt16 weight_class;
    bool italic;
    const char* file;
  };
  // A tolerant request still needs the family: for an unknown one the result is empty, not some
  // nearby font.
  const Case cases[] = {
      {"Liberation Serif", 0, false, "LiberationSerif-Regular.ttf"},
      {"Liberation Serif", 6, false, "LiberationSerif-Bold.ttf"},
      {"Liberation Serif", 0, true, "LiberationSerif-Italic.ttf"},
      {"Liberation Serif", 6, true, "LiberationSerif-BoldItalic.ttf"},
      {"Arimo", 6, true, "Arimo-BoldItalic.ttf"},
      {"No Such Family", 0, false, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Find(Request(c.family, c.weight_class, c.italic, kTolerant)), c.file) << c.family;
  // Fixed-pitch families are found by fixed-pitch requests; separators do
  // not matter to the family check.
  for (const auto& [family, file] : {std::pair{"Cousine", "Cousine-Regular.ttf"},
                                     std::pair{"LiberationMono", "LiberationMono-Regular.ttf"}}) {
    FontRequest r = Request(family, 0, false, kTolerant);
    r.SetWeight(FontRequest::kMonospace);
    EXPECT_EQ(Find(r), file) << family;
  }
}

TEST_F(FontConfigLookup, FuzzyRequests) {
  // Helvetica is not installed; the Arial look-alike comparison favours Arimo.
  EXPECT_EQ(Find(Request("Helvetica", 0, false, kFuzzy)), "Arimo-Regular.ttf");
  // A made-up family falls back to the generic families.
  const std::string sans = Find(Request("Qzxv Wplkrt", 0, false, kFuzzy));
  EXPECT_FALSE(sans.empty());
  // The two requests differ in kSerif alone, so the different files below show that this flag
  // picks the generic family.
  FontRequest serif = Request("Qzxv Wplkrt", 0, false, kFuzzy);
  serif.SetWeight(FontRequest::kSerif);
  const std::string serif_file = Find(serif);
  EXPECT_FALSE(serif_file.empty());
  EXPECT_NE(sans, serif_file);
  // An installed family still wins its own requests.
  EXPECT_EQ(Find(Request("Tinos", 6, false, kFuzzy)), "Tinos-Bold.ttf");
  // A strict request never strays from the family.
  EXPECT_EQ(Find(Request("Helvetica", 0, false, kStrict)), "");
}

TEST_F(FontConfigLookup, CoverageRulesOutFonts) {
  FontRequest r = Request("Liberation Sans", 0, false, kTolerant);
  // U+0416 and U+0436 are the capital and the small form of one Cyrillic letter, which the chosen
  // font must contain.
  const std::vector<UInt32> cyrillic = {0x0416, 0x0436};
  r.AddCoverage(cyrillic);
  EXPECT_EQ(Find(r), "LiberationSans-Regular.ttf");
  // No font of these packages has CJK ideographs.
  FontRequest cjk = Request("Liberation Sans", 0, false, kTolerant);
  // Family, style and flags equal those of r. The type replaces the list of characters, and the
  // Liberation Sans file found for r no longer qualifies.
  cjk.SetType(13);
  EXPECT_EQ(Find(cjk), "");
}

TEST_F(FontConfigLookup, ProviderOpensTheChosenFile) {
  // Declared first and therefore destroyed last, after the provider and the face that were made
  // with it.
  FT::FreeTypeLibrary lib;
  auto provider = CreateFontConfigFontProvider(lib);
  ASSERT_TRUE(provider);
  EXPECT_EQ(provider->GetName().ToStdString(), "FontConfigFontProvider");
  const FontRequest r = Request("Arimo", 6, false, kTolerant);
  auto face = provider->GetFace(r, 64000, 72);
  ASSERT_TRUE(face);
  EXPECT_EQ(face->GetFamilyName(), "Arimo");
  EXPECT_FALSE(provider->GetFace(Request("No Such Family", 0, false, kStrict), 64000, 72));
  // The second lookup of the request is answered from the library's cache.
  EXPECT_EQ(provider->GetFace(r, 64000, 72), face);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
