/*
 * Computes a path's device bounds and leaves its points alone, reporting false for not hinted.
 */
#include "PDF/Render/NoOpPathHinter.h"

#include "PDF/Element.h"
#include "PDF/Render/ClipPathElement.h"

namespace zel {
namespace PDF {

bool NoOpPathHinter::HintPath(Element& element, const double* m) {
  PathIterator path;
  path.ops = element.GetPathTypes();
  path.op_count = static_cast<UInt32>(std::max<Int32>(element.GetPathTypesCount(), 0));
  path.points = element.GetPathPoints();
  path.point_count = static_cast<UInt32>(std::max<Int32>(element.GetPathPointCount(), 0));
  // Without bounds the box is zeroed, so the previous path's box does not remain.
  if (!PathDeviceBounds(path, Common::Matrix2D(m[0], m[1], m[2], m[3], m[4], m[5]), m_box))
    m_box = Common::Rect(0, 0, 0, 0);
  return false;
}

}  // namespace PDF
}  // namespace zel
