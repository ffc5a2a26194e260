// The memory of one parsed Markdown text. The parser, its node tree and
// what they hold are cut from a few large chunks in the order the parser
// asks for them, so that walking the tree afterwards reads memory in about
// the order it was written, and all of it goes at once with the arena
// instead of node by node. Small blocks given back wait on a free list of
// their size for the next request of that size; the block handed out last
// grows in place while its chunk has room; large blocks are the system
// heap's, one each, given back at once.
#pragma once

#include <cstddef>
#include <vector>

struct cmark_mem;

namespace zel {
namespace cmark {

class ParseArena {
 public:
  // Requests above this many bytes get a heap block of their own.
  static constexpr std::size_t kLargeBlock = 4096;
  static constexpr std::size_t kChunkBytes = 64 * 1024;
  // Once an arena holds this much, its chunks are of kBigChunkBytes, in
  // large pages where the system gives them: the tree of a long text is
  // then walked over far fewer pages.
  static constexpr std::size_t kBigChunksAfter = 4 * 1024 * 1024;
  static constexpr std::size_t kBigChunkBytes = 2 * 1024 * 1024;

  ParseArena() = default;
  ~ParseArena();
  ParseArena(const ParseArena&) = delete;
  ParseArena& operator=(const ParseArena&) = delete;

  // The parser's allocation routines. Every block records its arena, so
  // resizing and giving back need nothing more; a new block comes from the
  // arena current on this thread (a plain heap block when none is).
  static cmark_mem* Routines();

  // Makes an arena the current one of this thread while it lives.
  class Current {
   public:
    explicit Current(ParseArena& arena) noexcept;
    ~Current();
    Current(const Current&) = delete;
    Current& operator=(const Current&) = delete;

   private:
    ParseArena* m_previous;
  };

  // `count` × `size` zeroed bytes, 16-byte aligned; null when the product
  // overflows or the system has no memory.
  void* Allocate(std::size_t count, std::size_t size);
  // realloc's contract: the first min(old, new) bytes kept, the rest not
  // set; null (the old block kept) when there is no memory.
  static void* Resize(void* block, std::size_t bytes);
  static void Free(void* block);

  // Bytes held in chunks and in large blocks now.
  std::size_t HeldBytes() const noexcept;

 private:
  struct Header;
  struct LargeHeader;
  static constexpr std::size_t kGrain = 16;
  static constexpr std::size_t kClasses = kLargeBlock / kGrain;

  void* TakeSmall(std::size_t capacity);
  void* TakeLarge(std::size_t bytes);
  void GiveBack(Header* header);
  bool GrowInPlace(Header* header, std::size_t capacity);

  struct Chunk {
    void* base;
    std::size_t bytes;
    bool mapped;  // from mmap, else from malloc
  };
  // A new chunk, made current; false when the system has no memory.
  bool NewChunk();

  std::vector<Chunk> m_chunks;
  std::size_t m_chunk_bytes = 0;
  char* m_cursor = nullptr;
  char* m_end = nullptr;
  // The data of the last small block cut from the current chunk.
  char* m_last = nullptr;
  LargeHeader* m_large = nullptr;
  std::size_t m_large_bytes = 0;
  void* m_free[kClasses] = {};
};

}  // namespace cmark
}  // namespace zel
