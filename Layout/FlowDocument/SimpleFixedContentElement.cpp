/*
 * Keeps a recorded list of drawing elements as one element of a flow document and turns it into a
 * laid-out block. ReplayContent feeds the recorded list to another handler, either the buffer of a
 * copy or the stream that measures its bounding box. CreateMutable builds the laid-out element
 * from that measurement or from explicit extents, and wraps it in a box when margins or
 * justification call for one. Margins, justifications and alias can be loaded by property key, and
 * Serialize writes them back under the same keys.
 */
#include "Layout/FlowDocument/SimpleFixedContentElement.h"

#include "Common/TreeSerializerHooks.h"
#include "Layout/FlowDocument/impl/ContentStream/BBoxFindingStream.h"

namespace zel {
namespace Layout {

iFixedContentElement::~iFixedContentElement() = default;

SimpleFixedContentElement::SimpleFixedContentElement(iContentNodeBase* container) : iFixedContentElement(container) {
  // An element without an owner takes no number, so m_id keeps its initial value.
  if (iResourceProvider* owner = Owner()) m_id = owner->NextIdFromOne();
}

SimpleFixedContentElement::~SimpleFixedContentElement() = default;

iFixedContentElement& SimpleFixedContentElement::ClearContent() {
  m_content.SavedStream(false).Clear();
  return *this;
}

void SimpleFixedContentElement::ReplayContent(iContentHandler& handler) const {
  // With nothing recorded the handler still gets its AddElements call, but with an empty view.
  handler.AddElements(m_content.GetElementCount() != 0 ? m_content.View() : ElementListView{});
}

iFixedContentElement& SimpleFixedContentElement::SetExplicitExtents(const PaddingX4* extents) {
  // Null leaves extents set earlier in place; it does not clear them.
  if (extents != nullptr) {
    m_extents = *extents;
    m_has_extents = true;
  }
  return *this;
}

// Takes over settings only. Content and child nodes are not touched here, so CopyInto adds them in
// separate steps.
iFixedContentElement& SimpleFixedContentElement::CopyFixedContentProperties(const iFixedContentElement& source) {
  SetFlagsWord(source.Flags());
  for (UInt8 side = 0; side < 4; ++side) SetMargin(side, source.GetMargin(side));
  SetHorizontalJustification(source.GetHorizontalJustification());
  SetVerticalJustification(source.GetVerticalJustification());
  SetAlias(source.GetAlias());
  SetExplicitExtents(source.GetExplicitExtents());
  return *this;
}

bool SimpleFixedContentElement::SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) {
  switch (key) {
    case Key::HorizontalJustification:
      m_horizontal_justification = static_cast<UInt8>(value.AsInt32());
      return true;
    case Key::VerticalJustification:
      m_vertical_justification = static_cast<UInt8>(value.AsInt32());
      return true;
    case Key::Alias:
      m_alias = value.AsText();
      return true;
    default:
      return iContentElement::SetProperty(key, value, index);
  }
}

iSettableProperties* SimpleFixedContentElement::GetPropertySet(PropertyKey key, UInt32 index) {
  // Margin sides are filled in through this nested set, which is why SetProperty has no case for
  // them.
  if (key == Key::Margin) return &m_margin;
  return iContentNode::GetPropertySet(key, index);
}

void SimpleFixedContentElement::Serialize(iTreeSerializer& serializer, UInt32 flags) const {
  const bool defaults = (flags & SerializeFlags::kDefaults) != 0;
  const bool any_margin = m_margin.left != 0 || m_margin.up != 0 || m_margin.right != 0 || m_margin.down != 0;
  // Without the defaults flag only non-zero sides are written: a left margin of 5 alone gives a
  // Margin object holding just that side. The object is left out when all four are 0.
  if (any_margin || defaults) {
    serializer.StartObject(static_cast<Int32>(Key::Margin));
    for (UInt8 side = 0; side < 4; ++side) {
      const Int32 v = m_margin.Side(side);
      // Relies on the four side keys being consecutive, in side order from Left.
      if (v != 0 || defaults) serializer.PutInt32(static_cast<Int32>(Key::Left + side), v);
    }
    serializer.EndObject();
  }
  if (m_horizontal_justification != 1 || defaults)
    serializer.PutInt32(static_cast<Int32>(Key::HorizontalJustification), m_horizontal_justification);
  if (m_vertical_justification != 1 || defaults)
    serializer.PutInt32(static_cast<Int32>(Key::VerticalJustification), m_vertical_justification);
  // An empty alias is skipped even when defaults are asked for.
  if (m_alias.Length() != 0) serializer.PutText(static_cast<Int32>(Key::Alias), m_alias.View());
  SerializeNode(serializer, flags);
  SerializeTrackedChanges(serializer, flags);
}

iContentElement* SimpleFixedContentElement::CopyInto(iContentNode* target, UInt32 copy_flags, Int32 mode,
                                                     const void* reference) const {
  SimpleFixedContentElement* copy = AddFixedContentElement(*target, mode, reference);
  if (copy == nullptr) return nullptr;
  copy->CopyFixedContentProperties(*this);
  ReplayContent(copy->ContentBuffer());
  CopyNodeProperties(this, copy, copy_flags);
  return copy;
}

iMutableElement* SimpleFixedContentElement::CreateMutable(iMutableElement* previous, iPaginationContext* context) const {
  if (iMutableElement* null_element = CreateNullMutable(previous, context)) return null_element;
  if (context == nullptr) return nullptr;
  iContentElement* child = const_cast<SimpleFixedContentElement*>(this)->FirstChild();
  iMutableElement* first_child = child != nullptr ? child->CreateMutable(nullptr, context) : nullptr;
  BBoxFindingStream finder;
  ReplayContent(finder);
  const BBoxFindingStream::Box box = finder.GetBox();
  PaddingX4 extents;
  if (m_has_extents) {
    extents = m_extents;
  } else {
    // Extents are distances from the origin to each edge, so the near edges are negated. A box at
    // x -10, y -20, 50 wide and 30 high gives 10, 20, 40 and 10.
    extents = PaddingX4(-box.x, -box.y, box.x + box.w, box.y + box.h);
  }
  // The sums are 64-bit so that two large margins cannot overflow. Both axes need a non-zero sum
  // for margins alone to require the box.
  const bool margin_both_axes =
      (Int64{m_margin.left} + m_margin.right) != 0 && (Int64{m_margin.up} + m_margin.down) != 0;
  const bool boxed = margin_both_axes || m_horizontal_justification != 1 || m_vertical_justification != 1;

  LaidOutRequest fixed;
  fixed.kind = kPoolFixedContentElement;
  // When boxed, the wrapper takes the place after the previous element and this one becomes its
  // first child.
  fixed.previous = boxed ? nullptr : previous;
  fixed.source = this;
  fixed.first_child = first_child;
  fixed.content = m_content.GetElementCount() != 0 ? m_content.View() : ElementListView{};
  for (UInt32 side = 0; side < 4; ++side) fixed.extents[side] = extents.Side(side);
  // The finder measures no text metrics: ascent and descent are 0.
  fixed.alias = m_alias.View();
  iMutableElement* made = context->CreateLaidOut(fixed);
  if (boxed) {
    LaidOutRequest wrap;
    wrap.kind = kPoolBox;
    wrap.previous = previous;
    wrap.source = this;
    wrap.first_child = made;
    for (UInt32 side = 0; side < 4; ++side) {
      wrap.insets[side] = m_margin.Side(side);
      wrap.extents[side] = extents.Side(side);
    }
    wrap.horizontal_justification = m_horizontal_justification;
    wrap.vertical_justification = m_vertical_justification;
    if (m_vertical_justification != 1) {
      // For a vertical justification other than 1 the whole height goes above the baseline side:
      // up 20 and down 10 become 30 and 0. The size is made positive and capped to fit 32 bits.
      const Int64 height = Int64{extents.up} + extents.down;
      const Int64 magnitude = height < 0 ? -height : height;
      wrap.extents[1] = magnitude > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<Int32>(magnitude);
      wrap.extents[3] = 0;
    }
    made = context->CreateLaidOut(wrap);
  }
  // The link goes on the outermost element, which is the box if there is one.
  if (made != nullptr) made->SetSibling(Sibling());
  return made;
}

SimpleFixedContentElement* AddFixedContentElement(iContentNode& node, Int32 mode, const void* reference) {
  return node.AddChild<SimpleFixedContentElement>(mode, reference);
}

}  // namespace Layout
}  // namespace zel
