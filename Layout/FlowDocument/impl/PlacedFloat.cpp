#include "Layout/FlowDocument/impl/PlacedFloat.h"

#include "Layout/FlowDocument/impl/ContentStream/ContentStreamImpl.h"
#include "Layout/FlowOutput/FloatManagerServices.h"

namespace zel {
namespace Layout {

bool PlacedFloat::PositionFloat(FloatManagerServices& manager, ElementListView content) {
  const UInt32 depth = manager.Depth();
  if (depth == 0) return false;  // not inserted through a buffer
  FloatFilteringBuffer& outer = manager.BufferAtDepth(depth - 1);
  FloatFilteringBuffer& own = manager.FilteringBufferForDepth();
  // A float inside another is drawn with the float that holds it, in its
  // layer, over what that float drew.
  const double key = depth > 1 && !outer.Frames().empty() ? outer.CurrentLayerKey() : m_key;
  own.EnterFrameOf(outer);
  own.PushOffset(false, key);
  ReplayElements(content, own);
  own.PopOffset(false, key);
  own.LeaveFrame();
  return true;
}

}  // namespace Layout
}  // namespace zel
