/*
 * Both computations are plain arithmetic without stored state: one turns points into whole pixels,
 * the other cuts rows into overlapping bands under a pixel budget.
 */
#include "PDF/Optimizer/RasterSettings.h"

#include <cmath>

#include "Common/Exception.h"

namespace zel {
namespace PDF {

namespace {
// ceil(v) as a pixel count: NaN and negatives give 0, large values saturate.
double Pixels(double points, double scale) {
  const double v = std::ceil(points * scale);
  if (!(v > 0)) return 0;
  return std::min(v, 4294967295.0);
}
}  // namespace

std::pair<UInt32, UInt32> RasterSettings::GetPixelSize(double width, double height) const {
  const double scale = resolution / 72.0;
  double w = std::trunc(Pixels(width, scale)), h = std::trunc(Pixels(height, scale));
  const double larger = std::max(w, h);
  // One factor shrinks both sides: at 72 dpi, 65536 × 100 points gives a factor of 0.5 and 32768 ×
  // 50 pixels.
  if (larger > kMaxSide) {
    const double f = kMaxSide / larger;
    w = std::trunc(w * f);
    h = std::trunc(h * f);
  }
  const UInt32 pw = w < 1 ? 1 : static_cast<UInt32>(w);
  const UInt32 ph = h < 1 ? 1 : static_cast<UInt32>(h);
  return {pw, ph};
}

std::vector<Common::Rect> RasterSettings::GetImageSliceDimensions(UInt64 max_pixels, UInt32 width, UInt32 height) {
  const UInt64 slice = width == 0 ? 0 : max_pixels / width;
  // Each step advances by the slice height less the overlap, so a height of 3 or less would never
  // reach the end.
  if (slice <= kSliceOverlap)
    throw Common::Exception("slice_height>PIXEL_OVERLAP", __LINE__, __FILE__, "GetImageSliceDimensions",
                            "Error: Max Image Pixels setting is too small.");
  std::vector<Common::Rect> out;
  UInt64 top = 0, bottom = slice;
  // With 1000 pixels, width 100 and height 20, the slices are rows 0–10, 7–17 and 14–20.
  while (slice < UInt64{height} - top && top < height) {
    out.emplace_back(0, static_cast<double>(top), width, static_cast<double>(bottom));
    top = bottom - kSliceOverlap;
    bottom = bottom + slice - kSliceOverlap;
  }
  out.emplace_back(0, static_cast<double>(top), width, height);
  return out;
}

}  // namespace PDF
}  // namespace zel
