// The 128-byte string's growth, exchange, insertion and path operations.
#include "Common/StackBackedString.h"

#include <string>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "support/TempDir.h"

namespace zel {
namespace {

using Text128 = StackBackedString<128>;

// Checks up to the full capacity, not only the terminator, because the string keeps its unused
// tail zeroed. With from equal to the capacity there is nothing to check and the result is true.
bool ZeroFrom(const Text128& s, UInt32 from) {
  for (UInt32 i = from; i < s.CapacityBytes(); ++i) {
    if (s.Data()[i] != 0) return false;
  }
  return true;
}

TEST(StackBackedString128, GrowthSteps) {
  // 127 characters and the terminator fill the 128 inline bytes exactly; one more character forces
  // the move to the heap.
  Text128 s(std::string(127, 'a'));
  EXPECT_FALSE(s.UsesHeap());
  s.Append(StringRef("b"));
  EXPECT_TRUE(s.UsesHeap());
  EXPECT_EQ(s.CapacityBytes(), 256u);
  EXPECT_EQ(s.Length(), 128u);
  EXPECT_TRUE(ZeroFrom(s, 128));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(s.Data()) % 16, 0u);

  Text128 doubling(std::string(200, 'x'));
  ASSERT_EQ(doubling.CapacityBytes(), 256u);
  const std::string hundred(100, 'y');
  // 200 + 100 + 1 = 301 bytes do not fit in 256, and doubling to 512 is enough.
  doubling.Append(hundred.data(), hundred.data() + hundred.size());
  EXPECT_EQ(doubling.CapacityBytes(), 512u);
  EXPECT_EQ(doubling.Length(), 300u);

