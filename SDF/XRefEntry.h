// One 20-byte entry of a classic cross-reference table:
// "oooooooooo ggggg n\r\n" with a ten-digit offset (or the next free object
// number) and a five-digit generation.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {

inline constexpr UInt64 kMaxClassicXRefOffset = 9999999999ull;
inline constexpr UInt32 kXRefEntrySize = 20;

// Writes the entry into `out` (20 bytes, no terminating zero). An offset
// that needs more than ten digits throws: such a file needs a
// cross-reference stream.
void WriteXRefEntry(char out[kXRefEntrySize], UInt64 offset, UInt32 gen, bool in_use);

}  // namespace SDF
}  // namespace zel
