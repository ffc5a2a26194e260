#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "global/VokGeometry.h"
#include "qzd/QZBridge.h"
#include "qzd/QZGlobal.h"
#include "qzd/QZPath.h"
#include "qzd/QZTestDoc.h"

using namespace zel;
using namespace zel::qztest;

namespace {

class GroupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qzdTerminate();
    qzdInit();
    qzSetMessageSink([](const char*) {});
  }
  void TearDown() override {
    qzSetMessageSink(nullptr);
    qzdTerminate();
    qzdInit();
  }
};

// Kind and sub-kind (groups) or paint code (paths) of a chain of siblings.
std::vector<std::pair<int, int>> Shape(const QZVis* first) {
  std::vector<std::pair<int, int>> out;
  for (const QZVis* v = first; v; v = v->next)
    out.emplace_back(v->kind, v->kind == kQZVisGroup ? v->subkind : v->kind == kQZVisPath ? v->paint : 0);
  return out;
}

using S = std::vector<std::pair<int, int>>;

std::string FormXObject(const std::string& content) {
  return "<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources " + std::string(kHelvetica) +
         " /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
}

}  // namespace

// How content nests into groups as it is read.
TEST_F(GroupTest, ReadContentNestsIntoGroups) {
  struct Case {
    const char* content;
    S top;       // the page's outermost objects
    S children;  // the first group's children
    int wrapper;
  } cases[] = {
      // A clip opens a clip group that the restore ends; what was drawn
      // under the clip follows the clip path.
      {"q 0 0 50 50 re W n 5 5 10 10 re f 20 20 5 5 re S Q 1 1 2 2 re f",
       {{kQZVisGroup, kQZGroupClip}, {kQZVisPath, 5}},
       {{kQZVisPath, 18}, {kQZVisPath, 5}, {kQZVisPath, 15}},
       0},
      // A clipped image alone goes into a wrapper group.
      {"q 0 0 50 50 re W* n q 40 0 0 40 0 0 cm /Im1 Do Q Q",
       {{kQZVisGroup, kQZGroupTextClip}},
       {{kQZVisGroup, kQZGroupClip}},
       1},
      // Not when something else visible follows the image.
      {"q 0 0 50 50 re W n q 40 0 0 40 0 0 cm /Im1 Do Q 1 1 2 2 re f Q",
       {{kQZVisGroup, kQZGroupClip}},
       {{kQZVisPath, 18}, {kQZVisImage, 0}, {kQZVisPath, 5}},
       0},
      // A clip restored with nothing drawn keeps the clip path alone.
      {"q 0 0 50 50 re W n Q", {{kQZVisGroup, kQZGroupClip}}, {{kQZVisPath, 18}}, 0},
      // A form's objects become a form group.
      {"/Fm1 Do 1 1 2 2 re f", {{kQZVisGroup, kQZGroupForm}, {kQZVisPath, 5}}, {{kQZVisPath, 5}, {kQZVisPath, 15}}, 0},
  };
  const std::string resources = "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> "
                                "/XObject << /Im1 10 0 R /Fm1 11 0 R >> >>";
  const std::vector<std::string> extra = {
      "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
      "/Length 1 >>\nstream\n\x80\nendstream",
      FormXObject("5 5 10 10 re f 20 20 5 5 re S")};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    auto d = MakeDoc(c.content, resources, extra);
    QZPage* page = qzDocGetPage(d->doc, 0);
    ASSERT_EQ(qzPageAnalyse(page), 0u);
    EXPECT_EQ(Shape(page->root.next), c.top);
    QZVis* g = page->root.next;
    ASSERT_TRUE(g && g->kind == kQZVisGroup);
    EXPECT_EQ(Shape(g->first_child), c.children);
    EXPECT_EQ(g->wrapper, c.wrapper);
    for (QZVis* v = g->first_child; v; v = v->next) EXPECT_EQ(v->parent, g);
    if (g->subkind == kQZGroupForm) {
      EXPECT_FLOAT_EQ(g->form_scale, 1.0f);
      // It stands at the form's operator in the page's content.
      EXPECT_EQ(g->from_form, 0);
      EXPECT_LT(g->first_index, g->next->first_index);
      EXPECT_NE(g->form, nullptr);
      // The group's box holds its children's.
      EXPECT_FLOAT_EQ(g->bounds.left, 5);
      EXPECT_FLOAT_EQ(g->bounds.top, 25.5);  // the stroke's margin
    }
    if (g->subkind == kQZGroupClip) {
      // A clip group's box is its clip's.
      EXPECT_FLOAT_EQ(g->bounds.right, 50);
      EXPECT_FLOAT_EQ(g->bounds.top, 50);
    }
    qzPageRelease(page);
  }
}

