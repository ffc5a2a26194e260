// Engine documents and page records: lookup with references, release,
// the reset before a read and the insertion point.
#include "qzd/QZPage.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "PDF/Page.h"
#include "global/VokError.h"
#include "qzd/ElementInjector.h"
#include "qzd/QZFont.h"
#include "qzd/QZGlobal.h"
#include "qzd/QZTextColour.h"
#include "qzd/QZUndo.h"
#include "qzd/VokFont.h"

namespace zel {

namespace {

constexpr UInt64 kPoolBlock = 64 * 1024;

void DefaultSink(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

QZMessageSink g_sink = DefaultSink;

void FreePage(QZPage* page) {
  qzPageFreeInjector(page);
  if (page->object_pool) vokChainFree(page->object_pool, __FILE__, __LINE__);
  if (page->deleted_indices) vokBufferFree(page->deleted_indices);
  delete page->text_ranges;
  std::free(page->spacing_buffer);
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
  doc->pages.assign(static_cast<size_t>(n > 0 ? n : 0), nullptr);
  doc->undo = qzUndoCreate(doc);
  std::snprintf(doc->identifier, sizeof doc->identifier, "QZD%016llX",
                static_cast<unsigned long long>(qzdGetGlobal() ? qzdNextSerial() : 0));
  qzdDocMapSet(pdf, doc);
  qzdDocMapSet(&pdf->GetSDFDoc(), doc);
  return doc;
}

void qzDocFree(QZDoc* doc) {
  if (!doc) return;
  for (QZPage*& p : doc->pages) {
    if (!p) continue;
    FreePage(p);
    p = nullptr;
  }
  qzDocDeleteListedFiles(doc);
  qzDocForgetFallbackFont(doc);
  qzDocFreeColourTable(doc);
  qzUndoFree(doc->undo);
  doc->undo = nullptr;
  if (doc->object_pool) vokChainFree(doc->object_pool, __FILE__, __LINE__);
  qzDocReleaseLibraryDoc(doc);
  delete doc;
}

Int32 qzDocGetPageCount(const QZDoc* doc) { return doc ? static_cast<Int32>(doc->pages.size()) : 0; }

QZPage* qzDocGetPage(QZDoc* doc, Int32 n) {
  if (!doc) return nullptr;
  if (n < 0 || n >= qzDocGetPageCount(doc)) {
    vokSetError(__FILE__, __LINE__, 19, "qzDocGetPage: pageNum (%d)", n + 1);
    return nullptr;
  }
  QZPage*& slot = doc->pages[static_cast<size_t>(n)];
  if (!slot) {
    SDF::Obj* dict = nullptr;
    try {
      dict = doc->pdf->GetPage(n + 1).GetSDFObj();
    } catch (const std::exception&) {
      dict = nullptr;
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
    page->doc = doc;
    qzMatrixSetIdentity(&page->initial_matrix);
    page->object_pool = vokChainCreate(kPoolBlock);
    page->text_ranges = new (std::nothrow) std::vector<std::pair<Int32, Int32>>();
    page->insertion_point = &page->root;
    page->root.ext_gstate_top = -1;
    page->group_top = -1;
    if (!page->object_pool || !page->text_ranges) {
      FreePage(page);
      vokSetError(__FILE__, __LINE__, 2, "qzDocGetPage: out of memory");
      return nullptr;
    }
    slot = page;
  }
  ++slot->ref_count;
  return slot;
}

Int32 qzPageRelease(QZPage* page) {
  if (!page) return 0;
  if (page->ref_count > 0) --page->ref_count;
  if (page->edit_count != 0) {
    if (page->ref_count == 0) page->ref_count = 1;
    return 0;
  }
  if (page->ref_count > 0) return 0;
  QZDoc* doc = page->doc;
  if (doc && page->page_index >= 0 && page->page_index < qzDocGetPageCount(doc) &&
      doc->pages[static_cast<size_t>(page->page_index)] == page)
    doc->pages[static_cast<size_t>(page->page_index)] = nullptr;
  if (doc) qzUndoDetachPage(doc->undo, page);
  FreePage(page);
  return 1;
}

UInt32 qzPageResetContent(QZPage* page, bool full) {
  if (!page) return 0;
  page->group_top = -1;
  page->gstate_depth = 0;
  std::memset(&page->gstate, 0, sizeof page->gstate);
  page->gstate.ctm = page->initial_matrix;
  qzMatrixSetIdentity(&page->gstate.text_matrix);
  qzMatrixSetIdentity(&page->gstate.text_position_matrix);
  page->gstate.horizontal_scaling = 100;
  page->gstate.ext_gstate_top = -1;
  page->gstate.ext_gstate_changed = 1;
  page->snapshot_cache = nullptr;
  page->snapshot_top = -1;
  page->pending_text_flags = 0;
  page->break_count = page->tab_count = 0;
  page->text_attributes = nullptr;
  page->markup_font_size = 0;
  page->cid = 0;
  if (full) {
    vokChainReset(page->object_pool);
    page->root.next = nullptr;
    page->root.first_child = nullptr;
    page->insertion_point = &page->root;
    page->text_ranges->clear();
    page->first_galley = nullptr;
    page->galleys_built = 0;
  }
  return 0;
}

void qzPageAddGalley(QZPage* page, QZVis* galley) {
  if (!page || !galley || qzPageListsGalley(page, galley)) return;
  galley->next_galley = nullptr;
  QZVis** at = &page->first_galley;
  while (*at) at = &(*at)->next_galley;
  *at = galley;
}

bool qzPageHasGalleys(const QZPage* page) { return page && page->first_galley; }

bool qzPageListsGalley(const QZPage* page, const QZVis* galley) {
  if (!page || !galley) return false;
  for (const QZVis* g = page->first_galley; g; g = g->next_galley)
    if (g == galley) return true;
  return false;
}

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
  if (page->content_loaded)
    while (at->parent) at = at->parent;
  qzPageInsertVisAfter(page, at, v);
}

void qzPageSetInsertionAtEnd(QZPage* page) {
  if (!page) return;
  QZVis* v = &page->root;
  while (v->next) v = v->next;
  page->insertion_point = v;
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

Int32 qzPageLastTextRangeFirst(const QZPage* page) {
  if (!page || !page->text_ranges || page->text_ranges->empty()) return 0;
  return page->text_ranges->back().first;
}

}  // namespace zel
