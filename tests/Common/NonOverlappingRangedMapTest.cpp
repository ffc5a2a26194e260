// Ranged maps of CID widths: the first value of a key stays, equal values
// that overlap or touch join, and bad ranges are refused.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "Common/Exception.h"
#include "Common/NonOverlappingRangedMap.h"

namespace zel {
namespace Common {
namespace {

using Ranges = std::vector<std::tuple<UInt32, UInt32, double>>;

// Flattens the map into tuples in iteration order, so a single comparison checks bounds, values,
// order and the number of entries at once.
Ranges Contents(const NonOverlappingRangedMap<double>& map) {
  Ranges out;
  for (const auto& [start, entry] : map) out.emplace_back(start, entry.end, entry.value);
  return out;
}

// Each case replays its inserts into an empty map. In the bridging case, 15 to 35 with value 1 can
// add only the free part, 20 to 30; that piece touches 10 to 20 and 30 to 40, which hold the same
// value, so all three become 10 to 40.
TEST(NonOverlappingRangedMapTest, InsertionOrderDecides) {
  struct Case {
    const char* name;
    Ranges inserts;  // [start, end) and value, in order
    Ranges expected;
  } cases[] = {
      {"single CIDs with one width join", {{10, 11, 500}, {11, 12, 500}, {12, 13, 600}},
       {{10, 12, 500}, {12, 13, 600}}},
      {"the first definition wins", {{5, 21, 700}, {10, 11, 300}}, {{5, 21, 700}}},
      {"an empty range inserts nothing", {{1, 1, 500}}, {}},
      {"a later range fills the gaps around earlier ones", {{10, 20, 1}, {30, 40, 1}, {0, 50, 2}},
       {{0, 10, 2}, {10, 20, 1}, {20, 30, 2}, {30, 40, 1}, {40, 50, 2}}},
      {"equal values bridge a gap", {{10, 20, 1}, {30, 40, 1}, {15, 35, 1}}, {{10, 40, 1}}},
      {"touching ranges with other values stay apart", {{10, 20, 1}, {20, 30, 2}, {0, 10, 3}},
       {{0, 10, 3}, {10, 20, 1}, {20, 30, 2}}},
      {"the same range twice", {{3, 9, 4}, {3, 9, 4}}, {{3, 9, 4}}},
      {"keys up to the top of the range", {{0xFFFFFFF0u, 0xFFFFFFFFu, 7}}, {{0xFFFFFFF0u, 0xFFFFFFFFu, 7}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NonOverlappingRangedMap<double> map;
    for (const auto& [s, e, v] : c.inserts) map.Insert(KeyRange(s, e), v);
    EXPECT_EQ(Contents(map), c.expected);
  }
}

TEST(NonOverlappingRangedMapTest, FindsTheRangeOfAKey) {
  NonOverlappingRangedMap<double> map;
  map.Insert(KeyRange(10, 12), 500);
  map.Insert(KeyRange(12, 13), 600);
  struct Case {
    UInt32 key;
    const double* expected;
  };
  // Named variables are needed because a case stores the address of its expected value; a null
  // pointer stands for a key that no range covers.
  const double w500 = 500, w600 = 600;
  // The end is exclusive: 12 ends the first range and starts the second, so it yields 600, while
  // 13 is already outside.
  for (const Case& c : {Case{9, nullptr}, Case{10, &w500}, Case{11, &w500}, Case{12, &w600}, Case{13, nullptr}}) {
    SCOPED_TRACE(c.key);
    const double* found = map.Find(c.key);
    if (!c.expected) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(*found, *c.expected);
    }
  }
}

// The check sits in KeyRange itself, so no map is needed here. Equal bounds pass it, as the empty
// range 1 to 1 in InsertionOrderDecides shows.
TEST(NonOverlappingRangedMapTest, EndBelowStartIsRefused) {
  try {
    KeyRange(5, 4);
    // Reached only when the constructor returns normally; without it a missing exception would let
    // the test pass.
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.GetMessage(), "Range start must be less than or equal to end");
    EXPECT_STREQ(e.GetCondition(), "start <= end");
    EXPECT_STREQ(e.GetFunction(), "KeyRange");
  }
}

}  // namespace
}  // namespace Common
}  // namespace zel
