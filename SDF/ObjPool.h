// Blocks for the object model's small nodes: objects, dictionary entries.
//
// Documents make and drop objects by the hundred thousand (a page's
// annotations loaded and unloaded, scratch documents of generated
// appearances built and torn down), and the C heap's bookkeeping for each
// of those small blocks shows in the profile. Freed blocks of up to
// kLargestPooled bytes are kept per thread on a free list of their size
// class and handed out again; larger blocks, and blocks beyond the thread's
// cap, go straight to the C heap. The cap grows with what the thread took
// from the heap (up to kMaxKeptCap), so a thread that builds a large
// document again and again reuses its own blocks for all of it, instead of
// paying the heap for the part beyond a fixed size. A block may be freed on another thread
// than the one that took it: it then joins that thread's lists. A thread's
// kept blocks go back to the heap when it ends; the process's first
// thread keeps its blocks until the process exits.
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
  // Bytes of blocks kept at most, all classes together: kMaxKeptBytes, or
  // as many bytes as this cache took from the heap when that is more, but
  // never above kMaxKeptCap. A teardown of a large document frees tens of
  // thousands of blocks of a class at once; a thread keeps what it made
  // for the next document, no more.
  static constexpr std::size_t kMaxKeptBytes = std::size_t{4} << 20;
  static constexpr std::size_t kMaxKeptCap = std::size_t{64} << 20;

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
  // The bytes this cache keeps at most now.
  std::size_t KeptCap() const noexcept { return m_cap; }

  // The inline halves of Take and Give: a kept block of the class of
  // `size`, or null when none is kept; true when `block` was kept (or was
  // null), false when it must go to the heap.
  void* TakeKept(std::size_t size) noexcept {
    const std::size_t c = ClassOf(size);
    if (c >= kClasses) return nullptr;
    FreeBlock* block = m_head[c];
    if (!block) return nullptr;
    m_head[c] = block->next;
    --m_count[c];
    m_kept_bytes -= (c + 1) * kGranule;
    // The next request of the class reads the new head: start fetching it
    // while this block is put to use.
    if (m_head[c]) __builtin_prefetch(m_head[c], 1);
    return block;
  }
  bool GiveKept(void* block, std::size_t size) noexcept {
    if (!block) return true;
    const std::size_t c = ClassOf(size);
    if (c >= kClasses || m_kept_bytes + (c + 1) * kGranule > m_cap) return false;
    auto* free_block = static_cast<FreeBlock*>(block);
    free_block->next = m_head[c];
    m_head[c] = free_block;
    ++m_count[c];
    m_kept_bytes += (c + 1) * kGranule;
    return true;
  }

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
  std::size_t m_from_heap = 0;  // bytes of pooled classes taken from the heap
  std::size_t m_cap = kMaxKeptBytes;
};

// The calling thread's lists once its first block was asked for; null
// before that, after the thread's lists are gone, and in builds that take
// every block from the heap.
extern thread_local constinit NodeCache* t_node_cache;

// The out-of-line halves of AllocateNode and FreeNode: they make the
// thread's lists when there are none yet.
void* AllocateNodeSlow(std::size_t size);
void FreeNodeSlow(void* block, std::size_t size) noexcept;

// The calling thread's blocks. Objects are made and dropped by the hundred
// thousand, so a kept block is handed out or taken back inline.
inline void* AllocateNode(std::size_t size) {
  if (NodeCache* cache = t_node_cache) {
    if (void* block = cache->TakeKept(size)) return block;
  }
  return AllocateNodeSlow(size);
}
inline void FreeNode(void* block, std::size_t size) noexcept {
  if (NodeCache* cache = t_node_cache) {
    if (cache->GiveKept(block, size)) return;
  }
  FreeNodeSlow(block, size);
}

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
