/*
 * Checks how image bytes are read and which names may reach them: ReadAll against files of known
 * content, IsContainedRelativeName on bare strings, and BoundedFolderProvider on a real folder.
 * The provider test reads through ReadAll too, so a failure there can surface in both.
 */
#include "Layout/FlowDocument/ImageSource.h"

#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "Filters/Filter.h"
#include "Filters/StdFile.h"
#include "support/TempDir.h"

namespace zel {
namespace Layout {
namespace {

// Byte i is (i * 7 + 3) mod 256: 3, 10, 17, and i = 37 gives 262, kept as 6. Since 7 is odd, 256
// bytes in a row all differ, so a dropped byte shows.
std::string Bytes(UInt32 n) {
  std::string s(n, '\0');
  for (UInt32 i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + 3);
  return s;
}

TEST(ImageSource, ReadAllReadsEverySize) {
  testing_support::TempDir dir;
  for (UInt32 size : {0u, 1u, 2047u, 2048u, 2049u, 70000u}) {
    SCOPED_TRACE(size);
    const std::string expected = Bytes(size);
    const std::string path = dir.Write("data" + std::to_string(size), expected);
    Filters::StdFile file(path, Filters::StdFile::e_read_mode, 65536);
    ImageBuffer buffer;
    EXPECT_EQ(ReadAll(file, buffer), size);
    ASSERT_EQ(buffer.Size(), size);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.Data()), size), expected);
  }
}

// ".." is refused only as a whole path part, with either slash: "..a.png" passes, "img/.." does
// not.
TEST(ImageSource, ContainedNames) {
  static const struct {
    const char* name;
    bool ok;
  } kCases[] = {
      {"a.png", true},        {"img/a.png", true},     {"..a.png", true},      {"a..png", true},
      {"", false},            {"/etc/passwd", false},  {"\\share\\x", false},  {"C:x.png", false},
      {"../a.png", false},    {"img/../../a", false},  {"img\\..\\a", false},  {"..", false},
      {"img/..", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(IsContainedRelativeName(c.name), c.ok) << c.name;
  // The explicit length keeps the NUL inside the name; without it the string would end at "a".
  EXPECT_FALSE(IsContainedRelativeName(StringRef("a\0b", 3)));
}

TEST(ImageSource, BoundedProviderStaysInItsFolder) {
  testing_support::TempDir outside;
  testing_support::TempDir base;
  const std::string secret = outside.Write("secret.png", "SECRET");
  base.Write("pic.png", "PIXELS");
  ASSERT_EQ(::mkdir(base.File("sub").c_str(), 0755), 0);
  base.Write("sub/deep.png", "DEEP");
  // The link's own name is harmless, so only where it leads can get it refused.
  ASSERT_EQ(::symlink(secret.c_str(), base.File("link.png").c_str()), 0);

  BoundedFolderProvider provider(base.Path());
  auto read = [&](const char* name) -> std::string {
    std::unique_ptr<Filters::Filter> f = provider.GetDataForPath(name);
    if (!f) return "<none>";
    ImageBuffer buffer;
    const UInt32 n = ReadAll(*f, buffer);
    return std::string(reinterpret_cast<const char*>(buffer.Data()), n);
  };
  EXPECT_EQ(read("pic.png"), "PIXELS");
  EXPECT_EQ(read("sub/deep.png"), "DEEP");
  EXPECT_EQ(read("sub/../pic.png"), "<none>");
  EXPECT_EQ(read(secret.c_str()), "<none>");      // absolute
  EXPECT_EQ(read("link.png"), "<none>");          // a link out of the folder
  EXPECT_EQ(read("missing.png"), "<none>");
  EXPECT_EQ(read("sub"), "<none>");               // a folder is no image
  // Climbs to the sibling folder by its last path part, which relies on both temporary folders
  // sharing a parent.
  const std::string escape = "../" + outside.Path().substr(outside.Path().rfind('/') + 1) + "/secret.png";
  EXPECT_EQ(read(escape.c_str()), "<none>");

  // A missing folder shows up as a null filter on lookup, not at construction.
  BoundedFolderProvider nowhere(base.File("no-such-folder"));
  EXPECT_EQ(nowhere.GetDataForPath("pic.png"), nullptr);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
