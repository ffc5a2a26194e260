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

void qzGStateInit(QZGState* gs, const QZMatrix* initial) {
  if (!gs) return;
  std::memset(gs, 0, sizeof *gs);
  qzMatrixSetIdentity(&gs->ctm);
  if (initial && (initial->a != 0 || initial->b != 0 || initial->c != 0 || initial->d != 0 || initial->e != 0 ||
                  initial->f != 0))
    gs->ctm = *initial;
  gs->ext_gstate_top = -1;
  gs->ext_gstate_changed = 1;
  qzColourInitAll(&gs->fill);
  qzColourInitAll(&gs->stroke);
  gs->line_width = 1.0f;
  gs->miter_limit = 10.0f;
  gs->horizontal_scaling = 100.0f;
  qzMatrixSetIdentity(&gs->text_matrix);
  qzMatrixSetIdentity(&gs->text_line_matrix);
}

void qzGStateRelease(QZGState*) {}

QZColour* qzGStateFillColour(QZGState* gs) {
  static QZColour shared;
  if (gs) return &gs->fill;
  qzColourInitAll(&shared);
  return &shared;
}

void qzGStateCheckDanglingClips(QZPage* page, VOKChain* pool) {
  if (!page || !pool) return;
  if (page->gstate.clip && vokChainIsLive(pool, page->gstate.clip)) {
    qzTrace("Caught dangling clip in gstate top - 0x%p!\n", static_cast<void*>(page->gstate.clip));
    page->gstate.clip = nullptr;
  }
  for (Int32 i = 0; i < page->gstate_depth && i < kQZGStateSlots; ++i) {
    QZVis*& clip = page->gstate_slots[i].clip;
    if (clip && vokChainIsLive(pool, clip)) {
      qzTrace("Caught dangling clip in gstate[%d] - 0x%p!\n", i, static_cast<void*>(clip));
      clip = nullptr;
    }
  }
}

UInt32 qzGStatePush(QZPage* page) {
  if (!page) return 0;
  if (page->gstate_depth >= kQZGStateSlots) {
    vokSetError(__FILE__, __LINE__, 20, "QZGState stack");
    return 20;
  }
  page->gstate_slots[page->gstate_depth] = page->gstate;
  // A text clip does not carry past a save; the saved copy keeps it.
  if (page->gstate.clip && page->gstate.clip->kind == kQZVisText) {
    page->gstate.clip = nullptr;
    ++page->dropped_text_clips;
  }
  ++page->gstate_depth;
  page->gstate.save_hook = nullptr;  // the document's save hook yields none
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
