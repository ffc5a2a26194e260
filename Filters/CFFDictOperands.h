// Operands of CFF DICT data: integers and reals in the compact forms of the
// CFF format.
//
// The Encode functions write into a caller's byte array, so writers that
// collect bytes elsewhere than in a filter use the same encoding.
#pragma once

#include <cstddef>

#include "Common/BasicTypes.h"

namespace zel {
namespace Filters {

class FilterWriter;

// Room enough for any encoded integer or real.
constexpr std::size_t kCFFDictIntMaxBytes = 5;
constexpr std::size_t kCFFDictRealMaxBytes = 34;

// The one- to three-byte forms shared by DICT data and charstrings: writes
// them at out and returns their count, or 0 (nothing written) for a value
// beyond 16 bits.
UInt32 EncodeCFFShortInt(Int32 v, Byte* out) noexcept;
// One byte for -107..107, two for -1131..1131, 28 + 16 bits, or 29 + 32 bits.
UInt32 EncodeCFFDictInt(Int32 v, Byte* out) noexcept;
// A real that is an integer is encoded as one; others as nibbles of the
// "%g" text after the byte 30, ended with 0xF.
UInt32 EncodeCFFDictReal(double v, Byte* out) noexcept;

void WriteCFFDictInt(FilterWriter& w, Int32 v);
void WriteCFFDictReal(FilterWriter& w, double v);

}  // namespace Filters
}  // namespace zel
