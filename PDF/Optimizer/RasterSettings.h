// The flattener's raster settings: the resolution of rendered areas and the
// pixel budget of one background image slice, with the two computations
// that use them (pixel size of an area, division of an image into slices).
#pragma once

#include <limits>
#include <utility>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/Rect.h"

namespace zel {
namespace PDF {

struct RasterSettings {
  static constexpr UInt32 kMaxSide = 32768;
  static constexpr UInt32 kSliceOverlap = 3;

  UInt32 resolution = 96;
  UInt64 max_image_pixels = std::numeric_limits<UInt64>::max();

  // Pixels of an area of `width` × `height` points: ceiling at the
  // resolution, the larger side held to kMaxSide keeping the aspect, at
  // least 1 × 1. Negative, infinite or NaN sizes count as 0.
  std::pair<UInt32, UInt32> GetPixelSize(double width, double height) const;

  // Horizontal slices of an image, each at most `max_pixels` pixels, the
  // next starting three rows above the end of the previous one. Throws
  // "Error: Max Image Pixels setting is too small." when a slice would be
  // 3 rows or less, and for a width of 0.
  static std::vector<Common::Rect> GetImageSliceDimensions(UInt64 max_pixels, UInt32 width, UInt32 height);
  std::vector<Common::Rect> GetImageSliceDimensions(UInt32 width, UInt32 height) const {
    return GetImageSliceDimensions(max_image_pixels, width, height);
  }
};

}  // namespace PDF
}  // namespace zel
