// The non-throwing UTF-8 decoder under both rules, and its agreement with
// the library's throwing decoder on every text that one accepts.
#include <gtest/gtest.h>

#include <string>

#include "Common/UnicodeUtils.h"
#include "Common/Utf8.h"

namespace zel {
namespace {

using Common::Utf8Rule;

TEST(Utf8, OneSequenceUnderEachRule) {
  struct Case {
    std::string bytes;
    std::size_t lead_length;    // under the lead-byte rule
    std::size_t strict_length;  // under RFC 3629
    UInt32 cp;                  // when the strict rule accepts
  };
  const Case cases[] = {
      {"A", 1, 1, 0x41},
      {std::string("\0", 1), 1, 1, 0},
      {"\xC3\xA9", 2, 2, 0xE9},
      {"\xE6\x97\xA5", 3, 3, 0x65E5},
      {"\xF0\x9F\x98\x80", 4, 4, 0x1F600},
      {"\xF4\x8F\xBF\xBF", 4, 4, 0x10FFFF},
      {"\xEF\xBF\xBF", 3, 3, 0xFFFF},
      {"\xC0\x80", 0, 0, 0},          // C0 and C1 lead nothing
      {"\xC1\xBF", 0, 0, 0},
      {"\xE0\x80\x80", 3, 0, 0},      // overlong
      {"\xE0\x9F\xBF", 3, 0, 0},
      {"\xED\xA0\x80", 3, 0, 0},      // encoded surrogate
      {"\xED\x9F\xBF", 3, 3, 0xD7FF},
      {"\xF0\x8F\xBF\xBF", 4, 0, 0},  // overlong
      {"\xF4\x90\x80\x80", 4, 0, 0},  // past U+10FFFF
      {"\xF5\x80\x80\x80", 0, 0, 0},
      {"\xFF", 0, 0, 0},
      {"\x80", 0, 0, 0},              // a continuation byte alone
      {"\xC3", 0, 0, 0},              // cut off
      {"\xE6\x97", 0, 0, 0},
      {"\xC3\x28", 0, 0, 0},          // not a continuation byte
      {"\xE6\x97\x28", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    UInt32 cp = 0;
    EXPECT_EQ(Common::DecodeUtf8(c.bytes.data(), c.bytes.size(), cp, Utf8Rule::e_lead_bytes), c.lead_length);
    cp = 0xFFFFFFFF;
    EXPECT_EQ(Common::DecodeUtf8(c.bytes.data(), c.bytes.size(), cp, Utf8Rule::e_strict), c.strict_length);
    if (c.strict_length) {
      EXPECT_EQ(cp, c.cp);
    }
  }
}

TEST(Utf8, OnlyTheFirstSequenceIsRead) {
  const std::string text = "\xC3\xA9xyz";
  UInt32 cp = 0;
  EXPECT_EQ(Common::DecodeUtf8(text.data(), text.size(), cp), 2u);
  EXPECT_EQ(cp, 0xE9u);
  EXPECT_EQ(Common::DecodeUtf8(text.data(), 0, cp), 0u);
}

TEST(Utf8, WholeTexts) {
  struct Case {
    std::string bytes;
    bool lead;
    bool strict;
  };
  const Case cases[] = {
      {"", true, true},
      {"plain", true, true},
      {"a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80z", true, true},
      {std::string("a\0b", 3), true, true},
      {"ok\xED\xA0\x80", true, false},
      {"ok\xC3", false, false},
      {"\xA9ok", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(Common::IsUtf8(c.bytes.data(), c.bytes.size(), Utf8Rule::e_lead_bytes), c.lead);
    EXPECT_EQ(Common::IsUtf8(c.bytes.data(), c.bytes.size(), Utf8Rule::e_strict), c.strict);
  }
}

// Every two- and three-byte lead with every continuation byte: the strict
// rule accepts exactly what the throwing decoder decodes, to the same value.
TEST(Utf8, StrictRuleAgreesWithTheThrowingDecoder) {
  for (UInt32 lead = 0xC0; lead <= 0xEF; ++lead) {
    for (UInt32 second = 0x80; second <= 0xBF; ++second) {
      const Byte bytes[3] = {static_cast<Byte>(lead), static_cast<Byte>(second), 0x80};
      const std::size_t n = lead < 0xE0 ? 2 : 3;
      UInt32 cp = 0;
      const std::size_t got = Common::DecodeUtf8(bytes, n, cp);
      UInt32 expected = 0;
      std::size_t used = 0;
      bool thrown = false;
      try {
        expected = Uni::CodePoint_from_UTF8(bytes, n, used);
      } catch (const Uni::UnicodeException&) {
        thrown = true;
      }
      // The throwing decoder leaves overlong forms to its callers.
      const bool overlong = (n == 2 && lead < 0xC2) || (n == 3 && lead == 0xE0 && second < 0xA0);
      SCOPED_TRACE(lead * 256 + second);
      if (thrown || overlong) {
        EXPECT_EQ(got, 0u);
      } else {
        EXPECT_EQ(got, used);
        EXPECT_EQ(cp, expected);
      }
    }
  }
}

TEST(Utf8, AppendedCodePointsDecodeBack) {
  const struct {
    UInt32 cp;
    const char* bytes;
  } cases[] = {{0x41, "A"},           {0x7FF, "\xDF\xBF"},         {0x20AC, "\xE2\x82\xAC"},
               {0x1F600, "\xF0\x9F\x98\x80"}, {0xD800, "\xEF\xBF\xBD"}, {0x110000, "\xEF\xBF\xBD"}};
  for (const auto& c : cases) {
    std::string out = "x";
    Common::AppendUtf8(out, c.cp);
    EXPECT_EQ(out, std::string("x") + c.bytes) << std::hex << c.cp;
  }
}

}  // namespace
}  // namespace zel
