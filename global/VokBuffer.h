// The text engine's containers: a growable byte buffer, a chain of blocks
// from which small records are carved (with release marks that roll the
// chain back), and an intrusive red-black tree ordered by a caller's
// compare function. Failures are status codes with the reason recorded in
// the error state (VokError.h).
#pragma once

#include <cstddef>

#include "Common/BasicTypes.h"

namespace zel {

// The largest size any buffer or chain block may reach.
inline constexpr UInt64 kVokMaxSize = 0xFFFFF000u;

// Bytes between length and capacity are zero unless written: every growth
// zero-fills, and vokBufferAppend writes four zero bytes after the data.
struct VOKBuffer {
  Byte* data;
  UInt64 length;
  UInt64 capacity;
};

VOKBuffer* vokBufferCreateX(const char* file, int line);
#define vokBufferCreate() ::zel::vokBufferCreateX(__FILE__, __LINE__)
void vokBufferReset(VOKBuffer* b);
UInt32 vokBufferAppendByte(VOKBuffer* b, Byte value);
UInt32 vokBufferAppendInt32(VOKBuffer* b, Int32 value);
UInt32 vokBufferAppendDouble(VOKBuffer* b, double value);
UInt32 vokBufferAppendPointer(VOKBuffer* b, const void* pointer);
UInt32 vokBufferAppend(VOKBuffer* b, const void* bytes, UInt64 count);
UInt32 vokBufferAppendIstr(VOKBuffer* b, const UInt16* text);
// Advances the length by n and returns the n new bytes (null on failure).
void* vokBufferReserve(VOKBuffer* b, UInt64 n);
Byte* vokBufferEnsureCapacity(VOKBuffer* b, UInt64 n);
// A heap copy of the contents followed by two zero bytes.
void* vokBufferCopyOut(const VOKBuffer* b, const char* tag);
Byte* vokBufferData(const VOKBuffer* b);
UInt64 vokBufferLength(const VOKBuffer* b);
UInt64 vokBufferSize(const VOKBuffer* b);
void vokBufferFree(VOKBuffer* b);

// One block of a chain; the chain is named by its first block, whose
// current block and release mark govern the whole chain.
struct VOKChain {
  VOKChain* current;
  Byte* free;
  Byte* mark;
  UInt64 block_size;
  UInt64 remaining;
  VOKChain* next;
};

// Allocation granule of a chain. Records with pointers and 64-bit fields
// are carved from chains, so every allocation keeps 8-byte alignment.
inline constexpr UInt64 kVokChainUnit = 8;

VOKChain* vokChainCreate(UInt64 block_size);
void* vokChainAllocr(VOKChain* chain, UInt64 size);
void* vokChainAlloc(VOKChain* chain, UInt64 size, const char* file, int line);
char* vokChainStrdup(VOKChain* chain, const char* text);
void vokChainSetMark(VOKChain* chain, const void* address);
bool vokChainIsLive(const VOKChain* chain, const void* address);
void vokChainReset(VOKChain* chain);
void vokChainFree(VOKChain* chain, const char* file, int line);
inline Byte* vokChainData(const VOKChain* block) {
  return reinterpret_cast<Byte*>(const_cast<VOKChain*>(block + 1));
}

// A tree node sits at the start of the caller's record.
struct VOKTreeNode {
  VOKTreeNode* left;
  VOKTreeNode* right;
  VOKTreeNode* parent;
  Int32 colour;  // 1 red, 0 black
};

// Positive when the tree node sorts after the other node (or key).
using VokTreeCompare = int (*)(const VOKTreeNode* tree_node, const VOKTreeNode* other);

struct VOKTree {
  VOKTreeNode* root;
  VokTreeCompare compare;
  VOKTreeNode* first;
  VOKTreeNode* last;
};

int vokTreeInit(VOKTree* tree, VokTreeCompare compare, UInt32 flags);
// Null when inserted; the equal node already there otherwise.
VOKTreeNode* vokTreeInsert(VOKTreeNode* node, VOKTree* tree);
VOKTreeNode* vokTreeFind(const VOKTreeNode* key, const VOKTree* tree);
VOKTreeNode* vokTreeFirst(const VOKTree* tree);
VOKTreeNode* vokTreeNext(const VOKTreeNode* node);

}  // namespace zel
