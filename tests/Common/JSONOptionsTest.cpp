/*
 * Exercises an options object that is written first and read afterwards. Put and Start/End calls
 * chain to build the content, and the first read fixes it, so later puts stay invisible. Lookups
 * return an OptionValue that carries its kind, and OptionSupport turns it into a typed value or
 * throws. Groups and arrays are reached through GetSubOptions, whose result can be read but not
 * written.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Common/Exception.h"
#include "Common/Options/JSONOptionsBase.h"
#include "Common/Options/OptionSupport.h"
#include "Common/Rect.h"

namespace zel {
namespace {

using Common::JSONOptionsBase;
using Common::OptionSupport;
using Common::OptionValue;

// Compares the three texts an exception carries. The condition is the checked expression as text,
// so renaming a variable in such a check changes what is expected here. Exceptions of other types
// are not caught and reach the test framework.
template <typename F>
void ExpectThrowText(F&& f, const char* message, const char* condition, const char* function) {
  try {
    f();
    ADD_FAILURE() << "no exception";
  } catch (const Common::Exception& e) {
    EXPECT_STREQ(e.GetMessage(), message);
    EXPECT_STREQ(e.GetCondition(), condition);
    EXPECT_STREQ(e.GetFunction(), function);
  }
}

TEST(JSONOptionsTest, ValuesReadBackByKind) {
  JSONOptionsBase o;
  o.PutBool("Force", true).PutString("StateToRefresh", "On").PutNumber("Scale", 0.75);
  // Closing the group returns to the outer level, where the whole group counts as one key, the
  // fourth.
  o.StartSubOptions("Group").PutBool("Inner", false).EndSubOptions();

  const OptionValue flag = o.GetValue("Force");
  EXPECT_EQ(flag.m_val_type, Common::kJsonBool);
  EXPECT_EQ(flag.key.ToStdString(), "Force");
  EXPECT_TRUE(OptionSupport::GetBool(flag));
  EXPECT_EQ(OptionSupport::GetString(o.GetValue("StateToRefresh")), "On");
  const OptionValue scale = o.GetValue("Scale");
  EXPECT_EQ(scale.m_val_type, Common::kJsonNumber);
  EXPECT_EQ(scale.value.number, 0.75);

  const OptionValue group = o.GetValue("Group");
  // The kind must be right before GetSubOptions is called, so a mismatch ends the test here.
  ASSERT_EQ(group.m_val_type, Common::kJsonObject);
  auto sub = o.GetSubOptions(group);
  EXPECT_FALSE(OptionSupport::GetBool(sub->GetValue("Inner")));
  EXPECT_EQ(sub->GetCount(), 1u);

  const std::vector<StringRef> keys = o.GetKeys();
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[0].ToStdString(), "Force");
  EXPECT_EQ(keys[3].ToStdString(), "Group");
}

TEST(JSONOptionsTest, MissingKeysAndWrongKinds) {
  JSONOptionsBase o;
  o.PutNumber("n", 1);
  const OptionValue missing = o.GetValue("absent");
  // An absent key is no error by itself; it reads as null, and the typed conversion is what
  // throws.
  EXPECT_EQ(missing.m_val_type, Common::kJsonNull);
  ExpectThrowText([&] { OptionSupport::GetBool(missing); }, "value must be a bool", "m_val_type == kJsonBool",
                  "GetBool");
  ExpectThrowText([&] { OptionSupport::GetString(o.GetValue("n")); }, "value must be a string",
                  "m_val_type == kJsonString", "GetString");
}

TEST(JSONOptionsTest, PutsAfterTheFirstReadAreNotSeen) {
  JSONOptionsBase o;
  o.PutBool("a", true);
  EXPECT_EQ(o.GetValue("a").m_val_type, Common::kJsonBool);
  o.PutString("late", "x");
  EXPECT_EQ(o.GetValue("late").m_val_type, Common::kJsonNull);
}

TEST(JSONOptionsTest, CountAsTheFirstRead) {
  JSONOptionsBase o;
  o.PutNumber("a", 1).PutNumber("b", 2).PutBool("c", false);
  // No lookup comes before this, so GetCount must itself turn the written text into readable
  // content.
  EXPECT_EQ(o.GetCount(), 3u);
  JSONOptionsBase empty;
  EXPECT_EQ(empty.GetCount(), 0u);
  EXPECT_TRUE(empty.GetKeys().empty());
}

TEST(JSONOptionsTest, RectangleAsArrayOptions) {
  JSONOptionsBase o;
  o.PutRect("Box", Common::Rect(1, 2, 30.5, 40));
  const OptionValue box = o.GetValue("Box");
  ASSERT_EQ(box.m_val_type, Common::kJsonArray);
  auto sub = o.GetSubOptions(box);
  EXPECT_EQ(sub->GetCount(), 4u);
  EXPECT_TRUE(sub->GetKeys().empty());
  const OptionValue third = sub->GetValueAt(2);
  // An element has no name, so its key is the index in decimal.
  EXPECT_EQ(third.key.ToStdString(), "2");
  EXPECT_EQ(third.m_val_type, Common::kJsonNumber);
  EXPECT_EQ(third.value.number, 30.5);
  // Valid indexes are 0 to 3; one past the end reads as null, like a missing key.
  EXPECT_EQ(sub->GetValueAt(4).m_val_type, Common::kJsonNull);

  struct Case {
    const char* key;
    Int32 kind;
    double number;
  } cases[] = {
      {"1", Common::kJsonNumber, 2},  {"0", Common::kJsonNumber, 1}, {"01", Common::kJsonNull, 0},
      {"+1", Common::kJsonNull, 0},   {"-1", Common::kJsonNull, 0},  {"", Common::kJsonNull, 0},
      {"1x", Common::kJsonNull, 0},   {"4294967296", Common::kJsonNull, 0},
      {"4294967295", Common::kJsonNull, 0},
  };
  // A text key selects an element only as a plain decimal index: "1" gives the second number, 2,
  // while signs, leading zeros, trailing characters and empty text find nothing. 4294967296 is 2
  // to the 32nd and would wrap to element 0 in 32-bit arithmetic, so overflow has to be detected.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    OptionValue v;
    sub->LookupValue(c.key, v);
    EXPECT_EQ(v.m_val_type, c.kind);
    if (c.kind == Common::kJsonNumber) {
      EXPECT_EQ(v.value.number, c.number);
    }
  }
}

TEST(JSONOptionsTest, LookupAtOnAnObjectUsesTheKey) {
  JSONOptionsBase o;
  o.PutString("7", "seven").PutString("x", "ex");
  OptionValue v;
  // Position 0 holds "seven", yet the result is "ex": on an object the key decides and the index
  // is ignored.
  o.LookupValueAt(0, "x", v);
  EXPECT_EQ(OptionSupport::GetString(v), "ex");
  // With just an index, an object is searched for its decimal text, so 7 finds the key "7" though
  // there are two members.
  EXPECT_EQ(OptionSupport::GetString(o.GetValueAt(7)), "seven");
}

TEST(JSONOptionsTest, LongKeysAndKeysFromTheObjectItself) {
  const std::string key(200, 'k');
  JSONOptionsBase o;
  o.PutBool(StringRef(key), true);
  const OptionValue v = o.GetValue(StringRef(key));
  EXPECT_EQ(v.key.ToStdString(), key);
  EXPECT_TRUE(OptionSupport::GetBool(v));
  // Asking again with the key view that the object handed out.
  const OptionValue again = o.GetValue(v.key);
  // The argument was a view obtained from the object, so a lookup must not overwrite that text
  // before it has finished reading it.
  EXPECT_EQ(again.key.ToStdString(), key);
  EXPECT_EQ(again.m_val_type, Common::kJsonBool);
}

TEST(JSONOptionsTest, UnbalancedGroupsFindNothing) {
  JSONOptionsBase o;
  o.PutBool("a", true).StartSubArray("open");
  // The array is still open at the first read, so the text as a whole is incomplete and even the
  // finished member "a" is lost.
  EXPECT_EQ(o.GetValue("a").m_val_type, Common::kJsonNull);
  EXPECT_EQ(o.GetCount(), 0u);
}

TEST(JSONOptionsTest, SubOptionsAreReadOnly) {
  JSONOptionsBase o;
  o.StartSubArray("list").EndSubArray();
  // An empty array still yields an object to call.
  auto sub = o.GetSubOptions(o.GetValue("list"));
  const struct {
    const char* function;
    std::function<void()> call;
  } cases[] = {
      {"PutNumber", [&] { sub->PutNumber("a", 1); }},
      {"PutString", [&] { sub->PutString("a", "b"); }},
      {"PutBool", [&] { sub->PutBool("a", true); }},
      {"PutRect", [&] { sub->PutRect("a", Common::Rect()); }},
      {"StartSubOptions", [&] { sub->StartSubOptions("a"); }},
      {"StartSubArray", [&] { sub->StartSubArray("a"); }},
      {"EndSubOptions", [&] { sub->EndSubOptions(); }},
      {"EndSubArray", [&] { sub->EndSubArray(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.function);
    // The expected function name is that of the method called, so the check has to sit in each of
    // these methods and not in a shared helper.
    ExpectThrowText(c.call, "Read-only JSONOptionBase Object!", "m_writer", c.function);
  }
  EXPECT_EQ(sub->AsOptionsBase(), sub.get());
}

}  // namespace
}  // namespace zel
