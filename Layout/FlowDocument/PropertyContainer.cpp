/*
 * Keeps a small list of typed values that is searched from front to back, so cost grows with the
 * number of entries. SetExtraProperty is the one place that adds or changes entries and keeps keys
 * unique, on which the lookup and the written output both rely. No entry is ever removed.
 */
#include "Layout/FlowDocument/PropertyContainer.h"

#include "Common/AlignedBufferStorage.h"
#include "Common/FlowPropertyKeys.h"
#include "Common/KeyValueSerializerBase.h"

namespace zel {
namespace Layout {

void PropertyContainer::SetExtraProperty(PropertyKey key, const PropertyValue& value) {
  Entry* entry = nullptr;
  for (Entry& e : m_entries) {
    if (e.key == key) entry = &e;
  }
  // The limit applies to new keys only; a full container still takes a new value for a key it
  // holds. Adding may move the entries, which ends the validity of pointers that FindExtraProperty
  // gave out earlier.
  if (entry == nullptr) {
    if (m_entries.size() >= kMaxEntries) {
      throw StorageCapacityException("HaveEnoughBytes(new_cap, tItemMover::kItemBytes)", __LINE__,
                                     "Layout/FlowDocument/PropertyContainer", "SetExtraProperty",
                                     "required buffer exceeds maximum size", Common::Exception::Code(0));
    }
    if (m_entries.size() == m_entries.capacity()) m_entries.reserve(std::max<std::size_t>(4, m_entries.size() * 2));
    m_entries.emplace_back();
    entry = &m_entries.back();
    entry->key = key;
  }
  *entry = Entry{};
  // The entry was just cleared whole, so a number that replaces a text leaves no old bytes behind;
  // the key must therefore be set again.
  entry->key = key;
  entry->tag = value.tag;
  switch (value.tag) {
    case PropertyValue::kBool: entry->boolean = value.AsBool(); break;
    case PropertyValue::kNumber: entry->number = value.AsDouble(); break;
    case PropertyValue::kText:
    case PropertyValue::kBytes:
      // Null data keeps the tag and leaves the bytes empty.
      if (value.data != nullptr) entry->bytes.assign(static_cast<const char*>(value.data), value.length);
      break;
    case PropertyValue::kObject: entry->object = value.data; break;
    // An unknown tag is stored as kNone. The key still counts and is still found, but the
    // serializer skips it.
    default: entry->tag = PropertyValue::kNone; break;
  }
}

const PropertyContainer::Entry* PropertyContainer::FindExtraProperty(PropertyKey key) const noexcept {
  for (const Entry& e : m_entries) {
    if (e.key == key) return &e;
  }
  return nullptr;
}

void PropertyContainer::SerializeExtraProperties(Common::KeyValueSerializerBase& out) const {
  for (const Entry& e : m_entries) {
    const Int32 id = e.key;
    switch (e.tag) {
      case PropertyValue::kBool: out.PutBool(id, e.boolean); break;
      case PropertyValue::kNumber: out.PutDouble(id, e.number); break;
      case PropertyValue::kText: out.PutText(id, StringRef(e.bytes)); break;
      // A byte block goes without its id, under the empty key; an empty
      // block passes no bytes.
      case PropertyValue::kBytes:
        out.PutBytes(StringRef(), e.bytes.empty() ? nullptr : e.bytes.data(), static_cast<UInt32>(e.bytes.size()));
        break;
      default: break;
    }
  }
}

}  // namespace Layout
}  // namespace zel
