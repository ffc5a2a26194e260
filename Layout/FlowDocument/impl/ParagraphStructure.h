// The structure markers that frame what a laid-out paragraph places on a
// page, so that tagged output knows which content is which paragraph:
// the paragraph's last structure-property record (as a "NonStruct"
// marker), then the paragraph's own marker ("<<P::id>>", "<<H2::id>> title",
// list items with their list key). A heading's first placement marks its
// marker as an anchor ("#"), which the output turns into an outline entry
// on the page where the heading starts.
#pragma once

#include <string>
#include <vector>

#include "Layout/FlowDocument/impl/MutableElement.h"
#include "Layout/FlowDocument/impl/PaginationContext.h"
#include "Layout/FlowDocument/impl/ResultBox.h"

namespace zel {
namespace Layout {

class iContentElement;

class iLineTextMeasurer;
struct PlacedLine;

// The end of a paragraph on its last line, unless a section break marks
// it: with formatting marks shown a pilcrow in the paragraph's style
// stands after the line's content (before it in a right-to-left line) as
// a label beside the pieces, so that it takes no room on the line.
// Answers whether the mark is shown.
bool AddParagraphMark(PlacedLine& placed, iLineTextMeasurer& measurer, const iTextStyle* style, bool right_to_left,
                      bool shown);

// The markers of `source`, outermost first; none for a source that is not
// a document paragraph. `first_placement`: no line of it is placed yet.
std::vector<std::string> ParagraphStructureMarkers(const iContentElement* source, bool first_placement);

// Runs `place` with the record's output redirected, then hands what it
// placed to the output framed by `markers` (opened in order, closed in
// reverse). Placements without output, and placements whose result box
// reports that nothing was placed, get no markers.
template <class Place>
void PlaceInParagraphStructure(PlacementRecord& record, const std::vector<std::string>& markers, Place&& place) {
  if (markers.empty() || record.out == nullptr || (record.flags & PlacementRecord::kTrial) != 0) return place(record);
  PageContentBuffer* out = record.out;
  PageContentBuffer inner;
  PlaceIntoBuffer(record, inner, place);
  const bool nothing = record.result != nullptr && record.result->CannotPlace();
  const bool framed = !nothing && !inner.Ops().empty();
  if (framed)
    for (const std::string& m : markers) out->BeginStructure(m);
  out->Append(std::move(inner));
  if (framed)
    for (auto m = markers.rbegin(); m != markers.rend(); ++m) out->EndStructure(*m);
}

}  // namespace Layout
}  // namespace zel
