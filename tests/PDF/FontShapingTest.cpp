// Shaped text of created fonts against hb-shape, text positions and text
// runs of fonts, fonts made by name, font scaling entries and glyph runs
// written as page content, saved and read back with pdftotext.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Common/UnicodeUtils.h"
#include "FontTestDocs.h"
#include "PDF/Element.h"
#include "PDF/ElementBuilder.h"
#include "PDF/Font.h"
#include "PDF/Font/FontByName.h"
#include "PDF/Font/FontCreate.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Font/FontScaling.h"
#include "PDF/Font/FontText.h"
#include "PDF/Font/GlyphRunWriter.h"
#include "PDF/Font/ShapedText.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/SDFDoc.h"
#include "SDF/Str.h"
#include "support/TempDir.h"

namespace zel {
namespace PDF {
namespace {

using fonttest::kDejaVuSans;
using fonttest::ReadFile;
using fonttest::RunTool;

// Needed for the Devanagari case alone, which comes last in the table, so a machine without this
// font still runs the DejaVu cases before the test is skipped.
constexpr const char* kLohit = "/usr/share/fonts/truetype/lohit-devanagari/Lohit-Devanagari.ttf";

// The shell's own lookup decides: exit status 0 means the tool is on the path. The name goes into
// the command unquoted, so pass a plain word.
bool Have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

// x is in font units when filled by HbShape, but the shaping test also stores its own results here
// with x in 1/4000 em, so the two must be converted before they are compared.
struct HbGlyph {
  int glyph = 0, x = 0;
};
// hb-shape's glyphs with their pen positions, in font units.
std::vector<HbGlyph> HbShape(const char* font, const std::string& text) {
  // The text is wrapped in single quotes for the shell, so it must not contain an apostrophe.
  // Glyph names are turned off because the parser below expects each item to start with a number.
  const std::string out =
      RunTool(std::string("hb-shape --no-glyph-names --direction=ltr ") + font + " '" + text + "'");
  std::vector<HbGlyph> glyphs;
  // No bracket means the tool printed no glyph list, for instance because it failed. The empty
  // result is caught by the caller's ASSERT_FALSE.
  const auto open = out.find('[');
  if (open == std::string::npos) return glyphs;
  std::stringstream items(out.substr(open + 1, out.find(']') - open - 1));
  std::string item;
  int pen = 0;
  // Each item reads glyph=cluster, then an optional @dx,dy and a +advance. For
  // [5=0+100|6=1@-20,0+50] the glyphs are 5 at 0 and 6 at 100 - 20 = 80, and the pen ends at 150.
  while (std::getline(items, item, '|')) {
    HbGlyph g;
    std::sscanf(item.c_str(), "%d", &g.glyph);
    int dx = 0, dy = 0;
    if (auto at = item.find('@'); at != std::string::npos) std::sscanf(item.c_str() + at + 1, "%d,%d", &dx, &dy);
    g.x = pen + dx;
    // The pen moves after x is taken, and by the advance alone: an offset shifts its own glyph and
    // leaves the following ones where they were.
    if (auto plus = item.find('+'); plus != std::string::npos) pen += std::atoi(item.c_str() + plus + 1);
    glyphs.push_back(g);
  }
  return glyphs;
}

// Expects the bytes of a complete single font, because table offsets are used as they stand.
// Returns 0 when there is no 'head' table, which the caller asserts against before dividing by the
// result.
int UnitsPerEm(const std::string& data) {
  // 'head' table: unitsPerEm at offset 18.
  const auto n = static_cast<unsigned char>(data[4]) << 8 | static_cast<unsigned char>(data[5]);
  // The table directory starts after a 12-byte header and has 16 bytes per record: a 4-byte tag, a
  // checksum, then the big-endian table offset at byte 8.
  for (int i = 0; i < n; ++i) {
    const char* rec = data.data() + 12 + 16 * i;
    if (std::string(rec, 4) == "head") {
      // The bytes must be read as unsigned: where char is signed, a value of 0x80 or more would be
      // sign-extended and spoil the number put together by the shifts.
      const auto* b = reinterpret_cast<const unsigned char*>(data.data());
      const unsigned off = b[12 + 16 * i + 8] << 24 | b[12 + 16 * i + 9] << 16 | b[12 + 16 * i + 10] << 8 |
                           b[12 + 16 * i + 11];
      // Big-endian 16 bits: the bytes 08 00 give 2048.
      return b[off + 18] << 8 | b[off + 19];
    }
  }
  return 0;
}

// The encoding decides what a character code means in these tests: with e_GlyphIndex codes are
// glyph ids and ligatures can be shown, with e_Unicode they are Unicode values and shaping stays
// one glyph per character.
Font Created(SDF::SDFDoc& doc, const std::string& data, Fnt::CIDEncoding enc) {
  return Fnt::CreateCIDTrueTypeFont(doc, reinterpret_cast<const Byte*>(data.data()), data.size(), true, false, enc);
}

// Glyph ids and positions are compared one by one with hb-shape on the same font file. This works
// because the font is created with e_GlyphIndex, so the ids on both sides are those of the font
// file.
TEST(ShapedText, MatchesHbShapeWithIdentityGlyphMap) {
  if (!Have("hb-shape")) GTEST_SKIP() << "hb-shape is not installed";
  const struct {
    const char* font;
    const char* text;
  } cases[] = {
      {kDejaVuSans, "office fi AVA"},
      {kDejaVuSans, "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85"},  // Arabic: joining forms and the lam-alef ligature
      {kLohit, "\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7\xE0\xA4\xBF"},  // Devanagari: conjunct and pre-base matra
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string data = ReadFile(c.font);
    // GTEST_SKIP returns from the whole test, so a missing font also drops the cases after it.
    if (data.empty()) GTEST_SKIP() << c.font << " is not installed";
    const std::vector<HbGlyph> want = HbShape(c.font, c.text);
    ASSERT_FALSE(want.empty());
    const double upem = UnitsPerEm(data);
    ASSERT_GT(upem, 0);
    SDF::SDFDoc doc;
    Font font = Created(doc, data, Fnt::e_GlyphIndex);
    RefCountedPtr<iShapedText> shaped = font.GetShapedText(UString::FromUtf8StdString(c.text));
    ASSERT_TRUE(shaped);
    // RunRecords further down casts iShapedText to ShapedTextImpl without a check, and this is the
    // class name it relies on.
    EXPECT_STREQ(shaped->RefCountedClassName(), "ShapedTextImpl");
    EXPECT_EQ(shaped->GetStatus(), 0);
    EXPECT_EQ(shaped->GetStatusReason(), 0);
    // Positions count 4000 to the em whatever the font's own units are. The comparison below and
    // RunRecords both have this number built in.
    EXPECT_EQ(shaped->GetPositionScale(), 4000);
    EXPECT_EQ(shaped->GetSourceText().ConvertToUtf8(), c.text);
    std::vector<HbGlyph> got;
    // A record with glyph -1 stands for a character whose shape went into an earlier glyph, as the
    // i of an fi ligature. hb-shape lists real glyphs alone, so these records are left out before
    // counting.
    for (UInt32 i = 0; i < shaped->GetGlyphCount(); ++i)
      if (static_cast<Int32>(shaped->GetGlyph(i)) != -1)
        got.push_back({static_cast<int>(shaped->GetGlyph(i)), static_cast<int>(shaped->GetGlyphXPos(i))});
    ASSERT_EQ(got.size(), want.size());
    // With 2048 units per em, a pen position of 1401 becomes 1401 * 4000 / 2048 = 2736.3. One
    // shaper pixel is 4 of these units, so the tolerance of 6 allows one and a half pixels.
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].glyph, want[i].glyph) << i;
      // Positions in 1/4000 em; the shaper works at 1000 pixels per em.
      EXPECT_NEAR(got[i].x, want[i].x * 4000 / upem, 6) << i;
    }
  }
}

