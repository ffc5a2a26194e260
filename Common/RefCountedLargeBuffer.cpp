#include "Common/RefCountedLargeBuffer.h"

#include <cstdlib>
#include <limits>
#include <new>

namespace zel {

static_assert(sizeof(RefCountedLargeBuffer) <= RefCountedLargeBuffer::kPayloadOffset,
              "the header must fit before the payload");

RefCountedPtr<RefCountedLargeBuffer> RefCountedLargeBuffer::Create(UInt64 length) noexcept {
  // On a 32-bit build size_t is narrower than the length: refuse what would wrap.
  if (length > std::numeric_limits<std::size_t>::max() - kPayloadOffset) return {};
  void* block = nullptr;
  if (posix_memalign(&block, 16, static_cast<std::size_t>(length) + kPayloadOffset) != 0 ||
      !block)
    return {};
  return RefCountedPtr<RefCountedLargeBuffer>(::new (block) RefCountedLargeBuffer(length));
}

const char* RefCountedLargeBuffer::RefCountedClassName() const noexcept {
  return "RefCountedLargeBuffer";
}

void RefCountedLargeBuffer::operator delete(void* block) noexcept { std::free(block); }

}  // namespace zel
