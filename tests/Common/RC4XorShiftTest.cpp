/*
 * Checks the RC4 stream cipher and the XorShift128 number generator against fixed outputs and
 * against themselves. The cipher tests go through a helper that keys a new RC4 for each message,
 * then compare this with one object fed in pieces, in place, or with long and refused keys. The
 * generator tests pin the state and first outputs for seed 1, the replacement of a zero seed, and
 * the repeatability of a sequence.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/RC4.h"
#include "Common/XorShift128.h"

namespace zel {
namespace Common {
namespace {

std::vector<Byte> Bytes(const std::string& s) { return std::vector<Byte>(s.begin(), s.end()); }

// A new object per call means the keystream starts from its beginning each time. RC4 only XORs
// data with the keystream, so the same function also decrypts.
std::vector<Byte> Encrypt(const std::vector<Byte>& key, const std::vector<Byte>& data) {
  RC4 rc4;
  rc4.SetKey(key.data(), static_cast<Int32>(key.size()));
  std::vector<Byte> out(data.size());
  rc4.Process(data.data(), out.data(), out.size());
  return out;
}

TEST(RC4, MatchesPublishedVectors) {
  struct Case {
    const char* key;
    const char* plain;
    std::vector<Byte> cipher;
  };
  const Case cases[] = {
      {"Key", "Plaintext", {0xBB, 0xF3, 0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3}},
      {"Wiki", "pedia", {0x10, 0x21, 0xBF, 0x04, 0x20}},
      {"Secret", "Attack at dawn",
       {0x45, 0xA0, 0x1F, 0x64, 0x5F, 0xC3, 0x5B, 0x38, 0x35, 0x52, 0x54, 0x4B, 0x9B, 0xF5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const std::vector<Byte> cipher = Encrypt(Bytes(c.key), Bytes(c.plain));
    EXPECT_EQ(c.cipher, cipher);
    EXPECT_EQ(Bytes(c.plain), Encrypt(Bytes(c.key), cipher));
  }
}

TEST(RC4, PiecesInPlaceAndEmptyCallsMatchOneCall) {
  const std::vector<Byte> key = Bytes("piecewise");
  std::vector<Byte> data(1000);
  // The cast keeps the low eight bits: index 37 gives 259, stored as 3.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<Byte>(i * 7);
  const std::vector<Byte> whole = Encrypt(key, data);

  RC4 rc4;
  rc4.SetKey(key.data(), static_cast<Int32>(key.size()));
  std::vector<Byte> buf = data;
  Byte untouched = 0x5A;
  rc4.Process(buf.data(), &untouched, 0);  // changes neither output nor state
  EXPECT_EQ(0x5A, untouched);
  // The pieces of 1, 500, 0 and 499 bytes add up to 1000. The result equals the single call only
  // if the cipher state carries over between calls and each input byte is read before its place is
  // overwritten.
  rc4.Process(buf.data(), buf.data(), 1);
  rc4.Process(buf.data() + 1, buf.data() + 1, 500);
  rc4.Process(buf.data() + 501, buf.data() + 501, 0);
  rc4.Process(buf.data() + 501, buf.data() + 501, buf.size() - 501);
  EXPECT_EQ(whole, buf);
}

TEST(RC4, OnlyFirst256KeyBytesCount) {
  // RC4's key set-up takes 256 steps, using one key byte in each, so bytes 256 to 299 are never
  // reached.
  std::vector<Byte> long_key(300);
  for (size_t i = 0; i < long_key.size(); ++i) long_key[i] = static_cast<Byte>(i * 13 + 1);
  const std::vector<Byte> short_key(long_key.begin(), long_key.begin() + 256);
  // Encrypting zeros yields the bare keystream, so the two keys are compared directly.
  const std::vector<Byte> zeros(64, 0);
  EXPECT_EQ(Encrypt(short_key, zeros), Encrypt(long_key, zeros));
}

TEST(RC4, EmptyKeyIsRefused) {
  RC4 rc4;
  const Byte key[1] = {1};
  EXPECT_THROW(rc4.SetKey(key, 0), Exception);
  EXPECT_THROW(rc4.SetKey(key, -4), Exception);
  EXPECT_THROW(rc4.SetKey(nullptr, 1), Exception);
  // EXPECT_THROW cannot look into the exception, so the call is repeated to read its message.
  try {
    rc4.SetKey(key, 0);
  } catch (const Exception& e) {
    EXPECT_STREQ("RC4 key must hold at least one byte", e.GetMessage());
  }
}

TEST(XorShift128, KnownSequenceFromSeedOne) {
  // For seed 1 each state word has a single bit set: bits 0, 27, 15 and 7.
  const XorShift128::State st = XorShift128::InitialState(1);
  EXPECT_EQ(1u, st.x);
  EXPECT_EQ(0x08000000u, st.y);
  EXPECT_EQ(0x8000u, st.z);
  EXPECT_EQ(0x80u, st.w);

  XorShift128 gen(1);
  EXPECT_EQ(1u, gen.GetSeed());
  EXPECT_EQ(0x30E22147u, gen.Next());
  EXPECT_EQ(0x2FBFE39Eu, gen.Next());
  EXPECT_EQ(0x3A7D22E5u, gen.Next());
}

TEST(XorShift128, ZeroSeedReplacements) {
  XorShift128 one(1);
  XorShift128 zero_clock;
  // Seed and clock reading are both zero, so the seed falls back to 1; an all-zero state would
  // make a xorshift generator return zeros forever.
  zero_clock.SeedWithClockReading(0, 0);
  EXPECT_EQ(1u, zero_clock.GetSeed());

  // Only the low 32 bits of the clock are used.
  XorShift128 from_clock;
  // The reading is 5 * 2^32 + 1234, which leaves 1234 once the upper half is dropped.
  from_clock.SeedWithClockReading(0, (Int64{5} << 32) | 1234);
  EXPECT_EQ(1234u, from_clock.GetSeed());
  XorShift128 clock_ignored;
  // A seed other than zero wins over the clock.
  clock_ignored.SeedWithClockReading(77, 1234);
  EXPECT_EQ(77u, clock_ignored.GetSeed());

  XorShift128 from_real_clock;
  from_real_clock.Seed(0);
  EXPECT_NE(0u, from_real_clock.GetSeed());

  // Equal outputs show that the fallback sets the whole state as seed 1 does, not just the
  // reported seed.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(one.Next(), zero_clock.Next());
}

TEST(XorShift128, SameSeedSameSequence) {
  XorShift128 a(0xDEADBEEF);
  XorShift128 b(0xDEADBEEF);
  XorShift128 c(0xDEADBEEE);
  bool differs = false;
  for (int i = 0; i < 100; ++i) {
    const UInt32 va = a.Next();
    EXPECT_EQ(va, b.Next());
    // Single outputs of different seeds may coincide, so one difference within 100 draws is
    // enough.
    differs |= va != c.Next();
  }
  EXPECT_TRUE(differs);
}

}  // namespace
}  // namespace Common
}  // namespace zel
