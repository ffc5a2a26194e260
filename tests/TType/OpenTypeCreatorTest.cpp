/*
 * Feeds glyphs to OpenTypeCreator and checks the finished font table by table, mostly at fixed
 * byte offsets, with FreeType as a second reader. Glyph numbers come from the order of the
 * AddGlyph calls, and the first glyph is glyph 0, whose code is not mapped. BuildFont then writes
 * the tables and empties the creator for the next font, but leaves the glyphs in place when there
 * is no character to map. The helpers copy the font out, so the checks do not depend on the
 * creator's lifetime. Multi-byte fields are big-endian and are read with U16 and U32.
 */
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>

#include "Common/Exception.h"
#include "TType/OpenTypeCreator.h"
#include "tests/TType/FTMemoryFace.h"
#include "tests/TType/TTypeTestSupport.h"

using namespace zel;
using CFF::GlyphPath;
using CFF::OpenTypeCreator;
using test::Bytes;
using test::U16;
using test::U32;

namespace {

struct GlyphSpec {
  Int32 code;
  GlyphPath path;
  double width;
};

Bytes BuildFont(OpenTypeCreator& creator, const std::vector<GlyphSpec>& glyphs) {
  // Glyphs are added behind those the creator already holds, so a caller may have put in glyph 0
  // itself.
  for (const GlyphSpec& g : glyphs) creator.AddGlyph(g.code, g.path.ops, g.path.coords, g.width);
  const double matrix[6] = {0.001, 0, 0, 0.001, 0, 0};
  UInt32 length = 0;
  const Byte* data = creator.BuildFont("Test-Regular", "Test", matrix, length);
  return data ? Bytes(data, data + length) : Bytes();
}

Bytes BuildFont(const std::vector<GlyphSpec>& glyphs) {
  // This creator ends with the call, which works because the other overload returns a copy of the
  // bytes.
  OpenTypeCreator creator;
  return BuildFont(creator, glyphs);
}

// Glyph 0 and one square glyph per code.
std::vector<GlyphSpec> Squares(const std::vector<Int32>& codes) {
  // Glyph 0 takes the code 0xFFFD without claiming it in the cmap, so a later glyph can still be
  // given that character.
  std::vector<GlyphSpec> glyphs = {{0xFFFD, {}, 800}};
  for (Int32 c : codes) glyphs.push_back({c, test::RectPath(50, 0, 450, 600), 500});
  return glyphs;
}

Bytes TableBytes(const Bytes& font, const char* tag) {
  const test::TableSpan t = test::FindTable(font, tag);
  EXPECT_TRUE(t.found) << tag;
  return t.found ? Bytes(font.begin() + t.offset, font.begin() + t.offset + t.length) : Bytes();
}

using Face = test::FTMemoryFace;

TEST(OpenTypeCreator, CmapFormat4) {
  const Bytes font = BuildFont(Squares({0x41, 0x42, 0x43, 0x61}));
  // The length is 14 + 6 + 2 + 18 + 10 = 50 for three segments and five glyph ids. An
  // idRangeOffset counts from its own position: the second one lies 2 bytes into its array, and 2
  // + 10 = 12 is 6 bytes past the start of glyphIdArray, so 0x61 finds entry 3, glyph 4.
  const Bytes expected = {
      0, 0, 0, 1, 0, 3, 0, 1, 0, 0, 0, 12,          // header, encoding record (3, 1)
      0, 4, 0, 50, 0, 0,                            // format, length, language
      0, 6, 0, 4, 0, 1, 0, 2,                       // segCountX2, searchRange, entrySelector, rangeShift
      0, 0x43, 0, 0x61, 0xFF, 0xFF, 0, 0,           // endCode, reservedPad
      0, 0x41, 0, 0x61, 0xFF, 0xFF,                 // startCode
      0, 0, 0, 0, 0, 0,                             // idDelta
      0, 6, 0, 10, 0, 10,                           // idRangeOffset
      0, 1, 0, 2, 0, 3, 0, 4, 0, 0,                 // glyphIdArray
  };
  EXPECT_EQ(TableBytes(font, "cmap"), expected);
  const Byte* os2 = test::TableData(font, "OS/2");
  ASSERT_NE(os2, nullptr);
  EXPECT_EQ(U16(os2 + 64), 0x41u);  // usFirstCharIndex
  EXPECT_EQ(U16(os2 + 66), 0x61u);  // usLastCharIndex, before 0xFFFF is added
  EXPECT_EQ(U16(os2 + 92), 0x41u);  // usBreakChar

  Face face(font);
  ASSERT_EQ(face.error(), 0);
  EXPECT_EQ(face->num_glyphs, 5);
  EXPECT_EQ(FT_Get_Char_Index(face.get(), 0x43), 3u);
  EXPECT_EQ(FT_Get_Char_Index(face.get(), 0x61), 4u);
  // 0x44 lies between the segments: the first end code not below it is 0x61, whose segment starts
  // after it, so the lookup gives glyph 0.
  EXPECT_EQ(FT_Get_Char_Index(face.get(), 0x44), 0u);
}

TEST(OpenTypeCreator, CmapCodeFFFF) {
  // Format 4 must finish with a segment ending at 0xFFFF. A run that reaches 0xFFFF is split so
  // that this code has the last segment to itself and keeps its real glyph; otherwise a closing
  // segment that maps to glyph 0 is added.
  struct Case {
    const char* name;
    std::vector<Int32> codes;
    std::vector<UInt32> ends;
    std::vector<UInt32> glyph_ids;
  } cases[] = {
      {"run ending at FFFF", {0xFFFD, 0xFFFE, 0xFFFF}, {0xFFFE, 0xFFFF}, {1, 2, 3}},
      {"FFFF alone", {0x20, 0xFFFF}, {0x20, 0xFFFF}, {1, 2}},
      // A repeated code keeps its first glyph.
      {"repeat", {0x20, 0x20, 0x21}, {0x21, 0xFFFF}, {1, 3, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes cmap = TableBytes(BuildFont(Squares(c.codes)), "cmap");
    ASSERT_GE(cmap.size(), 26u);
    // The subtable starts at byte 12, behind the header and one encoding record, and stores twice
    // the segment count.
    const UInt32 seg_count = U16(&cmap[12 + 6]) / 2;
    std::vector<UInt32> ends, ids;
    for (UInt32 i = 0; i < seg_count; ++i) ends.push_back(U16(&cmap[12 + 14 + 2 * i]));
    // The glyph ids follow 14 bytes of header, 2 of padding and four arrays of 2 bytes per
    // segment. With two segments they start at 12 + 16 + 16 = 44.
    for (size_t p = 12 + 16 + 8 * seg_count; p + 1 < cmap.size(); p += 2) ids.push_back(U16(&cmap[p]));
    EXPECT_EQ(ends, c.ends);
    EXPECT_EQ(ids, c.glyph_ids);
  }
}

TEST(OpenTypeCreator, CmapFormat12ForManyScatteredCodes) {
  std::vector<GlyphSpec> glyphs = {{0xFFFD, {}, 800}};
  // Even codes alone give 6600 runs of one code. With the closing segment, format 4 would need 16
  // + 8 * 6601 + 2 * 6601 = 66026 bytes, more than its 16-bit length field can state.
  for (Int32 c = 0; c < 6600; ++c) glyphs.push_back({2 * c, {}, 500});
  const Bytes font = BuildFont(glyphs);
  const Bytes cmap = TableBytes(font, "cmap");
  // The size leaves room for 12 bytes of cmap header, 16 of format 12 header and 12 per group, so
  // there is no second subtable.
  ASSERT_EQ(cmap.size(), 28u + 12u * 6601u);
  EXPECT_EQ(U16(&cmap[4]), 3u);
  EXPECT_EQ(U16(&cmap[6]), 10u);
  EXPECT_EQ(U16(&cmap[12]), 12u);
  EXPECT_EQ(U32(&cmap[16]), 16u + 12u * 6601u);
  EXPECT_EQ(U32(&cmap[24]), 6601u);
  // Group 100: code 200, glyph 101; the last group is 0xFFFF -> glyph 0.
  EXPECT_EQ(U32(&cmap[28 + 12 * 100]), 200u);
  EXPECT_EQ(U32(&cmap[28 + 12 * 100 + 4]), 200u);
  EXPECT_EQ(U32(&cmap[28 + 12 * 100 + 8]), 101u);
  EXPECT_EQ(U32(&cmap[28 + 12 * 6600]), 0xFFFFu);
  EXPECT_EQ(U32(&cmap[28 + 12 * 6600 + 8]), 0u);

  Face face(font);
  ASSERT_EQ(face.error(), 0);
  EXPECT_EQ(FT_Get_Char_Index(face.get(), 13198), 6600u);
  EXPECT_EQ(FT_Get_Char_Index(face.get(), 13197), 0u);
}

TEST(OpenTypeCreator, CmapFormat12BesideFormat4ForSupplementaryCodes) {
  const Bytes font = BuildFont(Squares({0x41, 0x42, 0xE000, 0xF0000, 0xF0001, 0x10FFFD}));
  const Bytes cmap = TableBytes(font, "cmap");
  ASSERT_GE(cmap.size(), 20u);
  ASSERT_EQ(U16(&cmap[2]), 2u);
  // (3, 1) first, then (3, 10), each at its offset.
  EXPECT_EQ(U16(&cmap[4]), 3u);
  EXPECT_EQ(U16(&cmap[6]), 1u);
  EXPECT_EQ(U32(&cmap[8]), 20u);
  EXPECT_EQ(U16(&cmap[20]), 4u);
  EXPECT_EQ(U16(&cmap[12]), 3u);
  EXPECT_EQ(U16(&cmap[14]), 10u);
  const UInt32 at = U32(&cmap[16]);
  // Byte 22 is the length field of the format 4 subtable at 20, so the format 12 subtable has to
  // follow it directly, without a gap.
  EXPECT_EQ(at, 20u + U16(&cmap[22]));
  ASSERT_EQ(cmap.size(), at + 16u + 12u * 4u);
  EXPECT_EQ(U16(&cmap[at]), 12u);
  // Runs of codes with runs of glyphs share a group.
  const UInt32 groups[4][3] = {{0x41, 0x42, 1}, {0xE000, 0xE000, 3}, {0xF0000, 0xF0001, 4}, {0x10FFFD, 0x10FFFD, 6}};
  ASSERT_EQ(U32(&cmap[at + 12]), 4u);
  for (int g = 0; g < 4; ++g)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(U32(&cmap[at + 16 + 12 * g + 4 * k]), groups[g][k]) << g << " " << k;
  // The 16-bit character range of OS/2 ends at 0xFFFF.
  const Byte* os2 = test::TableData(font, "OS/2");
  EXPECT_EQ(U16(os2 + 64), 0x41u);
  EXPECT_EQ(U16(os2 + 66), 0xFFFFu);

  Face face(font);
  ASSERT_EQ(face.error(), 0);
  const std::pair<FT_ULong, FT_UInt> lookups[] = {{0x41, 1}, {0x42, 2}, {0xE000, 3}, {0xF0000, 4},
                                                  {0xF0001, 5}, {0x10FFFD, 6}, {0xF0002, 0}, {0x43, 0}};
  for (const auto& [code, glyph] : lookups) EXPECT_EQ(FT_Get_Char_Index(face.get(), code), glyph) << code;
  // The BMP subtable alone still answers the BMP codes.
  for (int i = 0; i < face.get()->num_charmaps; ++i) {
    const FT_CharMap map = face.get()->charmaps[i];
    if (map->platform_id == 3 && map->encoding_id == 1) {
      // FreeType prefers the full Unicode charmap when it opens a face, so the (3, 1) map has to
      // be selected by hand to test it alone.
      ASSERT_EQ(FT_Set_Charmap(face.get(), map), 0);
    }
  }
  EXPECT_EQ(face.get()->charmap->encoding_id, 1);
  EXPECT_EQ(FT_Get_Char_Index(face.get(), 0xE000), 3u);
  EXPECT_EQ(FT_Get_Char_Index(face.get(), 0x42), 2u);
}

TEST(OpenTypeCreator, FixedPitch) {
  struct Case {
    std::vector<double> widths;  // glyph 0 first
    bool fixed;
  } cases[] = {
      {{800, 600, 600, 600}, true},
      {{800, 600, 600, 601}, false},
      {{800, 600}, true},
      {{100, 600, 600}, true},  // glyph 0 does not count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.widths.size());
    std::vector<GlyphSpec> glyphs;
    // The first width goes to code 0x40, which as glyph 0 stays unmapped; the characters start at
    // 0x41.
    for (size_t i = 0; i < c.widths.size(); ++i) glyphs.push_back({Int32(0x40 + i), {}, c.widths[i]});
    const Bytes font = BuildFont(glyphs);
    EXPECT_EQ(U32(test::TableData(font, "post") + 12), c.fixed ? 1u : 0u);
    // PANOSE begins at byte 32 of OS/2, and its fourth byte is the proportion, where 9 means
    // monospaced.
    EXPECT_EQ(test::TableData(font, "OS/2")[32 + 3], c.fixed ? 9 : 0);
    // xAvgCharWidth is glyph 1's width.
    EXPECT_EQ(U16(test::TableData(font, "OS/2") + 2), 600u);
  }
}

TEST(OpenTypeCreator, VerticalMetricsFromTheBoundingBox) {
  // Box sides are cut toward zero: 700.7 becomes 700 and -5.5 becomes -5, which is 0xFFFB. The
  // ascent is held to at least 1 when the top is not above the baseline. Without points the box
  // keeps its starting values of 99999999 and -99999999, whose low 16 bits are 0xE0FF and 0x1F01.
  struct Case {
    const char* name;
    GlyphPath path;
    UInt32 x_min, y_min, x_max, y_max;  // head, low 16 bits
    UInt32 ascent, descent;             // hhea ascender and descender
  } cases[] = {
      {"above the baseline", test::RectPath(10, 100, 400, 700.7), 10, 100, 400, 700, 700, 100},
      {"below the baseline", test::RectPath(-5.5, -300, 400, -20), 0xFFFB, 0xFED4, 400, 0xFFEC, 1, 0xFED4},
      {"no points", {}, 0xE0FF, 0xE0FF, 0x1F01, 0x1F01, 1, 0xE0FF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes font = BuildFont({{0xFFFD, {}, 800}, {0x41, c.path, 500}});
    const Byte* head = test::TableData(font, "head");
    EXPECT_EQ(U16(head + 36), c.x_min);
    EXPECT_EQ(U16(head + 38), c.y_min);
    EXPECT_EQ(U16(head + 40), c.x_max);
    EXPECT_EQ(U16(head + 42), c.y_max);
    const Byte* hhea = test::TableData(font, "hhea");
    EXPECT_EQ(U16(hhea + 4), c.ascent);
    EXPECT_EQ(U16(hhea + 6), c.descent);
    const Byte* os2 = test::TableData(font, "OS/2");
    EXPECT_EQ(U16(os2 + 68), c.ascent);   // sTypoAscender
    EXPECT_EQ(U16(os2 + 70), c.descent);  // sTypoDescender
    EXPECT_EQ(U16(os2 + 74), c.ascent);   // usWinAscent
    // The Windows descent counts downward as positive: a bottom of -300, stored as 0xFED4, gives
    // 0x10000 - 0xFED4 = 300. The mask brings the result back to 16 bits.
    EXPECT_EQ(U16(os2 + 76), (0x10000 - c.descent) & 0xFFFF);  // usWinDescent, negated
  }
}

TEST(OpenTypeCreator, DirectoryPaddingAndChecksums) {
  const Bytes font = BuildFont(Squares({0x41, 0x42}));
  ASSERT_FALSE(font.empty());
  EXPECT_EQ(font.size() % 4, 0u);
  EXPECT_EQ(U32(&font[0]), 0x4F54544Fu);
  EXPECT_EQ(U16(&font[4]), 9u);
  // For nine tables the largest power of two is 8, so the search range is 8 * 16 = 128, the
  // selector 3 and the range shift 9 * 16 - 128 = 16.
  EXPECT_EQ(U16(&font[6]), 128u);
  EXPECT_EQ(U16(&font[8]), 3u);
  EXPECT_EQ(U16(&font[10]), 16u);
  const char* tags[] = {"CFF ", "OS/2", "cmap", "head", "hhea", "hmtx", "maxp", "name", "post"};
  // File order is the order of creation.
  const char* file_order[] = {"head", "hhea", "maxp", "OS/2", "name", "cmap", "post", "CFF ", "hmtx"};
  // The first table follows 12 bytes of header and nine directory entries of 16 bytes.
  UInt32 expected_offset = 156;
  for (const char* tag : file_order) {
    SCOPED_TRACE(tag);
    const test::TableSpan t = test::FindTable(font, tag);
    EXPECT_EQ(t.offset, expected_offset);
    // Tables start on multiples of four: head covers 156 to 209, so the next table starts at 212
    // and bytes 210 and 211 are zero.
    expected_offset = (t.offset + t.length + 3) & ~3u;
    for (UInt32 p = t.offset + t.length; p < expected_offset; ++p) EXPECT_EQ(font[p], 0);
  }
  EXPECT_EQ(expected_offset, font.size());
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(tags[i]);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&font[12 + 16 * i]), 4), tags[i]);
    const test::TableSpan t = test::FindTable(font, tags[i]);
    UInt32 sum = 0;
    for (UInt32 p = 0; p < t.length; p += 4) {
      UInt32 word = 0;
      // Bytes past the table's length count as zero, so the 6 bytes of maxp give two words, the
      // second ending in two zeros.
      for (UInt32 k = 0; k < 4; ++k) word = word << 8 | (p + k < t.length ? font[t.offset + p + k] : 0);
      sum += word;
    }
    // head's sum is taken with checkSumAdjustment at 0.
    if (std::string(tags[i]) == "head") sum -= U32(&font[t.offset + 8]);
    EXPECT_EQ(t.checksum, sum);
  }
  // The fixed lengths, and the name table's, are unpadded.
  EXPECT_EQ(test::FindTable(font, "head").length, 54u);
  EXPECT_EQ(test::FindTable(font, "hhea").length, 36u);
  EXPECT_EQ(test::FindTable(font, "maxp").length, 6u);
  EXPECT_EQ(test::FindTable(font, "OS/2").length, 96u);
  EXPECT_EQ(test::FindTable(font, "post").length, 32u);
  EXPECT_EQ(test::FindTable(font, "hmtx").length, 12u);
  // The 150 bytes are 6 of header and 12 records of 12. The strings hold 66 characters, stored
  // once with one byte each and once with two, which makes 198 more.
  EXPECT_EQ(test::FindTable(font, "name").length, 150u + 3 * (19 + 4 + 7 + 3 * 12));
  UInt32 total = 0;
  for (size_t p = 0; p < font.size(); p += 4) total += U32(&font[p]);
  // The adjustment in head is chosen so that the words of the whole file, padding included, add up
  // to this constant. A byte changed after it was computed would show here.
  EXPECT_EQ(total, 0xB1B0AFBAu);
}

