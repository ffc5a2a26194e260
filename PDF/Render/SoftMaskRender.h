// The soft mask of a graphics state for one paint: the mask's group is
// drawn by a private render context over its backdrop (luminosity masks)
// or transparent (alpha masks) into a buffer covering the paint, reduced
// to one byte per pixel (luminosity or alpha, then the transfer function)
// and bound to the page's pixel format until the scope ends. Outside the
// buffer every pixel takes the backdrop's value. A mask already being
// drawn for the page (its group uses the same mask) is not drawn again:
// the paint goes on unmasked.
#pragma once

#include <vector>

#include "Common/BasicTypes.h"
#include "Common/Rect.h"

namespace zel {
namespace PDF {

class GState;
class ISoftMask;
class PageRenderContext;


// Luminosity of a BGRA pixel, rounded.
UInt32 MaskLuminosity(UInt32 b, UInt32 g, UInt32 r) noexcept;

class SoftMaskScope {
 public:
  // `area`: the device bounds of the paint; null: the clip rectangle.
  SoftMaskScope(PageRenderContext& ctx, GState& gs, const Common::Rect* area);
  ~SoftMaskScope();
  SoftMaskScope(const SoftMaskScope&) = delete;
  SoftMaskScope& operator=(const SoftMaskScope&) = delete;

  // False when the mask lets nothing through (the paint is skipped).
  bool Visible() const noexcept { return m_visible; }
  // Whether a mask is bound.
  bool Bound() const noexcept { return m_bound; }

 private:
  PageRenderContext& m_ctx;
  bool m_visible = true;
  bool m_bound = false;
  std::vector<Byte> m_mask;
  // The pixel format's mask fields before.
  const Byte* m_saved_mask = nullptr;
  Int32 m_saved_x = 0, m_saved_y = 0, m_saved_w = 0, m_saved_h = 0;
  UInt64 m_saved_stride = 0;
  UInt32 m_saved_outside = 0;
};

}  // namespace PDF
}  // namespace zel
