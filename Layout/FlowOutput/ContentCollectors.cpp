/*
 * Two replay handlers that take notes instead of drawing: one matches marker texts against the
 * tracked position, the other descends into float content by replaying it into itself.
 */
#include "Layout/FlowOutput/ContentCollectors.h"

#include <cstring>

#include "Layout/FlowDocument/impl/ContentStream/ContentStreamImpl.h"
#include "Layout/FlowOutput/FloatFilteringBuffer.h"

namespace zel {
namespace Layout {
namespace {

bool Is(TextView text, const char* signal) {
  const size_t n = std::strlen(signal);
  return text.length == n && text.data != nullptr && std::memcmp(text.data, signal, n) == 0;
}

// Floats nested in floats are followed this deep; deeper content is
// ignored rather than recursing without bound.
constexpr UInt32 kMaxFloatDepth = 256;

}  // namespace

ParaBreakPositionsCollector::~ParaBreakPositionsCollector() = default;

void ParaBreakPositionsCollector::OnTextSignal(TextView text) {
  if (Is(text, "{{PotentialParaBreak}}")) {
    // Without the flush, Y() would lack the moves still pending before the marker.
    FlushPendingMove();
    m_positions->push_back(Y());
  } else if (Is(text, "{{PopPotentialParaBreak}}")) {
    if (!m_positions->empty()) m_positions->pop_back();
  }
}

FootnoteCollector::~FootnoteCollector() = default;

void FootnoteCollector::OnObstructingElements(void* object, ElementListView list) {
  // Nested floats re-enter this method during the replay; 256 levels are followed and the next is
  // skipped.
  if (m_depth < kMaxFloatDepth) {
    ++m_depth;
    AddElements(list);
    --m_depth;
  }
  // Runs even past the depth limit, so a float whose content is skipped still counts towards the
  // flag.
  if (object != nullptr) m_float_flag |= static_cast<iFloatingContentInserter*>(object)->TakesPartInWrap();
}

}  // namespace Layout
}  // namespace zel
