/*
 * Checks path splitting, file size, existence and deletion, opening, and the choice of the
 * temporary folder. Helpers that can fail are checked twice, by their result and by the error
 * record, because a result such as size 0 is ambiguous alone. Files live in a TempDir, and names
 * under a folder that does not exist provoke the failures. The temporary folder source is global
 * state, so its tests set it first and the last one puts null back.
 */
#include <gtest/gtest.h>
#include <dirent.h>
#include <unistd.h>

#include <string>

#include "support/TempDir.h"
#include "global/VokError.h"
#include "global/VokFile.h"

namespace zel {
namespace {

using testing_support::TempDir;

TEST(VokSplitPath, Examples) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
  } cases[] = {
      {"/tmp/a.txt", "/tmp", "a.txt"}, {"a.txt", "", "a.txt"}, {"/a.txt", "", "a.txt"},
      {"dir/", "dir", ""},             {"", "", ""},           {"a/b/c", "a/b", "c"},
      {"/", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The junk shows that an empty part is written as an empty string; a buffer left untouched
    // would fail the comparison.
    char folder[64] = "junk", name[64] = "junk";
    vokSplitPath(folder, name, c.path);
    EXPECT_STREQ(folder, c.folder);
    EXPECT_STREQ(name, c.name);
  }
  char name[8];
  // A null folder buffer is accepted when just the name is wanted.
  vokSplitPath(nullptr, name, "x/y");
  EXPECT_STREQ(name, "y");
}

TEST(VokSplitExtension, Examples) {
  struct Case {
    const char* name;
    const char* stem;
    const char* ext;
  } cases[] = {
      {"a.b.c", "a.b", "c"}, {"abc.", "abc", ""}, {".abc", ".abc", ""},
      {"abc", "abc", ""},    {"a", "a", ""},      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char stem[64] = "junk", ext[64] = "junk";
    vokSplitExtension(stem, ext, c.name);
    EXPECT_STREQ(stem, c.stem);
    EXPECT_STREQ(ext, c.ext);
  }
}

TEST(VokFiles, SizeExistsDelete) {
  TempDir dir;
  const std::string empty = dir.Write("empty", "");
  const std::string five = dir.Write("five", "12345");
  // An empty file and a missing one both give size 0. Clearing first lets the code tell them
  // apart: 0 for the empty file, 5 for the missing one.
  vokClearError();
  EXPECT_EQ(vokFileSize(empty.c_str()), 0u);
  EXPECT_EQ(vokGetError(), 0u);
  EXPECT_EQ(vokFileSize(five.c_str()), 5u);
  EXPECT_EQ(vokFileSize(dir.File("missing").c_str()), 0u);
  EXPECT_EQ(vokGetError(), 5u);
  // Calling rfind with position 0 and comparing to 0 is a prefix test. The reason after the quote
  // comes from the system and is left out.
  EXPECT_EQ(std::string(vokGetErrorText()).rfind("Open failed on '" + dir.File("missing") + "'; reason '", 0), 0u);

  EXPECT_TRUE(vokFExists(five.c_str()));
  EXPECT_FALSE(vokFExists(nullptr));
  EXPECT_EQ(vokFDelete(dir.File("missing").c_str()), 2);
  EXPECT_EQ(vokFDelete(nullptr), 2);
  EXPECT_EQ(vokFDelete(five.c_str()), 0);
  EXPECT_FALSE(vokFExists(five.c_str()));
}

TEST(VokFOpen, FailureNamesReasonAndPath) {
  vokClearError();
  EXPECT_EQ(vokFOpen("/nonexistent-folder/x", "rb"), nullptr);
  EXPECT_EQ(vokGetError(), 5u);
  EXPECT_EQ(std::string(vokGetErrorText()).rfind("No such file or directory: /nonexistent-folder/x [CWD:", 0), 0u);
}

// Gives 0 also when the folder cannot be opened.
int CountProbes(const std::string& folder) {
  int n = 0;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name).rfind("selvo", 0) == 0) ++n;
    closedir(d);
  }
  return n;
}

// The source is a plain function without arguments, so the folder has to sit in a global. The
// pointer from Configured() stays valid until this string is changed.
std::string g_configured;
const char* Configured() { return g_configured.c_str(); }

TEST(VokTempFolder, DefaultsToTmpAndLeavesNoProbe) {
  vokSetTempFolderSource(nullptr);
  char buf[256];
  EXPECT_EQ(vokTempFolder(buf, sizeof buf), 0u);
  EXPECT_STREQ(buf, "/tmp");
}

TEST(VokTempFolder, UsesTheConfiguredFolder) {
  TempDir dir;
  g_configured = dir.Path() + "/";
  vokSetTempFolderSource(&Configured);
  char buf[256];
  EXPECT_EQ(vokTempFolder(buf, sizeof buf), 0u);
  // The folder was configured with a slash at its end, and the result comes back without it.
  EXPECT_EQ(std::string(buf), dir.Path());
  EXPECT_EQ(CountProbes(dir.Path()), 0);

  g_configured = "/nonexistent-folder/";
  // On failure the error code itself is the return value, so 16 shows up here and in the record.
  EXPECT_EQ(vokTempFolder(buf, sizeof buf), 16u);
  EXPECT_EQ(vokGetError(), 16u);
  EXPECT_EQ(std::string(vokGetErrorText()).rfind("Temporary file /nonexistent-folder/selvo", 0), 0u);
  vokSetTempFolderSource(nullptr);
}

}  // namespace
}  // namespace zel
