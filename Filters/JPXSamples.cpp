#include "Filters/JPXSamples.h"

#include <algorithm>

namespace zel {
namespace Filters {
namespace jpx {

SampleMap MakeSampleMap(UInt32 precision, bool is_signed, Int32 target) noexcept {
  const Int32 prec = std::clamp<Int32>(static_cast<Int32>(precision), 1, 31);
  target = std::clamp<Int32>(target, 1, 8);
  SampleMap m;
  // The unsigned range is [0, 2^prec - 1]; a signed sample is moved by
  // 2^(prec-1), so it is kept within [-2^(prec-1), 2^(prec-1) - 1].
  const Int64 max_value = (Int64{1} << prec) - 1;
  m.offset = is_signed ? static_cast<Int32>(Int64{1} << (prec - 1)) : 0;
  m.lo = -m.offset;
  m.hi = static_cast<Int32>(max_value - m.offset);
  if (prec > target) m.right = prec - target;
  if (prec < target) m.left = target - prec;
  return m;
}

namespace {

template <Int32 N>
void PackFixed(const Int32* const* planes, const SampleMap* maps, std::size_t count, Byte* out) noexcept {
  if constexpr (N == 1) {
    const SampleMap m = maps[0];
    const Int32* p = planes[0];
    for (std::size_t x = 0; x < count; ++x) out[x] = m(p[x]);
  } else {
    // Component by component, so each loop keeps its map in registers.
    for (Int32 c = 0; c < N; ++c) {
      const SampleMap m = maps[c];
      const Int32* p = planes[c];
      Byte* o = out + c;
      for (std::size_t x = 0; x < count; ++x) o[x * N] = m(p[x]);
    }
  }
}

}  // namespace

void PackSamples(const Int32* const* planes, const SampleMap* maps, Int32 n, std::size_t count, Byte* out) noexcept {
  switch (n) {
    case 1: PackFixed<1>(planes, maps, count, out); return;
    case 2: PackFixed<2>(planes, maps, count, out); return;
    case 3: PackFixed<3>(planes, maps, count, out); return;
    case 4: PackFixed<4>(planes, maps, count, out); return;
    default: break;
  }
  const std::size_t stride = static_cast<std::size_t>(n);
  for (Int32 c = 0; c < n; ++c) {
    const SampleMap m = maps[c];
    const Int32* p = planes[c];
    Byte* o = out + c;
    for (std::size_t x = 0; x < count; ++x) o[x * stride] = m(p[x]);
  }
}

}  // namespace jpx
}  // namespace Filters
}  // namespace zel