TEST(OpenTypeCreator, NameTable) {
  const Bytes name = TableBytes(BuildFont(Squares({0x41})), "name");
  ASSERT_GE(name.size(), 150u);
  EXPECT_EQ(U16(&name[0]), 0u);
  EXPECT_EQ(U16(&name[2]), 12u);
  EXPECT_EQ(U16(&name[4]), 150u);
  const char* strings[] = {"Copyright - Unknown", "Test", "Regular", "Test-Regular", "Test-Regular",
                           "Test-Regular"};
  const UInt32 ids[] = {0, 1, 2, 3, 4, 6};
  for (int r = 0; r < 12; ++r) {
    SCOPED_TRACE(r);
    const Byte* rec = &name[6 + 12 * r];
    // Records are sorted by platform, so the six Macintosh ones come before the six Windows ones,
    // with the same strings in both halves.
    const bool mac = r < 6;
    EXPECT_EQ(U16(rec), mac ? 1u : 3u);
    EXPECT_EQ(U16(rec + 2), mac ? 0u : 1u);
    EXPECT_EQ(U16(rec + 4), mac ? 0u : 0x409u);
    EXPECT_EQ(U16(rec + 6), ids[r % 6]);
    const std::string s = strings[r % 6];
    // Windows strings are big-endian UTF-16, so "Test" takes 4 bytes in the first half and 8 in
    // the second.
    ASSERT_EQ(U16(rec + 8), s.size() * (mac ? 1 : 2));
    const Byte* text = &name[150 + U16(rec + 10)];
    for (size_t i = 0; i < s.size(); ++i) {
      if (mac) {
        EXPECT_EQ(text[i], static_cast<Byte>(s[i]));
      } else {
        EXPECT_EQ(text[2 * i], 0);
        EXPECT_EQ(text[2 * i + 1], static_cast<Byte>(s[i]));
      }
    }
  }
  OpenTypeCreator creator;
  creator.AddGlyph(0, {}, {}, 500);
  creator.AddGlyph(0x41, {}, {}, 500);
  // The font name fills three of the six strings. Even the single-byte copies take 90000 bytes, so
  // a later string would start past what a 16-bit offset can hold.
  const std::string long_name(30000, 'x');
  UInt32 length = 0;
  try {
    creator.BuildFont(long_name.c_str(), "Test", nullptr, length);
    FAIL() << "a name table past 16-bit offsets was written";
  } catch (const Common::Exception& e) {
    EXPECT_STREQ(e.GetMessage(), "Font name is too long");
  }
}

