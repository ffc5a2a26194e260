/*
 * Checks the growing byte buffer, the chain allocator and the balanced tree, including how they
 * behave when memory runs out. Many tests look straight into the structures, since growth steps,
 * remaining room and block order are part of what is being fixed here. Failures are forced with
 * vokSetAllocFailCountdown or with sizes near the 64-bit limit, and the state is then compared
 * with what it was before. A chain hands out memory that lives until a rollback, a reset or the
 * release of the chain, whereas tree nodes stay in storage owned by the test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "global/VokBuffer.h"
#include "global/VokError.h"

namespace zel {
namespace {

// A buffer with given length and capacity, as a caller may hold one.
VOKBuffer* Made(UInt64 length, UInt64 capacity) {
  VOKBuffer* b = vokBufferCreate();
  // Allocated with the C allocator because the buffer functions later grow and release this block.
  // The length must not exceed the capacity, or the fill below would write past the end.
  b->data = static_cast<Byte*>(std::calloc(capacity, 1));
  std::memset(b->data, 0xAA, length);
  b->length = length;
  b->capacity = capacity;
  return b;
}

// An empty buffer starts at 160 bytes, and a full one of 100 doubles to 200.
TEST(VokBuffer, GrowthSteps) {
  VOKBuffer* b = vokBufferCreate();
  EXPECT_EQ(vokBufferAppendByte(b, 7), 0u);
  EXPECT_EQ(b->capacity, 160u);
  vokBufferFree(b);

  b = Made(100, 100);
  EXPECT_EQ(vokBufferAppendByte(b, 1), 0u);
  EXPECT_EQ(b->capacity, 200u);
  EXPECT_EQ(b->data[100], 1);
  EXPECT_EQ(b->data[101], 0);  // new room is zero
  vokBufferFree(b);
}

TEST(VokBuffer, AppendLeavesFourZeroBytes) {
  VOKBuffer* b = Made(10, 18);
  const Byte src[3] = {1, 2, 3};
  EXPECT_EQ(vokBufferAppend(b, src, 3), 0u);
  EXPECT_EQ(b->capacity, 160u);  // 3 + 6 > 8 free bytes
  // The zero bytes after the data are not counted: 10 + 3 = 13.
  EXPECT_EQ(b->length, 13u);
  for (int i = 13; i <= 16; ++i) EXPECT_EQ(b->data[i], 0) << i;
  EXPECT_EQ(b->data[10], 1);
  vokBufferFree(b);
}

TEST(VokBuffer, TypedAppendsReserveAndCopyOut) {
  VOKBuffer* b = vokBufferCreate();
  EXPECT_EQ(vokBufferAppendInt32(b, -2), 0u);
  EXPECT_EQ(vokBufferAppendDouble(b, 1.5), 0u);
  int x = 0;
  EXPECT_EQ(vokBufferAppendPointer(b, &x), 0u);
  // 4 + 8 + 8 bytes, so the test expects 8-byte pointers. Values are packed without padding, which
  // is why they are read back with memcpy and not through a cast.
  EXPECT_EQ(vokBufferLength(b), 20u);
  Int32 i32;
  double d;
  void* p;
  std::memcpy(&i32, b->data, 4);
  std::memcpy(&d, b->data + 4, 8);
  std::memcpy(&p, b->data + 12, sizeof p);
  EXPECT_EQ(i32, -2);
  EXPECT_EQ(d, 1.5);
  EXPECT_EQ(p, &x);

  Byte* r = static_cast<Byte*>(vokBufferReserve(b, 300));
  ASSERT_NE(r, nullptr);
  // The reserved room begins at the old end, and the length already includes it. Growth may move
  // the data, so the pointer is compared with the current b->data.
  EXPECT_EQ(r, b->data + 20);
  EXPECT_EQ(vokBufferLength(b), 320u);
  // At least one byte stays free behind the 320 in use.
  EXPECT_GE(b->capacity, 321u);

  Byte* copy = static_cast<Byte*>(vokBufferCopyOut(b, "copy"));
  EXPECT_EQ(std::memcmp(copy, b->data, 320), 0);
  // The copy is a separate block with two zero bytes added, so it can be read as an 8-bit or a
  // 16-bit string.
  EXPECT_EQ(copy[320], 0);
  EXPECT_EQ(copy[321], 0);
  std::free(copy);
  vokBufferReset(b);
  EXPECT_EQ(vokBufferLength(b), 0u);
  // A reset empties the buffer but keeps its storage for reuse.
  EXPECT_GE(b->capacity, 321u);
  vokBufferFree(b);

  // Even without a buffer the caller gets a block it must free, holding just the two zero bytes.
  Byte* none = static_cast<Byte*>(vokBufferCopyOut(nullptr, "copy"));
  EXPECT_EQ(none[0] | none[1], 0);
  std::free(none);
  EXPECT_EQ(vokBufferData(nullptr), nullptr);
  EXPECT_EQ(vokBufferLength(nullptr), 0u);
  EXPECT_EQ(vokBufferReserve(nullptr, 4), nullptr);
  vokBufferFree(nullptr);
}

TEST(VokBuffer, FailedGrowthLeavesTheBufferAsItWas) {
  // Length equals capacity, so the next append has to grow and meets the forced failure.
  VOKBuffer* b = Made(160, 160);
  Byte* before = b->data;
  vokSetAllocFailCountdown(1);
  EXPECT_EQ(vokBufferAppendPointer(b, b), 4u);
  EXPECT_STREQ(vokGetErrorText(), "VOKBuffer expand");
  EXPECT_EQ(b->data, before);
  EXPECT_EQ(b->length, 160u);
  EXPECT_EQ(b->capacity, 160u);
  // The countdown has to be set again, as it fails one allocation and is then spent.
  vokSetAllocFailCountdown(1);
  EXPECT_EQ(vokBufferAppendByte(b, 1), 4u);
  EXPECT_STREQ(vokGetErrorText(), "VOKBuff memory");
  vokBufferFree(b);
}

TEST(VokBuffer, SizesPastTheLimitFail) {
  VOKBuffer* b = vokBufferCreate();
  vokClearError();
  EXPECT_EQ(vokBufferEnsureCapacity(b, kVokMaxSize + 1), nullptr);
  EXPECT_EQ(vokGetError(), 4u);
  // A count near 2^64 must not wrap into a small request.
  EXPECT_EQ(vokBufferAppend(b, "", ~UInt64{0} - 2), 4u);
  EXPECT_EQ(vokBufferReserve(b, ~UInt64{0}), nullptr);
  // Growth stops at the limit: a buffer whose doubling passes it fails.
  VOKBuffer big{nullptr, 0xC0000000u, 0xC0000000u};
  EXPECT_EQ(vokBufferAppendByte(&big, 1), 4u);
  EXPECT_EQ(big.data, nullptr);
  vokBufferFree(b);
}

TEST(VokChain, AllocationRoundsAndBumps) {
  VOKChain* c = vokChainCreate(4096);
  Byte* a = static_cast<Byte*>(vokChainAllocr(c, 5));
  Byte* b = static_cast<Byte*>(vokChainAllocr(c, 1));
  // Sizes are rounded up to a multiple of 8, so 5 bytes and 1 byte take 16 together.
  EXPECT_EQ(b - a, 8);
  EXPECT_EQ(c->remaining, 4096u - 16u);
  // A request for 0 bytes returns the current free position without using any room, so the next
  // allocation gets the same address.
  EXPECT_EQ(vokChainAllocr(c, 0), static_cast<void*>(b + 8));
  EXPECT_EQ(c->remaining, 4096u - 16u);
  vokChainFree(c, __FILE__, __LINE__);
}

TEST(VokChain, EarlierBlocksAreNotSearchedAgain) {
  VOKChain* c = vokChainCreate(4096);
  // Too large for the first block, so a block of exactly this size is added and becomes the
  // current one.
  void* big = vokChainAllocr(c, 5000);
  ASSERT_NE(big, nullptr);
  ASSERT_NE(c->next, nullptr);
  EXPECT_EQ(c->next->block_size, 5000u);
  EXPECT_EQ(c->current, c->next);
  // The second block is full, and a third is made although the first still has 4096 bytes free. It
  // takes the size of the block before it, not the 16 bytes asked for.
  void* small = vokChainAllocr(c, 16);
  ASSERT_NE(c->next->next, nullptr);
  EXPECT_EQ(c->next->next->block_size, 5000u);
  EXPECT_EQ(small, vokChainData(c->next->next));
  EXPECT_EQ(c->remaining, 4096u);  // the first block still has its room
  vokChainFree(c, __FILE__, __LINE__);
}

TEST(VokChain, MarkRollsBack) {
  VOKChain* c = vokChainCreate(64);
  void* a = vokChainAllocr(c, 16);
  void* b = vokChainAllocr(c, 16);
  vokChainAllocr(c, 100);  // a second block
  vokChainAllocr(c, 100);  // a third
  ASSERT_NE(c->next, nullptr);
  ASSERT_NE(c->next->next, nullptr);
  // Setting a mark frees nothing yet; the rollback happens at the next allocation.
  vokChainSetMark(c, b);
  vokChainSetMark(c, c->next->free);  // a later block: the earlier mark stays
  EXPECT_EQ(c->mark, b);
  EXPECT_TRUE(vokChainIsLive(c, a));
  // The marked address itself still counts as live, but data in later blocks does not.
  EXPECT_TRUE(vokChainIsLive(c, b));
  EXPECT_FALSE(vokChainIsLive(c, vokChainData(c->next)));
  // The allocation starts again at the mark, clears it, and empties the later blocks while keeping
  // them in the chain for reuse.
  EXPECT_EQ(vokChainAllocr(c, 8), b);
  EXPECT_EQ(c->mark, nullptr);
  EXPECT_EQ(c->next->remaining, c->next->block_size);
  EXPECT_EQ(c->next->next->remaining, c->next->next->block_size);
  EXPECT_EQ(c->current, c);
  // A lower address in the same block wins.
  vokChainSetMark(c, static_cast<Byte*>(b) + 8);
  vokChainSetMark(c, a);
  EXPECT_EQ(c->mark, a);
  EXPECT_EQ(vokChainAllocr(c, 8), a);
  vokChainFree(c, __FILE__, __LINE__);
}

TEST(VokChain, MarkOutsideTheChainFails) {
  VOKChain* c = vokChainCreate(64);
  int outside = 0;
  vokChainSetMark(c, &outside);
  // Clearing the error after the mark is set shows that the failure is reported by the allocation.
  vokClearError();
  EXPECT_EQ(vokChainAllocr(c, 8), nullptr);
  EXPECT_EQ(vokGetError(), 19u);
  EXPECT_STREQ(vokGetErrorText(), "data not in chain");
  EXPECT_NE(vokChainAllocr(c, 8), nullptr);  // the mark is gone
  EXPECT_FALSE(vokChainIsLive(c, &outside));
  vokChainFree(c, __FILE__, __LINE__);
}

TEST(VokChain, ResetKeepsTheFirstBlockOnly) {
  VOKChain* c = vokChainCreate(64);
  vokChainAllocr(c, 40);
  vokChainAllocr(c, 400);
  // Unlike a rollback, this releases the later blocks and starts the first one from its beginning,
  // so earlier pointers into the chain are no longer valid.
  vokChainReset(c);
  EXPECT_EQ(c->next, nullptr);
  EXPECT_EQ(c->remaining, 64u);
  EXPECT_EQ(vokChainAllocr(c, 8), vokChainData(c));
  char* s = vokChainStrdup(c, "abc");
  EXPECT_STREQ(s, "abc");
  // Without a chain the copy fails, whereas vokChainAllocr falls back to the heap.
  EXPECT_EQ(vokChainStrdup(nullptr, "abc"), nullptr);
  EXPECT_EQ(vokChainStrdup(c, nullptr), nullptr);
  vokChainReset(nullptr);
  vokChainFree(c, __FILE__, __LINE__);
  vokChainFree(nullptr, __FILE__, __LINE__);
}

TEST(VokChain, FailuresAndTheHeapFallback) {
  vokSetAllocFailCountdown(1);
  EXPECT_EQ(vokChainCreate(64), nullptr);
  EXPECT_STREQ(vokGetErrorText(), "Chain block");
  VOKChain* c = vokChainCreate(64);
  // Fills the only block exactly, so the next request needs a new block and meets the forced
  // failure.
  vokChainAllocr(c, 64);
  vokSetAllocFailCountdown(1);
  EXPECT_EQ(vokChainAllocr(c, 8), nullptr);
  EXPECT_EQ(vokGetError(), 4u);
  EXPECT_NE(vokChainAllocr(c, 8), nullptr);  // still usable
  vokClearError();
  // The size is 2^64 - 4, which would become 0 if it were rounded up to a multiple of 8 unchecked.
  EXPECT_EQ(vokChainAllocr(c, ~UInt64{0} - 3), nullptr);  // no wrap to a small size
  EXPECT_EQ(vokGetError(), 4u);
  vokChainFree(c, __FILE__, __LINE__);
  // Without a chain the memory comes from the heap, and the caller has to free it.
  void* heap = vokChainAllocr(nullptr, 10);
  EXPECT_NE(heap, nullptr);
  std::free(heap);
}

// The node must stay the first member, because the tree hands back node pointers that are cast to
// Item.
struct Item {
  VOKTreeNode node;
  int key;
};

int CompareItems(const VOKTreeNode* a, const VOKTreeNode* b) {
  // The subtraction cannot overflow with the small keys used here, 0 to 3493.
  return reinterpret_cast<const Item*>(a)->key - reinterpret_cast<const Item*>(b)->key;
}

// Black height of a subtree, -1 when a red node has a red child or the
// heights differ.
int BlackHeight(const VOKTreeNode* n) {
  // An empty subtree counts as one black node. Colour 1 is red and 0 is black, and a -1 from
  // either side is passed up through the comparison below.
  if (!n) return 1;
  if (n->colour == 1 && ((n->left && n->left->colour == 1) || (n->right && n->right->colour == 1))) return -1;
  const int l = BlackHeight(n->left), r = BlackHeight(n->right);
  if (l < 0 || l != r) return -1;
  return l + (n->colour == 0);
}

TEST(VokTree, InOrderWalkAndBalance) {
  VOKTree tree;
  EXPECT_EQ(vokTreeInit(&tree, &CompareItems, 1), -1);
  ASSERT_EQ(vokTreeInit(&tree, &CompareItems, 0), 0);
  // Sized once before any insertion, because the tree links the nodes in place and moving the
  // items would break those links.
  std::vector<Item> items(500);
  std::vector<int> keys(500);
  // Multiples of 7 leave gaps, so 14 is a key that exists and 15 one that does not. The fixed seed
  // keeps the insertion order the same from run to run.
  for (int i = 0; i < 500; ++i) keys[i] = i * 7;
  std::shuffle(keys.begin(), keys.end(), std::mt19937(42));
  for (int i = 0; i < 500; ++i) {
    items[i].key = keys[i];
    EXPECT_EQ(vokTreeInsert(&items[i].node, &tree), nullptr);
  }
  EXPECT_EQ(tree.root->colour, 0);
  EXPECT_GT(BlackHeight(tree.root), 0);
  int expect = 0, count = 0;
  for (VOKTreeNode* n = vokTreeFirst(&tree); n; n = vokTreeNext(n), expect += 7, ++count)
    EXPECT_EQ(reinterpret_cast<Item*>(n)->key, expect);
  EXPECT_EQ(count, 500);
  EXPECT_EQ(reinterpret_cast<Item*>(tree.last)->key, 499 * 7);

  Item dup{{}, 14};
  VOKTreeNode* old = vokTreeFind(&dup.node, &tree);
  ASSERT_NE(old, nullptr);
  // Inserting an equal key returns the node already there and does not link the new one, so the
  // walk below still counts 500.
  EXPECT_EQ(vokTreeInsert(&dup.node, &tree), old);
  Item missing{{}, 15};
  EXPECT_EQ(vokTreeFind(&missing.node, &tree), nullptr);
  count = 0;
  for (VOKTreeNode* n = vokTreeFirst(&tree); n; n = vokTreeNext(n)) ++count;
  EXPECT_EQ(count, 500);
}

}  // namespace
}  // namespace zel
