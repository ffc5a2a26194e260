#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "global/VokBuffer.h"
#include "qzd/QZGlobal.h"
#include "qzd/QZPage.h"
#include "qzd/QZText.h"
#include "qzd/QZUndo.h"

using namespace zel;

namespace {

struct Pool {
  VOKChain* chain = vokChainCreate(4096);
  ~Pool() { vokChainFree(chain, __FILE__, __LINE__); }
};

// A page record with only what the tree operations touch.
struct FakePage {
  QZPage page{};
  FakePage() { page.insertion_point = &page.root; }
  ~FakePage() { vokBufferFree(page.deleted_indices); }
};

std::vector<QZVis*> Order(QZVis* root) {
  std::vector<QZVis*> out;
  for (QZVis* v = qzVisNextInOrder(root); v; v = qzVisNextInOrder(v)) out.push_back(v);
  return out;
}

class QZVisTest : public ::testing::Test {
 protected:
  void SetUp() override { qzdInit(); }
};

}  // namespace

TEST_F(QZVisTest, CreationStoresGroupKindsAsGroups) {
  Pool pool;
  const struct {
    Int32 asked;
    Byte stored;
  } cases[] = {{kQZVisFormStart, 14}, {kQZVisTextGalley, 14}, {kQZVisInteractiveForm, 14},
               {kQZVisText, 1},       {kQZVisGSave, 17},      {kQZVisGroup, 14}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    QZVis* v = qzVisCreate(pool.chain, c.asked, nullptr);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->kind, c.stored);
    EXPECT_EQ(v->ext_gstate_top, -1);
    EXPECT_FLOAT_EQ(v->alpha, 1.0f);
  }
  EXPECT_EQ(qzVisCreate(nullptr, 1, nullptr), nullptr);
  EXPECT_STREQ(qzVisKindName(nullptr), "(null)");
  QZVis* odd = qzVisCreate(pool.chain, 19, nullptr);
  EXPECT_STREQ(qzVisKindName(odd), "Unknown");
}

// root, a, group{b, c}, d: document order both ways, and the parent rule
// when a run moves into the group.
TEST_F(QZVisTest, TreeOrderAndParentRule) {
  Pool pool;
  FakePage fp;
  QZPage* page = &fp.page;
  QZVis* a = qzVisCreate(pool.chain, kQZVisPath, nullptr);
  QZVis* g = qzVisCreate(pool.chain, kQZVisGroup, nullptr);
  QZVis* b = qzVisCreate(pool.chain, kQZVisPath, nullptr);
  QZVis* c = qzVisCreate(pool.chain, kQZVisPath, nullptr);
  QZVis* d = qzVisCreate(pool.chain, kQZVisPath, nullptr);
  qzPageInsertVisAfter(page, &page->root, a);
  qzPageInsertVisAfter(page, a, g);
  g->first_child = b;
  qzVisSetPrev(b, g);
  qzPageInsertVisAfter(page, b, c);
  qzPageInsertVisAfter(page, g, d);
  EXPECT_EQ(b->parent, g);
  EXPECT_EQ(c->parent, g);
  EXPECT_EQ(d->parent, nullptr);
  EXPECT_EQ(Order(&page->root), (std::vector<QZVis*>{a, g, b, c, d}));
  EXPECT_EQ(qzVisPrevInOrder(d), c);  // descends to the group's last child
  EXPECT_EQ(qzVisPrevInOrder(b), g);
  EXPECT_EQ(page->insertion_point, d);  // followed the insertions made at it

  // d moves behind b: it takes the group as parent.
  qzPageRemoveVis(page, d);
  qzPageInsertVisRun(page, b, d, d);
  EXPECT_EQ(d->parent, g);
  EXPECT_EQ(Order(&page->root), (std::vector<QZVis*>{a, g, b, d, c}));

  // Removing the first child makes the next one first.
  qzPageRemoveVis(page, b);
  EXPECT_EQ(g->first_child, d);
  EXPECT_EQ(d->prev, g);
  EXPECT_EQ(Order(&page->root), (std::vector<QZVis*>{a, g, d, c}));
}

