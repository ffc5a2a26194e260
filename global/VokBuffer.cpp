/*
 * Implements a growable byte buffer, an arena of linked blocks and a red-black tree over nodes the
 * caller supplies. The buffer moves its bytes when it grows, so pointers into it hold only until
 * then, whereas chain blocks stay in place until a reset or free. A chain mark is a postponed
 * release: vokChainSetMark records it and the next vokChainAllocr rewinds to it before handing out
 * memory. The tree allocates nothing and only links nodes, so these must outlive their use in it.
 */
#include "global/VokBuffer.h"

#include <cstdlib>
#include <cstring>

#include "global/Istr.h"
#include "global/VokError.h"

namespace zel {
namespace {

// One growth step: 160 bytes from a capacity of at most 80, else twice the
// capacity; the new block is zero-filled and takes the old bytes.
bool Grow(VOKBuffer* b) {
  const UInt64 cap = b->capacity <= 80 ? 160 : b->capacity * 2;
  if (cap > kVokMaxSize) {
    VOK_SET_ERROR(kVokErrNoMemory, "VOKBuff memory");
    return false;
  }
  // The new block is obtained before the old one is freed, so a failed step leaves the buffer as
  // it was.
  Byte* data = static_cast<Byte*>(vokMalloc(static_cast<std::size_t>(cap), "VOKBuff memory"));
  if (!data) return false;
  std::memset(data, 0, static_cast<std::size_t>(cap));
  if (b->data) {
    std::memcpy(data, b->data, static_cast<std::size_t>(b->capacity));
    std::free(b->data);
  }
  b->data = data;
  b->capacity = cap;
  return true;
}

// Grows until count + extra bytes are free; counts past the size limit
// fail before the sum could wrap.
bool GrowUntilFree(VOKBuffer* b, UInt64 count, UInt64 extra) {
  if (count > kVokMaxSize) {
    VOK_SET_ERROR(kVokErrNoMemory, "VOKBuff memory");
    return false;
  }
  const UInt64 room = count + extra;
  // The subtraction cannot wrap, because length never exceeds capacity. A single large request may
  // take several steps: 500 bytes into an empty buffer go through 160, 320 and 640.
  while (b->capacity - b->length < room)
    if (!Grow(b)) return false;
  return true;
}

}  // namespace

VOKBuffer* vokBufferCreateX(const char* file, int line) {
  (void)file;
  (void)line;
  VOKBuffer* b = static_cast<VOKBuffer*>(vokMalloc(sizeof(VOKBuffer), "vokBufferCreateX"));
  // All zeros is the valid empty state: no block is held until the first growth.
  if (b) std::memset(b, 0, sizeof *b);
  return b;
}

void vokBufferReset(VOKBuffer* b) {
  // The block and its old bytes stay, so later appends reuse the room without allocating.
  if (b) b->length = 0;
}

UInt32 vokBufferAppendByte(VOKBuffer* b, Byte value) {
  if (!b) return 0;
  if (b->length == b->capacity && !Grow(b)) return kVokErrNoMemory;
  b->data[b->length++] = value;
  return 0;
}

UInt32 vokBufferAppendInt32(VOKBuffer* b, Int32 value) {
  if (!b) return 0;
  // One step is enough, since Grow adds at least 80 bytes: 80 becomes 160, and larger capacities
  // double.
  if (b->capacity - b->length < 4 && !Grow(b)) return kVokErrNoMemory;
  std::memcpy(b->data + b->length, &value, 4);
  b->length += 4;
  return 0;
}

UInt32 vokBufferAppendDouble(VOKBuffer* b, double value) {
  if (!b) return 0;
  if (b->capacity - b->length < 8 && !Grow(b)) return kVokErrNoMemory;
  std::memcpy(b->data + b->length, &value, 8);
  b->length += 8;
  return 0;
}

UInt32 vokBufferAppendPointer(VOKBuffer* b, const void* pointer) {
  if (!b) return 0;
  if (b->capacity - b->length < 8 && !Grow(b)) {
    VOK_SET_ERROR(kVokErrNoMemory, "VOKBuffer expand");
    return kVokErrNoMemory;
  }
  // Pointer lists keep 8-byte slots on every platform.
  std::memset(b->data + b->length, 0, 8);
  // Where pointers are shorter than 8 bytes, the rest of the slot stays zero from the clearing
  // above.
  std::memcpy(b->data + b->length, &pointer, sizeof pointer);
  b->length += 8;
  return 0;
}

UInt32 vokBufferAppend(VOKBuffer* b, const void* bytes, UInt64 count) {
  if (!b) return 0;
  // The bytes must not come from this same buffer, because growing frees the old block before they
  // are copied. The 6 spare bytes leave room for the zeros written below.
  if (!GrowUntilFree(b, count, 6)) return kVokErrNoMemory;
  if (count) std::memcpy(b->data + b->length, bytes, static_cast<std::size_t>(count));
  b->length += count;
  // These zeros are not counted in length, so the data reads as terminated text while the next
  // append overwrites them.
  std::memset(b->data + b->length, 0, 4);
  return 0;
}

UInt32 vokBufferAppendIstr(VOKBuffer* b, const UInt16* text) {
  // The text's own terminator is not counted. A null text has length 0 and adds nothing.
  return vokBufferAppend(b, text, 2 * static_cast<UInt64>(istrlen(text)));
}

void* vokBufferReserve(VOKBuffer* b, UInt64 n) {
  if (!b || !GrowUntilFree(b, n, 1)) return nullptr;
  Byte* at = b->data + b->length;
  // The n bytes count as used at once, before the caller fills them; after a reset they may still
  // hold old content.
  b->length += n;
  return at;
}

Byte* vokBufferEnsureCapacity(VOKBuffer* b, UInt64 n) {
  if (!b) return nullptr;
  if (n > kVokMaxSize) {
    VOK_SET_ERROR(kVokErrNoMemory, "VOKBuff memory");
    return nullptr;
  }
  // n is the total capacity, not room beyond the present length, and length does not change. With
  // n = 0 the result is null for a buffer that has no block yet.
  while (n > 0 && b->capacity < n)
    if (!Grow(b)) return nullptr;
  return b->data;
}

void* vokBufferCopyOut(const VOKBuffer* b, const char* tag) {
  const UInt64 len = b ? b->length : 0;
  Byte* out = static_cast<Byte*>(vokMalloc(static_cast<std::size_t>(len + 2), tag));
  if (!out) return nullptr;
  if (len) std::memcpy(out, b->data, static_cast<std::size_t>(len));
  // Two zero bytes end the copy both as 8-bit and as 16-bit text. An empty or null buffer still
  // gives a block, holding just these zeros.
  out[len] = 0;
  out[len + 1] = 0;
  return out;
}

Byte* vokBufferData(const VOKBuffer* b) { return b ? b->data : nullptr; }
UInt64 vokBufferLength(const VOKBuffer* b) { return b ? b->length : 0; }
UInt64 vokBufferSize(const VOKBuffer* b) { return b ? b->length : 0; }

void vokBufferFree(VOKBuffer* b) {
  if (!b) return;
  std::free(b->data);
  std::free(b);
}

// ---- chain ----

namespace {

// The mask works only if the unit is a power of two. Zero stays zero.
UInt64 RoundUnit(UInt64 n) { return (n + kVokChainUnit - 1) & ~(kVokChainUnit - 1); }

VOKChain* NewBlock(UInt64 size) {
  if (size > kVokMaxSize) {
    VOK_SET_ERROR(kVokErrNoMemory, "Chain block");
    return nullptr;
  }
  // Header and data share one allocation, so a single free releases both. Only the header is
  // cleared below.
  void* p = vokMalloc(static_cast<std::size_t>(sizeof(VOKChain) + size), "Chain block");
  if (!p) {
    VOK_SET_ERROR(kVokErrNoMemory, "Chain block");
    return nullptr;
  }
  VOKChain* b = static_cast<VOKChain*>(p);
  std::memset(b, 0, sizeof *b);
  b->block_size = size;
  b->remaining = size;
  b->free = vokChainData(b);
  return b;
}

bool Inside(const VOKChain* b, const Byte* a) {
  const Byte* d = vokChainData(b);
  // The end address counts as inside, because the free pointer of a full block stands there and
  // may serve as a mark.
  return a >= d && a <= d + b->block_size;
}

// Index along the chain of the block holding the address, -1 when none.
Int64 BlockIndex(const VOKChain* chain, const Byte* a, const VOKChain** found) {
  Int64 i = 0;
  for (const VOKChain* b = chain; b; b = b->next, ++i)
    if (Inside(b, a)) {
      if (found) *found = b;
      return i;
    }
  return -1;
}

}  // namespace

VOKChain* vokChainCreate(UInt64 block_size) {
  if (block_size > kVokMaxSize) {
    VOK_SET_ERROR(kVokErrNoMemory, "Chain block");
    return nullptr;
  }
  // The size limit was checked first, so rounding up cannot wrap.
  VOKChain* first = NewBlock(RoundUnit(block_size));
  if (first) first->current = first;
  return first;
}

void* vokChainAllocr(VOKChain* chain, UInt64 size) {
  if (!chain) {
    if (size > kVokMaxSize) {
      VOK_SET_ERROR(kVokErrNoMemory, "vokChainAllocr(NULL)");
      return nullptr;
    }
    // Without a chain this is a plain allocation that no reset or vokChainFree will release.
    return vokMalloc(static_cast<std::size_t>(size), "vokChainAllocr(NULL)");
  }
  if (chain->mark) {
    Byte* mark = chain->mark;
    // Cleared before the search, so a mark is used once even if it turns out to lie in no block.
    chain->mark = nullptr;
    VOKChain* holder = nullptr;
    for (VOKChain* b = chain; b; b = b->next)
      if (Inside(b, mark)) {
        holder = b;
        break;
      }
    if (!holder) {
      VOK_SET_ERROR(kVokErrRange, "data not in chain");
      return nullptr;
    }
    // A mark beyond the free pointer has nothing after it to release, so the chain stays as it is.
    if (holder->free >= mark) {
      holder->free = mark;
      // In a block of 64 bytes, a mark at offset 16 leaves 48 free.
      holder->remaining = holder->block_size - static_cast<UInt64>(mark - vokChainData(holder));
      // Later blocks are emptied but kept, so that new allocations can fill them again.
      for (VOKChain* b = holder->next; b; b = b->next) {
        b->free = vokChainData(b);
        b->remaining = b->block_size;
        b->current = nullptr;
      }
      for (VOKChain* b = chain; b; b = b->next) {
        b->current = holder;
        if (b == holder) break;
      }
    }
  }
  VOKChain* block = chain->current ? chain->current : chain;
  // Size 0 takes nothing and returns the position of the next allocation, which suits a later
  // vokChainSetMark.
  if (size == 0) return block->free;
  if (size > kVokMaxSize) {
    VOK_SET_ERROR(kVokErrNoMemory, "Chain block");
    return nullptr;
  }
  const UInt64 n = RoundUnit(size);
  while (block->remaining < n && block->next) block = block->next;
  if (block->remaining < n) {
    // The walk above ended at the last block, so the new one goes to the end. It is at least as
    // large as its predecessor, and larger if the request needs it.
    VOKChain* added = NewBlock(RoundUnit(n > block->block_size ? n : block->block_size));
    if (!added) return nullptr;
    added->next = block->next;
    block->next = added;
    block = added;
  }
  Byte* at = block->free;
  block->free += n;
  block->remaining -= n;
  // Allocation goes on from here, so room left in the blocks passed over stays unused until a mark
  // or reset rewinds the chain.
  chain->current = block;
  return at;
}

void* vokChainAlloc(VOKChain* chain, UInt64 size, const char* file, int line) {
  (void)file;
  (void)line;
  return vokChainAllocr(chain, size);
}

char* vokChainStrdup(VOKChain* chain, const char* text) {
  if (!chain || !text) return nullptr;
  const std::size_t n = std::strlen(text) + 1;
  char* out = static_cast<char*>(vokChainAllocr(chain, n));
  if (out) std::memcpy(out, text, n);
  return out;
}

void vokChainSetMark(VOKChain* chain, const void* address) {
  if (!chain) return;
  const Byte* a = static_cast<const Byte*>(address);
  if (!chain->mark) {
    // The first mark is taken unchecked; the next allocation finds out whether it lies in the
    // chain.
    chain->mark = const_cast<Byte*>(a);
    return;
  }
  const Int64 old_index = BlockIndex(chain, chain->mark, nullptr);
  const Int64 new_index = BlockIndex(chain, a, nullptr);
  if (new_index < 0) return;
  // Of two marks the earlier position wins, as rewinding to it releases what the later one would.
  // An address outside the chain was already ignored above.
  if (old_index < 0 || new_index < old_index || (new_index == old_index && a < chain->mark))
    chain->mark = const_cast<Byte*>(a);
}

bool vokChainIsLive(const VOKChain* chain, const void* address) {
  if (!chain) return false;
  const Byte* a = static_cast<const Byte*>(address);
  const VOKChain* block = nullptr;
  const Int64 index = BlockIndex(chain, a, &block);
  if (index < 0) return false;
  if (chain->mark) {
    const Int64 mark_index = BlockIndex(chain, chain->mark, nullptr);
    // Data behind a pending mark counts as released although the rewind has not happened yet. The
    // mark's own address still passes.
    if (mark_index >= 0 && (index > mark_index || (index == mark_index && chain->mark < a))) return false;
  }
  return a <= block->free;
}

void vokChainReset(VOKChain* chain) {
  if (!chain) return;
  chain->mark = nullptr;
  chain->current = chain;
  chain->free = vokChainData(chain);
  chain->remaining = chain->block_size;
  VOKChain* b = chain->next;
  // Only the first block survives; the others are cut off here and then freed, so addresses in
  // them become invalid.
  chain->next = nullptr;
  while (b) {
    VOKChain* next = b->next;
    std::free(b);
    b = next;
  }
}

void vokChainFree(VOKChain* chain, const char* file, int line) {
  (void)file;
  (void)line;
  while (chain) {
    // The link is read before its block goes. The head is a block too, so the caller's chain
    // pointer is invalid afterwards.
    VOKChain* next = chain->next;
    std::free(chain);
    chain = next;
  }
}

// ---- tree ----

namespace {

void RotateLeft(VOKTree* t, VOKTreeNode* x) {
  // x must have a right child. That child's left subtree sorts between the two nodes, so it can
  // move under x without changing the order.
  VOKTreeNode* y = x->right;
  x->right = y->left;
  if (y->left) y->left->parent = x;
  y->parent = x->parent;
  if (!x->parent)
    t->root = y;
  else if (x == x->parent->left)
    x->parent->left = y;
  else
    x->parent->right = y;
  y->left = x;
  x->parent = y;
}

void RotateRight(VOKTree* t, VOKTreeNode* x) {
  VOKTreeNode* y = x->left;
  x->left = y->right;
  if (y->right) y->right->parent = x;
  y->parent = x->parent;
  if (!x->parent)
    t->root = y;
  else if (x == x->parent->right)
    x->parent->right = y;
  else
    x->parent->left = y;
  y->right = x;
  x->parent = y;
}

// A missing child counts as black, which spares the callers a null test.
bool IsRed(const VOKTreeNode* n) { return n && n->colour == 1; }

}  // namespace

int vokTreeInit(VOKTree* tree, VokTreeCompare compare, UInt32 flags) {
  if (!tree || flags != 0) return -1;
  tree->root = tree->first = tree->last = nullptr;
  tree->compare = compare;
  return 0;
}

VOKTreeNode* vokTreeInsert(VOKTreeNode* node, VOKTree* tree) {
  VOKTreeNode* parent = nullptr;
  VOKTreeNode* at = tree->root;
  bool left = false;
  while (at) {
    const int c = tree->compare(at, node);
    // An equal node is returned and the new one stays unlinked and unchanged, still in the
    // caller's hands. A null result means it was inserted.
    if (c == 0) return at;
    parent = at;
    left = c > 0;
    at = left ? at->left : at->right;
  }
  node->left = node->right = nullptr;
  node->parent = parent;
  // A new node is red so that the number of black nodes on each path stays the same; only a red
  // parent then needs repair.
  node->colour = 1;
  if (!parent) {
    tree->root = node;
    tree->first = tree->last = node;
  } else if (left) {
    parent->left = node;
    // A new smallest node can only hang to the left of the old one, so this test keeps first right
    // without a search.
    if (parent == tree->first) tree->first = node;
  } else {
    parent->right = node;
    if (parent == tree->last) tree->last = node;
  }
  VOKTreeNode* x = node;
  while (x != tree->root && IsRed(x->parent)) {
    VOKTreeNode* p = x->parent;
    // The grandparent exists, because the root is black and a red parent is therefore not the
    // root.
    VOKTreeNode* g = p->parent;
    if (p == g->left) {
      VOKTreeNode* u = g->right;
      if (IsRed(u)) {
        p->colour = u->colour = 0;
        g->colour = 1;
        // Recolouring may leave the grandparent red below another red node, so the check moves up
        // two levels.
        x = g;
      } else {
        if (x == p->right) {
          // An inner child is first turned into an outer one. After 3, 1, 2 the 2 rises above 1
          // here, and the rotation below makes it the root.
          x = p;
          RotateLeft(tree, x);
          p = x->parent;
        }
        p->colour = 0;
        g->colour = 1;
        RotateRight(tree, g);
      }
    } else {
      VOKTreeNode* u = g->left;
      if (IsRed(u)) {
        p->colour = u->colour = 0;
        g->colour = 1;
        x = g;
      } else {
        if (x == p->left) {
          x = p;
          RotateRight(tree, x);
          p = x->parent;
        }
        // Inserting 1, 2, 3 ends here: 2 turns black, 1 turns red, and the left rotation puts 2 on
        // top.
        p->colour = 0;
        g->colour = 1;
        RotateLeft(tree, g);
      }
    }
  }
  tree->root->colour = 0;
  return nullptr;
}

VOKTreeNode* vokTreeFind(const VOKTreeNode* key, const VOKTree* tree) {
  if (!tree) return nullptr;
  VOKTreeNode* at = tree->root;
  while (at) {
    // The key goes second, as in vokTreeInsert; swapping the arguments would reverse the search.
    // It needs only the fields that compare reads.
    const int c = tree->compare(at, key);
    if (c == 0) return at;
    at = c > 0 ? at->left : at->right;
  }
  return nullptr;
}

VOKTreeNode* vokTreeFirst(const VOKTree* tree) { return tree ? tree->first : nullptr; }

VOKTreeNode* vokTreeNext(const VOKTreeNode* node) {
  if (!node) return nullptr;
  if (node->right) {
    VOKTreeNode* n = node->right;
    while (n->left) n = n->left;
    return n;
  }
  const VOKTreeNode* n = node;
  VOKTreeNode* p = n->parent;
  // Climbs until it leaves a left subtree, whose parent is the next larger node. From the last
  // node it runs past the root and returns null.
  while (p && n == p->right) {
    n = p;
    p = p->parent;
  }
  return p;
}

}  // namespace zel
