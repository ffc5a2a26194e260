/*
 * Checks the serializer's digest against XXH32 run in one go, with the same seed, over a byte
 * string built by hand. The small helpers spell out the layout of integers and doubles in the
 * stream, so a changed byte order, width or marker shows up as another digest. The constructor
 * flag switches between feeding keys and structure markers along with the values, and feeding the
 * values alone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <xxhash.h>

#include "Common/HashingSerializer.h"

namespace zel {
namespace {

using Common::HashingSerializer;

UInt32 HashOf(const std::string& bytes) {
  return XXH32(bytes.data(), bytes.size(), HashingSerializer::kSeed);
}

// Shifting makes the text little-endian on any host: 0xFFFFFFFE becomes FE FF FF FF.
std::string Le32(UInt32 v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

std::string Le64(UInt64 v) {
  std::string s(8, '\0');
  for (int i = 0; i < 8; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

std::string DoubleBytes(double d) {
  UInt64 bits;
  // Copying the bits avoids an aliasing cast; 1.5 is 0x3FF8000000000000, so its text ends in F8
  // 3F.
  std::memcpy(&bits, &d, 8);
  return Le64(bits);
}

TEST(HashingSerializerTest, NothingHashedIsZero) {
  for (bool values_only : {false, true}) {
    HashingSerializer h(values_only);
    // Checked as a plain zero, since XXH32 over no bytes gives a value that depends on the seed.
    EXPECT_EQ(h.GetHash(), 0u);
    // Empty texts and keys feed no bytes.
    h.PutText("", "");
    EXPECT_EQ(h.GetHash(), 0u);
  }
}

TEST(HashingSerializerTest, BytesFedPerOperation) {
  struct Case {
    const char* name;
    void (*call)(HashingSerializer&);
    // A std::string, because zero bytes count: a marker is padded to eight bytes, so "obj" plus
    // the key "o" takes nine.
    std::string bytes;
  } cases[] = {
      {"text joins key and value", [](auto& h) { h.PutText("k", "v"); }, "kv"},
      {"bool as four bytes", [](auto& h) { h.PutBool("b", true); }, "b" + Le32(1)},
      {"int32", [](auto& h) { h.PutInt32("i", -2); }, "i" + Le32(0xFFFFFFFEu)},
      {"uint64", [](auto& h) { h.PutUInt64("u", 0x0102030405060708ull); }, "u" + Le64(0x0102030405060708ull)},
      {"double", [](auto& h) { h.PutDouble("", 1.5); }, DoubleBytes(1.5)},
      {"int64 with a text key goes through double", [](auto& h) { h.PutInt64("", 3); }, DoubleBytes(3.0)},
      {"int8 with a text key goes through double", [](auto& h) { h.PutInt8("", -1); }, DoubleBytes(-1.0)},
      {"int64 with an id keeps the integer", [](auto& h) { h.PutInt64(5, 3); }, Le32(5) + Le64(3)},
      {"int8 with an id is one byte", [](auto& h) { h.PutInt8(-1, -1); }, Le32(0xFFFFFFFFu) + "\xFF"},
      {"text with an id", [](auto& h) { h.PutText(7, "x"); }, Le32(7) + "x"},
      {"double with an id uses the decimal key", [](auto& h) { h.PutDouble(12, 0.0); }, "12" + DoubleBytes(0.0)},
      {"int pair", [](auto& h) { h.PutIntPair("p", Common::IntPair{1, 2}); }, "p" + Le32(1) + Le32(2)},
      {"structure markers", [](auto& h) { h.StartObject("o").EndObject(); },
       std::string("obj\0\0\0\0\0o", 9) + std::string("endobj\0\0", 8)},
      {"word and char", [](auto& h) { h.PutWord("w", 9).PutText("", ""); h.PutChar("", '\xFE'); },
       "w" + Le64(9) + Le32(0xFFFFFFFEu)},
      {"c text", [](auto& h) { h.PutCString("", "abc"); }, "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HashingSerializer h(false);
    c.call(h);
    EXPECT_EQ(h.GetHash(), HashOf(c.bytes));
  }
}

TEST(HashingSerializerTest, ValuesOnlyIgnoresKeysAndStructure) {
  HashingSerializer a(true), b(true);
  a.StartObject("first").PutInt32("x", 1).PutText("name", "v").PutNull(4).EndObject();
  b.StartArray("").PutInt32("y", 1).PutText(9, "v").PutNull("z").EndArray();
  EXPECT_EQ(a.GetHash(), b.GetHash());
  // Four bytes for 1, one for "v" and eight for the padded null make 13; the container kind and
  // the keys leave no trace.
  EXPECT_EQ(a.GetHash(), HashOf(Le32(1) + "v" + std::string("null\0\0\0\0", 8)));

  // Null is a value even here.
  HashingSerializer with_null(true), without(true);
  with_null.PutInt32("", 1).PutNull("");
  without.PutInt32("", 1);
  EXPECT_NE(with_null.GetHash(), without.GetHash());
}

TEST(HashingSerializerTest, DigestStaysFixedUntilReset) {
  HashingSerializer h(false);
  h.PutText("a", "b");
  const UInt32 first = h.GetHash();
  h.PutText("c", "d");
  EXPECT_EQ(h.GetHash(), first);
  h.Reset();
  EXPECT_EQ(h.GetHash(), 0u);
  h.PutText("c", "d");
  // Equal to the hash of "cd", not "abcd", so Reset drops the earlier bytes as well as the fixed
  // digest.
  EXPECT_EQ(h.GetHash(), HashOf("cd"));
}

}  // namespace
}  // namespace zel
