// Small operations pagination runs beside its content blocks: copying a
// result box's extent and margins before resolving its alignment, the
// opening structure marker of a named placement, and the source element a
// laid-out paragraph, table or section stands for.
#pragma once

#include <functional>

#include "Common/StringRef.h"
#include "Layout/Util/BoxAlignment.h"

namespace zel {
namespace Layout {

class PageContentBuffer;
class iConstElement;

// A box's extent from its origin and its margins, indexed by direction.
struct BoxExtents {
  SideValues extent{};
  SideValues margins{};
};

// Copies the content block's records into the box's, then resolves the
// first direction when the flag of its axis is set, and then the second
// direction likewise (`resolve` gets the direction).
void PositionBox(BoxExtents& box, const BoxExtents& block, const bool (&axis_flags)[2], UInt32 first_direction,
                 UInt32 second_direction, const std::function<void(UInt32)>& resolve);

// Opens the structure a placement is named by (a header's or footer's, the
// page's footnote area, a table row's or a table cell's) on the output the
// placement records; the float manager's root buffer takes it in with the
// rest when the page's area is finished. An empty name opens nothing.
void EmitPlacementMarker(PageContentBuffer& out, StringRef name);

// The element two laid-out pieces are compared by: a source element is
// itself; a laid-out paragraph, table or section gives the source element it
// was made from; any other laid-out element (and null) gives null.
const iConstElement* ResolveWrappedElement(const iConstElement* element);

}  // namespace Layout
}  // namespace zel
