/*
 * Tests finding one's way through the tree of visual objects and cutting groups out of it.
 * Siblings hang together by next and prev, a first child's prev points at its group, and parent
 * names the group above; a change to the tree has to keep these links in step. Adopt builds the
 * trees, Ids prints them along next, and the other links are checked one by one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qzd/QZGlobal.h"
#include "qzd/QZPage.h"
#include "qzd/QZTestDoc.h"
#include "qzd/QZVis.h"

namespace zel {
namespace {

class GroupNav : public ::testing::Test {
 protected:
  void SetUp() override {
    qzdInit();
    pool = vokChainCreate(1 << 16);
  }
  void TearDown() override { vokChainFree(pool, __FILE__, __LINE__); }
  QZVis* Make(Byte kind, Byte subkind = 0, UInt32 id = 0) {
    QZVis* v = qzVisCreate(pool, kind, nullptr);
    v->subkind = subkind;
    v->object_id = id;
    return v;
  }
  // Children linked under the group in order.
  void Adopt(QZVis* group, std::vector<QZVis*> kids) {
    // Works from the back, as each call puts its child in front: for {a, b} first b, then a before
    // it. Testing i before lowering it lets the unsigned count stop at 0.
    for (size_t i = kids.size(); i-- > 0;) qzGroupPrependChild(group, kids[i]);
  }
  static std::string Ids(QZVis* first) {
    std::string s;
    // A group with children shows them in brackets, so group 2 holding path 4 prints as 2[4 ] with
    // a space after each item. An empty group prints like a leaf.
    for (QZVis* v = first; v; v = v->next) s += std::to_string(v->object_id) + (v->first_child ? "[" + Ids(v->first_child) + "]" : "") + " ";
    return s;
  }
  VOKChain* pool = nullptr;
};

TEST_F(GroupNav, Questions) {
  EXPECT_EQ(qzGroupSubkind(nullptr), 1);
  struct Case {
    Byte subkind;
    bool clip, galley, form, framed;
  };
  // Clip (2), form (4) and galley (5) are each true for one sub-kind here; framed fails for 2 and
  // 6 alone.
  const Case cases[] = {{1, false, false, false, true}, {2, true, false, false, false}, {3, false, false, false, true},
                        {4, false, false, true, true},  {5, false, true, false, true},  {6, false, false, false, false},
                        {8, false, false, false, true}, {10, false, false, false, true}};
  for (const Case& c : cases) {
    QZVis* g = Make(kQZVisGroup, c.subkind);
    EXPECT_EQ(qzGroupIsClip(g), c.clip) << int(c.subkind);
    EXPECT_EQ(qzGroupIsGalley(g), c.galley) << int(c.subkind);
    EXPECT_EQ(qzVisIsFormGroup(g), c.form) << int(c.subkind);
    EXPECT_EQ(qzGroupIsFramed(g), c.framed) << int(c.subkind);
  }
  QZVis* empty = Make(kQZVisGroup, 3);
  // With no children the answer is the object itself, so callers get no null for an empty group or
  // a text.
  EXPECT_EQ(qzGroupLastChildOrSelf(empty), empty);
  QZVis* text = Make(kQZVisText);
  EXPECT_EQ(qzGroupLastChildOrSelf(text), text);
  EXPECT_EQ(qzGroupFirstChild(text), nullptr);
  EXPECT_FALSE(qzGroupIsFramed(text));
}

TEST_F(GroupNav, ChildrenAndAncestors) {
  QZVis* root = Make(kQZVisGroup, 3, 1);
  QZVis* form = Make(kQZVisGroup, kQZGroupForm, 2);
  QZVis* after = Make(kQZVisPath, 0, 9);
  Adopt(root, {form, after});
  QZVis* inner = Make(kQZVisGroup, 3, 3);
  QZVis* a = Make(kQZVisPath, 0, 4);
  Adopt(form, {inner});
  Adopt(inner, {a});
  a->paint = 15;
  EXPECT_EQ(qzGroupLastChild(root), after);
  EXPECT_EQ(qzVisGetParent(a), inner);
  EXPECT_EQ(inner->parent, form);
  // inner is the last child of form: climbing goes one more level.
  EXPECT_EQ(qzVisNextAfterAncestors(a), after);
  EXPECT_EQ(qzVisFindFormAncestor(a), form);
  EXPECT_TRUE(qzGroupAnyChildStrokes(inner));
  EXPECT_FALSE(qzGroupAnyChildFills(inner));
  // Marking climbs as far as the form group around the object; the root above it stays unmarked.
  qzMarkGroupAncestors(a);
  EXPECT_EQ(form->modified, 1);
  EXPECT_EQ(root->modified, 0);

  QZVis* x = Make(kQZVisPath, 0, 5);
  QZVis* y = Make(kQZVisPath, 0, 6);
  x->next = y;
  y->prev = x;
  // The run has to be linked before the call. It goes in front of child 4, giving 5 6 4, and its
  // last member gets the group as parent as well.
  qzGroupPrependRun(inner, x, y);
  EXPECT_EQ(Ids(root->first_child), "2[3[5 6 4 ] ] 9 ");
  EXPECT_EQ(y->parent, inner);
  EXPECT_EQ(x->prev, inner);
}

TEST_F(GroupNav, RemovingAClipPathDissolvesItsGroup) {
  // before, clipgroup[clip, d1, d2], after: the drawn objects stand where
  // the group stood.
  QZVis* top = Make(kQZVisGroup, 3, 1);
  QZVis* before = Make(kQZVisPath, 0, 2);
  QZVis* group = Make(kQZVisGroup, kQZGroupClip, 3);
  QZVis* after = Make(kQZVisPath, 0, 7);
  Adopt(top, {before, group, after});
  QZVis* clip = Make(kQZVisPath, 0, 4);
  clip->paint = 18;
  QZVis* d1 = Make(kQZVisPath, 0, 5);
  QZVis* d2 = Make(kQZVisPath, 0, 6);
  Adopt(group, {clip, d1, d2});
  // The clip's previous link is its group; the group sits after `before`.
  qzGroupDissolveForClip(nullptr, clip);
  EXPECT_EQ(Ids(top->first_child), "2 5 6 7 ");
  EXPECT_EQ(d1->parent, top);
  EXPECT_EQ(d2->next, after);
  EXPECT_EQ(after->prev, d2);

  // A clip group that is the first child of its parent.
  QZVis* top2 = Make(kQZVisGroup, 3, 10);
  QZVis* g2 = Make(kQZVisGroup, kQZGroupClip, 11);
  QZVis* tail = Make(kQZVisPath, 0, 15);
  Adopt(top2, {g2, tail});
  QZVis* c2 = Make(kQZVisPath, 0, 12);
  QZVis* e1 = Make(kQZVisPath, 0, 13);
  Adopt(g2, {c2, e1});
  qzGroupDissolveForClip(nullptr, c2);
  EXPECT_EQ(Ids(top2->first_child), "13 15 ");
  // With no sibling ahead of the group, the parent's own first_child has to move on to the drawn
  // object.
  EXPECT_EQ(top2->first_child, e1);

  // A clip group that holds nothing but its clip: its parent keeps its
  // place among its own siblings, and what followed the group leads it,
  // or follows the group's previous sibling.
  for (bool leading : {true, false}) {
    SCOPED_TRACE(leading);
    QZVis* outer = Make(kQZVisGroup, 3, 20);
    QZVis* parent = Make(kQZVisGroup, 3, 21);
    QZVis* next_of_parent = Make(kQZVisPath, 0, 22);
    Adopt(outer, {parent, next_of_parent});
    QZVis* lone = Make(kQZVisGroup, kQZGroupClip, 23);
    QZVis* follower = Make(kQZVisPath, 0, 24);
    QZVis* ahead = Make(kQZVisPath, 0, 25);
    if (leading) Adopt(parent, {lone, follower});
    else Adopt(parent, {ahead, lone, follower});
    QZVis* only = Make(kQZVisPath, 0, 26);
    only->paint = 18;
    Adopt(lone, {only});
    // The lone clip leaves nothing to move up, so follower 24 either becomes the first child of 21
    // or is joined to 25; object 22, one level higher, must keep its place.
    qzGroupDissolveForClip(nullptr, only);
    EXPECT_EQ(Ids(outer->first_child), leading ? "21[24 ] 22 " : "21[25 24 ] 22 ");
    EXPECT_EQ(follower->parent, parent);
    EXPECT_EQ(parent->next, next_of_parent);
  }
}

}  // namespace
}  // namespace zel
