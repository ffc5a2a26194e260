/*
 * Copies a group's backdrop only once something is about to paint. CommitAll settles the whole
 * stack, so m_unpainted drops to 0 and further CommitPending calls do nothing until an unpainted
 * layer is pushed.
 */
#include "PDF/Render/GroupLayer.h"

#include "PDF/Render/CompositingTools.h"

namespace zel {
namespace PDF {

void GroupLayer::CommitBackdrop() {
  if (!pending) return;
  // Cleared before the data check, so a layer lacking either bitmap counts as settled and is not
  // tried again.
  pending = false;
  if (!backdrop.data || !group.data) return;
  Layer copy;
  copy.pixels = backdrop.data;
  copy.width = backdrop.width;
  copy.height = backdrop.height;
  copy.stride = backdrop.stride;
  copy.bytes_per_pixel = backdrop.components;
  copy.target = group.data;
  copy.second_target = knockout_result.data;
  copy.target_stride = group.stride;
  copy.changed = true;
  CopyLayerRows(copy);
}

size_t GroupStack::Push(const GroupLayer& layer) {
  m_layers.push_back(layer);
  if (!layer.painted) ++m_unpainted;
  return m_layers.size() - 1;
}

void GroupStack::Pop() noexcept {
  if (m_layers.empty()) return;
  if (!m_layers.back().painted && m_unpainted != 0) --m_unpainted;
  m_layers.pop_back();
}

bool GroupStack::AnyPending() const noexcept {
  for (const GroupLayer& layer : m_layers)
    if (layer.pending) return true;
  return false;
}

void GroupStack::CommitAll() {
  for (GroupLayer& layer : m_layers) {
    layer.CommitBackdrop();
    layer.painted = true;
  }
  m_unpainted = 0;
}

}  // namespace PDF
}  // namespace zel
