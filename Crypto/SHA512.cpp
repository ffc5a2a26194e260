/*
 * Computes SHA-384 and SHA-512 digests with one 80-round compression function and one padding
 * routine. Start loads an initial state and clears the block buffer and byte count; Update passes
 * 128-byte blocks to Compress, and Finish pads, appends the message length and writes the state
 * out as big-endian bytes. The algorithms differ only in the table given to Start and the word
 * count given to Finish, so a context must be finished by the Final that matches its Init. An Init
 * has to precede the first Update, since the context has no initialisers of its own.
 */
#include "Crypto/SHA512.h"

#include <cstring>

#include "Crypto/HashBlocks.h"

namespace zel {
namespace Crypto {
namespace {

// First 64 bits of the fractional parts of the cube roots of the first 80
// primes (FIPS 180-4, 4.2.3).
constexpr UInt64 kK[80] = {
    0x428a2f98d728ae22ull, 0x7137449123ef65cdull, 0xb5c0fbcfec4d3b2full, 0xe9b5dba58189dbbcull,
    0x3956c25bf348b538ull, 0x59f111f1b605d019ull, 0x923f82a4af194f9bull, 0xab1c5ed5da6d8118ull,
    0xd807aa98a3030242ull, 0x12835b0145706fbeull, 0x243185be4ee4b28cull, 0x550c7dc3d5ffb4e2ull,
    0x72be5d74f27b896full, 0x80deb1fe3b1696b1ull, 0x9bdc06a725c71235ull, 0xc19bf174cf692694ull,
    0xe49b69c19ef14ad2ull, 0xefbe4786384f25e3ull, 0x0fc19dc68b8cd5b5ull, 0x240ca1cc77ac9c65ull,
    0x2de92c6f592b0275ull, 0x4a7484aa6ea6e483ull, 0x5cb0a9dcbd41fbd4ull, 0x76f988da831153b5ull,
    0x983e5152ee66dfabull, 0xa831c66d2db43210ull, 0xb00327c898fb213full, 0xbf597fc7beef0ee4ull,
    0xc6e00bf33da88fc2ull, 0xd5a79147930aa725ull, 0x06ca6351e003826full, 0x142929670a0e6e70ull,
    0x27b70a8546d22ffcull, 0x2e1b21385c26c926ull, 0x4d2c6dfc5ac42aedull, 0x53380d139d95b3dfull,
    0x650a73548baf63deull, 0x766a0abb3c77b2a8ull, 0x81c2c92e47edaee6ull, 0x92722c851482353bull,
    0xa2bfe8a14cf10364ull, 0xa81a664bbc423001ull, 0xc24b8b70d0f89791ull, 0xc76c51a30654be30ull,
    0xd192e819d6ef5218ull, 0xd69906245565a910ull, 0xf40e35855771202aull, 0x106aa07032bbd1b8ull,
    0x19a4c116b8d2d0c8ull, 0x1e376c085141ab53ull, 0x2748774cdf8eeb99ull, 0x34b0bcb5e19b48a8ull,
    0x391c0cb3c5c95a63ull, 0x4ed8aa4ae3418acbull, 0x5b9cca4f7763e373ull, 0x682e6ff3d6b2b8a3ull,
    0x748f82ee5defb2fcull, 0x78a5636f43172f60ull, 0x84c87814a1f0ab72ull, 0x8cc702081a6439ecull,
    0x90befffa23631e28ull, 0xa4506cebde82bde9ull, 0xbef9a3f7b2c67915ull, 0xc67178f2e372532bull,
    0xca273eceea26619cull, 0xd186b8c721c0c207ull, 0xeada7dd6cde0eb1eull, 0xf57d4f7fee6ed178ull,
    0x06f067aa72176fbaull, 0x0a637dc5a2c898a6ull, 0x113f9804bef90daeull, 0x1b710b35131c471bull,
    0x28db77f523047d84ull, 0x32caab7b40c72493ull, 0x3c9ebe0a15c9bebcull, 0x431d67c49c100d4cull,
    0x4cc5d4becb3e42b6ull, 0x597f299cfc657e2aull, 0x5fcb6fab3ad6faecull, 0x6c44198c4a475817ull,
};

// Square roots of the first eight primes (SHA-512) and of the ninth to
// sixteenth (SHA-384), fractional parts (5.3.4, 5.3.5).
constexpr UInt64 kInit512[8] = {
    0x6a09e667f3bcc908ull, 0xbb67ae8584caa73bull, 0x3c6ef372fe94f82bull, 0xa54ff53a5f1d36f1ull,
    0x510e527fade682d1ull, 0x9b05688c2b3e6c1full, 0x1f83d9abfb41bd6bull, 0x5be0cd19137e2179ull,
};
constexpr UInt64 kInit384[8] = {
    0xcbbb9d5dc1059ed8ull, 0x629a292a367cd507ull, 0x9159015a3070dd17ull, 0x152fecd8f70e5939ull,
    0x67332667ffc00b31ull, 0x8eb44a8768581511ull, 0xdb0c2e0d64f98fa7ull, 0x47b5481dbefa4fa4ull,
};

// s must stay between 1 and 63: s = 0 would shift by 64, which is undefined for a 64-bit value.
// The calls here use 1 to 61.
inline UInt64 Rotr(UInt64 x, int s) { return (x >> s) | (x << (64 - s)); }

// Folds one 128-byte block at p into the eight state words at h. p needs no alignment, since it is
// read byte by byte.
void Compress(UInt64* h, const Byte* p) {
  UInt64 w[80];
  for (int i = 0; i < 16; ++i) {
    UInt64 v = 0;
    // Big-endian whatever the host's order: bytes 01 02 03 04 05 06 07 08 give 0x0102030405060708.
    for (int k = 0; k < 8; ++k) v = (v << 8) | p[8 * i + k];
    w[i] = v;
  }
  for (int i = 16; i < 80; ++i) {
    const UInt64 s0 = Rotr(w[i - 15], 1) ^ Rotr(w[i - 15], 8) ^ (w[i - 15] >> 7);
    const UInt64 s1 = Rotr(w[i - 2], 19) ^ Rotr(w[i - 2], 61) ^ (w[i - 2] >> 6);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  UInt64 a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
  for (int i = 0; i < 80; ++i) {
    // (e & f) ^ (~e & g) takes a bit from f where e has a 1 and from g where e has a 0. The sums
    // wrap modulo 2^64, as the algorithm requires.
    const UInt64 t1 = hh + (Rotr(e, 14) ^ Rotr(e, 18) ^ Rotr(e, 41)) + ((e & f) ^ (~e & g)) +
                      kK[i] + w[i];
    const UInt64 t2 = (Rotr(a, 28) ^ Rotr(a, 34) ^ Rotr(a, 39)) + ((a & b) ^ (a & c) ^ (b & c));
    // Runs from hh down to a so that a variable is read before it is overwritten.
    hh = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  // Adding to the old state instead of replacing it chains the blocks and keeps the step from
  // simply being run backwards.
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  h[4] += e;
  h[5] += f;
  h[6] += g;
  h[7] += hh;
}

void Start(SHA512Context& ctx, const UInt64* init) {
  std::memset(ctx.m_block, 0, sizeof ctx.m_block);
  std::memcpy(ctx.m_state, init, sizeof ctx.m_state);
  ctx.m_count = 0;
}

// Uses up the context, hence the Start that follows in both callers. digest must hold 8 * words
// bytes.
void Finish(SHA512Context& ctx, Byte* digest, int words) {
  HashPadFinalBlock<128, 16>(ctx.m_block, ctx.m_count,
                             [&ctx](const Byte* block) { Compress(ctx.m_state, block); });
  // The 128-bit bit count: the upper half holds the top three bits of the
  // byte count.
  const UInt64 high = ctx.m_count >> 61;
  // For 3 message bytes high is 0 and low is 24, so byte 127 becomes 0x18 and the other length
  // bytes 0.
  const UInt64 low = ctx.m_count << 3;
  for (int i = 0; i < 8; ++i) {
    ctx.m_block[112 + i] = static_cast<Byte>(high >> (56 - 8 * i));
    ctx.m_block[120 + i] = static_cast<Byte>(low >> (56 - 8 * i));
  }
  Compress(ctx.m_state, ctx.m_block);
  for (int i = 0; i < words; ++i)
    for (int k = 0; k < 8; ++k) digest[8 * i + k] = static_cast<Byte>(ctx.m_state[i] >> (56 - 8 * k));
}

}  // namespace

void SHA384Init(SHA512Context& ctx) { Start(ctx, kInit384); }

void SHA512Init(SHA512Context& ctx) { Start(ctx, kInit512); }

void SHA512Update(SHA512Context& ctx, const Byte* data, UInt64 length) {
  HashUpdateBlocks<128>(ctx.m_block, ctx.m_count, data, length,
                        [&ctx](const Byte* block) { Compress(ctx.m_state, block); });
}

// Six words make 48 bytes; the last two state words are computed but not written out.
void SHA384Final(SHA512Context& ctx, Byte* digest) {
  Finish(ctx, digest, 6);
  Start(ctx, kInit384);
}

void SHA512Final(SHA512Context& ctx, Byte* digest) {
  Finish(ctx, digest, 8);
  Start(ctx, kInit512);
}

}  // namespace Crypto
}  // namespace zel
