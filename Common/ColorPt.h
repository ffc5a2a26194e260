// One colour as a point in the component space of some colour space.
//
// Up to four components live inline, so gray, RGB and CMYK colours never
// touch the heap. A point that once needed more components keeps a heap
// array for the rest of its life; its count and capacity are then stored
// (as doubles) in the first two inline slots. The point does not know its
// colour space: the holder knows how many components carry meaning.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {

class ColorPt {
 public:
  explicit ColorPt(double x = 0, double y = 0, double z = 0, double w = 0) noexcept
      : m_c(m_inline), m_inline{x, y, z, w} {}
  ColorPt(const ColorPt& other);
  ColorPt& operator=(const ColorPt& other);
  ~ColorPt();

  // Equal when both are inline and all four slots are within 0.005, or both
  // are on the heap with the same count and every component within 0.005.
  bool operator==(const ColorPt& other) const noexcept;
  bool operator!=(const ColorPt& other) const noexcept { return !(*this == other); }

  // Writes slots 0..3 of the current array (which must have four slots).
  void Set(double x, double y, double z, double w) noexcept {
    m_c[0] = x;
    m_c[1] = y;
    m_c[2] = z;
    m_c[3] = w;
  }
  // Unchecked component access: the index stays below 4 for an inline point
  // and below the count for a heap point.
  void Set(Int32 index, double value) noexcept { m_c[index] = value; }
  double Get(Int32 index) const noexcept { return m_c[index]; }
  double operator[](Int32 index) const noexcept { return m_c[index]; }

  // Makes room for n components. Nothing changes for n <= 4 on an inline
  // point; otherwise the values are unspecified unless the existing heap
  // array was large enough.
  void SetColorantNum(Int32 n);

  bool UsesHeap() const noexcept { return m_c != m_inline; }
  // Heap count and capacity; 0 for an inline point.
  Int32 GetHeapCount() const noexcept { return UsesHeap() ? static_cast<Int32>(m_inline[0]) : 0; }
  Int32 GetHeapCapacity() const noexcept {
    return UsesHeap() ? static_cast<Int32>(m_inline[1]) : 0;
  }
  const double* Data() const noexcept { return m_c; }

 private:
  static double* Allocate(Int32 n);
  static void Release(double* p, Int32 capacity) noexcept;
  // Replaces the heap array (or the inline slots) with a new array of n
  // entries; the old array is freed only after the new one exists.
  void Reallocate(Int32 n);
  void SetHeapCount(Int32 n) noexcept { m_inline[0] = n; }

  double* m_c;
  double m_inline[4];
};

}  // namespace zel