TEST(OpenTypeCreator, WidthsAndMetrics) {
  OpenTypeCreator creator;
  // Outline points are scaled by 1000 / 2048, which turns the 2048 by 1024 square into 1000 by
  // 500. Widths are given in thousandths of the em and depend on the target alone, so 800 stays
  // 800.
  creator.SetSourceUnitsPerEm(2048);
  creator.SetTargetUnitsPerEm(1000);
  const GlyphPath square = test::RectPath(0, 0, 2048, 1024);
  const Bytes font = BuildFont(creator, {{0xFFFD, {}, 800}, {0x41, square, 0.5}, {0x42, square, 1200.9}});
  const Byte* hmtx = test::TableData(font, "hmtx");
  EXPECT_EQ(U16(hmtx), 800u);
  // 0.5 would be cut to 0 and is lifted to 1, while 1200.9 below loses its fraction.
  EXPECT_EQ(U16(hmtx + 4), 1u);  // raised to the minimum width
  EXPECT_EQ(U16(hmtx + 6), 0u);  // left side bearings are 0
  EXPECT_EQ(U16(hmtx + 8), 1200u);
  EXPECT_EQ(U16(test::TableData(font, "hhea") + 10), 1200u);  // advanceWidthMax
  EXPECT_EQ(U16(test::TableData(font, "hhea") + 34), 3u);
  EXPECT_EQ(U16(test::TableData(font, "maxp") + 4), 3u);
  EXPECT_EQ(U16(test::TableData(font, "head") + 18), 1000u);
  // Outlines were scaled to 1000 units.
  EXPECT_EQ(U16(test::TableData(font, "head") + 40), 1000u);
  EXPECT_EQ(U16(test::TableData(font, "head") + 42), 500u);

  const test::CffFont cff = test::ReadCff(TableBytes(font, "CFF "));
  ASSERT_EQ(cff.charstrings.items.size(), 3u);
  EXPECT_EQ(cff.charstrings.items[0], (Bytes{249, 180, 14}));  // 800, endchar
  EXPECT_EQ(cff.charstrings.items[1][0], 140);                  // width 1
  EXPECT_EQ(cff.top.at(5), (std::vector<double>{0, 0, 1000, 500}));

  // The creator is empty again but keeps its settings.
  EXPECT_EQ(creator.GetGlyphCount(), 0u);
  EXPECT_TRUE(creator.GetCMap().empty());
  // The left side is back at its starting value, so the first point of the next font will replace
  // it.
  EXPECT_EQ(creator.GetBoundingBox()[0], 99999999.0);
  EXPECT_EQ(creator.GetSourceUnitsPerEm(), 2048);
}

