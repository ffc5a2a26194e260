#include <gtest/gtest.h>

#include <chrono>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "global/VokError.h"
#include "qzd/QZBridge.h"
#include "qzd/QZColour.h"
#include "qzd/QZFont.h"
#include "qzd/QZGlobal.h"
#include "qzd/QZPage.h"
#include "qzd/QZStyle.h"
#include "qzd/QZTestDoc.h"
#include "qzd/QZTextEdit.h"
#include "qzd/QZTextColour.h"
#include "qzd/QZTextLine.h"
#include "qzd/QZVis.h"
#include "qzd/VokFont.h"

namespace zel {
namespace {

// Lines of a hand-made galley over a one-page engine document: ordinary
// characters (no font unless given) and structural ones in the document's
// edit-control font. In the line texts '|' stands for a paragraph end
// (1), '/' for a line feed (10) and '~' for a carriage return (13).
class Paragraphs : public ::testing::Test {
 protected:
  void SetUp() override {
    qzdInit();
    d = qztest::MakeDoc("BT /F1 12 Tf 10 100 Td (Hi) Tj ET");
    page = qzDocGetPage(d->doc, 0);
    ASSERT_EQ(qzPageAnalyse(page), 0u);
    for (QZVis* v : qztest::Objects(page))
      if (v->kind == kQZVisText) helvetica = v->font;
    galley = qzVisCreate(page->object_pool, kQZVisGroup, nullptr);
    galley->subkind = kQZGroupGalley;
    qzPageAppendVis(page, galley);
  }
  // The page's release commits the galleys' lines, which still hold their
  // buffers then.
  void TearDown() override {
    qzPageRelease(page);
    for (QZTextLine* l : lines) vokBufferFree(l->char_buffer);
  }

  QZVis* Char(UInt16 code, float x, float y, float size, PDF::VokFont* font = nullptr) {
    QZVis* v = qzVisCreate(page->object_pool, kQZVisText, nullptr);
    v->chars = qzCharsCreate(page->object_pool, 1);
    v->chars->count = 1;
    std::memset(&v->chars->chars[0], 0, sizeof(QZCharRecord));
    v->chars->chars[0].value = v->chars->chars[0].raw = code;
    v->font = font;
    v->font_size = v->rendered_size = size;
    v->horizontal_scaling = 100;
    v->quad = {{{x, y}, {x, y + size}, {x + size / 2, y + size}, {x + size / 2, y}}};
    return v;
  }
  QZTextLine* Line(const std::string& text, float y, float size = 10, PDF::VokFont* font = nullptr,
                   QZVis* in = nullptr) {
    auto* l = new QZTextLine{};
    owned.emplace_back(l);
    lines.push_back(l);
    l->page = page;
    l->galley = in ? in : galley;
    l->start_y = y;  // where a galley builder puts the line's start
    l->char_buffer = vokBufferCreate();
    for (size_t i = 0; i < text.size(); ++i) {
      UInt16 code = static_cast<unsigned char>(text[i]);
      PDF::VokFont* f = font;
      if (text[i] == '|' || text[i] == '/' || text[i] == '~') {
        code = text[i] == '|' ? 1 : (text[i] == '/' ? 10 : 13);
        f = qzDocGetEditFont(d->doc);
      }
      QZVis* c = Char(code, 5.0f * i, y, size, f);
      qzPageAppendVis(page, c);
      vokBufferAppend(l->char_buffer, &c, sizeof c);
    }
    l->count = static_cast<Int32>(text.size());
    l->chars = reinterpret_cast<QZVis**>(vokBufferData(l->char_buffer));
    if (!lines.empty() && lines.size() > 1) qzTLLink(lines[lines.size() - 2], l);
    if (!l->galley->first_line) l->galley->first_line = l;
    return l;
  }
  SDF::Obj* ParaStyle(float size) { return qzStyleFindOrCreatePara(d->doc, nullptr, helvetica, size); }
  static UInt16 Code(const QZVis* c) { return c->chars->chars[0].value; }

