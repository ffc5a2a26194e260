// A slab allocator for objects of one type, which runs their destructors
// when the slabs are given back.
//
// Every block holds one T made by New, so a slab is a run of objects kStride
// apart from its header up to its first free byte; the destructors run from
// the newest object down. Raw Allocate calls of other sizes would break that
// layout.
#pragma once

#include <new>
#include <type_traits>
#include <utility>

#include "Common/SlabAllocator.h"

namespace zel {

template <typename T>
class SpecificSlabAllocator : public SlabAllocator {
  static_assert(alignof(T) <= 8, "slab blocks are 8-byte aligned");

 public:
  // Distance between neighbouring objects in a slab.
  static constexpr UInt32 kStride = static_cast<UInt32>((sizeof(T) + 7) & ~size_t{7});

  explicit SpecificSlabAllocator(UInt32 slab_size = kDefaultSlabSize) noexcept
      : SlabAllocator(slab_size) {
    SetReleaseHook(&DestroyObjects);
  }
  explicit SpecificSlabAllocator(SlabPool& pool) noexcept : SlabAllocator(pool) {
    SetReleaseHook(&DestroyObjects);
  }
  // The objects must be gone before the pool (or the heap) gets the slabs.
  ~SpecificSlabAllocator() override { Clear(); }

  // Constructs a T in a new block; null when the heap is exhausted. When the
  // constructor throws, the block is taken back and the exception passes on.
  template <typename... Args>
  T* New(Args&&... args) {
    void* p = Allocate(sizeof(T));
    if (p == nullptr) return nullptr;
    try {
      return ::new (p) T(std::forward<Args>(args)...);
    } catch (...) {
      UndoLastAllocation(sizeof(T));
      throw;
    }
  }

 private:
  static void DestroyObjects(Slab* slab) {
    if constexpr (!std::is_trivially_destructible_v<T>) {
      UInt32 offset = slab->used;
      while (offset >= Slab::SlabSize() + kStride) {
        offset -= kStride;
        reinterpret_cast<T*>(slab->Start() + offset)->~T();
      }
    }
  }
};

}  // namespace zel
