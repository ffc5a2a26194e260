#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Layout/FlowDocument/CjkPunctuation.h"
#include "Layout/FlowDocument/FallbackFamilies.h"

namespace zel::Layout {
namespace {

// With 1 as the second argument, closing marks, commas and full stops give 7, opening marks 5, and
// the middle dot, colon and semicolon 6. The remaining rows give 2, even 0x110000, which lies past
// the last Unicode code point. With 0, every row gives 2.
TEST(CjkPunctuationTest, Classes) {
  struct Case {
    UInt32 cp;
    UInt32 with_rules;
  } cases[] = {
      {0x3001, 7}, {0x3002, 7}, {0x300B, 7}, {0x300D, 7}, {0x300F, 7}, {0x3011, 7}, {0x301F, 7},
      {0xFF09, 7}, {0xFF0C, 7}, {0xFF3D, 7}, {0xFF5D, 7},
      {0x300A, 5}, {0x300C, 5}, {0x300E, 5}, {0x3010, 5}, {0x301D, 5}, {0xFF08, 5}, {0xFF3B, 5},
      {0xFF5B, 5},
      {0x30FB, 6}, {0xFF1A, 6}, {0xFF1B, 6},
      {0xFF01, 2}, {0x00B7, 2}, {'a', 2}, {0x4E00, 2}, {0x3000, 2}, {0x110000, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cp);
    EXPECT_EQ(ClassifyCjkPunctuation(c.cp, 1), c.with_rules);
    EXPECT_EQ(ClassifyCjkPunctuation(c.cp, 0), 2u);
  }
}

std::vector<std::string> Rank(const char* name) {
  std::vector<std::string> out;
  for (const StringRef& s : RankFallbackFamilies(StringRef(name))) out.emplace_back(s.Data(), s.size());
  return out;
}

TEST(FallbackFamiliesTest, Ranking) {
  const std::vector<std::string> kDefault = {"Arial",   "Helvetica",       "sans-serif", "Verdana",
                                             "monospace", "Georgia",       "Times New Roman",
                                             "serif",   "Times",           "Courier"};
  // Puts the given families first, then the other defaults in their usual order. After "Times New
  // Roman" and "Times" comes "Arial"; starting with "Arial" alone gives kDefault again.
  auto starting = [&](std::vector<std::string> head) {
    for (const std::string& d : kDefault)
      if (std::find(head.begin(), head.end(), d) == head.end()) head.push_back(d);
    return head;
  };
  struct Case {
    const char* requested;
    std::vector<std::string> expected;
  } cases[] = {
      {"", kDefault},
      {"Comic Sans", kDefault},
      {"times new roman", kDefault},  // case matters
      {"Times New Roman", starting({"Times New Roman", "Times"})},
      {"  Arial   Narrow ", starting({"Arial"})},
      {"Times Times", starting({"Times New Roman", "Times"})},
      // "New" is shared with "Times New Roman", inserted after "Courier"
      {"Courier New", starting({"Times New Roman", "Courier"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requested);
    // Comparing whole lists also shows that no default family is lost or repeated when others move
    // to the front.
    EXPECT_EQ(Rank(c.requested), c.expected);
  }
}

}  // namespace
}  // namespace zel::Layout
