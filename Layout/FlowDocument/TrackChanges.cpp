/*
 * Keeps the revision records of each element in a map entry with three places: insertion side,
 * deletion side and property change. The manager owns the records, so a pointer it hands out lasts
 * only until that place is overwritten or removed. When reading, CreateChangeReader makes a reader
 * that gathers author, date and states through SetProperty, and its EndProperties turns them into
 * a record through CreateChange. Property records also carry a serialized snapshot of their
 * element and may own a list item, which goes back to its list manager when the record dies.
 */
#include "Layout/FlowDocument/TrackChanges.h"

#include <cmath>

#include "Common/BinaryKeyValueSerializer.h"
#include "Common/TreeSerializerHooks.h"
#include "Layout/FlowDocument/ElementIterator.h"
#include "Layout/FlowDocument/SerializedElementState.h"
#include "Layout/FlowDocument/SimpleParagraph.h"

namespace zel {
namespace Layout {

// ---------------------------------------------------------------------------
// Records

bool TrackedChangeBase::IsHidden(UInt8 mode) const {
  // Mode 0 hides what was added, mode 1 what was taken away; any other mode hides nothing.
  // Property changes stay visible in every mode.
  switch (Kind()) {
    case kChangeInsertion:
    case kChangeMoveDestination: return mode == 0;
    case kChangeDeletion:
    case kChangeMoveSource: return mode == 1;
    default: return false;
  }
}

void TrackedChangeBase::Serialize(iTreeSerializer& s, UInt32) const {
  s.PutText(static_cast<Int32>(Key::Author), m_author != nullptr ? m_author->Name() : StringRef());
  s.PutInt64(static_cast<Int32>(Key::Date), m_date);
}

// Insertions and deletions take the author's colour, or opaque black without an author, while both
// move kinds use one fixed colour whoever made them. The default branch serves deletions and any
// kind without a case of its own.
void Indel::ApplyStyle(iTextStyle& style) const {
  const UInt32 colour = Author() != nullptr ? Author()->Color() : 0xFF000000u;
  switch (m_kind) {
    case kChangeNone:
      return;
    case kChangeInsertion:
      style.SetColor(TextColor{colour, false});
      style.SetUnderlineStyle(2);
      style.SetUnderlineColor(colour);
      return;
    case kChangeMoveSource:
      style.SetColor(TextColor{0xFF2C6234u, false});
      // Single strikethrough is cleared first, so text that already had it ends up with the double
      // line only.
      style.SetStrikethrough(false);
      style.SetDoubleStrikethrough(true);
      return;
    case kChangeMoveDestination:
      style.SetColor(TextColor{0xFF2C6234u, false});
      style.SetUnderlineStyle(8);
      return;
    default:
      style.SetColor(TextColor{colour, false});
      style.SetStrikethrough(true);
      return;
  }
}

ElementSnapshot MakeElementSnapshot(const iContentElement& element) {
  // A property change captures its element as a serialized element state
  // does: written whole (every property, references by id) without its
  // children and without its own tracked changes.
  auto* e = const_cast<iContentElement*>(&element);
  const ElementPosition at(ElementIterator::AtElement(e));
  const SerializedElementState state(SerializedElementState::kPropertyChangeMode, at, element.OwnerDocument(),
                                     SerializedElementState::kWithoutTrackedChanges);
  ElementSnapshot snapshot;
  snapshot.position.assign(state.Positions().begin(), state.Positions().end());
  // Without pre-change data the state stays empty, which ModifiedProps::Serialize treats as no
  // state.
  if (const Common::BinaryKeyValueSerializer* pre = state.PreChange()) {
    const StringRef bytes = pre->GetData();
    // std::string must not be given a null pointer, hence the "" in its place. The length is
    // passed explicitly because the state is binary and may contain zero bytes.
    snapshot.state.assign(bytes.Data() != nullptr ? bytes.Data() : "", bytes.size());
  }
  return snapshot;
}

// Releases the owned list item through its manager, so the list manager has to outlive each record
// that holds an item.
ModifiedProps::~ModifiedProps() { SetListItem(nullptr, nullptr); }

void ModifiedProps::SetListItem(iListItemInfo* item, iListManager* lists) {
  // Setting the same item again must not free it, as the pointer is stored right afterwards.
  if (m_list_item != nullptr && m_list_item != item && m_lists != nullptr) m_lists->DestroyListItem(m_list_item);
  m_list_item = item;
  m_lists = lists;
}

// Fills only the pre state and the position; a post state already present is kept.
void ModifiedProps::TakeSnapshot() {
  if (m_element == nullptr) return;
  ElementSnapshot snapshot = MakeElementSnapshot(*m_element);
  m_position = std::move(snapshot.position);
  m_pre = std::move(snapshot.state);
}

void ModifiedProps::Serialize(iTreeSerializer& s, UInt32 flags) const {
  TrackedChangeBase::Serialize(s, flags);
  if (m_list_item != nullptr) {
    s.StartObject(static_cast<Int32>(Key::ListInfo));
    m_list_item->Serialize(s, flags);
    s.EndObject();
  } else if ((flags & SerializeFlags::kDefaults) != 0) {
    s.PutNull(static_cast<Int32>(Key::ListInfo));
  }
  // The two states are written only as a pair. A record with just a pre state, as TakeSnapshot
  // leaves it, writes null under kDefaults and otherwise nothing.
  if (!m_pre.empty() && !m_post.empty()) {
    s.StartArray(static_cast<Int32>(Key::PreAndPostSerialized));
    s.PutBytes(StringRef(), m_pre.data(), static_cast<UInt32>(m_pre.size()));
    s.PutBytes(StringRef(), m_post.data(), static_cast<UInt32>(m_post.size()));
    s.EndArray();
  } else if ((flags & SerializeFlags::kDefaults) != 0) {
    s.PutNull(static_cast<Int32>(Key::PreAndPostSerialized));
  }
}

// ---------------------------------------------------------------------------
// Reader

TrackedChangeDeserializer::~TrackedChangeDeserializer() = default;

bool TrackedChangeDeserializer::SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) {
  switch (key) {
    case Key::Author:
      m_author = &m_manager.GetAuthor(value.AsText());
      return true;
    case Key::Date: {
      // The fraction is cut off, and NaN or a value outside the Int64 range becomes 0, because
      // converting such a double is undefined. 1234.9 gives 1234 and 1e19 gives 0. EndProperties
      // takes 0 as "no date".
      const double d = std::trunc(value.AsDouble());
      m_date = (d == d && d > -9.2e18 && d < 9.2e18) ? static_cast<Int64>(d) : 0;
      return true;
    }
    case Key::PreAndPostSerialized:
      // On first use the element's current state stands as the pre state
      // until one is read. Addresses (tag 5) are never taken from a
      // reader: only bytes count.
      if (!m_have_states && m_kind == kChangeProperties && m_element != nullptr) {
        // Runs at most once per reader. If only index 1 arrives with bytes, the pair is the
        // element's current state and those bytes.
        ElementSnapshot snapshot = MakeElementSnapshot(*m_element);
        m_states[0] = std::move(snapshot.state);
        m_position = std::move(snapshot.position);
      }
      m_have_states = true;
      // Index 0 is the pre state and index 1 the post state; higher indexes are ignored. A value
      // that isn't bytes stores an empty string, even over the snapshot just taken.
      if (index < 2)
        m_states[index] = value.tag == PropertyValue::kBytes && value.data != nullptr
                              ? std::string(static_cast<const char*>(value.data), value.length)
                              : std::string();
      return false;
    default:
      return false;
  }
}

iSettableProperties* TrackedChangeDeserializer::GetPropertySet(PropertyKey key, UInt32) {
  if (key != Key::ListInfo) return nullptr;
  // The list item needs a record to belong to, so the record is made now instead of at the end.
  // Author and date must therefore be known by this point, from the input or from an existing
  // record; otherwise m_made stays null and no list item is created.
  EndProperties();
  auto* props = dynamic_cast<ModifiedProps*>(m_made);
  if (props == nullptr || m_element == nullptr) return nullptr;
  iResourceProvider* owner = m_element->OwnerDocument();
  iListManager* lists = owner != nullptr ? owner->GetListManager() : nullptr;
  if (lists == nullptr) return nullptr;
  // Bound to the element when it is a paragraph.
  const bool paragraph = IsOfKind(m_element->TypeMask(), TypeMask::kParagraph);
  iListItemInfo* item = lists->NewListItem(paragraph ? m_element : nullptr);
  // The record takes ownership here; the caller only fills the returned item.
  props->SetListItem(item, lists);
  return item;
}

bool TrackedChangeDeserializer::EndProperties() {
  // GetPropertySet may already have made the record; a second one would replace it and leave
  // m_made dangling.
  if (m_made != nullptr) return false;
  const iChangeRecord* current = m_manager.GetChangeOfKind(m_element, m_kind);
  // What the input lacks is taken from the record now in the same place. With an existing
  // insertion by A dated 500 and input holding only the date 700, the result is A, 700. This has
  // to precede CreateChange, which frees the existing record.
  if (const auto* existing = dynamic_cast<const TrackedChangeBase*>(current)) {
    if (m_author == nullptr) m_author = existing->Author();
    if (m_date == 0) m_date = existing->Date();
  }
  // No record is made without both an author and a nonzero date.
  if (m_author == nullptr || m_date == 0) return false;
  m_made = m_manager.CreateChange(m_kind, m_element, m_author, m_date);
  if (m_kind == kChangeProperties && m_have_states) {
    if (auto* props = dynamic_cast<ModifiedProps*>(m_made)) {
      props->SetStates(m_states[0], m_states[1]);
      props->SetPosition(m_position);
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// Manager

SimpleTrackChangesManager::~SimpleTrackChangesManager() = default;

// Kinds sharing a place exclude each other: an element can be inserted and deleted at once, but
// not deleted and moved away. Kinds without a case go to the insertion place.
int SimpleTrackChangesManager::PlaceOf(Int32 kind) noexcept {
  switch (kind) {
    case kChangeDeletion:
    case kChangeMoveSource: return 1;
    case kChangeProperties: return 2;
    default: return 0;
  }
}

// Looks up without operator[], so a query adds no empty entry and HasChanges stays correct.
const SimpleTrackChangesManager::Entry* SimpleTrackChangesManager::Find(const iContentElement* element) const {
  auto it = m_entries.find(element);
  return it != m_entries.end() ? &it->second : nullptr;
}

TrackedChangeBase* SimpleTrackChangesManager::GetInsertion(const iContentElement* element) const {
  const Entry* e = Find(element);
  return e != nullptr ? e->places[0].get() : nullptr;
}

TrackedChangeBase* SimpleTrackChangesManager::GetDeletion(const iContentElement* element) const {
  const Entry* e = Find(element);
  return e != nullptr ? e->places[1].get() : nullptr;
}

TrackedChangeBase* SimpleTrackChangesManager::GetStyleChange(const iContentElement* element) const {
  const Entry* e = Find(element);
  return e != nullptr ? e->places[2].get() : nullptr;
}

// The deletion side wins when an element has both. A property change alone gives null here;
// GetAnyChange reports it.
const iChangeRecord* SimpleTrackChangesManager::GetChange(const iContentElement* element) const {
  if (TrackedChangeBase* d = GetDeletion(element)) return d;
  return GetInsertion(element);
}

TrackedChangeBase* SimpleTrackChangesManager::GetAnyChange(const iContentElement* element) const {
  if (TrackedChangeBase* d = GetDeletion(element)) return d;
  if (TrackedChangeBase* i = GetInsertion(element)) return i;
  return GetStyleChange(element);
}

// The kind only selects a place, so asking for a deletion may return a move source. Callers that
// care must check Kind() on the result.
const iChangeRecord* SimpleTrackChangesManager::GetChangeOfKind(const iContentElement* element, Int32 kind) const {
  const Entry* e = Find(element);
  return e != nullptr ? e->places[PlaceOf(kind)].get() : nullptr;
}

// With a null author this asks whether the element has no records at all. Otherwise the sole
// record must be a plain insertion by that author; a move destination doesn't count. Authors are
// compared by address, not by name.
bool SimpleTrackChangesManager::IsOwnInsertion(const iContentElement* element, const iAuthor* author) const {
  const Entry* e = Find(element);
  if (e == nullptr || e->Empty()) return author == nullptr;
  if (author == nullptr || e->places[2] || e->places[1] || !e->places[0]) return false;
  return e->places[0]->Kind() == kChangeInsertion && e->places[0]->Author() == author;
}

// The element must not be null. A record already in the same place is freed, and pointers to it
// become invalid; records in the other two places stay.
TrackedChangeBase* SimpleTrackChangesManager::CreateChange(Int32 kind, iContentElement* element, const iAuthor* author,
                                                           Int64 date) {
  element->SetFlags(ElementFlags::kChanged);
  std::unique_ptr<TrackedChangeBase> record;
  if (kind == kChangeProperties) {
    record = std::make_unique<ModifiedProps>(element, date, author);
  } else {
    record = std::make_unique<Indel>(kind, date, author);
  }
  TrackedChangeBase* made = record.get();
  m_entries[element].places[PlaceOf(kind)] = std::move(record);
  return made;
}

void SimpleTrackChangesManager::RemoveChange(iContentElement* element, Int32 kind) {
  // A list item's paragraph mark may have changed: its list renumbers.
  if (IsOfKind(element->TypeMask(), TypeMask::kParagraphKind)) {
    if (auto* paragraph = dynamic_cast<iParagraph*>(element)) {
      if (iListItemInfo* item = paragraph->ListItem()) item->DestroyNumbering();
    }
  }
  // The flag is set even when the element turns out to have no record.
  element->SetFlags(ElementFlags::kChanged);
  auto it = m_entries.find(element);
  if (it == m_entries.end()) return;
  if (kind == 0) {
    m_entries.erase(it);
    return;
  }
  it->second.places[PlaceOf(kind)].reset();
  // An entry without records must not remain, because HasChanges only tests whether the map is
  // empty.
  if (it->second.Empty()) m_entries.erase(it);
}

std::vector<TrackedChangeBase*> SimpleTrackChangesManager::GetChanges(const iContentElement* element) const {
  std::vector<TrackedChangeBase*> out;
  if (const Entry* e = Find(element)) {
    for (int place : {1, 0, 2})
      if (e->places[place]) out.push_back(e->places[place].get());
  }
  return out;
}

// A property record can't be shared between elements: it is bound to its element at construction
// and owns its list item, which two owners would free twice. States and position are taken over
// unchanged.
std::unique_ptr<TrackedChangeBase> SimpleTrackChangesManager::CopyFor(const TrackedChangeBase& record,
                                                                      const iContentElement* element) const {
  if (const auto* props = dynamic_cast<const ModifiedProps*>(&record)) {
    auto copy = std::make_unique<ModifiedProps>(element, props->Date(), props->Author());
    copy->SetStates(props->PreState(), props->PostState());
    copy->SetPosition(props->Position());
    // The copy's list item joins the same list with the new element.
    if (const iListItemInfo* item = props->ListItem()) {
      if (iListManager* lists = props->ListManager()) {
        const bool paragraph = element != nullptr && IsOfKind(element->TypeMask(), TypeMask::kParagraph);
        iListItemInfo* made =
            lists->MakeListItem(paragraph ? const_cast<iContentElement*>(element) : nullptr, item->ListId(), StyleHandle());
        // Without a new list item the copy is still returned, just without list membership.
        if (made != nullptr) {
          made->CopySettingsFrom(*item);
          made->DestroyNumbering();
          copy->SetListItem(made, lists);
        }
      }
    }
    return copy;
  }
  return std::make_unique<Indel>(record.Kind(), record.Date(), record.Author());
}

// Replaces the target's records with the source's and leaves the source with none. Moving an
// element onto itself has to return early, or the final erase would drop its records.
void SimpleTrackChangesManager::MoveChanges(iContentElement* target, iContentElement* source) {
  if (target == source) return;
  source->SetFlags(ElementFlags::kChanged);
  target->SetFlags(ElementFlags::kChanged);
  auto from = m_entries.find(source);
  // A source without records still clears the target.
  if (from == m_entries.end()) {
    m_entries.erase(target);
    return;
  }
  // May insert an entry for the target. References into a std::map survive inserting and erasing
  // other keys, so `to` stays valid after the source's entry is erased.
  Entry& to = m_entries[target];
  from = m_entries.find(source);
  to.places[2].reset();
  // Copied instead of swapped, because the record's element is fixed at construction and must
  // become the target.
  if (from->second.places[2]) to.places[2] = CopyFor(*from->second.places[2], target);
  // The swaps park the target's old records in the source's entry, where the erase below frees
  // them. If the target had an insertion and the source only a deletion, the target ends with only
  // the deletion.
  std::swap(to.places[0], from->second.places[0]);
  std::swap(to.places[1], from->second.places[1]);
  m_entries.erase(from);
  if (to.Empty()) m_entries.erase(target);
}

void SimpleTrackChangesManager::CopyChanges(const iContentElement* source, iContentElement* copy) {
  const iChangeRecord* change = GetChange(source);
  if (const auto* r = dynamic_cast<const TrackedChangeBase*>(change)) CreateChange(r->Kind(), copy, r->Author(), r->Date());
  // CreateChange would make a property record without states or list item, so this one goes
  // through CopyFor.
  if (TrackedChangeBase* p = GetStyleChange(source)) m_entries[copy].places[2] = CopyFor(*p, copy);
}

// Only these three kinds can be read; moves get null. The manager keeps the reader until the
// element or the manager itself is destroyed, and the returned pointer survives growth of the
// vector because each reader is allocated separately.
iSettableProperties* SimpleTrackChangesManager::CreateChangeReader(iContentElement* element, Int32 kind) {
  if (kind != kChangeInsertion && kind != kChangeDeletion && kind != kChangeProperties) return nullptr;
  m_readers.push_back(std::make_unique<TrackedChangeDeserializer>(*this, element, kind));
  return m_readers.back().get();
}

// The element serves only as a key and an address to compare. A reader left behind would use the
// dead element in EndProperties.
void SimpleTrackChangesManager::OnElementDestroyed(iContentElement* element) {
  m_entries.erase(element);
  // Readers bound to the element go with it.
  std::erase_if(m_readers,
                [element](const std::unique_ptr<TrackedChangeDeserializer>& r) { return r->Element() == element; });
}

void SimpleTrackChangesManager::OnElementCopied(const iContentElement* source, iContentElement* copy) {
  CopyChanges(source, copy);
}

// The anonymous case is decided before any record is looked up, so it gives an author even for a
// paragraph without changes.
const iAuthor* RevisionMarkAuthor(const iContentElement& paragraph, bool anonymous) {
  auto* manager = dynamic_cast<SimpleTrackChangesManager*>(paragraph.ChangeManager());
  if (manager == nullptr) return nullptr;
  if (anonymous) return &manager->GetAuthor(StringRef(""));
  const TrackedChangeBase* record = manager->GetAnyChange(&paragraph);
  return record != nullptr ? record->Author() : nullptr;
}

}  // namespace Layout
}  // namespace zel
