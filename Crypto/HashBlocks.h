// The block handling shared by the Merkle-Damgard hashes (SHA-256, SHA-512):
// buffering of partial blocks and the final 0x80 padding. `compress` is
// called as compress(const Byte* block) for each whole block.
#pragma once

#include <cstring>

#include "Common/BasicTypes.h"

namespace zel {
namespace Crypto {

// Adds `length` bytes to a hash whose partial block waits in `block` and
// whose message length so far is `count`; whole blocks are compressed
// straight from the caller's data.
template <UInt32 kBlock, class Compress>
void HashUpdateBlocks(Byte* block, UInt64& count, const Byte* data, UInt64 length,
                      Compress compress) {
  UInt32 used = static_cast<UInt32>(count % kBlock);
  count += length;
  if (used) {
    const UInt64 take = length < kBlock - used ? length : kBlock - used;
    std::memcpy(block + used, data, static_cast<std::size_t>(take));
    data += take;
    length -= take;
    used += static_cast<UInt32>(take);
    if (used < kBlock) return;
    compress(block);
  }
  for (; length >= kBlock; data += kBlock, length -= kBlock) compress(data);
  if (length) std::memcpy(block, data, static_cast<std::size_t>(length));
}

// Appends the 0x80 byte and zeros to the pending data; when the length field
// of kLengthBytes no longer fits, that block is compressed and a zero block
// follows. The caller then writes the length at the block end and compresses.
template <UInt32 kBlock, UInt32 kLengthBytes, class Compress>
void HashPadFinalBlock(Byte* block, UInt64 count, Compress compress) {
  const UInt32 used = static_cast<UInt32>(count % kBlock);
  block[used] = 0x80;
  std::memset(block + used + 1, 0, kBlock - 1 - used);
  if (used >= kBlock - kLengthBytes) {
    compress(block);
    std::memset(block, 0, kBlock);
  }
}

}  // namespace Crypto
}  // namespace zel
