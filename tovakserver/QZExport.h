// The text-export context an editing server keeps while it writes text
// out (its output chain, markup table, output map and preference store),
// the line records of that export, and their release.
#pragma once

#include "Common/BasicTypes.h"
#include "global/VokBuffer.h"

namespace zel {
namespace Filters {
class Filter;
}

struct VOKReleaseTable;
struct VOKMarkupEntry;
struct VOKOutputMap;
struct VOKPrefs;
struct VOKMarkupNode;
struct VokExportRecord;

// One exported line: its text buffer and a work block (heap).
struct QZExportLineRecord {
  VOKBuffer* buffer;
  void* block;
};

struct QZExportContext {
  Filters::Filter* output;  // the output chain's first filter
  Byte output_borrowed;     // flushed but not deleted at release
  VOKBuffer* buffer;
  VOKReleaseTable* release_table;
  VokExportRecord* records;  // heap array
  UInt32 record_count;
  VOKMarkupEntry* markup;      // 33 entries (heap)
  VOKMarkupEntry* own_markup;  // the context's own entry (heap)
  VOKOutputMap* output_map;
  VOKPrefs* prefs;
  VOKMarkupNode* nodes;
  VOKBuffer* second_buffer;
};

// Frees a line record: its buffer, its block and itself; none is accepted.
void qzExportLineRecordFree(QZExportLineRecord* record);
// Flushes the output chain (deleting it unless borrowed), stores the
// markup table and output map in the preference store, then frees every
// member and the context; none is accepted.
void qzExportContextFree(QZExportContext* context);

}  // namespace zel
