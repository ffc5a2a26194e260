/*
 * Builds small TrueType collections in memory, cuts single fonts out of them by index or by name,
 * and checks the rebuilt bytes, the error messages and the cases that leave the output empty. The
 * builder writes big-endian fields at known offsets, so tests can read back or damage an exact
 * one. Separate tests cover the choice of a charmap from a list of platform and encoding pairs,
 * and load fonts cut from an installed collection into FreeType.
 */
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "Common/AlignedBuffer.h"
#include "Common/Exception.h"
#include "FontSupport/TrueTypeCollection.h"

namespace zel::FontSupport {
namespace {

using Bytes = std::vector<Byte>;

// Writes big-endian into bytes that must already exist; the vector does not grow. Bits above the
// low 16 are dropped.
void Put16(Bytes& b, size_t at, UInt32 v) {
  b[at] = Byte(v >> 8);
  b[at + 1] = Byte(v);
}
void Put32(Bytes& b, size_t at, UInt32 v) {
  for (int i = 0; i < 4; ++i) b[at + i] = Byte(v >> (24 - 8 * i));
}
// Each byte is widened to unsigned before the shift, so a top byte of 0x80 or more does not reach
// the sign bit of an int. Four readable bytes are required.
UInt32 Get32(const Byte* p) {
  return (UInt32{p[0]} << 24) | (UInt32{p[1]} << 16) | (UInt32{p[2]} << 8) | p[3];
}

// The tag must have four characters, because the builder copies exactly four.
struct Table {
  std::string tag;
  Bytes data;
};

struct FontSpec {
  UInt32 version = 0x00010000;
  std::vector<Table> tables;
};

// A "name" table holding Windows Unicode records (name ID, text).
Bytes NameTable(const std::vector<std::pair<UInt16, std::u16string>>& records) {
  // A 6-byte header and 12 bytes per record: with one record the strings start at byte 18.
  const size_t header = 6 + 12 * records.size();
  Bytes b(header);
  Put16(b, 2, static_cast<UInt32>(records.size()));
  Put16(b, 4, static_cast<UInt32>(header));
  size_t string_pos = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    const size_t r = 6 + 12 * i;
    // Platform 3, encoding 1 and language 0x409 mark a Windows Unicode record in US English, whose
    // text is big-endian UTF-16.
    Put16(b, r, 3);
    Put16(b, r + 2, 1);
    Put16(b, r + 4, 0x409);
    Put16(b, r + 6, records[i].first);
    // Lengths are in bytes, so the five units of "Alpha" are recorded as 10.
    Put16(b, r + 8, static_cast<UInt32>(records[i].second.size() * 2));
    // Offsets count from the start of the string area, not from the start of the table.
    Put16(b, r + 10, static_cast<UInt32>(string_pos));
    for (char16_t c : records[i].second) {
      b.push_back(Byte(c >> 8));
      b.push_back(Byte(c));
    }
    string_pos += records[i].second.size() * 2;
  }
  return b;
}

// Lays out a collection: header, directories, then each table's bytes
// (tables unpadded and at odd places, as a collection may have them).
Bytes BuildCollection(const std::vector<FontSpec>& fonts, UInt16 major = 1, UInt16 minor = 0) {
  Bytes b(12 + 4 * fonts.size());
  std::memcpy(b.data(), "ttcf", 4);
  Put16(b, 4, major);
  Put16(b, 6, minor);
  Put32(b, 8, static_cast<UInt32>(fonts.size()));
  std::vector<size_t> dirs;
  for (size_t f = 0; f < fonts.size(); ++f) {
    dirs.push_back(b.size());
    // The current end of the buffer is where this directory will begin, so the offset must be
    // stored before the resize below.
    Put32(b, 12 + 4 * f, static_cast<UInt32>(b.size()));
    b.resize(b.size() + 12 + 16 * fonts[f].tables.size());
    Put32(b, dirs[f], fonts[f].version);
    Put16(b, dirs[f] + 4, static_cast<UInt32>(fonts[f].tables.size()));
    Put16(b, dirs[f] + 6, 0x1234);  // copied unchanged
  }
  // Tables go in a second pass, after every directory has its space, and their records are then
  // filled in by index, since growing the vector may move its storage.
  for (size_t f = 0; f < fonts.size(); ++f) {
    for (size_t t = 0; t < fonts[f].tables.size(); ++t) {
      // With one two-table font the directory ends at byte 60, so this filler puts the first table
      // at 61.
      b.push_back(0xEE);  // misalign
      const size_t rec = dirs[f] + 12 + 16 * t;
      std::memcpy(&b[rec], fonts[f].tables[t].tag.data(), 4);
      // A deliberately false checksum: the extraction test can pass only if checksums are computed
      // afresh.
      Put32(b, rec + 4, 0xDEADBEEF);
      Put32(b, rec + 8, static_cast<UInt32>(b.size()));
      Put32(b, rec + 12, static_cast<UInt32>(fonts[f].tables[t].data.size()));
      b.insert(b.end(), fonts[f].tables[t].data.begin(), fonts[f].tables[t].data.end());
    }
  }
  return b;
}

// The fill byte tells fonts apart in the output. The lengths 6 and 9 are not multiples of four, so
// both tables need padding.
FontSpec TwoTableFont(Byte fill) {
  return {0x00010000,
          {{"cmap", Bytes(6, fill)}, {"head", Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}}}};
}

