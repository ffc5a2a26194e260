#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Layout/FlowDocument/impl/LineBreakRules.h"

namespace zel {
namespace Layout {
namespace {

struct Entry {
  UInt32 first, last;
};

// The characters that may not begin a line, one entry per listed item.
const Entry kNoStart[] = {
    {0x0021, 0x0021}, {0x0022, 0x0022}, {0x0025, 0x0025}, {0x0027, 0x0027}, {0x0029, 0x0029}, {0x002C, 0x002C},
    {0x002E, 0x002E}, {0x003A, 0x003A}, {0x003B, 0x003B}, {0x003F, 0x003F}, {0x005D, 0x005D}, {0x007D, 0x007D},
    {0x00A2, 0x00A2}, {0x00B0, 0x00B0}, {0x00B7, 0x00B7}, {0x00BB, 0x00BB}, {0x2010, 0x2010}, {0x2013, 0x2013},
    {0x2014, 0x2014}, {0x2020, 0x2022}, {0x203A, 0x203A}, {0x203C, 0x203C}, {0x2047, 0x2049}, {0x2103, 0x2103},
    {0x2236, 0x2236}, {0x3001, 0x3003}, {0x3005, 0x3005}, {0x3006, 0x3006}, {0x3008, 0x300F}, {0x3011, 0x3011},
    {0x3015, 0x3015}, {0x3017, 0x3017}, {0x3019, 0x3019}, {0x301C, 0x301C}, {0x301E, 0x301E}, {0x301F, 0x301F},
    {0x303B, 0x303B}, {0x3041, 0x3041}, {0x3043, 0x3043}, {0x3045, 0x3045}, {0x3047, 0x3047}, {0x3049, 0x3049},
    {0x3063, 0x3063}, {0x3083, 0x3083}, {0x3085, 0x3085}, {0x3087, 0x3087}, {0x308E, 0x308E}, {0x3095, 0x3095},
    {0x3096, 0x3096}, {0x30A0, 0x30A0}, {0x30A1, 0x30A1}, {0x30A3, 0x30A3}, {0x30A5, 0x30A5}, {0x30A7, 0x30A7},
    {0x30A9, 0x30A9}, {0x30C3, 0x30C3}, {0x30E3, 0x30E3}, {0x30E5, 0x30E5}, {0x30E7, 0x30E7}, {0x30EE, 0x30EE},
    {0x30F5, 0x30F5}, {0x30F6, 0x30F6}, {0x30FB, 0x30FE}, {0x31F0, 0x31FF}, {0xFE30, 0xFE33}, {0xFE36, 0xFE36},
    {0xFE38, 0xFE38}, {0xFE3A, 0xFE3A}, {0xFE3C, 0xFE3C}, {0xFE3E, 0xFE3E}, {0xFE40, 0xFE40}, {0xFE42, 0xFE42},
    {0xFE50, 0xFE58}, {0xFE5A, 0xFE5A}, {0xFE5C, 0xFE5C}, {0xFF01, 0xFF01}, {0xFF02, 0xFF02}, {0xFF05, 0xFF05},
    {0xFF07, 0xFF07}, {0xFF09, 0xFF09}, {0xFF0C, 0xFF0C}, {0xFF0E, 0xFF0E}, {0xFF1A, 0xFF1A}, {0xFF1B, 0xFF1B},
    {0xFF1F, 0xFF1F}, {0xFF3D, 0xFF3D}, {0xFF5C, 0xFF5E}, {0xFF60, 0xFF60}, {0xFF64, 0xFF64},
};

const Entry kNoEnd[] = {
    {0x0022, 0x0024}, {0x0027, 0x0027}, {0x0028, 0x0028}, {0x005B, 0x005B}, {0x005C, 0x005C}, {0x007B, 0x007B},
    {0x00A3, 0x00A3}, {0x00A5, 0x00A5}, {0x00AB, 0x00AB}, {0x00B7, 0x00B7}, {0x2035, 0x2035}, {0x3005, 0x3005},
    {0x3007, 0x300E}, {0x3010, 0x3010}, {0x3014, 0x3014}, {0x3016, 0x3016}, {0x3018, 0x3018}, {0x301D, 0x301D},
    {0xFE34, 0xFE34}, {0xFE35, 0xFE35}, {0xFE37, 0xFE37}, {0xFE39, 0xFE39}, {0xFE3B, 0xFE3B}, {0xFE3D, 0xFE3D},
    {0xFE3F, 0xFE3F}, {0xFE41, 0xFE41}, {0xFE43, 0xFE43}, {0xFE4F, 0xFE4F}, {0xFE59, 0xFE59}, {0xFE5B, 0xFE5B},
    {0xFF04, 0xFF04}, {0xFF08, 0xFF08}, {0xFF0E, 0xFF0E}, {0xFF3B, 0xFF3B}, {0xFF5B, 0xFF5B}, {0xFF5F, 0xFF5F},
    {0xFF60, 0xFF60}, {0xFFE1, 0xFFE1}, {0xFFE5, 0xFFE5}, {0xFFE6, 0xFFE6},
};

template <size_t N>
std::set<UInt32> Members(const Entry (&table)[N]) {
  std::set<UInt32> s;
  for (const Entry& e : table)
    for (UInt32 c = e.first; c <= e.last; ++c) s.insert(c);
  return s;
}

TEST(CjkBreakTables, EveryListedEntryAndNothingElse) {
  EXPECT_EQ(sizeof(kNoStart) / sizeof(kNoStart[0]), 89u);
  EXPECT_EQ(sizeof(kNoEnd) / sizeof(kNoEnd[0]), 40u);
  const std::set<UInt32> no_start = Members(kNoStart);
  const std::set<UInt32> no_end = Members(kNoEnd);
  // Entry by entry, and every other code point of the planes that matter.
  for (UInt32 c = 0; c < 0x10000; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(CanStartLine(c), no_start.count(c) == 0);
    EXPECT_EQ(CanEndLine(c), no_end.count(c) == 0);
  }
  EXPECT_TRUE(CanStartLine(0x20000));
  EXPECT_TRUE(CanEndLine(0x10FFFF));
}

TEST(CjkBreakTables, CjkRangesAndTheirBounds) {
  struct Case {
    UInt32 c;
    bool cjk;
  };
  const Case cases[] = {
      {0x4DFF, false}, {0x4E00, true},  {0x9FFF, true},   {0xA000, false}, {0x2FFF, false}, {0x3000, true},
      {0x30FF, true},  {0x3100, false}, {0x3400, true},   {0x4DBF, true},  {0xAC00, true},  {0xD7A3, true},
      {0xD7A4, false}, {0xF900, true},  {0xFAFF, true},   {0xFF00, true},  {0xFF0F, true},  {0xFF10, false},
      {0xFF19, false}, {0xFF1A, true},  {0xFF1F, true},   {0xFF20, false}, {0xFF3B, true},  {0xFF40, true},
      {0xFF41, false}, {0xFF5B, true},  {0xFF60, true},   {0xFF61, true},  {0xFFEF, true},  {0xFFF0, false},
      {0x20000, true}, {0x2A6DF, true}, {0x2A6E0, false}, {0x2A700, true}, {0x2CEAF, true}, {0x2CEB0, false},
      {0x2F800, true}, {0x2FA1F, true}, {0x2FA20, false}, {'A', false},
  };
  for (const Case& k : cases) EXPECT_EQ(IsCJKCharacter(k.c), k.cjk) << std::hex << k.c;
}

TEST(CjkBreakTables, BreakOpportunities) {
  struct Case {
    UInt32 a, b;
    bool allowed;
  };
  const Case cases[] = {
      {0x4E00, 0x4E8C, true},   // two ideographs
      {0x4E00, 0x3002, false},  // nothing before the ideographic full stop
      {0x300C, 0x4E00, false},  // nothing after the left corner bracket
      {'a', 'b', false},        // neither is CJK
      {'a', 0x4E00, true},      // a Latin letter may end a line before an ideograph
      {'(', 0x4E00, false},     // an opening parenthesis may not
      {0x4E00, 0x00B7, false},  {0x00B7, 0x4E00, false}, {0x4E00, 0x3005, false}, {0x3005, 0x4E00, false},
      {0x4E00, 0xFF0E, false},  {0xFF0E, 0x4E00, false}, {0x4E00, 0xFF60, false}, {0xFF60, 0x4E00, false},
      {0x3042, 0x3041, false},  // small kana never begins a line
      {0x3042, 0x3044, true},
  };
  for (const Case& k : cases) EXPECT_EQ(IsBreakAllowedBetween(k.a, k.b), k.allowed) << std::hex << k.a << " " << k.b;
}

struct SpanCase {
  const char* text;
  bool hyphens_are_letters;
  bool cjk;
  UInt32 length;
  UInt32 kind;
  UInt32 direction;
};

TEST(ClassifySpanTest, SpanClasses) {
  const SpanCase cases[] = {
      {"   word", false, true, 3, eSpaceSpan, 2},
      {"\xE2\x80\x82\xE2\x80\x83x", false, true, 6, eSpaceSpan, 2},  // en and em space
      {"word next", false, true, 5, eWordSpaceSpan, 0},
      {"word ", false, true, 4, eWordSpan, 0},  // at the end the space goes back
      {"word", false, true, 4, eWordSpan, 0},
      {"well-known", false, true, 5, eWordSpan, 0},  // the hyphen stays with the word
      {"word\xE2\x80\x94next", false, true, 4, eWordSpan, 0},  // an em dash does not
      {"--x", false, true, 2, eHyphenSpan, 2},
      {"\xE2\x80\x94\xE2\x80\x94", false, true, 6, eHyphenSpan, 2},
      {"-x", true, true, 2, eWordSpan, 0},  // dashes as letters
      {"well-known", true, true, 10, eWordSpan, 0},
      {"\xE3\x80\x8C\xE4\xB8\x80", false, true, 3, eOpeningPunctSpan, 2},  // one opening bracket
      {"\xE3\x83\xBB\xE4\xB8\x80", false, true, 3, eMiddlePunctSpan, 2},
      {"\xE4\xB8\x80\xE3\x80\x82\xE4\xBA\x8C", false, true, 6, eClosingPunctSpan, 0},  // mark attached
      {"\xE4\xB8\x80\xE3\x80\x82\xE4\xBA\x8C", false, false, 9, eWordSpan, 0},  // without CJK rules
      {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\x90", false, true, 8, eWordSpan, 1},  // no word-and-space RTL
      {"abc\xD7\xA9\xD7\x9C", false, true, 3, eWordSpan, 0},  // a change of strong direction
      {"12abc", false, true, 5, eWordSpan, 0},                 // European digits count as left-to-right
      {"(abc", false, true, 4, eWordSpan, 0},                  // a neutral start takes the first strong direction
  };
  for (const SpanCase& k : cases) {
    SCOPED_TRACE(k.text);
    const ClassifiedSpan s = ClassifySpan(StringRef(k.text), k.hyphens_are_letters, k.cjk);
    EXPECT_EQ(s.length, k.length);
    EXPECT_EQ(s.kind, k.kind);
    EXPECT_EQ(s.direction, k.direction);
  }
  EXPECT_EQ(ClassifySpan(StringRef(""), false, true).length, 0u);
}

TEST(ScanUnbreakablePrefixTest, StopsWhereTheWordEnds) {
  struct Case {
    const char* text;
    UInt32 last;
    UInt32 length;
    bool cjk_break;
  };
  const Case cases[] = {
      {"ing and", 'k', 3, false},           // at a space
      {"ing\tx", 'k', 3, false},            // at a signal
      {"ing\nx", 'k', 3, false},
      {"s.", 'k', 2, false},                // '.' is a word character here
      {"\xE4\xBA\x8C", 0x4E00, 0, true},    // a CJK break right after the last character
      {"\xD7\xA9x", 'k', 0, false},         // a right-to-left character
      {"abc\xE3\x80\x8C", 'x', 6, false},  // an opening mark continues the word
      {"", 'k', 0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    const UnbreakablePrefix r = ScanUnbreakablePrefix(StringRef(k.text), k.last, false, true);
    EXPECT_EQ(r.length, k.length);
    EXPECT_EQ(r.cjk_break, k.cjk_break);
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel
