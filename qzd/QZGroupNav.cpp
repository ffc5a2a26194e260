// Questions about groups and the splicing of children into and out of them.
#include "qzd/QZGlobal.h"
#include "qzd/QZPage.h"
#include "qzd/QZVis.h"

namespace zel {
namespace {

bool IsGroupKind(const QZVis* v) { return v && v->kind == kQZVisGroup; }

}  // namespace

// The kind is not tested here, and null answers 1, so a caller that needs a real group must check
// for one itself.
Byte qzGroupSubkind(const QZVis* v) { return v ? v->subkind : 1; }
bool qzGroupIsClip(const QZVis* v) { return IsGroupKind(v) && v->subkind == kQZGroupClip; }
bool qzGroupIsGalley(const QZVis* v) { return IsGroupKind(v) && v->subkind == kQZGroupGalley; }
bool qzVisIsFormGroup(const QZVis* v) { return IsGroupKind(v) && v->subkind == kQZGroupForm; }

bool qzGroupIsFramed(const QZVis* v) {
  if (!IsGroupKind(v)) return false;
  switch (v->subkind) {
    case 1: case 3: case 4: case 5: case 8: case 9: case 10:
      return true;
    default:
      return false;
  }
}

QZVis* qzGroupFirstChild(const QZVis* v) { return IsGroupKind(v) ? v->first_child : nullptr; }

// Walks the whole sibling chain, so the cost grows with the number of children. Null, a non-group
// and an empty group all give null.
QZVis* qzGroupLastChild(const QZVis* v) {
  QZVis* c = qzGroupFirstChild(v);
  while (c && c->next) c = c->next;
  return c;
}

QZVis* qzGroupLastChildOrSelf(QZVis* v) {
  QZVis* c = qzGroupLastChild(v);
  return c ? c : v;
}

bool qzGroupAnyChildFills(const QZVis* v) {
  for (QZVis* c = qzGroupFirstChild(v); c; c = c->next)
    if (qzVisFills(c)) return true;
  return false;
}

bool qzGroupAnyChildStrokes(const QZVis* v) {
  for (QZVis* c = qzGroupFirstChild(v); c; c = c->next)
    if (qzVisStrokes(c)) return true;
  return false;
}

QZVis* qzVisGetParent(const QZVis* v) { return v ? v->parent : nullptr; }

// The search starts at the parent: a sibling of the object itself is not considered. Null means no
// ancestor has anything after it.
QZVis* qzVisNextAfterAncestors(const QZVis* v) {
  for (const QZVis* a = v ? v->parent : nullptr; a; a = a->parent)
    if (a->next) return a->next;
  return nullptr;
}

QZVis* qzVisFindFormAncestor(const QZVis* v) {
  for (QZVis* a = v ? v->parent : nullptr; a; a = a->parent)
    if (qzVisIsFormGroup(a)) return a;
  return nullptr;
}

// Marks form groups at every level above the object, not just the nearest, and leaves the object
// itself alone. The keep setting is read only when there is a global record; without one the
// marking goes ahead.
void qzMarkGroupAncestors(QZVis* v) {
  if (!v || (qzdGetGlobal() && qzdGetKeepGroupMarks())) return;
  for (QZVis* a = v->parent; a; a = a->parent)
    if (qzVisIsFormGroup(a)) a->modified = 1;
}

// A first child has the group itself as its prev, which is how qzGroupDissolveForClip gets from a
// clip path to its group. The former children are not relinked, so a caller that wants to keep
// them must save the old head first.
void qzGroupSetFirstChild(QZVis* group, QZVis* child) {
  if (!group) return;
  group->first_child = child;
  if (!child) return;
  qzVisSetPrev(child, group);
  qzVisCopyContentRange(group, child);
}

// The child's next is overwritten, so it must come alone; a chain goes through qzGroupPrependRun.
void qzGroupPrependChild(QZVis* group, QZVis* child) {
  if (!group || !child) return;
  QZVis* old = group->first_child;
  qzGroupSetFirstChild(group, child);
  child->next = old;
  if (old) qzVisSetPrev(old, child);
}

// The run must already be linked from first to last, since only its two ends are joined here.
void qzGroupPrependRun(QZVis* group, QZVis* first, QZVis* last) {
  if (!group || !first || !last) return;
  QZVis* old = group->first_child;
  qzGroupSetFirstChild(group, first);
  last->next = old;
  if (old) qzVisSetPrev(old, last);
}

void qzGroupDissolveForClip(QZPage* page, QZVis* clip) {
  if (!clip) return;
  QZVis* p = clip->prev;  // the clip group when the path is its first child
  if (!p) return;
  QZVis* r = p->prev;
  QZVis* s = p->next;
  if (!r) return;
  // The prev of p is either its parent, when p is the first child, or the sibling before it. The
  // test tells the two apart, because one is relinked through first_child and the other through
  // next.
  const bool leads = IsGroupKind(r) && r->first_child == p;
  if (clip->next) {
    QZVis* f1 = clip->next;
    QZVis* fn = f1;
    while (fn->next) fn = fn->next;
    if (leads) {
      qzGroupSetFirstChild(r, f1);
    } else {
      r->next = f1;
      qzVisSetPrev(f1, r);
    }
    // The clip path is cut off only after its followers have been found through it. With the group
    // holding clip, A, B and followed by s, the chain then reads A, B, s in the group's old place.
    clip->next = nullptr;
    fn->next = s;
    if (s) qzVisSetPrev(s, fn);
  } else if (leads) {
    // The group held nothing but its clip and led its parent: what
    // followed it leads the parent now.
    qzGroupSetFirstChild(r, s);
  } else {
    r->next = s;
    if (s) qzVisSetPrev(s, r);
  }
  // The group is out of the chain now, so an insertion point left on it would put new objects
  // where no walk finds them.
  if (page && page->insertion_point == p) qzPageSetInsertionAtEnd(page);
}

}  // namespace zel
