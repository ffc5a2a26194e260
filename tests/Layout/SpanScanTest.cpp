// Cutting text into unbreakable spans.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Layout/FlowOutput/SpanScan.h"

namespace zel {
namespace Layout {
namespace {

// Each row checks only the first span. Lengths count bytes, not characters: the two Hebrew letters
// in the right-to-left row give 4. One space joins a word only if more text follows, so "hello
// world" gives 6 but "hi " gives 2.
TEST(SpanScanTest, OneSpanFromTheFront) {
  struct Case {
    const char* what;
    std::string text;
    bool cjk;
    // A dir of 0 goes with spans holding Latin letters, 1 with Hebrew ones, and 2 with spans that
    // have no strongly directed character, such as spaces, hyphens or malformed bytes alone.
    UInt32 length, cls, dir;
  } cases[] = {
      {"word and one space", "hello world", false, 6, kSpanWordAndSpace, 0},
      {"word at the end", "hello", false, 5, kSpanWord, 0},
      {"space at the very end is given back", "hi ", false, 2, kSpanWord, 0},
      {"spaces", "   x", false, 3, kSpanSpaces, 2},
      {"two spaces after a word", "ab  c", false, 3, kSpanWordAndSpace, 0},
      {"hyphen ends a word and belongs to it", "well-known", false, 5, kSpanWord, 0},
      {"em dash ends a word outside it", "a\xE2\x80\x94" "b", false, 1, kSpanWord, 0},
      {"hyphens", "--x", false, 2, kSpanHyphens, 2},
      {"strong direction change ends a word", "ab\xD7\xA9", false, 2, kSpanWord, 0},
      {"no space joins a right-to-left word", "\xD7\xA9\xD7\x9C x", false, 4, kSpanWord, 1},
      {"CJK opening mark alone", "\xE3\x80\x8C" "ab", true, 3, kSpanCjkOpening, 2},
      {"CJK closing mark ends and joins", "\xE6\x96\x87\xE3\x80\x82x", true, 6, kSpanWordWithCjkClose, 0},
      {"CJK marks are words without CJK rules", "\xE3\x80\x8C" "ab", false, 5, kSpanWord, 0},
      {"invalid lead byte", "\xFF" "ab", false, 3, kSpanWord, 0},
      {"cut sequence", "\xE2\x82", false, 2, kSpanWord, 2},
      {"overlong form", "\xC0\xAF", false, 2, kSpanWord, 2},
      {"surrogate", "\xED\xA0\x80", false, 3, kSpanWord, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SpanEntry s = NextSpan(StringRef(c.text.data(), static_cast<UInt32>(c.text.size())), false, c.cjk);
    EXPECT_EQ(s.length, c.length);
    EXPECT_EQ(s.break_class, c.cls);
    EXPECT_EQ(s.direction_class, c.dir);
  }
}

TEST(SpanScanTest, ScansOfAnyBytesEndAndCoverTheText) {
  std::string text;
  // Because 131 is odd, any 256 consecutive values of i yield every byte value once, so the 4096
  // bytes hold 16 full rounds. They start 7, 138, 13, which mixes stray continuation bytes, lead
  // bytes and ASCII.
  for (int i = 0; i < 4096; ++i) text += static_cast<char>((i * 131 + 7) & 0xFF);
  UInt32 pos = 0, spans = 0;
  while (pos < text.size()) {
    const SpanEntry s = NextSpan(StringRef(text.data() + pos, static_cast<UInt32>(text.size() - pos)), false, true);
    // A span of length 0 would leave pos where it is and the loop would never end, so this must
    // stop the test rather than just record a failure.
    ASSERT_GE(s.length, 1u);
    ASSERT_LE(pos + s.length, text.size());
    pos += s.length;
    ++spans;
  }
  EXPECT_EQ(pos, text.size());
  // One span swallowing the whole text would also pass the coverage check above.
  EXPECT_GT(spans, 1u);
}

// Whole texts cut into their span lists: each span starts where the one
// before ends.
TEST(SpanScanTest, SpanListsOfWholeTexts) {
  struct Case {
    const char* what;
    std::string text;
    bool no_hyphen_break;
    // The lengths of a row add up to the size of its text: "ab  cd" gives 3 + 1 + 2 = 6.
    std::vector<std::pair<UInt32, UInt32>> spans;  // length, class
  } cases[] = {
      {"two spaces between two words", "ab  cd", false, {{3, kSpanWordAndSpace}, {1, kSpanSpaces}, {2, kSpanWord}}},
      {"a final space is given back", "ab ", false, {{2, kSpanWord}, {1, kSpanSpaces}}},
      {"a hyphen ends its word", "ab-cd", false, {{3, kSpanWord}, {2, kSpanWord}}},
      {"hyphens as letters", "ab-cd", true, {{5, kSpanWord}}},
      {"an em dash stands alone", "a\xE2\x80\x94" "b", false, {{1, kSpanWord}, {3, kSpanHyphens}, {1, kSpanWord}}},
      {"the empty text", "", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<SpanEntry> list =
        BuildSpanList(StringRef(c.text.data(), static_cast<UInt32>(c.text.size())), c.no_hyphen_break, false);
    // The loop indexes both lists with the same i, so a different count has to end the test here.
    ASSERT_EQ(list.size(), c.spans.size());
    UInt32 at = 0;
    for (size_t i = 0; i < list.size(); ++i) {
      // The running sum gives the expected offset: 0, 3 and 4 for "ab  cd".
      EXPECT_EQ(list[i].offset, at) << i;
      EXPECT_EQ(list[i].length, c.spans[i].first) << i;
      EXPECT_EQ(list[i].break_class, c.spans[i].second) << i;
      at += list[i].length;
    }
  }
}

TEST(SpanScanTest, BreakClasses) {
  EXPECT_EQ(LineBreakClass(0x2D, false, false), kSpanHyphens);
  EXPECT_EQ(LineBreakClass(0x2D, true, false), kSpanWord);
  EXPECT_EQ(LineBreakClass(0x2003, true, true), kSpanSpaces);
  // The fullwidth colon gets a class of its own only under the CJK rules; without them it is part
  // of a word.
  EXPECT_EQ(LineBreakClass(0xFF1A, false, true), kSpanCjkMiddle);
  EXPECT_EQ(LineBreakClass(0xFF1A, false, false), kSpanWord);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
