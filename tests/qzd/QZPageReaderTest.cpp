#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "global/VokError.h"
#include "SDF/Obj.h"
#include "SDF/Placeholders.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "qzd/QZBridge.h"
#include "qzd/QZFont.h"
#include "qzd/QZGlobal.h"
#include "qzd/QZPath.h"
#include "qzd/QZTestDoc.h"

using namespace zel;
using namespace zel::qztest;

namespace {

std::string g_messages;
void Capture(const char* text) { g_messages += text; }

class PageReader : public ::testing::Test {
 protected:
  void SetUp() override {
    qzdInit();
    g_messages.clear();
    qzSetMessageSink(Capture);
  }
  void TearDown() override { qzSetMessageSink(nullptr); }
};

std::vector<QZVis*> OfKind(QZPage* page, Byte kind) {
  std::vector<QZVis*> out;
  for (QZVis* v : Objects(page))
    if (v->kind == kind) out.push_back(v);
  return out;
}

}  // namespace

TEST_F(PageReader, PageLookupErrorsNameOneBasedNumbers) {
  auto d = MakeDoc("", kHelvetica, {}, 3);
  const struct {
    Int32 n;
    const char* text;
  } cases[] = {{3, "qzDocGetPage: pageNum (4)"}, {-1, "qzDocGetPage: pageNum (0)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    vokClearError();
    EXPECT_EQ(qzDocGetPage(d->doc, c.n), nullptr);
    EXPECT_EQ(vokGetError(), 19u);
    EXPECT_NE(std::string(vokGetErrorText()).find(c.text), std::string::npos) << vokGetErrorText();
  }
  QZPage* p = qzDocGetPage(d->doc, 2);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(qzDocGetPage(d->doc, 2), p);
  EXPECT_EQ(p->ref_count, 2);
  // Pending edits keep the page; once cleared, the last release frees it.
  p->edit_count = 2;
  EXPECT_EQ(qzPageRelease(p), 0);
  EXPECT_EQ(qzPageRelease(p), 0);
  EXPECT_EQ(p->ref_count, 1);
  p->edit_count = 0;
  EXPECT_EQ(qzPageRelease(p), 1);
}

TEST_F(PageReader, TextBecomesTextObjectsWithUnicode) {
  auto d = MakeDoc("BT /F1 12 Tf 20 100 Td (Hello) Tj 0 -20 Td (World!) Tj ET");
  QZPage* page = qzDocGetPage(d->doc, 0);
  ASSERT_EQ(qzPageAnalyse(page), 0u);
  EXPECT_EQ(Texts(page), (std::vector<std::string>{"Hello", "World!"}));
  QZVis* t = OfKind(page, kQZVisText).at(0);
  // Boxes follow Helvetica's advances at 12 points: H is 722 thousandths.
  EXPECT_NEAR(t->chars->chars[0].x0, 20, 5e-4);
  EXPECT_NEAR(t->chars->chars[0].x1, 20 + 0.722 * 12, 5e-3);
  EXPECT_NEAR(t->chars->chars[1].x0, t->chars->chars[0].x1, 5e-3);
  EXPECT_NEAR(t->chars->chars[0].y0, 100, 5e-4);
  EXPECT_NEAR(t->rendered_size, 12, 5e-4);
  EXPECT_GT(t->bounds.right, t->bounds.left);
  EXPECT_GT(t->bounds.top, t->bounds.bottom);
  EXPECT_EQ(page->text_ranges->size(), 1u);
  // The text's font is the document's cached engine font, marked once.
  EXPECT_EQ(OfKind(page, kQZVisText).at(1)->font, t->font);
  SDF::Obj* dict = qzVokFontDict(t->font);
  EXPECT_TRUE(qzObjNameIs(qzObjFind(dict, "Name"), "Helvetica"));
  SDF::Obj* mark = qzObjFind(dict, "ZelFont");
  ASSERT_NE(mark, nullptr);
  EXPECT_TRUE(mark->GetBool());
  EXPECT_EQ(d->doc->fonts.size(), 1u);
  qzPageRelease(page);
}

TEST_F(PageReader, AMissingFontSetManyTimesIsOneDefaultFont) {
  // Each Tf of a font the resources lack falls back to the document's
  // default font. The engine must not mark that shared placeholder: a
  // changed default font is made afresh, so every Tf used to bring a new
  // font (and reading a page took quadratic time).
  std::string content = "BT";
  for (int i = 0; i < 200; ++i) content += " /Missing 12 Tf (a) Tj";
  content += " ET";
  auto d = MakeDoc(content, "<< >>");
  QZPage* page = qzDocGetPage(d->doc, 0);
  ASSERT_EQ(qzPageAnalyse(page), 0u);
  const auto texts = OfKind(page, kQZVisText);
  ASSERT_FALSE(texts.empty());
  for (QZVis* t : texts) EXPECT_EQ(t->font, texts.front()->font);
  EXPECT_EQ(d->doc->fonts.size(), 1u);
  SDF::SDFDoc& sdf = d->pdf->GetSDFDoc();
  EXPECT_EQ(sdf.GetImpl().GetPlaceholders().GetCount(), 1u);
  EXPECT_EQ(qzObjFind(qzVokFontDict(texts.front()->font), "ZelFont"), nullptr);
  qzPageRelease(page);
}

TEST_F(PageReader, ReadingTwiceReadsOnce) {
  auto d = MakeDoc("BT /F1 12 Tf (a) Tj ET 0 0 10 10 re f");
  QZPage* page = qzDocGetPage(d->doc, 0);
  ASSERT_EQ(qzPageAnalyse(page), 0u);
  const auto first = Objects(page);
  EXPECT_EQ(first.size(), 2u);
  EXPECT_EQ(qzPageAnalyse(page), 0u);
  EXPECT_EQ(Objects(page), first);
  qzPageRelease(page);
}

TEST_F(PageReader, PathPaintCodes) {
  const struct {
    const char* ops;
    UInt16 code;
  } cases[] = {{"f", 5}, {"f*", 6}, {"B", 1}, {"B*", 1}, {"S", 15}, {"W n", 18}, {"W* n", 19}, {"n", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ops);
    auto d = MakeDoc(std::string("10 10 50 50 re ") + c.ops);
    QZPage* page = qzDocGetPage(d->doc, 0);
    ASSERT_EQ(qzPageAnalyse(page), 0u);
    auto paths = OfKind(page, kQZVisPath);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0]->paint, c.code);
    qzPageRelease(page);
  }
}