// The same two letters go through three kinds of font: status 0 is full shaping, 1 gives glyphs
// without ligatures, and 2 gives no glyphs at all.
TEST(ShapedText, StatusFollowsTheFontKind) {
  const std::string data = ReadFile(kDejaVuSans);
  if (data.empty()) GTEST_SKIP() << "DejaVu Sans is not installed";
  SDF::SDFDoc doc;
  const UString text = UString::FromUtf8StdString("fi");
  // The glyph ids of a CIDToGIDMap stream font are not its CIDs: no ligature.
  RefCountedPtr<iShapedText> mapped = Created(doc, data, Fnt::e_Unicode).GetShapedText(text);
  EXPECT_EQ(mapped->GetStatus(), 1);
  EXPECT_EQ(mapped->GetStatusReason(), 2);
  EXPECT_EQ(mapped->GetGlyphCount(), 2u);
  RefCountedPtr<iShapedText> full = Created(doc, data, Fnt::e_GlyphIndex).GetShapedText(text);
  UInt32 real = 0;
  // 0xFFFFFFFF is the unsigned form of the -1 that marks a character merged into a ligature.
  for (UInt32 i = 0; i < full->GetGlyphCount(); ++i) real += full->GetGlyph(i) != 0xFFFFFFFFu;
  EXPECT_EQ(real, 1u);  // the fi ligature

  // A simple font still returns an object that holds the source text, so callers have to look at
  // the status and not just test the pointer.
  Font simple = Fnt::StreamCreate(doc, reinterpret_cast<const Byte*>(data.data()), data.size(), true, false);
  RefCountedPtr<iShapedText> none = simple.GetShapedText(text);
  EXPECT_EQ(none->GetStatus(), 2);
  EXPECT_EQ(none->GetStatusReason(), 1);
  EXPECT_EQ(none->GetGlyphCount(), 0u);
  EXPECT_EQ(none->GetSourceText().ConvertToUtf8(), "fi");
  try {
    // The glyph count itself is the first index out of range, so this checks the exact boundary.
    full->GetGlyph(full->GetGlyphCount());
    FAIL() << "no exception";
  } catch (const Common::Exception& e) {
    EXPECT_STREQ(e.GetMessage(), "Index out of range");
  }
}

