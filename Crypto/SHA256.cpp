/*
 * Computes SHA-256 incrementally over a caller-owned context. SHA256Init must come first, then any
 * number of updates, then SHA256Final, which writes the digest and resets the context. Buffering
 * and padding come from the shared hash templates, which call Compress through a lambda bound to
 * the context's state.
 */
#include "Crypto/SHA256.h"

#include <cstring>

#include "Crypto/HashBlocks.h"

namespace zel {
namespace Crypto {
namespace {

// First 32 bits of the fractional parts of the cube roots of the first 64
// primes (FIPS 180-4, 4.2.2).
constexpr UInt32 kK[64] = {
    0x428a2f98u, 0x71374491u, 0xb5c0fbcfu, 0xe9b5dba5u, 0x3956c25bu, 0x59f111f1u, 0x923f82a4u, 0xab1c5ed5u,
    0xd807aa98u, 0x12835b01u, 0x243185beu, 0x550c7dc3u, 0x72be5d74u, 0x80deb1feu, 0x9bdc06a7u, 0xc19bf174u,
    0xe49b69c1u, 0xefbe4786u, 0x0fc19dc6u, 0x240ca1ccu, 0x2de92c6fu, 0x4a7484aau, 0x5cb0a9dcu, 0x76f988dau,
    0x983e5152u, 0xa831c66du, 0xb00327c8u, 0xbf597fc7u, 0xc6e00bf3u, 0xd5a79147u, 0x06ca6351u, 0x14292967u,
    0x27b70a85u, 0x2e1b2138u, 0x4d2c6dfcu, 0x53380d13u, 0x650a7354u, 0x766a0abbu, 0x81c2c92eu, 0x92722c85u,
    0xa2bfe8a1u, 0xa81a664bu, 0xc24b8b70u, 0xc76c51a3u, 0xd192e819u, 0xd6990624u, 0xf40e3585u, 0x106aa070u,
    0x19a4c116u, 0x1e376c08u, 0x2748774cu, 0x34b0bcb5u, 0x391c0cb3u, 0x4ed8aa4au, 0x5b9cca4fu, 0x682e6ff3u,
    0x748f82eeu, 0x78a5636fu, 0x84c87814u, 0x8cc70208u, 0x90befffau, 0xa4506cebu, 0xbef9a3f7u, 0xc67178f2u,
};

// Fractional parts of the square roots of the first eight primes (5.3.3).
constexpr UInt32 kInit[8] = {
    0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au, 0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u,
};

// Valid for shifts of 1 to 31; the amounts used here run from 2 to 25.
inline UInt32 Rotr(UInt32 x, int s) { return (x >> s) | (x << (32 - s)); }

void Compress(UInt32* h, const Byte* p) {
  UInt32 w[64];
  for (int i = 0; i < 16; ++i)
    w[i] = (UInt32(p[4 * i]) << 24) | (UInt32(p[4 * i + 1]) << 16) |
           (UInt32(p[4 * i + 2]) << 8) | UInt32(p[4 * i + 3]);
  // Every new word depends on words 2, 7, 15 and 16 places back, so the array must be filled in
  // ascending order.
  for (int i = 16; i < 64; ++i) {
    const UInt32 s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const UInt32 s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  UInt32 a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
  for (int i = 0; i < 64; ++i) {
    // The term on e, f and g picks f's bit where e is 1 and g's where e is 0; the one in t2 takes
    // the majority of a, b and c.
    const UInt32 t1 = hh + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) +
                      kK[i] + w[i];
    const UInt32 t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    // The variables shift from the last to the first so that each takes its neighbour's old value.
    hh = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  h[4] += e;
  h[5] += f;
  h[6] += g;
  h[7] += hh;
}

}  // namespace

void SHA256Init(SHA256Context& ctx) {
  std::memset(ctx.m_block, 0, sizeof ctx.m_block);
  std::memcpy(ctx.m_state, kInit, sizeof kInit);
  ctx.m_count = 0;
}

// The count modulo 64 tells how many bytes wait in m_block: after 70 bytes, one block has been
// compressed and 6 wait.
void SHA256Update(SHA256Context& ctx, const Byte* data, UInt64 length) {
  HashUpdateBlocks<64>(ctx.m_block, ctx.m_count, data, length,
                       [&ctx](const Byte* block) { Compress(ctx.m_state, block); });
}

void SHA256Final(SHA256Context& ctx, Byte* digest) {
  // Converts bytes to bits modulo 2^64; padding bytes are not counted.
  const UInt64 bits = ctx.m_count * 8;
  HashPadFinalBlock<64, 8>(ctx.m_block, ctx.m_count,
                           [&ctx](const Byte* block) { Compress(ctx.m_state, block); });
  // Stores the length big-endian in the last eight bytes, which padding left zero. A 3-byte
  // message has 24 bits, so byte 63 becomes 0x18.
  for (int i = 0; i < 8; ++i) ctx.m_block[56 + i] = static_cast<Byte>(bits >> (56 - 8 * i));
  Compress(ctx.m_state, ctx.m_block);
  for (int i = 0; i < 8; ++i)
    for (int k = 0; k < 4; ++k) digest[4 * i + k] = static_cast<Byte>(ctx.m_state[i] >> (24 - 8 * k));
  // Overwrites the buffered data and final state, and leaves the context ready for a new message.
  SHA256Init(ctx);
}

}  // namespace Crypto
}  // namespace zel
