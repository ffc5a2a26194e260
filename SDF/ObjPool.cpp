#include "SDF/ObjPool.h"

#if defined(__linux__)
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace zel {
namespace SDF {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPoolBlocks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPoolBlocks = false;
#else
constexpr bool kPoolBlocks = true;
#endif
#else
constexpr bool kPoolBlocks = true;
#endif

// Every block of a class has the class's full size, wherever it came from,
// so that any block of the class can serve any request of it.
constexpr std::size_t BlockSize(std::size_t size) noexcept {
  return size > NodeCache::kLargestPooled ? size : (NodeCache::ClassOf(size) + 1) * NodeCache::kGranule;
}

// The thread's lists live in an object destroyed when the thread ends;
// blocks freed after that (by destructors that run later) go to the heap.
thread_local bool t_cache_gone = false;

struct ThreadCache {
  NodeCache cache;
  ~ThreadCache() {
    t_node_cache = nullptr;
    t_cache_gone = true;
  }
};

// Whether the calling thread is the process's first one, whose
// thread-local objects are destroyed only as the process exits.
bool IsInitialThread() noexcept {
#if defined(__linux__)
  return ::getpid() == static_cast<pid_t>(::syscall(SYS_gettid));
#else
  return false;
#endif
}

NodeCache* ThisThreadCache() noexcept {
  if (NodeCache* cache = t_node_cache) return cache;
  if (t_cache_gone) return nullptr;
  if (IsInitialThread()) {
    // The first thread's lists live as long as the process: handing their
    // tens of thousands of blocks back one by one at exit, to a heap that
    // goes with the process, is a visible share of a short run. Held by a
    // static pointer, they stay reachable to leak checkers.
    static NodeCache* const process_lists = new (std::nothrow) NodeCache();
    if (process_lists) {
      t_node_cache = process_lists;
      return t_node_cache;
    }
  }
  static thread_local ThreadCache owner;
  t_node_cache = &owner.cache;
  return t_node_cache;
}

}  // namespace

thread_local constinit NodeCache* t_node_cache = nullptr;

void* NodeCache::Take(std::size_t size) {
  if (void* block = TakeKept(size)) return block;
  const std::size_t bytes = BlockSize(size);
  void* block = ::operator new(bytes);
  if (ClassOf(size) < kClasses && m_cap < kMaxKeptCap) {
    m_from_heap += bytes;
    if (m_from_heap > m_cap) m_cap = m_from_heap < kMaxKeptCap ? m_from_heap : kMaxKeptCap;
  }
  return block;
}

void NodeCache::Give(void* block, std::size_t size) noexcept {
  if (!GiveKept(block, size)) ::operator delete(block);
}

void NodeCache::ReleaseAll() noexcept {
  for (std::size_t c = 0; c < kClasses; ++c) {
    while (FreeBlock* block = m_head[c]) {
      m_head[c] = block->next;
      ::operator delete(block);
    }
    m_count[c] = 0;
  }
  m_kept_bytes = 0;
}

UInt32 NodeCache::Kept(std::size_t size) const noexcept {
  const std::size_t c = ClassOf(size);
  return c < kClasses ? m_count[c] : 0;
}

void* AllocateNodeSlow(std::size_t size) {
  if constexpr (!kPoolBlocks) return ::operator new(size);
  NodeCache* cache = ThisThreadCache();
  return cache ? cache->Take(size) : ::operator new(BlockSize(size));
}

void FreeNodeSlow(void* block, std::size_t size) noexcept {
  if (!block) return;
  if constexpr (kPoolBlocks) {
    if (NodeCache* cache = ThisThreadCache()) {
      cache->Give(block, size);
      return;
    }
  }
  ::operator delete(block);
}

}  // namespace SDF
}  // namespace zel
