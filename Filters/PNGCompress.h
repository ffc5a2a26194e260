// Writes rows of raw samples as a complete PNG file (libpng) into a filter
// chain, which is flushed at the end.
#pragma once

#include <cstddef>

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
// `row_filters` chooses the row filters at any level: kPNGLibraryFilters
// leaves them to libpng (Paeth at the fast levels, as said), kPNGPaethOrUp
// asks for the Paeth-or-Up choice, kPNGNoFilter stores every row as it is
// and compresses with the default strategy: for rendered pages, mostly
// flat colour, that costs the least and the files stay small. Rows of a
// grey or RGB image (8 or 16-bit samples for the Paeth-or-Up choice, any
// depth unfiltered) asked for with either of the last two are deflated in
// one call over all of them when they fit in memory whole (a page at print
// resolution does), which takes about half the time of the streaming
// encoder and, at the same level, makes smaller files. At levels 1 and 2,
// Paeth-or-Up rows that lie mostly in zero runs are deflated by the
// zero-run encoder (Filters/ZeroRunDeflate.h) instead.
// Throws "Failed to initialize PNG module" or "Error in PNG module"; a
// failure of the source while rows are read is reported as the latter.
constexpr Int32 kPNGLibraryFilters = 0;
constexpr Int32 kPNGPaethOrUp = 1;
constexpr Int32 kPNGNoFilter = 2;

void PNGCompress(FilterWriter& dest, FilterReader& source, Int32 height, Int32 width, Int32 row_bytes,
                 Int32 kind, double dpi, Int32 bit_depth, const Byte* palette, const Byte* transparency,
                 Int32 palette_entries, Int32 level = -1, Int32 row_filters = kPNGLibraryFilters);

// Rows made as the encoder asks for them, top down: row `y` (0-based) of
// `row_bytes` bytes written into `row`. An exception from it is a failure of
// the encoding, as a failing source is above.
class PNGRowSource {
 public:
  virtual void GetRow(Int32 y, Byte* row, UInt64 row_bytes) = 0;

 protected:
  ~PNGRowSource() = default;
};

// The same encoder fed by a row source, so that rows are converted straight
// into the encoder's buffer instead of being copied there.
void PNGCompress(FilterWriter& dest, PNGRowSource& rows, Int32 height, Int32 width, Int32 row_bytes, Int32 kind,
                 double dpi, Int32 bit_depth, const Byte* palette, const Byte* transparency,
                 Int32 palette_entries, Int32 level = -1, Int32 row_filters = kPNGLibraryFilters);

// PNG row filters of `n` bytes with `above` (the unfiltered row before)
// into `out`, which overlaps neither: "up", each byte less the byte above
// it, and "Paeth", each byte less the predictor of its left, upper and
// upper-left bytes `bpp` bytes apart (no left neighbours for the first
// pixel's bytes).
void PNGUpFilterRow(const Byte* row, const Byte* above, Byte* out, std::size_t n) noexcept;
void PNGPaethFilterRow(const Byte* row, const Byte* above, Byte* out, std::size_t n, std::size_t bpp) noexcept;

// The sum over `n` filtered bytes of their distance from zero as signed
// bytes (min(b, 256 - b)): the usual measure of which filter leaves a row
// the easiest to compress.
UInt64 PNGFilteredRowCost(const Byte* row, std::size_t n) noexcept;

}  // namespace Filters
}  // namespace zel
