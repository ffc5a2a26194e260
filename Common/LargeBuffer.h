// A scratch byte buffer that may be very large: a 64-byte aligned heap block
// below a heap limit (1 GiB by default), an anonymous shared memory mapping
// at or above it or when the heap refuses the request.
#pragma once

#include <memory>

#include "Common/BasicTypes.h"

namespace zel {

class LargeBuffer {
 public:
  static constexpr UInt32 kDefaultHeapLimit = 0x40000000u;
  static constexpr UInt32 kAlignment = 64;

  LargeBuffer() noexcept;
  // Obtains `length` bytes (none for 0). Throws Common::BadAllocException
  // when neither the heap nor a mapping can hold them.
  LargeBuffer(UInt64 length, UInt32 heap_limit);
  LargeBuffer(LargeBuffer&& other) noexcept;
  LargeBuffer& operator=(LargeBuffer&& other) noexcept;
  LargeBuffer(const LargeBuffer&) = delete;
  LargeBuffer& operator=(const LargeBuffer&) = delete;
  // Releases the heap block and the mapping.
  ~LargeBuffer();

  // Replaces the storage by `length` new bytes; the contents are not kept.
  // A length of 0 does nothing. On failure (Common::BadAllocException, with
  // the requested count in its code, or -1 past 32 bits) the buffer has no
  // storage.
  void Allocate(UInt64 length);
  // Frees the heap block; a mapping stays.
  void FreeHeap() noexcept;
  // Releases both kinds of storage.
  void Release() noexcept;

  // The mapping's length and address when there is a mapping, else the heap
  // block's.
  UInt64 Size() const noexcept;
  Byte* Data() const noexcept;
  bool IsMapped() const noexcept { return m_mapping != nullptr; }
  UInt32 GetHeapLimit() const noexcept { return m_heap_limit; }

  void Swap(LargeBuffer& other) noexcept;

 private:
  struct Mapping;

  Byte* m_data = nullptr;
  UInt32 m_size = 0;
  Int32 m_align_offset = 0;
  std::unique_ptr<Mapping> m_mapping;
  UInt32 m_heap_limit = kDefaultHeapLimit;
};

}  // namespace zel
