// Shared objects kept under text names within a budget of bytes; the least
// recently used objects go first when a new one would exceed the budget.
//
// Several names may lead to one object, and the cache also knows each object
// by its address, so caching an object under a second name costs nothing.
// A name whose object was evicted or replaced goes stale and is dropped when
// it is next looked up. Not thread-safe: the owner serialises access.
// Evicted objects live on for as long as callers hold them.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Common/StackBackedStorage.h"
#include "Common/StringRef.h"

namespace zel {

// The byte count an object reports to the cache.
template <typename T>
struct SharedObjectSize {
  UInt32 operator()(const T& obj) const { return obj.GetSize(); }
};

template <typename T, typename SizeOf = SharedObjectSize<T>>
class SharedObjectCache {
 public:
  using Pointer = std::shared_ptr<T>;

  // A budget of 0 is taken as 1.
  explicit SharedObjectCache(UInt64 capacity) : m_capacity(capacity != 0 ? capacity : 1) {}
  SharedObjectCache(const SharedObjectCache&) = delete;
  SharedObjectCache& operator=(const SharedObjectCache&) = delete;

  // The object cached under `name`, marked as just used; empty when the name
  // is unknown or its object has gone (the stale name is then dropped).
  Pointer Find(StringRef name) {
    if (name.empty()) return Pointer();
    auto it = m_names.find(name.ToStringView());
    if (it == m_names.end()) return Pointer();
    if (!IsLive(it->second)) {
      m_names.erase(it);
      return Pointer();
    }
    Slot& slot = SlotAt(it->second.index);
    slot.tick = NextStamp(m_next_tick);
    return slot.object;
  }

  // Caches `obj` under `name`, evicting what the budget requires. An empty
  // name or pointer changes nothing.
  void Put(StringRef name, const Pointer& obj) {
    if (name.empty() || !obj) return;
    auto [it, added] = m_names.try_emplace(name.ToStdString(), SlotRef{0, 0});
    SlotRef& ref = it->second;
    try {
      if (IsLive(ref)) {
        Slot& slot = SlotAt(ref.index);
        if (slot.object != obj) Replace(ref, obj);
        SlotAt(ref.index).tick = NextStamp(m_next_tick);
        return;
      }
      ref = AddObject(obj);
    } catch (...) {
      if (added) m_names.erase(it);
      throw;
    }
  }

  UInt64 GetCapacity() const noexcept { return m_capacity; }
  // Sum of the sizes counted for the cached objects.
  UInt64 GetTotal() const noexcept { return m_total; }
  // Number of cached objects.
  UInt32 GetObjectCount() const noexcept { return static_cast<UInt32>(m_objects.size()); }
  // Number of name entries, stale ones included.
  UInt32 GetNameCount() const noexcept { return static_cast<UInt32>(m_names.size()); }

 private:
  struct Slot {
    UInt32 tick = 0;        // stamp of the last use; 0 when free
    UInt32 generation = 0;  // stamp of the occupant; 0 when free
    UInt32 size = 0;        // bytes counted in the total for the occupant
    Pointer object;
  };
  struct SlotRef {
    UInt32 index;
    UInt32 generation;
  };

  // A counter's next stamp; stamps are never 0.
  static UInt32 NextStamp(UInt32& counter) noexcept {
    const UInt32 stamp = counter != 0 ? counter : 1;
    counter = stamp + 1;
    return stamp;
  }

  Slot& SlotAt(UInt32 i) noexcept { return m_slots.Data()[i]; }

  bool IsLive(const SlotRef& ref) noexcept {
    return ref.generation != 0 && ref.index < m_slots.Size() &&
           SlotAt(ref.index).generation == ref.generation;
  }

