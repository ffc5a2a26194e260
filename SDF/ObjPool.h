// Blocks for the object model's small nodes: objects, dictionary entries.
//
// Documents make and drop objects by the hundred thousand (a page's
// annotations loaded and unloaded, scratch documents of generated
// appearances built and torn down), and the C heap's bookkeeping for each
// of those small blocks shows in the profile. Freed blocks of up to
// kLargestPooled bytes are kept per thread on a free list of their size
// class and handed out again; larger blocks, and blocks beyond the thread's
// cap, go straight to the C heap. A block may be freed on another thread
// than the one that took it: it then joins that thread's lists. A thread's
// kept blocks go back to the heap when it ends.
//
// Builds with AddressSanitizer take every block from the heap, so a use
// after free is still caught at the stale pointer.
#pragma once

#include <cstddef>
#include <new>

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {

// The free lists of one thread (or of one test): size classes of 16 bytes
// up to kLargestPooled. Not thread-safe; the entry points below use one per
// thread.
class NodeCache {
 public:
  static constexpr std::size_t kGranule = 16;
  static constexpr std::size_t kLargestPooled = 128;
  static constexpr std::size_t kClasses = kLargestPooled / kGranule;
  // Bytes of blocks kept at most, all classes together (set in ObjPool.cpp).
  static const std::size_t kMaxKeptBytes;

  NodeCache() noexcept = default;
  NodeCache(const NodeCache&) = delete;
  NodeCache& operator=(const NodeCache&) = delete;
  ~NodeCache() { ReleaseAll(); }

  // A block of at least `size` bytes (16-byte aligned); throws
  // std::bad_alloc as operator new does.
  void* Take(std::size_t size);
  // Gives back a block that Take returned for the same `size`.
  void Give(void* block, std::size_t size) noexcept;
  // Hands every kept block back to the heap.
  void ReleaseAll() noexcept;
  // Blocks kept in the class that serves `size`; 0 for unpooled sizes.
  UInt32 Kept(std::size_t size) const noexcept;

  // The class of a size, kClasses for one that is not pooled.
  static constexpr std::size_t ClassOf(std::size_t size) noexcept {
    return size == 0 ? 0 : size > kLargestPooled ? kClasses : (size - 1) / kGranule;
  }

 private:
  struct FreeBlock {
    FreeBlock* next;
  };
  FreeBlock* m_head[kClasses] = {};
  UInt32 m_count[kClasses] = {};
  std::size_t m_kept_bytes = 0;
};

// The calling thread's blocks.
void* AllocateNode(std::size_t size);
void FreeNode(void* block, std::size_t size) noexcept;

// A standard allocator over the same blocks, for node-based containers
// and short vectors (requests above kLargestPooled bytes go to the heap).
template <class T>
struct NodeAllocator {
  using value_type = T;
  NodeAllocator() noexcept = default;
  template <class U>
  NodeAllocator(const NodeAllocator<U>&) noexcept {}  // NOLINT(google-explicit-constructor)
  T* allocate(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes <= NodeCache::kLargestPooled) return static_cast<T*>(AllocateNode(bytes));
    return static_cast<T*>(::operator new(bytes));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    const std::size_t bytes = n * sizeof(T);
    if (bytes <= NodeCache::kLargestPooled) FreeNode(p, bytes);
    else ::operator delete(p);
  }
  template <class U>
  bool operator==(const NodeAllocator<U>&) const noexcept {
    return true;
  }
  template <class U>
  bool operator!=(const NodeAllocator<U>&) const noexcept {
    return false;
  }
};

}  // namespace SDF
}  // namespace zel
