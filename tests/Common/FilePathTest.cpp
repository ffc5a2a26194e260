/*
 * Tests path handling in two layers: free functions that split a text into views without copying
 * it, and FilePath, which owns its text and cleans it when constructed. Cleaning turns backslashes
 * into slashes, merges repeated slashes and resolves "." and ".." by text alone. Tests that need
 * an untouched starting text use FromRawText, since the ordinary constructor would already have
 * changed it. The last test covers the step from inline to heap storage and a refused resize.
 */
#include <gtest/gtest.h>

#include <string>

#include "Common/Exception.h"
#include "Common/FilePath.h"
#include "Common/UString.h"

namespace zel {
namespace Common {
namespace {

// The meaning of the two parts depends on the table: folder and name, or the text before the
// extension and the extension with its dot.
struct SplitCase {
  const char* text;
  const char* first;
  const char* second;
};

TEST(FilePathSplit, FolderAndName) {
  // The folder part is never empty here: a bare name gets "./". A text ending in a slash gets the
  // name ".", while an empty text keeps an empty name.
  const SplitCase split[] = {
      {"a/b/c.txt", "a/b/", "c.txt"}, {"c.txt", "./", "c.txt"}, {"a/b/", "a/b/", "."},
      {"", "./", ""},                 {"/", "/", "."},          {"/x", "/", "x"},
      {"a\\b", "./", "a\\b"},  // only '/' splits
  };
  for (const SplitCase& c : split) {
    SCOPED_TRACE(c.text);
    const StringPair p = SplitPath(c.text);
    EXPECT_EQ(c.first, p.first.ToStdString());
    EXPECT_EQ(c.second, p.second.ToStdString());
    EXPECT_EQ(c.first, GetDirName(c.text).ToStdString());
    EXPECT_EQ(c.second, GetFileName(c.text).ToStdString());
  }
  // The plain form adds nothing, so the two parts joined together give back the input.
  const SplitCase plain[] = {
      {"a/b/c.txt", "a/b/", "c.txt"}, {"c.txt", "", "c.txt"}, {"a/b/", "a/b/", ""}, {"", "", ""}};
  for (const SplitCase& c : plain) {
    SCOPED_TRACE(c.text);
    const StringPair p = SplitPathPlain(c.text);
    EXPECT_EQ(c.first, p.first.ToStdString());
    EXPECT_EQ(c.second, p.second.ToStdString());
  }
  // Views point into the given text.
  const std::string text = "dir/name";
  // "dir/" is four characters long, so the name starts at offset 4 of the same buffer. The view is
  // valid only as long as text is.
  EXPECT_EQ(text.data() + 4, GetFileName(text).Data());
}

TEST(FilePathSplit, Extension) {
  // The last dot starts the extension, unless it ends the text, is followed by a slash of either
  // kind, or has only dots before it. A folder in front changes this: ".profile" has no extension,
  // but "dir/.profile" splits before the dot.
  const SplitCase cases[] = {
      {"a.tar.gz", "a.tar", ".gz"},   {"a.", "a.", ""},
      {"a.b/", "a.b/", ""},           {".profile", ".profile", ""},
      {"..a", "..a", ""},             {".a.b", ".a", ".b"},
      {"dir.d/file", "dir.d/file", ""}, {"dir\\x.y", "dir\\x", ".y"},
      {"x.y\\z", "x.y\\z", ""},       {"dir/.profile", "dir/", ".profile"},
      {"", "", ""},                   {"noext", "noext", ""},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.text);
    const StringPair p = SplitExtension(c.text);
    EXPECT_EQ(c.first, p.first.ToStdString());
    EXPECT_EQ(c.second, p.second.ToStdString());
    EXPECT_EQ(c.second, GetExtension(c.text).ToStdString());
  }
  EXPECT_EQ("b", GetFileStem("a/b.txt").ToStdString());
  // The name of "a/" is ".", and its stem is that same dot and not an empty text.
  EXPECT_EQ(".", GetFileStem("a/").ToStdString());
  EXPECT_EQ("./", GetDirName("b").ToStdString());
}

struct PathCase {
  const char* in;
  const char* out;
};

TEST(FilePath, CleaningAndNormalising) {
  // The order of the steps shows in the results. Repeated slashes are merged before backslashes
  // are turned, so two backslashes end up as two slashes. One extra leading slash survives, as in
  // "//srv". In "a/b/../../.." the first two ".." cancel b and a, and the third stays because
  // nothing is left to cancel. An empty input becomes "./", yet "a/.." becomes empty.
  const PathCase cases[] = {
      // cleaning
      {"", "./"}, {".", "./"}, {"a//b", "a/b"}, {"//srv//x", "//srv/x"}, {"///a", "//a"},
      {"a\\b\\c", "a/b/c"}, {"a\\\\b", "a//b"}, {"a/b/.", "a/b/"},
      // normalising
      {"a/./b", "a/b"}, {"a/b/../c", "a/c"}, {"a/..", ""}, {"/a/..", "/"}, {"../..", "../.."},
      {"a/b/../../..", ".."}, {"/..", "/.."}, {"x/../b/c", "b/c"}, {"x/../b/./c", "b/c"},
      {"x/../.h", ".h"}, {"a/.hidden", "a/.hidden"}, {"a/...", "a/..."}, {"a/..b", "a/..b"},
      {"./a", "./a"}, {"../a", "../a"}, {"//b/./b", "//b/b"}, {"/a/b/../../c", "/c"},
      {"a/../../b", "../b"}, {"a\\..\\b", "b"},
      // spaces and non-ASCII bytes pass through untouched
      {"My Folder/./caf\xC3\xA9/../x y.pdf", "My Folder/x y.pdf"},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(c.out, FilePath(c.in).View().ToStdString());
  }
  // UTF-16 input is converted to UTF-8 first.
  const UString wide(StringRef("dir\\caf\xC3\xA9/./x"));
  EXPECT_EQ("dir/caf\xC3\xA9/x", FilePath(UStringRef(wide)).View().ToStdString());
  EXPECT_EQ("./", FilePath(UStringRef()).View().ToStdString());
  // KeepEmpty differs from the constructor only for empty input, which it does not turn into "./".
  EXPECT_TRUE(FilePath::KeepEmpty(UStringRef()).IsEmpty());
  EXPECT_EQ("a", FilePath::KeepEmpty(UStringRef(UString(StringRef("a/b/..")))).View().ToStdString());
  EXPECT_TRUE(FilePath::KeepEmpty("").IsEmpty());
  EXPECT_EQ("a/b", FilePath::KeepEmpty("a/./b").View().ToStdString());
  EXPECT_TRUE(FilePath().IsEmpty());
}

TEST(FilePath, CopiesRawTextAndFolderNamePairs) {
  // Raw text only has its backslashes turned; "." parts and double slashes remain.
  EXPECT_EQ("a/./b//c", FilePath::FromRawText("a\\./b//c").View().ToStdString());
  // Joining a folder and a name does not normalise the result, and an empty folder adds neither
  // "./" nor a slash.
  EXPECT_EQ("x/./y/z", FilePath("x/./y", "z").View().ToStdString());
  EXPECT_EQ("z", FilePath("", "z").View().ToStdString());

  // A copy normalises again; an empty one stays empty.
  const FilePath raw = FilePath::FromRawText("a//./b");
  EXPECT_EQ("a/b", FilePath(raw).View().ToStdString());
  EXPECT_TRUE(FilePath(FilePath()).IsEmpty());
  FilePath assigned("q");
  assigned = raw;
  EXPECT_EQ("a/b", assigned.View().ToStdString());
  assigned = FilePath();
  EXPECT_TRUE(assigned.IsEmpty());
}

TEST(FilePath, Append) {
  struct Case {
    const char* path;
    const char* name;
    const char* out;
  };
  // The joint gets a single slash however many the two sides bring: "a/" and "/b" give "a/b". An
  // empty name leaves the path as it was.
  const Case cases[] = {
      {"a/", "/b", "a/b"}, {"a\\", "b", "a/b"}, {"/", "b", "/b"}, {"", "/b", "/b"},
      {"a", "", "a"},      {"a", "//", "a/"},   {"//", "\\b", "/b"}, {"a", "b c/\xC3\xA9", "a/b c/\xC3\xA9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " + " + c.name);
    // The ordinary constructor would turn the empty path into "./" and hide the case under test.
    FilePath p = FilePath::FromRawText(c.path);
    p.Append(c.name);
    EXPECT_EQ(c.out, p.View().ToStdString());
  }
  // A name taken from the path itself.
  FilePath self("a/b");
  // The argument points into the storage that Append is about to change, so the name must survive
  // both the writing and any growth.
  self.Append(self.View());
  EXPECT_EQ("a/b/a/b", self.View().ToStdString());
}

TEST(FilePath, ReplaceFileNameAndExtension) {
  struct Case {
    const char* path;
    const char* arg;
    const char* out;
  };
  // An empty argument removes the name together with the slash before it, so "a/b.txt" becomes "a"
  // and "/x" becomes empty. A bare name leaves "." behind. An empty path stays empty whatever name
  // is given.
  const Case names[] = {
      {"a/b.txt", "c.pdf", "a/c.pdf"}, {"b.txt", "c.pdf", "./c.pdf"}, {"a/b.txt", "", "a"},
      {"b.txt", "", "."},             {"a/", "", "a"},               {"/x", "", ""},
      {"", "name", ""},
  };
  for (const Case& c : names) {
    SCOPED_TRACE(std::string(c.path) + " <- " + c.arg);
    FilePath p = FilePath::FromRawText(c.path);
    p.ReplaceFileName(c.arg);
    EXPECT_EQ(c.out, p.View().ToStdString());
  }
  FilePath removed = FilePath::FromRawText("a/b.txt");
  removed.RemoveFileName();
  EXPECT_EQ("a", removed.View().ToStdString());

  // The dot in the argument is optional, and an empty argument removes the old extension with its
  // dot. ".profile" counts as all stem, so the new extension is added after it.
  const Case extensions[] = {
      {"a/b.txt", "pdf", "a/b.pdf"}, {"a/b.txt", ".pdf", "a/b.pdf"}, {"a/b", "pdf", "a/b.pdf"},
      {"a/b.txt", "", "a/b"},        {".profile", "x", ".profile.x"},
  };
  for (const Case& c : extensions) {
    SCOPED_TRACE(std::string(c.path) + " <- " + c.arg);
    FilePath p = FilePath::FromRawText(c.path);
    p.ReplaceExtension(c.arg);
    EXPECT_EQ(c.out, p.View().ToStdString());
  }
  FilePath p("dir/file.tar.gz");
  EXPECT_EQ(".gz", p.GetExtension().ToStdString());
  EXPECT_EQ("file.tar", p.GetFileStem().ToStdString());
  EXPECT_EQ("dir/", p.GetDirName().ToStdString());
}

TEST(FilePath, StorageAndResize) {
  // With the terminating zero, 127 characters fill 128 bytes, the most that stays inline. One more
  // character moves the text to the heap with a capacity of 256 bytes.
  const std::string inline_text(127, 'a');
  FilePath small(inline_text);
  EXPECT_FALSE(small.UsesHeap());
  FilePath large(inline_text + "b");
  EXPECT_TRUE(large.UsesHeap());
  EXPECT_EQ(256u, large.CapacityBytes());
  EXPECT_EQ(inline_text + "b", large.c_str());  // zero-terminated

  FilePath p("abcdef");
  p.Resize(3);
  EXPECT_EQ("abc", p.View().ToStdString());
  // Growing fills the new places with zeros, which count towards the length, and still puts a
  // terminator after them at index 5.
  p.Resize(5);
  EXPECT_EQ(std::string("abc\0\0", 5), p.View().ToStdString());
  EXPECT_EQ('\0', p.c_str()[5]);

  // Growth past the buffer limit is refused with the storage's exception.
  try {
    p.Resize(0xFFFFF000u);
    FAIL() << "expected BadAllocException";
  } catch (const BadAllocException& e) {
    EXPECT_STREQ("new_size is over the maximum capacity of AlignedBuffer.", e.GetCondition());
  }
  // The refused call leaves the path as it was, with the length from the last successful resize.
  EXPECT_EQ(5u, p.Length());
}

}  // namespace
}  // namespace Common
}  // namespace zel
