// Heap-only storage of items in one 16-byte aligned block, and the item
// mover that both storages use to carry items into a new block.
#pragma once

#include <cstring>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

#include "Common/AlignedBuffer.h"
#include "Common/Exception.h"

namespace zel {

// Thrown when a heap-only storage would need more than kMaxBufferBytes.
ZEL_DECLARE_EXCEPTION(StorageCapacityException, "StorageCapacityException");

// How items of T move to a new block: plain items as bytes; items that own
// memory one by one (constructed at the destination from the source, which
// is then destroyed). Specialise to change either.
template <typename T>
struct ItemMover {
  static constexpr UInt32 kItemBytes = static_cast<UInt32>(sizeof(T));
  static constexpr bool kPlain = std::is_trivially_copyable_v<T>;

  // Moves `count` items from `src` into the uninitialised `dst`; the source
  // items are left destroyed.
  static void Move(T* dst, T* src, UInt32 count) noexcept {
    if constexpr (kPlain) {
      if (count != 0) std::memcpy(static_cast<void*>(dst), src, size_t{count} * sizeof(T));
    } else {
      static_assert(std::is_nothrow_move_constructible_v<T>, "items must move without throwing");
      for (UInt32 i = 0; i < count; ++i) {
        ::new (static_cast<void*>(dst + i)) T(std::move(src[i]));
        src[i].~T();
      }
    }
  }
};

namespace storage_detail {

// Destroys items [from, to) of `items`, last first.
template <typename T>
void DestroyRange(T* items, UInt32 from, UInt32 to) noexcept {
  if constexpr (!std::is_trivially_destructible_v<T>) {
    while (to > from) items[--to].~T();
  }
}

// True when `p` points at one of the `count` items starting at `items`.
template <typename T>
bool PointsInto(const T* p, const T* items, UInt32 count) noexcept {
  return items != nullptr && std::less_equal<const T*>()(items, p) &&
         std::less<const T*>()(p, items + count);
}

// The item operations both storages share. `Derived` provides Data(),
// Capacity(), EnsureCapacity() and the item count m_count.
template <typename Derived, typename T>
class ItemOps {
 public:
  void PushBack(const T& item) { EmplaceBack(item); }
  void PushBack(T&& item) { EmplaceBack(std::move(item)); }

  template <typename... Args>
  T& EmplaceBack(Args&&... args) {
    Derived& self = static_cast<Derived&>(*this);
    if (self.m_count >= self.Capacity()) {
      // The arguments may refer to an item of this storage: build the new
      // item before the items move.
      T item(std::forward<Args>(args)...);
      self.EnsureCapacity(self.m_count + 1);
      T* slot = ::new (static_cast<void*>(self.Data() + self.m_count)) T(std::move(item));
      ++self.m_count;
      return *slot;
    }
    T* slot = ::new (static_cast<void*>(self.Data() + self.m_count)) T(std::forward<Args>(args)...);
    ++self.m_count;
    return *slot;
  }

  void PopBack() noexcept {
    Derived& self = static_cast<Derived&>(*this);
    if (self.m_count == 0) return;
    --self.m_count;
    DestroyRange(self.Data(), self.m_count, self.m_count + 1);
  }

  // Grows with zeroed (plain) or default-constructed items, or shrinks.
  // Shrinking plain items only lowers the count.
  void Resize(UInt32 new_count) {
    Derived& self = static_cast<Derived&>(*this);
    if (new_count > self.m_count) {
      self.EnsureCapacity(new_count);
      if constexpr (std::is_trivially_copyable_v<T>) {
        std::memset(static_cast<void*>(self.Data() + self.m_count), 0,
                    size_t{new_count - self.m_count} * sizeof(T));
      } else {
        for (UInt32 i = self.m_count; i < new_count; ++i) ::new (static_cast<void*>(self.Data() + i)) T();
      }
    } else {
      DestroyRange(self.Data(), new_count, self.m_count);
    }
    self.m_count = new_count;
  }

  // Sets the count of plain items without touching the bytes; the count
  // must not exceed the capacity.
  void SetCount(UInt32 count) noexcept {
    static_assert(std::is_trivially_copyable_v<T>, "only for plain items");
    static_cast<Derived&>(*this).m_count = count;
  }

