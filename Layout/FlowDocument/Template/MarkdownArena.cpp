/*
 * Serves cmark's calloc, realloc and free from an arena that is released as a whole. Small blocks
 * are cut from the front of chunks and reused through one free list per size; blocks above
 * kLargeBlock come from malloc one by one and are linked in a list. A thread-local pointer selects
 * the arena for new blocks, while a header in front of each block names its owner, so resizing and
 * freeing work whichever arena is current. With no current arena, blocks are plain heap blocks
 * with the same header.
 */
#include "Layout/FlowDocument/Template/MarkdownArena.h"

#include <cmark-gfm.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#define ZEL_ARENA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEL_ARENA_ASAN 1
#endif
#endif
#if defined(ZEL_ARENA_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace zel {
namespace cmark {

// Every block starts 16 bytes after its header. A large block's header is
// preceded by its links in the arena's list of large blocks. Both headers
// are 16-byte aligned, so that the layout is the same for 32-bit pointers.
struct alignas(16) ParseArena::Header {
  ParseArena* owner;  // null: a plain heap block of no arena
  // Usable bytes behind the header. The value also tells the layouts apart: above kLargeBlock the
  // block has a LargeHeader, so rounding up must never carry a small block past that limit.
  std::size_t capacity;
};
// The common header comes last, so it sits right before the block as for a small one and can be
// read before the kind is known.
struct ParseArena::LargeHeader {
  LargeHeader* prev;
  LargeHeader* next;
  Header header;
};

namespace {

static_assert(sizeof(void*) <= 16, "a free block holds its list link");
constexpr std::size_t kHeaderBytes = 16;
constexpr std::size_t kLargeHeaderBytes = 32;

// The cmark routines get no context argument, so this is how they find their arena. Each thread
// has its own.
thread_local ParseArena* tCurrent = nullptr;

// Under the address sanitizer, what no live block covers (headers, free
// blocks, the rest of a chunk) is marked unreadable, so that the parser
// reading past a block or after giving it back is still caught.
inline void Poison(const void* p, std::size_t n) {
#if defined(ZEL_ARENA_ASAN)
  ASAN_POISON_MEMORY_REGION(p, n);
#else
  (void)p;
  (void)n;
#endif
}
inline void Unpoison(const void* p, std::size_t n) {
#if defined(ZEL_ARENA_ASAN)
  ASAN_UNPOISON_MEMORY_REGION(p, n);
#else
  (void)p;
  (void)n;
#endif
}

std::size_t RoundUp(std::size_t bytes, std::size_t grain) { return (bytes + grain - 1) / grain * grain; }

void* RoutineCalloc(std::size_t count, std::size_t size) {
  if (tCurrent != nullptr) return tCurrent->Allocate(count, size);
  // Division keeps the product from wrapping, and the limit of half the range leaves room to add a
  // header.
  if (size != 0 && count > SIZE_MAX / 2 / size) return nullptr;
  void* block = ParseArena::Resize(nullptr, count * size);
  if (block != nullptr) std::memset(block, 0, count * size);
  return block;
}
void* RoutineRealloc(void* block, std::size_t bytes) { return ParseArena::Resize(block, bytes); }
void RoutineFree(void* block) { ParseArena::Free(block); }

// One table serves all arenas and threads; what differs between them is in tCurrent and in the
// block headers.
cmark_mem gRoutines = {RoutineCalloc, RoutineRealloc, RoutineFree};

}  // namespace

cmark_mem* ParseArena::Routines() { return &gRoutines; }

// Keeps the previous arena so that scopes can nest. They must end in reverse order, on the thread
// that opened them.
ParseArena::Current::Current(ParseArena& arena) noexcept : m_previous(tCurrent) { tCurrent = &arena; }
ParseArena::Current::~Current() { tCurrent = m_previous; }

// Blocks never given back go too, so no block of this arena may be used, resized or freed
// afterwards.
ParseArena::~ParseArena() {
  static_assert(sizeof(Header) == kHeaderBytes && sizeof(LargeHeader) == kLargeHeaderBytes &&
                    offsetof(LargeHeader, header) == kLargeHeaderBytes - kHeaderBytes,
                "block layout");
  for (LargeHeader* l = m_large; l != nullptr;) {
    LargeHeader* next = l->next;
    std::free(l);
    l = next;
  }
  for (const Chunk& chunk : m_chunks) {
    // The memory returns to the system or the heap, whose next user must not meet old poison
    // marks.
    Unpoison(chunk.base, chunk.bytes);
    if (chunk.mapped) munmap(chunk.base, chunk.bytes);
    else std::free(chunk.base);
  }
}

// Chunks count in full, used or not. Large blocks count without their headers, and plain heap
// blocks are not included.
std::size_t ParseArena::HeldBytes() const noexcept { return m_chunk_bytes + m_large_bytes; }

namespace {

// `bytes` (a power of two) of zeroed memory aligned to its size, asked to
// be backed by large pages; null when the system refuses.
void* MapAligned(std::size_t bytes) {
  // Twice the size surely contains one aligned run. With bytes 0x200000 and start 0x101000,
  // aligned is 0x200000; 0xFF000 bytes in front and 0x101000 behind are unmapped, leaving exactly
  // 0x200000.
  void* raw = mmap(nullptr, 2 * bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + bytes - 1) & ~(static_cast<std::uintptr_t>(bytes) - 1);
  if (aligned > start) munmap(raw, aligned - start);
  const std::uintptr_t tail = start + 2 * bytes - (aligned + bytes);
  if (tail > 0) munmap(reinterpret_cast<void*>(aligned + bytes), tail);
#if defined(MADV_HUGEPAGE)
  // A hint whose result does not matter: the memory works the same with ordinary pages.
  madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<void*>(aligned);
}

}  // namespace

bool ParseArena::NewChunk() {
  Chunk chunk{nullptr, kChunkBytes, false};
  // An arena that already holds much asks for a big mapped chunk; if that is refused, an ordinary
  // one from malloc takes its place.
  if (m_chunk_bytes >= kBigChunksAfter) {
    chunk.base = MapAligned(kBigChunkBytes);
    if (chunk.base != nullptr) {
      chunk.bytes = kBigChunkBytes;
      chunk.mapped = true;
    }
  }
  if (chunk.base == nullptr) chunk.base = std::malloc(kChunkBytes);
  if (chunk.base == nullptr) return false;
  try {
    m_chunks.push_back(chunk);
  } catch (...) {
    if (chunk.mapped) munmap(chunk.base, chunk.bytes);
    else std::free(chunk.base);
    return false;
  }
  m_chunk_bytes += chunk.bytes;
  Poison(chunk.base, chunk.bytes);
  m_cursor = static_cast<char*>(chunk.base);
  m_end = m_cursor + chunk.bytes;
  // The last block lies in the former chunk and can no longer grow at the cursor. What was left of
  // that chunk stays unused until the arena ends.
  m_last = nullptr;
  return true;
}

void* ParseArena::Allocate(std::size_t count, std::size_t size) {
  if (size != 0 && count > SIZE_MAX / 2 / size) return nullptr;
  std::size_t bytes = count * size;
  // Zero bytes still give a distinct block; a capacity of 0 would also make the class index in
  // TakeSmall wrap.
  if (bytes == 0) bytes = 1;
  if (bytes > kLargeBlock) {
    void* block = TakeLarge(bytes);
    if (block != nullptr) std::memset(block, 0, bytes);
    return block;
  }
  void* block = TakeSmall(RoundUp(bytes, kGrain));
  if (block != nullptr) {
    Unpoison(block, bytes);
    // Needed even for arena memory, because a reused block holds its old contents and a list link.
    std::memset(block, 0, bytes);
  }
  return block;
}

// Takes a capacity that is a non-zero multiple of kGrain; one grain is class 0. The block comes
// back uncleared and still marked unreadable, so the caller unmarks the bytes it was asked for.
void* ParseArena::TakeSmall(std::size_t capacity) {
  const std::size_t cls = capacity / kGrain - 1;
  // A free block stores the link to the next one in its own first bytes. Its header is still valid
  // from its earlier use.
  if (void* block = m_free[cls]) {
    Unpoison(block, sizeof(void*));
    std::memcpy(&m_free[cls], block, sizeof(void*));
    Poison(block, sizeof(void*));
    return block;
  }
  const std::size_t need = kHeaderBytes + capacity;
  if (m_cursor == nullptr || static_cast<std::size_t>(m_end - m_cursor) < need) {
    // The room is not checked again, so a chunk must hold at least a header and kLargeBlock bytes.
    if (!NewChunk()) return nullptr;
  }
  Header* header = reinterpret_cast<Header*>(m_cursor);
  Unpoison(header, kHeaderBytes);
  header->owner = this;
  header->capacity = capacity;
  Poison(header, kHeaderBytes);
  char* block = m_cursor + kHeaderBytes;
  m_cursor += need;
  m_last = block;
  return block;
}

// The capacity is exact, not rounded, and the bytes are not cleared; Allocate does that itself.
void* ParseArena::TakeLarge(std::size_t bytes) {
  if (bytes > SIZE_MAX / 2) return nullptr;
  auto* large = static_cast<LargeHeader*>(std::malloc(kLargeHeaderBytes + bytes));
  if (large == nullptr) return nullptr;
  large->prev = nullptr;
  large->next = m_large;
  if (m_large != nullptr) m_large->prev = large;
  m_large = large;
  large->header.owner = this;
  large->header.capacity = bytes;
  m_large_bytes += bytes;
  return reinterpret_cast<char*>(large) + kLargeHeaderBytes;
}

bool ParseArena::GrowInPlace(Header* header, std::size_t capacity) {
  char* block = reinterpret_cast<char*>(header) + kHeaderBytes;
  // Just the block cut last has free room behind it. The distance to m_end includes its present
  // capacity, so the whole new capacity is compared.
  if (block != m_last || static_cast<std::size_t>(m_end - block) < capacity) return false;
  header->capacity = capacity;
  m_cursor = block + capacity;
  return true;
}

void ParseArena::GiveBack(Header* header) {
  const std::size_t capacity = header->capacity;
  char* block = reinterpret_cast<char*>(header) + kHeaderBytes;
  if (capacity > kLargeBlock) {
    auto* large = reinterpret_cast<LargeHeader*>(block - kLargeHeaderBytes);
    if (large->prev != nullptr) large->prev->next = large->next;
    else m_large = large->next;
    if (large->next != nullptr) large->next->prev = large->prev;
    m_large_bytes -= capacity;
    std::free(large);
    return;
  }
  Poison(header, kHeaderBytes);
  if (block == m_last && block + capacity == m_cursor) {
    // The last block cut: its room goes back to the chunk.
    m_cursor = reinterpret_cast<char*>(header);
    // The block before this one is not known, so the cursor steps back once; the next block given
    // back goes to a free list unless a new one is cut first.
    m_last = nullptr;
    Poison(block, capacity);
    return;
  }
  const std::size_t cls = capacity / kGrain - 1;
  Unpoison(block, sizeof(void*));
  std::memcpy(block, &m_free[cls], sizeof(void*));
  m_free[cls] = block;
  Poison(block, capacity);
}

void* ParseArena::Resize(void* block, std::size_t bytes) {
  // A size of 0 does not free the block, it asks for one byte.
  if (bytes == 0) bytes = 1;
  if (bytes > SIZE_MAX / 2) return nullptr;
  if (block == nullptr) {
    if (tCurrent == nullptr) {
      // A block of no arena: its header says so, and it lives on the heap alone.
      auto* plain = static_cast<Header*>(std::malloc(kHeaderBytes + bytes));
      if (plain == nullptr) return nullptr;
      plain->owner = nullptr;
      plain->capacity = bytes;
      return reinterpret_cast<char*>(plain) + kHeaderBytes;
    }
    // The current arena matters for new blocks alone; an existing block stays with the owner in
    // its header. Bytes gained here are not cleared.
    ParseArena& arena = *tCurrent;
    if (bytes > kLargeBlock) return arena.TakeLarge(bytes);
    void* fresh = arena.TakeSmall(RoundUp(bytes, kGrain));
    if (fresh != nullptr) Unpoison(fresh, bytes);
    return fresh;
  }
  auto* header = reinterpret_cast<Header*>(static_cast<char*>(block) - kHeaderBytes);
  Unpoison(header, kHeaderBytes);
  ParseArena* owner = header->owner;
  const std::size_t capacity = header->capacity;
  if (owner == nullptr) {
    void* moved = std::realloc(header, kHeaderBytes + bytes);
    if (moved == nullptr) return nullptr;
    static_cast<Header*>(moved)->capacity = bytes;
    return static_cast<char*>(moved) + kHeaderBytes;
  }
  if (capacity > kLargeBlock) {
    // A large block never shrinks, even to a small size: its capacity must keep telling its
    // layout.
    if (bytes <= capacity) return block;
    auto* large = reinterpret_cast<LargeHeader*>(static_cast<char*>(block) - kLargeHeaderBytes);
    auto* moved = static_cast<LargeHeader*>(std::realloc(large, kLargeHeaderBytes + bytes));
    if (moved == nullptr) return nullptr;
    // The block may have moved, so its neighbours or the list head still hold the old address. On
    // failure the old block stays linked and usable.
    if (moved->prev != nullptr) moved->prev->next = moved;
    else owner->m_large = moved;
    if (moved->next != nullptr) moved->next->prev = moved;
    moved->header.capacity = bytes;
    owner->m_large_bytes += bytes - capacity;
    return reinterpret_cast<char*>(moved) + kLargeHeaderBytes;
  }
  if (bytes <= capacity) {
    Poison(header, kHeaderBytes);
    Unpoison(block, bytes);
    return block;
  }
  if (bytes <= kLargeBlock && owner->GrowInPlace(header, RoundUp(bytes, kGrain))) {
    Poison(header, kHeaderBytes);
    Unpoison(block, bytes);
    return block;
  }
  Poison(header, kHeaderBytes);
  // The new block is taken before the old one is given back, so the contents are intact for the
  // copy and a failure leaves the old block valid.
  void* fresh = bytes > kLargeBlock ? owner->TakeLarge(bytes) : owner->TakeSmall(RoundUp(bytes, kGrain));
  if (fresh == nullptr) return nullptr;
  if (bytes <= kLargeBlock) Unpoison(fresh, bytes);
  // The old block's bytes past what its user asked for may be unmarked.
  Unpoison(block, capacity);
  // Copying the full old capacity fits, as bytes is larger than capacity here.
  std::memcpy(fresh, block, capacity);
  Unpoison(header, kHeaderBytes);
  owner->GiveBack(header);
  return fresh;
}

void ParseArena::Free(void* block) {
  if (block == nullptr) return;
  auto* header = reinterpret_cast<Header*>(static_cast<char*>(block) - kHeaderBytes);
  Unpoison(header, kHeaderBytes);
  if (header->owner == nullptr) {
    std::free(header);
    return;
  }
  // The owner must still exist. No lock guards its lists, so no other thread may be using that
  // arena meanwhile.
  header->owner->GiveBack(header);
}

}  // namespace cmark
}  // namespace zel
