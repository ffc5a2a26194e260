// The state an editing server built on the engine would own, and the
// engine's shutdown that releases it. Nothing in the library fills the
// state; an embedding hands it the records it made.
#include "tovakserver/TovakServer.h"

#include <cstdlib>
#include <cstring>

#include "global/VokBuffer.h"
#include "global/VokError.h"
#include "global/VokFile.h"
#include "global/VokHyphen.h"
#include "global/VokPrefs.h"
#include "global/VokProgress.h"
#include "global/VokUtil.h"
#include "qzd/QZFont.h"
#include "qzd/QZGlobal.h"
#include "strelo2/VokAnalysis.h"
#include "tovakserver/QZExport.h"

namespace zel {

struct TovakServerState {
  VokDoc* analysis_doc;
  VokAnalysisContext* analysis_context;
  char work_file_a[512];
  char work_file_b[512];
  VOKChain* chain;
  VOKBuffer* buffer_a;
  VOKBuffer* buffer_b;
  VOKMarkupNode* markup_a;
  VOKMarkupNode* markup_b;
  QZExportLineRecord* line_record_a;
  QZExportLineRecord* line_record_b;
  QZExportContext* export_context;
  VOKLog* log_a;
  VOKLog* log_b;
  VOKPrefs* prefs;
  VOKProgress* progress;
  VOKBuffer* owned;  // pointers to free
  void* block_a;
  void* block_b;
  char* text;
};

namespace {

TovakServerState g_server;
bool g_shutdown_at_exit = false;

void tovakServerRelease(TovakServerState* s) {
  if (s->work_file_a[0]) vokFDelete(s->work_file_a);
  if (s->work_file_b[0]) vokFDelete(s->work_file_b);
  if (s->chain) {
    vokChainFree(s->chain, __FILE__, __LINE__);
    s->chain = nullptr;
  }
  vokBufferFree(s->buffer_a);
  vokBufferFree(s->buffer_b);
  s->buffer_a = s->buffer_b = nullptr;
  vokMarkupFree(s->markup_a);
  vokMarkupFree(s->markup_b);
  s->markup_a = s->markup_b = nullptr;
  qzExportLineRecordFree(s->line_record_a);
  qzExportLineRecordFree(s->line_record_b);
  s->line_record_a = s->line_record_b = nullptr;
  qzExportContextFree(s->export_context);
  s->export_context = nullptr;
  vokLogClose(s->log_a);
  vokLogClose(s->log_b);
  s->log_a = s->log_b = nullptr;
  vokPrefsFree(s->prefs);
  s->prefs = nullptr;
  vokProgressFree(s->progress);
  s->progress = nullptr;
  if (s->owned) {
    void** items = reinterpret_cast<void**>(vokBufferData(s->owned));
    const UInt64 n = vokBufferLength(s->owned) / 8;
    for (UInt64 i = 0; i < n; ++i) {
      void* p;
      std::memcpy(&p, reinterpret_cast<Byte*>(items) + 8 * i, sizeof p);
      std::free(p);
    }
    vokBufferFree(s->owned);
    s->owned = nullptr;
  }
  std::free(s->block_a);
  std::free(s->block_b);
  s->block_a = s->block_b = nullptr;
}

void tovakStateTerm(TovakServerState* s) {
  vokChainFree(s->chain, __FILE__, __LINE__);
  s->chain = nullptr;
  vokBufferFree(s->buffer_a);
  vokBufferFree(s->buffer_b);
  s->buffer_a = s->buffer_b = nullptr;
  tovakServerRelease(s);
  vokAnalysisContextFree(s->analysis_context);
  s->analysis_context = nullptr;
  std::free(s->text);
  s->text = nullptr;
  vokCloseOutputEncoding();
  // The helpers' default hyphenation dictionary goes with the engine.
  vokHyphenFreeGlobal();
  qzdTerminate();
  vokGlobalRelease();
}

void tovakExitHook() {
  if (g_shutdown_at_exit) tovakShutdown();
}

// Registered at start; the flag stays clear, so the process end reclaims
// the engine's storage.
const bool g_exit_hook_registered = [] {
  g_shutdown_at_exit = false;
  return std::atexit(&tovakExitHook) == 0;
}();

}  // namespace

void tovakServerSetAnalysis(VokDoc* doc, VokAnalysisContext* context) {
  g_server.analysis_doc = doc;
  g_server.analysis_context = context;
}

void tovakServerSetExport(QZExportContext* context, QZExportLineRecord* first, QZExportLineRecord* second) {
  g_server.export_context = context;
  g_server.line_record_a = first;
  g_server.line_record_b = second;
}

UInt32 tovakShutdown() {
  vokLog(vokGlobal().log, "Tovak Shutdown");
  if (g_server.analysis_doc) {
    vokDocFree(g_server.analysis_doc);
    g_server.analysis_doc = nullptr;
  }
  tovakStateTerm(&g_server);
  qzFontProvidersFree();
  (void)g_exit_hook_registered;
  return 0;
}

}  // namespace zel