// The Font is built from the SDF object alone, so it works from the font dictionary and not from
// the FontImpl that made it.
Font Standard(SDF::SDFDoc& doc, Font::StandardType1Font kind) {
  return Font(FontImpl::Create(doc, kind, false)->GetSDFObj());
}

TEST(FontText, PositionsCarryWordSpacingAndAdjustment) {
  SDF::SDFDoc doc;
  Font helv = Standard(doc, Font::e_helvetica);
  ElementBuilder b;
  b.CreateTextBegin(helv, 10);
  b.GetImpl()->CurrentGState()->SetWordSpacing(2);
  Element* e = CreateUnicodeTextRun(b, UString::FromUtf8StdString("a b"), helv);
  std::vector<double> pos;
  std::vector<Int32> lens;
  double x = 0, y = 0;
  UInt32 used = 0;
  // pos receives x and y pairs, so three characters give six numbers and pos[2] and pos[4] are the
  // x of the second and third. At size 10 a width counts 0.01 per unit: Helvetica's a (556) and
  // space (278) put b at 5.56 + 2.78 + 2 = 10.34.
  const double total = ComputeTextPositions(*e, pos, lens, x, y, &used, 0, 0);
  ASSERT_EQ(pos.size(), 6u);
  const double wa = helv.GetWidth('a') * 0.01, wsp = helv.GetWidth(' ') * 0.01;
  EXPECT_DOUBLE_EQ(pos[2], wa);
  EXPECT_DOUBLE_EQ(pos[4], wa + wsp + 2);  // the space alone takes the word spacing
  EXPECT_DOUBLE_EQ(total, x);
  EXPECT_EQ(used, 3u);
  // Code lengths are reported for multi-byte fonts; with one byte per code the vector stays empty.
  EXPECT_TRUE(lens.empty());

  // A TJ number of 500 at size 12 and horizontal scaling 50 starts 3 units back.
  b.GetImpl()->CurrentGState()->SetHorizontalScale(50);
  Element* run = b.CreateTextRun(reinterpret_cast<const Byte*>("a"), 1, helv, 12);
  run->SetPosAdjustment(500);
  // The run starts at x = 10 and the adjustment takes off 500 / 1000 * 12 * 0.5 = 3, hence 7. pos
  // still holds the six values of the first run, and the call writes from the front again.
  ComputeTextPositions(*run, pos, lens, x, y, nullptr, 10, 0);
  EXPECT_DOUBLE_EQ(pos[0], 7);
}

