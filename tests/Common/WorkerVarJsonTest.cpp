#include <gtest/gtest.h>

#include <string>

#include "Common/Exception.h"
#include "Common/StringStream.h"
#include "Common/WorkerVar.h"

namespace zel::Common {
namespace {

WorkerVar Str(StringRef s) { return WorkerVar::FromStdString(s); }

std::string Compact(const WorkerVar& v) {
  FlexStringStream<0> out;
  return v.ToJson(out).ToStdString();
}

std::string Pretty(const WorkerVar& v) {
  FlexStringStream<0> out;
  return v.ToJson(out, nullptr, true).ToStdString();
}

// Deep comparison: same kinds, same scalars and texts, same entries.
::testing::AssertionResult Equal(const WorkerVar& a, const WorkerVar& b) {
  if (a.GetKind() != b.GetKind())
    return ::testing::AssertionFailure() << "kinds " << a.GetKind() << " and " << b.GetKind();
  switch (a.GetKind()) {
    case WorkerVar::kBool:
    case WorkerVar::kInt:
    case WorkerVar::kDouble:
      if (a.GetBool() != b.GetBool() || a.GetNumber() != b.GetNumber())
        return ::testing::AssertionFailure() << a.GetNumber() << " vs " << b.GetNumber();
      break;
    case WorkerVar::kString:
      if (a.GetStringRef() != b.GetStringRef())
        return ::testing::AssertionFailure() << a.GetString() << " vs " << b.GetString();
      break;
    case WorkerVar::kDict: {
      if (a.GetDictSize() != b.GetDictSize()) return ::testing::AssertionFailure() << "dict sizes";
      auto ib = b.GetDictRange().begin();
      for (const auto& entry : a.GetDictRange()) {
        if (auto r = Equal(entry.first, ib->first); !r) return r;
        if (auto r = Equal(entry.second, ib->second); !r) return r;
        ++ib;
      }
      break;
    }
    case WorkerVar::kArray:
      if (a.GetArraySize() != b.GetArraySize()) return ::testing::AssertionFailure() << "array sizes";
      for (UInt32 i = 0; i < a.GetArraySize(); ++i)
        if (auto r = Equal(a.GetArrayItem(i), b.GetArrayItem(i)); !r) return r;
      break;
    default:
      break;
  }
  return ::testing::AssertionSuccess();
}

TEST(WorkerVarJson, WritesScalarsCompactly) {
  struct Case {
    const char* name;
    WorkerVar value;
    const char* json;
  } cases[] = {
      {"none", WorkerVar(), "null"},
      {"null", WorkerVar::Null(), "null"},
      {"true", WorkerVar(true), "true"},
      {"false", WorkerVar(false), "false"},
      {"int", WorkerVar(-7), "-7"},
      {"int min", WorkerVar(-2147483647 - 1), "-2147483648"},
      {"whole double", WorkerVar(1e15), "1000000000000000"},
      {"whole double past 2^52", WorkerVar(4503599627370497.0), "4503599627370497"},
      {"negative zero", WorkerVar(-0.0), "0"},
      {"huge double", WorkerVar(1e300), "1e+300"},
      {"fraction", WorkerVar(0.1), "0.1"},
      {"six digits", WorkerVar(3.14159265), "3.14159"},
      {"string", Str("a/b\x7f"), "\"a/b\x7f\""},
      {"array buffer without writer", WorkerVar::MakeArrayBuffer("xyz"), "{\"type\":\"arraybuf\"}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Compact(c.value), c.json);
  }
}

TEST(WorkerVarJson, WritesDictionariesInKeyOrderWithQuotedKeys) {
  WorkerVar dict(WorkerVar::kDict);
  dict.SetItem("b", true);
  dict.SetItem("a", 1.5);
  dict.SetItem(WorkerVar(10), WorkerVar::Null());
  EXPECT_EQ(Compact(dict), R"({"10":null,"a":1.5,"b":true})");

  WorkerVar keys(WorkerVar::kDict);
  keys.SetItem(WorkerVar(2.5), WorkerVar(1));
  keys.SetItem(WorkerVar(1e15), WorkerVar(2));  // double keys use %g
  keys.SetItem(WorkerVar(true), WorkerVar(3));  // other kinds write an empty key
  keys.SetItem("q\"", WorkerVar(4));
  EXPECT_EQ(Compact(keys), R"({"":3,"2.5":1,"1e+15":2,"q\"":4})");

  WorkerVar array(WorkerVar::kArray);
  array.SetArrayItem(0, WorkerVar(1));
  array.SetArrayItem(1, WorkerVar(WorkerVar::kDict));
  array.SetArrayItem(2, WorkerVar(WorkerVar::kArray));
  array.SetArrayItem(3, Str("x"));
  EXPECT_EQ(Compact(array), R"([1,{},[],"x"])");
}

TEST(WorkerVarJson, EscapesStringBytes) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {std::string("\0\t\xC3\xA9", 4), "\\t\xC3\xA9"},
      {"\x01", "\\u0001"},
      {"\x1f", "\\u001f"},
      {"\x0b", "\\u000b"},
      {"\b\f\n\r", "\\b\\f\\n\\r"},
      {"say \"hi\" \\ bye", "say \\\"hi\\\" \\\\ bye"},
      {"/\x7f\x80\xff", "/\x7f\x80\xff"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(Compact(Str(c.in)), "\"" + c.out + "\"");
  }
}

// Long strings cross the 16-byte scan blocks and the 4096-byte buffer; the
// result must match a byte-by-byte escape.
TEST(WorkerVarJson, EscapesLongStringsLikeTheByteRule) {
  auto reference = [](const std::string& s) {
    std::string out = "\"";
    for (unsigned char b : s) {
      static const char* hex = "0123456789abcdef";
      switch (b) {
        case 0: break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
          if (b < 0x20) {
            out += "\\u00";
            out += hex[b >> 4];
            out += hex[b & 15];
          } else {
            out += static_cast<char>(b);
          }
      }
    }
    return out + "\"";
  };
  for (size_t length : {15u, 16u, 17u, 4000u, 4095u, 4096u, 4097u, 9000u, 20000u}) {
    for (size_t spacing : {1u, 7u, 31u, 5000u}) {
      std::string s(length, 'a');
      for (size_t i = 0; i < length; i += spacing) s[i] = static_cast<char>((i * 13) % 0x24);
      SCOPED_TRACE(testing::Message() << "length " << length << " spacing " << spacing);
      EXPECT_EQ(Compact(Str(s)), reference(s));
    }
  }
}

TEST(WorkerVarJson, PrettyFormIndentsWithTabs) {
  WorkerVar empty(WorkerVar::kDict);
  EXPECT_EQ(Pretty(empty), "{\n\t\n}");

  WorkerVar pair(WorkerVar::kArray);
  pair.SetArrayItem(0, WorkerVar(1));
  pair.SetArrayItem(1, WorkerVar(2));
  EXPECT_EQ(Pretty(pair), "[\n\t1,\n\t2\n]");

  WorkerVar dict(WorkerVar::kDict);
  dict.SetItem("a", WorkerVar(WorkerVar::kArray));
  EXPECT_EQ(Pretty(dict), "{\n\t\"a\": [\n\t\t\n\t]\n}");

  dict.SetItem("b", pair);
  EXPECT_EQ(Pretty(dict), "{\n\t\"a\": [\n\t\t\n\t],\n\t\"b\": [\n\t\t1,\n\t\t2\n\t]\n}");
  EXPECT_EQ(Pretty(WorkerVar(5)), "5");
}

TEST(WorkerVarJson, ToJsonClearsTheStreamAndWriteJsonAppends) {
  FlexStringStream<16> out;
  WriteStringRef(out, "prefix ");
  EXPECT_EQ(WorkerVar(1).WriteJson(out).ToStdString(), "prefix 1");
  EXPECT_EQ(WorkerVar(2).WriteJsonPretty(out).ToStdString(), "prefix 12");
  EXPECT_EQ(WorkerVar(3).ToJson(out).ToStdString(), "3");
  EXPECT_EQ(WorkerVar(4).ToJson(out, nullptr, true).ToStdString(), "4");
}

TEST(WorkerVarJson, ArrayBufferWriterWritesInPlace) {
  struct Writer : WorkerVar::iArrayBufferWriter {
    void WriteArrayBuffer(WorkerVar value, iStringStream& out) override {
      WriteStringRef(out, "<");
      WriteStringRef(out, StringRef(static_cast<const char*>(value.GetArrayBufferData()),
                                    value.GetArrayBufferSize()));
      WriteStringRef(out, ">");
    }
  } writer;
  WorkerVar array(WorkerVar::kArray);
  array.SetArrayItem(0, WorkerVar(1));
  array.SetArrayItem(1, WorkerVar::MakeArrayBuffer("data"));
  array.SetArrayItem(2, WorkerVar(2));
  FlexStringStream<0> out;
  EXPECT_EQ(array.ToJson(out, &writer).ToStdString(), "[1,<data>,2]");
}

TEST(WorkerVarJson, DeepNestingIsWrittenWithoutRecursion) {
  // Deep enough for the container stack to leave its inline entries many
  // times over; destroying such a value still recurses, so it stays modest.
  const UInt32 depth = 4200;
  WorkerVar root(WorkerVar::kArray);
  WorkerVar inner = root;
  for (UInt32 i = 1; i < depth; ++i) {
    WorkerVar next(WorkerVar::kArray);
    inner.SetArrayItem(0, next);
    inner = next;
  }
  EXPECT_EQ(Compact(root), std::string(depth, '[') + std::string(depth, ']'));

  // Indentation longer than the output buffer goes to the stream directly.
  const int levels = 4200;
  WorkerVar tall(WorkerVar::kArray);
  inner = tall;
  for (int i = 1; i < levels; ++i) {
    WorkerVar next(WorkerVar::kArray);
    inner.SetArrayItem(0, next);
    inner = next;
  }
  std::string expected;
  for (int level = 1; level <= levels; ++level) expected += "[\n" + std::string(level, '\t');
  for (int level = levels - 1; level >= 0; --level) expected += "\n" + std::string(level, '\t') + "]";
  EXPECT_TRUE(Pretty(tall) == expected);
}

TEST(WorkerVarJson, ContainerHoldingItselfIsRefused) {
  WorkerVar dict(WorkerVar::kDict);
  WorkerVar array(WorkerVar::kArray);
  dict.SetItem("a", array);
  array.SetArrayItem(0, dict);
  FlexStringStream<0> out;
  try {
    dict.ToJson(out);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.GetMessage(), "Cannot write a container that contains itself");
  }
  array.ResizeArray(0);  // break the cycle so both are released
  EXPECT_EQ(Compact(dict), R"({"a":[]})");
}

