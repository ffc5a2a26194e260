/*
 * Tests a reader that parses a text into a root value and answers questions about it by name or
 * index. Nested containers come out as a JsonReaderValue, from which a second reader is built as a
 * view. Typed getters report success by their return value and leave the output alone on failure.
 * A failed parse leaves no usable root but records an offset and a message, which stay behind even
 * after a later successful parse.
 */
#include "Common/JsonReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zel::Common {
namespace {

// Copies the views into strings so that a whole list can be compared at once, in order and with
// duplicates.
std::vector<std::string> Names(const FlexVector<StringRef, 0>& names) {
  std::vector<std::string> out;
  for (const StringRef& n : names) out.push_back(n.ToStdString());
  return out;
}

TEST(JsonReader, AnswersQuestionsAboutTheRootAndNestedViews) {
  JsonReader reader(R"({"a":1,"b":[true,"x"]})");
  EXPECT_FALSE(reader.HasParseError());
  EXPECT_EQ(reader.GetErrorMessage(), nullptr);
  EXPECT_TRUE(reader.IsRootObject());
  EXPECT_FALSE(reader.IsRootArray());
  // Despite its name this counts the members of an object too, here "a" and "b".
  EXPECT_EQ(reader.GetArraySize(), 2u);
  EXPECT_EQ(Names(reader.GetKeys()), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(reader.HasMember("a"));
  EXPECT_FALSE(reader.HasMember("c"));
  EXPECT_FALSE(reader.HasMember("A"));

  JsonReaderValue value;
  ASSERT_EQ(reader.GetValue("a", value), kJsonNumber);
  EXPECT_EQ(value.number, 1.0);
  EXPECT_EQ(reader.GetValue("missing", value), kJsonNull);
  // The u suffix picks the index overload; a plain 0 is also a null pointer constant.
  EXPECT_EQ(reader.GetValue(0u, value), kJsonNull);  // the root is no array
  ASSERT_EQ(reader.GetValue("b", value), kJsonArray);

  JsonReader view(value);
  EXPECT_TRUE(view.IsRootArray());
  EXPECT_EQ(view.GetArraySize(), 2u);
  JsonReaderValue item;
  ASSERT_EQ(view.GetValue(0u, item), kJsonBool);
  EXPECT_TRUE(item.flag);
  ASSERT_EQ(view.GetValue(1u, item), kJsonString);
  EXPECT_EQ(item.length, 1u);
  EXPECT_EQ(item.GetString(), StringRef("x"));
  // An index past the end gives null instead of failing.
  EXPECT_EQ(view.GetValue(2u, item), kJsonNull);
  EXPECT_EQ(view.GetValue("a", item), kJsonNull);  // the view is no object
  EXPECT_TRUE(view.GetKeys().empty());
}

TEST(JsonReader, ViewOfAScalarHasANullRoot) {
  JsonReader reader(R"({"s":"text","n":null})");
  JsonReaderValue value;
  ASSERT_EQ(reader.GetValue("s", value), kJsonString);
  JsonReader view(value);
  EXPECT_FALSE(view.IsRootObject());
  EXPECT_FALSE(view.IsRootArray());
  // A view needs an array or object; built on the string "text" it has no size, and the text has
  // to be read from the value itself.
  EXPECT_EQ(view.GetArraySize(), 0u);
  // An explicit null gives the same kind as an absent name, so this result alone can't tell the
  // two apart.
  EXPECT_EQ(reader.GetValue("n", value), kJsonNull);
}

TEST(JsonReader, TypedGettersSucceedOnlyForTheirKind) {
  // The spelling of a number decides which getters accept it. 1 is an integer and no double, while
  // 1.0 and 1e0 are doubles and no integers. 3000000000 is above the Int32 maximum of 2147483647
  // and is left to GetInt64. 18446744073709551615 fits no typed getter, though GetValue still
  // reports it, and 98446744073709551615 exceeds even UInt64 and so becomes a double.
  struct Case {
    const char* text;
    bool int_ok;
    Int32 int_value;
    bool int64_ok;
    Int64 int64_value;
    bool double_ok;
    double number;  // what GetValue reports
  } cases[] = {
      {R"({"v":1})", true, 1, true, 1, false, 1.0},
      {R"({"v":-2147483648})", true, -2147483647 - 1, true, -2147483648LL, false, -2147483648.0},
      {R"({"v":1.0})", false, 0, false, 0, true, 1.0},
      {R"({"v":1e0})", false, 0, false, 0, true, 1.0},
      {R"({"v":3000000000})", false, 0, true, 3000000000LL, false, 3000000000.0},
      {R"({"v":-9223372036854775808})", false, 0, true, INT64_MIN, false, -9223372036854775808.0},
      {R"({"v":18446744073709551615})", false, 0, false, 0, false, 18446744073709551615.0},
      {R"({"v":98446744073709551615})", false, 0, false, 0, true, 98446744073709551615.0},
      {R"({"v":"1"})", false, 0, false, 0, false, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    JsonReader reader(c.text);
    ASSERT_TRUE(reader.IsRootObject());
    // 77 appears in no row, so finding it afterwards proves that a failed getter wrote nothing.
    Int32 i = 77;
    EXPECT_EQ(reader.GetInt("v", i), c.int_ok);
    EXPECT_EQ(i, c.int_ok ? c.int_value : 77);
    Int64 l = 77;
    EXPECT_EQ(reader.GetInt64("v", l), c.int64_ok);
    EXPECT_EQ(l, c.int64_ok ? c.int64_value : 77);
    double d = 77;
    EXPECT_EQ(reader.GetDouble("v", d), c.double_ok);
    EXPECT_EQ(d, c.double_ok ? c.number : 77.0);
    JsonReaderValue value;
    // The row with the text "1" gives another kind and has no number to compare.
    if (reader.GetValue("v", value) == kJsonNumber) {
      EXPECT_EQ(value.number, c.number);
    }
  }

  JsonReader reader(R"({"t":true,"f":false,"s":"abc","n":null})");
  bool flag = false;
  EXPECT_TRUE(reader.GetBool("t", flag));
  EXPECT_TRUE(flag);
  EXPECT_TRUE(reader.GetBool("f", flag));
  EXPECT_FALSE(flag);
  // Set to true first, so that a failing getter which stored false would be noticed.
  flag = true;
  EXPECT_FALSE(reader.GetBool("n", flag));
  EXPECT_FALSE(reader.GetBool("s", flag));
  EXPECT_TRUE(flag);
  StringRef text;
  EXPECT_TRUE(reader.GetString("s", text));
  EXPECT_EQ(text, StringRef("abc"));
  EXPECT_FALSE(reader.GetString("t", text));
  EXPECT_FALSE(reader.GetString("zz", text));
  EXPECT_EQ(text, StringRef("abc"));
}

TEST(JsonReader, DuplicateNamesResolveToTheFirst) {
  JsonReader reader(R"({"k":1,"k":2})");
  JsonReaderValue value;
  ASSERT_EQ(reader.GetValue("k", value), kJsonNumber);
  // Lookup stops at the first match, while the key list below still shows both entries.
  EXPECT_EQ(value.number, 1.0);
  Int32 i = 0;
  EXPECT_TRUE(reader.GetInt("k", i));
  EXPECT_EQ(i, 1);
  EXPECT_EQ(Names(reader.GetKeys()), (std::vector<std::string>{"k", "k"}));
}

TEST(JsonReader, ZeroBytesInNamesAndStrings) {
  JsonReader reader(R"({"a\u0000b":"x\u0000y","z":1})");
  ASSERT_TRUE(reader.IsRootObject());
  const auto keys = reader.GetKeys();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].size(), 1u);  // cut at the zero byte
  const auto full = reader.GetMemberNames();
  ASSERT_EQ(full.size(), 2u);
  // The length is given because a length taken from the zero-terminated text would be 1 instead of
  // 3.
  EXPECT_EQ(full[0], StringRef("a\0b", 3));
  JsonReaderValue value;
  ASSERT_EQ(reader.GetValue(full[0], value), kJsonString);
  EXPECT_EQ(value.GetString(), StringRef("x\0y", 3));
  // The shortened key "a" is not the name of the member, since names are compared over their full
  // length. Names meant for another lookup must come from GetMemberNames.
  EXPECT_EQ(reader.GetValue(keys[0], value), kJsonNull);
}

TEST(JsonReader, AZeroByteInTheTextEndsIt) {
  const char text[] = "[1]\0 garbage";
  // Subtracting 1 drops the literal's own terminator, leaving 12 bytes with the inner zero at
  // index 3.
  JsonReader reader(StringRef(text, sizeof text - 1));
  EXPECT_FALSE(reader.HasParseError());
  EXPECT_TRUE(reader.IsRootArray());
  // A view that is not zero-terminated is read only up to its end.
  JsonReader cut(StringRef("[1,2]trailing", 5));
  EXPECT_TRUE(cut.IsRootArray());
  // The length 5 ends the text right after the bracket, so "trailing" is never parsed.
  EXPECT_EQ(cut.GetArraySize(), 2u);
}

TEST(JsonReader, RecordsOffsetAndMessageOfParseErrors) {
  struct Case {
    const char* text;
    UInt32 offset;
    const char* message;
  } cases[] = {
      {R"({"a":})", 5, "Invalid value."},
      {"[1] 2", 4, "The document root must not follow by other values."},
      {"{1:2}", 1, "Missing a name for object member."},
      {R"({"a" 1})", 5, "Missing a colon after a name of object member."},
      {R"({"a":1 "b":2})", 7, "Missing a comma or '}' after an object member."},
      {"[1 2]", 3, "Missing a comma or ']' after an array element."},
      {R"(["\u12G4"])", 2, "Incorrect hex digit after \\u escape in string."},
      {R"(["\uD800x"])", 2, "The surrogate pair in string is invalid."},
      {R"(["\q"])", 2, "Invalid escape character in string."},
      {R"(["abc)", 5, "Missing a closing quotation mark in string."},
      {"[1e400]", 1, "Number too big to be stored in double."},
      {"[1.]", 3, "Miss fraction part in number."},
      {"[1e]", 3, "Miss exponent in number."},
      {"[1,]", 3, "Invalid value."},
      {"[nul]", 4, "Invalid value."},
      {"[NaN]", 1, "Invalid value."},
      {"   ", 3, "The document is empty."},
      {"[1]//", 3, "The document root must not follow by other values."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    JsonReader reader(c.text);
    EXPECT_TRUE(reader.HasParseError());
    EXPECT_EQ(reader.GetErrorOffset(), c.offset);
    ASSERT_NE(reader.GetErrorMessage(), nullptr);
    EXPECT_STREQ(reader.GetErrorMessage(), c.message);
    // Elements read before the failure are dropped as well: "[1 2]" leaves no array with one
    // element.
    EXPECT_FALSE(reader.IsRootObject());
    EXPECT_FALSE(reader.IsRootArray());
    EXPECT_EQ(reader.GetArraySize(), 0u);
  }
}

TEST(JsonReader, FailureAtOffsetZeroReadsAsNoError) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {{"", "The document is empty."}, {"hello", "Invalid value."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    JsonReader reader(c.text);
    // An offset of 0 can't be told from no error, so HasParseError stays false although the parse
    // failed. Callers that need to know must look at the message or at the kind of the root.
    EXPECT_FALSE(reader.HasParseError());
    EXPECT_EQ(reader.GetErrorOffset(), 0u);
    EXPECT_STREQ(reader.GetErrorMessage(), c.message);
    EXPECT_FALSE(reader.IsRootObject());
    EXPECT_FALSE(reader.IsRootArray());
  }
  JsonReader empty;
  // A reader that was never given a text has no root and no error.
  EXPECT_FALSE(empty.IsRootObject());
  EXPECT_FALSE(empty.HasParseError());
}

TEST(JsonReader, ReparseReplacesTheRoot) {
  JsonReader reader(R"({"a":1})");
  reader.Parse("[1,2,3]");
  EXPECT_TRUE(reader.IsRootArray());
  EXPECT_EQ(reader.GetArraySize(), 3u);
  reader.Parse("[1,");
  EXPECT_TRUE(reader.HasParseError());
  // The failed parse also takes away the array of three from before, so nothing stale can be read.
  EXPECT_FALSE(reader.IsRootArray());
  // A later success leaves the recorded failure as it was.
  reader.Parse("{}");
  EXPECT_TRUE(reader.IsRootObject());
  // 3 is the end of "[1,", where another value was due. The offset therefore says nothing about
  // the latest parse once an earlier one has failed.
  EXPECT_EQ(reader.GetErrorOffset(), 3u);
}

TEST(JsonReader, TextsAroundTheInlineSizeParseAlike) {
  for (size_t total : {254u, 255u, 256u, 257u, 5000u}) {
    SCOPED_TRACE(total);
    std::string text = "[\"";
    // Brackets and quotes take four characters, so a total of 256 holds 252 times x. The sizes
    // step across 256 one by one to catch a terminator that no longer fits.
    text += std::string(total - 4, 'x');
    text += "\"]";
    ASSERT_EQ(text.size(), total);
    JsonReader reader(text);
    JsonReaderValue value;
    ASSERT_EQ(reader.GetValue(0u, value), kJsonString);
    EXPECT_EQ(value.length, total - 4);
  }
}

TEST(JsonReader, NestingPastTheLimitFailsCleanly) {
  auto nested = [](UInt32 depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  // The limit itself is still allowed; nested(3) would give "[[[]]]".
  JsonReader deepest(nested(JsonReader::kMaxNestingDepth));
  EXPECT_FALSE(deepest.HasParseError());
  EXPECT_TRUE(deepest.IsRootArray());

  JsonReader too_deep(nested(JsonReader::kMaxNestingDepth + 1));
  EXPECT_TRUE(too_deep.HasParseError());
  // The bracket that goes too far sits at index kMaxNestingDepth, and the offset is the position
  // just after it.
  EXPECT_EQ(too_deep.GetErrorOffset(), JsonReader::kMaxNestingDepth + 1);
  EXPECT_STREQ(too_deep.GetErrorMessage(), "The document is nested too deeply.");
  EXPECT_FALSE(too_deep.IsRootArray());

  // Far deeper input, objects and arrays mixed, must not exhaust the stack.
  std::string hostile;
  // Even steps open an object with a member, odd ones an array, giving 200000 levels that are
  // never closed.
  for (int i = 0; i < 200000; ++i) hostile += (i % 2) ? "[" : "{\"k\":";
  JsonReader reader(hostile);
  EXPECT_TRUE(reader.HasParseError());
  // The message shows that the depth check ended the parse, not the missing closing brackets.
  EXPECT_STREQ(reader.GetErrorMessage(), "The document is nested too deeply.");
}

}  // namespace
}  // namespace zel::Common