// PDF applies word spacing to the single-byte code 32. With e_Unicode the space has the value 0x20
// too, but in two bytes, so the second space must not start 5 units further on.
TEST(FontText, TwoByteSpaceTakesNoWordSpacing) {
  const std::string data = ReadFile(kDejaVuSans);
  if (data.empty()) GTEST_SKIP() << "DejaVu Sans is not installed";
  SDF::SDFDoc doc;
  Font f = Created(doc, data, Fnt::e_Unicode);
  ElementBuilder b;
  b.CreateTextBegin(f, 10);
  b.GetImpl()->CurrentGState()->SetWordSpacing(5);
  Element* e = CreateUnicodeTextRun(b, UString::FromUtf8StdString("  "), f);
  std::vector<double> pos;
  std::vector<Int32> lens;
  double x = 0, y = 0;
  ComputeTextPositions(*e, pos, lens, x, y, nullptr, 0, 0);
  EXPECT_EQ(lens, (std::vector<Int32>{2, 2}));
  EXPECT_DOUBLE_EQ(pos[2], f.GetWidth(0x20) * 0.01);
}

TEST(FontText, UnicodeRunsAndCoverage) {
  SDF::SDFDoc doc;
  Font dingbats = Standard(doc, Font::e_zapf_dingbats);
  Font helv = Standard(doc, Font::e_helvetica);
  ElementBuilder b;
  b.CreateTextBegin(dingbats, 10);
  const Unicode scissors[] = {0x2701, 0};
  // The length 1 leaves the closing 0 of the array out of the text.
  Element* e = CreateUnicodeTextRun(b, UString(reinterpret_cast<const UInt16*>(scissors), 1), dingbats);
  ASSERT_EQ(e->GetTextDataSize(), 1);
  EXPECT_EQ(e->GetTextData()[0], 0x01);
  // A unit without a code in the font becomes 0; a length cuts the text.
  Element* h = CreateUnicodeTextRun(b, UString::FromUtf8StdString("A\xE2\x82\xAC\xE4\xB8\x80Z"), helv, 3);
  // The text has four units: A, the euro, U+4E00 and Z. Length 3 drops Z, and the ideograph, which
  // Helvetica lacks, keeps its place as a 0 byte, so bytes and units still line up.
  ASSERT_EQ(h->GetTextDataSize(), 3);
  EXPECT_EQ(h->GetTextData()[0], 'A');
  EXPECT_EQ(h->GetTextData()[1], 0x80);  // the euro of WinAnsiEncoding
  EXPECT_EQ(h->GetTextData()[2], 0);

  // Empty text has nothing that could be missing and counts as covered, while a single missing
  // character makes the whole text uncovered.
  EXPECT_TRUE(FontCoversText(helv, UString()));
  EXPECT_FALSE(FontCoversText(helv, UString::FromUtf8StdString("A\xE4\xB8\x80")));
  const std::string data = ReadFile(kDejaVuSans);
  // A plain return and not a skip, so the checks above still count as a passed test.
  if (data.empty()) return;
  // A composite font has codes only through the caller's map; a code whose
  // glyph is 0 or missing is not covered.
  const Font uni = Created(doc, data, Fnt::e_Unicode);
  EXPECT_FALSE(FontCoversText(uni, UString::FromUtf8StdString("A")));
  // Codes of an e_Unicode font are the Unicode values, so the map hands each unit back. It
  // succeeds for any unit, which means the U+4E00 check below fails on the glyph and not on the
  // map.
  const UnitCodeMap unicode_codes = [](UInt16 u, UInt32& code) {
    code = u;
    return true;
  };
  EXPECT_TRUE(FontCoversText(uni, UString::FromUtf8StdString("Ab"), unicode_codes));
  EXPECT_FALSE(FontCoversText(uni, UString::FromUtf8StdString("A\xE4\xB8\x80"), unicode_codes));
}

// TJ numbers are thousandths of the font size: -400 moves 4 units on at size 10 but would move 8
// at size 20. The array ends in such a number, so one is pending when the font size changes.
TEST(FontText, SelectTextFontKeepsTheAdjustmentLength) {
  SDF::SDFDoc doc;
  Font helv = Standard(doc, Font::e_helvetica);
  ElementBuilder b;
  b.CreateTextBegin(helv, 10);
  auto* arr = new SDF::Array();
  arr->PushBackNew<SDF::Number>(-400);
  arr->PushBackNew<SDF::Str>(reinterpret_cast<const Byte*>("a"), 1);
  arr->PushBackNew<SDF::Number>(-400);
  b.CreateTextRunTJ(arr);
  ASSERT_TRUE(SelectTextFont(*b.GetImpl(), helv.GetSDFObj(), 20));
  EXPECT_EQ(b.GetImpl()->CurrentGState()->GetFontSize(), 20);
  // The array was made outside any document, so the test frees it.
  delete arr;
}