  Text128 exact(std::string(100, 'x'));
  const std::string thousand(1000, 'z');
  // 100 + 1000 + 1 = 1101 is more than twice the old capacity, so the block gets exactly that size
  // and the terminator is its last byte.
  exact.Append(thousand.data(), thousand.data() + thousand.size());
  EXPECT_EQ(exact.CapacityBytes(), 1101u);
  EXPECT_TRUE(ZeroFrom(exact, 1100));
}

TEST(StackBackedString128, AssignOwnAndShorterViews) {
  Text128 s(std::string(100, 'q'));
  const char* before = s.Data();
  // The source is the string's own buffer. Clearing the target before copying would wipe the text,
  // so the call must leave both bytes and address as they are.
  s.Assign(s.View());
  EXPECT_EQ(s.Data(), before);
  EXPECT_EQ(s.View().ToStdString(), std::string(100, 'q'));

  const Text128 other("abc");
  s.Assign(other.View());
  EXPECT_EQ(s.View(), StringRef("abc"));
  EXPECT_FALSE(s.UsesHeap());
  // The 97 characters left over from the old text must be zeroed too, not just the byte after
  // "abc".
  EXPECT_TRUE(ZeroFrom(s, 3));
}

TEST(StackBackedString128, Reserve) {
  Text128 s(std::string(126, 'r'));
  // The second argument counts bytes including the terminator: 128 still fits inline, while 129
  // below doubles the capacity to 256. The length does not change in either case.
  s.Reserve(126, 128);
  EXPECT_FALSE(s.UsesHeap());
  Text128 t(std::string(127, 'r'));
  t.Reserve(127, 129);
  EXPECT_TRUE(t.UsesHeap());
  EXPECT_EQ(t.CapacityBytes(), 256u);
  EXPECT_EQ(t.Length(), 127u);
  EXPECT_EQ(t.View().ToStdString(), std::string(127, 'r'));
  EXPECT_TRUE(ZeroFrom(t, 127));
}

TEST(StackBackedString128, OverTheMaximumFailsWithoutChange) {
  Text128 s("keep");
  try {
    // One byte over the limit of 0xFFFFF000. The check comes before any allocation, so the text
    // stays inline.
    s.Reserve(4, 0xFFFFF001u);
    FAIL() << "no exception";
  } catch (const Common::BadAllocException& e) {
    EXPECT_NE(std::string(e.what()).find("new_size is over the maximum capacity of AlignedBuffer."),
              std::string::npos);
  }
  EXPECT_EQ(s.View(), StringRef("keep"));
  EXPECT_FALSE(s.UsesHeap());
  // The limit itself is still tried; it fails only when memory runs out.
  try {
    s.Reserve(4, 0xFFFFF000u);
    EXPECT_TRUE(s.UsesHeap());
  } catch (const Common::BadAllocException& e) {
    EXPECT_EQ(std::string(e.what()).find("new_size is over the maximum"), std::string::npos);
  }
  EXPECT_EQ(s.View(), StringRef("keep"));
}

TEST(StackBackedString128, SwapHandsOverStorage) {
  Text128 small("0123456789");
  Text128 large(std::string(300, 'h'));
  const char* heap = large.Data();
  small.Swap(large);
  EXPECT_EQ(small.View().ToStdString(), std::string(300, 'h'));
  // The heap block itself changes owner, so the address moves along with the text. The inline text
  // has to be copied the other way.
  EXPECT_EQ(small.Data(), heap);
  EXPECT_EQ(large.View(), StringRef("0123456789"));
  EXPECT_FALSE(large.UsesHeap());
  EXPECT_TRUE(ZeroFrom(large, 10));

  Text128 a(std::string(200, 'a'));
  Text128 b(std::string(400, 'b'));
  a.Swap(b);
  EXPECT_EQ(a.Length(), 400u);
  EXPECT_EQ(b.Length(), 200u);
  // Capacity travels with the block: 200 characters were given 256 bytes, and b now holds that
  // block.
  EXPECT_EQ(b.CapacityBytes(), 256u);
}

TEST(StackBackedString128, InsertAndErase) {
  static const struct {
    const char* text;
    UInt32 pos;
    const char* insert;
    const char* expected;
  } kInserts[] = {
      {"abcd", 0, "X", "Xabcd"},
      {"abcd", 2, "XY", "abXYcd"},
      {"abcd", 4, "X", "abcdX"},
      {"abcd", 99, "X", "abcdX"},           // past the end appends
      {"abcd", 0xFFFFFFFFu, "X", "abcdX"},  // no wrap
      {"", 3, "X", "X"},
      {"abcd", 1, "", "abcd"},
  };
  for (const auto& c : kInserts) {
    SCOPED_TRACE(std::string(c.text) + " @" + std::to_string(c.pos));
    Text128 s(c.text);
    s.InsertAt(c.pos, StringRef(c.insert));
    EXPECT_EQ(s.View().ToStdString(), c.expected);
    EXPECT_TRUE(ZeroFrom(s, s.Length()));
  }
  Text128 own("abc");
  // The inserted view lies in the buffer whose tail is being shifted. The bytes must be taken as
  // they were before: a + abc + bc.
  own.InsertAt(1, own.View());
  EXPECT_EQ(own.View(), StringRef("aabcbc"));

  static const struct {
    UInt32 pos;
    UInt32 count;
    const char* expected;
  } kErases[] = {
      {0, 2, "cdef"},   {2, 2, "abef"},          {4, 2, "abcd"},
      {4, 3, "abcd"},   {2, 0xFFFFFFFFu, "ab"},  {6, 1, "abcdef"},
      {7, 1, "abcdef"}, {0xFFFFFFFFu, 2, "abcdef"}, {0, 6, ""},
  };
  // A count past the end is cut to what remains. For position 2 with count 0xFFFFFFFF the plain
  // 32-bit sum would wrap to 1, yet the result must be "ab". Positions at or past the end remove
  // nothing.
  for (const auto& c : kErases) {
    SCOPED_TRACE(std::to_string(c.pos) + "+" + std::to_string(c.count));
    Text128 s("abcdef");
    s.Erase(c.pos, c.count);
    EXPECT_EQ(s.View().ToStdString(), c.expected);
    EXPECT_TRUE(ZeroFrom(s, s.Length()));
  }
}

TEST(StackBackedString128, PathOperations) {
  static const struct {
    const char* text;
    const char* component;
    const char* expected;
  } kJoins[] = {
      {"a/", "b", "a/b"}, {"a\\", "/b", "a/b"}, {"a", "b/", "a/b/"}, {"", "/b", "/b"},
      {"a", "", "a"},     {"a", "/", "a/"},     {"/", "x", "/x"},    {"a//", "\\\\b", "a/b"},
  };
  // Separators that meet at the joint, of either kind and number, become one '/'. An empty text
  // takes the component unchanged, leading slash included; an empty component adds no separator. A
  // trailing slash of the component stays.
  for (const auto& c : kJoins) {
    SCOPED_TRACE(std::string(c.text) + " + " + c.component);
    Text128 s(c.text);
    s.AppendPath(StringRef(c.component));
    EXPECT_EQ(s.View().ToStdString(), c.expected);
  }
  Text128 self("dir");
  self.AppendPath(self.View());
  EXPECT_EQ(self.View(), StringRef("dir/dir"));

  static const struct {
    const char* text;
    const char* expected;
  } kRemoves[] = {
      {"", ""}, {"a/b/", "a/b"}, {"c.txt", "."}, {"a/b/c.txt", "a/b"},
      {"/c", ""}, {"a//c", "a/"}, {"/", ""},
  };
  // The text is cut at its last separator, which goes as well: "a//c" keeps one slash and "/c"
  // becomes empty. A name without a separator turns into ".", but an empty text stays empty.
  for (const auto& c : kRemoves) {
    SCOPED_TRACE(c.text);
    Text128 s(c.text);
    s.RemoveFileName();
    EXPECT_EQ(s.View().ToStdString(), c.expected);
  }
}

TEST(StackBackedString128, CreateDirectories) {
  testing_support::TempDir dir;
  ASSERT_FALSE(dir.Path().empty());
  // An empty path is refused, while a directory that already exists counts as success.
  EXPECT_FALSE(Text128().CreateDirectories());
  EXPECT_TRUE(Text128(dir.Path()).CreateDirectories());

  Text128 nested(dir.Path());
  // AppendPath returns the string, so calls can be chained. Neither x nor x/y exists yet, so the
  // missing parents must be created as well.
  nested.AppendPath("x").AppendPath("y/z");
  EXPECT_TRUE(nested.CreateDirectories());
  EXPECT_TRUE(boost::filesystem::is_directory(nested.c_str()));

  // Nothing can be created below a regular file; the failure comes back as false, not as an
  // exception.
  Text128 below_file(dir.Write("file", "data"));
  below_file.AppendPath("sub");
  EXPECT_FALSE(below_file.CreateDirectories());
}

}  // namespace
}  // namespace zel
