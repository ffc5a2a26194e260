/*
 * Checks a recently-used cache through its visible effects: the keys, the order of its entries,
 * the text of record.zel and the files in its folder. Five of the tests build their own cache
 * object over a temporary directory, where the cache lives in the subfolder recently_used_cache.
 * The other two work on static state, the base folder and the process-wide instance, so order
 * matters: the test of a rename without a cache needs that instance not to exist yet. The last
 * test forks, so that two processes rewrite one record at the same time.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "Common/Exception.h"
#include "Common/StringHelpers.h"
#include "Common/UString.h"
#include "PDF/BitmapCache/RecentlyUsedCache.h"
#include <fstream>
#include "SDF/SDFDocImpl.h"
#include "SDF/SDFDoc.h"
#include "SDF/DocHooks.h"
#include "support/TempDir.h"

namespace zel {
namespace PDF {
namespace {

TEST(RecentlyUsedCacheTest, KeysAreFileKeysThatNameAFileInTheFolder) {
  // The flat path up to 100 units, the hash of units from 0x3ffffffffffe5
  // (times 31 plus each unit) beyond.
  const std::string long_path = "/" + std::string(100, 'x');
  // The hash runs over the flattened form, so it starts with '_' where the path has '/'. That form
  // has 101 units here, one past the limit; the case with 99 letters has exactly 100 and keeps its
  // flat key. The UInt64 product wraps, and the expected value relies on that.
  UInt64 h = 0x3ffffffffffe5ull;
  for (char c : "_" + std::string(100, 'x')) h = h * 31 + static_cast<unsigned char>(c);
  // Sixteen hex digits and the terminating zero.
  char hashed[17];
  std::snprintf(hashed, sizeof hashed, "%016llX", static_cast<unsigned long long>(h));
  struct Case {
    std::string path, key;
  } const cases[] = {
      {"/nowhere/a.pdf", "_nowhere_a_pdf"},
      {"/" + std::string(99, 'x'), "_" + std::string(99, 'x')},
      {long_path, hashed},
      {"/nowhere/../../etc/passwd", "_nowhere_etc_passwd"},  // no dot or separator survives
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(RecentlyUsedCache::MakeCacheKey(c.path), c.key);
    // The cache must agree with the general file key function, not just with the literals in the
    // table.
    EXPECT_EQ(RecentlyUsedCache::MakeCacheKey(c.path), Common::MakeFileKey(UString(StringRef(c.path))).ConvertToUtf8());
  }
  // A key the record cannot hold (it splits lines at white space) is not
  // cached; the others are, each as a file directly in the folder.
  testing_support::TempDir dir;
  RecentlyUsedCache cache(dir.Path());
  cache.Touch("/nowhere/a\nb.pdf");
  cache.Touch("/nowhere/a\tb.pdf");
  EXPECT_TRUE(cache.GetEntries().empty());
  cache.Touch("/nowhere/a b.pdf");
  ASSERT_EQ(cache.GetEntries().size(), 1u);
  EXPECT_EQ(cache.GetEntries().front().key, "_nowhere_a_b_pdf");
  EXPECT_EQ(cache.EntryFile("_nowhere_a_b_pdf"), cache.GetFolder() + "/_nowhere_a_b_pdf.png");
}

TEST(RecentlyUsedCacheTest, TouchOrdersEvictsAndKeepsTheRecord) {
  testing_support::TempDir dir;
  RecentlyUsedCache cache(dir.Path());
  struct stat st;
  // lstat does not follow links, so this looks at the folder itself; the mask drops the file type
  // bits and leaves the permissions, which are for the owner alone.
  ASSERT_EQ(::lstat(cache.GetFolder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The size check below means something because 30 touches are at least kMaxEntries; the newest,
  // /doc29, must be in front.
  for (int i = 0; i < 30; ++i) cache.Touch("/doc" + std::to_string(i));
  ASSERT_EQ(cache.GetEntries().size(), RecentlyUsedCache::kMaxEntries);
  EXPECT_EQ(cache.GetEntries().front().key, RecentlyUsedCache::MakeCacheKey("/doc29"));
  // The result is the same whether /doc10 is still listed or was evicted: a touch puts it in
  // front.
  cache.Touch("/doc10");
  EXPECT_EQ(cache.GetEntries().front().key, RecentlyUsedCache::MakeCacheKey("/doc10"));
  const std::string record = testing_support::TempDir::Read(cache.GetFolder() + "/record.zel");
  // rfind with position 0 can match only at the start, so this is a prefix test on the two header
  // lines.
  EXPECT_EQ(record.rfind("DT_50\n0.35\n", 0), 0u);
}

TEST(RecentlyUsedCacheTest, ReconcileDeletesOnlyRegularOrphansInside) {
  testing_support::TempDir dir;
  // This file lies beside the cache folder, not in it, and is the target of the link made below.
  const std::string outside = dir.Write("precious", "keep me");
  std::string folder;
  {
    RecentlyUsedCache cache(dir.Path());
    folder = cache.GetFolder();
    cache.Touch("/a.pdf");
    dir.Write("recently_used_cache/" + RecentlyUsedCache::MakeCacheKey("/a.pdf") + ".png", "png");
    // The name has the form of a hashed key, but no entry was touched for it, which makes the file
    // an orphan.
    dir.Write("recently_used_cache/0123456789ABCDEF.png", "orphan");
    ASSERT_EQ(::symlink(outside.c_str(), (folder + "/FEDCBA9876543210.png").c_str()), 0);
  }
  // A second object over the same folder has to read the record from disk, and its construction is
  // what removes the orphan. The linked file outside must survive that.
  RecentlyUsedCache again(dir.Path());
  EXPECT_EQ(again.GetEntries().size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(folder + "/0123456789ABCDEF.png"));
  EXPECT_TRUE(std::filesystem::exists(outside));
  EXPECT_TRUE(std::filesystem::exists(folder + "/" + RecentlyUsedCache::MakeCacheKey("/a.pdf") + ".png"));
}

TEST(RecentlyUsedCacheTest, ForeignFolderOrLinkAtTheNameIsRefused) {
  testing_support::TempDir dir;
  testing_support::TempDir elsewhere;
  // The link leads to a real directory, so following it would work; the constructor must throw all
  // the same.
  ASSERT_EQ(::symlink(elsewhere.Path().c_str(), (dir.Path() + "/recently_used_cache").c_str()), 0);
  EXPECT_THROW(RecentlyUsedCache cache(dir.Path()), Common::Exception);
}

TEST(RecentlyUsedCacheTest, RenameWithoutACacheMakesNothing) {
  // The converter never makes the cache, so parallel runs never wait on
  // its lock: a rename before it exists is a no-op.
  testing_support::TempDir dir;
  RecentlyUsedCache::SetBaseFolder(dir.Path());
  // With an instance already made, the checks below would prove nothing, hence the assertion.
  ASSERT_FALSE(RecentlyUsedCache::Exists());
  RecentlyUsedCache::RenameEntry("/a.pdf", "/b.pdf");
  EXPECT_FALSE(RecentlyUsedCache::Exists());
  EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/recently_used_cache"));
  // The base folder is static and would otherwise go on naming this test's directory in later
  // tests.
  RecentlyUsedCache::SetBaseFolder("");
}

// Runs last: it makes the process-wide cache.
TEST(RecentlyUsedCacheTest, ADocumentGivenANewNameTakesItsEntryAlong) {
  testing_support::TempDir dir;
  // The base folder has to be set before GetInstance makes the cache.
  RecentlyUsedCache::SetBaseFolder(dir.Path());
  SDF::iFileMoveListener* before = SDF::GetFileMoveListener();
  SDF::SetFileMoveListener(&RecentlyUsedCache::FileMoveListener());
  RecentlyUsedCache& cache = RecentlyUsedCache::GetInstance();
  cache.Touch("/old/a.pdf");
  const std::string old_file = cache.EntryFile(RecentlyUsedCache::MakeCacheKey("/old/a.pdf"));
  // Gives the entry a file to move; the temporary stream closes it at the end of the statement.
  std::ofstream(old_file) << "x";
  SDF::SDFDoc doc;
  doc.GetImpl().SetFilePath("/old/a.pdf");
  // This change of path is what the listener acts on: entry and file move to the new key without a
  // direct call to RenameEntry.
  doc.GetImpl().SetFilePath("/new/b.pdf");
  EXPECT_EQ(cache.GetEntries().front().key, RecentlyUsedCache::MakeCacheKey("/new/b.pdf"));
  EXPECT_FALSE(std::filesystem::exists(old_file));
  EXPECT_TRUE(std::filesystem::exists(cache.EntryFile(RecentlyUsedCache::MakeCacheKey("/new/b.pdf"))));
  SDF::SetFileMoveListener(before);
  RecentlyUsedCache::SetBaseFolder("");
}

// Two processes sharing one cache folder rewrite the list at once: neither
// fails, the record stays whole, and no temporary file is left behind.
TEST(RecentlyUsedCacheTest, TwoProcessesRewriteTheRecordWithoutMixingTheirLists) {
  testing_support::TempDir dir;
  std::string folder;
  { folder = RecentlyUsedCache(dir.Path()).GetFolder(); }
  constexpr int kRounds = 400;
  // The cache is built inside the lambda, hence after the fork, so each process has its own
  // object. With i % 7 each process cycles through seven paths, such as /child0 to /child6.
  const auto touch_all = [&](const char* who) {
    RecentlyUsedCache cache(dir.Path());
    for (int i = 0; i < kRounds; ++i) cache.Touch(std::string("/") + who + std::to_string(i % 7));
  };
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int status = 0;
    // A failure in the child reaches the parent only through the exit status, so an exception
    // becomes status 1. Leaving by _exit keeps the child from returning into the test runner.
    try {
      touch_all("child");
    } catch (...) {
      status = 1;
    }
    ::_exit(status);
  }
  // An expectation rather than an assertion, so that the child is still waited for when this
  // fails.
  EXPECT_NO_THROW(touch_all("parent"));
  int status = -1;
  // The record is read only after the child has ended, when neither process writes any more.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string record = testing_support::TempDir::Read(folder + "/record.zel");
  EXPECT_EQ(record.rfind("DT_50\n0.35\n", 0), 0u);
  EXPECT_EQ(record.back(), '\n');
  // No image was written in this test, so the record is the one file that may remain.
  for (const auto& e : std::filesystem::directory_iterator(folder))
    EXPECT_EQ(e.path().filename(), "record.zel") << "left behind: " << e.path();
}

}  // namespace
}  // namespace PDF
}  // namespace zel