TEST_F(QZVisTest, InsertionPointFollowsInsertedChain) {
  Pool pool;
  FakePage fp;
  QZPage* page = &fp.page;
  QZVis* a = qzVisCreate(pool.chain, kQZVisPath, nullptr);
  QZVis* b = qzVisCreate(pool.chain, kQZVisPath, nullptr);
  qzVisLinkBetween(a, b, nullptr);
  qzPageInsertVisAfter(page, &page->root, a);
  EXPECT_EQ(page->insertion_point, b);
  qzPageRemoveVis(page, b);
  EXPECT_EQ(page->insertion_point, a);
}

// Removed texts record their content index once; non-texts do not.
TEST_F(QZVisTest, RemovalRecordsTextIndices) {
  Pool pool;
  FakePage fp;
  QZPage* page = &fp.page;
  std::vector<QZVis*> objs;
  const Int32 indices[] = {3, 3, 7, 12};
  QZVis* at = &page->root;
  for (Int32 i : indices) {
    QZVis* t = qzVisCreate(pool.chain, kQZVisText, nullptr);
    qzVisSetContentIndex(t, i);
    qzPageInsertVisAfter(page, at, t);
    at = t;
    objs.push_back(t);
  }
  QZVis* p = qzVisCreate(pool.chain, kQZVisPath, nullptr);
  qzVisSetContentIndex(p, 20);
  qzPageInsertVisAfter(page, at, p);
  for (QZVis* t : objs) qzPageRemoveVis(page, t);
  qzPageRemoveVis(page, p);
  EXPECT_EQ(qzPageDeletedIndices(page), (std::vector<Int32>{3, 7, 12}));
  EXPECT_EQ(page->root.next, nullptr);
}

TEST_F(QZVisTest, PaintingAndPaintTests) {
  Pool pool;
  QZVis* p = qzVisCreate(pool.chain, kQZVisPath, nullptr);
  const struct {
    UInt16 code;
    bool painting, fills, strokes, clip;
  } cases[] = {{0, false, false, false, false}, {1, true, true, true, false},   {5, true, true, false, false},
               {6, true, true, false, false},   {15, true, false, true, false}, {10, true, false, false, false},
               {18, true, false, false, true},  {19, true, false, false, true}, {17, true, false, false, false},
               {2, false, false, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    p->paint = c.code;
    EXPECT_EQ(qzVisIsPainting(p), c.painting);
    EXPECT_EQ(qzVisFills(p), c.fills);
    EXPECT_EQ(qzVisStrokes(p), c.strokes);
    EXPECT_EQ(qzVisIsClipPath(p), c.clip);
  }
  // A group paints through its children.
  QZVis* g = qzVisCreate(pool.chain, kQZVisGroup, nullptr);
  EXPECT_FALSE(qzVisStrokes(g));
  p->paint = 15;
  g->first_child = p;
  EXPECT_TRUE(qzVisStrokes(g));
  EXPECT_FALSE(qzVisFills(g));
}

// Text render modes: mode 5 (stroke and clip) strokes, so that writing the
// text back keeps it visible.
TEST_F(QZVisTest, TextRenderModes) {
  Pool pool;
  QZVis* t = qzVisCreateText(nullptr, pool.chain, nullptr);
  const bool fills[] = {true, false, true, false, true, false, true, false};
  const bool strokes[] = {false, true, true, false, false, true, true, false};
  for (Byte mode = 0; mode < 8; ++mode) {
    SCOPED_TRACE(static_cast<int>(mode));
    t->render_mode = mode;
    EXPECT_EQ(qzTextFills(t), fills[mode]);
    EXPECT_EQ(qzTextStrokes(t), strokes[mode]);
    EXPECT_EQ(qzVisIsClipText(t), mode == 7);
  }
}

TEST_F(QZVisTest, NullArgumentsYieldNothing) {
  EXPECT_EQ(qzVisGetKind(nullptr), 0);
  EXPECT_EQ(qzVisNextInOrder(nullptr), nullptr);
  EXPECT_EQ(qzVisAsGalley(nullptr), nullptr);
  EXPECT_FLOAT_EQ(qzVisGetBounds(nullptr)->right, 0.0f);
  EXPECT_EQ(qzVisGetContentIndex(nullptr), 0);
  qzPageRemoveVis(nullptr, nullptr);
  qzPageInsertVisRun(nullptr, nullptr, nullptr, nullptr);
}

// Switching a paint off: a path's code and a text's render mode move to
// what is left (a filled and stroked path keeps its fill, by either
// rule); the edit-control font's text stays as it is.
TEST_F(QZVisTest, RemovingFillAndStroke) {
  Pool pool;
  QZVis* p = qzVisCreate(pool.chain, kQZVisPath, nullptr);
  const struct {
    UInt16 code, no_fill, no_stroke;
  } paths[] = {{1, 15, 5}, {3, 15, 6}, {5, 10, 5}, {15, 15, 10}, {18, 10, 18}, {20, 10, 22}, {21, 10, 19}};
  for (const auto& c : paths) {
    SCOPED_TRACE(c.code);
    p->paint = c.code;
    p->fill.kind = kQZColourRGB;
    qzVisRemoveFill(p);
    EXPECT_EQ(p->paint, c.no_fill);
    EXPECT_EQ(p->fill.kind, 0);
    p->paint = c.code;
    qzVisRemoveStroke(p);
    EXPECT_EQ(p->paint, c.no_stroke);
  }
  QZVis* t = qzVisCreate(pool.chain, kQZVisText, nullptr);
  const struct {
    Byte mode, no_fill, no_stroke;
  } texts[] = {{0, 3, 0}, {2, 1, 0}, {6, 1, 4}, {1, 1, 0}, {3, 3, 3}};
  for (const auto& c : texts) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    t->render_mode = c.mode;
    qzVisRemoveFill(t);
    EXPECT_EQ(t->render_mode, c.no_fill);
    t->render_mode = c.mode;
    qzVisRemoveStroke(t);
    EXPECT_EQ(t->render_mode, c.no_stroke);
  }
  EXPECT_EQ(qzVisGetPathFlag(t), 0);
  EXPECT_EQ(qzVisGetDictInt(t, "X"), 0);
  QZVis* g = qzVisCreate(pool.chain, kQZVisGroup, nullptr);
  g->subkind = 7;
  EXPECT_TRUE(qzVisIsGroupSubkind7(g));
}

