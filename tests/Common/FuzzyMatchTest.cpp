#include "Common/FuzzyMatch.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zel {
namespace {

using Common::FuzzyMatchBoth;
using Common::FuzzyMatchScore;
using Common::FuzzyMatchWeights;

TEST(FuzzyMatch, WeightDefaults) {
  const FuzzyMatchWeights w;
  EXPECT_EQ(w.adjacency_bonus, 5);
  EXPECT_EQ(w.separator_bonus, 10);
  EXPECT_EQ(w.camel_bonus, 10);
  EXPECT_EQ(w.leading_penalty, -3);
  EXPECT_EQ(w.max_leading_penalty, -9);
  EXPECT_EQ(w.unmatched_penalty, -1);
  EXPECT_EQ(w.longest_run, 0);
}

TEST(FuzzyMatch, Scores) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matched;
    Int32 score;
    Int32 run;
  };
  const Case cases[] = {
      // 5 from the start score, 10 for the first letter after the start,
      // 5 for each following adjacent one.
      {"Arial", "Arial", true, 35, 5},
      // Start 1 + 1 (not found), ten skipped letters, the leading penalty
      // stops at -9.
      {"x", "abcdefghijx", true, -28, 1},
      // A pattern letter left over costs its byte.
      {"abz", "ab", false, 16, 2},
      // What falls due on the space counts once "b" matches ...
      {"ab", "a b", true, 22, 1},
      // ... and is lost when the next letter is not matched.
      {"ac", "a bc", true, 12, 1},
      // Case is ignored for matching, not by the start's byte search; the
      // upper-case pattern letters earn no camel bonus in a lower-case text.
      {"ARIAL", "arial", true, 36, 5},
      // The camel bonus: "N" after the lower-case "s".
      {"TN", "TimesNew", true, 17, 1},
      {"abc", "xxabyc", true, 0, 2},
      // Out of order: false, and the unmatched rest is subtracted.
      {"ba", "ab", false, -2, 1},
      {"", "", true, 0, 0},
      {"", "abc", true, -3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.text);
    FuzzyMatchWeights w;
    w.longest_run = 99;
    Int32 score = 12345;
    EXPECT_EQ(FuzzyMatchScore(w, c.pattern, c.text, score), c.matched);
    EXPECT_EQ(score, c.score);
    EXPECT_EQ(w.longest_run, c.run);
  }
}

TEST(FuzzyMatch, TextAgainstItselfMatches) {
  for (const char* s : {"Arial", "Times New Roman", "Liberation_Sans", "DéjàVu Sans"}) {
    FuzzyMatchWeights w;
    Int32 score = 0;
    EXPECT_TRUE(FuzzyMatchScore(w, s, s, score)) << s;
  }
}

TEST(FuzzyMatch, BothDirections) {
  struct Case {
    const char* a;
    const char* b;
  };
  for (const Case c : {Case{"Arial", "Arial Unicode MS"}, Case{"Helvetica", "Liberation Sans"},
                       Case{"Tinos", "Times New Roman"}, Case{"Arimo", "Arimo"}}) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    FuzzyMatchWeights w;
    Int32 x = 0, y = 0, both = 0;
    const bool mx = FuzzyMatchScore(w, c.a, c.b, x);
    const Int32 rx = w.longest_run;
    const bool my = FuzzyMatchScore(w, c.b, c.a, y);
    const Int32 ry = w.longest_run;
    EXPECT_EQ(FuzzyMatchBoth(w, c.a, c.b, both), mx || my);
    EXPECT_EQ(both, std::max(x, y));
    EXPECT_EQ(w.longest_run, std::max(rx, ry));
  }
  // Only the shorter name matches inside the longer one.
  FuzzyMatchWeights w;
  Int32 forward = 0, backward = 0, both = 0;
  EXPECT_TRUE(FuzzyMatchScore(w, "Arial", "Arial Unicode MS", forward));
  EXPECT_FALSE(FuzzyMatchScore(w, "Arial Unicode MS", "Arial", backward));
  EXPECT_TRUE(FuzzyMatchBoth(w, "Arial Unicode MS", "Arial", both));
  EXPECT_EQ(both, std::max(forward, backward));
  // An exact match beats a partial one.
  Int32 exact = 0, partial = 0;
  FuzzyMatchBoth(w, "Arimo", "Arimo", exact);
  EXPECT_EQ(w.longest_run, 5);
  FuzzyMatchBoth(w, "Arimo", "Liberation Sans", partial);
  EXPECT_GT(exact, partial);
}

}  // namespace
}  // namespace zel
