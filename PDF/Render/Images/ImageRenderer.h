// Draws the image elements of a page render: image XObjects and inline
// images (with their colour key, stencil mask or soft mask), and stencil
// masks painted in the fill colour. The image's rows are reduced in slices
// to about its device size (ImageSlicePipeline.h), then drawn in slices
// through the image pipeline (ImagePipeline.h) by the slice renderers the
// renderer factory builds for the placement (ImageSliceRendererFactory.h),
// inside the image's device quad, through the clip, with the fill opacity
// and blend mode of the element's state. Stencil masks too large to keep
// reduced stream through the four slice stages into the accumulation
// renderer instead.
//
// A failing image throws; the page consumer reports it once and goes on.
#pragma once

#include "Common/BasicTypes.h"
#include "Common/Matrix2D.h"
#include "PDF/Render/Images/ImageSlicePipeline.h"

namespace zel {
namespace PDF {

class Element;
class PageRenderContext;

// The image-to-device matrix of an element drawn through `m` (device times
// CTM), with near-rectilinear matrices snapped: |a|, |d| below 2^-16 become
// 0, else |b|, |c| below 2^-16 become 0.
Common::Matrix2D SnapImageMatrix(const Common::Matrix2D& m) noexcept;
// A rectilinear image matrix with the image's device edges moved out to
// the pixels they touch (slivers under 0.01 pixel ignored); others as given.
Common::Matrix2D FitImageToPixels(const Common::Matrix2D& m) noexcept;

// Samples a reduced image for the device pixels of a span. `m` maps image
// space (the unit square) to device space; `source_w` and `source_h` are the
// image's size before reduction and `fx`, `fy` its box factors.
class ImageSampler {
 public:
  ImageSampler(const ReducedImage& image, const Common::Matrix2D& m, Int64 source_w, Int64 source_h, Int64 fx,
               Int64 fy, bool smooth) noexcept;
  // The premultiplied pixel (image.step bytes) at the device pixel's centre.
  void Sample(double x, double y, Byte* out) const noexcept;
  // The reduced-image position of a device point, and its steps per
  // device pixel along x.
  void Map(double x, double y, double& u, double& v) const noexcept;
  double StepU() const noexcept { return m_t[0]; }
  double StepV() const noexcept { return m_t[3]; }
  // The pixel at reduced-image position (u, v).
  void SampleAt(double u, double v, Byte* out) const noexcept;

 private:
  const ReducedImage& m_image;
  double m_t[6];  // device to reduced pixel coordinates
  bool m_smooth;
};

// The widest row of tints (with an alpha) that a tint decode takes
// (DecodeTintLevel): as many bytes as the widest BGRA row of the device
// colour path.
constexpr Int64 kMaxTintRowBytes = kMaxSourceWidth * 4;

// Draws `element` (an image or inline image element) into the context's
// page through the context's image renderer (made when it has none), placed
// by the context's device matrix × the element's CTM.
void RenderImageElement(PageRenderContext& ctx, Element& element);

// How many images (and masks of their own size) this process has decoded
// to draw them: a statistic that shows which renders drew from kept
// reductions instead.
UInt64 DecodedImageCount() noexcept;

}  // namespace PDF
}  // namespace zel
