#include "Common/ToLowerAsciiInPlace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zel::Common {
namespace {

std::string Lowered(std::string s) {
  ToLowerAsciiInPlace(s.data(), static_cast<UInt32>(s.size()));
  return s;
}

char Reference(char c) {
  const unsigned char b = static_cast<unsigned char>(c);
  return (b >= 'A' && b <= 'Z') ? static_cast<char>(b + 32) : c;
}

TEST(ToLowerAsciiInPlace, ChangesOnlyCapitalLetters) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Hello, WORLD", "hello, world"},
      {"@[`{", "@[`{"},  // neighbours of A..Z and a..z
      {"AZ", "az"},
      {"0123456789abcxyz", "0123456789abcxyz"},
      {"\xC3\x89T\xC3\xA9", "\xC3\x89t\xC3\xA9"},  // UTF-8 bytes stay
      {std::string("\x80\xFF\xC1\xDA\x7F", 5), std::string("\x80\xFF\xC1\xDA\x7F", 5)},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Lowered(c.in), c.out);
  }
}

TEST(ToLowerAsciiInPlace, ZeroLengthDoesNotReadThePointer) {
  ToLowerAsciiInPlace(nullptr, 0);
  char c = 'Q';
  ToLowerAsciiInPlace(&c, 0);
  EXPECT_EQ(c, 'Q');
}

// Every byte value at every alignment and many lengths must agree with the
// byte-by-byte rule, so the vector path and the stretches around it match.
TEST(ToLowerAsciiInPlace, MatchesByteRuleForAnyAlignmentAndLength) {
  alignas(16) char storage[16 + 16 + 300 + 1];
  for (UInt32 offset = 0; offset < 16; ++offset) {
    for (UInt32 length : {1u, 15u, 16u, 17u, 31u, 32u, 37u, 64u, 255u, 256u, 300u}) {
      SCOPED_TRACE(testing::Message() << "offset " << offset << " length " << length);
      char* p = storage + 16 + offset;
      std::vector<char> expected(length);
      for (UInt32 i = 0; i < length; ++i) {
        p[i] = static_cast<char>((i * 7 + offset * 13) & 0xFF);
        expected[i] = Reference(p[i]);
      }
      // Capital canaries on both sides must stay capital.
      p[-1] = 'M';
      p[length] = 'N';
      ToLowerAsciiInPlace(p, length);
      EXPECT_EQ(std::vector<char>(p, p + length), expected);
      EXPECT_EQ(p[-1], 'M');
      EXPECT_EQ(p[length], 'N');
    }
  }
}

}  // namespace
}  // namespace zel::Common
