// Allocation of the scanline renderer's arrays: every failed allocation
// throws the library's Common::BadAllocException ("Bad Allocation").
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace zel {
namespace AGG {

[[noreturn]] void ThrowBadAllocation();

// An array of n default-initialised items.
template <typename T>
std::unique_ptr<T[]> AllocateArray(std::size_t n) {
  T* p = new (std::nothrow) T[n];
  if (p == nullptr) ThrowBadAllocation();
  return std::unique_ptr<T[]>(p);
}

// Runs f, turning the standard library's out-of-memory exception into the
// library's.
template <typename F>
decltype(auto) TranslateBadAlloc(F&& f) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    ThrowBadAllocation();
  }
}

}  // namespace AGG
}  // namespace zel