// Returns an empty string when nothing is thrown, which then fails the caller's comparison. It
// also checks that a failed extraction names its function and leaves the output empty.
std::string ThrowMessage(const Bytes& data, std::wstring_view name, UInt32 index) {
  AlignedBuffer out;
  try {
    ExtractTtfFromTtc(data, out, name, index);
  } catch (const Common::Exception& e) {
    EXPECT_STREQ(e.GetFunction(), "ExtractTtfFromTtc");
    EXPECT_TRUE(out.empty());
    return e.GetMessage();
  }
  return "";
}

TEST(TrueTypeCollection, ExtractsTheFontAtTheIndexWithPaddedTables) {
  const Bytes ttc = BuildCollection({TwoTableFont(0x11), TwoTableFont(0x22)});
  AlignedBuffer out;
  ExtractTtfFromTtc(ttc, out, L"", 1);

  // 12 + 2 * 16 header, then 6 bytes padded to 8, then 9 padded to 12.
  ASSERT_EQ(out.Size(), 44u + 8 + 12);
  const Byte* o = out.Data();
  EXPECT_EQ(Get32(o), 0x00010000u);
  // The marker stored by the builder after the table count must arrive unchanged.
  EXPECT_EQ(o[6], 0x12);
  EXPECT_EQ(o[7], 0x34);
  // Table records start at bytes 12 and 28, with the offset field 8 bytes in. The second table
  // follows the padded first one: 44 + 8 = 52.
  const UInt32 cmap_at = Get32(o + 12 + 8), head_at = Get32(o + 28 + 8);
  EXPECT_EQ(cmap_at, 44u);
  EXPECT_EQ(head_at, 52u);
  EXPECT_EQ(Get32(o + 12 + 12), 6u);  // lengths stay unpadded
  EXPECT_EQ(Get32(o + 28 + 12), 9u);
  // The second font's bytes, with zero padding.
  EXPECT_EQ(Bytes(o + 44, o + 52), (Bytes{0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0, 0}));
  // Checksums: big-endian words of the padded tables.
  EXPECT_EQ(Get32(o + 12 + 4), 0x22222222u + 0x22220000u);
  // The ninth byte and its three zero padding bytes form the last word, 0x09000000.
  EXPECT_EQ(Get32(o + 28 + 4), 0x01020304u + 0x05060708u + 0x09000000u);
}

