// Allocator objects handed to containers and serializers.
//
// The two tracking arguments of the tracked operations (a pointer-sized tag
// and a 32-bit number) are passed on to the memory-tracking hooks and mean
// nothing to the allocators themselves.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"

namespace zel {

class BasicAllocator {
 public:
  virtual ~BasicAllocator();
  virtual void* TrackedAllocate(size_t size, std::uintptr_t tag, UInt32 number);
  virtual void TrackedFree(void* p, std::uintptr_t tag, UInt32 number);
  virtual void* TrackedRealloc(void* p, size_t old_size, size_t new_size, std::uintptr_t tag,
                               UInt32 number);
  virtual void* Allocate(size_t size) = 0;
  virtual void Free(void* p) = 0;
  // Allocates new_size bytes, copies what both blocks hold and frees p. When
  // the allocation fails it returns null and p stays valid.
  virtual void* Realloc(void* p, size_t old_size, size_t new_size);
};

// Blocks aligned to kAlign bytes from posix_memalign; null on failure.
template <UInt32 kAlign>
class AlignedAllocator : public BasicAllocator {
  static_assert(kAlign >= sizeof(void*) && (kAlign & (kAlign - 1)) == 0,
                "alignment must be a power of two of at least a pointer");

 public:
  void* Allocate(size_t size) override;
  void Free(void* p) override;
};

extern template class AlignedAllocator<16u>;

// The C heap: malloc, free and realloc.
class Mallocator : public BasicAllocator {
 public:
  void* TrackedAllocate(size_t size, std::uintptr_t tag, UInt32 number) override;
  void TrackedFree(void* p, std::uintptr_t tag, UInt32 number) override;
  void* TrackedRealloc(void* p, size_t old_size, size_t new_size, std::uintptr_t tag,
                       UInt32 number) override;
  void* Allocate(size_t size) override;
  void Free(void* p) override;
  void* Realloc(void* p, size_t old_size, size_t new_size) override;

  // The process-wide instance, created on first use.
  static Mallocator& GetInstance();
};

// Copies text into memory from the allocator, followed by a zero byte that
// the returned view does not count. An empty text allocates nothing and
// gives an empty view; a failed allocation throws BadAllocException.
// Slab allocators keep their names and texts this way.
StringRef StrDup(BasicAllocator& allocator, StringRef text);

// Memory-tracking hooks: called by Mallocator's tracked operations; they do
// nothing in this library.
void OnTrackedAllocation(void* p, size_t size, std::uintptr_t tag, UInt32 number) noexcept;
void OnTrackedRelease(void* p, std::uintptr_t tag, UInt32 number) noexcept;

}  // namespace zel
