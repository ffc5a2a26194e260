// Private to the JPX decode filter: decoded component samples packed into
// interleaved bytes of a given bit depth.
#pragma once

#include <cstddef>

#include "Common/BasicTypes.h"

namespace zel {
namespace Filters {
namespace jpx {

// How the samples of one component become bytes of `target` bits: a
// signed sample is moved up by half its range, the result is clamped to
// the component's precision (1 to 31 bits), then shifted to the target.
// The clamp is made on the sample before the move, so every step stays in
// 32 bits.
struct SampleMap {
  Int32 lo = 0, hi = 0;  // the samples kept, before the move
  Int32 offset = 0;      // the move of a signed component
  Int32 right = 0;       // shift down when the precision is above the target
  Int32 left = 0;        // shift up when it is below

  Byte operator()(Int32 v) const noexcept {
    v = v < lo ? lo : (v > hi ? hi : v);
    const Int32 u = ((v + offset) >> right) << left;
    return static_cast<Byte>(u > 255 ? 255 : u);
  }
};

// The map of a component of `precision` bits (brought into 1 to 31) into
// `target` bits (1 to 8).
SampleMap MakeSampleMap(UInt32 precision, bool is_signed, Int32 target) noexcept;

// Interleaves `count` samples of `n` components (`planes[c]` the first
// sample of component c) into `out`, n bytes per sample point.
void PackSamples(const Int32* const* planes, const SampleMap* maps, Int32 n, std::size_t count, Byte* out) noexcept;

}  // namespace jpx
}  // namespace Filters
}  // namespace zel
