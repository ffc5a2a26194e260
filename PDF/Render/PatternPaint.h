// Paints the path held by the context's scan converter with the fill or
// stroke pattern of a graphics state: a shading pattern through the shading
// renderer, a tiling pattern from its cell (repeated) or from a page-sized
// bitmap of all its instances. A pattern already being drawn for the page
// (one that paints itself) is not drawn again.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace PDF {

class GState;
class PageRenderContext;
class PixFmt;

// The opacity byte of images and shadings: int(opacity x 255) with the
// opacity held to [0, 1] (NaN: opaque).
UInt32 TruncatedOpacityByte(double a) noexcept;

// The constant alpha of one paint (an opacity of the graphics state), put
// back when the scope ends.
class ConstAlphaScope {
 public:
  ConstAlphaScope(PixFmt& pixf, double alpha) noexcept;
  ~ConstAlphaScope();
  ConstAlphaScope(const ConstAlphaScope&) = delete;
  ConstAlphaScope& operator=(const ConstAlphaScope&) = delete;

 private:
  PixFmt& m_pixf;
  UInt32 m_alpha;
  bool m_in_colour;
};

void PaintPattern(PageRenderContext& ctx, GState& gs, bool fill);

}  // namespace PDF
}  // namespace zel
