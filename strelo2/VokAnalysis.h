// Word-analysis records above the engine's documents and pages: analysis
// documents wrap engine documents, analysis pages wrap engine pages and
// hold word runs and position lists, and an analysis context owns the
// documents and clean-up entries. What matters here is who owns what and
// the order of release, which the engine's shutdown follows.
#pragma once

#include "Common/BasicTypes.h"
#include "global/VokBuffer.h"

namespace zel {

struct QZTextLine;

struct QZDoc;
struct QZPage;
struct VokPage;
struct VokDoc;

// A word run: its text and four per-character arrays.
struct VokWordRun {
  VOKBuffer* text;    // 16-bit text, first unit 0 when new
  VOKBuffer* second;  // 8 bytes an entry
  VOKBuffer* third;   // 1 byte an entry
  VOKBuffer* fourth;  // 4 bytes an entry
  VOKBuffer* fifth;   // 4 bytes an entry
  UInt32 char_count, entry_count;
  VokWordRun* next;
  VokPage* page;
};

// A node of a position list: an identifier and flags (0x20 keeps it).
struct VokPositionNode {
  VokPositionNode* next;
  UInt16 id;
  Byte flags;
};

// A node that owns one block.
struct VokBlockNode {
  VokBlockNode* next;
  void* block;
};

struct VokPage {
  Int32 ref_count;
  VokDoc* doc;
  Int32 index;
  QZPage* engine_page;  // owned: released with the page
  VokWordRun* runs;
  VokWordRun* current_run;
  void** words;  // owned blocks
  UInt32 word_count;
  VOKBuffer* word_buffer;
  VokPositionNode* positions[3];
  VokBlockNode* block_nodes;
  VOKChain* chain;
  void* extra[3];
  UInt32 extra_count[3];
};

struct VokDoc {
  QZDoc* engine_doc;
  Byte owns_engine_doc;
  VokPage** pages;
  Int32 page_count;
  Byte* page_states;
  Byte last_state;
  Int32 current_page;  // -1 when none
  volatile Int32 busy;
  VOKChain* chains[2];
  VOKBuffer* buffer;
  VokBlockNode* blocks;
};

// A clean-up entry: its callback is called with the entry itself.
struct VokCleanup {
  void (*callback)(VokCleanup* entry);
};

struct VokAnalysisContext {
  void* block;
  VokCleanup** cleanup;
  Int32 cleanup_top;  // -1 when empty
  VokDoc** docs;
  Int32 doc_count;
  VOKBuffer* buffers[2];
};

VokWordRun* vokWordRunCreate();
UInt32 vokWordRunListFree(VokWordRun* first);
void vokPageResetWordRuns(VokPage* page);
void vokPageResetAnalysis(VokPage* page, bool full);
// Frees the second list, then for each identifier from 1 to the largest
// the first node bearing it unless flagged 0x20.
void vokPositionListPrune(VokPage* page);

// A page of the document's slot `index` over an engine page, with one
// reference; it owns the engine page's reference.
VokPage* vokPageCreate(VokDoc* doc, Int32 index, QZPage* engine_page);
void vokPageRelease(VokPage* page);
// An analysis document over an engine document with a slot per page.
VokDoc* vokDocCreate(QZDoc* engine_doc, bool owns);
// Waits while the busy counter is above 0, then releases every page and
// what the document owns.
void vokDocFree(VokDoc* doc);
VokAnalysisContext* vokAnalysisContextCreate();
// Runs the clean-up entries from the top, frees the documents and itself.
void vokAnalysisContextFree(VokAnalysisContext* context);
UInt32 vokAnalysisContextAddDoc(VokAnalysisContext* context, VokDoc* doc);
UInt32 vokAnalysisContextPushCleanup(VokAnalysisContext* context, VokCleanup* entry);

// A record of the text export: its first and last blocks and three
// arrays of blocks; the first record of an array also holds a shared
// block in `tail`.
struct VokExportRecord {
  void* first;
  void** blocks[3];
  UInt32 block_counts[3];
  void* last;
  void* tail;
};
// Frees every record's blocks and arrays, the first record's tail block
// and the array itself (heap); none is accepted.
void vokExportRecordsFree(VokExportRecord* records, UInt32 count);

// The font-name comparison (vokSameFontName) and the chain's right-to-left
// test (vokParaHasRightToLeft) live with the engine's fonts and text lines,
// which use them.

}  // namespace zel
