/*
 * Checks growable text streams and the free functions that append text to them or print integers
 * into a raw buffer. The stream template with an inline area is taken through its storage cycle:
 * inline bytes, first heap block, further growth, shrinking, clearing, copying, moving and refused
 * requests. The string-backed stream repeats the basic operations. Most checks look at length,
 * capacity and the zero bytes behind the contents together, since each operation has to keep all
 * three consistent.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "Common/StringStream.h"

namespace zel {
namespace {

bool AllZero(const char* p, UInt32 n) {
  for (UInt32 i = 0; i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

// Takes the base interface, so one helper serves the string-backed stream and every inline size of
// the template.
void Write(iStringStream& s, const char* text) { WriteStringRef(s, StringRef(text)); }

TEST(FlexStringStream, FirstHeapBlockPerInstance) {
  // The first heap block is twice the inline area (128 bytes without one),
  // and every growth keeps the contents zero-terminated.
  auto check = [](auto& stream, UInt32 inline_bytes, UInt32 first_block) {
    EXPECT_FALSE(stream.UsesHeap());
    // The terminating zero needs one inline byte: with 16 bytes, 15 characters still fit and the
    // 16th forces the heap block of 32. The test for 0 keeps the unsigned subtraction from
    // wrapping.
    const std::string fill(inline_bytes == 0 ? 0 : inline_bytes - 1, 'q');
    Write(stream, fill.c_str());
    // Without an inline area the text just written was empty, and writing nothing must not
    // allocate.
    EXPECT_FALSE(stream.UsesHeap());
    Write(stream, "r");
    EXPECT_TRUE(stream.UsesHeap());
    EXPECT_EQ(first_block, stream.CapacityBytes());
    EXPECT_EQ(fill + "r", stream.GetContents().ToStdString());
    EXPECT_TRUE(AllZero(stream.Data() + stream.Length(), stream.CapacityBytes() - stream.Length()));
  };
  { FlexStringStream<0> s; check(s, 0, 128); }
  { FlexStringStream<8> s; check(s, 8, 16); }
  { FlexStringStream<16> s; check(s, 16, 32); }
  { FlexStringStream<32> s; check(s, 32, 64); }
  { FlexStringStream<64> s; check(s, 64, 128); }
  { FlexStringStream<128> s; check(s, 128, 256); }
  { FlexStringStream<256> s; check(s, 256, 512); }
  { FlexStringStream<512> s; check(s, 512, 1024); }
}

TEST(FlexStringStream, GrowUnwriteClear) {
  FlexStringStream<16> s(std::string(15, 'a'));
  EXPECT_FALSE(s.UsesHeap());
  // 15 characters and the zero fill the 16 inline bytes, so one more byte moves the contents to
  // the heap. The span covers the new byte, which already counts towards the length, so writing
  // through it edits the contents.
  BufferSpan span = s.Grow(1);
  EXPECT_EQ(1u, span.length);
  EXPECT_EQ('\0', span.data[0]);
  span.data[0] = 'b';
  EXPECT_TRUE(s.UsesHeap());
  EXPECT_EQ(32u, s.CapacityBytes());
  EXPECT_EQ(std::string(15, 'a') + "b", s.GetContents().ToStdString());
  // Clearing zeroes the bytes but keeps the heap block, so the capacity stays 32.
  s.Clear();
  EXPECT_EQ(0u, s.Length());
  EXPECT_EQ(32u, s.CapacityBytes());
  EXPECT_TRUE(AllZero(s.Data(), 32));
  StringRef contents = s.GetContents();
  EXPECT_EQ(s.Data(), contents.Data());  // points into the heap block
  EXPECT_TRUE(contents.empty());

  FlexStringStream<16> t("abcdef");
  // Growing by nothing still answers a usable position: the end of the six characters.
  span = t.Grow(0);
  EXPECT_EQ(0u, span.length);
  EXPECT_EQ(t.Data() + 6, span.data);
  EXPECT_EQ("abcdef", t.GetContents().ToStdString());
  t.Unwrite(2);
  EXPECT_EQ("abcd", t.GetContents().ToStdString());
  EXPECT_TRUE(AllZero(t.Data() + 4, 12));
  // Taking back more than was written stops at length zero instead of wrapping below it.
  t.Unwrite(100);
  EXPECT_EQ(0u, t.Length());
  EXPECT_TRUE(AllZero(t.Data(), 16));

  // Growth keeps earlier contents through several doublings.
  FlexStringStream<8> g;
  std::string expected;
  for (int i = 0; i < 100; ++i) {
    const std::string piece = std::to_string(i) + ",";
    Write(g, piece.c_str());
    expected += piece;
  }
  // Ten pieces of two characters and ninety of three make 290, far beyond the 8 inline bytes.
  EXPECT_EQ(expected, g.GetContents().ToStdString());
  EXPECT_EQ('\0', g.Data()[g.Length()]);
}

TEST(FlexStringStream, HeapOnlyStartsWithoutBlock) {
  FlexStringStream<0> s;
  EXPECT_EQ(nullptr, s.GetContents().Data());
  EXPECT_EQ(0u, s.GetContents().size());
  s.Grow(1);
  EXPECT_EQ(128u, s.CapacityBytes());
  EXPECT_EQ(1u, s.Length());

  // Unwrite(0) and Grow(0) on an empty heap-only stream still make room for
  // the terminating zero.
  FlexStringStream<0> u;
  u.Unwrite(0);
  EXPECT_EQ(128u, u.CapacityBytes());
  FlexStringStream<0> v;
  BufferSpan span = v.Grow(0);
  EXPECT_EQ(128u, v.CapacityBytes());
  EXPECT_EQ(v.Data(), span.data);

  // A large first write takes what it needs.
  FlexStringStream<0> w;
  w.Grow(300);
  // 300 characters plus the terminating zero; the usual first block of 128 would be too small.
  EXPECT_EQ(301u, w.CapacityBytes());
}

TEST(FlexStringStream, OversizedGrowthFailsAndLeavesStream) {
  FlexStringStream<16> inline_first("keep");
  // This sum stays below 2^32 even with the four characters and the zero added, so it has to be
  // refused for its size. The next one wraps to a small number that an unchecked addition would
  // accept.
  EXPECT_THROW(inline_first.Grow(0xFFFFF000u), Common::BadAllocException);
  EXPECT_THROW(inline_first.Grow(0xFFFFFFFFu), Common::BadAllocException);  // wraps 32 bits
  EXPECT_EQ("keep", inline_first.GetContents().ToStdString());

  FlexStringStream<0> heap_only("keep");
  EXPECT_THROW(heap_only.Extend(0xFFFFF000u), StorageCapacityException);
  EXPECT_THROW(heap_only.Extend(0xFFFFFFFFu), StorageCapacityException);
  EXPECT_EQ("keep", heap_only.GetContents().ToStdString());
}

TEST(FlexStringStream, CopyAndMove) {
  FlexStringStream<8> a("a longer text than eight");
  FlexStringStream<8> b(a);
  EXPECT_EQ(a.GetContents(), b.GetContents());
  FlexStringStream<8> c(std::move(a));
  EXPECT_EQ("a longer text than eight", c.GetContents().ToStdString());
  FlexStringStream<8> small("hi");
  FlexStringStream<8> d("xxxxxx");
  d = std::move(small);
  EXPECT_EQ("hi", d.GetContents().ToStdString());
  // The target held six characters before; none of them may remain behind the two it took over.
  EXPECT_TRUE(AllZero(d.Data() + 2, 6));
  d = b;
  EXPECT_EQ(b.GetContents(), d.GetContents());
}

TEST(StdStringStream, Operations) {
  StdStringStream s;
  Write(s, "ab");
  BufferSpan span = s.Grow(3);
  EXPECT_EQ(3u, span.length);
  EXPECT_EQ(s.GetString().data() + 2, span.data);
  // The explicit length keeps the three added zero bytes in the expected string; a plain literal
  // would end at the first of them.
  EXPECT_EQ(std::string("ab\0\0\0", 5), s.GetString());
  s.Unwrite(3);
  EXPECT_EQ("ab", s.GetContents().ToStdString());
  s.Unwrite(10);
  EXPECT_TRUE(s.GetContents().empty());
  Write(s, "xyz");
  s.Clear();
  EXPECT_EQ("", s.GetString());
}

TEST(StringStream, WriteStringRefFromOwnContents) {
  // Appending a view of the stream's own bytes across growths.
  FlexStringStream<8> s("abcdef");
  WriteStringRef(s, s.GetContents());
  EXPECT_EQ("abcdefabcdef", s.GetContents().ToStdString());
  // A negative start counts from the end, so this appends "def".
  WriteStringRef(s, s.GetContents().SubStr(-3));
  EXPECT_EQ("abcdefabcdefdef", s.GetContents().ToStdString());
  StdStringStream t;
  Write(t, "0123456789012345678901234");
  // Each round appends the whole contents to themselves: 25, 50, 100, 200, 400 characters.
  for (int i = 0; i < 4; ++i) WriteStringRef(t, t.GetContents());
  EXPECT_EQ(25u * 16u, t.GetString().size());
  WriteStringRef(t, StringRef());
  EXPECT_EQ(25u * 16u, t.GetString().size());
}

TEST(WriteInteger, Texts) {
  // The capacity counts characters without the terminating zero, and text that is too long keeps
  // its leading part: 12345 in 3 gives "123", -123 in 2 gives "-1". Signed values travel as their
  // 64-bit pattern and 'd' reads them back as signed.
  struct Case {
    UInt32 capacity;
    char letter;
    UInt64 value;
    const char* text;
  } cases[] = {
      {3, 'u', 12345, "123"},
      {20, 'u', 12345, "12345"},
      {20, 'x', 255, "ff"},
      {20, 'x', 0, "0"},
      {20, 'u', 0, "0"},
      {20, 'd', static_cast<UInt64>(Int64{-7}), "-7"},
      {20, 'd', static_cast<UInt64>(std::numeric_limits<Int64>::min()), "-9223372036854775808"},
      {20, 'd', static_cast<UInt64>(std::numeric_limits<Int64>::max()), "9223372036854775807"},
      {20, 'u', std::numeric_limits<UInt64>::max(), "18446744073709551615"},
      {20, 'x', std::numeric_limits<UInt64>::max(), "ffffffffffffffff"},
      {20, 'i', 42, "42"},
      {0, 'u', 5, ""},
      {2, 'd', static_cast<UInt64>(Int64{-123}), "-1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    char buffer[32];
    // A nonzero fill makes a missing terminator show up as trailing 'z' characters.
    std::memset(buffer, 'z', sizeof(buffer));
    const UInt32 written = WriteInteger(buffer, c.capacity, c.letter, c.value);
    // The result counts the characters really written, so a shortened number answers 3 and not 5.
    EXPECT_EQ(std::strlen(c.text), written);
    EXPECT_STREQ(c.text, buffer);  // zero byte right after the characters
  }
}

}  // namespace
}  // namespace zel
