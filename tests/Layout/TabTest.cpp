/*
 * Checks one tab stop as a value and the lookup over an array of them. Property ids and typed
 * values go in through SetProperty and are read back through the getters, while Serialize is
 * judged by the exact event strings a recording sink collects. The remaining tests cover ownership
 * of the fill text, equality, and finding the next stop after a pen position.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Layout/FlowDocument/Tab.h"
#include "StyleRecorders.h"

namespace zel::Layout {
namespace {

using Calls = std::vector<std::string>;

Tab At(Int32 position, Int32 alignment = Tab::TabDirectionLeft) {
  Tab t;
  t.SetPosition(position).SetAlignment(alignment);
  return t;
}

TEST(TabTest, SerializeEventByEvent) {
  struct Case {
    const char* name;
    Tab tab;
    UInt32 flags;
    Calls expected;
  };
  Tab leader = At(720, Tab::TabDirectionDecimal);
  leader.SetFillString(StringRef(".")).SetListIndentTab(true);
  // With flags 0 a default tab writes its position alone, even at 0; flag 1 adds the other three
  // fields at their default values. Event order matters, since whole vectors are compared.
  const Case cases[] = {
      {"default", Tab(), 0, {"Int32 Position=0"}},
      {"default, write all", Tab(), 1, {"Text FillString=\"\"", "Int32 Position=0", "Int32 Alignment=1", "Bool IsListIndentTab=false"}},
      {"leader", leader, 0, {"Text FillString=\".\"", "Int32 Position=720", "Int32 Alignment=4", "Bool IsListIndentTab=true"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::RecordingTree t;
    c.tab.Serialize(t.tree, c.flags);
    EXPECT_EQ(t.Events(), c.expected);
  }
}

TEST(TabTest, SetPropertyConvertsAndRejects) {
  const double decimal = 4.9, negative = -10.5;
  const UInt8 yes = 1;
  Tab t;
  // Numbers are truncated toward zero: 4.9 becomes 4, the decimal alignment, and -10.5 becomes
  // -10, not -11.
  EXPECT_TRUE(t.SetProperty(110, PropertyValue::Number(decimal), 0));
  EXPECT_EQ(t.GetAlignment(), Tab::TabDirectionDecimal);
  EXPECT_TRUE(t.SetProperty(109, PropertyValue::Number(negative), 0));
  EXPECT_EQ(t.GetPosition(), -10);
  EXPECT_TRUE(t.SetProperty(111, PropertyValue::Bool(yes), 0));
  EXPECT_TRUE(t.IsListIndentTab());
  EXPECT_TRUE(t.SetProperty(108, PropertyValue::Text(StringRef("-=")), 0));
  EXPECT_EQ(t.GetFillString(), StringRef("-="));
  // A value of the wrong kind is still accepted and resets the field: the number clears "-=", and
  // the bool below turns -10 into 0. The unknown id 3 returns false.
  EXPECT_TRUE(t.SetProperty(108, PropertyValue::Number(decimal), 0));
  EXPECT_TRUE(t.GetFillString().empty());
  EXPECT_TRUE(t.SetProperty(109, PropertyValue::Bool(yes), 0));
  EXPECT_EQ(t.GetPosition(), 0);
  EXPECT_FALSE(t.SetProperty(3, PropertyValue::Number(decimal), 0));
}

// The fill text arriving through SetProperty lives in a temporary buffer;
// the tab stop and its copies keep their own bytes.
TEST(TabTest, FillTextOutlivesItsSource) {
  Tab t;
  {
    std::string temporary = "......";
    t.SetProperty(108, PropertyValue::Text(StringRef(temporary)), 0);
    // Overwriting the source exposes a tab that kept a pointer to it.
    temporary.assign("XXXXXX");
  }
  Tab copy = t;
  t.SetFillString(StringRef("-"));
  EXPECT_EQ(copy.GetFillString(), StringRef("......"));
  EXPECT_EQ(t.GetFillString(), StringRef("-"));
}

TEST(TabTest, EqualityIgnoresTheExtraFlag) {
  Tab a = At(100), b = At(100);
  a.SetExtraFlag(7);
  EXPECT_TRUE(a.Equals(b));
  b.SetFillString(StringRef("."));
  EXPECT_FALSE(a.Equals(b));
  a.SetFillString(StringRef("."));
  EXPECT_TRUE(a.Equals(b));
  Tab c = a;
  // Copying carries the flag although Equals ignores it.
  EXPECT_EQ(c.GetExtraFlag(), 7);
  EXPECT_FALSE(a.Equals(At(100, Tab::TabDirectionRight)));
}

TEST(TabTest, StopAfterAPosition) {
  const Tab stops[] = {At(720), At(1440), At(2160)};
  // The match is strictly greater: 720 yields 1440, and 2160 yields none.
  struct Case {
    Int32 x;
    Int32 expected;  // -1: none
  } cases[] = {{-5, 720}, {0, 720}, {720, 1440}, {1000, 1440}, {2159, 2160}, {2160, -1}, {9999, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    const Tab* t = TabStopAfter(stops, 3, c.x);
    EXPECT_EQ(t == nullptr ? -1 : t->GetPosition(), c.expected);
  }
  EXPECT_EQ(TabStopAfter(nullptr, 0, 0), nullptr);
}

}  // namespace
}  // namespace zel::Layout
