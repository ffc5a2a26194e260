// Generated lookup data behind the Unicode character tables: for each block
// of 256 code points an index into rows of deltas (target minus source, 0
// where a code point has no mapping).
#pragma once

#include "Common/BasicTypes.h"

namespace zel::Uni::detail {

inline constexpr int kTableBlockShift = 8;
inline constexpr UInt32 kTableBlockCount = 0x110000 >> kTableBlockShift;

extern const UInt8 kUpperIndex[kTableBlockCount];
extern const Int32 kUpperDelta[][256];
extern const UInt8 kLowerIndex[kTableBlockCount];
extern const Int32 kLowerDelta[][256];
extern const UInt8 kMirrorIndex[kTableBlockCount];
extern const Int32 kMirrorDelta[][256];

}  // namespace zel::Uni::detail
