// Release of the text-export context and its line records.
#include "tovakserver/QZExport.h"

#include <cstdlib>
#include <exception>

#include "Filters/Filter.h"
#include "global/VokOutputMap.h"
#include "global/VokPrefs.h"
#include "global/VokUtil.h"
#include "strelo2/VokAnalysis.h"

namespace zel {

void qzExportLineRecordFree(QZExportLineRecord* record) {
  if (!record) return;
  vokBufferFree(record->buffer);
  std::free(record->block);
  std::free(record);
}

void qzExportContextFree(QZExportContext* context) {
  if (!context) return;
  if (context->output) {
    // A failing flush must not stop the release.
    try {
      context->output->Flush();
    } catch (const std::exception&) {
    }
    if (!context->output_borrowed) delete context->output;
    context->output = nullptr;
  }
  vokBufferFree(context->buffer);
  vokReleaseTableFree(context->release_table);
  vokExportRecordsFree(context->records, context->record_count);
  vokMarkupTableToPrefs(context->markup, context->prefs);
  vokOutputMapToPrefs(context->output_map, context->prefs);
  if (context->output_map) vokOutputMapFree(context->output_map);
  vokMarkupTableFree(context->markup, kVokMarkupKinds);
  vokMarkupTableFree(context->own_markup, 1);
  vokPrefsFree(context->prefs);
  vokMarkupFree(context->nodes);
  vokBufferFree(context->second_buffer);
  std::free(context);
}

}  // namespace zel
