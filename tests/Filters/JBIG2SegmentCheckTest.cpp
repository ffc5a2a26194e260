#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Filters/JBIG2SegmentCheck.h"
#include "support/TestData.h"

namespace zel {
namespace Filters {
namespace {

using testing_support::PackBits;
using testing_support::ReadTestData;

std::string Be32(UInt32 v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// One segment in the embedded organisation: a number below 256, up to four
// referred-to segments, page 1.
std::string Segment(UInt32 number, int type, const std::vector<int>& referred, const std::string& data) {
  std::string s = Be32(number);
  s += char(type);
  s += char(referred.size() << 5);
  for (int r : referred) s += char(r);
  s += '\1';
  return s + Be32(static_cast<UInt32>(data.size())) + data;
}

// A Huffman-coded text region of 8 x 8 pixels claiming `instances`, with
// `coded` bytes of data after its count.
std::string HuffmanTextRegion(UInt32 instances, size_t coded) {
  std::string info = Be32(8) + Be32(8) + Be32(0) + Be32(0) + '\0';
  return Segment(2, 6, {1}, info + std::string("\x00\x01\x00\x00", 4) + Be32(instances) + std::string(coded, '\x55'));
}

// A Huffman-coded dictionary (flags given) of `new_symbols` symbols, with
// its refinement pixels when it codes aggregates, and then `bits`.
std::string HuffmanDictionary(UInt32 flags, UInt32 new_symbols, const std::string& bits, size_t pad = 0,
                              const std::vector<int>& referred = {}) {
  std::string d = {char(flags >> 8), char(flags)};
  if ((flags & 2) && !(flags & 0x1000)) d += std::string(4, '\0');
  d += Be32(new_symbols) + Be32(new_symbols);
  return Segment(1, 0, referred, d + PackBits(bits) + std::string(pad, '\0'));
}

// 16 bits of an unsigned value.
std::string Bits16(UInt32 v) {
  std::string s;
  for (int i = 15; i >= 0; --i) s += (v >> i) & 1 ? '1' : '0';
  return s;
}

TEST(JBIG2SegmentCheck, GoodStreamsPass) {
  for (const char* name : {"jbig2-img.jb2", "jbig2-10x2.jb2"}) {
    SCOPED_TRACE(name);
    const std::string data = ReadTestData(name);
    ASSERT_FALSE(data.empty());
    EXPECT_TRUE(JBIG2CountsFitTheirData(reinterpret_cast<const Byte*>(data.data()), data.size()));
  }
  const std::string both = ReadTestData("jbig2-img-globals.jb2") + ReadTestData("jbig2-img-page.jb2");
  EXPECT_TRUE(JBIG2CountsFitTheirData(reinterpret_cast<const Byte*>(both.data()), both.size()));
}

TEST(JBIG2SegmentCheck, CountsAreHeldToTheBitsOfTheirSegment) {
  // Aggregate symbols (flags 3: Huffman, refinement and aggregation): the
  // first height class is 2 high (B.4 "10"), the symbol 1 wide (B.2 "10"),
  // then its instance count from B.1 ("110" and 16 bits above 272).
  const std::string head = "10 10 110";
  // A user table whose out-of-band code is the single 0 bit: 2-bit prefix
  // fields, 1-bit ranges, values 0..1 (prefix 2), no lower or upper range.
  const std::string oob_table = Segment(5, 53, {}, std::string("\x03", 1) + Be32(0) + Be32(1) + PackBits("10 0 00 00 01"));
  struct Case {
    const char* name;
    std::string stream;
    bool fits;
  } cases[] = {
      {"text region: one instance per bit", HuffmanTextRegion(8 * 12, 12), true},
      {"text region: a bit short", HuffmanTextRegion(8 * 12 + 1, 12), false},
      {"text region: arithmetic coding is not bounded by bits",
       Segment(2, 6, {}, Be32(8) + Be32(8) + Be32(0) + Be32(0) + '\0' + std::string("\x00\x00", 2) + Be32(0xFFFFFFFF)),
       true},
      {"dictionary: more symbols than bits", HuffmanDictionary(1, 17, "", 2), false},
      {"dictionary: as many symbols as bits", HuffmanDictionary(1, 16, "", 2), true},
      // 7 + 16 bits of head and count in 3 bytes, then 37 bytes of padding: 320 bits.
      {"aggregate within the bits", HuffmanDictionary(3, 1, head + Bits16(320 - 272), 37), true},
      {"aggregate past the bits", HuffmanDictionary(3, 1, head + Bits16(321 - 272), 37), false},
      {"aggregate counts far past a few bytes", ReadTestData("fuzz-regress/jbig2-aggregate-huffman-instances").substr(7),
       false},
      // Height classes (B.4 "0": 1 higher) ended at once by the user
      // table's out-of-band 0: with zero bits past the end, without end.
      {"empty height classes without end", oob_table + HuffmanDictionary(0x33, 1, "", 4, {5}), false},
      {"the user table missing: the decoder refuses the dictionary", HuffmanDictionary(0x33, 1, "", 4, {5}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(JBIG2CountsFitTheirData(reinterpret_cast<const Byte*>(c.stream.data()), c.stream.size()), c.fits);
  }
}

TEST(JBIG2SegmentCheck, TruncatedStreamsNeverFail) {
  // A stream cut anywhere holds only whole segments before the cut; the
  // check walks those and stops where the decoder would wait for data.
  const std::string full = ReadTestData("jbig2-img-globals.jb2") + ReadTestData("jbig2-img-page.jb2");
  for (size_t keep = 0; keep <= full.size(); ++keep)
    EXPECT_TRUE(JBIG2CountsFitTheirData(reinterpret_cast<const Byte*>(full.data()), keep)) << keep;
}

}  // namespace
}  // namespace Filters
}  // namespace zel
