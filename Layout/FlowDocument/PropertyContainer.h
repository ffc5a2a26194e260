// Keyed extra properties of an element (an image's QR settings, for
// example): values by key, replaced on a second set, kept in insertion
// order. Texts and byte strings are owned copies; object values are
// addresses that only in-process callers set and that are never written out.
#pragma once

#include <string>
#include <vector>

#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace Layout {

class PropertyContainer {
 public:
  static constexpr UInt32 kMaxEntries = 0x7FFFF80;

  struct Entry {
    PropertyKey key = 0;
    UInt8 tag = PropertyValue::kNone;
    bool boolean = false;
    double number = 0;
    std::string bytes;              // texts and byte strings
    const void* object = nullptr;   // tag 5
  };

  // Replaces the entry with the same key, else appends one.
  void SetExtraProperty(PropertyKey key, const PropertyValue& value);
  // The entry of a key, or null.
  const Entry* FindExtraProperty(PropertyKey key) const noexcept;
  UInt32 ExtraPropertyCount() const noexcept { return static_cast<UInt32>(m_entries.size()); }
  // Each entry by its type, in insertion order; object values are skipped,
  // as no reader may take an address back.
  void SerializeExtraProperties(Common::KeyValueSerializerBase& serializer) const;

 protected:
  PropertyContainer() = default;
  ~PropertyContainer() = default;

 private:
  std::vector<Entry> m_entries;
};

}  // namespace Layout
}  // namespace zel
