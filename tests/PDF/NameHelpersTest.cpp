/*
 * Runs two helpers over tables of inputs: one cuts dotted text into its parts, the other packs a
 * set of glyph numbers into a bit string.
 */
#include "PDF/NameHelpers.h"

#include <gtest/gtest.h>

#include <string>

#include "Common/Exception.h"

namespace zel {
namespace PDF {
namespace {

TEST(NameHelpers, SplitDottedName) {
  struct Case {
    const char* text;
    std::vector<std::string> parts;
  };
  // Empty pieces are dropped, so leading, trailing and doubled dots add nothing.
  const Case cases[] = {
      {"form1.page1.name", {"form1", "page1", "name"}},
      {"a..b", {"a", "b"}},
      {".word.", {"word"}},
      {"plain", {"plain"}},
      {"", {}},
      {"...", {}},
      {"Prüfung.Straße", {"Prüfung", "Straße"}},
  };
  for (const Case& c : cases) {
    const std::vector<UString> got = SplitDottedName(UString::FromUtf8StdString(c.text));
    std::vector<std::string> texts;
    for (const UString& u : got) texts.push_back(u.ConvertToUtf8());
    EXPECT_EQ(texts, c.parts) << c.text;
  }
}

TEST(NameHelpers, MakeGlyphIdBitSet) {
  struct Case {
    std::set<UInt16> glyphs;
    std::vector<Byte> bytes;
  };
  // Glyph g sets bit 0x80 >> (g % 8) of byte g / 8. Glyph 8 is thus the top bit of byte 1, and the
  // highest glyph decides the length.
  const Case cases[] = {
      {{0, 7, 8}, {0x81, 0x80}},
      {{15}, {0x00, 0x01}},
      {{0}, {0x80}},
      {{7}, {0x01}},
      {{16}, {0, 0, 0x80}},
  };
  for (const Case& c : cases) {
    std::vector<Byte> out(40, 0xFF);  // stale bytes are cleared
    MakeGlyphIdBitSet(c.glyphs, out);
    EXPECT_EQ(out, c.bytes);
  }
  std::vector<Byte> big;
  MakeGlyphIdBitSet({65535}, big);
  EXPECT_EQ(big.size(), 8192u);
  EXPECT_EQ(big.back(), 0x01);
  std::vector<Byte> none;
  // An empty set has no highest glyph to size the result by, and is refused.
  EXPECT_THROW(MakeGlyphIdBitSet({}, none), Common::Exception);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