TEST(OpenTypeCreator, NothingToMap) {
  OpenTypeCreator creator;
  // A value other than 0 shows that BuildFont really writes the length when it returns null.
  UInt32 length = 77;
  EXPECT_EQ(creator.BuildFont("A", "B", nullptr, length), nullptr);
  EXPECT_EQ(length, 0u);
  // Being first, this glyph becomes glyph 0 and its code 0x41 is not mapped, so there is still
  // nothing to look up. The same call further down makes glyph 1 and does give a character.
  creator.AddGlyph(0x41, {}, {}, 500);
  length = 77;
  EXPECT_EQ(creator.BuildFont("A", "B", nullptr, length), nullptr);
  EXPECT_EQ(length, 0u);
  // Nothing changed: glyph 0 is still there for the next glyphs.
  EXPECT_EQ(creator.GetGlyphCount(), 1u);
  creator.AddGlyph(0x41, {}, {}, 500);
  EXPECT_NE(creator.BuildFont("A", "B", nullptr, length), nullptr);
}

TEST(OpenTypeCreator, FailedGlyphLeavesNoTrace) {
  OpenTypeCreator creator;
  creator.AddGlyph(0xFFFD, {}, {}, 800);
  // The move is valid and the line after it has a NaN x, so the failure comes once part of the
  // glyph has been handled.
  const GlyphPath bad = {{1, 2}, {0, 0, std::nan(""), 10}};
  EXPECT_THROW(creator.AddGlyph(0x41, bad.ops, bad.coords, 500), Common::Exception);
  EXPECT_EQ(creator.GetGlyphCount(), 1u);
  EXPECT_TRUE(creator.GetCMap().empty());
  // The count is checked in the CFF generator as well, because the two must agree: an extra
  // charstring there would shift later outlines against their widths and characters.
  EXPECT_EQ(creator.GetCFFGenerator().GetGlyphCount(), 1u);
  const Bytes font = BuildFont(creator, {{0x41, test::RectPath(0, 0, 100, 100), 500}});
  const test::CffFont cff = test::ReadCff(TableBytes(font, "CFF "));
  ASSERT_EQ(cff.charstrings.items.size(), 2u);
  EXPECT_EQ(cff.charstrings.items[0], (Bytes{249, 180, 14}));
  Face face(font);
  ASSERT_EQ(face.error(), 0);
  EXPECT_EQ(FT_Get_Char_Index(face.get(), 0x41), 1u);
}

