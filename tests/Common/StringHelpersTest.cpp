/*
 * Checks the helpers that search and trim UTF-16 text, convert and classify UTF-8, turn paths into
 * flat file names or keys, and look up string pairs. Text is built as unit vectors and passed as
 * views that do not own it. FlattenPath depends on what exists on disk and on the current folder,
 * so its test builds a temporary tree and changes the folder for a while.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Common/StartupTables.h"
#include "Common/StringHelpers.h"
#include "Common/StringRef.h"
#include "Common/UString.h"
#include "Common/UStringRef.h"

namespace zel {
namespace Common {
namespace {

std::string Flat(const std::string& path) { return FlattenPath(path).ConvertToUtf8(); }

// One unit per character. The cast through unsigned char keeps bytes above 0x7F from being widened
// as negative numbers.
std::vector<UInt16> Units(const char* ascii) {
  std::vector<UInt16> out;
  for (const char* p = ascii; *p; ++p) out.push_back(static_cast<unsigned char>(*p));
  return out;
}

// The view only points into the vector, which must outlive it. A temporary vector is fine within a
// single expression, as in the TrimLeft checks.
UStringRef View(const std::vector<UInt16>& v) { return UStringRef(v.data(), static_cast<UInt32>(v.size())); }

TEST(StringHelpers, FindAnySmallAndLargeSets) {
  const auto text = Units("abcab");
  const auto ab = Units("ab");
  // The result counts from the start of the text, not from the offset: the search begins at 'c'
  // and finds 'a' at index 3.
  EXPECT_EQ(3u, View(text).FindAny(View(ab), 2));
  EXPECT_EQ(0u, View(text).FindAny(View(ab), 0));
  // Starting at the end finds nothing, and neither does an empty set or an empty text.
  EXPECT_EQ(UStringRef::npos, View(text).FindAny(View(ab), 5));
  EXPECT_EQ(UStringRef::npos, View(text).FindAny(UStringRef(), 0));
  EXPECT_EQ(UStringRef::npos, UStringRef().FindAny(View(ab), 0));

  // Large sets take the sorted path; the results must match a plain scan.
  std::vector<UInt16> big;
  for (UInt16 u = 0x60; u > 0x4C; --u) big.push_back(u);  // 20 units, 0x4D..0x60, no bit 7
  big.push_back(0x41);
  std::vector<UInt16> hay = {0x80, 0x180, 0x30, 0x41, 0x50};
  EXPECT_EQ(3u, View(hay).FindAny(View(big), 0));
  EXPECT_EQ(4u, View(hay).FindAny(View(big), 4));
  // 0x4C and 0x61 lie just outside the run 0x4D..0x60 on either side, where a search that is off
  // by one would report a match.
  std::vector<UInt16> none = {0x80, 0x100, 0x4C, 0x61};
  EXPECT_EQ(UStringRef::npos, View(none).FindAny(View(big), 0));

  // Sets above the inline 128 units use a heap copy.
  std::vector<UInt16> huge;
  for (UInt32 u = 0; u < 3000; ++u) huge.push_back(static_cast<UInt16>(0x4E00 + u * 3));
  // The set holds every third unit from 0x4E00. The first two units fall into a gap; 0x4E03 + 21
  // is 0x4E00 + 3 * 8 and matches.
  std::vector<UInt16> cjk = {0x4E01, 0x4E02, 0x4E03 + 3 * 7};
  EXPECT_EQ(2u, View(cjk).FindAny(View(huge), 0));
}

TEST(StringHelpers, TrimLeft) {
  const std::vector<UInt16> set = {' ', '\t'};
  const auto text = Units("  \tx ");
  // Only the left side is trimmed, so the trailing space stays. A text made up of set units
  // becomes empty, and an empty set trims nothing.
  EXPECT_TRUE(View(Units("x ")) == View(text).TrimLeft(View(set)));
  EXPECT_TRUE(View(Units(" \t ")).TrimLeft(View(set)).empty());
  EXPECT_TRUE(View(text) == View(text).TrimLeft(UStringRef()));
}

TEST(StringHelpers, Utf8StdStringBridges) {
  const std::string bytes("caf\xC3\xA9\0tail", 9);
  const UString u = UString::FromUtf8StdString(bytes);
  // The conversion stops at the zero byte, although the string is longer: three letters and one
  // two-byte character make 4 units.
  EXPECT_EQ(4, u.GetLength());
  EXPECT_EQ(0xE9, u.GetAt(3));
  EXPECT_EQ("caf\xC3\xA9", UString::ToUtf8StdString(u));
  EXPECT_EQ("", UString::ToUtf8StdString(UString()));
}

TEST(StringHelpers, MakeFileKey) {
  struct Case {
    std::string path;
    std::string key;
  };
  const Case cases[] = {
      {"/" + std::string(99, 'a'), "_" + std::string(99, 'a')},  // 100 units: kept
      {"/" + std::string(100, 'a'), "C1D3B103D5F8BE5A"},         // 101 units: hashed
      {"/tmp/My File.pdf", "_tmp_My_File_pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Up to 100 units the key is the flattened path. Longer paths give 16 hex digits; the literal
    // values tie the hash down, as another one would change the key of every long path.
    EXPECT_EQ(c.key, MakeFileKey(UString(StringRef(c.path))).ConvertToUtf8());
  }
  // Units, not bytes, are counted and hashed: 100 two-byte characters.
  std::string accented = "/";
  for (int i = 0; i < 100; ++i) accented += "\xC3\xA9";
  EXPECT_EQ("1F131C2BD009D05A", MakeFileKey(UString(StringRef(accented))).ConvertToUtf8());
}

// Valid text gives 1; the other inputs here, including empty text and text with a zero byte, give
// 10. Lead bytes are limited, so C0 and F5 fail, but the bytes after a valid lead need only be
// continuation bytes, so E0 80 80 passes.
TEST(StringHelpers, ClassifyUtf8) {
  struct Case {
    std::string bytes;
    Int32 expected;
  };
  const Case cases[] = {
      {"abc", 1},
      {"\xC3\xA9", 1},
      {"\xC3", 10},
      {"\xC0\x80", 10},
      {std::string("a\0b", 3), 10},
      {"", 10},
      {"\xE6\x97\xA5\xF0\x9F\x98\x80", 1},
      {"\xE6\x97", 10},                // ends inside a sequence
      {"\xE0\x80\x80", 1},             // overlong forms allowed by the leads
      {"\xED\xA0\x80", 1},             // encoded surrogate
      {"\xF4\x90\x80\x80", 1},         // above U+10FFFF
      {"\xF5\x80\x80\x80", 10},
      {"\x80", 10},
      {"\xC3\x28", 10},
      {"\xFF", 10},
  };
  for (const Case& c : cases) {
    // Prints the bytes in escaped form, since some cases hold a zero byte or are not valid UTF-8.
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const Int32 cls = StringRef(c.bytes).ClassifyUtf8();
    EXPECT_EQ(c.expected, cls);
    EXPECT_EQ(c.expected == 1, IsUtf8Class(cls));
  }
}

TEST(StringHelpers, FlattenPathUtf8) {
  char tmpl[] = "/tmp/zel-flat-XXXXXX";
  // mkdtemp writes the chosen name over the X characters, so tmpl has to be a writable array.
  ASSERT_NE(nullptr, ::mkdtemp(tmpl));
  const std::string root = tmpl;
  const std::string dir = root + "/My Folder \xC3\xA9";
  // sub must really exist, or the path with "sub/.." below would count as missing and keep its
  // dots.
  std::filesystem::create_directories(dir + "/sub");
  std::ofstream(dir + "/f.pdf") << "x";

  // An existing path is made canonical: ".." and "." are resolved.
  const std::string expected = ReplaceFileNameSpecials(dir + "/f.pdf");
  EXPECT_EQ(expected, Flat(dir + "/./sub/../f.pdf"));
  EXPECT_NE(std::string::npos, expected.find("My_Folder_\xC3\xA9_f_pdf"));
  // A missing path is only made absolute, its dots kept (and flattened).
  EXPECT_EQ(ReplaceFileNameSpecials(dir + "/./nope/../f.pdf"), Flat(dir + "/./nope/../f.pdf"));

  // A relative path is joined to the current folder first.
  const auto old_cwd = std::filesystem::current_path();
  // The current folder belongs to the whole process. It is set back before remove_all, so that
  // later tests do not start in a deleted folder.
  std::filesystem::current_path(dir);
  EXPECT_EQ(expected, Flat("f.pdf"));
  EXPECT_EQ(ReplaceFileNameSpecials(dir + "/missing.pdf"), Flat("missing.pdf"));
  std::filesystem::current_path(old_cwd);

  EXPECT_EQ("_tmp_My_File_pdf", Flat("/tmp/My File.pdf"));
  std::filesystem::remove_all(root);
}

TEST(StringHelpers, FindInStringList) {
  const StringPair list[] = {{StringRef("a"), StringRef("1")},
                             {StringRef("ab"), StringRef("2")},
                             {StringRef("a"), StringRef("3")},
                             {StringRef(""), StringRef("empty")}};
  struct Case {
    const StringPair* entries;
    UInt32 count;
    const char* key;
    bool found;
    const char* value;
  } cases[] = {
      {list, 4, "a", true, "1"},  // the first of two equal keys
      {list, 4, "ab", true, "2"},
      {list, 4, "", true, "empty"},
      {list, 4, "b", false, "untouched"},
      {list, 4, "A", false, "untouched"},
      {list, 0, "a", false, "untouched"},
      {nullptr, 0, "a", false, "untouched"},
  };
  // Entries are matched in order and by exact bytes, so "A" does not find "a". With a count of 0
  // the list is not read and may be null.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Starts with a known text, so a miss that writes to the output would show up.
    StringRef value("untouched");
    EXPECT_EQ(FindInStringList(c.entries, c.count, StringRef(c.key), value), c.found);
    EXPECT_EQ(std::string(value.Data(), value.size()), c.value);
  }
}

}  // namespace
}  // namespace Common
}  // namespace zel
