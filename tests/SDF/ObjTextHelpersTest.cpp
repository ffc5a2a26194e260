/*
 * Checks small helpers for names, string keys, dictionary entries and string copies on objects
 * built in memory, without a document.
 */
#include "SDF/ObjTextHelpers.h"

#include <gtest/gtest.h>

#include "SDF/Objects.h"

namespace zel {
namespace SDF {
namespace {

// Keeps what follows the last '@': "a@b@annots" gives "annots", a closing '@' leaves nothing, and
// text without one is unchanged.
TEST(ObjTextHelpers, KeepLocalName) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://ns.adobe.com/xfdf/@fields", "fields"},
      {"a@b@annots", "annots"},
      {"fields", "fields"},
      {"uri@", ""},
      {"", ""},
      {"@x", "x"},
  };
  for (const auto& [in, out] : cases) {
    std::string s = in;
    KeepLocalName(s);
    EXPECT_EQ(s, out) << in;
  }
}

TEST(ObjTextHelpers, ByteStrKeyOrder) {
  const ByteStrKeyLess less;
  // The number decides before the bytes do: 5 sorts before 7 although its bytes are larger.
  const ByteStrKey k5{{9, 9}, 5}, k7{{0, 0}, 7};
  EXPECT_TRUE(less(k5, k7));
  EXPECT_FALSE(less(k7, k5));
  const ByteStrKey a{{1, 2}, 3}, b{{1, 3}, 3}, empty{{}, 3};
  EXPECT_TRUE(less(a, b));
  EXPECT_FALSE(less(b, a));
  EXPECT_FALSE(less(a, a));
  EXPECT_FALSE(less(a, empty));
  EXPECT_FALSE(less(empty, empty));
  // Keys of large numbers compare as unsigned.
  EXPECT_TRUE(less(ByteStrKey{{}, 1}, ByteStrKey{{}, ~UInt64{0}}));
  std::map<ByteStrKey, int, ByteStrKeyLess> m;
  m[a] = 1;
  // Equal bytes and number make the same key, so this overwrites the 1 instead of adding an entry.
  m[ByteStrKey{{1, 2}, 3}] = 2;
  m[b] = 3;
  EXPECT_EQ(m.size(), 2u);
  EXPECT_EQ(m[a], 2);
}

TEST(ObjTextHelpers, EraseCollectedKeys) {
  Dict d1, d2;
  d1.Put("A", new Number(1));
  d1.Put("B", new Number(2));
  d2.Put("C", new Number(3));
  CollectedKeys keys;
  // The entry for d1 also lists a key of d2: each key is erased from the dictionary it is paired
  // with, not from the one it is filed under. A key that isn't there is skipped.
  keys[&d1] = {{&d1, "A"}, {&d2, "C"}};
  keys[&d2] = {{&d1, "Missing"}};
  EraseCollectedKeys(keys);
  EXPECT_EQ(d1.Size(), 1u);
  EXPECT_TRUE(d1.FindObj("B"));
  EXPECT_EQ(d2.Size(), 0u);
  // Once more: nothing left to erase, nothing changes.
  EraseCollectedKeys(keys);
  EXPECT_EQ(d1.Size(), 1u);
  EXPECT_EQ(keys.size(), 2u);
}

TEST(ObjTextHelpers, PushBackStrCopyKeepsItsBytes) {
  std::list<Str> list;
  {
    Str source(reinterpret_cast<const Byte*>("abc"), 3);
    PushBackStrCopy(list, source);
    // Changing the source, and then destroying it at the end of the block, shows that the copy has
    // bytes of its own.
    source.SetString(reinterpret_cast<const Byte*>("zz"), 2);
    Str none(nullptr, 0);
    PushBackStrCopy(list, none);
  }
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(std::string(list.front().begin(), list.front().end()), "abc");
  EXPECT_EQ(list.front().GetDoc(), nullptr);
  EXPECT_EQ(list.back().Size(), 0u);
}

TEST(ObjTextHelpers, DictEntrySetterPutsUnderItsKey) {
  Dict d;
  {
    DictEntrySetter s(&d, Name("Key"));
    s.Set(new Number(4));
    // A second Set replaces the first value under the same key, so one entry with 5 remains.
    s.Set(new Number(5));
  }
  ASSERT_TRUE(d.FindObj("Key"));
  EXPECT_EQ(d.FindObj("Key")->GetNumber(), 5);
  EXPECT_EQ(d.Size(), 1u);
}

}  // namespace
}  // namespace SDF
}  // namespace zel
