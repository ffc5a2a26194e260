// Template bodies of LineAndCellHelpers.h.
#pragma once

#include <algorithm>
#include <utility>

#include "Layout/FlowDocument/ContentNode.h"
#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/impl/TableGrid.h"

namespace zel {
namespace Layout {

template <typename tRecords, typename... tArgs>
bool StartLineRecord(bool hold, tRecords& records, UInt32 number, const void** current_element, tArgs&&... args) {
  if (hold) return false;
  if (current_element != nullptr) *current_element = nullptr;
  auto& record = records.emplace_back(std::forward<tArgs>(args)...);
  record.number = number;
  auto& breaks = LineBreakPositions(record);
  breaks.reserve(LineBuildState::kInlineBreakPositions);
  breaks.assign(1, 0);
  return true;
}

template <typename tSkip, typename tAttribute>
Int32 NextParagraphAttribute(const iContentElement* element, const iContentElement* special, tSkip skip,
                             tAttribute attribute) {
  if (element == nullptr) return 0;
  auto first_unskipped = [&](const iContentElement* e) -> const iContentElement* {
    const iContentNode* node = e->AsConstNode();
    return FirstUnskipped(node != nullptr ? node->ConstFirstChild() : nullptr,
                          [](const iContentElement* c) { return c->NextElement(); }, skip);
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
                               UInt32 default_value, UInt32 max_levels) {
  UInt32 levels = 0;
  for (const tParagraph* p = paragraph; p != nullptr && levels < max_levels; p = enclosing(p), ++levels) {
    const UInt32 mine = own(p);
    if ((mine >> 24) != 0) return mine;
    const UInt32 from_style = styled(p);
    if ((from_style >> 24) != 0) return from_style;
  }
  return default_value;
}

template <typename tCell>
void UpdateMergedCellFlags(iMergedCellGrid& grid, UInt32 source_row, UInt32 row, UInt32 column, tCell*& entry_cell,
                           tCell* source_cell, std::vector<tCell*>& set_aside) {
  UInt32* flags = grid.CellFlags(row, column);
  if (flags == nullptr) return;
  if ((*flags & eVEnd) != 0) {
    if (UInt32* upper = grid.CellFlags(std::min(row, source_row), column)) *upper &= ~eVEnd;
  } else if ((*flags & eVStart) != 0) {
    if (source_row < row) {
      const bool continues_across = (*flags & eHMerged) != 0 && (*flags & eHStart) == 0;
      if (!continues_across && entry_cell != nullptr && entry_cell != source_cell) set_aside.push_back(entry_cell);
      *flags &= ~eVStart;
      entry_cell = source_cell;
    } else {
      *flags &= ~(eVMerged | eVStart);
    }
  }
}

}  // namespace Layout
}  // namespace zel
