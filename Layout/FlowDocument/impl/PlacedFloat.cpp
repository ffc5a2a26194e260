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
  own.EnterFrameOf(outer);
  own.PushOffset(false, m_key);
  ReplayElements(content, own);
  own.PopOffset(false, m_key);
  own.LeaveFrame();
  return true;
}

}  // namespace Layout
}  // namespace zel
