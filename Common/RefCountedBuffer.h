// A reference-counted byte buffer whose payload shares the heap block of its
// header: one aligned allocation per buffer, the payload 16 bytes in.
#pragma once

#include "Common/RefCountedObject.h"

namespace zel {

class RefCountedBuffer final : public RefCountedObject {
 public:
  static constexpr UInt32 kPayloadOffset = 16;

  // A buffer of `length` uninitialised bytes holding its first reference, or
  // a null handle when memory runs out or the block size would not fit in
  // 32 bits (length above 0xFFFFFFEF).
  static RefCountedPtr<RefCountedBuffer> Create(UInt32 length) noexcept;

  Byte* Data() noexcept { return reinterpret_cast<Byte*>(this) + kPayloadOffset; }
  const Byte* Data() const noexcept {
    return reinterpret_cast<const Byte*>(this) + kPayloadOffset;
  }

  const char* RefCountedClassName() const noexcept override;

  // The block comes from posix_memalign: give it back with free.
  static void operator delete(void* block) noexcept;

  // Payload size in bytes.
  UInt32 length;

 private:
  explicit RefCountedBuffer(UInt32 len) noexcept : length(len) {}
};

}  // namespace zel
