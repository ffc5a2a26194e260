#include "Layout/FlowDocument/impl/ParagraphStructure.h"

#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowOutput/LineMarks.h"

namespace zel {
namespace Layout {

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