TEST(TrueTypeCollection, FindsAFontByName) {
  FontSpec a = TwoTableFont(0x11), b = TwoTableFont(0x22);
  // Both the full name (ID 4) and the PostScript name (ID 6) can satisfy a request.
  a.tables.push_back({"name", NameTable({{4, u"Alpha Sans"}, {6, u"AlphaSans"}})});
  b.tables.push_back({"name", NameTable({{1, u"Beta"}, {4, u"Beta Serif Regular"}})});
  const Bytes ttc = BuildCollection({a, b});
  struct Case {
    const wchar_t* name;
    Byte first_byte;  // of the first table, telling the fonts apart
  } cases[] = {
      {L"Alpha Sans", 0x11},
      {L"@AlphaSans", 0x11},       // the vertical mark is skipped
      {L"Alpha-Sans", 0x11},       // spaces and hyphens are ignored
      {L"Beta Serif", 0x22},       // a trailing Regular is dropped
      {L"BetaSerif", 0x22},
      {L"Beta Serif Regular", 0x22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)));
    AlignedBuffer out;
    ExtractTtfFromTtc(ttc, out, c.name, 7);  // the index is not used with a name
    ASSERT_FALSE(out.empty());
    // Follows the first table record to its data, whose first byte is the font's fill value.
    EXPECT_EQ(out.Data()[Get32(out.Data() + 12 + 8)], c.first_byte);
  }
  // Name ID 1 is not searched; a request ending in Regular must match whole.
  EXPECT_EQ(ThrowMessage(ttc, L"Beta", 0), "Error: Did not find desired font in TTC data");
  EXPECT_EQ(ThrowMessage(ttc, L"Alpha Sans Regular", 0),
            "Error: Did not find desired font in TTC data");
}

TEST(TrueTypeCollection, CffTargetLeavesTheOutputEmpty) {
  FontSpec cff = TwoTableFont(0x11);
  cff.version = 0x4F54544F;  // "OTTO"
  const Bytes ttc = BuildCollection({cff, TwoTableFont(0x22)});
  AlignedBuffer out;
  EXPECT_NO_THROW(ExtractTtfFromTtc(ttc, out, L"", 0));
  // A font with CFF outlines that is found gives no error, only an empty output, so callers must
  // check for that; an index out of range throws instead.
  EXPECT_TRUE(out.empty());
  // A skipped font does not stop the search for a later one.
  ExtractTtfFromTtc(ttc, out, L"", 1);
  EXPECT_FALSE(out.empty());
  EXPECT_EQ(ThrowMessage(ttc, L"", 5), "Error: Did not find desired font in TTC data");
}

TEST(TrueTypeCollection, RejectsOtherDataAndVersions) {
  Bytes not_ttc = BuildCollection({TwoTableFont(1)});
  for (const char* tag : {"true", "OTTO"}) {
    std::memcpy(not_ttc.data(), tag, 4);
    EXPECT_EQ(ThrowMessage(not_ttc, L"", 0), "Font data does not have the TTCF tag.");
  }
  // Data too short to hold a tag gets the same message as a wrong tag, not the one for truncated
  // data.
  EXPECT_EQ(ThrowMessage(Bytes{'t', 't'}, L"", 0), "Font data does not have the TTCF tag.");
  for (auto [major, minor] : {std::pair{3, 0}, std::pair{1, 1}, std::pair{0, 0}}) {
    EXPECT_EQ(ThrowMessage(BuildCollection({TwoTableFont(1)}, UInt16(major), UInt16(minor)),
                           L"", 0),
              "TTC font data is in an unsupported version.");
  }
  AlignedBuffer out;
  ExtractTtfFromTtc(BuildCollection({TwoTableFont(1)}, 2, 0), out, L"", 0);
  EXPECT_FALSE(out.empty());
}

TEST(TrueTypeCollection, TruncatedAndGarbledCollectionsThrow) {
  FontSpec named = TwoTableFont(0x11);
  named.tables.push_back({"name", NameTable({{4, u"Alpha"}})});
  const Bytes good = BuildCollection({named});
  // For this single-font collection the directory is at byte 16 and the first table record at 28.
  const UInt32 dir = Get32(&good[12]);
  const size_t first_record = dir + 12;

  // Each case breaks one field. Some values probe arithmetic as well as bounds: 0x40000000 fonts
  // times 4 bytes is 0 in 32 bits, and offset 0xFFFFFFFF plus length 6 wraps to 5, so either could
  // look in range. The cut to 10 bytes keeps the tag and version but loses part of the font count.
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    const wchar_t* name;
  } cases[] = {
      {"header cut", [](Bytes& b) { b.erase(b.begin() + 10, b.end()); }, L""},
      {"huge font count", [](Bytes& b) { Put32(b, 8, 0x40000000); }, L""},
      {"directory past the end", [](Bytes& b) { Put32(b, 12, 0xFFFFFFF0); }, L""},
      {"table count past the end", [&](Bytes& b) { Put16(b, dir + 4, 0xFFFF); }, L""},
      {"table offset past the end",
       [&](Bytes& b) { Put32(b, first_record + 8, 0xFFFFFFFF); }, L""},
      {"table length past the end",
       [&](Bytes& b) { Put32(b, first_record + 12, 0xFFFFFFFF); }, L""},
      {"file cut inside a table", [](Bytes& b) { b.erase(b.end() - 3, b.end()); }, L""},
      {"name strings past the end",
       [&](Bytes& b) {
         // The name table is third, so its record lies 2 * 16 = 32 bytes after the first.
         const UInt32 name_at = Get32(&b[first_record + 32 + 8]);
         // Moves the string area past the end of the data. Only a search by name reads it, so this
         // case passes a name.
         Put16(b, name_at + 4, 0xFFF0);
       },
       L"Alpha"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bad = good;
    c.damage(bad);
    EXPECT_EQ(ThrowMessage(bad, c.name, 0), "TTC font data is truncated or corrupt.");
  }
}

