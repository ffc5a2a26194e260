// Marks memory that must not be touched until it is handed out again: under
// AddressSanitizer any read or write of a poisoned region is reported; in
// other debug builds the bytes are overwritten with `fill` so stale readers
// see that rather than the old object. Release builds do nothing.
#pragma once

#include <cstddef>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define ZEL_HAS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEL_HAS_ASAN 1
#endif
#endif

#if defined(ZEL_HAS_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace zel {

inline void PoisonMemory(void* p, std::size_t n, unsigned char fill) noexcept {
#if defined(ZEL_HAS_ASAN)
  std::memset(p, fill, n);
  ASAN_POISON_MEMORY_REGION(p, n);
#elif !defined(NDEBUG)
  std::memset(p, fill, n);
#else
  (void)p;
  (void)n;
  (void)fill;
#endif
}

inline void UnpoisonMemory(void* p, std::size_t n) noexcept {
#if defined(ZEL_HAS_ASAN)
  ASAN_UNPOISON_MEMORY_REGION(p, n);
#else
  (void)p;
  (void)n;
#endif
}

// Whether `p` lies in a poisoned region (always false without ASan).
inline bool IsMemoryPoisoned(const void* p) noexcept {
#if defined(ZEL_HAS_ASAN)
  return __asan_address_is_poisoned(p) != 0;
#else
  (void)p;
  return false;
#endif
}

}  // namespace zel
