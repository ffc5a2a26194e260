// The weights with which resampling image spans weigh source pixels: 256
// subpixel positions per pixel of the filter's diameter, in 2.14 fixed
// point (16384 is 1.0). Callers size the table, fill it with their kernel,
// then normalise it so that every subpixel position sums to exactly 16384.
#pragma once

#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace AGG {

class ImageFilterTable {
 public:
  static constexpr Int32 kSubpixels = 256;
  static constexpr Int32 kOne = 16384;

  // Sets the radius (diameter 2 ceil(r), start 1 - ceil(r)) and makes room
  // for diameter × 256 weights; a table that is large enough keeps its
  // array and contents. Throws for a radius that is not positive and finite.
  void Realloc(double radius);
  // Corrects every subpixel position to sum to 16384, then makes the table
  // symmetric. Throws for an empty table or a position whose weights are all
  // zero, which cannot be normalised.
  void Normalize();

  double Radius() const noexcept { return m_radius; }
  UInt32 Diameter() const noexcept { return m_diameter; }
  Int32 Start() const noexcept { return m_start; }
  // Weight of footprint pixel j at subpixel position i is at j × 256 + i.
  Int16* Weights() noexcept { return m_weights.data(); }
  const Int16* Weights() const noexcept { return m_weights.data(); }
  size_t Capacity() const noexcept { return m_weights.size(); }

 private:
  double m_radius = 0;
  UInt32 m_diameter = 0;
  Int32 m_start = 0;
  std::vector<Int16> m_weights;
};

}  // namespace AGG
}  // namespace zel
