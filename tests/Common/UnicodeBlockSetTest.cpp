#include "Common/UnicodeBlockSet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/UStringRef.h"
#include "Common/UnicodeUtils.h"

namespace zel {
namespace {

std::vector<UInt16> Units(const std::u16string& text) {
  return std::vector<UInt16>(text.begin(), text.end());
}

UnicodeBlockSet Of(const std::u16string& text) {
  const std::vector<UInt16> units = Units(text);
  return UnicodeBlockSet::FromText(units.data(), static_cast<Int32>(units.size()));
}

TEST(UnicodeBlockSetTest, ChoosesCharset) {
  struct Case {
    std::u16string text;
    Int32 charset;
  };
  const Case cases[] = {
      {u"", 0},
      {u"Hello", 1},
      {u"caf\u00E9 \u20AC \u2122 \u2013", 1},
      {u"da\u011Fa", 162},                 // Turkish g with breve
      {u"\u015E", 238},                    // in the Central European and Turkish lists
      {u"\u015A", 238},                    // in the Central European and Baltic lists
      {u"\u0101", 186},                    // Baltic a with macron
      {u"\u0103", 1},                      // Latin Extended-A in no list
      {u"e\u0302", 1},                     // a combining mark outside the Vietnamese list
      {u"e\u0301", 163},                   // the combining acute is in the list
      {u"\u01A0\u0301", 163},              // Vietnamese
      {u"\uAC00\uD7A3", 129},              // Hangul syllables
      {u"\u3131", 129},                    // Hangul compatibility jamo
      {u"\u3042", 128},                    // Hiragana
      {u"\u4E2D\u6587", 128},              // CJK ideographs
      {u"\u3000", 128},                    // ideographic space
      {u"\u3105", 136},                    // Bopomofo
      {u"\u3105\u4E2D", 136},              // Bopomofo wins over ideographs
      {u"\u05D0", 177},
      {u"\u0416\u03A9", 204},              // Cyrillic before Greek
      {u"\u0627", 178},
      {u"\u03A9", 161},
      {u"\u0E01", 222},
      {u"\u0416\u05D0", 177},              // Hebrew before Cyrillic
      {u"Latin\uE000", 0},                 // private use
      {u"\uFFFDabc", 0},                   // Specials
      {u"\U0001F600", 0},                  // only the surrogate blocks
      {u"\u0750", 0},                      // between blocks
      {u"\u0900", 0},                      // a block with no rule
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "first unit " << std::hex
                                    << (c.text.empty() ? 0 : int(c.text[0])));
    EXPECT_EQ(Of(c.text).charset, c.charset);
  }
}

TEST(UnicodeBlockSetTest, FlagsTheBlocksOfEveryUnit) {
  const UnicodeBlockSet set = Of(u"A\u00E9\u05D0\U0001F600\uFFFF\u0750");
  int flagged = 0;
  for (int i = 0; i < 128; ++i) flagged += set.blocks[i];
  EXPECT_EQ(flagged, 6);
  for (int row : {0, 1, 11, 91, 93, 104}) EXPECT_EQ(set.blocks[row], 1) << row;

  const std::vector<UInt16> hangul = Units(u"x\uAC00");
  const UnicodeBlockSet from_view =
      UnicodeBlockSet::FromText(UStringRef(hangul.data(), static_cast<UInt32>(hangul.size())));
  EXPECT_EQ(from_view.charset, 129);
  EXPECT_EQ(from_view.blocks[0], 1);
  EXPECT_EQ(from_view.blocks[90], 1);

  const UnicodeBlockSet empty = UnicodeBlockSet::FromText(nullptr, -3);
  EXPECT_EQ(empty.charset, 0);
  for (int i = 0; i < 128; ++i) EXPECT_EQ(empty.blocks[i], 0);
}

TEST(UnicodeBlockSetTest, FindBlockBoundaries) {
  struct Case {
    UInt32 unit;
    Int32 row;
  };
  const Case cases[] = {
      {0x0000, 0},   {0x007F, 0},   {0x0080, 1},   {0x074F, 13}, {0x0750, -1},
      {0x077F, -1},  {0x0780, 14},  {0x1D80, -1},  {0x2C00, -1}, {0x2E7F, -1},
      {0x2E80, 72},  {0x4E00, 87},  {0x9FFF, 87},  {0xD800, 91}, {0xDB80, 92},
      {0xDFFF, 93},  {0xE000, 94},  {0xFE10, -1},  {0xFE70, 102}, {0xFFF0, 104},
      {0xFFFF, 104}, {0x10000, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    EXPECT_EQ(UnicodeBlockSet::FindBlock(c.unit), c.row);
  }
}

TEST(UnicodeBlockSetTest, DirectionOfFirstLetter) {
  Uni::InitUnicodeConverters();
  struct Case {
    std::u16string text;
    bool rtl;
    bool ltr;
  };
  const Case cases[] = {
      {u"12 \u05D0\u05D1", true, false},
      {u"\uFB01\u0627\u0644", false, true},
      {u"", false, false},
      {u"123 ,.!", false, false},
      {u"\u00E9\u0416 x", false, true},     // letters of other scripts are passed over
      {u"(\u0750)abc", true, false},
      {u"\uFEFB", true, false},
      {u"\U0001D400 \u05D0", true, false},  // a pair above U+FFFF is one code point
      {u"Zed \u05D0", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.size());
    const std::vector<UInt16> units = Units(c.text);
    EXPECT_EQ(IsRightToLeftText(units.data(), units.size()), c.rtl);
    EXPECT_EQ(IsLeftToRightText(units.data(), units.size()), c.ltr);
    const UString text(units.data(), static_cast<int>(units.size()));
    EXPECT_EQ(IsRightToLeftText(text), c.rtl);
    EXPECT_EQ(IsLeftToRightText(text), c.ltr);
  }
  const UInt16 leading_low[] = {0xDC00, 'a'};
  EXPECT_THROW(IsRightToLeftText(leading_low, 2), Uni::UnicodeException);
}

}  // namespace
}  // namespace zel
