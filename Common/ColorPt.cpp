#include "Common/ColorPt.h"

#include <cmath>
#include <memory>
#include <new>

namespace zel {

namespace {

constexpr double kTolerance = 0.005;

bool Near(double a, double b) noexcept { return std::fabs(a - b) < kTolerance; }

}  // namespace

double* ColorPt::Allocate(Int32 n) {
  // A negative count, or one past the library's buffer limit, cannot be
  // sized: fail as an exhausted allocator would.
  if (n < 0 || static_cast<UInt64>(n) * sizeof(double) > kMaxBufferBytes) throw std::bad_alloc();
  return std::allocator<double>().allocate(static_cast<size_t>(n));
}

void ColorPt::Release(double* p, Int32 capacity) noexcept {
  std::allocator<double>().deallocate(p, static_cast<size_t>(capacity));
}

void ColorPt::Reallocate(Int32 n) {
  double* fresh = Allocate(n);
  if (UsesHeap()) Release(m_c, GetHeapCapacity());
  m_c = fresh;
  m_inline[0] = n;
  m_inline[1] = n;
}

ColorPt::ColorPt(const ColorPt& other) : m_c(m_inline), m_inline{} {
  if (!other.UsesHeap()) {
    for (int i = 0; i < 4; ++i) m_inline[i] = other.m_inline[i];
    return;
  }
  // A count driven below zero by the holder copies as an empty array.
  const Int32 n = other.GetHeapCount() > 0 ? other.GetHeapCount() : 0;
  Reallocate(n);
  for (Int32 i = 0; i < n; ++i) m_c[i] = other.m_c[i];
}

ColorPt::~ColorPt() {
  if (UsesHeap()) Release(m_c, GetHeapCapacity());
}

ColorPt& ColorPt::operator=(const ColorPt& other) {
  if (this == &other) return *this;
  if (!other.UsesHeap()) {
    if (UsesHeap()) {
      if (GetHeapCapacity() > 3)
        SetHeapCount(4);
      else
        Reallocate(4);
    }
    for (int i = 0; i < 4; ++i) m_c[i] = other.m_inline[i];
    return *this;
  }
  const Int32 n = other.GetHeapCount();
  if (UsesHeap()) {
    if (GetHeapCapacity() < n)
      Reallocate(n);
    else
      SetHeapCount(n);
  } else if (n > 4) {
    Reallocate(n);
  }
  for (Int32 i = 0; i < n; ++i) m_c[i] = other.m_c[i];
  return *this;
}

void ColorPt::SetColorantNum(Int32 n) {
  if (!UsesHeap()) {
    if (n > 4) Reallocate(n);
    return;
  }
  if (GetHeapCapacity() >= n)
    SetHeapCount(n);
  else
    Reallocate(n);
}

bool ColorPt::operator==(const ColorPt& other) const noexcept {
  const bool heap = UsesHeap();
  if (heap != other.UsesHeap()) return false;
  Int32 n = 4;
  if (heap) {
    n = GetHeapCount();
    if (n != other.GetHeapCount()) return false;
  }
  for (Int32 i = 0; i < n; ++i)
    if (!Near(m_c[i], other.m_c[i])) return false;
  return true;
}

}  // namespace zel
