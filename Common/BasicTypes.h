// Fixed-width integer names used throughout the library.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zel {

using Int8 = std::int8_t;
using UInt8 = std::uint8_t;
using Int16 = std::int16_t;
using UInt16 = std::uint16_t;
using Int32 = std::int32_t;
using UInt32 = std::uint32_t;
using Int64 = std::int64_t;
using UInt64 = std::uint64_t;
using Byte = unsigned char;
// One UTF-16 code unit.
using Unicode = char16_t;

// Sizes of buffers and streams are 32-bit and never exceed this many bytes.
inline constexpr UInt32 kMaxBufferBytes = 0xFFFFF000u;

}  // namespace zel
