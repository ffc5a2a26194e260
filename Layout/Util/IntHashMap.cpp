/*
 * Stores keys in a flat power-of-two table: Insert and Find both locate a key through SlotFor, and
 * Insert grows the table before it gets half full. Keys are not removed singly, so an empty slot
 * ends a search.
 */
#include "Layout/Util/IntHashMap.h"

#include "Common/AlignedBufferStorage.h"

namespace zel {
namespace Layout {

IntHashMap::IntHashMap(UInt32 capacity) {
  // A power of two lets SlotFor mask instead of divide; 20 rounds up to 32.
  UInt32 c = 4;
  while (c < capacity && c < 0x40000000u) c <<= 1;
  m_slots.resize(c);
}

UInt32 IntHashMap::SlotFor(Int32 key) const noexcept {
  const UInt32 mask = Capacity() - 1;
  UInt32 slot = static_cast<UInt32>(key) & mask;
  // Triangular steps visit every slot of a power-of-two table within
  // Capacity() probes; the bound keeps a damaged table from looping.
  for (UInt32 n = 1; m_slots[slot].key != kEmptyKey && m_slots[slot].key != key; ++n) {
    // Capacity() is the answer for no usable slot. With 16 slots, key 21 probes 5, 6, 8, 11.
    if (n >= Capacity()) return Capacity();
    slot = (static_cast<UInt32>(key) + n * (n + 1) / 2) & mask;
  }
  return slot;
}

void IntHashMap::Insert(Int32 key, Int32 value) {
  if (key == kEmptyKey) return;
  // With 16 slots this grows at seven keys. Growth moves the slots, so pointers from Find go
  // stale.
  if (m_count + 1 >= Capacity() / 2) Grow();
  UInt32 slot = SlotFor(key);
  if (slot >= Capacity()) {
    Grow();
    slot = SlotFor(key);
    if (slot >= Capacity()) return;
  }
  if (m_slots[slot].key == kEmptyKey) {
    m_slots[slot].key = key;
    ++m_count;
  }
  m_slots[slot].value = value;
}

const Int32* IntHashMap::Find(Int32 key) const noexcept {
  if (key == kEmptyKey) return nullptr;
  const UInt32 slot = SlotFor(key);
  if (slot >= Capacity()) return nullptr;
  return m_slots[slot].key == key ? &m_slots[slot].value : nullptr;
}

void IntHashMap::Clear() noexcept {
  for (Slot& s : m_slots) s = Slot{};
  m_count = 0;
}

std::vector<Int32> IntHashMap::Keys() const {
  std::vector<Int32> keys;
  keys.reserve(m_count);
  for (const Slot& s : m_slots) {
    if (s.key != kEmptyKey) keys.push_back(s.key);
  }
  return keys;
}

void IntHashMap::Grow() {
  if (Capacity() >= 0x40000000u) {
    throw StorageCapacityException("HaveEnoughBytes(new_cap, tItemMover::kItemBytes)", __LINE__,
                                   "Layout/Util/IntHashMap", "Grow", "required buffer exceeds maximum size",
                                   Common::Exception::Code(0));
  }
  std::vector<Slot> old;
  old.swap(m_slots);
  m_slots.resize(old.size() * 2);
  m_count = 0;
  // The larger mask changes home slots, so keys are inserted anew; the doubled table has enough
  // room that Insert does not grow again.
  for (const Slot& s : old) {
    if (s.key != kEmptyKey) Insert(s.key, s.value);
  }
}

}  // namespace Layout
}  // namespace zel
