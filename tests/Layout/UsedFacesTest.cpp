/*
 * Checks that UsedFaces holds a face once until cleared, and that AddressSet grows in time without
 * losing keys.
 */
#include <gtest/gtest.h>

#include "Layout/FlowDocument/impl/UsedFaces.h"

namespace zel {
namespace Layout {
namespace {

TEST(UsedFacesTest, AFaceIsKeptOnceAndStaysAlive) {
  UsedFaces used;
  std::weak_ptr<int> watch;
  {
    auto face = std::make_shared<int>(5);
    watch = face;
    for (int i = 0; i < 10; ++i) used.Use(face);
    used.Use(nullptr);
  }
  // Ten uses of one face count once and the null adds nothing. The local pointer is gone by now,
  // so used alone keeps the face alive.
  EXPECT_EQ(used.Count(), 1u);
  EXPECT_FALSE(watch.expired());
  used.Clear();
  EXPECT_TRUE(watch.expired());
}

TEST(UsedFacesTest, TheSetGrowsBeforeItIsHalfFull) {
  AddressSet set;
  EXPECT_TRUE(set.Insert(0x1000));
  EXPECT_EQ(set.BucketCount(), 16u);
  for (UInt64 k = 1; k < 7; ++k) EXPECT_TRUE(set.Insert(0x1000 + k * 16));  // same first bucket
  EXPECT_EQ(set.Count(), 7u);
  EXPECT_EQ(set.BucketCount(), 16u);
  EXPECT_TRUE(set.Insert(0x9999));  // the 8th key: 7 >= 16 / 2 - 1
  EXPECT_EQ(set.BucketCount(), 32u);
  // Growing must carry over the keys that shared a bucket.
  for (UInt64 k = 0; k < 7; ++k) EXPECT_TRUE(set.Contains(0x1000 + k * 16));
  EXPECT_FALSE(set.Insert(0x1000));
  EXPECT_FALSE(set.Insert(AddressSet::kEmpty));
  EXPECT_FALSE(set.Contains(0x2000));
}

}  // namespace
}  // namespace Layout
}  // namespace zel
