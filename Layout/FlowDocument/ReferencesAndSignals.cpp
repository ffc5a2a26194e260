/*
 * Implements the two elements that hold more than plain content: references, which own a separate
 * target group, and signals, which carry a type, an optional structure record and a counted text
 * style link. Both are copied by adding a fresh element to the destination node and then
 * transferring properties. For pagination both first offer a null element, then need a context,
 * and finally pass the laid-out result their own sibling. The target group and the style link are
 * resources that the destructors must give back.
 */
#include "Layout/FlowDocument/ReferencesAndSignals.h"

#include "Common/TreeSerializerHooks.h"
#include "Layout/FlowDocument/ChildChain.h"
#include "Layout/FlowDocument/SimpleGroup.h"

namespace zel {
namespace Layout {

iReference::~iReference() = default;
iSignal::~iSignal() = default;

SimpleReference::SimpleReference(iContentNodeBase* container, Int32 kind) : iReference(container), m_kind(kind) {
  MakeTarget();
}

SimpleReference::SimpleReference(iResourceProvider* owner, Int32 kind) : iReference(owner, nullptr), m_kind(kind) {
  MakeTarget();
}

// Both constructors end here, so Owner() must already answer. The group is built in memory from
// the provider's allocator and therefore must be released through DestroyElement, not with delete.
void SimpleReference::MakeTarget() {
  iResourceProvider* owner = Owner();
  m_id = owner->NextIdFromOne();
  BasicAllocator& allocator = owner->GetAllocator();
  void* memory = allocator.Allocate(sizeof(SimpleGroup));
  if (memory == nullptr)
    throw LayoutException("(memory)", __LINE__, "Layout/FlowDocument/ReferencesAndSignals", "SimpleReference",
                          "Bad Allocation");
  m_target = new (memory) SimpleGroup(owner);
  iContentElement* element = m_target;
  // Records how far the iContentElement part lies from the start of the block; it is 0 when that
  // base comes first.
  element->SetAllocationOffset(static_cast<Int16>(reinterpret_cast<Byte*>(element) - static_cast<Byte*>(memory)));
  m_target->SetVerticalPlacement(5);
}

SimpleReference::~SimpleReference() {
  // The target is held by pointer beside the children, so it needs its own release, while the
  // owner still exists.
  if (m_target != nullptr) iContentNodeBase::DestroyElement(*Owner(), m_target);
}

// Returns null when the node accepts no child. The style is copied by value into the reference's
// own entry, so later edits to one do not show in the other. Without a style manager, a content
// root or a style on it, the new reference keeps its initial style.
SimpleReference* SimpleReference::Add(iContentNode& node, Int32 kind, Int32 mode, const void* reference) {
  SimpleReference* made = node.AddChild<SimpleReference>(mode, reference, kind);
  if (made == nullptr) return nullptr;
  if (iStyleManager* manager = made->StyleManager()) {
    const iContentNode* root = node.ContentRoot();
    const iParagraphStyle* from = root != nullptr ? root->ChildParagraphStyle() : nullptr;
    const StyleHandle own = made->EditChildParagraphStyle();
    if (from != nullptr && !own.IsEmpty()) {
      if (iParagraphStyle* style = manager->GetParagraphStyle(own.index)) style->CopyFrom(*from);
    }
  }
  return made;
}

// The first child alone decides; the target group is not consulted, and a reference without
// children answers false.
bool SimpleReference::IsTextContent() const {
  const iContentElement* first = ConstFirstChild();
  return first != nullptr && first->IsTextContent();
}

iContentElement* SimpleReference::CopyInto(iContentNode* target, UInt32 copy_flags, Int32 mode,
                                           const void* reference) const {
  // Going through Add gives the copy its own id and its own target group, so the two never share
  // one.
  SimpleReference* copy = Add(*target, m_kind, mode, reference);
  if (copy == nullptr) return nullptr;
  CopyNodeProperties(this, copy, copy_flags);
  return copy;
}

iMutableElement* SimpleReference::CreateMutable(iMutableElement* previous, iPaginationContext* context) const {
  if (iMutableElement* null_element = CreateNullMutable(previous, context)) return null_element;
  if (context == nullptr) return nullptr;
  LaidOutRequest request;
  request.previous = previous;
  request.source = this;
  // Three outcomes: a filled target gives a reference element unless the kind is 2; otherwise the
  // children are laid out in the reference's place, followed by its sibling; with no children
  // either, a null element stands in. Kind 2 with a filled target and one child thus yields the
  // child's layout.
  if (m_kind != 2 && m_target->FirstChild() != nullptr) {
    request.kind = kPoolReference;
    iMutableElement* made = context->CreateLaidOut(request);
    if (made != nullptr) made->SetSibling(Sibling());
    return made;
  }
  if (const iContentElement* first = ConstFirstChild()) return LayOutChildChain(*first, Sibling(), previous, context);
  request.kind = kPoolNullElement;
  iMutableElement* made = context->CreateLaidOut(request);
  if (made != nullptr) made->SetSibling(Sibling());
  return made;
}

void SimpleReference::Serialize(iTreeSerializer& serializer, UInt32 flags) const {
  serializer.StartObject("Target");
  // The target is written ahead of the node's own data and with flags 0, whatever flags the caller
  // passed.
  m_target->Serialize(serializer, 0);
  serializer.EndObject();
  SerializeNode(serializer, flags);
  SerializeTrackedChanges(serializer, flags);
}

// Assigning the empty link gives back the hold on the style entry.
SimpleSignal::~SimpleSignal() { AssignTextStyle(StyleHandle()); }

// A non-empty m_style stands for exactly one counted hold. The equality test must come first:
// releasing and then re-adding the same entry could drop its last hold in between. Writing through
// the mutable TextStyleLink() bypasses this counting.
void SimpleSignal::AssignTextStyle(const StyleHandle& link) {
  if (link == m_style) return;
  if (!m_style.IsEmpty()) m_style.manager->ReleaseTextStyle(m_style.index);
  m_style = link;
  if (!m_style.IsEmpty()) m_style.manager->AddRefTextStyle(m_style.index);
}

iSignal& SimpleSignal::CopySignalProperties(const iSignal& source) {
  SetFlagsWord(source.Flags());
  SetSignalType(source.GetSignalType());
  SetStructProps(source.GetStructProps());
  AssignTextStyle(source.TextStyleLink());
  return *this;
}

iSignal& SimpleSignal::SetStructProps(const ElementStructureProps* props) {
  if (props == nullptr) {
    m_props.reset();
  } else if (props != m_props.get()) {
    m_props = std::make_unique<ElementStructureProps>(*props);
  }
  return *this;
}

// Replaces any existing record by a blank one, so references to the former record become invalid.
ElementStructureProps& SimpleSignal::CreateStructProps() {
  m_props = std::make_unique<ElementStructureProps>();
  return *m_props;
}

bool SimpleSignal::SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) {
  if (key == Key::SignalType) {
    SetSignalType(value.AsInt32());
    return true;
  }
  // The value is ignored: setting this key clears the record, whose fields are then filled through
  // GetPropertySet.
  if (key == Key::StructProps) {
    m_props.reset();
    return true;
  }
  return iSignal::SetProperty(key, value, index);
}

iSettableProperties* SimpleSignal::GetPropertySet(PropertyKey key, UInt32 index) {
  // Every request for this set starts a blank record, so fetch it once and write all its fields
  // through that result.
  if (key == Key::StructProps) return &CreateStructProps();
  if (key == Key::Style) {
    if (m_style.IsEmpty()) return nullptr;
    iTextStyle* style = m_style.manager->GetTextStyle(m_style.index);
    return style != nullptr ? static_cast<iSettableProperties*>(style) : nullptr;
  }
  return iSignal::GetPropertySet(key, index);
}

bool SimpleSignal::IsMarker() const {
  return m_type == SignalBeginStructureTag || m_type == SignalEndStructureTag || m_type == SignalRefTarget ||
         m_type == SignalLineHeightHint;
}

iContentElement* SimpleSignal::CopyInto(iContentNode* target, UInt32, Int32 mode, const void* reference) const {
  SimpleSignal* copy = target->AddChild<SimpleSignal>(mode, reference, m_type);
  if (copy == nullptr) return nullptr;
  copy->CopySignalProperties(*this);
  // The owner is told last, when the copy already has its type, record and style.
  if (iResourceProvider* owner = target->Owner()) owner->NotifyElementCopied(this, copy);
  return copy;
}

iMutableElement* SimpleSignal::CreateMutable(iMutableElement* previous, iPaginationContext* context) const {
  if (iMutableElement* null_element = CreateNullMutable(previous, context)) return null_element;
  if (context == nullptr) return nullptr;
  LaidOutRequest request;
  request.kind = kPoolSignal;
  request.previous = previous;
  request.source = this;
  request.signal_type = m_type;
  // The style entry is held while the laid-out signal takes the link.
  if (!m_style.IsEmpty()) m_style.manager->AddRefTextStyle(m_style.index);
  iMutableElement* made = nullptr;
  try {
    made = context->CreateLaidOut(request);
  } catch (...) {
    // Balances the temporary hold when layout throws, so the entry's count is the same on either
    // way out.
    if (!m_style.IsEmpty()) m_style.manager->ReleaseTextStyle(m_style.index);
    throw;
  }
  if (!m_style.IsEmpty()) m_style.manager->ReleaseTextStyle(m_style.index);
  if (made != nullptr) made->SetSibling(Sibling());
  return made;
}

void SimpleSignal::Serialize(iTreeSerializer& serializer, UInt32 flags) const {
  serializer.PutInt32(static_cast<Int32>(Key::SignalType), m_type);
  if (m_props) {
    serializer.BeginNode("StructProps", static_cast<Int32>(Key::StructProps));
    serializer.PutUInt32(static_cast<Int32>(Key::Id), static_cast<UInt32>(m_props->m_id));
    // An empty alias, like a missing record below, is written only when defaults are asked for.
    if (m_props->m_alias.Length() != 0 || (flags & SerializeFlags::kDefaults) != 0)
      serializer.PutText(static_cast<Int32>(Key::Alias), m_props->m_alias.View());
    serializer.EndNode();
  } else if ((flags & SerializeFlags::kDefaults) != 0) {
    serializer.PutNull(static_cast<Int32>(Key::StructProps));
  }
  SerializeTextStyle(serializer, 0);
}

}  // namespace Layout
}  // namespace zel
