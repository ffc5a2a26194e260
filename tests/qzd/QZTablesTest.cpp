/*
 * Exercises the engine's lookup tables and small value types: interned names, byte strings,
 * colours, character maps, Unicode slots, glyph names and font-name helpers. The fixture restarts
 * the global state before each of its tests, since names and the Unicode slots outlive a single
 * test; the plain tests use no fixture. Character map tests attach stack-held records to a heap
 * map, query it in both directions and then release its caches before the map itself.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/Str.h"
#include "global/Istr.h"
#include "global/VokError.h"
#include "qzd/QZCMap.h"
#include "qzd/QZColour.h"
#include "qzd/QZGlobal.h"
#include "qzd/QZGlyphTables.h"
#include "qzd/QZName.h"
#include "qzd/QZUnicodeTables.h"

namespace zel {
namespace {

class Tables : public ::testing::Test {
 protected:
  // Terminating first gives each test freshly built tables. ExpansionThroughTheSlots, for one,
  // ends with every Unicode slot empty, and only this restart fills them again for the next test.
  void SetUp() override {
    qzdTerminate();
    ASSERT_EQ(qzdInit(), 0u);
  }
};

// ---- names and strings ----

TEST_F(Tables, NamesAreInterned) {
  // Interning the same text twice gives the same pointer, so names can be compared by address. A
  // lookup never adds a name: "Missing" stays null.
  QZName* a = qzNameIntern("Type");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(qzNameIntern("Type"), a);
  EXPECT_NE(qzNameIntern("Subtype"), a);
  EXPECT_EQ(qzNameLookup("Type"), a);
  EXPECT_EQ(qzNameLookup("Missing"), nullptr);
  EXPECT_STREQ(qzNameText(a), "Type");
  EXPECT_STREQ(qzNameText(nullptr), "<NULL>");
  EXPECT_EQ(qzNameIntern(nullptr), nullptr);
}

TEST_F(Tables, NameLengthLimit) {
  const std::string n255(255, 'n'), n256(256, 'n');
  QZName* ok = qzNameIntern(n255.c_str());
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(std::string(qzNameText(ok)), n255);
  // Clearing first means that the error read below can only come from the refused intern.
  vokClearError();
  EXPECT_EQ(qzNameIntern(n256.c_str()), nullptr);  // even though its first 255 bytes exist
  EXPECT_EQ(vokGetError(), 28u);
  EXPECT_STREQ(vokGetErrorText(), "Name too long");
  EXPECT_EQ(qzNameLookup(n256.c_str()), ok);  // lookups use the first 255 bytes
}

TEST_F(Tables, ByteStrings) {
  // With a null chain the string belongs to the caller, who releases it with free. The one made
  // further down on the global chain is not freed here.
  QZSTRING* s = qzStringCreate(nullptr, "abc", 3);
  EXPECT_EQ(qzStringLength(s), 3u);
  EXPECT_EQ(std::memcmp(qzStringData(s), "abc", 3), 0);
  EXPECT_EQ(s->flag, 0);
  qzStringSetFlag(s, 5);
  EXPECT_EQ(s->flag, 5);
  std::free(s);
  QZSTRING* empty = qzStringCreate(qzdGetGlobal()->chain, nullptr, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(qzStringLength(empty), 0u);
  EXPECT_EQ(qzStringLength(nullptr), 0u);
  EXPECT_EQ(qzStringData(nullptr), nullptr);
  qzStringSetFlag(nullptr, 1);
}

TEST(QZStringObject, TextWithEscapes) {
  SDF::Str plain_obj(reinterpret_cast<const Byte*>("caf\xE9"), 4);
  SDF::Obj* plain = &plain_obj;
  UInt64 len = 0;
  char* text = qzStringObjectToText(plain, &len);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "caf\xE9");
  EXPECT_EQ(len, 4u);
  std::free(text);
  // The literals are split so that the hex escapes end where they should; "\x00A" would be read as
  // one escape. The text holds a zero byte, so its length of 6 is passed by hand.
  const char utf16[] = "\xFE\xFF\x00" "A" "\x4E\x2D";
  SDF::Str wide_obj(reinterpret_cast<const Byte*>(utf16), 6);
  SDF::Obj* wide = &wide_obj;
  text = qzStringObjectToText(wide, &len);
  // After the byte order mark, 00 41 becomes "A" and 4E 2D becomes a six-character escape, which
  // makes the reported length 1 + 6 = 7.
  EXPECT_STREQ(text, "A\\U4E2D");
  EXPECT_EQ(len, 7u);
  std::free(text);
  SDF::Str empty_obj;
  SDF::Obj* empty = &empty_obj;
  text = qzStringObjectToText(empty, &len);
  EXPECT_STREQ(text, "");
  std::free(text);
  // An object that is not a string yields null rather than a textual form of its value.
  SDF::Number number(3);
  EXPECT_EQ(qzStringObjectToText(&number, &len), nullptr);
}

// ---- colours ----

TEST(QZColour, InitialValueAndComparison) {
  QZColour a, b;
  qzColourInit(&a);
  EXPECT_EQ(a.kind, 1);
  EXPECT_EQ(a.count, 1);
  EXPECT_EQ(a.components[0], 0);
  b = a;
  EXPECT_EQ(qzColourDiffers(&a, &b), 0);
  a.kind = b.kind = 2;
  a.count = b.count = 3;
  // Components are compared with a tolerance: a gap of 0.0004 still counts as equal, while 0.0005
  // is already a difference.
  b.components[1] = 0.0004f;
  EXPECT_EQ(qzColourDiffers(&a, &b), 0);
  b.components[1] = 0.0005f;
  EXPECT_EQ(qzColourDiffers(&a, &b), 1);
  EXPECT_EQ(qzColourDiffers(&a, &a), 0);
  EXPECT_EQ(qzColourDiffers(&a, nullptr), 1);
  b = a;
  // The components are identical again here, so the differing count alone decides.
  b.count = 4;
  EXPECT_EQ(qzColourDiffers(&a, &b), 1);
  // Pattern and colorant kinds compare names and identities too.
  QZColour p, q;
  qzColourInitAll(&p);
  p.kind = 9;
  p.name = "Spot1";
  q = p;
  q.name = "Spot1";
  EXPECT_EQ(qzColourDiffers(&p, &q), 0);
  q.name = "Spot2";
  EXPECT_EQ(qzColourDiffers(&p, &q), 1);
  q.name = nullptr;
  EXPECT_EQ(qzColourDiffers(&p, &q), 1);
  // Starting again from p restores the name, which leaves ident_b as the only difference.
  q = p;
  q.ident_b = 7;
  EXPECT_EQ(qzColourDiffers(&p, &q), 1);
  // Kind 0 and kinds above 10 always count as the same.
  p.kind = q.kind = 11;
  // q still has ident_b set to 7, so the kind alone makes these two count as equal.
  EXPECT_EQ(qzColourDiffers(&p, &q), 0);
}

// Only the space pointer is taken over from the source, and it is the same address, not a copy of
// what it points to. The component 0.7 is not carried across: the new colour starts at 0 with kind
// 1.
TEST_F(Tables, ColourCreateCopiesTheSpace) {
  QZColour src;
  qzColourInit(&src);
  int space = 0;
  src.space = &space;
  src.components[0] = 0.7f;
  QZColour* c = qzColourCreate(qzdGetGlobal()->chain, &src);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->space, &space);
  EXPECT_EQ(c->components[0], 0);
  EXPECT_EQ(c->kind, 1);
}

// ---- character maps ----

QZCMap* NewMap() {
  // Zeroed memory gives a map with no records, ranges, parent or reverse cache, so each test sets
  // just the fields it needs.
  QZCMap* m = static_cast<QZCMap*>(std::calloc(1, sizeof(QZCMap)));
  return m;
}

// The caches hang off the map, so they must go before it. Records and parent maps stay with the
// test, which may free a parent only once it has finished with the child.
void FreeMap(QZCMap* m) {
  qzCMapReleaseCaches(m);
  std::free(m);
}

TEST_F(Tables, CodeToUnicode) {
  // A record of kind 2 maps a run of codes by offset. Code 0x41 lies 0x21 above the low end 0x20,
  // so a base of 0x20 gives 0x41 and a base of 0x100 gives 0x121.
  const QZCMapRecord base20[] = {{2, 0x20, 0x7E, 0x20, nullptr}};
  const QZCMapRecord base100[] = {{2, 0x20, 0x7E, 0x0100, nullptr}};
  QZCMap* m = NewMap();
  m->records = base20;
  m->record_count = 1;
  UInt16 out[4];
  EXPECT_EQ(qzCMapToUnicode(m, nullptr, out, 4, 0x41), 1);
  EXPECT_EQ(out[0], 0x41);
  QZCMap* n = NewMap();
  n->records = base100;
  n->record_count = 1;
  EXPECT_EQ(qzCMapToUnicode(n, nullptr, out, 4, 0x41), 1);
  EXPECT_EQ(out[0], 0x0121);
  // Nothing maps 0x10: the code and 0 with room for two, nothing with one.
  EXPECT_EQ(qzCMapToUnicode(m, nullptr, out, 2, 0x10), 1);
  EXPECT_EQ(out[0], 0x10);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(qzCMapToUnicode(m, nullptr, out, 1, 0x10), 0);
  FreeMap(m);
  FreeMap(n);
}

TEST_F(Tables, SequencesReplacementAndParents) {
  // Two big-endian 16-bit units, "f" and "i". The record below points at this string, so it is
  // freed last.
  QZSTRING* fi = qzStringCreate(nullptr, "\x00\x66\x00\x69", 4);
  const QZCMapRecord records[] = {
      {3, 0x05, 0x05, 0, fi},
      {1, 0x06, 0x06, 0xFFFD, nullptr},
      {7, 0x07, 0x07, 0, nullptr},
  };
  QZCMap* m = NewMap();
  m->records = records;
  m->record_count = 3;
  m->ranges[0] = {0x00, 0xFF};
  m->range_count = 1;
  UInt16 out[4];
  EXPECT_EQ(qzCMapToUnicode(m, nullptr, out, 4, 0x05), 2);
  EXPECT_EQ(out[0], 0x66);
  EXPECT_EQ(out[1], 0x69);
  EXPECT_EQ(qzCMapToUnicode(m, nullptr, out, 4, 0x06), 1);
  EXPECT_EQ(out[0], 0x06);  // U+FFFD stands for the code itself
  EXPECT_EQ(qzCMapToUnicode(m, nullptr, out, 4, 0x07), 1);
  EXPECT_EQ(out[0], 0x20);  // an unknown kind gives a space
  // No record holds 0xFB01. Code 0x05 expands to "fi", which the composite table turns into
  // 0xFB01, and so the search arrives at 0x05.
  EXPECT_EQ(qzCMapFromUnicode(m, nullptr, 0xFB01), 0x05);  // through the composite table

  const QZCMapRecord parent_records[] = {{1, 0x30, 0x30, 0x2603, nullptr}};
  QZCMap* parent = NewMap();
  parent->records = parent_records;
  parent->record_count = 1;
  // The range of m spans 0x30 and 0x31, yet none of its records maps them. The parent's record
  // makes 0x30 covered, while 0x31 stays uncovered, so a range alone is not enough.
  m->parent = parent;
  EXPECT_EQ(qzCMapCovers(m, 0x30), 1);
  EXPECT_EQ(qzCMapCovers(m, 0x31), 0);
  EXPECT_EQ(qzCMapCovers(nullptr, 0x30), 0);
  EXPECT_EQ(qzCMapToUnicode(m, nullptr, out, 4, 0x30), 1);
  EXPECT_EQ(out[0], 0x2603);
  FreeMap(m);
  FreeMap(parent);
  std::free(fi);
}

TEST_F(Tables, ReverseLookupsRememberFailures) {
  const QZCMapRecord records[] = {{2, 0x20, 0x7E, 0x20, nullptr}};
  QZCMap* m = NewMap();
  m->records = records;
  m->record_count = 1;
  m->ranges[0] = {0x20, 0xFFFFFFFFu};  // a high end past 16 bits stops at 0xFFFF
  m->range_count = 1;
  EXPECT_EQ(qzCMapFromUnicode(m, nullptr, 'B'), 'B');
  EXPECT_EQ(qzCMapFromUnicode(m, nullptr, 0x4E2D), -1);  // codes the map does not cover are skipped
  EXPECT_EQ(qzCMapFromUnicode(m, nullptr, 0x0010), -1);
  ASSERT_NE(m->reverse, nullptr);
  // Remembered: an empty map now would still answer -1 at once.
  m->record_count = 0;
  m->range_count = 0;
  EXPECT_EQ(qzCMapFromUnicode(m, nullptr, 0x0010), -1);
  // The successful answer is remembered as well: the map has no records left, but 'B' is still
  // found.
  EXPECT_EQ(qzCMapFromUnicode(m, nullptr, 'B'), 'B');
  // A null map gives 0, unlike the -1 of a failed search.
  EXPECT_EQ(qzCMapFromUnicode(nullptr, nullptr, 'B'), 0);
  FreeMap(m);
}

TEST_F(Tables, ReverseEntriesHoldTwentyCodes) {
  VOKTree* tree = nullptr;
  // Adds 25 codes under one key, starting from a null tree that the first call creates. The slots
  // must then hold 0, 1, 2 and so on, which shows that later codes do not displace earlier ones.
  for (Int32 code = 0; code < 25; ++code) revLutSet(&tree, 0x41, code);
  ASSERT_NE(tree, nullptr);
  QZReverseEntry key;
  key.key = 0x41;
  // The cast from node to entry relies on the node being at the start of QZReverseEntry.
  const QZReverseEntry* e = reinterpret_cast<const QZReverseEntry*>(vokTreeFind(&key.node, tree));
  ASSERT_NE(e, nullptr);
  for (int i = 0; i < kQZReverseSlots; ++i) EXPECT_EQ(e->codes[i], i);
}

TEST(QZComposite, Table) {
  // "\xB0" and "C" are separate literals because "\xB0C" would be read as a single escape. Null
  // and unknown texts both give -1.
  struct Case {
    const char* text;
    Int32 value;
  } cases[] = {{"", 0xE502}, {"fi", 0xFB01}, {"\x92", 0x2019}, {"XII", 0x216B},
               {"NJ", 0x01CA}, {"\xB0" "C", 0x2103}, {"^", 0x2038}, {"zz", -1}};
  for (const Case& c : cases) EXPECT_EQ(qzCompositeCharLookup(c.text), c.value) << c.text;
  EXPECT_EQ(qzCompositeCharLookup(nullptr), -1);
}

// ---- Unicode tables ----

TEST_F(Tables, SingleByteTableFillsFortySlots) {
  const istr* slots = qzdGetUnicodeTables();
  std::set<int> filled;
  for (int code = 0; code < 256; ++code)
    if (slots[code]) {
      filled.insert(code);
      EXPECT_EQ(istrlen(slots[code]), 1u) << code;
    }
  // The expected codes are 24 to 31 (8), 128 to 158 (31) and 160 (1), together 40. Comparing whole
  // sets also catches a slot filled by mistake.
  std::set<int> want;
  for (int c = 24; c <= 31; ++c) want.insert(c);
  for (int c = 128; c <= 158; ++c) want.insert(c);
  want.insert(160);
  EXPECT_EQ(filled, want);
  EXPECT_EQ(filled.size(), 40u);
  EXPECT_EQ(slots[24][0], 0x02D8);
  EXPECT_EQ(slots[31][0], 0x007E);
  EXPECT_EQ(slots[147][0], 0xFB01);
  EXPECT_EQ(slots[160][0], 0x20AC);
  EXPECT_EQ(slots[159], nullptr);
  // A second fill starts from empty slots (and frees the earlier texts).
  const UInt16 x[] = {'x', 0};
  // The planted text comes from istrdup because the slots own heap strings, which the next fill
  // frees.
  const_cast<istr*>(slots)[40] = istrdup(x);
  EXPECT_EQ(qzUnicodeTablesInit(), 0u);
  EXPECT_EQ(slots[40], nullptr);
  EXPECT_EQ(slots[31][0], 0x007E);
}

TEST_F(Tables, ExpansionThroughTheSlots) {
  istr* slots = qzdGetUnicodeTables();
  const UInt16 fi[] = {'f', 'i', 0}, three[] = {'a', 'b', 'c', 0};
  // The slot owns its text, so the old one is freed before the pointer is replaced; free accepts
  // null if the slot was empty.
  std::free(slots[0xAB]);
  slots[0xAB] = istrdup(fi);
  std::free(slots[0xAC]);
  slots[0xAC] = istrdup(three);
  QZChars* in = qzCharsCreate(nullptr, 2);
  // The first character expands to two, and both take its position, so x0 is 3.5 for the "i" as
  // well. The slot for 'z' is empty, so that character passes through unchanged.
  in->chars[0].value = 0xAB;
  in->chars[0].x0 = 3.5f;
  in->chars[1].value = 'z';
  QZChars* out = qzCharsToUnicode(in);
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(out->count, 3u);
  EXPECT_EQ(out->chars[0].value, 'f');
  EXPECT_EQ(out->chars[0].raw, 'f');
  EXPECT_EQ(out->chars[1].value, 'i');
  EXPECT_EQ(out->chars[1].x0, 3.5f);
  EXPECT_EQ(out->chars[2].value, 'z');
  qzCharsFree(out);
  QZChars* one = qzCharsCreate(nullptr, 1);
  one->chars[0].value = 0xAC;
  out = qzCharsToUnicode(one);
  ASSERT_EQ(out->count, 3u);
  EXPECT_EQ(out->capacity, 4u);  // room doubled from 1 to 4
  qzCharsFree(out);
  qzCharsFree(one);
  qzCharsFree(in);

  // The slot holds "fi", so a search for 'f' matches on the first character of a longer text.
  EXPECT_EQ(qzUnicodeTableFind('f'), 0xAB);
  slots[0xAD] = istrdup(fi);
  EXPECT_EQ(qzUnicodeTableFind('f'), 0xAB);  // the lower code
  EXPECT_EQ(qzUnicodeTableFind(0x20AC), 160);
  EXPECT_EQ(qzUnicodeTableFind(0x1234), -1);
  qzUnicodeTablesFree();
  for (int code = 0; code < 256; ++code) EXPECT_EQ(slots[code], nullptr);
}

TEST(QZGlyphs, NameTableAnchors) {
  EXPECT_STREQ(qzGlyphNameByIndex(11), ".notdef");
  EXPECT_STREQ(qzGlyphNameByIndex(29), "A");
  EXPECT_STREQ(qzGlyphNameByIndex(4534), "zukatakana");
  EXPECT_STREQ(qzGlyphNameByIndex(4538), "\xC2\xA3");
  EXPECT_EQ(qzGlyphNameByIndex(4539), nullptr);
  // Strictly ascending byte order also rules out duplicate names. strcmp compares bytes as
  // unsigned, so the name starting with 0xC2 sorts after the ASCII ones.
  for (UInt32 i = 1; i < kQZGlyphNameCount; ++i)
    EXPECT_LT(std::strcmp(kQZGlyphNames[i - 1], kQZGlyphNames[i]), 0) << i;
}

TEST(QZGlyphs, ReverseTable) {
  std::set<UInt16> values;
  UInt16 last = 0;
  for (const QZGlyphListEntry& e : kQZGlyphList) {
    values.insert(e.unicode);
    // Entries are ordered by name index, and equal neighbours are allowed because one name may
    // have several values.
    EXPECT_GE(e.name, last);
    last = e.name;
  }
  EXPECT_EQ(kQZGlyphListCount, 4201u);
  // With 4201 entries but 3680 distinct values, some values belong to more than one name, so a
  // reverse search has to choose between them.
  EXPECT_EQ(values.size(), 3680u);
  EXPECT_EQ(kQZGlyphList[0].name, 29);
  EXPECT_EQ(kQZGlyphList[kQZGlyphListCount - 1].name, 4534);
  EXPECT_EQ(qzGlyphListFindUnicode(0x41), 29);
  EXPECT_STREQ(qzGlyphNameByIndex(static_cast<UInt32>(qzGlyphListFindUnicode(0x2206))), "Delta");
  // Omega holds the first of its values; Ohm, sorting first, answers for it.
  for (const QZGlyphListEntry& e : kQZGlyphList)
    if (std::strcmp(kQZGlyphNames[e.name], "Omega") == 0) {
      EXPECT_EQ(e.unicode, 0x2126);
    }
  EXPECT_STREQ(qzGlyphNameByIndex(static_cast<UInt32>(qzGlyphListFindUnicode(0x2126))), "Ohm");
  EXPECT_EQ(qzGlyphListFindUnicode(0xFFFF), -1);
}

TEST(QZFontNames, StyleFlags) {
  // Flags from several style words are combined: 0x240 for BoldItalic and 0x41 for
  // CourierMono-Oblique share the bit 0x40, while plain Helvetica gives 0.
  struct Case {
    const char* name;
    UInt32 flags;
  } cases[] = {{"Arial-BoldItalic", 0x240}, {"Helvetica", 0},          {"SourceSerifPro-Semibold", 0x100202},
               {"Foo-UltraBlack", 0x204000}, {"CourierMono-Oblique", 0x41}, {"X-ExtraLight", 0x80800}};
  for (const Case& c : cases) EXPECT_EQ(qzFontNameStyleFlags(c.name), c.flags) << c.name;
  EXPECT_EQ(qzFontNameStyleFlags(nullptr), 0u);
}

TEST(QZFontNames, IdentityEncoding) {
  SDF::Dict dict;
  EXPECT_FALSE(qzFontIsIdentityEncoded(&dict));
  // Each Put under the same key replaces the previous value, so one dictionary serves all the
  // cases.
  dict.Put("Encoding", new SDF::Name("Identity-H"));
  EXPECT_TRUE(qzFontIsIdentityEncoded(&dict));
  dict.Put("Encoding", new SDF::Name("WinAnsiEncoding"));
  EXPECT_FALSE(qzFontIsIdentityEncoded(&dict));
  // A value that is not a name must give false, just like a missing entry or a null dictionary.
  dict.Put("Encoding", new SDF::Number(1));
  EXPECT_FALSE(qzFontIsIdentityEncoded(&dict));
  EXPECT_FALSE(qzFontIsIdentityEncoded(nullptr));
}

}  // namespace
}  // namespace zel
