// Template bodies of LineAndCellHelpers.h.
#pragma once

#include "Layout/FlowDocument/ContentNode.h"
#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace Layout {

template <typename tSkip, typename tAttribute>
Int32 NextParagraphAttribute(const iContentElement* element, const iContentElement* special, tSkip skip,
                             tAttribute attribute) {
  if (element == nullptr) return 0;
  auto first_unskipped = [&](const iContentElement* e) -> const iContentElement* {
    const iContentNode* node = e->AsConstNode();
    const iContentElement* child = node != nullptr ? node->ConstFirstChild() : nullptr;
    while (child != nullptr && skip(child)) child = child->NextElement();
    return child;
  };
  if (first_unskipped(element) != nullptr) return 0;
  const iContentElement* sibling = element->NextElement();
  if (sibling == nullptr || !IsOfKind(sibling->TypeMask(), TypeMask::kSectionKind)) return 0;
  const iContentElement* child = first_unskipped(sibling);
  if (child == nullptr || !IsOfKind(child->TypeMask(), TypeMask::kSectionKind) || child == special) return 0;
  return attribute(child);
}

template <typename tParagraph, typename tEnclosing, typename tOwn, typename tStyled>
UInt32 InheritedParagraphValue(const tParagraph* paragraph, tEnclosing enclosing, tOwn own, tStyled styled,
                               UInt32 default_value) {
  UInt32 levels = 0;
  for (const tParagraph* p = paragraph; p != nullptr && levels < kMaxParagraphLevels; p = enclosing(p), ++levels) {
    const UInt32 mine = own(p);
    if ((mine >> 24) != 0) return mine;
    const UInt32 from_style = styled(p);
    if ((from_style >> 24) != 0) return from_style;
  }
  return default_value;
}

}  // namespace Layout
}  // namespace zel
