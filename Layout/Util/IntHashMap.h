// An open-addressing map of 32-bit keys to 32-bit values over a power-of-two
// table; key -1 marks an empty slot (and is never stored). Collisions probe
// triangular steps: home + n(n+1)/2 for n = 1, 2, 3 ...
#pragma once

#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace Layout {

class IntHashMap {
 public:
  static constexpr Int32 kEmptyKey = -1;
  struct Slot {
    Int32 key = kEmptyKey;
    Int32 value = 0;
  };

  explicit IntHashMap(UInt32 capacity = 16);

  // Inserts or overwrites; grows first when the count reached half the
  // capacity minus one. A key of -1 is ignored.
  void Insert(Int32 key, Int32 value);
  // The value of a key, or null.
  const Int32* Find(Int32 key) const noexcept;
  bool Contains(Int32 key) const noexcept { return Find(key) != nullptr; }
  // Every slot empty (key -1, value 0); the capacity stays.
  void Clear() noexcept;

  UInt32 Count() const noexcept { return m_count; }
  UInt32 Capacity() const noexcept { return static_cast<UInt32>(m_slots.size()); }
  const std::vector<Slot>& Slots() const noexcept { return m_slots; }
  // The keys in slot order.
  std::vector<Int32> Keys() const;

 private:
  UInt32 SlotFor(Int32 key) const noexcept;
  void Grow();

  std::vector<Slot> m_slots;
  UInt32 m_count = 0;
};

}  // namespace Layout
}  // namespace zel
