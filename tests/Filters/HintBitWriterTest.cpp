/*
 * Tests the functions that write fixed-width file structures: cross-reference entries,
 * little-endian integers and bit-packed fields. Most cases pass a lambda to Written, which runs it
 * on a FilterWriter over a small sink and returns the bytes for comparison. Refusals are tested on
 * a sink or bit writer directly, to see that a rejected value leaves nothing behind.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Common/Exception.h"
#include "Filters/BitStreamReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/HintBitWriter.h"
#include "Filters/MemoryFilter.h"
#include "support/ChunkFilters.h"

namespace zel {
namespace Filters {
namespace {

using testing_support::CollectSink;

// The writer is flushed and destroyed before the sink is read, so the returned bytes are complete.
// The 16-byte window is smaller than a 20-byte table entry, so each entry has to cross a window
// edge.
template <typename F>
std::string Written(F&& write) {
  CollectSink sink(16);
  {
    FilterWriter w(&sink);
    write(w);
    w.Flush();
  }
  return sink.m_data;
}

// The length is fixed: 10 digits, a space, 5 digits, a space, the letter and two line-end bytes
// make 20. A reader can therefore find entry n at 20 * n, which short numbers without leading
// zeros would break.
TEST(XRefTableEntry, TwentyBytesRightAligned) {
  struct Case {
    UInt64 offset;
    UInt32 gen;
    bool in_use;
    std::string text;
  } cases[] = {
      {17, 0, true, "0000000017 00000 n\r\n"},
      {0, 65535, false, "0000000000 65535 f\r\n"},
      {9999999999ull, 7, true, "9999999999 00007 n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Written([&](FilterWriter& w) { WriteXRefTableEntry(c.offset, c.gen, c.in_use, w); }), c.text);
  }
}

// An offset of eleven digits has no faithful 20-byte entry: refused, not cut.
TEST(XRefTableEntry, ElevenDigitOffsetIsRefused) {
  CollectSink sink(16);
  FilterWriter w(&sink);
  EXPECT_THROW(WriteXRefTableEntry(10000000000ull, 0, true, w), Common::Exception);
  // 100000 is one more than five digits can hold, as the offset above is one more than ten digits
  // can.
  EXPECT_THROW(WriteXRefTableEntry(0, 100000, true, w), Common::Exception);
  w.Flush();
  // Still empty after the flush, so both refusals came before any part of an entry was written.
  EXPECT_EQ(sink.m_data, "");
}

TEST(UInt32LE, LeastSignificantFirst) {
  EXPECT_EQ(Written([](FilterWriter& w) { WriteUInt32LE(w, 0x01020304u); }), std::string("\x04\x03\x02\x01", 4));
}

TEST(HintBitWriter, PacksMostSignificantFirst) {
  struct Case {
    const char* name;
    // Fields follow each other without gaps, highest bit first. 5 and 1 in three bits each are 101
    // 001, and two zero bits of padding make 1010 0100 = A4. 32 ones after three zero bits fill 35
    // bits, so the fifth byte begins with 111 and is padded to E0.
    std::vector<std::pair<UInt64, UInt32>> fields;  // value, width
    bool align_twice;
    std::string bytes;
  } cases[] = {
      {"two 3-bit values", {{5, 3}, {1, 3}}, false, "\xA4"},
      {"align after align adds nothing", {{5, 3}, {1, 3}}, true, "\xA4"},
      {"width 0 writes nothing", {{0, 0}, {1, 1}, {0, 0}}, false, "\x80"},
      {"header fields", {{0x01020304u, 32}, {0x0506, 16}}, false, "\x01\x02\x03\x04\x05\x06"},
      // 32-bit values off a byte boundary, where a 32-bit accumulator would
      // lose the top bits.
      {"32 bits at bit 3", {{0, 3}, {0xFFFFFFFFu, 32}}, false, "\x1F\xFF\xFF\xFF\xE0"},
      {"26 bits at bit 7", {{1, 7}, {0x3FFFFFF, 26}}, false, "\x03\xFF\xFF\xFF\x80"},
      {"nothing", {}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got = Written([&](FilterWriter& w) {
      HintBitWriter bits(w);
      for (const auto& [value, width] : c.fields) bits.PutBits(value, width);
      // Pads the unfinished byte with zero bits; on a byte boundary it adds nothing. It must run
      // before Written flushes the writer.
      bits.Align();
      if (c.align_twice) bits.Align();
    });
    EXPECT_EQ(got, c.bytes);
  }
}

// Long runs of odd widths read back with the bit reader, across many
// accumulator refills.
TEST(HintBitWriter, RoundTripsThroughTheBitReader) {
  std::vector<std::pair<UInt32, UInt32>> fields;
  UInt64 seed = 12345;
  for (int i = 0; i < 500; ++i) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    // The shift leaves the top 5 bits, 0 to 31, and adding 1 gives each width that PutBits takes
    // except 0.
    const UInt32 width = 1 + static_cast<UInt32>(seed >> 59);  // 1..32
    // Keeps the value within its field, as PutBits throws otherwise; width 3 gives the mask 7.
    // Width 32 is a case of its own because shifting a 32-bit 1 by 32 is undefined.
    const UInt32 value = static_cast<UInt32>(seed >> 13) & (width == 32 ? 0xFFFFFFFFu : (1u << width) - 1);
    fields.push_back({value, width});
  }
  const std::string bytes = Written([&](FilterWriter& w) {
    HintBitWriter bits(w);
    for (const auto& [value, width] : fields) bits.PutBits(value, width);
    bits.Align();
  });
  auto src = std::make_unique<MemoryFilter>(bytes.size(), true);
  std::copy(bytes.begin(), bytes.end(), src->Begin());
  // The reader gets a plain pointer, so src has to stay alive until the last sample is read.
  BitStreamReader r(src.get());
  // The stream holds no widths, so reading needs the same list in the same order. ASSERT stops at
  // the first difference, since a wrong position would spoil every later value.
  for (const auto& [value, width] : fields) ASSERT_EQ(r.GetSample(static_cast<Int32>(width)), value);
}

// A value wider than its field would describe the file wrongly.
TEST(HintBitWriter, ValueWiderThanItsFieldThrows) {
  CollectSink sink(16);
  FilterWriter w(&sink);
  HintBitWriter bits(w);
  // 8 needs four bits. Width 0 accepts just the value 0, and 32 is the widest field; 7 is the
  // largest value that fits in three bits.
  EXPECT_THROW(bits.PutBits(8, 3), Common::Exception);
  EXPECT_THROW(bits.PutBits(1, 0), Common::Exception);
  EXPECT_THROW(bits.SetWidth(33), Common::Exception);
  EXPECT_NO_THROW(bits.PutBits(7, 3));
  // Three bits from the one accepted call: the refused ones added nothing.
  EXPECT_EQ(bits.GetBitCount(), 3u);
}

}  // namespace
}  // namespace Filters
}  // namespace zel
