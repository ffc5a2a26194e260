/*
 * Runs the temporary-file code against the real file system and checks names, permissions,
 * clean-up and refusals. TMPDIR and the scratch subfolder name are process-wide, so the fixture
 * redirects both before each test and puts them back afterwards. A TempFile settles its path on
 * the first request, creates the file only when it is opened, and removes it when destroyed. The
 * stale-entry test instead plants entries by hand and lets one sweep decide which of them go.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "SDF/TempFile.h"
#include "support/TempDir.h"

namespace zel {
namespace SDF {
namespace {

// Points TMPDIR at a fresh folder for one test.
class TempFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TMPDIR");
    m_old = old ? old : "";
    setenv("TMPDIR", m_dir.Path().c_str(), 1);
    SetTempSubfolderName("vornial");
  }
  void TearDown() override {
    // An unset and an empty TMPDIR are both saved as an empty string, so either one ends up unset
    // here.
    if (m_old.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", m_old.c_str(), 1);
    // The linked-folder test leaves the name at "vornial1"; without this reset that name would
    // leak into later tests.
    SetTempSubfolderName("vornial");
  }
  std::string Scratch() const { return m_dir.Path() + "/vornial"; }
  testing_support::TempDir m_dir;
  std::string m_old;
};

// Uses lstat so that a link counts by itself: a dangling link still exists here, while stat would
// report it as absent.
bool Exists(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

TEST_F(TempFileTest, NamesCarryTheProcessTagAndKeepTheirExtension) {
  struct Case {
    const char* ext;
    const char* suffix;
  } cases[] = {{".temp", ".temp"}, {"temp", ".temp"}, {"a/b", ""}, {"", ""}, {nullptr, ""}};
  // An extension gets exactly one dot whether or not it came with one. One holding a slash is
  // dropped like an empty or null one, so it can't add a path component.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ext ? c.ext : "(none)");
    TempFile t;
    const std::string path = t.GetTempFilePath(c.ext);
    EXPECT_EQ(path.rfind(Scratch() + "/Zel-" + std::to_string(getpid()) + "-", 0), 0u) << path;
    const std::string tail = path.substr(path.size() - std::strlen(c.suffix));
    EXPECT_EQ(tail, c.suffix);
    if (!*c.suffix) {
      // The search starts behind the scratch folder, because TMPDIR itself may contain dots.
      EXPECT_EQ(path.find('.', Scratch().size()), std::string::npos);
    }
    // The first call fixed the name, so a later extension has no effect.
    EXPECT_EQ(t.GetTempFilePath(".other"), path);
    EXPECT_FALSE(Exists(path));  // named, not created
  }
  TempFile a, b;
  EXPECT_NE(a.GetTempFilePath(), b.GetTempFilePath());
}

TEST_F(TempFileTest, WrittenBytesReadBackAndTheFileGoesWithItsOwner) {
  std::string path;
  {
    TempFile t;
    {
      // The inner block destroys the writer and then its filter before the file is examined.
      auto w = t.OpenWriteFilter();
      Filters::FilterWriter writer(w.get());
      writer.WriteBuffer("scratch data", 12);
      writer.FlushAll();
    }
    path = t.GetTempFilePath();
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(Scratch().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    auto r = t.OpenReadFilter();
    Filters::FilterReader reader(r.get());
    // Zero-filled because the 12 bytes written carry no terminator, which the string comparison
    // needs.
    char buf[32] = {};
    EXPECT_EQ(reader.Read(buf, sizeof buf), 12u);
    EXPECT_STREQ(buf, "scratch data");
  }
  EXPECT_FALSE(Exists(path));
}

TEST_F(TempFileTest, AForeignOrLinkedFolderIsNotUsed) {
  // A link where the scratch folder should be: the next name is taken.
  ASSERT_EQ(::symlink(m_dir.Path().c_str(), Scratch().c_str()), 0);
  TempFile t;
  const std::string path = t.GetTempFilePath();
  // The taken name gets a "1" appended, and the process-wide subfolder name changes along with it.
  EXPECT_EQ(path.rfind(Scratch() + "1/Zel-", 0), 0u) << path;
  EXPECT_EQ(GetTempSubfolderName(), "vornial1");
}

TEST_F(TempFileTest, PlantedFilesAreNotOpened) {
  TempFile t;
  const std::string path = t.GetTempFilePath();
  std::ofstream(path) << "planted";
  try {
    t.OpenTempFile();
    ADD_FAILURE() << "opened a planted file";
  } catch (const Common::Exception& e) {
    EXPECT_STREQ(e.GetMessage(), "Could not open a temporary file. Make sure to close unused documents.");
  }
  // Keeps the destructor from removing a file that this object did not create.
  t.SetRemoveOnDestruction(false);
}

TEST_F(TempFileTest, StaleEntriesOfDeadProcessesAreRemoved) {
  // Called for its side effect: the scratch folder must exist before entries can be planted in it.
  GetScratchFolder();
  const std::string me = std::to_string(getpid());
  // A pid far above any pid_max is never running.
  const std::string dead = "1999999999";
  // An entry goes only if it reads as prefix, dead pid, digits and a remainder, joined by dashes.
  // The remainder may be empty but its dash may not be missing: "-17-" is removed and "-17" stays.
  struct Case {
    std::string name;
    bool folder;
    bool removed;
  } cases[] = {
      {"Zel-" + dead + "-17-abc", false, true},
      {"Vornial-" + dead + "-17-x", true, true},
      {"Zel-" + me + "-17-abc", false, false},
      {"Zel-" + dead + "-1x-abc", false, false},
      {"XZel-" + dead + "-17-abc", false, false},
      {"Zel-" + dead + "-17", false, false},
      {"Zel-" + dead + "-17-", false, true},
      {"Zel--17-abc", false, false},
      {"Zel-" + dead + "--abc", false, false},
      {"Zel" + dead + "-17-abc", false, false},
      {"Zel-" + dead + "x-17-abc", false, false},
      {"Vornial-" + dead + "-0-" + dead + "-z", false, true},
  };
  for (const Case& c : cases) {
    const std::string p = Scratch() + "/" + c.name;
    if (c.folder) {
      ASSERT_EQ(::mkdir(p.c_str(), 0700), 0);
      // A file inside makes the folder non-empty, so a plain rmdir would not be enough.
      std::ofstream(p + "/inner") << "x";
    } else {
      std::ofstream(p) << "x";
    }
  }
  const std::string link = Scratch() + "/Zel-" + dead + "-18-link";
  ASSERT_EQ(::symlink("/nonexistent", link.c_str()), 0);
  RemoveStaleTempEntries();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Exists(Scratch() + "/" + c.name), !c.removed);
  }
  // The link's name fits the stale pattern and its pid is dead, yet links are left alone.
  EXPECT_TRUE(Exists(link));
}

}  // namespace
}  // namespace SDF
}  // namespace zel
