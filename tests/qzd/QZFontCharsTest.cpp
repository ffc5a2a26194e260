/*
 * Checks how character codes become Unicode and back, with the widths and missing-character marks
 * that go with them. One test feeds a hand-built character map to the expansion, one installs a
 * Unicode map in the engine's global state, and the rest share a fixture whose font comes from an
 * analysed page. The inputs are arrays of character records; the functions that return a new array
 * leave it to the caller to free. Maps and records built on the stack are only borrowed, so they
 * are detached before they go out of scope.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <cstring>
#include <string>
#include <vector>

#include "global/VokError.h"
#include "global/VokOutputMap.h"
#include "global/VokUtil.h"
#include "qzd/QZCMap.h"
#include "qzd/QZFont.h"
#include "qzd/QZGlobal.h"
#include "qzd/QZName.h"
#include "qzd/QZText.h"
#include "qzd/QZTestDoc.h"
#include "qzd/VokFont.h"

namespace zel {
namespace {

// Makes one record per code, with a box 10 units wide starting at the given x. value and raw start
// out equal, so a later difference shows what a conversion changed. The caller frees the result
// with qzCharsFree.
QZChars* Text(const std::vector<std::pair<UInt16, float>>& codes) {
  QZChars* s = qzCharsCreate(nullptr, codes.size());
  s->count = codes.size();
  for (size_t i = 0; i < codes.size(); ++i) {
    QZCharRecord& r = s->chars[i];
    // Clears the fields not set below, so that none holds leftover memory.
    std::memset(&r, 0, sizeof r);
    r.value = r.raw = codes[i].first;
    r.x0 = codes[i].second;
    r.x1 = codes[i].second + 10;
    r.y0 = r.y1 = 5;
  }
  return s;
}

TEST(CharacterMapExpansion, SplitsAndComposites) {
  // The length is passed because the text holds zero bytes: four bytes make two big-endian 16-bit
  // units, 0x0066 and 0x0069.
  QZSTRING* fi = qzStringCreate(nullptr, "\x00\x66\x00\x69", 4);
  QZSTRING* ab = qzStringCreate(nullptr, "\x00\x41\x00\x42", 4);
  // The first two records send one code to a string. The last covers a range starting at the value
  // 0x20, so code 0x41 gives 0x20 + (0x41 - 0x20) = 0x41.
  const QZCMapRecord records[] = {
      {3, 0x02, 0x02, 0, fi},
      {3, 0x03, 0x03, 0, ab},
      {2, 0x20, 0x7E, 0x20, nullptr},
  };
  auto* map = static_cast<QZCMap*>(std::calloc(1, sizeof(QZCMap)));
  // The map borrows this local array; only the map itself and the two strings are freed at the
  // end.
  map->records = records;
  map->record_count = 3;
  map->ranges[0] = {0x00, 0xFF};
  map->range_count = 1;
  QZChars* in = Text({{0x02, 0}, {0x03, 10}, {0x41, 20}});
  QZChars* out = qzFontExpandCodes(map, nullptr, in);
  ASSERT_NE(out, nullptr);
  struct Expect {
    UInt16 value, raw;
    float x0, x1;
  };
  // Three codes give four records. Code 0x03 has the box 10 to 20 and two values, so each takes
  // half: 10 to 15 and 15 to 20. raw keeps the code a record came from, even where value is
  // replaced.
  const Expect expect[] = {
      {0xFB01, 0x02, 0, 10},  // a pair that is a composite character
      {0x41, 0x03, 10, 15},   // two values split the box
      {0x42, 0x03, 15, 20},
      {0x41, 0x41, 20, 30},
  };
  ASSERT_EQ(out->count, 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(out->chars[i].value, expect[i].value) << i;
    EXPECT_EQ(out->chars[i].raw, expect[i].raw) << i;
    EXPECT_FLOAT_EQ(out->chars[i].x0, expect[i].x0) << i;
    EXPECT_FLOAT_EQ(out->chars[i].x1, expect[i].x1) << i;
    EXPECT_FLOAT_EQ(out->chars[i].y0, 5) << i;
  }
  EXPECT_EQ(qzFontExpandCodes(nullptr, nullptr, in), nullptr);
  EXPECT_EQ(qzFontExpandCodes(map, nullptr, nullptr), nullptr);
  qzCharsFree(out);
  qzCharsFree(in);
  // Has to run while the map still exists, so it precedes the free.
  qzCMapReleaseCaches(map);
  std::free(map);
  std::free(fi);
  std::free(ab);
}

// Helvetica in WinAnsi with widths of 278 for the space, 0 for the no-break
// space and 500 for the rest, and a ToUnicode map that sends code 1 to a
// control character, code 2 to "fi", 3 to "ffi", 4 to "1/3" and 5 to a
// private-use value.
// A Unicode map installed for a font's name answers first, its fallback
// serving the codes it lacks (through the font's character map when the
// font has one); the code for a value comes from the map, then from the
// character map.
TEST(UnicodeMaps, MapTextAndCodesOfAFont) {
  qzdInit();
  VOKOutputMap* unimap = vokOutputMapCreate();
  ASSERT_NE(unimap, nullptr);
  // The text for a code ends with a zero unit.
  const UInt16 z[2] = {'Z', 0};
  vokOutputMapSet(unimap, 'A', z);
  VOKMatchEntry entry{"Helvetica", unimap, nullptr};
  // The global list points at local objects, so it is set back to null before the map is freed and
  // the entry goes out of scope.
  qzdGetGlobal()->unicode_map_list = &entry;
  // Code 0x42 lies in both records; the cases expect 0x263A, from the one listed first.
  const QZCMapRecord records[] = {{1, 0x42, 0x42, 0x263A, nullptr}, {2, 0x20, 0x7E, 0x20, nullptr}};
  QZCMap cmap{};
  cmap.records = records;
  cmap.record_count = 2;
  cmap.ranges[0] = {0x00, 0xFF};
  cmap.range_count = 1;
  struct Case {
    bool with_cmap;
    std::vector<UInt16> text;  // of "AB"
    UInt32 value;              // asked for its code
    Int32 code;
  };
  // Without the character map, 'A' becomes 'Z' through the installed map and 'B' stays as it is.
  // With it, 'B' becomes 0x263A, and asking for that value's code gives 0x42, which the installed
  // map could not answer.
  const Case cases[] = {{false, {'Z', 'B'}, 'Z', 'A'}, {true, {'Z', 0x263A}, 0x263A, 0x42}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.with_cmap);
    auto d = qztest::MakeDoc("BT /F1 12 Tf 10 10 Td (AB) Tj ET");
    QZPage* page = qzDocGetPage(d->doc, 0);
    ASSERT_EQ(qzPageAnalyse(page), 0u);
    PDF::VokFont* font = nullptr;
    QZVis* shown = nullptr;
    for (QZVis* v : qztest::Objects(page))
      if (v->kind == kQZVisText) font = v->font, shown = v;
    // Also covers shown, which is set together with font.
    ASSERT_NE(font, nullptr);
    if (c.with_cmap) font->SetCharMap(&cmap);
    // The text read from the page gives its Unicode through the map too.
    QZChars* unicode = qzTextGetUnicode(shown);
    ASSERT_NE(unicode, nullptr);
    std::vector<UInt16> read;
    for (UInt64 i = 0; i < unicode->count; ++i) read.push_back(unicode->chars[i].value);
    EXPECT_EQ(read, c.text);
    qzCharsFree(unicode);
    QZChars* in = Text({{'A', 0}, {'B', 10}});
    QZChars* out = qzFontTextToUnicode(font, in);
    ASSERT_NE(out, nullptr);
    std::vector<UInt16> got;
    for (UInt64 i = 0; i < out->count; ++i) got.push_back(out->chars[i].value);
    EXPECT_EQ(got, c.text);
    EXPECT_EQ(qzFontCodeForUnicode(font, c.value), c.code);
    qzCharsFree(in);
    qzCharsFree(out);
    // Detaches the font from the local character map before that map's caches are released.
    font->SetCharMap(nullptr);
    qzCMapReleaseCaches(&cmap);
    qzPageRelease(page);
  }
  qzdGetGlobal()->unicode_map_list = nullptr;
  vokOutputMapFree(unimap);
}

// Gives each test a fresh document, page and font, so caches filled or states changed by one test
// do not reach another. The page is released in TearDown, before the member d destroys the
// document.
class FontChars : public ::testing::Test {
 protected:
  void SetUp() override {
    qzdInit();
    // Builds 129 entries for codes 32 to 160: one for the space, 127 for codes 33 to 159, and the
    // final 0 for the no-break space. The number must match /FirstChar and /LastChar.
    std::string widths = "278";
    for (int c = 33; c < 160; ++c) widths += " 500";
    widths += " 0";
    // The count before beginbfchar has to match the eight pairs that follow it.
    const std::string cmap =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def "
        "1 begincodespacerange <00> <FF> endcodespacerange 8 beginbfchar <01> <0007> <02> <00660069> "
        "<03> <006600660069> <04> <0031002F0033> <05> <E001> <20> <0020> <41> <0041> <A0> <00A0> endbfchar endcmap CMapName currentdict /CMap defineresource pop end end";
    // /ToUnicode names object 10, which must be the number the extra stream object gets; a change
    // in how the helper numbers its objects would break this link.
    d = qztest::MakeDoc("BT /F1 12 Tf 10 100 Td (A) Tj ET",
                        "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding "
                        "/WinAnsiEncoding /FirstChar 32 /LastChar 160 /Widths [" +
                            widths + "] /ToUnicode 10 0 R >> >> >>",
                        {"<< /Length " + std::to_string(cmap.size()) + " >>\nstream\n" + cmap + "\nendstream"});
    page = qzDocGetPage(d->doc, 0);
    ASSERT_EQ(qzPageAnalyse(page), 0u);
    for (QZVis* v : qztest::Objects(page))
      if (v->kind == kQZVisText) font = v->font;
    ASSERT_NE(font, nullptr);
  }
  void TearDown() override { qzPageRelease(page); }
  std::unique_ptr<qztest::EngineDoc> d;
  QZPage* page = nullptr;
  PDF::VokFont* font = nullptr;
};

TEST_F(FontChars, UnicodeOfCodes) {
  struct Case {
    PDF::VokFont* font;
    UInt32 code;
    UInt16 unicode;
  };
  // A null font gives the code back unchanged. Code 0x02 maps to two units, and this call returns
  // only the first, 0x66.
  const Case cases[] = {
      {nullptr, 0x41, 0x41}, {font, 0x41, 0x41}, {font, 0xE501, 32},
      {font, 0x01, 32},  // a control character is raised to a space
      {font, 0x02, 0x66},
  };
  for (const Case& c : cases) EXPECT_EQ(qzFontUnicodeOfCode(c.font, c.code), c.unicode) << c.code;
  // Relies on the loop above having looked these codes up. A cached 0 stands for "nothing stored",
  // so code 0x02 is worked out again instead of answering with half its text.
  EXPECT_EQ(font->UnicodeCache()[0x41], 0x41);  // one character: cached
  EXPECT_EQ(font->UnicodeCache()[0x02], 0);     // several: not

  struct TextCase {
    UInt32 code;
    std::vector<UInt16> units;
  };
  const TextCase texts[] = {{0x02, {0x66, 0x69}}, {0xE501, {32}}, {0x41, {0x41}}};
  for (const TextCase& t : texts) {
    // Returns the whole text, ended by a zero unit, in a buffer the caller releases with
    // std::free.
    UInt16* u = qzFontUnicodeTextOfCode(font, t.code, true);
    ASSERT_NE(u, nullptr);
    std::vector<UInt16> got;
    for (UInt16* p = u; *p; ++p) got.push_back(*p);
    EXPECT_EQ(got, t.units) << t.code;
    std::free(u);
  }
}

TEST_F(FontChars, CodesForUnicodeValues) {
  EXPECT_EQ(qzFontCodeForUnicode(font, 0x41), 0x41);
  EXPECT_EQ(qzFontCodeForUnicode(nullptr, 0x41), -1);
  EXPECT_EQ(qzFontRequireChar(font, 0x41), 0u);
  // Clears any earlier error, so the message read below comes from the failing call.
  vokClearError();
  EXPECT_EQ(qzFontRequireChar(nullptr, 0x41), 26u);
  EXPECT_EQ(std::string(vokGetErrorText()).rfind("No such character in font", 0), 0u);
  EXPECT_EQ(qzFontCheckChar(font, 0x41, true), qzFontCheckChar(font, 0x41));
  // A value the font has no code for is remembered as such.
  EXPECT_EQ(qzFontCodeForUnicode(font, 0x2206), -1);
  // The stored mark is -1 seen as an unsigned 32-bit number, which differs from an entry holding a
  // real code.
  EXPECT_EQ(qzVokFontLutGet(font, 0x2206), 0xFFFFFFFFu);
  // Asks again now that the miss is stored: the mark must come back as -1, not as a code.
  EXPECT_EQ(qzFontCodeForUnicode(font, 0x2206), -1);
  EXPECT_EQ(qzFontCodeForUnicode(font, 0x41), 0x41);
}

TEST_F(FontChars, Widths) {
  // Start at -1 so that the zeros expected below show that the call wrote them.
  Int32 missing = -1, edit = -1;
  // The width is the font's own entry; the 12 point size used on the page does not scale it.
  EXPECT_FLOAT_EQ(qzFontCharWidth(font, 0x41, 0x41, &missing, &edit), 500);
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(edit, 0);
  // The no-break space has no width of its own: the space's.
  EXPECT_FLOAT_EQ(qzFontCharWidth(font, 0xA0, 0xA0, nullptr, nullptr), 278);
  // The cache holds the substituted width, not the 0 from the widths array.
  EXPECT_FLOAT_EQ(font->WidthCache()[0xA0], 278);
  EXPECT_FLOAT_EQ(qzFontCharWidth(nullptr, 0x41, 0x41, &missing, nullptr), 0);
  EXPECT_FLOAT_EQ(qzFontCharAdvance(font, 0x41, nullptr), 500);
  // -1 is what the code lookup returns for a value without a code, and it advances by nothing.
  EXPECT_FLOAT_EQ(qzFontCharAdvance(font, -1, nullptr), 0);
}

TEST_F(FontChars, ExpansionToUnicode) {
  QZChars* in = Text({{0x02, 0}, {0x03, 10}, {0x04, 20}, {0x05, 30}, {0x41, 40}});
  QZChars* out = qzFontExpandToUnicode(font, in);
  ASSERT_NE(out, nullptr);
  struct Expect {
    UInt16 value, raw;
    float x0;
  };
  // Five codes give 1 + 3 + 1 + 1 + 1 = 7 records. A sequence becomes one record only where a
  // composite character is used; "ffi" stays as three.
  const Expect expect[] = {
      {0xFB01, 0x02, 0},                                // "fi" is one composite character
      {0x66, 0x03, 10}, {0x66, 0x03, 10}, {0x69, 0x03, 10},  // "ffi": three, each with the box
      {0x2153, 0x04, 20},                               // 1/3
      {0x05, 0x05, 30},                                 // private use: the source's value
      {0x41, 0x41, 40},
  };
  ASSERT_EQ(out->count, std::size(expect));
  for (size_t i = 0; i < std::size(expect); ++i) {
    EXPECT_EQ(out->chars[i].value, expect[i].value) << i;
    EXPECT_EQ(out->chars[i].raw, expect[i].raw) << i;
    EXPECT_FLOAT_EQ(out->chars[i].x0, expect[i].x0) << i;
  }
  EXPECT_EQ(qzFontExpandToUnicode(nullptr, in), nullptr);
  qzCharsFree(out);
  // As text, a ligature keeps its parts, each with the source's box, and a
  // private-use value stays as the font maps it.
  const UInt16 parts[] = {0x66, 0x69, 0x66, 0x66, 0x69, 0x31, 0x2F, 0x33, 0xE001, 0x41};
  // Both calls must give the same ten units, 2 + 3 + 3 + 1 + 1. The input is shared by the calls
  // and freed after the loop.
  for (QZChars* kept : {qzFontExpandToUnicode(font, in, true), qzFontTextToUnicode(font, in)}) {
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->count, std::size(parts));
    for (size_t i = 0; i < std::size(parts); ++i) EXPECT_EQ(kept->chars[i].value, parts[i]) << i;
    // The "i" of "fi" starts at 0 like the "f": the box is repeated, not divided as in the
    // expansion through a character map.
    EXPECT_FLOAT_EQ(kept->chars[1].x0, 0);
    qzCharsFree(kept);
  }
  qzCharsFree(in);
}

TEST_F(FontChars, MarkingMissingCharacters) {
  // State 0 marks a character the font lacks and 1 one it has. The space is given 0 as well, to
  // show that it is never replaced by the marker 0xE501.
  font->CharStates()['x'] = 0;
  font->CharStates()['y'] = 1;
  font->CharStates()[' '] = 0;
  QZChars* in = Text({{'x', 0}, {'y', 10}, {0xE501, 20}, {' ', 30}});
  // Works on a copy, and a record that already holds the marker keeps it.
  QZChars* copy = qzFontCopyMarkingMissing(font, in);
  ASSERT_NE(copy, nullptr);
  const UInt16 expect[] = {0xE501, 'y', 0xE501, ' '};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(copy->chars[i].value, expect[i]) << i;
  qzCharsFree(copy);

  struct Case {
    bool keep;
    UInt16 x;
  };
  for (const Case& c : {Case{false, 0xE501}, Case{true, 'x'}}) {
    // Built anew for each case because the marking changes the records in place.
    QZChars* t = Text({{'x', 0}, {'y', 10}});
    qzFontMarkMissing(font, t, c.keep);
    // With keep set, 'x' stays although its state is 0; without it, 'x' becomes 0xE501.
    EXPECT_EQ(t->chars[0].value, c.x) << c.keep;
    EXPECT_EQ(t->chars[1].value, 'y') << c.keep;
    qzCharsFree(t);
  }
  qzCharsFree(in);
}

}  // namespace
}  // namespace zel
