/*
 * Runs AES blocks and CBC on the x86 AES instructions, or supplies stubs on other processors. Both
 * entry points first convert the schedule's words into byte-ordered round keys on the stack, then
 * process the data 16 bytes at a time, with decryption taking four blocks together where it can. A
 * null chain selects independent blocks; otherwise the chain is read at the start and written back
 * once at the end. AESNIAvailable must have returned true before either entry point is called.
 */
#include "Crypto/AESHardware.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZEL_HAVE_AESNI 1
#else
#define ZEL_HAVE_AESNI 0
#endif

namespace zel {
namespace Crypto {

#if ZEL_HAVE_AESNI

bool AESNIAvailable() {
  static const bool available = [] {
    // Prepares the data __builtin_cpu_supports reads; this can run during static initialisation,
    // when AES.cpp sets up its flag.
    __builtin_cpu_init();
    // SSSE3 is required as well because LoadKeys uses the byte shuffle.
    return __builtin_cpu_supports("aes") && __builtin_cpu_supports("ssse3");
  }();
  return available;
}

namespace {

// Enables the instructions for single functions, so the rest of the program need not be built for
// them. Helpers using the intrinsics need it too.
#define ZEL_AESNI_TARGET __attribute__((target("aes,ssse3")))

// Schedule words hold their bytes most significant first; the instructions
// want the round key bytes in memory order, so every word is byte-swapped.
ZEL_AESNI_TARGET inline void LoadKeys(const UInt32* words, int rounds, __m128i* keys) {
  // The word 0x2B7E1516 lies in memory as 16 15 7E 2B; the shuffle restores 2B 7E 15 16.
  const __m128i swap = _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
  for (int r = 0; r <= rounds; ++r)
    keys[r] = _mm_shuffle_epi8(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 4 * r)), swap);
}

ZEL_AESNI_TARGET inline __m128i Encrypt1(__m128i b, const __m128i* k, int rounds) {
  b = _mm_xor_si128(b, k[0]);
  for (int r = 1; r < rounds; ++r) b = _mm_aesenc_si128(b, k[r]);
  return _mm_aesenclast_si128(b, k[rounds]);
}

// The aesdec instruction follows the equivalent inverse cipher, so it needs the reversed,
// InvMixColumns-treated keys of a decryption schedule.
ZEL_AESNI_TARGET inline __m128i Decrypt1(__m128i b, const __m128i* k, int rounds) {
  b = _mm_xor_si128(b, k[0]);
  for (int r = 1; r < rounds; ++r) b = _mm_aesdec_si128(b, k[r]);
  return _mm_aesdeclast_si128(b, k[rounds]);
}

ZEL_AESNI_TARGET inline __m128i Load(const Byte* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
ZEL_AESNI_TARGET inline void Store(Byte* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

}  // namespace

ZEL_AESNI_TARGET void AESNIEncryptBlocksCBC(const Byte* input, Byte* output, UInt32 length,
                                            Byte* chain, const UInt32* round_keys, int rounds) {
  // Room for 14 rounds plus the initial key; a larger round count would overrun it.
  __m128i k[15];
  LoadKeys(round_keys, rounds, k);
  if (!chain) {
    for (UInt32 off = 0; off < length; off += 16)
      Store(output + off, Encrypt1(Load(input + off), k, rounds));
    return;
  }
  // CBC encryption is serial: each block needs the previous ciphertext.
  __m128i c = Load(chain);
  for (UInt32 off = 0; off < length; off += 16) {
    c = Encrypt1(_mm_xor_si128(c, Load(input + off)), k, rounds);
    Store(output + off, c);
  }
  Store(chain, c);
}

ZEL_AESNI_TARGET void AESNIDecryptBlocksCBC(const Byte* input, Byte* output, UInt32 length,
                                            Byte* chain, const UInt32* round_keys, int rounds) {
  __m128i k[15];
  LoadKeys(round_keys, rounds, k);
  __m128i prev = chain ? Load(chain) : _mm_setzero_si128();
  UInt32 off = 0;
  // Blocks decrypt independently, so four run interleaved to keep the AES
  // unit busy. Inputs are loaded before any output is stored, which keeps
  // in-place runs correct.
  for (; off + 64 <= length; off += 64) {
    const __m128i c0 = Load(input + off), c1 = Load(input + off + 16);
    const __m128i c2 = Load(input + off + 32), c3 = Load(input + off + 48);
    __m128i b0 = _mm_xor_si128(c0, k[0]), b1 = _mm_xor_si128(c1, k[0]);
    __m128i b2 = _mm_xor_si128(c2, k[0]), b3 = _mm_xor_si128(c3, k[0]);
    for (int r = 1; r < rounds; ++r) {
      b0 = _mm_aesdec_si128(b0, k[r]);
      b1 = _mm_aesdec_si128(b1, k[r]);
      b2 = _mm_aesdec_si128(b2, k[r]);
      b3 = _mm_aesdec_si128(b3, k[r]);
    }
    b0 = _mm_aesdeclast_si128(b0, k[rounds]);
    b1 = _mm_aesdeclast_si128(b1, k[rounds]);
    b2 = _mm_aesdeclast_si128(b2, k[rounds]);
    b3 = _mm_aesdeclast_si128(b3, k[rounds]);
    // Each block is XORed with the ciphertext before it, taken from the loaded copies because the
    // output may overwrite the input.
    if (chain) {
      b0 = _mm_xor_si128(b0, prev);
      b1 = _mm_xor_si128(b1, c0);
      b2 = _mm_xor_si128(b2, c1);
      b3 = _mm_xor_si128(b3, c2);
      prev = c3;
    }
    Store(output + off, b0);
    Store(output + off + 16, b1);
    Store(output + off + 32, b2);
    Store(output + off + 48, b3);
  }
  // Handles the one to three blocks left over: 80 bytes take one pass of four blocks and one pass
  // here.
  for (; off < length; off += 16) {
    const __m128i c = Load(input + off);
    __m128i b = Decrypt1(c, k, rounds);
    if (chain) {
      b = _mm_xor_si128(b, prev);
      prev = c;
    }
    Store(output + off, b);
  }
  if (chain) Store(chain, prev);
}

#else

// Returning false keeps the flag in AES.cpp off, so the empty functions below are not chosen
// there.
bool AESNIAvailable() { return false; }
void AESNIEncryptBlocksCBC(const Byte*, Byte*, UInt32, Byte*, const UInt32*, int) {}
void AESNIDecryptBlocksCBC(const Byte*, Byte*, UInt32, Byte*, const UInt32*, int) {}

#endif

}  // namespace Crypto
}  // namespace zel