// A rectangle is a move, three lines and a close without points, in page
// space under the current matrix; the stroke (width 1 scaled by 2) widens
// the bounds by half its width.
TEST_F(PageReader, RectangleSegments) {
  auto d = MakeDoc("2 0 0 2 5 5 cm 10 10 50 20 re S");
  QZPage* page = qzDocGetPage(d->doc, 0);
  ASSERT_EQ(qzPageAnalyse(page), 0u);
  QZVis* p = OfKind(page, kQZVisPath).at(0);
  std::vector<Byte> ops;
  std::vector<float> points;
  for (const QZPathSegment* s = p->segments; s; s = s->next) {
    ops.push_back(qzSegOp(s));
    points.insert(points.end(), s->values, s->values + qzSegCount(s));
  }
  EXPECT_EQ(ops, (std::vector<Byte>{9, 8, 8, 8, 7}));
  const std::vector<float> expect = {25, 25, 125, 25, 125, 65, 25, 65};
  ASSERT_EQ(points.size(), expect.size());
  for (size_t i = 0; i < expect.size(); ++i) EXPECT_NEAR(points[i], expect[i], 5e-4) << i;
  EXPECT_NEAR(p->line_width, 2, 5e-4);
  EXPECT_NEAR(p->bounds.left, 24, 5e-4);
  EXPECT_NEAR(p->bounds.top, 66, 5e-4);
  qzPageRelease(page);
}

// State markers exist only inside forms; the form's objects sit in a form
// group that records the form.
TEST_F(PageReader, FormsBecomeGroupsWithStateMarkers) {
  const std::string form = "<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Length 22 >>\nstream\n"
                           "q 0 0 5 5 re f Q      \nendstream";
  auto d = MakeDoc("q 1 0 0 1 0 0 cm Q /Fm0 Do", "<< /XObject << /Fm0 10 0 R >> >>", {form});
  QZPage* page = qzDocGetPage(d->doc, 0);
  ASSERT_EQ(qzPageAnalyse(page), 0u);
  std::vector<Byte> kinds;
  for (QZVis* v : Objects(page)) kinds.push_back(v->kind);
  EXPECT_EQ(kinds, (std::vector<Byte>{kQZVisGroup, kQZVisGSave, kQZVisPath, kQZVisGRestore}));
  QZVis* g = page->root.next;
  EXPECT_EQ(g->subkind, kQZGroupForm);
  EXPECT_NE(g->form, nullptr);
  EXPECT_EQ(g->first_child->parent, g);
  qzPageRelease(page);
}

