#include <gtest/gtest.h>

#include <string>

#include "Common/Exception.h"
#include "Common/StringRef.h"
#include "Common/StringStream.h"
#include "Common/UnicodeUtils.h"

namespace zel {
namespace {

// Runs `call` and returns the exception's message and function, or "" when
// nothing was thrown.
template <typename F>
std::pair<std::string, std::string> Failure(F call) {
  try {
    call();
  } catch (const Common::Exception& e) {
    return {e.GetMessage(), e.GetFunction()};
  }
  return {};
}

TEST(StringRefTransformsTest, CaseMapping) {
  struct Case {
    const char* text;
    const char* lower;
    const char* upper;
  };
  const Case cases[] = {
      {"\xC3\x84" "Bc", "\xC3\xA4" "bc", "\xC3\x84" "BC"},
      {"stra\xC3\x9F" "e", "stra\xC3\x9F" "e", "STRA\xC3\x9F" "E"},  // no expansion of sharp s
      {"\xCE\xA3\xCF\x83", "\xCF\x83\xCF\x83", "\xCE\xA3\xCE\xA3"},
      {"\xF0\x90\x90\x80 x", "\xF0\x90\x90\xA8 x", "\xF0\x90\x90\x80 X"},  // Deseret
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FlexStringStream<16> out(StringRef("pre"));
    EXPECT_EQ(StringRef(c.text).ToLower(out), StringRef(c.lower));
    EXPECT_EQ(StringRef(c.text).ToUpper(out), StringRef(c.upper));
    EXPECT_EQ(out.View(), "pre" + std::string(c.lower) + c.upper);
  }
}

TEST(StringRefTransformsTest, TransformCrossesBatchesAndHeap) {
  std::string text;
  for (int i = 0; i < 50; ++i) text += "a\xC3\xA9\xE2\x82\xAC";  // 150 code points
  FlexStringStream<8> out;
  const StringRef got = StringRef(text).Transform([](UInt32 cp) { return cp == 'a' ? 'b' : cp; }, out);
  std::string want;
  for (int i = 0; i < 50; ++i) want += "b\xC3\xA9\xE2\x82\xAC";
  EXPECT_EQ(got, StringRef(want));
  EXPECT_TRUE(out.UsesHeap());
}

TEST(StringRefTransformsTest, BadUtf8) {
  FlexStringStream<32> out;
  for (const char* text : {"\xC3", "abc\xE2\x82"}) {
    SCOPED_TRACE(text);
    const auto [message, function] = Failure([&] { StringRef(text).ToLower(out); });
    EXPECT_EQ(message, "string not valid utf8");
    EXPECT_EQ(function, "do_transform");
  }
  EXPECT_THROW(StringRef("a\x80" "b").ToLower(out), Uni::UnicodeException);
}

TEST(StringRefTransformsTest, Base64Decoded) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"QUJD", "ABC"}, {"QUI=", "AB"}, {"QUI", "AB"}, {"QQ==", "A"}, {"QQ", "A"},
      {"", ""},        {"==", ""},     {"SGVsbG8sIHdvcmxkIQ", "Hello, world!"},
      {"+/8=", "\xFB\xFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    FlexStringStream<8> out(StringRef("x"));
    EXPECT_EQ(StringRef(c.in).Base64Decoded(out), StringRef(c.out));
    EXPECT_EQ(out.View(), "x" + std::string(c.out));
  }
}

TEST(StringRefTransformsTest, Base64DecodedErrors) {
  struct Case {
    const char* in;
    const char* message;
    const char* function;
  };
  const Case cases[] = {
      {"QUJDR", "Invalid base64 data!", "Base64Decoded"},
      {"QU D", "Invalid Base64 character: '\\40'\n", "Base64TableLookup"},  // octal 40 is the space
      {"QUJ-", "Invalid Base64 character: '\\55'\n", "Base64TableLookup"},
      {"QQ=A", "Invalid Base64 character: '\\75'\n", "Base64TableLookup"},
      {"QU\xFF" "D", "Invalid Base64 character: '\\377'\n", "Base64TableLookup"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    FlexStringStream<8> out;
    const auto [message, function] = Failure([&] { StringRef(c.in).Base64Decoded(out); });
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(function, c.function);
  }
}

TEST(StringRefTransformsTest, PercentDecode) {
  struct Case {
    const char* in;
    const char* out;  // null for a failed decoding
  };
  const Case cases[] = {
      {"a%20b", "a b"}, {"a+b", "a+b"}, {"%41%2f%2F", "A//"}, {"", ""},
      {"a%2", nullptr}, {"a%zz", nullptr}, {"%", nullptr}, {"%+1x", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    StdStringStream out;
    const StringRef got = StringRef(c.in).PercentDecode(out);
    if (c.out) {
      EXPECT_EQ(got, StringRef(c.out));
    } else {
      EXPECT_TRUE(got.empty());
    }
  }
  // On success the view covers what the stream held before as well.
  FlexStringStream<16> out(StringRef("q="));
  EXPECT_EQ(StringRef("%7e").PercentDecode(out), "q=~");
}

TEST(StringRefTransformsTest, EditDistance) {
  struct Case {
    const char* a;
    const char* b;
    bool substitution;
    UInt32 threshold;
    UInt32 distance;
  };
  const std::string long_a(40, 'a');
  const std::string long_b = std::string(20, 'a') + "b" + std::string(19, 'a');
  const Case cases[] = {
      {"kitten", "fitting", true, 0, 3},
      {"kitten", "fitting", false, 0, 5},
      {"", "abc", true, 0, 3},
      {"abc", "", false, 0, 3},
      {"same", "same", false, 0, 0},
      {"flaw", "lawn", true, 0, 2},
      {long_a.c_str(), long_b.c_str(), true, 0, 1},  // rows on the heap
      {long_a.c_str(), long_b.c_str(), false, 0, 2},
      {"abcdef", "uvwxyz", true, 2, 3},   // ends early at threshold + 1
      {"abcdef", "uvwxyz", true, 10, 6},
      {"kitten", "fitting", true, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(StringRef(c.a).EditDistance(c.b, c.substitution, c.threshold), c.distance);
  }
  EXPECT_EQ(StringRef("kitten").EditDistance("sitting", true), 3u);
}

}  // namespace
}  // namespace zel
