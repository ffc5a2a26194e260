/*
 * Checks JSON output by exact text, by parsing it back, and by comparing it with a JsonTextWriter
 * driven in parallel. The three constructor flags choose indented output, the compatible number
 * style and a root object wrapped around the values. Reading the result closes that root, so a
 * test that keeps writing afterwards starts another one. For the parallel run, small factories
 * build steps that make matching calls on both sides.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Common/JsonReader.h"
#include "Common/JsonSerializer.h"
#include "Common/JsonTextWriter.h"
#include "Common/WorkerVar.h"

namespace zel {
namespace {

using Common::IntPair;
using Common::JsonSerializer;
using Common::RealPair;
using Common::WorkerVar;

// Copies the text out, but is no pure read: in a wrapped serializer it ends the root object, so
// the moment of the call matters.
std::string Result(JsonSerializer& s) { return s.GetResult().ToStdString(); }

TEST(JsonSerializerTest, WrappedPrettyExample) {
  JsonSerializer s(true, false, true);
  s.PutText("name", "x").StartArray("list").PutInt32("", 1).PutInt32("", 2).EndArray();
  // Object members get a line and four spaces each, while array elements stay on one line.
  EXPECT_EQ(Result(s),
            "{\n"
            "    \"name\": \"x\",\n"
            "    \"list\": [1, 2]\n"
            "}");
}

TEST(JsonSerializerTest, EmptyOutputs) {
  JsonSerializer wrapped(true, false, true);
  // The wrapper object appears even when nothing was put; without wrapping the text is empty.
  EXPECT_EQ(Result(wrapped), "{}");
  JsonSerializer bare(false, false, false);
  EXPECT_EQ(Result(bare), "");
  bare.PutInt32("", 4);
  // Reading the empty text above did not end the serializer; it still takes values.
  EXPECT_EQ(Result(bare), "4");
}

TEST(JsonSerializerTest, EachValueKind) {
  JsonSerializer s(false, false, true);
  const Byte bytes[] = {0xDE, 0xAD};
  s.PutNull("n")
      .PutBool("b", true)
      .PutInt8("i8", static_cast<Int8>(0xFB))
      .PutInt32("i32", -17)
      .PutInt64("i64", (Int64{1} << 53) + 1)
      .PutUInt32("u32", 0xFFFFFFFFu)
      .PutUInt64("u64", ~UInt64{0})
      .PutDouble("d", 2.0)
      .PutDouble("big", 9007199254740993.0)
      .PutIntPair("ip", IntPair{3, 4})
      .PutRealPair("rp", RealPair{0.5, 2})
      .PutBool(7, true)
      .PutBytes("hex", bytes, 2)
      .PutCString("c", nullptr);
  // 0xFB comes out as -5, its signed 8-bit value. 2 to the 53rd plus 1 survives as an integer, but
  // as a double it rounds to 9007199254740992. Doubles keep ".0" when the compatible flag is off,
  // bytes become lowercase hex, and a null C text is written as an empty string.
  EXPECT_EQ(Result(s),
            R"({"n":null,"b":true,"i8":-5,"i32":-17,"i64":9007199254740993,"u32":4294967295,)"
            R"("u64":18446744073709551615,"d":2.0,"big":9007199254740992.0,"ip":[3,4],"rp":[0.5,2.0],)"
            R"("7":true,"hex":"dead","c":""})");
}

TEST(JsonSerializerTest, HighAddressIsNegative) {
  if (sizeof(void*) < 8) GTEST_SKIP() << "needs 64-bit addresses";
  JsonSerializer s(false, false, true);
  // Addresses are written as signed 64-bit numbers, so one with all bits set reads as -1.
  s.PutAddress("p", reinterpret_cast<const void*>(~std::uintptr_t{0}));
  EXPECT_EQ(Result(s), R"({"p":-1})");
}

TEST(JsonSerializerTest, VariantsAndMembers) {
  WorkerVar dict(WorkerVar::kDict);
  dict.SetItem("", 1);
  dict.SetItem("a", WorkerVar::FromStdString("t"));
  // Set third but written first, as "3": the integer key comes ahead of the text keys in the
  // output.
  dict.SetItem(WorkerVar(3), WorkerVar(1.5));
  WorkerVar list(WorkerVar::kArray);
  list.SetArrayItem(0, WorkerVar(true));
  list.SetArrayItem(1, WorkerVar::Null());
  dict.SetItem("l", list);

  JsonSerializer s(false, false, true);
  s.PutVar("v", dict);
  // Writes the members of the dictionary and leaves the object open, so "extra" can follow them
  // with a comma.
  s.StartObject("o", dict).PutInt32("extra", 9).EndObject();
  EXPECT_EQ(Result(s), R"({"v":{"3":1.5,"":1,"a":"t","l":[true,null]},)"
                       R"("o":{"3":1.5,"":1,"a":"t","l":[true,null],"extra":9}})");
}

TEST(JsonSerializerTest, ArrayBufferVariant) {
  const WorkerVar buffer = WorkerVar::MakeArrayBuffer(StringRef("xyz"));
  JsonSerializer s(false, false, true);
  s.PutVar("ab", buffer);
  // Goes through the unsigned type to a signed one, so that a high address is expected as a
  // negative number here too.
  const Int64 address =
      static_cast<Int64>(static_cast<UInt64>(reinterpret_cast<std::uintptr_t>(buffer.GetArrayBufferData())));
  // The text holds an address and a size, not the bytes "xyz", so it is of use just as long as the
  // buffer lives.
  EXPECT_EQ(Result(s), R"({"ab":{"__zel_ab_ptr":)" + std::to_string(address) + R"(,"__zel_ab_size":3}})");
}

TEST(JsonSerializerTest, WritingAfterResultAppendsANewRoot) {
  JsonSerializer s(false, false, true);
  s.PutInt32("a", 1);
  EXPECT_EQ(Result(s), R"({"a":1})");
  // Asking twice must not add a second closing brace.
  EXPECT_EQ(Result(s), R"({"a":1})");
  s.PutInt32("b", 2);
  // The two roots stand side by side without a comma, so the combined text is no longer a single
  // JSON document.
  EXPECT_EQ(Result(s), R"({"a":1}{"b":2})");
}

TEST(JsonSerializerTest, ResetStartsANewText) {
  JsonSerializer s(false, true, true);
  s.PutDouble("a", 3.0);
  s.Reset();
  s.PutDouble("b", 2.5);
  // Neither the member "a" nor its open root is left over from before the Reset.
  EXPECT_EQ(Result(s), R"({"b":2.5})");
}

TEST(JsonSerializerTest, OutputParsesBack) {
  JsonSerializer s(true, false, true);
  s.PutText("t", "line\none").PutInt64("n", -42).StartArray("arr").PutDouble("", 0.25).PutNull("").EndArray();
  s.StartObject("o").PutBool("f", false).EndObject();
  Common::JsonReader reader(s.GetResult());
  // Indentation and the escaped line break must both be accepted by the reader.
  ASSERT_FALSE(reader.HasParseError());
  StringRef t;
  ASSERT_TRUE(reader.GetString("t", t));
  EXPECT_EQ(t.ToStdString(), "line\none");
  Int64 n = 0;
  ASSERT_TRUE(reader.GetInt64("n", n));
  EXPECT_EQ(n, -42);
  Common::JsonReaderValue v;
  ASSERT_EQ(reader.GetValue("arr", v), Common::kJsonArray);
  Common::JsonReader arr(v);
  EXPECT_EQ(arr.GetArraySize(), 2u);
  ASSERT_EQ(reader.GetValue("o", v), Common::kJsonObject);
  Common::JsonReader o(v);
  // Starts as true, so that the false that was read is visible.
  bool f = true;
  EXPECT_TRUE(o.GetBool("f", f));
  EXPECT_FALSE(f);
}

// The compact output is written without the writer layers; the writers
// stay the reference. Each step drives the serializer and, with the same
// keys and values, a JsonTextWriter; the texts must agree byte for byte
// (wrapping, keyless values inside objects and ids as keys included).
struct Step {
  // std::function is needed because the lambdas capture their arguments, which a plain function
  // pointer can't hold.
  std::function<void(JsonSerializer&)> put;
  std::function<void(Common::JsonTextWriter&)> write;
};

Step Text(const std::string& key, const std::string& text) {
  // Captures copies, since the steps run long after the arguments are gone and once per flag
  // combination.
  return {[=](JsonSerializer& s) { s.PutText(StringRef(key), StringRef(text)); },
          [=](Common::JsonTextWriter& w) {
            // The serializer takes an empty text key as no key at all, so the writer must skip its
            // Key call to match.
            if (!key.empty()) w.Key(StringRef(key));
            w.String(StringRef(text));
          }};
}
Step IdText(Int32 id, const std::string& text) {
  // The temporary decimal text lives until the end of the full expression, which covers the whole
  // chained call.
  return {[=](JsonSerializer& s) { s.PutText(id, StringRef(text)); },
          [=](Common::JsonTextWriter& w) { w.Key(StringRef(std::to_string(id))).String(StringRef(text)); }};
}
Step IdInt(Int32 id, Int64 v) {
  return {[=](JsonSerializer& s) { s.PutInt64(id, v); },
          [=](Common::JsonTextWriter& w) { w.Key(StringRef(std::to_string(id))).Int64(v); }};
}
Step IdUInt(Int32 id, UInt64 v) {
  return {[=](JsonSerializer& s) { s.PutUInt64(id, v); },
          [=](Common::JsonTextWriter& w) { w.Key(StringRef(std::to_string(id))).Uint64(v); }};
}
Step Int32Value(const std::string& key, Int32 v) {
  return {[=](JsonSerializer& s) { s.PutInt32(StringRef(key), v); },
          [=](Common::JsonTextWriter& w) {
            if (!key.empty()) w.Key(StringRef(key));
            w.Int(v);
          }};
}
Step Real(const std::string& key, double v) {
  return {[=](JsonSerializer& s) { s.PutDouble(StringRef(key), v); },
          [=](Common::JsonTextWriter& w) {
            if (!key.empty()) w.Key(StringRef(key));
            w.Double(v);
          }};
}
Step IdReal(Int32 id, double v) {
  return {[=](JsonSerializer& s) { s.PutDouble(id, v); },
          [=](Common::JsonTextWriter& w) { w.Key(StringRef(std::to_string(id))).Double(v); }};
}
Step Flags(Int32 id) {
  return {[=](JsonSerializer& s) { s.PutBool(id, true).PutNull(id).PutBool(StringRef("f"), false).PutNull(StringRef()); },
          [=](Common::JsonTextWriter& w) {
            // Kept in a named string because two Key calls use it. The key repeats on purpose:
            // neither side merges or rejects duplicates.
            const std::string k = std::to_string(id);
            w.Key(StringRef(k)).Bool(true).Key(StringRef(k)).Null().Key(StringRef("f")).Bool(false).Null();
          }};
}
// Opens a container and leaves it open; a later Close with the same flag has to end it, as nothing
// here checks the pairing.
Step Open(const std::string& key, bool array) {
  return {[=](JsonSerializer& s) { array ? s.StartArray(StringRef(key)) : s.StartObject(StringRef(key)); },
          [=](Common::JsonTextWriter& w) {
            if (!key.empty()) w.Key(StringRef(key));
            array ? w.StartArray() : w.StartObject();
          }};
}
Step OpenId(Int32 id, bool array) {
  return {[=](JsonSerializer& s) { array ? s.StartArray(id) : s.StartObject(id); },
          [=](Common::JsonTextWriter& w) {
            // The temporary dies at this semicolon, so Key must be done with the text before the
            // container is started.
            w.Key(StringRef(std::to_string(id)));
            array ? w.StartArray() : w.StartObject();
          }};
}
Step Close(bool array) {
  return {[=](JsonSerializer& s) { array ? s.EndArray() : s.EndObject(); },
          [=](Common::JsonTextWriter& w) { array ? w.EndArray() : w.EndObject(); }};
}

TEST(JsonSerializerTest, CompactOutputMatchesTheWriters) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Covers short escapes, other control characters, 0x7F, a two-byte UTF-8 letter and an embedded
  // zero. The zero is added as a single character because building the string from a literal would
  // stop there.
  const std::string escapes = std::string("a\"b\\c\n\t\r\b\f") + '\x01' + '\x1f' + "\x7f\xc3\xa9" + '\0' + "z";
  // The first list is empty and so tests the outer objects alone. Others take the integer limits,
  // negative zero, NaN, infinity, ids on both sides of 256, and containers that are empty or
  // deeply nested. No text is spelled out: what counts is that both sides agree.
  const std::vector<std::vector<Step>> cases = {
      {},
      {Text("k", "v"), IdText(4, "text"), IdInt(1, 7), IdText(0, ""), IdText(-12, "neg"), IdText(2147483647, "max")},
      {Text("", "keyless in object"), Text("k", "v"), Int32Value("", 5)},
      {Text("quote\"key", escapes), IdText(9, escapes), Text("e", "\\"), Text("e2", "\"\"")},
      {IdInt(1, std::numeric_limits<Int64>::min()), IdInt(2, std::numeric_limits<Int64>::max()), IdInt(3, -1),
       IdInt(4, 0), IdUInt(5, ~UInt64{0}), Int32Value("i", std::numeric_limits<Int32>::min())},
      {Real("a", 0.0), Real("b", -0.0), Real("c", 0.1), Real("d", -2.5e-300), Real("e", 1e21), Real("f", 123456.0),
       Real("g", nan), Real("h", -inf), IdReal(3, 7.0), IdReal(4, 1.0 / 3)},
      {Flags(0), Flags(255), Flags(256), Flags(-1)},
      {Open("arr", true), Int32Value("", 1), Text("", "x"), Open("", false), IdInt(1, 2), Close(false), Open("", true),
       Close(true), Close(true), OpenId(5, false), OpenId(6, true), Real("", 2.0), Close(true), Close(false)},
      {Open("o", false), Close(false), Open("a", true), Close(true), Open("deep", false), Open("deeper", false),
       Open("deepest", true), Open("", true), Close(true), Close(true), Close(false), Close(false)},
  };
  for (bool wrap : {true, false}) {
    for (bool compatible : {false, true}) {
      for (size_t i = 0; i < cases.size(); ++i) {
        JsonSerializer s(false, compatible, wrap);
        // The writer has no wrap flag, so the root object is imitated by an extra start and end
        // around the steps.
        Common::JsonTextWriter w(false, compatible);
        // Unwrapped, a root holder keeps keyed steps inside an object.
        s.StartObject(StringRef());
        w.StartObject();
        // Gives "{{" at the front, as the serializer also places its keyless holder inside the
        // root. That is not valid JSON, but it is the same on both sides.
        if (wrap) w.StartObject();
        for (const Step& step : cases[i]) {
          step.put(s);
          step.write(w);
        }
        s.EndObject();
        w.EndObject();
        // The serializer gets no matching call, because fetching its result closes the root.
        if (wrap) w.EndObject();
        EXPECT_EQ(Result(s), w.GetString().ToStdString()) << "case " << i << " wrap " << wrap << " compatible " << compatible;
      }
    }
  }
}

TEST(JsonSerializerTest, CompactRootsResultsAndReset) {
  // Root values follow each other without separators, as the writers put them.
  JsonSerializer bare(false, false, false);
  bare.PutInt32("", 1).PutText("", "t").StartArray(StringRef()).PutBool("", true).EndArray();
  // Commas appear between elements of a container, not between root values.
  EXPECT_EQ(Result(bare), R"(1"t"[true])");
  // A result closes the root once; a later id write reopens one.
  JsonSerializer wrapped(false, true, true);
  wrapped.PutDouble(3, 2.0);
  // With the compatible flag on, 2.0 loses its fraction and is written as 2.
  EXPECT_EQ(Result(wrapped), R"({"3":2})");
  wrapped.PutUInt32(4, 5u).StartObject(6).PutAddress(7, nullptr).EndObject();
  // The first root is kept as it was, the id write opens a second, and a null address is written
  // as 0.
  EXPECT_EQ(Result(wrapped), R"({"3":2}{"4":5,"6":{"7":0}})");
  wrapped.Reset();
  EXPECT_EQ(Result(wrapped), "{}");
  // Ends with nothing open are harmless.
  JsonSerializer unbalanced(false, false, false);
  unbalanced.EndObject().EndArray().PutInt8("", -3);
  // Unmatched ends still write their brackets, and the value after them gets no comma.
  EXPECT_EQ(Result(unbalanced), "}]-3");
  // An empty text key in members keeps its name.
  WorkerVar dict(WorkerVar::kDict);
  dict.SetItem("", 1);
  JsonSerializer members(false, false, true);
  members.PutMembers(dict);
  // Unlike a put with an empty key, which writes a bare value, members of a dictionary always
  // carry their name, so the output stays a valid object.
  EXPECT_EQ(Result(members), R"({"":1})");
}

TEST(JsonSerializerTest, IndentedIdKeysAsText) {
  JsonSerializer s(true, false, true);
  s.PutInt32(12, 3).StartArray(-4).PutText("", "a").EndArray();
  // Ids, negative ones included, become quoted text because JSON names must be strings;
  // indentation treats them like text keys.
  EXPECT_EQ(Result(s), "{\n    \"12\": 3,\n    \"-4\": [\"a\"]\n}");
}

}  // namespace
}  // namespace zel
