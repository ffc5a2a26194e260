#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "DispCacheTestUtil.h"
#include "PDF/DispCache/CacheException.h"
#include "PDF/DispCache/CacheFiles.h"
#include "PDF/DispCache/CacheStorage.h"
#include "PDF/DispCache/DispCache.h"
#include "SDF/SDFDoc.h"
#include "SDF/TempFile.h"
#include "support/PdfBuilder.h"
#include "support/TempDir.h"

namespace zel {
namespace PDF {
namespace {

// Points TMPDIR at a folder of its own for one test.
class ScopedTmpDir {
 public:
  explicit ScopedTmpDir(const std::string& path) {
    const char* old = std::getenv("TMPDIR");
    m_had = old != nullptr;
    if (old) m_old = old;
    ::setenv("TMPDIR", path.c_str(), 1);
  }
  ~ScopedTmpDir() {
    if (m_had) ::setenv("TMPDIR", m_old.c_str(), 1);
    else ::unsetenv("TMPDIR");
  }

 private:
  bool m_had = false;
  std::string m_old;
};

mode_t ModeOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(CacheStorageTest, MemoryRangesThatStraddleABlockStartInTheNext) {
  MemStorage s;
  s.Resize(100);
  s.Resize(200);
  auto inside = s.CreateView(10, 20);
  auto across = s.CreateView(90, 20);
  auto second = s.CreateView(100, 10);
  EXPECT_EQ(across->Address(0), second->Address(0));
  EXPECT_NE(inside->Address(0), across->Address(0));
  EXPECT_EQ(s.Size(), 200u);
}

TEST(CacheStorageTest, DiskFilesArePrivateAndNeverTakeOverAnExistingName) {
  testing_support::TempDir dir;
  const std::string path = dir.File("f.zel");
  {
    DiskStorage s(path, 4096);
    EXPECT_EQ(ModeOf(path), 0600u);
    auto v = s.CreateView(0, 4096);
    v->Address(0)[0] = 'x';
    // A second storage at the same name is refused, as is a link there.
    EXPECT_THROW(DiskStorage(path, 10), DispCacheResourceException);
    const std::string link = dir.File("link.zel");
    ASSERT_EQ(::symlink(dir.File("target").c_str(), link.c_str()), 0);
    EXPECT_THROW(DiskStorage(link, 10), DispCacheResourceException);
    EXPECT_FALSE(std::filesystem::exists(dir.File("target")));
  }
  EXPECT_FALSE(std::filesystem::exists(path));  // removed with its storage
}

// A cache file that outgrows a full disk fails as it grows, with the
// cache's exception, and never leaves pages behind that a mapped write
// cannot back (those would kill the process). The full disk is a 64 KiB
// memory file system mounted in a child of its own; where mounting is not
// allowed the test is skipped.
TEST(CacheStorageTest, GrowingPastAFullDiskThrowsInsteadOfMappingHoles) {
  testing_support::TempDir dir;
  const std::string mnt = dir.File("small");
  ASSERT_EQ(::mkdir(mnt.c_str(), 0700), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0)
      ::_exit(77);
    try {
      DiskStorage s(mnt + "/f.zel", 4096);
      try {
        s.Resize(UInt64{8} << 20);
      } catch (const DispCacheResourceException&) {
        ::_exit(0);
      }
      // Grown without blocks: the first write to the end of it is fatal.
      auto v = s.CreateView(0, s.Size());
      v->Address(0)[s.Size() - 1] = 'x';
      ::_exit(1);
    } catch (...) {
      ::_exit(2);
    }
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot mount a file system here";
  ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(CacheStorageTest, ReopenRefusesAFileReplacedWhileClosed) {
  testing_support::TempDir dir;
  const std::string path = dir.File("f.zel");
  DiskStorage s(path, 4096);
  auto kept = s.CreateView(0, 0);
  kept->Address(0)[0] = 'k';
  s.Close();
  EXPECT_EQ(kept->Address(0)[0], 'k');  // views outlive the descriptor
  s.Open();
  EXPECT_TRUE(s.IsOpen());
  s.Close();
  ASSERT_EQ(::unlink(path.c_str()), 0);
  dir.Write("f.zel", std::string(4096, 'p'));
  EXPECT_THROW(s.Open(), DispCacheResourceException);
  EXPECT_FALSE(s.IsOpen());
}

TEST(CacheStorageTest, BudgetOfCreateAndSegments) {
  testing_support::TempDir dir;
  ScopedTmpDir tmp(dir.Path());
  {
    DispCache cache(64u << 20, true);
    ContentCacheFile file(&cache, 1, true);
    cache.Create(file, cache.GetCacheDir() + "/a.zel", 1, 1);
    EXPECT_EQ(file.StorageSize(), GetCachePageSize());
    EXPECT_EQ(cache.GetCurrentSize(), static_cast<Int64>(GetCachePageSize()));
    Byte *b = nullptr, *e = nullptr;
    UInt64 at = 0;
    file.GetWriteBuffer(0, 10, b, e, at);
    EXPECT_EQ(static_cast<UInt64>(e - b), ContentCacheFile::kMinSegment);
    EXPECT_EQ(cache.GetCurrentSize(), static_cast<Int64>(file.StorageSize()));
    EXPECT_EQ(ModeOf(cache.GetCacheDir()), 0700u);
    EXPECT_EQ(ModeOf(cache.GetCacheDir() + "/a.zel"), 0600u);
    cache.Dispose(file);
    EXPECT_EQ(cache.GetCurrentSize(), 0);
  }
  // Nothing is left of the cache folder.
  size_t left = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.Path()))
    left += e.path().filename().string().rfind("Vornial-", 0) == 0;
  EXPECT_EQ(left, 0u);
}

TEST(CacheStorageTest, MemoryBudgetStartsEmptyAndGrowsWithSegments) {
  DispCache cache(64u << 20, false);
  ContentCacheFile file(&cache, 1, false);
  cache.Create(file, "", DispCache::kContentFileSize, 1);
  EXPECT_EQ(cache.GetCurrentSize(), 0);
  Byte *b = nullptr, *e = nullptr;
  UInt64 at = 0;
  file.GetWriteBuffer(0, 10, b, e, at);
  EXPECT_EQ(cache.GetCurrentSize(), static_cast<Int64>(ContentCacheFile::kMinSegment));
  file.GetWriteBuffer(at + 100, 10, b, e, at);
  EXPECT_EQ(at, ContentCacheFile::kMinSegment);
  EXPECT_EQ(cache.GetCurrentSize(), static_cast<Int64>(2 * ContentCacheFile::kMinSegment));
  cache.Dispose(file);
}

TEST(CacheStorageTest, RefusalsKeepTheBudget) {
  DispCache cache(1u << 20, false);
  ContentCacheFile file(&cache, 1, false);
  try {
    cache.Create(file, "", 800u << 10, 1);
    FAIL() << "no refusal";
  } catch (const CacheException& e) {
    EXPECT_EQ(e.GetCondition(), "sz > .75*m_disk_limit");
    EXPECT_STREQ(e.what(), "This cache file exceeds 75% of total cache limit, not worth it");
  }
  cache.Create(file, "", DispCache::kContentFileSize, 1);
  Byte *b = nullptr, *e = nullptr;
  UInt64 at = 0;
  file.GetWriteBuffer(0, 10, b, e, at);
  // Five segments of 256 KiB do not fit into 1 MiB.
  EXPECT_THROW(
      {
        for (int i = 0; i < 5; ++i) file.GetWriteBuffer(at + 1, 10, b, e, at);
      },
      CacheException);
  EXPECT_LE(cache.GetCurrentSize(), static_cast<Int64>(1u << 20));
  cache.Dispose(file);
  EXPECT_EQ(cache.GetCurrentSize(), 0);
}

TEST(CacheStorageTest, UnusableTempFolderIsACacheException) {
  testing_support::TempDir dir;
  // TMPDIR names a file: no folder can be made below it.
  ScopedTmpDir tmp(dir.Write("plain", "x"));
  EXPECT_THROW(DispCache(64u << 20, true), CacheException);
}

TEST(CacheStorageTest, FolderOfADeadProcessIsRemovedByTheNextRun) {
  testing_support::TempDir dir;
  ScopedTmpDir tmp(dir.Path());
  std::string folder;
  {
    DispCache cache(64u << 20, true);
    folder = cache.GetCacheDir();
    EXPECT_EQ(folder.find(SDF::GetScratchFolder() + "/Vornial-" + std::to_string(::getpid()) + "-"), 0u) << folder;
  }
  // What a killed run leaves: a folder named for a process that is gone.
  const std::string dead = SDF::GetScratchFolder() + "/Vornial-999999999-1-00000000-0000-4000-8000-000000000000";
  ASSERT_EQ(::mkdir(dead.c_str(), 0700), 0);
  dir.Write(dead.substr(dir.Path().size() + 1) + "/DispCache-ContentStreams#3_0.zel", "x");
  SDF::RemoveStaleTempEntries();
  EXPECT_FALSE(std::filesystem::exists(dead));
}

TEST(CacheStorageTest, SubFolderNameIsOnePathComponent) {
  const std::string saved = SDF::GetTempSubfolderName();
  for (const char* bad : {"../up", "a/b", "..", "."}) {
    SDF::SetTempSubfolderName(bad);
    EXPECT_EQ(SDF::GetTempSubfolderName(), saved) << bad;
  }
}

TEST(CacheStorageTest, EvictionTakesTheFarthestEndFirstAndNeverTheLast) {
  const std::vector<std::pair<Int32, UInt64>> idle = {{1, 100}, {9, 100}, {30, 100}};
  bool distance_stop = false;
  // Over budget by far: everything but the meeting point goes, 30 first.
  auto chosen = DispCache::ChooseEvictions(idle, 10000, 100, 500, 10, distance_stop);
  ASSERT_EQ(chosen.size(), 2u);
  EXPECT_EQ(idle[chosen[0]].first, 30);
  EXPECT_EQ(idle[chosen[1]].first, 1);
  // One eviction is enough.
  chosen = DispCache::ChooseEvictions(idle, 250, 200, 500, 10, distance_stop);
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(idle[chosen[0]].first, 30);
  // Equal distance: the low end.
  chosen = DispCache::ChooseEvictions({{5, 1}, {15, 1}}, 10, 1, 500, 10, distance_stop);
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0], 0u);
  // Within budget but too many idle pages.
  chosen = DispCache::ChooseEvictions(idle, 0, 100, 1, 1, distance_stop);
  EXPECT_EQ(chosen.size(), 2u);
  // Both ends on the page itself.
  chosen = DispCache::ChooseEvictions({{10, 1}, {10, 1}}, 10, 1, 500, 10, distance_stop);
  EXPECT_TRUE(chosen.empty());
  EXPECT_TRUE(distance_stop);
}

}  // namespace
}  // namespace PDF
}  // namespace zel

