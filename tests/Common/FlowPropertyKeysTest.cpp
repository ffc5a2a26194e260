#include <gtest/gtest.h>

#include <cstring>

#include "Common/FlowPropertyKeys.h"

namespace zel {
namespace {

using Layout::PropertyKeyName;

TEST(FlowPropertyKeysTest, Names) {
  struct Case {
    UInt32 id;
    const char* name;
  } cases[] = {
      {0, "INVALID"},
      {1, "Type"},
      {3, "Style"},
      {11, "Left"},
      {12, "Up"},
      {122, "Id"},
      {156, "Row"},
      {164, "AdvancedParagraphBreakingEnabled"},
      {180, "FooterEvenPage"},
      {182, "NotePosition"},
      {199, "PreAndPostSerialized"},
      {65536 + 11, "Left"},
      {2, ""},
      {181, ""},
      {200, ""},
      {65535, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(PropertyKeyName(c.id).ToStdString(), c.name);
  }
}

TEST(FlowPropertyKeysTest, LengthsAreExactAndTheLongestIs32) {
  UInt32 longest = 0;
  for (UInt32 id = 0; id < 200; ++id) {
    const StringRef name = PropertyKeyName(id);
    EXPECT_EQ(name.size(), name.empty() ? 0u : std::strlen(name.Data())) << id;
    if (name.size() > longest) longest = name.size();
  }
  EXPECT_EQ(longest, 32u);
}

}  // namespace
}  // namespace zel
