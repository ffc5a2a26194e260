/*
 * Allocates and releases the aligned block of an AlignedBuffer and sizes such a buffer for a
 * raster. The block comes from malloc with spare room, and the distance from malloc's address to
 * the aligned one stays in m_align_offset, so that Free can hand malloc's own pointer back.
 * AttachAlignedStorage calls Allocate only when the buffer is too small.
 */
#include "Common/AlignedBuffer.h"

#include <cstdint>
#include <cstdlib>

#include "Common/Exception.h"

namespace zel {

void AlignedBuffer::Allocate(UInt32 num_bytes) {
  Free();
  if (num_bytes == 0) return;
  // Reject oversized requests before any arithmetic, and compute the block
  // size in 64 bits so that sizes near 2^32 cannot wrap to a tiny block.
  if (num_bytes > kMaxBufferBytes) {
    throw Common::BadAllocException("num_bytes is over the maximum capacity of AlignedBuffer.",
                                    __LINE__, __FILE__, __func__, "Bad Allocation",
                                    Common::Exception::Code(0));
  }
  // For 20 bytes this asks for 32 + 16 = 48: the size rounded up to a multiple of 16, plus room to
  // move the start forward by up to 15 bytes.
  const UInt64 request = ((UInt64{num_bytes} + 15u) & ~UInt64{15}) + kAlignment;
  void* raw = std::malloc(static_cast<size_t>(request));
  void* allocated_array = raw;
  if (allocated_array == nullptr) {
    throw Common::BadAllocException("allocated_array == 0", 223, "Common/AlignedBuffer",
                                    "Allocate(UInt32 num_bytes)", "Bad Allocation",
                                    Common::Exception::Code(0));
  }
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(raw);
  // An address ending in hex 8 moves forward by 8; a multiple of 16 stays where it is and gives
  // offset 0.
  const std::uintptr_t aligned = (address + (kAlignment - 1)) & ~std::uintptr_t{kAlignment - 1};
  m_align_offset = static_cast<Int32>(aligned - address);
  m_data = static_cast<Byte*>(raw) + m_align_offset;
  m_size = num_bytes;
}

void AlignedBuffer::Free() noexcept {
  if (m_data == nullptr) return;
  std::free(m_data - m_align_offset);
  m_data = nullptr;
  m_size = 0;
  m_align_offset = 0;
}

void AttachAlignedStorage(AlignedRasterStorage& raster, AlignedBuffer* buffer) {
  if (buffer == nullptr) return;
  // rows x stride checked against the cap before multiplying: a wrapped
  // product would under-allocate the pixel store.
  const bool too_big = raster.stride != 0 && raster.rows > kMaxBufferBytes / raster.stride;
  const UInt64 needed = too_big ? 0 : UInt64{raster.rows} * raster.stride;
  if (too_big || needed > kMaxBufferBytes) {
    throw Common::BadAllocException("rows * stride is over the maximum capacity of AlignedBuffer.",
                                    __LINE__, __FILE__, __func__, "Bad Allocation",
                                    Common::Exception::Code(0));
  }
  const UInt32 bytes = static_cast<UInt32>(needed);
  if (buffer->Size() < bytes) buffer->Allocate(bytes);
  // The raster only borrows this pointer: a later Allocate or Free on the buffer leaves it
  // dangling.
  raster.pixels = buffer->Data();
}

}  // namespace zel
