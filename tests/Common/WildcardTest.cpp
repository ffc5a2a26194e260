#include "Common/Wildcard.h"

#include <gtest/gtest.h>

#include <string>

#include "Common/Exception.h"

namespace zel {
namespace {

struct ToRegexCase {
  const char* pattern;
  bool spaces;
  bool case_sensitive;
  const char* expression;
  std::vector<const char*> matches;
  std::vector<const char*> rejects;
};

TEST(WildcardTest, ToRegexExpressionsAndMatches) {
  const ToRegexCase cases[] = {
      {"Arial*", false, true, "Arial.*", {"Arial", "ArialMT", "Arial Bold"}, {"Ariel", "xArial"}},
      {"Arial*", true, true, "Arial *", {"Arial", "Arial   "}, {"ArialMT", "Arial Bold"}},
      {"Times?New", false, true, "Times.New", {"TimesXNew", "Times New"}, {"TimesNew", "Times  New"}},
      {"Times?New", true, true, "Times New", {"Times New"}, {"TimesXNew"}},
      {"a.b+(c)", false, true, "a\\.b\\+\\(c\\)", {"a.b+(c)"}, {"aXb+(c)", "abbc", "a.bb(c)"}},
      {"$^{[|]}\\", false, true, "\\$\\^\\{\\[\\|]}\\\\", {"$^{[|]}\\"}, {""}},
      {"ARIAL*", false, false, "ARIAL.*", {"arial", "ArialMT"}, {"aria"}},
      {"ARIAL*", false, true, "ARIAL.*", {"ARIALMT"}, {"arial"}},
      {"", false, true, "", {""}, {"a"}},
  };
  for (const ToRegexCase& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + (c.spaces ? " spaces" : ""));
    const CompiledRegex re = WildcardToRegex(c.pattern, c.spaces, c.case_sensitive);
    EXPECT_EQ(re.GetExpression(), c.expression);
    EXPECT_EQ(re.IsCaseSensitive(), c.case_sensitive);
    for (const char* m : c.matches) EXPECT_TRUE(re.FullMatch(m)) << m;
    for (const char* r : c.rejects) EXPECT_FALSE(re.FullMatch(r)) << r;
  }
}

TEST(WildcardTest, NulBytesAreDropped) {
  const char pattern[] = {'a', '\0', 'b', '\0', '*'};
  const CompiledRegex re = WildcardToRegex(StringRef(pattern, sizeof pattern), false, true);
  EXPECT_EQ(re.GetExpression(), "ab.*");
}

TEST(WildcardTest, BackConversion) {
  struct Case {
    const char* pattern;
    const char* expression;
  };
  const Case cases[] = {
      {"a.b*c?", "a\\.b.*c."},
      {"a\\*", "a\\\\.*"},
      {"", ""},
      {"x(y)|z+$^{[", "x\\(y\\)\\|z\\+\\$\\^\\{\\["},
      {".*", "\\..*"},
      // An escaped backslash before a wildcard stays a backslash and a "?".
      {"a\\?", "a\\\\."},
      {"\\\\*?", "\\\\\\\\.*."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    const CompiledRegex re = WildcardToRegex(c.pattern, false, true);
    EXPECT_EQ(re.GetExpression(), c.expression);
    EXPECT_EQ(RegexToWildcard(re), c.pattern);
  }
  EXPECT_EQ(RegexToWildcard(CompiledRegex()), "");
}

TEST(WildcardTest, CopiesShareTheCompiledExpression) {
  CompiledRegex a = WildcardToRegex("Helv*", false, true);
  CompiledRegex b = a;
  a = CompiledRegex();
  EXPECT_TRUE(b.FullMatch("Helvetica"));
  EXPECT_TRUE(b.Search("MyHelvetica"));
  EXPECT_TRUE(a.FullMatch(""));
}

TEST(WildcardTest, InvalidExpressionThrows) {
  try {
    CompiledRegex("a(", true);
    FAIL() << "no exception";
  } catch (const Common::Exception& e) {
    EXPECT_NE(std::string(e.GetMessage()).find("Invalid regular expression"), std::string::npos);
  }
}

}  // namespace
}  // namespace zel

namespace zel {
namespace {

TEST(WildcardTest, LongPatternsAndTheBufferLimit) {
  const std::string name(300, 'x');
  const CompiledRegex re = WildcardToRegex(name + "?*.", false, true);
  EXPECT_EQ(re.GetExpression(), name + "..*\\.");
  EXPECT_TRUE(re.FullMatch(name + "ab."));
  EXPECT_EQ(RegexToWildcard(re), name + "?*.");

  // A pattern whose expression could pass the buffer limit is refused before
  // any of its bytes is read.
  static const char kByte = 'a';
  try {
    WildcardToRegex(StringRef(&kByte, 0x80000000u), false, true);
    FAIL() << "no exception";
  } catch (const Common::BadAllocException& e) {
    EXPECT_STREQ(e.GetCondition(), "new_size is over the maximum capacity of AlignedBuffer.");
  }
}

}  // namespace
}  // namespace zel
