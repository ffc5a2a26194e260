// Slabs, the large blocks that slab allocators carve small objects from, and
// the pool that keeps released slabs of one size for reuse.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {

// Header at the start of every slab; the allocations follow it back to back.
struct alignas(8) Slab {
  Slab* next;  // the next (older) slab of the same chain, or null
  UInt32 size;  // bytes of the whole block, header included
  UInt32 used;  // offset of the first free byte from the block start

  static constexpr UInt32 SlabSize() noexcept { return 16; }

  Byte* Start() noexcept { return reinterpret_cast<Byte*>(this); }
  UInt32 Room() const noexcept { return size - used; }
};
static_assert(sizeof(Slab) == Slab::SlabSize(), "the slab header takes 16 bytes");

// Keeps free slabs of one size. Belongs to one owner; not thread-safe.
class SlabPool {
 public:
  // Throws Common::Exception when slab_size is not above the header size.
  explicit SlabPool(UInt32 slab_size);
  SlabPool(const SlabPool&) = delete;
  SlabPool& operator=(const SlabPool&) = delete;
  // Frees every slab on the free list.
  ~SlabPool();

  UInt32 GetSlabSize() const noexcept { return m_slab_size; }

  // A free slab chained in front of `next` that has room for `n` bytes, or
  // null when none is kept or the pool's slabs are too small.
  Slab* GetSlab(Slab* next, UInt32 n) noexcept;

  // Takes a slab back: one of the pool's size is emptied and kept, any other
  // is freed. Null is ignored.
  void ReturnSlab(Slab* slab) noexcept;

  // Number of slabs on the free list (walks the list).
  UInt32 CountFreeSlabs() const noexcept;
  const Slab* FirstFreeSlab() const noexcept { return m_free; }

 private:
  Slab* m_free = nullptr;
  UInt32 m_slab_size;
};

}  // namespace zel