  // Destroys the items and keeps the block.
  void Clear() noexcept {
    Derived& self = static_cast<Derived&>(*this);
    DestroyRange(self.Data(), 0, self.m_count);
    self.m_count = 0;
  }
};

}  // namespace storage_detail

template <typename T, typename tItemMover = ItemMover<T>>
class AlignedBufferStorage
    : public storage_detail::ItemOps<AlignedBufferStorage<T, tItemMover>, T> {
  friend class storage_detail::ItemOps<AlignedBufferStorage<T, tItemMover>, T>;

 public:
  static constexpr UInt32 kItemBytes = tItemMover::kItemBytes;
  // The first block holds 128 bytes' worth of items (at least one).
  static constexpr UInt32 kInitialItems = (128u + kItemBytes - 1) / kItemBytes;
  static constexpr UInt32 kMaxItems = kMaxBufferBytes / kItemBytes;
  static_assert(alignof(T) <= AlignedBuffer::kAlignment, "over-aligned items");

  AlignedBufferStorage() noexcept = default;
  AlignedBufferStorage(const AlignedBufferStorage&) = delete;
  AlignedBufferStorage& operator=(const AlignedBufferStorage&) = delete;
  AlignedBufferStorage(AlignedBufferStorage&& other) noexcept {
    m_heap.Swap(other.m_heap);
    std::swap(m_count, other.m_count);
  }
  AlignedBufferStorage& operator=(AlignedBufferStorage&& other) noexcept {
    if (this != &other) {
      DestroyItems();
      m_heap.Swap(other.m_heap);
      std::swap(m_count, other.m_count);
    }
    return *this;
  }
  ~AlignedBufferStorage() { DestroyItems(); }

  T* Data() noexcept { return reinterpret_cast<T*>(m_heap.Data()); }
  const T* Data() const noexcept { return reinterpret_cast<const T*>(m_heap.Data()); }
  UInt32 Size() const noexcept { return m_count; }
  UInt32 Capacity() const noexcept { return m_heap.Size() / kItemBytes; }
  UInt32 CapacityBytes() const noexcept { return m_heap.Size(); }
  bool UsesHeap() const noexcept { return m_heap.Size() != 0; }

  // Moves to a larger block holding at least `needed` items, keeping the
  // first `keep` items (later ones are destroyed). Capacity doubles, from
  // 128 bytes' worth, up to kMaxBufferBytes. On failure nothing changes.
  void GrowHeapArray(UInt32 keep, UInt32 needed) {
    const UInt64 cap = Capacity();
    UInt64 new_cap = cap == 0 ? kInitialItems : 2 * cap;
    if (new_cap < needed) new_cap = needed;
    if (new_cap > kMaxItems) {
      // Doubling past the cap stops at the cap; only a request that cannot
      // fit at all fails.
      if (needed > kMaxItems) {
        throw StorageCapacityException("HaveEnoughBytes(new_cap, tItemMover::kItemBytes)", 71,
                                       "Common/AlignedBufferStorage", "GrowHeapArray",
                                       "required buffer exceeds maximum size",
                                       Common::Exception::Code(0));
      }
      new_cap = kMaxItems;
    }
    AlignedBuffer fresh;
    fresh.Allocate(static_cast<UInt32>(new_cap * kItemBytes));
    if (keep > m_count) keep = m_count;
    storage_detail::DestroyRange(Data(), keep, m_count);
    tItemMover::Move(reinterpret_cast<T*>(fresh.Data()), Data(), keep);
    m_count = keep;
    m_heap.Swap(fresh);
  }

  // Makes room for `items` items.
  void EnsureCapacity(UInt32 items) {
    if (items > Capacity()) GrowHeapArray(m_count, items);
  }

  // Destroys the items, last first, and releases the block.
  void DestroyItems() noexcept {
    while (m_count != 0) {
      --m_count;
      storage_detail::DestroyRange(Data(), m_count, m_count + 1);
    }
    m_heap.Free();
  }
  void Free() noexcept { DestroyItems(); }

 private:
  AlignedBuffer m_heap;
  UInt32 m_count = 0;
};

namespace Common {
using ::zel::StorageCapacityException;
}  // namespace Common

}  // namespace zel
