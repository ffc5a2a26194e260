/*
 * Checks how text is split at a separator, with optional trimming and flags for skipping runs and
 * a leading separator. One test collects whole token lists, the other follows a single iterator
 * step by step past its end.
 */
#include "Common/TokenIterator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zel {
namespace {

std::vector<std::string> Tokens(const char* text, const char* sep, const char* trim,
                                UInt32 flags) {
  std::vector<std::string> out;
  TokenIterator it(text, sep, trim, flags);
  int guard = 0;
  // Construction already stands on the first token, so it is read before advancing. The guard ends
  // the loop after 100 tokens if the iterator never reaches its end.
  while (!it.AtEnd() && guard++ < 100) {
    out.push_back(it.Token().ToStdString());
    it.Next();
  }
  return out;
}

TEST(TokenIteratorTest, Splits) {
  constexpr UInt32 kRuns = TokenIterator::kSkipRuns;
  constexpr UInt32 kLead = TokenIterator::kSkipLeading;
  struct Case {
    const char* text;
    const char* sep;
    const char* trim;
    UInt32 flags;
    std::vector<std::string> tokens;
  };
  // Runs are skipped before trimming: in "a, , b" the blank parts the commas, so an empty token
  // remains. A separator at the very end adds no token.
  const Case cases[] = {
      {"a/b/c", "/", "", 0, {"a", "b", "c"}},
      {"a//b", "/", "", 0, {"a", "", "b"}},
      {"a//b", "/", "", kRuns, {"a", "b"}},
      {"/a/b", "/", "", 0, {"", "a", "b"}},
      {"/a/b", "/", "", kRuns | kLead, {"a", "b"}},
      {"//a", "/", "", kLead, {"", "a"}},  // only one leading separator without runs
      {"a, , b", ",", " ", kRuns, {"a", "", "b"}},
      {"  a ,b  ", ",", " ", 0, {"a", "b"}},
      {"a/", "/", "", 0, {"a"}},
      {"a/ ", "/", " ", 0, {"a"}},  // a trailing token that trims to nothing
      {"a::b::::c", "::", "", kRuns, {"a", "b", "c"}},
      {"", "/", "", 0, {}},
      {"a/b", "", "", kRuns | kLead, {"a/b"}},  // an empty separator does not split
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " flags " + std::to_string(c.flags));
    EXPECT_EQ(Tokens(c.text, c.sep, c.trim, c.flags), c.tokens);
  }
}

TEST(TokenIteratorTest, NextReportsWhetherATokenWasTaken) {
  TokenIterator it("x/y", "/", "");
  EXPECT_EQ(it.Token(), "x");
  EXPECT_EQ(it.Rest(), "y");
  EXPECT_TRUE(it.Next());
  EXPECT_EQ(it.Token(), "y");
  EXPECT_FALSE(it.AtEnd());
  // Moving past the last token answers false, and repeating the call changes nothing.
  EXPECT_FALSE(it.Next());
  EXPECT_TRUE(it.AtEnd());
  EXPECT_FALSE(it.Next());
}

}  // namespace
}  // namespace zel
