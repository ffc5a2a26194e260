// Clip regions of the metafile converter: sets of contours in page space,
// combined by boolean operations (intersection, union, exclusive-or,
// difference) with the even-odd rule on both operands. The polygon kit
// stays inside ClipRegion.cpp; coordinates go to it as integers scaled by
// 2^30 and rounded. A combination the kit refuses (a coordinate out of its
// range, a non-finite number) gives an empty result, which the caller
// treats as no clip.
#pragma once

#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace EMF {

struct ClipPoint {
  double x = 0;
  double y = 0;
};
using ClipContour = std::vector<ClipPoint>;

class ClipRegion {
 public:
  enum Op { kIntersection = 1, kUnion = 2, kXor = 3, kDifference = 4 };

  std::vector<ClipContour> contours;

  bool Empty() const noexcept { return contours.empty(); }
  void Add(ClipContour c) {
    if (!c.empty()) contours.push_back(std::move(c));
  }
  // this = this op other.
  void Combine(const ClipRegion& other, Op op);
  // The contours merged under the non-zero rule into the same area with
  // simple, non-overlapping contours (for winding-mode paths).
  void SimplifyNonZero();
  void Offset(double dx, double dy) noexcept;
};

}  // namespace EMF
}  // namespace zel
