/*
 * Builds CFF tables from hand-made charstrings and checks them by parsing the bytes back.
 * Charstrings go into the generator's one buffer together with their end offsets, WriteCFF turns
 * that state into a table, and test::ReadCff splits a copy of it into names, strings, dictionaries
 * and glyphs. The cases after the first cover string numbering, generated glyph names, and offsets
 * whose encoded length depends on their own value.
 */
#include <gtest/gtest.h>

#include "TType/CFFGenerator.h"
#include "tests/TType/TTypeTestSupport.h"

using namespace zel;
using CFF::CFFGenerator;
using test::Bytes;

namespace {

// Appends glyphs with the given charstrings to the generator.
void AddCharStrings(CFFGenerator& gen, const std::vector<Bytes>& charstrings) {
  Filters::FilterWriter writer(gen.CharStrings());
  for (const Bytes& cs : charstrings) {
    writer.WriteBuffer(cs.data(), cs.size());
    writer.Flush();
    // AddGlyphEnd takes the running end within the whole buffer, not the glyph's own size:
    // charstrings of 3, 5 and 3 bytes give 3, 8 and 11. The flush comes first so that Count()
    // covers the bytes just written.
    gen.AddGlyphEnd(static_cast<UInt32>(gen.CharStrings().Count()));
  }
}

Bytes Build(CFFGenerator& gen, const double* bbox, const double* matrix) {
  UInt32 length = 0;
  const Byte* data = gen.WriteCFF("Generic3-Regular", "Generic3", bbox, matrix, length);
  EXPECT_NE(data, nullptr);
  return data ? Bytes(data, data + length) : Bytes();
}

Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(CFFLayout, TableStructure) {
  CFFGenerator gen;
  // A byte of 247 to 250 starts a two-byte number: 248, 136 is (248 - 247) * 256 + 136 + 108 =
  // 500, and 247, 0 is 108. A byte from 32 to 246 stands for itself less 139, so 139 is 0. 14 ends
  // the glyph.
  const std::vector<Bytes> glyphs = {{248, 136, 14}, {139, 139, 139, 21, 14}, {247, 0, 14}};
  AddCharStrings(gen, glyphs);
  const double bbox[4] = {-10, -200, 900.5, 750};
  const double matrix[6] = {0.001, 0, 0, 0.001, 0, 0};
  const Bytes cff = Build(gen, bbox, matrix);
  ASSERT_GT(cff.size(), 4u);
  EXPECT_EQ(Bytes(cff.begin(), cff.begin() + 4), (Bytes{1, 0, 4, 4}));

  const test::CffFont f = test::ReadCff(cff);
  ASSERT_EQ(f.names.items.size(), 1u);
  EXPECT_EQ(f.names.items[0], ToBytes("Generic3-Regular"));
  ASSERT_EQ(f.strings.items.size(), 4u);
  EXPECT_EQ(f.strings.items[1], ToBytes("Generic3"));
  EXPECT_EQ(f.strings.items[2], ToBytes("Adobe"));
  EXPECT_EQ(f.strings.items[3], ToBytes("Identity"));
  EXPECT_TRUE(f.global_subrs.items.empty());
  EXPECT_EQ(f.top.at(5), (std::vector<double>{-10, -200, 900.5, 750}));
  EXPECT_EQ(f.top.at(1207), (std::vector<double>{0.001, 0, 0, 0.001, 0, 0}));
  // Format 2 charset, one range from SID 1 over the glyphs after glyph 0.
  EXPECT_EQ(f.charset, (Bytes{2, 0, 1, 0, 1}));
  EXPECT_EQ(f.charstrings.items, glyphs);

  const auto priv = test::ReadCffDict(f.private_dict);
  // Operators 6 to 9 hold deltas, each added to the sum so far: this list reads -16, 0, 424, 438,
  // 656, 670, 676, 692, 738, 746.
  EXPECT_EQ(priv.at(6), (std::vector<double>{-16, 16, 424, 14, 218, 14, 6, 16, 46, 8}));
  EXPECT_EQ(priv.at(7), (std::vector<double>{-244, 0, 504, 6, 134, 0}));
  EXPECT_EQ(priv.at(8), (std::vector<double>{-16, 16, 416, 12, 218, 12, 18, 16, 40, 10}));
  EXPECT_EQ(priv.at(9), (std::vector<double>{-242, 0, 498, 7, 131, 0}));
  EXPECT_EQ(priv.at(10), std::vector<double>{36});
  EXPECT_EQ(priv.at(11), std::vector<double>{136});
  // The Private DICT is last, followed by two zero bytes outside its size.
  const UInt64 private_end = static_cast<UInt64>(f.top.at(18)[1] + f.top.at(18)[0]);
  EXPECT_EQ(private_end + 2, cff.size());
  EXPECT_EQ(cff[cff.size() - 1], 0);
  EXPECT_EQ(cff[cff.size() - 2], 0);

  // The glyph state is gone; a second font starts afresh.
  EXPECT_EQ(gen.GetGlyphCount(), 0u);
  EXPECT_TRUE(gen.GetStrings().empty());
  EXPECT_EQ(gen.CharStrings().Count(), 0u);
  AddCharStrings(gen, {{248, 136, 14}, {248, 136, 14}});
  const test::CffFont g = test::ReadCff(Build(gen, nullptr, nullptr));
  EXPECT_EQ(g.strings.items.size(), 4u);
  EXPECT_EQ(g.charstrings.items.size(), 2u);
  // A null box or matrix leaves its operator out of the Top DICT instead of writing a default.
  EXPECT_EQ(g.top.count(5), 0u);
  EXPECT_EQ(g.top.count(1207), 0u);
}

TEST(CFFLayout, CustomStringsAreNumberedFromTheStandardCount) {
  CFF::StringTable t;
  EXPECT_EQ(t.Add("Alpha"), 391);
  EXPECT_EQ(t.Add("Beta"), 392);
  EXPECT_EQ(t.Add("Gamma"), 393);
  EXPECT_EQ(t.Add("Alpha"), 391);
  EXPECT_EQ(t.Strings(), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
}

TEST(CFFLayout, GlyphNamesPastTheStandardStrings) {
  CFFGenerator gen;
  // Glyph g has SID g and the standard strings end at 390, so glyphs 391 to 399 need custom
  // strings. The generator adds 400 - 390 = 10 names after its four fixed strings, at SIDs 395 to
  // 404.
  AddCharStrings(gen, std::vector<Bytes>(400, Bytes{139, 14}));
  const test::CffFont f = test::ReadCff(Build(gen, nullptr, nullptr));
  ASSERT_EQ(f.strings.items.size(), 14u);
  EXPECT_EQ(f.strings.items[4], (Bytes{1}));
  for (Byte k = 1; k < 10; ++k) EXPECT_EQ(f.strings.items[4 + k], (Bytes{1, k}));
  // Glyph 399 has SID 399, inside the string list.
  EXPECT_EQ(f.charset, (Bytes{2, 0, 1, 0x01, 0x8E}));

  // Past 256 generated names the first byte steps up.
  AddCharStrings(gen, std::vector<Bytes>(390 + 258, Bytes{139, 14}));
  const test::CffFont g = test::ReadCff(Build(gen, nullptr, nullptr));
  ASSERT_EQ(g.strings.items.size(), 4u + 258u);
  EXPECT_EQ(g.strings.items[4 + 255], (Bytes{1, 255}));
  EXPECT_EQ(g.strings.items[4 + 256], (Bytes{2}));
  EXPECT_EQ(g.strings.items[4 + 257], (Bytes{2, 1}));
}

TEST(CFFLayout, OffsetsSettleAcrossEncodingBoundaries) {
  // Charstring sizes that move the CharStrings and Private offsets across
  // the one-, two-, three- and five-byte DICT integer forms.
  std::vector<UInt32> sizes;
  // DICT integers take one byte up to 107, two up to 1131, three up to 32767 and five beyond. The
  // Top DICT precedes the data its offsets point to, so a longer offset moves its own target.
  for (UInt32 s = 0; s < 1200; s += 7) sizes.push_back(s);
  for (UInt32 s = 32600; s < 32800; s += 3) sizes.push_back(s);
  for (UInt32 size : sizes) {
    SCOPED_TRACE(size);
    CFFGenerator gen;
    Bytes body(size, 139);
    body.push_back(14);
    AddCharStrings(gen, {{139, 14}, body});
    const double bbox[4] = {0, 0, 500, 700};
    const Bytes cff = Build(gen, bbox, nullptr);
    ASSERT_FALSE(cff.empty());
    const test::CffFont f = test::ReadCff(cff);
    ASSERT_EQ(f.charstrings.items.size(), 2u);
    EXPECT_EQ(f.charstrings.items[1], body);
    EXPECT_EQ(f.charset, (Bytes{2, 0, 1, 0, 0}));
    const auto priv = test::ReadCffDict(f.private_dict);
    EXPECT_EQ(priv.size(), 6u);
    EXPECT_EQ(priv.count(6), 1u);
    EXPECT_EQ(static_cast<UInt64>(f.top.at(18)[1] + f.top.at(18)[0]) + 2, cff.size());
  }
}

}  // namespace
