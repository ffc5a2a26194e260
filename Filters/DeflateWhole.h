// Deflate of a buffer that is in memory as a whole, in zlib format. One
// call over all the bytes finds matches about twice as fast as the
// streaming encoder; image creation uses it for decoded samples.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace Filters {

// The zlib stream of `size` bytes at `data` (FlateDecode reads it).
// level: negative for the default (6), above 9 means 9. Throws
// "Flate encoding failed" when the output cannot be made.
std::vector<Byte> DeflateWhole(const Byte* data, UInt64 size, int level);

// Storage the calling thread keeps for its next use of the same slot, so
// that it is mapped and faulted in once rather than for every image: at
// least `bytes` bytes, never cleared, valid until the thread's next use of
// the slot. Larger storage (above 32 MiB of deflate output, 16 MiB of image
// rows or samples) is not kept: it is made into `own`, which frees it.
enum KeptSlot : unsigned { kDeflateOutput = 0, kPngFilteredRows = 1, kMaskSamples = 2, kKeptSlots = 3 };
Byte* KeptStorage(KeptSlot slot, std::size_t bytes, std::unique_ptr<Byte[]>& own);

}  // namespace Filters
}  // namespace zel