// A form that draws itself (directly or through another form) is entered
// once along the chain; reading ends with a bounded tree.
TEST_F(PageReader, SelfDrawingFormsAreBounded) {
  auto form = [](const std::string& body, const std::string& res) {
    return "<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources " + res + " /Length " +
           std::to_string(body.size()) + " >>\nstream\n" + body + "\nendstream";
  };
  const std::string res = "<< /XObject << /A 10 0 R /B 11 0 R >> >>";
  auto d = MakeDoc("/A Do", res, {form("0 0 1 1 re f /B Do", res), form("0 0 2 2 re f /A Do", res)});
  QZPage* page = qzDocGetPage(d->doc, 0);
  const auto start = std::chrono::steady_clock::now();
  qzPageAnalyse(page);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_LE(OfKind(page, kQZVisPath).size(), 2u);
  EXPECT_GE(OfKind(page, kQZVisPath).size(), 1u);
  EXPECT_LE(OfKind(page, kQZVisGroup).size(), 2u);
  qzPageRelease(page);
}

// Character spacing wider than the font's space leaves a split marker
// between the characters, and the read splits the text there; a space on
// either side never gets a marker.
TEST_F(PageReader, SpacingMarksSplitTexts) {
  const struct {
    const char* content;
    std::vector<std::string> texts;
  } cases[] = {
      {"BT /F1 10 Tf 0.5 Tc (ab) Tj ET", {"ab"}},           // 50 thousandths: below Helvetica's 278
      {"BT /F1 10 Tf 3 Tc (abcd) Tj ET", {"a", "b", "c", "d"}},  // 300 thousandths
      {"BT /F1 10 Tf 3 Tc (a b) Tj ET", {"a b"}},           // next to a space
      {"BT /F1 10 Tf 3 Tc 3 Tr (ab) Tj ET", {"ab"}},        // invisible text gets none
      {"BT /F1 0 Tf 0.5 Tc (ab) Tj ET", {"ab"}},            // size 0: no rendered size, no marks
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    auto d = MakeDoc(c.content);
    QZPage* page = qzDocGetPage(d->doc, 0);
    qzPageAnalyse(page);
    EXPECT_EQ(Texts(page), c.texts);
    qzPageRelease(page);
  }
}

// A composite font's space is found through its reverse map: its advance,
// not the 270 of a font without space, is the width the gaps compare with.
TEST_F(PageReader, CompositeFontSpaceWidthFromItsReverseMap) {
  const std::string resources = "<< /Font << /F1 10 0 R >> >>";
  const std::vector<std::string> extra = {
      "<< /Type /Font /Subtype /Type0 /BaseFont /Tahoma /Encoding /Identity-H /DescendantFonts [11 0 R] "
      "/ToUnicode 12 0 R >>",
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Tahoma /CIDSystemInfo << /Registry (Adobe) /Ordering "
      "(Identity) /Supplement 0 >> /DW 400 /FontDescriptor << /Type /FontDescriptor /FontName /Tahoma /Flags 32 "
      ">> >>",
      "<< /Length 180 >>\nstream\n/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
      "1 begincodespacerange <0000> <FFFF> endcodespacerange 3 beginbfchar <0003> <0020> <0044> <0061> "
      "<0045> <0062> endbfchar endcmap end end\nendstream"};
  const struct {
    const char* content;
    std::vector<std::string> texts;
  } cases[] = {
      {"BT /F1 10 Tf 3.5 Tc <00440045> Tj ET", {"ab"}},      // 350 thousandths: below the space's 400
      {"BT /F1 10 Tf 4.5 Tc <00440045> Tj ET", {"a", "b"}},  // 450 thousandths
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    auto d = MakeDoc(c.content, resources, extra);
    QZPage* page = qzDocGetPage(d->doc, 0);
    qzPageAnalyse(page);
    EXPECT_EQ(Texts(page), c.texts);
    qzPageRelease(page);
  }
}

