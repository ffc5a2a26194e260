// The plain memory byte reader and writer: short reads that say how much
// they copied, skips that stop at the end, and a writer that keeps a byte
// free and carries on from a start offset.
#include "Filters/MemByteIO.h"

#include <gtest/gtest.h>

#include <vector>

namespace zel {
namespace Filters {
namespace {

TEST(MemByteReader, ReadsAndSkipsUpToTheEnd) {
  const Byte bytes[] = {1, 2, 3, 4, 5, 6, 7};
  // Steps: read n (> 0) or skip (-n), with what each answers.
  struct Step {
    int n;
    UInt64 answer;
  };
  struct Case {
    UInt64 length;
    std::vector<Step> steps;
    UInt64 read_total;
  } cases[] = {
      {3, {{4, 3}, {1, 0}}, 3},              // read 4 of 3, then nothing
      {7, {{-3, 3}, {-10, 4}, {1, 0}}, 0},   // skip 10 with 4 left stops at the end
      {7, {{2, 2}, {-1, 1}, {4, 4}, {-1, 0}}, 6},
      {0, {{1, 0}, {-1, 0}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const Byte* data = bytes;
    MemByteReader r;
    r.Init(data, c.length);
    Byte out[8] = {};
    UInt64 expect_offset = 0;
    for (const Step& s : c.steps) {
      const UInt64 got = s.n > 0 ? r.Read(out, UInt64(s.n)) : r.Skip(UInt64(-s.n));
      EXPECT_EQ(got, s.answer) << s.n;
      if (s.n > 0 && got) EXPECT_EQ(out[0], bytes[expect_offset]);
      expect_offset += got;
      EXPECT_EQ(r.Offset(), expect_offset);
    }
    EXPECT_EQ(r.BytesRead(), c.read_total);
  }
  // The sized reads, in the machine's order.
  const Byte* data = bytes;
  MemByteReader r;
  r.Init(data, 7);
  Byte b = 0;
  UInt16 h = 0;
  UInt32 w = 0;
  EXPECT_EQ(r.Read1(&b), 1u);
  EXPECT_EQ(r.Read2(&h), 2u);
  EXPECT_EQ(r.Read4(&w), 4u);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(h, 0x0302);
  EXPECT_EQ(w, 0x07060504u);
}

TEST(MemByteWriter, KeepsOneByteFree) {
  struct Case {
    UInt64 capacity, start;
    std::vector<UInt64> writes;
    std::vector<bool> accepted;
    UInt64 written;
  } cases[] = {
      {8, 0, {7, 1}, {true, false}, 7},
      {8, 0, {8}, {false}, 0},
      {8, 5, {2, 1}, {true, false}, 7},
      {8, 0, {0, 3, 3, 1, 1}, {true, true, true, true, false}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacity * 100 + c.start);
    std::vector<Byte> buffer(c.capacity, 0);
    MemByteWriter w;
    w.Init(buffer.data(), c.capacity, c.start);
    const Byte src[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    for (std::size_t i = 0; i < c.writes.size(); ++i) EXPECT_EQ(w.Write(src, c.writes[i]), c.accepted[i]) << i;
    EXPECT_EQ(w.m_written, c.written);
    for (UInt64 i = 0; i < c.capacity; ++i) EXPECT_EQ(buffer[i], i >= c.start && i < c.written ? 9 : 0) << i;
  }
  MemByteWriter none;
  none.Init();
  const Byte one = 1;
  EXPECT_FALSE(none.Write(&one, 0));
  EXPECT_FALSE(none.Write(&one, 1));
}

}  // namespace
}  // namespace Filters
}  // namespace zel
