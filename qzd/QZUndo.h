// The document's undo store (it records nothing: undo is off, but the
// store counts changes, keeps detached objects and is freed with the
// document), the test of selectable content, and the release of visual
// objects that live on the heap.
#pragma once

#include "Common/BasicTypes.h"
#include "global/VokBuffer.h"

namespace zel {

struct QZDoc;
struct QZPage;
struct QZVis;

struct QZUndoEntry {
  UInt16 type;   // '/' and '(' entries own `extra`
  QZPage* page;
  Int32 page_number;
  void* extra;
};

struct QZUndoStore {
  QZDoc* doc;
  VOKBuffer* scratch;
  UInt32 scratch_count;
  QZVis* detached;  // a sibling chain of heap objects
  VOKBuffer* growth;
  QZUndoEntry** entries;
  VOKChain* pool;
  UInt32 length, capacity;
  UInt32 change_count;
  QZUndoEntry* first_room[8];  // the entry array before it grows
};

QZUndoStore* qzUndoCreate(QZDoc* doc);
void qzUndoFree(QZUndoStore* store);
void qzUndoFreeEntries(QZUndoStore* store);
// An entry from the store's pool, typed and tied to the page.
QZUndoEntry* qzUndoNewEntry(QZUndoStore* store, UInt16 type, QZPage* page);
UInt32 qzUndoPush(QZUndoStore* store, QZUndoEntry* entry);
void qzUndoDetachPage(QZUndoStore* store, QZPage* page);
Int32 qzUndoIsOff(const QZUndoStore* store);
// Pushes an entry of the kind for the page into its document's store; 0
// and nothing recorded while the store is off.
UInt32 qzUndoRecord(QZPage* page, UInt16 kind);
void qzDocNoteChange(QZDoc* doc);

bool qzVisIsSelectable(const QZPage* page, const QZVis* v);
// Releases heap objects and what they own, by kind.
void qzVisFree(QZVis* v);
void qzVisFreeList(QZVis* first);
void qzVisFreeText(QZVis* text);
void qzGalleyFree(QZVis* galley);

}  // namespace zel
