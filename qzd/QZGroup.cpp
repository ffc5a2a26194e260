// The graphics-state stack of a page and the groups that clipping paths
// open while content is read: a clip group lasts until the restore of the
// state that carried the clip, and holds what was drawn under it.
#include <algorithm>
#include <cstring>

#include "global/VokError.h"
#include "qzd/QZGlobal.h"
#include "qzd/QZPage.h"
#include "qzd/QZText.h"

namespace zel {

UInt32 qzGStatePush(QZPage* page) {
  if (!page) return 0;
  if (page->gstate_depth >= kQZGStateSlots) {
    vokSetError(__FILE__, __LINE__, 20, "QZGState stack");
    return 20;
  }
  page->gstate_slots[page->gstate_depth++] = page->gstate;
  return 0;
}

UInt32 qzGStatePop(QZPage* page) {
  if (!page || page->gstate_depth == 0) return 0;
  page->gstate = page->gstate_slots[--page->gstate_depth];
  if (page->gstate.ext_gstate_changed) {
    page->snapshot_cache = nullptr;
    page->snapshot_top = -1;
  }
  // Groups opened past the stack's slots were never recorded: they are
  // dropped from the count, never read.
  if (page->group_top >= kQZGroupSlots) page->group_top = kQZGroupSlots - 1;
  while (page->group_top >= 0) {
    const auto& top = page->group_stack[page->group_top];
    if (top.depth != page->gstate_depth || top.group->subkind == 6) break;
    if (const UInt32 r = qzGroupEnd(page, top.group)) return r;
  }
  return 0;
}

UInt32 qzGroupBegin(QZPage* page, bool push, Byte subkind) {
  if (!page) return 0;
  QZVis* g = qzVisCreate(page->object_pool, kQZVisGroup, nullptr);
  if (!g) return vokGetError() ? vokGetError() : 2;
  g->object_id = qzdNextObjectId();
  g->first_index = g->last_index = page->element_index;
  qzPageInsertVisAfter(page, page->insertion_point, g);
  page->insertion_point = g;
  if (!push) return 0;
  ++page->group_top;
  if (page->group_top < kQZGroupSlots) {
    g->subkind = subkind;
    page->group_stack[page->group_top].group = g;
    page->group_stack[page->group_top].depth = page->gstate_depth - 1;
  }
  return 0;
}

UInt32 qzGroupEnd(QZPage* page, QZVis* group) {
  if (!page || !group) return 0;
  auto pop = [page] {
    if (page->group_top >= 0) --page->group_top;
  };
  QZVis* first = group->next;
  if (!first) {
    pop();
    return 0;
  }
  if (group->subkind == 6) group->subkind = 1;
  group->first_child = first;
  group->next = nullptr;
  first->prev = group;
  for (QZVis* s = first; s; s = s->next) s->parent = group;
  qzVisCopyContentRange(group, first);
  page->insertion_point = group;
  qzGroupComputeQuad(group);
  pop();
  return 0;
}

void qzGroupComputeQuad(QZVis* group) {
  if (!group) return;
  bool any = false;
  QZRect r{};
  for (QZVis* c = group->first_child; c; c = c->next) {
    if (qzVisIsPathCode10(c)) continue;
    if (c->kind == kQZVisGroup && c->subkind != kQZGroupGalley) qzGroupComputeQuad(c);
    if (!qzVisIsPainting(c) && !(c->kind == kQZVisGroup && (c->subkind == 7 || c->subkind == 2))) continue;
    const QZRect& b = c->bounds;
    if (!any) {
      r = b;
      any = true;
    } else {
      r.left = std::min(r.left, b.left), r.right = std::max(r.right, b.right);
      r.bottom = std::min(r.bottom, b.bottom), r.top = std::max(r.top, b.top);
    }
  }
  if (!any) return;
  group->bounds = r;
  group->quad.p[0] = {r.left, r.bottom}, group->quad.p[1] = {r.left, r.top};
  group->quad.p[2] = {r.right, r.top}, group->quad.p[3] = {r.right, r.bottom};
}

}  // namespace zel
