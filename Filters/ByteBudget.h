// A number of bytes that several readers draw from together, such as the
// decoded bytes that all the streams of one page may deliver. Taking is
// thread-safe, so a chain read on a worker thread may share a budget.
#pragma once

#include <atomic>

#include "Common/BasicTypes.h"

namespace zel {
namespace Filters {

class ByteBudget {
 public:
  explicit ByteBudget(UInt64 total) noexcept : m_total(total), m_left(total) {}
  ByteBudget(const ByteBudget&) = delete;
  ByteBudget& operator=(const ByteBudget&) = delete;

  UInt64 Total() const noexcept { return m_total; }
  UInt64 Left() const noexcept { return m_left.load(std::memory_order_relaxed); }
  bool IsUsedUp() const noexcept { return Left() == 0; }

  // Takes n bytes, or what is left when that is less.
  void Take(UInt64 n) noexcept {
    UInt64 left = m_left.load(std::memory_order_relaxed);
    while (!m_left.compare_exchange_weak(left, left > n ? left - n : 0, std::memory_order_relaxed)) {
    }
  }

 private:
  const UInt64 m_total;
  std::atomic<UInt64> m_left;
};

}  // namespace Filters
}  // namespace zel
