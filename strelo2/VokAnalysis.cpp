// Word-analysis records and their release.
#include "strelo2/VokAnalysis.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "global/VokError.h"
#include "qzd/QZFont.h"
#include "qzd/QZMarkup.h"
#include "qzd/QZPage.h"
#include "qzd/QZTextLine.h"
#include "qzd/QZVis.h"

namespace zel {
namespace {

// A buffer whose room is exactly `capacity` bytes, zeroed.
VOKBuffer* BufferWithRoom(UInt64 capacity) {
  VOKBuffer* b = vokBufferCreateX(__FILE__, __LINE__);
  if (!b) return nullptr;
  b->data = static_cast<Byte*>(vokMalloc(static_cast<std::size_t>(capacity), ""));
  if (!b->data) {
    vokBufferFree(b);
    return nullptr;
  }
  std::memset(b->data, 0, static_cast<std::size_t>(capacity));
  b->capacity = capacity;
  return b;
}

// Frees the run and its five buffers but not its successor, so code walking a list must read next
// first.
void FreeRun(VokWordRun* run) {
  vokBufferFree(run->text);
  vokBufferFree(run->second);
  vokBufferFree(run->third);
  vokBufferFree(run->fourth);
  vokBufferFree(run->fifth);
  std::free(run);
}

// Takes the head by reference and leaves it null, so freeing the same list again does nothing;
// vokPageRelease counts on this after its reset.
void FreePositions(VokPositionNode*& list) {
  while (list) {
    VokPositionNode* next = list->next;
    std::free(list);
    list = next;
  }
}

void FreeBlockNodes(VokBlockNode*& list) {
  while (list) {
    VokBlockNode* next = list->next;
    std::free(list->block);
    std::free(list);
    list = next;
  }
}

// The pointer array itself stays for reuse. With the count at 0 its old pointers are no longer
// read, so a second call frees no block twice.
void EmptyWords(VokPage* page) {
  for (UInt32 i = 0; i < page->word_count; ++i) std::free(page->words ? page->words[i] : nullptr);
  page->word_count = 0;
  vokBufferReset(page->word_buffer);
}

}  // namespace

void vokExportRecordsFree(VokExportRecord* records, UInt32 count) {
  if (!records) return;
  for (UInt32 i = 0; i < count; ++i) {
    VokExportRecord& r = records[i];
    std::free(r.first);
    for (int k = 0; k < 3; ++k) {
      // A null array is skipped whatever its count says.
      for (UInt32 j = 0; r.blocks[k] && j < r.block_counts[k]; ++j) std::free(r.blocks[k][j]);
      std::free(r.blocks[k]);
    }
    std::free(r.last);
  }
  if (count > 0) std::free(records[0].tail);
  std::free(records);
}

VokWordRun* vokWordRunCreate() {
  auto* run = static_cast<VokWordRun*>(vokMalloc(sizeof(VokWordRun), ""));
  if (!run) return nullptr;
  std::memset(run, 0, sizeof *run);
  // Both counts are 0 after the memset, so the rooms come to 30, 120, 15, 60 and 60 bytes: space
  // for 15 entries in each buffer.
  run->text = BufferWithRoom(2ull * run->char_count + 30);
  run->second = BufferWithRoom(8ull * run->entry_count + 120);
  run->third = BufferWithRoom(run->entry_count + 15ull);
  run->fourth = BufferWithRoom(4ull * run->entry_count + 60);
  run->fifth = BufferWithRoom(4ull * run->entry_count + 60);
  // One failed buffer discards the whole run, so a caller gets all five or null.
  if (!run->text || !run->second || !run->third || !run->fourth || !run->fifth) {
    FreeRun(run);
    return nullptr;
  }
  run->text->data[0] = run->text->data[1] = 0;
  return run;
}

UInt32 vokWordRunListFree(VokWordRun* first) {
  while (first) {
    VokWordRun* next = first->next;
    FreeRun(first);
    first = next;
  }
  return 0;
}

// Cuts the list back to its first run, creating that run when the page has none. The kept run's
// buffers and counts are not cleared here. If creation fails, page->runs stays null.
void vokPageResetWordRuns(VokPage* page) {
  if (!page) return;
  if (!page->runs) page->runs = vokWordRunCreate();
  if (!page->runs) return;
  vokWordRunListFree(page->runs->next);
  page->runs->next = nullptr;
  // This may have pointed at a run just freed, so it returns to the head.
  page->current_run = page->runs;
  page->runs->page = page;
}

void vokPositionListPrune(VokPage* page) {
  if (!page) return;
  FreePositions(page->positions[1]);
  UInt16 largest = 0;
  for (VokPositionNode* n = page->positions[0]; n; n = n->next)
    if (n->id > largest) largest = n->id;
  // The counter is wider than the 16-bit identifiers: with a largest of 65535 it reaches 65536 and
  // the loop ends, where a 16-bit one would wrap to 0. Nodes with identifier 0 are not matched.
  for (UInt32 id = 1; id <= largest; ++id) {
    // Holding the address of the link lets the head be unlinked like any other node. Only the
    // first bearer is looked at: from unflagged 3, 5, 3 the first 3 and the 5 go, and the second 3
    // stays.
    VokPositionNode** link = &page->positions[0];
    while (*link && (*link)->id != id) link = &(*link)->next;
    if (*link && !((*link)->flags & 0x20)) {
      VokPositionNode* gone = *link;
      *link = gone->next;
      std::free(gone);
    }
  }
}

// A partial reset keeps the first extra block and the chain; a full one drops them too. Neither
// frees the third extra block, which lasts until the page is released.
void vokPageResetAnalysis(VokPage* page, bool full) {
  if (!page) return;
  if (full) {
    std::free(page->extra[0]);
    page->extra[0] = nullptr;
    page->extra_count[0] = 0;
    if (page->chain) vokChainFree(page->chain, __FILE__, __LINE__);
    page->chain = nullptr;
  }
  std::free(page->extra[1]);
  page->extra[1] = nullptr;
  page->extra_count[1] = 0;
  page->extra_count[2] = 0;
  EmptyWords(page);
  // This list goes entirely, flagged nodes included, so the prune below finds it empty and just
  // frees the second list.
  FreePositions(page->positions[0]);
  vokPositionListPrune(page);
  FreeBlockNodes(page->block_nodes);
  vokPageResetWordRuns(page);
}

// The document's slot holds a plain pointer and adds no reference. Without a document, or with an
// index out of range, the page takes no slot and vokDocFree will not reach it. When null is
// returned the engine page is still the caller's.
VokPage* vokPageCreate(VokDoc* doc, Int32 index, QZPage* engine_page) {
  auto* page = static_cast<VokPage*>(vokMalloc(sizeof(VokPage), "VokPage"));
  if (!page) return nullptr;
  std::memset(page, 0, sizeof *page);
  page->ref_count = 1;
  page->doc = doc;
  page->index = index;
  page->engine_page = engine_page;
  page->word_buffer = vokBufferCreate();
  vokPageResetWordRuns(page);
  if (doc && index >= 0 && index < doc->page_count) {
    doc->pages[index] = page;
    doc->current_page = index;
  }
  return page;
}

void vokPageRelease(VokPage* page) {
  if (!page) return;
  if (--page->ref_count > 0) return;
  VokDoc* doc = page->doc;
  if (doc && page->index >= 0 && page->index < doc->page_count) {
    // The slot may hold a different page by now, and that one must stay.
    if (doc->pages[page->index] == page) {
      doc->pages[page->index] = nullptr;
      doc->current_page = -1;
    }
    doc->page_states[page->index] = 0;
    doc->last_state = 0;
  }
  vokPageResetAnalysis(page, true);
  vokPositionListPrune(page);
  for (VokPositionNode*& list : page->positions) FreePositions(list);
  FreeBlockNodes(page->block_nodes);
  EmptyWords(page);
  std::free(page->words);
  vokBufferFree(page->word_buffer);
  std::free(page->extra[2]);
  vokWordRunListFree(page->runs);
  qzPageRelease(page->engine_page);
  std::free(page);
}

VokDoc* vokDocCreate(QZDoc* engine_doc, bool owns) {
  auto* doc = static_cast<VokDoc*>(vokMalloc(sizeof(VokDoc), "VokDoc"));
  if (!doc) return nullptr;
  std::memset(doc, 0, sizeof *doc);
  doc->engine_doc = engine_doc;
  doc->owns_engine_doc = owns ? 1 : 0;
  doc->current_page = -1;
  doc->page_count = qzDocGetPageCount(engine_doc);
  // The extra slot keeps the size above 0, as calloc may return null for an empty request and that
  // would look like a failure.
  const std::size_t n = static_cast<std::size_t>(doc->page_count > 0 ? doc->page_count : 0) + 1;
  doc->pages = static_cast<VokPage**>(std::calloc(n, sizeof(VokPage*)));
  doc->page_states = static_cast<Byte*>(std::calloc(n, 1));
  if (!doc->pages || !doc->page_states) {
    // The engine document is left to the caller here, even when ownership was asked for.
    std::free(doc->pages);
    std::free(doc->page_states);
    std::free(doc);
    VOK_SET_ERROR(kVokErrNoMemory, "VokDoc pages");
    return nullptr;
  }
  return doc;
}

void vokDocFree(VokDoc* doc) {
  if (!doc) return;
  while (doc->busy > 0) {
    qzTrace("Waiting to destroy doc %4d, %d\n", 0, doc->busy);
    qzTrace("Sleeping %d...\n", 1);
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  // Each call drops one reference, and the last one clears the slot, which ends the inner loop: a
  // page with 3 references takes 3 calls. The slot arrays and the engine document must outlive
  // this step.
  for (Int32 i = 0; i < doc->page_count; ++i)
    while (VokPage* p = doc->pages[i]) {
      vokPageRelease(p);
    }
  std::free(doc->page_states);
  std::free(doc->pages);
  if (doc->owns_engine_doc) qzDocFree(doc->engine_doc);
  for (VOKChain* c : doc->chains)
    if (c) vokChainFree(c, __FILE__, __LINE__);
  vokBufferFree(doc->buffer);
  FreeBlockNodes(doc->blocks);
  std::free(doc);
}

VokAnalysisContext* vokAnalysisContextCreate() {
  auto* c = static_cast<VokAnalysisContext*>(vokMalloc(sizeof(VokAnalysisContext), "VokAnalysisContext"));
  if (!c) return nullptr;
  std::memset(c, 0, sizeof *c);
  c->cleanup_top = -1;
  return c;
}

// On success the context owns the document and frees it, so the same one must not be added twice.
// On failure the old array is intact and the document remains the caller's.
UInt32 vokAnalysisContextAddDoc(VokAnalysisContext* context, VokDoc* doc) {
  if (!context || !doc) return 0;
  auto* grown = static_cast<VokDoc**>(std::realloc(context->docs, sizeof(VokDoc*) * (context->doc_count + 1)));
  if (!grown) {
    VOK_SET_ERROR(kVokErrNoMemory, "VokAnalysisContext docs");
    return vokGetError();
  }
  context->docs = grown;
  context->docs[context->doc_count++] = doc;
  return 0;
}

UInt32 vokAnalysisContextPushCleanup(VokAnalysisContext* context, VokCleanup* entry) {
  if (!context) return 0;
  // The top is an index, so top + 2 makes room for one more: 1 slot when empty at -1, 4 when the
  // top is 2.
  auto* grown =
      static_cast<VokCleanup**>(std::realloc(context->cleanup, sizeof(VokCleanup*) * (context->cleanup_top + 2)));
  if (!grown) {
    VOK_SET_ERROR(kVokErrNoMemory, "VokAnalysisContext cleanup");
    return vokGetError();
  }
  context->cleanup = grown;
  context->cleanup[++context->cleanup_top] = entry;
  return 0;
}

void vokAnalysisContextFree(VokAnalysisContext* context) {
  if (!context) return;
  std::free(context->block);
  // Entries run last in, first out, while the documents still exist. The entries themselves are
  // not freed here, and an error a callback leaves behind is cleared before the next.
  while (context->cleanup_top >= 0) {
    VokCleanup* entry = context->cleanup[context->cleanup_top];
    if (entry && entry->callback) entry->callback(entry);
    --context->cleanup_top;
    vokClearError();
  }
  std::free(context->cleanup);
  for (Int32 i = 0; i < context->doc_count; ++i) vokDocFree(context->docs[i]);
  std::free(context->docs);
  for (VOKBuffer* b : context->buffers) vokBufferFree(b);
  std::free(context);
}

}  // namespace zel