// The registry key under which a font is kept, empty when none.
std::string RegistryKeyOf(SDF::SDFDoc& doc, const Font& f) {
  // Call this after at least one font was made by name, since the registry is used without a null
  // check. Fonts are matched by object number, because two Font values can stand for the same
  // object.
  SDF::Obj* reg = Fnt::GetFontRegistry(doc, false);
  for (auto it = reg->DictBegin(); it != reg->DictEnd(); ++it)
    if (it->second->GetObjNum() == f.GetSDFObj()->GetObjNum()) return it->first->GetName();
  return {};
}

TEST(FontsByName, RequestsShareFontsByScriptAndEncoding) {
  Uni::InitUnicodeConverters();  // library start-up does this
  SDF::SDFDoc doc;
  const UString latin = UString::FromUtf8StdString("Hello");
  const UString japanese = UString::FromUtf8StdString("\xE3\x81\x82\xE6\x97\xA5\xE6\x9C\xAC");
  // The sample text selects the script and the last argument the encoding. Repeating both must
  // return the same object, and changing either one must give a new font.
  Font a = Fnt::CreateFontByName(doc, "Arial", &latin, 0);
  Font b = Fnt::CreateFontByName(doc, "Arial", &latin, 0);
  Font j = Fnt::CreateFontByName(doc, "Arial", &japanese, 0);
  Font g = Fnt::CreateFontByName(doc, "Arial", &latin, 1);
  EXPECT_EQ(a.GetSDFObj()->GetObjNum(), b.GetSDFObj()->GetObjNum());
  EXPECT_NE(a.GetSDFObj()->GetObjNum(), j.GetSDFObj()->GetObjNum());
  EXPECT_NE(a.GetSDFObj()->GetObjNum(), g.GetSDFObj()->GetObjNum());

  SDF::Obj* t = a.GetSDFObj()->Resolve();
  EXPECT_STREQ(t->FindObj("Subtype")->GetName(), "Type0");
  EXPECT_STREQ(t->FindObj("Encoding")->GetName(), "Identity-H");
  // With encoding 0 the codes are themselves Unicode, so the identity map serves as ToUnicode.
  // With encoding 1, checked below on gt, there is no ToUnicode and CIDToGIDMap is Identity, so
  // the codes are glyph ids.
  EXPECT_STREQ(t->FindObj("ToUnicode")->GetName(), "Identity-H");
  EXPECT_STREQ(t->FindObj("BaseFont")->GetName(), "Arial");
  EXPECT_EQ(t->FindObj("_Subst")->Size(), 0u);
  EXPECT_NE(t->FindObj("__zelSubst"), nullptr);
  // Character set and descriptor belong to the descendant font, not to the Type0 dictionary around
  // it.
  SDF::Obj* c = t->FindObj("DescendantFonts")->GetAt(0)->Resolve();
  EXPECT_STREQ(c->FindObj("Subtype")->GetName(), "CIDFontType0");
  EXPECT_EQ(c->FindObj("_CharSet")->GetNumber(), 1);
  EXPECT_EQ(c->FindObj("CIDToGIDMap"), nullptr);
  SDF::Obj* fd = c->FindObj("FontDescriptor");
  EXPECT_EQ(fd->FindObj("Flags")->GetNumber(), 4);
  EXPECT_EQ(fd->FindObj("Contents"), nullptr);

  SDF::Obj* jc = j.GetSDFObj()->Resolve()->FindObj("DescendantFonts")->GetAt(0)->Resolve();
  EXPECT_EQ(jc->FindObj("_CharSet")->GetNumber(), 128);
  EXPECT_NE(jc->FindObj("FontDescriptor")->FindObj("Contents"), nullptr);
  SDF::Obj* gt = g.GetSDFObj()->Resolve();
  EXPECT_EQ(gt->FindObj("ToUnicode"), nullptr);
  EXPECT_STREQ(gt->FindObj("DescendantFonts")->GetAt(0)->Resolve()->FindObj("CIDToGIDMap")->GetName(), "Identity");
  // The key starts with the name and character set and ends with the encoding, here Arial_1_ up to
  // a final 0. The last digit is what keeps a and g apart.
  EXPECT_EQ(RegistryKeyOf(doc, a).rfind("Arial_1_", 0), 0u);
  EXPECT_EQ(RegistryKeyOf(doc, a).back(), '0');
  EXPECT_EQ(RegistryKeyOf(doc, g).back(), '1');
}

