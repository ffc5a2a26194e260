// What the span generators of a slice renderer read one slice level
// through: the level's rows behind an edge-clamping accessor, and the two
// interpolators over the inverse of the level's slice-to-device matrix
// (the incremental one stepping by the level's reference length).
#pragma once

#include "PDF/Render/Images/ImageSliceRenderer.h"
#include "PDF/Render/Scanline/SpanInterpolators.h"

namespace zel {
namespace PDF {
namespace ImageSliceRenderers {

struct SliceLevelSource {
  SliceLevelSource(const ImageSliceLevel& level, Int32 pixel_bytes) noexcept
      : inverse(level.matrix.Inverse()),
        accessor(level.data, static_cast<Int32>(level.width), static_cast<Int32>(level.rows), pixel_bytes,
                 static_cast<Int32>(level.stride)),
        incremental(&inverse),
        linear(&inverse) {
    incremental.SetSteps(static_cast<double>(level.reference_length));
  }
  SliceLevelSource(const SliceLevelSource&) = delete;
  SliceLevelSource& operator=(const SliceLevelSource&) = delete;

  Common::Matrix2D inverse;
  AGG::ImageAccessorClamp accessor;
  AGG::SpanInterpolatorIncremental incremental;
  AGG::SpanInterpolatorLinear linear;
};

}  // namespace ImageSliceRenderers
}  // namespace PDF
}  // namespace zel
