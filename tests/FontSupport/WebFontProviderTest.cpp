/*
 * Runs WebFontProvider against a temporary folder that plays the font service, and against network
 * roots whose files are placed in the memory cache beforehand. A request passes from the index to
 * a style sheet or font list entry, from there to a font URL, and lastly to the font data and a
 * face. A provider keeps an index it has read, so tests that change the index afterwards make a
 * new provider. The fixture builds the folder, the FreeType library and the provider, and releases
 * them in the opposite order.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "FontSupport/CachedFontProvider.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/WebFontMemoryCache.h"
#include "FontSupport/WebFontProvider.h"

namespace zel::FontSupport {
namespace {

namespace fs = std::filesystem;

const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Creates missing parent folders and replaces an existing file. The stream closes at the end of
// the statement, so the text is on disk when the function returns.
void Write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

FontRequest Request(const char* family, std::initializer_list<UInt32> codes = {}) {
  FontRequest r;
  r.SetFamilyName(family);
  std::vector<UInt32> list(codes);
  // Without codes the request carries no coverage at all, rather than an empty list.
  if (!list.empty()) r.AddCoverage(list);
  return r;
}

// A folder laid out like the service: an index, a style sheet, a font file.
class WebFontProviderTest : public testing::Test {
 protected:
  void SetUp() override {
    // A skip leaves SetUp at once but TearDown still runs, with provider and library still null.
    if (!fs::exists(kDejaVu)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    WebFontMemoryCache::Instance().Clear();
    // The test's name is part of the folder, so tests do not share files; what an interrupted run
    // left behind is removed next.
    base = fs::path(testing::TempDir()) /
           ("webfont-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(base);
    // The root lies one level below base, which leaves room for files that are outside the root
    // but still inside the test's own folder.
    root = base / "service";
    fs::create_directories(root);
    fs::copy_file(kDejaVu, root / "DejaVuSans.ttf");
    library = std::make_unique<FT::FreeTypeLibrary>();
  }
  void TearDown() override {
    // The provider was built with a pointer into the library, so it goes first.
    provider.reset();
    library.reset();
    fs::remove_all(base);
  }

  // Makes a fresh provider that has read no index yet. It is held by a shared pointer because one
  // that is not cannot load fonts, as the last test shows. The root ends in a slash, and relative
  // names are appended to it.
  void MakeProvider() {
    provider = std::make_shared<WebFontProvider>(&library->GetCachedFontProvider(),
                                                 (base / "cache").string(), nullptr);
    provider->SetRootURL("file://" + root.string() + "/");
  }

  // The text goes into the JSON unescaped, so the arguments must hold no quotes or backslashes.
  // WriteIndex("Sans.css") gives one entry with css "Sans.css" and coverage "U+20-FFFF".
  void WriteIndex(const std::string& css_name, const std::string& coverage = "U+20-FFFF") {
    Write(root / "fonts.json", R"({"fonts":[{"css":")" + css_name + R"(","coverage":")" +
                                   coverage + R"("}]})");
  }

  fs::path base, root;
  std::unique_ptr<FT::FreeTypeLibrary> library;
  std::shared_ptr<WebFontProvider> provider;
};

TEST_F(WebFontProviderTest, ServesFacesFromALocalFolder) {
  WriteIndex("Sans.css");
  Write(root / "Sans.css",
        "@font-face { font-family: 'DejaVu Sans'; src: url(DejaVuSans.ttf) format('truetype'); }");
  MakeProvider();
  EXPECT_TRUE(provider->HasFonts());
  EXPECT_EQ(provider->ResolveFontURL(Request("DejaVu Sans")),
            "file://" + root.string() + "/DejaVuSans.ttf");

  const auto face = provider->GetFace(Request("DejaVu Sans", {'A', 0x416}), 12 * 64, 72);
  ASSERT_TRUE(face);
  // Glyph index 0 is FreeType's answer for a character without a glyph, so any other value shows
  // that the real font was loaded.
  EXPECT_NE(face->GetCharIndex('A'), 0u);

  // A face that lacks a requested code point is not handed out.
  EXPECT_FALSE(provider->GetFace(Request("DejaVu Sans", {'A', 0x4E2D}), 12 * 64, 72));
}

TEST_F(WebFontProviderTest, FollowsOnlyUrlsInsideTheRoot) {
  // A style sheet outside the root, reached by "..", and a font file given
  // by an absolute file URL: neither is read.
  Write(base / "outside.css",
        "@font-face { src: url(DejaVuSans.ttf) format('truetype'); }");
  // The style sheet exists at this place, so the empty answer below is due to its position and not
  // to a missing file.
  WriteIndex("../outside.css");
  MakeProvider();
  EXPECT_EQ(provider->ResolveFontURL(Request("X")), "");

  WebFontMemoryCache::Instance().Clear();
  fs::copy_file(kDejaVu, base / "stolen.ttf");
  WriteIndex("Abs.css");
  Write(root / "Abs.css", "@font-face { src: url(file://" + (base / "stolen.ttf").string() +
                              ") format('truetype'); }");
  MakeProvider();
  const std::string url = provider->ResolveFontURL(Request("X"));
  // Resolving only names the URL, even one outside the root; the refusal comes when the data is
  // asked for.
  EXPECT_EQ(url, "file://" + (base / "stolen.ttf").string());
  EXPECT_EQ(provider->GetDataForPath(url), nullptr);
  EXPECT_FALSE(provider->GetFace(Request("X", {'A'}), 12 * 64, 72));

  // Paths are judged after ".." is worked out, so "sub/.." stays inside while
  // "/service/../stolen.ttf" does not. "/servicex" begins with the same letters as the root folder
  // but is a different folder. Each path is appended to base, so the last one also lies in the
  // test's folder.
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"/service/DejaVuSans.ttf", true},
      {"/service/sub/../DejaVuSans.ttf", true},
      {"/service/../stolen.ttf", false},
      {"/servicex/a.ttf", false},
      {"/etc/passwd", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(provider->IsAllowedURL("file://" + base.string() + c.url), c.allowed);
  }
  EXPECT_FALSE(provider->IsAllowedURL("https://elsewhere/a.ttf"));

  // Under a network root: same scheme and origin only, never local files.
  provider->SetRootURL("https://fonts.test/webfonts/v2/");
  // The path need not lie below the root's path here; scheme and host decide, and the case of the
  // host does not matter. A longer host name, plain http and a user part are each refused.
  EXPECT_TRUE(provider->IsAllowedURL("https://fonts.test/other/a.ttf"));
  EXPECT_TRUE(provider->IsAllowedURL("https://FONTS.test/a.ttf"));
  EXPECT_FALSE(provider->IsAllowedURL("https://fonts.test.evil/a.ttf"));
  EXPECT_FALSE(provider->IsAllowedURL("http://fonts.test/a.ttf"));
  EXPECT_FALSE(provider->IsAllowedURL("https://user@fonts.test/a.ttf"));
  EXPECT_FALSE(provider->IsAllowedURL("file:///etc/passwd"));
}

TEST_F(WebFontProviderTest, FontListServesWhenTheIndexHasNoEntries) {
  // The entry's variant name and extension are joined to DejaVuSans.ttf, and the "All" pattern
  // sends every family to this entry by its id "dv".
  Write(root / "fonts.json", R"({"versionMajor":2,"fonts":{},
    "fontList":[{"id":"dv","ext":["ttf","ttf.brotli"],"variants":{"500":"DejaVuSans"},
                 "coverage":"U+20-FFFF"}],
    "matchPatterns":[{"type":"All","target":"dv"}]})");
  MakeProvider();
  EXPECT_TRUE(provider->HasFonts());
  // A file root prefers plain files to compressed ones.
  EXPECT_EQ(provider->ResolveFontURL(Request("Anything")),
            "file://" + root.string() + "/DejaVuSans.ttf");
  // The family asked for appears nowhere in the font list, so the face can only come through the
  // pattern.
  EXPECT_TRUE(provider->GetFace(Request("Anything", {'B'}), 10 * 64, 96));
}

TEST_F(WebFontProviderTest, FailedIndexAndMissingFiles) {
  MakeProvider();  // no index yet: nothing, and nothing remembered
  EXPECT_FALSE(provider->HasFonts());
  WriteIndex("Sans.css");
  Write(root / "Sans.css", "@font-face { src: url(DejaVuSans.ttf) format('ttf'); }");
  // This is the same provider object that failed above.
  EXPECT_TRUE(provider->HasFonts());  // read on the next attempt

  // An index in part: one entry, then garbage; every request goes to OpenSans.css.
  Write(root / "fonts.json", R"({"fonts":[{"css":"Sans.css"},"oops"]})");
  Write(root / "OpenSans.css", "@font-face { src: url(DejaVuSans.ttf) format('ttf'); }");
  WebFontMemoryCache::Instance().Clear();
  // The previous provider has already read the good index, so a new one is needed to see the
  // damaged one.
  MakeProvider();
  EXPECT_EQ(provider->ResolveFontURL(Request("Anything")),
            "file://" + root.string() + "/DejaVuSans.ttf");
}

TEST_F(WebFontProviderTest, UrlCompletionFollowsTheRootScheme) {
  // Network roots, served from the memory cache (downloads stay off).
  struct Case {
    // A URL starting with two slashes takes the scheme of the root. An http URL on the root's host
    // is raised to https under an https root, but https is not lowered under an http root. A
    // relative name is appended to the root.
    const char* root;
    const char* face_url;
    const char* resolved;
  } cases[] = {
      {"http://fonts.test/r/", "//cdn.test/a.ttf", "http://cdn.test/a.ttf"},
      {"https://fonts.test/r/", "//cdn.test/a.ttf", "https://cdn.test/a.ttf"},
      {"https://fonts.test/r/", "http://fonts.test/a.ttf", "https://fonts.test/a.ttf"},
      {"http://fonts.test/r/", "https://fonts.test/a.ttf", "https://fonts.test/a.ttf"},
      {"https://fonts.test/r/", "/abs/a.ttf", "https:/abs/a.ttf"},
      {"https://fonts.test/r/", "sub/a.ttf", "https://fonts.test/r/sub/a.ttf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.root) + " " + c.face_url);
    WebFontMemoryCache& cache = WebFontMemoryCache::Instance();
    cache.Clear();
    // The entries are stored under their full URLs, the names by which the provider asks for them,
    // so no download is needed.
    cache.Store(std::string(c.root) + "fonts.json", R"({"fonts":[{"css":"S.css"}]})");
    cache.Store(std::string(c.root) + "S.css",
                std::string("@font-face { src: url(") + c.face_url + ") format('ttf'); }");
    MakeProvider();
    // The file root set by MakeProvider is replaced before anything has been loaded from it.
    provider->SetRootURL(c.root);
    EXPECT_EQ(provider->ResolveFontURL(Request("Any")), c.resolved);
  }
  // An empty root brings back the default one.
  provider->SetRootURL("");
  EXPECT_EQ(provider->GetRootURL(), WebFontProvider::GetDefaultRootURL());
  EXPECT_TRUE(StringRef(WebFontProvider::GetDefaultRootURL()).EndsWith("/webfonts/v2/"));
}

TEST_F(WebFontProviderTest, DataPathsDecodeByTheirEnding) {
  Write(root / "plain.woff", "WOFFDATA");
  Write(root / "bad.brotli", "not brotli at all");
  MakeProvider();
  const std::string r = "file://" + root.string() + "/";
  // The fragment is not part of the file name: plain.woff is what gets opened.
  auto plain = provider->GetDataForPath(r + "plain.woff#Remap");
  ASSERT_NE(plain, nullptr);
  Filters::FilterReader reader(*plain);
  char buf[16] = {};
  // The buffer is larger than the file, so the count of 8 also shows that nothing follows the
  // data.
  EXPECT_EQ(reader.Read(reinterpret_cast<Byte*>(buf), sizeof buf), 8u);
  EXPECT_EQ(std::string(buf, 8), "WOFFDATA");
  auto brotli = provider->GetDataForPath(r + "bad.brotli");
  // The content is not checked when the path is opened, so even invalid brotli data gives a
  // filter; its name differs from the plain file's because a decoder was chosen by the ending.
  ASSERT_NE(brotli, nullptr);
  EXPECT_NE(std::string(brotli->GetName()), std::string(plain->GetName()));
  EXPECT_EQ(provider->GetDataForPath(r + "missing.ttf"), nullptr);
}

TEST_F(WebFontProviderTest, CacheFolderIsVersioned) {
  // The cache lives in a marker subfolder of the folder given to the provider, so clearing it
  // leaves the rest of that folder alone.
  const fs::path cache = base / "cache" / WebFontProvider::kCacheMarker;
  Write(cache / "version.id", "1.0");
  Write(cache / "stale.bin", "x");
  MakeProvider();
  EXPECT_EQ(provider->GetCacheFolder(), cache.string());
  EXPECT_FALSE(fs::exists(cache / "stale.bin"));
  std::ifstream in(cache / "version.id");
  // The extra parentheses around the first iterator keep this line from being read as a function
  // declaration.
  std::string version((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(version, "2.0");
  // A current cache is kept, and its mark is not written again (a process
  // sharing the folder would meanwhile read an empty mark and clear it).
  Write(cache / "keep.bin", "x");
  // Moving the time back a full day makes a rewrite visible even where file times are coarse.
  const fs::file_time_type old_time = fs::last_write_time(cache / "version.id") - std::chrono::hours(24);
  fs::last_write_time(cache / "version.id", old_time);
  MakeProvider();
  EXPECT_TRUE(fs::exists(cache / "keep.bin"));
  EXPECT_EQ(fs::last_write_time(cache / "version.id"), old_time);
}

TEST(WebFontProvider, NotOwnedBySharedPointerCannotLoad) {
  FT::FreeTypeLibrary library;
  // A local object, with no shared pointer owning it; it is declared after the library and
  // therefore destroyed before it.
  WebFontProvider provider(&library.GetCachedFontProvider(), "", nullptr);
  EXPECT_EQ(provider.GetName(), StringRef("WebFontProvider"));
  EXPECT_TRUE(provider.GetCacheFolder().empty());
  EXPECT_FALSE(provider.HasFonts());  // the default root is not fetched
}

}  // namespace
}  // namespace zel::FontSupport