#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "qzd/ElementInjector.h"
#include "qzd/QZTestDoc.h"

namespace {

// Removing the clip path that leads a clip group takes the group away: what
// it held after the clip stands in its place.
TEST_F(QZVisTest, RemovingAClipDissolvesItsGroup) {
  auto d = qztest::MakeDoc("q 0 0 50 50 re W n 5 5 10 10 re f 20 20 5 5 re f Q 1 1 2 2 re f");
  QZPage* page = qzDocGetPage(d->doc, 0);
  ASSERT_EQ(qzPageAnalyse(page), 0u);
  QZVis* group = page->root.next;
  ASSERT_TRUE(qzVisIsGroup(group));
  QZVis* clip = group->first_child;
  ASSERT_TRUE(qzVisIsClipPath(clip));
  QZVis* a = clip->next;
  QZVis* b = a->next;
  QZVis* after = group->next;
  qzPageRemoveVis(page, clip);
  EXPECT_EQ(page->root.next, a);
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(b->next, after);
  EXPECT_EQ(after->prev, b);
  EXPECT_EQ(qztest::Objects(page).size(), 3u);
  qzPageRelease(page);
}

TEST_F(QZVisTest, HiddenByOptionalContent) {
  // An engine-kept Parent link hides a group whose parent is hidden.
  auto d = qztest::MakeDoc("", qztest::kHelvetica,
                           {"<< /Type /OCG /Name (on) >>", "<< /Type /OCG /Name (off) /State false >>",
                            "<< /Type /OCG /Name (child) /Parent 11 0 R >>"});
  QZPage* page = qzDocGetPage(d->doc, 0);
  ASSERT_EQ(qzPageAnalyse(page), 0u);
  SDF::Obj* on = d->pdf->GetSDFDoc().GetObj(10);
  SDF::Obj* off = d->pdf->GetSDFDoc().GetObj(11);
  SDF::Obj* child = d->pdf->GetSDFDoc().GetObj(12);
  const struct {
    SDF::Obj* oc;
    Byte hidden;
    Byte kind;
    bool want;
  } cases[] = {
      {nullptr, 0, kQZVisPath, false}, {nullptr, 1, kQZVisPath, true}, {on, 0, kQZVisPath, false},
      {off, 0, kQZVisPath, true},      {off, 0, kQZVisPath, true},    {on, 1, kQZVisText, true},
      {off, 0, kQZVisGroup, false},    {off, 0, 0, false},            {child, 0, kQZVisPath, true},
      {on, 0, kQZVisImage, false},
  };
  for (const auto& c : cases) {
    QZVis* v = qzVisCreate(page->object_pool, kQZVisPath, c.oc);
    v->kind = c.kind;
    v->hidden = c.hidden;
    EXPECT_EQ(qzVisIsHidden(page, v), c.want);
  }
  EXPECT_FALSE(qzVisIsHidden(nullptr, page->root.next));
  qzPageRelease(page);
}

// The modified test: a changed path or image, an object whose content
// range spans several elements, a form that holds a change (and what lies
// in it), a galley's counter.
TEST_F(QZVisTest, ModifiedTest) {
  Pool pool;
  auto make = [&](Byte kind, Byte subkind = 0) {
    QZVis* v = qzVisCreate(pool.chain, kind, nullptr);
    v->subkind = subkind;
    return v;
  };
  QZVis* path = make(kQZVisPath);
  QZVis* text = make(kQZVisText);
  EXPECT_FALSE(qzVisIsModified(path));
  qzVisNoteModified(path);
  EXPECT_TRUE(qzVisIsModified(path));
  qzVisNoteModified(text);
  EXPECT_FALSE(qzVisIsModified(text));
  text->first_index = 3, text->last_index = 5;
  EXPECT_TRUE(qzVisIsModified(text));
  QZVis* galley = make(kQZVisGroup, kQZGroupGalley);
  EXPECT_FALSE(qzVisIsModified(galley));
  galley->modified = 1;
  EXPECT_TRUE(qzVisIsModified(galley));
  // A form with a changed image: the form and its other objects count.
  QZVis* form = make(kQZVisGroup, kQZGroupForm);
  QZVis* image = make(kQZVisImage);
  QZVis* other = make(kQZVisPath);
  qzGroupSetFirstChild(form, other);
  other->parent = image->parent = form;
  other->next = image, image->prev = other;
  EXPECT_FALSE(qzVisIsModified(form));
  EXPECT_FALSE(qzVisIsModified(other));
  qzVisNoteModified(image);
  EXPECT_TRUE(qzVisIsModified(form));
  EXPECT_TRUE(qzVisIsModified(other));
  EXPECT_FALSE(qzVisIsModified(nullptr));
  EXPECT_EQ(qzTLUndoSave(nullptr, path, nullptr, 0, 1, 0), 0u);
}

// Moving a run clears the layout-saved flag of every galley in it.
TEST_F(QZVisTest, MovedGalleysLayOutAgain) {
  Pool pool;
  FakePage fp;
  QZPage* page = &fp.page;
  QZVis* a = qzVisCreate(pool.chain, kQZVisPath, nullptr);
  QZVis* g1 = qzVisCreate(pool.chain, kQZVisGroup, nullptr);
  QZVis* outer = qzVisCreate(pool.chain, kQZVisGroup, nullptr);
  QZVis* g2 = qzVisCreate(pool.chain, kQZVisGroup, nullptr);
  g1->subkind = g2->subkind = kQZGroupGalley;
  g1->layout_saved = g2->layout_saved = 1;
  qzGroupSetFirstChild(outer, g2);
  g2->parent = outer;
  qzPageInsertVisAfter(page, &page->root, a);
  g1->next = outer, outer->prev = g1;
  qzPageInsertVisRun(page, a, g1, outer);
  EXPECT_EQ(Order(&page->root), (std::vector<QZVis*>{a, g1, outer, g2}));
  EXPECT_EQ(g1->layout_saved, 0);
  EXPECT_EQ(g2->layout_saved, 0);
  QZVis* g3 = qzVisCreate(pool.chain, kQZVisGroup, nullptr);
  g3->subkind = kQZGroupGalley;
  g3->layout_saved = 1;
  qzPageInsertVisRun(page, outer, g3, g3);
  EXPECT_EQ(g3->layout_saved, 0);
}

}  // namespace

