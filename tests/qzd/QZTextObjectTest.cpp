#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "qzd/QZFont.h"
#include "qzd/QZGlobal.h"
#include "qzd/QZTestDoc.h"
#include "qzd/QZText.h"
#include "qzd/VokFont.h"

using namespace zel;
using namespace zel::qztest;

namespace {

class TextObject : public ::testing::Test {
 protected:
  void SetUp() override {
    qzdTerminate();
    qzdInit();
    pool_ = vokChainCreate(4096);
  }
  void TearDown() override {
    qzdGetGlobal()->outline_mode = 0;
    vokChainFree(pool_, __FILE__, __LINE__);
    qzdTerminate();
    qzdInit();
  }
  QZVis* Text(const std::vector<UInt16>& codes) {
    QZVis* t = qzVisCreateText(nullptr, pool_, nullptr);
    t->chars = qzCharsCreate(pool_, codes.size());
    for (size_t i = 0; i < codes.size(); ++i) {
      t->chars->chars[i] = QZCharRecord{};
      t->chars->chars[i].value = t->chars->chars[i].raw = codes[i];
    }
    return t;
  }
  VOKChain* pool_ = nullptr;
};

std::vector<UInt16> Values(QZChars* c) {
  std::vector<UInt16> out;
  for (UInt32 i = 0; c && i < c->count; ++i) out.push_back(c->chars[i].value);
  qzCharsFree(c);
  return out;
}

}  // namespace

// Tabs, Unicode marks and codes, with the edit-control font's own rules:
// its text is its own Unicode and is never "Unicode text".
TEST_F(TextObject, TabsUnicodeAndCodes) {
  auto d = MakeDoc("");
  PDF::VokFont* edit = qzDocGetEditFont(d->doc);
  SDF::Dict leader_attrs;
  leader_attrs.Put("TabLeader", new SDF::Number(1));
  struct Case {
    const char* name;
    std::vector<UInt16> codes;
    bool edit_font;
    UInt32 flags;
    UInt16 tab_count;
    SDF::Obj* attrs;
    bool leader, tab, unicode;
  };
  const Case cases[] = {
      {"edit tab", {9}, true, 0, 0, nullptr, true, true, false},
      {"edit other", {10}, true, 0x200, 0, nullptr, false, false, false},
      {"attributes", {'a'}, false, 0, 0, &leader_attrs, true, true, false},
      {"tab flag", {'a'}, false, 0x20, 2, nullptr, false, true, false},
      {"tab flag, no count", {'a'}, false, 0x20, 0, nullptr, false, false, false},
      {"unicode", {0x263A}, false, 0x200, 0, nullptr, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QZVis* t = Text(c.codes);
    t->font = c.edit_font ? edit : nullptr;
    t->flags = c.flags;
    t->tab_count = c.tab_count;
    t->text_attributes = c.attrs;
    EXPECT_EQ(qzTextIsTabLeader(t), c.leader);
    EXPECT_EQ(qzTextIsTab(t), c.tab);
    EXPECT_EQ(qzTextIsUnicode(t), c.unicode);
    EXPECT_EQ(qzTextGetCode(t, 0), c.codes[0]);
    EXPECT_EQ(qzTextGetCode(t, 5), 0);
    // The edit-control font's text and Unicode text give their own codes.
    if (c.edit_font || c.unicode) {
      EXPECT_EQ(Values(qzTextGetUnicode(t)), c.codes);
      EXPECT_EQ(qzTextGetUnicodeAt(t, 0), c.codes[0]);
    }
    QZChars* copy = qzTextCopyChars(t);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, t->chars);
    EXPECT_EQ(Values(copy), c.codes);
  }
  EXPECT_FALSE(qzTextIsTab(nullptr));
  EXPECT_EQ(qzTextCopyChars(nullptr), nullptr);
}

