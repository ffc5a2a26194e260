// Writes rows of raw samples as a complete PNG file (libpng) into a filter
// chain, which is flushed at the end.
#pragma once

#include "Common/BasicTypes.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"

namespace zel {
namespace Filters {

// Image kinds: 0 grey, 1 grey with alpha, 2 RGB, 3 RGB with alpha,
// 4 palette; any other kind is written as grey.
//
// Reads `height` rows of `row_bytes` bytes from `source` (a short source
// gives zero rows). `dpi` above 0 adds a resolution chunk. The palette has
// `palette_entries` entries of three bytes, `transparency` one alpha byte
// per entry (either may be null). `level` is the zlib level, -1 the default.
// At the fast levels 1 to 3, rows of 8 or 16-bit samples that are not a
// palette all take the Paeth filter: trying every filter on every row, as
// libpng otherwise does, would cost as much as the compression itself.
// `row_filters` asks for that choice of Paeth and Up at any level.
// Throws "Failed to initialize PNG module" or "Error in PNG module"; a
// failure of the source while rows are read is reported as the latter.
void PNGCompress(FilterWriter& dest, FilterReader& source, Int32 height, Int32 width, Int32 row_bytes,
                 Int32 kind, double dpi, Int32 bit_depth, const Byte* palette, const Byte* transparency,
                 Int32 palette_entries, Int32 level = -1, bool row_filters = false);

}  // namespace Filters
}  // namespace zel
