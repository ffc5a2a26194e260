// The insets of a laid-out box's content: the placement insets of the room
// left inside the outer insets and the inner padding, with explicit insets
// on axes whose placement kind asks for them, and the padding itself.
#pragma once

#include "Layout/FlowDocument/PaddingX4.h"
#include "Layout/Util/BoxGeometry.h"

namespace zel {
namespace Layout {

BoxInsets ContentBoxInsets(const box_geometry::BoxPlacementSettings& box, const PaddingX4& outer_insets,
                           const PaddingX4& inner_padding, Int32 width, Int32 height);

}  // namespace Layout
}  // namespace zel