// The split pieces keep their own geometry: the first ends at its last
// character, the second starts at its first.
TEST_F(PageReader, SplitGeometry) {
  auto d = MakeDoc("BT /F1 10 Tf 3 Tc 10 50 Td (ab) Tj ET");
  QZPage* page = qzDocGetPage(d->doc, 0);
  ASSERT_EQ(qzPageAnalyse(page), 0u);
  auto texts = OfKind(page, kQZVisText);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NEAR(texts[0]->bounds.right, texts[0]->chars->chars[0].x1, 5e-3);
  EXPECT_NEAR(texts[1]->bounds.left, texts[1]->chars->chars[0].x0, 5e-3);
  EXPECT_NEAR(texts[1]->matrix.e, texts[1]->chars->chars[0].x0, 5e-4);
  // a is 556 thousandths, then 3 points of spacing.
  EXPECT_NEAR(texts[1]->chars->chars[0].x0, 10 + 5.56 + 3, 5e-3);
  qzPageRelease(page);
}

// Each read character gets a glyph node at the position the library gave
// it, advancing to the next one; split pieces take their own characters'
// nodes (a dropped marker had none), and the last node reaches the pen's end.
TEST_F(PageReader, GlyphPositionsFollowTheReadCharacters) {
  const struct {
    const char* content;
    std::vector<std::string> texts;
    std::vector<std::vector<float>> xs;  // glyph x of each piece
    float end;                           // where the last piece's advances end
  } cases[] = {
      // a 556, b 556: no marks
      {"BT /F1 10 Tf 10 50 Td (ab) Tj ET", {"ab"}, {{10, 15.56f}}, 21.12f},
      // 3 points of spacing after each character: split into pieces
      {"BT /F1 10 Tf 3 Tc 10 50 Td (ab) Tj ET", {"a", "b"}, {{10}, {18.56f}}, 27.12f},
      // under a matrix that doubles: positions and advances in page space
      {"2 0 0 2 0 0 cm BT /F1 10 Tf 5 25 Td (ab) Tj ET", {"ab"}, {{10, 21.12f}}, 32.24f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    auto d = MakeDoc(c.content);
    QZPage* page = qzDocGetPage(d->doc, 0);
    ASSERT_EQ(qzPageAnalyse(page), 0u);
    auto texts = OfKind(page, kQZVisText);
    EXPECT_EQ(Texts(page), c.texts);
    ASSERT_EQ(texts.size(), c.xs.size());
    for (size_t i = 0; i < texts.size(); ++i) {
      std::vector<float> xs;
      for (QZGlyph* g = qzTextGetGlyphs(texts[i]); g; g = g->next) {
        xs.push_back(g->x);
        EXPECT_EQ(g->character, static_cast<UInt32>(c.texts[i][xs.size() - 1]));
        EXPECT_NEAR(g->y, texts[i]->chars->chars[0].y0, 5e-3);
      }
      ASSERT_EQ(xs.size(), c.xs[i].size());
      for (size_t k = 0; k < xs.size(); ++k) EXPECT_NEAR(xs[k], c.xs[i][k], 5e-3);
    }
    float dx = 0, dy = 0;
    qzGlyphSumAdvance(qzTextGetGlyphs(texts.back()), &dx, &dy);
    EXPECT_NEAR(qzGlyphGetX(qzTextGetGlyphs(texts.back())) + dx, c.end, 5e-3);
    EXPECT_NEAR(dy, 0, 5e-4);
    qzPageRelease(page);
  }
}

TEST_F(PageReader, SplitMarkersAtTheEdgesBecomeEdgeMarkers) {
  auto d = MakeDoc("BT /F1 10 Tf (xy) Tj ET");
  QZPage* page = qzDocGetPage(d->doc, 0);
  ASSERT_EQ(qzPageAnalyse(page), 0u);
  QZVis* t = OfKind(page, kQZVisText).at(0);
  qzCharMarkSplit(&t->chars->chars[1]);
  t->chars->chars[1].value = kQZCharSplitMarker;
  ASSERT_EQ(qzPageSplitTexts(page), 0u);
  EXPECT_EQ(t->chars->chars[1].value, kQZCharEdgeMarker);
  EXPECT_EQ(qzTextSplit(page, t, 0), 0u);  // a bogus split changes nothing
  EXPECT_EQ(qzTextCharCount(t), 2u);
  EXPECT_EQ(OfKind(page, kQZVisText).size(), 1u);
  qzPageRelease(page);
}

TEST_F(PageReader, ImagesTakeTheirMatrix) {
  const std::string image = "<< /Type /XObject /Subtype /Image /Width 2 /Height 3 /ColorSpace /DeviceGray "
                            "/BitsPerComponent 8 /Length 6 >>\nstream\n\x01\x02\x03\x04\x05\x06\nendstream";
  auto d = MakeDoc("q 40 0 0 30 10 20 cm /Im0 Do Q", "<< /XObject << /Im0 10 0 R >> >>", {image});
  QZPage* page = qzDocGetPage(d->doc, 0);
  ASSERT_EQ(qzPageAnalyse(page), 0u);
  auto images = OfKind(page, kQZVisImage);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0]->width, 2);
  EXPECT_EQ(images[0]->height, 3);
  EXPECT_NEAR(images[0]->bounds.left, 10, 5e-4);
  EXPECT_NEAR(images[0]->bounds.right, 50, 5e-4);
  EXPECT_NEAR(images[0]->bounds.top, 50, 5e-4);
  qzPageRelease(page);
}

