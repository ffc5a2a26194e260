/*
 * Decides whether a flow element is laid out, stores and restores its flags and tracked changes,
 * and makes laid-out counterparts. An element reaches its change manager through its parent's
 * owner, so a detached one finds none. The serializer writes keys that SetProperty and
 * GetPropertySet take back. In layout, a suppressed element can become a null element that keeps
 * the sibling link, which lets the chain walk go on past it.
 */
#include "Common/TreeSerializerHooks.h"
#include "Layout/FlowDocument/ChildChain.h"
#include "Layout/FlowDocument/ContentNode.h"
#include "Layout/FlowDocument/FrugalStyleManager.h"

namespace zel {
namespace Layout {

iContentElement::~iContentElement() = default;

iResourceProvider* iContentElement::OwnerDocument() const {
  return m_parent != nullptr ? m_parent->Owner() : nullptr;
}

iTrackChangesManager* iContentElement::ChangeManager() const {
  iResourceProvider* owner = OwnerDocument();
  return owner != nullptr ? owner->GetTrackChangesManager() : nullptr;
}

// The flags suppress an element even without a context. Paragraph kinds skip the change test, so a
// tracked change alone doesn't suppress them here.
bool iContentElement::IsSuppressed(iPaginationContext* context) const {
  if ((m_flags & (ElementFlags::kSkipped | ElementFlags::kHidden)) != 0) return true;
  if (context == nullptr) return false;
  if (IsOfKind(TypeMask(), TypeMask::kParagraphKind)) return false;
  return IsHiddenByChange(context);
}

bool iContentElement::IsHiddenByChange(iPaginationContext* context) const {
  if (context == nullptr) return false;
  // The document being paginated is asked, not the element's own owner; a missing document,
  // manager or record counts as visible.
  iResourceProvider* document = context->Document();
  if (document == nullptr) return false;
  const iTrackChangesManager* manager = document->GetTrackChangesManager();
  if (manager == nullptr) return false;
  const iChangeRecord* record = manager->GetChange(this);
  return record != nullptr && record->IsHidden(context->ChangeDisplayMode());
}

bool iContentElement::SetProperty(PropertyKey key, const PropertyValue& value, UInt32) {
  switch (key) {
    // Replaces the whole word, where SetFlags only adds bits: 65537 leaves 1, and a value that
    // isn't a number leaves 0.
    case Key::Flags:
      // Truncated toward zero, then cut to the 16 bits of the word.
      m_flags = value.tag == PropertyValue::kNumber ? static_cast<UInt16>(value.AsUInt32Bits()) : 0;
      return true;
    case Key::TrackedInsertion:
    case Key::TrackedDeletion:
    case Key::TrackedStyleChange:
      // Records come back through the nested sets; a plain value drops them.
      if (iTrackChangesManager* manager = ChangeManager()) manager->RemoveChange(this, 0);
      return true;
    default:
      return false;
  }
}

// The kind numbers have to match kKinds in SerializeTrackedChanges, or a record written under one
// key would be read back as another kind.
iSettableProperties* iContentElement::GetPropertySet(PropertyKey key, UInt32) {
  Int32 kind = 0;
  switch (key) {
    case Key::TrackedInsertion: kind = 1; break;
    case Key::TrackedDeletion: kind = 2; break;
    case Key::TrackedStyleChange: kind = 5; break;
    default: return nullptr;
  }
  iTrackChangesManager* manager = ChangeManager();
  return manager != nullptr ? manager->CreateChangeReader(this, kind) : nullptr;
}

iContentElement* iContentElement::InsertAfter(iContentElement* element) {
  if (element != nullptr) {
    // The new element takes over the old successor before m_next is overwritten: inserting b into
    // a, c gives a, b, c. Whatever followed b before is no longer linked from it.
    element->m_next = m_next;
    m_next = element;
  }
  return this;
}

UInt16 iContentElement::SetFlags(UInt16 bits) {
  m_flags = static_cast<UInt16>(m_flags | bits);
  return m_flags;
}

UInt16 iContentElement::ClearFlags(UInt16 bits) {
  m_flags = static_cast<UInt16>(m_flags & ~bits);
  return m_flags;
}

void iContentElement::Unregister() {}
void iContentElement::Register() {}

void iContentElement::SerializeTrackedChanges(iTreeSerializer& serializer, UInt32 flags) const {
  // kNoFlagsKey wins over kDefaults; without either, a zero word is left out.
  if ((m_flags != 0 || (flags & SerializeFlags::kDefaults) != 0) && (flags & SerializeFlags::kNoFlagsKey) == 0)
    serializer.PutInt32(static_cast<Int32>(Key::Flags), m_flags);
  if ((flags & SerializeFlags::kNoTrackedChanges) != 0) return;
  static constexpr PropertyKey kKeys[3] = {Key::TrackedInsertion, Key::TrackedDeletion, Key::TrackedStyleChange};
  static constexpr Int32 kKinds[3] = {1, 2, 5};
  const iTrackChangesManager* manager = ChangeManager();
  // Without a manager there is nothing to write but the defaults.
  if (manager == nullptr && (flags & SerializeFlags::kDefaults) == 0) return;
  for (int i = 0; i < 3; ++i) {
    const iChangeRecord* record = manager != nullptr ? manager->GetChangeOfKind(this, kKinds[i]) : nullptr;
    if (record != nullptr) {
      serializer.StartObject(static_cast<Int32>(kKeys[i]));
      record->Serialize(serializer, flags);
      serializer.EndObject();
    } else if ((flags & SerializeFlags::kDefaults) != 0) {
      serializer.PutNull(static_cast<Int32>(kKeys[i]));
    }
  }
}

// Null has two meanings: the element isn't suppressed, or no null element was made, as happens
// without a context.
iMutableElement* iContentElement::CreateNullMutable(iMutableElement* previous, iPaginationContext* context) const {
  if (!IsSuppressed(context)) return nullptr;
  LaidOutRequest request;
  request.kind = kPoolNullElement;
  request.previous = previous;
  request.source = this;
  iMutableElement* null_element = context != nullptr ? context->CreateLaidOut(request) : nullptr;
  if (null_element != nullptr) null_element->SetSibling(Sibling());
  return null_element;
}

// Each further element is made by the one before it, so the walk follows the siblings of the
// results. It stops before `after`, at the end of the chain or when nothing is made, and the last
// element is then linked to `after`. The answer is null if the first makes nothing.
iMutableElement* LayOutChildChain(const iContentElement& first, const iConstElement* after, iMutableElement* previous,
                                  iPaginationContext* context) {
  iMutableElement* head = first.CreateMutable(previous, context);
  iMutableElement* last = head;
  while (last != nullptr) {
    const iConstElement* next = last->Sibling();
    if (next == nullptr || next == after) break;
    iMutableElement* made = last->MutableChildFor(context);
    if (made == nullptr) break;
    last = made;
  }
  if (last != nullptr) last->SetSibling(after);
  return head;
}

const iTextStyle* iTextStyledElement::TextStyle() const {
  const StyleHandle& link = TextStyleLink();
  // The link is tested before its manager is used; an empty link means no style of its own, which
  // is written as null only with kDefaults.
  if (link.IsEmpty()) return nullptr;
  return link.manager->GetTextStyle(link.index);
}

void iTextStyledElement::SerializeTextStyle(iTreeSerializer& serializer, UInt32 flags) const {
  if (const iTextStyle* style = TextStyle()) {
    SerializeStyleNode(serializer, "TStyle", static_cast<Int32>(Key::Style), *style);
  } else if ((flags & SerializeFlags::kDefaults) != 0) {
    serializer.PutNull(static_cast<Int32>(Key::Style));
  }
  SerializeTrackedChanges(serializer, flags);
}

}  // namespace Layout
}  // namespace zel
