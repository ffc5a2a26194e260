#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Common/JsonReader.h"
#include "Common/JsonSerializer.h"
#include "Common/WorkerVar.h"

namespace zel {
namespace {

using Common::IntPair;
using Common::JsonSerializer;
using Common::RealPair;
using Common::WorkerVar;

std::string Result(JsonSerializer& s) { return s.GetResult().ToStdString(); }

TEST(JsonSerializerTest, WrappedPrettyExample) {
  JsonSerializer s(true, false, true);
  s.PutText("name", "x").StartArray("list").PutInt32("", 1).PutInt32("", 2).EndArray();
  EXPECT_EQ(Result(s),
            "{\n"
            "    \"name\": \"x\",\n"
            "    \"list\": [1, 2]\n"
            "}");
}

TEST(JsonSerializerTest, EmptyOutputs) {
  JsonSerializer wrapped(true, false, true);
  EXPECT_EQ(Result(wrapped), "{}");
  JsonSerializer bare(false, false, false);
  EXPECT_EQ(Result(bare), "");
  bare.PutInt32("", 4);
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
  EXPECT_EQ(Result(s),
            R"({"n":null,"b":true,"i8":-5,"i32":-17,"i64":9007199254740993,"u32":4294967295,)"
            R"("u64":18446744073709551615,"d":2.0,"big":9007199254740992.0,"ip":[3,4],"rp":[0.5,2.0],)"
            R"("7":true,"hex":"dead","c":""})");
}

TEST(JsonSerializerTest, HighAddressIsNegative) {
  if (sizeof(void*) < 8) GTEST_SKIP() << "needs 64-bit addresses";
  JsonSerializer s(false, false, true);
  s.PutAddress("p", reinterpret_cast<const void*>(~std::uintptr_t{0}));
  EXPECT_EQ(Result(s), R"({"p":-1})");
}

TEST(JsonSerializerTest, VariantsAndMembers) {
  WorkerVar dict(WorkerVar::kDict);
  dict.SetItem("", 1);
  dict.SetItem("a", WorkerVar::FromStdString("t"));
  dict.SetItem(WorkerVar(3), WorkerVar(1.5));
  WorkerVar list(WorkerVar::kArray);
  list.SetArrayItem(0, WorkerVar(true));
  list.SetArrayItem(1, WorkerVar::Null());
  dict.SetItem("l", list);

  JsonSerializer s(false, false, true);
  s.PutVar("v", dict);
  s.StartObject("o", dict).PutInt32("extra", 9).EndObject();
  EXPECT_EQ(Result(s), R"({"v":{"3":1.5,"":1,"a":"t","l":[true,null]},)"
                       R"("o":{"3":1.5,"":1,"a":"t","l":[true,null],"extra":9}})");
}

TEST(JsonSerializerTest, ArrayBufferVariant) {
  const WorkerVar buffer = WorkerVar::MakeArrayBuffer(StringRef("xyz"));
  JsonSerializer s(false, false, true);
  s.PutVar("ab", buffer);
  const Int64 address =
      static_cast<Int64>(static_cast<UInt64>(reinterpret_cast<std::uintptr_t>(buffer.GetArrayBufferData())));
  EXPECT_EQ(Result(s), R"({"ab":{"__zel_ab_ptr":)" + std::to_string(address) + R"(,"__zel_ab_size":3}})");
}

TEST(JsonSerializerTest, WritingAfterResultAppendsANewRoot) {
  JsonSerializer s(false, false, true);
  s.PutInt32("a", 1);
  EXPECT_EQ(Result(s), R"({"a":1})");
  EXPECT_EQ(Result(s), R"({"a":1})");
  s.PutInt32("b", 2);
  EXPECT_EQ(Result(s), R"({"a":1}{"b":2})");
}

TEST(JsonSerializerTest, ResetStartsANewText) {
  JsonSerializer s(false, true, true);
  s.PutDouble("a", 3.0);
  s.Reset();
  s.PutDouble("b", 2.5);
  EXPECT_EQ(Result(s), R"({"b":2.5})");
}

TEST(JsonSerializerTest, OutputParsesBack) {
  JsonSerializer s(true, false, true);
  s.PutText("t", "line\none").PutInt64("n", -42).StartArray("arr").PutDouble("", 0.25).PutNull("").EndArray();
  s.StartObject("o").PutBool("f", false).EndObject();
  Common::JsonReader reader(s.GetResult());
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
  bool f = true;
  EXPECT_TRUE(o.GetBool("f", f));
  EXPECT_FALSE(f);
}

}  // namespace
}  // namespace zel
