/*
 * Checks the table that splits ligatures and presentation forms into their units and the reverse
 * search that joins units into a ligature. Flag 1 selects the ligatures and flag 2 the other
 * forms, and 3 selects both. Decomposing returns a view, which points at the caller's unit when
 * nothing applies; composing returns 0 when there is no match.
 */
#include "Common/Ligatures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zel {
namespace {

std::vector<UInt16> Units(const std::u16string& text) {
  return std::vector<UInt16>(text.begin(), text.end());
}

std::vector<UInt16> Decompose(UInt16 unit, Int32 flags) {
  // The view may point at the parameter itself, so it is copied before the function returns.
  const UStringRef view = DecomposeLigatureOrForm(&unit, flags);
  return std::vector<UInt16>(view.Data(), view.End());
}

TEST(LigaturesTest, Decompose) {
  struct Case {
    UInt16 unit;
    Int32 flags;
    std::u16string want;  // empty: the unit itself
  };
  // The set does not follow from the length of the result: U+FDFC gives four units under flag 2,
  // and U+A7F9 gives a single unit under flag 1.
  const Case cases[] = {
      {0xFB01, 1, u"fi"},
      {0xFB01, 3, u"fi"},
      {0xFB01, 2, u""},
      {0xFB01, 0, u""},
      {0xFE8E, 2, u"\u0627"},
      {0xFE8E, 1, u""},
      {0xFEF5, 1, u"\u0644\u0622"},
      {0xA7F9, 1, u"\u0153"},
      {0x0132, 1, u"IJ"},
      {0xFB06, 1, u"st"},
      {0xFDFB, 1, u"\u062C\u0644 \u062C\u0644\u0627\u0644\u0647"},
      {0xFDFC, 2, u"\u0631\u06CC\u0627\u0644"},
      {0xFDFC, 1, u""},
      {0xFE70, 2, u" \u064B"},
      {0xFE71, 2, u"\u0640\u064B"},
      {0xFB2A, 3, u""},  // a canonical decomposition, in neither set
      {0xFE10, 3, u""},
      {0x0041, 3, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.unit << " flags " << c.flags);
    const std::vector<UInt16> want = c.want.empty() ? std::vector<UInt16>{c.unit} : Units(c.want);
    EXPECT_EQ(Decompose(c.unit, c.flags), want);
  }

  // Units outside the sets come back as views of the caller's own unit.
  const UInt16 unit = 0x0041;
  EXPECT_EQ(DecomposeLigatureOrForm(&unit, 3).Data(), &unit);

  const UInt16 longest = 0xFDFA;
  const UStringRef view = DecomposeLigatureOrForm(&longest, 1);
  ASSERT_EQ(view.size(), 18u);
  EXPECT_EQ(view.Data()[0], 0x0635);
  EXPECT_EQ(view.Data()[17], 0x0645);
}

TEST(LigaturesTest, Compose) {
  struct Case {
    std::u16string units;
    UInt16 want;
  };
  // When several ligatures share a decomposition, the lowest code wins. A single unit gives 0,
  // even U+0153, to which U+A7F9 decomposes.
  const Case cases[] = {
      {u"fi", 0xFB01},
      {u"ffi", 0xFB03},
      {u"\u0644\u0627", 0xFEFB},  // not its final form U+FEFC
      {u"\u0634\u0645", 0xFCE9},  // the lowest of four forms
      {u"\u0627\u064B", 0xFD3C},
      {u"\u0153", 0},
      {u"ab", 0},
      {u"", 0},
      {u"\u062C\u0644 \u062C\u0644\u0627\u0644\u0647", 0xFDFB},
      {u"\u062C\u0644 \u062C\u0644\u0627\u0644", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.units.size());
    const std::vector<UInt16> units = Units(c.units);
    EXPECT_EQ(ComposeLigature(units.data(), static_cast<UInt32>(units.size())), c.want);
  }
  // Nineteen units are one more than the longest decomposition, the 18 units of U+FDFA.
  const std::vector<UInt16> too_long(19, 0x0627);
  EXPECT_EQ(ComposeLigature(too_long.data(), 19), 0);
}

TEST(LigaturesTest, EveryLigatureComposesBackToItsLowestForm) {
  // Each ligature of two or more units composes to itself or to a lower
  // ligature with the same decomposition.
  for (UInt32 u = 0; u <= 0xFFFF; ++u) {
    // The loop counter is wider than the unit, because a 16-bit counter would wrap from 0xFFFF to
    // 0 and never end.
    const UInt16 unit = static_cast<UInt16>(u);
    const UStringRef d = DecomposeLigatureOrForm(&unit, kDecomposeLigatures);
    // A view of the unit itself means there was no decomposition, and single-unit results do not
    // compose back.
    if (d.Data() == &unit || d.size() < 2) continue;
    const UInt16 composed = ComposeLigature(d.Data(), d.size());
    ASSERT_NE(composed, 0) << std::hex << u;
    EXPECT_LE(composed, unit) << std::hex << u;
    const UStringRef back = DecomposeLigatureOrForm(&composed, kDecomposeLigatures);
    EXPECT_EQ(back, d) << std::hex << u;
  }
}

}  // namespace
}  // namespace zel
