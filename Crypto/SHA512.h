// SHA-384 and SHA-512 (FIPS 180-4) over one context type: they share the
// update path and differ in their initial state and output length. Final
// writes the digest and resets the context to the same algorithm's start.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace Crypto {

constexpr UInt32 kSHA384DigestSize = 48;
constexpr UInt32 kSHA512DigestSize = 64;

struct SHA512Context {
  Byte m_block[128];
  UInt64 m_state[8];
  UInt64 m_count;  // message bytes seen so far
};

void SHA384Init(SHA512Context& ctx);
void SHA512Init(SHA512Context& ctx);
void SHA512Update(SHA512Context& ctx, const Byte* data, UInt64 length);
void SHA384Final(SHA512Context& ctx, Byte* digest);
void SHA512Final(SHA512Context& ctx, Byte* digest);

}  // namespace Crypto
}  // namespace zel
