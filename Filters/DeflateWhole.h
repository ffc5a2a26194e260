// Deflate of a buffer that is in memory as a whole, in zlib format. One
// call over all the bytes finds matches about twice as fast as the
// streaming encoder; image creation uses it for decoded samples.
#pragma once

#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace Filters {

// The zlib stream of `size` bytes at `data` (FlateDecode reads it).
// level: negative for the default (6), above 9 means 9. Throws
// "Flate encoding failed" when the output cannot be made.
std::vector<Byte> DeflateWhole(const Byte* data, UInt64 size, int level);

}  // namespace Filters
}  // namespace zel
