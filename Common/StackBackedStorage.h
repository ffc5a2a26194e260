// Storage of N items inline that moves to one heap block when it outgrows
// them, and never moves back until it is freed or destroyed.
#pragma once

#include "Common/AlignedBufferStorage.h"

namespace zel {

template <typename T, UInt32 N, typename tItemMover = ItemMover<T>>
class StackBackedStorage
    : public storage_detail::ItemOps<StackBackedStorage<T, N, tItemMover>, T> {
  friend class storage_detail::ItemOps<StackBackedStorage<T, N, tItemMover>, T>;
  static_assert(N > 0, "use AlignedBufferStorage for heap-only storage");
  static_assert(alignof(T) <= AlignedBuffer::kAlignment, "over-aligned items");

 public:
  static constexpr UInt32 kInlineItems = N;
  static constexpr UInt32 kInlineBytes = N * tItemMover::kItemBytes;

  StackBackedStorage() noexcept { std::memset(m_inline, 0, sizeof(m_inline)); }
  StackBackedStorage(const StackBackedStorage&) = delete;
  StackBackedStorage& operator=(const StackBackedStorage&) = delete;
  StackBackedStorage(StackBackedStorage&& other) noexcept : StackBackedStorage() { Take(other); }
  StackBackedStorage& operator=(StackBackedStorage&& other) noexcept {
    if (this != &other) {
      Free();
      Take(other);
    }
    return *this;
  }
  ~StackBackedStorage() { Free(); }

  T* Data() noexcept {
    return m_heap.Size() != 0 ? reinterpret_cast<T*>(m_heap.Data()) : reinterpret_cast<T*>(m_inline);
  }
  const T* Data() const noexcept {
    return m_heap.Size() != 0 ? reinterpret_cast<const T*>(m_heap.Data())
                              : reinterpret_cast<const T*>(m_inline);
  }
  UInt32 Size() const noexcept { return m_count; }
  UInt32 CapacityBytes() const noexcept { return m_heap.Size() != 0 ? m_heap.Size() : kInlineBytes; }
  UInt32 Capacity() const noexcept { return CapacityBytes() / tItemMover::kItemBytes; }
  bool UsesHeap() const noexcept { return m_heap.Size() != 0; }

  // Moves to a heap block of at least new_size bytes, keeping the first
  // old_size bytes' worth of items. The block doubles the current capacity
  // (twice the inline area the first time), capped at kMaxBufferBytes.
  // On failure nothing changes.
  void GrowHeapArray(UInt32 old_size, UInt32 new_size) {
    if (new_size > kMaxBufferBytes) {
      throw Common::BadAllocException("new_size is over the maximum capacity of AlignedBuffer.", 132,
                                      "Common/StackBackedStorage",
                                      "GrowHeapArray(UInt32 old_size, UInt32 new_size)",
                                      "Bad Allocation", Common::Exception::Code(0));
    }
    UInt64 capacity = m_heap.Size() == 0 ? UInt64{2} * kInlineBytes : UInt64{2} * m_heap.Size();
    if (capacity >= kMaxBufferBytes) capacity = kMaxBufferBytes;
    if (capacity < new_size) capacity = new_size;
    AlignedBuffer fresh;
    fresh.Allocate(static_cast<UInt32>(capacity));
    T* from = Data();
    if constexpr (tItemMover::kPlain) {
      const UInt32 bytes = old_size < CapacityBytes() ? old_size : CapacityBytes();
      if (bytes != 0) std::memcpy(fresh.Data(), static_cast<const void*>(from), bytes);
    } else {
      UInt32 keep = old_size / tItemMover::kItemBytes;
      if (keep > m_count) keep = m_count;
      storage_detail::DestroyRange(from, keep, m_count);
      tItemMover::Move(reinterpret_cast<T*>(fresh.Data()), from, keep);
      m_count = keep;
    }
    m_heap.Swap(fresh);
  }

  // Makes room for `items` items.
  void EnsureCapacity(UInt32 items) {
    const UInt64 bytes = UInt64{items} * tItemMover::kItemBytes;
    if (bytes > CapacityBytes()) {
      GrowHeapArray(m_count * tItemMover::kItemBytes,
                    bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<UInt32>(bytes));
    }
  }

  // Zeroes every byte of the current backing (plain items only).
  void ZeroBacking() noexcept {
    static_assert(std::is_trivially_copyable_v<T>, "only for plain items");
    std::memset(static_cast<void*>(Data()), 0, CapacityBytes());
  }

  // Zeroes the bytes of the current backing from byte `from` to its end
  // (plain items only); the item count does not change.
  void ClearFrom(UInt32 from) noexcept {
    static_assert(std::is_trivially_copyable_v<T>, "only for plain items");
    const UInt32 cap = CapacityBytes();
    if (from < cap) std::memset(reinterpret_cast<unsigned char*>(Data()) + from, 0, cap - from);
  }

  // Destroys the items, last first, and releases the heap block; the
  // storage is inline again afterwards.
  void Free() noexcept {
    storage_detail::DestroyRange(Data(), 0, m_count);
    m_count = 0;
    m_heap.Free();
    std::memset(m_inline, 0, sizeof(m_inline));
  }

 private:
  // Takes the items of an emptied-out `other` (this storage is empty).
  void Take(StackBackedStorage& other) noexcept {
    if (other.m_heap.Size() != 0) {
      m_heap.Swap(other.m_heap);
    } else {
      tItemMover::Move(reinterpret_cast<T*>(m_inline), reinterpret_cast<T*>(other.m_inline),
                       other.m_count);
      std::memset(other.m_inline, 0, sizeof(other.m_inline));
    }
    m_count = other.m_count;
    other.m_count = 0;
  }

  alignas(T) unsigned char m_inline[kInlineBytes];
  AlignedBuffer m_heap;
  UInt32 m_count = 0;
};

}  // namespace zel