// Such names are not used as given: spaces are removed, and of two hyphens the second goes, so
// Arial-Bold-Italic becomes Arial-BoldItalic. A name with one hyphen stays unchanged.
TEST(FontsByName, NamesWithSpacesOrTwoHyphensAreNotUsed) {
  SDF::SDFDoc doc;
  const struct {
    const char* name;
    const char* base_font;
  } cases[] = {
      {"Times New Roman", "TimesNewRoman"},
      {"Arial-BoldMT", "Arial-BoldMT"},
      {"Arial-Bold-Italic", "Arial-BoldItalic"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Font f = Fnt::CreateFontByName(doc, c.name, nullptr, -1);
    SDF::Obj* t = f.GetSDFObj()->Resolve();
    EXPECT_STREQ(t->FindObj("BaseFont")->GetName(), c.base_font);
    EXPECT_EQ(t->FindObj("ToUnicode"), nullptr);
  }
}

TEST(FontsByName, ReusedRegistryKeyOfAnotherCharSetMakesANewFont) {
  Uni::InitUnicodeConverters();
  SDF::SDFDoc doc;
  const UString latin = UString::FromUtf8StdString("Hello");
  Font a = Fnt::CreateFontByName(doc, "Arial", &latin, 0);
  // Changing the stored value by hand makes the font disagree with its key, which still says 1.
  // The next request has to look at the font found and not rely on the key alone.
  a.GetSDFObj()->Resolve()->FindObj("DescendantFonts")->GetAt(0)->Resolve()->PutNew<SDF::Number>("_CharSet", 129);
  Font b = Fnt::CreateFontByName(doc, "Arial", &latin, 0);
  EXPECT_NE(a.GetSDFObj()->GetObjNum(), b.GetSDFObj()->GetObjNum());
  EXPECT_FALSE(RegistryKeyOf(doc, b).empty());
  EXPECT_TRUE(RegistryKeyOf(doc, a).empty());  // replaced
}

TEST(FontScaling, EntriesCompareWidthsAndHeights) {
  // Objects 7, 8 and 10 are width arrays of 58 equal entries for codes 65 to 122: 600 for Wide,
  // 300 shared by Narrow and Flat, and 0 for Empty.
  auto doc = fonttest::MakeFontDoc({
      {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Wide /FirstChar 65 /LastChar 122 /Widths 7 0 R "
          "/FontDescriptor << /Type /FontDescriptor /FontName /Wide /Ascent 800 /CapHeight 700 >> >>"},
      {6, "<< /Type /Font /Subtype /Type1 /BaseFont /Narrow /FirstChar 65 /LastChar 122 /Widths 8 0 R "
          "/FontDescriptor << /Type /FontDescriptor /FontName /Narrow /Ascent 400 >> >>"},
      {9, "<< /Type /Font /Subtype /Type1 /BaseFont /Empty /FirstChar 65 /LastChar 122 /Widths 10 0 R "
          "/FontDescriptor << /Type /FontDescriptor /FontName /Empty /Ascent 400 >> >>"},
      {11, "<< /Type /Font /Subtype /Type1 /BaseFont /Flat /FirstChar 65 /LastChar 122 /Widths 8 0 R "
           "/FontDescriptor << /Type /FontDescriptor /FontName /Flat /Ascent 0 >> >>"},
      {10, "[" + [] { std::string s; for (int i = 65; i <= 122; ++i) s += "0 "; return s; }() + "]"},
      {7, "[" + [] { std::string s; for (int i = 65; i <= 122; ++i) s += "600 "; return s; }() + "]"},
      {8, "[" + [] { std::string s; for (int i = 65; i <= 122; ++i) s += "300 "; return s; }() + "]"},
  });
  Font wide(doc->GetObj(5)), narrow(doc->GetObj(6)), empty(doc->GetObj(9)), flat(doc->GetObj(11));
  double w = 0, h = 0;
  // Without a stored entry both factors read as 1, which means no scaling.
  Fnt::ReadScalingEntry(wide, narrow, w, h);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 1);
  // CapHeight in only one descriptor: the ascents compare.
  Fnt::WriteScalingEntry(wide, narrow);
  Fnt::ReadScalingEntry(wide, narrow, w, h);
  // The entry lies in the second font's descriptor under the first font's name. Width is 600 / 300
  // = 2 and height 800 / 400 = 2; Wide's CapHeight of 700 is ignored because Narrow has none to
  // set against it.
  EXPECT_DOUBLE_EQ(w, 2);
  EXPECT_DOUBLE_EQ(h, 2);
  // No sample widths: no entry (not NaN), and an older one goes.
  narrow.GetDescriptor()->FindObj("__zelScaling")->PutNew<SDF::Number>("Empty", 3);
  // The value 3 planted above must be removed by this call, not just left alone, so that a later
  // read falls back to 1 and 1.
  Fnt::WriteScalingEntry(empty, narrow);
  EXPECT_EQ(narrow.GetDescriptor()->FindObj("__zelScaling")->FindObj("Empty"), nullptr);
  Fnt::ReadScalingEntry(empty, narrow, w, h);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 1);
  // A height of 0 is taken as 500.
  Fnt::WriteScalingEntry(wide, flat);
  Fnt::ReadScalingEntry(wide, flat, w, h);
  EXPECT_DOUBLE_EQ(w, 2);
  // With an ascent of 0 the ratio is 800 / 500 = 1.6. The condition also accepts a GetAscent that
  // reports some other value for the 0 in the descriptor.
  EXPECT_DOUBLE_EQ(h, 800.0 / (flat.GetAscent() == 0 ? 500 : flat.GetAscent()));
  // A malformed entry reads as 1 and 1.
  narrow.GetDescriptor()->FindObj("__zelScaling")->PutNew<SDF::Array>("Wide");
  // w and h still hold the ratios of the previous read, so getting 1 and 1 shows that the call
  // sets both even when the entry is unusable.
  Fnt::ReadScalingEntry(wide, narrow, w, h);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 1);
}

