/*
 * Checks the mapping of characters to the mathematical letter forms of Unicode at three levels:
 * single code points from a table, digits, and whole UTF-8 strings. The style is passed as a
 * MathStyle built from variant, weight and slant, and a separate bold flag. Characters without a
 * form in the requested style are expected back unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "Common/Utf8.h"
#include "Layout/FlowDocument/impl/MathAlphabets.h"

namespace zel {
namespace Layout {
namespace {

// Expected code points with the character names Python's unicodedata gives
// them.
struct Case {
  // By the names in the table, 3 is serif, 4 sans-serif, 5 monospace, 6 double-struck, 7 Fraktur
  // and 8 script. The rows with 0 and 3 both turn a hyphen into a minus sign.
  Int32 variant;
  // In the rows 1 goes with bold, 2 with italic and 3 with both. Greek letters become bold through
  // this value alone, with the flag below false.
  UInt32 weight_slant;
  // Decides for Fraktur, script, the digammas and serif digits, whose rows differ from plain ones
  // by this flag.
  bool bold;
  UInt32 in;
  UInt32 out;
  const char* name;
};

// Most letters lie at a fixed distance from their alphabet's start: bold "A" is 1D400 and bold "z"
// is 51 places on, at 1D433. Some letters were encoded earlier elsewhere and break the row, so
// italic "h" is 210E and not 1D455. Both sorts are listed for that reason.
const Case kCases[] = {
    {3, 1, true, 0x0041, 0x1D400, "MATHEMATICAL BOLD CAPITAL A"},
    {3, 1, true, 0x007A, 0x1D433, "MATHEMATICAL BOLD SMALL Z"},
    {3, 2, false, 0x0068, 0x210E, "PLANCK CONSTANT"},
    {3, 2, false, 0x0067, 0x1D454, "MATHEMATICAL ITALIC SMALL G"},
    {3, 3, true, 0x0051, 0x1D478, "MATHEMATICAL BOLD ITALIC CAPITAL Q"},
    {3, 0, false, 0x0078, 0x0078, "LATIN SMALL LETTER X"},
    {4, 0, false, 0x0042, 0x1D5A1, "MATHEMATICAL SANS-SERIF CAPITAL B"},
    {4, 1, true, 0x006B, 0x1D5F8, "MATHEMATICAL SANS-SERIF BOLD SMALL K"},
    {4, 2, false, 0x004D, 0x1D614, "MATHEMATICAL SANS-SERIF ITALIC CAPITAL M"},
    {4, 3, true, 0x0079, 0x1D66E, "MATHEMATICAL SANS-SERIF BOLD ITALIC SMALL Y"},
    {5, 1, true, 0x0061, 0x1D68A, "MATHEMATICAL MONOSPACE SMALL A"},
    {5, 0, false, 0x005A, 0x1D689, "MATHEMATICAL MONOSPACE CAPITAL Z"},
    {6, 0, false, 0x0052, 0x211D, "DOUBLE-STRUCK CAPITAL R"},
    {6, 0, false, 0x0072, 0x1D563, "MATHEMATICAL DOUBLE-STRUCK SMALL R"},
    {6, 0, false, 0x0043, 0x2102, "DOUBLE-STRUCK CAPITAL C"},
    {6, 0, false, 0x0041, 0x1D538, "MATHEMATICAL DOUBLE-STRUCK CAPITAL A"},
    {7, 0, false, 0x0048, 0x210C, "BLACK-LETTER CAPITAL H"},
    {7, 0, false, 0x0061, 0x1D51E, "MATHEMATICAL FRAKTUR SMALL A"},
    {7, 0, true, 0x0048, 0x1D573, "MATHEMATICAL BOLD FRAKTUR CAPITAL H"},
    {8, 0, false, 0x0042, 0x212C, "SCRIPT CAPITAL B"},
    {8, 0, false, 0x0065, 0x212F, "SCRIPT SMALL E"},
    {8, 0, false, 0x0061, 0x1D4B6, "MATHEMATICAL SCRIPT SMALL A"},
    {8, 0, true, 0x0065, 0x1D4EE, "MATHEMATICAL BOLD SCRIPT SMALL E"},
    {3, 1, true, 0x0037, 0x1D7D5, "MATHEMATICAL BOLD DIGIT SEVEN"},
    {3, 0, false, 0x0037, 0x0037, "DIGIT SEVEN"},
    {4, 0, false, 0x0030, 0x1D7E2, "MATHEMATICAL SANS-SERIF DIGIT ZERO"},
    {5, 0, false, 0x0039, 0x1D7FF, "MATHEMATICAL MONOSPACE DIGIT NINE"},
    {6, 0, false, 0x0031, 0x1D7D9, "MATHEMATICAL DOUBLE-STRUCK DIGIT ONE"},
    {3, 0, false, 0x002D, 0x2212, "MINUS SIGN"},
    {0, 0, false, 0x002D, 0x2212, "MINUS SIGN"},
    {3, 1, false, 0x0391, 0x1D6A8, "MATHEMATICAL BOLD CAPITAL ALPHA"},
    {3, 2, false, 0x03B1, 0x1D6FC, "MATHEMATICAL ITALIC SMALL ALPHA"},
    {4, 1, false, 0x03C9, 0x1D788, "MATHEMATICAL SANS-SERIF BOLD SMALL OMEGA"},
    {4, 3, false, 0x0394, 0x1D793, "MATHEMATICAL SANS-SERIF BOLD ITALIC CAPITAL DELTA"},
    {3, 3, false, 0x2202, 0x1D74F, "MATHEMATICAL BOLD ITALIC PARTIAL DIFFERENTIAL"},
    {3, 2, false, 0x2207, 0x1D6FB, "MATHEMATICAL ITALIC NABLA"},
    {3, 1, false, 0x03D1, 0x1D6DD, "MATHEMATICAL BOLD THETA SYMBOL"},
    {3, 2, false, 0x03F4, 0x1D6F3, "MATHEMATICAL ITALIC CAPITAL THETA SYMBOL"},
    {3, 1, false, 0x03F5, 0x1D6DC, "MATHEMATICAL BOLD EPSILON SYMBOL"},
    {3, 0, false, 0x03B1, 0x03B1, "GREEK SMALL LETTER ALPHA"},
    {3, 0, true, 0x03DC, 0x1D7CA, "MATHEMATICAL BOLD CAPITAL DIGAMMA"},
    {3, 0, true, 0x03DD, 0x1D7CB, "MATHEMATICAL BOLD SMALL DIGAMMA"},
    {3, 0, false, 0x00E9, 0x00E9, "LATIN SMALL LETTER E WITH ACUTE"},
};

TEST(MathAlphabetsTest, CodePointsMatchTheirNames) {
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(MapMathCodePoint(k.in, MathStyle{k.variant, k.weight_slant, k.bold}), k.out);
  }
}

// Bold digits start at 1D7CE, so "5" lands on 1D7D3. Script has no digits of its own, and "5"
// stays as it is even with the bold flag.
TEST(MathAlphabetsTest, DigitsFollowTheVariant) {
  EXPECT_EQ(MapMathDigit('5', MathStyle{3, 0, false}), UInt32{'5'});
  EXPECT_EQ(MapMathDigit('5', MathStyle{3, 0, true}), 0x1D7D3u);
  EXPECT_EQ(MapMathDigit('5', MathStyle{8, 0, true}), UInt32{'5'});
}

TEST(MathAlphabetsTest, TextIsMappedAsUtf8) {
  std::string out = "stale";
  // Plain serif text stays, but its hyphen becomes a minus sign.
  MapToMathAlphabets(StringRef("a-b"), MathStyle{3, 0, false}, out);
  // The literal is split because a hex escape takes in as many hex digits as follow, and "b" is
  // one. The old content "stale" must be gone, so the output is replaced and not appended to.
  EXPECT_EQ(out, "a\xE2\x88\x92" "b");
  // Beyond U+FFFF: four-byte sequences.
  MapToMathAlphabets(StringRef("R1r"), MathStyle{6, 0, false}, out);
  std::string expected;
  Common::AppendUtf8(expected, 0x211D);
  Common::AppendUtf8(expected, 0x1D7D9);
  Common::AppendUtf8(expected, 0x1D563);
  EXPECT_EQ(out, expected);
  // U+211D needs three bytes, the digit and the small letter beyond U+FFFF four each.
  EXPECT_EQ(out.size(), 3u + 4u + 4u);
  // Bytes that are not UTF-8 pass unchanged.
  MapToMathAlphabets(StringRef("\xFF" "A", 2), MathStyle{4, 0, false}, out);
  // One byte for the unchanged FF plus four for the sans-serif "A". The check is fatal so that the
  // next line does not index a string that came out too short.
  ASSERT_EQ(out.size(), 5u);
  // Plain char may be signed, in which case FF would be compared as a negative number without the
  // cast.
  EXPECT_EQ(static_cast<unsigned char>(out[0]), 0xFFu);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
