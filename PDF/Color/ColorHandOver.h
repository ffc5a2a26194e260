// Hands a colour on through an optional colour transform: converted when
// there is one, copied unchanged when there is none.
#pragma once

#include "Common/ColorPt.h"

namespace zel {
namespace CMS {
class ColorTransform;
}
namespace PDF {
namespace Color {

// `out` becomes `in` run through `transform` (a copy of `in` is handed to
// it, so `in` and `out` may be the same point), or an exact copy of `in`
// without a transform. Answers `out`.
ColorPt& HandOverColor(ColorPt& out, const CMS::ColorTransform* transform, const ColorPt& in);

}  // namespace Color
}  // namespace PDF
}  // namespace zel
