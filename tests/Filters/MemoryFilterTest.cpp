/*
 * Checks the filters that keep their bytes in memory: a growing buffer that is written first and
 * then switched to input, views of the caller's bytes, a reference-counted buffer and the rows of
 * a rectangle. Bytes go in through a FilterWriter in Write and come out through a FilterReader in
 * ReadRest, and the tests then compare position, count and size on the filter itself. Calls that
 * must be refused run inside Caught, which hands back the exception so that its text, condition
 * and sometimes its line can be compared.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/RefCountedBuffer.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "Filters/StridedExtBufFilter.h"

namespace zel {
namespace Filters {
namespace {

// Reads from the filter's current position, not from its start, and leaves the position at the end
// of what was read. A test that wants the bytes again has to seek first.
std::string ReadRest(Filter& f) {
  FilterReader r(f);
  std::vector<Byte> v;
  r.ReadAll(v);
  return std::string(v.begin(), v.end());
}

// Byte i is the digit i % 10, so Digits(12) is 012345678901 and a lost or moved byte shows up in a
// comparison.
std::string Digits(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>('0' + i % 10);
  return s;
}

// Returns a copy of the exception. If nothing is thrown, the failure is recorded without stopping,
// and the default exception lets the caller's comparisons go on.
Common::Exception Caught(const std::function<void()>& f) {
  try {
    f();
  } catch (const Common::Exception& e) {
    return e;
  }
  ADD_FAILURE() << "no exception";
  return Common::Exception();
}

// Writes at the filter's current position, so a second call appends. The flush comes before the
// caller looks at Count, Tell or the buffer.
void Write(MemoryFilter& m, const std::string& bytes) {
  FilterWriter w(m);
  w.WriteBytes(bytes);
  w.Flush();
}

TEST(MemoryFilterTest, GrowsByDoublingFromTheMinimum) {
  // The capacity of 10 asked for is raised to the minimum of 64; 100 bytes do not fit in that, and
  // one doubling gives 128.
  MemoryFilter m(10, false);
  EXPECT_STREQ(m.GetName(), "MemoryFilter");
  EXPECT_EQ(m.GetCapacity(), 64u);
  Write(m, Digits(100));
  EXPECT_EQ(m.GetCapacity(), 128u);
  EXPECT_EQ(m.Count(), 100u);
  EXPECT_EQ(m.Tell(), 100);
  EXPECT_EQ(m.GetTotalSize(), 100u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.GetBufferStart()), 100), Digits(100));

  MemoryFilter big(64, false);
  // Far more than the first 64 bytes, so the content has to survive the growth.
  Write(big, Digits(100000));
  EXPECT_EQ(big.Count(), 100000u);
  big.SwitchToInput();
  EXPECT_EQ(ReadRest(big), Digits(100000));
}

TEST(MemoryFilterTest, SwitchToInputAndReadMode) {
  MemoryFilter m(64, false);
  Write(m, "abc");
  MemoryFilter other(m);  // shares the memory, from its start

  m.SwitchToInput();
  EXPECT_TRUE(m.IsInputFilter());
  EXPECT_EQ(m.Size(), 3u);
  EXPECT_EQ(ReadRest(m), "abc");
  EXPECT_EQ(m.Count(), 3u);
  EXPECT_EQ(m.GetTotalSize(), 3u);
  m.SwitchToInput();  // no effect on an input filter
  EXPECT_EQ(m.Tell(), 3);

  EXPECT_TRUE(other.CanSetReadMode());
  other.SetReadMode(true);
  // The copy stands at position 0 of the shared memory, and its size is the whole capacity of 64,
  // not the 3 bytes written.
  EXPECT_EQ(other.Size(), 64u);
  EXPECT_EQ(std::memcmp(other.Begin(), "abc", 3), 0);
}

TEST(MemoryFilterTest, SeekPastTheEndLeavesAZeroGap) {
  MemoryFilter m(64, false);
  // Fills the initial 64 bytes, so the gap from 64 to 4999 lies wholly behind written data and has
  // to be zeroed by the seek or the write after it.
  Write(m, std::string(64, 'x'));
  m.Seek(5000, e_begin);
  FilterWriter w(m);
  w.WriteUChar('!');
  w.Flush();
  EXPECT_EQ(m.Count(), 5001u);
  const Byte* p = m.GetBufferStart();
  EXPECT_EQ(p[63], 'x');
  for (int i = 64; i < 5000; ++i) ASSERT_EQ(p[i], 0) << i;
  EXPECT_EQ(p[5000], '!');

  // Relative and end-relative seeks of an output filter.
  m.Seek(-1, e_end);
  // The end is the count, 5001, so one back from it is 5000.
  EXPECT_EQ(m.Tell(), 5000);
  m.Seek(-10, e_cur);
  EXPECT_EQ(m.Tell(), 4990);
  // 4990 - 4991 is -1, one byte before the buffer. The refused seek must leave the position at
  // 4990.
  Common::Exception e = Caught([&] { m.Seek(-4991, e_cur); });
  EXPECT_STREQ(e.GetMessage(), "File seek failed");
  EXPECT_STREQ(e.GetCondition(), "mp_buf_begin<=new_pos");
  EXPECT_EQ(m.Tell(), 4990);
}

TEST(MemoryFilterTest, InputSeekBounds) {
  MemoryFilter m(64, false);
  Write(m, "0123456789");
  m.SwitchToInput();
  m.Seek(4, e_begin);
  EXPECT_EQ(ReadRest(m), "456789");
  m.Seek(-3, e_end);
  EXPECT_EQ(ReadRest(m), "789");
  // The end itself, one past the last byte, is a valid position with nothing left to read.
  m.Seek(10, e_begin);
  EXPECT_EQ(m.Size(), 0u);

  struct Case {
    Int64 offset;
    SeekOrigin origin;
    const char* condition;
  };
  // With 10 bytes, 11 from the start and 1 from the end both mean position 11. The last case uses
  // a number that is none of the three origins used here, which has a condition of its own.
  const Case cases[] = {
      {11, e_begin, "new_pos<=mp_buf_end"},
      {-1, e_begin, "mp_buf_begin<=new_pos"},
      {1, e_end, "new_pos<=mp_buf_end"},
      {0, static_cast<SeekOrigin>(7), "false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition);
    // Starting each case at 2 lets the last check show that a refused seek does not move the
    // filter.
    m.Seek(2, e_begin);
    Common::Exception e = Caught([&] { m.Seek(c.offset, c.origin); });
    EXPECT_STREQ(e.GetMessage(), "File seek failed");
    EXPECT_STREQ(e.GetCondition(), c.condition);
    EXPECT_STREQ(e.GetFunction(), "Seek");
    EXPECT_STREQ(e.GetFileName(), "MemoryFilter");
    EXPECT_EQ(m.Tell(), 2);
  }
}

TEST(MemoryFilterTest, Truncate) {
  MemoryFilter m(64, false);
  Write(m, Digits(100));
  // The position was 100 and may not stay behind the new end.
  EXPECT_EQ(m.Truncate(10), 10u);
  EXPECT_EQ(m.Count(), 10u);
  EXPECT_LE(m.Tell(), 10);
  EXPECT_EQ(m.Truncate(200), 200u);
  EXPECT_EQ(m.Count(), 200u);
  const Byte* p = m.GetBufferStart();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), 10), Digits(10));
  // Bytes 10 to 99 held digits before the cut; growing again must show zeros there too, not the
  // old content.
  for (int i = 10; i < 200; ++i) ASSERT_EQ(p[i], 0) << i;

  // Writing after cutting never brings the cut bytes back.
  MemoryFilter n(64, false);
  Write(n, Digits(50));
  n.Truncate(5);
  // The cut leaves the position at 5, so the two bytes land at 5 and 6 and the count becomes 7.
  Write(n, "ab");
  EXPECT_EQ(n.Count(), 7u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(n.GetBufferStart()), 7), "01234ab");

  n.SwitchToInput();
  Common::Exception e = Caught([&] { n.Truncate(1); });
  EXPECT_STREQ(e.GetMessage(), "Truncate cannot be applied to read-only filters");
  EXPECT_STREQ(e.GetCondition(), "!m_is_input");
}

TEST(MemoryFilterTest, IteratorsShareOrCopyTheMemory) {
  // Declared outside the block so that it outlives the filter it is made from.
  Filter::Ptr it;
  {
    MemoryFilter m(64, false);
    Write(m, "hello");
    // An output filter's iterator holds a copy of the written bytes.
    Filter::Ptr out_it = m.CreateInputIterator();
    Write(m, " world");
    EXPECT_EQ(ReadRest(*out_it), "hello");

    m.SwitchToInput();
    // A position other than 0, to show that the iterator does not take it over.
    m.Seek(7, e_begin);
    it = m.CreateInputIterator();
  }
  // The input filter's iterator starts at 0 and keeps the memory alive.
  EXPECT_STREQ(it->GetName(), "ExtSharedBufInputFilter");
  EXPECT_EQ(it->Tell(), 0);
  EXPECT_EQ(ReadRest(*it), "hello world");

  MemoryFilter limited(64, false);
  Write(limited, "abcdef");
  limited.SwitchToInput();
  limited.SetStreamLength(2);
  EXPECT_EQ(ReadRest(limited), "ab");
  limited.Seek(0, e_begin);
  // The iterator takes over the limit of 2 as well; without it, all six bytes would come.
  EXPECT_EQ(ReadRest(*limited.CreateInputIterator()), "ab");
}

TEST(ExtBufInputFilterTest, ReadsCallerMemoryInPlace) {
  const char data[] = "0123456789";
  // The array also holds a closing zero byte; the length of 10 leaves it out.
  ExtBufInputFilter f(data, 10);
  EXPECT_STREQ(f.GetName(), "ExtBufFlt");
  EXPECT_STREQ(f.GetDecodeName(), "ExtBufFlt");
  EXPECT_TRUE(f.CanSeek());
  EXPECT_EQ(f.Size(), 10u);
  // Nothing is copied, so the caller's memory must live as long as the filter.
  EXPECT_EQ(f.Begin(), reinterpret_cast<const Byte*>(data));
  EXPECT_EQ(ReadRest(f), "0123456789");
  // The position stays at the end after the data ran out.
  EXPECT_EQ(f.Size(), 0u);
  EXPECT_EQ(f.Tell(), 10);
  EXPECT_EQ(f.Count(), 10u);

  ExtBufInputFilter empty(nullptr, 0);
  EXPECT_EQ(empty.Size(), 0u);
  ExtBufInputFilter view(StringRef("abc"));
  EXPECT_EQ(ReadRest(view), "abc");
  EXPECT_EQ(view.GetTotalSize(), 3u);
}

TEST(ExtBufInputFilterTest, SeekBounds) {
  const char data[] = "0123456789";
  ExtBufInputFilter f(data, 10);
  f.Seek(10, e_begin);
  EXPECT_EQ(f.Size(), 0u);
  f.Seek(-4, e_end);
  EXPECT_EQ(ReadRest(f), "6789");

  struct Case {
    Int64 offset;
    SeekOrigin origin;
  };
  // Each case starts at position 0 of 10 bytes: two aim at 11, one at -1, and one has an origin
  // that is none of the three used here. All share one condition text.
  const Case cases[] = {{11, e_begin}, {-1, e_cur}, {1, e_end}, {0, static_cast<SeekOrigin>(3)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    f.Seek(0, e_begin);
    Common::Exception e = Caught([&] { f.Seek(c.offset, c.origin); });
    EXPECT_STREQ(e.GetMessage(), "seek failed");
    EXPECT_STREQ(e.GetCondition(),
                 "offset <= (mp_buf_end - mp_buf_begin) && new_pos<=mp_buf_end && "
                 "mp_buf_begin<=new_pos");
    EXPECT_EQ(e.GetLine(), 85);
    EXPECT_STREQ(e.GetFileName(), "ExtBufInputFilter");
    EXPECT_EQ(f.Tell(), 0);
  }
  // Read mode and truncation keep the base's refusals.
  Common::Exception e = Caught([&] { f.SetReadMode(true); });
  // The two different lines tell which of the refusals was raised.
  EXPECT_EQ(e.GetLine(), 266);
  e = Caught([&] { f.Truncate(0); });
  EXPECT_EQ(e.GetLine(), 141);
}

TEST(ExtBufInputFilterTest, StreamLengthAndCount) {
  const char data[] = "0123456789";
  ExtBufInputFilter f(data, 10);
  f.SetStreamLength(4);
  FilterReader r(f);
  EXPECT_EQ(r.Get(), '0');
  EXPECT_EQ(r.Get(), '1');
  // Commit passes the two bytes read on to the filter. The iterator then starts at 2 with 4 - 2 =
  // 2 bytes of the limit left, and reading it does not use up the filter's own two.
  r.Commit();
  Filter::Ptr it = f.CreateInputIterator();
  EXPECT_EQ(it->Tell(), 2);
  EXPECT_EQ(it->Count(), 2u);
  EXPECT_EQ(ReadRest(*it), "23");
  EXPECT_EQ(ReadRest(f), "23");

  ExtBufInputFilter g(data, 10);
  Common::Exception e = Caught([&] { g.SetCount(~UInt64(0)); });
  EXPECT_STREQ(e.GetMessage(), "Count out of range");
  EXPECT_STREQ(e.GetCondition(), "new_count < Size_Max");
  EXPECT_EQ(e.GetLine(), 116);
  // Raising the count takes the difference from the limit.
  g.SetStreamLength(6);
  // SetCount answers with the count it replaces. Going from 0 to 2 lowers the limit from 6 to 4,
  // so the read after the seek ends at 3.
  EXPECT_EQ(g.SetCount(2), 0u);
  EXPECT_EQ(g.Count(), 2u);
  g.Seek(0, e_begin);
  EXPECT_EQ(ReadRest(g), "0123");
}

TEST(ExtBufInputFilterTest, IteratorIsIndependent) {
  std::string data = Digits(100);
  ExtBufInputFilter f(data.data(), 100);
  FilterReader r(f);
  char buf[10];
  r.Read(buf, 10);
  r.Commit();
  Filter::Ptr it = f.CreateInputIterator();
  EXPECT_STREQ(it->GetName(), "ExtBufFlt");
  EXPECT_EQ(it->Tell(), 10);
  EXPECT_EQ(it->Count(), 10u);
  EXPECT_EQ(ReadRest(*it), data.substr(10));
  // Reading the iterator to its end has not moved the filter.
  EXPECT_EQ(f.Tell(), 10);
}

TEST(ExtSharedBufInputFilterTest, HoldsOneReferenceForItsLifetime) {
  // The expected counts follow the holders: this pointer is one, the opened filter the second and
  // its iterator the third. When the filter goes at the end of the block, two remain.
  RefCountedPtr<RefCountedBuffer> buf = RefCountedBuffer::Create(5);
  std::memcpy(buf->Data(), "hello", 5);
  EXPECT_EQ(buf->GetRefCount(), 1);
  Filter::Ptr it;
  {
    std::unique_ptr<ExtSharedBufInputFilter> opened = OpenSharedBufferFilter(buf);
    ExtSharedBufInputFilter& f = *opened;
    EXPECT_EQ(f.Begin(), buf->Data());  // read in place
    EXPECT_STREQ(f.GetName(), "ExtSharedBufInputFilter");
    EXPECT_EQ(buf->GetRefCount(), 2);
    FilterReader r(f);
    EXPECT_EQ(r.Get(), 'h');
    r.Commit();
    it = f.CreateInputIterator();
    EXPECT_STREQ(it->GetName(), "ExtSharedBufInputFilter");
    EXPECT_EQ(buf->GetRefCount(), 3);
  }
  EXPECT_EQ(buf->GetRefCount(), 2);
  // The last reference goes with the iterator.
  RefCountedBuffer* raw = buf.Detach();
  // Detach gave up the pointer without dropping its reference, so it is released by hand. The read
  // that follows works only because the iterator still holds the buffer.
  Release(raw);
  EXPECT_EQ(ReadRest(*it), "ello");
  it.reset();

  // A null buffer gives an empty filter instead of an error.
  std::unique_ptr<ExtSharedBufInputFilter> none = OpenSharedBufferFilter(RefCountedPtr<RefCountedBuffer>());
  EXPECT_EQ(none->Size(), 0u);
  EXPECT_EQ(none->GetSharedBuffer(), nullptr);
  EXPECT_EQ(ReadRest(*none), "");
}

TEST(StridedExtBufFilterTest, DeliversTheRowsOfARectangle) {
  Byte raster[30];
  for (int i = 0; i < 30; ++i) raster[i] = static_cast<Byte>(i);
  // Three rows of 4 bytes, 10 bytes apart. Each raster byte equals its own offset, so the values
  // read show where they came from: 0, 10 and 20 start the rows.
  StridedExtBufFilter f(nullptr, raster, 10, 4, 3);
  EXPECT_STREQ(f.GetName(), "StrideExtBufFilter");
  EXPECT_FALSE(f.CanSeek());
  std::vector<int> got;
  FilterReader r(f);
  // Get answers -1 at the end, so c is an int; a char type could confuse that with a data byte.
  for (int c; (c = r.Get()) != -1;) got.push_back(c);
  EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23}));
  EXPECT_EQ(f.Size(), 0u);
  EXPECT_EQ(f.Count(), 12u);
  EXPECT_EQ(f.SetCount(5), 12u);
  EXPECT_EQ(f.Count(), 5u);

  // Goes back to the first row. The size is 4 and not 12, as a window covers one row.
  f.ResetBuffer();
  EXPECT_EQ(f.Size(), 4u);
  f.Consume(2);
  EXPECT_EQ(*f.Begin(), 2);

  // No memory or a negative row count gives no data instead of a bad read.
  StridedExtBufFilter no_data(nullptr, nullptr, 10, 4, 3);
  EXPECT_EQ(no_data.Size(), 0u);
  StridedExtBufFilter negative(nullptr, raster, 10, 4, -2);
  EXPECT_EQ(negative.Size(), 0u);
}

// A 32-bit address space cannot hold a buffer of 2^32 bytes or more: the
// filter says so instead of wrapping the size or failing as an allocation.
TEST(MemoryFilterTest, RefusesBuffersPastFourGigabytesOn32Bit) {
  if (sizeof(void*) >= 8) GTEST_SKIP() << "a 64-bit build holds buffers of 2^32 bytes and more";
  constexpr char kMessage[] = "MemoryFilter cannot support buffers of greater than 2^32 bytes on this platform";
  // In 32 bits, 2^32 would wrap to 0 and 2^32 + 2^31 to 2^31, a size that looks usable, so both
  // are tried.
  const struct {
    const char* name;
    std::function<void()> make;
  } cases[] = {
      {"capacity 2^32", [] { MemoryFilter f(UInt64{1} << 32, false); }},
      {"capacity 2^32 + 2^31", [] { MemoryFilter f(UInt64{3} << 31, true); }},
      {"truncated up to 2^32", [] { MemoryFilter f(100, false); f.Truncate(UInt64{1} << 32); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Another exception type, such as a failed allocation, is not caught here and fails the test.
    try {
      c.make();
      ADD_FAILURE() << "no exception";
    } catch (const Common::Exception& e) {
      EXPECT_STREQ(e.GetMessage(), kMessage);
    }
  }
}

}  // namespace
}  // namespace Filters
}  // namespace zel