// Glyph records of a shaped text, in 1/40 unit at size `size`.
std::vector<FontSupport::ShapedGlyph> RunRecords(const iShapedText& shaped, double size) {
  // The cast is unchecked and holds only for a ShapedTextImpl. The records are copied, so the
  // shaped text keeps its own scale.
  const auto& impl = static_cast<const ShapedTextImpl&>(shaped);
  std::vector<FontSupport::ShapedGlyph> out = impl.GetRecords();
  for (auto& r : out) {
    // At size 24 the factor is 40 * 24 / 4000 = 0.24, so an advance of half an em, 2000, becomes
    // 480, which is 12 units. Each x is rounded from its own exact value, so rounding errors do
    // not add up along the run.
    r.x = static_cast<Int32>(std::lround(r.x * 40 * size / 4000));
    r.y = static_cast<Int32>(std::lround(r.y * 40 * size / 4000));
    r.advance = static_cast<Int32>(std::lround(r.advance * 40 * size / 4000));
    r.count = 0;
  }
  return out;
}

TEST(GlyphRuns, LigatureIsRecordedAndTextSurvivesTheSave) {
  const std::string data = ReadFile(kDejaVuSans);
  if (data.empty()) GTEST_SKIP() << "no test font installed";
  RefCountedPtr<SDF::SDFDoc> doc(new SDF::SDFDoc());
  Font font = Fnt::CreateCIDTrueTypeFont(*doc, reinterpret_cast<const Byte*>(data.data()), data.size(), true, true,
                                         Fnt::e_GlyphIndex);
  const UString text = UString::FromUtf8StdString("office fine");
  RefCountedPtr<iShapedText> shaped = font.GetShapedText(text);
  ASSERT_EQ(shaped->GetStatus(), 0);
  const std::vector<FontSupport::ShapedGlyph> records = RunRecords(*shaped, 24);
  Int32 ligature = -1;
  // The last match wins, and the text depends on it. If office is shaped with one ffi glyph, its
  // second f is a -1 record followed by i and sets ligature to -1; the fi of fine then puts in the
  // real glyph.
  for (size_t i = 0; i + 1 < records.size(); ++i)
    if (records[i].unicode == 'f' && records[i + 1].glyph == -1 && records[i + 1].unicode == 'i')
      ligature = records[i].glyph;
  ASSERT_NE(ligature, -1) << "the font has no fi ligature";

  // The writer fills this dictionary while the run is written; it then goes to the page together
  // with the content.
  auto* res = new SDF::Dict();
  Fnt::TextContentWriter writer(res);
  ElementBuilder builder;
  Fnt::GlyphRunState state;
  state.font = font;
  state.size = state.cross_size = 24;
  state.matrix = Common::Matrix2D(24, 0, 0, 24, 72, 700);
  state.builder = &builder;
  state.writer = &writer;
  Fnt::WriteGlyphRun(state, records);
  // One glyph for several characters needs no marked content here: its text comes from the font's
  // own mapping or from __toUnicodeSup.
  EXPECT_EQ(writer.GetContent().find("BDC"), std::string::npos);

  // A ligature glyph that the font cannot map is recorded with its text;
  // one the font maps already (DejaVu maps its fi glyph to U+FB01) is not.
  SDF::Obj* sup = font.GetSDFObj()->Resolve()->FindObj("__toUnicodeSup");
  char key[8];
  // Keys are the glyph id in at least four upper-case hex digits, so glyph 5038 is looked up as
  // 13AE.
  std::snprintf(key, sizeof key, "%04X", ligature);
  SDF::Obj* fi = sup ? sup->FindObj(key) : nullptr;
  if (fi) EXPECT_EQ(fi->GetAsPDFText(), "fi");
  Unicode units[4];
  Int32 count = 0;
  // Either source will do, but one of them has to supply text for the ligature, or it would be
  // lost on extraction.
  EXPECT_TRUE(fi || font.MapToUnicode(static_cast<UInt32>(ligature), units, 4, count, true));
  if (sup) {
    for (auto it = sup->DictBegin(); it != sup->DictEnd(); ++it)
      EXPECT_STREQ(it->first->GetName(), key);  // glyphs the font maps record nothing
  }

  fonttest::AddPage(*doc, res, writer.GetContent());
  testing_support::TempDir dir;
  const std::string path = dir.Path() + "/run.pdf";
  doc->SaveToPath(path, 0);
  if (Have("pdftotext")) {
    std::string extracted = RunTool("pdftotext '" + path + "' - 2>/dev/null");
    // The extractor may return a ligature as one character, such as U+FB01, or as its letters.
    // Both are brought to plain letters first. The search can restart from the front each time
    // because the replacement contains no ligature.
    for (const auto& [lig, plain] : {std::pair<std::string, std::string>{"\xEF\xAC\x83", "ffi"},
                                     {"\xEF\xAC\x81", "fi"}, {"\xEF\xAC\x80", "ff"}}) {
      for (auto at = extracted.find(lig); at != std::string::npos; at = extracted.find(lig))
        extracted.replace(at, lig.size(), plain);
    }
    EXPECT_NE(extracted.find("office fine"), std::string::npos) << extracted;
  }
}

