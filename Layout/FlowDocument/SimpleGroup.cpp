/*
 * Implements the plain container: it stores direction, placement and column settings, accepts them
 * by property key, and writes, copies and lays out the group. Laying out handles the children
 * first and hands the first of them to the context in the request for the group element. Serialize
 * leaves out values equal to fixed defaults unless told otherwise, and those defaults match the
 * field initializers in the header.
 */
#include "Layout/FlowDocument/SimpleGroup.h"

#include "Common/TreeSerializerHooks.h"

namespace zel {
namespace Layout {

iGroup::~iGroup() = default;

SimpleGroup::SimpleGroup(iResourceProvider* owner) noexcept : iGroup(owner, nullptr) {}

// A placement of 5 differs from the default of 1 that Serialize compares with, so an untouched
// child group still writes its vertical placement.
SimpleGroup::SimpleGroup(iContentNodeBase* container) : iGroup(container), m_vertical_placement(5) {}

SimpleGroup::~SimpleGroup() = default;

// Reads through the interface's getters, so the source can be any iGroup. The copied vertical
// placement replaces the 5 set by the child constructor.
iGroup& SimpleGroup::CopyGroupProperties(const iGroup& source) {
  SetFlagsWord(source.Flags());
  SetHorizontalDirection(source.GetHorizontalDirection());
  SetVerticalDirection(source.GetVerticalDirection());
  SetHorizontalPlacement(source.GetHorizontalPlacement());
  SetVerticalPlacement(source.GetVerticalPlacement());
  SetNumColumns(source.GetNumColumns());
  SetColumnSpacing(source.GetColumnSpacing());
  return *this;
}

bool SimpleGroup::SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) {
  switch (key) {
    case Key::HorizontalDirection:
      // The cast keeps the low eight bits: 256 would be stored as 0.
      SetHorizontalDirection(static_cast<UInt8>(value.AsInt32()));
      return true;
    case Key::VerticalDirection:
      SetVerticalDirection(static_cast<UInt8>(value.AsInt32()));
      return true;
    case Key::HorizontalPlacement:
      SetHorizontalPlacement(value.AsInt32());
      return true;
    case Key::VerticalPlacement:
      SetVerticalPlacement(value.AsInt32());
      return true;
    case Key::NumColumns:
      // Clamped to the 32-bit range: 2^31 stays the largest count, never a
      // negative one.
      SetNumColumns(value.AsInt32());
      return true;
    case Key::ColumnSpacing:
      SetColumnSpacing(value.AsInt32());
      return true;
    case Key::AdvancedParagraphBreakingEnabled:
      SetAdvancedParagraphBreakingEnabled(value.AsBool());
      return true;
    default:
      // Keys that are not group settings go to the base element, whose result tells the caller
      // whether the key was taken.
      return iContentElement::SetProperty(key, value, index);
  }
}

iContentElement* SimpleGroup::CopyInto(iContentNode* target, UInt32 copy_flags, Int32 mode,
                                       const void* reference) const {
  SimpleGroup* copy = target->AddChild<SimpleGroup>(mode, reference);
  if (copy == nullptr) return nullptr;
  copy->CopyGroupProperties(*this);
  CopyNodeProperties(this, copy, copy_flags);
  // Applied once more after CopyNodeProperties, from this group's own flags.
  copy->SetFlags(Flags());
  return copy;
}

iMutableElement* SimpleGroup::CreateMutable(iMutableElement* previous, iPaginationContext* context) const {
  // Comes before the child is touched: when a null element stands in for the group, its content is
  // not laid out.
  if (iMutableElement* null_element = CreateNullMutable(previous, context)) return null_element;
  if (context == nullptr) return nullptr;
  // MutableFirstChild is not const while this method is, hence the cast.
  iMutableElement* first = const_cast<SimpleGroup*>(this)->MutableFirstChild(context);
  LaidOutRequest request;
  request.kind = kPoolElementGroup;
  request.previous = previous;
  request.source = this;
  request.first_child = first;
  return context->CreateLaidOut(request);
}

void SimpleGroup::Serialize(iTreeSerializer& serializer, UInt32 flags) const {
  // With kDefaults set every group setting is written; without it a group with 3 columns and
  // otherwise default values writes NumColumns alone.
  const bool all = (flags & SerializeFlags::kDefaults) != 0;
  if (all || m_horizontal_direction != kRight)
    serializer.PutInt32(static_cast<Int32>(Key::HorizontalDirection), m_horizontal_direction);
  if (all || m_vertical_direction != kDown)
    serializer.PutInt32(static_cast<Int32>(Key::VerticalDirection), m_vertical_direction);
  if (all || m_horizontal_placement != 1)
    serializer.PutInt32(static_cast<Int32>(Key::HorizontalPlacement), m_horizontal_placement);
  if (all || m_vertical_placement != 1)
    serializer.PutInt32(static_cast<Int32>(Key::VerticalPlacement), m_vertical_placement);
  if (all || m_num_columns != 1)
    serializer.PutUInt32(static_cast<Int32>(Key::NumColumns), static_cast<UInt32>(m_num_columns));
  if (all || m_column_spacing != 0) serializer.PutInt32(static_cast<Int32>(Key::ColumnSpacing), m_column_spacing);
  if (all || m_advanced_breaking)
    serializer.PutBool(static_cast<Int32>(Key::AdvancedParagraphBreakingEnabled), m_advanced_breaking);
  // Both calls get 0, so the caller's flags affect the group's own settings and go no further.
  SerializeNode(serializer, 0);
  SerializeTrackedChanges(serializer, 0);
}

}  // namespace Layout
}  // namespace zel
