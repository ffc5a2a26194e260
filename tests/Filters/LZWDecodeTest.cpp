#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "CodecTestUtil.h"
#include "Filters/LZWDecode.h"

namespace zel {
namespace Filters {
namespace {

using codec_test::ReadToEnd;
using codec_test::SampleBytes;
using codec_test::Source;

// Packs codes most significant bit first, each of its own width.
class BitPacker {
 public:
  void Put(UInt32 code, int width) {
    m_acc = (m_acc << width) | code;
    m_bits += width;
    while (m_bits >= 8) {
      m_out += static_cast<char>((m_acc >> (m_bits - 8)) & 0xFF);
      m_bits -= 8;
    }
    m_acc &= (1ull << m_bits) - 1;
  }
  std::string Finish() {
    if (m_bits > 0) m_out += static_cast<char>((m_acc << (8 - m_bits)) & 0xFF);
    m_bits = 0;
    return m_out;
  }

 private:
  UInt64 m_acc = 0;
  int m_bits = 0;
  std::string m_out;
};

// A PDF LZW encoder: clear code first, a clear whenever the table is about
// to fill, the end code last. With EarlyChange 1 it widens its codes one
// entry early, as a PDF reader expects.
std::string LZWEncode(const std::string& in, int early) {
  BitPacker out;
  std::map<std::pair<int, Byte>, int> dict;
  int next = 258, width = 9;
  out.Put(256, width);
  if (in.empty()) {
    out.Put(257, width);
    return out.Finish();
  }
  int w = static_cast<Byte>(in[0]);
  for (size_t i = 1; i < in.size(); ++i) {
    const Byte c = static_cast<Byte>(in[i]);
    auto it = dict.find({w, c});
    if (it != dict.end()) {
      w = it->second;
      continue;
    }
    out.Put(static_cast<UInt32>(w), width);
    dict[{w, c}] = next++;
    // The reader adds its entries one code later than the writer.
    if (next + early - 1 == (1 << width) && width < 12) ++width;
    if (next == 4095) {
      out.Put(256, width);
      dict.clear();
      next = 258;
      width = 9;
    }
    w = c;
  }
  out.Put(static_cast<UInt32>(w), width);
  // The end code is read after the entry for the last code is added.
  if (next + early == (1 << width) && width < 12) ++width;
  out.Put(257, width);
  return out.Finish();
}

// Packs raw codes at the widths a reader uses, following its table growth:
// for hand-made streams, broken ones included.
std::string PackAsReader(const std::vector<UInt32>& codes, int early) {
  BitPacker out;
  int next = 258, width = 9;
  bool first = true;
  for (UInt32 code : codes) {
    out.Put(code, width);
    if (code == 256) {
      next = 258, width = 9, first = true;
      continue;
    }
    if (next > 4096) next = 258, width = 9, first = true;
    if (first) {
      first = false;
      continue;
    }
    ++next;
    if (next + early == 512) width = 10;
    if (next + early == 1024) width = 11;
    if (next + early == 2048) width = 12;
  }
  return out.Finish();
}

std::string Decode(const std::string& data, int early = 1, size_t piece = 0, UInt64 buf = 256) {
  LZWDecode d(Source(data, piece), early, buf);
  return ReadToEnd(d);
}

TEST(LZWDecodeTest, HandMadeCodeSequences) {
  struct Case {
    const char* name;
    std::vector<UInt32> codes;
    std::string expected;
  } cases[] = {
      {"repeat of the newest entry", {256, 45, 258, 258, 257}, "-----"},
      {"no leading clear", {65, 66, 258, 257}, "ABAB"},
      {"no end code", {256, 65, 66, 67}, "ABC"},
      {"clear in the middle", {256, 65, 66, 256, 67, 68, 258, 257}, "ABCDCD"},
      {"code beyond the table ends the data", {256, 65, 66, 300, 67, 257}, "AB"},
      {"table code right after a clear", {256, 65, 256, 258, 258, 66, 257}, "A"},
      {"table code at the very start", {258, 258, 257}, ""},
      {"two clears then a table code", {256, 256, 259, 257}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, Decode(PackAsReader(c.codes, 1)));
    EXPECT_EQ(c.expected, Decode(PackAsReader(c.codes, 1), 1, 1, 1));
  }
}

TEST(LZWDecodeTest, DecodesIndependentEncoderOutput) {
  std::string repetitive;
  for (int i = 0; i < 3000; ++i) repetitive += "the quick brown fox " + std::to_string(i % 17);
  const std::string inputs[] = {"", "a", std::string(5000, 'z'), SampleBytes(20000, 3), repetitive};
  for (int early : {0, 1}) {
    for (const std::string& in : inputs) {
      SCOPED_TRACE(testing::Message() << "early " << early << " size " << in.size());
      const std::string enc = LZWEncode(in, early);
      EXPECT_TRUE(in == Decode(enc, early));
      EXPECT_TRUE(in == Decode(enc, early, 3, 7));
    }
  }
}

TEST(LZWDecodeTest, EarlyChangeMovesTheTenthBit) {
  // 254 literals after the first add entries 258..511; the next code is
  // read with 10 bits under EarlyChange 0 and one entry earlier under 1.
  std::vector<UInt32> codes = {256};
  std::string expected;
  for (int i = 0; i < 256; ++i) {
    codes.push_back(static_cast<UInt32>(i));
    expected += static_cast<char>(i);
  }
  codes.push_back(257);
  for (int early : {0, 1}) {
    SCOPED_TRACE(early);
    EXPECT_TRUE(expected == Decode(PackAsReader(codes, early), early));
  }
  // Read with the other setting the widths disagree and the data differs.
  EXPECT_FALSE(expected == Decode(PackAsReader(codes, 0), 1));
}

TEST(LZWDecodeTest, FullTableWithoutClearStartsAfresh) {
  std::vector<UInt32> codes = {'a'};
  std::string expected = "a";
  for (int i = 0; i < 3839; ++i) {
    codes.push_back('b');
    expected += 'b';
  }
  // The table now holds entry 4096; the next literal starts a fresh table.
  for (UInt32 c : {UInt32{'c'}, UInt32{'d'}, UInt32{258}, UInt32{257}}) codes.push_back(c);
  expected += "cdcd";
  EXPECT_TRUE(expected == Decode(PackAsReader(codes, 1)));
}

TEST(LZWDecodeTest, GarbageNeverRunsAway) {
  // Random bytes: decoding ends (early, usually) and never reads or writes
  // outside its buffers.
  for (unsigned seed = 1; seed < 200; ++seed) {
    const std::string junk = SampleBytes(600, seed);
    EXPECT_LE(Decode(junk).size(), 600u * 4096u);
  }
}

}  // namespace
}  // namespace Filters
}  // namespace zel