namespace zel {
namespace PDF {
namespace {

TEST(CacheStorageTest, ImageBuffersSmallOnTheHeapLargeInTheFile) {
  DispCache cache(1u << 20, false);
  ImageCacheFile file(&cache, 3, false);
  cache.Create(file, "", 0, 3);
  const int reader = 0;
  file.AddReader(&reader);
  // Up to 511 bytes: a heap buffer, the same one again for the same key.
  ImageCacheFile::Buffer a = file.GetMipMapBuffer(10, 511, true, &reader);
  ASSERT_NE(a.data, nullptr);
  EXPECT_GE(a.size, 511u);
  EXPECT_EQ(a.view, nullptr);
  a.data[0] = 'a';
  EXPECT_EQ(file.GetMipMapBuffer(10, 100, false, &reader).data, a.data);
  EXPECT_EQ(file.SmallCount(), 1u);
  EXPECT_EQ(cache.GetCurrentSize(), 0);
  // 512 bytes and more: a page-aligned range of the file at the write
  // offset, counted in the budget; found again by its key.
  ImageCacheFile::Buffer b = file.GetMipMapBuffer(20, 512, true, &reader);
  ASSERT_NE(b.data, nullptr);
  EXPECT_EQ(b.size, GetCachePageSize());
  EXPECT_EQ(file.WriteOffset(), GetCachePageSize());
  EXPECT_EQ(cache.GetCurrentSize(), static_cast<Int64>(GetCachePageSize()));
  b.data[0] = 'b';
  b.data[511] = 'B';
  ImageCacheFile::Buffer c = file.GetMipMapBuffer(21, 3 * GetCachePageSize() + 1, true, &reader);
  EXPECT_EQ(c.size, 4 * GetCachePageSize());
  EXPECT_EQ(file.WriteOffset(), 5 * GetCachePageSize());
  ImageCacheFile::Buffer again = file.GetMipMapBuffer(20, 512, false, &reader);
  EXPECT_EQ(again.data[0], 'b');
  EXPECT_EQ(again.data[511], 'B');
  EXPECT_EQ(file.WriteOffset(), 5 * GetCachePageSize());
  // A zero total, and a total the budget cannot hold, are refused; the
  // budget stays where it was.
  try {
    file.GetMipMapBuffer(30, 0, true, &reader);
    ADD_FAILURE() << "no refusal";
  } catch (const CacheException& e) {
    EXPECT_EQ(e.GetCondition(), "total_size == 0");
    EXPECT_STREQ(e.what(), "cannot map a zero size buffer");
  }
  const Int64 used = cache.GetCurrentSize();
  EXPECT_THROW(file.GetMipMapBuffer(31, 2u << 20, true, &reader), CacheException);
  EXPECT_EQ(cache.GetCurrentSize(), used);
  file.RemoveReader(&reader);
  cache.Dispose(file);
  EXPECT_EQ(cache.GetCurrentSize(), 0);
}

TEST(CacheStorageTest, ImageBuffersPastTheSmallLimitGoToTheFile) {
  DispCache cache(64u << 20, false);
  ImageCacheFile file(&cache, 1, false);
  cache.Create(file, "", 0, 1);
  const int reader = 0;
  for (UInt64 k = 0; k < ImageCacheFile::kMaxSmallImages; ++k)
    ASSERT_EQ(file.GetMipMapBuffer(k, 16, true, &reader).view, nullptr);
  EXPECT_EQ(file.SmallCount(), ImageCacheFile::kMaxSmallImages);
  const ImageCacheFile::Buffer next = file.GetMipMapBuffer(ImageCacheFile::kMaxSmallImages, 16, true, &reader);
  EXPECT_NE(next.view, nullptr);
  EXPECT_EQ(file.SmallCount(), ImageCacheFile::kMaxSmallImages);
  cache.Dispose(file);
}

// The bytes of the file at `path`.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Pattern(size_t n, int seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + static_cast<size_t>(seed)) % 251 + 1);
  return s;
}

std::string ReadBack(ContentCacheFile& file, UInt64 offset, size_t n) {
  CacheStorageViewPtr pin;
  Byte* end = nullptr;
  Byte* p = file.GetReadBuffer(offset, pin, end);
  if (!p || static_cast<size_t>(end - p) < n) return std::string();
  return std::string(reinterpret_cast<const char*>(p), n);
}

TEST(CacheStorageTest, ListsOnDiskReachTheirFileWhenASegmentIsComplete) {
  // Lists are written in memory and read from there while written; the
  // bytes reach the file when the next segment starts, when the parse
  // ends and at the latest when the file closes; readers read the same
  // bytes before and after.
  testing_support::TempDir dir;
  ScopedTmpDir tmp(dir.Path());
  DispCache cache(64u << 20, true);
  ContentCacheFile file(&cache, 1, true);
  const std::string path = cache.GetCacheDir() + "/c.zel";
  cache.Create(file, path, 1, 1);
  const std::string first = Pattern(1000, 1), second = Pattern(5000, 2), third = Pattern(3000, 3);
  Byte *b = nullptr, *e = nullptr;
  UInt64 at = 0;
  file.GetWriteBuffer(0, 10, b, e, at);
  std::memcpy(b, first.data(), first.size());
  EXPECT_EQ(ReadBack(file, 0, first.size()), first);
  // The next segment: the first one's used bytes are stored.
  file.GetWriteBuffer(first.size(), ContentCacheFile::kMinSegment + 1, b, e, at);
  const UInt64 second_at = at;
  EXPECT_GE(second_at, first.size());
  std::memcpy(b, second.data(), second.size());
  EXPECT_EQ(FileBytes(path).substr(0, first.size()), first);
  EXPECT_EQ(ReadBack(file, 0, first.size()), first);
  EXPECT_EQ(ReadBack(file, second_at, second.size()), second);
  // The parse ends: the second segment reaches the file too.
  file.FinishWrites(second_at + second.size());
  EXPECT_EQ(FileBytes(path).substr(second_at, second.size()), second);
  EXPECT_EQ(ReadBack(file, second_at, second.size()), second);
  // A later write goes on in the stored segment (through the file).
  file.GetWriteBuffer(second_at + second.size(), 0, b, e, at);
  EXPECT_EQ(at, second_at + second.size());
  std::memcpy(b, third.data(), third.size());
  file.Close();
  file.Open();
  EXPECT_EQ(ReadBack(file, at, third.size()), third);
  EXPECT_EQ(FileBytes(path).substr(at, third.size()), third);

  // Closed while a segment is written in memory: it is stored whole.
  ContentCacheFile other(&cache, 2, true);
  const std::string other_path = cache.GetCacheDir() + "/d.zel";
  cache.Create(other, other_path, 1, 2);
  other.GetWriteBuffer(0, 10, b, e, at);
  std::memcpy(b, first.data(), first.size());
  other.Close();
  EXPECT_EQ(FileBytes(other_path).substr(0, first.size()), first);
  other.Open();
  EXPECT_EQ(ReadBack(other, 0, first.size()), first);
  cache.Dispose(other);
  cache.Dispose(file);
}

TEST(CacheStorageTest, DeferredListFileIsMadeWhenTheListIsStoredAside) {
  // A list parsed by its reader is stored by a worker: its file does not
  // exist while the list is in memory; the store makes it private and
  // readers read the same bytes before and after.
  testing_support::TempDir dir;
  ScopedTmpDir tmp(dir.Path());
  DispCache cache(64u << 20, true);
  const std::string bytes = Pattern(3000, 5);
  Byte *b = nullptr, *e = nullptr;
  UInt64 at = 0;
  {
    ContentCacheFile file(&cache, 1, true);
    const std::string path = cache.GetCacheDir() + "/l.zel";
    cache.Create(file, path, DispCache::kContentFileSize, 1, true);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(cache.GetCurrentSize(), static_cast<Int64>(PageAlign(DispCache::kContentFileSize)));
    file.GetWriteBuffer(0, 10, b, e, at);
    std::memcpy(b, bytes.data(), bytes.size());
    // A reader holding the block in memory keeps it after the store.
    CacheStorageViewPtr pin;
    Byte* end = nullptr;
    const Byte* held = file.GetReadBuffer(0, pin, end);
    file.FinishWritesAside(bytes.size());
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(FileBytes(path).substr(0, bytes.size()), bytes);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(held), bytes.size()), bytes);
    EXPECT_EQ(ReadBack(file, 0, bytes.size()), bytes);
    file.Close();
    file.Open();
    EXPECT_EQ(ReadBack(file, 0, bytes.size()), bytes);
    cache.Dispose(file);
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  {
    // Something planted at the name before the store is left alone and
    // never read: the list's later readers are refused (and fall back).
    ContentCacheFile file(&cache, 2, true);
    const std::string path = cache.GetCacheDir() + "/m.zel";
    cache.Create(file, path, DispCache::kContentFileSize, 2, true);
    file.GetWriteBuffer(0, 10, b, e, at);
    std::memcpy(b, bytes.data(), bytes.size());
    const std::string target = dir.File("planted");
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    file.FinishWritesAside(bytes.size());
    EXPECT_FALSE(std::filesystem::exists(target));
    CacheStorageViewPtr pin;
    Byte* end = nullptr;
    EXPECT_THROW(file.GetReadBuffer(0, pin, end), CacheException);
    cache.Dispose(file);
    // The link is not ours to remove.
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    ::unlink(path.c_str());
  }
  EXPECT_EQ(cache.GetCurrentSize(), 0);
}

TEST(CacheStorageTest, PagesParsedByTheirReadersReachTheirFilesLater) {
  // Readers parse the pages themselves and do not wait for the files; the
  // lists of the first pages stay in memory (here three: 5 + 10 + 15 bytes
  // fit into 30, the fourth's 20 more do not), a worker stores the later
  // ones (fewer than a batch are found by its polling, and a page read after
  // the worker stopped polling wakes it), and a second read of every page
  // gives the first read's bytes.
  constexpr int kInMemory = 3;
  constexpr int kPages = kInMemory + 21;
  testing_hooks::SetMemoryListBudget(30);
  struct RestoreBudget {
    ~RestoreBudget() { testing_hooks::SetMemoryListBudget(DispCache::kMemoryListBytes); }
  } restore;
  testing_support::TempDir dir;
  ScopedTmpDir tmp(dir.Path());
  testing_support::PdfBuilder pb;
  pb.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int i = 0; i < kPages; ++i) kids += std::to_string(10 + 2 * i) + " 0 R ";
  pb.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>");
  for (int i = 0; i < kPages; ++i) {
    pb.Object(10 + 2 * i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents " + std::to_string(11 + 2 * i) +
                              " 0 R >>");
    std::string content;
    for (int k = 0; k <= i; ++k) content += std::to_string(k + 1) + " w ";
    pb.Stream(11 + 2 * i, "", content);
  }
  const std::string pdf = pb.FinishClassic("/Root 1 0 R");
  SDF::SDFDoc doc(pdf.data(), pdf.size());
  std::string folder;
  {
    DispCache cache(64u << 20, true);
    folder = cache.GetCacheDir();
    std::vector<test::Bytes> first;
    for (int i = 0; i < kPages; ++i) {
      // The last page comes once the worker has long been idle.
      if (i + 1 == kPages) std::this_thread::sleep_for(std::chrono::milliseconds(1200));
      std::shared_ptr<Disp> hold;
      DispView* view = cache.GetDispView(doc.GetObj(10 + 2 * i), &first, hold, true);
      first.push_back(test::ReadList(view));
      EXPECT_EQ(first.back().size(), 5u * static_cast<size_t>(i + 1));
      cache.ReleaseDispView(&first, hold);
    }
    auto stored = [&] {
      int n = 0;
      for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("DispCache-ContentStreams#", 0) != 0) continue;
        EXPECT_EQ(ModeOf(e.path().string()), 0600u);
        // Object 10 + 2i is page i: the first pages have no file.
        EXPECT_GE(std::atoi(name.c_str() + std::strlen("DispCache-ContentStreams#")), 10 + 2 * kInMemory) << name;
        ++n;
      }
      return n;
    };
    for (int wait = 0; stored() < kPages - kInMemory && wait < 4000; ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(stored(), kPages - kInMemory);
    for (int i = 0; i < kPages; ++i) {
      std::shared_ptr<Disp> hold;
      DispView* view = cache.GetDispView(doc.GetObj(10 + 2 * i), &first, hold, true);
      EXPECT_EQ(test::ReadList(view), first[static_cast<size_t>(i)]) << i;
      cache.ReleaseDispView(&first, hold);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(folder));
}

