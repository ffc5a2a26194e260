// Bump allocation of small objects that live and die together.
//
// Blocks are carved from slabs in order and never freed one by one: Clear or
// destruction gives every slab back at once (to a SlabPool when one is
// given, else to the C heap). Blocks are 8-byte aligned.
#pragma once

#include "Common/Allocator.h"
#include "Common/SlabPool.h"

namespace zel {

class SlabAllocator : public BasicAllocator {
 public:
  // The size every user in the library asks for.
  static constexpr UInt32 kDefaultSlabSize = 4096;
  // Largest request: the block and the slab header must fit in a buffer.
  static constexpr size_t kMaxRequest = kMaxBufferBytes - Slab::SlabSize();

  explicit SlabAllocator(UInt32 slab_size) noexcept : m_slab_size(slab_size) {}
  // Takes and returns slabs through `pool`, which must outlive the allocator.
  explicit SlabAllocator(SlabPool& pool) noexcept
      : m_pool(&pool), m_slab_size(pool.GetSlabSize()) {}
  SlabAllocator(const SlabAllocator&) = delete;
  SlabAllocator& operator=(const SlabAllocator&) = delete;
  ~SlabAllocator() override;

  // A block of `size` bytes rounded up to 8; a request of 0 returns the
  // first free byte. Null when the heap is exhausted (nothing changes).
  // Throws Common::Exception for a request above kMaxRequest.
  void* Allocate(size_t size) override {
    if (size < m_current_room_hint) {
      const UInt32 n = static_cast<UInt32>((size + 7) & ~size_t{7});
      if (m_current->Room() >= n) {
        Byte* p = m_current->Start() + m_current->used;
        m_current->used += n;
        m_current_room_hint = m_current->Room();
        return p;
      }
    }
    return AllocateSlow(size);
  }
  // Blocks are released only together.
  void Free(void*) override {}
  void TrackedFree(void*, std::uintptr_t, UInt32) override {}

  // Gives every slab back, newest first; the allocator stays usable.
  void Clear() noexcept;

  UInt32 GetSlabSize() const noexcept { return m_slab_size; }
  const Slab* CurrentSlab() const noexcept { return m_current; }
  UInt32 CountSlabs() const noexcept;

 protected:
  // Called with each slab just before it is given back.
  using ReleaseHook = void (*)(Slab*);
  void SetReleaseHook(ReleaseHook hook) noexcept { m_release_hook = hook; }
  // Takes back the newest `n` bytes of the current slab (n rounded up to 8),
  // for a block whose construction failed right after its allocation.
  void UndoLastAllocation(size_t n) noexcept;

 private:
  void* AllocateSlow(size_t size);

  SlabPool* m_pool = nullptr;
  Slab* m_current = nullptr;
  UInt32 m_slab_size;
  // Free room of the current slab, 0 without one: a request below it has a
  // current slab to come from.
  UInt32 m_current_room_hint = 0;
  ReleaseHook m_release_hook = nullptr;
};

}  // namespace zel
