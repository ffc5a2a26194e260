/*
 * Checks a binary record stream from both ends: the exact bytes that Put calls store, and the
 * calls that Replay makes from such bytes. Streams pass through hex text, so a wrong byte shows as
 * a readable difference, and a RecordingSerializer or a JsonSerializer takes the replayed calls.
 * WriteEverything sends one sequence to different sinks, which lets a replayed result be compared
 * with a direct one. The last tests cover the buffer's capacity, the hash over four lanes and a
 * write that is too large to store.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <xxhash.h>

#include "Common/AlignedBufferStorage.h"
#include "Common/BinaryKeyValueSerializer.h"
#include "Common/JsonSerializer.h"
#include "Common/WorkerVar.h"
#include "RecordingSerializer.h"

namespace zel {
namespace {

using Common::BinaryKeyValueSerializer;
using Common::IntPair;
using Common::JsonSerializer;
using Common::RealPair;
using testing_support::RecordingSerializer;

// Gives upper-case digit pairs with one blank between them and none at the end, so expected
// strings must be spelled in just that form.
std::string Hex(StringRef bytes) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string out;
  for (UInt32 i = 0; i < bytes.size(); ++i) {
    if (!out.empty()) out += ' ';
    // The unsigned byte keeps both digit indexes within 0 to 15; where char is signed, a value
    // such as 0xFF would otherwise shift to a negative index.
    const Byte b = static_cast<Byte>(bytes[i]);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Steps three characters at a time, two digits and one separator, without checking what the
// separator is. A lone blank gives an empty string, because the loop needs at least two
// characters; a pair that does not start with a hex digit makes std::stoi throw.
std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 3)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// The std::function returns void, so a case may end in a chained Put call whose result is dropped.
struct EncodingCase {
  const char* name;
  std::function<void(BinaryKeyValueSerializer&)> call;
  const char* hex;
};

// A record is an optional key part, a tag and the value, low byte first. In the first case 13 01
// 61 is a text key of length 1 holding 'a', 08 the int32 tag and 05 00 00 00 the value. An id
// takes two bytes after 15 if it fits a signed 16-bit number, as 300 does with 2C 01; 40000 does
// not and takes four bytes after 16.
TEST(BinaryKeyValueSerializerTest, StoredBytes) {
  const EncodingCase cases[] = {
      {"int32 under a short key", [](auto& s) { s.PutInt32("a", 5); }, "13 01 61 08 05 00 00 00"},
      {"keyless null", [](auto& s) { s.PutNull(""); }, "05"},
      {"end object", [](auto& s) { s.EndObject(); }, "10"},
      {"bool under a short id", [](auto& s) { s.PutBool(300, true); }, "15 2C 01 11"},
      {"bool under a long id", [](auto& s) { s.PutBool(40000, false); }, "16 40 9C 00 00 12"},
      {"int8 under the smallest short id", [](auto& s) { s.PutInt8(-32768, -1); }, "15 00 80 07 FF"},
      {"object with a text member",
       [](auto& s) { s.StartObject("").PutText("k", "v").EndObject(); },
       "0F 13 01 6B 02 01 00 00 00 76 10"},
      {"null c text", [](auto& s) { s.PutCString("", nullptr); }, "01 00"},
      {"c text under an id becomes text", [](auto& s) { s.PutCString(7, "x"); },
       "15 07 00 02 01 00 00 00 78"},
      {"c text under a key", [](auto& s) { s.PutCString("", "hi"); }, "01 68 69 00"},
      {"real pair is an array of doubles", [](auto& s) { s.PutRealPair("p", RealPair{1.0, 2.0}); },
       "13 01 70 0D 04 00 00 00 00 00 00 F0 3F 04 00 00 00 00 00 00 00 40 0E"},
      {"int pair under an id uses the decimal key", [](auto& s) { s.PutIntPair(7, IntPair{1, 2}); },
       "13 01 37 0C 01 00 00 00 02 00 00 00"},
      {"bytes", [](auto& s) { s.PutBytes("", "\xAB\xCD", 2); }, "03 02 00 00 00 AB CD"},
      {"uint64 under an id", [](auto& s) { s.PutUInt64(-1, 1); }, "15 FF FF 0B 01 00 00 00 00 00 00 00"},
      {"double", [](auto& s) { s.PutDouble("", -2.0); }, "04 00 00 00 00 00 00 00 C0"},
      {"array by id", [](auto& s) { s.StartArray(1 << 20).EndArray(); }, "16 00 00 10 00 0D 0E"},
  };
  for (const EncodingCase& c : cases) {
    SCOPED_TRACE(c.name);
    BinaryKeyValueSerializer s;
    c.call(s);
    EXPECT_EQ(Hex(s.GetData()), c.hex);
  }
}

// 255 is the longest key whose length fits one byte: tag, length, 255 characters and the null tag
// make 258 bytes. At 256 the length takes four bytes, 00 01 00 00, after another tag, so the
// prefix grows from two bytes to five. Both forms must replay to the same call.
TEST(BinaryKeyValueSerializerTest, KeyLengthBoundary) {
  for (UInt32 length : {255u, 256u}) {
    SCOPED_TRACE(length);
    const std::string key(length, 'k');
    BinaryKeyValueSerializer s;
    s.PutNull(StringRef(key));
    const StringRef data = s.GetData();
    if (length == 255) {
      ASSERT_EQ(data.size(), 2 + 255 + 1u);
      EXPECT_EQ(Hex(data.SubStr(0, 2)), "13 FF");
    } else {
      ASSERT_EQ(data.size(), 5 + 256 + 1u);
      EXPECT_EQ(Hex(data.SubStr(0, 5)), "14 00 01 00 00");
    }
    RecordingSerializer rec;
    s.Replay(rec);
    EXPECT_EQ(rec.Calls(), "Null(" + key + ")");
  }
}

// Covers streams that the Put calls need not produce, above all damaged ones. In 05 02 FF FF FF FF
// 61 the null is replayed, then a text claims 0xFFFFFFFF bytes where one is left, so the walk
// stops without a call for it. Calls made before the damage stay.
TEST(BinaryKeyValueSerializerTest, ReplayOfHandMadeStreams) {
  struct Case {
    const char* hex;
    const char* calls;
  } cases[] = {
      {"15 07 00 02 01 00 00 00 78", "Text(7)='x'"},
      {"00", ""},
      {"13 01 61 0E", "EndArray()"},
      {"13 01 61 0E 05", "EndArray(); Null()"},
      // The later of two key parts decides.
      {"13 01 61 15 02 00 05", "Null(2)"},
      {"15 02 00 13 01 62 05", "Null(b)"},
      // An unknown tag is skipped and drops the key.
      {"13 01 61 FF 05", "Null()"},
      // Truncated records end the walk.
      {"05 08 01 00", "Null()"},
      {"05 02 FF FF FF FF 61", "Null()"},
      {"05 01 61 62", "Null()"},
      {"05 13 05 61", "Null()"},
      {"05 14 01", "Null()"},
      {"15 01", ""},
      // Bytes under an id keep the id as decimal text.
      {"15 09 00 03 01 00 00 00 7F", "Text(9)='7f'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    // The string from FromHex is gone after this statement while Replay runs later, so the case
    // relies on the serializer holding its own copy of the bytes.
    BinaryKeyValueSerializer s(StringRef(FromHex(std::string(c.hex) + " ")));
    RecordingSerializer rec;
    s.Replay(rec);
    EXPECT_EQ(rec.Calls(), c.calls);
  }
}

// One of every record kind, under text keys, ids and no key.
void WriteEverything(Common::KeyValueSerializerBase& s) {
  const Byte bytes[] = {1, 2, 3};
  // The dictionary has a text key and an integer key, so PutVar has to carry both kinds through
  // the replay.
  Common::WorkerVar dict(Common::WorkerVar::kDict);
  dict.SetItem("x", 1);
  dict.SetItem(Common::WorkerVar(4), Common::WorkerVar::FromStdString("four"));
  s.StartObject("root");
  // The ids 3 and 70000 lie on either side of the 16-bit limit, so both stored id widths are
  // replayed.
  s.PutText("t", "text").PutText(3, "by id").PutNull("n").PutNull(70000);
  s.PutBool("yes", true).PutBool(-4, false).PutInt8("i8", -8).PutInt8(8, 8);
  // 2^60 + 1 has no exact double, so a detour through floating point would lose the final 1.
  s.PutInt32("i32", -32).PutInt32(32, 32).PutInt64("i64", (Int64{1} << 60) + 1).PutInt64(64, -64);
  // With all bits set, these values would turn into -1 if a sink or the replay treated them as
  // signed.
  s.PutUInt32("u32", 0xFFFFFFFFu).PutUInt32(1, 1).PutUInt64("u64", ~UInt64{0}).PutUInt64(2, 2);
  s.PutDouble("d", 0.1).PutDouble(5, 1e300).PutIntPair("ip", IntPair{-1, 1}).PutIntPair(6, IntPair{2, 3});
  s.PutRealPair("rp", RealPair{0.5, 0.25}).PutCString("c", "ctext").PutCString(9, "cid");
  s.PutBytes("b", bytes, 3).PutVar("v", dict);
  // Array items carry no key, and the empty object checks that a start directly followed by its
  // end survives.
  s.StartArray("arr").PutInt32("", 1).StartObject("").EndObject().EndArray();
  s.StartArray(10).EndArray().StartObject(11).EndObject();
  s.EndObject();
}

// Replay must be indistinguishable from making the same calls on the sink directly. A new record
// kind belongs in WriteEverything too, or this comparison does not touch it.
TEST(BinaryKeyValueSerializerTest, ReplayReproducesTheDirectOutput) {
  BinaryKeyValueSerializer binary;
  WriteEverything(binary);

  // Both sinks need the same flags, as does from_bytes below; otherwise the texts could differ for
  // reasons unrelated to replay.
  JsonSerializer direct(true, false, true), replayed(true, false, true);
  WriteEverything(direct);
  binary.Replay(replayed);
  EXPECT_EQ(replayed.GetResult().ToStdString(), direct.GetResult().ToStdString());

  // The recorder compares the sequence of calls itself, independent of how JSON formats the
  // values.
  RecordingSerializer rec_direct, rec_replayed;
  WriteEverything(rec_direct);
  binary.Replay(rec_replayed);
  EXPECT_EQ(rec_replayed.Calls(), rec_direct.Calls());

  // Into another binary sink, byte for byte; and through stored bytes.
  BinaryKeyValueSerializer copy;
  binary.Replay(copy);
  // Equal bytes show that replay leads to the same tags and key widths as the first write.
  EXPECT_EQ(copy.GetData(), binary.GetData());
  BinaryKeyValueSerializer rebuilt(binary.GetData());
  JsonSerializer from_bytes(true, false, true);
  rebuilt.Replay(from_bytes);
  EXPECT_EQ(from_bytes.GetResult().ToStdString(), direct.GetResult().ToStdString());
}

// Data() is null whenever the stream is empty, both before the first write and after Reset,
// although the 128 bytes of capacity remain. A null pointer therefore does not tell that no buffer
// exists.
TEST(BinaryKeyValueSerializerTest, ResetKeepsTheBuffer) {
  BinaryKeyValueSerializer s;
  EXPECT_EQ(s.GetData().Data(), nullptr);
  s.PutInt32("a", 1);
  const UInt32 capacity = s.GetCapacity();
  EXPECT_EQ(capacity, 128u);
  s.Reset();
  EXPECT_EQ(s.GetData().Data(), nullptr);
  EXPECT_EQ(s.GetData().size(), 0u);
  EXPECT_EQ(s.GetCapacity(), capacity);

  // Starting from stored bytes, the capacity is the larger of 128 and their count: 1 byte gives
  // 128, 300 bytes give 300.
  BinaryKeyValueSerializer small(StringRef("\x05", 1));
  EXPECT_EQ(small.GetCapacity(), 128u);
  const std::string big(300, '\x05');
  // Braces are needed: with parentheses this line would declare a function with a StringRef
  // parameter named big.
  BinaryKeyValueSerializer large{StringRef(big)};
  EXPECT_EQ(large.GetCapacity(), 300u);
  // The 300 bytes fill the buffer exactly, so a single further byte doubles it to 600.
  large.PutNull("");
  EXPECT_EQ(large.GetCapacity(), 600u);
}

// Each lane takes a quarter of the length, rounded up, until the bytes run out. Five bytes give
// lanes of 2, 2, 1 and 0. A lane without bytes hashes to plain 0, not to XXH32 of an empty input.
TEST(BinaryKeyValueSerializerTest, HashOfFourLanes) {
  BinaryKeyValueSerializer empty;
  EXPECT_EQ(empty.GetHash(), (BinaryKeyValueSerializer::Hash{0, 0, 0, 0}));

  BinaryKeyValueSerializer s(StringRef("abcde"));
  const UInt32 seed = BinaryKeyValueSerializer::kHashSeed;
  const BinaryKeyValueSerializer::Hash expected = {XXH32("ab", 2, seed), XXH32("cd", 2, seed),
                                                   XXH32("e", 1, seed), 0};
  EXPECT_EQ(s.GetHash(), expected);
  // Asking twice must not change the result, and the write that follows must show in the next one.
  EXPECT_EQ(s.GetHash(), expected);

  s.EndArray();  // "abcde" + 0E: lanes 2, 2, 2, 0
  const BinaryKeyValueSerializer::Hash after = {XXH32("ab", 2, seed), XXH32("cd", 2, seed),
                                                XXH32("e\x0E", 2, seed), 0};
  EXPECT_EQ(s.GetHash(), after);

  BinaryKeyValueSerializer nine(StringRef("123456789"));  // lanes 3, 3, 3, 0
  EXPECT_EQ(nine.GetHash()[2], XXH32("789", 3, seed));
  EXPECT_EQ(nine.GetHash()[3], 0u);
  BinaryKeyValueSerializer eight(StringRef("12345678"));  // lanes 2 each
  EXPECT_EQ(eight.GetHash()[3], XXH32("78", 2, seed));
}

TEST(BinaryKeyValueSerializerTest, OversizedWritesFailWithoutDamage) {
  BinaryKeyValueSerializer s;
  s.PutInt32("a", 1);
  const std::string before = s.GetData().ToStdString();
  // A text whose record would pass the stream limit; its bytes are never read.
  const StringRef huge(before.data(), 0xFFFFF000u);
  // A try block instead of EXPECT_THROW, because the exception's texts are checked too. They quote
  // the failed condition and the function, so renaming either in the storage code breaks these
  // lines.
  try {
    s.PutText("", huge);
    FAIL() << "no exception";
  } catch (const StorageCapacityException& e) {
    EXPECT_STREQ(e.GetMessage(), "required buffer exceeds maximum size");
    EXPECT_STREQ(e.GetCondition(), "HaveEnoughBytes(new_cap, tItemMover::kItemBytes)");
    EXPECT_STREQ(e.GetFunction(), "GrowHeapArray");
  }
  // A tag or length stored before the failed growth would show here as an extra byte.
  EXPECT_EQ(s.GetData().ToStdString(), before);
}

}  // namespace
}  // namespace zel