TEST_F(TextObject, RenderModeColoursAndMarks) {
  QZVis* t = Text({'a'});
  t->render_mode = 0x10 | 2;
  qzTextSetRenderMode(t, 7);
  EXPECT_EQ(t->render_mode, 0x17);
  t->render_mode = 1;
  qzTextSetRenderMode(t, 0x13);
  EXPECT_EQ(t->render_mode, 3);
  t->fill.kind = kQZColourRGB, t->fill.count = 3, t->fill.components[0] = 1;
  QZColour fill, stroke;
  const struct {
    bool outline, keep, black;
  } cases[] = {{false, false, false}, {true, false, true}, {true, true, false}};
  for (const auto& c : cases) {
    qzdGetGlobal()->outline_mode = c.outline;
    qzTextGetColours(t, &fill, &stroke, c.keep);
    EXPECT_EQ(fill.kind, c.black ? kQZColourGray : kQZColourRGB);
    EXPECT_EQ(fill.components[0], c.black ? 0 : 1);
  }
  t->mark_byte = 3;
  EXPECT_EQ(qzTextGetMarkByte(t), 3);
  EXPECT_EQ(qzTextGetMarkByte(nullptr), 0);
  t->flags = 1;
  EXPECT_TRUE(qzTextHasReaderFlag(t));
  // Without a field style the index colour of 0.
  QZColour index0, got;
  qzdMakeIndexColour(&index0, 0);
  EXPECT_EQ(qzTextGetFieldColour(nullptr, t, &got), 0);
  EXPECT_EQ(got.components[1], index0.components[1]);
}

TEST_F(TextObject, GlyphPositions) {
  QZVis* t = Text({'a', 'b'});
  EXPECT_STREQ(qzGlyphsDump(nullptr), "");
  QZGlyph second{30, 5, 4, 1, 0x12, 0x62, 0, nullptr};
  QZGlyph first{10, 5, 6, 2, 0x11, 0x61, 7, &second};
  t->glyphs = &first;
  EXPECT_EQ(qzTextGlyphAt(t, 1), &second);
  EXPECT_EQ(qzTextGlyphAt(t, 2), nullptr);
  EXPECT_EQ(qzGlyphGetX(qzTextGlyphAt(t, 1)), 30);
  EXPECT_EQ(qzTextFirstGlyphY(t), 5);
  float dx, dy;
  qzGlyphSumAdvance(qzTextGetGlyphs(t), &dx, &dy);
  EXPECT_EQ(dx, 10);
  EXPECT_EQ(dy, 3);
  EXPECT_STREQ(qzGlyphsDump(&second), "[cid:0062 gid:0012, x:30 y:5 dx:4 dy:1] ");
  // Nodes that would overflow the shared buffer are left out.
  std::vector<QZGlyph> many(20, first);
  for (size_t i = 0; i + 1 < many.size(); ++i) many[i].next = &many[i + 1];
  many.back().next = nullptr;
  const std::string dump = qzGlyphsDump(&many[0]);
  EXPECT_LT(dump.size(), kQZGlyphDumpRoom);
  EXPECT_EQ(dump.back(), ' ');
  // One glyph of right-to-left text stands for the characters.
  Byte flag = 0;
  EXPECT_EQ(qzTextSingleGlyphChars(t, &flag), nullptr);  // two glyphs
  t->glyphs = &second;
  EXPECT_EQ(qzTextSingleGlyphChars(t, &flag), nullptr);  // not right-to-left
  t->glyphs = &first;
  first.next = nullptr;
  t->rtl = 1;
  QZChars* c = qzTextSingleGlyphChars(t, &flag);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->chars[0].value, 0x61);
  EXPECT_EQ(c->chars[0].raw, 0x11);
  EXPECT_EQ(flag, 7);
  qzCharsFree(c);
  EXPECT_EQ(qzTextGlyphsInUse(), 0);
}

// The first text object of an analysed page, or null.
QZVis* FirstText(QZPage* page) {
  for (QZVis* v : Objects(page))
    if (v->kind == kQZVisText) return v;
  return nullptr;
}

// Laying a read text out again along its own matrix gives the reader's
// boxes and end; along a turned matrix the boxes turn with it, the end
// keeping the trailing character spacing that the quad leaves out.
TEST_F(TextObject, RelayoutFollowsTheMatrix) {
  auto d = MakeDoc("BT /F1 10 Tf 2 Tc 10 100 Td (ab) Tj ET");
  QZPage* page = qzDocGetPage(d->doc, 0);
  ASSERT_EQ(qzPageAnalyse(page), 0u);
  QZVis* t = FirstText(page);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->chars->count, 2u);
  const QZCharRecord read[2] = {t->chars->chars[0], t->chars->chars[1]};
  const QZQuad quad = t->quad;
  QZMatrix m = t->matrix;
  qzTextRelayout(t, &m);
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(t->chars->chars[i].x0, read[i].x0, 1e-3) << i;
    EXPECT_NEAR(t->chars->chars[i].x1, read[i].x1, 1e-3) << i;
    EXPECT_NEAR(t->chars->chars[i].y0, 100, 1e-3) << i;
  }
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(t->quad.p[k].y, quad.p[k].y, 1e-3) << k;
  // Helvetica: a 556, b 556 thousandths, 2 points of spacing after each.
  const float end_x = 10 + 5.56f + 2 + 5.56f + 2;
  EXPECT_NEAR(m.e, end_x, 1e-3);
  EXPECT_NEAR(t->quad.p[3].x, end_x - 2, 1e-3);
  float ex = 0, ey = 0;
  qzTextEndPosition(t, &ex, &ey);
  EXPECT_NEAR(ex, end_x, 1e-3);
  EXPECT_NEAR(ey, 100, 1e-3);

  // A quarter turn about the origin: x runs up the page.
  QZMatrix turned = {0, 10, -10, 0, 50, 20};
  qzTextRelayout(t, &turned);
  EXPECT_NEAR(t->chars->chars[1].x0, 50, 1e-3);
  EXPECT_NEAR(t->chars->chars[1].y0, 20 + 5.56f + 2, 1e-3);
  EXPECT_NEAR(turned.f, 20 + 5.56f + 2 + 5.56f + 2, 1e-3);
  EXPECT_NEAR(t->bounds.bottom, 20, 1e-3);
  qzPageRelease(page);
}

