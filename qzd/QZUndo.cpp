// The undo store, selectable content and heap object release.
#include "qzd/QZUndo.h"

#include <cstdlib>
#include <cstring>

#include "global/VokError.h"
#include "qzd/QZPage.h"
#include "qzd/QZPath.h"
#include "qzd/QZVis.h"

namespace zel {

// Entries start in first_room, inside the store itself, so the first 8 pushes allocate no array;
// only qzUndoPush moves them out, into the growth buffer.
QZUndoStore* qzUndoCreate(QZDoc* doc) {
  auto* s = static_cast<QZUndoStore*>(vokMalloc(sizeof(QZUndoStore), "qzUndoCreate"));
  if (!s) return nullptr;
  std::memset(s, 0, sizeof *s);
  s->doc = doc;
  s->pool = vokChainCreate(4096);
  s->entries = s->first_room;
  s->capacity = sizeof s->first_room / sizeof s->first_room[0];
  return s;
}

QZUndoEntry* qzUndoNewEntry(QZUndoStore* store, UInt16 type, QZPage* page) {
  if (!store || !store->pool) return nullptr;
  auto* e = static_cast<QZUndoEntry*>(vokChainAllocr(store->pool, sizeof(QZUndoEntry)));
  if (!e) return nullptr;
  std::memset(e, 0, sizeof *e);
  e->type = type;
  e->page = page;
  e->page_number = page ? page->page_index : -1;
  return e;
}

UInt32 qzUndoRecord(QZPage* page, UInt16 kind) {
  QZUndoStore* store = page && page->doc ? page->doc->undo : nullptr;
  if (!store || qzUndoIsOff(store)) return 0;
  QZUndoEntry* entry = qzUndoNewEntry(store, kind, page);
  if (!entry) return vokGetError();
  return qzUndoPush(store, entry);
}

// With the array at capacity 8, the ninth push creates the growth buffer, copies the 8 pointers
// in, appends the new one and raises capacity to 9. From then on a push at full length appends one
// pointer, while a push after qzUndoFreeEntries writes into the slots already there. Only the
// pointer is stored; the entry stays in the pool.
UInt32 qzUndoPush(QZUndoStore* store, QZUndoEntry* entry) {
  if (!store || !entry) return 0;
  if (store->length < store->capacity) {
    store->entries[store->length] = entry;
  } else {
    if (!store->growth) {
      store->growth = vokBufferCreate();
      if (!store->growth) return vokGetError();
      // The entries so far move into the growing buffer. It is read as a
      // plain pointer array, so each entry takes a pointer's width (not the
      // 8-byte slot of vokBufferAppendPointer, which is wider on 32-bit).
      if (const UInt32 r = vokBufferAppend(store->growth, store->entries, sizeof entry * UInt64{store->length})) {
        vokBufferFree(store->growth);
        store->growth = nullptr;
        return r;
      }
    }
    if (const UInt32 r = vokBufferAppend(store->growth, &entry, sizeof entry)) return r;
    store->capacity += 1;
    // The data pointer is read again after each append, since growing the buffer may move its
    // storage.
    store->entries = reinterpret_cast<QZUndoEntry**>(vokBufferData(store->growth));
  }
  store->length += 1;
  store->change_count += 1;
  return 0;
}

// The extra blocks go first, because the pointers to them lie in pool entries that the second loop
// and the reset give up. Setting extra to null keeps an entry that was pushed twice from being
// freed twice. The store itself stays, with length 0.
void qzUndoFreeEntries(QZUndoStore* store) {
  if (!store) return;
  for (UInt32 i = store->length; i-- > 0;) {
    // '/' and '(' entries own their extra block; an entry detached from
    // its page (type 0 now) still holds the block it owned.
    QZUndoEntry* e = store->entries[i];
    if (e && (e->type == '/' || e->type == '(' || e->type == 0)) {
      std::free(e->extra);
      e->extra = nullptr;
    }
  }
  while (store->length > 0) {
    QZUndoEntry* e = store->entries[--store->length];
    if (e) vokChainSetMark(store->pool, e);
  }
  if (store->pool) vokChainReset(store->pool);
}

// The order matters: qzUndoFreeEntries reads the entry array, which may lie in the growth buffer,
// and the entries, which lie in the pool, so both outlive that call. The array is not freed on its
// own, as it belongs to the store or to the buffer.
void qzUndoFree(QZUndoStore* store) {
  if (!store) return;
  if (store->scratch) {
    if (store->scratch_count > 0) vokBufferReset(store->scratch);
    vokBufferFree(store->scratch);
  }
  qzVisFreeList(store->detached);
  qzUndoFreeEntries(store);
  vokBufferFree(store->growth);
  if (store->pool) vokChainFree(store->pool, __FILE__, __LINE__);
  std::free(store);
}

void qzUndoDetachPage(QZUndoStore* store, QZPage* page) {
  if (!store || !page) return;
  for (UInt32 i = 0; i < store->length; ++i) {
    QZUndoEntry* e = store->entries[i];
    if (e && e->page == page) {
      e->type = 0;
      // The number is read again, so it holds the page's index at detaching, which may differ from
      // the one stored at creation.
      e->page_number = page->page_index;
    }
  }
}

// The constant makes qzUndoRecord return before it builds an entry. qzUndoPush does not ask, so a
// direct push still stores.
Int32 qzUndoIsOff(const QZUndoStore*) { return 1; }

void qzDocNoteChange(QZDoc* doc) {
  if (doc && doc->undo) doc->undo->change_count += 1;
}

bool qzVisIsSelectable(const QZPage* page, const QZVis* v) {
  if (!v) return false;
  // qzVisIsPainting accepts path code 10, so it has to be ruled out separately.
  if (!qzVisIsPainting(v) || qzVisIsPathCode10(v)) return false;
  if (qzVisIsLocked(v)) return false;
  // The const is cast away because qzVisIsHidden may update the answer cached in the page's parse
  // context. Without a page only the object's own hidden byte counts.
  if (page ? qzVisIsHidden(const_cast<QZPage*>(page), v) : v->hidden != 0) return false;
  const QZDoc* doc = page ? page->doc : nullptr;
  if (qzVisIsImage(v) && doc && doc->hidden_text) return false;
  if (qzVisGetPathFlag(v) && !(doc && doc->option_a)) return false;
  return true;
}

void qzVisFreeText(QZVis* text) {
  while (text) {
    QZVis* next = text->continuation;
    std::free(text->decoration);
    qzCharsFree(text->chars);
    std::free(text);
    text = next;
  }
}

void qzGalleyFree(QZVis* galley) {
  if (!galley) return;
  // Text lines are not kept on the heap yet: the galley's children are.
  qzVisFreeList(galley->first_child);
  std::free(galley);
}

// This is for objects from the heap alone, as records made by qzVisCreate live in a pool and must
// not reach std::free. Neighbours and the parent are not relinked, so unlink an object before
// freeing it by itself.
void qzVisFree(QZVis* v) {
  if (!v) return;
  switch (v->kind) {
    case kQZVisText:
      qzVisFreeText(v);
      return;
    case kQZVisPath:
      qzPathFreeSegments(v->segments);
      std::free(v);
      return;
    case kQZVisGroup:
      if (v->subkind == kQZGroupGalley) {
        qzGalleyFree(v);
        return;
      }
      qzVisFreeList(v->first_child);
      std::free(v);
      return;
    default:
      std::free(v);
      return;
  }
}

void qzVisFreeList(QZVis* first) {
  while (first) {
    QZVis* next = first->next;
    qzVisFree(first);
    first = next;
  }
}

}  // namespace zel
