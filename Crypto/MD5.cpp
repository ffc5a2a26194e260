/*
 * Computes the MD5 digest of a complete buffer in one call. Whole 64-byte blocks are compressed
 * directly from the caller's data; the remainder is copied to a local block, padded and compressed
 * together with the message length. Words, length and digest are all little-endian, the reverse of
 * the SHA-256 code.
 */
#include "Crypto/MD5.h"

#include <cstring>

namespace zel {
namespace Crypto {
namespace {

// T[i] = floor(2^32 * |sin(i + 1)|), RFC 1321 section 3.4.
constexpr UInt32 kT[64] = {
    0xd76aa478u, 0xe8c7b756u, 0x242070dbu, 0xc1bdceeeu, 0xf57c0fafu, 0x4787c62au, 0xa8304613u, 0xfd469501u,
    0x698098d8u, 0x8b44f7afu, 0xffff5bb1u, 0x895cd7beu, 0x6b901122u, 0xfd987193u, 0xa679438eu, 0x49b40821u,
    0xf61e2562u, 0xc040b340u, 0x265e5a51u, 0xe9b6c7aau, 0xd62f105du, 0x02441453u, 0xd8a1e681u, 0xe7d3fbc8u,
    0x21e1cde6u, 0xc33707d6u, 0xf4d50d87u, 0x455a14edu, 0xa9e3e905u, 0xfcefa3f8u, 0x676f02d9u, 0x8d2a4c8au,
    0xfffa3942u, 0x8771f681u, 0x6d9d6122u, 0xfde5380cu, 0xa4beea44u, 0x4bdecfa9u, 0xf6bb4b60u, 0xbebfbc70u,
    0x289b7ec6u, 0xeaa127fau, 0xd4ef3085u, 0x04881d05u, 0xd9d4d039u, 0xe6db99e5u, 0x1fa27cf8u, 0xc4ac5665u,
    0xf4292244u, 0x432aff97u, 0xab9423a7u, 0xfc93a039u, 0x655b59c3u, 0x8f0ccc92u, 0xffeff47du, 0x85845dd1u,
    0x6fa87e4fu, 0xfe2ce6e0u, 0xa3014314u, 0x4e0811a1u, 0xf7537e82u, 0xbd3af235u, 0x2ad7d2bbu, 0xeb86d391u,
};

// Per-round left rotations, four per round.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

struct MD5State {
  UInt32 m_h[4];
  UInt32 m_bits[2];  // message length in bits, low then high half
  Byte m_block[64];
};

// The shift must stay between 1 and 31; the table's amounts run from 4 to 23.
inline UInt32 Rotl(UInt32 x, int s) { return (x << s) | (x >> (32 - s)); }

void Compress(UInt32* h, const Byte* block) {
  UInt32 x[16];
  // Assembles words least significant byte first, so bytes 01 02 03 04 become 0x04030201 on any
  // host.
  for (int i = 0; i < 16; ++i)
    x[i] = UInt32(block[4 * i]) | (UInt32(block[4 * i + 1]) << 8) |
           (UInt32(block[4 * i + 2]) << 16) | (UInt32(block[4 * i + 3]) << 24);
  UInt32 a = h[0], b = h[1], c = h[2], d = h[3];
  for (int i = 0; i < 64; ++i) {
    const int round = i / 16;
    UInt32 f;
    int g;
    // Each round has its own mixing function and its own order of message words. The mask is
    // modulo 16: step 17 reads word (5 * 17 + 1) & 15 = 6.
    switch (round) {
      case 0: f = (b & c) | (~b & d); g = i; break;
      case 1: f = (d & b) | (~d & c); g = (5 * i + 1) & 15; break;
      case 2: f = b ^ c ^ d; g = (3 * i + 5) & 15; break;
      default: f = c ^ (b | ~d); g = (7 * i) & 15; break;
    }
    const UInt32 next = b + Rotl(a + f + kT[i] + x[g], kShift[round][i & 3]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  // Adding the block's result to the incoming state chains the blocks together.
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  std::memset(x, 0, sizeof x);
}

}  // namespace

void MD5(const Byte* data, UInt32 length, Byte* digest) {
  MD5State st;
  st.m_h[0] = 0x67452301u;
  st.m_h[1] = 0xefcdab89u;
  st.m_h[2] = 0x98badcfeu;
  st.m_h[3] = 0x10325476u;
  // Widened before multiplying, since 0x20000000 bytes already make 2^32 bits, stored as low word
  // 0 and high word 1.
  const UInt64 bits = UInt64(length) * 8;
  st.m_bits[0] = static_cast<UInt32>(bits);
  st.m_bits[1] = static_cast<UInt32>(bits >> 32);

  UInt32 done = 0;
  // Comparing the remainder avoids done + 64, which could wrap near the top of the 32-bit range.
  for (; length - done >= 64; done += 64) Compress(st.m_h, data + done);
  const UInt32 rest = length - done;
  std::memset(st.m_block, 0, sizeof st.m_block);
  if (rest) std::memcpy(st.m_block, data + done, rest);
  st.m_block[rest] = 0x80;
  // The length occupies bytes 56 to 63. With 55 bytes left, the 0x80 marker lands at 55 and all
  // fits; with 56 it takes the length's place, so a second block is needed.
  if (rest >= 56) {
    Compress(st.m_h, st.m_block);
    std::memset(st.m_block, 0, sizeof st.m_block);
  }
  for (int i = 0; i < 4; ++i) {
    st.m_block[56 + i] = static_cast<Byte>(st.m_bits[0] >> (8 * i));
    st.m_block[60 + i] = static_cast<Byte>(st.m_bits[1] >> (8 * i));
  }
  Compress(st.m_h, st.m_block);
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k) digest[4 * i + k] = static_cast<Byte>(st.m_h[i] >> (8 * k));
  // The state holds key material in the security handlers' use.
  volatile Byte* wipe = reinterpret_cast<volatile Byte*>(&st);
  for (std::size_t i = 0; i < sizeof st; ++i) wipe[i] = 0;
}

}  // namespace Crypto
}  // namespace zel
