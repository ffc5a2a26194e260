/*
 * Writes small documents through the chained calls of the JSON text writer, compares the text
 * exactly, and finally parses it back with the reader. The two constructor flags select pretty
 * layout and compatible number texts; a writer built without arguments is pretty. Each test uses
 * its own writers and collects the result through Text, so no state passes between tests. Calls
 * come in document order, because the writer places commas and line breaks by what it has already
 * written.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "Common/JsonReader.h"
#include "Common/JsonTextWriter.h"
#include "Common/JsonWriter.h"

namespace zel {
namespace {

using Common::JsonTextWriter;

// Copies the text, so the result outlives the writer, as DoubleText needs for its local one.
std::string Text(JsonTextWriter& w) { return w.GetString().ToStdString(); }

// Writes one double as a root value with the chosen writer.
std::string DoubleText(double d, bool compatible = false) {
  JsonTextWriter w(false, compatible);
  w.Double(d);
  return Text(w);
}

// The calls of the worked example: an object with a number, an array of
// numbers and a nested object.
void WriteSample(JsonTextWriter& w) {
  w.StartObject().Key("a").Int(1).Key("b").StartArray().Int(1).Int(2).EndArray();
  w.Key("c").StartObject().Key("d").Bool(true).EndObject().EndObject();
}

TEST(JsonWriterTest, CompactAndPrettyLayout) {
  JsonTextWriter compact(false, false);
  WriteSample(compact);
  EXPECT_EQ(Text(compact), R"({"a":1,"b":[1,2],"c":{"d":true}})");

  JsonTextWriter compatible(false, true);
  WriteSample(compatible);
  EXPECT_EQ(Text(compatible), R"({"a":1,"b":[1,2],"c":{"d":true}})");

  // Pretty layout gives each object member its own line, four spaces per level, while the numbers
  // of an array stay on one line.
  JsonTextWriter pretty;
  WriteSample(pretty);
  EXPECT_EQ(Text(pretty),
            "{\n"
            "    \"a\": 1,\n"
            "    \"b\": [1, 2],\n"
            "    \"c\": {\n"
            "        \"d\": true\n"
            "    }\n"
            "}");
}

TEST(JsonWriterTest, PrettyObjectsInsideArraysStartNewLines) {
  JsonTextWriter w;
  // An object inside an array starts a new line, but the closing bracket of the array does not,
  // and an empty object stays {}.
  w.StartArray().StartObject().Key("a").Int(1).EndObject().StartObject().EndObject().EndArray();
  EXPECT_EQ(Text(w),
            "[\n"
            "    {\n"
            "        \"a\": 1\n"
            "    },\n"
            "    {}]");

  JsonTextWriter nested;
  nested.StartArray().Int(1).StartArray().EndArray().Null().StartObject().EndObject().EndArray();
  EXPECT_EQ(Text(nested), "[1, [], null,\n    {}]");
}

TEST(JsonWriterTest, EmptyContainersInEveryWriter) {
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    // Kind 0 is pretty, 1 is plain compact and 2 is compact with compatible numbers.
    JsonTextWriter w(kind == 0, kind == 2);
    w.StartObject().EndObject();
    w.StartArray().EndArray();
    // Second root value directly behind the first.
    EXPECT_EQ(Text(w), "{}[]");
  }
}

TEST(JsonWriterTest, StringEscapes) {
  struct Case {
    std::string in;
    const char* out;
  } cases[] = {
      {"\t\"\\\x01\xC3\xA9", R"("\t\"\\\u0001)" "\xC3\xA9\""},
      {std::string("a\0b", 3), R"("a\u0000b")"},
      {"\b\f\n\r\x1F/\x7F", R"("\b\f\n\r\u001F/)" "\x7F\""},
      {"", R"("")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    JsonTextWriter w(false, false);
    w.String(StringRef(c.in.data(), static_cast<UInt32>(c.in.size())));
    EXPECT_EQ(Text(w), c.out);
  }
  JsonTextWriter keys(false, false);
  keys.StartObject().Key("q\"k").Null().EndObject();
  EXPECT_EQ(Text(keys), R"({"q\"k":null})");
}

TEST(JsonWriterTest, IntegerExtremes) {
  JsonTextWriter w(false, false);
  w.StartArray()
      .Int(std::numeric_limits<Int32>::min())
      .Uint(0xFFFFFFFFu)
      .Int64(std::numeric_limits<Int64>::min())
      .Uint64(std::numeric_limits<UInt64>::max())
      .Int(0)
      .EndArray();
  EXPECT_EQ(Text(w), "[-2147483648,4294967295,-9223372036854775808,18446744073709551615,0]");
}

// The plain text has the digits needed to read back the same double and keeps .0 on whole numbers.
// The compatible text has six significant digits, except that whole numbers inside the 64-bit
// range are written in full: 1234567.5 gives 1.23457e+06, yet 123456789 keeps all nine digits.
// Negative zero loses its sign in both.
TEST(JsonWriterTest, DoubleTexts) {
  struct Case {
    double value;
    const char* plain;
    const char* compatible;
  } cases[] = {
      {0.0, "0.0", "0"},
      {-0.0, "0.0", "0"},
      {0.1, "0.1", "0.1"},
      {5, "5.0", "5"},
      {100.0, "100.0", "100"},
      {120.0, "120.0", "120"},
      {12.34, "12.34", "12.34"},
      {-2.5, "-2.5", "-2.5"},
      {1e20, "100000000000000000000.0", "1e+20"},  // past the 64-bit range
      {1e21, "1e21", "1e+21"},
      {1e-6, "0.000001", "1e-06"},
      {1.5e-6, "0.0000015", "1.5e-06"},
      {1e-7, "1e-7", "1e-07"},
      {1.5e-7, "1.5e-7", "1.5e-07"},
      {1.2345e30, "1.2345e30", "1.2345e+30"},
      {DBL_MAX, "1.7976931348623157e308", "1.79769e+308"},
      {5e-324, "5e-324", "4.94066e-324"},
      {123456789.0, "123456789.0", "123456789"},
      {1e15, "1000000000000000.0", "1000000000000000"},
      {3.14159265, "3.14159265", "3.14159"},
      {1234567.5, "1234567.5", "1.23457e+06"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plain);
    EXPECT_EQ(DoubleText(c.value), c.plain);
    EXPECT_EQ(DoubleText(c.value, true), c.compatible);
  }
  EXPECT_EQ(DoubleText(std::numeric_limits<double>::infinity(), true), "inf");
  EXPECT_EQ(DoubleText(-std::numeric_limits<double>::infinity(), true), "-inf");
  // Not representable in JSON: the plain writers fall back to null.
  EXPECT_EQ(DoubleText(std::numeric_limits<double>::quiet_NaN()), "null");
  EXPECT_EQ(DoubleText(std::numeric_limits<double>::infinity()), "null");
}

TEST(JsonWriterTest, DoubleTextsReadBackExactly) {
  std::mt19937_64 rng(12345);
  char text[40];
  for (int i = 0; i < 20000; ++i) {
    // Random bit patterns spread over the whole exponent range, and the fixed seed repeats the
    // same sequence on every run.
    UInt64 bits = rng();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    // Infinity, NaN and zero are skipped and the sign is dropped, so the formatter is called here
    // with positive finite values.
    if (!std::isfinite(d) || d == 0) continue;
    if (d < 0) d = -d;
    const UInt32 n = Common::Json::FormatJsonDouble(d, text);
    // The formatter returns a length; the zero that strtod needs is added here. Checking the
    // length first keeps that write inside the 40 bytes.
    ASSERT_LE(n, 24u);
    text[n] = '\0';
    ASSERT_EQ(std::strtod(text, nullptr), d) << text;
  }
}

TEST(JsonWriterTest, GetStringIsStableAndTerminated) {
  JsonTextWriter w;
  EXPECT_TRUE(w.GetString().empty());
  // Reading the text while the array is still open must not change it: the zero byte lies behind
  // the counted characters, and the later bracket follows the 7 directly.
  w.StartArray().Int(7);
  const StringRef first = w.GetString();
  EXPECT_EQ(first.Data()[first.size()], '\0');
  EXPECT_EQ(w.GetString().ToStdString(), "[7");
  w.EndArray();
  EXPECT_EQ(Text(w), "[7]");
}

TEST(JsonWriterTest, UnbalancedEndsStayInsideTheLevelStack) {
  JsonTextWriter w;
  // An end call without an open level still writes its bracket, and the StartArray after it gets
  // no comma.
  w.EndObject().EndArray().StartArray().Int(1).EndArray().EndArray();
  EXPECT_EQ(Text(w), "}][1]]");
}

TEST(JsonWriterTest, DeepNestingAndLongTextGrowTheBuffers) {
  JsonTextWriter w(false, false);
  for (int i = 0; i < 100; ++i) w.StartArray();
  const std::string big(5000, 'x');
  w.String(StringRef(big));
  for (int i = 0; i < 100; ++i) w.EndArray();
  const std::string out = Text(w);
  EXPECT_EQ(out, std::string(100, '[') + "\"" + big + "\"" + std::string(100, ']'));
}

TEST(JsonWriterTest, WrittenTextParsesBackToTheSameValues) {
  const std::string name("n\"a\\m\te\x01", 8);
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    JsonTextWriter w(kind == 0, kind == 2);
    w.StartObject();
    w.Key(StringRef(name)).String("v\nal");
    // 0.1 survives the six digits of the compatible writer, so one exact comparison serves all
    // three kinds.
    w.Key("num").Double(0.1);
    w.Key("neg").Int(-17);
    w.Key("flag").Bool(false);
    w.Key("list").StartArray().StartObject().Key("x").Uint(3).EndObject().Null().EndArray();
    w.EndObject();

    Common::JsonReader reader(w.GetString());
    ASSERT_FALSE(reader.HasParseError()) << reader.GetErrorMessage();
    ASSERT_TRUE(reader.IsRootObject());
    Common::JsonReaderValue v;
    EXPECT_EQ(reader.GetValue(StringRef(name), v), Common::kJsonString);
    EXPECT_EQ(v.GetString().ToStdString(), "v\nal");
    EXPECT_EQ(reader.GetValue("num", v), Common::kJsonNumber);
    EXPECT_EQ(v.number, 0.1);
    EXPECT_EQ(reader.GetValue("neg", v), Common::kJsonNumber);
    EXPECT_EQ(v.number, -17);
    EXPECT_EQ(reader.GetValue("flag", v), Common::kJsonBool);
    EXPECT_FALSE(v.flag);
    ASSERT_EQ(reader.GetValue("list", v), Common::kJsonArray);
    Common::JsonReader list(v);
    EXPECT_EQ(list.GetArraySize(), 2u);
    Common::JsonReaderValue item;
    ASSERT_EQ(list.GetValue(0u, item), Common::kJsonObject);
    Common::JsonReader inner(item);
    EXPECT_EQ(inner.GetValue("x", item), Common::kJsonNumber);
    EXPECT_EQ(item.number, 3);
    EXPECT_EQ(list.GetValue(1u, item), Common::kJsonNull);
  }
}

}  // namespace
}  // namespace zel
