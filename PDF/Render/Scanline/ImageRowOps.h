// Row operations of image drawing, sixteen bytes at a time: a weighted
// blend of two rows, 2x2 box reductions of two rows for pixels of 1 to 4
// bytes (mip levels), and a row copy. Every caller asks HasSSE first; the
// blend and the reductions take whole 16-byte blocks only (callers finish
// the rest in scalar code), the copy takes any length. Rows of the blend and
// the reductions start on 16-byte boundaries. With HasSSE false every
// operation returns without touching memory.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace SIMD {

// Whether the vector operations may be used (the processor has SSE2).
bool HasSSE() noexcept;

// out = (wa first + wb second) >> 8 per byte over `blocks` 16-byte blocks;
// exact while wa + wb <= 256 (weights taken modulo 65536).
void BlendRowsRGBA(const Byte* first, UInt32 wa, const Byte* second, UInt32 wb, Byte* out, UInt32 blocks) noexcept;

// 2x2 reductions of pixels of 1, 2, 3 and 4 bytes: each output channel is
// avg(avg(u0, l0), avg(u1, l1)) with avg(x, y) = (x + y + 1) >> 1, from two
// horizontally adjacent pixels of the upper and lower rows. One block reads
// 32, 32, 96 or 64 bytes of each row and writes 16, 16, 48 or 32 bytes.
void HalveRows1(const Byte* upper, const Byte* lower, Byte* out, UInt32 blocks) noexcept;
void HalveRows2(const Byte* upper, const Byte* lower, Byte* out, UInt32 blocks) noexcept;
void HalveRows3(const Byte* upper, const Byte* lower, Byte* out, UInt32 blocks) noexcept;
void HalveRows4(const Byte* upper, const Byte* lower, Byte* out, UInt32 blocks) noexcept;

// Copies n bytes between rows that do not overlap.
void CopyRow(Byte* dst, const Byte* src, UInt32 n) noexcept;

}  // namespace SIMD
}  // namespace zel
