/*
 * Checks integer-to-text conversion, Base64 in both directions and the test whether UTF-16 text
 * fits a given kind of encoding. Each group runs a table of inputs and expected results, with the
 * expected text or the input as trace. The tables concentrate on the edges: smallest values,
 * unusual bases, padding, foreign bytes, embedded zeros and empty text.
 */
#include "Common/TextHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace zel {
namespace {

TEST(TextHelpersTest, IntegerTexts) {
  // The smallest values have no positive counterpart in their own type, so a conversion that
  // simply negates them would overflow.
  const Int32 min32 = std::numeric_limits<Int32>::min();
  const Int64 min64 = std::numeric_limits<Int64>::min();
  struct Case {
    // Wrapping each call lets one table cover four functions with different argument types.
    std::function<UInt32(char*)> write;
    std::string want;
  };
  // Only base 10 writes a minus sign. Other bases show the bit pattern, so -1 in base 16 is
  // "ffffffff" for 32 bits and twice as long for 64.
  const std::vector<Case> cases = {
      {[&](char* b) { return IntToString32(min32, b, 10); }, "-2147483648"},
      {[](char* b) { return IntToString32(2147483647, b, 10); }, "2147483647"},
      {[](char* b) { return IntToString32(-5, b, 10); }, "-5"},
      {[](char* b) { return IntToString32(255, b, 16); }, "ff"},
      {[](char* b) { return IntToString32(0, b, 2); }, "0"},
      {[](char* b) { return IntToString32(-1, b, 16); }, "ffffffff"},
      {[&](char* b) { return IntToString32(min32, b, 2); }, "1" + std::string(31, '0')},
      {[&](char* b) { return IntToString64(min64, b, 10); }, "-9223372036854775808"},
      {[](char* b) { return IntToString64(-1, b, 16); }, "ffffffffffffffff"},
      {[](char* b) { return IntToString64(0, b, 36); }, "0"},
      {[](char* b) { return UIntToString32(0xFFFFFFFFu, b, 10); }, "4294967295"},
      {[](char* b) { return UIntToString32(35, b, 36); }, "z"},
      {[](char* b) { return UIntToString64(~UInt64{0}, b, 2); }, std::string(64, '1')},
      {[](char* b) { return UIntToString64(1234567890123456789ull, b, 10); },
       "1234567890123456789"},
      // Bases outside 2..36 are taken as 10.
      {[](char* b) { return UIntToString32(42, b, 0); }, "42"},
      {[](char* b) { return UIntToString32(42, b, 99); }, "42"},
      {[](char* b) { return IntToString32(-42, b, 1); }, "-42"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    // The longest text is 64 binary digits plus the terminating zero, 65 bytes.
    char buf[72];
    std::memset(buf, 'X', sizeof buf);
    const UInt32 len = c.write(buf);
    EXPECT_EQ(len, c.want.size());
    EXPECT_STREQ(buf, c.want.c_str());
  }
}

TEST(TextHelpersTest, Base64RoundTrips) {
  struct Case {
    const char* plain;
    const char* encoded;
  };
  const Case cases[] = {
      {"abc", "YWJj"}, {"ab", "YWI="}, {"a", "YQ=="}, {"", ""},
      {"user:pass word", "dXNlcjpwYXNzIHdvcmQ="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plain);
    EXPECT_EQ(EncodeBase64(c.plain, std::strlen(c.plain)), c.encoded);
    EXPECT_EQ(DecodeBase64(c.encoded), c.plain);
  }
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  // Passes the size explicitly, since the very first byte is zero. 256 bytes are 85 groups of
  // three and one left over, so the padded ending is covered as well.
  const std::string enc = EncodeBase64(all.data(), all.size());
  EXPECT_EQ(enc.size() % 4, 0u);
  EXPECT_EQ(DecodeBase64(enc), all);
}

TEST(TextHelpersTest, Base64DecodeStopsAtFirstForeignByte) {
  struct Case {
    const char* encoded;
    std::string plain;
  };
  // Only whole bytes come out: "YW" before the foreign '!' carries 12 bits and gives one byte,
  // while a lone "Y" carries 6 and gives none. Padding ends the text too, so what follows it is
  // ignored.
  const Case cases[] = {
      {"YWJj", "abc"}, {"YWI=", "ab"}, {"YW!J", "a"}, {"Y", ""},
      {"YWJjYQ==garbage", "abca"}, {"YWJj YWJj", "abc"}, {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoded);
    EXPECT_EQ(DecodeBase64(c.encoded), c.plain);
  }
}

TEST(TextHelpersTest, CanEncodeText) {
  struct Case {
    std::u16string text;
    int kind;
    bool fits;
  };
  // A kind outside the known ones refuses any unit, yet empty text fits under every kind tried,
  // even 9. Strings with a zero unit are built with an explicit length, as the literal alone would
  // stop there.
  const Case cases[] = {
      {u"abc\u00FF", 0, true},
      {u"ab\u0100", 0, false},
      {u"abc", 1, true},
      {u"ab\u00E9", 1, false},
      {u"\u0141", 3, true},  // only bit 7 of the unit is looked at
      {std::u16string(u"a\0b", 3), 1, false},
      {u"\u2013x", 2, true},
      {u"\u0100", 2, false},
      {std::u16string(u"a\0", 2), 4, false},
      {u"\uFFFF", 4, true},
      {u"a", 5, false},
      {u"a", -1, false},
      {u"", 0, true},
      {u"", 2, true},
      {u"", 9, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " size " << c.text.size());
    EXPECT_EQ(CanEncodeText(c.text.data(), static_cast<UInt32>(c.text.size()), c.kind), c.fits);
  }
}

}  // namespace
}  // namespace zel