TEST(TrueTypeCollection, ChoosesTheCharmap) {
  using Ids = std::vector<CharmapId>;
  // Pairs are platform and encoding, and the index is a position in the list. The full Unicode map
  // (3, 10) beats (3, 1), and the East Asian encodings beat the symbol map (3, 0). Among equals
  // the choice differs: the last (3, 1) wins but the first (3, 10).
  struct Case {
    Ids maps;
    UInt32 index;
    CharmapKind kind;
  } cases[] = {
      {{{1, 0}, {3, 1}, {3, 1}}, 2, CharmapKind::kUnicodeBmp},
      {{{3, 1}, {3, 10}}, 1, CharmapKind::kUnicodeFull},
      {{{3, 10}, {3, 10}}, 0, CharmapKind::kUnicodeFull},
      {{{1, 0}}, 0, CharmapKind::kMacRoman},
      {{{1, 0}, {0, 3}, {0, 4}}, 2, CharmapKind::kUnicodePlatform},
      {{{3, 2}, {3, 0}}, 0, CharmapKind::kShiftJis},
      {{{3, 3}, {3, 4}}, 1, CharmapKind::kBig5},
      {{{3, 0}, {3, 5}}, 1, CharmapKind::kWansung},
      {{{3, 3}}, 0, CharmapKind::kPrc},
      {{{3, 0}}, 0, CharmapKind::kSymbol},
      {{{2, 1}, {3, 7}}, 0, CharmapKind::kNone},
      {{}, 0, CharmapKind::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maps.size());
    // Index 0 also comes back when nothing fits, so the kind has to be checked before the index is
    // used.
    const auto [index, kind] = ChooseCharmap(c.maps);
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(kind, c.kind);
  }
}

// A collection that Debian ships: every font cut out of it opens in FreeType.
TEST(TrueTypeCollection, RealCollectionGivesLoadableFonts) {
  const char* path = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
  std::ifstream in(path, std::ios::binary);
  if (!in) GTEST_SKIP() << "fonts-wqy-microhei is not installed";
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const Bytes ttc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  FT_Library lib = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  for (UInt32 index : {0u, 1u}) {
    SCOPED_TRACE(index);
    AlignedBuffer out;
    ExtractTtfFromTtc(ttc, out, L"", index);
    ASSERT_FALSE(out.empty());
    FT_Face face = nullptr;
    // FreeType reads from the caller's memory without copying it, so the output buffer must
    // outlive the face, which is released before the loop body ends.
    ASSERT_EQ(FT_New_Memory_Face(lib, out.Data(), static_cast<FT_Long>(out.Size()), 0, &face), 0);
    // The result must be a standalone font, no longer a collection.
    EXPECT_EQ(face->num_faces, 1);
    EXPECT_GT(face->num_glyphs, 1000);
    EXPECT_NE(FT_Get_Char_Index(face, 0x4E2D), 0u);  // a CJK ideograph
    const auto [map, kind] = ChooseTrueTypeCharmap(face);
    EXPECT_LT(map, static_cast<UInt32>(face->num_charmaps));
    EXPECT_NE(kind, CharmapKind::kNone);
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
}

}  // namespace
}  // namespace zel::FontSupport