TEST(WorkerVarJson, ReadsContainersAndScalars) {
  WorkerVar dup = WorkerVar::FromJson(R"({"a":1,"a":2})");
  ASSERT_EQ(dup.GetKind(), WorkerVar::kDict);
  EXPECT_EQ(dup.GetDictSize(), 1u);
  EXPECT_EQ(dup.GetDictItem("a").GetInt(), 1);

  WorkerVar items = WorkerVar::FromJson(R"([1,2.5,"x",null,true,{"k":[]}])");
  ASSERT_EQ(items.GetArraySize(), 6u);
  const WorkerVar::Kind kinds[] = {WorkerVar::kInt,  WorkerVar::kDouble, WorkerVar::kString,
                                   WorkerVar::kNull, WorkerVar::kBool,   WorkerVar::kDict};
  for (UInt32 i = 0; i < 6; ++i) EXPECT_EQ(items.GetArrayItem(i).GetKind(), kinds[i]) << i;
  EXPECT_EQ(items.GetArrayItem(2).GetString(), "x");
  EXPECT_EQ(items.GetArrayItem(5).GetDictItem("k").GetKind(), WorkerVar::kArray);

  EXPECT_EQ(WorkerVar::FromJson("[]").GetKind(), WorkerVar::kArray);
  EXPECT_EQ(WorkerVar::FromJson("{}").GetKind(), WorkerVar::kDict);
  EXPECT_EQ(WorkerVar::FromJson(" {} ").GetDictSize(), 0u);

  WorkerVar zero_key = WorkerVar::FromJson(R"({"a\u0000b":"c\u0000d"})");
  EXPECT_EQ(zero_key.GetItem(Str(StringRef("a\0b", 3))).GetStringRef(), StringRef("c\0d", 3));
}

