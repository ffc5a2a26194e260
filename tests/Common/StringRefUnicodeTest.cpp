#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "Common/StringRef.h"
#include "Common/UnicodeUtils.h"

namespace zel {
namespace {

TEST(StringRefUnicode, ToBool) {
  struct Case {
    const char* text;
    bool ok;
    bool value;
  } cases[] = {
      {"  TRUE  ", true, true}, {"t", true, true},       {"True", true, true},
      {"F", true, false},       {"false", true, false},  {" fAlSe x", true, false},
      {"yes", false, false},    {"1", false, false},     {"", false, false},
      {"   ", false, false},    {"truex", false, false}, {"tr", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    bool out = !c.value;
    const bool sentinel = out;
    EXPECT_EQ(c.ok, StringRef(c.text).ToBool(out));
    EXPECT_EQ(c.ok ? c.value : sentinel, out);
  }
}

TEST(StringRefUnicode, EqualsIgnoreCase) {
  struct Case {
    std::string a, b;
    bool equal;
  } cases[] = {
      {"\xC3\x84" "BC", "\xC3\xA4" "bc", true},
      {"abc", "ABC", true},
      {"abc", "abcd", false},
      {"abc", "abd", false},
      {"", "", true},
      {"\xCE\xA3", "\xCF\x83", true},          // Greek sigma
      {"\xE2\x84\xAA", "k\xC2\xA0", false},    // Kelvin sign: 3 bytes vs 'k' (sizes equal, no match)
      // After a malformed byte the rest is compared byte for byte.
      {"A\x80x", "a\x80x", true},
      {"A\x80x", "a\x80X", false},
      {"\xFF" "A", "\xFF" "a", false},
      // A cut-off last character compares its bytes.
      {"a\xC3", "A\xC3", true},
      {"a\xC3", "A\xC4", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " / " + c.b);
    EXPECT_EQ(c.equal, StringRef(c.a).EqualsIgnoreCase(StringRef(c.b)));
    EXPECT_EQ(c.equal, StringRef(c.b).EqualsIgnoreCase(StringRef(c.a)));
  }
  // Lower-casing would equalise these, but the byte sizes differ.
  EXPECT_FALSE(StringRef("\xE2\x84\xAA").EqualsIgnoreCase(StringRef("k")));
}

TEST(StringRefUnicode, PopCodePoints) {
  StringRef s("a\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(0x61u, s.PopCodePoint());
  UInt32 cp = 0;
  EXPECT_EQ(2u, s.PopCodePoint(cp));
  EXPECT_EQ(0xE9u, cp);
  EXPECT_EQ(0x1F600u, s.PopCodePoint());
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(0u, s.PopCodePoint());
  EXPECT_EQ(0u, s.PopCodePoint(cp));
  EXPECT_EQ(0u, cp);

  StringRef cut("\xE2\x82");
  EXPECT_EQ(0u, cut.PopCodePoint());
  EXPECT_EQ(2u, cut.size());

  StringRef bad("\x80z");
  EXPECT_THROW(bad.PopCodePoint(), Uni::UnicodeException);

  StringRef back("a\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(0x20ACu, back.PopBackCodePoint());
  EXPECT_EQ(0xE9u, back.PopBackCodePoint());
  EXPECT_EQ(0x61u, back.PopBackCodePoint());
  EXPECT_TRUE(back.empty());
  EXPECT_EQ(0u, back.PopBackCodePoint());
}

TEST(StringRefUnicode, CodePointOffset) {
  const StringRef s("a\xC3\xA9\xE2\x82\xAC" "b");
  struct Case {
    int n;
    std::pair<UInt32, UInt32> result;
  } cases[] = {
      {-1, {0, 0}}, {0, {0x61, 1}}, {1, {0xE9, 3}}, {2, {0x20AC, 6}},
      {3, {0x62, 7}}, {10, {0x62, 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(c.result, s.CodePointOffset(c.n));
  }
  EXPECT_EQ((std::pair<UInt32, UInt32>(0, 0)), StringRef().CodePointOffset(3));
  // Stops at a cut-off final character.
  EXPECT_EQ((std::pair<UInt32, UInt32>(0x61, 1)), StringRef("a\xE2\x82").CodePointOffset(5));
}

}  // namespace
}  // namespace zel
