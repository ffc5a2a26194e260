#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Common/StartupTables.h"
#include "Common/StringHelpers.h"
#include "Common/StringRef.h"

namespace zel {
namespace Common {
namespace {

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
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const Int32 cls = StringRef(c.bytes).ClassifyUtf8();
    EXPECT_EQ(c.expected, cls);
    EXPECT_EQ(c.expected == 1, IsUtf8Class(cls));
  }
}

TEST(StringHelpers, FlattenPathUtf8) {
  char tmpl[] = "/tmp/zel-flat-XXXXXX";
  ASSERT_NE(nullptr, ::mkdtemp(tmpl));
  const std::string root = tmpl;
  const std::string dir = root + "/My Folder \xC3\xA9";
  std::filesystem::create_directories(dir + "/sub");
  std::ofstream(dir + "/f.pdf") << "x";

  // An existing path is made canonical: ".." and "." are resolved.
  const std::string expected = ReplaceFileNameSpecials(dir + "/f.pdf");
  EXPECT_EQ(expected, FlattenPathUtf8(dir + "/./sub/../f.pdf"));
  EXPECT_NE(std::string::npos, expected.find("My_Folder_\xC3\xA9_f_pdf"));
  // A missing path is only made absolute, its dots kept (and flattened).
  EXPECT_EQ(ReplaceFileNameSpecials(dir + "/./nope/../f.pdf"), FlattenPathUtf8(dir + "/./nope/../f.pdf"));

  // A relative path is joined to the current folder first.
  const auto old_cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  EXPECT_EQ(expected, FlattenPathUtf8("f.pdf"));
  EXPECT_EQ(ReplaceFileNameSpecials(dir + "/missing.pdf"), FlattenPathUtf8("missing.pdf"));
  std::filesystem::current_path(old_cwd);

  EXPECT_EQ("_tmp_My_File_pdf", FlattenPathUtf8("/tmp/My File.pdf"));
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace Common
}  // namespace zel
