/*
 * Checks how a page's stack of ExtGState dictionaries becomes the opacity, blend mode and paint of
 * single objects. Dictionaries are appended to the stack, qzGStateSnapshotExtGStates records its
 * state on an object, and qzVisResolveTransparency works out the values from that record, so the
 * calls must come in this order. The fixture's tests drive the stack by hand on an emptied page,
 * while the last test gets there by analysing real content operators.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "global/VokError.h"
#include "qzd/QZGlobal.h"
#include "qzd/QZPage.h"
#include "qzd/QZTestDoc.h"

namespace zel {
namespace {

class Transparency : public ::testing::Test {
 protected:
  void SetUp() override {
    qzdTerminate();
    ASSERT_EQ(qzdInit(), 0u);
    d = qztest::MakeDoc("");
    page = qzDocGetPage(d->doc, 0);
    ASSERT_NE(page, nullptr);
    qzPageResetContent(page, true);
  }
  // Runs before the fixture's members are destroyed, so the page goes while the document and the
  // dictionaries on its stack still exist.
  void TearDown() override { qzPageRelease(page); }

  // The fixture keeps ownership through dicts, so the raw pointer stays valid on the page's stack
  // and in snapshots for the whole test.
  SDF::Dict* Gs(std::initializer_list<std::pair<const char*, double>> numbers, const char* bm = nullptr) {
    auto* g = new SDF::Dict();
    for (auto& n : numbers) g->Put(n.first, new SDF::Number(n.second));
    if (bm) g->Put("BM", new SDF::Name(bm));
    dicts.emplace_back(g);
    return g;
  }
  QZVis* Path(UInt16 paint) {
    QZVis* v = qzVisCreate(page->object_pool, kQZVisPath, nullptr);
    v->paint = paint;
    return v;
  }

  std::unique_ptr<qztest::EngineDoc> d;
  QZPage* page = nullptr;
  std::vector<std::unique_ptr<SDF::Dict>> dicts;
};

TEST_F(Transparency, WalkFromTheNewestEntry) {
  struct Case {
    const char* name;
    std::vector<SDF::Dict*> stack;  // oldest first
    UInt16 paint;
    float alpha;
    Byte blend;
    UInt16 paint_after;
  };
  // The walk stops at the first opacity that applies to the paint. In the first case that is the
  // newest entry, ca 0.5, so the older Multiply is not reached and blend stays 0; in the second,
  // Screen has no opacity, so the walk goes on to ca 0.25 and both count. Paint 5 only fills and
  // ignores CA; paint 1 also strokes and takes the larger of 0.3 and 0.7. An opacity of 0 removes
  // that part instead: paint 1 with CA 0 becomes 5, at alpha 1.
  const Case cases[] = {
      {"alpha ends the walk", {Gs({}, "Multiply"), Gs({{"ca", 0.5}})}, 5, 0.5f, 0, 5},
      {"blend then alpha", {Gs({{"ca", 0.25}}), Gs({}, "Screen")}, 5, 0.25f, 3, 5},
      {"blend with alpha", {Gs({{"ca", 0.3}, {"CA", 0.7}}, "Overlay")}, 1, 0.7f, 5, 1},
      {"stroke alpha only counts for strokes", {Gs({{"CA", 0.4}})}, 5, 1.0f, 0, 5},
      {"zero fill alpha switches the fill off", {Gs({{"ca", 0}})}, 5, 1.0f, 0, 0},
      {"zero stroke alpha", {Gs({{"CA", 0}})}, 1, 1.0f, 0, 5},
      {"unknown blend", {Gs({}, "Difference")}, 5, 1.0f, 0, 5},
      {"colour burn", {Gs({}, "ColorBurn")}, 5, 1.0f, 9, 5},
      {"no snapshot", {}, 5, 1.0f, 0, 5},
  };
  for (const Case& c : cases) {
    // -1 means an empty stack; the cases share one page, so each must drop the entries of the one
    // before.
    page->gstate.ext_gstate_top = -1;
    for (SDF::Dict* g : c.stack) ASSERT_EQ(qzGStateAppendExtGState(page, g), 0u);
    QZVis* v = Path(c.paint);
    // Several cases expect 0 because no known blend mode is set, so the field needs a definite
    // start.
    v->blend_mode = 0;
    ASSERT_EQ(qzGStateSnapshotExtGStates(page, v), 0u);
    EXPECT_FLOAT_EQ(qzVisResolveTransparency(v), c.alpha) << c.name;
    EXPECT_FLOAT_EQ(v->alpha, c.alpha) << c.name;
    EXPECT_EQ(v->blend_mode, c.blend) << c.name;
    EXPECT_EQ(v->paint, c.paint_after) << c.name;
  }
}

TEST_F(Transparency, TextAndFixedAlpha) {
  ASSERT_EQ(qzGStateAppendExtGState(page, Gs({{"ca", 0}, {"CA", 0.6}})), 0u);
  QZVis* t = qzVisCreate(page->object_pool, kQZVisText, nullptr);
  t->render_mode = 2;  // fill and stroke
  qzGStateSnapshotExtGStates(page, t);
  EXPECT_FLOAT_EQ(qzVisResolveTransparency(t), 1.0f);  // larger of 1 (fill off) and 0.6
  EXPECT_EQ(t->render_mode, 1);                        // stroke only now
  // The snapshot still holds ca 0, which would switch the fill off, but transparency_fixed lets
  // the object's own alpha win.
  QZVis* fixed = Path(5);
  qzGStateSnapshotExtGStates(page, fixed);
  fixed->transparency_fixed = 1;
  fixed->alpha = 0.125f;
  EXPECT_FLOAT_EQ(qzVisResolveTransparency(fixed), 0.125f);
  QZVis* other = Path(5);
  // A gap of 0.0004 counts as equal and one of 0.001 as different.
  other->alpha = 0.1254f;
  EXPECT_FALSE(qzVisAlphaDiffers(fixed, other));
  other->alpha = 0.126f;
  EXPECT_TRUE(qzVisAlphaDiffers(fixed, other));
}

TEST_F(Transparency, SnapshotsAreSharedWhileTheStackStands) {
  SDF::Dict* a = Gs({{"ca", 0.5}});
  SDF::Dict* b = Gs({{"ca", 0.2}});
  qzGStateAppendExtGState(page, a);
  QZVis* x = Path(5);
  QZVis* y = Path(5);
  qzGStateSnapshotExtGStates(page, x);
  qzGStateSnapshotExtGStates(page, y);
  // Both objects point at one snapshot, as the stack did not change between the calls. The top is
  // an index, so a single entry gives 0.
  EXPECT_EQ(x->ext_gstates, y->ext_gstates);
  EXPECT_EQ(x->ext_gstate_top, 0);
  // A save, a new entry and the restore: the restored stack is as before
  // but the snapshot is built afresh.
  ASSERT_EQ(qzGStatePush(page), 0u);
  qzGStateAppendExtGState(page, b);
  QZVis* z = Path(5);
  qzGStateSnapshotExtGStates(page, z);
  EXPECT_NE(z->ext_gstates, x->ext_gstates);
  EXPECT_EQ(z->ext_gstate_top, 1);
  EXPECT_FLOAT_EQ(qzVisResolveTransparency(z), 0.2f);
  ASSERT_EQ(qzGStatePop(page), 0u);
  QZVis* w = Path(5);
  qzGStateSnapshotExtGStates(page, w);
  EXPECT_EQ(w->ext_gstate_top, 0);
  EXPECT_FLOAT_EQ(qzVisResolveTransparency(w), 0.5f);
  // The push, append and pop since then have not disturbed the snapshot x took earlier.
  EXPECT_FLOAT_EQ(qzVisResolveTransparency(x), 0.5f);
}

TEST_F(Transparency, StackOverflowIsAnError) {
  SDF::Dict* g = Gs({{"ca", 0.5}});
  // Repeating a dictionary takes a new slot each time, so 256 calls fill indexes 0 to 255.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(qzGStateAppendExtGState(page, g), 0u) << i;
  EXPECT_EQ(qzGStateAppendExtGState(page, g), 19u);
  EXPECT_EQ(std::string(vokGetErrorText()).rfind("ExtGStack Overflow", 0), 0u);
  QZVis* v = Path(5);
  // The refused append leaves the stack usable, with its top still at 255.
  EXPECT_EQ(qzGStateSnapshotExtGStates(page, v), 0u);
  EXPECT_EQ(v->ext_gstate_top, 255);
}

TEST_F(Transparency, BlendModeNames) {
  struct Case {
    const char* name;
    Int32 code;
  };
  // Matching is case-sensitive, and -1 reports a name without a code. Resolving does not store
  // that -1: the Difference case above leaves blend_mode at 0.
  const Case cases[] = {{"Normal", 0},     {"Compatible", 0}, {"Multiply", 1},   {"Darken", 2},
                        {"Screen", 3},     {"Lighten", 4},    {"Overlay", 5},    {"SoftLight", 6},
                        {"HardLight", 7},  {"ColorDodge", 8}, {"ColorBurn", 9},  {"Color", 11},
                        {"Hue", 12},       {"Saturation", 13}, {"Luminosity", 14}, {"Difference", -1},
                        {"Exclusion", -1}, {"multiply", -1}};
  for (const Case& c : cases) EXPECT_EQ(qzBlendModeCode(c.name), c.code) << c.name;
}

}  // namespace
}  // namespace zel

namespace zel {
namespace {

// Objects read from content take the opacities and blend mode that the
// content's ExtGState dictionaries set, through the engine's stack; a
// restore brings back the state before.
TEST(ReadTransparency, ObjectsTakeTheContentsOpacity) {
  qzdTerminate();
  ASSERT_EQ(qzdInit(), 0u);
  // The stroked line shows the walk crossing a nested q: /B gives Multiply but no CA, so the
  // opacity comes from /A, 0.25. The first Q drops /B, hence 0.5 and blend 0 for the next fill and
  // the image; the last Q drops /A, hence 1.0.
  auto d = qztest::MakeDoc(
      "q /A gs 0 0 10 10 re f q /B gs 20 20 5 5 re f 1 0 0 RG 0 0 m 9 9 l S Q 30 30 5 5 re f "
      "q 40 0 0 40 0 0 cm /Im1 Do Q Q 50 50 5 5 re f /Z gs 60 60 5 5 re f",
      "<< /ExtGState << /A << /ca 0.5 /CA 0.25 >> /B << /ca 0.2 /BM /Multiply >> /Z << /ca 0 >> >> "
      "/XObject << /Im1 10 0 R >> >>",
      {"<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
       "/Length 1 >>\nstream\n\x80\nendstream"});
  QZPage* page = qzDocGetPage(d->doc, 0);
  ASSERT_EQ(qzPageAnalyse(page), 0u);
  std::vector<QZVis*> objs;
  for (QZVis* v : qztest::Objects(page))
    if (v->kind == kQZVisPath || v->kind == kQZVisImage) objs.push_back(v);
  ASSERT_EQ(objs.size(), 7u);
  const struct {
    float alpha;
    Byte blend;
  } want[] = {{0.5f, 0}, {0.2f, 1}, {0.25f, 1}, {0.5f, 0}, {0.5f, 0}, {1.0f, 0}};
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(qzVisResolveTransparency(objs[i]), want[i].alpha, 1e-4);
    EXPECT_EQ(objs[i]->blend_mode, want[i].blend);
  }
  // A fill of opacity 0 is switched off.
  QZVis* last = qztest::Objects(page).back();
  ASSERT_EQ(last->kind, kQZVisPath);
  // Called for its effect on paint; the returned alpha is not needed.
  qzVisResolveTransparency(last);
  EXPECT_EQ(last->paint, 0);
  qzPageRelease(page);
}

}  // namespace
}  // namespace zel
