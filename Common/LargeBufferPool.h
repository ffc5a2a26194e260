// Lends large scratch buffers out again and again: a request takes the
// available buffer that fits best, buffers grow in whole pages, ReleaseAll
// takes every buffer back with its storage kept.
#pragma once

#include "Common/AlignedBufferStorage.h"
#include "Common/LargeBuffer.h"

namespace zel {

class LargeBufferPool {
 public:
  static constexpr UInt32 kPageBytes = 4096;

  struct Lease {
    Byte* data;
    UInt32 size;  // the requested size
  };

  LargeBufferPool() noexcept = default;
  LargeBufferPool(const LargeBufferPool&) = delete;
  LargeBufferPool& operator=(const LargeBufferPool&) = delete;
  // Releases every buffer's heap block and mapping, last first.
  ~LargeBufferPool();

  // A buffer of at least `size` bytes, now lent out. Throws
  // Common::BadAllocException or StorageCapacityException; the pool's lists
  // stay consistent.
  Lease Acquire(UInt32 size);
  // Makes every lent buffer available again, storage kept.
  void ReleaseAll();
  // Frees the heap blocks of the available buffers.
  void FreeUnusedHeap() noexcept;

  UInt32 BufferCount() const noexcept { return m_buffers.Size(); }
  UInt32 AvailableCount() const noexcept { return m_free.Size(); }
  UInt32 InUseCount() const noexcept { return m_in_use.Size(); }
  const LargeBuffer& GetBuffer(UInt32 index) const noexcept { return m_buffers.Data()[index]; }

 private:
  AlignedBufferStorage<LargeBuffer> m_buffers;
  AlignedBufferStorage<UInt32> m_free;
  AlignedBufferStorage<UInt32> m_in_use;
};

}  // namespace zel