// Groups begun by hand: the properties' copy and the annotation sub-kinds,
// the unit-square clip of a plain group, a group with nothing after it.
TEST_F(GroupTest, BeginAndEnd) {
  auto d = MakeDoc("BT /F1 12 Tf 10 10 Td (Hi) Tj ET", kHelvetica,
                   {"<< /Type /Arrow /SelvoGroup true /Width 3 >>", "<< /Type /Border >>", "<< /Type /Signature >>",
                    "<< /Type /Other >>"});
  QZPage* page = qzDocGetPage(d->doc, 0);
  ASSERT_EQ(qzPageAnalyse(page), 0u);
  const struct {
    int object;
    int subkind;
  } kinds[] = {{10, 8}, {11, 9}, {12, 10}, {13, 0}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.object);
    qzPageSetInsertionAtEnd(page);
    ASSERT_EQ(qzGroupBegin(page, true, 0, d->pdf->GetSDFDoc().GetObj(k.object)), 0u);
    QZVis* g = page->insertion_point;
    EXPECT_EQ(g->subkind, k.subkind);
    auto* props = static_cast<SDF::Obj*>(g->props);
    ASSERT_NE(props, nullptr);
    EXPECT_NE(props, d->pdf->GetSDFDoc().GetObj(k.object));
    EXPECT_EQ(qzObjFind(props, "SelvoGroup"), nullptr);
    EXPECT_NE(qzObjFind(props, "Type"), nullptr);
    // Ended over nothing: no children, the stack popped.
    const Int32 top = page->group_top;
    ASSERT_EQ(qzGroupEnd(page, g), 0u);
    EXPECT_EQ(g->first_child, nullptr);
    EXPECT_EQ(page->group_top, top - 1);
  }
  // A plain group ended over the text gets a unit-square clip first.
  QZVis* text = page->root.next;
  ASSERT_EQ(text->kind, kQZVisText);
  page->insertion_point = &page->root;
  page->root.next = nullptr;
  ASSERT_EQ(qzGroupBegin(page, true, 0), 0u);
  QZVis* g = page->insertion_point;
  g->next = text;
  text->prev = g;
  text->next = nullptr;
  ASSERT_EQ(qzGroupEnd(page, g), 0u);
  EXPECT_EQ(Shape(g->first_child), (S{{kQZVisPath, 18}, {kQZVisText, 0}}));
  QZRect box;
  qzPathComputeBounds(&box, g->first_child);
  EXPECT_FLOAT_EQ(box.right, 1);
  EXPECT_FLOAT_EQ(box.top, 1);
  EXPECT_EQ(g->first_index, text->first_index);
  // The group's box is the text's: the clip path sits at the origin.
  EXPECT_FLOAT_EQ(g->bounds.left, std::fmin(text->bounds.left, 0.0f));
  qzPageRelease(page);
}

// A text object turned by the angle, its box from (x, y) of size w by h.
QZVis* TurnedText(QZPage* page, double degrees, float x, float y, float w, float h) {
  QZVis* t = qzVisCreateText(page->doc, page->object_pool, nullptr);
  const double r = degrees * 3.14159265358979 / 180;
  const float c = static_cast<float>(std::cos(r)), s = static_cast<float>(std::sin(r));
  t->matrix = {c, s, -s, c, x, y};
  QZQuad q = {{{0, 0}, {0, h}, {w, h}, {w, 0}}};
  qzQuadTransform(&t->quad, &t->matrix, &q);
  qzQuadGetBounds(&t->bounds, &t->quad);
  return t;
}

TEST_F(GroupTest, BoundsOfTurnedContent) {
  auto d = MakeDoc("");
  QZPage* page = qzDocGetPage(d->doc, 0);
  ASSERT_EQ(qzPageAnalyse(page), 0u);
  const struct {
    double second;
    double want_angle;
  } cases[] = {{30.04, 30}, {32, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.second);
    QZVis* g = qzVisCreate(page->object_pool, kQZVisGroup, nullptr);
    QZVis* a = TurnedText(page, 30, 10, 10, 40, 10);
    QZVis* b = TurnedText(page, c.second, 60, 40, 40, 10);
    qzGroupSetFirstChild(g, a);
    a->next = b;
    b->prev = a;
    a->parent = b->parent = g;
    qzGroupComputeQuad(g);
    EXPECT_NEAR(vokQuadAngle(&g->quad), c.want_angle, 0.1);
    QZRect r;
    qzQuadGetBounds(&r, &g->quad);
    EXPECT_FLOAT_EQ(g->bounds.left, r.left);
    EXPECT_FLOAT_EQ(g->bounds.top, r.top);
    // The union holds both texts' corners.
    for (const QZVis* t : {a, b})
      for (const QZPoint& p : t->quad.p) {
        EXPECT_GE(p.x, g->bounds.left - 0.1f);
        EXPECT_LE(p.y, g->bounds.top + 0.1f);
      }
  }
  // Sub-kind 3 takes its first child's box; so does a clip group unless
  // asked to keep its own.
  QZVis* g = qzVisCreate(page->object_pool, kQZVisGroup, nullptr);
  QZVis* a = TurnedText(page, 0, 10, 10, 40, 10);
  QZVis* b = TurnedText(page, 0, 100, 100, 40, 10);
  qzGroupSetFirstChild(g, a);
  a->next = b, b->prev = a;
  g->subkind = 3;
  qzGroupComputeQuad(g);
  EXPECT_FLOAT_EQ(g->bounds.right, 50);
  g->subkind = kQZGroupClip;
  qzGroupComputeQuad(g, 1);
  EXPECT_FLOAT_EQ(g->bounds.right, 140);
  qzGroupComputeQuad(g, 0);
  EXPECT_FLOAT_EQ(g->bounds.right, 50);
  qzPageRelease(page);
}

