// The state an editing server built on the text engine owns, and the
// engine's shutdown that releases it with the engine's records.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {

struct VokDoc;
struct VokAnalysisContext;
struct QZExportContext;
struct QZExportLineRecord;

// Hands the server an analysis document and context to own; the shutdown
// releases them.
void tovakServerSetAnalysis(VokDoc* doc, VokAnalysisContext* context);

// Hands the server a text-export context and its two line records to own.
void tovakServerSetExport(QZExportContext* context, QZExportLineRecord* first, QZExportLineRecord* second);

// The engine's shutdown: releases the server state and the record.
UInt32 tovakShutdown();

}  // namespace zel
