// A fast deflate encoder for data that is mostly runs of zero bytes, as
// row-filtered renders of paper, rules and text are: a zero run is found
// sixteen bytes a step and written as copies of the byte before, without
// the match search a general encoder runs over every byte of it; the
// bytes between the runs go through a greedy single-probe match search.
// Blocks take dynamic or fixed Huffman codes or are stored, whichever is
// the smallest.
#pragma once

#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace Filters {

// The zlib stream of `rows` rows of `row_bytes` bytes each at `data`
// (FlateDecode reads it). `blank`, when given, holds a flag per row:
// non-zero for a row that is its first byte and then zeros, which need not
// be in memory: of a run of such rows too long for a copy to reach across
// (32 KiB) only the first bytes are read; shorter runs get their zeros
// written into `data`. Throws "Flate encoding failed" for 4 GiB or more.
std::vector<Byte> DeflateZeroRuns(Byte* data, size_t row_bytes, UInt32 rows, const Byte* blank);

// The same stream of rows whose blank rows hold their zeros: nothing is
// written.
std::vector<Byte> DeflateZeroRuns(const Byte* data, size_t row_bytes, UInt32 rows, const Byte* blank);

// The same stream of `size` bytes as one row.
std::vector<Byte> DeflateZeroRuns(const Byte* data, UInt64 size);

// Whether the rows (as above) lie mostly in zero runs, so that the encoder
// above is faster on them than a general one: judged from the 16-byte
// pieces of zeros in every eighth row that is not known blank.
bool MostlyZeroRuns(const Byte* data, size_t row_bytes, UInt32 rows, const Byte* blank) noexcept;

}  // namespace Filters
}  // namespace zel
