/*
 * Pins down the fixed tables for file names, font styles and texts, and the registry of named data
 * blocks. The font style lookups are checked in both directions, from token to slot and back. The
 * registry test depends on a block that is registered during static initialisation, so it is
 * already present when the test looks it up.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Common/BuiltinData.h"
#include "Common/StartupTables.h"

namespace {
// Holds a zero byte in the middle, so its length has to come from sizeof; a string length would
// stop short.
const unsigned char kTestBlob[] = {0x25, 0x50, 0x44, 0x46, 0x00, 0x01};
}  // namespace

// Registered at static initialisation, before any test runs.
ZEL_REGISTER_BUILTIN_DATA("test blob", kTestBlob, sizeof(kTestBlob));

namespace zel {
namespace Common {
namespace {

TEST(StartupTables, FileNameSpecialsCollapseToOneUnderscore) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"/tmp/My File.pdf", "_tmp_My_File_pdf"},
      {"a./b", "a_b"},
      {"?%*:|\"<>. \\/", "_"},
      {"plain", "plain"},
      {"", ""},
      {"x..y", "x_y"},
      {"caf\xC3\xA9.txt", "caf\xC3\xA9_txt"},  // bytes above 0x7F are kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    // A run of special characters gives one underscore: in "a./b" both '.' and '/' are replaced,
    // yet the result is "a_b".
    EXPECT_EQ(c.out, ReplaceFileNameSpecials(c.in));
  }
}

TEST(StartupTables, FontStyleSlots) {
  EXPECT_EQ(41u, std::strlen(kFontStyleTokens));
  struct Case {
    const char* token;
    int slot;
    bool italic;
  };
  const Case cases[] = {
      {"500", 0, false}, {"100", 1, false}, {"550", 4, false}, {"1000", 9, false},
      {"700I", 6, true}, {"1000I", 9, true}, {"00", -1, false}, {"450", -1, false},
      {"", -1, false},   {"I", -1, true},    {"0I10", -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    bool italic = !c.italic;
    EXPECT_EQ(c.slot, FindFontStyleSlot(c.token, italic));
    EXPECT_EQ(c.italic, italic);
  }
  EXPECT_EQ("500", FontStyleSlotText(0, false));
  EXPECT_EQ("550I", FontStyleSlotText(4, true));
  EXPECT_EQ("1000I", FontStyleSlotText(9, true));
  // Slots outside the table give an empty text on either side of the range.
  EXPECT_EQ("", FontStyleSlotText(10, false));
  EXPECT_EQ("", FontStyleSlotText(-1, true));
  for (int slot = 0; slot < kFontStyleSlotCount; ++slot) {
    bool italic = false;
    EXPECT_EQ(slot, FindFontStyleSlot(FontStyleSlotText(slot, true), italic));
    EXPECT_TRUE(italic);
  }
}

TEST(StartupTables, FixedTexts) {
  int specials = 0;
  // Runs through every byte value. Those above 0x7F become negative where char is signed, and must
  // not be taken for special ones.
  for (int c = 0; c < 256; ++c) specials += IsFileNameSpecial(static_cast<char>(c)) ? 1 : 0;
  EXPECT_EQ(12, specials);
  EXPECT_FALSE(IsFileNameSpecial('\0'));
  EXPECT_EQ(std::string("\xEF\xBB\xBF"), kUtf8ByteOrderMark);
  EXPECT_STREQ("", kXmlNamespaces[0].uri);
  EXPECT_STREQ("mc", kXmlNamespaces[2].prefix);
  EXPECT_STREQ("xfdf", kXmlNamespaces[3].prefix);
  const std::string body = kRichTextBodyStart;
  EXPECT_EQ(0u, body.find("<?xml version=\"1.0\"?><body "));
  // The text stops inside the body tag, so whoever uses it has to add the remaining attributes and
  // the closing '>'.
  EXPECT_EQ(std::string::npos, body.find('>', body.find("<body")));  // left open
}

TEST(BuiltinData, RegistrationByName) {
  const StringRef blob = BuiltinData::Find("test blob");
  ASSERT_EQ(sizeof(kTestBlob), blob.size());
  // The same address shows that the registry refers to the caller's bytes without copying them, so
  // registered data must stay alive.
  EXPECT_EQ(static_cast<const void*>(kTestBlob), static_cast<const void*>(blob.Data()));

  // The first registration of a name stays.
  static const char other[] = "other";
  EXPECT_FALSE(BuiltinData::Register("test blob", other));
  EXPECT_EQ(sizeof(kTestBlob), BuiltinData::Find("test blob").size());

  // An empty name is refused even though it is not taken.
  EXPECT_FALSE(BuiltinData::Register("", other));
  EXPECT_FALSE(BuiltinData::Contains("no such blob"));
  EXPECT_TRUE(BuiltinData::Find("no such blob").empty());
}

}  // namespace
}  // namespace Common
}  // namespace zel