TEST(OpenTypeCreator, AtMost65535Glyphs) {
  OpenTypeCreator creator;
  // Codes equal glyph numbers, from 0 to 65534. Glyph 0's code is not mapped, so the characters
  // run from 1 to 0xFFFE.
  for (UInt32 i = 0; i < OpenTypeCreator::kMaxGlyphs; ++i) creator.AddGlyph(static_cast<Int32>(i), {}, {}, 500);
  try {
    creator.AddGlyph(0x41, {}, {}, 500);
    FAIL() << "glyph 65536 was added";
  } catch (const Common::Exception& e) {
    EXPECT_STREQ(e.GetMessage(), "OpenType fonts hold at most 65535 glyphs");
  }
  UInt32 length = 0;
  // The refused glyph must leave the creator usable, with the 65535 glyphs before it intact.
  const Byte* data = creator.BuildFont("Big-Regular", "Big", nullptr, length);
  ASSERT_NE(data, nullptr);
  const Bytes font(data, data + length);
  EXPECT_EQ(U16(test::TableData(font, "maxp") + 4), 65535u);
  const test::CffFont cff = test::ReadCff(TableBytes(font, "CFF "));
  EXPECT_EQ(cff.charstrings.items.size(), 65535u);
  // Glyph 65534 has SID 65534, inside the string list.
  EXPECT_GE(391u + cff.strings.items.size(), 65535u);
  Face face(font);
  ASSERT_EQ(face.error(), 0);
  EXPECT_EQ(face->num_glyphs, 65535);
  EXPECT_EQ(FT_Get_Char_Index(face.get(), 0xFFFE), 65534u);
}

}  // namespace
