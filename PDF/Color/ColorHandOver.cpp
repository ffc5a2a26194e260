/*
 * Passes a colour through an optional transform.
 */
#include "PDF/Color/ColorHandOver.h"

#include "CMS/ColorTransform.h"

namespace zel {
namespace PDF {
namespace Color {

ColorPt& HandOverColor(ColorPt& out, const CMS::ColorTransform* transform, const ColorPt& in) {
  if (!transform) {
    if (&out != &in) out = in;
    return out;
  }
  // Were `in` and `out` the same point, writing the result could change the input midway; the copy
  // rules that out.
  const ColorPt copy(in);
  transform->TransformColor(copy, out);
  return out;
}

}  // namespace Color
}  // namespace PDF
}  // namespace zel
