/*
 * Checks the bit reader and the bit writer separately, then against each other. Reader cases pull
 * fields of given widths from a chunked source, and running out of bits inside a field must throw.
 * Writer cases go through Bits, which packs value and width pairs into a collecting sink, flushes
 * once and returns the bytes. The round trip feeds those bytes back to the reader with the same
 * widths in the same order, since the stream itself stores no widths.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CodecTestUtil.h"
#include "Common/Exception.h"
#include "Filters/BitStreamReader.h"
#include "Filters/BitStreamWriter.h"

namespace zel {
namespace Filters {
namespace {

using codec_test::Source;
using testing_support::CollectSink;

// Fields are taken from the high end of each byte: 0xF0 is 111 10000 in binary, so widths 3 and 5
// give 7 and 0x10, and the 31-bit field then starts one bit into the second byte.
TEST(BitStreamReaderTest, ReadsFieldsAcrossBytesAndWindows) {
  struct Case {
    std::string bytes;
    std::vector<Int32> widths;
    std::vector<UInt32> expected;
  } cases[] = {
      {"\xAB\xCD", {4, 4, 8}, {0xA, 0xB, 0xCD}},
      {"\x12\x34\x56", {12, 12}, {0x123, 0x456}},
      {"\x01\x02\x03\x04\x05", {32, 8}, {0x01020304, 0x05}},
      {"\xF0\x0F\xAA\x55\xFF", {3, 5, 1, 31}, {7, 0x10, 0, 0x0FAA55FF}},
      {"\xFF\x80", {1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    for (size_t piece : {0u, 1u}) {
      auto src = Source(c.bytes, piece);
      BitStreamReader r(src.get());
      for (size_t i = 0; i < c.widths.size(); ++i) EXPECT_EQ(c.expected[i], r.GetSample(c.widths[i])) << i;
    }
  }
}

TEST(BitStreamReaderTest, EndInsideAValueThrows) {
  auto empty = Source("");
  auto two = Source("\xAB\xCD");
  struct Case {
    testing_support::ChunkSource* src;
    std::vector<Int32> widths;
  } cases[] = {{empty.get(), {3}}, {two.get(), {12, 5}}};
  for (const Case& c : cases) {
    BitStreamReader r(c.src, 8);
    try {
      // The two-byte source holds 16 bits, so after the 12-bit field only four remain for the five
      // asked for.
      for (Int32 w : c.widths) r.GetSample(w);
      ADD_FAILURE() << "no exception";
    } catch (const Common::Exception& e) {
      EXPECT_STREQ("BitsPerSample per sample is not valid.", e.GetMessage());
      EXPECT_STREQ("false", e.GetCondition());
      EXPECT_STREQ("GetSample", e.GetFunction());
      EXPECT_STREQ("BitStreamReader", e.GetFileName());
    }
  }
}

std::string Bits(const std::vector<std::pair<UInt32, Int32>>& writes, UInt64 sink_window = 3) {
  CollectSink sink(sink_window);
  BitStreamFltWriter w(sink);
  for (auto [v, n] : writes) w.WriteBits(v, n);
  // Nine one-bits fill 0xFF and leave a single bit, which comes out as 0x80 with zeros below it.
  w.Flush();
  EXPECT_EQ(1, sink.m_flushes);
  return sink.m_data;
}

TEST(BitStreamWriterTest, PacksMostSignificantBitFirst) {
  EXPECT_EQ("\xA0", Bits({{0b101, 3}}));
  EXPECT_EQ("\x01\x02\x03\x04\x05\x06", Bits({{0x01020304, 32}, {0x0506, 16}}));
  EXPECT_EQ("\xFF\x80", Bits({{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}));
  // Only the low n bits of the value count.
  EXPECT_EQ("\x5F\xFF", Bits({{0xFFFFFF2, 3}, {0xFFFFFFFF, 13}}));
  EXPECT_EQ("", Bits({}));
}

TEST(BitStreamWriterTest, RoundTripsThroughTheReader) {
  std::vector<std::pair<UInt32, Int32>> writes;
  UInt32 x = 12345;
  for (int i = 0; i < 500; ++i) {
    x = x * 1103515245u + 12345u;
    // Widths run from 1 to 25, so the shift in the mask below stays defined and seven leftover
    // bits plus the widest field make 32.
    const Int32 n = 1 + static_cast<Int32>((x >> 8) % 25);
    writes.push_back({x & ((1u << n) - 1), n});
  }
  const std::string packed = Bits(writes, 5);
  auto src = Source(packed, 7);
  BitStreamReader r(src.get());
  for (auto [v, n] : writes) ASSERT_EQ(v, r.GetSample(n));
}

TEST(BitStreamWriterTest, FieldsThatCannotFitThrow) {
  CollectSink sink(16);
  BitStreamFltWriter w(sink);
  w.WriteBits(1, 3);
  // Three bits are already pending, so a 32-bit field would need 35; the same width is accepted on
  // an empty writer.
  EXPECT_THROW(w.WriteBits(0, 32), Common::Exception);
  EXPECT_THROW(w.WriteBits(0, 0), Common::Exception);
  EXPECT_THROW(w.WriteBits(0, 33), Common::Exception);
}

}  // namespace
}  // namespace Filters
}  // namespace zel
