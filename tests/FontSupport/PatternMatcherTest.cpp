/*
 * Checks the matchers that decide whether a font name fits a pattern, and the factory that builds
 * them from JSON. Matches tells whether a name fits at all, while MatchesExactly tells whether it
 * is the very name the pattern spells out. Most tests run a table of cases, with SCOPED_TRACE
 * naming the one that failed.
 */
#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/WorkerVar.h"
#include "FontSupport/PatternMatcher.h"

namespace zel::FontSupport {
namespace {

using Common::WorkerVar;

std::unique_ptr<iPatternMatcher> FromJson(const char* json) {
  return iPatternMatcher::CreateFromJson(WorkerVar::FromJson(json));
}

// The type is compared without regard to case, and GetTypeName gives the canonical spelling. A
// wildcard of a single star is built as the "All" kind.
TEST(PatternMatcher, CreateFromJsonPicksTheKindWhateverTheCase) {
  struct Case {
    const char* json;
    const char* type;
  } cases[] = {
      {R"({"type":"wildcard","match":"Arial*"})", "Wildcard"},
      {R"({"type":"WILDCARD","match":"*"})", "All"},  // one star matches every name
      {R"({"type":"String","match":"Arial"})", "String"},
      {R"({"type":"all"})", "All"},
      {R"({"type":"None"})", "None"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(FromJson(c.json)->GetTypeName(), StringRef(c.type));
  }
}

TEST(PatternMatcher, UnknownTypeThrowsNamingIt) {
  for (const char* json : {R"({"type":"Regex","match":"x"})", R"({"match":"x"})"}) {
    SCOPED_TRACE(json);
    try {
      FromJson(json);
      FAIL() << "no exception";
    } catch (const Common::Exception& e) {
      // The expected type is read back through the same lookup, so the case without a "type" entry
      // needs no text of its own.
      const std::string type = WorkerVar::FromJson(json).GetDictItem("type").GetString();
      EXPECT_EQ(std::string(e.GetMessage()), "Unrecognized matcher type: " + type);
      EXPECT_STREQ(e.GetCondition(), "false");
      EXPECT_STREQ(e.GetFunction(), "CreateFromJson");
    }
  }
}

TEST(PatternMatcher, WildcardMatchesAndExactMatches) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
    bool exactly;
  } cases[] = {
      {"Arial*", "Arial", true, true},
      {"Arial*", "Arial Black", true, false},
      {"Arial*", "Arial   ", true, true},
      {"Arial*", "arial", false, false},
      {"Times?New*", "Times New Roman", true, false},
      {"Times?New*", "TimesXNew", true, false},
      {"Times?New*", "Times New", true, true},
      {"Times?New*", "Times New  ", true, true},
      {"A+B Sans", "A+B Sans", true, true},
      {"A+B Sans", "AAB Sans", false, false},
      {"A+B Sans", "AB Sans", false, false},
      {"Font (1).x", "Font (1).x", true, true},
      {"Font (1).x", "Font (1)Xx", false, false},
      {"", "", true, true},
      {"", "A", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.name);
    WildcardPatternMatcher m(c.pattern);
    EXPECT_EQ(m.Matches(c.name), c.matches);
    EXPECT_EQ(m.MatchesExactly(c.name), c.exactly);
  }
}

TEST(PatternMatcher, StringMatcherIsByteExact) {
  StringPatternMatcher m("Arial");
  EXPECT_TRUE(m.Matches("Arial"));
  EXPECT_TRUE(m.MatchesExactly("Arial"));
  EXPECT_FALSE(m.Matches("arial"));
  // Unlike the wildcard matcher, this one does not ignore trailing spaces.
  EXPECT_FALSE(m.Matches("Arial "));
  EXPECT_FALSE(m.MatchesExactly("Arial "));
}

TEST(PatternMatcher, AllAndNone) {
  AllPatternMatcher all;
  NonePatternMatcher none;
  for (const char* name : {"", "Arial", "x y z"}) {
    EXPECT_TRUE(all.Matches(name));
    // A matcher that accepts any name spells none out, so it is exact for none.
    EXPECT_FALSE(all.MatchesExactly(name));
    EXPECT_FALSE(none.Matches(name));
    EXPECT_FALSE(none.MatchesExactly(name));
  }
  EXPECT_EQ(all.Compare(AllPatternMatcher()), 0);
  EXPECT_EQ(all.ToJson().GetKind(), WorkerVar::kNull);
}

TEST(PatternMatcher, ToJsonGivesBackThePattern) {
  // The third pattern is full of characters special to regular expressions; they must come back
  // without added escapes.
  for (const char* pattern : {"Arial*", "Times?New*", "A+B (x).$^{[|\\", "Plain"}) {
    SCOPED_TRACE(pattern);
    EXPECT_EQ(WildcardPatternMatcher(pattern).ToJson().GetString(), pattern);
    EXPECT_EQ(StringPatternMatcher(pattern).ToJson().GetString(), pattern);
  }
}

TEST(PatternMatcher, StringCompareOrdersShorterFirst) {
  StringPatternMatcher b("B"), ab("AB"), ac("AC");
  // Length is compared before bytes: "B" sorts before "AB" although A comes before B. Bytes decide
  // between equal lengths, as with "AB" and "AC".
  EXPECT_LT(b.Compare(ab), 0);  // shorter first, whatever the bytes
  EXPECT_GT(ab.Compare(b), 0);
  EXPECT_LT(ab.Compare(ac), 0);
  EXPECT_EQ(ac.Compare(StringPatternMatcher("AC")), 0);
  WildcardPatternMatcher w1("A*"), w2("B*");
  EXPECT_LT(w1.Compare(w2), 0);
  EXPECT_EQ(w1.Compare(WildcardPatternMatcher("A*")), 0);
}

}  // namespace
}  // namespace zel::FontSupport
