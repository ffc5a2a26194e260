/*
 * Registers font files for substitution, looks them up by name and checks which path and face
 * index come back. One test uses a two-face collection written by an external Python command and
 * is skipped if that fails; the other registers a single bold file. Both share one registry, so
 * each clears it before registering and again when done.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "Common/UString.h"
#include "PDF/Font/FontNames.h"
#include "support/TempDir.h"

namespace zel {
namespace PDF {
namespace {

constexpr const char* kRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// A collection of the regular and the bold face, written by fonttools.
std::string MakeCollection(const testing_support::TempDir& dir) {
  const std::string out = dir.File("pair.ttc");
  const std::string cmd = std::string("/usr/bin/python3 -c \"from fontTools.ttLib import TTFont, TTCollection; "
                                      "c = TTCollection(); c.fonts = [TTFont('") +
                          kRegular + "'), TTFont('" + kBold + "')]; c.save('" + out + "')\" 2>/dev/null";
  // A missing interpreter, module or font file ends in a non-zero status; the empty string then
  // tells the caller to skip.
  if (std::system(cmd.c_str()) != 0) return std::string();
  return std::ifstream(out).good() ? out : std::string();
}

TEST(FontFileRegistration, CollectionFacesByStyle) {
  testing_support::TempDir dir;
  const std::string ttc = MakeCollection(dir);
  if (ttc.empty()) GTEST_SKIP() << "python3-fonttools or DejaVu fonts missing";
  Fnt::ClearSubstFontFileRegistry();
  ASSERT_TRUE(Fnt::RegisterFontFile("PairFont", UString::FromUtf8StdString(ttc)));
  struct Case {
    const char* name;
    Int32 index;
  };
  // The faces answer to their own names and to the registered name, where the suffix -Bold selects
  // face 1.
  const Case cases[] = {{"DejaVuSans", 0}, {"DejaVuSans-Bold", 1}, {"PairFont", 0}, {"PairFont-Bold", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UString path;
    Int32 index = -1;
    ASSERT_TRUE(Fnt::LookupSubstFontFile(c.name, path, index));
    EXPECT_EQ(path.ConvertToUtf8(), ttc);
    EXPECT_EQ(index, c.index);
  }
  Fnt::ClearSubstFontFileRegistry();
  EXPECT_FALSE(Fnt::RegisterFontFile("None", UString::FromUtf8StdString(dir.File("missing.ttf"))));
}

TEST(FontFileRegistration, BoldOnlyFileAlsoServesRegular) {
  Fnt::ClearSubstFontFileRegistry();
  ASSERT_TRUE(Fnt::RegisterFontFile("OnlyBold", UString::FromUtf8StdString(kBold)));
  UString path;
  Int32 index = -1;
  // No regular face is registered, so the bold file answers for it; a file with one face has index
  // 0 only.
  ASSERT_TRUE(Fnt::LookupSubstFontFile("DejaVuSans", path, index));
  EXPECT_EQ(index, 0);
  ASSERT_TRUE(Fnt::LookupSubstFontFile("DejaVuSans-Bold", path, index));
  EXPECT_EQ(index, 0);
  Fnt::ClearSubstFontFileRegistry();
}

}  // namespace
}  // namespace PDF
}  // namespace zel
