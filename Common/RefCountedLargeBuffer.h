// A reference-counted byte buffer with a 64-bit length whose payload shares
// the heap block of its header: one aligned allocation, the payload 32 bytes in.
#pragma once

#include "Common/RefCountedObject.h"

namespace zel {

class RefCountedLargeBuffer final : public RefCountedObject {
 public:
  static constexpr UInt32 kPayloadOffset = 32;

  // A buffer of `length` uninitialised bytes holding its first reference, or
  // a null handle when memory runs out or the block size does not fit in the
  // address space.
  static RefCountedPtr<RefCountedLargeBuffer> Create(UInt64 length) noexcept;

  Byte* Data() noexcept { return reinterpret_cast<Byte*>(this) + kPayloadOffset; }
  const Byte* Data() const noexcept {
    return reinterpret_cast<const Byte*>(this) + kPayloadOffset;
  }

  const char* RefCountedClassName() const noexcept override;

  // The block comes from posix_memalign: give it back with free.
  static void operator delete(void* block) noexcept;

  // Payload size in bytes.
  UInt64 length;

 private:
  explicit RefCountedLargeBuffer(UInt64 len) noexcept : length(len) {}
};

}  // namespace zel