// A document of a few small pages read by their readers costs no cache
// folder, no file and no worker thread: the lists stay in memory and read
// back the same, again and again. A list longer than one segment still goes
// to its file, and the folder is made for it then.
TEST(CacheStorageTest, SmallListsStayInMemoryWithoutFolderOrWorker) {
  testing_support::TempDir dir;
  ScopedTmpDir tmp(dir.Path());
  testing_support::PdfBuilder pb;
  pb.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pb.Object(2, "<< /Type /Pages /Kids [10 0 R 12 0 R 14 0 R 16 0 R] /Count 4 >>");
  std::string big;
  const size_t big_ops = 2 * ContentCacheFile::kMinSegment / 5;
  for (size_t k = 0; k < big_ops; ++k) big += std::to_string(k % 9 + 1) + " w ";
  for (int i = 0; i < 3; ++i) {
    pb.Object(10 + 2 * i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents " + std::to_string(11 + 2 * i) +
                              " 0 R >>");
    pb.Stream(11 + 2 * i, "", i == 2 ? big : std::to_string(i + 1) + " w " + std::to_string(i + 2) + " w ");
  }
  // A page whose content makes an empty list.
  pb.Object(16, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 17 0 R >>");
  pb.Stream(17, "", "% nothing\n");
  const std::string pdf = pb.FinishClassic("/Root 1 0 R");
  SDF::SDFDoc doc(pdf.data(), pdf.size());
  std::string folder;
  {
    DispCache cache(64u << 20, true);
    folder = cache.GetCacheDir();
    std::vector<test::Bytes> first;
    for (int round = 0; round < 3; ++round) {
      for (int i = 0; i < 2; ++i) {
        std::shared_ptr<Disp> hold;
        DispView* view = cache.GetDispView(doc.GetObj(10 + 2 * i), &first, hold, true);
        const test::Bytes list = test::ReadList(view);
        if (round == 0) first.push_back(list);
        EXPECT_EQ(list, first[static_cast<size_t>(i)]) << round << " " << i;
        EXPECT_EQ(list.size(), 10u);
        cache.ReleaseDispView(&first, hold);
      }
      std::shared_ptr<Disp> hold;
      DispView* view = cache.GetDispView(doc.GetObj(16), &first, hold, true);
      EXPECT_TRUE(test::ReadList(view).empty());
      cache.ReleaseDispView(&first, hold);
      EXPECT_FALSE(cache.HasFolder());
      EXPECT_FALSE(std::filesystem::exists(folder));
      EXPECT_EQ(cache.WorkerCount(), 0u);
    }
    std::shared_ptr<Disp> hold;
    DispView* view = cache.GetDispView(doc.GetObj(14), &first, hold, true);
    const test::Bytes list = test::ReadList(view);
    EXPECT_EQ(list.size(), 5 * big_ops);
    cache.ReleaseDispView(&first, hold);
    EXPECT_TRUE(cache.HasFolder());
    EXPECT_TRUE(std::filesystem::exists(folder + "/DispCache-ContentStreams#14_0.zel"));
    view = cache.GetDispView(doc.GetObj(14), &first, hold, true);
    EXPECT_EQ(test::ReadList(view), list);
    cache.ReleaseDispView(&first, hold);
  }
  EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(CacheStorageTest, ImageFileOnDiskIsPrivate) {
  testing_support::TempDir dir;
  ScopedTmpDir tmp(dir.Path());
  {
    DispCache cache(64u << 20, true);
    ImageCacheFile file(&cache, 1, true);
    const std::string path = cache.GetCacheDir() + "/DispCache-Images#7_0.zel";
    cache.Create(file, path, 0, 1);
    const int reader = 0;
    ImageCacheFile::Buffer b = file.GetMipMapBuffer(5, 10000, true, &reader);
    std::memset(b.data, 7, 10000);
    EXPECT_EQ(ModeOf(path), 0600u);
    // Closed while idle and opened again: the bytes are still there.
    file.Close();
    file.Open();
    EXPECT_EQ(file.GetMipMapBuffer(5, 10000, false, &reader).data[9999], 7);
    cache.Dispose(file);
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

}  // namespace
}  // namespace PDF
}  // namespace zel
