// Run-length data as RunLengthDecode reads it, made for rows of pixels with
// wide stretches of one byte (paper, rules, filled areas): a stretch of
// sixteen or more equal bytes found eight bytes a step becomes repeats of
// up to 128 bytes, everything between such stretches literal runs of up to
// 128 bytes. Short runs stay literal, so that decoding copies them whole.
#pragma once

#include <cstddef>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace Filters {

// The most bytes the runs of `size` bytes take: a length byte per 128
// literal bytes at most, and a repeat's two bytes stand for 16 or more.
constexpr size_t RunLengthBound(size_t size) noexcept { return size + size / 64 + 4; }

// Writes the runs of `size` bytes at `data` to `out` (room for
// RunLengthBound(size) bytes), without the end marker (128); returns how
// many bytes it wrote. Pieces encoded one after another decode as the bytes
// one after another.
size_t EncodeRunLength(const Byte* data, size_t size, Byte* out) noexcept;

// Appends the runs of `size` bytes at `data` to `out`, without the end
// marker (128), so that pieces encoded one after another decode as the
// bytes one after another.
void AppendRunLength(const Byte* data, size_t size, std::vector<Byte>& out);

}  // namespace Filters
}  // namespace zel