// q, a clip, Q: the clip opens a clip group that the restore ends; what was
// drawn in between follows the clip path inside it.
TEST_F(PageReader, ClipsOpenGroupsThatRestoresEnd) {
  auto d = MakeDoc("q 0 0 100 100 re W n 10 10 20 20 re f Q 50 50 5 5 re f");
  QZPage* page = qzDocGetPage(d->doc, 0);
  ASSERT_EQ(qzPageAnalyse(page), 0u);
  auto objs = Objects(page);
  ASSERT_EQ(objs.size(), 4u);
  QZVis* g = objs[0];
  EXPECT_EQ(g->kind, kQZVisGroup);
  EXPECT_EQ(g->subkind, kQZGroupClip);
  EXPECT_EQ(objs[1]->paint, 18);
  EXPECT_EQ(objs[1]->parent, g);
  EXPECT_EQ(objs[2]->paint, 5);
  EXPECT_EQ(objs[2]->parent, g);
  EXPECT_EQ(objs[3]->parent, nullptr);  // after the restore
  EXPECT_EQ(g->next, objs[3]);
  EXPECT_NEAR(g->bounds.right, 100, 5e-4);
  EXPECT_EQ(page->group_top, -1);
  qzPageRelease(page);
}

TEST_F(PageReader, StateStackHolds256Saves) {
  auto d = MakeDoc("");
  QZPage* page = qzDocGetPage(d->doc, 0);
  ASSERT_EQ(qzPageAnalyse(page), 0u);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(qzGStatePush(page), 0u) << i;
  vokClearError();
  EXPECT_EQ(qzGStatePush(page), 20u);
  EXPECT_NE(std::string(vokGetErrorText()).find("QZGState stack"), std::string::npos);
  EXPECT_EQ(page->gstate_depth, 256);
  for (int i = 0; i < 257; ++i) EXPECT_EQ(qzGStatePop(page), 0u);  // the extra restore does nothing
  EXPECT_EQ(page->gstate_depth, 0);
  qzPageRelease(page);
}

// More clips than the group stack has slots: the groups past it are linked
// but not recorded, and restores end only recorded groups.
TEST_F(PageReader, GroupStackOverflowIsBounded) {
  std::string content;
  for (int i = 0; i < 200; ++i) content += "q 0 0 1 1 re W n 0 0 2 2 re W n 0 0 3 3 re W n 0 0 4 4 re W n 0 0 5 5 re W n 0 0 6 6 re W n\n";
  content += "0 0 9 9 re f\n";
  for (int i = 0; i < 200; ++i) content += "Q\n";
  content += "1 1 9 9 re f\n";
  auto d = MakeDoc(content);
  QZPage* page = qzDocGetPage(d->doc, 0);
  ASSERT_EQ(qzPageAnalyse(page), 0u);
  size_t groups = 0, recorded = 0, paths = 0;
  for (QZVis* v : Objects(page)) {
    if (v->kind == kQZVisGroup) ++groups, recorded += v->subkind == kQZGroupClip;
    if (v->kind == kQZVisPath) ++paths;
  }
  EXPECT_EQ(groups, 1200u);
  EXPECT_EQ(recorded, 1024u);
  EXPECT_EQ(paths, 1202u);
  EXPECT_EQ(page->group_top, -1);
  EXPECT_EQ(page->gstate_depth, 0);
  qzPageRelease(page);
}
