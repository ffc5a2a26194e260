#include "Common/RefCountedBuffer.h"

#include <cstdlib>
#include <new>

namespace zel {

static_assert(sizeof(RefCountedBuffer) <= RefCountedBuffer::kPayloadOffset,
              "the header must fit before the payload");

RefCountedPtr<RefCountedBuffer> RefCountedBuffer::Create(UInt32 length) noexcept {
  if (length > 0xFFFFFFFFu - kPayloadOffset) return {};
  void* block = nullptr;
  if (posix_memalign(&block, 16, static_cast<std::size_t>(length) + kPayloadOffset) != 0 ||
      !block)
    return {};
  return RefCountedPtr<RefCountedBuffer>(::new (block) RefCountedBuffer(length));
}

const char* RefCountedBuffer::RefCountedClassName() const noexcept { return "RefCountedBuffer"; }

void RefCountedBuffer::operator delete(void* block) noexcept { std::free(block); }

}  // namespace zel
