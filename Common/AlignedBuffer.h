// A heap block whose first usable byte is 16-byte aligned.
//
// The buffer owns its block. It is not copyable; growth code exchanges
// blocks between buffers with Swap.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {

class AlignedBuffer {
 public:
  static constexpr UInt32 kAlignment = 16;

  AlignedBuffer() noexcept = default;
  AlignedBuffer(const AlignedBuffer&) = delete;
  AlignedBuffer& operator=(const AlignedBuffer&) = delete;
  AlignedBuffer(AlignedBuffer&& other) noexcept { Swap(other); }
  AlignedBuffer& operator=(AlignedBuffer&& other) noexcept {
    if (this != &other) {
      Free();
      Swap(other);
    }
    return *this;
  }
  ~AlignedBuffer() { Free(); }

  // Releases any block, then allocates num_bytes (none for 0). The old
  // contents are discarded. Throws Common::BadAllocException when the
  // system has no memory or num_bytes exceeds kMaxBufferBytes; the buffer
  // is empty afterwards.
  void Allocate(UInt32 num_bytes);
  // Releases the block; nothing happens on an empty buffer.
  void Free() noexcept;
  void Swap(AlignedBuffer& other) noexcept {
    Byte* d = m_data;
    m_data = other.m_data;
    other.m_data = d;
    UInt32 s = m_size;
    m_size = other.m_size;
    other.m_size = s;
    Int32 o = m_align_offset;
    m_align_offset = other.m_align_offset;
    other.m_align_offset = o;
  }

  Byte* Data() noexcept { return m_data; }
  const Byte* Data() const noexcept { return m_data; }
  // The usable size in bytes; 0 when no block is held.
  UInt32 Size() const noexcept { return m_size; }
  bool empty() const noexcept { return m_size == 0; }

 private:
  Byte* m_data = nullptr;
  UInt32 m_size = 0;
  Int32 m_align_offset = 0;
};

// What a raster needs to keep its pixels in a caller's AlignedBuffer.
struct AlignedRasterStorage {
  UInt32 rows = 0;
  UInt64 stride = 0;  // bytes per row
  Byte* pixels = nullptr;
};

// Lets `raster` use `buffer` as its pixel store, enlarging the buffer to
// rows x stride bytes when it is smaller (old contents discarded). A null
// buffer leaves the raster alone. Throws Common::BadAllocException when the
// product exceeds kMaxBufferBytes.
void AttachAlignedStorage(AlignedRasterStorage& raster, AlignedBuffer* buffer);

}  // namespace zel
