/*
 * Tests the marks that text carries through content streams, how character runs are written as TJ
 * arrays, and how neighbouring texts are joined for export. Tags read from content gather on the
 * page as pending flags, counts and attributes, and the next text object takes the flags over;
 * such a flag on a text later keeps it from merging with the one before. Character records carry
 * both a code and a position, from which the TJ adjustments are worked out. The Markup fixture
 * rebuilds the engine record for each test, while Export keeps the present one and switches
 * invisible text off for its duration.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"
#include "qzd/QZBridge.h"
#include "global/VokError.h"
#include "qzd/QZFont.h"
#include "qzd/QZGlobal.h"
#include "qzd/QZMarkup.h"
#include "qzd/QZName.h"
#include "qzd/QZObj.h"
#include "qzd/QZTestDoc.h"
#include "qzd/QZText.h"
#include "qzd/QZTextEdit.h"
#include "qzd/QZVis.h"
#include "qzd/VokFont.h"

namespace zel {
namespace {

class Markup : public ::testing::Test {
 protected:
  void SetUp() override {
    qzdTerminate();
    ASSERT_EQ(qzdInit(), 0u);
    vokClearError();
  }
};

TEST_F(Markup, TagsSetFlagsAndCounts) {
  struct Case {
    std::vector<const char*> tags;
    UInt32 flags;
    UInt16 breaks, tabs;
    bool handled;
  };
  // Flags add up over a case's tags, but repeats are told by the counts: two Tab tags give the
  // single bit 0x20 and a count of 2, while LineBreak and ParaBreak give 0x88 together and both
  // count as breaks.
  const Case cases[] = {
      {{"Tab", "Tab"}, 0x20, 0, 2, true},
      {{"LineBreak", "ParaBreak"}, 0x88, 2, 0, true},
      {{"TabTrailers"}, 0x40, 0, 0, true},
      {{"LineWrap", "Space", "LineHyphen"}, 0x2410, 0, 0, true},
      {{"LTR"}, 0x4000, 0, 0, true},
      {{"RTL", "LC", "LineForceReflow"}, 0x38000, 0, 0, true},
      {{"TextAttribsEnd"}, 0, 0, 0, true},
      {{"Span"}, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    auto d = qztest::MakeDoc("");
    // Set by hand, as the tags leave the flags alone in a document without valid structure.
    d->doc->valid_structure = 1;
    QZPage* page = qzDocGetPage(d->doc, 0);
    ASSERT_NE(page, nullptr);
    bool handled = true;
    for (const char* t : c.tags) {
      SDF::Name tag(t);
      // The call stands before the && so that a later tag is parsed even when an earlier one was
      // not handled.
      handled = qzParseMarkupTag(page, &tag) && handled;
    }
    EXPECT_EQ(handled, c.handled) << c.tags[0];
    EXPECT_EQ(page->pending_text_flags, c.flags) << c.tags[0];
    EXPECT_EQ(page->break_count, c.breaks) << c.tags[0];
    EXPECT_EQ(page->tab_count, c.tabs) << c.tags[0];
    qzPageRelease(page);
  }
}

TEST_F(Markup, WithoutValidStructureTagsOnlyDropAttributes) {
  auto d = qztest::MakeDoc("");
  QZPage* page = qzDocGetPage(d->doc, 0);
  SDF::Dict attrs;
  // The page just points at this stack dictionary; dropping it below means clearing the pointer,
  // not freeing.
  page->text_attributes = &attrs;
  SDF::Name tag("LineBreak");
  EXPECT_TRUE(qzParseMarkupTag(page, &tag));
  EXPECT_EQ(page->pending_text_flags, 0u);
  EXPECT_EQ(page->text_attributes, nullptr);
  SDF::Number not_a_name(3);
  EXPECT_FALSE(qzParseMarkupTag(page, &not_a_name));
  EXPECT_FALSE(qzParseMarkupTag(page, nullptr));
  EXPECT_EQ(qzPageHasValidStructure(nullptr), 1);
  qzPageRelease(page);
}

TEST_F(Markup, PropertyTags) {
  auto d = qztest::MakeDoc("");
  QZPage* page = qzDocGetPage(d->doc, 0);
  struct Case {
    const char* tag;
    const char* key;
    double value;
    bool handled;
  };
  // SelvoTw and SelvoCID are handled when their own key is present, whereas SelvoFontSize counts
  // as handled even without its v.
  const Case cases[] = {
      {"SelvoTw", "Tw", 2.5, true},   {"SelvoTw", "Foo", 1, false}, {"SelvoCID", "CI", 7, true},
      {"SelvoCID", "X", 7, false},    {"SelvoFontSize", "v", 9.5, true}, {"SelvoFontSize", "w", 1, true},
      {"Other", "Tw", 1, false},
  };
  for (const Case& c : cases) {
    SDF::Name tag(c.tag);
    SDF::Dict props;
    props.Put(c.key, new SDF::Number(c.value));
    EXPECT_EQ(qzParseMarkupProperties(page, &tag, &props), c.handled) << c.tag << " " << c.key;
  }
  // Read after the whole loop, so this also shows that a wrong key writes nothing: the spacing of
  // 2.5 outlives Foo 1, and the font size of 9.5 outlives w 1.
  EXPECT_FLOAT_EQ(page->gstate.word_spacing, 2.5f);
  EXPECT_EQ(page->cid, 7);
  EXPECT_FLOAT_EQ(page->markup_font_size, 9.5f);

  // SelvoObject: text attributes become current; a dictionary without a
  // type is not handled.
  SDF::Name object("SelvoObject");
  SDF::Dict attrs;
  attrs.Put("Type", new SDF::Name("TextAttribs"));
  EXPECT_TRUE(qzParseMarkupProperties(page, &object, &attrs));
  // The attributes are the document's own copy: the content's dictionary
  // goes with its element.
  ASSERT_NE(page->text_attributes, nullptr);
  EXPECT_NE(page->text_attributes, &attrs);
  SDF::Obj* type = qzObjFindName(page->text_attributes, "Type");
  ASSERT_NE(type, nullptr);
  EXPECT_STREQ(type->GetName(), "TextAttribs");
  SDF::Dict untyped;
  EXPECT_FALSE(qzParseMarkupProperties(page, &object, &untyped));
  // Properties that are no dictionary are passed as handled, unlike the dictionary without a Type
  // above.
  SDF::Number number(1);
  EXPECT_TRUE(qzParseMarkupProperties(page, &object, &number));
  qzPageRelease(page);
}

TEST_F(Markup, ReadingRestoresMarksOnTheNextText) {
  auto d = qztest::MakeDoc(
      "/LineBreak MP /ParaBreak MP BT /F1 12 Tf 10 10 Td (Hi) Tj ET "
      "/SelvoTw << /Foo 1 >> DP /RTL MP BT /F1 12 Tf 10 50 Td (Y) Tj ET");
  d->doc->valid_structure = 1;
  QZPage* page = qzDocGetPage(d->doc, 0);
  ASSERT_EQ(qzPageAnalyse(page), 0u);
  std::vector<QZVis*> texts;
  for (QZVis* v : qztest::Objects(page))
    if (v->kind == kQZVisText) texts.push_back(v);
  ASSERT_EQ(texts.size(), 2u);
  // The first text takes both pending break flags and uses them up, so the second, read after the
  // RTL tag, must not show them again.
  EXPECT_EQ(texts[0]->flags & 0x88u, 0x88u);
  EXPECT_EQ(texts[1]->flags & 0x88u, 0u);
  // A text marked right-to-left is read as such; its one glyph gives the
  // single-glyph copy of its characters.
  EXPECT_EQ(texts[0]->rtl, 0);
  EXPECT_EQ(texts[1]->rtl, 1);
  EXPECT_EQ(qzTextSingleGlyphChars(texts[0], nullptr), nullptr);
  // Starts at 9 so that the 0 expected below must have been written by the call.
  Byte flag = 9;
  QZChars* single = qzTextSingleGlyphChars(texts[1], &flag);
  ASSERT_NE(single, nullptr);
  EXPECT_EQ(single->chars[0].value, 'Y');
  UInt32 glyph = 0;
  qzVokFontGlyphIndex(texts[1]->font, 'Y', &glyph);
  EXPECT_EQ(qzTextGetGlyphs(texts[1])->glyph, glyph);  // looked up for right-to-left text only
  EXPECT_EQ(single->chars[0].raw, glyph);
  EXPECT_EQ(flag, 0);
  qzCharsFree(single);
  qzPageRelease(page);
}

// Builds a run off any pool, so the caller frees it with qzCharsFree. Codes go into value and raw
// alike, and each character ends width after its start; y stays 0.
QZChars* MakeRun(const std::vector<std::pair<UInt16, float>>& codes_and_starts, float width) {
  QZChars* c = qzCharsCreate(nullptr, codes_and_starts.size());
  for (size_t i = 0; i < codes_and_starts.size(); ++i) {
    QZCharRecord& r = c->chars[i];
    r = QZCharRecord{};
    r.value = r.raw = codes_and_starts[i].first;
    r.x0 = codes_and_starts[i].second;
    r.x1 = r.x0 + width;
  }
  return c;
}

// Prints strings as hex in parentheses, with a star when the string's flag is set, and numbers to
// four significant digits. The codes 41 and 42 before a gap of 0.3 give (4142) -0.3.
std::string Describe(QZArray* a) {
  std::string out;
  for (Int32 i = 0; i < qzArrayCount(a); ++i) {
    QZObj* v = qzArrayGet(a, i);
    if (qzObjKind(v) == kQZObjString) {
      QZSTRING* s = qzObjGetString(v);
      out += "(";
      for (UInt64 k = 0; k < qzStringLength(s); ++k) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", qzStringData(s)[k]);
        out += hex;
      }
      out += s->flag ? ")* " : ") ";
    } else {
      char num[32];
      std::snprintf(num, sizeof num, "%.4g ", qzObjGetReal(v));
      out += num;
    }
  }
  return out;
}

// An adjustment is the gap between one character's end and the next one's start, divided by the
// font size and negated. B ends at 10 and C starts at 13, so 3 / 10 is written as -0.3; an overlap
// of 1 gives 0.1; 0.05 / 10 is too small and the characters share a string. The big gap is 700000
// / 10 = 70000, which clamping splits into 32767 + 32767 + 4466. In the high-code case 1234 takes
// two bytes while 41 beside it still takes one.
TEST_F(Markup, TextArrays) {
  struct Case {
    const char* name;
    std::vector<std::pair<UInt16, float>> chars;
    bool clamp;
    const char* expected;
  };
  // Font size 10, each character 5 wide: an adjacent character follows
  // at +5.
  const Case cases[] = {
      {"one run", {{'A', 0}, {'B', 5}, {'C', 10}}, false, "(414243) "},
      {"gap of 0.3 sizes", {{'A', 0}, {'B', 5}, {'C', 13}}, false, "(4142) -0.3 (43) "},
      {"tiny gap joins", {{'A', 0}, {'B', 5.05f}}, false, "(4142) "},
      {"overlap", {{'A', 0}, {'B', 4}}, false, "(41) 0.1 (42) "},
      {"big gap unclamped", {{'A', 0}, {'B', 700005}}, false, "(41) -7e+04 (42) "},
      {"big gap clamped", {{'A', 0}, {'B', 700005}}, true, "(41) -3.277e+04 -3.277e+04 -4466 (42) "},
      {"high code", {{0x1234, 0}, {'A', 5}}, false, "(123441)* "},
  };
  auto d = qztest::MakeDoc("");
  VOKChain* pool = vokChainCreate(4096);
  QZGlobal* g = qzdGetGlobal();
  for (const Case& c : cases) {
    g->clamp_coordinates = c.clamp ? 1 : 0;
    // No font is set, so codes below 256 are written as single bytes.
    QZVis text{};
    text.kind = kQZVisText;
    text.font_size = 10;
    QZChars* chars = MakeRun(c.chars, 5);
    QZArray* a = qzTextToTJArray(nullptr, &text, pool, chars, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Describe(a), c.expected) << c.name;
    qzCharsFree(chars);
  }
  // Clamped pieces are exactly -32767, -32767 and the rest.
  g->clamp_coordinates = 1;
  QZVis text{};
  text.font_size = 1;
  QZChars* chars = MakeRun({{'A', 0}, {'B', 70001}}, 1);
  QZArray* a = qzTextToTJArray(nullptr, &text, pool, chars, nullptr);
  // One string, three pieces and one string. Describe would show -32767 as -3.277e+04, too coarse
  // to prove the limit, so the numbers are read directly.
  ASSERT_EQ(qzArrayCount(a), 5);
  EXPECT_FLOAT_EQ(qzObjGetReal(qzArrayGet(a, 1)), -32767.0f);
  EXPECT_FLOAT_EQ(qzObjGetReal(qzArrayGet(a, 2)), -32767.0f);
  EXPECT_NEAR(qzObjGetReal(qzArrayGet(a, 3)), -4466.0f, 0.01);
  qzCharsFree(chars);
  // Export's set-up does not rebuild the record, so the setting must not stay on.
  g->clamp_coordinates = 0;
  vokChainFree(pool, __FILE__, __LINE__);
}

TEST_F(Markup, IdentityEncodedCodesTakeTwoBytes) {
  auto d = qztest::MakeDoc("", qztest::kHelvetica,
                           {"<< /Type /Font /Subtype /Type0 /BaseFont /Tahoma /Encoding /Identity-H "
                            "/DescendantFonts [11 0 R] >>",
                            "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Tahoma /CIDSystemInfo << /Registry "
                            "(Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor << /Type "
                            "/FontDescriptor /FontName /Tahoma /Flags 32 >> >>"});
  PDF::VokFont font(d->pdf->GetSDFDoc().GetObj(10));
  VOKChain* pool = vokChainCreate(4096);
  QZVis text{};
  text.font = &font;
  text.font_size = 10;
  QZChars* chars = MakeRun({{0x41, 0}}, 5);
  // 0x41 would fit one byte, but Identity-H reads codes as pairs of bytes, so it is written as
  // 0041 and the string's flag is set.
  EXPECT_EQ(Describe(qzTextToTJArray(nullptr, &text, pool, chars, nullptr)), "(0041)* ");
  qzCharsFree(chars);
  vokChainFree(pool, __FILE__, __LINE__);
}

// Down a column the gaps are measured along y: a character whose start
// lies 0.3 sizes below where the one before ends is written after the
// adjustment 0.3, which moves a vertical font's pen down.
TEST_F(Markup, ColumnGapsAreMeasuredDownTheColumn) {
  auto d = qztest::MakeDoc("", qztest::kHelvetica,
                           {"<< /Type /Font /Subtype /Type0 /BaseFont /V /Encoding /Identity-V "
                            "/DescendantFonts [11 0 R] >>",
                            "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /V /CIDSystemInfo << /Registry "
                            "(Adobe) /Ordering (Identity) /Supplement 0 >> /DW 1000 /FontDescriptor << /Type "
                            "/FontDescriptor /FontName /V /Flags 4 >> >>"});
  PDF::VokFont font(d->pdf->GetSDFDoc().GetObj(10));
  // All x positions below are 0, so a font taken for horizontal would find no gap and the cases
  // would prove nothing.
  ASSERT_TRUE(font.IsVertical());
  VOKChain* pool = vokChainCreate(4096);
  QZVis text{};
  text.font = &font;
  text.font_size = 10;
  struct Case {
    const char* name;
    float b_start;  // where B starts; A runs from 0 down to -10
    const char* expected;
  };
  // A ends at -10. From there to -13 is 3 down, and 3 / 10 gives 0.3, positive where a horizontal
  // gap would be negative; a start at -9 overlaps by 1 and gives -0.1.
  for (const Case& c : {Case{"adjacent", -10, "(00410042)* "}, Case{"gap of 0.3 sizes", -13, "(0041)* 0.3 (0042)* "},
                        Case{"overlap", -9, "(0041)* -0.1 (0042)* "}}) {
    QZChars* chars = qzCharsCreate(nullptr, 2);
    chars->chars[0] = QZCharRecord{};
    chars->chars[0].value = chars->chars[0].raw = 0x41;
    chars->chars[0].y1 = -10;
    chars->chars[1] = QZCharRecord{};
    chars->chars[1].value = chars->chars[1].raw = 0x42;
    chars->chars[1].y0 = c.b_start;
    chars->chars[1].y1 = c.b_start - 10;
    EXPECT_EQ(Describe(qzTextToTJArray(nullptr, &text, pool, chars, nullptr)), c.expected) << c.name;
    qzCharsFree(chars);
  }
  vokChainFree(pool, __FILE__, __LINE__);
}

// A composite font whose Encoding is an embedded CMap: a code below 256
// takes the byte count of the CMap's code space, not one byte.
TEST_F(Markup, EmbeddedCMapCodesTakeTheirCodeSpaceWidth) {
  struct Case {
    const char* name;
    const char* ranges;
    UInt16 code;
    const char* expected;
  };
  // In the space 0000 to FFFF the code 0x46 has to be written as two bytes, giving 0046. In the
  // mixed space it lies within 00 to 80 and takes one byte. The string's flag stays clear in all
  // three cases, unlike with Identity-H.
  const Case cases[] = {
      {"two-byte space",
       "1 begincodespacerange <0000> <FFFF> endcodespacerange 1 begincidrange <0000> <00FF> 0 endcidrange", 0x46,
       "(0046) "},
      {"mixed, one-byte code",
       "2 begincodespacerange <00> <80> <8140> <9FFC> endcodespacerange 1 begincidrange <00> <80> 0 endcidrange",
       0x46, "(46) "},
      {"one-byte space", "1 begincodespacerange <00> <FF> endcodespacerange 1 begincidrange <00> <FF> 0 endcidrange",
       0x46, "(46) "},
  };
  for (const Case& c : cases) {
    testing_support::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    b.Object(10, "<< /Type /Font /Subtype /Type0 /BaseFont /Tahoma /Encoding 12 0 R /DescendantFonts [11 0 R] >>");
    b.Object(11, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Tahoma /CIDSystemInfo << /Registry (Adobe) "
                 "/Ordering (Identity) /Supplement 0 >> /FontDescriptor << /Type /FontDescriptor /FontName /Tahoma "
                 "/Flags 32 >> >>");
    b.Stream(12, "/Type /CMap /CMapName /Embedded",
             std::string("/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Embedded def ") +
                 c.ranges + " endcmap CMapName currentdict /CMap defineresource pop end end");
    const std::string bytes = b.FinishClassic("/Root 1 0 R");
    PDF::PDFDoc pdf(RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(bytes.data(), bytes.size())));
    PDF::VokFont font(pdf.GetSDFDoc().GetObj(10));
    VOKChain* pool = vokChainCreate(4096);
    QZVis text{};
    text.font = &font;
    text.font_size = 10;
    QZChars* chars = MakeRun({{c.code, 0}}, 5);
    EXPECT_EQ(Describe(qzTextToTJArray(nullptr, &text, pool, chars, nullptr)), c.expected) << c.name;
    qzCharsFree(chars);
    vokChainFree(pool, __FILE__, __LINE__);
  }
}

TEST_F(Markup, ExtGStateStacks) {
  SDF::Dict x, y;
  SDF::Obj* a[] = {&x, &y};
  SDF::Obj* b[] = {&x, &y};
  SDF::Obj* c[] = {&x, &x};
  struct Case {
    SDF::Obj* const* p;
    // Index of the top entry, not a count: with 1 both entries are compared, with 0 just the
    // first.
    Int32 tp;
    SDF::Obj* const* q;
    Int32 tq;
    Int32 differ;
  };
  // Entries are compared by address: x and y are both empty dictionaries, yet a and c differ at
  // index 1. Stacks of unequal depth differ even where the shared entries agree.
  const Case cases[] = {
      {nullptr, 0, nullptr, 0, 0}, {a, 1, nullptr, 1, 1}, {a, 1, b, 1, 0}, {a, 1, c, 1, 1}, {a, 0, c, 0, 0},
      {a, 1, b, 0, 1},
  };
  for (const Case& k : cases) EXPECT_EQ(qzExtGStatesDiffer(k.p, k.tp, k.q, k.tq), k.differ);
}

}  // namespace
}  // namespace zel

namespace zel {
namespace {

class Export : public ::testing::Test {
 protected:
  void SetUp() override {
    qzdInit();
    qzdGetGlobal()->show_invisible_text = 0;
    pool = vokChainCreate(1 << 16);
  }
  void TearDown() override {
    qzdGetGlobal()->show_invisible_text = 1;
    vokChainFree(pool, __FILE__, __LINE__);
  }
  // Lays s out from x with 6 per character and no space between, all memory from the pool. Two
  // characters at 10 end at 22, so a text starting at 22 on the same y follows without a gap.
  QZVis* Text(const char* s, float x, float y) {
    QZVis* t = qzVisCreateText(nullptr, pool, nullptr);
    const size_t n = std::strlen(s);
    t->chars = qzCharsCreate(pool, n);
    t->chars->count = n;
    for (size_t i = 0; i < n; ++i) {
      QZCharRecord& r = t->chars->chars[i];
      r = QZCharRecord{};
      r.value = r.raw = static_cast<UInt16>(s[i]);
      r.x0 = x + 6.0f * i;
      r.x1 = r.x0 + 6;
      r.y0 = r.y1 = y;
    }
    t->font_size = t->rendered_size = 12;
    t->matrix = {12, 0, 0, 12, x, y};
    t->quad = {{{x, y}, {x, y + 12}, {x + 6.0f * n, y + 12}, {x + 6.0f * n, y}}};
    return t;
  }
  VOKChain* pool = nullptr;
};

TEST_F(Export, NeighbouringTextsMerge) {
  QZVis* a = Text("Ab", 10, 100);
  QZVis* b = Text("cd", 22, 100);
  QZVis* c = Text("ef", 34, 99.5f);  // half a point lower
  a->next = b;
  b->next = c;
  QZChars* merged = nullptr;
  // Returns the first text that was not taken, or null when the list is used up. Here b starts at
  // 22, where a ends, and joins; c starts in line at 34 but sits at 99.5, so it ends the run.
  EXPECT_EQ(qzTextCombineForExport(a, &merged, pool), c);
  ASSERT_NE(merged, nullptr);
  std::string text;
  for (UInt64 i = 0; i < merged->count; ++i) text += static_cast<char>(merged->chars[i].value);
  EXPECT_EQ(text, "Abcd");
  // While the engine shows invisible text (its setting from the start),
  // nothing is merged.
  qzdGetGlobal()->show_invisible_text = 1;
  // Returning b means that not even the first neighbour was taken; the output may be null when the
  // merged characters are not wanted.
  EXPECT_EQ(qzTextCombineForExport(a, nullptr, pool), b);
  qzdGetGlobal()->show_invisible_text = 0;

  // Another colour, or a placeholder first, ends the run; placeholders in
  // merged text are removed.
  struct Case {
    const char* name;
    void (*change)(QZVis*);
    bool merges;
  };
  // Each change touches the second text alone, so its name tells the one property that keeps the
  // pair apart. The markup font size is compared without tolerance: an offset of 1e-4 is enough.
  const Case cases[] = {
      {"same", [](QZVis*) {}, true},
      {"colour", [](QZVis* t) { t->fill.components[0] = 0.5f; }, false},
      {"render mode", [](QZVis* t) { t->render_mode = 1; }, false},
      {"flags", [](QZVis* t) { t->flags = kQZTextLineBreak; }, false},
      {"placeholder first", [](QZVis* t) { t->chars->chars[0].raw = 0xE501; }, false},
      {"unicode", [](QZVis* t) { t->flags |= 0x200; }, false},
      {"size", [](QZVis* t) { t->rendered_size = 13; }, false},
      {"CID value", [](QZVis* t) { t->cid = 2; }, false},
      {"markup font size", [](QZVis* t) { t->markup_font_size = 9; }, false},
      {"markup font size a little off", [](QZVis* t) { t->markup_font_size = 1e-4f; }, false},
      {"mark byte", [](QZVis* t) { t->mark_byte = 1; }, false},
      {"optional content", [](QZVis* t) {
         static SDF::Dict oc;
         t->oc = &oc;
       }, false},
      {"decoration", [](QZVis* t) {
         static QZDecoration underline{};
         underline.blocks[0].enabled = 1;
         t->decoration = &underline;
       }, false},
  };
  for (const Case& k : cases) {
    QZVis* x = Text("gh", 10, 50);
    QZVis* y = Text("ij", 22, 50);
    x->next = y;
    k.change(y);
    EXPECT_EQ(qzTextCombineForExport(x, nullptr, pool) == nullptr, k.merges) << k.name;
  }
  // Optional content in two dictionaries with the same entries merges.
  {
    SDF::Dict oc_a, oc_b;
    oc_a.Put("Type", new SDF::Name("OCG"));
    oc_b.Put("Type", new SDF::Name("OCG"));
    QZVis* x = Text("no", 10, 60);
    QZVis* y = Text("pq", 22, 60);
    x->next = y;
    // Two dictionaries at different addresses, so merging here proves that the entries are
    // compared; the Name added below then sets them apart.
    x->oc = &oc_a, y->oc = &oc_b;
    EXPECT_EQ(qzTextCombineForExport(x, nullptr, pool), nullptr);  // nothing left unmerged
    oc_b.Put("Name", new SDF::Name("Other"));
    EXPECT_EQ(qzTextCombineForExport(x, nullptr, pool), y);
  }
  QZVis* x = Text("k", 10, 20);
  QZVis* y = Text("lm", 16, 20);
  // A placeholder later in the text is dropped instead of ending the run: k, l and m less the
  // overwritten m leave 2.
  y->chars->chars[1].raw = 0xE501;
  x->next = y;
  QZChars* out = nullptr;
  qzTextCombineForExport(x, &out, pool);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->count, 2u);
}

// A space the font cannot show joins only with company, unless the
// document keeps such characters; a split marker is passed over.
TEST_F(Export, UnavailableSpacesAndSplitMarkers) {
  auto d = qztest::MakeDoc("");
  ASSERT_NE(d->doc, nullptr);
  PDF::VokFont* lacking = qzDocGetEditFont(d->doc);  // shows no character
  ASSERT_NE(lacking, nullptr);
  struct Case {
    const char* name;
    UInt16 value, raw;
    size_t count;
    Int32 keep;
    bool merges;
  };
  // The letter x is just as absent from the font yet joins alone, so the rule concerns spaces and
  // not missing characters in general. A raw code of 0xA0 blocks the merge even when the value is
  // plain 0x20.
  const Case cases[] = {
      {"lone no-break space", 0xA0, 0xA0, 1, 0, false},
      {"lone no-break space, kept", 0xA0, 0xA0, 1, 1, true},
      {"no-break space with company", 0xA0, 0xA0, 2, 0, true},
      {"space from code A0", 0x20, 0xA0, 1, 0, false},
      {"plain lacking letter", 'x', 'x', 1, 0, true},
  };
  for (const Case& k : cases) {
    d->doc->keep_unavailable_chars = k.keep;
    QZVis* x = Text("ab", 10, 50);
    QZVis* y = Text(k.count == 1 ? "?" : "??", 22, 50);
    y->chars->chars[0].value = k.value;
    y->chars->chars[0].raw = k.raw;
    x->font = y->font = lacking;
    x->next = y;
    EXPECT_EQ(qzTextCombineForExport(d->doc, x, nullptr, pool) == nullptr, k.merges) << k.name;
  }
  d->doc->keep_unavailable_chars = 0;

  QZVis* x = Text("ab", 10, 70);
  QZVis* split = Text("s", 22, 70);
  QZVis* y = Text("cd", 28, 70);
  // The marker spans 22 to 28, exactly between ab and cd, so no gap stands in the way of the
  // merge.
  qzCharMarkSplit(&split->chars->chars[0]);
  x->next = split;
  split->next = y;
  QZChars* out = nullptr;
  EXPECT_EQ(qzTextCombineForExport(d->doc, x, &out, pool), nullptr);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->count, 4u);  // the marker's characters are not taken
  // A split marker that fails the first tests ends the run.
  split->flags = kQZTextTab;
  EXPECT_EQ(qzTextCombineForExport(d->doc, x, nullptr, pool), split);
}

// The gap measures along x and along y, in font sizes through the matrix.
TEST_F(Export, GapMeasures) {
  QZVis* t = Text("ab", 0, 0);
  t->char_spacing = 1.2f;
  QZCharRecord before{}, at{};
  before.x1 = 10, before.y1 = 20;
  at.x0 = 13.6f, at.y0 = 26;
  // Gaps are differences, so the shift of 7 and 9 drops out: x gives (13.6 - 10) * 2 / 12 = 0.6
  // and y gives (26 - 20) * 0.5 / 12 = 0.25, or 0.5 without a matrix. The spacing comes back as
  // 1.2 / 12 = 0.1, unscaled.
  const QZMatrix scale = {2, 0, 0, 0.5f, 7, 9};
  float spacing = 0;
  EXPECT_NEAR(qzTextGapHorizontal(t, &before, &at, &spacing, &scale), 2 * 3.6f / 12, 1e-5);
  EXPECT_NEAR(spacing, 0.1f, 1e-6);
  EXPECT_NEAR(qzTextGapVertical(t, &before, &at, &spacing, &scale), 0.5f * 6 / 12, 1e-5);
  EXPECT_NEAR(qzTextGapVertical(t, &before, &at, nullptr, nullptr), 6.0f / 12, 1e-5);
  EXPECT_EQ(qzTextGapVertical(t, nullptr, &at, nullptr, nullptr), 0);
}

TEST_F(Export, ModifiedRanges) {
  QZVis* form = qzVisCreate(pool, kQZVisGroup, nullptr);
  form->subkind = kQZGroupForm;
  QZVis* p1 = qzVisCreate(pool, kQZVisPath, nullptr);
  QZVis* p2 = qzVisCreate(pool, kQZVisPath, nullptr);
  qzGroupPrependChild(form, p2);
  qzGroupPrependChild(form, p1);
  // The range starts at the form, goes down into its children and takes in its last object p2, as
  // the later checks show.
  EXPECT_FALSE(qzVisRangeIsModified(form, p2));
  p2->modified = 1;
  p2->selected = 1;  // selected objects are passed over
  EXPECT_FALSE(qzVisRangeIsModified(form, p2));
  p2->selected = 0;
  EXPECT_TRUE(qzVisRangeIsModified(form, p2));
  EXPECT_EQ(form->modified, 1);  // marked for the next test
  p2->modified = 0;
  // p2 is unmodified again, but the mark that the previous call set on the form stays and answers
  // for it.
  EXPECT_TRUE(qzVisRangeIsModified(form, p2));
}

}  // namespace
}  // namespace zel
