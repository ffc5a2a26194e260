// Deflate of the row-filtered samples of a flattened background strip.
//
// A background is mostly paper and rules: after the "up" row filter most
// rows are a filter byte followed by nothing but zeros. At the fastest
// level a strip whose bytes lie mostly in zero runs goes to the zero-run
// encoder (Filters/ZeroRunDeflate.h), the others to the whole-buffer
// encoder. At the other levels a general encoder would spend most of its
// time searching such rows for matches that are plain to see; there
// every run of those rows is written as one Huffman block of distance-1
// copies built from its symbol counts, and only the other rows go through
// zlib (flushed fully on either side, so that its copies never reach into
// the rows it did not see). A strip with fewer than two thirds of such
// rows is compressed whole by the whole-buffer encoder instead.
#pragma once

#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace PDF {

// The zlib stream of `rows` rows of `row_bytes` bytes each at `data` (each
// row a PNG filter byte and its samples), as FlateDecode reads it. level:
// the deflate level of the other rows, negative for the default (6), above
// 9 means 9. Throws "Flate encoding failed" when the output cannot be made.
std::vector<Byte> DeflateFilteredRows(const Byte* data, size_t row_bytes, UInt32 rows, int level);

// The same stream, for rows of which the caller knows the blank ones:
// `blank[y]` non-zero says that row y is its filter byte and zeros, and
// only its filter byte need be written. The zeros are written into `data`
// where a general encoder has to read them.
std::vector<Byte> DeflateFilteredRows(Byte* data, size_t row_bytes, UInt32 rows, int level, const Byte* blank);

// Whether the row at `row` (a filter byte, then row_bytes - 1 bytes) holds
// nothing but zeros after its filter byte.
bool IsBlankFilteredRow(const Byte* row, size_t row_bytes) noexcept;

}  // namespace PDF
}  // namespace zel
