/*
 * Checks web font fetching against the process-wide memory cache, temporary files and a fake
 * downloader. Fetch works from the URL: a file URL is turned into a path and read from disk, while
 * an https URL is answered from the cache if it is there and otherwise goes to the registered
 * fetcher, provided downloads are allowed. The cache, the fetcher and the download switch are
 * shared state that outlives a single test, so the fixtures set them up before each test and put
 * them back afterwards.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "Common/AlignedBuffer.h"
#include "FontSupport/WebFontFetch.h"
#include "FontSupport/WebFontMemoryCache.h"

namespace zel::FontSupport {
namespace {

// The size is passed on, so a zero byte in the buffer does not cut the text short.
std::string Bytes(const AlignedBuffer& b) {
  return std::string(reinterpret_cast<const char*>(b.Data()), b.Size());
}

class WebFontCacheTest : public testing::Test {
 protected:
  void SetUp() override { cache.Clear(); }
  void TearDown() override { cache.Clear(); }
  WebFontMemoryCache& cache = WebFontMemoryCache::Instance();
};

TEST_F(WebFontCacheTest, SmallFilesAndIndexFilesStayLargeFilesRotate) {
  // The first two sizes lie one byte apart: 204799 bytes still count as small, 204800 do not.
  const std::string at_limit(204799, 'a'), over_limit(204800, 'b'), big(300000, 'c');
  cache.Store("font-at-limit.ttf", at_limit);
  cache.Store("font-over-limit.ttf", over_limit);
  cache.Store("index.json", big);
  cache.Store("sheet.css", big);
  EXPECT_TRUE(cache.HoldsSmall("font-at-limit.ttf"));
  EXPECT_FALSE(cache.HoldsSmall("font-over-limit.ttf"));
  // At 300000 bytes these two are over the limit, but their names keep them with the small files
  // and out of the recent list.
  EXPECT_TRUE(cache.HoldsSmall("index.json"));
  EXPECT_TRUE(cache.HoldsSmall("sheet.css"));
  EXPECT_EQ(cache.RecentNames(), std::vector<std::string>{"font-over-limit.ttf"});

  AlignedBuffer out;
  ASSERT_TRUE(cache.Lookup("index.json", out));
  EXPECT_EQ(out.Size(), big.size());
}

TEST_F(WebFontCacheTest, RecentListKeepsTheTwoLatest) {
  const std::string a(250000, 'A'), b(250000, 'B'), c(250000, 'C');
  cache.Store("A", a);
  cache.Store("B", b);
  cache.Store("C", c);
  // The newest comes first, and the third large file pushes out A, the oldest.
  EXPECT_EQ(cache.RecentNames(), (std::vector<std::string>{"C", "B"}));
  AlignedBuffer out;
  EXPECT_FALSE(cache.Lookup("A", out));
  ASSERT_TRUE(cache.Lookup("B", out));
  EXPECT_EQ(out.Data()[0], 'B');
  // The successful lookup of B moved it to the front, which leaves C as the next to be dropped.
  EXPECT_EQ(cache.RecentNames(), (std::vector<std::string>{"B", "C"}));
  // Storing a name already present only moves it; the first bytes stay.
  cache.Store("C", std::string(250000, 'Z'));
  EXPECT_EQ(cache.RecentNames(), (std::vector<std::string>{"C", "B"}));
  ASSERT_TRUE(cache.Lookup("C", out));
  EXPECT_EQ(out.Data()[0], 'C');
  // A small file replaces what was stored under its name.
  cache.Store("s.css", "one");
  cache.Store("s.css", "two");
  ASSERT_TRUE(cache.Lookup("s.css", out));
  EXPECT_EQ(Bytes(out), "two");
}

// An empty path means refusal: a foreign host, a relative path, an encoded zero byte or another
// scheme. Accepted URLs lose their fragment and have %20 decoded.
TEST(WebFontFetch, FileUrlToPath) {
  struct Case {
    const char* url;
    const char* path;
  } cases[] = {
      {"file:///srv/fonts/a.css", "/srv/fonts/a.css"},
      {"file:/srv/a.css", "/srv/a.css"},
      {"file://localhost/srv/a.css", "/srv/a.css"},
      {"file:///srv/My%20Fonts/a.css", "/srv/My Fonts/a.css"},
      {"file:///srv/a.css#frag", "/srv/a.css"},
      {"file://otherhost/srv/a.css", ""},
      {"file:relative/a.css", ""},
      {"file:///srv/a%00b", ""},
      {"https://host/a.css", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(FileUrlToPath(c.url), c.path);
  }
}

// The ending of the URL picks the outcome: an exception, an empty buffer, or the URL's own text as
// the download. Calls are counted before the throw, so failed attempts count too.
class FakeFetcher : public iWebFontFetcher {
 public:
  void FetchURL(StringRef url, AlignedBuffer& out) override {
    ++calls;
    if (url.EndsWith("404")) throw std::runtime_error("HTTP error 404");
    if (url.EndsWith("empty")) {
      out.Free();
      return;
    }
    out.Allocate(url.size());
    std::memcpy(out.Data(), url.Data(), url.size());
  }
  int calls = 0;
};

class WebFontFetchTest : public WebFontCacheTest {
 protected:
  void SetUp() override {
    WebFontCacheTest::SetUp();
    SetWebFontFetcher(&fetcher);
  }
  void TearDown() override {
    // Undone in reverse order of SetUp; the registered pointer refers to a member of this fixture
    // and must not outlive it.
    SetWebFontDownloadsAllowed(false);
    SetWebFontFetcher(nullptr);
    WebFontCacheTest::TearDown();
  }
  FakeFetcher fetcher;
};

TEST_F(WebFontFetchTest, LocalFilesAreReadEveryTimeAndNeverCached) {
  const std::filesystem::path dir = testing::TempDir();
  const std::filesystem::path file = dir / "webfont-fetch-local.css";
  {
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before Fetch reads it.
    std::ofstream(file) << "first";
  }
  const std::string url = "file://" + file.string();
  AlignedBuffer out;
  EXPECT_FALSE(WebFontDownloadsAllowed());
  ASSERT_TRUE(Fetch(url, out));
  EXPECT_EQ(Bytes(out), "first");
  {
    std::ofstream(file) << "second";
  }
  ASSERT_TRUE(Fetch(url, out));
  // A cached copy would still give "first".
  EXPECT_EQ(Bytes(out), "second");
  EXPECT_FALSE(cache.HoldsSmall(url));

  EXPECT_FALSE(Fetch("file://" + (dir / "no-such-file.css").string(), out));
  std::filesystem::remove(file);
  // An empty local file counts as missing.
  {
    std::ofstream(file) << "";
  }
  EXPECT_FALSE(Fetch(url, out));
  std::filesystem::remove(file);
  // Neither the missing nor the empty file made Fetch fall back on the downloader.
  EXPECT_EQ(fetcher.calls, 0);
}

TEST_F(WebFontFetchTest, DownloadsOnlyWhileTheSwitchIsOn) {
  AlignedBuffer out;
  EXPECT_FALSE(Fetch("https://fonts.test/a.css", out));
  EXPECT_EQ(fetcher.calls, 0);

  SetWebFontDownloadsAllowed(true);
  ASSERT_TRUE(Fetch("https://fonts.test/a.css", out));
  EXPECT_EQ(Bytes(out), "https://fonts.test/a.css");
  EXPECT_TRUE(cache.HoldsSmall("https://fonts.test/a.css"));
  // The second fetch is served by the cache, also with the switch off.
  SetWebFontDownloadsAllowed(false);
  ASSERT_TRUE(Fetch("https://fonts.test/a.css", out));
  EXPECT_EQ(fetcher.calls, 1);

  // The switch goes on again so that the failures below come from the fetcher; its exception
  // reaches the caller as a plain false.
  SetWebFontDownloadsAllowed(true);
  for (const char* bad : {"https://fonts.test/404", "https://fonts.test/empty"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(Fetch(bad, out));
    EXPECT_FALSE(cache.HoldsSmall(bad));
  }
  EXPECT_TRUE(cache.RecentNames().empty());
}

}  // namespace
}  // namespace zel::FontSupport