  std::unique_ptr<qztest::EngineDoc> d;
  QZPage* page = nullptr;
  PDF::VokFont* helvetica = nullptr;
  QZVis* galley = nullptr;
  std::vector<QZTextLine*> lines;
  std::vector<std::unique_ptr<QZTextLine>> owned;
};

TEST_F(Paragraphs, EndsStartsAndNextParagraphs) {
  QZTextLine* a = Line("ab", 100);
  QZTextLine* b = Line("cd|/", 88);  // a run of 1 and 10: the 1 is the end
  QZTextLine* c = Line("", 76);
  QZTextLine* e = Line("ef/", 64);
  SDF::Obj* s1 = ParaStyle(10);
  SDF::Obj* s2 = ParaStyle(14);
  b->chars[2]->props = s1;
  e->chars[2]->props = s2;
  QZVis* end = nullptr;
  EXPECT_EQ(qzTLParagraphEnd(a, &end), s1);
  EXPECT_EQ(end, b->chars[2]);
  EXPECT_EQ(qzTLParagraphEnd(c, &end), s2);
  EXPECT_EQ(end, e->chars[2]);
  EXPECT_EQ(qzTLParagraphStart(b), a);
  EXPECT_EQ(qzTLParagraphStart(c), e);  // the first non-empty line
  EXPECT_EQ(qzTLNextParagraph(a), e);
  EXPECT_EQ(qzTLNextParagraph(e), nullptr);
  EXPECT_TRUE(qzTLEndsWithLineFeed(e));
  EXPECT_FALSE(qzTLEndsWithLineFeed(a));
  // A paragraph end without a dictionary style gives no style.
  b->chars[2]->props = nullptr;
  EXPECT_EQ(qzTLParagraphEnd(a, &end), nullptr);
  EXPECT_EQ(end, b->chars[2]);
}

TEST_F(Paragraphs, ParagraphValues) {
  QZTextLine* a = Line("ab", 100);
  QZTextLine* b = Line("c|", 88);
  QZTextLine* n = Line("de|", 76);
  SDF::Obj* base = ParaStyle(10);
  b->chars[1]->props = base;
  n->chars[2]->props = ParaStyle(11);
  EXPECT_FLOAT_EQ(qzTLParagraphFloat(a, "FontSizeRatio"), 10.0f);
  EXPECT_FLOAT_EQ(qzTLParagraphFloat(a, "Missing"), 0.0f);

  ASSERT_EQ(qzTLSetParagraphFloat(a, "SpaceBefore", 1.23456f), 0u);
  // The style had no parent: a derived one now ends the paragraph.
  SDF::Obj* derived = static_cast<SDF::Obj*>(b->chars[1]->props);
  ASSERT_NE(derived, base);
  EXPECT_TRUE(qzStyleHasParent(derived));
  EXPECT_FLOAT_EQ(qzTLParagraphFloat(a, "SpaceBefore"), 1.235f);
  EXPECT_EQ(qzObjFind(base, "SpaceBefore"), nullptr);
  EXPECT_TRUE(a->dirty);
  EXPECT_TRUE(n->dirty);

  // The same value again changes nothing; EditCount marks no line.
  a->dirty = n->dirty = 0;
  ASSERT_EQ(qzTLSetParagraphFloat(a, "SpaceBefore", 1.2351f), 0u);
  EXPECT_FALSE(a->dirty);
  ASSERT_EQ(qzTLSetParagraphFloat(a, "EditCount", 4), 0u);
  EXPECT_FALSE(a->dirty);
  EXPECT_FLOAT_EQ(qzTLParagraphFloat(b, "EditCount"), 4.0f);
  ASSERT_EQ(qzTLSetParagraphName(a, "Align", "Center"), 0u);
  SDF::Obj* align = qzStyleGetValue(static_cast<SDF::Obj*>(b->chars[1]->props), "Align");
  ASSERT_TRUE(align && align->IsName());
  EXPECT_STREQ(align->GetName(), "Center");
  EXPECT_EQ(b->chars[1]->props, derived);  // derived once

  // Colours: Fill from the style, a gray without; no Stroke: no components.
  QZColour fill, stroke;
  qzTLParagraphColours(n, &fill, &stroke);
  EXPECT_EQ(fill.count, 1);
  EXPECT_EQ(fill.components[0], 0.0f);
  EXPECT_EQ(stroke.count, 0);
  SDF::Obj* rgb = qzObjPutNewArray(static_cast<SDF::Obj*>(n->chars[2]->props), "Fill");
  for (double v : {1.0, 0.5, 0.0}) rgb->PushBack(new SDF::Number(v));
  qzTLParagraphColours(n, &fill, &stroke);
  EXPECT_EQ(fill.count, 3);
  EXPECT_FLOAT_EQ(fill.components[1], 0.5f);

  // Without a paragraph end: error 19.
  QZTextLine* loose = Line("zz", 40);
  n->next = nullptr;
  loose->prev = nullptr;
  vokClearError();
  EXPECT_EQ(qzTLSetParagraphFloat(loose, "SpaceBefore", 2), 19u);
}

TEST_F(Paragraphs, SettingAParagraphStyleGivesTheParagraphAnEnd) {
  QZTextLine* a = Line("ab", 100);
  QZTextLine* b = Line("cd", 88);
  SDF::Obj* style = ParaStyle(10);
  qzObjPutReal(style, "Leading", 0);
  ASSERT_EQ(qzTLSetParagraphStyle(b, style), 0u);
  ASSERT_EQ(b->count, 3);
  QZVis* end = nullptr;
  EXPECT_EQ(qzTLParagraphEnd(a, &end), style);
  EXPECT_EQ(end, b->chars[2]);
  EXPECT_TRUE(qzFontIsEditFont(end->font));
  EXPECT_EQ(Code(end), 10);  // the chain's last character is a line feed
  EXPECT_TRUE(b->changed && b->dirty);
}

TEST_F(Paragraphs, FontAndAttributeSourceAtAPosition) {
  QZTextLine* a = Line("ab", 100, 10, helvetica);
  QZTextLine* b = Line("|", 88);
  QZTextLine* c = Line("", 76);
  SDF::Obj* style = ParaStyle(9);
  b->chars[0]->props = style;
  (void)c;
  struct Case {
    QZTextLine* line;
    Int32 index;
    PDF::VokFont* font;
    float size;
  };
  const Case cases[] = {
      {a, 2, helvetica, 10},  // after an ordinary character: its font
      {a, 0, helvetica, 9},   // no earlier position: the paragraph style's
      {c, 0, helvetica, 9},   // after a paragraph end: its style's
      {a, -1, nullptr, 0},
  };
  for (const Case& k : cases) {
    float size = -1;
    EXPECT_EQ(qzTLFontAt(k.line, k.index, nullptr, &size), k.font) << k.index;
    EXPECT_FLOAT_EQ(size, k.size) << k.index;
  }

  QZTextLine* s = Line("xy z/w", 60);
  s->chars[1]->flags |= 0x800;  // skipped
  QZVis* out = nullptr;
  struct Source {
    Int32 index;
    QZVis* result;
  };
  const Source sources[] = {
      {1, s->chars[0]},  // backward over nothing skipped: 'x'
      {2, s->chars[0]},  // 'y' is skipped
      {4, s->chars[3]},  // a line feed ends the look forward: 'z' before it
      {6, s->chars[5]},
  };
  for (const Source& k : sources) EXPECT_EQ(qzTLAttributeSourceAt(s, k.index, &out), k.result) << k.index;
  // A tab before the position is the source at once.
  QZTextLine* t = Line("a\tb", 48);
  EXPECT_EQ(qzTLAttributeSourceAt(t, 2, &out), t->chars[1]);
}

TEST_F(Paragraphs, Bounds) {
  QZTextLine* empty = Line("", 0);
  empty->baseline_y = 100;
  empty->empty_x = 20;
  qzTLUpdateBounds(empty);
  EXPECT_FLOAT_EQ(empty->line_size, 12);
  EXPECT_NEAR(empty->rect.bottom, 97.6, 5e-4);
  EXPECT_NEAR(empty->rect.top, 112.0, 5e-4);
  EXPECT_NEAR(empty->rect.left, 20, 5e-4);

  QZTextLine* l = Line("ab  ", 50);
  qzTLUpdateBounds(l);
  // Visible characters a and b (x 0 to 10), extended down by a tenth.
  EXPECT_NEAR(l->rect.left, 0, 5e-4);
  EXPECT_NEAR(l->rect.right, 10, 5e-4);
  EXPECT_NEAR(l->rect.bottom, 49, 5e-4);
  EXPECT_NEAR(l->rect.top, 60, 5e-4);
  EXPECT_NEAR(l->full_rect.right, 20, 5e-4);  // with the trailing spaces
  EXPECT_NEAR(l->ink_bounds.right, 20, 5e-4);
  EXPECT_TRUE(l->chars[3]->flags & 1u);
  EXPECT_FALSE(l->chars[0]->flags & 1u);
}

TEST_F(Paragraphs, LeadingToTheNextLine) {
  QZTextLine* a = Line("ab/", 100);
  QZTextLine* b = Line("cd", 88, 10, helvetica);
  QZTextLine* c = Line("ef", 76, 10, helvetica);
  const char* mode = "x";
  EXPECT_EQ(qzTLLeadingTo(a, b, &mode), 0.0f);
  EXPECT_NEAR(qzTLLeadingTo(b, c, &mode), 1.2f, 5e-4);
  EXPECT_STREQ(mode, "Auto");
  // A copy-fitted galley leads Auto 1.2 whatever the gap; the gap counts
  // once the style asks for no fitting.
  for (Int32 i = 0; i < c->count; ++i) c->chars[i]->quad.p[0].y = 40;
  qzTLUpdateBounds(b);
  galley->first_line = a;
  galley->galley_number = 3;
  SDF::Dict fitted;
  fitted.Put("DoShrink", new SDF::Number(1));
  galley->props = &fitted;
  EXPECT_NEAR(qzTLLeadingTo(b, c, &mode), 1.2f, 5e-4);
  EXPECT_STREQ(mode, "Auto");
  fitted.Put("DoShrink", new SDF::Number(0));
  EXPECT_EQ(qzGalleyCopyFitMode(galley), 0);
  EXPECT_NEAR(qzTLLeadingTo(b, c, &mode), 4.8f, 5e-4);
  galley->props = nullptr;
  galley->first_line = nullptr;
}

TEST_F(Paragraphs, PositionsAndRangeEnds) {
  QZTextLine* a = Line("abcde", 100);
  QZTextLine* e = Line("", 88);
  QZTextLine* b = Line("fgh", 76);
  struct Norm {
    QZTextLine* line;
    Int32 index;
    QZTextLine* to;
    Int32 to_index;
  };
  const Norm norms[] = {{a, 9, a, 5}, {a, 2, a, 2}, {e, 0, b, 0}};
  for (const Norm& k : norms) {
    Int32 i = k.index;
    EXPECT_EQ(qzTLNormalizePosition(k.line, &i), k.to);
    EXPECT_EQ(i, k.to_index);
  }
  Int32 at = -1;
  EXPECT_EQ(qzTLFindChar(a, b->chars[1], &at), b);
  EXPECT_EQ(at, 1);
  QZVis* stranger = Char('z', 0, 0, 10);
  EXPECT_EQ(qzTLFindChar(a, stranger, &at), nullptr);
  EXPECT_EQ(at, 0);

  QZTextLine* l = nullptr;
  Int32 i = -1;
  QZRange found{a, a->chars[1], b->chars[0], 0};
  qzRangeEnd(&found, &l, &i);
  EXPECT_EQ(l, b);
  EXPECT_EQ(i, 1);
  // An end that cannot be found: `count` characters from the start.
  QZRange counted{a, a->chars[3], stranger, 4};
  qzRangeEnd(&counted, &l, &i);
  EXPECT_EQ(l, b);
  EXPECT_EQ(i, 2);

  // Next visible position over skipped characters.
  b->chars[0]->flags |= 0x800;
  EXPECT_EQ(qzTLNextVisible(&l, &i, a, 4), 1);
  EXPECT_EQ(l, b);
  EXPECT_EQ(i, 1);
  // A slot left empty by a failed commit is stepped over as well.
  QZVis* kept = b->chars[1];
  b->chars[1] = nullptr;
  EXPECT_EQ(qzTLNextVisible(&l, &i, a, 4), 1);
  EXPECT_EQ(l, b);
  EXPECT_EQ(i, 2);
  b->chars[1] = kept;
}

TEST_F(Paragraphs, MarksAndCommit) {
  QZTextLine* a = Line("ab|", 100);
  QZTextLine* b = Line("c", 88);
  a->chars[0]->render_mode = 0x10;
  a->chars[0]->char_spacing = 2;
  qzTLSetCharFlags(b, 0, 0);
  EXPECT_FALSE(b->dirty);
  qzTLSetCharFlags(b, 0, 0x10);
  EXPECT_TRUE(b->dirty);

  // A character made outside the page's pool (say by the undo store) is
  // copied into it and takes the old one's place.
  QZVis* heap = new QZVis{};
  *heap = *b->chars[0];
  QZChars* chars = qzCharsCreate(nullptr, 1);
  chars->count = 1;
  chars->chars[0] = b->chars[0]->chars->chars[0];
  heap->chars = chars;
  QZVis* old = b->chars[0];
  qzPageInsertVisAfter(page, old, heap);
  qzPageRemoveVisEx(page, old, false);
  b->chars[0] = heap;
  b->changed = 1;

  ASSERT_EQ(qzTLCommit(a), 0u);
  QZVis* copy = b->chars[0];
  ASSERT_NE(copy, heap);
  EXPECT_TRUE(vokChainIsLive(page->object_pool, copy));
  EXPECT_EQ(Code(copy), 'c');
  EXPECT_EQ(a->chars[2]->next, copy);  // linked where the old one stood
  EXPECT_EQ(heap->next, nullptr);
  EXPECT_EQ(page->edit_count, 1u);
  // Marks reset: structural characters invisible, the 0x10 mark gone,
  // extra spacing cleared.
  EXPECT_EQ(a->chars[2]->render_mode & 0x0F, 3);
  EXPECT_EQ(a->chars[0]->render_mode, 0);
  EXPECT_EQ(copy->render_mode, 0);
  EXPECT_EQ(a->chars[0]->char_spacing, 0.0f);
  qzCharsFree(chars);
  delete heap;

  qzTLFreeChars(b);
  EXPECT_EQ(a->count, 0);
  EXPECT_EQ(b->chars, nullptr);
  lines.clear();  // buffers freed
}

TEST_F(Paragraphs, GalleyLinesAndCounters) {
  QZTextLine* a = Line("ab", 100);
  QZTextLine* b = Line("cd", 88);
  QZTextLine* c = Line("", 76);
  EXPECT_EQ(qzGalleyLastLine(galley), c);
  EXPECT_EQ(qzGalleyLastNonEmptyLine(galley), b);
  QZVis* other = qzVisCreate(page->object_pool, kQZVisGroup, nullptr);
  other->subkind = kQZGroupGalley;
  c->galley = other;
  EXPECT_EQ(qzGalleyLastLine(galley), b);
  qzTLCutAtGalleys(b);
  EXPECT_EQ(b->next, nullptr);
  EXPECT_EQ(c->prev, nullptr);
  EXPECT_EQ(a->next, b);

  EXPECT_FALSE(qzGalleyIsLocked(galley));
  galley->locked = 1;
  EXPECT_TRUE(qzGalleyIsLocked(galley));
  page->edit_count = 0;
  qzGalleySetModified(galley, -1);
  EXPECT_EQ(qzGalleyGetModified(galley), 1);
  EXPECT_EQ(page->edit_count, 1u);
  EXPECT_TRUE(qzDocIsInteractive(d->doc));
}

TEST_F(Paragraphs, LineEndsAndTheDefaultLine) {
  struct Case {
    const char* text;
    Int32 code;
    std::vector<UInt16> codes;
  };
  const Case cases[] = {
      {"ab|", 10, {'a', 'b', 10}},     // the structural end takes the code
      {"ab~", 1, {'a', 'b', 1}},
      {"ab", 10, {'a', 'b', 10}},      // typed at the end
      {"ab/", 13, {'a', 'b', 13, 10}}, // before the trailing line end
  };
  float y = 100;
  for (const Case& k : cases) {
    QZTextLine* l = Line(k.text, y);
    l->prev = nullptr;
    if (lines.size() > 1) lines[lines.size() - 2]->next = nullptr;
    galley->first_line = l;
    ASSERT_EQ(qzTLSetEnd(l, k.code), 0u) << k.text;
    std::vector<UInt16> codes;
    for (Int32 i = 0; i < l->count; ++i) codes.push_back(Code(l->chars[i]));
    EXPECT_EQ(codes, k.codes) << k.text;
    EXPECT_TRUE(qzFontIsEditFont(l->chars[l->count - 1]->font)) << k.text;
    EXPECT_TRUE(l->changed) << k.text;
    y -= 12;
  }

  QZTextLine* empty = Line("", 20);
  empty->prev = nullptr;
  lines[lines.size() - 2]->next = nullptr;
  galley->first_line = empty;
  empty->start_x = 30;
  empty->start_y = 20;
  ASSERT_EQ(qzTLMakeDefaultLine(empty), 0u);
  ASSERT_EQ(empty->count, 1);
  QZVis* lf = empty->chars[0];
  EXPECT_EQ(Code(lf), 10);
  EXPECT_TRUE(qzFontIsEditFont(lf->font));
  EXPECT_FLOAT_EQ(lf->matrix.e, 30);
  EXPECT_FLOAT_EQ(lf->matrix.f, 20);
  EXPECT_EQ(lf->parent, galley);
  SDF::Obj* style = qzTLParagraphEnd(empty, nullptr);
  ASSERT_NE(style, nullptr);
  EXPECT_FLOAT_EQ(qzStyleGetFloat(style, "FontSizeRatio"), 12.0f);
  EXPECT_TRUE(empty->changed && empty->dirty);
  // Only an empty line is given one.
  EXPECT_EQ(qzTLMakeDefaultLine(empty), 0u);
  EXPECT_EQ(empty->count, 1);
}

TEST_F(Paragraphs, NewCharactersFromScratch) {
  SDF::Obj* style = ParaStyle(10);
  struct Case {
    Int32 code;
    PDF::VokFont* font;
    bool edit;
    bool styled;
  };
  const Case cases[] = {
      {'A', helvetica, false, false},
      {10, helvetica, true, true},   // structural: the edit-control font, a copy of the style
      {13, helvetica, true, false},
  };
  for (const Case& k : cases) {
    QZVis* c = qzTLNewChar(page, k.code, style, k.font, 14, 5, 6);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(qzFontIsEditFont(c->font) != 0, k.edit) << k.code;
    EXPECT_EQ(c->props != nullptr, k.styled) << k.code;
    if (k.styled) {
      EXPECT_NE(c->props, style);
    }
    EXPECT_FLOAT_EQ(c->font_size, 14);
    EXPECT_FLOAT_EQ(c->horizontal_scaling, 100);
    EXPECT_FLOAT_EQ(c->matrix.a, 14);
    EXPECT_FLOAT_EQ(c->quad.p[0].x, 5);
    EXPECT_EQ(c->first_index, -1);
  }
  EXPECT_EQ(qzFontCodeOrSelf(nullptr, 0x416), 0x416);
}

TEST_F(Paragraphs, GalleyStylesAndCopyFit) {
  Line("ab", 100);
  EXPECT_EQ(qzGalleyCopyFitMode(galley), 0);  // galley number 0
  galley->galley_number = 5;
  EXPECT_EQ(qzGalleyCopyFitMode(galley), 0);  // a made style has no copy-fit keys
  SDF::Obj* style = qzGalleyGetStyle(galley);
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(qzGalleyGetStyle(galley), style);
  SDF::Obj* type = qzObjFind(style, "Type");
  ASSERT_TRUE(type && type->IsName());
  EXPECT_STREQ(type->GetName(), "Galley");
  EXPECT_EQ(qzObjGetInt(qzObjFind(style, "ID")), 5);
  qzObjPutInt(style, "DoShrink", 1);
  EXPECT_EQ(qzGalleyCopyFitMode(galley), 3);
}

TEST_F(Paragraphs, DetachingTheMiddleGalley) {
  QZVis* galleys[3] = {galley, nullptr, nullptr};
  for (int k = 1; k < 3; ++k) {
    galleys[k] = qzVisCreate(page->object_pool, kQZVisGroup, nullptr);
    galleys[k]->subkind = kQZGroupGalley;
    qzPageAppendVis(page, galleys[k]);
  }
  QZTextLine* a = Line("ab", 100, 10, nullptr, galleys[0]);
  QZTextLine* b = Line("cd", 88, 10, nullptr, galleys[1]);
  QZTextLine* b2 = Line("e/", 76, 10, nullptr, galleys[1]);
  QZTextLine* c = Line("fg", 64, 10, nullptr, galleys[2]);
  b->chars[0]->render_mode = 0x10;
  EXPECT_EQ(qzGalleyDetachLines(galleys[1]), a);
  EXPECT_EQ(a->next, c);
  EXPECT_EQ(c->prev, a);
  EXPECT_TRUE(qzTLEndsWithLineFeed(a));  // the line before now ends its line
  EXPECT_EQ(b->prev, nullptr);
  EXPECT_EQ(b2->next, nullptr);
  EXPECT_EQ(b->next, b2);
  EXPECT_EQ(b->chars[0]->render_mode, 0);
  EXPECT_TRUE(b->changed);
  EXPECT_EQ(b2->chars[1]->render_mode & 0x0F, 3);

  // The first galley of a chain: the following galley's first line is
  // what remains; a galley whose layout was saved is left alone.
  EXPECT_EQ(qzGalleyDetachLines(galleys[0]), c);
  EXPECT_EQ(c->prev, nullptr);
  galleys[2]->layout_saved = 1;
  EXPECT_EQ(qzGalleyDetachLines(galleys[2]), nullptr);
  EXPECT_EQ(qzGalleyDetachLines(nullptr), nullptr);
}

TEST_F(Paragraphs, TypingTakesTheNeighboursDecorationAndTheLineStart) {
  QZTextLine* l = Line("ab", 100, 10, helvetica);
  auto* underline = static_cast<QZDecoration*>(vokChainAllocr(page->object_pool, sizeof(QZDecoration)));
  *underline = QZDecoration{};
  underline->blocks[0].enabled = 1;
  underline->blocks[0].first = 0.5f;
  l->chars[1]->decoration = underline;
  ASSERT_EQ(qzTLInsertChar(l, 2, 'c', nullptr, 0), 0u);
  ASSERT_EQ(l->count, 3);
  QZVis* c = l->chars[2];
  ASSERT_NE(c->decoration, nullptr);
  EXPECT_NE(c->decoration, underline);  // a copy, not the neighbour's record
  EXPECT_TRUE(qzDecorationEqual(c->decoration, underline));
  underline->blocks[0].first = 2;
  EXPECT_FLOAT_EQ(c->decoration->blocks[0].first, 0.5f);

  // At index 0 the character starts at the line's start, and the rest of
  // the line follows it.
  l->start_x = 40;
  l->start_y = 90;
  ASSERT_EQ(qzTLInsertChar(l, 0, 'z', nullptr, 0), 0u);
  QZVis* z = l->chars[0];
  EXPECT_FLOAT_EQ(z->chars->chars[0].x0, 40);
  EXPECT_FLOAT_EQ(z->chars->chars[0].y0, 90);  // on the baseline; the box reaches below it
  EXPECT_LT(z->quad.p[0].y, 90);
  EXPECT_FLOAT_EQ(l->chars[1]->quad.p[0].x, z->quad.p[3].x);
  EXPECT_FLOAT_EQ(l->chars[1]->chars->chars[0].y0, 90);
  EXPECT_GT(l->chars[1]->quad.p[0].x, 40);
}

// Listing galleys stays linear in their number: four times the galleys
// take well under sixteen times as long.
TEST_F(Paragraphs, ManyGalleysAreListedLinearly) {
  auto list = [&](int n) {
    std::vector<QZVis*> made;
    for (int i = 0; i < n; ++i) {
      QZVis* g = qzVisCreate(page->object_pool, kQZVisGroup, nullptr);
      g->subkind = kQZGroupGalley;
      made.push_back(g);
    }
    QZVis* saved_first = page->first_galley;
    QZVis* saved_last = page->last_galley;
    page->first_galley = page->last_galley = nullptr;
    const auto start = std::chrono::steady_clock::now();
    for (QZVis* g : made) qzPageAddGalley(page, g);
    for (QZVis* g : made) qzPageAddGalley(page, g);  // each listed once
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    size_t count = 0;
    for (QZVis* g = page->first_galley; g; g = g->next_galley) ++count;
    EXPECT_EQ(count, made.size());
    EXPECT_EQ(page->last_galley, made.back());
    page->first_galley = saved_first;
    page->last_galley = saved_last;
    return seconds;
  };
  list(500);
  const double small = list(5000), large = list(20000);
  EXPECT_LT(large, 8 * small + 0.05) << small << " s, then " << large << " s";
}

// Removing a galley while the page's galleys are built takes its lines out
// of the story: the galleys around it are joined, the one before ending
// with a line feed.
TEST_F(Paragraphs, RemovingAGalleyJoinsTheGalleysAroundIt) {
  QZVis* second = qzVisCreate(page->object_pool, kQZVisGroup, nullptr);
  second->subkind = kQZGroupGalley;
  QZVis* third = qzVisCreate(page->object_pool, kQZVisGroup, nullptr);
  third->subkind = kQZGroupGalley;
  qzPageAppendVis(page, second);
  qzPageAppendVis(page, third);
  QZTextLine* a = Line("ab", 100, 10, helvetica);
  QZTextLine* b = Line("cd", 80, 10, helvetica, second);
  QZTextLine* c = Line("ef", 60, 10, helvetica, third);
  ASSERT_EQ(a->next, b);
  page->galleys_built = 1;
  qzPageRemoveVis(page, second);
  EXPECT_EQ(a->next, c);
  EXPECT_EQ(c->prev, a);
  EXPECT_EQ(b->prev, nullptr);
  EXPECT_EQ(b->next, nullptr);
  EXPECT_TRUE(qzTLEndsWithLineFeed(a));
  EXPECT_EQ(second->layout_saved, 0);  // not in the page's galley list
  page->galleys_built = 0;
}

// A character typed into an empty line joins the page before the next
// line's first character, else after the previous line's last one.
TEST_F(Paragraphs, TypingIntoAnEmptyLineLinksBesideItsNeighbours) {
  for (bool with_next : {true, false}) {
    SCOPED_TRACE(with_next);
    QZTextLine* a = Line("ab", 100, 10, helvetica);
    QZTextLine* e = Line("", 88, 10, helvetica);
    QZTextLine* b = with_next ? Line("cd", 76, 10, helvetica) : nullptr;
    ASSERT_EQ(qzTLInsertChar(e, 0, 'x', helvetica, 0), 0u);
    ASSERT_EQ(e->count, 1);
    QZVis* x = e->chars[0];
    if (with_next) {
      EXPECT_EQ(x->next, b->chars[0]);
    } else {
      EXPECT_EQ(x->prev, a->chars[1]);
    }
  }
}

TEST_F(Paragraphs, GalleyListFindsCharactersAndRecordsLayoutOnce) {
  QZTextLine* a = Line("ab", 100, 10);
  QZVis* other = qzVisCreate(page->object_pool, kQZVisGroup, nullptr);
  other->subkind = kQZGroupGalley;
  qzPageAppendVis(page, other);
  QZTextLine* b = Line("xyz", 50, 10, nullptr, other);
  a->next = b->prev = nullptr;  // two stories
  QZVis* y = b->chars[1];
  Int32 index = -1;
  EXPECT_EQ(qzTLFindChar(a, y, &index), nullptr);
  EXPECT_EQ(index, 0);
  qzGalleyRecordLayout(other);
  EXPECT_EQ(other->layout_saved, 0);  // not in the page's list

  qzPageAddGalley(page, galley);
  qzPageAddGalley(page, other);
  qzPageAddGalley(page, other);  // listed once
  EXPECT_TRUE(qzPageHasGalleys(page));
  EXPECT_EQ(page->first_galley, galley);
  EXPECT_EQ(galley->next_galley, other);
  EXPECT_EQ(other->next_galley, nullptr);
  EXPECT_EQ(qzTLFindChar(a, y, &index), b);
  EXPECT_EQ(index, 1);
  qzGalleyRecordLayout(other);
  EXPECT_EQ(other->layout_saved, 1);
  EXPECT_EQ(qzGalleyDetachLines(other), nullptr);  // its layout is kept now
}

TEST_F(Paragraphs, SteppingBackOverALineEnd) {
  struct Case {
    const char* text;
    Int32 index;
    Int32 to;
  };
  // Past the end of a line ending in a structural line feed or carriage
  // return: before it; otherwise the end.
  const Case cases[] = {{"ab/", 9, 2}, {"ab~", 9, 2}, {"ab|", 9, 3}, {"abc", 9, 3}, {"ab/", 3, 2}};
  for (const Case& k : cases) {
    QZTextLine* l = Line(k.text, 100);
    l->prev = nullptr;
    QZTextLine* out = nullptr;
    Int32 i = -1;
    ASSERT_EQ(qzTLStepBack(&out, &i, l, k.index), 1) << k.text;
    EXPECT_EQ(out, l) << k.text;
    EXPECT_EQ(i, k.to) << k.text << " " << k.index;
  }
}

TEST_F(Paragraphs, TypedColoursSetTheRenderMode) {
  QZColour red{}, blue{};
  red.kind = blue.kind = kQZColourRGB;
  red.count = blue.count = 3;
  red.components[0] = 1;
  blue.components[2] = 1;
  struct Case {
    const QZColour* fill;
    const QZColour* stroke;
    Byte mode;
  };
  const Case cases[] = {{&red, nullptr, 0}, {nullptr, &blue, 1}, {&red, &blue, 2}};
  for (const Case& k : cases) {
    QZTextLine* l = Line("ab", 100, 10, helvetica);
    l->chars[1]->render_mode = 0x10;  // the invisible mark stays
    ASSERT_EQ(qzTLInsertCharColoured(l, 2, 'c', nullptr, k.fill, k.stroke, 0), 0u);
    ASSERT_EQ(l->count, 3);
    QZVis* c = l->chars[2];
    EXPECT_EQ(c->render_mode & 0x0F, k.mode);
    if (k.fill) {
      EXPECT_FALSE(qzColourDiffers(&c->fill, k.fill));
    }
    if (k.stroke) {
      EXPECT_FALSE(qzColourDiffers(&c->stroke, k.stroke));
    }
  }
  // A line feed typed on a line with a following line marks that one.
  QZTextLine* a = Line("ab", 60, 10, helvetica);
  QZTextLine* b = Line("cd", 48, 10, helvetica);
  b->dirty = 0;
  ASSERT_EQ(qzTLInsertChar(a, 2, 10, nullptr, 0), 0u);
  EXPECT_TRUE(b->dirty);
}

TEST_F(Paragraphs, ASpaceInAFontOfSpecialKind6IsThePlaceholder) {
  struct Case {
    Int32 kind;
    bool placeholder;
  };
  for (const Case& k : {Case{6, true}, Case{0, false}}) {
    QZTextLine* l = Line("ab", 100, 10, helvetica);
    l->prev = nullptr;
    helvetica->SetSpecialKind(k.kind);
    ASSERT_EQ(qzTLInsertChar(l, 2, ' ', nullptr, 0), 0u);
    EXPECT_EQ(Code(l->chars[2]) == 0xE501, k.placeholder) << k.kind;
  }
  helvetica->SetSpecialKind(0);
}

TEST_F(Paragraphs, UnicodeMarksAndCharacterTexts) {
  QZVis* c = Char(0x416, 0, 0, 10, helvetica);
  qzTextSetUnicodeFlag(d->doc, c, true);
  EXPECT_TRUE(c->flags & 0x200);
  SDF::Obj* attributes = c->text_attributes;
  ASSERT_NE(attributes, nullptr);
  SDF::Obj* mark = qzObjFind(attributes, "TextIsUnicode");
  ASSERT_TRUE(mark && mark->IsBool() && mark->GetBool());
  UInt16* text = qzTLGetUnicharStr(c);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text[0], 0x416);
  EXPECT_EQ(text[1], 0);
  std::free(text);
  qzTextSetUnicodeFlag(d->doc, c, false);
  EXPECT_FALSE(c->flags & 0x200);
  EXPECT_EQ(c->text_attributes, nullptr);  // nothing else was in the attributes
  EXPECT_EQ(c->props, nullptr);            // the style is not where the mark goes

