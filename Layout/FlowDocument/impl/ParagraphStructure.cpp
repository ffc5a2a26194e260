#include "Layout/FlowDocument/impl/ParagraphStructure.h"

#include <algorithm>
#include <vector>

#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/impl/LaidOutParagraph.h"
#include "Layout/FlowDocument/impl/LineBuilder.h"
#include "Layout/FlowOutput/LineMarks.h"

namespace zel {
namespace Layout {

bool AddParagraphMark(PlacedLine& placed, iLineTextMeasurer& measurer, const iTextStyle* style, bool right_to_left,
                      bool shown) {
  if (!shown) return false;
  static const char kPilcrow[] = "\xC2\xB6";
  std::vector<Int32> advances;
  measurer.MeasureCharacters(StringRef(kPilcrow, 2), style, advances);
  Int64 width = 0;
  for (Int32 a : advances) width += std::max(0, a);
  // Labels and pieces share their x: from the paragraph extent's start.
  // Left to right the mark follows the content (its trailing spaces
  // left out); right to left it stands before the leftmost piece.
  const BuiltLine& line = placed.line;
  Int64 x = static_cast<Int64>(line.start) + line.shift + line.used;
  if (right_to_left) {
    Int64 lo = static_cast<Int64>(line.start) + line.shift;
    for (const LinePiece& p : line.pieces) lo = std::min<Int64>(lo, p.x);
    x = lo - width;
  }
  placed.labels.push_back(PlacedLine::Label{static_cast<Int32>(std::clamp<Int64>(x, -0x3FFFFFFF, 0x3FFFFFFF)),
                                            std::string(kPilcrow), style});
  return true;
}

std::vector<std::string> ParagraphStructureMarkers(const iContentElement* source, bool first_placement) {
  std::vector<std::string> markers;
  const auto* paragraph = dynamic_cast<const SimpleParagraph*>(source);
  if (paragraph == nullptr) return markers;
  if (const std::vector<ElementStructureProps>* props = paragraph->StructureProps(); props != nullptr && !props->empty()) {
    const ElementStructureProps& last = props->back();
    StructureInfoItem item;
    item.id = last.m_id;
    item.text = last.m_alias.View().ToStdString();
    markers.push_back(MakeNonStructMarker(item));
  }
  // Only a heading's marker names an outline level (H1 to H9); its first
  // placement is the anchor the outline entry points at.
  const iParagraphStyle* style = paragraph->ParagraphStyle();
  const Int32 level = style != nullptr ? style->GetOutlineLevel() : -1;
  const bool anchor = first_placement && level >= 0 && level <= 8;
  markers.push_back(paragraph->StructureIdText(anchor ? StringRef("#") : StringRef()));
  return markers;
}

}  // namespace Layout
}  // namespace zel
