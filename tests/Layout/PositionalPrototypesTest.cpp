// Which positional prototypes a grid position has, and which prototype
// supplies a property.
#include "Layout/FlowDocument/impl/PositionalPrototypes.h"

#include <initializer_list>

#include <gtest/gtest.h>

namespace zel {
namespace Layout {
namespace {

UInt32 Bits(std::initializer_list<UInt32> list) {
  UInt32 b = 0;
  for (UInt32 i : list) b |= 1u << i;
  return b;
}

TEST(PositionalPrototypes, Positions) {
  static const struct {
    UInt32 c, r, cols, rows;
    UInt32 enabled;
    UInt32 expected;
  } kCases[] = {
      {0, 0, 1, 1, 0, Bits({0, 1, 2, 3, 4, 6})},
      {0, 0, 1, 1, 0x1FFF, Bits({0, 1, 2, 3, 4, 6})},
      {0, 0, 1, 1, Bits({9, 11}), Bits({0, 1, 2, 3, 4, 6, 9, 11})},
      {1, 1, 3, 3, 0, Bits({12})},
      {1, 0, 3, 3, Bits({8}), Bits({4, 8})},
      {1, 0, 3, 3, 0, Bits({4})},
      {0, 1, 3, 3, Bits({9}), Bits({6, 9})},
      {1, 1, 3, 3, Bits({4, 10, 11}), Bits({11, 12})},
      {1, 2, 3, 3, Bits({4, 10, 11}), Bits({5, 10})},
      {1, 0, 3, 3, Bits({10, 11}), Bits({4, 11})},
      {1, 1, 3, 3, Bits({10, 11}), Bits({10, 12})},
      {2, 1, 3, 3, Bits({6, 7, 8, 9}), Bits({7})},  // the last column is enabled: no band
      {1, 1, 3, 3, Bits({6, 8, 9}), Bits({9, 12})},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(PositionsOf(c.c, c.r, c.cols, c.rows, c.enabled), c.expected) << c.c << "," << c.r << " " << std::hex << c.enabled;
}

TEST(PositionalPrototypes, SourceOfAProperty) {
  static const struct {
    UInt32 positions;
    bool own;
    UInt32 have;
    Int32 expected;
  } kCases[] = {
      {Bits({4, 8}), true, Bits({4}), -1},
      {Bits({4, 8}), false, Bits({8}), 8},
      {Bits({4, 8}), false, Bits({4, 8}), 4},
      {Bits({4, 8}), false, 0, 4},
      {Bits({12}), false, Bits({0, 1}), 12},
  };
  for (const auto& c : kCases) EXPECT_EQ(ChoosePrototypeSource(c.positions, c.own, c.have), c.expected);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
