#include <gtest/gtest.h>

#include <cmark-gfm.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "Layout/FlowDocument/Template/MarkdownArena.h"

namespace zel {
namespace cmark {
namespace {

constexpr std::size_t kLarge = ParseArena::kLargeBlock;

struct Live {
  unsigned char* p;
  std::size_t size;
  unsigned char fill;
};

void Fill(const Live& b) { std::memset(b.p, b.fill, b.size); }
bool Holds(const Live& b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (b.p[i] != b.fill) return false;
  return true;
}
bool Zero(const unsigned char* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

// Random allocations, resizes and frees through the parser's routines,
// under two arenas and none in turn: every block is zeroed when new,
// aligned, keeps its bytes through resizes, and no two live blocks share
// a byte (each keeps its own fill while the others change).
TEST(MarkdownArenaTest, RandomUseKeepsEveryBlocksBytes) {
  const std::size_t sizes[] = {1, 7, 15, 16, 17, 31, 32, 33, 100, 176, 255, 1000,
                               kLarge - 1, kLarge, kLarge + 1, 3 * kLarge, 100000};
  cmark_mem* mem = ParseArena::Routines();
  ParseArena first, second;
  ParseArena* arenas[] = {&first, &second, nullptr};
  std::vector<Live> live;
  std::uint32_t seed = 12345;
  auto next = [&seed](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int step = 0; step < 20000; ++step) {
    ParseArena* arena = arenas[next(3)];
    std::optional<ParseArena::Current> scope;
    if (arena != nullptr) scope.emplace(*arena);
    const std::uint32_t op = live.empty() ? 0 : next(4);
    const std::size_t size = sizes[next(sizeof sizes / sizeof sizes[0])];
    if (op <= 1) {
      auto* p = static_cast<unsigned char*>(mem->calloc(1, size));
      ASSERT_NE(p, nullptr);
      ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u) << size;
      ASSERT_TRUE(Zero(p, size)) << "step " << step << " size " << size;
      live.push_back(Live{p, size, static_cast<unsigned char>(1 + step % 250)});
      Fill(live.back());
    } else if (op == 2) {
      Live& b = live[next(static_cast<std::uint32_t>(live.size()))];
      auto* p = static_cast<unsigned char*>(mem->realloc(b.p, size));
      ASSERT_NE(p, nullptr);
      ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
      b.p = p;
      ASSERT_TRUE(Holds(b, std::min(b.size, size))) << "step " << step << " " << b.size << " -> " << size;
      b.size = size;
      Fill(b);
    } else {
      const std::size_t i = next(static_cast<std::uint32_t>(live.size()));
      ASSERT_TRUE(Holds(live[i], live[i].size)) << "step " << step;
      mem->free(live[i].p);
      live[i] = live.back();
      live.pop_back();
    }
  }
  for (const Live& b : live) {
    EXPECT_TRUE(Holds(b, b.size));
    mem->free(b.p);
  }
  // Every large block went back to the heap as it was freed.
  EXPECT_EQ(first.HeldBytes() % ParseArena::kChunkBytes, 0u);
  EXPECT_EQ(second.HeldBytes() % ParseArena::kChunkBytes, 0u);
}

// Where a block's room comes from: a freed block for the next request of
// its size, the chunk's free end for the last block, the heap for large
// ones.
TEST(MarkdownArenaTest, ReusesRoomItWasGivenBack) {
  ParseArena arena;
  ParseArena::Current scope(arena);
  cmark_mem* mem = ParseArena::Routines();

  void* a = mem->calloc(1, 100);
  void* b = mem->calloc(1, 100);
  mem->free(a);
  // Same size class (100 and 110 both round to 112): the freed block.
  EXPECT_EQ(mem->calloc(1, 110), a);

  // The last block cut grows where it is, and gives its room back.
  void* last = mem->calloc(1, 40);
  EXPECT_EQ(mem->realloc(last, 400), last);
  mem->free(last);
  EXPECT_EQ(mem->calloc(1, 1000), last);

  // A block that is not the last moves to grow, keeping its bytes.
  std::memset(b, 0x5A, 100);
  auto* moved = static_cast<unsigned char*>(mem->realloc(b, 2000));
  EXPECT_NE(moved, b);
  EXPECT_TRUE(std::all_of(moved, moved + 100, [](unsigned char c) { return c == 0x5A; }));

  // Shrinking keeps the block.
  EXPECT_EQ(mem->realloc(moved, 10), moved);

  // Many blocks of one size taken and given back in turn need no new chunk
  // after the first pair.
  mem->free(mem->calloc(1, 64));
  const std::size_t held = arena.HeldBytes();
  for (int i = 0; i < 100000; ++i) {
    void* x = mem->calloc(1, 64);
    void* y = mem->calloc(1, 64);
    mem->free(x);
    mem->free(y);
  }
  EXPECT_EQ(arena.HeldBytes(), held);

  // A large block is held while it lives, and as it grows.
  void* large = mem->calloc(1, 10 * kLarge);
  EXPECT_EQ(arena.HeldBytes(), held + 10 * kLarge);
  large = mem->realloc(large, 20 * kLarge);
  EXPECT_EQ(arena.HeldBytes(), held + 20 * kLarge);
  mem->free(large);
  EXPECT_EQ(arena.HeldBytes(), held);
}

#if defined(__SANITIZE_ADDRESS__)
// Under the address sanitizer the arena's free room, headers and given
// back blocks stay unreadable: the parser reading past a block or after
// freeing it is caught as with the system heap.
TEST(MarkdownArenaTest, SanitizerSeesReadsOutsideLiveBlocks) {
  auto read_at = [](std::size_t size, std::ptrdiff_t offset, bool free_first) {
    ParseArena arena;
    ParseArena::Current scope(arena);
    cmark_mem* mem = ParseArena::Routines();
    mem->calloc(1, 48);
    auto* p = static_cast<volatile unsigned char*>(mem->calloc(1, size));
    mem->calloc(1, 48);
    if (free_first) mem->free(const_cast<unsigned char*>(p));
    return static_cast<int>(p[offset]);
  };
  EXPECT_EQ(read_at(20, 19, false), 0);
  EXPECT_DEATH(read_at(20, 20, false), "");
  EXPECT_DEATH(read_at(20, -1, false), "");
  EXPECT_DEATH(read_at(20, 0, true), "");
}
#endif

// A long text's arena moves on to big chunks: its blocks stay zeroed when
// new and apart from one another, and the room held beyond what they use
// stays under one chunk of each size.
TEST(MarkdownArenaTest, LongTextsMoveOnToBigChunks) {
  ParseArena arena;
  ParseArena::Current scope(arena);
  cmark_mem* mem = ParseArena::Routines();
  constexpr std::size_t kBlock = 176;
  const std::size_t count = (ParseArena::kBigChunksAfter + 3 * ParseArena::kBigChunkBytes) / kBlock;
  std::vector<unsigned char*> blocks;
  for (std::size_t i = 0; i < count; ++i) {
    auto* p = static_cast<unsigned char*>(mem->calloc(1, kBlock));
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(Zero(p, kBlock)) << i;
    std::memset(p, static_cast<int>(1 + i % 251), kBlock);
    blocks.push_back(p);
  }
  for (std::size_t i = 0; i < count; i += 97) {
    const unsigned char want = static_cast<unsigned char>(1 + i % 251);
    ASSERT_TRUE(std::all_of(blocks[i], blocks[i] + kBlock, [want](unsigned char c) { return c == want; })) << i;
  }
  const std::size_t used = count * (kBlock + 16);
  EXPECT_GE(arena.HeldBytes(), used);
  EXPECT_LE(arena.HeldBytes(), used + ParseArena::kBigChunkBytes + ParseArena::kChunkBytes);
}

TEST(MarkdownArenaTest, RefusesSizesThatOverflow) {
  ParseArena arena;
  EXPECT_EQ(arena.Allocate(SIZE_MAX / 2, 4), nullptr);
  EXPECT_EQ(arena.Allocate(SIZE_MAX, 1), nullptr);
  ParseArena::Current scope(arena);
  cmark_mem* mem = ParseArena::Routines();
  auto* p = static_cast<unsigned char*>(mem->calloc(1, 8));
  p[0] = 9;
  EXPECT_EQ(mem->realloc(p, SIZE_MAX - 8), nullptr);
  EXPECT_EQ(p[0], 9);  // the old block is kept
  mem->free(p);
}

}  // namespace
}  // namespace cmark
}  // namespace zel