TEST(WorkerVarJson, ReadsWholeNumbersWithin32BitsAsIntegers) {
  struct Case {
    const char* number;
    WorkerVar::Kind kind;
    double value;
  } cases[] = {
      {"3", WorkerVar::kInt, 3},
      {"3.0", WorkerVar::kInt, 3},
      {"-0.0", WorkerVar::kInt, 0},
      {"1e2", WorkerVar::kInt, 100},
      {"2147483647", WorkerVar::kInt, 2147483647.0},
      {"-2147483648", WorkerVar::kInt, -2147483648.0},
      {"2147483648", WorkerVar::kDouble, 2147483648.0},
      {"4294967296", WorkerVar::kDouble, 4294967296.0},
      {"0.5", WorkerVar::kDouble, 0.5},
      {"-2.5", WorkerVar::kDouble, -2.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    const WorkerVar v = WorkerVar::FromJson(std::string("[") + c.number + "]").GetArrayItem(0);
    EXPECT_EQ(v.GetKind(), c.kind);
    EXPECT_EQ(v.GetNumber(), c.value);
  }
}

TEST(WorkerVarJson, OtherRootsAndFailuresGiveTheTextAsAString) {
  struct Case {
    std::string text;
    bool reported;
    Int32 offset;
    const char* message;
  } cases[] = {
      {"42", false, 0, nullptr},
      {"\"abc\"", false, 0, nullptr},
      {"null", false, 0, nullptr},
      {"", false, 0, nullptr},
      {"hello", false, 0, nullptr},  // fails at offset 0: not reported
      {R"({"a":})", true, 5, "Invalid value."},
      {"[1] 2", true, 4, "The document root must not follow by other values."},
      {std::string(513, '[') + std::string(513, ']'), true, 513, "The document is nested too deeply."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    Int32 offset = -1;
    const char* message = nullptr;
    const WorkerVar v = WorkerVar::FromJson(c.text, &offset, &message);
    EXPECT_EQ(v.GetKind(), WorkerVar::kString);
    EXPECT_EQ(v.GetString(), c.text);
    EXPECT_EQ(offset, c.reported ? c.offset : -1);
    EXPECT_STREQ(message, c.reported ? c.message : nullptr);
  }
  // The optional places may be left out.
  EXPECT_EQ(WorkerVar::FromJson("[1,").GetString(), "[1,");
  // The deepest accepted nesting still converts.
  const WorkerVar deep = WorkerVar::FromJson(std::string(512, '[') + std::string(512, ']'));
  EXPECT_EQ(deep.GetKind(), WorkerVar::kArray);
}

TEST(WorkerVarJson, RoundTripsThroughBothForms) {
  WorkerVar root(WorkerVar::kDict);
  root.SetItem("name", StringRef("tab\there \"quoted\" \xC3\xA9 \x01"));
  root.SetItem("count", 42);
  root.SetItem("ratio", 0.375);
  root.SetItem("big", 1e15);
  root.SetItem("flag", false);
  root.SetItem("nothing", WorkerVar::Null());
  WorkerVar list(WorkerVar::kArray);
  for (UInt32 i = 0; i < 2000; ++i) list.SetArrayItem(i, WorkerVar(static_cast<int>(i) - 1000));
  root.SetItem("list", list);
  WorkerVar nested(WorkerVar::kDict);
  nested.SetItem("", StringRef("empty key"));
  nested.SetItem("deeper", WorkerVar(WorkerVar::kArray));
  root.SetItem("nested", nested);

  for (bool pretty : {false, true}) {
    SCOPED_TRACE(pretty);
    FlexStringStream<0> out;
    const std::string text = root.ToJson(out, nullptr, pretty).ToStdString();
    Int32 offset = -1;
    const WorkerVar back = WorkerVar::FromJson(text, &offset);
    EXPECT_EQ(offset, -1);
    EXPECT_TRUE(Equal(root, back));
    // Writing what was read gives the same text again.
    FlexStringStream<0> again;
    EXPECT_EQ(back.ToJson(again, nullptr, pretty).ToStdString(), text);
  }
}

}  // namespace
}  // namespace zel::Common
