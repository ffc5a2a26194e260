// SHA-256 (FIPS 180-4) over a caller-owned context. Final writes the digest
// and resets the context, so the next message needs no new Init.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace Crypto {

constexpr UInt32 kSHA256DigestSize = 32;

struct SHA256Context {
  Byte m_block[64];
  UInt32 m_state[8];
  UInt64 m_count;  // message bytes seen so far
};

void SHA256Init(SHA256Context& ctx);
void SHA256Update(SHA256Context& ctx, const Byte* data, UInt64 length);
void SHA256Final(SHA256Context& ctx, Byte* digest);

}  // namespace Crypto
}  // namespace zel
