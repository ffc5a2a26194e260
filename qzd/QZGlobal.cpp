/*
 * Keeps the text engine's process-wide state: one heap record reached through g_record, and a
 * separate context for the progress reporter, which qzdTerminate leaves alone. qzdInit publishes
 * the record early and fills it in steps; qzdTerminate releases it and sets g_record back to null.
 * In between, the accessors work directly on its fields. Object numbers and serials come from
 * counters in the record, and the document map links library documents to engine documents without
 * owning either.
 */
#include "qzd/QZGlobal.h"

#include <cstdlib>
#include <cstring>
#include <map>

#include "global/VokError.h"
#include "global/VokFile.h"
#include "global/VokHyphen.h"
#include "qzd/QZFont.h"
#include "qzd/QZName.h"
#include "qzd/QZUnicodeTables.h"

namespace zel {

// Although this is a multimap, qzdDocMapGet and qzdDocMapSet look a key up before inserting, so a
// library document gets one entry. Several library documents may hold the same engine document.
struct QZDocMap {
  std::multimap<const void*, QZDoc*> entries;
};

namespace {

QZGlobal* g_record = nullptr;

// The engine's other process-wide context; its second member is the
// current progress reporter.
struct QZContext {
  void* reserved;
  VOKProgress* progress;
};
QZContext g_context = {nullptr, nullptr};

// Evaluated at each call, so it yields null before the record exists and again after qzdTerminate.
const char* TempFolderText() { return g_record ? g_record->temp_folder : nullptr; }

Filters::Filter* OpenForHyphenation(const char* name, char** full_path) { return qzdOpenResource(name, full_path); }

}  // namespace

UInt32 qzdInit() {
  // The helpers find the engine's temporary folder and resources here.
  vokSetTempFolderSource(&TempFolderText);
  vokSetResourceOpener(&OpenForHyphenation);
  if (g_record) {
    qzTrace("QZGlobal already at level %d\n", 1);
    return vokClearError();
  }
  QZGlobal* g = static_cast<QZGlobal*>(vokMalloc(sizeof(QZGlobal), "qzdInit"));
  if (!g) return vokGetError();
  std::memset(g, 0, sizeof *g);
  // Published before the remaining steps, so that helpers called from here on can reach it through
  // qzdGetGlobal and qzdTerminate can find it after a failure halfway.
  g_record = g;
  try {
    g->doc_map = new QZDocMap;
  } catch (const std::exception&) {
    VOK_SET_ERROR(kVokErrNoMemory, "qzdInit");
    return kVokErrNoMemory;
  }
  g->chain = vokChainCreate(65536);
  if (!g->chain) return vokGetError();
  if (qzUnicodeTablesInit() != 0) return vokGetError();
  g->invisible_text_colour = static_cast<QZColour*>(vokMalloc(sizeof(QZColour), "invis col init"));
  if (!g->invisible_text_colour) return vokGetError();
  qzColourInit(g->invisible_text_colour);
  g->invisible_text_colour->kind = kQZColourRGB;
  g->invisible_text_colour->count = 3;
  g->invisible_text_colour->components[0] = 1.0f;
  g->invisible_text_colour->components[1] = 0.6392f;
  g->invisible_text_colour->components[2] = 0.8824f;
  g->next_object_number = 1;
  g->show_invisible_text = 1;
  (void)qzNameTreeInit();
  // Face searches go to the installed fonts through fontconfig.
  (void)qzFontProvidersInstallDefault();
  return vokClearError();
}

void qzdTerminate() {
  QZGlobal* g = g_record;
  if (!g) return;
  qzUnicodeTablesFree();
  vokChainFree(g->chain, __FILE__, __LINE__);
  std::free(g->invisible_text_colour);
  vokBufferFree(g->font_subst_table);
  // Came from new, hence delete. Only the map goes; the engine documents its entries point to are
  // not deleted.
  delete g->doc_map;
  std::free(g);
  g_record = nullptr;
}

QZGlobal* qzdGetGlobal() { return g_record; }

// These accessors need a live record, so call them between qzdInit and qzdTerminate.
// qzdGetClampCoordinates alone answers 0 without one.
Int32 qzdGetOutlineMode() { return g_record->outline_mode; }
Int32 qzdGetShowInvisibleText() { return g_record->show_invisible_text; }
Int32 qzdGetSmartQuotes() { return g_record->smart_quotes; }
Int32 qzdGetIgnoreLineWidthInBounds() { return g_record->ignore_line_width_in_bounds; }
Int32 qzdGetKeepGroupMarks() { return g_record->keep_group_marks; }
Byte qzdGetClampCoordinates() { return g_record ? g_record->clamp_coordinates : 0; }
UInt16 qzdGetQuoteContextChar() { return g_record->quote_context_char; }
QZColour* qzdGetInvisibleTextColour() { return g_record->invisible_text_colour; }
PDF::VokFont* qzdGetFallbackFont() { return g_record->fallback_font; }
void qzdSetFallbackFont(PDF::VokFont* font) { g_record->fallback_font = font; }
void* qzdGetUnicodeMapList() { return g_record->unicode_map_list; }
istr* qzdGetUnicodeTables() { return g_record->unicode_tables; }
QZTextScaleScratch* qzdGetTextScaleScratch() { return &g_record->text_scale_scratch; }
char* qzdGetTempFolder() { return g_record->temp_folder; }
void qzdSetEditWordA(UInt32 v) { g_record->edit_word_a = v; }
void qzdSetEditWordB(UInt32 v) { g_record->edit_word_b = v; }
UInt32 qzdGetEditWordB() { return g_record->edit_word_b; }
void qzdSetEditWordC(UInt32 v) { g_record->edit_word_c = v; }
UInt32 qzdGetEditWordC() { return g_record->edit_word_c; }

UInt32 qzdNextObjectId() { return g_record->next_object_number++; }

// Keeps later numbers above one already in use: with 5 next, noting 9 makes 10 the next, while
// noting 3 changes nothing.
void qzdNoteObjectId(UInt32 number) {
  if (number >= g_record->next_object_number) g_record->next_object_number = number + 1;
}

UInt64 qzdNextSerial() { return ++g_record->serial_counter; }

VOKProgress* qzdGetProgress() { return g_context.progress; }
void qzdSetProgress(VOKProgress* progress) { g_context.progress = progress; }

// Even and odd n of a pair share p and t but swap x and y. For n = 0, x is 1 and y is 0.8, giving
// about (255, 204, 204); n = 1 gives (204, 255, 255). p moves the odd component out, t darkens
// every third pair, and the colours repeat after 18 indexes.
void qzdMakeIndexColour(QZColour* colour, UInt32 n) {
  if (!colour) return;
  const UInt32 k = n / 2, p = k % 3, t = (k / 3) % 3;
  const float x = static_cast<float>(3 - t) * 0.16666667f + 0.5f;
  const float y = 0.8f * x;
  for (UInt32 i = 0; i < 3; ++i) {
    const bool at = i == p;
    const float v = (n % 2 == 0) == at ? x : y;
    colour->components[i] = v * 255.0f;
  }
  colour->kind = kQZColourRGB;
  colour->count = 3;
}

QZDoc* qzdDocMapGet(const void* library_doc) {
  if (!g_record || !g_record->doc_map) return nullptr;
  auto& m = g_record->doc_map->entries;
  auto it = m.find(library_doc);
  if (it != m.end()) return it->second;
  try {
    // This null entry counts in qzdDocMapSize until qzdDocMapSet fills it or the record goes.
    m.emplace(library_doc, nullptr);
  } catch (const std::exception&) {
    VOK_SET_ERROR(kVokErrNoMemory, "qzdDocMapGet");
  }
  return nullptr;
}

void qzdDocMapSet(const void* library_doc, QZDoc* doc) {
  if (!g_record || !g_record->doc_map) return;
  auto& m = g_record->doc_map->entries;
  auto it = m.find(library_doc);
  if (it != m.end()) {
    it->second = doc;
    return;
  }
  try {
    m.emplace(library_doc, doc);
  } catch (const std::exception&) {
    VOK_SET_ERROR(kVokErrNoMemory, "qzdDocMapSet");
  }
}

void qzdDocMapRemove(const QZDoc* doc) {
  // A null document is refused because it would match the placeholder entries that qzdDocMapGet
  // leaves.
  if (!g_record || !g_record->doc_map || !doc) return;
  auto& m = g_record->doc_map->entries;
  for (auto it = m.begin(); it != m.end();) {
    if (it->second == doc)
      it = m.erase(it);
    else
      ++it;
  }
}

UInt32 qzdDocMapSize() {
  return g_record && g_record->doc_map ? static_cast<UInt32>(g_record->doc_map->entries.size()) : 0;
}

}  // namespace zel
