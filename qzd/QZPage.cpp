// Engine documents and page records: lookup with references, release,
// the reset before a read and the insertion point.
#include "qzd/QZPage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "PDF/Page.h"
#include "global/VokError.h"
#include "global/VokUtil.h"
#include "qzd/ElementInjector.h"
#include "qzd/QZFont.h"
#include "qzd/QZGlobal.h"
#include "qzd/QZTextColour.h"
#include "qzd/QZUndo.h"
#include "SDF/Obj.h"
#include "qzd/QZBridge.h"
#include "qzd/QZTextLine.h"
#include "qzd/VokFont.h"

namespace zel {

namespace {

// Both the document's pool and each page's own pool are created with this size, 65536.
constexpr UInt64 kPoolBlock = 64 * 1024;

void DefaultSink(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

// This pointer is never null: qzSetMessageSink puts DefaultSink back when given null, so qzMessage
// can call through it without a check.
QZMessageSink g_sink = DefaultSink;

// What the page owns, in release order: its objects' pictures, its text
// lines, its graphics states; undo entries then keep only its number; its
// pool and buffers, its temporary files, the injector's data.
void FreePage(QZPage* page) {
  // qzDocGetPage also calls this for a page it could only partly build, so the pool, the parse
  // context and the text ranges may each be missing here. Such a page has no loaded content and no
  // galleys yet.
  if (page->content_loaded) qzVisReleasePictures(page->doc, page->root.next);
  qzPageReleaseLines(page);
  qzGStateRelease(&page->gstate);
  // The second bound keeps the loop inside the slot array when gstate_depth is larger than the
  // number of slots.
  for (Int32 i = 0; i < page->gstate_depth && i < kQZGStateSlots; ++i) qzGStateRelease(&page->gstate_slots[i]);
  if (page->doc) qzUndoDetachPage(page->doc->undo, page);
  // The steps above may still read objects, lines or clips held in this pool, so it must not be
  // freed before them.
  if (page->object_pool) vokChainFree(page->object_pool, __FILE__, __LINE__);
  if (page->deleted_indices) vokBufferFree(page->deleted_indices);
  delete page->text_ranges;
  qzParseFree(page->parse);
  std::free(page->spacing_buffer);
  qzPageRemoveTempFiles(page);
  qzPageFreeInjector(page);
  // The record came from calloc, so no destructor runs for it. That is why members such as
  // text_ranges are deleted by hand above; a new owning member needs its own release here.
  std::free(page);
}

}  // namespace

void qzSetMessageSink(QZMessageSink sink) { g_sink = sink ? sink : DefaultSink; }
void qzMessage(const char* text) { g_sink(text); }

QZDoc* qzDocCreate(PDF::PDFDoc* pdf) {
  if (!pdf) return nullptr;
  qzdInit();
  auto* doc = new (std::nothrow) QZDoc();
  if (!doc) {
    vokSetError(__FILE__, __LINE__, 2, "qzDocCreate: out of memory");
    return nullptr;
  }
  doc->pdf = pdf;
  doc->object_pool = vokChainCreate(kPoolBlock);
  Int32 n = 0;
  try {
    n = pdf->GetPageCount();
  } catch (const std::exception&) {
    n = 0;
  }
  // The slots start out null and qzDocGetPage fills each one at its first request. A page count
  // that cannot be read gives a document with no pages rather than a failure.
  doc->pages.assign(static_cast<size_t>(n > 0 ? n : 0), nullptr);
  doc->undo = qzUndoCreate(doc);
  // The serial is printed as 16 hexadecimal digits, so serial 26 gives QZD000000000000001A.
  // Without the global state the serial is 0.
  std::snprintf(doc->identifier, sizeof doc->identifier, "QZD%016llX",
                static_cast<unsigned long long>(qzdGetGlobal() ? qzdNextSerial() : 0));
  // The document is entered under two keys, the PDF document and its SDF document, so that a
  // caller holding either one can find it.
  qzdDocMapSet(pdf, doc);
  qzdDocMapSet(&pdf->GetSDFDoc(), doc);
  return doc;
}

void qzDocFree(QZDoc* doc) {
  if (!doc) return;
  // Each page is released until its slot is empty; edits still pending
  // go with the document.
  for (QZPage*& p : doc->pages) {
    if (!p) continue;
    QZPage* page = p;
    // qzPageRelease refuses to free a page with pending edits, so the count has to be cleared
    // before the loop below can succeed.
    qzPageClearEditCount(page);
    bool released = false;
    // One release is tried per holder, plus one for a page whose count is already 0. With a count
    // of 2 the loop allows three tries and the second one frees the page. The released flag then
    // stops the loop, because the page must not be touched again.
    for (Int32 holders = qzPageGetRefCount(page) + 1; holders > 0 && !released; --holders)
      released = qzPageFree(page) != 0;
    if (!released) FreePage(page);
    p = nullptr;
  }
  qzDocFreeEmbeddedFonts(doc->embedded_fonts, doc->embedded_font_count);
  doc->embedded_fonts = nullptr;
  doc->embedded_font_count = 0;
  qzDocDeleteListedFiles(doc);
  qzDocFreeFonts(doc);
  qzDocFreeColourTable(doc);
  // Freeing a page detaches it from the undo data through doc->undo, so the undo data has to
  // outlive the page loop above.
  qzUndoFree(doc->undo);
  doc->undo = nullptr;
  if (doc->object_pool) vokChainFree(doc->object_pool, __FILE__, __LINE__);
  qzDocReleaseLibraryDoc(doc);
  delete doc;
}

Int32 qzDocGetPageCount(const QZDoc* doc) { return doc ? static_cast<Int32>(doc->pages.size()) : 0; }

// Takes an index from 0, while the library and the error texts count from 1. The record is built
// at the first request and shared afterwards. Every successful call adds a holder, which the
// caller gives back with qzPageRelease or qzPageFree.
QZPage* qzDocGetPage(QZDoc* doc, Int32 n) {
  if (!doc) return nullptr;
  if (n < 0 || n >= qzDocGetPageCount(doc)) {
    vokSetError(__FILE__, __LINE__, 19, "qzDocGetPage: pageNum (%d)", n + 1);
    return nullptr;
  }
  QZPage*& slot = doc->pages[static_cast<size_t>(n)];
  if (!slot) {
    SDF::Obj* dict = nullptr;
    Int32 rotation = 0;
    float width = 0, height = 0;
    try {
      PDF::Page pdf_page = doc->pdf->GetPage(n + 1);
      dict = pdf_page.GetSDFObj();
      if (dict) {
        rotation = pdf_page.GetRotation();
        width = static_cast<float>(pdf_page.GetPageWidth());
        height = static_cast<float>(pdf_page.GetPageHeight());
      }
    } catch (const std::exception&) {
      // A page whose boxes cannot be read keeps an upright, empty frame.
    }
    if (!dict) {
      vokSetError(__FILE__, __LINE__, 3, "Page %d is not alive", n + 1);
      return nullptr;
    }
    auto* page = static_cast<QZPage*>(std::calloc(1, sizeof(QZPage)));
    if (!page) {
      vokSetError(__FILE__, __LINE__, 2, "qzDocGetPage: out of memory");
      return nullptr;
    }
    page->pdf_page = dict;
    page->page_index = n;
    // The code counts quarter turns, so 1 stands for 90 degrees and 3 for 270. A value outside 0
    // to 3 is stored as upright.
    page->rotation_code = static_cast<Byte>(rotation >= 0 && rotation <= 3 ? rotation : 0);  // quarter turns
    page->frame.width = std::isfinite(width) ? width : 0;
    page->frame.height = std::isfinite(height) ? height : 0;
    page->frame.rotation = page->rotation_code;
    page->doc = doc;
    qzMatrixSetIdentity(&page->initial_matrix);
    page->object_pool = vokChainCreate(kPoolBlock);
    page->text_ranges = new (std::nothrow) std::vector<std::pair<Int32, Int32>>();
    // The root is a list head inside the page record itself and the first real object is
    // root.next. An empty page therefore still has a valid insertion point.
    page->insertion_point = &page->root;
    // Stack tops use -1 for empty. The zeros from calloc would mean that one level is already
    // open.
    page->root.ext_gstate_top = -1;
    page->group_top = -1;
    page->parse = qzParseCreate(page);
    if (!page->object_pool || !page->text_ranges || !page->parse) {
      FreePage(page);
      vokSetError(__FILE__, __LINE__, 2, "qzDocGetPage: out of memory");
      return nullptr;
    }
    // The slot is filled only once the page is complete, so a failed attempt leaves it null and a
    // later call can try again.
    slot = page;
  }
  ++slot->ref_count;
  return slot;
}

// Gives back one holder and returns 1 only when the page was really freed; after that the pointer
// is dead.
Int32 qzPageRelease(QZPage* page) {
  if (!page) return 0;
  if (page->ref_count > 0) --page->ref_count;
  if (page->edit_count != 0) {
    // A page with pending edits outlives its last holder. With one holder and two edits the count
    // drops to 0, is put back to 1 and the call returns 0. The page can go once
    // qzPageClearEditCount has run and it is released again.
    if (page->ref_count == 0) page->ref_count = 1;
    return 0;
  }
  if (page->ref_count > 0) return 0;
  QZDoc* doc = page->doc;
  // The slot is emptied only if it still holds this very page. Otherwise the next qzDocGetPage
  // would hand out a freed record.
  if (doc && page->page_index >= 0 && page->page_index < qzDocGetPageCount(doc) &&
      doc->pages[static_cast<size_t>(page->page_index)] == page)
    doc->pages[static_cast<size_t>(page->page_index)] = nullptr;
  FreePage(page);
  return 1;
}

QZParseContext* qzParseCreate(QZPage* page) {
  auto* parse = static_cast<QZParseContext*>(std::calloc(1, sizeof(QZParseContext)));
  if (!parse) return nullptr;
  parse->page = page;
  parse->doc = page ? page->doc : nullptr;
  parse->mc_top = -1;
  parse->snapshot_top = -1;
  return parse;
}

void qzParseFree(QZParseContext* parse) {
  if (!parse) return;
  delete parse->mc_copies;
  std::free(parse);
}

QZPage* qzParseGetPage(const QZParseContext* parse) { return parse ? parse->page : nullptr; }

// Returns the pool that was set before, so a caller can switch pools for a while and then put the
// old one back.
VOKChain* qzParseSetPool(QZParseContext* parse, VOKChain* pool) {
  if (!parse) return nullptr;
  VOKChain* was = parse->pool;
  parse->pool = pool;
  return was;
}

void qzParseResetMarkers(QZParseContext* parse) {
  if (!parse) return;
  if (parse->page) parse->page->element_index = -1;
  parse->snapshot_cache = nullptr;
}

// Closing the stacks only moves their tops to -1. The old slot contents stay in place but are not
// read, since the getters check the top first and a push overwrites its slot.
void qzParseResetAll(QZParseContext* parse) {
  if (!parse) return;
  qzParseResetMarkers(parse);
  if (parse->page) parse->page->group_top = -1;
  parse->mc_top = -1;
  parse->snapshot_top = -1;
}

// Prepares the page for reading its content again. A full reset also empties the object pool and
// everything that points into it; a partial one resets the reading state and leaves the objects,
// path, text ranges and galleys in place.
UInt32 qzPageResetContent(QZPage* page, bool full) {
  if (!page) return 0;
  qzParseResetAll(page->parse);
  // Clips into the pool about to be emptied are dropped first.
  if (full) qzGStateCheckDanglingClips(page, page->object_pool);
  page->gstate_depth = 0;
  qzGStateInit(&page->gstate, &page->initial_matrix);
  page->clip_pending = page->single_line_clip = 0;
  if (page->parse) {
    // Marked-content entries may point to these copies. They can be dropped here because
    // qzParseResetAll has already closed the stack; a partial reset keeps them.
    if (full && page->parse->mc_copies) page->parse->mc_copies->clear();
    page->parse->hidden_cache_oc = nullptr;
  }
  page->pending_text_flags = 0;
  page->break_count = page->tab_count = 0;
  page->text_attributes = nullptr;
  page->markup_font_size = 0;
  page->cid = 0;
  if (full) {
    vokChainReset(page->object_pool);
    // These links must be cleared together with the pool, or later walks would follow pointers
    // into emptied storage.
    page->root.next = nullptr;
    page->root.first_child = nullptr;
    page->insertion_point = &page->root;
    page->path = QZCurrentPath{};
    page->text_ranges->clear();
    page->first_galley = page->last_galley = nullptr;
    page->galleys_built = 0;
  }
  return 0;
}

// Appends at the tail, so galleys keep the order in which they were added. Adding a listed galley
// again does nothing, which protects the chain from being cut at that galley.
void qzPageAddGalley(QZPage* page, QZVis* galley) {
  if (!page || !galley || qzPageListsGalley(page, galley)) return;
  galley->next_galley = nullptr;
  if (page->last_galley) page->last_galley->next_galley = galley;
  else page->first_galley = galley;
  page->last_galley = galley;
}

bool qzPageHasGalleys(const QZPage* page) { return page && page->first_galley; }

bool qzPageListsGalley(const QZPage* page, const QZVis* galley) {
  if (!page || !galley || !page->first_galley) return false;
  // Every listed galley but the tail has a successor; a galley is only
  // ever listed by its own page.
  return galley->next_galley != nullptr || galley == page->last_galley;
}

// Loads the content at the first request. load_result is written only when the analysis runs, so
// the caller should set it beforehand.
QZVis* qzPageFirstVis(QZPage* page, UInt32* load_result) {
  if (!page) return nullptr;
  if (!page->content_loaded) {
    const UInt32 r = qzPageAnalyse(page);
    if (load_result) *load_result = r;
  }
  return page->root.next;
}

void qzPageAppendVis(QZPage* page, QZVis* v) {
  if (!page || !v) return;
  QZVis* at = page->insertion_point ? page->insertion_point : &page->root;
  // Once the content is loaded, a new object goes in at the top level, after the outermost
  // ancestor of the insertion point. During loading the insertion point is used as it is, so
  // objects can be placed inside a parent.
  if (page->content_loaded)
    while (at->parent) at = at->parent;
  qzPageInsertVisAfter(page, at, v);
}

void qzPageSetInsertionAtEnd(QZPage* page) {
  if (page) qzPageSetInsertionAtEndOf(page, &page->root);
}

QZVis* qzPageGetInsertionPoint(const QZPage* page) { return page ? page->insertion_point : nullptr; }

void qzPageAddDeletedIndex(QZPage* page, Int32 index) {
  if (!page) return;
  if (!page->deleted_indices) page->deleted_indices = vokBufferCreateX(__FILE__, __LINE__);
  if (!page->deleted_indices) return;
  const UInt64 n = vokBufferLength(page->deleted_indices) / 4;
  if (n > 0) {
    Int32 last;
    std::memcpy(&last, vokBufferData(page->deleted_indices) + (n - 1) * 4, 4);
    // Only a repeat of the last entry is dropped: adding 5, 5, 7, 5 stores 5, 7, 5. Readers of the
    // list must accept duplicates.
    if (last == index) return;
  }
  vokBufferAppendInt32(page->deleted_indices, index);
}

std::vector<Int32> qzPageDeletedIndices(const QZPage* page) {
  std::vector<Int32> out;
  if (!page || !page->deleted_indices) return out;
  const UInt64 n = vokBufferLength(page->deleted_indices) / 4;
  out.resize(static_cast<size_t>(n));
  if (n) std::memcpy(out.data(), vokBufferData(page->deleted_indices), static_cast<size_t>(n * 4));
  return out;
}

// Returns 0 when there are no ranges, which looks the same as a last range that starts at 0.
Int32 qzPageLastTextRangeFirst(const QZPage* page) {
  if (!page || !page->text_ranges || page->text_ranges->empty()) return 0;
  return page->text_ranges->back().first;
}

Int32 qzPageFree(QZPage* page) { return qzPageRelease(page); }
QZDoc* qzPageGetDoc(const QZPage* page) { return page ? page->doc : nullptr; }
UInt32 qzPageGetEditCount(const QZPage* page) { return page ? page->edit_count : 0; }

void qzPageClearEditCount(QZPage* page) {
  if (page) page->edit_count = 0;
}

void qzPageNoteEdit(QZPage* page) {
  // While the document's modify_lock is set, changes count neither for the page nor for the
  // document. A page without a document still counts its own edits.
  if (!page || (page->doc && page->doc->modify_lock)) return;
  ++page->edit_count;
  if (!page->doc) return;
  page->doc->modified = 1;
  qzDocNoteChange(page->doc);
}

void qzPageCountFlaggedPath(QZPage* page) {
  if (page) ++page->flagged_path_count;
}

Int32 qzPageGetRefCount(const QZPage* page) { return page ? page->ref_count : 0; }
Int32 qzPageGetElementIndex(const QZPage* page) { return page ? page->element_index : 0; }

void qzPageSetElementIndex(QZPage* page, Int32 index) {
  if (page) page->element_index = index;
}

Int32 qzPageGetIndex(const QZPage* page) {
  if (!page) return 0;
  if (page->doc && page->doc->pdf && page->pdf_page) {
    try {
      const Int32 n = PDF::Page(page->pdf_page).GetIndex();
      // The library numbers pages from 1. A result of 0 or less, or an exception, falls back to
      // the index stored when the record was made.
      if (n > 0) return n - 1;
    } catch (const std::exception&) {
    }
  }
  return page->page_index;
}

UInt32 qzPageAddTempFile(QZPage* page, const char* path) {
  if (!page || !path) return 0;
  if (!page->temp_files) page->temp_files = vokBufferCreateX(__FILE__, __LINE__);
  if (!page->temp_files) return vokGetError() ? vokGetError() : kVokErrNoMemory;
  char record[512] = {};
  std::strncpy(record, path, sizeof record - 1);
  if (vokBufferAppend(page->temp_files, reinterpret_cast<const Byte*>(record), sizeof record) != 0)
    return vokGetError() ? vokGetError() : kVokErrNoMemory;
  ++page->temp_file_count;
  return 0;
}

void qzPageRemoveTempFiles(QZPage* page) {
  if (!page || !page->temp_files) return;
  const Byte* data = vokBufferData(page->temp_files);
  for (UInt32 i = 0; i < page->temp_file_count; ++i) {
    // Records have a fixed size of 512 bytes, so the third path starts at byte 1024. The size must
    // match the record in qzPageAddTempFile.
    const char* path = reinterpret_cast<const char*>(data + static_cast<std::size_t>(i) * 512);
    if (path[0]) std::remove(path);
  }
  vokBufferFree(page->temp_files);
  // Clearing the pointer and the count makes a second call harmless and lets qzPageAddTempFile
  // start a new list.
  page->temp_files = nullptr;
  page->temp_file_count = 0;
}

// Works in three passes: it commits the lines of every galley, tidies the text objects of an
// edited page, then frees the lines and empties the galley list. A failed commit returns its error
// at once and leaves the list as it is.
UInt32 qzPageReleaseLines(QZPage* page) {
  if (!page) return 0;
  for (QZVis* g = page->first_galley; g; g = g->next_galley) {
    if (!g->first_line) continue;
    qzTLCutAtGalleys(g->first_line);
    if (const UInt32 r = qzTLCommit(g->first_line)) return r;
  }
  if (page->edit_count != 0 && page->content_loaded) {
    // Objects are gathered first and removed after the walk, because qzVisNextInOrder needs the
    // current object still linked in.
    std::vector<QZVis*> gone;
    for (QZVis* v = qzPageFirstVis(page, nullptr); v; v = qzVisNextInOrder(v)) {
      if (v->kind != kQZVisText) continue;
      if (v->font && v->font->IsEditFont()) {
        gone.push_back(v);
        continue;
      }
      if (!v->chars || v->chars->count == 0) {
        gone.push_back(v);
        continue;
      }
      // Squeezes out the placeholder characters in place: A, placeholder, B becomes A, B with a
      // count of 2. An object that held nothing else ends with 0 and is removed.
      UInt64 kept = 0;
      for (UInt64 i = 0; i < v->chars->count; ++i)
        if (v->chars->chars[i].value != kQZCharPlaceholder) v->chars->chars[kept++] = v->chars->chars[i];
      if (kept != v->chars->count) v->glyphs = nullptr;  // they no longer match the characters
      v->chars->count = kept;
      if (kept == 0) gone.push_back(v);
    }
    for (QZVis* v : gone) qzPageRemoveVis(page, v);
  }
  for (QZVis* g = page->first_galley; g;) {
    QZVis* next = g->next_galley;
    // The lines' character arrays go with them.
    qzTLFreeChars(g->first_line);
    g->first_line = nullptr;
    // qzPageListsGalley takes a non-null successor as proof of membership, so a stale link would
    // make a released galley look listed and stop it from being added again.
    g->next_galley = nullptr;
    g = next;
  }
  page->first_galley = page->last_galley = nullptr;
  page->galleys_built = 0;
  return 0;
}

namespace {

// Sets the summary of the level just opened from the level below and the
// entry itself (null when none was kept).
void SummariseMarkedLevel(QZParseContext* parse, SDF::Obj* kept) {
  // The caller guarantees that mc_top lies within the 1000 slots. Each level starts from the
  // summary below it, so the getters read one slot instead of searching the stack. With an OCG at
  // level 0 and a plain name at level 1, level 1 reports the name as marked and the OCG as its
  // optional content.
  const Int32 i = parse->mc_top;
  SDF::Obj* marked = i > 0 ? parse->mc_marked[i - 1] : nullptr;
  SDF::Obj* oc = i > 0 ? parse->mc_oc[i - 1] : nullptr;
  Byte locked = i > 0 ? parse->mc_locked[i - 1] : 0;
  if (SDF::Obj* e = kept ? kept->Resolve() : nullptr) {
    if (e->IsName()) {
      const std::string name = e->GetName();
      // A lock passes on to every level opened above it, and neither of these two names replaces
      // the inherited marked entry.
      if (name == "SelvoLock") locked = 1;
      else if (name != "Redact") marked = e;
    } else if (e->IsDict()) {
      marked = e;
      if (qzObjNameIs(qzObjFind(e, "Type"), "OCG") || qzObjNameIs(qzObjFind(e, "Type"), "OCMD")) oc = e;
    }
  }
  parse->mc_marked[i] = marked;
  parse->mc_oc[i] = oc;
  parse->mc_locked[i] = locked;
}

}  // namespace

void qzParsePushMarkedContent(QZParseContext* parse, SDF::Obj* entry) {
  if (!parse) return;
  ++parse->mc_top;
  // The depth keeps counting past the slots so that pushes and pops stay paired. After 1002 pushes
  // the top is 1001, and two pops bring it back to 999, the last real slot.
  if (parse->mc_top < 0 || parse->mc_top >= 1000) return;
  parse->mc_stack[parse->mc_top] = nullptr;
  entry = entry ? entry->Resolve() : nullptr;
  if (entry) {
    // Indirect objects live with the document; anything else is copied.
    if (entry->IsIndirect()) {
      parse->mc_stack[parse->mc_top] = entry;
    } else {
      if (!parse->mc_copies) parse->mc_copies = new (std::nothrow) std::vector<SDF::ObjPtr>();
      if (parse->mc_copies) {
        // A pop does not remove the copy. It lives until a full page reset or qzParseFree, so
        // pointers handed out by the getters outlast their level.
        parse->mc_copies->emplace_back(entry->Clone());
        parse->mc_stack[parse->mc_top] = parse->mc_copies->back().get();
      }
    }
  }
  SummariseMarkedLevel(parse, parse->mc_stack[parse->mc_top]);
}

void qzParsePopMarkedContent(QZParseContext* parse) {
  // A pop without a matching push is ignored, so the top never falls below -1.
  if (parse && parse->mc_top >= 0) --parse->mc_top;
}

// Levels past the slots are counted only: the deepest kept level speaks
// for them.
SDF::Obj* qzParseGetCurrentOC(const QZParseContext* parse) {
  if (!parse || parse->mc_top < 0) return nullptr;
  return parse->mc_oc[std::min(parse->mc_top, 999)];
}

SDF::Obj* qzParseGetMarkedContent(const QZParseContext* parse, Byte* locked, float* out_value) {
  if (locked) *locked = 0;
  if (out_value) *out_value = 0;
  if (!parse || parse->mc_top < 0) return nullptr;
  const Int32 top = std::min(parse->mc_top, 999);
  // The lock is reported before the entry is examined, so it is valid even when the result is
  // null.
  if (locked) *locked = parse->mc_locked[top];
  SDF::Obj* result = parse->mc_marked[top];
  if (result && result->IsDict()) {
    SDF::Obj* ocg = qzObjFind(result, "Is_OCG");
    if (ocg && ocg->IsBool()) return nullptr;
  }
  return result;
}

PDF::VokFont* qzDocSubstituteFont(PDF::VokFont* font, QZDoc* doc, Int32* substituted) {
  if (substituted) *substituted = 0;
  if (!font || !doc || doc->font_substitutions.empty()) return font;
  SDF::Obj* dict = nullptr;
  try {
    dict = font->IsValid() ? font->GetSDFObj() : nullptr;
  } catch (const std::exception&) {
    dict = nullptr;
  }
  if (SDF::Obj* off = qzObjFind(dict, "OffDisc"))
    if (off->IsNumber() && off->GetNumber() == static_cast<Int64>(off->GetNumber())) return font;
  char name[kQZFontNameRoom] = {};
  if (qzFontGetBaseName(font, name, sizeof name) == 0) return font;
  for (const QZFontSubstitution& s : doc->font_substitutions) {
    // The first active entry with a replacement and a matching name wins, so the order of the list
    // matters.
    if (s.state != 1 || !s.replacement || !vokSameFontName(s.name, name)) continue;
    if (substituted) *substituted = 1;
    return s.replacement;
  }
  return font;
}

// Climbs from the object to its top level, then moves to the last sibling there. Null stands for
// the root, and on an empty page the root itself becomes the insertion point.
void qzPageSetInsertionAtEndOf(QZPage* page, QZVis* v) {
  if (!page) return;
  if (!v) v = &page->root;
  while (v->parent) v = v->parent;
  while (v->next) v = v->next;
  page->insertion_point = v;
}

}  // namespace zel
