/*
 * Sizes and normalises a table of fixed-point filter weights. Realloc must come first, then the
 * caller fills the weights, then Normalize corrects them in place.
 */
#include "PDF/Render/Scanline/ImageFilterTable.h"

#include <algorithm>
#include <cmath>

#include "Common/Exception.h"

namespace zel {
namespace AGG {

void ImageFilterTable::Realloc(double radius) {
  ZEL_VERIFY(radius > 0 && radius <= 1 << 16, "The image filter radius %g cannot be used", radius);
  const UInt32 c = static_cast<UInt32>(std::ceil(radius));
  m_radius = radius;
  // A radius of 1.5 gives c = 2, four footprint pixels and a start of -1. Since a large enough
  // array keeps its old weights, the caller must fill the whole table.
  m_diameter = 2 * c;
  m_start = 1 - static_cast<Int32>(c);
  const size_t n = size_t{m_diameter} * kSubpixels;
  if (m_weights.size() < n) m_weights.assign(n, 0);
}

void ImageFilterTable::Normalize() {
  const UInt32 dia = m_diameter;
  ZEL_VERIFY(dia > 0, "The image filter table is empty");
  Int16* w = m_weights.data();
  int flip = 1;
  for (Int32 i = 0; i < kSubpixels; ++i) {
    // A few rounds settle any real kernel; a table that does not is refused.
    for (int round = 0;; ++round) {
      ZEL_VERIFY(round < 64, "The image filter weights at position %d cannot be normalised", i);
      Int32 sum = 0;
      for (UInt32 j = 0; j < dia; ++j) sum += w[j * kSubpixels + i];
      if (sum == kOne) break;
      ZEL_VERIFY(sum != 0, "The image filter weights at position %d are all zero", i);
      const double k = static_cast<double>(kOne) / sum;
      sum = 0;
      for (UInt32 j = 0; j < dia; ++j) {
        Int16& v = w[j * kSubpixels + i];
        v = static_cast<Int16>(std::clamp(std::nearbyint(v * k), -32768.0, 32767.0));
        sum += v;
      }
      Int32 d = sum - kOne;
      if (d == 0) continue;
      // Rounding leftovers are spread one unit at a time from the middle outwards: a sum of 16382
      // gives d = -2, so two increments follow. The next round checks the sum again.
      const Int32 inc = d > 0 ? -1 : 1;
      for (UInt32 j = 0; j < dia && d != 0; ++j) {
        flip = 1 - flip;
        const UInt32 idx = flip ? dia / 2 + j / 2 : dia / 2 - j / 2;
        Int16& v = w[idx * kSubpixels + i];
        if (v < kOne) {
          v = static_cast<Int16>(v + inc);
          d += inc;
        }
      }
    }
  }
  const UInt32 pivot = dia * (kSubpixels / 2);
  for (UInt32 i = 0; i < pivot; ++i) w[pivot + i] = w[pivot - i];
  // Entry 0 has no mirror partner inside the table, so it takes the last weight.
  w[0] = w[dia * kSubpixels - 1];
}

}  // namespace AGG
}  // namespace zel