// A tab leader's first character spans the leader's width, with no
// character spacing after it; the other characters keep their advances.
TEST_F(TextObject, TabLeaderSpansItsWidthOnRelayout) {
  auto d = MakeDoc("BT /F1 10 Tf 2 Tc 10 100 Td (ab) Tj ET");
  QZPage* page = qzDocGetPage(d->doc, 0);
  ASSERT_EQ(qzPageAnalyse(page), 0u);
  QZVis* t = FirstText(page);
  ASSERT_NE(t, nullptr);
  SDF::Dict attrs;
  attrs.Put("TabLeader", new SDF::Number(46));
  t->text_attributes = &attrs;
  ASSERT_TRUE(qzTextIsTabLeader(t));
  struct Case {
    float width;
    float b_start;
  };
  // Size 10: a width of 3 at size 1 spans 30 points.
  for (const Case& c : {Case{0, 10}, Case{3, 40}}) {
    SCOPED_TRACE(c.width);
    t->leader_width = c.width;
    QZMatrix m = t->matrix;
    m.e = 10, m.f = 100;
    qzTextRelayout(t, &m);
    EXPECT_NEAR(t->chars->chars[0].x0, 10, 1e-3);
    EXPECT_NEAR(t->chars->chars[0].x1, c.b_start, 1e-3);
    EXPECT_NEAR(t->chars->chars[1].x0, c.b_start, 1e-3);
    EXPECT_NEAR(m.e, c.b_start + 5.56f + 2, 1e-3);
  }
  // Without the attribute the first character has its own advance again.
  t->text_attributes = nullptr;
  QZMatrix m = t->matrix;
  m.e = 10, m.f = 100;
  qzTextRelayout(t, &m);
  EXPECT_NEAR(t->chars->chars[1].x0, 10 + 5.56f + 2, 1e-3);
  qzPageRelease(page);
}

// The rendered size: the length of the text's unit along the rendering
// matrix, or, when that falls below 1, the height of the font's box along
// it (when below 40); the page's state keeps it as its effective size.
TEST_F(TextObject, RenderedSizeFallsBackOnTheFontBox) {
  struct Case {
    const char* tm;
    bool from_box;
    float size;  // without the box
  };
  const Case cases[] = {{"1 0 0 1", false, 12}, {"0.05 0 0 1", true, 0}, {"0.05 0 0 0.05", true, 0}, {"0.01 0 0 5", false, 0.12f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tm);
    auto d = MakeDoc(std::string("BT /F1 12 Tf ") + c.tm + " 10 100 Tm (a) Tj ET");
    QZPage* page = qzDocGetPage(d->doc, 0);
    ASSERT_EQ(qzPageAnalyse(page), 0u);
    QZVis* t = nullptr;
    for (QZVis* v : Objects(page))
      if (v->kind == kQZVisText) t = v;
    ASSERT_NE(t, nullptr);
    float want = c.size;
    if (c.from_box) {
      const Common::Rect box = qzVokFontBBox(t->font);
      const float scale = std::strcmp(c.tm, "0.05 0 0 1") == 0 ? 12 : 0.6f;  // the matrix's d times the size
      want = static_cast<float>(std::fabs(box.y2 - box.y1) * 0.001 * scale);
      ASSERT_GT(want, 0);
    }
    EXPECT_NEAR(t->rendered_size, want, 1e-3);
    EXPECT_NEAR(page->gstate.effective_font_size, want, 1e-3);
    qzPageRelease(page);
  }
}
