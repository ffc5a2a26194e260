/*
 * Checks AES key expansion, single blocks and CBC chaining against standard vectors and against
 * OpenSSL. A key is first expanded into a schedule, with separate ones for encryption and
 * decryption, and the schedule is then passed to the block or CBC calls. Those calls return 0 on
 * success and 1 when they refuse their input. CBC calls also update the chain buffer, so a test
 * must reset it before starting a new stream.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "Crypto/AES.h"
#include "CryptoTestUtil.h"

namespace zel::Crypto {
namespace {

using TestUtil::Bytes;
using TestUtil::FromHex;
using TestUtil::ToHex;

// Runs AESInit before each expansion, so tests need no setup order of their own. A key that is not
// 16 or 24 bytes long is treated as 256-bit and must therefore hold 32 bytes.
void ExpandEncrypt(const Bytes& key, AESSchedule& s) {
  AESInit();
  if (key.size() == 16) AESEncryptKey128(key.data(), s);
  else if (key.size() == 24) AESEncryptKey192(key.data(), s);
  else AESEncryptKey256(key.data(), s);
}

// Decryption needs its own schedule, so a test that goes both ways expands the same key twice.
void ExpandDecrypt(const Bytes& key, AESSchedule& s) {
  AESInit();
  if (key.size() == 16) AESDecryptKey128(key.data(), s);
  else if (key.size() == 24) AESDecryptKey192(key.data(), s);
  else AESDecryptKey256(key.data(), s);
}

// Every AES test runs on the portable tables and, where the processor has
// them, on the AES instructions.
class AESPath : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // Skips before touching the switch, so the hardware variant never passes by quietly running
    // the tables.
    if (GetParam() && !AESHardwareAvailable()) GTEST_SKIP() << "no AES instructions";
    AESSetHardwareEnabled(GetParam());
  }
  // The switch is not part of the fixture and outlasts a test, so it is turned back on for
  // whatever runs next.
  void TearDown() override { AESSetHardwareEnabled(true); }
};

INSTANTIATE_TEST_SUITE_P(Paths, AESPath, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Hardware" : "Portable"; });

TEST_P(AESPath, BlockVectorsOfFips197AppendixC) {
  struct Case {
    const char* key;
    const char* cipher;
  };
  const Case cases[] = {
      {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
       "8ea2b7ca516745bfeafc49904b496089"},
  };
  const Bytes plain = FromHex("00112233445566778899aabbccddeeff");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const Bytes key = FromHex(c.key);
    AESSchedule enc, dec;
    ExpandEncrypt(key, enc);
    ExpandDecrypt(key, dec);
    // The field holds 16 times the number of rounds, which is the key length in words plus 6: 16
    // bytes give 4 + 6 = 10 rounds and 160, 24 bytes give 192, and 32 bytes give 224.
    EXPECT_EQ(enc.m_info, 16u * (key.size() / 4 + 6));
    Byte out[16];
    ASSERT_EQ(AESEncryptBlock(plain.data(), out, enc), 0);
    EXPECT_EQ(ToHex(out, 16), c.cipher);
    ASSERT_EQ(AESDecryptBlock(out, out, dec), 0);  // in place
    EXPECT_EQ(ToHex(out, 16), ToHex(plain));
  }
}

TEST_P(AESPath, KeyExpansionOfFips197AppendixA) {
  AESSchedule s;
  ExpandEncrypt(FromHex("2b7e151628aed2a6abf7158809cf4f3c"), s);
  // The first 4 words are the key itself, so word 4 is the first derived one. Ten rounds need 4 *
  // 11 = 44 words, which makes 43 the last.
  EXPECT_EQ(s.m_round_keys[4], 0xa0fafe17u);
  EXPECT_EQ(s.m_round_keys[43], 0xb6630ca6u);
  ExpandEncrypt(FromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4"), s);
  // A 32-byte key fills words 0 to 7, and 14 rounds need 4 * 15 = 60 words, so 8 and 59 are the
  // first and last derived ones.
  EXPECT_EQ(s.m_round_keys[8], 0x9ba35411u);
  EXPECT_EQ(s.m_round_keys[59], 0x706c631eu);
}

TEST_P(AESPath, CbcVectorsOfSp800_38a) {
  const Bytes key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
  const Bytes plain = FromHex(
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
      "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
  const std::string cipher =
      "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
      "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7";
  AESSchedule enc, dec;
  ExpandEncrypt(key, enc);
  ExpandDecrypt(key, dec);
  Bytes chain = FromHex("000102030405060708090a0b0c0d0e0f");
  Bytes out(plain.size());
  ASSERT_EQ(AESCBCEncrypt(plain.data(), out.data(), 64, chain.data(), enc), 0);
  EXPECT_EQ(ToHex(out), cipher);
  // The 64 bytes are 128 hex digits, and the last 16-byte block starts at digit 96.
  EXPECT_EQ(ToHex(chain), cipher.substr(96));  // the last ciphertext block

  // Encryption has overwritten the chain, so the initial vector is loaded again.
  chain = FromHex("000102030405060708090a0b0c0d0e0f");
  // Runs in place, which works only if each ciphertext block is kept until the next block has been
  // combined with it.
  ASSERT_EQ(AESCBCDecrypt(out.data(), out.data(), 64, chain.data(), dec), 0);
  EXPECT_EQ(out, plain);
  EXPECT_EQ(ToHex(chain), cipher.substr(96));
}

TEST_P(AESPath, CbcLengthRules) {
  AESSchedule enc;
  ExpandEncrypt(Bytes(16, 7), enc);
  Bytes in(48, 0x5A), out(48, 0xEE);
  Byte chain[16] = {1, 2, 3};
  Byte before[16];
  std::memcpy(before, chain, 16);

  // An empty input is valid and leaves the chain alone.
  EXPECT_EQ(AESCBCEncrypt(in.data(), out.data(), 0, chain, enc), 0);
  EXPECT_EQ(std::memcmp(chain, before, 16), 0);
  // A length that is negative or not a multiple of 16 must be refused before the output or the
  // chain is written.
  for (Int32 bad : {15, 17, -16}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(AESCBCEncrypt(in.data(), out.data(), bad, chain, enc), 1);
    EXPECT_EQ(AESCBCDecrypt(in.data(), out.data(), bad, chain, enc), 1);
    EXPECT_EQ(out, Bytes(48, 0xEE));
    EXPECT_EQ(std::memcmp(chain, before, 16), 0);
  }

  // Two consecutive calls continue one stream.
  Bytes whole(48), halves(48);
  Byte c1[16], c2[16];
  std::memcpy(c1, before, 16);
  std::memcpy(c2, before, 16);
  ASSERT_EQ(AESCBCEncrypt(in.data(), whole.data(), 48, c1, enc), 0);
  ASSERT_EQ(AESCBCEncrypt(in.data(), halves.data(), 16, c2, enc), 0);
  // c2 now holds the last block of the first call, so 16 + 32 bytes must equal the single call
  // over 48.
  ASSERT_EQ(AESCBCEncrypt(in.data() + 16, halves.data() + 16, 32, c2, enc), 0);
  EXPECT_EQ(whole, halves);
  EXPECT_EQ(std::memcmp(c1, c2, 16), 0);
}

TEST_P(AESPath, ScheduleWithBadRoundByteIsRefused) {
  AESSchedule s;
  ExpandEncrypt(Bytes(32, 1), s);
  Byte block[16] = {};
  Byte chain[16] = {};
  // 176 is 16 * 11, a round count that no key size gives, and the low byte of 0x100 is zero.
  for (UInt32 info : {0u, 176u, 0x100u}) {
    SCOPED_TRACE(info);
    s.m_info = info;
    EXPECT_EQ(AESEncryptBlock(block, block, s), 1);
    EXPECT_EQ(AESDecryptBlock(block, block, s), 1);
    EXPECT_EQ(AESCBCEncrypt(block, block, 16, chain, s), 1);
  }
}

TEST_P(AESPath, MatchesOpenSSLOnRandomInputs) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 rng(1234);
  for (int round = 0; round < 60; ++round) {
    // Cycles through key lengths of 16, 24 and 32 bytes.
    const std::size_t key_len = 16 + 8 * (round % 3);
    const Bytes key = TestUtil::RandomBytes(rng, key_len);
    const Bytes iv = TestUtil::RandomBytes(rng, 16);
    // Gives 0 to 39 blocks, so empty input is possible. Whole blocks are needed because neither
    // side pads.
    const std::size_t blocks = rng() % 40;
    const Bytes plain = TestUtil::RandomBytes(rng, 16 * blocks);
    SCOPED_TRACE(::testing::Message() << "key " << key_len << " blocks " << blocks);

    AESSchedule enc, dec;
    ExpandEncrypt(key, enc);
    ExpandDecrypt(key, dec);
    Bytes chain = iv;
    Bytes cipher(plain.size());
    ASSERT_EQ(AESCBCEncrypt(plain.data(), cipher.data(), static_cast<Int32>(plain.size()),
                            chain.data(), enc),
              0);
    EXPECT_EQ(cipher, TestUtil::OpenSSLCBC(true, key, iv, plain));

    chain = iv;
    Bytes back = cipher;
    ASSERT_EQ(AESCBCDecrypt(back.data(), back.data(), static_cast<Int32>(back.size()),
                            chain.data(), dec),
              0);
    EXPECT_EQ(back, plain);
  }
}

}  // namespace
}  // namespace zel::Crypto
