/*
 * Expands AES keys into round-key schedules and uses them to encrypt or decrypt single blocks and
 * CBC runs. ExpandKey fills the caller's schedule for either direction, and the decrypt key
 * functions then rework it with MakeDecryptSchedule, so a finished schedule serves one direction
 * only. Block and CBC calls recover the round count from the schedule, refuse an invalid one, then
 * choose between the processor's instructions and the table-driven code by one process-wide atomic
 * flag. Both paths read the same round-key words, so a schedule stays valid when the flag changes
 * between calls.
 */
#include "Crypto/AES.h"

#include <array>
#include <atomic>
#include <cstring>

#include "Crypto/AESHardware.h"

namespace zel {
namespace Crypto {
namespace {

// GF(2^8) arithmetic modulo x^8 + x^4 + x^3 + x + 1, used to build the tables
// at compile time.
constexpr UInt8 XTime(UInt8 a) {
  // Multiplies by x. A set top bit is shifted out by the cast and folded back as 0x1B, so 0x80
  // gives 0x1B while 0x53 simply doubles to 0xA6.
  return static_cast<UInt8>((a << 1) ^ ((a & 0x80) ? 0x1B : 0x00));
}

// Shift-and-add multiplication in which XOR is the addition: GMul(0x53, 3) is 0x53 ^ 0xA6 = 0xF5.
constexpr UInt8 GMul(UInt8 a, UInt8 b) {
  UInt8 r = 0;
  while (b) {
    if (b & 1) r ^= a;
    a = XTime(a);
    b >>= 1;
  }
  return r;
}

constexpr UInt8 GInverse(UInt8 a) {
  // Zero has no inverse and maps to itself, which makes sbox[0] the bare affine constant 0x63.
  if (a == 0) return 0;
  // a^254 is the multiplicative inverse in GF(2^8).
  UInt8 result = 1;
  UInt8 base = a;
  unsigned e = 254;
  // Square-and-multiply: 254 is 11111110 in binary, so every power of the base except the first
  // enters the result.
  while (e) {
    if (e & 1) result = GMul(result, base);
    base = GMul(base, base);
    e >>= 1;
  }
  return result;
}

constexpr UInt8 Rotl8(UInt8 x, int s) {
  return static_cast<UInt8>((x << s) | (x >> (8 - s)));
}

// Each te entry joins the S-box with one MixColumns column, and each td entry joins the inverse
// S-box with one InvMixColumns column. The four tables of a set differ only by byte rotation, one
// for each row of the state.
struct Tables {
  UInt8 sbox[256];
  UInt8 inv_sbox[256];
  UInt32 te[4][256];
  UInt32 td[4][256];
};

// A shift by 32 would be undefined, so s == 0, which BuildTables passes for k = 0, is handled
// apart.
constexpr UInt32 Rotr32(UInt32 x, int s) { return s == 0 ? x : (x >> s) | (x << (32 - s)); }

constexpr Tables BuildTables() {
  Tables t{};
  for (int i = 0; i < 256; ++i) {
    const UInt8 b = GInverse(static_cast<UInt8>(i));
    // The affine transformation of FIPS 197, 5.1.1.
    const UInt8 s = static_cast<UInt8>(b ^ Rotl8(b, 1) ^ Rotl8(b, 2) ^ Rotl8(b, 3) ^
                                       Rotl8(b, 4) ^ 0x63);
    t.sbox[i] = s;
    t.inv_sbox[s] = static_cast<UInt8>(i);
  }
  // Needs its own loop: inv_sbox is filled in the order of S-box outputs, so it is complete only
  // after the first loop has ended.
  for (int i = 0; i < 256; ++i) {
    const UInt8 s = t.sbox[i];
    // The column is (2s, s, s, 3s), most significant byte first. For i = 0, s is 0x63, so te[0][0]
    // is 0xC66363A5 and te[1][0], rotated right by 8, is 0xA5C66363.
    const UInt32 e = (UInt32(GMul(s, 2)) << 24) | (UInt32(s) << 16) | (UInt32(s) << 8) |
                     UInt32(GMul(s, 3));
    const UInt8 v = t.inv_sbox[i];
    const UInt32 d = (UInt32(GMul(v, 14)) << 24) | (UInt32(GMul(v, 9)) << 16) |
                     (UInt32(GMul(v, 13)) << 8) | UInt32(GMul(v, 11));
    for (int k = 0; k < 4; ++k) {
      t.te[k][i] = Rotr32(e, 8 * k);
      t.td[k][i] = Rotr32(d, 8 * k);
    }
  }
  return t;
}

constexpr Tables kTables = BuildTables();
static_assert(kTables.sbox[0x00] == 0x63 && kTables.sbox[0x53] == 0xED);

const auto& kS = kTables.sbox;
const auto& kSi = kTables.inv_sbox;
const auto& kTe0 = kTables.te[0];
const auto& kTe1 = kTables.te[1];
const auto& kTe2 = kTables.te[2];
const auto& kTe3 = kTables.te[3];
const auto& kTd0 = kTables.td[0];
const auto& kTd1 = kTables.td[1];
const auto& kTd2 = kTables.td[2];
const auto& kTd3 = kTables.td[3];

inline UInt32 Load32(const Byte* p) {
  return (UInt32(p[0]) << 24) | (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | UInt32(p[3]);
}

inline void Store32(Byte* p, UInt32 v) {
  p[0] = static_cast<Byte>(v >> 24);
  p[1] = static_cast<Byte>(v >> 16);
  p[2] = static_cast<Byte>(v >> 8);
  p[3] = static_cast<Byte>(v);
}

inline UInt32 SubWord(UInt32 w) {
  return (UInt32(kS[w >> 24]) << 24) | (UInt32(kS[(w >> 16) & 0xFF]) << 16) |
         (UInt32(kS[(w >> 8) & 0xFF]) << 8) | UInt32(kS[w & 0xFF]);
}

// FIPS 197, 5.2: Nk key words expand to 4 (Nr + 1) round-key words.
void ExpandKey(const Byte* key, int nk, AESSchedule& s) {
  const int nr = nk + 6;
  // Keys of 4, 6 and 8 words give 44, 52 and 60 round-key words; the last fills m_round_keys
  // exactly.
  const int total = 4 * (nr + 1);
  UInt32* w = s.m_round_keys;
  std::memset(s.m_round_keys, 0, sizeof s.m_round_keys);
  for (int i = 0; i < nk; ++i) w[i] = Load32(key + 4 * i);
  UInt8 rcon = 1;
  for (int i = nk; i < total; ++i) {
    UInt32 temp = w[i - 1];
    if (i % nk == 0) {
      // Rotates the word left by one byte before substitution, then adds the round constant to the
      // top byte. For example, 0x09CF4F3C becomes 0xCF4F3C09, then 0x8A84EB01, then 0x8B84EB01
      // with rcon 1.
      temp = SubWord((temp << 8) | (temp >> 24)) ^ (UInt32(rcon) << 24);
      // Doubling in the field rather than as an integer matters after the eighth constant: 0x80 is
      // followed by 0x1B and 0x36, both needed by 128-bit keys.
      rcon = XTime(rcon);
    } else if (nk > 6 && i % nk == 4) {
      // Reached only with 8-word keys, which get an extra substitution halfway between two rotated
      // words.
      temp = SubWord(temp);
    }
    w[i] = w[i - nk] ^ temp;
  }
  s.m_info = static_cast<UInt32>(16 * nr);
}

inline UInt32 InvMixColumn(UInt32 w) {
  // The Td tables fold in the inverse S-box; the forward S-box cancels it.
  return kTd0[kS[w >> 24]] ^ kTd1[kS[(w >> 16) & 0xFF]] ^ kTd2[kS[(w >> 8) & 0xFF]] ^
         kTd3[kS[w & 0xFF]];
}

// FIPS 197, 5.3.5: round keys in reverse order, InvMixColumns applied to
// every round but the first and the last.
void MakeDecryptSchedule(AESSchedule& s) {
  // The round count comes from m_info, so ExpandKey must have run first.
  const int nr = static_cast<int>(s.m_info & 0xFF) / 16;
  UInt32* w = s.m_round_keys;
  // Swaps whole four-word round keys from both ends and keeps the word order inside each. With 10
  // rounds the pairs are 0/40, 4/36 and so on to 16/24; the middle key at 20 stays put.
  for (int i = 0, j = 4 * nr; i < j; i += 4, j -= 4) {
    for (int k = 0; k < 4; ++k) {
      const UInt32 t = w[i + k];
      w[i + k] = w[j + k];
      w[j + k] = t;
    }
  }
  for (int i = 4; i < 4 * nr; ++i) w[i] = InvMixColumn(w[i]);
}

// Turns the information word into a round count, 160 giving 10. Zero means unusable, and callers
// must test for it before touching the round keys.
int RoundsOf(const AESSchedule& s) {
  const UInt32 info = s.m_info & 0xFF;
  if (info != 160 && info != 192 && info != 224) return 0;
  return static_cast<int>(info / 16);
}

// Loads the whole input before storing anything, so in and out may be the same buffer, as
// AESCBCEncrypt relies on. Taking each output column's bytes from four successive state words
// performs ShiftRows.
void EncryptBlockPortable(const Byte* in, Byte* out, const UInt32* rk, int nr) {
  UInt32 s0 = Load32(in) ^ rk[0];
  UInt32 s1 = Load32(in + 4) ^ rk[1];
  UInt32 s2 = Load32(in + 8) ^ rk[2];
  UInt32 s3 = Load32(in + 12) ^ rk[3];
  for (int r = 1; r < nr; ++r) {
    rk += 4;
    const UInt32 t0 = kTe0[s0 >> 24] ^ kTe1[(s1 >> 16) & 0xFF] ^ kTe2[(s2 >> 8) & 0xFF] ^
                      kTe3[s3 & 0xFF] ^ rk[0];
    const UInt32 t1 = kTe0[s1 >> 24] ^ kTe1[(s2 >> 16) & 0xFF] ^ kTe2[(s3 >> 8) & 0xFF] ^
                      kTe3[s0 & 0xFF] ^ rk[1];
    const UInt32 t2 = kTe0[s2 >> 24] ^ kTe1[(s3 >> 16) & 0xFF] ^ kTe2[(s0 >> 8) & 0xFF] ^
                      kTe3[s1 & 0xFF] ^ rk[2];
    const UInt32 t3 = kTe0[s3 >> 24] ^ kTe1[(s0 >> 16) & 0xFF] ^ kTe2[(s1 >> 8) & 0xFF] ^
                      kTe3[s2 & 0xFF] ^ rk[3];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  rk += 4;
  // The final round has no MixColumns, so it uses the plain S-box instead of the te tables.
  auto last = [](UInt32 a, UInt32 b, UInt32 c, UInt32 d, UInt32 k) {
    return ((UInt32(kS[a >> 24]) << 24) | (UInt32(kS[(b >> 16) & 0xFF]) << 16) |
            (UInt32(kS[(c >> 8) & 0xFF]) << 8) | UInt32(kS[d & 0xFF])) ^
           k;
  };
  Store32(out, last(s0, s1, s2, s3, rk[0]));
  Store32(out + 4, last(s1, s2, s3, s0, rk[1]));
  Store32(out + 8, last(s2, s3, s0, s1, rk[2]));
  Store32(out + 12, last(s3, s0, s1, s2, rk[3]));
}

// Mirrors the encryption rounds but steps backwards through the state words (s0, s3, s2, s1),
// which is InvShiftRows. The keys must come from MakeDecryptSchedule, because the td tables apply
// InvMixColumns before the round key is added.
void DecryptBlockPortable(const Byte* in, Byte* out, const UInt32* rk, int nr) {
  UInt32 s0 = Load32(in) ^ rk[0];
  UInt32 s1 = Load32(in + 4) ^ rk[1];
  UInt32 s2 = Load32(in + 8) ^ rk[2];
  UInt32 s3 = Load32(in + 12) ^ rk[3];
  for (int r = 1; r < nr; ++r) {
    rk += 4;
    const UInt32 t0 = kTd0[s0 >> 24] ^ kTd1[(s3 >> 16) & 0xFF] ^ kTd2[(s2 >> 8) & 0xFF] ^
                      kTd3[s1 & 0xFF] ^ rk[0];
    const UInt32 t1 = kTd0[s1 >> 24] ^ kTd1[(s0 >> 16) & 0xFF] ^ kTd2[(s3 >> 8) & 0xFF] ^
                      kTd3[s2 & 0xFF] ^ rk[1];
    const UInt32 t2 = kTd0[s2 >> 24] ^ kTd1[(s1 >> 16) & 0xFF] ^ kTd2[(s0 >> 8) & 0xFF] ^
                      kTd3[s3 & 0xFF] ^ rk[2];
    const UInt32 t3 = kTd0[s3 >> 24] ^ kTd1[(s2 >> 16) & 0xFF] ^ kTd2[(s1 >> 8) & 0xFF] ^
                      kTd3[s0 & 0xFF] ^ rk[3];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  rk += 4;
  auto last = [](UInt32 a, UInt32 b, UInt32 c, UInt32 d, UInt32 k) {
    return ((UInt32(kSi[a >> 24]) << 24) | (UInt32(kSi[(b >> 16) & 0xFF]) << 16) |
            (UInt32(kSi[(c >> 8) & 0xFF]) << 8) | UInt32(kSi[d & 0xFF])) ^
           k;
  };
  Store32(out, last(s0, s3, s2, s1, rk[0]));
  Store32(out + 4, last(s1, s0, s3, s2, rk[1]));
  Store32(out + 8, last(s2, s1, s0, s3, rk[2]));
  Store32(out + 12, last(s3, s2, s1, s0, rk[3]));
}

// Relaxed ordering is enough for this flag, since no other data is published through it.
std::atomic<bool> g_use_hardware{AESNIAvailable()};

bool UseHardware() { return g_use_hardware.load(std::memory_order_relaxed); }

}  // namespace

int AESInit() { return 0; }

int AESEncryptKey128(const Byte* key, AESSchedule& schedule) {
  ExpandKey(key, 4, schedule);
  return 0;
}

int AESEncryptKey192(const Byte* key, AESSchedule& schedule) {
  ExpandKey(key, 6, schedule);
  return 0;
}

int AESEncryptKey256(const Byte* key, AESSchedule& schedule) {
  ExpandKey(key, 8, schedule);
  return 0;
}

int AESDecryptKey128(const Byte* key, AESSchedule& schedule) {
  ExpandKey(key, 4, schedule);
  MakeDecryptSchedule(schedule);
  return 0;
}

int AESDecryptKey192(const Byte* key, AESSchedule& schedule) {
  ExpandKey(key, 6, schedule);
  MakeDecryptSchedule(schedule);
  return 0;
}

int AESDecryptKey256(const Byte* key, AESSchedule& schedule) {
  ExpandKey(key, 8, schedule);
  MakeDecryptSchedule(schedule);
  return 0;
}

int AESEncryptBlock(const Byte* input, Byte* output, const AESSchedule& schedule) {
  const int nr = RoundsOf(schedule);
  if (nr == 0) return 1;
  // A null chain makes the CBC routine handle these 16 bytes as a standalone block.
  if (UseHardware())
    AESNIEncryptBlocksCBC(input, output, 16, nullptr, schedule.m_round_keys, nr);
  else
    EncryptBlockPortable(input, output, schedule.m_round_keys, nr);
  return 0;
}

int AESDecryptBlock(const Byte* input, Byte* output, const AESSchedule& schedule) {
  const int nr = RoundsOf(schedule);
  if (nr == 0) return 1;
  if (UseHardware())
    AESNIDecryptBlocksCBC(input, output, 16, nullptr, schedule.m_round_keys, nr);
  else
    DecryptBlockPortable(input, output, schedule.m_round_keys, nr);
  return 0;
}

int AESCBCEncrypt(const Byte* input, Byte* output, Int32 length, Byte* chain,
                  const AESSchedule& schedule) {
  // The sign needs its own test, since -16 % 16 is also 0.
  if (length < 0 || length % 16 != 0) return 1;
  const int nr = RoundsOf(schedule);
  // An empty run succeeds even with an unusable schedule, as there is nothing to process.
  if (nr == 0) return length == 0 ? 0 : 1;
  if (length == 0) return 0;
  if (UseHardware()) {
    AESNIEncryptBlocksCBC(input, output, static_cast<UInt32>(length), chain,
                          schedule.m_round_keys, nr);
    return 0;
  }
  for (Int32 off = 0; off < length; off += 16) {
    // The chain doubles as the work buffer: after encryption in place it holds both this
    // ciphertext block and the vector for the next one.
    for (int k = 0; k < 16; ++k) chain[k] ^= input[off + k];
    EncryptBlockPortable(chain, chain, schedule.m_round_keys, nr);
    std::memcpy(output + off, chain, 16);
  }
  return 0;
}

int AESCBCDecrypt(const Byte* input, Byte* output, Int32 length, Byte* chain,
                  const AESSchedule& schedule) {
  if (length < 0 || length % 16 != 0) return 1;
  const int nr = RoundsOf(schedule);
  if (nr == 0) return length == 0 ? 0 : 1;
  if (length == 0) return 0;
  if (UseHardware()) {
    AESNIDecryptBlocksCBC(input, output, static_cast<UInt32>(length), chain,
                          schedule.m_round_keys, nr);
    return 0;
  }
  Byte saved[16];
  for (Int32 off = 0; off < length; off += 16) {
    // With in-place buffers the decrypted block overwrites its ciphertext, which is still needed
    // as the next chain value.
    std::memcpy(saved, input + off, 16);
    DecryptBlockPortable(saved, output + off, schedule.m_round_keys, nr);
    for (int k = 0; k < 16; ++k) output[off + k] ^= chain[k];
    std::memcpy(chain, saved, 16);
  }
  return 0;
}

bool AESHardwareAvailable() { return AESNIAvailable(); }

void AESSetHardwareEnabled(bool enabled) {
  // Enabling has no effect when the instructions are absent, so the flag can't route calls to them
  // there.
  g_use_hardware.store(enabled && AESNIAvailable(), std::memory_order_relaxed);
}

bool AESHardwareEnabled() { return UseHardware(); }

}  // namespace Crypto
}  // namespace zel