  // Other attributes stay, in a copy.
  SDF::Obj* own = qzDocAnonDict(d->doc);
  qzObjPutInt(own, "Tabs", 2);
  c->text_attributes = own;
  qzTextSetUnicodeFlag(d->doc, c, true);
  qzTextSetUnicodeFlag(d->doc, c, false);
  ASSERT_NE(c->text_attributes, nullptr);
  EXPECT_NE(c->text_attributes, own);
  EXPECT_NE(qzObjFind(c->text_attributes, "Tabs"), nullptr);
  EXPECT_EQ(qzObjFind(c->text_attributes, "TextIsUnicode"), nullptr);

  QZVis* a = Char('A', 0, 0, 10, helvetica);
  text = qzTLGetUnicharStr(a);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text[0], 'A');
  std::free(text);
}

// Two dictionaries of the same face: a character of the story in the other
// one serves a value the requested one is asked for.
TEST(ParagraphFonts, FallbackFontOfTheSameName) {
  qzdInit();
  auto d = qztest::MakeDoc("BT /F1 12 Tf 10 100 Td (a) Tj /F2 12 Tf (b) Tj ET",
                           "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> "
                           "/F2 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> "
                           "/F3 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >> >>");
  QZPage* page = qzDocGetPage(d->doc, 0);
  ASSERT_EQ(qzPageAnalyse(page), 0u);
  std::vector<QZVis*> texts;
  for (QZVis* v : qztest::Objects(page))
    if (v->kind == kQZVisText) texts.push_back(v);
  ASSERT_EQ(texts.size(), 2u);
  PDF::VokFont* f1 = texts[0]->font;
  PDF::VokFont* f2 = texts[1]->font;
  ASSERT_NE(f1, f2);
  QZTextLine line{};
  line.page = page;
  QZVis* chars[2] = {texts[0], texts[1]};
  line.chars = chars;
  line.count = 2;
  EXPECT_EQ(qzTLFindFallbackFont(&line, f1, 'b'), f2);
  EXPECT_EQ(qzTLFindFallbackFont(&line, f1, 'z'), f1);
  EXPECT_EQ(qzTLFindFallbackFont(&line, nullptr, 'b'), nullptr);
  qzObjPutBool(f1->GetSDFObj(), "OffDisc", true);
  EXPECT_EQ(qzTLFindFallbackFont(&line, f1, 'b'), f1);
  qzPageRelease(page);
}

}  // namespace
}  // namespace zel
