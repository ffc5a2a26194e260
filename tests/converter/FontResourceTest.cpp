// The converter's font tables and character mapping: output characters per
// code (real, ligature, private, space), collisions, private-use overflow
// into the supplementary planes, names and the font handle cache.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "converter/FontResource.h"
#include "support/CatalogDoc.h"

namespace zel {
namespace plomrik {
namespace {

using U16 = std::vector<UInt16>;

// A font whose Unicode texts and ink are given by the test.
class ScriptedFont : public XPSFont {
 public:
  ScriptedFont() : XPSFont("Scripted", nullptr, nullptr, 0) {
    m_compose_ligatures = true;
    m_space_stays_space = true;
  }
  std::map<UInt32, U16> texts;  // absent: no mapping
  std::set<UInt32> invisible;
  bool IsGlyphVisible(UInt32 code) override { return !invisible.count(code); }

 protected:
  bool LookupUnicode(UInt32 code, std::vector<UInt16>& units) override {
    auto it = texts.find(code);
    if (it == texts.end()) {
      units.clear();
      return false;
    }
    units = it->second;
    return true;
  }
};

TEST(FontResource, MapsEachCodeToOneOutputCharacter) {
  struct Case {
    const char* what;
    UInt32 code;
    U16 text;          // empty with `mapped` false: no mapping
    bool mapped;
    bool visible;
    U16 want_text;
    UInt32 want_char;  // 0: the private character of the code's index
    bool want_private;
  };
  const Case cases[] = {
      {"plain letter", 'A', {'A'}, true, true, {'A'}, 'A', false},
      {"fi composes", 1, {'f', 'i'}, true, true, {0xFB01}, 0xFB01, false},
      {"no ligature stays two units", 2, {'q', 'x'}, true, true, {'q', 'x'}, 0, true},
      {"Hebrew", 3, {0x05D0}, true, true, {0x05D0}, 0, true},
      {"Arabic", 4, {0x0627}, true, true, {0x0627}, 0, true},
      {"Arabic presentation form", 5, {0xFEFB}, true, true, {0xFEFB}, 0, true},
      {"control from visible glyph", 6, {0x01}, true, true, {0x01}, 0, true},
      {"invisible control", 7, {0x02}, true, false, {0x02}, 0, true},
      {"invisible code 32 is a space", 32, {0x20}, true, false, {0x20}, 0x20, false},
      // The replacement character is a real one: the first code keeps it.
      {"unmapped code", 8, {}, false, true, {0xFFFD}, 0xFFFD, false},
      {"mapped to zero", 9, {0}, true, true, {0xFFFD}, 0xFFFD, false},
      {"soft hyphen is not displayable", 10, {0xAD}, true, true, {0xAD}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedFont font;
    if (c.mapped) font.texts[c.code] = c.text;
    if (!c.visible) font.invisible.insert(c.code);
    const MappedChar m = font.MapCharCode(c.code, 1);
    EXPECT_EQ(m.unicode, c.want_text);
    EXPECT_EQ(m.needs_private, c.want_private);
    EXPECT_EQ(m.private_index, 1);
    EXPECT_EQ(m.output_char, c.want_char ? c.want_char : 0xE001u);
  }
}

TEST(FontResource, SecondCodeOfOneLetterTakesItsPrivateCharacter) {
  ScriptedFont font;
  font.texts = {{10, {'a'}}, {11, {'a'}}, {12, {'b'}}};
  EXPECT_EQ(font.MapCharCode(10, 1).output_char, UInt32('a'));
  // Two unmapped codes: the first keeps U+FFFD, the second goes private.
  EXPECT_EQ(font.MapCharCode(20, 1).output_char, 0xFFFDu);
  EXPECT_EQ(font.MapCharCode(21, 1).output_char, 0xE003u);
  const MappedChar second = font.MapCharCode(11, 1);
  EXPECT_TRUE(second.needs_private);
  EXPECT_EQ(second.private_index, 4);
  EXPECT_EQ(second.output_char, 0xE004u);
  EXPECT_EQ(font.MapCharCode(12, 1).output_char, UInt32('b'));
  // A code met again keeps what it got first.
  const MappedChar again = font.MapCharCode(11, 1);
  EXPECT_EQ(again.output_char, 0xE004u);
  EXPECT_TRUE(again.needs_private);
  EXPECT_EQ(font.GetCodesInOrder(), (std::vector<UInt32>{10, 20, 21, 11, 12}));
}

// Codes forgotten after a point leave no trace: the codes met next get the
// private indices and characters they would have got had the forgotten
// ones never been met, a space shared with an earlier code included.
TEST(FontResource, ForgottenCodesLeaveNoTrace) {
  const std::map<UInt32, U16> texts = {{10, {'a'}}, {11, {'a'}}, {12, {'b'}}, {32, {' '}}, {40, {' '}},
                                        {41, {' '}}, {13, {'q', 'x'}}};
  const std::vector<UInt32> before = {10, 40};
  const std::vector<UInt32> forgotten = {11, 32, 13, 12};
  const std::vector<UInt32> after = {12, 41, 11, 13};
  ScriptedFont taken_back, fresh;
  for (ScriptedFont* f : {&taken_back, &fresh}) {
    f->texts = texts;
    f->invisible = {32, 40, 41};
    for (UInt32 code : before) f->MapCharCode(code, 1);
  }
  const std::size_t count = taken_back.GetCodesInOrder().size();
  const Int32 next = taken_back.GetNextIndex();
  for (UInt32 code : forgotten) taken_back.MapCharCode(code, 1);
  taken_back.ForgetCodesAfter(count, next);
  for (UInt32 code : after) {
    SCOPED_TRACE(code);
    const MappedChar a = taken_back.MapCharCode(code, 1), b = fresh.MapCharCode(code, 1);
    EXPECT_EQ(a.output_char, b.output_char);
    EXPECT_EQ(a.private_index, b.private_index);
    EXPECT_EQ(a.needs_private, b.needs_private);
  }
  EXPECT_EQ(taken_back.GetCodesInOrder(), fresh.GetCodesInOrder());
}

TEST(FontResource, LigatureThatIsAlsoACodeIsNotComposed) {
  ScriptedFont font;
  font.texts = {{0xFB01, {'x'}}, {1, {'f', 'i'}}};
  font.MapCharCode(0xFB01, 2);
  const MappedChar m = font.MapCharCode(1, 1);
  EXPECT_EQ(m.unicode, (U16{'f', 'i'}));
  EXPECT_TRUE(m.needs_private);
}

TEST(FontResource, FallbackUsesTheCodeItself) {
  ScriptedFont font;
  font.m_code_is_fallback = true;
  const MappedChar m = font.MapCharCode('K', 1);
  EXPECT_EQ(m.unicode, U16{'K'});
  EXPECT_EQ(m.output_char, UInt32('K'));
  EXPECT_FALSE(m.needs_private);
}

TEST(FontResource, PrivateCharacterNeverRepeatsARealOne) {
  // A text that is itself a private-use character takes that character;
  // the private code that would land on it moves on.
  ScriptedFont font;
  font.texts = {{1, {0xE002}}, {2, {'a', 'b'}}};
  EXPECT_EQ(font.MapCharCode(1, 1).output_char, 0xE002u);  // index 1, itself
  const MappedChar m = font.MapCharCode(2, 1);              // index 2 -> U+E002 taken
  EXPECT_TRUE(m.needs_private);
  EXPECT_EQ(m.output_char, 0xE003u);
  EXPECT_EQ(m.private_index, 3);
}

TEST(FontResource, PrivateCharactersLeaveTheBmpAreaForThePlanes) {
  const std::pair<Int32, UInt32> cases[] = {
      {1, 0xE001},           {0x18FF, 0xF8FF},    {0x1900, 0xF0000},
      {0x1900 + 0xFFFD, 0xFFFFD}, {0x1900 + 0xFFFE, 0x100000}, {0x1900 + 2 * 0xFFFE - 1, 0x10FFFD},
  };
  for (auto [index, want] : cases) EXPECT_EQ(PrivateUseChar(index), want) << index;
  EXPECT_THROW(PrivateUseChar(0x1900 + 2 * 0xFFFE), Common::Exception);

  // Every one of many codes keeps a distinct character that XML allows.
  ScriptedFont font;
  std::set<UInt32> seen;
  for (UInt32 code = 0; code < 8000; ++code) {
    font.texts[code + 0x10000] = {'a', 'b'};
    const UInt32 ch = font.MapCharCode(code + 0x10000, 2).output_char;
    EXPECT_TRUE(seen.insert(ch).second);
    EXPECT_TRUE((ch >= 0xE000 && ch <= 0xF8FF) || (ch >= 0xF0000 && ch <= 0xFFFFD)) << std::hex << ch;
  }
}

// Fonts of a small document: standard fonts need no program.
struct FontDoc {
  testing_support::CatalogDoc doc;
  explicit FontDoc(int count, const std::string& base = "Helvetica") {
    for (int i = 0; i < count; ++i)
      doc.Object(10 + i, "<< /Type /Font /Subtype /Type1 /BaseFont /" + base + " >>");
    doc.Open();
  }
  SDF::Obj* Font(int i) { return doc.Get(10 + i); }
};

TEST(FontResource, RegistrationNamesAndUniqueness) {
  FontDoc d(4);
  FontTables t;
  EXPECT_EQ(t.RegisterFont(d.Font(0), "'Arial'", nullptr, false, true), "fnt0");
  EXPECT_EQ(t.RegisterFont(d.Font(1), "'Arial'", nullptr, false, false), "fnt1");
  EXPECT_EQ(t.RegisterFont(d.Font(0), "'Other'", nullptr, true, true), "fnt0");  // already there
  EXPECT_TRUE(t.FindFont(d.Font(1))->m_code_is_fallback);
  EXPECT_FALSE(t.FindFont(d.Font(0))->m_code_is_fallback);
  EXPECT_EQ(t.FindFont(d.Font(1))->GetSequenceNumber(), 1);
  EXPECT_EQ(t.FindFont(d.Font(1))->GetName(), "Helvetica");

  FontTables p;
  EXPECT_EQ(p.RegisterFont(d.Font(0), "'Arial'", nullptr, true, true), "'Arial'");
  EXPECT_EQ(p.RegisterFont(d.Font(1), "'Arial'", nullptr, true, true), "'Arial_1'");
  EXPECT_EQ(p.RegisterFont(d.Font(2), "", nullptr, true, true), "fnt2");
  EXPECT_EQ(p.RegisterFont(d.Font(3), "'Arial_1'", nullptr, true, true), "'Arial_1_3'");
  EXPECT_EQ(p.Order(), (std::vector<SDF::Obj*>{d.Font(0), d.Font(1), d.Font(2), d.Font(3)}));

  p.RecordUsedGlyph(d.Font(0), 65, {'A'});
  p.RecordUsedGlyph(d.Font(0), 65, {'B'});
  EXPECT_EQ(p.UsedGlyphs(d.Font(0)).at(65), U16{'A'});
  p.Clear();
  EXPECT_EQ(p.Size(), 0u);
  EXPECT_EQ(p.RegisterFont(d.Font(3), "'Arial_1'", nullptr, false, true), "fnt0");
}

TEST(FontResource, HandleCacheDropsTheLeastRecentlyUsed) {
  FontDoc d(21);
  FontTables t;
  for (int i = 0; i < 20; ++i) t.RegisterFont(d.Font(i), "", nullptr, false, true);
  XPSFont* first = t.FindFont(d.Font(0));
  const MappedChar before = first->MapCharCode('A', 1);
  EXPECT_EQ(before.output_char, UInt32('A'));
  t.RegisterFont(d.Font(20), "", nullptr, false, true);
  EXPECT_EQ(t.HandleCache().Size(), FontHandleCache::kCapacity);
  EXPECT_FALSE(t.HandleCache().Holds(d.Font(1)));  // font 0 was used after font 1
  EXPECT_TRUE(t.HandleCache().Holds(d.Font(0)));
  // Using the dropped font makes its handle again; the mapping is kept.
  XPSFont* dropped = t.FindFont(d.Font(1));
  EXPECT_EQ(dropped->GetFont().GetName(), "Helvetica");
  EXPECT_TRUE(t.HandleCache().Holds(d.Font(1)));
  EXPECT_EQ(first->MapCharCode('A', 1).output_char, UInt32('A'));
}

TEST(FontResource, RealFontMapsThroughItsEncoding) {
  FontDoc d(1);
  FontTables t;
  t.RegisterFont(d.Font(0), "", nullptr, false, true);
  XPSFont* f = t.FindFont(d.Font(0));
  EXPECT_EQ(f->MapCharCode('A', 1).output_char, UInt32('A'));
  const MappedChar space = f->MapCharCode(32, 1);
  EXPECT_EQ(space.output_char, 0x20u);
  EXPECT_FALSE(space.needs_private);
}

// A Type 3 glyph draws ink only when its procedure builds a path or shows
// something: a space glyph that only sets its metrics and fills nothing is
// written as a plain space, not as a private character.
TEST(FontResource, Type3GlyphInkComesFromItsProcedure) {
  struct Case {
    const char* glyph;
    const char* procedure;
    bool visible;
  };
  const Case cases[] = {
      {"space", "0 0 0 0 0 0 d1 f", false},
      {"empty", "", false},
      {"strings", "250 0 d0 % 0 0 m\n(re m) pop <6d> pop f", false},
      {"a", "500 0 0 0 500 500 d1 0 0 m 500 0 l 500 500 l f", true},
      {"box", "500 0 0 0 500 500 d1 0 0 10 10 re f", true},
      {"image", "500 0 0 0 500 500 d1 /Im0 Do", true},
  };
  testing_support::CatalogDoc doc;
  std::string procs, differences;
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    doc.Stream(20 + i, "", cases[i].procedure);
    procs += std::string(" /") + cases[i].glyph + " " + std::to_string(20 + i) + " 0 R";
    differences += std::string(" /") + cases[i].glyph;
  }
  doc.Object(10, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 500 500] /FontMatrix [0.001 0 0 0.001 0 0] "
                 "/CharProcs <<" + procs + " >> /Encoding << /Differences [32" + differences +
                 "] >> /FirstChar 32 /LastChar 37 /Widths [250 250 250 500 500 500] >>");
  doc.Open();
  FontTables t;
  t.RegisterFont(doc.Get(10), "", nullptr, false, true);
  XPSFont* f = t.FindFont(doc.Get(10));
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    SCOPED_TRACE(cases[i].glyph);
    EXPECT_EQ(f->IsGlyphVisible(32 + i), cases[i].visible);
  }
  const MappedChar space = f->MapCharCode(32, 1);
  EXPECT_EQ(space.output_char, 0x20u);
  EXPECT_FALSE(space.needs_private);
}

}  // namespace
}  // namespace plomrik
}  // namespace zel
