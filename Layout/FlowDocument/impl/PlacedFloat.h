// A float as the page holds it between its placement and the writing of
// the page. Placement decides where the float goes (text flows around it
// from then on); when the page is written, the float manager inserts it:
// the page's content hands it over with OnObstructingElements, and the
// float writes its content into the filtering buffer of its nesting depth,
// in its layer, so that the content around it and the floats inside it are
// each recorded apart and drawn in the order of their layers.
//
// The laid-out floating box is not kept for this: laid-out elements may be
// reclaimed before the page is written, so the box leaves this record of
// what its insertion needs.
#pragma once

#include "Layout/FlowOutput/FloatFilteringBuffer.h"

namespace zel {
namespace Layout {

class PlacedFloat : public iFloatingContentInserter {
 public:
  // `id` is the float's identifier (-1 for none); `layer_key` the key its
  // content is drawn under (behind the text below 0, over it above 0);
  // `wraps` whether text flows around it.
  PlacedFloat(Int32 id, double layer_key, bool wraps) noexcept : m_id(id), m_key(layer_key), m_wraps(wraps) {}

  // Writes `content` (the float's recorded structure, drawn relative to
  // the point the event met it at) into the manager's buffer of the
  // current depth, at the point and under the transform of the buffer the
  // event came through, between the offsets of its layer (for a float
  // inside another, the layer of the float that holds it).
  bool PositionFloat(FloatManagerServices& manager, ElementListView content) override;
  Int32 FloatId() const override { return m_id; }
  bool TakesPartInWrap() const override { return m_wraps; }
  double LayerKey() const noexcept { return m_key; }

 private:
  Int32 m_id;
  double m_key;
  bool m_wraps;
};

}  // namespace Layout
}  // namespace zel