TEST(GlyphRuns, MultiGlyphCharacterGetsActualTextAndRemaindersCarry) {
  SDF::SDFDoc doc;
  Font helv = Standard(doc, Font::e_helvetica);
  const double w = helv.GetWidth('A');  // 667 at size 10: 6.67 units, 266.8 in 1/40
  // A drawn by two glyphs (A, then a mark with code point 0), then B placed
  // half a unit of rounding away from its width.
  std::vector<FontSupport::ShapedGlyph> records = {
      {0, 0, 'A', 267, 'A', 0},
      {100, 0, '\'', 0, 0, 0},
      {267, 0, 'B', 267, 'B', 0},
  };
  auto* res = new SDF::Dict();
  Fnt::TextContentWriter writer(res);
  ElementBuilder builder;
  Fnt::GlyphRunState state;
  state.font = helv;
  state.size = state.cross_size = 10;
  state.builder = &builder;
  state.writer = &writer;
  // The mark's x of 100 is 2.5 units, or 250 thousandths at size 10. B sits at 267 / 40 = 6.675
  // against a pen at 6.67, a difference of half a thousandth of the size, less than one whole TJ
  // step.
  Fnt::WriteGlyphRun(state, records);
  const std::string& content = writer.GetContent();
  EXPECT_NE(content.find("/Span <</ActualText <41>>> BDC"), std::string::npos) << content;
  EXPECT_NE(content.find("EMC"), std::string::npos);
  // The span has to close before B's code, or B would be covered by the replacement text A and
  // vanish from extracted text.
  EXPECT_LT(content.find("EMC"), content.find("<42>"));
  // The mark after A: adjustment w - 100 * 2.5 = 667 - 250 = 417.
  EXPECT_NE(content.find("[" + std::to_string(static_cast<int>(w - 250)) + " <27>] TJ"), std::string::npos)
      << content;
  // No page took over the resources in this test, so they are freed here.
  delete res;
}

}  // namespace
}  // namespace PDF
}  // namespace zel