namespace {

// Objects made inside optional content take its dictionary (images do
// not); hidden content does not count as selectable.
TEST_F(QZVisTest, ObjectsTakeTheOpenOptionalContent) {
  auto d = qztest::MakeDoc(
      "/OC /oc1 BDC 0 0 5 5 re f BT /F1 12 Tf 10 10 Td (a) Tj ET q 40 0 0 40 0 0 cm /Im1 Do Q EMC 9 9 1 1 re f",
      "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> /XObject << /Im1 10 0 R >> "
      "/Properties << /oc1 << /Type /OCG /Name (off) /State false >> >> >>",
      {"<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
       "/Length 1 >>\nstream\n\x80\nendstream"});
  QZPage* page = qzDocGetPage(d->doc, 0);
  ASSERT_EQ(qzPageAnalyse(page), 0u);
  std::vector<std::pair<int, bool>> seen;  // kind, hidden
  for (QZVis* v : qztest::Objects(page)) seen.emplace_back(v->kind, qzVisIsHidden(page, v));
  EXPECT_EQ(seen, (std::vector<std::pair<int, bool>>{
                      {kQZVisPath, true}, {kQZVisText, true}, {kQZVisImage, false}, {kQZVisPath, false}}));
  std::vector<bool> selectable;
  for (QZVis* v : qztest::Objects(page)) selectable.push_back(qzVisIsSelectable(page, v));
  EXPECT_EQ(selectable, (std::vector<bool>{false, false, true, true}));
  EXPECT_EQ(qzParseGetCurrentOC(page->parse), nullptr);
  qzPageRelease(page);
}

// An image read from the content has a black picture record in use; the
// release of the pictures frees what the records cache, along the images
// sharing a picture, and takes it off the document's picture memory.
TEST_F(QZVisTest, ImagesCarryAPictureRecord) {
  auto d = qztest::MakeDoc("q 40 0 0 40 0 0 cm /Im1 Do Q q 20 0 0 20 50 50 cm /Im1 Do Q",
                           "<< /XObject << /Im1 10 0 R >> >>",
                           {"<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                            "/BitsPerComponent 8 /Length 1 >>\nstream\n\x80\nendstream"});
  QZPage* page = qzDocGetPage(d->doc, 0);
  ASSERT_EQ(qzPageAnalyse(page), 0u);
  std::vector<QZVis*> images;
  for (QZVis* v : qztest::Objects(page))
    if (v->kind == kQZVisImage) images.push_back(v);
  ASSERT_EQ(images.size(), 2u);
  for (QZVis* im : images) {
    ASSERT_NE(im->pic_info, nullptr);
    EXPECT_EQ(im->pic_info->in_use, 1);
    EXPECT_EQ(im->pic_info->colour.count, 3);
    EXPECT_EQ(im->pic_info->colour.components[0], 0.0f);
  }
  // The second image shares the first one's picture.
  images[0]->picture_next = images[1];
  for (QZVis* im : images) {
    im->pic_info->size = 100;
    im->pic_info->data = std::malloc(100);
  }
  images[1]->pic_info->derived_size = 50;
  images[1]->pic_info->derived = std::malloc(50);
  d->doc->picture_memory = 260;
  qzVisReleasePictures(d->doc, images[0]);
  EXPECT_EQ(d->doc->picture_memory, 10u);
  for (QZVis* im : images) {
    EXPECT_EQ(im->pic_info->data, nullptr);
    EXPECT_EQ(im->pic_info->size, 0u);
    EXPECT_EQ(im->pic_info->derived, nullptr);
  }
  // Pictures cached at release time go with the page.
  images[0]->pic_info->size = 8;
  images[0]->pic_info->data = std::malloc(8);
  d->doc->picture_memory = 8;
  qzPageRelease(page);
  EXPECT_EQ(d->doc->picture_memory, 0u);
}

}  // namespace
