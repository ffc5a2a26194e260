#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "PDF/Morlex.h"
#include "global/VokError.h"
#include "qzd/QZBridge.h"
#include "qzd/QZFont.h"
#include "qzd/ElementInjector.h"
#include "qzd/QZGlobal.h"
#include "qzd/QZPage.h"
#include "qzd/QZTestDoc.h"
#include "qzd/QZText.h"
#include "qzd/QZObj.h"
#include "qzd/QZStyle.h"
#include "qzd/QZTextEdit.h"
#include "qzd/QZTextLine.h"
#include "qzd/QZVis.h"
#include "support/TempDir.h"

namespace zel {
namespace {

// The text pdftotext reads from the document as saved; false when it is
// not installed.
bool SavedText(PDF::PDFDoc& pdf, std::string* text) {
  if (std::system("pdftotext -v > /dev/null 2>&1") != 0) return false;
  testing_support::TempDir dir;
  const std::string out = dir.File("typed.pdf");
  pdf.GetSDFDoc().SaveToPath(out, 0);
  if (std::system(("pdftotext -enc UTF-8 '" + out + "' '" + dir.File("typed.txt") + "'").c_str()) != 0) {
    ADD_FAILURE() << "pdftotext could not read the saved document";
    return false;
  }
  std::ifstream in(dir.File("typed.txt"));
  text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // The saved file is sound.
  if (std::system("qpdf --version > /dev/null 2>&1") == 0)
    EXPECT_EQ(std::system(("qpdf --check '" + out + "' > /dev/null 2>&1").c_str()), 0);
  return true;
}

TEST(TextEdit, SmartQuotes) {
  struct Case {
    UInt16 value, before;
    bool context;
    UInt16 result;
  };
  const Case cases[] = {
      {'"', ' ', true, 0x201C}, {'"', 'a', true, 0x201D}, {'"', ' ', false, 0x201D},
      {'\'', ' ', true, 0x2018}, {'\'', 'x', true, 0x2019}, {'x', ' ', true, 'x'},
  };
  for (const Case& c : cases) EXPECT_EQ(qzSmartQuote(c.value, c.before, c.context), c.result) << c.value;
}

// A line whose characters are one-character objects read from the page.
struct TypedLine {
  std::unique_ptr<qztest::EngineDoc> d;
  QZPage* page = nullptr;
  QZTextLine line{};
  explicit TypedLine(const std::string& resources, const char* content) {
    d = qztest::MakeDoc(content, resources, {"<< /Length 0 >>\nstream\n\nendstream"});
    page = qzDocGetPage(d->doc, 0);
    qzPageAnalyse(page);
    line.page = page;
    for (QZVis* v : qztest::Objects(page))
      if (v->kind == kQZVisText) {
        // Already in the page: it only joins the line's array.
        line.char_buffer = vokBufferCreate();
        vokBufferAppendPointer(line.char_buffer, v);
        line.chars = reinterpret_cast<QZVis**>(vokBufferData(line.char_buffer));
        line.count = 1;
        break;
      }
  }
  ~TypedLine() {
    vokBufferFree(line.char_buffer);
    qzPageRelease(page);
  }
  std::vector<UInt16> Values() const {
    std::vector<UInt16> out;
    for (Int32 i = 1; i < line.count; ++i) out.push_back(line.chars[i]->chars->chars[0].value);
    return out;
  }
};

TEST(TextEdit, TypingServesMissingCharacters) {
  qzdInit();
  // A Type 3 font with one glyph: nothing else can be shown.
  TypedLine t("<< /Font << /T3 << /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 "
              "0.001 0 0] /CharProcs << /a 10 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> "
              "/FirstChar 97 /LastChar 97 /Widths [500] >> >> >>",
              "BT /T3 12 Tf 10 100 Td (a) Tj ET");
  ASSERT_EQ(t.line.count, 1);
  qzdSetEditWordA(0);
  ASSERT_EQ(qzTLInsertChar(&t.line, 1, ' ', nullptr, 0), 0u);
  ASSERT_EQ(qzTLInsertChar(&t.line, 2, 0xFB01, nullptr, 0), 0u);
  EXPECT_EQ(t.Values(), (std::vector<UInt16>{0xE501, 'f', 'i'}));
  EXPECT_EQ(qzdGetGlobal()->edit_word_a, 1u);
  EXPECT_TRUE(t.line.chars[2]->flags & 0x200);  // kept as a Unicode value
  // The new characters follow one another in the page.
  EXPECT_EQ(t.line.chars[0]->next, t.line.chars[1]);
  EXPECT_EQ(t.line.chars[2]->next, t.line.chars[3]);
  EXPECT_GE(t.line.chars[2]->quad.p[0].x, t.line.chars[1]->quad.p[0].x);
  EXPECT_TRUE(t.line.changed);
}

// Typed into a Type 3 font, a character reaches the height of the font's
// own box: its FontBBox with a bottom above 50 taken as -250, or without a
// FontBBox the 1000 units its descent starts.
TEST(TextEdit, TypedType3TextReachesTheFontsOwnBox) {
  qzdInit();
  struct Case {
    const char* box;
    float top;  // above the baseline, in text space units of the 12-point size
  };
  const Case cases[] = {{"/FontBBox [0 100 1000 900]", 1.15f}, {"", 1.0f}, {"/FontBBox [0 -100 1000 400]", 0.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    TypedLine t(std::string("<< /Font << /T3 << /Type /Font /Subtype /Type3 ") + c.box +
                    " /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /a 10 0 R >> /Encoding << /Type /Encoding "
                    "/Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [500] >> >> >>",
                "BT /T3 12 Tf 10 100 Td (a) Tj ET");
    ASSERT_EQ(t.line.count, 1);
    ASSERT_EQ(qzTLInsertChar(&t.line, 1, 'a', nullptr, 0), 0u);
    ASSERT_EQ(t.line.count, 2);
    const QZVis* typed = t.line.chars[1];
    EXPECT_NEAR(typed->quad.p[1].y - typed->matrix.f, 12 * c.top, 1e-3);
  }
}

// A font the document substitutes is served by its replacement before any
// font met in the story; an inactive entry changes nothing.
TEST(TextEdit, FallbackFontTakesTheDocumentsSubstitution) {
  qzdInit();
  TypedLine t(qztest::kHelvetica, "BT /F1 12 Tf 10 100 Td (a) Tj ET");
  ASSERT_EQ(t.line.count, 1);
  PDF::VokFont* helvetica = t.line.chars[0]->font;
  PDF::VokFont* replacement = qzDocGetEditFont(t.d->doc);
  for (Int32 state : {1, 0}) {
    t.d->doc->font_substitutions.clear();
    QZFontSubstitution s{};
    s.state = state;
    std::snprintf(s.name, sizeof s.name, "%s", "Helvetica");
    s.replacement = replacement;
    t.d->doc->font_substitutions.push_back(s);
    EXPECT_EQ(qzTLFindFallbackFont(&t.line, helvetica, 'b'), state == 1 ? replacement : helvetica) << state;
  }
}

// How a character is made from a code: the font's code, the value itself
// while typing Unicode, structural codes in the edit-control font, a
// repeat of the source, and none for a value the font has no code for;
// attributes come along as a copy, except on a tab.
TEST(TextEdit, MakingCharacters) {
  qzdInit();
  TypedLine t(qztest::kHelvetica, "BT /F1 12 Tf 10 100 Td (a) Tj ET");
  ASSERT_EQ(t.line.count, 1);
  QZVis* source = t.line.chars[0];
  PDF::VokFont* helvetica = source->font;
  SDF::Obj* attributes = qzDocAnonDict(t.d->doc);
  qzObjPutInt(attributes, "FID", 3);
  source->text_attributes = attributes;
  struct Case {
    Int32 code;
    UInt32 entry_mode;
    Int32 stored;  // -1: none made
    bool unicode, edit_font, has_attributes;
  };
  const Case cases[] = {
      {'A', 0, 'A', false, false, true},    {'A', 1, 'A', true, false, true}, {0x4E2D, 1, 0x4E2D, true, false, true},
      {0xE501, 0, 0xE501, false, true, true}, {10, 0, 10, false, true, true},  {9, 0, 9, false, true, false},
      {-1, 0, 'a', false, false, true},     {0x4E2D, 0, -1, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    qzdSetEditWordC(c.entry_mode);
    vokClearError();
    QZVis* made = qzTLMakeChar(&t.line, source, c.code, helvetica, nullptr, nullptr);
    qzdSetEditWordC(0);
    if (c.stored < 0) {
      EXPECT_EQ(made, nullptr);
      EXPECT_EQ(vokGetError(), 19u);
      EXPECT_EQ(std::string(vokGetErrorText()).rfind("Char not available in font", 0), 0u);
      continue;
    }
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->chars->chars[0].value, c.stored);
    EXPECT_EQ((made->flags & 0x200) != 0, c.unicode);
    EXPECT_EQ(qzFontIsEditFont(made->font) != 0, c.edit_font);
    EXPECT_EQ(made->first_index, -1);
    EXPECT_NE(made->text_attributes, attributes);  // never shared with the source
    EXPECT_EQ(qzObjFind(made->text_attributes, "FID") != nullptr, c.has_attributes);
    SDF::Obj* mark = qzObjFind(made->text_attributes, "TextIsUnicode");
    EXPECT_EQ(mark != nullptr, c.unicode);
  }
  // A source typed as Unicode lends no mark to a character made as a code.
  QZVis* unicode_source = qzTLMakeChar(&t.line, source, 0x4E2D, helvetica, nullptr, nullptr);
  EXPECT_EQ(unicode_source, nullptr);
  qzdSetEditWordC(1);
  unicode_source = qzTLMakeChar(&t.line, source, 0x4E2D, helvetica, nullptr, nullptr);
  qzdSetEditWordC(0);
  ASSERT_NE(unicode_source, nullptr);
  QZVis* coded = qzTLMakeChar(&t.line, unicode_source, 'B', helvetica, nullptr, nullptr);
  ASSERT_NE(coded, nullptr);
  EXPECT_FALSE(coded->flags & 0x200);
  EXPECT_EQ(qzObjFind(coded->text_attributes, "TextIsUnicode"), nullptr);
  EXPECT_NE(qzObjFind(coded->text_attributes, "FID"), nullptr);
  EXPECT_EQ(qzDecorationSize(), 848u);
}

TEST(TextEdit, TypingQuotesInAFontThatHasThem) {
  qzdInit();
  qzdGetGlobal()->smart_quotes = 1;
  TypedLine t(qztest::kHelvetica, "BT /F1 12 Tf 10 100 Td (a) Tj ET");
  ASSERT_EQ(t.line.count, 1);
  ASSERT_EQ(qzTLInsertChar(&t.line, 1, ' ', nullptr, 0), 0u);
  ASSERT_EQ(qzTLInsertChar(&t.line, 2, '"', nullptr, 0), 0u);
  ASSERT_EQ(qzTLInsertChar(&t.line, 3, 'b', nullptr, 0), 0u);
  ASSERT_EQ(qzTLInsertChar(&t.line, 4, '"', nullptr, 0), 0u);
  ASSERT_EQ(t.line.count, 5);
  std::vector<UInt16> unicode;
  for (Int32 i = 1; i < t.line.count; ++i) unicode.push_back(qzTLGetUnicodeAt(&t.line, i));
  EXPECT_EQ(unicode, (std::vector<UInt16>{' ', 0x201C, 'b', 0x201D}));
  qzdGetGlobal()->smart_quotes = 0;
}

// Typed text is written as TJ text after the original, with the engine's
// marks before the text that carries them: a text whose marks differ from
// the one before it starts a run of its own, so they are not lost in it.
TEST(TextEdit, TypedTextIsWrittenAsTJText) {
  qzdInit();
  struct Case {
    Int32 first_marked, last_marked;  // typed characters (from 1) carrying the marks
    std::vector<std::pair<std::string, bool>> read_again;  // texts and whether they carry the marks
  };
  const Case cases[] = {
      {1, 6, {{"Hi", false}, {" there", true}}},
      {2, 6, {{"Hi", false}, {" ", false}, {"there", true}}},
      {2, 2, {{"Hi", false}, {" ", false}, {"t", true}, {"here", false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first_marked << "-" << c.last_marked);
    TypedLine t(qztest::kHelvetica, "BT /F1 12 Tf 10 100 Td (Hi) Tj ET");
    ASSERT_EQ(t.line.count, 1);
    const std::string typed = " there";
    for (size_t k = 0; k < typed.size(); ++k)
      ASSERT_EQ(qzTLInsertChar(&t.line, static_cast<Int32>(1 + k), typed[k], nullptr, 0), 0u);
    // The marked text follows a line and a paragraph break.
    for (Int32 k = c.first_marked; k <= c.last_marked; ++k) t.line.chars[k]->flags |= 0x88;
    ASSERT_EQ(qzPageWriteBack(t.page), 0u);
    // A second read finds the typed text after the original one, with the
    // marks back on the text that carried them and on no other.
    QZDoc* again = qzDocCreate(t.d->pdf.get());
    again->valid_structure = 1;
    QZPage* p = qzDocGetPage(again, 0);
    ASSERT_EQ(qzPageAnalyse(p), 0u);
    std::vector<std::pair<std::string, bool>> texts;
    for (QZVis* v : qztest::Objects(p))
      if (v->kind == kQZVisText) texts.emplace_back(qztest::TextOf(v), (v->flags & 0x88u) == 0x88u);
    EXPECT_EQ(texts, c.read_again);
    qzPageRelease(p);
    qzDocFree(again);
    // Split into runs or not, the text reads as typed, in a sound file.
    std::string text;
    if (SavedText(*t.d->pdf, &text)) EXPECT_NE(text.find("Hi there"), std::string::npos) << text;
  }
}

// With the injector's text flag set, typed text of a field is followed by
// the field's highlight: an unstroked path over it in the field's colour at
// a tenth of full opacity; without the flag, or outside a field, none.
TEST(TextEdit, FieldTextIsHighlightedWithTheTextFlag) {
  qzdInit();
  struct Case {
    Byte flag;
    bool in_field;
    bool highlighted;
  };
  for (const Case c : {Case{0, true, false}, Case{1, false, false}, Case{1, true, true}}) {
    SCOPED_TRACE(testing::Message() << int(c.flag) << c.in_field);
    TypedLine t(qztest::kHelvetica, "BT /F1 12 Tf 10 100 Td (Hi) Tj ET");
    ASSERT_EQ(t.line.count, 1);
    SDF::SDFDoc& sdf = t.d->pdf->GetSDFDoc();
    SDF::Obj* field = sdf.CreateIndirectDict();
    qzObjPutName(field, "Type", "Field");
    qzObjPutInt(field, "ID", 5);
    SDF::Obj* colour = qzObjPutNewArray(field, "Colour");
    for (double v : {1.0, 0.0, 0.0}) colour->PushBack(new SDF::Number(v));
    qzArrayPush(qzStyleCategory(t.d->doc, "Field"), field);
    SDF::Obj* attributes = sdf.CreateIndirectDict();
    qzObjPutInt(attributes, "FID", c.in_field ? 5 : 6);
    for (const char k : std::string(" ok")) {
      ASSERT_EQ(qzTLInsertChar(&t.line, t.line.count, k, nullptr, 0), 0u);
      t.line.chars[t.line.count - 1]->text_attributes = attributes;
    }
    qzPageBuildInjectionPoints(t.page)->SetTextFlag(c.flag);
    ASSERT_EQ(qzPageWriteBack(t.page), 0u);
    EXPECT_EQ(t.page->injector->TextFlag(), c.flag);

    QZDoc* again = qzDocCreate(t.d->pdf.get());
    QZPage* p = qzDocGetPage(again, 0);
    ASSERT_EQ(qzPageAnalyse(p), 0u);
    QZRect typed{};
    std::vector<QZVis*> paths;
    for (QZVis* v : qztest::Objects(p)) {
      if (v->kind == kQZVisText && qztest::TextOf(v).find("ok") != std::string::npos) typed = v->bounds;
      if (v->kind == kQZVisPath) paths.push_back(v);
    }
    ASSERT_EQ(paths.size(), c.highlighted ? 1u : 0u);
    if (c.highlighted) {
      QZVis* h = paths[0];
      EXPECT_EQ(h->paint, 5);
      EXPECT_NEAR(h->fill.components[0], 1, 1e-3);
      EXPECT_NEAR(h->fill.components[1], 0, 1e-3);
      EXPECT_NEAR(qzVisResolveTransparency(h), 0.1, 1e-3);
      // Over the typed text.
      EXPECT_LE(h->bounds.left, typed.left + 0.5f);
      EXPECT_GE(h->bounds.right, typed.right - 0.5f);
    }
    qzPageRelease(p);
    qzDocFree(again);
  }
}

TEST(TextEdit, CharactersTheFontLacksComeFromInstalledFonts) {
  qzdInit();
  PDF::Morlex::Initialize();
  {
    TypedLine t(qztest::kHelvetica, "BT /F1 12 Tf 10 100 Td (Hi) Tj ET");
    ASSERT_EQ(t.line.count, 1);
    // Helvetica's encoding has no Cyrillic: a face of the installed fonts
    // serves it, embedded in the document.
    // Installed fonts are set up once per process; a run that already
    // stopped them (another test of the same process) cannot search.
    if (!qzDocFindFontForText(t.d->doc, "Helvetica", false, false, "\xD0\x96", nullptr)) {
      PDF::Morlex::Terminate(0);
      GTEST_SKIP() << "installed fonts were stopped earlier in this process";
    }
    ASSERT_EQ(qzTLInsertChar(&t.line, 1, ' ', nullptr, 0), 0u);
    ASSERT_EQ(qzTLInsertChar(&t.line, 2, 0x0416, nullptr, 0), 0u);
    ASSERT_EQ(t.line.count, 3);
    PDF::VokFont* served = t.line.chars[2]->font;
    ASSERT_NE(served, nullptr);
    EXPECT_NE(served, t.line.chars[0]->font);
    EXPECT_FALSE(t.line.chars[2]->flags & 0x200);
    EXPECT_EQ(qzTLGetUnicodeAt(&t.line, 2), 0x0416);
    ASSERT_EQ(qzPageWriteBack(t.page), 0u);
    std::string text;
    if (SavedText(*t.d->pdf, &text)) EXPECT_NE(text.find("Hi \xD0\x96"), std::string::npos) << text;
  }
  PDF::Morlex::Terminate(0);
}

TEST(TextEdit, SuperscriptScaling) {
  qzdInit();
  SDF::Dict style;
  style.Put("SuperScript", new SDF::Number(1));
  struct Case {
    bool superscript;
    float drawn, size, to;
    float new_drawn, new_size;
  };
  const Case cases[] = {
      {true, 6.25f, 10, 10, 6.25f, 10},
      {false, 10, 10, 20, 20, 20},
      {false, 0, 12, 3, 3, 36},  // no drawn size: the factor is the size itself
      {true, 6.25f, 10, 20, 12.5f, 20},
  };
  for (const Case& c : cases) {
    QZVis t{};
    t.kind = kQZVisText;
    t.props = c.superscript ? &style : nullptr;
    t.rendered_size = c.drawn;
    t.font_size = c.size;
    t.char_spacing = 1;
    t.matrix = {1, 0, 0, 1, 50, 60};
    qzTextScale(&t, c.to);
    EXPECT_FLOAT_EQ(t.rendered_size, c.new_drawn);
    EXPECT_FLOAT_EQ(t.font_size, c.new_size);
    EXPECT_FLOAT_EQ(t.matrix.e, 50);
    EXPECT_FLOAT_EQ(t.matrix.a, c.new_size / c.size);
  }
}

TEST(TextEdit, DecorationEquality) {
  QZDecoration a{}, b{};
  EXPECT_TRUE(qzDecorationEqual(&a, &b));
  EXPECT_FALSE(qzDecorationEqual(&a, nullptr));
  a.blocks[0].enabled = b.blocks[0].enabled = 1;
  a.blocks[0].default_first = b.blocks[0].default_first = 1;
  a.blocks[0].default_colour = b.blocks[0].default_colour = 1;
  a.blocks[0].first = 3;  // its use-default byte is set: not compared
  EXPECT_TRUE(qzDecorationEqual(&a, &b));
  a.blocks[0].second = 1.0004f;
  b.blocks[0].second = 1.0f;
  EXPECT_TRUE(qzDecorationEqual(&a, &b));
  a.blocks[0].second = 1.001f;
  EXPECT_FALSE(qzDecorationEqual(&a, &b));
  b.blocks[1].enabled = 1;
  a.blocks[0].second = 1.0f;
  EXPECT_FALSE(qzDecorationEqual(&a, &b));
  QZDecoration* copy = qzDecorationCopy(nullptr, &b);
  EXPECT_TRUE(qzDecorationEqual(copy, &b));
  std::free(copy);
}

// Structural characters typed into a line (a line feed, a paragraph end)
// are not drawn: the write-back leaves them out and keeps the typed text.
TEST(TextEdit, TypedLineEndsAreNotWritten) {
  qzdInit();
  TypedLine t(qztest::kHelvetica, "BT /F1 12 Tf 10 100 Td (Hi) Tj ET");
  ASSERT_EQ(t.line.count, 1);
  ASSERT_EQ(qzTLInsertChar(&t.line, 1, 'x', nullptr, 0), 0u);
  ASSERT_EQ(qzTLInsertChar(&t.line, 2, 10, nullptr, 0), 0u);
  ASSERT_EQ(qzTLInsertChar(&t.line, 3, 1, nullptr, 0), 0u);
  ASSERT_TRUE(qzFontIsEditFont(t.line.chars[2]->font));
  ASSERT_EQ(qzPageWriteBack(t.page), 0u);
  QZDoc* again = qzDocCreate(t.d->pdf.get());
  QZPage* p = qzDocGetPage(again, 0);
  ASSERT_EQ(qzPageAnalyse(p), 0u);
  std::string all;
  for (QZVis* v : qztest::Objects(p))
    if (v->kind == kQZVisText) all += qztest::TextOf(v) + "|";
  EXPECT_EQ(all, "Hi|x|");
  EXPECT_EQ(p->text_ranges->size(), 2u);  // no empty text object for the line ends
  qzPageRelease(p);
  qzDocFree(again);
}

// A character typed in front of a galley's first character becomes the
// galley's first child (the galley taking its content range); in front of
// an ordinary one it is linked beside it.
TEST(TextEdit, TypedFirstCharacterOfAGalley) {
  qzdInit();
  for (bool in_galley : {true, false}) {
    SCOPED_TRACE(in_galley);
    TypedLine t(qztest::kHelvetica, "BT /F1 12 Tf 10 100 Td (Hi) Tj ET");
    ASSERT_EQ(t.line.count, 1);
    QZVis* text = t.line.chars[0];
    QZVis* galley = nullptr;
    if (in_galley) {
      galley = qzVisCreate(t.page->object_pool, kQZVisGroup, nullptr);
      galley->subkind = kQZGroupGalley;
      galley->first_index = galley->last_index = text->first_index;
      qzPageInsertVisAfter(t.page, text, galley);
      // The text moves into the galley.
      text->prev->next = galley;
      galley->prev = text->prev;
      text->next = text->prev = nullptr;
      qzGroupPrependChild(galley, text);
      t.line.galley = galley;
    }
    ASSERT_EQ(qzTLInsertChar(&t.line, 0, 'W', nullptr, 0), 0u);
    QZVis* typed = t.line.chars[0];
    EXPECT_EQ(typed->next, text);
    EXPECT_EQ(text->prev, typed);
    if (in_galley) {
      EXPECT_EQ(galley->first_child, typed);
      EXPECT_EQ(typed->parent, galley);
      EXPECT_EQ(typed->prev, galley);
      EXPECT_EQ(galley->first_index, -1);
      t.line.galley = nullptr;
    } else {
      EXPECT_EQ(typed->parent, nullptr);
    }
  }
}

// A character typed at the start of a galley's line moves the text after
// it; the write-back leaves that text's element out and writes it where it
// stands now, so nothing is drawn over the typed character.
TEST(TextEdit, GalleyTextIsWrittenWhereItWasLaidOut) {
  qzdInit();
  TypedLine t(qztest::kHelvetica, "BT /F1 12 Tf 10 100 Td (Hi) Tj ET");
  ASSERT_EQ(t.line.count, 1);
  QZVis* galley = qzVisCreate(t.page->object_pool, kQZVisGroup, nullptr);
  galley->subkind = kQZGroupGalley;
  galley->first_line = &t.line;
  t.line.galley = galley;
  qzPageAddGalley(t.page, galley);
  const Int32 read_index = t.line.chars[0]->first_index;
  ASSERT_EQ(qzTLInsertChar(&t.line, 0, 'W', nullptr, 0), 0u);
  ElementInjector* inj = qzPageBuildInjectionPoints(t.page);
  EXPECT_EQ(inj->Points(), std::vector<Int32>{read_index});
  ASSERT_EQ(qzPageWriteBack(t.page), 0u);
  QZDoc* again = qzDocCreate(t.d->pdf.get());
  QZPage* p = qzDocGetPage(again, 0);
  ASSERT_EQ(qzPageAnalyse(p), 0u);
  float w_end = -1, h_start = -1;
  std::string all;
  for (QZVis* v : qztest::Objects(p)) {
    if (v->kind != kQZVisText) continue;
    all += qztest::TextOf(v);
    for (UInt64 i = 0; i < v->chars->count; ++i) {
      const QZCharRecord& r = v->chars->chars[i];
      if (qzTextGetUnicodeAt(v, static_cast<UInt32>(i)) == 'W') w_end = r.x1;
      if (qzTextGetUnicodeAt(v, static_cast<UInt32>(i)) == 'H') h_start = r.x0;
    }
  }
  EXPECT_EQ(all, "WHi");  // once each
  EXPECT_GT(w_end, 10);
  EXPECT_NEAR(h_start, w_end, 0.05);
  qzPageRelease(p);
  qzDocFree(again);
  galley->first_line = nullptr;  // the line's buffer goes before the page
}

}  // namespace

}  // namespace zel
