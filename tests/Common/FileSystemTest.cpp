/*
 * Tests the file system helpers against real files in a temporary folder that is made for each
 * test and deleted afterwards. The helpers mostly report failure by returning false, while
 * GetFileSize throws. The removal tests make up the largest part: they check that links are
 * removed and not followed, that one stubborn entry does not stop the others, and that the current
 * folder has no influence. UTF-16 overloads are run beside the UTF-8 ones and must give the same
 * answers.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/exception.hpp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Common/FilePath.h"
#include "Common/FileSystem.h"
#include "Common/UString.h"

namespace zel {
namespace Common {
namespace {

namespace stdfs = std::filesystem;

// Names with a blank and non-ASCII UTF-8, used throughout.
const char kOddName[] = "dossier caf\xC3\xA9 \xE6\x97\xA5";

// A fresh folder per test, removed afterwards.
class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zel-fs-XXXXXX";
    // mkdtemp replaces the X characters in tmpl itself, so m_root can be set only after the call.
    // A failure here keeps the test body from running.
    ASSERT_NE(nullptr, ::mkdtemp(tmpl));
    m_root = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    // Gives the owner full access to the root folder first, so that it can be emptied. The error
    // code overloads keep the cleanup from throwing.
    stdfs::permissions(m_root, stdfs::perms::owner_all, stdfs::perm_options::add, ec);
    stdfs::remove_all(m_root, ec);
  }
  std::string Path(const std::string& rel) const { return m_root + "/" + rel; }
  void WriteFile(const std::string& rel, const std::string& bytes = "x") const {
    // The temporary stream is closed at the end of the statement, so the bytes can be seen by the
    // next call. The parent folder must already exist.
    std::ofstream(Path(rel), std::ios::binary) << bytes;
  }

  std::string m_root;
};

TEST_F(FileSystemTest, CreateDirectories) {
  EXPECT_TRUE(CreateDirectories(Path(std::string(kOddName) + "/a/b")));
  EXPECT_TRUE(stdfs::is_directory(Path(std::string(kOddName) + "/a/b")));
  EXPECT_TRUE(CreateDirectories(Path(kOddName)));  // already there
  WriteFile("file");
  // A regular file stands where a folder is needed, so nothing can be created below it.
  EXPECT_FALSE(CreateDirectories(Path("file/sub")));
  EXPECT_FALSE(CreateDirectories(""));
  EXPECT_TRUE(FilePath(Path("via//member/./x")).CreateDirectories());
  EXPECT_TRUE(stdfs::is_directory(Path("via/member/x")));
}

TEST_F(FileSystemTest, ExistenceAndKind) {
  WriteFile("file");
  CreateDirectories(Path(kOddName));
  stdfs::create_symlink(Path("missing"), Path("broken"));
  stdfs::create_directory_symlink(Path(kOddName), Path("dirlink"));
  struct Case {
    std::string path;
    bool exists;
    bool is_dir;
  };
  // Both questions are about the target of a link: the broken link does not exist, and the link to
  // a folder counts as a folder. The last path goes into the folder and back out through "..".
  const Case cases[] = {
      {"", false, false},
      {Path("file"), true, false},
      {Path(kOddName), true, true},
      {Path("broken"), false, false},
      {Path("dirlink"), true, true},
      {Path("missing"), false, false},
      {Path(std::string(kOddName) + "/../file"), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.exists, PathExists(c.path));
    EXPECT_EQ(c.is_dir, IsDirectory(c.path));
    const UString wide{StringRef(c.path)};
    EXPECT_EQ(c.exists, PathExists(UStringRef(wide)));
    EXPECT_EQ(c.is_dir, IsDirectory(UStringRef(wide)));
  }
}

TEST_F(FileSystemTest, RenameAndSize) {
  WriteFile("a b.bin", std::string(1234, 'z'));
  EXPECT_EQ(1234u, GetFileSize(Path("a b.bin")));
  EXPECT_TRUE(RenamePath(Path("a b.bin"), Path(kOddName)));
  EXPECT_FALSE(PathExists(Path("a b.bin")));
  EXPECT_EQ(1234u, GetFileSize(Path(kOddName)));
  // The source was renamed above and no longer exists, which gives false and not an exception.
  EXPECT_FALSE(RenamePath(Path("a b.bin"), Path("other")));
  EXPECT_FALSE(RenamePath("", Path("other")));

  EXPECT_THROW(GetFileSize(Path("missing")), boost::filesystem::filesystem_error);
  // A folder has no file size, so it throws just as a missing path does.
  EXPECT_THROW(GetFileSize(m_root), boost::filesystem::filesystem_error);
}

TEST_F(FileSystemTest, MakeAbsolutePathKeepsTextAsGiven) {
  EXPECT_EQ("/x/y", MakeAbsolutePath("/x/y").View().ToStdString());
  EXPECT_TRUE(MakeAbsolutePath("").IsEmpty());
  const std::string cwd = stdfs::current_path().string();
  // The current folder is put in front as text, and ".." is not resolved as the FilePath
  // constructor would do. A current folder of "/" already ends in the slash that is otherwise
  // added.
  const std::string expected = cwd == "/" ? "/a/../b" : cwd + "/a/../b";
  EXPECT_EQ(expected, MakeAbsolutePath("a/../b").View().ToStdString());
  const UString wide{StringRef("a/../b")};
  EXPECT_EQ(expected, MakeAbsolutePath(UStringRef(wide)).View().ToStdString());
}

TEST_F(FileSystemTest, RemovePathTreesFilesAndLinks) {
  // Removing a single missing path is a failure, whereas emptying a missing folder counts as
  // success.
  EXPECT_FALSE(RemovePath(Path("missing")));
  const std::string tree = Path(kOddName);
  CreateDirectories(tree + "/a/b/c");
  WriteFile(std::string(kOddName) + "/a/f");
  WriteFile(std::string(kOddName) + "/a/b/c/g");
  EXPECT_TRUE(RemovePath(tree));
  EXPECT_FALSE(stdfs::exists(tree));

  // A link to a folder is removed as a link; the target and its contents stay.
  CreateDirectories(Path("target"));
  WriteFile("target/keep");
  stdfs::create_directory_symlink(Path("target"), Path("link"));
  EXPECT_TRUE(RemovePath(Path("link")));
  // symlink_status looks at the link itself, so the answer does not depend on the target.
  EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(Path("link"))));
  EXPECT_TRUE(stdfs::exists(Path("target/keep")));

  WriteFile("single");
  EXPECT_TRUE(RemovePath(Path("single")));
  EXPECT_FALSE(stdfs::exists(Path("single")));
}

// Links and ".." inside a folder never make a removal reach outside it.
TEST_F(FileSystemTest, RemovalStaysInsideItsFolder) {
  CreateDirectories(Path("outside"));
  WriteFile("outside/precious");
  CreateDirectories(Path("inside/sub"));
  WriteFile("inside/a..b");
  // A relative target is resolved from the folder that holds the link, so escape leads to the
  // outside folder next to inside.
  stdfs::create_directory_symlink("../outside", Path("inside/escape"));
  stdfs::create_symlink("../outside/precious", Path("inside/sub/file-link"));

  // The pattern is a plain part of a name: "a..b" contains it and goes, while sub stays. The
  // folder's own ".." entry must not match, or the removal would climb to the parent.
  EXPECT_TRUE(RemoveMatchingEntries(Path("inside"), ".."));
  EXPECT_FALSE(stdfs::exists(Path("inside/a..b")));
  EXPECT_TRUE(stdfs::exists(Path("inside/sub")));

  EXPECT_TRUE(RemoveFolderContents(Path("inside")));
  EXPECT_TRUE(stdfs::is_empty(Path("inside")));
  EXPECT_TRUE(stdfs::exists(Path("outside/precious")));
}

TEST_F(FileSystemTest, RemoveFolderContents) {
  // With no folder there is nothing left to empty, so a missing or empty path succeeds.
  EXPECT_TRUE(RemoveFolderContents(Path("missing")));
  EXPECT_TRUE(RemoveFolderContents(""));
  CreateDirectories(Path("empty"));
  EXPECT_TRUE(RemoveFolderContents(Path("empty")));
  EXPECT_TRUE(stdfs::is_directory(Path("empty")));
  WriteFile("plain");
  EXPECT_FALSE(RemoveFolderContents(Path("plain")));  // not a folder

  CreateDirectories(Path("full/sub"));
  WriteFile("full/one");
  WriteFile("full/sub/two");
  WriteFile(std::string("full/") + kOddName);
  EXPECT_TRUE(RemoveFolderContents(Path("full")));
  EXPECT_TRUE(stdfs::is_empty(Path("full")));
}

// Makes one entry of `folder` impossible to remove: a read-only sub-folder
// holding a file for ordinary users, the immutable attribute for root.
// Returns the entry's path, or an empty text when the file system allows
// neither; Undo(undo_path, immutable) restores removability.
std::string MakeUnremovable(const std::string& folder, std::string& undo_path, bool& immutable) {
  immutable = false;
  // Root is not held back by permission bits, so the read-only folder works only for other users.
  if (::geteuid() != 0) {
    const std::string locked = folder + "/locked";
    stdfs::create_directory(locked);
    std::ofstream(locked + "/f") << "x";
    // Deleting a file needs write permission on its folder. Without it f cannot be removed, and so
    // the folder that holds it cannot be either.
    stdfs::permissions(locked, stdfs::perms::owner_read | stdfs::perms::owner_exec);
    undo_path = locked;
    return locked;
  }
  const std::string file = folder + "/locked";
  std::ofstream(file) << "x";
  const int fd = ::open(file.c_str(), O_RDONLY);
  if (fd < 0) return std::string();
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  // Adds one bit to the flags just read, so the file's other attributes are kept.
  flags |= FS_IMMUTABLE_FL;
  // Skipped when reading failed, so that flags which were never read are not written back.
  ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  if (!ok) return std::string();
  immutable = true;
  undo_path = file;
  return file;
}

// Takes the path and the flag that MakeUnremovable returned; the flag selects which of its two
// methods is reversed.
void Undo(const std::string& path, bool immutable) {
  if (!immutable) {
    stdfs::permissions(path, stdfs::perms::owner_all);
    return;
  }
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return;
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
    // Clears only the immutable bit and leaves the other attributes as they are.
    flags &= ~FS_IMMUTABLE_FL;
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
  }
  ::close(fd);
}

TEST_F(FileSystemTest, OneFailedEntryDoesNotStopTheWalk) {
  CreateDirectories(Path("mixed"));
  // The order in which a folder lists its entries is not fixed, so the locked one may come before,
  // between or after these four.
  for (const char* name : {"a", "b", "c", "d"}) WriteFile(std::string("mixed/") + name);
  std::string undo_path;
  bool immutable = false;
  const std::string locked = MakeUnremovable(Path("mixed"), undo_path, immutable);
  if (locked.empty()) GTEST_SKIP() << "cannot make an entry unremovable here";

  // The checks up to Undo do not end the test when they fail, so the entry is unlocked in any case
  // and TearDown can delete it.
  EXPECT_FALSE(RemoveFolderContents(Path("mixed")));
  for (const char* name : {"a", "b", "c", "d"}) EXPECT_FALSE(stdfs::exists(Path(std::string("mixed/") + name)));
  EXPECT_TRUE(stdfs::exists(locked));
  EXPECT_FALSE(RemovePath(Path("mixed")));  // the folder stays with what is left
  EXPECT_TRUE(stdfs::is_directory(Path("mixed")));
  Undo(undo_path, immutable);
  EXPECT_TRUE(RemovePath(Path("mixed")));
}

TEST_F(FileSystemTest, RemoveMatchingEntriesFromAnyCurrentFolder) {
  CreateDirectories(Path("box/tmpdir/deep"));
  WriteFile("box/a.tmp");
  WriteFile("box/b.txt");
  WriteFile("box/tmpdir/deep/x");
  WriteFile("box/TMP.upper");
  // The process sits in another folder that holds same-named entries.
  CreateDirectories(Path("elsewhere"));
  WriteFile("elsewhere/a.tmp");
  const stdfs::path old_cwd = stdfs::current_path();
  stdfs::current_path(Path("elsewhere"));
  const bool result = RemoveMatchingEntries(Path("box"), "tmp");
  // The current folder belongs to the whole process. It is restored before any check, so later
  // tests do not start in a folder that TearDown has deleted.
  stdfs::current_path(old_cwd);

  EXPECT_TRUE(result);
  EXPECT_FALSE(stdfs::exists(Path("box/a.tmp")));
  // A matching folder goes with everything in it, although "deep" and "x" do not match themselves.
  EXPECT_FALSE(stdfs::exists(Path("box/tmpdir")));
  EXPECT_TRUE(stdfs::exists(Path("box/b.txt")));
  EXPECT_TRUE(stdfs::exists(Path("box/TMP.upper")));  // case-sensitive
  EXPECT_TRUE(stdfs::exists(Path("elsewhere/a.tmp")));

  EXPECT_TRUE(RemoveMatchingEntries(Path("missing"), "tmp"));
  // An empty pattern is part of every name, so this call removes what the first one left.
  EXPECT_TRUE(RemoveMatchingEntries(Path("box"), ""));
  EXPECT_TRUE(stdfs::is_empty(Path("box")));
}

TEST_F(FileSystemTest, CreateNewFileIsExclusive) {
  const std::string fresh = Path(std::string(kOddName) + ".tmp");
  EXPECT_TRUE(CreateNewFile(fresh));
  EXPECT_EQ(0u, GetFileSize(fresh));
  EXPECT_FALSE(CreateNewFile(fresh));  // already there
  EXPECT_FALSE(CreateNewFile(""));
  // Only the file is created; a missing parent folder is a failure.
  EXPECT_FALSE(CreateNewFile(Path("missing-dir/x")));

  // A planted link, dangling or not, is never followed.
  stdfs::create_symlink(Path("victim"), Path("planted"));
  // The link exists although its target does not, so creation must fail. Following it would have
  // created victim.
  EXPECT_FALSE(CreateNewFile(Path("planted")));
  EXPECT_FALSE(stdfs::exists(Path("victim")));
  WriteFile("victim", "keep");
  EXPECT_FALSE(CreateNewFile(Path("planted")));
  // Still the four bytes of "keep", so the refused call did not truncate the target through the
  // link.
  EXPECT_EQ(4u, GetFileSize(Path("victim")));

  struct stat st {};
  ASSERT_EQ(0, ::stat(fresh.c_str(), &st));
  // The mask drops the file type bits from st_mode. What remains is read and write access for the
  // owner and none for others.
  EXPECT_EQ(0600u, st.st_mode & 0777u);
}

}  // namespace
}  // namespace Common
}  // namespace zel
