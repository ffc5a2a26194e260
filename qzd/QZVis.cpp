// The visual-object tree: creation, links with the parent rule, document
// order, insertion and removal, and the kind tests.
#include "qzd/QZVis.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "global/VokError.h"
#include "global/VokGeometry.h"
#include "qzd/QZPath.h"
#include "qzd/VokFont.h"
#include "qzd/QZBridge.h"
#include "SDF/Obj.h"
#include "qzd/QZGlobal.h"
#include "qzd/QZPage.h"
#include "qzd/QZOptionalContent.h"
#include "qzd/QZText.h"
#include "qzd/QZTextLine.h"
#include "qzd/QZUndo.h"

namespace zel {

namespace {

// Indexed by kind, so the order must follow the QZVisKind values, with "Unknown" filling the
// unused 0, 4 and 5. The bound of 18 in qzVisKindName has to grow with this list.
const char* const kKindNames[] = {"Unknown",  "Text", "Path", "Image", "Unknown", "Unknown", "InlineImage",
                                  "FormStart", "FormEnd", "BDC", "BMC", "MP", "DP", "EMC", "Group",
                                  "TextGalley", "Interactive Form", "GSave", "GRestore"};

// Every link change advances the engine's serial counter.
void NoteLink() {
  if (qzdGetGlobal()) qzdNextSerial();
}

// The parent an object takes when `other` becomes its prev.
QZVis* ParentFromPrev(const QZVis* v, QZVis* other) {
  // A prev link can mean the enclosing group or the sibling before, and only first_child tells
  // them apart. Code that makes v a group's first child must therefore set first_child before it
  // calls qzVisSetPrev, or v would take the group's own parent.
  if (other->kind == kQZVisGroup && other->first_child == v) return other;
  return other->parent;
}

}  // namespace

const char* qzVisKindName(const QZVis* v) {
  if (!v) return "(null)";
  return v->kind <= 18 ? kKindNames[v->kind] : "Unknown";
}

QZVis* qzVisCreate(VOKChain* pool, Int32 kind, void* oc) {
  if (!pool) return nullptr;
  auto* v = static_cast<QZVis*>(vokChainAlloc(pool, sizeof(QZVis), __FILE__, __LINE__));
  if (!v) return nullptr;
  std::memset(v, 0, sizeof *v);
  // Three kinds are stored as plain groups: asking for kind 15 gives an object of kind 14. The
  // subkind stays 0, so the caller has to set it before tests such as qzVisIsGalley can succeed.
  v->kind = (kind == kQZVisFormStart || kind == kQZVisTextGalley || kind == kQZVisInteractiveForm)
                ? static_cast<Byte>(kQZVisGroup)
                : static_cast<Byte>(kind);
  v->ext_gstate_top = -1;
  v->alpha = 1.0f;
  v->oc = oc;
  qzMatrixSetIdentity(&v->matrix);
  return v;
}

// Unlike qzVisCreate, this stores the kind unchanged and leaves the matrix all zero, so a caller
// that needs the identity must set it.
QZVis* qzVisCreateOnHeap(Byte kind, const char* tag) {
  auto* v = static_cast<QZVis*>(vokMalloc(sizeof(QZVis), tag));
  if (!v) return nullptr;
  std::memset(v, 0, sizeof *v);
  v->kind = kind;
  v->ext_gstate_top = -1;
  v->alpha = 1.0f;
  return v;
}

QZVis* qzVisCreateText(QZDoc*, VOKChain* pool, void* oc) {
  QZVis* v = qzVisCreate(pool, kQZVisText, oc);
  if (!v) return nullptr;
  // Black: one component of value 0.
  v->fill.kind = v->stroke.kind = kQZColourInitial;
  v->fill.count = v->stroke.count = 1;
  v->tag = -1;
  return v;
}

QZVis* qzVisGetNext(const QZVis* v) { return v ? v->next : nullptr; }
QZVis* qzVisGetPrev(const QZVis* v) { return v ? v->prev : nullptr; }

// One direction only: other->prev is not touched, and the parent goes to other alone, not to the
// siblings behind it.
void qzVisSetNext(QZVis* v, QZVis* other) {
  if (!v) return;
  v->next = other;
  NoteLink();
  if (other) other->parent = v->parent;
}

void qzVisSetPrev(QZVis* v, QZVis* other) {
  if (!v) return;
  v->prev = other;
  NoteLink();
  if (!other) return;
  QZVis* parent = ParentFromPrev(v, other);
  // The siblings after v are taken to share its parent, so when v's is already right they are not
  // visited. Otherwise the whole rest of the chain moves to the new parent.
  if (parent == v->parent) return;
  for (QZVis* s = v; s; s = s->next) s->parent = parent;
}

// The object in front must be a sibling and not the enclosing group, because its next is set to v.
// A null end leaves that side as it was.
void qzVisLinkBetween(QZVis* before, QZVis* v, QZVis* after) {
  if (!v) return;
  if (before) {
    qzVisSetPrev(v, before);
    before->next = v;
    NoteLink();
  }
  if (after) {
    qzVisSetPrev(after, v);
    v->next = after;
    NoteLink();
  }
}

// Order is a group first, then its children, then what follows it. For a group G holding A and B
// with C after it, the walk is G, A, B, C: B has no next, so the climb reaches G and takes its
// next. An empty group counts as a leaf.
QZVis* qzVisNextInOrder(const QZVis* v) {
  if (!v) return nullptr;
  if (v->kind == kQZVisGroup && v->first_child) return v->first_child;
  for (const QZVis* a = v; a; a = a->parent)
    if (a->next) return a->next;
  return nullptr;
}

QZVis* qzVisPrevInOrder(const QZVis* v) {
  if (!v) return nullptr;
  QZVis* p = v->prev;
  // When v is the group's first child, the group itself comes before it. Otherwise p is a sibling
  // group and the answer is its deepest last descendant: with G holding A and B and C after it, C
  // leads back to B, but A leads back to G.
  if (p && p->kind == kQZVisGroup && p->first_child != v) {
    while (p->kind == kQZVisGroup && p->first_child) {
      QZVis* c = p->first_child;
      while (c->next) c = c->next;
      p = c;
    }
  }
  return p;
}

// Neighbours that point at v keep doing so, and v keeps its parent; only its own two links are
// cleared.
void qzVisClearLinks(QZVis* v) {
  if (!v) return;
  v->next = v->prev = nullptr;
  NoteLink();
}

// The object may head a chain, and all of it goes in: B-C inserted after A in A-D gives A-B-C-D. A
// null after only makes v a chain head, and a null v cuts the chain behind after.
void qzPageInsertVisAfter(QZPage* page, QZVis* after, QZVis* v) {
  if (!after) {
    if (v) {
      v->prev = nullptr;
      NoteLink();
    }
    return;
  }
  if (!v) {
    after->next = nullptr;
    NoteLink();
    return;
  }
  QZVis* old_next = after->next;
  QZVis* last = v;
  while (last->next) last = last->next;
  after->next = v;
  NoteLink();
  qzVisSetPrev(v, after);
  // If after is a group that still names v as its first child, qzVisSetPrev has just made it the
  // parent. The run is to stand beside after, so it takes after's parent here.
  if (v->parent != after->parent)
    for (QZVis* s = v; s; s = s->next) s->parent = after->parent;
  last->next = old_next;
  if (old_next) qzVisSetPrev(old_next, last);
  // The insertion point moves to the end of the run, so that the next insertion there follows it.
  if (page && page->insertion_point == after) page->insertion_point = last;
}

void qzPageInsertVis(QZPage* page, QZVis* after, QZVis* v, QZVis* before) {
  if (after) {
    qzPageInsertVisAfter(page, after, v);
    return;
  }
  if (!v || !before) return;
  QZVis* bp = before->prev;
  if (v->kind == kQZVisText && bp && qzVisIsGalley(bp) && bp->first_child == before) {
    bp->first_child = v;
    // The parent has to be set before qzVisSetPrev(before, v), which hands it on to the siblings
    // behind. Here v goes in alone, as its next is overwritten, and the galley takes over the
    // content range of its new first child.
    v->parent = bp;
    v->prev = bp;
    v->next = before;
    qzVisSetPrev(before, v);
    qzVisCopyContentRange(bp, v);
    return;
  }
  QZVis* p = qzVisPrevInOrder(before);
  if (p) qzPageInsertVisAfter(page, p, v);
}

// Unlinks the object without freeing it. The text part comes first, while the parent chain can
// still be climbed.
void qzPageRemoveVisEx(QZPage* page, QZVis* v, bool record) {
  if (!page || !v) return;
  if (v->kind == kQZVisText) {
    bool in_form = v->from_form != 0;
    for (const QZVis* a = v->parent; a; a = a->parent)
      if (a->kind == kQZVisGroup && a->subkind == kQZGroupForm) in_form = true;
    // A text read from a form has an index that counts within the form, so it is not listed among
    // the page's deleted indices unless record is set.
    if (!in_form || record) qzPageAddDeletedIndex(page, v->first_index);
  }
  // A clip path that leads its clip group takes the group with it: what
  // the group held after the clip stands where the group stood.
  if (qzVisIsClipPath(v) && v->prev && qzVisIsGroup(v->prev) && v->prev->first_child == v) {
    qzGroupDissolveForClip(page, v);
    return;
  }
  if (qzVisIsGroup(v) && page->galleys_built) qzGroupRecomputeGalleys(v);
  QZVis* p = v->prev;
  QZVis* n = v->next;
  if (p && p->kind == kQZVisGroup && p->first_child == v) {
    // This must come before qzVisSetPrev(n, p) below, which recognises n as a child of p only
    // through first_child. A group left empty keeps its old content range.
    p->first_child = n;
    if (n) qzVisCopyContentRange(p, n);
  } else if (p) {
    p->next = n;
    NoteLink();
    if (n) n->parent = p->parent;
  }
  if (n) {
    n->prev = nullptr;
    if (p) qzVisSetPrev(n, p);
  }
  // The point falls back to what stood in front, which may be the enclosing group, or null.
  if (page->insertion_point == v) page->insertion_point = p;
  // Objects of other kinds keep their own next and prev after removal. A loop that removes texts
  // must read next beforehand.
  if (v->kind == kQZVisText || qzVisIsGalley(v)) qzVisClearLinks(v);
}

void qzPageRemoveVis(QZPage* page, QZVis* v) { qzPageRemoveVisEx(page, v, true); }

namespace {

void ClearLayoutSaved(QZVis* v, Int32 depth) {
  // The depth limit bounds the recursion on very deeply nested groups.
  if (!v || depth > 4096) return;
  if (qzVisIsGalley(v)) v->layout_saved = 0;
  if (qzVisIsGroup(v))
    for (QZVis* c = v->first_child; c; c = c->next) ClearLayoutSaved(c, depth + 1);
}

}  // namespace

// The last object must be reachable from first through next. The run is not unhooked from its old
// place: its former neighbours still point at it, and what followed last is dropped from the chain
// when its next is overwritten. With first equal to last, anything still chained behind first
// comes along.
void qzPageInsertVisRun(QZPage* page, QZVis* after, QZVis* first, QZVis* last) {
  if (!page || !after || !first || !last) return;
  if (first == last) {
    qzPageInsertVisAfter(page, after, first);
    if (qzVisIsGalley(first)) first->layout_saved = 0;
    return;
  }
  QZVis* old_next = after->next;
  last->next = old_next;
  if (old_next) old_next->parent = after->parent;
  after->next = first;
  first->parent = after->parent;
  qzVisSetPrev(first, after);
  if (old_next) qzVisSetPrev(old_next, last);
  if (page->insertion_point == after) page->insertion_point = last;
  // The parent was set on first by hand, so qzVisSetPrev(first, after) may return without touching
  // the rest. Relinking each pair passes the parent along the run.
  for (QZVis* s = first; s != last && s->next; s = s->next) qzVisSetPrev(s->next, s);
  // Galleys of the moved run lay themselves out again when asked.
  for (QZVis* s = first; s; s = s->next) {
    ClearLayoutSaved(s, 0);
    if (s == last) break;
  }
}

// The matrix must be set beforehand. One that scales by 200 and 100 and moves by (50, 60) gives
// corners from (50, 60) to (250, 160), and the bounds are then taken from that quad.
void qzQuadFromUnitSquare(QZVis* image) {
  if (!image) return;
  const QZQuad unit = {{{0, 0}, {0, 1}, {1, 1}, {1, 0}}};
  qzQuadTransform(&image->quad, &image->matrix, &unit);
  qzQuadGetBounds(&image->bounds, &image->quad);
}

void qzGroupRecomputeGalleys(QZVis* group) {
  if (!group || !qzVisIsGroup(group)) return;
  if (qzVisIsGalley(group)) {
    // Its lines leave the story (the galleys around it joined), then the
    // layout is recorded, which keeps it from being detached again.
    qzGalleyDetachLines(group);
    qzGalleyRecordLayout(group);
    // A galley ends the descent, so its own children are not searched for further galleys.
    return;
  }
  for (QZVis* c = group->first_child; c; c = c->next)
    if (qzVisIsGroup(c)) qzGroupRecomputeGalleys(c);
}

bool qzVisIsHidden(QZPage* page, const QZVis* v) {
  if (!page || !v || v->kind == 0) return false;
  if (!qzVisIsGroup(v) && v->oc) {
    auto* oc = static_cast<SDF::Obj*>(v->oc);
    QZParseContext* parse = page->parse;
    if (!parse) return !qzOCIsVisibleInParents(oc) || v->hidden != 0;
    // One answer is cached, keyed by the optional-content object, so a run of objects under the
    // same content asks only once. Nothing here notices a change of visibility, so hidden_cache_oc
    // must be cleared for a new answer to be seen.
    if (!parse->hidden_cache_oc || !qzObjEqual(parse->hidden_cache_oc, oc)) {
      parse->hidden_cache_oc = oc;
      parse->hidden_cache_answer = qzOCIsVisibleInParents(oc) ? 0 : 1;
    }
    if (parse->hidden_cache_answer) return true;
  }
  return v->hidden != 0;
}

UInt32 qzTLUndoSave(QZUndoStore* store, QZVis*, const void*, UInt32, UInt16, Int32) {
  // Recording is off in this system: nothing is kept.
  (void)qzUndoIsOff(store);
  vokClearError();
  return 0;
}

Byte qzVisGetKind(const QZVis* v) { return v ? v->kind : 0; }

// For null the result is one shared empty rectangle, cleared on each such call, so callers can
// read it without a null test.
const QZRect* qzVisGetBounds(const QZVis* v) {
  static QZRect none;
  if (v) return &v->bounds;
  qzRectClear(&none);
  return &none;
}

const QZQuad* qzVisGetQuad(const QZVis* v) {
  static QZQuad none;
  if (v) return &v->quad;
  qzQuadClear(&none);
  return &none;
}

QZMatrix* qzVisGetMatrixRef(QZVis* v) {
  if (!v) return nullptr;
  switch (v->kind) {
    case kQZVisText: case kQZVisPath: case kQZVisImage: case kQZVisInlineImage: case kQZVisGroup:
      return &v->matrix;
    default:
      return nullptr;
  }
}

bool qzVisIsSelected(const QZVis* v) {
  if (!v) return false;
  // A text can also be selected through bit 0 of its flags, which qzVisSetSelected does not
  // change.
  if (v->kind == kQZVisText && !v->selected) return (v->flags & 1u) != 0;
  return v->selected != 0;
}

void qzVisSetSelected(QZVis* v, Byte value) {
  if (!v) return;
  v->selected = value;
  if (v->kind == kQZVisGroup)
    for (QZVis* c = v->first_child; c; c = c->next) qzVisSetSelected(c, value);
}

bool qzVisIsImage(const QZVis* v) { return v && (v->kind == kQZVisImage || v->kind == kQZVisInlineImage); }
bool qzVisIsInlineImage(const QZVis* v) { return v && v->kind == kQZVisInlineImage; }
Int32 qzImageGetModified(const QZVis* v) { return v ? v->modified : 0; }

UInt32 qzImageAttachPicInfo(QZVis* image, QZPage* page) {
  if (!image || !page) return 0;
  VOKChain* pool = page->doc && page->doc->object_pool ? page->doc->object_pool : page->object_pool;
  auto* info = pool ? static_cast<QZPicInfo*>(vokChainAllocr(pool, sizeof(QZPicInfo))) : nullptr;
  // Without a recorded error, for instance when there is no pool at all, the code 2 still reports
  // failure.
  if (!info) return vokGetError() ? vokGetError() : 2;
  std::memset(info, 0, sizeof *info);
  image->pic_info = info;
  return 0;
}

void qzVisReleasePicture(QZDoc* doc, QZVis* image) {
  if (!qzVisIsImage(image) || !image->pic_info) return;
  QZPicInfo* info = image->pic_info;
  auto take = [doc](UInt64 size) {
    // The subtraction stops at zero: with 100 counted and 150 to take, the unsigned total becomes
    // 0 and does not wrap.
    if (doc) doc->picture_memory -= size < doc->picture_memory ? size : doc->picture_memory;
  };
  if (info->derived) {
    take(info->derived_size);
    std::free(info->derived);
    info->derived = nullptr;
    info->derived_size = 0;
  }
  // The size decides, so data with size 0 is left alone. Zeroing both sizes and pointers makes a
  // second call do nothing, which qzVisReleasePictures relies on when it meets a shared picture
  // again.
  if (info->size != 0) {
    take(info->size);
    std::free(info->data);
    info->data = nullptr;
    info->size = 0;
  }
}

void qzVisReleasePictures(QZDoc* doc, QZVis* from) {
  for (QZVis* v = from; v; v = qzVisNextInOrder(v)) {
    if (!qzVisIsImage(v)) continue;
    UInt32 guard = 0;
    // The guard ends the walk after 1048576 steps, even if the sharing chain is circular.
    for (QZVis* shared = v; shared && guard < (1u << 20); shared = shared->picture_next, ++guard)
      qzVisReleasePicture(doc, shared);
  }
}

QZVis* qzVisAsImage(QZVis* v) { return qzVisIsImage(v) ? v : nullptr; }
bool qzVisIsGroup(const QZVis* v) { return v && v->kind == kQZVisGroup; }
bool qzVisIsGalley(const QZVis* v) { return qzVisIsGroup(v) && v->subkind == kQZGroupGalley; }

QZVis* qzVisAsGalley(QZVis* v) {
  if (qzVisIsGalley(v)) return v;
  qzTrace("Error: Cannot convert vis:%s to vis:Galley\n", qzVisKindName(v));
  return nullptr;
}

bool qzVisIsClipPath(const QZVis* v) { return v && v->kind == kQZVisPath && v->paint >= 18 && v->paint <= 23; }
bool qzVisIsPathCode10(const QZVis* v) { return v && v->kind == kQZVisPath && v->paint == 10; }

bool qzVisIsClipText(const QZVis* v) {
  if (!v) return false;
  // A galley is judged by its first child alone; an empty one gives false.
  if (qzVisIsGalley(v)) v = v->first_child;
  return v && v->kind == kQZVisText && (v->render_mode & 0x0F) == 7;
}

// These lists set what can be selected, through qzVisIsSelectable. Clip groups, sub-kind 2, do not
// count as painting, although clip paths, codes 18 to 23, do.
bool qzVisIsPainting(const QZVis* v) {
  if (!v) return false;
  switch (v->kind) {
    case kQZVisText: case kQZVisImage: case kQZVisInlineImage:
      return true;
    case kQZVisPath:
      switch (v->paint) {
        case 1: case 3: case 5: case 6: case 10: case 15: case 17: case 18: case 19: case 20: case 21: case 22:
        case 23:
          return true;
        default:
          return false;
      }
    case kQZVisGroup:
      switch (v->subkind) {
        case 1: case 3: case 4: case 5: case 8: case 9: case 10:
          return true;
        default:
          return false;
      }
    default:
      return false;
  }
}

// A group fills as soon as one descendant does. Images and state markers give false.
bool qzVisFills(const QZVis* v) {
  if (!v) return false;
  if (v->kind == kQZVisText) return qzTextFills(v);
  if (v->kind == kQZVisPath) return qzPathFills(v);
  if (v->kind == kQZVisGroup) {
    for (const QZVis* c = v->first_child; c; c = c->next)
      if (qzVisFills(c)) return true;
  }
  return false;
}

bool qzVisStrokes(const QZVis* v) {
  if (!v) return false;
  if (v->kind == kQZVisText) return qzTextStrokes(v);
  if (v->kind == kQZVisPath) return qzPathStrokes(v);
  if (v->kind == kQZVisGroup) {
    for (const QZVis* c = v->first_child; c; c = c->next)
      if (qzVisStrokes(c)) return true;
  }
  return false;
}

Byte qzVisIsLocked(const QZVis* v) { return v ? v->locked : 0; }
// An index of -1 marks an object that has no place in the content yet.
bool qzVisIsNew(const QZVis* v) { return v && v->first_index == -1; }
Int32 qzVisGetContentIndex(const QZVis* v) { return v ? v->first_index : 0; }

void qzVisSetContentIndex(QZVis* v, Int32 n) {
  if (v) v->first_index = v->last_index = n;
}

void qzVisCopyContentRange(QZVis* dest, const QZVis* src) {
  if (!dest || !src) return;
  dest->first_index = src->first_index;
  dest->last_index = src->last_index;
}

double qzVisGetAngle(const QZVis* v) {
  if (!v) return 0;
  double angle = 0;
  switch (v->kind) {
    case kQZVisText:
      angle = vokRadToDeg(qzMatrixGetAngle(&v->matrix));
      break;
    case kQZVisPath: {
      angle = vokRadToDeg(qzMatrixGetAngle(&v->matrix));
      QZPoint first, second;
      // The rectangle's edge is consulted only when the matrix shows no rotation. An edge at 180
      // degrees leaves a rest of 0 and is reported as 0, so an upright rectangle does not look
      // rotated.
      if (angle == 0 && qzPathIsRectangle(v, &first, &second)) {
        angle = vokRadToDeg(vokPointAngle(&first, &second));
        const double rest = angle - std::trunc(angle / 90) * 90;
        if (std::fabs(rest) < 0.01) angle = 0;
      }
      break;
    }
    default:
      angle = vokQuadAngle(&v->quad);
      break;
  }
  return std::fabs(angle) < 0.001 ? 0 : angle;
}

Int32 qzVisGetDictInt(const QZVis* v, const char* key) {
  SDF::Obj* props = v ? static_cast<SDF::Obj*>(v->props) : nullptr;
  SDF::Obj* n = props && props->IsDict() ? qzObjFind(props, key) : nullptr;
  // Only whole numbers pass: 3.0 gives 3, while 2.5 gives 0, the same as a missing key.
  if (n && n->IsNumber() && n->GetNumber() == static_cast<Int64>(n->GetNumber())) return qzObjGetInt(n);
  vokClearError();
  return 0;
}

Byte qzVisGetPathFlag(const QZVis* v) { return v && v->kind == kQZVisPath ? v->path_flag : 0; }
bool qzVisIsGroupSubkind7(const QZVis* v) { return qzVisIsGroup(v) && v->subkind == 7; }

void qzVisRemoveFill(QZVis* v) {
  if (!v) return;
  if (v->kind == kQZVisPath) {
    v->fill.kind = 0;
    v->paint = qzPathStrokes(v) ? 15 : kQZPaintPendingClip;
  } else if (v->kind == kQZVisText) {
    // Returning here also leaves the form ancestors unmarked, as nothing has changed.
    if (v->font && v->font->IsEditFont()) return;
    qzTextSetRenderMode(v, qzTextStrokes(v) ? 1 : 3);
    v->fill.kind = 0;
  }
  qzMarkGroupAncestors(v);
}

void qzVisRemoveStroke(QZVis* v) {
  if (!v) return;
  if (v->kind == kQZVisPath) {
    // Mode 1 is needed for the clip codes 20 and 21 to reach the switch. They become 22 and 19,
    // still within 18 to 23, so the path goes on clipping.
    if (qzPathStrokes(v, 1)) {
      switch (v->paint) {
        // A filled and stroked path keeps its fill, with its own rule.
        case 1: v->paint = 5; break;
        case 5: case 15: v->paint = kQZPaintPendingClip; break;
        case 3: v->paint = 6; break;
        case 20: v->paint = 22; break;
        case 21: v->paint = 19; break;
        default: return;
      }
    } else if (!qzPathHasFillOrClip(v)) {  // a clip keeps its code
      v->paint = kQZPaintPendingClip;
    }
  } else if (v->kind == kQZVisText) {
    if (v->font && v->font->IsEditFont()) return;
    // Mode 6 fills, strokes and clips in PDF, so 4 keeps the fill and the clip.
    if (qzTextStrokes(v)) qzTextSetRenderMode(v, (v->render_mode & 0x0F) == 6 ? 4 : 0);
    else if (!qzTextFills(v)) qzTextSetRenderMode(v, 3);
  }
  qzMarkGroupAncestors(v);
}

}  // namespace zel
