/*
 * Checks a colour value that holds four doubles in itself and changes to a heap array when more
 * are asked for. The tests follow the mode, count, capacity and array address through resizing,
 * copying and assignment; an unchanged address shows that the array was reused. HeapPoint supplies
 * the points in heap mode. The remaining tests cover equality, which has a tolerance but also
 * depends on mode and count, and allocations that fail.
 */
#include "Common/ColorPt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <new>

namespace zel {
namespace {

// A heap-mode point whose count and capacity are both `count` (a copy of a
// heap point gets an array of exactly its count, also for counts below 5).
ColorPt HeapPoint(Int32 count, double first = 0.0) {
  ColorPt p;
  // Eight is above the inline limit of four and forces heap mode; the next call then keeps that
  // mode even for a count such as 2.
  p.SetColorantNum(8);
  p.SetColorantNum(count);
  for (Int32 i = 0; i < count; ++i) p.Set(i, first + i);
  // The explicit copy trims the capacity to the count. Returning p itself could hand over its
  // array of at least eight slots.
  return ColorPt(p);
}

TEST(ColorPtTest, NewPointIsInlineWithItsValues) {
  ColorPt p(0.1, 0.2, 0.3, 0.4);
  EXPECT_FALSE(p.UsesHeap());
  EXPECT_EQ(p.GetHeapCount(), 0);
  // 0.1 * 3 is not exactly 0.3 in binary, which EXPECT_DOUBLE_EQ allows for.
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(p.Get(i), 0.1 * (i + 1));
  p.Set(1, 0.9);
  EXPECT_DOUBLE_EQ(p.Get(1), 0.9);
  p.Set(1, 2, 3, 4);
  EXPECT_DOUBLE_EQ(p.Get(3), 4.0);
}

// A smaller count neither clears nor hides inline slots: after a count of 0 all four values still
// compare equal.
TEST(ColorPtTest, SetColorantNumKeepsInlineUpToFour) {
  for (Int32 n : {0, 1, 3, 4}) {
    SCOPED_TRACE(n);
    ColorPt p(1, 2, 3, 4);
    p.SetColorantNum(n);
    EXPECT_FALSE(p.UsesHeap());
    EXPECT_EQ(p, ColorPt(1, 2, 3, 4));
  }
}

TEST(ColorPtTest, SetColorantNumMovesToHeapAndStaysThere) {
  ColorPt p(1, 2, 3, 4);
  p.SetColorantNum(6);
  ASSERT_TRUE(p.UsesHeap());
  EXPECT_EQ(p.GetHeapCount(), 6);
  EXPECT_EQ(p.GetHeapCapacity(), 6);
  for (Int32 i = 0; i < 6; ++i) p.Set(i, 10.0 + i);
  const double* array = p.Data();

  p.SetColorantNum(2);  // shrinking keeps the array and its values
  EXPECT_TRUE(p.UsesHeap());
  EXPECT_EQ(p.GetHeapCount(), 2);
  EXPECT_EQ(p.GetHeapCapacity(), 6);
  EXPECT_EQ(p.Data(), array);
  EXPECT_DOUBLE_EQ(p.Get(0), 10.0);
  EXPECT_DOUBLE_EQ(p.Get(1), 11.0);

  p.SetColorantNum(6);  // regrowing within capacity reuses the array too
  EXPECT_EQ(p.Data(), array);
  // The value written before the shrink is still there, so slots beyond the count are left
  // untouched.
  EXPECT_DOUBLE_EQ(p.Get(5), 15.0);

  // Nine exceeds the capacity of six, and the new array has exactly nine slots with no reserve for
  // later growth.
  p.SetColorantNum(9);
  EXPECT_EQ(p.GetHeapCount(), 9);
  EXPECT_EQ(p.GetHeapCapacity(), 9);
}

// The copy takes its capacity from the source's count of 2 and not from its six slots, and it owns
// a separate array.
TEST(ColorPtTest, CopyGivesArrayOfExactlyTheCount) {
  ColorPt src = HeapPoint(6, 1.0);
  src.SetColorantNum(2);
  ColorPt copy(src);
  EXPECT_TRUE(copy.UsesHeap());
  EXPECT_EQ(copy.GetHeapCount(), 2);
  EXPECT_EQ(copy.GetHeapCapacity(), 2);
  EXPECT_NE(copy.Data(), src.Data());
  EXPECT_EQ(copy, src);

  ColorPt inline_copy(ColorPt(5, 6, 7, 8));
  EXPECT_FALSE(inline_copy.UsesHeap());
  EXPECT_EQ(inline_copy, ColorPt(5, 6, 7, 8));
}

// A heap target stays in heap mode and needs four slots for an inline source. Capacities 6 and 4
// suffice and keep their array; 3 does not, so an array of four replaces it.
TEST(ColorPtTest, AssignInlineToHeap) {
  struct Case {
    Int32 capacity;
    bool reuses_array;
  };
  for (Case c : {Case{6, true}, Case{4, true}, Case{3, false}}) {
    SCOPED_TRACE(c.capacity);
    ColorPt target = HeapPoint(c.capacity);
    const double* before = target.Data();
    target = ColorPt(0.5, 0.6, 0.7, 0.8);
    EXPECT_TRUE(target.UsesHeap());
    EXPECT_EQ(target.GetHeapCount(), 4);
    EXPECT_EQ(target.GetHeapCapacity(), c.reuses_array ? c.capacity : 4);
    if (c.reuses_array) {
      EXPECT_EQ(target.Data(), before);
    }
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(target.Get(i), 0.5 + 0.1 * i);
  }
}

// The mode does not follow the source here: three values fit inline, and the fourth slot keeps its
// old 9.
TEST(ColorPtTest, AssignHeapToInlineWithSmallCountOverwritesOnlyThoseSlots) {
  ColorPt src = HeapPoint(6, 1.0);
  src.SetColorantNum(3);
  ColorPt target(9, 9, 9, 9);
  target = src;
  EXPECT_FALSE(target.UsesHeap());
  EXPECT_EQ(target, ColorPt(1, 2, 3, 9));
}

// Seven values turn an inline target into a heap one. A heap target with five slots gets a new
// array of seven, while one with ten keeps its array and capacity and only lowers its count.
TEST(ColorPtTest, AssignHeapToHeapOrLargeInline) {
  ColorPt src = HeapPoint(7, 1.0);

  ColorPt inline_target(9, 9, 9, 9);
  inline_target = src;
  EXPECT_EQ(inline_target.GetHeapCount(), 7);
  EXPECT_EQ(inline_target.GetHeapCapacity(), 7);
  EXPECT_EQ(inline_target, src);

  ColorPt small = HeapPoint(5);
  small = src;
  EXPECT_EQ(small.GetHeapCapacity(), 7);
  EXPECT_EQ(small, src);

  ColorPt big = HeapPoint(10);
  const double* before = big.Data();
  big = src;
  EXPECT_EQ(big.Data(), before);
  EXPECT_EQ(big.GetHeapCount(), 7);
  EXPECT_EQ(big.GetHeapCapacity(), 10);
  EXPECT_EQ(big, src);

  big = big;  // self-assignment leaves the point intact
  EXPECT_EQ(big, src);
}

// Slots are equal when they differ by less than 0.005: 0.104 against 0.1 passes, 0.11 does not.
// Comparisons with NaN are false, so the test has to ask whether the difference is small enough,
// not whether it is too large.
TEST(ColorPtTest, EqualityTolerance) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    ColorPt other;
    bool equal;
  };
  const ColorPt base(0.1, 0.2, 0.3, 0);
  const Case cases[] = {
      {ColorPt(0.104, 0.2, 0.3, 0), true},
      {ColorPt(0.096, 0.2, 0.3, 0), true},
      {ColorPt(0.11, 0.2, 0.3, 0), false},
      {ColorPt(0.1, 0.2, 0.3, 0.5), false},  // the fourth slot counts too
      {ColorPt(0.1, 0.2, nan, 0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.other.Get(0));
    EXPECT_EQ(base == c.other, c.equal);
    // The reversed order guards the symmetry of the comparison.
    EXPECT_EQ(c.other == base, c.equal);
  }
  // A difference of exactly the tolerance is not equal.
  EXPECT_FALSE(ColorPt(0, 0, 0, 0) == ColorPt(0.005, 0, 0, 0));
}

// An inline and a heap point differ even with the same four values, and so do different counts.
// Capacity plays no part: once six is cut to five values it equals five, although its array is
// longer.
TEST(ColorPtTest, EqualityAcrossModesAndCounts) {
  ColorPt heap = HeapPoint(5, 1.0);
  heap.SetColorantNum(4);
  EXPECT_NE(ColorPt(1, 2, 3, 4), heap);
  EXPECT_NE(heap, ColorPt(1, 2, 3, 4));

  ColorPt five = HeapPoint(5, 1.0);
  ColorPt six = HeapPoint(6, 1.0);
  EXPECT_NE(five, six);
  six.SetColorantNum(5);
  EXPECT_EQ(five, six);
  six.Set(4, 5.01);
  EXPECT_NE(five, six);
}

// A failed resize must change nothing, in heap mode or inline. That requires getting the new array
// before the count is updated or the old array released.
TEST(ColorPtTest, FailedAllocationLeavesPointUsable) {
  ColorPt p = HeapPoint(6, 1.0);
  EXPECT_THROW(p.SetColorantNum(std::numeric_limits<Int32>::max()), std::bad_alloc);
  EXPECT_EQ(p.GetHeapCount(), 6);
  EXPECT_DOUBLE_EQ(p.Get(5), 6.0);

  ColorPt q(1, 2, 3, 4);
  EXPECT_THROW(q.SetColorantNum(std::numeric_limits<Int32>::max()), std::bad_alloc);
  EXPECT_FALSE(q.UsesHeap());
  EXPECT_EQ(q, ColorPt(1, 2, 3, 4));
}

}  // namespace
}  // namespace zel