  // Puts another object into the live slot of `ref`; names that still refer
  // to the slot's old occupant go stale.
  void Replace(SlotRef& ref, const Pointer& obj) {
    auto cached = m_objects.find(obj.get());
    if (cached != m_objects.end()) {
      // Already cached in another slot: the name moves there, and the old
      // occupant stays for its other names. (Two slots holding one object
      // would count it twice and lose track of one of them.)
      ref = cached->second;
      return;
    }
    const UInt32 size = SizeOf()(*obj);
    auto added = m_objects.emplace(obj.get(), SlotRef{ref.index, 0}).first;
    Slot& slot = SlotAt(ref.index);
    m_objects.erase(slot.object.get());
    const UInt32 generation = NextStamp(m_next_generation);
    ref.generation = generation;
    added->second.generation = generation;
    slot.generation = generation;
    m_total = m_total - slot.size + size;
    slot.size = size;
    slot.object = obj;
  }

  SlotRef AddObject(const Pointer& obj) {
    auto found = m_objects.find(obj.get());
    if (found != m_objects.end()) {
      SlotAt(found->second.index).tick = NextStamp(m_next_tick);
      return found->second;
    }
    const UInt32 size = SizeOf()(*obj);
    // Reserve first, so that nothing below fails halfway: one more slot, and
    // room on the free stack for every slot.
    if (m_free.Size() == 0) {
      m_slots.EnsureCapacity(m_slots.Size() + 1);
      m_free.EnsureCapacity(m_slots.Size() + 1);
    }
    auto entry = m_objects.emplace(obj.get(), SlotRef{0, 0}).first;
    try {
      MakeRoom(size);
    } catch (...) {
      m_objects.erase(entry);
      throw;
    }
    const UInt32 generation = NextStamp(m_next_generation);
    UInt32 index;
    if (m_free.Size() != 0) {
      index = m_free.Data()[m_free.Size() - 1];
      m_free.PopBack();
    } else {
      index = m_slots.Size();
      m_slots.EmplaceBack();
    }
    Slot& slot = SlotAt(index);
    slot.generation = generation;
    slot.size = size;
    slot.object = obj;
    slot.tick = NextStamp(m_next_tick);
    m_total += size;
    entry->second = SlotRef{index, generation};
    return entry->second;
  }

  // Evicts least recently used objects until `n` more bytes fit the budget.
  void MakeRoom(UInt32 n) {
    if (n + m_total < m_capacity || m_objects.empty()) return;
    const UInt32 slot_count = m_slots.Size();
    if (m_capacity <= n) {
      for (UInt32 i = 0; i < slot_count; ++i)
        if (SlotAt(i).generation != 0) ReleaseSlot(i);
      return;
    }
    struct Aged {
      UInt32 age;  // ticks since the last use; survives the counter wrapping
      UInt32 index;
    };
    std::vector<Aged> heap;
    heap.reserve(m_objects.size());
    for (UInt32 i = 0; i < slot_count; ++i) {
      const Slot& s = SlotAt(i);
      if (s.generation != 0) heap.push_back({m_next_tick - s.tick, i});
    }
    auto younger = [](const Aged& a, const Aged& b) { return a.age < b.age; };
    std::make_heap(heap.begin(), heap.end(), younger);
    while (n + m_total > m_capacity && !heap.empty()) {
      std::pop_heap(heap.begin(), heap.end(), younger);
      ReleaseSlot(heap.back().index);
      heap.pop_back();
    }
  }

  void ReleaseSlot(UInt32 i) noexcept {
    Slot& slot = SlotAt(i);
    if (slot.object) {
      m_total -= slot.size;
      m_objects.erase(slot.object.get());
      slot.object.reset();
    }
    slot.tick = 0;
    slot.generation = 0;
    slot.size = 0;
    m_free.PushBack(i);  // capacity reserved when the slot was made
  }

  UInt32 m_next_tick = 0;
  UInt32 m_next_generation = 0;
  StackBackedStorage<Slot, 16> m_slots;
  StackBackedStorage<UInt32, 16> m_free;
  std::map<std::string, SlotRef, std::less<>> m_names;
  std::map<const T*, SlotRef> m_objects;
  UInt64 m_capacity;
  UInt64 m_total = 0;
};

}  // namespace zel
