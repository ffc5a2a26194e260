// Lays a flow document out as one page the size of a box (an appearance's
// rectangle) and writes that page to a content handler.
#pragma once

#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace Layout {

class SimpleFlowDocument;

// Whether the box's lines are measured with real faces and drawn as glyph
// runs (what an appearance shows), or laid out and recorded only.
enum class FlowBoxGlyphs : bool { kRecordOnly = false, kDraw = true };

// One section without margins, `width` x `height` points, one page placed
// into `output` and the run finished. Answers the page height in units.
Int32 LayoutFlowBox(SimpleFlowDocument& document, iContentHandler& output, double width, double height,
                    FlowBoxGlyphs glyphs = FlowBoxGlyphs::kRecordOnly);

}  // namespace Layout
}  // namespace zel
