// The graphics-state stack of a page and the groups that clipping paths
// open while content is read: a clip group lasts until the restore of the
// state that carried the clip, and holds what was drawn under it.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "global/VokError.h"
#include "qzd/QZGlobal.h"
#include "qzd/QZPage.h"
#include "qzd/QZBridge.h"
#include "qzd/QZPath.h"
#include "qzd/QZText.h"
#include "qzd/QZUndo.h"
#include "global/VokGeometry.h"

namespace zel {

void qzGStateInit(QZGState* gs, const QZMatrix* initial) {
  if (!gs) return;
  std::memset(gs, 0, sizeof *gs);
  qzMatrixSetIdentity(&gs->ctm);
  // An all-zero matrix counts as not given and leaves the identity in place; one non-zero member
  // is enough for it to be copied.
  if (initial && (initial->a != 0 || initial->b != 0 || initial->c != 0 || initial->d != 0 || initial->e != 0 ||
                  initial->f != 0))
    gs->ctm = *initial;
  gs->ext_gstate_top = -1;
  // Set from the start, so a restore that brings this state back makes qzGStatePop discard the
  // parser's cached snapshot.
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

// Without a state the caller gets one static colour, reset on each such call, so values written
// through an earlier pointer do not last.
QZColour* qzGStateFillColour(QZGState* gs) {
  static QZColour shared;
  if (gs) return &gs->fill;
  qzColourInitAll(&shared);
  return &shared;
}

// A clip that is still live in the given pool counts as dangling. The current state and the saved
// slots in use are checked, and only the pointer is cleared, not the clip object.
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

// Saves the current state in the next slot. A full stack returns 20 before anything is changed, so
// the depth then stays as it was.
UInt32 qzGStatePush(QZPage* page) {
  if (!page) return 0;
  if (page->gstate_depth >= kQZGStateSlots) {
    vokSetError(__FILE__, __LINE__, 20, "QZGState stack");
    return 20;
  }
  // The copy must come before the changes below: the saved state keeps its text clip and save
  // hook, and qzGStatePop brings both back.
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
  // A restore without a matching save is ignored and reported as success.
  if (!page || page->gstate_depth == 0) return 0;
  page->gstate = page->gstate_slots[--page->gstate_depth];
  if (page->gstate.ext_gstate_changed && page->parse) {
    page->parse->snapshot_cache = nullptr;
    page->parse->snapshot_top = -1;
  }
  // Groups opened past the stack's slots were never recorded: they are
  // dropped from the count, never read.
  if (page->group_top >= kQZGroupSlots) page->group_top = kQZGroupSlots - 1;
  // Ends, innermost first, each group whose recorded depth equals the depth just restored. A group
  // opened at depth 1 records 0, so the restore from 1 to 0 ends it. A group of subkind 6 stops
  // the loop and stays open, along with those beneath it. qzGroupEnd lowers group_top on each
  // round, which lets the loop finish.
  while (page->group_top >= 0) {
    const auto& top = page->group_stack[page->group_top];
    if (top.depth != page->gstate_depth || top.group->subkind == 6) break;
    if (const UInt32 r = qzGroupEnd(page, top.group)) return r;
  }
  return 0;
}

// Without push the group is just a mark in the chain: it takes no stack entry, and its subkind and
// properties arguments are not used. With push it is counted as open until qzGroupEnd, and the
// objects inserted after it become its children there.
UInt32 qzGroupBegin(QZPage* page, bool push, Byte subkind, SDF::Obj* properties) {
  if (!page) return 0;
  QZVis* g = qzVisCreate(page->object_pool, kQZVisGroup, qzParseGetCurrentOC(page->parse));
  // The fallback 2 makes sure a failure is never returned as 0 when no error was recorded.
  if (!g) return vokGetError() ? vokGetError() : 2;
  g->object_id = qzdNextObjectId();
  g->first_index = g->last_index = page->element_index;
  if (!push) {
    qzPageInsertVisAfter(page, page->insertion_point, g);
    page->insertion_point = g;
    return 0;
  }
  // Taken before the group enters the chain, so a failure here leaves the page's objects and group
  // stack as they were.
  if (const UInt32 r = qzGStateSnapshotExtGStates(page, g)) return r;
  qzPageInsertVisAfter(page, page->insertion_point, g);
  page->insertion_point = g;
  ++page->group_top;
  const bool recorded = page->group_top < kQZGroupSlots;
  if (recorded) {
    g->subkind = subkind;
    page->group_stack[page->group_top].group = g;
  }
  if (SDF::Obj* source = properties ? properties->Resolve() : nullptr; source && source->IsDict()) {
    // The group keeps the document's own copy; the engine's group mark
    // stays behind. A copy that cannot be made leaves none.
    if (SDF::Obj* copy = qzDocNewIndirectDict(page->doc)) {
      qzDictCopyEntries(copy, source);
      qzObjErase(copy, "SelvoGroup");
      g->props = copy;
    }
    if (recorded) {
      SDF::Obj* type = qzObjFindName(source, "Type");
      if (qzObjNameIs(type, "Arrow")) g->subkind = 8;
      else if (qzObjNameIs(type, "Border")) g->subkind = 9;
      else if (qzObjNameIs(type, "Signature")) g->subkind = 10;
    }
  }
  // One below the current depth, because the group ends when the restore has already lowered the
  // depth. At depth 0 this is a value that no restore arrives at.
  if (recorded) page->group_stack[page->group_top].depth = page->gstate_depth - 1;
  return 0;
}

namespace {

// A clip path of the unit square (0, 0)-(1, 1), winding rule, from the
// page's pool; null with the allocator's error.
QZVis* UnitSquareClip(QZPage* page) {
  QZVis* p = qzVisCreate(page->object_pool, kQZVisPath, nullptr);
  if (!p) return nullptr;
  const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  QZPathSegment* last = nullptr;
  // Five segments: a move to the first corner, three lines, and a close that carries no points.
  for (Int32 k = 0; k <= 4; ++k) {
    QZPathSegment* s = k < 4 ? qzPathMakeSegment(page, k == 0 ? kQZSegMove : kQZSegLine, corners[k], 2)
                             : qzPathMakeSegment(page, kQZSegClose, nullptr, 0);
    if (!s) return nullptr;
    (last ? last->next : p->segments) = s;
    last = s;
  }
  p->paint = 18;
  p->line_width = p->effective_width = 1.0f;
  // The square comes from no content element, so it has no index. That is why qzGroupEnd copies
  // the content range from the first real child after adding it.
  p->first_index = p->last_index = -1;
  p->object_id = qzdNextObjectId();
  p->bounds = {1, 0, 0, 1};
  const QZQuad unit = {{{0, 0}, {0, 1}, {1, 1}, {1, 0}}};
  p->quad = unit;
  return p;
}

// Whether any object from `v` on is selectable content of the page.
bool AnyContentFrom(const QZPage* page, const QZVis* v) {
  for (; v; v = v->next)
    if (qzVisIsSelectable(page, v)) return true;
  return false;
}

}  // namespace

// Turns the objects that follow the group in the chain into its children, then closes its stack
// entry. An empty group stays in the chain as a childless mark. The stack entry is dropped even
// when making the clip fails, so the stack stays in step with the states.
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
  // A first child's prev points to its group, not to a sibling. The first_child tests in this code
  // depend on that link.
  first->prev = group;
  for (QZVis* s = first; s; s = s->next) s->parent = group;
  qzVisCopyContentRange(group, first);
  // Later content must follow the closed group; the old insertion point may now lie among its
  // children.
  page->insertion_point = group;
  // A group that does not begin with its own clip is clipped to the unit
  // square, which shows everything drawn under the page's matrix.
  const Byte sk = group->subkind;
  if (!qzVisIsClipPath(first) && !qzVisIsClipText(first) && sk != 1 && !(sk >= 8 && sk <= 10)) {
    QZVis* clip = UnitSquareClip(page);
    if (!clip) {
      qzGroupComputeQuad(group, 0);
      pop();
      return vokGetError() ? vokGetError() : 2;
    }
    qzGroupPrependChild(group, clip);
    clip->parent = group;
    qzVisCopyContentRange(group, first);
  }
  qzGroupComputeQuad(group, 0);
  pop();
  // A clipped image alone goes into a wrapper group of its own.
  if (qzVisIsClipPath(first)) {
    const QZVis* after = first->next;
    while (after && qzVisIsPathCode10(after)) after = after->next;
    if (after && (after->kind == kQZVisImage || after->kind == kQZVisInlineImage) && !AnyContentFrom(page, after->next)) {
      QZVis* wrapper = qzVisCreate(page->object_pool, kQZVisGroup, qzParseGetCurrentOC(page->parse));
      if (!wrapper) return vokGetError() ? vokGetError() : 2;
      wrapper->subkind = kQZGroupTextClip;
      wrapper->object_id = qzdNextObjectId();
      QZVis* run[1] = {wrapper};
      qzPageReplaceWithRun(page, group, run, 1);
      // The replacement leaves the parent set, and the group must be free of its old links before
      // it goes into the wrapper.
      group->prev = group->next = nullptr;
      group->parent = nullptr;
      qzGroupPrependChild(wrapper, group);
      group->parent = wrapper;
      qzGroupComputeQuad(wrapper, 0);
      wrapper->wrapper = 1;
      // The group now sits inside the wrapper, so content inserted after it would land in there
      // too.
      page->insertion_point = wrapper;
    }
  }
  return 0;
}

// Gathers the run from first up to, but not including, stop into a new form group that takes the
// run's place; a null stop means the end of the chain. Without first the group is empty. With
// attach false the group is handed back outside the page, together with its run. Without a page or
// its pool it is made on the heap.
QZVis* qzGroupCreateFormGroup(QZPage* page, QZVis* first, QZVis* stop, bool attach) {
  if (!page) qzTrace("UNABLE TO COPY OCG FOR qzGroupCreateFormGroup!");
  VOKChain* pool = page ? page->object_pool : nullptr;
  QZVis* g = nullptr;
  if (pool) {
    g = qzVisCreate(pool, kQZVisFormStart, qzParseGetCurrentOC(page->parse));
  } else {
    g = qzVisCreateOnHeap(kQZVisGroup, "form group");
  }
  if (!g) return nullptr;
  g->subkind = kQZGroupForm;
  g->object_id = qzdNextObjectId();
  g->first_index = g->last_index = page ? page->element_index : -1;
  if (!first) {
    if (page && attach) {
      qzPageInsertVisAfter(page, page->insertion_point, g);
      page->insertion_point = g;
    }
  } else {
    QZVis* before = first->prev;
    // Tells a group's first child from a later sibling, since both have a non-null prev. The first
    // needs the group's first_child changed, the other its neighbour's next.
    const bool first_child = before && before->kind == kQZVisGroup && before->first_child == first;
    // The run: from the first object up to the stop object.
    QZVis* last = first;
    while (last->next && last->next != stop) last = last->next;
    if (stop && last->next != stop) return nullptr;  // the run never meets its stop
    // Cut only once the stop is known to be found, so a failed search leaves the chain untouched.
    last->next = nullptr;
    g->next = stop;
    if (stop) stop->prev = g;
    if (first_child) {
      before->first_child = g;
      g->prev = before;
      g->parent = before;
    } else {
      if (before) before->next = g;
      g->prev = before;
      g->parent = first->parent;
    }
    g->first_child = first;
    first->prev = g;
    for (QZVis* s = first; s; s = s->next) s->parent = g;
    qzVisCopyContentRange(g, first);
    // With no stop the group is the last of its chain and content can go on after it.
    if (page && !stop && !first_child) page->insertion_point = g;
    else if (page) qzPageSetInsertionAtEnd(page);
    qzGroupComputeQuad(g, 0);
    if (!attach) {
      // Removal relies on the group's place in the chain, so its own links are cleared afterwards.
      if (page) qzPageRemoveVisEx(page, g, false);
      g->prev = g->next = nullptr;
      g->parent = nullptr;
    }
  }
  g->form_scale = 1.0f;
  qzMatrixSetIdentity(&g->form_matrix);
  return g;
}

// Sets the group's quad and bounds from its children. Subkind 3, and a clip group when keep is 0,
// take the bounds of the first child; a clip group with keep non-zero is measured by its contents
// instead. When no child counts, the old quad and bounds stay.
void qzGroupComputeQuad(QZVis* group, Int32 keep) {
  if (!group) return;
  if (group->subkind == 3 || (group->subkind == kQZGroupClip && keep == 0)) {
    const QZVis* c = group->first_child;
    if (!c) {
      qzTrace("Group with no child (qzGroupComputeQuad)\n");
      return;
    }
    group->bounds = c->bounds;
    vokQuadFromRect(&group->quad, &c->bounds);
    return;
  }
  // A galley of clipping text counts its texts and inner groups only.
  const bool clip_galley = group->subkind == kQZGroupGalley && qzVisIsClipText(group->first_child);
  bool any = false, aligned = true;
  double reference = 0;
  QZQuad q{};
  for (QZVis* c = group->first_child; c; c = c->next) {
    if (qzVisIsPathCode10(c)) continue;
    if (!qzVisIsPainting(c) && !qzVisIsGroupSubkind7(c) && !(c->kind == kQZVisGroup && c->subkind == kQZGroupClip))
      continue;
    if (clip_galley && c->kind != kQZVisText && !(c->kind == kQZVisGroup && c->subkind != kQZGroupGalley)) continue;
    // Inner groups are measured afresh before their quad is read, while a galley's stored quad is
    // used as it is.
    if (c->kind == kQZVisGroup && c->subkind != kQZGroupGalley) qzGroupComputeQuad(c, 0);
    double angle = qzVisGetAngle(c);
    // Brings opposite turns together: -90 becomes 90, so the two count as aligned.
    if (angle < 0) angle += 180;
    if (!any) {
      q = c->quad;
      reference = angle;
      any = true;
      continue;
    }
    // Once a child is off by 0.05 degrees or more, this stays false for the rest. With children at
    // 30, 30.02 and 31, the second is united in turned form, the third and later ones directly.
    if (aligned && std::fabs(angle - reference) >= 0.05) aligned = false;
    if (aligned) {
      // Rotated content stays tight: united upright, turned back.
      QZQuad a = q, b = c->quad;
      qzQuadRotate(&a, -reference, 0, 0);
      qzQuadRotate(&b, -reference, 0, 0);
      vokQuadUnion(&q, &a, &b);
      qzQuadRotate(&q, reference, 0, 0);
    } else {
      QZQuad a = q;
      vokQuadUnion(&q, &a, &c->quad);
    }
  }
  if (!any) return;
  group->quad = q;
  qzQuadGetBounds(&group->bounds, &q);
}

// Puts the run where v stood, under v's parent. For a group whose children are v and w, the run a,
// b gives first_child a, a's prev the group, and b linked to w. Nothing happens for an empty run
// or when v would replace itself.
void qzPageReplaceWithRun(QZPage* page, QZVis* v, QZVis* const* run, UInt32 count) {
  if (!page || !v || !run || count == 0 || (count == 1 && run[0] == v)) return;
  QZVis* before = v->prev;
  const bool first_child = before && before->kind == kQZVisGroup && before->first_child == v;
  QZVis* parent = v->parent;
  QZVis* after = v->next;
  // Taken out of the chain without counting as a deletion of content.
  if (first_child) {
    before->first_child = after;
  } else if (before) {
    before->next = after;
  }
  if (after) after->prev = before;
  // v is unlinked before the run is linked, so the run may contain v itself.
  v->prev = v->next = nullptr;
  // The insertion point falls back to the object before v; a caller that wants to continue after
  // the run sets it again, as qzGroupEnd does.
  if (page->insertion_point == v) page->insertion_point = before;
  for (UInt32 i = 0; i < count; ++i) {
    run[i]->parent = parent;
    run[i]->prev = i ? run[i - 1] : nullptr;
    run[i]->next = i + 1 < count ? run[i + 1] : nullptr;
  }
  QZVis* last = run[count - 1];
  if (before && !first_child) {
    qzPageInsertVisRun(page, before, run[0], last);
    return;
  }
  // Reached when v was a first child or had nothing before it, so there is no sibling to insert
  // after and the ends are linked by hand.
  run[0]->prev = before;
  last->next = after;
  if (after) after->prev = last;
  if (first_child) before->first_child = run[0];
}

}  // namespace zel
