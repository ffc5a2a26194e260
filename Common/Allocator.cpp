/*
 * Implements allocators over the C heap and a string copy that can draw on either kind. The base
 * class routes tracked calls to the plain ones, dropping tag and number, and builds Realloc from
 * Allocate, a copy and Free. Mallocator overrides these to report to the tracking hooks and to use
 * realloc directly. AlignedAllocator keeps the base Realloc, so a resized block is aligned like a
 * new one.
 */
#include "Common/Allocator.h"

#include <cstdlib>
#include <cstring>

#include "Common/Exception.h"

namespace zel {

BasicAllocator::~BasicAllocator() = default;

void* BasicAllocator::TrackedAllocate(size_t size, std::uintptr_t, UInt32) {
  return Allocate(size);
}

void BasicAllocator::TrackedFree(void* p, std::uintptr_t, UInt32) { Free(p); }

void* BasicAllocator::TrackedRealloc(void* p, size_t old_size, size_t new_size, std::uintptr_t,
                                     UInt32) {
  return Realloc(p, old_size, new_size);
}

void* BasicAllocator::Realloc(void* p, size_t old_size, size_t new_size) {
  void* q = Allocate(new_size);
  // Without a new block the old one is kept, as realloc does.
  if (q == nullptr && new_size != 0) return nullptr;
  // The smaller size bounds the copy: going from 8 to 32 bytes or from 32 to 8 copies 8 either
  // way.
  const size_t keep = old_size < new_size ? old_size : new_size;
  if (keep != 0 && p != nullptr && q != nullptr) std::memcpy(q, p, keep);
  Free(p);
  return q;
}

template <UInt32 kAlign>
void* AlignedAllocator<kAlign>::Allocate(size_t size) {
  void* p = nullptr;
  // posix_memalign reports failure through its return value, so that is tested rather than p.
  if (posix_memalign(&p, kAlign, size) != 0) return nullptr;
  return p;
}

template <UInt32 kAlign>
void AlignedAllocator<kAlign>::Free(void* p) {
  std::free(p);
}

// The member bodies are visible only here, so another alignment needs its own instantiation next
// to this one.
template class AlignedAllocator<16u>;

void* Mallocator::Allocate(size_t size) { return std::malloc(size); }

void Mallocator::Free(void* p) { std::free(p); }

void* Mallocator::Realloc(void* p, size_t, size_t new_size) { return std::realloc(p, new_size); }

void* Mallocator::TrackedAllocate(size_t size, std::uintptr_t tag, UInt32 number) {
  void* p = Allocate(size);
  OnTrackedAllocation(p, size, tag, number);
  return p;
}

void Mallocator::TrackedFree(void* p, std::uintptr_t tag, UInt32 number) {
  // Reported while p is still allocated, before the heap can give the same address to another
  // caller.
  OnTrackedRelease(p, tag, number);
  Free(p);
}

void* Mallocator::TrackedRealloc(void* p, size_t old_size, size_t new_size, std::uintptr_t tag,
                                 UInt32 number) {
  void* q = Realloc(p, old_size, new_size);
  // A failed realloc keeps the old block, which then stays tracked.
  if (q == nullptr && new_size != 0) return nullptr;
  OnTrackedRelease(p, tag, number);
  OnTrackedAllocation(q, new_size, tag, number);
  return q;
}

Mallocator& Mallocator::GetInstance() {
  static Mallocator instance;
  return instance;
}

StringRef StrDup(BasicAllocator& allocator, StringRef text) {
  const UInt32 n = text.size();
  if (n == 0) return StringRef();
  char* m = static_cast<char*>(allocator.Allocate(static_cast<size_t>(n) + 1));
  ZEL_VERIFY_T(Common::BadAllocException, m != nullptr, "Bad Allocation");
  std::memcpy(m, text.Data(), n);
  m[n] = '\0';
  return StringRef(m, n);
}

void OnTrackedAllocation(void*, size_t, std::uintptr_t, UInt32) noexcept {}
void OnTrackedRelease(void*, std::uintptr_t, UInt32) noexcept {}

}  // namespace zel
