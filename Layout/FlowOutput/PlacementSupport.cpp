/*
 * Copies box extents and resolves their alignment through a callback, opens named structures on
 * page output, and maps laid-out elements back to their source. The three operations are
 * independent and share no state.
 */
#include "Layout/FlowOutput/PlacementSupport.h"

#include "Layout/FlowDocument/impl/MutableElement.h"
#include "Layout/FlowDocument/impl/PaginationContext.h"

namespace zel {
namespace Layout {

void PositionBox(BoxExtents& box, const BoxExtents& block, const bool (&axis_flags)[2], UInt32 first_direction,
                 UInt32 second_direction, const std::function<void(UInt32)>& resolve) {
  box = block;
  // Without a callback the box still holds the block's values.
  if (!resolve) return;
  // Bit 0 picks the axis and the low two bits the direction: 3 tests axis_flags[1] and resolves 3,
  // while 6 tests axis_flags[0] and resolves 2.
  if (axis_flags[first_direction & 1]) resolve(first_direction & 3);
  if (axis_flags[second_direction & 1]) resolve(second_direction & 3);
}

void EmitPlacementMarker(PageContentBuffer& out, StringRef name) {
  if (name.empty()) return;
  out.BeginStructure(std::string(name.Data(), name.size()));
}

const iConstElement* ResolveWrappedElement(const iConstElement* element) {
  if (element == nullptr) return nullptr;
  if (!element->IsMutable()) return element;
  const TypeMaskBits mask = element->TypeMask();
  if (IsOfKind(mask, TypeMask::kMutableParagraph) || IsOfKind(mask, TypeMask::kMutableTable) ||
      IsOfKind(mask, TypeMask::kMutableSection)) {
    const auto* laid_out = dynamic_cast<const LaidOutElement*>(element);
    return laid_out != nullptr ? laid_out->Source() : nullptr;
  }
  return nullptr;
}

}  // namespace Layout
}  // namespace zel
