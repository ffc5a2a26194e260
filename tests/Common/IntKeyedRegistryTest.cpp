#include "Common/IntKeyedRegistry.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

TEST(IntKeyedRegistry, MarkOrInsert) {
  Common::IntKeyedRegistry log;
  EXPECT_FALSE(log.IsMarked(11));
  log.MarkOrInsert(11);
  log.MarkOrInsert(11);
  ASSERT_EQ(log.Size(), 1u);
  EXPECT_TRUE(log.IsMarked(11));
  EXPECT_TRUE(log.Find(11)->first.empty());
  EXPECT_TRUE(log.Find(11)->second.empty());

  // An entry made by other code keeps its sets; marking only sets the flag.
  log.MarkOrInsert(21021);
  log.Find(21021)->first.insert(7);
  log.Find(21021)->seen = false;
  log.MarkOrInsert(21021);
  EXPECT_TRUE(log.IsMarked(21021));
  EXPECT_EQ(log.Find(21021)->first.size(), 1u);

  // Codes are signed and kept in order.
  for (Int32 code : {1129, -5, 123, 1123}) log.MarkOrInsert(code);
  Int32 previous = INT32_MIN;
  for (const auto& [code, entry] : log.Entries()) {
    EXPECT_LT(previous, code);
    EXPECT_TRUE(entry.seen);
    previous = code;
  }
  EXPECT_EQ(log.Size(), 6u);
  EXPECT_EQ(log.Find(12), nullptr);
}

}  // namespace
}  // namespace zel
