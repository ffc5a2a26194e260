// Lays a flow document out as one page the size of a box (an appearance's
// rectangle) and writes that page to a content handler.
#pragma once

#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace Layout {

class SimpleFlowDocument;

// One section without margins, `width` x `height` points, one page placed
// into `output` and the run finished. Answers the page height in units.
Int32 LayoutFlowBox(SimpleFlowDocument& document, iContentHandler& output, double width, double height);

}  // namespace Layout
}  // namespace zel