TEST_F(GroupTest, ReplaceWithRun) {
  auto d = MakeDoc("1 1 2 2 re f 3 3 2 2 re f 5 5 2 2 re f");
  QZPage* page = qzDocGetPage(d->doc, 0);
  ASSERT_EQ(qzPageAnalyse(page), 0u);
  std::vector<QZVis*> before = Objects(page);
  ASSERT_EQ(before.size(), 3u);
  QZVis* x = qzVisCreate(page->object_pool, kQZVisImage, nullptr);
  QZVis* y = qzVisCreate(page->object_pool, kQZVisImage, nullptr);
  QZVis* run[] = {x, y};
  qzPageReplaceWithRun(page, before[1], run, 2);
  EXPECT_EQ(Objects(page), (std::vector<QZVis*>{before[0], x, y, before[2]}));
  EXPECT_EQ(y->next, before[2]);
  EXPECT_EQ(before[2]->prev, y);
  // Nothing for an empty run or the object alone.
  qzPageReplaceWithRun(page, x, run, 0);
  QZVis* self[] = {x};
  qzPageReplaceWithRun(page, x, self, 1);
  EXPECT_EQ(Objects(page).size(), 4u);
  // The page's last object replaced: the insertion point moves to the
  // run's end, and a galley moved in lays itself out again when asked.
  ASSERT_EQ(page->insertion_point, before[2]);
  QZVis* galley = qzVisCreate(page->object_pool, kQZVisGroup, nullptr);
  galley->subkind = kQZGroupGalley;
  galley->layout_saved = 1;
  QZVis* tail[] = {galley};
  qzPageReplaceWithRun(page, before[2], tail, 1);
  EXPECT_EQ(Objects(page), (std::vector<QZVis*>{before[0], x, y, galley}));
  EXPECT_EQ(page->insertion_point, galley);
  EXPECT_EQ(galley->layout_saved, 0);
  // A group's first child replaced: the run leads the group.
  QZVis* g = qzVisCreate(page->object_pool, kQZVisGroup, nullptr);
  QZVis* z = qzVisCreate(page->object_pool, kQZVisImage, nullptr);
  qzGroupSetFirstChild(g, before[0]);
  before[0]->next = nullptr;
  before[0]->parent = g;
  QZVis* one[] = {z};
  qzPageReplaceWithRun(page, before[0], one, 1);
  EXPECT_EQ(g->first_child, z);
  EXPECT_EQ(z->prev, g);
  EXPECT_EQ(z->parent, g);
  qzPageRelease(page);
}

// The form group of the content reader and one made off the page.
TEST_F(GroupTest, FormGroupsOffThePage) {
  auto d = MakeDoc("1 1 2 2 re f 3 3 2 2 re f 5 5 2 2 re f");
  QZPage* page = qzDocGetPage(d->doc, 0);
  ASSERT_EQ(qzPageAnalyse(page), 0u);
  std::vector<QZVis*> objs = Objects(page);
  // The run from the first object up to the third, not attached.
  QZVis* g = qzGroupCreateFormGroup(page, objs[0], objs[2], false);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->subkind, kQZGroupForm);
  EXPECT_EQ(g->first_child, objs[0]);
  EXPECT_EQ(objs[1]->next, nullptr);
  EXPECT_EQ(g->next, nullptr);
  EXPECT_EQ(page->root.next, objs[2]);
  EXPECT_FLOAT_EQ(g->bounds.right, 5);
  // A run that never meets its stop object gives none.
  QZVis* stray = qzVisCreate(page->object_pool, kQZVisImage, nullptr);
  EXPECT_EQ(qzGroupCreateFormGroup(page, objs[2], stray, true), nullptr);
  qzPageRelease(page);
}
